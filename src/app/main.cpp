// Quellwatch: watches folders and records every change in them.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/headless_runner.h"
#include "app/program_core.h"
#include "app/quellwatch_app.h"
#include "config/configuration_file.h"
#include "dialogs/frame_options.h"
#include "update/console_update_ui.h"

namespace {

void PrintUsage(FILE* stream) {
  std::fputs(
      "Usage: quellwatch [--watch DIR]... [--start]\n"
      "       quellwatch --check-for-updates [--yes]\n"
      "       quellwatch --headless [--config FILE] [--watch DIR]... "
      "[--report FILE] [--duration SECONDS]\n",
      stream);
}

int RunHeadless(const std::vector<std::string>& args) {
  qw::app::HeadlessOptions options;
  std::string error;
  if (!qw::app::ParseHeadlessOptions(args, options, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    PrintUsage(stderr);
    return 2;
  }
  return qw::app::RunHeadless(options);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool headless = false;
  for (const auto& arg : args) {
    if (arg == "--headless") headless = true;
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("Quellwatch %s\n", QW_VERSION);
      return 0;
    }
  }
  if (headless) return RunHeadless(args);
  if (!args.empty() && args[0] == "--check-for-updates") {
    bool yes = args.size() == 2 && args[1] == "--yes";
    if (args.size() > 2 || (args.size() == 2 && !yes)) {
      PrintUsage(stderr);
      return 2;
    }
    // The proxy settings come from the working configuration.
    qw::app::ProgramCore core;
    qw::config::ConfigurationTarget target = core.Configuration();
    qw::config::LoadConfiguration(qw::config::DefaultConfigurationPath(),
                                  target);
    return qw::update::RunUpdateCheckFromCommandLine(yes, core.settings,
                                                     core.log);
  }

  qw::app::WindowOptions options;
  std::string error;
  if (!qw::app::ParseWindowOptions(args, options, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    PrintUsage(stderr);
    return 2;
  }
  if (!qw::app::DisplayAvailable()) {
    std::fputs(
        "No display found (DISPLAY and WAYLAND_DISPLAY are not set): "
        "starting the headless mode.\n",
        stderr);
    std::vector<std::string> headlessArgs{"--headless"};
    for (const auto& folder : options.watchFolders) {
      headlessArgs.push_back("--watch");
      headlessArgs.push_back(folder);
    }
    return RunHeadless(headlessArgs);
  }
  qw::app::CQuellwatchApp app(argc, argv);
  qw::app::FrameOptions frame;
  qw::dialogs::InstallOptionHooks(frame.hooks);
  if (!app.InitInstance(options, std::move(frame))) return 1;
  int code = app.exec();
  app.ExitInstance();
  return code;
}
