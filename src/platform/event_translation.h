#pragma once
// Turns the kernel's inotify events of one watched folder into changes of
// that folder: a name relative to it and one of the five actions. Pairs the
// two halves of a rename, watches new folders at once and reports what was
// already inside them, and walks the tree again when the kernel lost events.
#include <cstdint>
#include <string>
#include <unordered_set>

#include "platform/change_backlog.h"
#include "platform/inotify_backlog.h"
#include "platform/watch_map.h"

namespace qw::platform {

class EventTranslator {
 public:
  EventTranslator(WatchMap& watches, InotifyBacklog& raw,
                  ChangeBacklog& changes)
      : m_watches(watches), m_raw(raw), m_changes(changes) {}

  // Starts over for the inotify instance `notifyFd`.
  void Reset(int notifyFd);
  void SetFilter(uint32_t filter) { m_filter = filter; }

  // Translates every event read so far. New folders get their watches here,
  // however many changes still wait to be handed on.
  void TranslateAll();

  // True once the watched folder itself went (removed, moved away,
  // unmounted, or no longer watchable after a loss).
  bool RootGone() const { return m_rootGone; }

 private:
  void Handle(size_t pos, size_t next);
  void HandleMoveFrom(const RawEvent& event, size_t next,
                      const std::string& rel, bool isDir, bool named);
  void HandleLoss();
  // A new folder appeared: watch it and report what is already inside.
  void WatchNewFolder(const std::string& rel);
  void Queue(uint32_t action, std::string name) {
    m_changes.Push(action, std::move(name));
  }
  static std::string ScanKey(int wd, const std::string& name);

  WatchMap& m_watches;
  InotifyBacklog& m_raw;
  ChangeBacklog& m_changes;
  int m_notifyFd = -1;
  uint32_t m_filter = 0;
  bool m_rootGone = false;

  // Names reported by a scan of a new folder, keyed by watch and name, so
  // that their own creation events (queued while the scan ran) are not
  // reported a second time. Kept until the events queued by then are
  // translated.
  std::unordered_set<std::string> m_scanned;
  size_t m_scannedUntil = 0;
};

}  // namespace qw::platform
