#pragma once
// Turns one notification entry of a watched folder into a change record in
// the pool.
#include <chrono>
#include <cstdint>
#include <string>

#include "engine/file_change_pool.h"
#include "engine/file_facts.h"
#include "engine/message_log.h"
#include "platform/directory_change_port.h"
#include "platform/relaxed.h"

namespace qw::engine {

// Change kinds that `MonitorMask` selects.
enum : uint32_t {
  kMonitorCreated = 0x1,
  kMonitorModified = 0x2,
  kMonitorRenamed = 0x4,
  kMonitorRemoved = 0x8,
};

struct DecodeContext {
  const platform::Relaxed<uint32_t>& monitorMask;
  CFileChangePool& pool;
  CMessageLog& log;
};

// True when `MonitorMask` admits the action.
bool IsMonitored(uint32_t action, uint32_t monitorMask);

// The change of `type` at `path` with the facts and owner the path has now;
// a path that cannot be found gets zeros and "Unknown". Decoding and the
// report loader both record changes this way.
CFileChange ChangeWithFacts(ChangeType type, std::string path,
                            CMessageLog& log);

void DecodeNotification(const platform::FileNotifyInformation& entry,
                        const std::string& folderPath,
                        const DecodeContext& context);

}  // namespace qw::engine
