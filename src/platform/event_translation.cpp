#include "platform/event_translation.h"

#include <poll.h>
#include <sys/inotify.h>

#include "platform/loss_walk.h"
#include "platform/notify_filter.h"

namespace qw::platform {

namespace {

// How long a rename's second half may lag behind its first half.
constexpr int kMovePartnerWaitMs = 5;

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + "/" + name;
}

}  // namespace

void EventTranslator::Reset(int notifyFd) {
  m_notifyFd = notifyFd;
  m_filter = 0;
  m_rootGone = false;
  m_scanned.clear();
  m_scannedUntil = 0;
}

std::string EventTranslator::ScanKey(int wd, const std::string& name) {
  std::string key(reinterpret_cast<const char*>(&wd), sizeof(wd));
  key += name;
  return key;
}

void EventTranslator::TranslateAll() {
  while (m_raw.HasCurrent() && !m_rootGone) {
    const size_t pos = m_raw.Current();
    const size_t next = m_raw.After(pos);
    Handle(pos, next);
    m_raw.Advance(next);
    if (!m_scanned.empty() && next >= m_scannedUntil) m_scanned.clear();
  }
  m_watches.Release();
  if (m_rootGone) m_raw.Clear();
  if (!m_raw.HasCurrent()) {
    m_raw.Compact();
    m_scanned.clear();
  }
}

void EventTranslator::WatchNewFolder(const std::string& rel) {
  m_watches.WatchTree(rel, [&](const WatchMap::Found& found) {
    if (m_filter & NameFilterFor(found.isDir)) Queue(kActionAdded, found.rel);
    m_scanned.insert(ScanKey(found.wd, found.name));
  });
  // Whatever was created while the scan ran is queued by now; the scan
  // marks stay until those events are translated.
  m_raw.ReadFrom(m_notifyFd);
  m_scannedUntil = m_raw.End();
}

void EventTranslator::HandleLoss() {
  m_changes.PushLoss();
  m_scanned.clear();
  if (!WalkAfterLoss(m_watches, m_raw.TakeLossSince(), m_filter, m_changes))
    m_rootGone = true;
}

void EventTranslator::Handle(size_t pos, size_t next) {
  const RawEvent event = m_raw.At(pos);
  if (event.mask == 0) return;  // a move target already paired
  if (event.mask & IN_Q_OVERFLOW) {
    HandleLoss();
    return;
  }
  if (event.wd == m_watches.RootWatch() &&
      (event.mask &
       (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))) {
    m_rootGone = true;
    return;
  }
  const std::string* folder = m_watches.FolderOf(event.wd);
  if (!folder) return;  // a watch already given up
  if (event.mask & IN_IGNORED) {
    m_watches.Dropped(event.wd);
    return;
  }
  if (event.len == 0) return;  // about a subfolder itself: its parent tells
  const std::string name = m_raw.NameAt(pos);
  const bool isDir = event.mask & IN_ISDIR;
  const bool named = m_filter & NameFilterFor(isDir);
  std::string rel = Join(*folder, name);

  if (event.mask & IN_CREATE) {
    if (!m_scanned.empty() && m_scanned.erase(ScanKey(event.wd, name))) return;
    if (named) Queue(kActionAdded, rel);
    if (isDir) WatchNewFolder(rel);
  } else if (event.mask & IN_DELETE) {
    if (!m_scanned.empty()) m_scanned.erase(ScanKey(event.wd, name));
    if (named) Queue(kActionRemoved, rel);
  } else if (event.mask & IN_MOVED_FROM) {
    if (!m_scanned.empty()) m_scanned.erase(ScanKey(event.wd, name));
    HandleMoveFrom(event, next, rel, isDir, named);
  } else if (event.mask & IN_MOVED_TO) {
    // Moved in from outside the watched tree.
    if (!m_scanned.empty() && m_scanned.erase(ScanKey(event.wd, name))) return;
    if (named) Queue(kActionAdded, rel);
    if (isDir) m_watches.WatchTree(rel);
  } else if (event.mask & (IN_MODIFY | IN_ATTRIB | IN_ACCESS)) {
    const bool wanted =
        ((event.mask & IN_MODIFY) && (m_filter & kWriteFilter)) ||
        ((event.mask & IN_ATTRIB) && (m_filter & kAttributeFilter)) ||
        ((event.mask & IN_ACCESS) && !isDir && (m_filter & kNotifyLastAccess));
    if (wanted) Queue(kActionModified, std::move(rel));
  }
}

void EventTranslator::HandleMoveFrom(const RawEvent& event, size_t next,
                                     const std::string& rel, bool isDir,
                                     bool named) {
  size_t target = m_raw.FindMoveTarget(event.cookie, next);
  if (target == InotifyBacklog::kNone && m_raw.AtEnd(next)) {
    // The second half of a rename comes right after the first; give it a
    // moment when the queue ended in between.
    pollfd p{m_notifyFd, POLLIN, 0};
    if (poll(&p, 1, kMovePartnerWaitMs) > 0) {
      const size_t end = m_raw.End();
      m_raw.ReadFrom(m_notifyFd);
      target = m_raw.FindMoveTarget(event.cookie, end);
    }
  }
  if (target == InotifyBacklog::kNone) {
    // Moved out of the watched tree.
    if (named) Queue(kActionRemoved, rel);
    if (isDir) m_watches.ForgetTree(rel);
    return;
  }
  const RawEvent to = m_raw.At(target);
  m_raw.Take(target);
  const std::string* parent = m_watches.FolderOf(to.wd);
  if (!parent) {
    // Moved into a folder that is no longer watched: gone for us.
    if (named) Queue(kActionRemoved, rel);
    if (isDir) m_watches.ForgetTree(rel);
    return;
  }
  const std::string toName = m_raw.NameAt(target);
  const std::string toRel = Join(*parent, toName);
  const bool duplicate =
      !m_scanned.empty() && m_scanned.erase(ScanKey(to.wd, toName)) > 0;
  if (named) {
    if (duplicate) {
      Queue(kActionRemoved, rel);
    } else if (to.wd == event.wd) {
      Queue(kActionRenamedOldName, rel);
      Queue(kActionRenamedNewName, toRel);
    } else {
      Queue(kActionRemoved, rel);
      Queue(kActionAdded, toRel);
    }
  }
  if (isDir && !m_watches.RenameTree(rel, toRel) && !duplicate) {
    // The folder went before its own watch was placed: watch it now and
    // report what is inside, as for a new folder.
    WatchNewFolder(toRel);
  }
}

}  // namespace qw::platform
