#pragma once
// Checks the action editor makes on what the user typed.
#include <cstdint>
#include <string>

namespace qw::dialogs {

// True when the whole text is one email address of the accepted form: word
// characters with "-", "+" or "." between them, one "@", and a domain of
// word characters with "-" or "." between them holding at least one dot.
bool IsEmailAddress(const std::string& text);

// The number at the start of the text, read the way atoi does (leading
// blanks, an optional sign, then digits); 0 when there is none. Clamped to
// the 32-bit range.
int32_t LeadingNumber(const std::string& text);

}  // namespace qw::dialogs
