#include "app/headless_runner.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/headless_console.h"
#include "app/headless_output.h"
#include "app/headless_stop.h"
#include "app/program_core.h"
#include "config/configuration_file.h"
#include "config/report_rotation.h"
#include "engine/change_hand_over.h"
#include "platform/cancellation.h"
#include "platform/service_notify.h"
#include "platform/trace.h"
#include "rules/deadline_texts.h"

namespace qw::app {

namespace {

using Clock = std::chrono::steady_clock;

// How long a change line may wait for the next one before the lines are
// written out: a burst is written in large pieces, a lone change at once.
constexpr std::chrono::microseconds kLineHold{100};
// While changes flow, the stop and the duration are looked at after this
// many of them (and whenever none waits).
constexpr unsigned kChangesPerStopCheck = 64;
constexpr auto kStep = std::chrono::milliseconds(50);

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

int RunHeadless(const HeadlessOptions& options) {
  HeadlessConsole console;
  std::optional<platform::Cancellation> actionStop;
  try {
    actionStop.emplace();
  } catch (const std::system_error& e) {
    console.Err(
        LogLine({engine::CLogEntry::Error,
                 std::string("Quellwatch:The stop cannot be prepared! (") +
                     e.what() + ")"},
                options.format));
    return kExitBadStart;
  }
  HeadlessStop stop(std::chrono::duration<double>(options.stopTimeoutSeconds),
                    [&] { actionStop->Cancel(); });
  const OutputFormat format = options.format;
  // A line for the operator that is no entry of the message log.
  auto say = [&](const std::string& text) {
    console.Err(LogLine({engine::CLogEntry::Error, text}, format));
  };

  ProgramCore core;
  core.actionStop = &*actionStop;
  // The actions that the stop deadline ended, as they say themselves.
  std::atomic<size_t> actionsCutOff{0};
  core.log.SetListener([&](const engine::CLogEntry& entry) {
    console.Err(LogLine(entry, format));
    if (entry.text == rules::kCommandEndedAtDeadline ||
        entry.text == rules::kMailAbandonedAtDeadline)
      ++actionsCutOff;
  });
  core.actionResults.SetListener([&](const rules::ActionResult& row) {
    console.Err(ActionLine(row, format));
  });
  // The developer trace, when asked for, goes between the other lines.
  platform::SetTraceSink([&](const std::string& line) {
    if (format == OutputFormat::Text)
      console.Err("Trace\t" + EscapeField(line));
    else
      console.Err("{\"type\":\"trace\",\"text\":" + JsonString(line) + "}");
  });
  struct TraceReset {
    ~TraceReset() { platform::ResetTrace(); }
  } traceReset;
  if (!stop.Start()) {
    say(std::string("Quellwatch:The stop signals cannot be watched! (") +
        std::strerror(errno) + ")");
    return kExitBadStart;
  }

  // As the window does at start-up: a missing default configuration leaves
  // the defaults. A file named on the command line must be there and
  // readable: running a service on the defaults because of a typing error
  // would watch nothing it was meant to.
  auto configuration = core.Configuration();
  if (options.configFile) {
    if (access(options.configFile->c_str(), F_OK) != 0) {
      const int error = errno;
      say(std::string(config::kConfigurationUnreadable) + " (" +
          *options.configFile + ": " + std::strerror(error) + ")");
      return kExitBadStart;
    }
    const size_t logged = core.log.Count();
    if (!config::LoadConfiguration(*options.configFile, configuration) &&
        core.log.Count() != logged)
      return kExitBadStart;  // the loader has said why
  } else {
    config::LoadConfiguration(config::DefaultConfigurationPath(),
                              configuration);
  }
  if (!options.watchFolders.empty())
    core.SetWatchedFolders(options.watchFolders);
  if (core.watcher.Count() == 0) {
    if (format == OutputFormat::Text)
      console.Err("Please input directories to monitor!");
    else
      say("Please input directories to monitor!");
    return kExitBadStart;
  }

  std::optional<config::ReportRotation> rotation;
  if (options.reportFile)
    rotation.emplace(*options.reportFile, core.settings.Advanced, core.log);
  bool reportFailed = false;

  // The changes handed on since the front of the store was last taken: the
  // first ones of the store, as the update thread hands them on in order.
  size_t handedOn = 0;
  // A full store hands its handed-on changes to the report (when there is
  // one) and lets them go: the run goes on with room for new ones. The log
  // entries, action rows and counts gathered so far have been printed and
  // go as well, so that nothing grows without end.
  auto makeRoom = [&] {
    std::vector<engine::CFileChange> taken;
    core.pool.TakeFront(handedOn, taken);
    handedOn = 0;
    core.log.Clear();
    core.actionResults.Clear();
    core.statistics.Clear();
    const std::string count = std::to_string(taken.size());
    if (!rotation) {
      core.log.LogError("Quellwatch:The store was full: " + count +
                        " changes already printed were let go.");
      return;
    }
    console.Flush();
    std::string path, why;
    if (rotation->WritePart(taken,
                            {core.settings.Advanced.DefaultReportTitle,
                             core.watcher.StartTime(), Now()},
                            path, why)) {
      core.log.LogError("Quellwatch:The store was full: " + count +
                        " changes were written to " + path + " and let go.");
    } else {
      reportFailed = true;
      core.log.LogError("SaveReport:The report file cannot be written! (" +
                        why + ") " + count + " changes were let go.");
    }
  };
  const auto& capacity = core.settings.Advanced.KeppNumInMemory;
  // Room is made once the store is full and at least half of it has been
  // handed on: each part then holds at least half a store, however fast the
  // watcher fills the room again.
  auto storeIsFull = [&] {
    const int32_t most = capacity.load();
    // Below half a store handed on nothing is due: a full store would hold
    // more than was handed on (and the store is not looked at).
    if (handedOn == 0 || most <= 0 || handedOn < (size_t(most) + 1) / 2)
      return false;
    return core.pool.Count() >= size_t(most);
  };

  engine::ChangeHandOver handOver;
  bool unwritten = false;
  auto dispatch = [&](const engine::CFileChange& change) {
    console.Out(ChangeLine(change, format));
    unwritten = true;
    ++handedOn;
    if (core.rules.empty()) return;
    // An action may take long: the change it acts on is out first, and the
    // watchdog knows the loop waits on it.
    console.Flush();
    stop.Beat(true);
    core.RunRules(change);
    stop.Beat(false);
  };
  // Takes the next change when one comes within the wait; true when one was
  // handled. Lines not yet written wait only a moment for the next one.
  auto serve = [&](std::chrono::microseconds wait) {
    if (handOver.WaitPending(unwritten ? kLineHold : wait)) {
      if (!handOver.HandlePending(dispatch)) return false;
      if (storeIsFull()) makeRoom();
      return true;
    }
    if (unwritten) console.Flush();
    unwritten = false;
    return false;
  };
  auto drain = [&] {
    while (!core.updater.IsDrained()) serve(kStep);
  };

  // A full store makes the watcher wait for room instead of dropping.
  core.pool.SetWaitForRoom(true);
  core.updater.SetUpdateTarget(&handOver);
  core.updater.StartUpdateThread(core.statistics);
  core.watcher.Start();
  platform::NotifyReady("Watching " + std::to_string(core.watcher.Count()) +
                        " folders");

  const auto started = Clock::now();
  for (unsigned handled = 0;;) {
    if (serve(kStep) && ++handled % kChangesPerStopCheck != 0) continue;
    stop.Beat();
    if (stop.StopRequested()) break;
    if (options.durationSeconds &&
        Clock::now() - started >=
            std::chrono::duration<double>(*options.durationSeconds)) {
      stop.RequestStop();
      break;
    }
  }

  // Nothing more is recorded; what is stored is still handed on. A watcher
  // thread that waits for room gets it from the draining before it is
  // joined; whatever it still adds after that is handed on as well.
  core.watcher.Stop();
  drain();
  core.pool.SetWaitForRoom(false);
  core.watcher.Shutdown();
  drain();
  console.Flush();
  core.updater.StopUpdateThread();
  core.updater.SetUpdateTarget(nullptr);

  int code = kExitDone;
  if (rotation) {
    std::string path, why;
    if (!rotation->WriteLast(core.pool, core.ReportSummary(), path, why)) {
      // The file that was there stays as it was.
      say("SaveReport:The report file cannot be written! (" + why + ")");
      code = kExitReportNotWritten;
    }
  }
  if (reportFailed) code = kExitReportNotWritten;
  if (actionsCutOff > 0 && code == kExitDone) {
    say("Quellwatch:Actions were ended at the stop deadline!");
    code = kExitActionsCutOff;
  }
  return code;
}

}  // namespace qw::app
