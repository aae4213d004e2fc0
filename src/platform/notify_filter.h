#pragma once
// How the notify filter of a read maps onto inotify's event bits.
#include <sys/inotify.h>

#include <cstdint>

#include "platform/directory_change_port.h"

namespace qw::platform {

// Always watched: what keeps the set of watches in step with the tree.
inline constexpr uint32_t kTreeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                      IN_MOVED_TO | IN_DELETE_SELF |
                                      IN_MOVE_SELF;
inline constexpr uint32_t kAttributeFilter =
    kNotifyAttributes | kNotifyCreation | kNotifySecurity;
inline constexpr uint32_t kWriteFilter = kNotifySize | kNotifyLastWrite;

inline uint32_t KernelMaskFor(uint32_t filter) {
  uint32_t mask = kTreeMask;
  if (filter & kAttributeFilter) mask |= IN_ATTRIB;
  if (filter & kWriteFilter) mask |= IN_MODIFY;
  if (filter & kNotifyLastAccess) mask |= IN_ACCESS;
  return mask;
}

// The filter bit that admits a creation, removal or rename of an entry.
inline uint32_t NameFilterFor(bool isDir) {
  return isDir ? kNotifyDirName : kNotifyFileName;
}

}  // namespace qw::platform
