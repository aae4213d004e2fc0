// Where "Default.cfg" is read and written: the user's configuration folder,
// a starting file beside the program, and saves into folders that cannot
// take them.
#include "config/configuration_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "config/configuration_file.h"
#include "support/configuration_objects.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qw::config::DefaultConfigurationPaths;
using qw::test::ReadFile;
using qw::test::TempDir;
using qw::test::WriteFile;

// Sets or unsets an environment variable for the object's life.
class Variable {
 public:
  // Records the current value before changing it, so the destructor can restore exactly what was
  // there, including its absence. An empty optional unsets the variable instead of setting it to
  // an empty string.
  Variable(const char* name, std::optional<std::string> value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  // Puts back the state seen at construction. A variable that was unset before is unset again,
  // even if it was set in between.
  ~Variable() {
    if (m_old)
      setenv(m_name, m_old->c_str(), 1);
    else
      unsetenv(m_name);
  }

 private:
  // Keeps the caller's pointer without copying the name, so the name must outlive this object. The
  // string literals used here do.
  const char* m_name;
  std::optional<std::string> m_old;
};

// The objects a configuration file replaces; no passwords, so no key.
struct Config : qw::test::ConfigurationObjects {
  Config() : ConfigurationObjects("/nonexistent/secret.key") {}
};

// Masking with 07777 drops the file-type bits, so a directory made private compares equal to 0700.
// A path that stat cannot reach gives 0, which matches no expected mode.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(ConfigurationLocation, TheUsersFileElseTheOneBesideTheProgram) {
  TempDir dir;
  const std::string program = dir / "program", home = dir / "home",
                    xdg = dir / "xdg";
  fs::create_directories(program);
  fs::create_directories(home);
  const std::string beside = program + "/Default.cfg";
  const std::string inXdg = xdg + "/quellwatch/Default.cfg";
  const std::string inHome = home + "/.config/quellwatch/Default.cfg";

  // kNothing leaves the user's location empty, kFile puts a configuration there, and kFolder puts
  // a directory where the file would be. kFolderIsAFile puts a plain file where the program's own
  // folder would be.
  enum What { kNothing, kFile, kFolder, kFolderIsAFile };
  struct Case {
    const char* name;
    std::optional<std::string> xdgVariable;
    What user;
    bool besideExists;
    std::string read, write;
  };
  // Each row gives the variable's value, what sits at the user's location, whether the file beside
  // the program exists, and the expected read and write paths. For example, "starting file" reads
  // beside the program but still writes under XDG_CONFIG_HOME. "relative XDG_CONFIG_HOME" shows
  // that a value not starting at the root falls back to HOME.
  const Case cases[] = {
      {"first start", xdg, kNothing, false, inXdg, inXdg},
      {"no XDG_CONFIG_HOME", std::nullopt, kNothing, false, inHome, inHome},
      {"relative XDG_CONFIG_HOME", "xdg", kNothing, false, inHome, inHome},
      {"empty XDG_CONFIG_HOME", "", kNothing, false, inHome, inHome},
      {"starting file", xdg, kNothing, true, beside, inXdg},
      {"own file first", xdg, kFile, true, inXdg, inXdg},
      {"own unreadable entry is not passed over", xdg, kFolder, true, inXdg,
       inXdg},
      {"no own folder", xdg, kFolderIsAFile, true, beside, inXdg},
  };
  // HOME points into the temporary folder for the whole test, so the fallback never reaches the
  // real user's folder.
  Variable homeVariable("HOME", home);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears every location an earlier case filled, so each case sees only what its own row makes.
    fs::remove_all(xdg);
    fs::remove_all(home + "/.config");
    fs::remove(beside);
    Variable xdgVariable("XDG_CONFIG_HOME", c.xdgVariable);
    // The user's location is taken from the expected write path, so for rows without a usable
    // XDG_CONFIG_HOME it lies under HOME.
    const std::string own = c.write;
    if (c.user == kFile) WriteFile(own, "<Document/>");
    if (c.user != kNothing) fs::create_directories(fs::path(own).parent_path());
    if (c.user == kFile) WriteFile(own, "<Document/>");
    if (c.user == kFolder) fs::create_directories(own);
    // The program's folder is replaced by a plain file, so the user's location cannot hold
    // Default.cfg. The read falls back beside the program while the write path stays the same.
    if (c.user == kFolderIsAFile) {
      fs::remove_all(fs::path(own).parent_path());
      WriteFile(fs::path(own).parent_path(), "");
    }
    if (c.besideExists) WriteFile(beside, "<Document/>");
    const auto files = DefaultConfigurationPaths(program);
    EXPECT_EQ(files.read, c.read);
    EXPECT_EQ(files.write, c.write);
  }
}

TEST(ConfigurationLocation,
     SavingMakesAPrivateFolderAndNeverTouchesTheProgram) {
  TempDir dir;
  const std::string program = dir / "program", xdg = dir / "new/xdg";
  fs::create_directories(program);
  WriteFile(program + "/Default.cfg",
            "<Document><WatchDirs Value=\"/from/program\"/></Document>");
  Variable xdgVariable("XDG_CONFIG_HOME", xdg);

  // Loads the starting file beside the program, changes one setting and saves. The save takes no
  // path and lands under XDG_CONFIG_HOME, whose parent "new" does not exist yet.
  Config first;
  const auto start = DefaultConfigurationPaths(program);
  ASSERT_TRUE(qw::config::LoadConfiguration(start.read, first.target));
  EXPECT_EQ(first.settings.WatchDirs, "/from/program");
  first.settings.WatchDirs = "/mine";
  ASSERT_TRUE(qw::config::SaveWorkingConfiguration(first.target));
  EXPECT_TRUE(first.LogTexts().empty());

  // Every folder made on the way is private; the program's file is as it
  // was, and the next start reads the user's own.
  EXPECT_EQ(ModeOf(dir / "new"), 0700u);
  EXPECT_EQ(ModeOf(xdg), 0700u);
  EXPECT_EQ(ModeOf(xdg + "/quellwatch"), 0700u);
  EXPECT_EQ(ReadFile(program + "/Default.cfg"),
            "<Document><WatchDirs Value=\"/from/program\"/></Document>");
  Config next;
  const auto again = DefaultConfigurationPaths(program);
  EXPECT_EQ(again.read, xdg + "/quellwatch/Default.cfg");
  ASSERT_TRUE(qw::config::LoadConfiguration(again.read, next.target));
  EXPECT_EQ(next.settings.WatchDirs, "/mine");

  // A folder that is already there keeps its mode.
  fs::remove_all(xdg + "/quellwatch");
  fs::create_directory(xdg + "/quellwatch");
  // The folder is first made under the process umask and then set to 0750 explicitly, so the check
  // after saving shows that an existing folder's mode is left alone.
  chmod((xdg + "/quellwatch").c_str(), 0750);
  ASSERT_TRUE(qw::config::SaveWorkingConfiguration(next.target));
  EXPECT_EQ(ModeOf(xdg + "/quellwatch"), 0750u);
}

// Runs `save` as the account "nobody" when the test runs as root (root may
// write anywhere), else as it is; answers the log lines it left.
std::vector<std::string> SaveAsUnprivileged() {
  // Without root, the folder's permissions already stop this process, so it saves in place and
  // expects failure.
  if (geteuid() != 0) {
    Config c;
    EXPECT_FALSE(qw::config::SaveWorkingConfiguration(c.target));
    return c.LogTexts();
  }
  int channel[2];
  if (pipe(channel) != 0) return {"pipe failed"};
  // The child drops its group before its user id, since after setuid it may no longer change
  // groups. It then saves and sends its log lines through the pipe. Exit 3 or 4 marks a step that
  // failed, and the parent's status check catches them.
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    Config c;
    bool saved = qw::config::SaveWorkingConfiguration(c.target);
    std::string text;
    for (const auto& line : c.LogTexts()) text += line + "\n";
    if (write(channel[1], text.data(), text.size()) < 0) _exit(4);
    // Inverted on purpose: exit 0 means the save failed, which is the expected outcome.
    _exit(saved ? 1 : 0);
  }
  close(channel[1]);
  std::string text;
  char buffer[512];
  // Reads until end of file, which comes once the child exits. The parent closed its own write end
  // above; otherwise read would never see end of file.
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::vector<std::string> lines;
  // Each line the child sent ends in a newline, so splitting on it loses nothing. Empty text gives
  // no lines.
  for (size_t start = 0, end;
       (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

TEST(ConfigurationLocation, AFolderThatCannotTakeTheFileIsReported) {
  TempDir dir;
  // Open to every account, so that the unprivileged one finds its way.
  chmod(dir.path().c_str(), 0755);
  const std::string xdg = dir / "xdg";
  Variable xdgVariable("XDG_CONFIG_HOME", xdg);

  struct Case {
    const char* name;
    std::function<void()> make;
    const char* reason;
    std::string intact;  // a file or folder that must be as it was
  };
  // Each case blocks the save at one level of the path: the configuration folder, the program's
  // folder, or the file itself. "reason" is the system error text expected in the log line.
  const Case cases[] = {
      {"configuration folder is a file", [&] { WriteFile(xdg, "keep"); },
       "Not a directory", xdg},
      {"program's folder is a file",
       [&] {
         fs::create_directories(xdg);
         WriteFile(xdg + "/quellwatch", "keep");
       },
       "Not a directory", xdg + "/quellwatch"},
      {"Default.cfg is a folder",
       [&] {
         fs::create_directories(xdg + "/quellwatch/Default.cfg");
         WriteFile(xdg + "/quellwatch/Default.cfg/keep", "keep");
       },
       "Is a directory", xdg + "/quellwatch/Default.cfg/keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(xdg);
    c.make();
    Config config;
    config.settings.WatchDirs = "/new";
    EXPECT_FALSE(qw::config::SaveWorkingConfiguration(config.target));
    ASSERT_EQ(config.LogTexts().size(), 1u);
    const std::string line = config.LogTexts()[0];
    // rfind at position 0 checks that the line starts with the not-saved message.
    EXPECT_EQ(line.rfind(qw::config::kConfigurationNotSaved, 0), 0u) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    EXPECT_EQ(ReadFile(c.intact), "keep");
    // A start over it: one clear line and the defaults.
    Config start;
    // No file exists beside the missing program folder, so the blocked user path is what gets
    // read. It must fail with exactly one line and leave the defaults.
    EXPECT_FALSE(qw::config::LoadConfiguration(
        DefaultConfigurationPaths(dir / "program").read, start.target));
    EXPECT_EQ(start.settings.WatchDirs, "");
    EXPECT_EQ(start.LogTexts(),
              std::vector<std::string>{qw::config::kConfigurationUnreadable});
  }

  // A configuration folder its user may not write.
  fs::remove_all(xdg);
  fs::create_directory(xdg);
  // 0555 lets every account enter the folder but not create entries in it. Root ignores this,
  // which is why the save runs through SaveAsUnprivileged.
  chmod(xdg.c_str(), 0555);
  const std::vector<std::string> lines = SaveAsUnprivileged();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind(qw::config::kConfigurationNotSaved, 0), 0u);
  EXPECT_NE(lines[0].find(xdg + "/quellwatch: Permission denied"),
            std::string::npos)
      << lines[0];
  // The failed save must leave no partial folder behind.
  EXPECT_FALSE(fs::exists(xdg + "/quellwatch"));
}

}  // namespace
