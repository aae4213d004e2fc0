#include "app/headless_console.h"

#include <fcntl.h>
#include <unistd.h>

namespace qw::app {

namespace {

// A stream on a copy of `fd`, then `fd` pointed at /dev/null. The stream is
// the one given when anything fails: the lines still get out.
FILE* TakeOver(int fd, FILE* given, size_t buffer, int& saved) {
  fflush(given);
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return given;
  FILE* stream = fdopen(copy, "w");
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (!stream || null < 0 || dup2(null, fd) < 0) {
    if (stream)
      fclose(stream);
    else
      close(copy);
    if (null >= 0) close(null);
    return given;
  }
  close(null);
  setvbuf(stream, nullptr, _IOFBF, buffer);
  saved = copy;
  return stream;
}

void GiveBack(FILE* stream, FILE* given, int fd, int saved) {
  if (stream == given) {
    fflush(given);
    return;
  }
  fflush(stream);
  dup2(saved, fd);
  fclose(stream);
}

}  // namespace

HeadlessConsole::HeadlessConsole() {
  // Output lines are written in large pieces; error lines one by one.
  m_out = TakeOver(STDOUT_FILENO, stdout, 1 << 16, m_savedOut);
  m_err = TakeOver(STDERR_FILENO, stderr, 1 << 14, m_savedErr);
}

HeadlessConsole::~HeadlessConsole() {
  GiveBack(m_out, stdout, STDOUT_FILENO, m_savedOut);
  GiveBack(m_err, stderr, STDERR_FILENO, m_savedErr);
}

void HeadlessConsole::Out(const std::string& line) {
  fwrite(line.data(), 1, line.size(), m_out);
  fputc('\n', m_out);
}

void HeadlessConsole::Flush() { fflush(m_out); }

void HeadlessConsole::Err(const std::string& line) {
  std::lock_guard lock(m_errMutex);
  fwrite(line.data(), 1, line.size(), m_err);
  fputc('\n', m_err);
  fflush(m_err);
}

}  // namespace qw::app
