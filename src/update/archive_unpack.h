#pragma once
// Unpacking of the installer archive (zip) into a folder, refusing anything
// that would land outside that folder and archives that expand too far.
#include <cstdint>
#include <string>

#include "engine/message_log.h"

namespace qw::update {

struct UnpackLimits {
  uint64_t maxEntries = 10000;
  uint64_t maxEntryBytes = uint64_t{512} << 20;
  uint64_t maxTotalBytes = uint64_t{512} << 20;
};

// The longest entry name taken, in bytes.
inline constexpr size_t kMaxEntryName = 255;
// Size of the blocks in which entry data is read and written.
inline constexpr unsigned kUnpackBlock = 4096;

// Unpacks every entry of `archive` into `targetFolder` (created, one level,
// when missing), in archive order. "/" and "\" both separate folders; a name
// ending with one is a folder entry. A file replaces an existing file of its
// name and takes the entry's MS-DOS date and time (local time) as its access
// and modification times.
//
// Before anything is written every entry is checked, and the whole archive
// is refused when one has an absolute name, a drive, a ".." component, an
// empty or over-long name or one holding a NUL byte, is a symbolic link or is
// encrypted, or when the entries, one entry's size or their total size pass
// `limits`. While writing, a path through a symbolic link (or onto one)
// already on disk is refused, and data beyond the limits stops the
// unpacking; the file being written then is removed. Files unpacked before a
// failure stay. Every failure is logged in one line. An archive with no
// entries succeeds and writes nothing.
bool UnpackArchive(const std::string& archive, const std::string& targetFolder,
                   engine::CMessageLog& log, const UnpackLimits& limits = {});

}  // namespace qw::update
