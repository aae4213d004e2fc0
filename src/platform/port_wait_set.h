#pragma once
// One wait over many directory-change ports: it returns as soon as any of
// them may have a packet, so that a thread serving every port never sits on
// a quiet one while another has changes.
#include <cstdint>
#include <vector>

#include "platform/directory_change_port.h"

namespace qw::platform {

class PortWaitSet {
 public:
  PortWaitSet();
  ~PortWaitSet();
  PortWaitSet(const PortWaitSet&) = delete;
  PortWaitSet& operator=(const PortWaitSet&) = delete;

  // Adds the port's wait handles under `tag`. False when the set could not
  // be made or the handles not added.
  bool Add(const DirectoryChangePort& port, uint32_t tag);
  // Waits up to `timeoutMs`; `ready` gets the tags of the ports that may
  // have something (each once). False on a timeout or an error.
  bool Wait(int timeoutMs, std::vector<uint32_t>& ready);

 private:
  int m_epoll = -1;
};

}  // namespace qw::platform
