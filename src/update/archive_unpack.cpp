/*
 * Unpacks a zip archive into a folder in two passes over its entries. The first pass,
 * CheckEntries, checks every entry's name, kind and declared size, as well as the entry count and
 * the total size, so a refused archive writes nothing. Only then is the folder made and opened.
 * The second pass, EntryWriter, walks each entry's folders from that folder's descriptor without
 * following links, and writes each file under a temporary name that is renamed into place once
 * complete.
 */
#include "update/archive_unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/errno_text.h"
#include "platform/fd_io.h"
#include "platform/printable_text.h"
#include "platform/unique_fd.h"

namespace qw::update {

namespace {

constexpr char kPlace[] = "CheckforUpdates:";
// Host system "Unix" in the upper byte of "version made by": the upper 16
// bits of the external attributes are then a st_mode.
constexpr unsigned kHostUnix = 3;

// The archive, closed on every path.
class Archive {
 public:
  // unzOpen64 gives a null handle when the file cannot be opened as an archive, so UnpackArchive
  // checks get() before any other use.
  explicit Archive(const std::string& path) : m_zip(unzOpen64(path.c_str())) {}
  ~Archive() {
    // An entry left open by a failing Copy is closed here, before the archive itself.
    if (m_entryOpen) unzCloseCurrentFile(m_zip);
    if (m_zip) unzClose(m_zip);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  unzFile get() const { return m_zip; }
  bool OpenEntry() {
    m_entryOpen = unzOpenCurrentFile(m_zip) == UNZ_OK;
    return m_entryOpen;
  }
  // UNZ_OK, or UNZ_CRCERROR when the data read does not match.
  int CloseEntry() {
    // When no entry is open this returns UNZ_OK without a call. That makes UnpackArchive's call
    // after a file entry, which Copy has already closed, harmless; for a folder entry, that same
    // call is the one that closes it.
    if (!m_entryOpen) return UNZ_OK;
    m_entryOpen = false;
    return unzCloseCurrentFile(m_zip);
  }

 private:
  unzFile m_zip;
  bool m_entryOpen = false;
};

struct Entry {
  std::string name;
  unz_file_info64 info{};
};

// The entry name made safe to show in one log line.
std::string Shown(const std::string& name) {
  return "\"" + platform::PrintableText(name) + "\"";
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::vector<std::string> Components(const std::string& name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (IsSeparator(c)) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

bool ReadEntry(unzFile zip, Entry& entry) {
  // Room for 65536 name bytes plus a zero byte kept outside the size passed. The name is then
  // taken by its recorded length.
  std::vector<char> name(65536 + 1, '\0');
  if (unzGetCurrentFileInfo64(zip, &entry.info, name.data(), name.size() - 1,
                              nullptr, 0, nullptr, 0) != UNZ_OK)
    return false;
  entry.name.assign(name.data(), entry.info.size_filename);
  return true;
}

// Why the entry may not be unpacked, or empty when it may.
std::string Refusal(const Entry& entry, const UnpackLimits& limits) {
  const std::string& name = entry.name;
  if (name.empty() || name.find('\0') != std::string::npos)
    return "has an invalid name";
  if (name.size() > kMaxEntryName)
    return "has a name longer than " + std::to_string(kMaxEntryName) + " bytes";
  if (IsSeparator(name.front()))
    return "has an absolute name: it would be written outside the folder";
  std::vector<std::string> parts = Components(name);
  const std::string& first = parts.front();
  // A first part such as "C:" or "c:x" names a drive.
  if (first.size() >= 2 && first[1] == ':' &&
      ((first[0] >= 'A' && first[0] <= 'Z') ||
       (first[0] >= 'a' && first[0] <= 'z')))
    return "names a drive: it would be written outside the folder";
  for (const std::string& part : parts)
    if (part == "..")
      return "holds \"..\": it would be written outside the folder";
  // A name without a trailing separator names a file, so its last part must be a real name: "a/."
  // is refused, while "a/" is a folder entry.
  if (!IsSeparator(name.back()) &&
      (parts.back() == "." || parts.back().empty()))
    return "has an invalid name";
  // Only an entry made on a Unix host carries a mode, so symbolic links are recognised only there.
  const unsigned host = static_cast<unsigned>(entry.info.version >> 8) & 0xff;
  const unsigned mode = static_cast<unsigned>(entry.info.external_fa >> 16);
  if (host == kHostUnix && (mode & S_IFMT) == S_IFLNK)
    return "is a symbolic link";
  if (entry.info.flag & 1) return "is encrypted";
  // This checks the declared size; Copy counts the bytes actually produced against the same limit.
  if (entry.info.uncompressed_size > limits.maxEntryBytes)
    return "is larger than " + std::to_string(limits.maxEntryBytes) + " bytes";
  return {};
}

// Checks every entry before anything is written.
bool CheckEntries(Archive& archive, const std::string& path,
                  const UnpackLimits& limits, engine::CMessageLog& log) {
  int step = unzGoToFirstFile(archive.get());
  uint64_t count = 0;
  uint64_t total = 0;
  while (step == UNZ_OK) {
    Entry entry;
    if (!ReadEntry(archive.get(), entry)) break;
    // Entries are counted during the walk as well as through the declared count, so an archive
    // with more entries than it declares is still stopped.
    if (++count > limits.maxEntries) {
      log.LogError(std::string(kPlace) + "The archive " + path +
                   " holds more than " + std::to_string(limits.maxEntries) +
                   " entries!");
      return false;
    }
    std::string refusal = Refusal(entry, limits);
    if (!refusal.empty()) {
      log.LogError(std::string(kPlace) + "Archive entry " + Shown(entry.name) +
                   " " + refusal + "; nothing was unpacked!");
      return false;
    }
    // Example: with maxTotalBytes 1000 and declared sizes 600 and 500, the check stops at the
    // second entry, with a total of 1100.
    total += entry.info.uncompressed_size;
    if (total > limits.maxTotalBytes) {
      log.LogError(std::string(kPlace) + "The archive " + path +
                   " expands to more than " +
                   std::to_string(limits.maxTotalBytes) +
                   " bytes; nothing was unpacked!");
      return false;
    }
    step = unzGoToNextFile(archive.get());
  }
  // Any result other than the end of the list fails here. That includes a ReadEntry failure, which
  // breaks out with step still UNZ_OK.
  if (step != UNZ_END_OF_LIST_OF_FILE) {
    log.LogError(std::string(kPlace) + "The archive " + path + " is damaged!");
    return false;
  }
  return true;
}

// True when the file is a zip archive without entries: nothing but the end
// record (minizip cannot open that one).
bool IsEmptyArchive(const std::string& path) {
  platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  unsigned char end[22];
  struct stat st {};
  // An end record is 22 bytes and may be followed by a comment of at most 65535 bytes; a file of
  // any other size cannot be a bare end record.
  if (fstat(fd.get(), &st) != 0 || st.st_size < 22 || st.st_size > 22 + 65535 ||
      pread(fd.get(), end, sizeof end, 0) != static_cast<ssize_t>(sizeof end))
    return false;
  auto word = [&](int at) { return end[at] | (end[at + 1] << 8); };
  // Both entry counts must be zero, and the comment length must cover exactly the bytes after the
  // 22: a 30-byte file needs a comment length of 8.
  return std::memcmp(end, "PK\x05\x06", 4) == 0 && word(8) == 0 &&
         word(10) == 0 && word(20) == st.st_size - 22;
}

// Creates the target folder (one level); an existing one is fine.
bool MakeFolder(const std::string& folder, engine::CMessageLog& log) {
  // EEXIST is accepted whatever the existing thing is; if it is a file, the later open with
  // O_DIRECTORY fails.
  if (mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST) return true;
  log.LogError(
      std::string(kPlace) +
      platform::ErrnoText("Cannot create the folder " + folder, errno) + "!");
  return false;
}

// The entry's MS-DOS date and time as local time; false when it is no time.
bool EntryTime(const unz_file_info64& info, struct timespec& when) {
  struct tm local {};
  local.tm_sec = static_cast<int>(info.tmu_date.tm_sec);
  local.tm_min = static_cast<int>(info.tmu_date.tm_min);
  local.tm_hour = static_cast<int>(info.tmu_date.tm_hour);
  local.tm_mday = static_cast<int>(info.tmu_date.tm_mday);
  local.tm_mon = static_cast<int>(info.tmu_date.tm_mon);
  // The entry's year is a full year, while struct tm counts from 1900: 2021 becomes 121.
  local.tm_year = static_cast<int>(info.tmu_date.tm_year) - 1900;
  // A value of -1 lets mktime decide whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  time_t seconds = mktime(&local);
  if (seconds == static_cast<time_t>(-1)) return false;
  when.tv_sec = seconds;
  when.tv_nsec = 0;
  return true;
}

// Writes one entry; the failure is logged here.
class EntryWriter {
 public:
  EntryWriter(Archive& archive, int root, const std::string& target,
              const UnpackLimits& limits, uint64_t& total,
              engine::CMessageLog& log)
      : m_archive(archive),
        m_root(root),
        m_target(target),
        m_limits(limits),
        m_total(total),
        m_log(log) {}

  bool Write(const Entry& entry) {
    m_name = entry.name;
    // A trailing separator marks a folder entry: all of its parts are folders, and no file is
    // written.
    const bool folderEntry = IsSeparator(entry.name.back());
    std::vector<std::string> parts = Components(entry.name);
    std::string leaf = folderEntry ? std::string() : parts.back();
    parts.pop_back();

    // This is a duplicate of the root, so entering folders can replace it without closing the
    // descriptor that UnpackArchive owns.
    platform::UniqueFd folder(dup(m_root));
    if (folder.get() < 0) return Fail("cannot open " + m_target, errno);
    std::string walked = m_target;
    for (const std::string& part : parts) {
      // Empty and "." parts, as in "a//./b", stay in the current folder; CheckEntries has already
      // refused "..".
      if (part.empty() || part == ".") continue;
      walked += "/" + part;
      if (!EnterFolder(folder, part, walked)) return false;
    }
    if (folderEntry) return true;
    return WriteFile(entry, folder.get(), leaf, walked + "/" + leaf);
  }

 private:
  bool Fail(const std::string& what, int error = 0) {
    std::string text =
        std::string(kPlace) + "Archive entry " + Shown(m_name) + ": " + what;
    if (error) text = platform::ErrnoText(text, error);
    m_log.LogError(text + "!");
    return false;
  }

  bool ThroughLink(int folder, const std::string& name,
                   const std::string& path) {
    struct stat st {};
    // This looks at the name itself rather than its target. It returns true, after logging, when
    // the name is a symbolic link.
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
      Fail("would be written through the symbolic link " + Shown(path));
      return true;
    }
    return false;
  }

  // Makes the folder `name` inside `folder` if needed and moves into it,
  // never following a symbolic link.
  bool EnterFolder(platform::UniqueFd& folder, const std::string& name,
                   const std::string& path) {
    if (mkdirat(folder.get(), name.c_str(), 0755) != 0 && errno != EEXIST)
      return Fail("cannot create the folder " + Shown(path), errno);
    // O_NOFOLLOW and O_DIRECTORY make the open fail on a link or on anything that is not a folder,
    // so the walk never leaves the target through a link.
    int next = openat(folder.get(), name.c_str(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // errno is saved first because ThroughLink's fstatat can change it.
      int error = errno;
      if (ThroughLink(folder.get(), name, path)) return false;
      return Fail("cannot open the folder " + Shown(path), error);
    }
    folder.reset(next);
    return true;
  }

  bool WriteFile(const Entry& entry, int folder, const std::string& leaf,
                 const std::string& path) {
    if (ThroughLink(folder, leaf, path)) return false;
    // The process id plus a counter shared by all threads makes the temporary name unique, and
    // O_EXCL refuses a name that exists anyway.
    static std::atomic<unsigned> serial{0};
    const std::string part = ".qw-unpack-" + std::to_string(getpid()) + "-" +
                             std::to_string(serial++);
    platform::UniqueFd file(
        openat(folder, part.c_str(),
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.get() < 0) return Fail("cannot create " + Shown(path), errno);
    bool ok = Copy(file.get(), path);
    if (ok) {
      struct timespec times[2];
      if (EntryTime(entry.info, times[0])) {
        times[1] = times[0];
        futimens(file.get(), times);
      }
      // release hands the descriptor over, so close runs once and its error, which can report a
      // failed write, is seen.
      if (close(file.release()) != 0)
        ok = Fail("cannot write " + Shown(path), errno);
    }
    // This closes the file only on a failure path, where the file is still owned; after release it
    // holds nothing.
    file.reset();
    // The file appears under its real name only once complete, and renameat replaces any existing
    // file of that name in one step.
    if (ok && renameat(folder, part.c_str(), folder, leaf.c_str()) != 0)
      ok = Fail("cannot create " + Shown(path), errno);
    if (!ok) unlinkat(folder, part.c_str(), 0);
    return ok;
  }

  // Copies the open entry's data to `fd` in blocks, within the limits.
  bool Copy(int fd, const std::string& path) {
    std::vector<char> block(kUnpackBlock);
    uint64_t written = 0;
    for (;;) {
      // A negative result is a read error, and 0 marks the end of the entry's decompressed data.
      int got = unzReadCurrentFile(m_archive.get(), block.data(), kUnpackBlock);
      if (got < 0)
        return Fail("its data cannot be read; the archive is damaged");
      if (got == 0) break;
      written += static_cast<uint64_t>(got);
      m_total += static_cast<uint64_t>(got);
      // Both limits are checked before the block is written, so no block that crosses a limit
      // reaches the disk.
      if (written > m_limits.maxEntryBytes)
        return Fail("expands to more than " +
                    std::to_string(m_limits.maxEntryBytes) + " bytes");
      if (m_total > m_limits.maxTotalBytes)
        return Fail("the archive expands to more than " +
                    std::to_string(m_limits.maxTotalBytes) + " bytes");
      if (!platform::WriteAll(fd, block.data(), static_cast<size_t>(got)))
        return Fail("cannot write " + Shown(path), errno);
    }
    // Closing the entry checks the CRC of all the data read. On a mismatch, WriteFile removes the
    // temporary file.
    if (m_archive.CloseEntry() != UNZ_OK)
      return Fail(
          "its data does not match its checksum; the archive is damaged");
    return true;
  }

  Archive& m_archive;
  int m_root;
  const std::string& m_target;
  const UnpackLimits& m_limits;
  // Refers to UnpackArchive's total, which is counted across all entries.
  uint64_t& m_total;
  engine::CMessageLog& m_log;
  std::string m_name;
};

}  // namespace

bool UnpackArchive(const std::string& archivePath,
                   const std::string& targetFolder, engine::CMessageLog& log,
                   const UnpackLimits& limits) {
  Archive archive(archivePath);
  // minizip cannot open an archive without entries, so such a file only gets its target folder.
  if (!archive.get() && IsEmptyArchive(archivePath)) {
    return MakeFolder(targetFolder, log);
  }
  if (!archive.get()) {
    log.LogError(std::string(kPlace) + "Cannot open the archive " +
                 archivePath + "!");
    return false;
  }
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(archive.get(), &global) != UNZ_OK) {
    log.LogError(std::string(kPlace) + "The archive " + archivePath +
                 " is damaged!");
    return false;
  }
  if (global.number_entry > limits.maxEntries) {
    log.LogError(std::string(kPlace) + "The archive " + archivePath +
                 " holds more than " + std::to_string(limits.maxEntries) +
                 " entries!");
    return false;
  }
  // All entries are checked before the folder is made, so a refused archive leaves neither a
  // folder nor a file behind.
  if (global.number_entry > 0 &&
      !CheckEntries(archive, archivePath, limits, log))
    return false;

  if (!MakeFolder(targetFolder, log)) return false;
  platform::UniqueFd root(
      open(targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) {
    log.LogError(
        std::string(kPlace) +
        platform::ErrnoText("Cannot open the folder " + targetFolder, errno) +
        "!");
    return false;
  }

  if (global.number_entry == 0) return true;

  uint64_t total = 0;
  EntryWriter writer(archive, root.get(), targetFolder, limits, total, log);
  int step = unzGoToFirstFile(archive.get());
  while (step == UNZ_OK) {
    Entry entry;
    // The entry must be open before Write is called, because Copy reads its data.
    if (!ReadEntry(archive.get(), entry) || !archive.OpenEntry()) {
      log.LogError(std::string(kPlace) + "The archive " + archivePath +
                   " is damaged!");
      return false;
    }
    if (!writer.Write(entry)) return false;
    archive.CloseEntry();
    step = unzGoToNextFile(archive.get());
  }
  if (step != UNZ_END_OF_LIST_OF_FILE) {
    log.LogError(std::string(kPlace) + "The archive " + archivePath +
                 " is damaged!");
    return false;
  }
  return true;
}

}  // namespace qw::update
