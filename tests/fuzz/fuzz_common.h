#pragma once
// What both loaders' fuzz targets share: the program's objects, made once.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/configuration_file.h"
#include "config/report_file.h"

namespace qw::fuzz {

// A folder of the fuzzer's own for the key file.
inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "qwfuzz-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
  }();
  return folder;
}

// Stops the run when a property does not hold.
inline void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
  }
}

}  // namespace qw::fuzz
