#pragma once
// Writing a whole file so that readers see either the old content or the
// new one, never a half-written file.
#include <cstddef>
#include <string>

namespace qw::platform {

// Writes `data` to a new file beside `path` and renames it over `path`. An
// existing file keeps its permission bits (and its owner, where we may give
// it away). Symbolic links on the way, the last name's included, are
// followed to the file they name (a link to a missing file makes that
// file), except a link that belongs to somebody else than this process's
// effective user and sits in a folder that everybody may write to and that
// has the sticky bit, unless the folder's owner owns the link too: such a
// link may have been planted to make us overwrite a file of ours, and the
// save fails with EACCES. More than 40 links fail with ELOOP. Temporary
// files that earlier saves of the same file left when their process was
// killed are removed first. With `sync` the data reaches the disk before
// the rename. False (errno set) when anything failed: the old file is then
// as it was and no temporary file is left; `reason`, when given, then gets
// one line that says why, naming the refused link or the path.
bool ReplaceFileContent(const std::string& path, const char* data, size_t size,
                        bool sync, std::string* reason = nullptr);

}  // namespace qw::platform
