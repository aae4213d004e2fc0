#pragma once
// Directory-change notification for one watched folder and its whole
// subtree, shaped like a completion port with one outstanding directory read:
//
//   port.Create();                      // the port itself (wake-up channel)
//   port.OpenDirectory("/data");        // the folder handle
//   port.Associate(2);                  // completion key of the folder's reads
//   port.ReadDirectoryChanges(buf, 4096, filter);   // arm one read
//   port.Wait(100, key, bytes);         // a completed read or a wake-up
//
// A completed read fills the caller's buffer with FileNotifyInformation
// entries. Entries that do not fit stay queued for the next read: nothing is
// dropped unless the kernel's own queue overflowed. Every wait first takes
// all the kernel holds into the port's own backlog (bounded, see
// ChangeBacklog), so new subfolders are watched at once however long the
// backlog is. Where the kernel lost events, a read completes with zero bytes
// (the buffer untouched); the folder's tree has then been walked again: every
// subfolder is watched, and the entries changed since the last complete read
// follow as created (born since) or modified.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qw::platform {

// Change actions, as the notification entries carry them.
enum : uint32_t {
  kActionAdded = 1,
  kActionRemoved = 2,
  kActionModified = 3,
  kActionRenamedOldName = 4,
  kActionRenamedNewName = 5,
};

// Notify filter bits.
enum : uint32_t {
  kNotifyFileName = 0x1,
  kNotifyDirName = 0x2,
  kNotifyAttributes = 0x4,
  kNotifySize = 0x8,
  kNotifyLastWrite = 0x10,
  kNotifyLastAccess = 0x20,
  kNotifyCreation = 0x40,
  kNotifySecurity = 0x100,
};

// One entry in a read buffer. Entries start on 4-byte boundaries; the name
// (the raw bytes of the path relative to the watched folder, components
// separated by '/', not terminated) follows the 12-byte header.
struct FileNotifyInformation {
  uint32_t NextEntryOffset;  // 0 for the last entry
  uint32_t Action;           // 1 to 5; 0 in an all-zero buffer
  uint32_t FileNameLength;   // bytes
  const char* FileName() const {
    return reinterpret_cast<const char*>(this) + sizeof(*this);
  }
  std::string Name() const { return std::string(FileName(), FileNameLength); }
};
static_assert(sizeof(FileNotifyInformation) == 12);

class DirectoryChangePort {
 public:
  enum class WaitResult {
    Packet,      // a read completed (key = the associated key) or a
                 // wake-up was taken (key = 0)
    TimedOut,    // nothing within the time
    ReadFailed,  // the outstanding read completed with an error (the folder
                 // itself was removed, moved away or unmounted); reported
                 // once, afterwards the port only times out or wakes
  };

  DirectoryChangePort();
  ~DirectoryChangePort();
  DirectoryChangePort(const DirectoryChangePort&) = delete;
  DirectoryChangePort& operator=(const DirectoryChangePort&) = delete;

  // Creates the port. False (errno set) when it cannot be made.
  bool Create();
  // Opens the folder. False when it does not exist, is not a folder or
  // cannot be opened (errno set).
  bool OpenDirectory(const std::string& path);
  // Ties the opened folder to this port; its completed reads carry `key`
  // (never 0). False without a port or a folder.
  bool Associate(uintptr_t key);
  // Arms one read into `buffer` (`size` bytes, 4-byte aligned, zeroed by
  // the caller) for the whole subtree with the notify filter. False when
  // the filter is 0, nothing is open or associated, a read is already armed,
  // or the folder cannot be watched.
  bool ReadDirectoryChanges(void* buffer, uint32_t size, uint32_t filter);
  // Waits up to `timeoutMs` for a packet. Wake-ups are taken before
  // completed reads.
  WaitResult Wait(int timeoutMs, uintptr_t& key, uint32_t& bytes);
  // Queues one wake-up packet (key 0, zero bytes). Callable from any thread.
  bool PostWakeUp();
  // Closes the folder and the port; pending packets and entries go.
  void Close();

  // Problems that are not a failed read (a subfolder that cannot be
  // watched, the system's watch limit) are reported here, once each, on
  // the thread that calls ReadDirectoryChanges or Wait.
  void SetProblemSink(std::function<void(const std::string&)> sink);

  // The descriptors that become readable when Wait may have something to
  // answer (a wake-up or the kernel's events), for one wait over many ports.
  // Valid from OpenDirectory to Close.
  std::vector<int> WaitHandles() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace qw::platform
