#pragma once
// Writing a whole file so that readers see either the old content or the
// new one, never a half-written file.
#include <cstddef>
#include <string>

namespace qw::platform {

// Writes `data` to a new file beside `path` and renames it over `path`. An
// existing file keeps its permission bits; a symbolic link is followed to
// the file it names. With `sync` the data reaches the disk before the
// rename. False (errno set) when anything failed: the old file is then as
// it was and no temporary file is left.
bool ReplaceFileContent(const std::string& path, const char* data, size_t size,
                        bool sync);

// Writes all `size` bytes to `fd`, going on after interruptions and short
// writes. False (errno set) on a failed write.
bool WriteAll(int fd, const void* data, size_t size);

}  // namespace qw::platform
