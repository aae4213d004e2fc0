// The commands of the main window: monitoring, the File menu, the options,
// the Help menu.
#include <QAction>
#include <QCoreApplication>
#include <QUrl>
#include <ctime>

#include "app/action_console.h"
#include "app/commands.h"
#include "app/left_view.h"
#include "app/main_frame.h"
#include "app/message_console.h"
#include "app/quellwatch_view.h"
#include "config/report_naming.h"
#include "update/site_address.h"

namespace qw::app {

namespace {

const QStringList kReportFilters = {QStringLiteral("Report Files (*.rpt)"),
                                    QStringLiteral("All Files (*)")};
const QStringList kConfigFilters = {QStringLiteral("Config Files (*.cfg)"),
                                    QStringLiteral("All Files (*)")};

std::string ToBytes(const QString& text) {
  QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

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
      QCoreApplication::quit();
      break;
    default:
      break;
  }
  UpdateCommandUi();
}

bool CMainFrame::StopFirst() {
  if (m_core->watcher.State() == engine::kStopped) return true;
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
    case ID_MONITOR_RESET:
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
  UpdateCommandUi();
}

void CMainFrame::ResetOutput() {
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
  RefreshWatchedFolders();
}

void CMainFrame::OnAdvancedOptions() {
  if (!StopFirst()) return;
  if (m_hooks.advancedOptions) {
    m_hooks.advancedOptions(*this);
    ApplyToolbarLayout();
  }
}

void CMainFrame::OnSaveReport() {
  if (!StopFirst()) return;
  const std::string& folder = m_core->settings.Advanced.ReportFolder;
  FileDialogRequest request;
  request.save = true;
  request.folder =
      QString::fromUtf8(folder.data(), static_cast<qsizetype>(folder.size()));
  request.proposedName = QString::fromStdString(config::ProposedReportName());
  request.filters = kReportFilters;
  request.defaultSuffix = QStringLiteral("rpt");
  QString chosen = m_fileDialogs->Choose(request);
  if (chosen.isEmpty()) return;
  std::string path = ToBytes(chosen);
  if (m_hooks.pruneReports && config::IsInReportFolder(path, folder))
    m_hooks.pruneReports(*this, folder);
  if (!m_hooks.saveReport) return;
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
  m_hooks.loadReport(*this, ToBytes(chosen));
  StartDispatch();
}

void CMainFrame::OnBackupConfiguration() {
  if (!StopFirst()) return;
  FileDialogRequest request;
  request.save = true;
  request.filters = kConfigFilters;
  request.defaultSuffix = QStringLiteral("cfg");
  QString chosen = m_fileDialogs->Choose(request);
  if (chosen.isEmpty()) return;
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
  if (m_hooks.checkForUpdates) m_hooks.checkForUpdates(*this);
}

void CMainFrame::OpenSitePage(const char* page) {
  if (!update::HasUpdateSite()) return;
  m_hooks.openUrl(QUrl(QString::fromStdString(update::PageAddress(page))));
}

}  // namespace qw::app
