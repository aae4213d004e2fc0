/*
 * Adapts the update check's user interface to the main window. Each call is passed on to the
 * frame, to its prompter or to one of its commands, and the check's icons are mapped to message
 * box icons. RunWindowUpdateCheck makes a fresh adapter for each check. It hands that adapter to
 * CheckForUpdates together with the advanced settings, the log and the program folder.
 */
#include "app/window_update_ui.h"

#include <QMessageBox>

#include "app/commands.h"
#include "app/main_frame.h"
#include "app/qt_text.h"

namespace qw::app {

namespace {

QMessageBox::Icon BoxIcon(update::MessageIcon icon) {
  switch (icon) {
    case update::MessageIcon::Error:
      return QMessageBox::Critical;
    case update::MessageIcon::Warning:
      return QMessageBox::Warning;
    case update::MessageIcon::Information:
      return QMessageBox::Information;
    case update::MessageIcon::Question:
      return QMessageBox::Question;
    // Any icon value not listed shows no icon.
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

bool WindowUpdateUi::IsMonitoring() {
  // Any watcher state other than stopped counts as monitoring.
  return m_frame.Core().watcher.State() != engine::WatcherState::kStopped;
}

void WindowUpdateUi::StopMonitoring() { m_frame.RunCommand(ID_MONITOR_STOP); }

void WindowUpdateUi::ShowMessage(const std::string& text,
                                 update::MessageIcon icon) {
  m_frame.Prompter().Tell(ToQString(text), BoxIcon(icon));
}

bool WindowUpdateUi::AskYesNo(const std::string& text,
                              update::MessageIcon icon) {
  // Only an explicit Yes gives true; any other way of leaving the box gives false.
  return m_frame.Prompter().Ask(ToQString(text), BoxIcon(icon),
                                QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

bool WindowUpdateUi::AskOkCancel(const std::string& text,
                                 update::MessageIcon icon) {
  return m_frame.Prompter().Ask(ToQString(text), BoxIcon(icon),
                                QMessageBox::Ok | QMessageBox::Cancel) ==
         QMessageBox::Ok;
}

void WindowUpdateUi::HideWindow() { m_frame.hide(); }

void WindowUpdateUi::RestoreWindow() { m_frame.ShowMaximizedOnScreen(); }

void WindowUpdateUi::ExitProgram() {
  // The command that ran the check ends first.
  CMainFrame* frame = &m_frame;
  // The queued call runs from the event loop after the check's command has returned. It captures
  // the frame, not this adapter, which is destroyed when RunWindowUpdateCheck returns. Qt drops
  // the call if the frame is gone first.
  QMetaObject::invokeMethod(
      frame, [frame] { frame->RunCommand(ID_APP_EXIT); }, Qt::QueuedConnection);
}

update::UpdateOutcome RunWindowUpdateCheck(CMainFrame& frame) {
  WindowUpdateUi ui(frame);
  update::UpdateCheckOptions options;
  options.programFolder = ToBytes(frame.ProgramFolder());
  return update::CheckForUpdates(ui, frame.Core().settings.Advanced,
                                 frame.Core().log, options);
}

}  // namespace qw::app
