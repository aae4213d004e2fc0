/*
 * Supplies the main frame's default configuration and report hooks, each a lambda that reaches the
 * program core through the frame it is given.
 */
#include "app/frame_file_hooks.h"

#include "app/left_view.h"
#include "app/quellwatch_view.h"
#include "config/configuration_file.h"
#include "config/report_file.h"
#include "config/report_naming.h"

namespace qw::app {

void InstallDefaultFileHooks(FrameHooks& hooks) {
  // Only empty hooks are filled, so hooks set beforehand stay in place.
  if (!hooks.loadConfiguration)
    hooks.loadConfiguration = [](CMainFrame& frame, const std::string& path) {
      config::ConfigurationTarget target = frame.Core().Configuration();
      return config::LoadConfiguration(path, target);
    };
  if (!hooks.saveConfiguration)
    hooks.saveConfiguration = [](CMainFrame& frame, const std::string& path,
                                 std::string& why) {
      config::ConfigurationTarget target = frame.Core().Configuration();
      return config::SaveConfiguration(path, target, &why);
    };
  if (!hooks.saveReport)
    hooks.saveReport = [](CMainFrame& frame, const std::string& path,
                          std::string& why) {
      ProgramCore& core = frame.Core();
      // Pruning happens here unless the window was given its own.
      if (frame.Hooks().pruneReports)
        return config::WriteReport(path, core.pool, core.ReportSummary(), &why);
      return config::SaveReport(path, core.settings.Advanced, core.pool,
                                core.ReportSummary(), core.log, &why);
    };
  if (!hooks.loadReport)
    hooks.loadReport = [](CMainFrame& frame, const std::string& path) {
      ProgramCore& core = frame.Core();
      // The two callbacks empty the change list and rebuild the statistics tree for the current
      // category.
      config::ReportLoadTarget target{
          core.pool, core.statistics, core.log,
          [&frame] { frame.ListView().DeleteAllRows(); },
          [&frame] {
            frame.LeftView().SwitchCategory(frame.CurrentCategory());
          }};
      // Passed as a pointer into the settings, and the progress callback returns whatever the
      // frame's ReportLoadProgress returns.
      target.capacity = &core.settings.Advanced.KeppNumInMemory;
      target.progress = [&frame](size_t done, size_t total) {
        return frame.ReportLoadProgress(done, total);
      };
      return config::LoadReport(path, target);
    };
}

}  // namespace qw::app
