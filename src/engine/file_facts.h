#pragma once
// Attributes, size, times and owner of one path, gathered when a change is
// decoded and again when a report is loaded.
#include <chrono>
#include <cstdint>
#include <string>

#include "engine/message_log.h"

namespace qw::engine {

// The pause before an owner lookup, which lets the program that caused the
// change finish with the file first.
inline constexpr std::chrono::milliseconds kOwnerLookupPause{10};

// The extension of a path: from the last dot of its final component to the
// end, dot included, at most 255 characters; empty without a dot.
std::string ExtensionOfPath(const std::string& path);

class CFileFacts {
 public:
  explicit CFileFacts(CMessageLog* log = nullptr,
                      std::chrono::milliseconds ownerPause = kOwnerLookupPause)
      : m_log(log), m_ownerPause(ownerPause) {}

  // True when the path was found; fills the facts.
  bool Gather(const std::string& path);
  // The owner's account name, or "Unknown"; looked up once.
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
  std::chrono::milliseconds m_ownerPause;
};

}  // namespace qw::engine
