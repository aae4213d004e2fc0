#pragma once
// "Advanced Options": the general switches, the proxy and the reports.
#include <functional>

#include "app/program_core.h"
#include "dialogs/option_sheet.h"
#include "dialogs/options_environment.h"

class QWidget;

namespace qw::dialogs {

class CGeneralPage;
class CProxyPage;
class CReportsPage;

// What the window does for the sheet after OK.
struct AdvancedOptionsCallbacks {
  // The capacity was lowered: empty the change list, the change store and
  // the statistics, and rebuild the statistics tree. Without it, the store
  // and the statistics are emptied.
  std::function<void()> resetOutput;
  // Shows or hides the toolbars for ShowMainToolbar, as at start-up.
  std::function<void()> applyToolbarLayout;
};

class CAdvancedOpSheet : public OptionsSheet {
  Q_OBJECT
 public:
  CAdvancedOpSheet(app::ProgramCore& core, const OptionsEnvironment& env,
                   AdvancedOptionsCallbacks callbacks,
                   QWidget* parent = nullptr);

  // After OK: copies the pages' values back, resets the output when the
  // capacity was lowered, applies the toolbar setting and saves.
  void Apply();

  CGeneralPage* GeneralPage() const { return m_general; }
  CProxyPage* ProxyPage() const { return m_proxy; }
  CReportsPage* ReportsPage() const { return m_reports; }

 private:
  app::ProgramCore& m_core;
  const OptionsEnvironment& m_env;
  AdvancedOptionsCallbacks m_callbacks;
  CGeneralPage* m_general;
  CProxyPage* m_proxy;
  CReportsPage* m_reports;
};

// The Advanced Options command, after the window has made sure monitoring
// is stopped. True when the user confirmed.
bool RunAdvancedOptions(QWidget* parent, app::ProgramCore& core,
                        const OptionsEnvironment& env,
                        AdvancedOptionsCallbacks callbacks);

}  // namespace qw::dialogs
