/*
 * Checks the configuration settings: the values a first start gets, that a copy of
 * AdvancedSettings carries its fields, how CapacityFromEntry maps an entered capacity, and how the
 * report folder is chosen. FakeHome points HOME at a fresh temporary folder and removes
 * XDG_CONFIG_HOME for one test, and puts both back when it is destroyed. The report folder is read
 * off an AdvancedSettings right after construction. Each test therefore sets up the home, its
 * .config/user-dirs.dirs and any documents folder before it constructs the settings it checks.
 */
#include "config/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "config/report_naming.h"
#include "support/temp_dir.h"

namespace qw::config {
namespace {

using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

// Points HOME and XDG_CONFIG_HOME at a temporary home for one test.
class FakeHome {
 public:
  // The old values are taken in the initialisers, before the body changes them. m_dir is declared
  // first, so the temporary home already exists when HOME is pointed at it.
  FakeHome() : m_oldHome(Get("HOME")), m_oldConfig(Get("XDG_CONFIG_HOME")) {
    setenv("HOME", m_dir.path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
  }
  // Members are destroyed after this body, so both variables are put back before the temporary
  // home is removed.
  ~FakeHome() {
    Restore("HOME", m_oldHome);
    Restore("XDG_CONFIG_HOME", m_oldConfig);
  }
  const TempDir& dir() const { return m_dir; }

 private:
  // Keeps an unset variable apart from one set but empty, so Restore unsets a variable that was
  // absent instead of leaving it empty.
  static std::optional<std::string> Get(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void Restore(const char* name, const std::optional<std::string>& v) {
    if (v)
      setenv(name, v->c_str(), 1);
    else
      unsetenv(name);
  }
  TempDir m_dir;
  std::optional<std::string> m_oldHome, m_oldConfig;
};

TEST(Settings, FirstStartDefaults) {
  FakeHome home;
  Settings settings;
  EXPECT_EQ(settings.WatchDirs, "");
  // 15 sets the four Monitor page bits 0x1, 0x2, 0x4 and 0x8. 383 is 0x17F, the eight Events page
  // bits together, as the basic options tests show.
  EXPECT_EQ(settings.MonitorMask, 15u);
  EXPECT_EQ(settings.EventMask, 383u);
  const AdvancedSettings& a = settings.Advanced;
  EXPECT_EQ(a.RemoveDupFSChanges, 1);
  EXPECT_EQ(a.AuotCheckForUpdates, 1);
  EXPECT_EQ(a.StartMinimized, 0);
  EXPECT_EQ(a.ShowMainToolbar, 1);
  EXPECT_EQ(a.ProxyType, 0);
  EXPECT_EQ(a.ProxyPort, 80);
  EXPECT_EQ(a.ProxyServer, "");
  EXPECT_EQ(a.ProxyUserName, "");
  EXPECT_EQ(a.ProxyPassword, "");
  EXPECT_EQ(a.KeepReportFiles, 0);
  EXPECT_EQ(a.DefaultReportTitle, "Quellwatch Monitoring Report");
  EXPECT_EQ(a.KeppNumInMemory, 1000);
}

TEST(Settings, CopiesCarryEveryField) {
  FakeHome home;
  AdvancedSettings a;
  a.ProxyUserName = "u";
  a.ProxyPassword = "p";
  a.KeppNumInMemory = 5;
  a.RemoveDupFSChanges = 0;
  a.ReportFolder = "/elsewhere";
  AdvancedSettings copy = a;
  EXPECT_EQ(copy.ProxyUserName, "u");
  EXPECT_EQ(copy.ProxyPassword, "p");
  EXPECT_EQ(copy.KeppNumInMemory, 5);
  EXPECT_EQ(copy.RemoveDupFSChanges, 0);
  EXPECT_EQ(copy.ReportFolder, "/elsewhere");
}

// Any entry of zero or less stands for no limit and becomes the int32 maximum; a positive entry is
// kept as it is.
TEST(Settings, CapacityEnteredAsZeroOrLessMeansUnlimited) {
  EXPECT_EQ(CapacityFromEntry(0), 2147483647);
  EXPECT_EQ(CapacityFromEntry(-7), 2147483647);
  EXPECT_EQ(CapacityFromEntry(1), 1);
  EXPECT_EQ(CapacityFromEntry(500), 500);
}

TEST(ReportFolder, UnderTheDocumentsFolderOfTheUserDirs) {
  FakeHome home;
  fs::create_directories(home.dir() / ".config");
  fs::create_directories(home.dir() / "Dokumente");
  WriteFile(home.dir() / ".config/user-dirs.dirs",
            "# written by xdg-user-dirs-update\n"
            "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
            "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  AdvancedSettings a;
  // $HOME in XDG_DOCUMENTS_DIR is replaced by the home folder, and the report folder under the
  // existing documents folder is created as a directory.
  EXPECT_EQ(a.ReportFolder, home.dir() / "Dokumente/Quellwatch");
  EXPECT_TRUE(fs::is_directory(a.ReportFolder));
  AdvancedSettings again;  // an existing folder is fine
  EXPECT_EQ(again.ReportFolder, a.ReportFolder);
}

// A documents folder written "$HOME/" (how xdg-user-dirs marks a disabled
// one) or a home written with a trailing "/" still gives a folder that the
// chosen paths of saved reports are found in, so that pruning happens.
TEST(ReportFolder, IsKeptInItsNormalForm) {
  // Both values name the home folder itself once the trailing and doubled separators and the "."
  // part are dropped, so the report folder sits straight in the home.
  const char* documents[] = {"\"$HOME/\"", "\"$HOME//./\""};
  for (const char* value : documents) {
    FakeHome home;
    fs::create_directories(home.dir() / ".config");
    WriteFile(home.dir() / ".config/user-dirs.dirs",
              std::string("XDG_DOCUMENTS_DIR=") + value + "\n");
    AdvancedSettings a;
    EXPECT_EQ(a.ReportFolder, home.dir() / "Quellwatch") << value;
    EXPECT_TRUE(
        IsInReportFolder(home.dir() / "Quellwatch/r.rpt", a.ReportFolder));
  }
  FakeHome home;
  setenv("HOME", (home.dir().path() + "/").c_str(), 1);
  AdvancedSettings a;
  EXPECT_EQ(a.ReportFolder, home.dir() / "Quellwatch");
}

TEST(ReportFolder, FallsBackToDocumentsThenToANotCreatedFolder) {
  FakeHome home;
  // No user-dirs file and no ~/Documents: the fallback, not created.
  AdvancedSettings none;
  EXPECT_EQ(none.ReportFolder, home.dir() / "Quellwatch");
  EXPECT_FALSE(fs::exists(none.ReportFolder));
  // Once ~/Documents exists it is used, and the report folder inside it is created.
  fs::create_directories(home.dir() / "Documents");
  AdvancedSettings documents;
  EXPECT_EQ(documents.ReportFolder, home.dir() / "Documents/Quellwatch");
  EXPECT_TRUE(fs::is_directory(documents.ReportFolder));
}

}  // namespace
}  // namespace qw::config
