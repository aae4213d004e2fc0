/*
 * Picks the path of each report a long run writes, and keeps older ones within the KeepReportFiles
 * limit. The constructor decides once whether the destination is a folder or a file, and splits it
 * into folder, stem and extension. WritePart and WriteLast then take a free path from
 * NextFolderPath or NextPartPath, each of which prunes first, and hand the changes to WriteReport
 * or SaveReport.
 */
#include "config/report_rotation.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "config/report_naming.h"
#include "platform/relaxed.h"

namespace qw::config {

namespace {

bool IsFolderPath(const std::string& path) {
  // A trailing slash makes a folder even when nothing is there yet. stat follows links, so a link
  // to a folder also counts.
  if (!path.empty() && path.back() == '/') return true;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat is used, so a dangling link still marks its name as taken.
  return lstat(path.c_str(), &st) == 0;
}

// The number N of a name "<stem>.N<extension>", or 0 for any other name.
uint64_t PartNumber(const std::string& name, const std::string& stem,
                    const std::string& extension) {
  // With stem "changes" and extension ".rpt": "changes.12.rpt" gives 12, while "changes.rpt",
  // "changes.01.rpt" and "changes.x.rpt" give 0.
  if (name.size() <= stem.size() + 1 + extension.size()) return 0;
  if (name.compare(0, stem.size(), stem) != 0 || name[stem.size()] != '.')
    return 0;
  if (name.compare(name.size() - extension.size(), extension.size(),
                   extension) != 0)
    return 0;
  const std::string digits = name.substr(
      stem.size() + 1, name.size() - stem.size() - 1 - extension.size());
  // A leading zero is refused, so "01" and "1" cannot both be part 1. Eighteen digits cannot
  // overflow uint64_t.
  if (digits.empty() || digits.size() > 18 || digits[0] == '0') return 0;
  uint64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + uint64_t(c - '0');
  }
  return number;
}

}  // namespace

ReportRotation::ReportRotation(std::string destination,
                               const AdvancedSettings& settings,
                               engine::CMessageLog& log)
    : m_destination(std::move(destination)), m_settings(settings), m_log(log) {
  m_isFolder = IsFolderPath(m_destination);
  if (m_isFolder) {
    m_folder = m_destination;
    while (m_folder.size() > 1 && m_folder.back() == '/') m_folder.pop_back();
    return;
  }
  // "/var/r/changes.rpt" gives folder "/var/r", stem "changes" and extension ".rpt". "notes" gives
  // folder "." and no extension. A leading dot, as in ".log", stays in the stem.
  const size_t slash = m_destination.rfind('/');
  m_folder = slash == std::string::npos ? "."
             : slash == 0               ? "/"
                                        : m_destination.substr(0, slash);
  std::string name = slash == std::string::npos
                         ? m_destination
                         : m_destination.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    m_stem = name.substr(0, dot);
    m_extension = name.substr(dot);
  } else {
    m_stem = name;
  }
}

// The parts of this name in their folder, by number.
void ReportRotation::PruneParts() {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(m_folder.c_str()), closedir);
  if (!dir) return;
  std::map<uint64_t, std::string> parts;
  while (const dirent* entry = readdir(dir.get())) {
    if (uint64_t n = PartNumber(entry->d_name, m_stem, m_extension))
      parts.emplace(n, entry->d_name);
  }
  // Only the first call reads the number from the folder, as the highest part plus one; later
  // calls keep counting.
  if (m_nextNumber == 0)
    m_nextNumber = parts.empty() ? 1 : parts.rbegin()->first + 1;
  const int32_t keep = m_settings.KeepReportFiles;
  if (keep < 0 || keep > 4) {
    if (!m_invalidTold) m_log.LogError(kInvalidKeepReportFiles);
    m_invalidTold = true;
    return;
  }
  const int64_t limit = ReportLimit(keep);
  // At most one part goes per call: the lowest number, first in the map.
  if (limit < 0 || int64_t(parts.size()) <= limit) return;
  struct stat st {};
  // Only a file or a link goes, never a folder of such a name.
  const std::string& oldest = parts.begin()->second;
  if (fstatat(dirfd(dir.get()), oldest.c_str(), &st, AT_SYMLINK_NOFOLLOW) ==
          0 &&
      !S_ISDIR(st.st_mode))
    unlinkat(dirfd(dir.get()), oldest.c_str(), 0);
}

std::string ReportRotation::NextPartPath() {
  PruneParts();
  if (m_nextNumber == 0) m_nextNumber = 1;  // the folder cannot be listed
  std::string path;
  // Numbers found taken are used up too, so the counter moves past them.
  do {
    path = m_folder + "/" + m_stem + "." + std::to_string(m_nextNumber++) +
           m_extension;
  } while (Exists(path));
  return path;
}

std::string ReportRotation::NextFolderPath() {
  PruneReportFolder(m_folder, m_settings.KeepReportFiles, m_log);
  const std::string name = ProposedReportName();
  // A second report in the same second becomes "...-5.2.rpt", then ".3".
  const std::string stem = name.substr(0, name.size() - 4);  // ".rpt"
  std::string path = m_folder + "/" + name;
  for (int n = 2; Exists(path); ++n)
    path = m_folder + "/" + stem + "." + std::to_string(n) + ".rpt";
  return path;
}

bool ReportRotation::WritePart(const std::vector<engine::CFileChange>& changes,
                               const ReportSummary& summary, std::string& path,
                               std::string& reason) {
  // The path is set before writing, so the caller learns the file meant even on failure.
  path = m_isFolder ? NextFolderPath() : NextPartPath();
  return WriteReport(path, changes, summary, &reason);
}

bool ReportRotation::WriteLast(engine::CFileChangePool& pool,
                               const ReportSummary& summary, std::string& path,
                               std::string& reason) {
  if (m_isFolder) {
    path = NextFolderPath();
    return WriteReport(path, pool, summary, &reason);
  }
  path = m_destination;
  return SaveReport(path, m_settings, pool, summary, m_log, &reason);
}

}  // namespace qw::config
