#pragma once
// Texts from outside (paths, archive entry names) made fit for a one-line
// message.
#include <string>
#include <string_view>

namespace qw::platform {

// Every control byte (below 0x20, and DEL) becomes "?".
std::string PrintableText(std::string_view text);

}  // namespace qw::platform
