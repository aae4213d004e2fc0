#pragma once
// The command-line face of Check For Updates:
//   quellwatch --check-for-updates [--yes]
// Messages go to the output streams; questions are answered No (Cancel)
// unless --yes was given, and never read from the terminal.
#include <iostream>
#include <ostream>

#include "config/settings.h"
#include "engine/message_log.h"
#include "update/update_check.h"

namespace qw::update {

class ConsoleUpdateUi : public IUpdateUi {
 public:
  ConsoleUpdateUi(bool yes, std::ostream& out, std::ostream& err)
      : m_yes(yes), m_out(out), m_err(err) {}

  // No monitoring runs in this face.
  bool IsMonitoring() override { return false; }
  void StopMonitoring() override {}
  // Error and warning messages to `err`, the others to `out`.
  void ShowMessage(const std::string& text, MessageIcon icon) override;
  // The question, then the answer given, on one line of `out`.
  bool AskYesNo(const std::string& text, MessageIcon icon) override;
  bool AskOkCancel(const std::string& text, MessageIcon icon) override;
  void HideWindow() override {}
  void RestoreWindow() override {}
  // The update check from the command line ends on its own.
  void ExitProgram() override {}

 private:
  bool m_yes;
  std::ostream& m_out;
  std::ostream& m_err;
};

// Exit codes of the command-line check.
inline constexpr int kUpdateExitDone = 0;    // up to date, or installer started
inline constexpr int kUpdateExitFailed = 1;  // something failed
inline constexpr int kUpdateExitNotTaken = 2;  // newer version, not installed
inline constexpr int kUpdateExitNoSite = 3;    // no update site is configured

// The exit code for an outcome.
int ExitCodeFor(UpdateOutcome outcome);

// Runs the check with a ConsoleUpdateUi and the proxy of `settings`; the
// message-log entries the check added are printed to `err` as
// "Error<TAB>text" lines. Answers the exit code.
int RunUpdateCheckFromCommandLine(bool yes, const config::Settings& settings,
                                  engine::CMessageLog& log,
                                  std::ostream& out = std::cout,
                                  std::ostream& err = std::cerr,
                                  const UpdateCheckOptions& options = {});

}  // namespace qw::update
