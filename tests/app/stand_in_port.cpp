// Link stand-in for the directory-change port while the inotify port is not
// part of this tree: a port that opens existing folders, never reports a
// change, and wakes its waiter when asked. Only linked when
// src/platform/directory_change_port.cpp is absent.
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/directory_change_port.h"

namespace qw::platform {

struct DirectoryChangePort::Impl {
  std::mutex mutex;
  std::condition_variable wake;
  int wakeUps = 0;
  bool created = false;
  bool open = false;
};

DirectoryChangePort::DirectoryChangePort() : m_impl(std::make_unique<Impl>()) {}
DirectoryChangePort::~DirectoryChangePort() = default;

bool DirectoryChangePort::Create() { return m_impl->created = true; }

bool DirectoryChangePort::OpenDirectory(const std::string& path) {
  struct stat info;
  return m_impl->open = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool DirectoryChangePort::Associate(uintptr_t key) {
  return key != 0 && m_impl->created && m_impl->open;
}

bool DirectoryChangePort::ReadDirectoryChanges(void*, uint32_t,
                                               uint32_t filter) {
  return filter != 0 && m_impl->open;
}

DirectoryChangePort::WaitResult DirectoryChangePort::Wait(int timeoutMs,
                                                          uintptr_t& key,
                                                          uint32_t& bytes) {
  std::unique_lock lock(m_impl->mutex);
  if (m_impl->wake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return m_impl->wakeUps > 0; })) {
    --m_impl->wakeUps;
    key = 0;
    bytes = 0;
    return WaitResult::Packet;
  }
  return WaitResult::TimedOut;
}

bool DirectoryChangePort::PostWakeUp() {
  {
    std::lock_guard lock(m_impl->mutex);
    ++m_impl->wakeUps;
  }
  m_impl->wake.notify_all();
  return true;
}

void DirectoryChangePort::Close() { m_impl->open = false; }

void DirectoryChangePort::SetProblemSink(
    std::function<void(const std::string&)>) {}

}  // namespace qw::platform
