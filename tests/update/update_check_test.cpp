// The whole update check against a real HTTP server: what the user is asked
// and shown, in which order, what is logged, and whether the installer runs.
#include "update/update_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "support/temp_dir.h"
#include "update/console_update_ui.h"
#include "update/site_address.h"
#include "update/update_peers.h"
#include "update/zip_writer.h"

namespace qw::update {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;
using test::ZipWriter;

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Everything below `folder`, hidden entries included: each file with its
// content, each folder with a trailing "/", each link with its target.
std::map<std::string, std::string> Listing(const std::string& folder) {
  std::map<std::string, std::string> entries;
  // Folders get a trailing '/' and links a "-> " value, so two listings are equal only when names,
  // kinds and contents all match.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_symlink())
      entries[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      entries[name + "/"] = "";
    else
      entries[name] = ReadFile(entry.path());
  }
  return entries;
}

// The "?" after the switch covers values outside the enum's named ones.
std::string IconName(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::None:
      return "none";
    case MessageIcon::Error:
      return "error";
    case MessageIcon::Warning:
      return "warning";
    case MessageIcon::Information:
      return "information";
    case MessageIcon::Question:
      return "question";
  }
  return "?";
}

// Records every call and answers questions from a list (No when it runs
// out).
class RecordingUi : public IUpdateUi {
 public:
  // monitoring is what IsMonitoring reports. StopMonitoring clears it, so a test can see whether
  // the check stopped monitoring.
  bool monitoring = false;
  // Answers are used front first, one per question of either kind.
  std::deque<bool> answers;
  // Every UI call in order, formatted as its kind, then the icon name, then the text; tests
  // compare it with the expected sequences.
  std::vector<std::string> events;

  bool IsMonitoring() override { return monitoring; }
  void StopMonitoring() override {
    monitoring = false;
    events.push_back("stop monitoring");
  }
  void ShowMessage(const std::string& text, MessageIcon icon) override {
    events.push_back("message " + IconName(icon) + ": " + text);
  }
  bool AskYesNo(const std::string& text, MessageIcon icon) override {
    events.push_back("yes/no " + IconName(icon) + ": " + text);
    return Answer();
  }
  bool AskOkCancel(const std::string& text, MessageIcon icon) override {
    events.push_back("ok/cancel " + IconName(icon) + ": " + text);
    return Answer();
  }
  void HideWindow() override { events.push_back("hide window"); }
  void RestoreWindow() override { events.push_back("restore window"); }
  void ExitProgram() override { events.push_back("exit"); }

 private:
  bool Answer() {
    if (answers.empty()) return false;
    bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// The expected events below use the exact texts the check shows, in RecordingUi's format.
const std::string kStopAsked =
    "yes/no question: Quellwatch is running, Stop it?";
const std::string kUpgradeFailed =
    "message error: Quellwatch upgrade failed! Please check the network "
    "connection and proxy server settings!";
const std::string kOffer =
    "yes/no question: New vesion of Quellwatch has been detected! Do you want "
    "to upgrade?";
// The last question carries no icon, unlike the others.
const std::string kLastQuestion =
    "ok/cancel none: Quellwatch is upgrading... Please close all Quellwatch "
    "applications, and press 'OK' when ready.";

// An installer that records that it ran: its working folder, whether it
// leads its own session and where its standard input comes from.
const std::string kInstallerScript =
    "#!/bin/sh\n"
    "sid=$(cut -d' ' -f6 /proc/$$/stat)\n"
    "{ pwd; [ \"$sid\" = \"$$\" ] && echo own-session; readlink /proc/$$/fd/0; "
    "} > installer-ran.tmp\n"
    "mv installer-ran.tmp installer-ran\n";

// Each test serves files from www through a real HTTP server, points the site variable at it and
// the publisher key variable at a fresh key pair, and runs the check on the program folder with
// direct connections (ProxyType 1).
class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_dir / "www/download");
    fs::create_directory(m_dir / "program");
    m_server =
        std::make_unique<test::HttpServer>(m_dir / "www", m_dir / "http.log");
    ASSERT_TRUE(m_server->ok());
    // The site and key settings are held by unique_ptr so a test can drop them; the no-site test
    // calls m_site.reset().
    m_site = std::make_unique<ScopedEnv>(kSiteVariable, m_server->Base());
    m_key = std::make_unique<ScopedEnv>("QUELLWATCH_PUBLISHER_KEY",
                                        m_keys.PublicHex());
    m_options.programFolder = Program();
    m_settings.ProxyType = 1;
  }

  std::string Program() const { return m_dir / "program"; }
  void ServeVersion(const std::string& content) {
    WriteFile(m_dir / "www/download/version.xml", content);
  }
  void ServeNewVersion() { ServeVersion("[Quellwatch]\nVersion=1.2.0.0\n"); }
  // The archive with an installer signed for 1.2.0.0 (or with a signature
  // that belongs to other content) and other files beside it.
  void ServeArchive(bool goodSignature = true,
                    const std::string& installerName = "setup.exe") {
    ZipWriter zip(m_dir / "www/download/setup.zip");
    zip.Add("readme.txt", "new version")
        .Add("plugins/platforms/libqxcb.so", "plugin")
        .Add(installerName, kInstallerScript)
        .Add(installerName + ".sig",
             m_keys.SignInstaller(
                 goodSignature ? kInstallerScript : kInstallerScript + " ",
                 "1.2.0.0"));
    ASSERT_TRUE(zip.Close());
  }
  // Each call runs the whole check with the recording UI, the current settings, log and options.
  UpdateOutcome Check() {
    return CheckForUpdates(m_ui, m_settings, m_log, m_options);
  }
  std::vector<std::string> Logged() const {
    std::vector<std::string> texts;
    for (const auto& entry : m_log.Entries()) texts.push_back(entry.text);
    return texts;
  }
  // The installer runs on its own and may finish after Check returns, hence the wait. The script
  // writes a .tmp file and renames it, so once the name exists its contents are complete.
  bool InstallerRan() {
    return test::WaitFor([&] { return Exists(Program() + "/installer-ran"); });
  }

  TempDir m_dir;
  std::unique_ptr<test::HttpServer> m_server;
  test::TestKeyPair m_keys;
  std::unique_ptr<ScopedEnv> m_site;
  std::unique_ptr<ScopedEnv> m_key;
  // http_proxy stays unset for the fixture's life so direct connections are not diverted.
  ScopedEnv m_httpProxy{"http_proxy", std::nullopt};
  config::AdvancedSettings m_settings;
  engine::CMessageLog m_log;
  UpdateCheckOptions m_options;
  RecordingUi m_ui;
};

TEST_F(UpdateCheckTest, NewerVersionInstallsAndEndsTheProgram) {
  ServeNewVersion();
  ServeArchive();
  m_ui.monitoring = true;
  // Three yeses: one to stop monitoring, one to take the upgrade, and OK at the last question.
  m_ui.answers = {true, true, true};
  WriteFile(Program() + "/Default.cfg", "<Quellwatch/>\n");
  auto expected = Listing(Program());

  EXPECT_EQ(Check(), UpdateOutcome::InstallerStarted);
  // Monitoring is stopped before the offer, and the window is hidden before the last question;
  // exit comes last.
  EXPECT_EQ(m_ui.events,
            (std::vector<std::string>{kStopAsked, "stop monitoring", kOffer,
                                      "hide window", kLastQuestion, "exit"}));
  // A successful upgrade writes nothing to the log.
  EXPECT_TRUE(Logged().empty());
  ASSERT_TRUE(InstallerRan());
  // The installer's record holds the canonical program folder as its working folder, the
  // own-session mark, and /dev/null as its standard input.
  EXPECT_EQ(ReadFile(Program() + "/installer-ran"),
            fs::canonical(Program()).string() + "\nown-session\n/dev/null\n");
  // Only the installer came out of the archive, executable for its owner;
  // the version file, the archive and the private folder are gone.
  struct stat st {};
  ASSERT_EQ(stat((Program() + "/setup.exe").c_str(), &st), 0);
  // The installer must be executable for its owner.
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  // The expected listing gains only the installer and its marker. Anything else left behind, such
  // as readme.txt or the plugin from the archive, would fail the comparison.
  expected["setup.exe"] = kInstallerScript;
  expected["installer-ran"] = ReadFile(Program() + "/installer-ran");
  EXPECT_EQ(Listing(Program()), expected);
  std::string requests = m_server->Log();
  EXPECT_NE(requests.find("\"GET /download/version.xml HTTP/1.0\" 200"),
            std::string::npos)
      << requests;
  EXPECT_NE(requests.find("\"GET /download/setup.zip HTTP/1.0\" 200"),
            std::string::npos)
      << requests;
}

TEST_F(UpdateCheckTest, MonitoringKeptWhenTheUserSaysNo) {
  ServeNewVersion();
  m_ui.monitoring = true;
  // The user says no to stopping, so the check ends there: monitoring stays on and the server sees
  // no GET at all.
  m_ui.answers = {false};
  EXPECT_EQ(Check(), UpdateOutcome::NotStopped);
  EXPECT_EQ(m_ui.events, std::vector<std::string>{kStopAsked});
  EXPECT_TRUE(m_ui.monitoring);
  EXPECT_EQ(m_server->Log().find("GET"), std::string::npos);
}

struct VersionCase {
  const char* label;
  std::string content;
  std::string running;
  bool offered;
};

TEST_F(UpdateCheckTest, OnlyATextuallyGreaterVersionIsOffered) {
  const VersionCase cases[] = {
      {"newer", "[Quellwatch]\nVersion=1.2.0.0\n", "1.1.0.0", true},
      {"same", "[Quellwatch]\nVersion=1.1.0.0\n", "1.1.0.0", false},
      {"older", "[Quellwatch]\nVersion=1.0.9.9\n", "1.1.0.0", false},
      {"1.10 after 1.1 as text", "[Quellwatch]\nVersion=1.10.0.0\n", "1.1.0.0",
       true},
      {"1.10 before 1.9 as text", "[Quellwatch]\nVersion=1.10.0.0\n", "1.9.0.0",
       false},
      {"no section: 0.0.0.0", "[Other]\nVersion=9.0.0.0\n", "1.1.0.0", false},
      {"binary garbage", std::string("\x7f\x45\x4c\x46\x02\x01\x00\xff", 8),
       "1.1.0.0", false},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.label);
    ServeVersion(c.content);
    m_ui.events.clear();
    // One No per case answers the offer when there is one, so offered cases end Declined.
    m_ui.answers = {false};
    m_options.runningVersion = c.running;
    EXPECT_EQ(Check(),
              c.offered ? UpdateOutcome::Declined : UpdateOutcome::UpToDate);
    EXPECT_EQ(m_ui.events, c.offered ? std::vector<std::string>{kOffer}
                                     : std::vector<std::string>{});
    // The downloaded version file is never left in the program folder.
    EXPECT_FALSE(Exists(Program() + "/version.xml"));
  }
  // Declining fetches nothing more.
  EXPECT_EQ(m_server->Log().find("setup.zip"), std::string::npos);
  EXPECT_TRUE(Logged().empty());
}

TEST_F(UpdateCheckTest, VersionFileThatCannotBeFetchedShowsTheFailure) {
  // Not on the server.
  EXPECT_EQ(Check(), UpdateOutcome::VersionFetchFailed);
  EXPECT_EQ(m_ui.events, std::vector<std::string>{kUpgradeFailed});

  // Too large for a version file.
  ServeVersion("[Quellwatch]\nVersion=1.2.0.0\n" + std::string(10 << 20, ';'));
  m_ui.events.clear();
  // The oversized version file fails the same way as a missing one.
  EXPECT_EQ(Check(), UpdateOutcome::VersionFetchFailed);
  EXPECT_EQ(m_ui.events, std::vector<std::string>{kUpgradeFailed});

  // No server at all; monitoring was stopped on the way and stays stopped.
  ServeNewVersion();
  // This overrides the fixture's site with a port where nothing listens, until the end of the
  // test.
  ScopedEnv site(kSiteVariable,
                 "http://127.0.0.1:" + std::to_string(test::FreePort()));
  m_ui.events.clear();
  m_ui.monitoring = true;
  m_ui.answers = {true};
  EXPECT_EQ(Check(), UpdateOutcome::VersionFetchFailed);
  EXPECT_EQ(m_ui.events, (std::vector<std::string>{
                             kStopAsked, "stop monitoring", kUpgradeFailed}));
  // Failed version fetches show a box but write nothing to the log.
  EXPECT_TRUE(Logged().empty());
}

TEST_F(UpdateCheckTest, MissingArchiveIsLoggedAndLeavesNothing) {
  ServeNewVersion();
  const auto before = Listing(Program());
  m_ui.answers = {true};
  // An archive failure is logged rather than shown, so the offer stays the only event.
  EXPECT_EQ(Check(), UpdateOutcome::ArchiveFetchFailed);
  EXPECT_EQ(m_ui.events, std::vector<std::string>{kOffer});
  EXPECT_EQ(Logged(), std::vector<std::string>{
                          "CheckforUpdates:Setup.Zip download has failed!"});
  // Nothing from the failed download stays in the program folder.
  EXPECT_EQ(Listing(Program()), before);
}

TEST_F(UpdateCheckTest, WrongSignatureStartsNothing) {
  ServeNewVersion();
  ServeArchive(false);
  const auto before = Listing(Program());
  // Two yeses are given, but only the offer is asked: the signature check ends the run before the
  // last question.
  m_ui.answers = {true, true};
  EXPECT_EQ(Check(), UpdateOutcome::SignatureFailed);
  EXPECT_EQ(m_ui.events, std::vector<std::string>{kOffer});
  ASSERT_EQ(Logged().size(), 1u);
  // rfind with position 0 is a starts-with test on the single logged line.
  EXPECT_EQ(Logged()[0].rfind(
                "CheckforUpdates:Setup.exe signature check has failed", 0),
            0u)
      << Logged()[0];
  EXPECT_NE(Logged()[0].find("does not verify"), std::string::npos);
  // Neither the archive nor anything in it stays.
  usleep(200 * 1000);
  EXPECT_EQ(Listing(Program()), before);
}

TEST_F(UpdateCheckTest, MalformedPublisherKeyStartsNothing) {
  ServeNewVersion();
  ServeArchive();
  // not-a-key replaces the fixture's valid key, and the logged line must name the variable.
  ScopedEnv key("QUELLWATCH_PUBLISHER_KEY", "not-a-key");
  m_ui.answers = {true, true};
  EXPECT_EQ(Check(), UpdateOutcome::SignatureFailed);
  ASSERT_EQ(Logged().size(), 1u);
  EXPECT_NE(Logged()[0].find("QUELLWATCH_PUBLISHER_KEY"), std::string::npos)
      << Logged()[0];
  usleep(200 * 1000);
  EXPECT_FALSE(Exists(Program() + "/installer-ran"));
}

TEST_F(UpdateCheckTest, OnlyATopLevelInstallerCounts) {
  ServeNewVersion();
  // Here the installer sits in bin/, not at the top of the archive.
  ServeArchive(true, "bin/setup.exe");
  // An installer left from an earlier update, even a signed one, is not
  // started either.
  WriteFile(Program() + "/setup.exe", kInstallerScript);
  // A signed setup.exe already in the program folder must not be taken for the new one.
  WriteFile(Program() + "/setup.exe.sig",
            m_keys.SignInstaller(kInstallerScript, "1.2.0.0"));
  const auto before = Listing(Program());
  m_ui.answers = {true, true};
  EXPECT_EQ(Check(), UpdateOutcome::SignatureFailed);
  ASSERT_EQ(Logged().size(), 1u);
  EXPECT_NE(Logged()[0].find("setup.exe"), std::string::npos);
  usleep(200 * 1000);
  // The program folder must match its earlier listing.
  EXPECT_EQ(Listing(Program()), before);
}

TEST_F(UpdateCheckTest, ArchiveReachingOutsideIsNotUnpacked) {
  ServeNewVersion();
  {
    ZipWriter zip(m_dir / "www/download/setup.zip");
    // The backslash name must be refused like "../", and the log line must quote it exactly as
    // written.
    zip.Add("setup.exe", kInstallerScript)
        .Add("setup.exe.sig", m_keys.SignInstaller(kInstallerScript, "1.2.0.0"))
        .Add("..\\outside.exe", "evil");
    ASSERT_TRUE(zip.Close());
  }
  const auto before = Listing(Program());
  m_ui.answers = {true, true};
  EXPECT_EQ(Check(), UpdateOutcome::UnpackFailed);
  EXPECT_EQ(m_ui.events, std::vector<std::string>{kOffer});
  EXPECT_FALSE(Exists(m_dir / "outside.exe"));
  // Refusing the whole archive means even setup.exe and its valid signature are not written.
  EXPECT_EQ(Listing(Program()), before);
  ASSERT_EQ(Logged().size(), 1u);
  EXPECT_NE(Logged()[0].find("..\\outside.exe"), std::string::npos);
}

// A configuration whose command action would run as the program's account
// at the next start.
const std::string kPlantedConfig =
    "<?xml version=\"1.0\"?><Quellwatch><Actions><Action><Name>x</Name>"
    "<Type>Command</Type><Command>touch /tmp/planted</Command></Action>"
    "</Actions></Quellwatch>\n";

struct PlantedCase {
  const char* label;
  // Adds the entries after the planted ones.
  std::function<void(ZipWriter&)> rest;
  UpdateOutcome outcome;
  const char* why;  // part of the one logged line
};

// Each archive first carries a configuration with a command action, a plugin folder, a hidden
// file, and then entries that make the update fail. The program folder must match its earlier
// listing, so nothing planted may stay, even where the unpack itself succeeded and only the
// signature check failed.
TEST_F(UpdateCheckTest, RefusedArchivePlantsNothing) {
  ServeNewVersion();
  WriteFile(Program() + "/Default.cfg", "<Quellwatch/>\n");
  WriteFile(Program() + "/.keep", "");
  // One genuine signature of the real script is reused across cases, so any failure comes from
  // what sits beside it.
  const std::string genuine = m_keys.SignInstaller(kInstallerScript, "1.2.0.0");
  const PlantedCase cases[] = {
      {"tampered installer under the genuine signature",
       [&](ZipWriter& z) {
         z.Add("setup.exe", kInstallerScript + "touch tampered\n")
             .Add("setup.exe.sig", genuine);
       },
       UpdateOutcome::SignatureFailed, "does not verify"},
      {"no installer", [&](ZipWriter& z) { z.Add("setup.exe.sig", genuine); },
       UpdateOutcome::SignatureFailed, "setup.exe"},
      {"installer as a folder",
       [&](ZipWriter& z) {
         z.Add("setup.exe/", "").Add("setup.exe.sig", genuine);
       },
       UpdateOutcome::SignatureFailed, "not a regular file"},
      {"damaged entry after the planted ones",
       [&](ZipWriter& z) {
         // 100 bytes are declared for 1 MiB of data, so the checksum fails while unpacking, after
         // the planted entries have already been reached.
         z.AddClaiming("setup.exe", std::string(1 << 20, 'q'), 100)
             .Add("setup.exe.sig", genuine);
       },
       UpdateOutcome::UnpackFailed, "checksum"},
  };
  // Listed after Default.cfg and .keep are written, so both must keep their old contents.
  const auto before = Listing(Program());
  for (const PlantedCase& c : cases) {
    SCOPED_TRACE(c.label);
    {
      ZipWriter zip(m_dir / "www/download/setup.zip");
      zip.Add("Default.cfg", kPlantedConfig)
          .Add("plugins/", "")
          .Add("plugins/platforms/libqxcb.so",
               "\x7f"
               "ELF planted")
          .Add(".profile", "planted");
      c.rest(zip);
      ASSERT_TRUE(zip.Close());
    }
    m_ui.events.clear();
    // Events and log are cleared per case, so each case expects exactly one event and one logged
    // line.
    m_log.Clear();
    m_ui.answers = {true, true};
    EXPECT_EQ(Check(), c.outcome);
    EXPECT_EQ(m_ui.events, std::vector<std::string>{kOffer});
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_NE(Logged()[0].find(c.why), std::string::npos) << Logged()[0];
    EXPECT_EQ(Listing(Program()), before);
  }
  // Nothing ran either.
  usleep(200 * 1000);
  EXPECT_EQ(Listing(Program()), before);
}

TEST_F(UpdateCheckTest, OlderSignedInstallerServedAsNewIsRefused) {
  // Genuinely signed, but for 1.0.0.0, while the site announces 1.2.0.0.
  ServeNewVersion();
  const auto before = Listing(Program());
  {
    ZipWriter zip(m_dir / "www/download/setup.zip");
    zip.Add("setup.exe", kInstallerScript)
        .Add("setup.exe.sig",
             m_keys.SignInstaller(kInstallerScript, "1.0.0.0"));
    ASSERT_TRUE(zip.Close());
  }
  m_ui.answers = {true, true};
  EXPECT_EQ(Check(), UpdateOutcome::SignatureFailed);
  EXPECT_EQ(m_ui.events, std::vector<std::string>{kOffer});
  ASSERT_EQ(Logged().size(), 1u);
  EXPECT_NE(Logged()[0].find("does not verify"), std::string::npos)
      << Logged()[0];
  usleep(200 * 1000);
  EXPECT_EQ(Listing(Program()), before);
}

TEST_F(UpdateCheckTest, CancelAtTheLastQuestionStartsNothing) {
  ServeNewVersion();
  ServeArchive();
  const auto before = Listing(Program());
  // Yes to the offer and Cancel at the last question: the window comes back and nothing is
  // started.
  m_ui.answers = {true, false};
  EXPECT_EQ(Check(), UpdateOutcome::InstallCancelled);
  EXPECT_EQ(m_ui.events,
            (std::vector<std::string>{kOffer, "hide window", kLastQuestion,
                                      "restore window"}));
  // Not even the verified installer is moved in.
  usleep(200 * 1000);
  EXPECT_EQ(Listing(Program()), before);
}

TEST_F(UpdateCheckTest, ThroughTheManualProxy) {
  test::TinyProxy proxy(m_dir.path(), "qwuser", "s3cret");
  ASSERT_TRUE(proxy.ok());
  ServeVersion("[Quellwatch]\nVersion=1.1.0.0\n");
  // The manual proxy with correct credentials.
  m_settings.ProxyType = 2;
  m_settings.ProxyServer = "127.0.0.1";
  m_settings.ProxyPort = proxy.port();
  m_settings.ProxyUserName = "qwuser";
  m_settings.ProxyPassword = "s3cret";
  EXPECT_EQ(Check(), UpdateOutcome::UpToDate);
  EXPECT_TRUE(m_ui.events.empty());
  EXPECT_TRUE(test::WaitFor([&] {
    return proxy.Log().find("GET " + m_server->Base() +
                            "/download/version.xml") != std::string::npos;
  }));

  // With a wrong password the proxy refuses, and this shows up as a failed version fetch.
  m_settings.ProxyPassword = "wrong";
  EXPECT_EQ(Check(), UpdateOutcome::VersionFetchFailed);
  EXPECT_EQ(m_ui.events, std::vector<std::string>{kUpgradeFailed});
}

TEST_F(UpdateCheckTest, CommandLineFace) {
  config::Settings settings;
  settings.Advanced.ProxyType = 1;
  struct Run {
    int code;
    std::string out, err;
  };
  // Each run captures the exit code, standard output and standard error. yes false answers No to
  // the offer, and yes true answers Yes and OK.
  auto run = [&](bool yes) {
    std::ostringstream out, err;
    int code = RunUpdateCheckFromCommandLine(yes, settings, m_log, out, err,
                                             m_options);
    return Run{code, out.str(), err.str()};
  };

  ServeVersion("[Quellwatch]\nVersion=1.1.0.0\n");
  Run upToDate = run(false);
  // Exit codes seen here: 0 for up to date or installed, 2 for declined, 1 for failures.
  EXPECT_EQ(upToDate.code, 0);
  EXPECT_EQ(upToDate.out, "Quellwatch 1.1.0.0 is up to date.\n");

  ServeNewVersion();
  ServeArchive();
  Run declined = run(false);
  EXPECT_EQ(declined.code, 2);
  EXPECT_EQ(declined.out,
            "New vesion of Quellwatch has been detected! Do you want to "
            "upgrade? [Yes/No] No\n");
  // Declining fetches no archive into the program folder.
  EXPECT_FALSE(Exists(Program() + "/setup.zip"));

  Run installed = run(true);
  EXPECT_EQ(installed.code, 0) << installed.err;
  EXPECT_NE(installed.out.find("press 'OK' when ready. [OK/Cancel] OK\n"),
            std::string::npos)
      << installed.out;
  EXPECT_TRUE(InstallerRan());

  fs::remove(m_dir / "www/download/setup.zip");
  Run failed = run(true);
  EXPECT_EQ(failed.code, 1);
  // A logged failure reaches err as "Error", a tab, then the log text.
  EXPECT_EQ(failed.err,
            "Error\tCheckforUpdates:Setup.Zip download has failed!\n");

  fs::remove(m_dir / "www/download/version.xml");
  // Without a version file, the message from the dialogs goes to err on its own line.
  Run unreachable = run(true);
  EXPECT_EQ(unreachable.code, 1);
  EXPECT_EQ(unreachable.err,
            "Quellwatch upgrade failed! Please check the network connection "
            "and proxy server settings!\n");
}

TEST_F(UpdateCheckTest, WithoutASiteNothingIsAskedOrFetched) {
  ServeNewVersion();
  ServeArchive();
  // Both the fixture's site setting and any value from the environment are removed, so no site is
  // known.
  m_site.reset();
  ScopedEnv unset(kSiteVariable, std::nullopt);
  m_ui.monitoring = true;
  m_ui.answers = {true, true, true};
  WriteFile(Program() + "/Default.cfg", "<Quellwatch/>\n");
  auto expected = Listing(Program());

  EXPECT_EQ(Check(), UpdateOutcome::NoSite);
  // No question, no box, monitoring goes on; one line in the log.
  EXPECT_TRUE(m_ui.events.empty());
  EXPECT_TRUE(m_ui.monitoring);
  EXPECT_EQ(Logged(), std::vector<std::string>{kNoSiteLog});
  EXPECT_EQ(Listing(Program()), expected);

  config::Settings settings;
  std::ostringstream out, err;
  EXPECT_EQ(
      RunUpdateCheckFromCommandLine(true, settings, m_log, out, err, m_options),
      kUpdateExitNoSite);
  // The no-site exit code must differ from 0, the success code.
  EXPECT_NE(kUpdateExitNoSite, 0);
  EXPECT_EQ(out.str(), "");
  // The command-line run prints only the no-site log line as an error, and still writes nothing to
  // the program folder.
  EXPECT_EQ(err.str(), std::string("Error\t") + kNoSiteLog + "\n");
  EXPECT_EQ(Listing(Program()), expected);
}

// This build has no built-in site (the default): only the environment
// names one, and only when it is a web address with a host.
TEST(SiteAddress, FromTheEnvironmentOrNone) {
  struct Case {
    std::optional<std::string> variable;
    std::string site;
  };
  // Only http or https with a host counts. Trailing slashes are dropped and the scheme keeps its
  // case: the upper-case HTTPS case with two trailing slashes loses both slashes.
  const Case cases[] = {
      {std::nullopt, ""},
      {"", ""},
      {"file:///etc", ""},
      {"www.example.org", ""},
      {"http://", ""},
      {"https:///path", ""},
      {"http://127.0.0.1:8000/", "http://127.0.0.1:8000"},
      {"HTTPS://updates.example.org//", "HTTPS://updates.example.org"},
  };
  // This holds only for a build without a built-in site.
  ASSERT_EQ(BuiltInSite(), "");
  for (const Case& c : cases) {
    ScopedEnv site(kSiteVariable, c.variable);
    // The trace shows "(unset)" for the case with no variable.
    SCOPED_TRACE(c.variable.value_or("(unset)"));
    EXPECT_EQ(SiteAddress(), c.site);
    EXPECT_EQ(HasUpdateSite(), !c.site.empty());
    // Without a site, every derived address is empty too, including the help page.
    if (c.site.empty()) {
      // Nothing to ask and no page to open.
      for (const std::string& address :
           {VersionFileAddress(), ArchiveAddress(), UpdateAddress(),
            PageAddress(kOnlineHelpPage)})
        EXPECT_EQ(address, "");
    } else {
      // Each address is the site followed by its fixed path.
      EXPECT_EQ(VersionFileAddress(), c.site + "/download/version.xml");
      EXPECT_EQ(ArchiveAddress(), c.site + "/download/setup.zip");
      EXPECT_EQ(PageAddress(kReleaseNotesPage), c.site + "/news.htm");
      EXPECT_EQ(PageAddress(kProductWebPage), c.site + "/home.htm");
    }
  }
}

}  // namespace
}  // namespace qw::update
