#include "config/report_naming.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace qw::config {

namespace {

// Creation time of a folder entry that is a file or a link, in nanoseconds
// since 1970: the birth time where the file system keeps one, else the time
// of its last status change. False when the entry cannot be examined or is
// anything else (a folder cannot be deleted as a report).
bool CreationTime(int folder, const char* name, __int128& when) {
  struct statx sx {};
  if (statx(folder, name, AT_SYMLINK_NOFOLLOW,
            STATX_TYPE | STATX_BTIME | STATX_CTIME, &sx) != 0)
    return false;
  if (!S_ISREG(sx.stx_mode) && !S_ISLNK(sx.stx_mode)) return false;
  const struct statx_timestamp& t =
      (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
  when = static_cast<__int128>(t.tv_sec) * 1000000000 + t.tv_nsec;
  return true;
}

bool EndsWithRpt(const char* name) {
  size_t n = std::char_traits<char>::length(name);
  if (n < 4) return false;
  const char* ext = name + n - 4;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  return ext[0] == '.' && lower(ext[1]) == 'r' && lower(ext[2]) == 'p' &&
         lower(ext[3]) == 't';
}

// 31 December 2999, 01:01:01 local time: every real report is older.
__int128 LatestCandidateTime() {
  std::tm tm{};
  tm.tm_year = 2999 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 31;
  tm.tm_hour = 1;
  tm.tm_min = 1;
  tm.tm_sec = 1;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) t = 32503683661;  // the same in UTC
  return static_cast<__int128>(t) * 1000000000;
}

}  // namespace

std::string ProposedReportName(const std::tm* t) {
  char name[160];
  if (t)
    std::snprintf(name, sizeof name, "Quellwatch Report-%d-%d-%d-%d-%d-%d.rpt",
                  t->tm_year + 1900, t->tm_mon + 1, t->tm_mday, t->tm_hour,
                  t->tm_min, t->tm_sec);
  else
    std::snprintf(name, sizeof name, "Quellwatch Report-%d-%d-%d-%d-%d-%d.rpt",
                  0, 0, 0, -1, -1, -1);
  return name;
}

std::string ProposedReportName() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  return ProposedReportName(localtime_r(&now, &local) ? &local : nullptr);
}

int64_t ReportLimit(int32_t keepReportFiles) {
  switch (keepReportFiles) {
    case 1:
      return 1000;
    case 2:
      return 100;
    case 3:
      return 10;
    case 4:
      return 3;
    default:
      return -1;
  }
}

bool IsInReportFolder(const std::string& chosenPath,
                      const std::string& reportFolder) {
  return !reportFolder.empty() &&
         chosenPath.compare(0, reportFolder.size(), reportFolder) == 0;
}

std::string PruneReportFolder(const std::string& reportFolder,
                              int32_t keepReportFiles,
                              engine::CMessageLog& log) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(reportFolder.c_str()),
                                          closedir);
  size_t count = 0;
  std::string candidate;
  __int128 candidateTime = LatestCandidateTime();
  if (dir) {
    int fd = dirfd(dir.get());
    while (const dirent* entry = readdir(dir.get())) {
      __int128 when = 0;
      if (!EndsWithRpt(entry->d_name) || !CreationTime(fd, entry->d_name, when))
        continue;
      ++count;
      if (when < candidateTime) {
        candidateTime = when;
        candidate = entry->d_name;
      }
    }
  }
  if (keepReportFiles < 0 || keepReportFiles > 4) {
    log.LogError(kInvalidKeepReportFiles);
    return {};
  }
  int64_t limit = ReportLimit(keepReportFiles);
  if (!dir || limit < 0 || static_cast<int64_t>(count) <= limit ||
      candidate.empty())
    return {};
  // In the folder that was listed, whatever its path names by now.
  if (unlinkat(dirfd(dir.get()), candidate.c_str(), 0) != 0)
    return {};  // ignored, as asked
  return reportFolder + "/" + candidate;
}

bool SaveReport(const std::string& path, const AdvancedSettings& settings,
                engine::CFileChangePool& pool, const ReportSummary& summary,
                engine::CMessageLog& log, std::string* reason) {
  if (IsInReportFolder(path, settings.ReportFolder))
    PruneReportFolder(settings.ReportFolder, settings.KeepReportFiles, log);
  return WriteReport(path, pool, summary, reason);
}

}  // namespace qw::config
