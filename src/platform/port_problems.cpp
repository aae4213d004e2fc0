/*
 * Replaces each control byte and DEL in a path with '?' so it prints on one line.
 */
#include "platform/port_problems.h"

namespace qw::platform {

std::string PrintablePath(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

}  // namespace qw::platform
