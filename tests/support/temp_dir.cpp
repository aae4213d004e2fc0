/*
 * Makes a unique folder under the system temporary path when constructed, throwing if that fails,
 * and on destruction gives owners back their rights on its folders before removing the tree.
 * WriteFile and ReadFile move whole files in binary mode.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qw::test {

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "qwtest-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

// Without owner write and search rights on a folder, remove_all cannot delete what is inside it.
// Errors go to `ec` and end the walk instead of throwing; symbolic links to folders are skipped so
// no rights change outside the tree.
TempDir::~TempDir() {
  std::error_code ec;
  // Give back write and search rights a test may have taken away.
  for (auto it = std::filesystem::recursive_directory_iterator(
           m_path, std::filesystem::directory_options::skip_permission_denied,
           ec);
       !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(),
                                   std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(m_path, ec);
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// A missing or unreadable file gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace qw::test
