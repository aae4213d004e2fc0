/*
 * Runs real network peers on loopback for update tests, and adds helpers for environment variables
 * and Ed25519 signing. HttpServer and TinyProxy each take a port from FreePort, start a
 * ChildProcess and poll with WaitFor until the port accepts connections or the child exits, trying
 * up to three times. ScriptedServer's thread accepts one connection at a time and reads the
 * request head. It stores that head under a mutex for LastRequest, then passes the socket to a
 * Respond callback. The destructor sets m_stop, which every wait loop checks.
 */
#include "update/update_peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/signature.h"
#include "support/temp_dir.h"

// Passing environ to posix_spawn gives children the current environment, including changes made
// through ScopedEnv.
extern char** environ;

namespace qw::test {

namespace {

// Probes whether anything listens on the loopback port; the socket is closed straight away and
// nothing is sent.
bool CanConnect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok =
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

// Binding to port 0 makes the kernel choose a port, which getsockname reads back. The socket is
// closed before returning, so another process may take the port first; callers retry for that
// reason. Returns 0 on any failure.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (fd >= 0) close(fd);
    return 0;
  }
  close(fd);
  return ntohs(address.sin_port);
}

// done is checked before the deadline each round, so a condition already true succeeds even with a
// zero limit. Polling every 20 ms can overrun limit by one sleep plus the cost of done.
bool WaitFor(const std::function<bool()>& done,
             std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::string& output) {
  // Stops any earlier child first, so it is not left running and unreaped when m_pid is
  // overwritten.
  Stop();
  // posix_spawn wants mutable char*, so args points into this local copy, which lives until the
  // call returns.
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (std::string& arg : copy) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin reads /dev/null and stdout appends to output. stderr is then duplicated from the new
  // stdout, so the file collects both.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // posix_spawn does no PATH search, so argv[0] must be a full path.
  int result =
      posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Resetting m_pid on failure makes Running and Stop treat the child as never started.
  if (result != 0) m_pid = -1;
  return result == 0;
}

bool ChildProcess::Running() {
  if (m_pid <= 0) return false;
  int status = 0;
  // A matching pid means the child exited and is now reaped. Clearing m_pid keeps Stop from
  // signalling a reused pid.
  if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
    m_pid = -1;
    return false;
  }
  return true;
}

void ChildProcess::Stop() {
  if (m_pid <= 0) return;
  // SIGTERM first with a 3 s grace period, then SIGKILL and a blocking wait, so no zombie remains.
  kill(m_pid, SIGTERM);
  int status = 0;
  bool ended =
      WaitFor([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; },
              std::chrono::seconds(3));
  if (!ended) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
  }
  m_pid = -1;
}

HttpServer::HttpServer(const std::string& folder, const std::string& logFile)
    : m_logFile(logFile) {
  for (int attempt = 0; attempt < 3 && m_port == 0; ++attempt) {
    int port = FreePort();
    if (!m_process.Start({"/usr/bin/python3", "-u", "-m", "http.server",
                          std::to_string(port), "--bind", "127.0.0.1",
                          "--directory", folder},
                         logFile))
      continue;
    // The predicate also returns when the child dies, for example if the port was taken. Running
    // is therefore checked again, and only a live child sets m_port. After three failures m_port
    // stays 0 and ok() is false.
    if (WaitFor([&] { return !m_process.Running() || CanConnect(port); }) &&
        m_process.Running())
      m_port = port;
    else
      m_process.Stop();
  }
}

std::string HttpServer::Base() const {
  return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string HttpServer::Log() const { return ReadFile(m_logFile); }

TinyProxy::TinyProxy(const std::string& folder, const std::string& user,
                     const std::string& password)
    : m_logFile(folder + "/tinyproxy.log") {
  for (int attempt = 0; attempt < 3 && m_port == 0; ++attempt) {
    int port = FreePort();
    std::string conf = folder + "/tinyproxy.conf";
    // The config is rewritten on each attempt with the new port, and Basic credentials are
    // required of every client.
    WriteFile(conf, "Port " + std::to_string(port) +
                        "\nListen 127.0.0.1\nAllow 127.0.0.1\n"
                        "BasicAuth " +
                        user + " " + password + "\nLogFile \"" + m_logFile +
                        "\"\nPidFile \"" + folder +
                        "/tinyproxy.pid\"\nDisableViaHeader Yes\n");
    if (!m_process.Start({"/usr/bin/tinyproxy", "-d", "-c", conf},
                         folder + "/tinyproxy.out"))
      continue;
    if (WaitFor([&] { return !m_process.Running() || CanConnect(port); }) &&
        m_process.Running())
      m_port = port;
    else
      m_process.Stop();
  }
}

std::string TinyProxy::Log() const { return ReadFile(m_logFile); }

// send may write only part of the data, so the loop resumes at the offset. MSG_NOSIGNAL turns a
// closed peer into an error instead of a SIGPIPE. A return of 0 also counts as failure.
bool SendAll(int socket, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n =
        send(socket, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

ScriptedServer::ScriptedServer(Respond respond, int port)
    : m_respond(std::move(respond)) {
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  // SO_REUSEADDR lets a fixed port be bound again soon after an earlier server on it closed.
  setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // On any failure the listener is closed and set to -1, no thread starts, and ok() reports false.
  if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) !=
          0 ||
      listen(m_listener, 8) != 0 ||
      getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) !=
          0) {
    close(m_listener);
    m_listener = -1;
    return;
  }
  m_port = ntohs(address.sin_port);
  // The thread starts last, once the listener is bound and m_port is known.
  m_thread = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() {
  m_stop = true;
  // The join waits for the current callback to return. Fixed, Endless and Trickle ignore Stopping,
  // so Trickle can hold the join for up to about 60 s.
  if (m_thread.joinable()) m_thread.join();
  if (m_listener >= 0) close(m_listener);
}

std::string ScriptedServer::Base() const {
  return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string ScriptedServer::LastRequest() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastRequest;
}

void ScriptedServer::Run() {
  while (!m_stop) {
    pollfd waiting{m_listener, POLLIN, 0};
    // The 50 ms poll timeout is what lets the loop notice m_stop without a wakeup.
    if (poll(&waiting, 1, 50) <= 0) continue;
    int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::string request;
    char buffer[1024];
    // Reads only up to the blank line; a body is never read. If the peer closes early, the partial
    // head is kept.
    while (request.find("\r\n\r\n") == std::string::npos && !m_stop) {
      pollfd readable{client, POLLIN, 0};
      if (poll(&readable, 1, 50) <= 0) continue;
      ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // The head is recorded even if incomplete, so LastRequest shows whatever arrived.
      m_lastRequest = request;
    }
    if (!m_stop) m_respond(client, request);
    // The socket is closed once respond returns, so callbacks must not keep it.
    close(client);
  }
}

ScriptedServer::Respond ScriptedServer::Fixed(const std::string& response) {
  return
      [response](int socket, const std::string&) { SendAll(socket, response); };
}

ScriptedServer::Respond ScriptedServer::Endless() {
  return [](int socket, const std::string&) {
    if (!SendAll(socket, "HTTP/1.0 200 OK\r\n\r\n")) return;
    std::string block(65536, 'x');
    // Ends when the client goes away (or after 10 GiB, never reached).
    for (int i = 0; i < 163840 && SendAll(socket, block); ++i) {
    }
  };
}

ScriptedServer::Respond ScriptedServer::Trickle() {
  return [](int socket, const std::string&) {
    if (!SendAll(socket, "HTTP/1.0 200 OK\r\n\r\n")) return;
    // 600 rounds of 10 bytes with 100 ms pauses last about 60 s and send 6000 bytes, unless the
    // peer leaves.
    for (int i = 0; i < 600 && SendAll(socket, "0123456789"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };
}

ScriptedServer::Respond ScriptedServer::Silent(ScriptedServer* server) {
  return [server](int socket, const std::string&) {
    // Holds the connection without a word until the client gives up.
    char byte;
    // At most 600 polls of 100 ms, or about 60 s. Bytes that arrive are read and dropped, and a
    // recv of 0 or an error means the peer closed. Stopping is checked every round, so the
    // destructor waits about 100 ms at most.
    for (int i = 0; i < 600 && !server->Stopping(); ++i) {
      pollfd readable{socket, POLLIN, 0};
      if (poll(&readable, 1, 100) > 0 && recv(socket, &byte, 1, 0) <= 0) return;
    }
  };
}

ScriptedServer::Respond ScriptedServer::Redirect(const std::string& location) {
  // Content-Length 0 lets the client follow at once; pointing location back at this server makes a
  // redirect loop.
  return Fixed("HTTP/1.0 302 Found\r\nLocation: " + location +
               "\r\nContent-Length: 0\r\n\r\n");
}

ScopedEnv::ScopedEnv(const std::string& name, std::optional<std::string> value)
    : m_name(name) {
  // The old value is copied before setenv, which may invalidate getenv's pointer. If there was no
  // old value, the destructor unsets the name.
  if (const char* old = std::getenv(name.c_str())) m_old = old;
  if (value)
    setenv(name.c_str(), value->c_str(), 1);
  else
    unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (m_old)
    setenv(m_name.c_str(), m_old->c_str(), 1);
  else
    unsetenv(m_name.c_str());
}

TestKeyPair::TestKeyPair() {
  // sodium_init must succeed before keys are made, and calling it again is harmless.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  crypto_sign_keypair(m_public, m_secret);
}

std::string TestKeyPair::PublicHex() const {
  // 32 key bytes give 64 hex digits plus the terminating NUL, so 65 chars.
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, m_public, sizeof m_public);
  return hex;
}

std::string TestKeyPair::Sign(const std::string& content) const {
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr,
                       reinterpret_cast<const unsigned char*>(content.data()),
                       content.size(), m_secret);
  // The length is passed explicitly because signature bytes may include zero.
  return std::string(reinterpret_cast<char*>(signature), sizeof signature);
}

std::string TestKeyPair::SignInstaller(const std::string& content,
                                       const std::string& version) const {
  // Signs the text that InstallerSignedText builds from version and the SHA-512 hex of content,
  // not content itself.
  return Sign(
      platform::InstallerSignedText(version, platform::Sha512Hex(content)));
}

}  // namespace qw::test
