/*
 * Keeps the map from inotify watch descriptors to folder paths relative to the watched root.
 * WatchTree walks a tree depth-first, watching each folder before listing it and queueing its
 * subfolders. Resync rebuilds the map with a full walk and removes the kernel watches it no longer
 * finds. ForgetTree and RenameTree only edit the map; Release later removes the kernel watches
 * that ForgetTree set aside, unless the same descriptor came back. Failures to add a watch go to
 * the shared problem list.
 */
#include "platform/watch_map.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "platform/errno_text.h"
#include "platform/printable_text.h"
#include "platform/unique_fd.h"

namespace qw::platform {

namespace {

std::string Join(const std::string& dir, const char* name) {
  return dir.empty() ? std::string(name) : dir + "/" + name;
}

// True only for paths strictly below `folder`: "a/b" is under "a", but "ab" is not, and neither is
// "a" itself.
bool IsUnder(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path[folder.size()] == '/' &&
         path.compare(0, folder.size(), folder) == 0;
}

}  // namespace

void WatchMap::Reset(int notifyFd, std::string root) {
  m_notifyFd = notifyFd;
  m_root = std::move(root);
  m_kernelMask = 0;
  m_rootWd = -1;
  m_watches.clear();
  m_forgotten.clear();
}

std::string WatchMap::FullPath(const std::string& rel) const {
  // The empty relative path stands for the root itself.
  if (rel.empty()) return m_root;
  if (!m_root.empty() && m_root.back() == '/') return m_root + rel;
  return m_root + "/" + rel;
}

const std::string* WatchMap::FolderOf(int wd) const {
  auto it = m_watches.find(wd);
  return it == m_watches.end() ? nullptr : &it->second;
}

int WatchMap::AddWatch(const std::string& rel) {
  // The watched folder itself may be a link; nothing below it is followed.
  const uint32_t flags = IN_ONLYDIR | (rel.empty() ? 0 : IN_DONT_FOLLOW);
  const std::string path = FullPath(rel);
  // inotify_add_watch on a folder that is already watched returns the same descriptor and replaces
  // its mask. UpdateMasks and repeated walks rely on this.
  int wd = inotify_add_watch(m_notifyFd, path.c_str(), m_kernelMask | flags);
  if (wd >= 0) return wd;
  const int error = errno;
  // ENOENT, ENOTDIR and ELOOP go unreported: between listing and watching, the folder went away,
  // was replaced by a file, or is a link.
  if (error == EACCES || error == EPERM) {
    m_problems.Report(
        "Quellwatch:Subfolder cannot be watched (permission denied): " +
        PrintableText(path));
  } else if (error == ENOSPC) {
    // One line for the whole tree: past the limit every further folder
    // fails the same way.
    m_problems.Report(
        "Quellwatch:Watch limit reached (raise fs.inotify.max_user_watches), "
        "subfolders of " +
        PrintableText(m_root) + " are not watched!");
  } else if (error != ENOENT && error != ENOTDIR && error != ELOOP) {
    m_problems.Report("Quellwatch:Subfolder cannot be watched (" +
                      ErrnoText(error) + "): " + PrintableText(path));
  }
  // errno is restored after reporting so that WatchTree can hand it on to its caller.
  errno = error;
  return -1;
}

void WatchMap::UpdateMasks() {
  for (const auto& [wd, rel] : m_watches) AddWatch(rel);
}

bool WatchMap::WatchTree(const std::string& top, const Visitor& visit) {
  std::vector<std::string> todo{top};
  std::unordered_set<int> seen;  // a folder reached twice (a bind mount)
  bool topWatched = false;
  while (!todo.empty()) {
    // Each folder read makes at most two events: taken after every one, the
    // walk cannot fill even a very small queue by itself.
    if (m_drain) m_drain();
    std::string rel = std::move(todo.back());
    todo.pop_back();
    const int wd = AddWatch(rel);
    // A folder that cannot be watched is skipped together with its subtree; only a failure on
    // `top` ends the walk.
    if (wd < 0) {
      if (rel == top) return false;  // errno tells why
      continue;
    }
    if (rel.empty()) m_rootWd = wd;
    if (rel == top) topWatched = true;
    // A descriptor already seen in this walk means the same folder was reached again. It is
    // neither recorded under a second path nor listed twice, which also keeps the walk from
    // looping.
    if (!seen.insert(wd).second) continue;
    m_watches[wd] = rel;

    // Only the root may be opened through a link, matching AddWatch.
    const int flags =
        O_RDONLY | O_DIRECTORY | O_CLOEXEC | (rel.empty() ? 0 : O_NOFOLLOW);
    UniqueFd folder(open(FullPath(rel).c_str(), flags));
    const int fd = folder.get();
    if (fd < 0) {
      if (errno == EACCES || errno == EPERM)
        m_problems.Report(
            "Quellwatch:Subfolder cannot be watched (permission denied): " +
            PrintableText(FullPath(rel)));
      continue;
    }
    DIR* dir = fdopendir(fd);
    if (!dir) continue;
    // From here on closedir closes the descriptor, so UniqueFd must not close it as well.
    folder.release();  // the listing owns it now
    while (const dirent* de = readdir(dir)) {
      const char* name = de->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
        continue;
      bool isDir = de->d_type == DT_DIR;
      // Some file systems leave d_type unset. Then fstatat, without following links, decides, and
      // an entry that vanished is skipped.
      if (de->d_type == DT_UNKNOWN) {
        struct stat st {};
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        isDir = S_ISDIR(st.st_mode);
      }
      std::string child = Join(rel, name);
      if (visit) visit(Found{wd, name, child, isDir, fd});
      // Subfolders are queued after the visitor has seen them, so each parent is reported before
      // its contents.
      if (isDir) todo.push_back(std::move(child));
    }
    closedir(dir);
  }
  return topWatched;
}

bool WatchMap::Resync(const Visitor& visit) {
  std::unordered_map<int, std::string> before;
  // The old map is set aside so that the walk records again every folder it finds. Descriptors
  // that are not recorded again are removed from the kernel afterwards.
  before.swap(m_watches);
  const bool rootWatched = WatchTree("", visit);
  for (const auto& [wd, rel] : before)
    if (!m_watches.count(wd)) inotify_rm_watch(m_notifyFd, wd);
  return rootWatched;
}

void WatchMap::ForgetTree(const std::string& rel) {
  for (auto it = m_watches.begin(); it != m_watches.end();) {
    // The root watch stays in the map whatever `rel` is.
    if (it->first != m_rootWd &&
        (it->second == rel || IsUnder(it->second, rel))) {
      // The descriptor is kept for Release instead of being removed now. Events already read for
      // it can still be placed, and a folder watched again before Release keeps it.
      m_forgotten.push_back(it->first);
      it = m_watches.erase(it);
    } else {
      ++it;
    }
  }
}

void WatchMap::Release() {
  for (int wd : m_forgotten)
    if (!m_watches.count(wd)) inotify_rm_watch(m_notifyFd, wd);
  m_forgotten.clear();
}

bool WatchMap::RenameTree(const std::string& from, const std::string& to) {
  bool found = false;
  for (auto& [wd, path] : m_watches) {
    if (wd == m_rootWd) continue;
    if (path == from) {
      path = to;
      found = true;
    } else if (IsUnder(path, from)) {
      // Moving "a" to "x/a" turns "a/b/c" into "x/a/b/c".
      path = to + path.substr(from.size());
    }
  }
  return found;
}

}  // namespace qw::platform
