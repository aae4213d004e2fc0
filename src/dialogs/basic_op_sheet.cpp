/*
 * Builds the Basic Options sheet with five pages. The Directory, Monitor and Events pages get
 * copies of the settings values, and Apply writes those copies back only after OK. The Rules and
 * Actions pages work on core.rules and core.actions directly, so their edits stay even when the
 * sheet is cancelled. Apply passes the split folder text to the core, stores both masks and then
 * saves the configuration.
 */
#include "dialogs/basic_op_sheet.h"

#include "app/busy_cursor.h"
#include "config/watch_dirs.h"
#include "dialogs/actions_page.h"
#include "dialogs/directory_page.h"
#include "dialogs/mask_pages.h"
#include "dialogs/rules_page.h"
#include "dialogs/save_configuration.h"

namespace qw::dialogs {

CBasicOpSheet::CBasicOpSheet(app::ProgramCore& core,
                             const OptionsEnvironment& env, QWidget* parent)
    : OptionsSheet(QStringLiteral("Basic Options"), parent),
      m_core(core),
      m_env(env),
      m_directory(new CDirectoryPage(env.prompter, env.folderPicker)),
      m_monitor(new CMonitorPage),
      m_events(new CEventsPage),
      m_rulesPage(new CRulesPage(core.rules, core.actions, env.prompter)),
      m_actionPage(
          new CActionPage(core.actions, core.rules, env.prompter, core.log)) {
  AddPage(m_directory, QStringLiteral("Directory"));
  AddPage(m_monitor, QStringLiteral("Monitor"));
  AddPage(m_events, QStringLiteral("Events"));
  AddPage(m_rulesPage, QStringLiteral("Rules"));
  AddPage(m_actionPage, QStringLiteral("Actions"));
  // These three pages edit copies; nothing reaches core.settings until Apply.
  m_directory->FolderText = core.settings.WatchDirs;
  m_monitor->Mask = core.settings.MonitorMask;
  m_events->Mask = core.settings.EventMask;
}

void CBasicOpSheet::Apply() {
  // The folder text is split into a list before it reaches the core.
  m_core.SetWatchedFolders(config::SplitWatchDirs(m_directory->FolderText));
  m_core.settings.MonitorMask = m_monitor->Mask;
  m_core.settings.EventMask = m_events->Mask;
  // Saving last means the file holds the new folders and masks.
  SaveConfiguration(m_env, m_core.log);
}

bool RunBasicOptions(QWidget* parent, app::ProgramCore& core,
                     const OptionsEnvironment& env) {
  CBasicOpSheet sheet(core, env, parent);
  // On Cancel only the folder and mask copies are dropped; rule and action edits already made
  // stay.
  if (sheet.exec() != QDialog::Accepted) return false;
  // Saving, and a lowered capacity emptying the views, take a moment.
  app::BusyCursor busy;
  sheet.Apply();
  return true;
}

}  // namespace qw::dialogs
