#pragma once
// Attributes, size, times and owner of one path, gathered when a change is
// decoded and again when a report is loaded.
#include <cstdint>
#include <string>

#include "engine/message_log.h"

namespace qw::engine {

// The extension of a path: from the last dot of its final component to the
// end, dot included, at most 255 characters; empty without a dot.
std::string ExtensionOfPath(const std::string& path);

class CFileFacts {
 public:
  explicit CFileFacts(CMessageLog* log = nullptr) : m_log(log) {}

  // True when the path was found; fills the facts. A folder and a symbolic
  // link have size 0; a link is not followed.
  bool Gather(const std::string& path);
  // The account name of the owner that Gather found, or "Unknown" (logged as
  // "CreateFile error = N" with the look-up's error number) when the id maps
  // to no account or nothing was gathered. Nothing is opened and nothing
  // waits: names come from the shared account-name cache.
  std::string LookupOwner();
  std::string Extension() const { return ExtensionOfPath(path); }

  std::string path;
  uint32_t attributes = 0;
  uint64_t size = 0;
  int64_t creationTime = 0;  // seconds since 1970-01-01 00:00 UTC
  int64_t lastAccessTime = 0;
  int64_t lastWriteTime = 0;
  std::string owner;

 private:
  void Log(const std::string& text) const;

  CMessageLog* m_log;
  bool m_found = false;
  uint32_t m_uid = 0;
};

}  // namespace qw::engine
