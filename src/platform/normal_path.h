#pragma once
// The one form in which the program keeps a folder path, so that the same
// folder typed in two ways ("/data", "/data/", "data" in /, "~/data") is one
// folder everywhere: in the folder list, the watcher, the configuration file
// and the report folder.
#include <string>
#include <vector>

namespace qw::platform {

// `path` made absolute with no trailing "/" (except "/" itself) and no empty
// or "." components. A relative path is taken from `base` (the current
// folder when `base` is empty); "~" and a leading "~/" stand for the home
// folder. Symbolic links and ".." components are kept as written: which
// folder they mean is the file system's business, not the text's. An empty
// path stays empty.
std::string NormalPath(const std::string& path, const std::string& base = {});

// Each non-empty path in its normal form, duplicates after the first
// dropped, order kept.
std::vector<std::string> NormalPaths(const std::vector<std::string>& paths,
                                     const std::string& base = {});

}  // namespace qw::platform
