#pragma once
// Base64 in the standard alphabet with padding, as SMTP authentication
// uses it.
#include <string>
#include <string_view>

namespace qw::rules {

std::string Base64Encode(std::string_view data);

// Strict decoding: the length must be a multiple of four, padding only at
// the end, no white space. False (and `out` left empty) for anything else.
bool Base64Decode(std::string_view text, std::string& out);

}  // namespace qw::rules
