#pragma once
// A private exim mail server for tests: its own configuration, spool, log
// and maildir in a temporary folder, listening on a free loopback port,
// stopped and removed with the object.
//
// Mail to any address at kDomain is accepted (after authentication, unless
// no mechanism is offered) and stored, with CR LF line ends, as one file per
// message in the maildir. The main log names the authenticator of each
// accepted message: "A=cram_md5:qwtest" or "A=login:qwtest".
//
// exim gives up root for a configuration of its own (-C), so the fixture
// needs root to start it and makes every folder belong to Debian-exim. The
// folder is made in /dev/shm where there is one: exim syncs its spool files
// to disk for every message, which costs tens of milliseconds on a disk.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qw::test {

struct EximOptions {
  // Mechanisms the EHLO reply offers, in this order; any of "CRAM-MD5",
  // "LOGIN", "PLAIN". Empty: no AUTH line, and mail is accepted without
  // authentication.
  std::vector<std::string> mechanisms{"CRAM-MD5", "LOGIN"};
  // Also listen on ::1 (needs IPv6 on the loopback interface).
  bool listenIpv6 = false;
  // Store each accepted message in the maildir at once. Without, messages
  // stay in the spool (queue_only): the log still shows them, the maildir
  // does not, and no delivery process runs (for timing the exchange alone).
  bool deliver = true;
};

class EximServer {
 public:
  static constexpr const char* kAccount = "qwtest";
  static constexpr const char* kPassword = "Qw-test.Secret7";
  static constexpr const char* kDomain = "test.local";
  static constexpr const char* kHost = "127.0.0.1";

  // Whether a private exim can run here; `why` says why not.
  static bool Available(std::string* why = nullptr);
  // Whether ::1 can be listened on.
  static bool Ipv6LoopbackAvailable();

  explicit EximServer(EximOptions options = {});
  ~EximServer();
  EximServer(const EximServer&) = delete;
  EximServer& operator=(const EximServer&) = delete;

  // Starts the daemon and waits (at most 15 seconds) until it accepts
  // connections. False with `error` filled when it does not.
  bool Start(std::string* error = nullptr);
  // Stops the daemon; also done by the destructor.
  void Stop();

  int port() const { return m_port; }
  // The daemon's folder (configuration, spool, log, maildir); empty when
  // not started.
  const std::string& folder() const { return m_base; }
  std::string MainLog() const;
  // The stored messages, oldest first, once at least `count` are there or
  // `limit` has passed (fewer then).
  std::vector<std::string> WaitForMessages(
      size_t count,
      std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) const;
  // The stored messages now.
  std::vector<std::string> Messages() const;

 private:
  bool StartOnce(int port, std::string& error);
  std::string ConfigText() const;

  EximOptions m_options;
  std::string m_base;
  pid_t m_pid = -1;
  int m_port = 0;
};

}  // namespace qw::test
