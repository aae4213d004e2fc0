#pragma once
// The changes of one watched folder that were translated from the kernel's
// events but not yet handed to a read, with the marks where events were
// lost; and their encoding into a read's buffer.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/port_problems.h"

namespace qw::platform {

class ChangeBacklog {
 public:
  // The memory the waiting changes may take, counted generously (a change
  // costs its name and 48 bytes). About a million changes with names of 20
  // bytes: at the decoding rate of the watcher thread (over 100 000 a
  // second) a few seconds of work, while the memory of a busy folder stays
  // bounded. Past it no more events are taken from the kernel, whose queue
  // then overflows and is reported as lost changes.
  static constexpr size_t kMaxBytes = size_t{64} << 20;

  void Push(uint32_t action, std::string name);
  // A place where events were lost: a read ends before it and the next
  // read completes with zero bytes.
  void PushLoss();
  bool Empty() const { return m_changes.empty(); }
  bool Full() const { return m_bytes >= kMaxBytes; }
  size_t Size() const { return m_changes.size(); }
  void Clear();

  enum class Filled { Nothing, Entries, Loss };
  // Moves as many waiting changes as fit into `buffer` (`size` bytes) as
  // FileNotifyInformation entries; `bytes` is the end of the last entry. A
  // loss mark at the front is taken and answered as Loss. A change whose
  // entry could never fit is dropped with a problem line.
  Filled Fill(unsigned char* buffer, uint32_t size, uint32_t& bytes,
              PortProblems& problems);

 private:
  struct Change {
    uint32_t action;  // 0: a loss mark
    std::string name;
  };
  void PopFront();

  std::deque<Change> m_changes;
  size_t m_bytes = 0;
};

}  // namespace qw::platform
