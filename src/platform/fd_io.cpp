/*
 * Loops write and read over whole buffers, retrying interrupted calls, and leaves errno describing
 * any failure.
 */
#include "platform/fd_io.h"

#include <unistd.h>

namespace qw::platform {

bool WriteAll(int fd, const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = RetryInterrupted([&] { return write(fd, next, size); });
    if (n < 0) return false;
    // A write that takes zero bytes would loop forever, so it fails as ENOSPC.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    next += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, std::string& out, size_t limit) {
  const size_t start = out.size();
  char chunk[65536];
  for (;;) {
    const ssize_t n =
        RetryInterrupted([&] { return read(fd, chunk, sizeof chunk); });
    if (n < 0) return false;
    if (n == 0) return true;
    // Only bytes appended by this call count; the chunk that would cross the limit is not
    // appended.
    if (out.size() - start + size_t(n) > limit) {
      errno = EFBIG;
      return false;
    }
    out.append(chunk, size_t(n));
  }
}

}  // namespace qw::platform
