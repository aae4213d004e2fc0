#include "app/headless_runner.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/program_core.h"
#include "config/configuration_file.h"
#include "config/report_naming.h"
#include "engine/change_hand_over.h"

namespace qw::app {

namespace {

using Clock = std::chrono::steady_clock;

void WriteLine(FILE* stream, const std::string& line, bool flush = true) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  if (flush) std::fflush(stream);
}

// How long a change line may wait for the next one before the lines are
// written out: a burst is written in large pieces, a lone change at once.
constexpr std::chrono::microseconds kLineHold{100};
// While changes flow, the stop signals and the duration are looked at after
// this many of them (and whenever none waits).
constexpr unsigned kChangesPerStopCheck = 64;

std::string ChangeLine(const engine::CFileChange& change) {
  return change.date + '\t' + change.time + '\t' +
         engine::ChangeTypeWord(change.type) + '\t' + EscapeField(change.path) +
         '\t' + EscapeField(change.owner) + '\t' + std::to_string(change.size);
}

// True when SIGINT or SIGTERM (blocked in every thread) is pending.
bool StopSignalPending(const sigset_t& signals) {
  timespec zero{0, 0};
  return sigtimedwait(&signals, nullptr, &zero) > 0;
}

}  // namespace

std::string EscapeField(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool ParseHeadlessOptions(const std::vector<std::string>& args,
                          HeadlessOptions& options, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = "Option " + arg + " needs a value.";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string text;
    if (arg == "--headless") continue;
    if (arg == "--config") {
      if (!value(text)) return false;
      options.configFile = text;
    } else if (arg == "--watch") {
      if (!value(text)) return false;
      options.watchFolders.push_back(text);
    } else if (arg == "--report") {
      if (!value(text)) return false;
      options.reportFile = text;
    } else if (arg == "--duration") {
      if (!value(text)) return false;
      char* end = nullptr;
      double seconds = std::strtod(text.c_str(), &end);
      if (end == text.c_str() || *end || !(seconds >= 0)) {
        error = "The duration must be a number of seconds: " + text;
        return false;
      }
      options.durationSeconds = seconds;
    } else {
      error = "Unknown option: " + arg;
      return false;
    }
  }
  return true;
}

int RunHeadless(const HeadlessOptions& options) {
  // The stop signals are taken by the main thread only; every thread started
  // from here inherits the blocked mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  ProgramCore core;
  core.log.SetListener([](const engine::CLogEntry& entry) {
    WriteLine(stderr, "Error\t" + EscapeField(entry.text));
  });
  core.actionResults.SetListener([](const rules::ActionResult& row) {
    WriteLine(stderr, "Action\t" + EscapeField(row.name) + '\t' + row.date +
                          '\t' + row.time + '\t' + row.result);
  });
  // As the window does at start-up: a missing Default.cfg leaves the
  // defaults. A file named on the command line must be there and readable:
  // running a service on the defaults because of a typing error would
  // watch nothing it was meant to.
  auto configuration = core.Configuration();
  if (options.configFile) {
    if (access(options.configFile->c_str(), F_OK) != 0) {
      const int error = errno;
      WriteLine(stderr,
                "Error\t" +
                    EscapeField(std::string(config::kConfigurationUnreadable)) +
                    " (" + EscapeField(*options.configFile) + ": " +
                    std::strerror(error) + ")");
      return 2;
    }
    const size_t logged = core.log.Count();
    if (!config::LoadConfiguration(*options.configFile, configuration) &&
        core.log.Count() != logged)
      return 2;  // the loader has said why
  } else {
    config::LoadConfiguration(config::DefaultConfigurationPath(),
                              configuration);
  }
  if (!options.watchFolders.empty())
    core.SetWatchedFolders(options.watchFolders);
  if (core.watcher.Count() == 0) {
    WriteLine(stderr, "Please input directories to monitor!");
    return 2;
  }

  engine::CChangeHandOver handOver;
  bool unwritten = false;
  auto dispatch = [&](const engine::CFileChange& change) {
    WriteLine(stdout, ChangeLine(change), false);
    unwritten = true;
    core.RunRules(change);
  };
  // Takes the next change when one comes within the wait; true when one was
  // handled. Lines not yet written wait only a moment for the next one.
  auto serve = [&](std::chrono::microseconds wait) {
    if (handOver.WaitPending(unwritten ? kLineHold : wait))
      return handOver.HandlePending(dispatch);
    if (unwritten) std::fflush(stdout);
    unwritten = false;
    return false;
  };
  core.updater.SetUpdateTarget(&handOver);
  core.updater.StartUpdateThread(core.statistics);
  core.watcher.Start();

  const auto started = Clock::now();
  const auto step = std::chrono::milliseconds(50);
  for (unsigned handled = 0;;) {
    if (serve(step) && ++handled % kChangesPerStopCheck != 0) continue;
    if (StopSignalPending(signals)) break;
    if (options.durationSeconds &&
        Clock::now() - started >=
            std::chrono::duration<double>(*options.durationSeconds))
      break;
  }

  // Nothing more is recorded; what is stored is still handed on.
  core.watcher.Shutdown();
  while (!core.updater.IsDrained()) serve(step);
  std::fflush(stdout);
  core.updater.StopUpdateThread();
  core.updater.SetUpdateTarget(nullptr);
  if (options.reportFile) {
    std::string why;
    if (!config::SaveReport(*options.reportFile, core.settings.Advanced,
                            core.pool, core.ReportSummary(), core.log, &why)) {
      // The file that was there stays as it was.
      WriteLine(stderr,
                "Error\tSaveReport:The report file cannot be written! (" +
                    EscapeField(why) + ")");
      return 1;
    }
  }
  return 0;
}

}  // namespace qw::app
