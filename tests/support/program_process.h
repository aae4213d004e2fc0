#pragma once
// The built program run as a user would run it, with its standard output and
// error in files.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace qw::test {

class ProgramProcess {
 public:
  // Starts `program` with `args`; standard output and error go to files in
  // `folder`. `environment` entries ("NAME=value") replace or add to the
  // test's own environment.
  ProgramProcess(const std::string& program,
                 const std::vector<std::string>& args,
                 const std::string& folder,
                 const std::vector<std::string>& environment = {});
  // Kills the program if it still runs.
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  bool Started() const { return m_started; }
  pid_t Pid() const { return m_pid; }
  void Signal(int signal);
  // The exit code (128 + signal for a killed program), or -1 when it did
  // not end within the limit (it is then killed).
  int Wait(std::chrono::milliseconds limit = std::chrono::seconds(10));
  std::string Out() const;
  std::string Err() const;
  // Waits until standard output holds `count` lines.
  bool WaitForLines(size_t count,
                    std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  std::string m_out, m_err;
  pid_t m_pid = -1;
  bool m_started = false;
};

}  // namespace qw::test
