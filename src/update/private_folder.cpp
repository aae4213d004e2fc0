/*
 * Makes a uniquely named folder with mkdtemp, and removes it with all its contents when a new one
 * is created, when asked, or on destruction.
 */
#include "update/private_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/errno_text.h"

namespace qw::update {

PrivateFolder::~PrivateFolder() { Remove(); }

bool PrivateFolder::Create(const std::string& parent, const std::string& prefix,
                           std::string& error) {
  // The earlier folder is removed first, so one object holds at most one folder.
  Remove();
  std::string pattern = parent + "/" + prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated buffer.
  name.push_back('\0');
  // mkdtemp makes the folder with mode 0700 and never reuses a name.
  if (!mkdtemp(name.data())) {
    error = platform::ErrnoText("cannot create a folder in " + parent, errno);
    return false;
  }
  m_path = name.data();
  return true;
}

void PrivateFolder::Remove() {
  if (m_path.empty()) return;
  std::error_code failure;
  std::filesystem::remove_all(m_path, failure);
  if (failure)
    m_log.LogError("CheckforUpdates:Cannot remove the folder " + m_path + ": " +
                   failure.message() + "!");
  m_path.clear();
}

}  // namespace qw::update
