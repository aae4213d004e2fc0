#pragma once
// The watcher engine: the list of watched folders and the one watcher thread
// that turns their change notifications into decoded records.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/decode_notification.h"
#include "engine/message_log.h"
#include "platform/relaxed.h"

namespace qw::engine {

enum class WatcherState : int { kStopped = 0, kPaused = 1, kRunning = 2 };

// Completion key of every folder's reads; 0 is the wake-up.
inline constexpr uintptr_t kFolderKey = 2;
// Size of each folder's notification buffer.
inline constexpr uint32_t kNotificationBufferSize = 4096;
// The bounded wait over every folder at once.
inline constexpr int kFolderWaitMs = 100;
// How long Stop waits for the watcher thread.
inline constexpr int kStopWaitMs = 200;

struct CWatchedFolder {
  explicit CWatchedFolder(std::string p) : path(std::move(p)) {}
  std::string path;  // used unchanged; any length
};

class CDirectoryWatcher {
 public:
  // `eventMask` is read for every directory read issued.
  CDirectoryWatcher(const platform::Relaxed<uint32_t>& eventMask,
                    DecodeContext decode, CMessageLog& log);
  ~CDirectoryWatcher();
  CDirectoryWatcher(const CDirectoryWatcher&) = delete;
  CDirectoryWatcher& operator=(const CDirectoryWatcher&) = delete;

  // Adds a folder unless the same path (byte for byte) is present; 1.
  int AddFolder(const std::string& path);
  // Forgets every folder; 1.
  int ClearFolders();
  // 1 when monitoring was started or resumed, 0 when nothing was done.
  int Start();
  int Pause();
  int Stop();
  // Ends the watcher thread for good and releases every folder.
  void Shutdown();

  WatcherState State() const { return m_state.load(); }
  int64_t StartTime() const { return m_startTime; }
  int64_t StopTime() const { return m_stopTime; }
  size_t Count() const { return m_folders.size(); }
  std::vector<std::string> FolderPaths() const;

 private:
  struct Run;
  struct Slot;
  enum class Served { Nothing, Read, WakeUp, Ended };
  void WatcherThread(std::shared_ptr<Run> run);
  // Takes at most one completed read of the folder, decodes it and arms the
  // next one.
  Served ServeFolder(Slot& slot);
  void ArmFolders(Run& run);
  // Waits for a watcher thread of an earlier run that outlived its Stop.
  void JoinLingeringThread();

  const platform::Relaxed<uint32_t>& m_eventMask;
  DecodeContext m_decode;
  CMessageLog& m_log;
  std::atomic<WatcherState> m_state{WatcherState::kStopped};
  std::vector<std::shared_ptr<CWatchedFolder>> m_folders;
  std::shared_ptr<Run> m_run;
  std::thread m_thread;
  int64_t m_startTime = 0;
  int64_t m_stopTime = 0;
};

}  // namespace qw::engine
