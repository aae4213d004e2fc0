#pragma once
// Real peers for the update tests, each on a free loopback port and stopped
// with its object: python's HTTP server, tinyproxy, and a small scripted
// server for answers a real server will not give (endless, slow, silent,
// redirect loops).
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qw::test {

// A loopback TCP port that was free a moment ago.
int FreePort();

// Waits until `done` answers true, at most `limit`.
bool WaitFor(const std::function<bool()>& done,
             std::chrono::milliseconds limit = std::chrono::seconds(5));

// A child process with its output in a file, ended with the object.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool Start(const std::vector<std::string>& argv, const std::string& output);
  bool Running();
  void Stop();

 private:
  pid_t m_pid = -1;
};

// /usr/bin/python3 -m http.server on 127.0.0.1 serving `folder`.
class HttpServer {
 public:
  explicit HttpServer(const std::string& folder, const std::string& logFile);
  bool ok() const { return m_port > 0; }
  int port() const { return m_port; }
  std::string Base() const;  // http://127.0.0.1:PORT
  // The request lines the server has logged so far.
  std::string Log() const;

 private:
  ChildProcess m_process;
  std::string m_logFile;
  int m_port = 0;
};

// tinyproxy with Basic authentication, in its own folder.
class TinyProxy {
 public:
  TinyProxy(const std::string& folder, const std::string& user,
            const std::string& password);
  bool ok() const { return m_port > 0; }
  int port() const { return m_port; }
  std::string Log() const;

 private:
  ChildProcess m_process;
  std::string m_logFile;
  int m_port = 0;
};

// A server thread that answers each connection with `respond`, which gets
// the connected socket and the request head it read (up to the blank line).
class ScriptedServer {
 public:
  using Respond = std::function<void(int socket, const std::string& request)>;
  // `port` 0: any free port. ok() is false when the port cannot be had.
  explicit ScriptedServer(Respond respond, int port = 0);
  ~ScriptedServer();
  bool ok() const { return m_listener >= 0; }
  int port() const { return m_port; }
  std::string Base() const;
  // The last request head received.
  std::string LastRequest();
  // True once the server was asked to stop: long answers end then.
  bool Stopping() const { return m_stop; }

  // Ready-made answers.
  static Respond Fixed(const std::string& response);
  static Respond Endless();  // 200, then data until the peer goes
  static Respond Trickle();  // 200, then 10 bytes every 100 ms
  static Respond Silent(ScriptedServer* server);  // reads, answers nothing
  static Respond Redirect(const std::string& location);

 private:
  void Run();
  Respond m_respond;
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::string m_lastRequest;
  std::thread m_thread;
};

// Sends all of `data`; false when the peer has gone.
bool SendAll(int socket, const std::string& data);

// Sets or unsets an environment variable for the object's life.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// An Ed25519 key pair made for one test.
class TestKeyPair {
 public:
  TestKeyPair();
  std::string PublicHex() const;
  // The 64-byte detached signature of `content`.
  std::string Sign(const std::string& content) const;
  // The content of setup.exe.sig for the installer `content` offered as
  // `version`, as the publisher makes it.
  std::string SignInstaller(const std::string& content,
                            const std::string& version) const;

 private:
  unsigned char m_public[32];
  unsigned char m_secret[64];
};

}  // namespace qw::test
