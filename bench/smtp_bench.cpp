// One whole mail exchange (connect, EHLO, CRAM-MD5, message, QUIT) with a
// private exim on the loopback interface.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "rules/smtp_client.h"
#include "support/exim_server.h"

namespace {

using qw::test::EximServer;

const std::string kBody =
    "Dear\n"
    "This is email notification from the Quellwatch.\n"
    "The blow event has occured:\n"
    "\tEvent Date:2026/12/15\n"
    "\tEvent Time:04:32:08\n"
    "\tFile Path:/home/ann/watched/report.txt\n"
    "\tOperation:Modified\n";

void BM_SendNotificationMail(benchmark::State& state) {
  std::string why;
  if (!EximServer::Available(&why)) {
    state.SkipWithError(("exim not usable here: " + why).c_str());
    return;
  }
  // Messages stay in exim's queue: what is timed is the exchange, not the
  // delivery to the maildir that would follow it.
  EximServer server({{"CRAM-MD5", "LOGIN"}, false, false});
  if (!server.Start(&why)) {
    state.SkipWithError(("exim did not start: " + why).c_str());
    return;
  }
  for (auto _ : state) {
    bool sent = qw::rules::SendNotificationMail(
        EximServer::kHost, server.port(), EximServer::kAccount,
        EximServer::kPassword, "watcher@example.org", "admin@test.local",
        "Quellwatch email Notification", kBody);
    if (!sent) {
      state.SkipWithError("the server did not take the mail");
      break;
    }
  }
}
BENCHMARK(BM_SendNotificationMail)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
