#include "engine/file_facts.h"

#include <cerrno>
#include <thread>

#include "platform/file_info.h"

namespace qw::engine {

namespace {

// File times before 1900 are given as 0.
constexpr int64_t kYear1900 = -2208988800LL;

int64_t TimeOrZero(int64_t seconds) {
  return seconds < kYear1900 ? 0 : seconds;
}

}  // namespace

std::string ExtensionOfPath(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < start) return {};
  return path.substr(dot, 255);
}

bool CFileFacts::Gather(const std::string& asked) {
  platform::FileInfo info;
  path = asked;
  if (!platform::StatEntry(asked, info)) return false;
  attributes = info.attributes;
  size = info.size;
  creationTime = TimeOrZero(info.birthTime);
  lastAccessTime = TimeOrZero(info.accessTime);
  lastWriteTime = TimeOrZero(info.writeTime);
  owner.clear();
  return true;
}

std::string CFileFacts::LookupOwner() {
  if (!owner.empty()) return owner;
  owner = "Unknown";
  if (m_ownerPause.count() > 0) std::this_thread::sleep_for(m_ownerPause);
  platform::FileInfo info;
  if (!platform::StatEntry(path, info)) {
    Log("CreateFile error = " + std::to_string(errno));
    return owner;
  }
  std::string name;
  int error = 0;
  if (!platform::AccountName(info.uid, name, error)) {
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
