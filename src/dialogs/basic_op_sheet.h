#pragma once
// "Basic Options": the watched folders, the kinds of change recorded, the
// notify filter, the rules and the actions.
#include "app/program_core.h"
#include "dialogs/option_sheet.h"
#include "dialogs/options_environment.h"

class QWidget;

namespace qw::dialogs {

class CDirectoryPage;
class CMonitorPage;
class CEventsPage;
class CRulesPage;
class CActionPage;

class CBasicOpSheet : public OptionsSheet {
  Q_OBJECT
 public:
  CBasicOpSheet(app::ProgramCore& core, const OptionsEnvironment& env,
                QWidget* parent = nullptr);

  // After OK: hands the folders to the watcher, stores the folder text and
  // the masks, and saves the configuration.
  void Apply();

  CDirectoryPage* DirectoryPage() const { return m_directory; }
  CMonitorPage* MonitorPage() const { return m_monitor; }
  CEventsPage* EventsPage() const { return m_events; }
  CRulesPage* RulesPage() const { return m_rulesPage; }
  CActionPage* ActionPage() const { return m_actionPage; }

 private:
  app::ProgramCore& m_core;
  const OptionsEnvironment& m_env;
  CDirectoryPage* m_directory;
  CMonitorPage* m_monitor;
  CEventsPage* m_events;
  CRulesPage* m_rulesPage;
  CActionPage* m_actionPage;
};

// The Basic Options command, after the window has made sure monitoring is
// stopped. True when the user confirmed; the watched-folders text is then
// in core.settings.WatchDirs. The rule and action lists may have changed
// either way.
bool RunBasicOptions(QWidget* parent, app::ProgramCore& core,
                     const OptionsEnvironment& env);

}  // namespace qw::dialogs
