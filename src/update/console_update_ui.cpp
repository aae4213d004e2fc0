/*
 * Runs the update check from the command line. ConsoleUpdateUi sends each message to the error or
 * output stream according to its icon, and answers every question with the fixed yes flag without
 * reading input. RunUpdateCheckFromCommandLine runs CheckForUpdates through that UI, then prints
 * the log entries the check added and turns the outcome into an exit code.
 */
#include "update/console_update_ui.h"

namespace qw::update {

void ConsoleUpdateUi::ShowMessage(const std::string& text, MessageIcon icon) {
  std::ostream& stream =
      (icon == MessageIcon::Error || icon == MessageIcon::Warning) ? m_err
                                                                   : m_out;
  stream << text << std::endl;
}

// The question and the fixed answer are printed on one line, so the output shows what was decided.
bool ConsoleUpdateUi::AskYesNo(const std::string& text, MessageIcon) {
  m_out << text << " [Yes/No] " << (m_yes ? "Yes" : "No") << std::endl;
  return m_yes;
}

bool ConsoleUpdateUi::AskOkCancel(const std::string& text, MessageIcon) {
  m_out << text << " [OK/Cancel] " << (m_yes ? "OK" : "Cancel") << std::endl;
  return m_yes;
}

int ExitCodeFor(UpdateOutcome outcome) {
  switch (outcome) {
    case UpdateOutcome::UpToDate:
    case UpdateOutcome::InstallerStarted:
      return kUpdateExitDone;
    case UpdateOutcome::NotStopped:
    case UpdateOutcome::Declined:
    case UpdateOutcome::InstallCancelled:
      return kUpdateExitNotTaken;
    case UpdateOutcome::NoSite:
      return kUpdateExitNoSite;
    // Any outcome not listed above maps to kUpdateExitFailed.
    default:
      return kUpdateExitFailed;
  }
}

int RunUpdateCheckFromCommandLine(bool yes, const config::Settings& settings,
                                  engine::CMessageLog& log, std::ostream& out,
                                  std::ostream& err,
                                  const UpdateCheckOptions& options) {
  // Counting the entries before the check means only the entries the check added are printed
  // below.
  const size_t logged = log.Count();
  ConsoleUpdateUi ui(yes, out, err);
  UpdateOutcome outcome = CheckForUpdates(ui, settings.Advanced, log, options);
  std::vector<engine::CLogEntry> entries = log.Entries();
  for (size_t i = logged; i < entries.size(); ++i)
    err << "Error\t" << entries[i].text << std::endl;
  if (outcome == UpdateOutcome::UpToDate)
    out << "Quellwatch " << options.runningVersion << " is up to date."
        << std::endl;
  return ExitCodeFor(outcome);
}

}  // namespace qw::update
