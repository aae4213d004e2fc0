#include "platform/errno_text.h"

#include <cstring>

namespace qw::platform {

std::string ErrnoText(int error) {
  char buffer[256];
  // The GNU strerror_r answers with the text, which may not be the buffer.
  return strerror_r(error, buffer, sizeof buffer);
}

std::string ErrnoText(const std::string& what, int error) {
  return what + ": " + ErrnoText(error);
}

}  // namespace qw::platform
