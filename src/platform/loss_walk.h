#pragma once
// What is done when events of a watched folder were lost: the folder's tree
// is walked again so that no folder stays without a watch, and every entry
// touched since the last complete read is reported once.
#include <cstdint>

#include "platform/change_backlog.h"
#include "platform/watch_map.h"

namespace qw::platform {

// How far before the last complete read the walk looks: file times come
// from a clock that runs up to one scheduler tick behind.
inline constexpr int64_t kLossMarginNs = 50'000'000;

// Walks the whole tree (WatchMap::Resync) and queues every entry whose
// change or birth time is after `sinceNs` (nanoseconds since 1970): as
// created when it was born after it, else as modified, each as the notify
// `filter` admits. Removals cannot be known. False when the watched folder
// itself cannot be watched any more.
bool WalkAfterLoss(WatchMap& watches, int64_t sinceNs, uint32_t filter,
                   ChangeBacklog& backlog);

}  // namespace qw::platform
