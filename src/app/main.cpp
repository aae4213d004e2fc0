// Quellwatch: watches folders and records every change in them.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/headless_runner.h"
#include "app/program_core.h"
#include "app/quellwatch_app.h"
#include "app/trace_category.h"
#include "config/configuration_file.h"
#include "dialogs/frame_options.h"
#include "update/console_update_ui.h"

int main(int argc, char** argv) {
  using namespace qw::app;
  std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine line;
  std::string error;
  // A parse failure prints the error and the usage text to stderr and ends with kExitBadStart
  // before any face is looked at.
  if (!ParseCommandLine(args, line, error)) {
    std::fprintf(stderr, "quellwatch: %s\n\n%s", error.c_str(), UsageText());
    return kExitBadStart;
  }
  switch (line.face) {
    case Face::Help:
      std::fputs(UsageText(), stdout);
      return 0;
    case Face::Version:
      std::printf("%s\n", ProgramVersionLine().c_str());
      return 0;
    case Face::Headless:
      return RunHeadless(line.headless);
    case Face::UpdateCheck: {
      // The proxy settings come from the working configuration.
      ProgramCore core;
      // The core is built only for its settings and log: loading the default configuration into
      // its target fills the settings, proxy included, that the check then uses.
      qw::config::ConfigurationTarget target = core.Configuration();
      qw::config::LoadConfiguration(qw::config::DefaultConfigurationPath(),
                                    target);
      return qw::update::RunUpdateCheckFromCommandLine(line.updateYes,
                                                       core.settings, core.log);
    }
    case Face::Window:
      break;
  }
  // A window face without a display falls back to the headless mode, keeping only the watched
  // folders of the window options.
  if (!DisplayAvailable()) {
    std::fputs(
        "No display found (DISPLAY and WAYLAND_DISPLAY are not set): "
        "starting the headless mode.\n",
        stderr);
    HeadlessOptions headless;
    headless.watchFolders = line.window.watchFolders;
    return RunHeadless(headless);
  }
  CQuellwatchApp app(argc, argv);
  InstallTraceCategory();
  FrameOptions frame;
  // The option hooks go into the frame options before these are moved into InitInstance.
  qw::dialogs::InstallOptionHooks(frame.hooks);
  if (!app.InitInstance(line.window, std::move(frame))) return 1;
  int code = app.exec();
  // ExitInstance runs after the event loop has ended; exec's code is the program's.
  app.ExitInstance();
  return code;
}
