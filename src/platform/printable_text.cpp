/*
 * Copies the text, replacing each control byte and DEL with '?'.
 */
#include "platform/printable_text.h"

namespace qw::platform {

std::string PrintableText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

}  // namespace qw::platform
