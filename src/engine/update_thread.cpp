/*
 * Runs one worker that sleeps on the pool's change event and then reads every change from its own
 * pool Position. It counts each change and hands it to the current target. The Position and the
 * sending flag are guarded together, so IsDrained sees each change either unread or in hand-over.
 */
#include "engine/update_thread.h"

#include <system_error>

namespace qw::engine {

CUpdateThread::CUpdateThread(CFileChangePool& pool, CMessageLog& log)
    : m_pool(pool), m_log(log) {}

CUpdateThread::~CUpdateThread() { StopUpdateThread(); }

int CUpdateThread::StartUpdateThread(CChangeStatistics& statistics) {
  if (!m_stop) return 0;
  // A thread that ended after a stop is joined before a new one replaces it, because assigning
  // over a joinable std::thread terminates the program.
  if (m_thread.joinable()) m_thread.join();
  m_stop = false;
  {
    std::lock_guard lock(m_positionMutex);
    m_position = {};
    m_sending = false;
  }
  try {
    m_thread = std::thread(&CUpdateThread::Run, this, &statistics);
  } catch (const std::system_error&) {
    m_log.LogError("Update thread creation failed!");
  }
  return 0;
}

void CUpdateThread::StopUpdateThread() {
  if (m_stop) return;
  m_stop = true;
  // Wakes a worker that waits for changes so that it sees the stop flag.
  m_pool.ChangeEvent().Set();
  {
    std::lock_guard lock(m_targetMutex);
    if (m_target) m_target->Interrupt();
  }
  if (m_thread.joinable()) m_thread.join();
}

void CUpdateThread::SetUpdateTarget(ChangeHandOver* target) {
  std::lock_guard lock(m_targetMutex);
  m_target = target;
}

bool CUpdateThread::IsDrained() const {
  std::lock_guard lock(m_positionMutex);
  return !m_sending && m_pool.IsReadToEnd(m_position);
}

void CUpdateThread::Run(CChangeStatistics* statistics) {
  CFileChange change;
  while (!m_stop) {
    m_pool.ChangeEvent().Wait();
    while (!m_stop) {
      {
        std::lock_guard lock(m_positionMutex);
        if (!m_pool.ReadNextFrom(m_position, change)) break;
        m_sending = true;
      }
      statistics->Count(change);
      // The owner clears the target only after stopping this thread, so
      // the target outlives the hand-over.
      ChangeHandOver* target;
      {
        std::lock_guard lock(m_targetMutex);
        target = m_target;
      }
      if (target) target->Send(change, m_stop);
      std::lock_guard lock(m_positionMutex);
      m_sending = false;
    }
  }
}

}  // namespace qw::engine
