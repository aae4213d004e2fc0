#pragma once
// The update thread: takes every change stored in the pool, in order, counts
// it in the statistics and hands it over to the update target, one at a time.
#include <atomic>
#include <mutex>
#include <thread>

#include "engine/change_hand_over.h"
#include "engine/change_statistics.h"
#include "engine/file_change_pool.h"
#include "engine/message_log.h"

namespace qw::engine {

class CUpdateThread {
 public:
  CUpdateThread(CFileChangePool& pool, CMessageLog& log);
  ~CUpdateThread();
  CUpdateThread(const CUpdateThread&) = delete;
  CUpdateThread& operator=(const CUpdateThread&) = delete;

  // Starts the thread unless one runs; it reads from the first stored change.
  // Answers 0.
  int StartUpdateThread(CChangeStatistics& statistics);
  // Ends the thread; a hand-over that waits is abandoned.
  void StopUpdateThread();
  // The receiver of the changes; nullptr clears it (changes are then counted
  // but handed to nobody).
  void SetUpdateTarget(ChangeHandOver* target);

  bool IsRunning() const { return !m_stop; }
  // True when every stored change has been taken and handed on.
  bool IsDrained() const;

 private:
  void Run(CChangeStatistics* statistics);

  CFileChangePool& m_pool;
  CMessageLog& m_log;
  std::atomic<bool> m_stop{true};
  std::thread m_thread;
  mutable std::mutex m_targetMutex;  // guards m_target
  ChangeHandOver* m_target = nullptr;
  mutable std::mutex m_positionMutex;  // guards m_position and m_sending
  CFileChangePool::Position m_position;
  bool m_sending = false;
};

}  // namespace qw::engine
