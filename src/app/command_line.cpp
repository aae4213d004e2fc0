/*
 * Parses the arguments with CLI11 into a CommandLine. Every option of every face is declared on
 * one parser, and the chosen face is then decided from --headless and --check-for-updates.
 * kOptionFaces rejects any given option that this face does not take. Help and version win over
 * every other check except parse errors and repeats. Values held in local variables are copied
 * into the result only once each check has passed.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>

namespace qw::app {

namespace {

// One row for each option that only some faces take; the three flags tell whether the window, the
// headless mode and the update check take it. Options not listed, such as --help or --headless,
// are taken by any face.
struct OptionFace {
  const char* name;
  bool window, headless, updateCheck;
};

// Which face takes which option.
constexpr OptionFace kOptionFaces[] = {
    {"--watch", true, true, false},     {"--start", true, false, false},
    {"--config", false, true, false},   {"--report", false, true, false},
    {"--duration", false, true, false}, {"--stop-timeout", false, true, false},
    {"--format", false, true, false},   {"--yes", false, false, true},
};

}  // namespace

const char* UsageText() {
  return "Usage: quellwatch [--watch DIR]... [--start]\n"
         "       quellwatch --headless [--config FILE] [--watch DIR]...\n"
         "                  [--report FILE|DIR] [--duration SECONDS]\n"
         "                  [--stop-timeout SECONDS] [--format text|json]\n"
         "       quellwatch --check-for-updates [--yes]\n"
         "       quellwatch --help | --version\n"
         "\n"
         "The window:\n"
         "  --watch DIR            watch DIR instead of the configured "
         "folders\n"
         "                         (repeat for more)\n"
         "  --start                start monitoring once the window shows\n"
         "\n"
         "The headless mode (changes on standard output, actions and log\n"
         "entries on standard error; ends on SIGTERM, SIGINT or the "
         "duration):\n"
         "  --config FILE          the configuration file (it must exist)\n"
         "  --watch DIR            watch DIR instead of the configured "
         "folders\n"
         "  --report FILE|DIR      write the changes as reports: FILE at the "
         "end\n"
         "                         and FILE's numbered parts whenever the "
         "store\n"
         "                         fills; a folder gets reports named by "
         "time\n"
         "  --duration SECONDS     stop after this long\n"
         "  --stop-timeout SECONDS how long the rules may run after a stop\n"
         "                         signal before actions are ended "
         "(default 20)\n"
         "  --format text|json     tab-separated lines (default) or one JSON\n"
         "                         object per line\n"
         "  Exit codes: 0 done, 1 the report could not be written, 2 bad\n"
         "  command line, configuration or folders, 3 actions were ended "
         "at\n"
         "  the stop deadline.\n"
         "\n"
         "The update check:\n"
         "  --check-for-updates    look for a newer version and offer it\n"
         "  --yes                  install it without asking\n";
}

std::string ProgramVersionLine() {
  return std::string("Quellwatch ") + QW_VERSION;
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line,
                      std::string& error) {
  // Cleared first, so a reused CommandLine carries nothing over from an earlier parse.
  line = CommandLine{};
  CLI::App app{"Quellwatch", "quellwatch"};
  // Removes CLI11's own help flag so that -h and --help can be bound to the help variable below.
  app.set_help_flag();  // our own usage text
  app.allow_windows_style_options(false);
  bool help = false, version = false, headless = false, updateCheck = false;
  std::string format = "text";
  std::string config, report;
  double duration = 0;
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  app.add_flag("--headless", headless);
  app.add_flag("--check-for-updates", updateCheck);
  app.add_flag("--yes", line.updateYes);
  app.add_flag("--start", line.window.start);
  std::vector<std::string> watch;
  // Each --watch takes exactly one value, so several folders need the option repeated.
  app.add_option("--watch", watch)->allow_extra_args(false);
  app.add_option("--config", config);
  app.add_option("--report", report);
  app.add_option("--duration", duration)->check(CLI::NonNegativeNumber);
  app.add_option("--stop-timeout", line.headless.stopTimeoutSeconds)
      ->check(CLI::NonNegativeNumber);
  app.add_option("--format", format)->check(CLI::IsMember({"text", "json"}));
  try {
    // CLI11's vector overload of parse reads the arguments from the back, so they are handed over
    // in reverse order.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    error = e.what();
    return false;
  }
  // These three are refused when repeated rather than left to the parser's handling of a second
  // value.
  for (const char* face : {"--config", "--report", "--duration"}) {
    if (app.count(face) > 1) {
      error = std::string("Option ") + face + " is given more than once.";
      return false;
    }
  }
  // Help and version are answered even when the other options would clash.
  if (help || version) {
    line.face = help ? Face::Help : Face::Version;
    return true;
  }
  if (headless && updateCheck) {
    error = "--headless and --check-for-updates cannot be used together.";
    return false;
  }
  // --headless is checked first, but giving both flags was already refused above.
  line.face = headless      ? Face::Headless
              : updateCheck ? Face::UpdateCheck
                            : Face::Window;
  // For example, --headless --start fails with "Option --start does not go with --headless."
  for (const OptionFace& option : kOptionFaces) {
    if (app.count(option.name) == 0) continue;
    bool taken = line.face == Face::Window     ? option.window
                 : line.face == Face::Headless ? option.headless
                                               : option.updateCheck;
    if (!taken) {
      const char* faceName = line.face == Face::Window ? "the window"
                             : line.face == Face::Headless
                                 ? "--headless"
                                 : "--check-for-updates";
      error = std::string("Option ") + option.name + " does not go with " +
              faceName + ".";
      return false;
    }
  }
  // The list is copied to the window first and then moved to the headless options; the reverse
  // order would leave the window an empty list.
  line.window.watchFolders = watch;
  line.headless.watchFolders = std::move(watch);
  // The optionals stay empty unless their option was given; the format always gets a value, "text"
  // by default.
  if (app.count("--config")) line.headless.configFile = config;
  if (app.count("--report")) line.headless.reportFile = report;
  if (app.count("--duration")) line.headless.durationSeconds = duration;
  line.headless.format =
      format == "json" ? OutputFormat::Json : OutputFormat::Text;
  return true;
}

}  // namespace qw::app
