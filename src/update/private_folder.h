#pragma once
// A fresh folder that only this program's account can enter, for work whose
// files must not be seen or used by anything else until they are checked.
#include <string>

#include "engine/message_log.h"

namespace qw::update {

class PrivateFolder {
 public:
  // Failures to remove the folder are logged to `log`.
  explicit PrivateFolder(engine::CMessageLog& log) : m_log(log) {}
  // Remove().
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // Makes a new folder `parent`/`prefix`XXXXXX (a unique name, mode 0700).
  // False, with `error` set to one line, when it cannot be made.
  bool Create(const std::string& parent, const std::string& prefix,
              std::string& error);
  // The folder made by Create(); empty before and after removal.
  const std::string& path() const { return m_path; }
  // Removes the folder and everything in it (symbolic links inside are
  // removed, never followed). A failure is logged in one line; the folder is
  // forgotten either way.
  void Remove();

 private:
  engine::CMessageLog& m_log;
  std::string m_path;
};

}  // namespace qw::update
