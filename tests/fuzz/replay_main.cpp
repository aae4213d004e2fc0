// Feeds every file under the folders named on the command line to a fuzz
// target's entry point, once each, in name order: the seeds and corpora
// replayed in an ordinary build, so that the targets keep compiling and the
// properties they check keep holding on every input kept.
//   replay FOLDER...
// Exits 0 when every file went through; a property that fails aborts. A
// missing folder or no file at all is an error (a moved seed folder must not
// pass by replaying nothing).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// Every regular file under `folder`, or false with a message.
bool CollectFiles(const fs::path& folder, std::vector<fs::path>& files) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    std::fprintf(stderr, "replay: %s is not a folder\n", folder.c_str());
    return false;
  }
  for (fs::recursive_directory_iterator it(folder, error), end;
       !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) files.push_back(it->path());
  }
  if (error) {
    std::fprintf(stderr, "replay: cannot read %s: %s\n", folder.c_str(),
                 error.message().c_str());
    return false;
  }
  return true;
}

bool ReadBytes(const fs::path& file, std::string& bytes) {
  std::ifstream in(file, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad() && in.is_open();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER...\n", argv[0]);
    return 2;
  }
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    if (!CollectFiles(argv[i], files)) return 1;
  }
  if (files.empty()) {
    std::fprintf(stderr, "replay: no input found\n");
    return 1;
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::string bytes;
    if (!ReadBytes(file, bytes)) {
      std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
      return 1;
    }
    std::printf("%s\n", file.c_str());
    std::fflush(stdout);
    // The target gets its own copy, exactly the file's size, so that a read
    // past the end is caught by a sanitizer.
    std::vector<uint8_t> input(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("replayed %zu inputs\n", files.size());
  std::error_code ignored;
  if (qw::fuzz::ScratchFolder() != "/tmp")
    fs::remove_all(qw::fuzz::ScratchFolder(), ignored);
  return 0;
}
