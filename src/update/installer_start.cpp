/*
 * Starts the installer as a detached process. StartInstaller first has MakeExecutable check the
 * file and add the owner's execute bit. It then uses posix_spawn to start the installer in a new
 * session, with default signal handling, standard input from /dev/null and only descriptors 0 to 2
 * kept.
 */
#include "update/installer_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errno_text.h"
#include "platform/unique_fd.h"

extern char** environ;

namespace qw::update {

namespace {

bool MakeExecutable(const std::string& path, std::string& error) {
  platform::UniqueFd file(
      open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  const int fd = file.get();
  if (fd < 0) {
    error = platform::ErrnoText("cannot open " + path, errno);
    return false;
  }
  struct stat st {};
  // Checking and changing the mode through one opened descriptor means the file checked is the
  // file changed.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok)
    error = path + " is not a regular file";
  else if ((st.st_mode & S_IXUSR) == 0 &&
           fchmod(fd, (st.st_mode & 07777) | S_IXUSR) != 0) {
    error = platform::ErrnoText("cannot make " + path + " executable", errno);
    ok = false;
  }
  return ok;
}

}  // namespace

bool StartInstaller(const std::string& installer, const std::string& folder,
                    std::string& error, pid_t* started) {
  if (!MakeExecutable(installer, error)) return false;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                   O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  // Without this reset, the child would inherit this process's blocked and ignored signals.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID |
                                            POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETSIGDEF);
  std::string program = installer;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  int result =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno.
  if (result != 0) {
    error = platform::ErrnoText("cannot start " + installer, result);
    return false;
  }
  if (started) *started = pid;
  return true;
}

}  // namespace qw::update
