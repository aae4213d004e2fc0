/*
 * Reports entries changed while inotify events were lost. It walks the watched tree through
 * WatchMap::Resync and compares each entry's statx times with the loss time, moved back by
 * kLossMarginNs.
 */
#include "platform/loss_walk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/notify_filter.h"

namespace qw::platform {

namespace {

int64_t Ns(const statx_timestamp& t) {
  // For example, 2 s and 5 ns give 2000000005.
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

}  // namespace

bool WalkAfterLoss(WatchMap& watches, int64_t sinceNs, uint32_t filter,
                   ChangeBacklog& backlog) {
  const int64_t since = sinceNs - kLossMarginNs;
  return watches.Resync([&](const WatchMap::Found& found) {
    struct statx sx {};
    if (statx(found.dirFd, found.name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_CTIME | STATX_BTIME, &sx) != 0)
      return;
    // The birth time counts only when the file system supplies it; otherwise a recent entry is
    // reported as modified. An entry whose statx fails is skipped.
    const bool born = (sx.stx_mask & STATX_BTIME) && Ns(sx.stx_btime) > since;
    if (born) {
      if (filter & NameFilterFor(found.isDir))
        backlog.Push(kActionAdded, found.rel);
    } else if (Ns(sx.stx_ctime) > since) {
      if (filter & (kWriteFilter | kAttributeFilter))
        backlog.Push(kActionModified, found.rel);
    }
  });
}

}  // namespace qw::platform
