/*
 * Builds the Advanced Options sheet from three pages, each given its own full copy of
 * core.settings.Advanced. RunAdvancedOptions shows the sheet modally and calls Apply only when OK
 * was pressed. Apply copies back only the fields each page edits, so the other fields in a page's
 * stale copy never overwrite anything. It then settles the in-memory capacity, runs the toolbar
 * callback and saves the configuration last.
 */
#include "dialogs/advanced_op_sheet.h"

#include "app/busy_cursor.h"
#include "dialogs/advanced_pages.h"
#include "dialogs/save_configuration.h"

namespace qw::dialogs {

CAdvancedOpSheet::CAdvancedOpSheet(app::ProgramCore& core,
                                   const OptionsEnvironment& env,
                                   AdvancedOptionsCallbacks callbacks,
                                   QWidget* parent)
    : OptionsSheet(QStringLiteral("Advanced Options"), parent),
      m_core(core),
      m_env(env),
      m_callbacks(std::move(callbacks)),
      m_general(new CGeneralPage),
      m_proxy(new CProxyPage(env.prompter)),
      m_reports(new CReportsPage) {
  AddPage(m_general, QStringLiteral("General"));
  AddPage(m_proxy, QStringLiteral("Proxy"));
  AddPage(m_reports, QStringLiteral("Reports"));
  // Each page edits a separate copy; Apply picks out the fields that belong to it.
  m_general->Settings = core.settings.Advanced;
  m_proxy->Settings = core.settings.Advanced;
  m_reports->Settings = core.settings.Advanced;
}

void CAdvancedOpSheet::Apply() {
  config::AdvancedSettings& settings = m_core.settings.Advanced;
  const config::AdvancedSettings& general = m_general->Settings;
  settings.RemoveDupFSChanges = general.RemoveDupFSChanges;
  settings.AuotCheckForUpdates = general.AuotCheckForUpdates;
  settings.ShowMainToolbar = general.ShowMainToolbar;
  settings.StartMinimized = general.StartMinimized;

  const config::AdvancedSettings& proxy = m_proxy->Settings;
  // The proxy page updates the server and account fields only for a manual proxy, so otherwise its
  // copy still holds the values loaded here.
  settings.ProxyServer = proxy.ProxyServer;
  settings.ProxyPort = proxy.ProxyPort;
  settings.ProxyType = proxy.ProxyType;
  settings.ProxyUserName = proxy.ProxyUserName;
  settings.ProxyPassword = proxy.ProxyPassword;

  const config::AdvancedSettings& reports = m_reports->Settings;
  settings.DefaultReportTitle = reports.DefaultReportTitle;

  const int32_t entered = reports.KeppNumInMemory;
  const int32_t current = settings.KeppNumInMemory;
  // For example, with 1000 held, entering 2000 or 0 goes through CapacityFromEntry with no reset,
  // while entering 500 takes the reset branch below.
  if (entered >= current || entered <= 0) {
    settings.KeppNumInMemory = config::CapacityFromEntry(entered);
  } else {
    // Fewer changes may be kept than are held: start the output afresh.
    Ask(m_env.prompter,
        "The number of file changes in the memory has been changed,so output "
        "will be reset!",
        PromptIcon::None, PromptButtons::Ok);
    // The window's callback is preferred; without it only the change store and the statistics are
    // emptied.
    if (m_callbacks.resetOutput) {
      m_callbacks.resetOutput();
    } else {
      m_core.pool.Clear();
      m_core.statistics.Clear();
    }
    // Only reached when entered is between 1 and current - 1, so it is stored as typed.
    settings.KeppNumInMemory = entered;
  }

  settings.KeepReportFiles = reports.KeepReportFiles;
  // Runs after ShowMainToolbar has been copied, so the callback sees the new value.
  if (m_callbacks.applyToolbarLayout) m_callbacks.applyToolbarLayout();
  // Saving comes last, so the file gets every copied field, including the capacity.
  SaveConfiguration(m_env, m_core.log);
}

bool RunAdvancedOptions(QWidget* parent, app::ProgramCore& core,
                        const OptionsEnvironment& env,
                        AdvancedOptionsCallbacks callbacks) {
  CAdvancedOpSheet sheet(core, env, std::move(callbacks), parent);
  // Cancel returns false and leaves core.settings.Advanced untouched.
  if (sheet.exec() != QDialog::Accepted) return false;
  // Saving, and a lowered capacity emptying the views, take a moment.
  app::BusyCursor busy;
  sheet.Apply();
  return true;
}

}  // namespace qw::dialogs
