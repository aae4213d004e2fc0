#include "engine/decode_notification.h"

namespace qw::engine {

bool IsMonitored(uint32_t action, uint32_t monitorMask) {
  switch (action) {
    case platform::kActionAdded:
      return monitorMask & kMonitorCreated;
    case platform::kActionModified:
      return monitorMask & kMonitorModified;
    case platform::kActionRenamedOldName:
    case platform::kActionRenamedNewName:
      return monitorMask & kMonitorRenamed;
    case platform::kActionRemoved:
      return monitorMask & kMonitorRemoved;
    default:
      return false;
  }
}

void DecodeNotification(const platform::FileNotifyInformation& entry,
                        const std::string& folderPath,
                        const DecodeContext& context) {
  if (!IsMonitored(entry.Action, context.monitorMask.load())) return;
  // Every monitored action is one of the five change types.
  const std::optional<ChangeType> type = ChangeTypeFromInt(entry.Action);
  if (!type) return;
  // The separator is added even after a folder path that ends with one.
  std::string fullPath;
  fullPath.reserve(folderPath.size() + 1 + entry.FileNameLength);
  fullPath.append(folderPath).push_back('/');
  fullPath.append(entry.FileName(), entry.FileNameLength);

  context.pool.Add(ChangeWithFacts(*type, std::move(fullPath), context.log));
}

CFileChange ChangeWithFacts(ChangeType type, std::string path,
                            CMessageLog& log) {
  // The facts (which copy the path) are gone before the store copies the
  // change, so that a long path is held twice at most.
  CFileFacts facts(&log);
  if (facts.Gather(path)) {
    std::string owner = facts.LookupOwner();
    return CFileChange(type, std::move(path), facts.attributes, facts.size,
                       std::move(owner), facts.Extension(), facts.creationTime,
                       facts.lastAccessTime, facts.lastWriteTime);
  }
  std::string extension = ExtensionOfPath(path);
  return CFileChange(type, std::move(path), 0, 0, "Unknown",
                     std::move(extension), 0, 0, 0);
}

}  // namespace qw::engine
