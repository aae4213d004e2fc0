/*
 * Runs a private exim daemon for tests. Start checks Available, then up to three times takes a
 * free loopback port and calls StartOnce, which makes a base folder, gives its subfolders to
 * Debian-exim, writes ConfigText with BASE and PORT left as macros that the -D options fill in,
 * forks exim into its own process group and polls until the main log says it listens and a
 * connection is greeted. Stop kills that whole group and removes the folder. MainLog, Messages and
 * WaitForMessages only read files under m_base, so they give empty results once Stop has cleared
 * it.
 */
#include "support/exim_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace qw::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Returns the first of the two paths that can be executed, in this order; null when neither can,
// which Available reports as exim not being installed.
const char* EximBinary() {
  for (const char* path : {"/usr/sbin/exim4", "/usr/sbin/exim"})
    if (access(path, X_OK) == 0) return path;
  return nullptr;
}

// A loopback port nobody listens on right now.
int FreeLoopbackPort() {
  // Binding to port 0 lets the kernel choose a free port, which getsockname reads back. The socket
  // is closed before exim binds, so the port is only free at this moment; a failed bind ends exim
  // and Start then tries another port. Any failure gives 0, which Start treats as no port.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// A new empty folder, in memory if the machine offers that.
std::string MakeBaseFolder() {
  // Passing `ec` keeps filesystem errors from throwing here.
  std::error_code ec;
  std::string parent = "/dev/shm";
  // /dev/shm is used only when it is a folder this process can write; otherwise the system
  // temporary folder.
  if (!fs::is_directory(parent, ec) || access(parent.c_str(), W_OK) != 0)
    parent = fs::temp_directory_path(ec).string();
  std::string pattern = parent + "/qwexim-XXXXXX";
  // mkdtemp replaces the six X characters in place and creates the folder with mode 0700; an empty
  // result tells StartOnce it failed.
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// Connects to the loopback port, waits for a 220 greeting and says QUIT.
bool GreetsOnLoopback(int port, Clock::time_point deadline) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(port));
  std::string greeting;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    // Reads until the first line ends. Each poll waits only for what is left of the shared
    // deadline, so a silent server ends the loop at the deadline instead of blocking; a closed
    // connection or a read error also ends it.
    while (greeting.find('\n') == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - Clock::now());
      pollfd entry{fd, POLLIN, 0};
      if (left.count() <= 0 || poll(&entry, 1, int(left.count())) <= 0) break;
      char chunk[512];
      ssize_t got = recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      greeting.append(chunk, size_t(got));
    }
  }
  // Greeted only when the text starts with "220" and a whole line arrived: "220 mail.test.local
  // ..." passes, while "421 ..." or a bare "22" does not. MSG_NOSIGNAL turns a peer that already
  // closed into a send error instead of SIGPIPE.
  bool greeted =
      greeting.rfind("220", 0) == 0 && greeting.find('\n') != std::string::npos;
  if (greeted) send(fd, "QUIT\r\n", 6, MSG_NOSIGNAL);
  close(fd);
  return greeted;
}

// False when the account is missing or chown fails, which it does without root.
bool ChownToExim(const std::string& path) {
  passwd* exim = getpwnam("Debian-exim");
  return exim && chown(path.c_str(), exim->pw_uid, exim->pw_gid) == 0;
}

// One authenticator per offered mechanism, named as exim's log shows it.
std::string Authenticator(const std::string& mechanism) {
  // Each text is one block of the authenticators section; AUTH_USER and AUTH_PASS are the macros
  // ConfigText defines at its top. CRAM-MD5 yields the password as secret only when the name sent
  // equals the account, and forces the expansion to fail otherwise. LOGIN gets name and password
  // as $auth1 and $auth2; PLAIN's first field is the authorization identity, so there they are
  // $auth2 and $auth3.
  if (mechanism == "CRAM-MD5")
    return "cram_md5:\n"
           "  driver        = cram_md5\n"
           "  public_name   = CRAM-MD5\n"
           "  server_secret = ${if eq{$auth1}{AUTH_USER}{AUTH_PASS}fail}\n"
           "  server_set_id = $auth1\n";
  if (mechanism == "LOGIN")
    return "login:\n"
           "  driver           = plaintext\n"
           "  public_name      = LOGIN\n"
           "  server_prompts   = Username:: : Password::\n"
           "  server_condition = "
           "${if and{{eq{$auth1}{AUTH_USER}}{eq{$auth2}{AUTH_PASS}}}}\n"
           "  server_set_id    = $auth1\n";
  if (mechanism == "PLAIN")
    return "plain:\n"
           "  driver           = plaintext\n"
           "  public_name      = PLAIN\n"
           "  server_prompts   = :\n"
           "  server_condition = "
           "${if and{{eq{$auth2}{AUTH_USER}}{eq{$auth3}{AUTH_PASS}}}}\n"
           "  server_set_id    = $auth2\n";
  // An unknown mechanism adds no block.
  return {};
}

}  // namespace

// Checks binary, account and root in that order and reports the first that fails; `why` is left
// untouched when all pass.
bool EximServer::Available(std::string* why) {
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (!EximBinary()) return fail("exim is not installed");
  if (!getpwnam("Debian-exim")) return fail("no Debian-exim account");
  if (geteuid() != 0) return fail("a private exim needs root to start");
  return true;
}

// Tests by binding a port-0 socket on ::1 and closing it at once.
bool EximServer::Ipv6LoopbackAvailable() {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  bool ok =
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

EximServer::EximServer(EximOptions options) : m_options(std::move(options)) {}

EximServer::~EximServer() { Stop(); }

// BASE and PORT stay as plain words: exim replaces them with the -DBASE and -DPORT macros
// StartOnce passes, so one text serves any folder and port. The "<;" prefix makes ";" the list
// separator, since the IPv6 address holds colons.
std::string EximServer::ConfigText() const {
  std::string text =
      "# Private test mail server: loopback only, no TLS, one maildir.\n"
      "AUTH_USER = " +
      std::string(kAccount) + "\nAUTH_PASS = " + kPassword +
      "\n"
      "primary_hostname = mail.test.local\n"
      "qualify_domain = test.local\n"
      "domainlist local_domains = test.local : localhost\n"
      "exim_user = Debian-exim\n"
      "exim_group = Debian-exim\n"
      "keep_environment =\n"
      "spool_directory = BASE/spool\n"
      "log_file_path = BASE/log/%slog\n"
      "pid_file_path = BASE/exim.pid\n"
      "daemon_smtp_ports = PORT\n";
  text += m_options.listenIpv6 ? "local_interfaces = <; 127.0.0.1 ; ::1\n"
                               : "local_interfaces = 127.0.0.1\n";
  // `auth` decides three things together: whether AUTH is advertised to all hosts, whether the
  // recipient ACL denies unauthenticated senders, and whether authenticator blocks follow.
  bool auth = !m_options.mechanisms.empty();
  // queue_only is written only when deliver is off; the empty settings that follow switch off TLS,
  // host name lookups and ident queries.
  text += std::string(m_options.deliver ? "" : "queue_only\n") +
          "tls_advertise_hosts =\n"
          "tls_verify_certificates =\n"
          "host_lookup =\n"
          "rfc1413_hosts =\n"
          "auth_advertise_hosts = " +
          std::string(auth ? "*" : "") +
          "\n"
          "acl_smtp_rcpt = acl_check_rcpt\n"
          "\n"
          "begin acl\n"
          "acl_check_rcpt:\n";
  if (auth)
    text +=
        "  deny    message       = authentication required\n"
        "          !authenticated = *\n";
  // The recipient ACL accepts local domains and denies every other recipient as relaying.
  text +=
      "  accept  domains       = +local_domains\n"
      "  deny    message       = relay not permitted\n"
      "\n"
      "begin routers\n"
      "to_maildir:\n"
      "  driver    = accept\n"
      "  domains   = +local_domains\n"
      "  transport = maildir_delivery\n"
      "\n"
      "begin transports\n"
      "maildir_delivery:\n"
      "  driver          = appendfile\n"
      "  directory       = BASE/maildir\n"
      "  maildir_format\n"
      "  create_directory\n"
      "  use_crlf\n"
      "  user            = Debian-exim\n"
      "  group           = Debian-exim\n"
      "  mode            = 0644\n"
      "  directory_mode  = 0755\n"
      "\n"
      "begin retry\n"
      "*  *  F,1m,1m\n"
      "\n"
      "begin authenticators\n";
  // Blocks follow the order of m_options.mechanisms, which is the order the EHLO reply offers
  // them.
  for (const std::string& mechanism : m_options.mechanisms)
    text += Authenticator(mechanism);
  return text;
}

// Stop first ends any earlier daemon and removes its folder; after each failed attempt Stop runs
// again, so every attempt gets a new folder and no live process. `reason` keeps only the last
// failure.
bool EximServer::Start(std::string* error) {
  std::string reason;
  if (!Available(&reason)) {
    if (error) *error = reason;
    return false;
  }
  Stop();
  for (int attempt = 0; attempt < 3; ++attempt) {
    int port = FreeLoopbackPort();
    if (port == 0) {
      reason = "no free loopback port";
      continue;
    }
    if (StartOnce(port, reason)) return true;
    Stop();
  }
  if (error) *error = reason;
  return false;
}

// Expects m_base empty, as Stop leaves it. On failure m_base and possibly m_pid stay set, and
// Start's Stop clears both.
bool EximServer::StartOnce(int port, std::string& error) {
  m_base = MakeBaseFolder();
  if (m_base.empty()) {
    error = "cannot make a folder for exim";
    return false;
  }
  const std::string base = m_base;
  // exim works as Debian-exim: it must reach and own its folders.
  chmod(base.c_str(), 0755);
  // A mkdir error is not checked here; the chown that follows fails for a folder that is not
  // there.
  for (const char* sub : {"spool", "log", "maildir"}) {
    std::string path = base + "/" + sub;
    mkdir(path.c_str(), 0755);
    if (!ChownToExim(path)) {
      error = "cannot give " + path + " to Debian-exim";
      return false;
    }
  }
  if (!ChownToExim(base)) {
    error = "cannot give " + base + " to Debian-exim";
    return false;
  }
  const std::string config = base + "/exim.conf";
  WriteFile(config, ConfigText());
  chmod(config.c_str(), 0644);  // owned by root, written by nobody else
  const std::string output = base + "/exim.out";

  // -C names the configuration, each -D defines a macro, and -bdf runs the daemon in the
  // foreground, so the forked child stays the daemon whose pid kill and waitpid use.
  std::vector<std::string> args = {EximBinary(),
                                   "-C",
                                   config,
                                   "-DBASE=" + base,
                                   "-DPORT=" + std::to_string(port),
                                   "-bdf"};
  // argv points into the strings of `args`, so `args` must outlive execv; both are built before
  // fork, leaving the child only to open, dup2 and exec.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) {
    error = "fork failed";
    return false;
  }
  // In the child, standard output and error go to exim.out and input comes from /dev/null; exit
  // code 127 when execv fails, which the parent sees as an early end.
  if (pid == 0) {
    setpgid(0, 0);  // its own group, so Stop() reaches its helpers too
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Set in parent and child both, so the group exists whichever runs first; Stop's kill of the
  // negative pid depends on it.
  setpgid(pid, pid);
  m_pid = pid;
  m_port = port;

  // The log says it listens before it is done setting up (a few hundred
  // milliseconds of TLS preparation): ready once it has greeted a first
  // connection. A bind failure ends the process.
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  // Polls every 5 ms; readiness needs both the log line and a greeting, and the greeting shares
  // the same 15-second deadline.
  while (Clock::now() < deadline) {
    if (MainLog().find("listening for SMTP") != std::string::npos &&
        GreetsOnLoopback(port, deadline))
      return true;
    int status = 0;
    // WNOHANG returns the pid only once the child has ended, and reaps it; setting m_pid to -1
    // keeps Stop from signalling a reaped pid.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      m_pid = -1;
      error = "exim ended at start: " + ReadFile(output) + MainLog() +
              ReadFile(base + "/log/paniclog");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The daemon is still running here; m_pid stays set so Start's Stop kills it.
  error = "exim did not start listening in time: " + ReadFile(output);
  return false;
}

void EximServer::Stop() {
  if (m_pid > 0) {
    // exim takes a few hundred milliseconds to end on SIGTERM; nothing of
    // a test server needs keeping, so end the daemon and its helpers now.
    kill(-m_pid, SIGKILL);
    // kill reaches the whole group, but only the daemon is this process's child, so only it is
    // reaped here.
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  // Removing the folder deletes configuration, spool, log and mail, so MainLog and Messages give
  // empty results afterwards.
  if (!m_base.empty()) {
    std::error_code ec;
    fs::remove_all(m_base, ec);
    m_base.clear();
  }
  m_port = 0;
}

std::string EximServer::MainLog() const {
  return m_base.empty() ? std::string() : ReadFile(m_base + "/log/mainlog");
}

// A missing maildir/new folder sets `ec` and yields no entries. Pairs sort by last write time,
// then by path for equal times.
std::vector<std::string> EximServer::Messages() const {
  std::vector<std::string> texts;
  if (m_base.empty()) return texts;
  std::error_code ec;
  std::vector<std::pair<fs::file_time_type, std::string>> files;
  for (const auto& entry : fs::directory_iterator(m_base + "/maildir/new", ec))
    files.emplace_back(entry.last_write_time(ec), entry.path().string());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) texts.push_back(ReadFile(file.second));
  return texts;
}

// Rereads every message each 5 ms round; a zero limit gives exactly one read.
std::vector<std::string> EximServer::WaitForMessages(
    size_t count, std::chrono::milliseconds limit) const {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    std::vector<std::string> texts = Messages();
    if (texts.size() >= count || Clock::now() >= deadline) return texts;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace qw::test
