/*
 * Gathers a path's attributes, size and times without following links. It later names the owner
 * from the uid it found, using the shared account-name cache, and keeps that name in the owner
 * field.
 */
#include "engine/file_facts.h"

#include <cerrno>

#include "platform/account_names.h"
#include "platform/file_info.h"

namespace qw::engine {

namespace {

// File times before 1900 are given as 0.
constexpr int64_t kYear1900 = -2208988800LL;

int64_t TimeOrZero(int64_t seconds) {
  // Times before 1900 become 0; for example, -2208988801 gives 0.
  return seconds < kYear1900 ? 0 : seconds;
}

}  // namespace

std::string ExtensionOfPath(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder name, so "a.b/c" has no extension.
  if (dot == std::string::npos || dot < start) return {};
  return path.substr(dot, 255);
}

bool CFileFacts::Gather(const std::string& asked) {
  platform::FileInfo info;
  path = asked;
  // Clearing the owner makes the next LookupOwner look up this path's owner instead of answering
  // the previous one.
  owner.clear();
  m_found = platform::StatEntry(asked, info);
  if (!m_found) return false;
  m_uid = info.uid;
  attributes = info.attributes;
  // What a folder or a link holds is not its size.
  size = (info.attributes &
          (platform::kAttributeDirectory | platform::kAttributeReparsePoint))
             ? 0
             : info.size;
  creationTime = TimeOrZero(info.birthTime);
  lastAccessTime = TimeOrZero(info.accessTime);
  lastWriteTime = TimeOrZero(info.writeTime);
  return true;
}

std::string CFileFacts::LookupOwner() {
  if (!owner.empty()) return owner;
  // Set before the look-up so that a failure is kept: later calls answer "Unknown" without logging
  // again.
  owner = "Unknown";
  if (!m_found) {
    Log("CreateFile error = " + std::to_string(ENOENT));
    return owner;
  }
  std::string name;
  int error = 0;
  if (!platform::SharedAccountNames().Name(m_uid, name, error)) {
    Log("CreateFile error = " + std::to_string(error));
    return owner;
  }
  owner = name;
  return owner;
}

void CFileFacts::Log(const std::string& text) const {
  if (m_log) m_log->LogError(text);
}

}  // namespace qw::engine
