#pragma once
// The inotify watches of one watched folder's tree: which watch stands for
// which folder (relative to the watched folder), placing them on a whole
// tree, moving and forgetting them as folders are renamed or leave.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/port_problems.h"

namespace qw::platform {

class WatchMap {
 public:
  // What a walk of a tree found below its top, parents before children:
  // the watch of the folder holding it, its name, its path relative to the
  // watched folder, whether it is a folder, and the folder's descriptor
  // (valid during the call, for a look at the entry).
  struct Found {
    int wd;
    const char* name;
    const std::string& rel;
    bool isDir;
    int dirFd;
  };
  using Visitor = std::function<void(const Found&)>;

  explicit WatchMap(PortProblems& problems) : m_problems(problems) {}

  // Starts over for the inotify instance `notifyFd` and the watched folder
  // `root` (taken as written; a symbolic link there is followed).
  void Reset(int notifyFd, std::string root);
  void SetKernelMask(uint32_t mask) { m_kernelMask = mask; }
  // Called before each folder of a walk to empty the kernel's queue, which
  // the walk itself fills (reading a folder is an access to it).
  void SetDrain(std::function<void()> drain) { m_drain = std::move(drain); }
  uint32_t KernelMask() const { return m_kernelMask; }
  // Sets the kernel mask of every watch again.
  void UpdateMasks();

  // The full path of a folder or entry relative to the watched folder.
  std::string FullPath(const std::string& rel) const;
  int RootWatch() const { return m_rootWd; }
  // The folder of a watch; null when the watch is not (or no longer) ours.
  const std::string* FolderOf(int wd) const;
  size_t Count() const { return m_watches.size(); }

  // Watches `top` and every folder below it; links below the watched
  // folder are never followed. `visit`, when given, is told of every entry
  // found below `top`. False only when `top` itself could not be watched
  // (errno tells why). Folders already watched keep their watch.
  bool WatchTree(const std::string& top, const Visitor& visit = nullptr);
  // Walks the whole tree again after events were lost: every folder gets a
  // watch (and its current path), watches of folders no longer found go.
  // False when the watched folder itself cannot be watched any more.
  bool Resync(const Visitor& visit);

  // Stops reporting the folders at `rel` and below; their kernel watches go
  // at the next Release(), once the events read so far are translated (a
  // folder that comes back within them gets the same watch again).
  void ForgetTree(const std::string& rel);
  // Gives up the kernel watches that ForgetTree set aside.
  void Release();
  // Moves the folders at `from` and below to `to`; false when `from` had
  // no watch.
  bool RenameTree(const std::string& from, const std::string& to);
  // The kernel dropped this watch (its folder went).
  void Dropped(int wd) { m_watches.erase(wd); }

 private:
  int AddWatch(const std::string& rel);

  PortProblems& m_problems;
  int m_notifyFd = -1;
  std::string m_root;
  uint32_t m_kernelMask = 0;
  int m_rootWd = -1;
  std::unordered_map<int, std::string> m_watches;
  std::vector<int> m_forgotten;
  std::function<void()> m_drain;
};

}  // namespace qw::platform
