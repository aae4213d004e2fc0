/*
 * Starts a program with posix_spawn, its standard output and error sent to files in a folder and
 * the test's environment merged with the given entries. Wait polls waitpid and kills the program
 * on timeout; Out, Err and WaitForLines read the files afresh on each call. m_pid is -1 once the
 * child is reaped or never started, and every method checks it before signalling or waiting.
 */
#include "support/program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace qw::test {

namespace {

// The part before the first '='; the whole entry when it has none.
std::string NameOf(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

}  // namespace

ProgramProcess::ProgramProcess(const std::string& program,
                               const std::vector<std::string>& args,
                               const std::string& folder,
                               const std::vector<std::string>& environment)
    : m_out(folder + "/stdout.txt"), m_err(folder + "/stderr.txt") {
  // argv[0] is the program itself; the pointers into `full` must stay valid until posix_spawn.
  std::vector<std::string> full = {program};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : full) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Given entries come first; an inherited entry is added only when no given entry has its name.
  // With {"HOME=/x"} and inherited HOME=/root and PATH=/bin, the result is HOME=/x, PATH=/bin.
  std::vector<std::string> env = environment;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = std::any_of(
        environment.begin(), environment.end(),
        [&](const std::string& own) { return NameOf(own) == NameOf(entry); });
    if (!replaced) env.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // posix_spawn does not search PATH, so `program` must be a path to the file.
  m_started = posix_spawn(&m_pid, program.c_str(), &actions, nullptr,
                          argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!m_started) m_pid = -1;
}

ProgramProcess::~ProgramProcess() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
}

void ProgramProcess::Signal(int signal) {
  if (m_pid > 0) kill(m_pid, signal);
}

// Polls every 10 ms. A program ended by SIGKILL (9) returns 128 + 9 = 137; -1 when the limit
// passes or the process was already reaped.
int ProgramProcess::Wait(std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (m_pid > 0 && std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  return -1;
}

std::string ProgramProcess::Out() const { return ReadFile(m_out); }
std::string ProgramProcess::Err() const { return ReadFile(m_err); }

// Counts '\n' on each read, so a last line without a line end is not counted.
bool ProgramProcess::WaitForLines(size_t count,
                                  std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    std::string out = Out();
    if (static_cast<size_t>(std::count(out.begin(), out.end(), '\n')) >= count)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace qw::test
