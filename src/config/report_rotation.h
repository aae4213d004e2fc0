#pragma once
// Where a long unattended run writes its reports: a part whenever the store
// fills (so that the changes already handed on can leave memory), and the
// last report at the end.
#include <cstdint>
#include <string>
#include <vector>

#include "config/report_file.h"
#include "config/settings.h"
#include "engine/file_change.h"
#include "engine/file_change_pool.h"
#include "engine/message_log.h"

namespace qw::config {

class ReportRotation {
 public:
  // `destination` is a folder when it names an existing folder or ends in a
  // slash: every report then gets the name Save Report proposes (".2",
  // ".3"... before ".rpt" when a report of that second is there already),
  // and the folder is pruned before each write as Save Report prunes the
  // report folder. Anything else is the file of the last report; the parts
  // go beside it, numbered in the order written after any number already
  // there ("changes.rpt" gives "changes.1.rpt", "changes.2.rpt", ...), and
  // before each part the lowest-numbered part goes when there are more
  // parts than `KeepReportFiles` keeps (an invalid value keeps all and is
  // logged once). The settings are read at each write.
  ReportRotation(std::string destination, const AdvancedSettings& settings,
                 engine::CMessageLog& log);

  // Writes `changes`, oldest first, as the next part. False when it could
  // not be written (`reason` says why); `path` is the file meant either way.
  bool WritePart(const std::vector<engine::CFileChange>& changes,
                 const ReportSummary& summary, std::string& path,
                 std::string& reason);
  // Writes every change of `pool` as the last report (the file named, as
  // Save Report writes it, or the next name in the folder).
  bool WriteLast(engine::CFileChangePool& pool, const ReportSummary& summary,
                 std::string& path, std::string& reason);

  bool IsFolder() const { return m_isFolder; }

 private:
  std::string NextPartPath();
  std::string NextFolderPath();
  void PruneParts();

  std::string m_destination;
  const AdvancedSettings& m_settings;
  engine::CMessageLog& m_log;
  bool m_isFolder = false;
  std::string m_folder;  // the parts' folder
  std::string m_stem;    // the last report's name without its extension
  std::string m_extension;
  uint64_t m_nextNumber = 0;  // 0: not yet looked up
  bool m_invalidTold = false;
};

}  // namespace qw::config
