#pragma once
// The headless run's standard output and error. The program's own lines go
// to the descriptors the run was started with; the descriptors 1 and 2
// themselves point at /dev/null meanwhile, so that nothing a library prints
// (a sound library without a sound card, for one) gets between them.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace qw::app {

class HeadlessConsole {
 public:
  HeadlessConsole();
  // Writes out what is held and gives the descriptors back.
  ~HeadlessConsole();
  HeadlessConsole(const HeadlessConsole&) = delete;
  HeadlessConsole& operator=(const HeadlessConsole&) = delete;

  // A line on standard output, held with others until Flush.
  void Out(const std::string& line);
  // Writes out the held output lines.
  void Flush();
  // A line on standard error, written at once and whole; any thread.
  void Err(const std::string& line);

 private:
  FILE* m_out = stdout;
  FILE* m_err = stderr;
  int m_savedOut = -1;
  int m_savedErr = -1;
  std::mutex m_errMutex;
};

}  // namespace qw::app
