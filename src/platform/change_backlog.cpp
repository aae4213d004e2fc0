/*
 * Keeps the pending changes of one folder in a queue with a running byte count, so that Full() can
 * bound memory, and lays them out in a read's buffer. Push and PushLoss add at the back and
 * PopFront removes from the front, each moving m_bytes by the same amount. Fill takes changes from
 * the front until it meets a loss mark, runs out of buffer room or empties the queue.
 */
#include "platform/change_backlog.h"

#include <cstring>

#include "platform/directory_change_port.h"
#include "platform/printable_text.h"

namespace qw::platform {

namespace {

// The fixed cost charged for each change on top of its name. Push, PushLoss and PopFront all use
// it, so m_bytes comes back to zero when the queue empties.
constexpr size_t kOverhead = 48;

}  // namespace

void ChangeBacklog::Push(uint32_t action, std::string name) {
  m_bytes += kOverhead + name.size();
  m_changes.push_back(Change{action, std::move(name)});
}

void ChangeBacklog::PushLoss() {
  // Two losses in a row say no more than one.
  if (!m_changes.empty() && m_changes.back().action == 0) return;
  m_bytes += kOverhead;
  m_changes.push_back(Change{0, {}});
}

void ChangeBacklog::Clear() {
  m_changes.clear();
  m_bytes = 0;
}

void ChangeBacklog::PopFront() {
  m_bytes -= kOverhead + m_changes.front().name.size();
  m_changes.pop_front();
}

ChangeBacklog::Filled ChangeBacklog::Fill(unsigned char* buffer, uint32_t size,
                                          uint32_t& bytes,
                                          PortProblems& problems) {
  bytes = 0;
  // A loss mark is answered only at the start of a read, because the loop below stops in front of
  // it. The entries before it therefore go out in an earlier read.
  if (!m_changes.empty() && m_changes.front().action == 0) {
    PopFront();
    return Filled::Loss;
  }
  uint32_t offset = 0;
  FileNotifyInformation* previous = nullptr;
  while (!m_changes.empty() && m_changes.front().action != 0) {
    const Change& change = m_changes.front();
    const size_t need = sizeof(FileNotifyInformation) + change.name.size();
    if (need > size) {
      problems.Report(
          "Quellwatch:Change entry too long for the buffer, dropped: " +
          PrintableText(change.name));
      PopFront();
      continue;
    }
    // Stops without popping, so this change waits for the next read.
    if (offset + need > size) break;
    auto* info = reinterpret_cast<FileNotifyInformation*>(buffer + offset);
    info->NextEntryOffset = 0;
    info->Action = change.action;
    info->FileNameLength = static_cast<uint32_t>(change.name.size());
    std::memcpy(buffer + offset + sizeof(FileNotifyInformation),
                change.name.data(), change.name.size());
    // Each entry starts on a 4-byte boundary, so an entry needing 13 bytes takes 16. Its 3 padding
    // bytes are zeroed only when they still fit in the buffer.
    const size_t aligned = (need + 3) & ~size_t{3};
    if (aligned > need && offset + aligned <= size)
      std::memset(buffer + offset + need, 0, aligned - need);
    // The previous entry's NextEntryOffset is the distance from its own start to this entry. The
    // last entry keeps 0.
    if (previous)
      previous->NextEntryOffset = static_cast<uint32_t>(
          offset - (reinterpret_cast<unsigned char*>(previous) - buffer));
    previous = info;
    // bytes ends at the last entry's name, not at its padding.
    bytes = offset + static_cast<uint32_t>(need);
    offset += static_cast<uint32_t>(aligned);
    PopFront();
  }
  return bytes > 0 ? Filled::Entries : Filled::Nothing;
}

}  // namespace qw::platform
