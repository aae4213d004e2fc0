// The commands of the main window: monitoring, the File menu, the options,
// the Help menu.
#include <QAction>
#include <QCoreApplication>
#include <QProgressDialog>
#include <QUrl>
#include <algorithm>
#include <ctime>

#include "app/action_console.h"
#include "app/busy_cursor.h"
#include "app/commands.h"
#include "app/left_view.h"
#include "app/main_frame.h"
#include "app/message_console.h"
#include "app/qt_text.h"
#include "app/quellwatch_view.h"
#include "config/report_naming.h"
#include "update/site_address.h"

namespace qw::app {

namespace {

const QStringList kReportFilters = {QStringLiteral("Report Files (*.rpt)"),
                                    QStringLiteral("All Files (*)")};
// The steps of the progress bar of Load Report.
constexpr int kProgressSteps = 1000;
// A load that will take less than this shows no progress box.
constexpr int kProgressShowMs = 200;

const QStringList kConfigFilters = {QStringLiteral("Config Files (*.cfg)"),
                                    QStringLiteral("All Files (*)")};

// Runs a save and logs one line when it failed without logging its own
// reason (a save that cannot seal a password has done so). The reason names
// the file; a save that gave none is named by its path.
template <typename Save>
void SaveOrLog(engine::CMessageLog& log, const char* failure,
               const std::string& path, Save save) {
  const size_t before = log.Count();
  std::string why;
  if (save(why) || log.Count() != before) return;
  log.LogError(std::string(failure) + " (" + (why.empty() ? path : why) + ")");
}

}  // namespace

// Maps a menu or toolbar command id to its handler. ID_VIEW_BASIC_OPTIONS and IDC_OPTIONS open the
// same dialog. An unknown id does nothing but refresh the command states.
void CMainFrame::RunCommand(int commandId) {
  switch (commandId) {
    case ID_MONITOR_START:
    case ID_MONITOR_STOP:
    case ID_MONITOR_PAUSE:
    case ID_MONITOR_RESET:
      OnMonitorCommand(commandId);
      break;
    case ID_VIEW_SWITCH_LAYOUT:
      OnSwitchLayout();
      break;
    case ID_VIEW_MESSAGE_CONSOLE:
      m_messageConsole->show();
      m_messageConsole->raise();
      break;
    case ID_VIEW_ACTIONS:
      m_actionConsole->show();
      m_actionConsole->raise();
      break;
    case ID_VIEW_BASIC_OPTIONS:
    case IDC_OPTIONS:
      OnBasicOptions();
      break;
    case ID_VIEW_ADVANCED_OPTIONS:
      OnAdvancedOptions();
      break;
    case ID_FILE_LOAD_REPORT:
      OnLoadReport();
      break;
    case ID_FILE_SAVE_REPORT:
      OnSaveReport();
      break;
    case ID_FILE_BACKUP_CONFIGURATION:
      OnBackupConfiguration();
      break;
    case ID_FILE_RESTORE_CONFIGURATION:
      OnRestoreConfiguration();
      break;
    case ID_HELP_CHECK_FOR_UPDATES:
      OnCheckForUpdates();
      break;
    case ID_HELP_ONLINE_HELP:
      OpenSitePage(update::kOnlineHelpPage);
      break;
    case ID_HELP_RELEASE_NOTES:
      OpenSitePage(update::kReleaseNotesPage);
      break;
    case ID_HELP_PRODUCT_WEB_PAGE:
      OpenSitePage(update::kProductWebPage);
      break;
    case ID_APP_ABOUT:
      m_prompter->About();
      break;
    case ID_APP_EXIT:
      close();
      // quit() comes after close(), so the event loop ends once control returns to it.
      QCoreApplication::quit();
      break;
    default:
      break;
  }
  // This runs after every command, so the enabled and checked states follow whatever the handler
  // changed.
  UpdateCommandUi();
}

// Returns true when the watcher is already stopped or the user agrees to stop it. The stop goes
// through RunCommand, so the UI is refreshed too. A No leaves monitoring running, and every caller
// then returns without acting.
bool CMainFrame::StopFirst() {
  if (m_core->watcher.State() == engine::WatcherState::kStopped) return true;
  if (m_prompter->Ask(QStringLiteral("Quellwatch is running, Stop it?"),
                      QMessageBox::Question,
                      QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return false;
  RunCommand(ID_MONITOR_STOP);
  return true;
}

void CMainFrame::OnMonitorCommand(int commandId) {
  auto& core = *m_core;
  switch (commandId) {
    case ID_MONITOR_START:
      // A result of zero or less from Start is taken to mean there is nothing to watch.
      if (core.watcher.Start() <= 0)
        m_prompter->Tell(QStringLiteral("Please input directories to monitor!"),
                         QMessageBox::Warning);
      break;
    case ID_MONITOR_STOP:
      core.watcher.Stop();
      break;
    case ID_MONITOR_PAUSE:
      core.watcher.Pause();
      break;
    // Dispatch is held while the list, pool and statistics are emptied, so no change reaches the
    // list partway through. The watcher is then started again, even if it was paused or stopped
    // before the reset.
    case ID_MONITOR_RESET: {
      BusyCursor busy;
      StopDispatch();
      core.watcher.Stop();
      m_list->DeleteAllRows();
      core.pool.Clear();
      core.statistics.Clear();
      m_tree->SwitchCategory(CurrentCategory());
      core.watcher.Start();
      StartDispatch();
      break;
    }
  }
  UpdateCommandUi();
}

// Clears the same state as a monitor reset, but leaves the watcher running, paused or stopped as
// it was.
void CMainFrame::ResetOutput() {
  BusyCursor busy;
  StopDispatch();
  m_list->DeleteAllRows();
  m_core->pool.Clear();
  m_core->statistics.Clear();
  m_tree->SwitchCategory(CurrentCategory());
  StartDispatch();
}

void CMainFrame::OnBasicOptions() {
  if (!StopFirst()) return;
  if (m_hooks.basicOptions) m_hooks.basicOptions(*this);
  // The watched folders are refreshed even when no options hook is set.
  RefreshWatchedFolders();
}

void CMainFrame::OnAdvancedOptions() {
  if (!StopFirst()) return;
  if (m_hooks.advancedOptions) {
    m_hooks.advancedOptions(*this);
    // The toolbar layout is applied again only when the hook actually ran.
    ApplyToolbarLayout();
  }
}

void CMainFrame::OnSaveReport() {
  if (!StopFirst()) return;
  const std::string& folder = m_core->settings.Advanced.ReportFolder;
  FileDialogRequest request;
  request.save = true;
  request.folder = ToQString(folder);
  request.proposedName = QString::fromStdString(config::ProposedReportName());
  request.filters = kReportFilters;
  request.defaultSuffix = QStringLiteral("rpt");
  QString chosen = m_fileDialogs->Choose(request);
  if (chosen.isEmpty()) return;
  std::string path = ToBytes(chosen);
  // Older reports are pruned only when the chosen path lies inside the report folder, and before
  // the new file is written.
  if (m_hooks.pruneReports && config::IsInReportFolder(path, folder))
    m_hooks.pruneReports(*this, folder);
  if (!m_hooks.saveReport) return;
  BusyCursor busy;
  // The hook fills why when it fails. SaveOrLog adds a line only when the hook logged nothing
  // itself.
  SaveOrLog(
      m_core->log, "SaveReport:The report file cannot be written!", path,
      [&](std::string& why) { return m_hooks.saveReport(*this, path, why); });
}

void CMainFrame::OnLoadReport() {
  if (!StopFirst()) return;
  FileDialogRequest request;
  request.filters = kReportFilters;
  request.defaultSuffix = QStringLiteral("rpt");
  QString chosen = m_fileDialogs->Choose(request);
  if (chosen.isEmpty() || !m_hooks.loadReport) return;
  // The update thread is held while the store is replaced, then reads the
  // loaded changes from the first one on.
  StopDispatch();
  {
    BusyCursor busy;
    // Window-modal: the window repaints and the box answers keys while the
    // load runs, but no other command can start meanwhile.
    QProgressDialog progress(QStringLiteral("Loading the report..."),
                             QStringLiteral("Cancel"), 0, kProgressSteps, this);
    progress.setObjectName(QStringLiteral("reportProgress"));
    progress.setWindowTitle(QString::fromLatin1(kAppTitle));
    // Auto reset and auto close are off, so reaching the maximum neither resets nor hides the box.
    // It lives until this scope ends.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(kProgressShowMs);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    // Escape (and the close box) cancel the load as the button does.
    connect(&progress, &QDialog::rejected, &progress, &QProgressDialog::cancel);
    // m_loadProgress points at this stack dialog only while the hook runs. It is cleared before
    // the dialog is destroyed, so ReportLoadProgress never sees a dangling pointer.
    m_loadProgress = &progress;
    progress.setValue(0);
    m_hooks.loadReport(*this, ToBytes(chosen));
    m_loadProgress = nullptr;
  }
  StartDispatch();
  // The flag is cleared before close(), so a set flag causes one close. That close comes only
  // after dispatch has restarted.
  if (m_closeAfterLoad) {
    m_closeAfterLoad = false;
    close();
  }
}

// Returns false once the user cancelled, and true otherwise or when no load is running. Example:
// done 250 of total 4000 gives 250 * 1000 / 4000 = 62. A done past total is clamped, so the bar
// shows 1000. A total of 0 leaves the bar unchanged. The double keeps done * 1000 from
// overflowing.
bool CMainFrame::ReportLoadProgress(size_t done, size_t total) {
  if (!m_loadProgress) return true;
  if (total > 0)
    m_loadProgress->setValue(static_cast<int>(
        static_cast<double>(std::min(done, total)) * kProgressSteps / total));
  // The load runs on this thread, so this lets the window repaint and lets Cancel or Escape be
  // handled.
  QCoreApplication::processEvents();
  return !m_loadProgress->wasCanceled();
}

void CMainFrame::OnBackupConfiguration() {
  if (!StopFirst()) return;
  FileDialogRequest request;
  request.save = true;
  request.filters = kConfigFilters;
  request.defaultSuffix = QStringLiteral("cfg");
  QString chosen = m_fileDialogs->Choose(request);
  if (chosen.isEmpty()) return;
  // With no hook, nothing is saved and nothing is logged.
  if (!m_hooks.saveConfiguration) return;
  const std::string path = ToBytes(chosen);
  SaveOrLog(m_core->log,
            "Configuration:The configuration file cannot be written!", path,
            [&](std::string& why) {
              return m_hooks.saveConfiguration(*this, path, why);
            });
}

void CMainFrame::OnRestoreConfiguration() {
  if (!StopFirst()) return;
  FileDialogRequest request;
  request.filters = kConfigFilters;
  request.defaultSuffix = QStringLiteral("cfg");
  QString chosen = m_fileDialogs->Choose(request);
  if (chosen.isEmpty()) return;
  if (m_hooks.loadConfiguration)
    m_hooks.loadConfiguration(*this, ToBytes(chosen));
  // The folder view is refreshed even when no load hook is set.
  RefreshWatchedFolders();
}

void CMainFrame::OnCheckForUpdates() {
  // Nothing to ask, so nothing to stop for.
  if (!update::HasUpdateSite()) {
    m_prompter->Tell(QString::fromLatin1(update::kNoSiteMessage),
                     QMessageBox::Information);
    return;
  }
  if (!StopFirst()) return;
  if (m_hooks.checkForUpdates) m_hooks.checkForUpdates(*this);
}

void CMainFrame::RunStartupUpdateCheck() {
  // Unlike the Help menu command, this neither checks for an update site nor asks to stop
  // monitoring.
  if (m_hooks.checkForUpdates) m_hooks.checkForUpdates(*this);
}

void CMainFrame::OpenSitePage(const char* page) {
  // The Help pages do nothing when there is no update site.
  if (!update::HasUpdateSite()) return;
  m_hooks.openUrl(QUrl(QString::fromStdString(update::PageAddress(page))));
}

}  // namespace qw::app
