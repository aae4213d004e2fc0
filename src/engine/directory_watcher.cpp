#include "engine/directory_watcher.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/directory_change_port.h"
#include "platform/port_wait_set.h"
#include "platform/trace.h"

namespace qw::engine {

using platform::DirectoryChangePort;
using platform::FileNotifyInformation;

// One monitoring run: the folders as they were at Start, each with the port
// and buffer of this run. The watcher thread of the run shares it, so that a
// thread that outlives Stop never touches a later run's ports, and no folder
// it still reads can be freed under it.
struct CDirectoryWatcher::Slot {
  std::shared_ptr<CWatchedFolder> folder;
  DirectoryChangePort port;
  alignas(8) unsigned char buffer[kNotificationBufferSize];
};

struct CDirectoryWatcher::Run {
  using Slot = CDirectoryWatcher::Slot;
  std::vector<std::unique_ptr<Slot>> slots;

  // The thread waits until Start has armed every folder.
  std::mutex mutex;
  std::condition_variable changed;
  bool armed = false;
  bool ended = false;
  // Set by Stop: the thread ends at its next turn even if a wake-up could
  // not be posted to some port.
  std::atomic<bool> stopRequested{false};
};

namespace {

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

CDirectoryWatcher::CDirectoryWatcher(
    const platform::Relaxed<uint32_t>& eventMask, DecodeContext decode,
    CMessageLog& log)
    : m_eventMask(eventMask), m_decode(decode), m_log(log) {}

CDirectoryWatcher::~CDirectoryWatcher() { Shutdown(); }

int CDirectoryWatcher::AddFolder(const std::string& path) {
  for (const auto& folder : m_folders)
    if (folder->path == path) return 1;
  m_folders.push_back(std::make_shared<CWatchedFolder>(path));
  return 1;
}

int CDirectoryWatcher::ClearFolders() {
  // Only called while stopped: the ports of the last run go with it.
  JoinLingeringThread();
  m_run.reset();
  m_folders.clear();
  return 1;
}

std::vector<std::string> CDirectoryWatcher::FolderPaths() const {
  std::vector<std::string> paths;
  for (const auto& folder : m_folders) paths.push_back(folder->path);
  return paths;
}

int CDirectoryWatcher::Start() {
  WatcherState state = m_state.load();
  if (state == WatcherState::kPaused) {
    m_state = WatcherState::kRunning;
    return 1;
  }
  if (state == WatcherState::kRunning || m_folders.empty()) return 0;

  JoinLingeringThread();
  m_startTime = Now();
  auto run = std::make_shared<Run>();
  for (const auto& folder : m_folders) {
    auto slot = std::make_unique<Run::Slot>();
    slot->folder = folder;
    std::memset(slot->buffer, 0, sizeof slot->buffer);
    run->slots.push_back(std::move(slot));
  }
  m_run = run;
  try {
    m_thread = std::thread(&CDirectoryWatcher::WatcherThread, this, run);
  } catch (const std::system_error&) {
    m_log.LogError("Quellwatch:Complete routing creation failed!");
  }
  ArmFolders(*run);
  {
    std::lock_guard lock(run->mutex);
    run->armed = true;
  }
  run->changed.notify_all();
  m_state = WatcherState::kRunning;
  return 1;
}

void CDirectoryWatcher::ArmFolders(Run& run) {
  for (auto& slot : run.slots) {
    DirectoryChangePort& port = slot->port;
    port.SetProblemSink(
        [this](const std::string& text) { m_log.LogError(text); });
    if (!port.Create())
      m_log.LogError(" Quellwatch:Completion port creation failed!");
    if (!port.OpenDirectory(slot->folder->path))
      m_log.LogError("Quellwatch:Directory Handle creation failed!");
    if (!port.Associate(kFolderKey))
      m_log.LogError(" Quellwatch:Completion port creation failed!");
    if (!port.ReadDirectoryChanges(slot->buffer, sizeof slot->buffer,
                                   m_eventMask.load()))
      m_log.LogError("Quellwatch:Directoy changes reading failed!");
  }
}

int CDirectoryWatcher::Pause() {
  m_state = WatcherState::kPaused;
  return 1;
}

int CDirectoryWatcher::Stop() {
  if (m_state.load() == WatcherState::kStopped) return 1;
  if (m_run) {
    m_run->stopRequested = true;
    for (auto& slot : m_run->slots) slot->port.PostWakeUp();
    std::unique_lock lock(m_run->mutex);
    bool ended =
        m_run->changed.wait_for(lock, std::chrono::milliseconds(kStopWaitMs),
                                [&] { return m_run->ended; });
    lock.unlock();
    if (ended && m_thread.joinable()) m_thread.join();
  }
  m_stopTime = Now();
  m_state = WatcherState::kStopped;
  return 1;
}

void CDirectoryWatcher::Shutdown() {
  Stop();
  JoinLingeringThread();
  m_run.reset();
  m_folders.clear();
}

void CDirectoryWatcher::JoinLingeringThread() {
  if (!m_thread.joinable()) return;
  if (m_run) {
    m_run->stopRequested = true;
    for (auto& slot : m_run->slots) slot->port.PostWakeUp();
  }
  m_thread.join();
}

void CDirectoryWatcher::WatcherThread(std::shared_ptr<Run> run) {
  {
    std::unique_lock lock(run->mutex);
    run->changed.wait(lock, [&] { return run->armed; });
  }
  const size_t count = run->slots.size();
  // One wait over every folder; afterwards each folder that may have
  // something is served one read at a time, in turn, so that a busy folder
  // cannot hold up the others.
  platform::PortWaitSet waitSet;
  std::vector<char> due(count, 1);
  for (size_t i = 0; i < count; ++i)
    waitSet.Add(run->slots[i]->port, static_cast<uint32_t>(i));
  std::vector<uint32_t> ready;
  size_t next = 0;
  bool woken = false;
  while (!run->stopRequested && !woken) {
    bool served = false;
    for (size_t n = 0; n < count && !woken; ++n) {
      const size_t i = (next + n) % count;
      if (!due[i]) continue;
      due[i] = 0;
      switch (ServeFolder(*run->slots[i])) {
        case Served::Nothing:
          break;
        case Served::Read:
          due[i] = 1;  // it may have more
          served = true;
          break;
        case Served::WakeUp:
          woken = true;
          break;
        case Served::Ended:
          woken = true;  // the read could not be armed again
          break;
      }
    }
    next = (next + 1) % count;
    if (served || woken || run->stopRequested) continue;
    // The wait is bounded so that a stop is seen even without a wake-up.
    if (waitSet.Wait(kFolderWaitMs, ready))
      for (uint32_t i : ready) due[i] = 1;
  }
  {
    std::lock_guard lock(run->mutex);
    run->ended = true;
  }
  run->changed.notify_all();
}

CDirectoryWatcher::Served CDirectoryWatcher::ServeFolder(Slot& slot) {
  uintptr_t key = 0;
  uint32_t bytes = 0;
  auto result = slot.port.Wait(0, key, bytes);
  if (result == DirectoryChangePort::WaitResult::ReadFailed) {
    // Told once by the port; the folder's watch ends until the next start.
    m_log.LogError("Quellwatch:The watched folder " + slot.folder->path +
                   " is gone (removed, moved away or unmounted); it is "
                   "watched again at the next start!");
    return Served::Nothing;
  }
  if (result != DirectoryChangePort::WaitResult::Packet) return Served::Nothing;
  if (key == 0) return Served::WakeUp;

  if (bytes == 0) {
    m_log.LogError("Quellwatch:Changes in " + slot.folder->path +
                   " were lost (the system's event queue overflowed)! "
                   "Entries changed meanwhile are recorded again; removals "
                   "cannot be known.");
  } else if (m_state.load() == WatcherState::kRunning) {
    // Walk the entries; an entry whose offset would leave the buffer ends
    // the walk.
    size_t offset = 0;
    while (offset + sizeof(FileNotifyInformation) <= sizeof slot.buffer) {
      const auto* entry =
          reinterpret_cast<const FileNotifyInformation*>(slot.buffer + offset);
      if (offset + sizeof(FileNotifyInformation) + entry->FileNameLength >
          sizeof slot.buffer)
        break;
      try {
        DecodeNotification(*entry, slot.folder->path, m_decode);
      } catch (...) {
        // The entry is given up; the walk goes on with the next one.
        platform::Trace("watcher", "an entry of " + slot.folder->path +
                                       " was given up: " +
                                       platform::CurrentExceptionText());
      }
      if (entry->NextEntryOffset == 0) break;
      offset += entry->NextEntryOffset;
    }
  }
  std::memset(slot.buffer, 0, sizeof slot.buffer);
  if (!slot.port.ReadDirectoryChanges(slot.buffer, sizeof slot.buffer,
                                      m_eventMask.load()))
    return Served::Ended;
  return Served::Read;
}

}  // namespace qw::engine
