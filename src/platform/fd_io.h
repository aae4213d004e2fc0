#pragma once
// Reading and writing whole buffers through a descriptor, through
// interrupted calls.
#include <cerrno>
#include <cstddef>
#include <string>

namespace qw::platform {

// Calls `call` again while it fails with EINTR; its last result.
template <class Call>
auto RetryInterrupted(Call call) {
  for (;;) {
    auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

// Writes all of `data`. False (errno set; ENOSPC for a write that takes
// nothing) when it could not.
bool WriteAll(int fd, const void* data, size_t size);

// Reads from `fd` to its end, appending to `out`. False (errno set; EFBIG
// when there is more than `limit` bytes) when it could not; `out` then
// holds what was read.
bool ReadAll(int fd, std::string& out, size_t limit);

}  // namespace qw::platform
