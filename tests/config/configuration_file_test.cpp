// The configuration file: saving, loading and what a hand-edited file does.
#include "config/configuration_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "support/configuration_objects.h"
#include "support/temp_dir.h"

namespace {

using qw::config::LoadConfiguration;
using qw::config::LoadConfigurationText;
using qw::config::SaveConfiguration;
using qw::rules::CBeepAction;
using qw::rules::CCommandAction;
using qw::rules::CEmailAction;
using qw::test::ReadFile;
using qw::test::TempDir;
using qw::test::WriteFile;

// The objects a configuration file replaces, with a key file of the test's.
struct Config : qw::test::ConfigurationObjects {
  using ConfigurationObjects::ConfigurationObjects;

  // Casts action i to the class T a case expects; at throws std::out_of_range past the end, and a
  // wrong class is reported with i in the message.
  template <class T>
  const T& ActionAt(size_t i) const {
    const T* a = dynamic_cast<const T*>(actions.at(i).get());
    EXPECT_NE(a, nullptr) << i;
    return *a;
  }
};

std::string AllBytes() {
  // Every byte value from 1 to 255 in ascending order, 255 characters: zero is left out, while
  // quotes, angle brackets, ampersands and control bytes are all in, so escaping in attribute
  // values is exercised.
  std::string all;
  for (int b = 1; b <= 255; ++b) all += static_cast<char>(b);
  return all;
}

// A configuration in which nothing is at its default.
void FillEverything(Config& c) {
  // Every value set here differs from the default written in ASmallFileHasExactlyTheseBytes.
  auto& s = c.settings;
  s.WatchDirs = "/data/in;/data/out";
  s.MonitorMask = 9;
  s.EventMask = 0x11;
  // The name holds angle brackets and the password an ampersand and double quotes, all of which
  // need escaping in an attribute.
  auto email = std::make_unique<CEmailAction>(
      "Mail <ops>", "smtp.example.org", 587, "ops", "s3cr&t \"pw\"",
      "from@example.org", "to@example.org");
  auto beep = std::make_unique<CBeepAction>("Beep");
  // A shell command with quotes, a variable and a redirect, saved as plain text, with a run-as
  // user and password.
  auto command = std::make_unique<CCommandAction>(
      "Run", "printf '%s\\n' ${FILEPATH} >> /tmp/ran.log", "worker",
      "run-as pw");
  // A command of all 255 non-zero bytes with empty user and password, so an empty password must
  // stay empty through save and load.
  auto bytes = std::make_unique<CCommandAction>("Bytes", AllBytes(), "", "");
  // Rules hold raw pointers to the actions; the fourth has none and is saved with an empty action
  // name.
  c.rules.push_back({0, 0, ".*\\.txt", command.get(), "Text files"});
  c.rules.push_back({1, 2, "1000", email.get(), "Large"});
  c.rules.push_back({6, 1, AllBytes(), beep.get(), AllBytes()});
  c.rules.push_back({7, 9, "orphan", nullptr, "No action"});
  // Moving a unique_ptr into the list keeps the object's address, so the pointers the rules took
  // above stay valid.
  c.actions.push_back(std::move(email));
  c.actions.push_back(std::move(beep));
  c.actions.push_back(std::move(command));
  c.actions.push_back(std::move(bytes));
  auto& a = s.Advanced;
  a.RemoveDupFSChanges = 0;
  a.AuotCheckForUpdates = 0;
  a.StartMinimized = 1;
  a.ShowMainToolbar = 0;
  a.ProxyType = 2;
  a.ProxyServer = "proxy.example.org";
  a.ProxyPort = 3128;
  a.ProxyUserName = "proxy user";
  a.ProxyPassword = "proxy <pw>";
  a.KeepReportFiles = 4;
  a.DefaultReportTitle = "Nightly <report>";
  // The largest 32-bit int, so the number must be written and read back without loss.
  a.KeppNumInMemory = 2147483647;
}

TEST(ConfigurationFile, SaveLoadSaveGivesTheSameBytesAndEverySetting) {
  TempDir dir;
  Config first(dir / "key");
  FillEverything(first);
  ASSERT_TRUE(SaveConfiguration(dir / "a.cfg", first.target));
  const std::string saved = ReadFile(dir / "a.cfg");
  // No password in clear.
  for (const char* secret :
       {"s3cr&amp;t", "s3cr", "run-as pw", "run-as", "proxy &lt;pw", "pw&gt;"})
    EXPECT_EQ(saved.find(secret), std::string::npos) << secret;
  // Each password appears only in the sealed form; the escaped spellings above are checked too,
  // since a password in clear would be written escaped.
  EXPECT_NE(saved.find("AccountPassword=\"qwprotected:v1:"), std::string::npos);
  EXPECT_NE(saved.find("Password=\"qwprotected:v1:"), std::string::npos);
  EXPECT_NE(saved.find("<ProxyPassword Value=\"qwprotected:v1:"),
            std::string::npos);

  // The second objects use the same key file, so the sealed values open again.
  Config second(dir / "key");
  // Set before the load: the proxy account must be replaced by what the file holds, while
  // ReportFolder, never saved, must survive.
  second.settings.Advanced.ProxyUserName = "someone else";
  second.settings.Advanced.ProxyPassword = "another pw";
  second.settings.Advanced.ReportFolder = "/reports";
  ASSERT_TRUE(LoadConfiguration(dir / "a.cfg", second.target));
  // The only message is for the rule with no action.
  EXPECT_TRUE(second.LogTexts() ==
              std::vector<std::string>{"Unkown action!"});  // the orphan rule

  const auto& s = second.settings;
  EXPECT_EQ(s.WatchDirs, "/data/in;/data/out");
  // The watcher gets each folder of WatchDirs, split at ';'.
  EXPECT_EQ(second.watcher.FolderPaths(),
            (std::vector<std::string>{"/data/in", "/data/out"}));
  EXPECT_EQ(s.MonitorMask, 9u);
  EXPECT_EQ(s.EventMask, 0x11u);
  ASSERT_EQ(second.actions.size(), 4u);
  const auto& email = second.ActionAt<CEmailAction>(0);
  EXPECT_EQ(email.Name, "Mail <ops>");
  EXPECT_EQ(email.ServerName, "smtp.example.org");
  EXPECT_EQ(email.Port, 587);
  EXPECT_EQ(email.AccountName, "ops");
  EXPECT_EQ(email.AccountPassword, "s3cr&t \"pw\"");
  EXPECT_EQ(email.SourceEmailAddr, "from@example.org");
  EXPECT_EQ(email.TargetEmailAddr, "to@example.org");
  EXPECT_EQ(second.ActionAt<CBeepAction>(1).Name, "Beep");
  const auto& command = second.ActionAt<CCommandAction>(2);
  EXPECT_EQ(command.Name, "Run");
  EXPECT_EQ(command.Command, "printf '%s\\n' ${FILEPATH} >> /tmp/ran.log");
  EXPECT_EQ(command.User, "worker");
  EXPECT_EQ(command.Password, "run-as pw");
  // FilePath is not part of the saved action, so it loads empty.
  EXPECT_EQ(command.FilePath, "");  // not stored
  EXPECT_EQ(second.ActionAt<CCommandAction>(3).Command, AllBytes());
  // An empty password stays empty rather than sealed.
  EXPECT_EQ(second.ActionAt<CCommandAction>(3).Password, "");

  ASSERT_EQ(second.rules.size(), 4u);
  const auto& r = second.rules;
  EXPECT_EQ(r[0].Name, "Text files");
  EXPECT_EQ(r[0].Object, 0);
  EXPECT_EQ(r[0].Operator, 0);
  EXPECT_EQ(r[0].Value, ".*\\.txt");
  // Rules are linked by action name to the newly made actions, so the pointers match second's own
  // objects, not first's.
  EXPECT_EQ(r[0].Action, second.actions[2].get());
  EXPECT_EQ(r[1].Action, second.actions[0].get());
  EXPECT_EQ(r[1].Object, 1);
  EXPECT_EQ(r[1].Operator, 2);
  EXPECT_EQ(r[2].Value, AllBytes());
  EXPECT_EQ(r[2].Name, AllBytes());
  EXPECT_EQ(r[2].Action, second.actions[1].get());
  EXPECT_EQ(r[3].Object, 7);  // read without a range check
  EXPECT_EQ(r[3].Operator, 9);
  EXPECT_EQ(r[3].Action, nullptr);

  const auto& a = s.Advanced;
  EXPECT_EQ(a.RemoveDupFSChanges, 0);
  EXPECT_EQ(a.AuotCheckForUpdates, 0);
  EXPECT_EQ(a.StartMinimized, 1);
  EXPECT_EQ(a.ShowMainToolbar, 0);
  EXPECT_EQ(a.ProxyType, 2);
  EXPECT_EQ(a.ProxyServer, "proxy.example.org");
  EXPECT_EQ(a.ProxyPort, 3128);
  EXPECT_EQ(a.KeepReportFiles, 4);
  EXPECT_EQ(a.DefaultReportTitle, "Nightly <report>");
  EXPECT_EQ(a.KeppNumInMemory, 2147483647);
  EXPECT_EQ(a.ProxyUserName, "proxy user");
  EXPECT_EQ(a.ProxyPassword, "proxy <pw>");
  // Never stored, never touched.
  EXPECT_EQ(a.ReportFolder, "/reports");
  EXPECT_EQ(saved.find("ReportFolder"), std::string::npos);

  // The second save must equal the first byte for byte, sealed values included, so a load followed
  // by a save changes nothing in the file.
  ASSERT_TRUE(SaveConfiguration(dir / "b.cfg", second.target));
  EXPECT_EQ(ReadFile(dir / "b.cfg"), saved);
}

TEST(ConfigurationFile, ASmallFileHasExactlyTheseBytes) {
  TempDir dir;
  Config c(dir / "key");
  // The ampersand in a folder name is written as &amp;.
  c.settings.WatchDirs = "/a;/b & c";
  c.actions.push_back(std::make_unique<CBeepAction>("Ping"));
  c.rules.push_back({6, 1, "log", c.actions[0].get(), "Logs"});
  // A rule without an action is still written, with Action="".
  c.rules.push_back({0, 0, "x", nullptr, "Lost"});
  ASSERT_TRUE(SaveConfiguration(dir / "Default.cfg", c.target));
  // The expected text fixes element order, indentation, the TRUE/FALSE spelling of flags and every
  // default: MonitorMask 15, EventMask 383, ProxyPort 80, KeppNumInMemory 1000, KeepReportFiles 0.
  EXPECT_EQ(
      ReadFile(dir / "Default.cfg"),
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
      "<Document>\n"
      "    <WatchDirs Value=\"/a;/b &amp; c\"/>\n"
      "    <MonitorMask Value=\"15\"/>\n"
      "    <EventMask Value=\"383\"/>\n"
      "    <Actions>\n"
      "        <Action Name=\"Ping\" Type=\"Beep\"/>\n"
      "    </Actions>\n"
      "    <Rules>\n"
      "        <Rule Name=\"Logs\" Object=\"6\" Operator=\"1\" Value=\"log\" "
      "Action=\"Ping\"/>\n"
      "        <Rule Name=\"Lost\" Object=\"0\" Operator=\"0\" Value=\"x\" "
      "Action=\"\"/>\n"
      "    </Rules>\n"
      "    <AdvancedSettings>\n"
      "        <RemoveDupFSChanges Value=\"TRUE\"/>\n"
      "        <AuotCheckForUpdates Value=\"TRUE\"/>\n"
      "        <ShowMainToolbar Value=\"TRUE\"/>\n"
      "        <StartMinimized Value=\"FALSE\"/>\n"
      "        <ProxyServer Value=\"\"/>\n"
      "        <ProxyPort Value=\"80\"/>\n"
      "        <ProxyType Value=\"0\"/>\n"
      "        <ProxyUserName Value=\"\"/>\n"
      "        <ProxyPassword Value=\"\"/>\n"
      "        <DefaultReportTitle Value=\"Quellwatch Monitoring Report\"/>\n"
      "        <KeppNumInMemory Value=\"1000\"/>\n"
      "        <KeepReportFiles Value=\"0\"/>\n"
      "    </AdvancedSettings>\n"
      "</Document>\n");
  // No password: no key needed, none made.
  EXPECT_FALSE(std::filesystem::exists(dir / "key"));
}

TEST(ConfigurationFile, HandWrittenFiles) {
  // Each case is a hand-written text, a check on the objects after it loads and the exact log
  // lines the load must produce, in order.
  struct Case {
    const char* name;
    std::string text;
    std::function<void(const Config&)> check;
    std::vector<std::string> log;
  } cases[] = {
      {"elements in another order, unknown ones ignored",
       "<?xml version='1.0'?><!-- mine --><Other/><Document>"
       "<AdvancedSettings><KeepReportFiles Value='3'/><Extra Value='1'/>"
       "<KeppNumInMemory Value='50' Unit='x'/></AdvancedSettings>"
       "<Rules/><Unknown><WatchDirs Value='/no'/></Unknown>"
       "<EventMask Value='3'/><WatchDirs Value='/x'/><MonitorMask Value='1'/>"
       "<WatchDirs Value='/second'/></Document><Document/>",
       [](const Config& c) {
         // Only the first WatchDirs directly under the first Document counts: /no inside an
         // unknown element, the later /second and the second Document are ignored, as is the extra
         // Unit attribute.
         EXPECT_EQ(c.settings.WatchDirs, "/x");
         EXPECT_EQ(c.settings.MonitorMask, 1u);
         EXPECT_EQ(c.settings.EventMask, 3u);
         EXPECT_EQ(c.settings.Advanced.KeepReportFiles, 3);
         EXPECT_EQ(c.settings.Advanced.KeppNumInMemory, 50);
       },
       {}},
      {"action types are exact",
       "<Document><Actions>"
       "<Action Name='a' Type='email'/><Action Name='b' Type='BEEP'/>"
       "<Action Name='c'/><Action Name='d' Type='Beep' Extra='1'/>"
       "<Action Name='e' Type='Command' Command='ls'/>"
       "<NotAnAction Name='f' Type='Beep'/>"
       "</Actions></Document>",
       [](const Config& c) {
         // Type must match exactly: email, BEEP and a missing Type are each refused with one
         // message, an Extra attribute does not matter, and NotAnAction is skipped silently; the
         // old action is gone too.
         ASSERT_EQ(c.actions.size(), 2u);
         EXPECT_EQ(c.actions[0]->Name, "d");
         EXPECT_EQ(c.ActionAt<CCommandAction>(1).Command, "ls");
         // A command action without a User attribute gets an empty user.
         EXPECT_EQ(c.ActionAt<CCommandAction>(1).User, "");
       },
       {"Unkown action type!", "Unkown action type!", "Unkown action type!"}},
      {"flags are on only for exactly TRUE",
       "<Document><AdvancedSettings>"
       "<RemoveDupFSChanges Value='true'/><AuotCheckForUpdates Value='1'/>"
       "<ShowMainToolbar Value=' TRUE'/><StartMinimized Value='TRUE'/>"
       "</AdvancedSettings></Document>",
       [](const Config& c) {
         const auto& a = c.settings.Advanced;
         // Only the exact text TRUE turns a flag on; true, 1 and " TRUE" each turn it off, even
         // RemoveDupFSChanges whose default is on.
         EXPECT_EQ(a.RemoveDupFSChanges, 0);
         EXPECT_EQ(a.AuotCheckForUpdates, 0);
         EXPECT_EQ(a.ShowMainToolbar, 0);
         EXPECT_EQ(a.StartMinimized, 1);
       },
       {}},
      {"empty pieces and a folder twice",
       "<Document><WatchDirs Value='/one;;/two;/one;'/></Document>",
       [](const Config& c) {
         // Empty pieces, the repeated /one and the trailing ';' are dropped, and the text is
         // rewritten from what remains.
         EXPECT_EQ(c.settings.WatchDirs, "/one;/two");
         EXPECT_EQ(c.watcher.FolderPaths(),
                   (std::vector<std::string>{"/one", "/two"}));
       },
       {}},
      {"folders in their normal form, each once",
       "<Document><WatchDirs Value='/one/;/one;//two/./x//;rel/;~/;~/d/'/>"
       "</Document>",
       [](const Config& c) {
         // Trailing slashes go, double slashes and /./ collapse, a relative folder is taken from
         // the current directory and ~ means HOME; /one/ and /one then name one folder, kept once.
         const std::string current = std::filesystem::current_path();
         const char* home = std::getenv("HOME");
         ASSERT_TRUE(home);
         const std::vector<std::string> folders = {"/one", "/two/x",
                                                   current + "/rel", home,
                                                   std::string(home) + "/d"};
         EXPECT_EQ(c.watcher.FolderPaths(), folders);
         // The rewritten text joins the normal forms with ';', in the order they first appear.
         EXPECT_EQ(c.settings.WatchDirs, folders[0] + ";" + folders[1] + ";" +
                                             folders[2] + ";" + folders[3] +
                                             ";" + folders[4]);
       },
       {}},
      {"rules link to the first action of the name",
       "<Document><Actions>"
       "<Action Name='twin' Type='Beep'/>"
       "<Action Name='twin' Type='Command' Command='second'/>"
       "</Actions><Rules>"
       "<Rule Name='r1' Object='2' Operator='1' Value='root' Action='twin'/>"
       "<Rule Name='r2' Action='TWIN'/><Rule Name='r3'/>"
       "</Rules></Document>",
       [](const Config& c) {
         // r1 links to the first action named twin, the Beep; names match case-sensitively, so
         // TWIN finds nothing, and r3, with no attributes, gets no action, Object 0 and an empty
         // Value; each of the two unlinked rules gives one message.
         ASSERT_EQ(c.rules.size(), 3u);
         EXPECT_EQ(c.rules[0].Action, c.actions[0].get());
         EXPECT_EQ(c.rules[0].Object, 2);
         EXPECT_EQ(c.rules[1].Action, nullptr);
         EXPECT_EQ(c.rules[2].Action, nullptr);
         EXPECT_EQ(c.rules[2].Object, 0);
         EXPECT_EQ(c.rules[2].Value, "");
       },
       {"Unkown action!", "Unkown action!"}},
      {"numbers are read as atoi reads them",
       "<Document><MonitorMask Value=' 12abc'/><EventMask Value='-3'/>"
       "<AdvancedSettings><ProxyPort Value='abc'/>"
       "<KeppNumInMemory Value='0'/><ProxyType Value='99999999999'/>"
       "</AdvancedSettings>"
       "<Actions><Action Name='m' Type='Email' Port='+25x'/></Actions>"
       "</Document>",
       [](const Config& c) {
         // ' 12abc' reads as 12, '-3' wraps in the unsigned mask to 4294967293, 'abc' as 0, a
         // number beyond int as 2147483647 and '+25x' as 25.
         EXPECT_EQ(c.settings.MonitorMask, 12u);
         EXPECT_EQ(c.settings.EventMask, static_cast<uint32_t>(-3));
         EXPECT_EQ(c.settings.Advanced.ProxyPort, 0);
         // Zero is taken as written, with no lower bound applied.
         EXPECT_EQ(c.settings.Advanced.KeppNumInMemory, 0);  // as read
         EXPECT_EQ(c.settings.Advanced.ProxyType, 2147483647);
         EXPECT_EQ(c.ActionAt<CEmailAction>(0).Port, 25);
       },
       {}},
      {"missing elements and values keep what was there",
       "<Document><MonitorMask/><AdvancedSettings><ProxyPort/>"
       "<RemoveDupFSChanges/><ProxyServer/></AdvancedSettings></Document>",
       [](const Config& c) {
         // With no WatchDirs element, both the text and the watcher keep /before.
         EXPECT_EQ(c.settings.WatchDirs, "/before");
         EXPECT_EQ(c.watcher.FolderPaths(),
                   std::vector<std::string>{"/before"});
         // A number or flag element without a Value keeps the old value, so MonitorMask stays 7,
         // ProxyPort 81 and the flag 1, and the absent EventMask keeps its default 383.
         EXPECT_EQ(c.settings.MonitorMask, 7u);
         EXPECT_EQ(c.settings.EventMask, 383u);
         EXPECT_EQ(c.settings.Advanced.ProxyPort, 81);
         EXPECT_EQ(c.settings.Advanced.RemoveDupFSChanges, 1);
         EXPECT_EQ(c.settings.Advanced.ProxyServer, "");  // element, no value
         // DefaultReportTitle has no element at all and keeps Before, unlike ProxyServer, whose
         // element without a Value made it empty.
         EXPECT_EQ(c.settings.Advanced.DefaultReportTitle, "Before");
       },
       {}},
      {"a WatchDirs without a value is empty",
       "<Document><WatchDirs/></Document>",
       [](const Config& c) {
         // WatchDirs with no Value is read like that string setting: the text becomes empty and
         // the watcher drops every folder, /before included.
         EXPECT_EQ(c.settings.WatchDirs, "");
         EXPECT_EQ(c.watcher.Count(), 0u);
       },
       {}},
  };
  TempDir dir;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Fresh objects per case, so one case cannot affect the next.
    Config c(dir / "key");
    // Values set before each load, so a case can show which ones a load replaces and which it
    // keeps.
    c.settings.WatchDirs = "/before";
    // The watcher already holds /before, so a case can show whether the load leaves it or replaces
    // it.
    c.watcher.AddFolder("/before");
    c.settings.MonitorMask = 7;
    c.settings.Advanced.ProxyPort = 81;
    c.settings.Advanced.ProxyServer = "before";
    c.settings.Advanced.DefaultReportTitle = "Before";
    // An old action and rule are present beforehand; the counts in the cases show a successful
    // load replaces both lists.
    c.actions.push_back(std::make_unique<CBeepAction>("old"));
    c.rules.push_back({0, 0, "old", c.actions[0].get(), "old"});
    EXPECT_TRUE(c.Load(test.text));
    test.check(c);
    // The log must match exactly, so a load that logs anything extra fails.
    EXPECT_EQ(c.LogTexts(), test.log);
  }
}

TEST(ConfigurationFile, AFileThatCannotBeLoadedEmptiesOnlyTheLists) {
  TempDir dir;
  // Four ways to fail: no file, a root element other than Document, an element never closed and a
  // folder in place of a file.
  WriteFile(dir / "no-document.cfg", "<?xml version='1.0'?><Settings/>");
  WriteFile(dir / "broken.cfg", "<Document><WatchDirs Value='/x'>");
  std::filesystem::create_directory(dir / "folder.cfg");
  struct Case {
    std::string path;
    bool logged;
  } cases[] = {{dir / "missing.cfg", false},
               {dir / "no-document.cfg", true},
               {dir / "broken.cfg", true},
               {dir / "folder.cfg", true}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    Config c(dir / "key");
    c.settings.WatchDirs = "/kept";
    c.settings.MonitorMask = 3;
    c.actions.push_back(std::make_unique<CBeepAction>("old"));
    c.rules.push_back({0, 0, "old", c.actions[0].get(), "old"});
    EXPECT_FALSE(LoadConfiguration(test.path, c.target));
    // On failure the action and rule lists are emptied, while WatchDirs and MonitorMask keep their
    // values.
    EXPECT_TRUE(c.actions.empty());
    EXPECT_TRUE(c.rules.empty());
    EXPECT_EQ(c.settings.WatchDirs, "/kept");
    EXPECT_EQ(c.settings.MonitorMask, 3u);
    // A missing file fails silently; the other three log kConfigurationUnreadable once.
    EXPECT_EQ(
        c.LogTexts(),
        test.logged
            ? std::vector<std::string>{qw::config::kConfigurationUnreadable}
            : std::vector<std::string>{});
  }
}

TEST(ConfigurationFile, APasswordOfAnotherKeyIsKeptSealedWithOneMessage) {
  TempDir dir;
  // Their objects use their.key and the later loader my.key, two different keys.
  Config theirs(dir / "their.key");
  theirs.actions.push_back(std::make_unique<CEmailAction>(
      "m", "smtp", 25, "acct", "their mail pw", "a@b", "c@d"));
  theirs.actions.push_back(
      std::make_unique<CCommandAction>("c", "true", "bob", "their run pw"));
  theirs.actions.push_back(
      std::make_unique<CCommandAction>("plain", "true", "eve", ""));
  ASSERT_TRUE(SaveConfiguration(dir / "backup.cfg", theirs.target));
  // A hand-written plain password is taken as it is.
  std::string text = ReadFile(dir / "backup.cfg");
  // The plain action's empty password is found by its attribute pair, and the text goes in just
  // after the opening quote, giving Password="plain pw".
  size_t at = text.find("User=\"eve\" Password=\"\"");
  ASSERT_NE(at, std::string::npos);
  text.insert(at + std::strlen("User=\"eve\" Password=\""), "plain pw");

  Config mine(dir / "my.key");
  std::string own, error;  // a key of my own
  // Sealing one value first makes my.key exist and work, so the later failures come from a
  // different key, not from a missing one.
  ASSERT_TRUE(mine.protection.Protect("my pw", own, error)) << error;
  mine.settings.Advanced.ProxyPassword = "mine";
  ASSERT_TRUE(mine.Load(text));
  ASSERT_EQ(mine.actions.size(), 3u);
  const std::string& mail = mine.ActionAt<CEmailAction>(0).AccountPassword;
  const std::string& run = mine.ActionAt<CCommandAction>(1).Password;
  EXPECT_TRUE(qw::platform::DataProtection::IsProtected(mail)) << mail;
  // The unopened value is kept as the exact sealed text from the file.
  EXPECT_NE(text.find("AccountPassword=\"" + mail + "\""), std::string::npos);
  EXPECT_EQ(mine.ActionAt<CEmailAction>(0).AccountName, "acct");
  EXPECT_TRUE(qw::platform::DataProtection::IsProtected(run)) << run;
  EXPECT_EQ(mine.ActionAt<CCommandAction>(1).User, "bob");
  EXPECT_EQ(mine.ActionAt<CCommandAction>(2).Password, "plain pw");
  // Their file held an empty ProxyPassword, and it replaces mine.
  EXPECT_EQ(mine.settings.Advanced.ProxyPassword, "");  // theirs was empty
  // The two unreadable passwords give a single message that starts with kUnreadablePassword, names
  // my key file and says another key.
  ASSERT_EQ(mine.LogTexts().size(), 1u);
  const std::string logged = mine.LogTexts()[0];
  EXPECT_EQ(logged.rfind(qw::config::kUnreadablePassword, 0), 0u) << logged;
  EXPECT_NE(logged.find(dir / "my.key"), std::string::npos) << logged;
  EXPECT_NE(logged.find("another key"), std::string::npos) << logged;
  // Saved again, the plain password is protected now, theirs are kept.
  ASSERT_TRUE(SaveConfiguration(dir / "mine.cfg", mine.target));
  const std::string saved = ReadFile(dir / "mine.cfg");
  EXPECT_EQ(saved.find("plain pw"), std::string::npos);
  EXPECT_NE(saved.find("AccountPassword=\"" + mail + "\""), std::string::npos);
  EXPECT_NE(saved.find("Password=\"" + run + "\""), std::string::npos);
  Config back(dir / "their.key");
  // Their key opens the values written back by my save, so nothing was lost on the way.
  ASSERT_TRUE(LoadConfiguration(dir / "mine.cfg", back.target));
  EXPECT_EQ(back.ActionAt<CEmailAction>(0).AccountPassword, "their mail pw");
  EXPECT_EQ(back.ActionAt<CCommandAction>(1).Password, "their run pw");
}

// Passwords sealed with a key that later breaks survive a load and a save
// (as the OK of an option sheet makes one) and open again once the key is
// mended.
TEST(ConfigurationFile, SealedPasswordsSurviveABrokenKeyAndASave) {
  // Changing a file's owner to another user needs root, so the whole loop is skipped otherwise,
  // the cases that only rename or chmod included.
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  using Change = std::function<void(const std::string& key)>;
  auto folderOf = [](const std::string& key) {
    // The folder is the text before the last '/'.
    return key.substr(0, key.rfind('/'));
  };
  // spoil breaks the key one way, mend undoes it, and reason is the phrase the log message must
  // contain for that break.
  struct Case {
    const char* name;
    Change spoil, mend;
    std::string reason;
  } cases[] = {
      {"missing",
       [](auto& key) { rename(key.c_str(), (key + ".away").c_str()); },
       [](auto& key) { rename((key + ".away").c_str(), key.c_str()); },
       "the key file is missing"},
      {"mode 0644", [](auto& key) { chmod(key.c_str(), 0644); },
       [](auto& key) { chmod(key.c_str(), 0600); },
       "others can read the key file (mode 0644)"},
      {"damaged",
       [](auto& key) {
         // A copy is kept so mend can put the 32-byte key back by renaming.
         std::filesystem::copy_file(key, key + ".copy");
         // 31 bytes, one short of the length named in the reason text.
         WriteFile(key, std::string(31, 'x'));
       },
       [](auto& key) { rename((key + ".copy").c_str(), key.c_str()); },
       "the key file is damaged (31 bytes, not 32)"},
      {"another owner",
       [](auto& key) { ASSERT_EQ(chown(key.c_str(), 65534, -1), 0); },
       [](auto& key) { ASSERT_EQ(chown(key.c_str(), geteuid(), -1), 0); },
       "the key file belongs to another user (uid 65534)"},
      {"a folder others can write",
       [&](auto& key) { chmod(folderOf(key).c_str(), 0770); },
       [&](auto& key) { chmod(folderOf(key).c_str(), 0700); },
       "others can write its folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh temporary folder per case, so each starts with a new key.
    TempDir dir;
    // The key lies in a folder of its own below the temporary folder, which the last case makes
    // writable to others.
    const std::string key = dir / "conf/quellwatch/secret.key";
    const std::string path = dir / "Default.cfg";
    {
      Config first(key);
      first.actions.push_back(std::make_unique<CEmailAction>(
          "m", "smtp", 25, "acct", "mail pw", "a@b", "c@d"));
      first.actions.push_back(
          std::make_unique<CCommandAction>("c", "true", "bob", "run pw"));
      first.settings.Advanced.ProxyPassword = "proxy pw";
      // The first objects go out of scope after the save, so what follows starts from nothing but
      // the file and the key.
      ASSERT_TRUE(SaveConfiguration(path, first.target));
    }
    const std::string before = ReadFile(path);
    c.spoil(key);

    Config broken(key);
    // A broken key does not stop the load; the three passwords stay in their sealed form.
    ASSERT_TRUE(LoadConfiguration(path, broken.target));
    for (const std::string& password :
         {broken.ActionAt<CEmailAction>(0).AccountPassword,
          broken.ActionAt<CCommandAction>(1).Password,
          broken.settings.Advanced.ProxyPassword})
      EXPECT_TRUE(qw::platform::DataProtection::IsProtected(password))
          << password;
    // One message for the three, naming the key file and why.
    const auto logged = broken.LogTexts();
    // One message covers all three passwords.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind(qw::config::kUnreadablePassword, 0), 0u);
    EXPECT_NE(logged[0].find(key), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find(c.reason), std::string::npos) << logged[0];
    // Saving with the key still broken writes exactly the bytes from before: sealed values are
    // written back unchanged, neither dropped nor resealed.
    ASSERT_TRUE(SaveConfiguration(path, broken.target));
    EXPECT_EQ(ReadFile(path), before);

    // Once mended, the same file opens all three and logs nothing.
    c.mend(key);
    Config mended(key);
    ASSERT_TRUE(LoadConfiguration(path, mended.target));
    EXPECT_EQ(mended.ActionAt<CEmailAction>(0).AccountPassword, "mail pw");
    EXPECT_EQ(mended.ActionAt<CCommandAction>(1).Password, "run pw");
    EXPECT_EQ(mended.settings.Advanced.ProxyPassword, "proxy pw");
    EXPECT_TRUE(mended.LogTexts().empty());
  }
}

// A new password typed while the key is broken: a missing key is made anew
// and seals it, beside the old sealed values written as they were; a key
// that exists but cannot be used is not replaced and the save is refused.
TEST(ConfigurationFile, ANewPasswordWhileTheKeyIsBroken) {
  // A key file that is gone and one whose mode others can read are handled differently on save.
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "mode 0640");
    TempDir dir;
    const std::string key = dir / "secret.key", path = dir / "Default.cfg";
    {
      Config first(key);
      first.actions.push_back(
          std::make_unique<CCommandAction>("old", "true", "bob", "old pw"));
      ASSERT_TRUE(SaveConfiguration(path, first.target));
    }
    const std::string before = ReadFile(path);
    // The old key's bytes are kept to show below that an unusable key is never overwritten.
    const std::string oldKey = ReadFile(key);
    if (missing)
      std::filesystem::remove(key);
    else
      chmod(key.c_str(), 0640);
    Config c(key);
    ASSERT_TRUE(LoadConfiguration(path, c.target));
    // The old password stays sealed, since its key is gone or refused.
    const std::string sealed = c.ActionAt<CCommandAction>(0).Password;
    c.actions.push_back(
        std::make_unique<CCommandAction>("new", "true", "ann", "new pw"));
    // The load's message is cleared, so only messages from the save are counted.
    c.log.Clear();
    if (missing) {
      // With no key file, the save makes a new key, seals new pw with it and writes the old sealed
      // text as it was.
      ASSERT_TRUE(SaveConfiguration(path, c.target));
      const std::string saved = ReadFile(path);
      EXPECT_EQ(saved.find("new pw"), std::string::npos);
      EXPECT_NE(saved.find("Password=\"" + sealed + "\""), std::string::npos);
      Config next(key);
      ASSERT_TRUE(LoadConfiguration(path, next.target));
      // The old value stays sealed after the reload because the key that sealed it is gone, while
      // new pw opens with the new key.
      EXPECT_EQ(next.ActionAt<CCommandAction>(0).Password, sealed);
      EXPECT_EQ(next.ActionAt<CCommandAction>(1).Password, "new pw");
    } else {
      // A key that exists but cannot be used is neither replaced nor used: the save fails, the
      // file and the key keep their bytes and one kPasswordNotProtected message names the mode.
      EXPECT_FALSE(SaveConfiguration(path, c.target));
      EXPECT_EQ(ReadFile(path), before);
      EXPECT_EQ(ReadFile(key), oldKey);
      ASSERT_EQ(c.LogTexts().size(), 1u);
      EXPECT_EQ(c.LogTexts()[0].rfind(qw::config::kPasswordNotProtected, 0),
                0u);
      EXPECT_NE(c.LogTexts()[0].find("(mode 0640)"), std::string::npos)
          << c.LogTexts()[0];
    }
  }
}

TEST(ConfigurationFile, TheProxyAccountIsStoredWithItsPasswordSealed) {
  TempDir dir;
  Config theirs(dir / "their.key");
  theirs.settings.Advanced.ProxyUserName = "alice";
  theirs.settings.Advanced.ProxyPassword = "alice's pw";
  ASSERT_TRUE(SaveConfiguration(dir / "a.cfg", theirs.target));
  const std::string saved = ReadFile(dir / "a.cfg");
  // The proxy user name is stored in clear.
  EXPECT_NE(saved.find("<ProxyUserName Value=\"alice\"/>"), std::string::npos);
  // The password appears neither in clear nor in its escaped form.
  EXPECT_EQ(saved.find("alice&apos;s"), std::string::npos);
  EXPECT_EQ(saved.find("alice's"), std::string::npos);

  // Another user's key: the password cannot be opened and is kept sealed,
  // the name is read; one message.
  Config mine(dir / "my.key");
  // The preset password must be replaced even though the file's value cannot be opened.
  mine.settings.Advanced.ProxyPassword = "old";
  ASSERT_TRUE(LoadConfiguration(dir / "a.cfg", mine.target));
  EXPECT_EQ(mine.settings.Advanced.ProxyUserName, "alice");
  const std::string& sealed = mine.settings.Advanced.ProxyPassword;
  EXPECT_TRUE(qw::platform::DataProtection::IsProtected(sealed)) << sealed;
  // What is kept is the exact sealed text from the file.
  EXPECT_NE(saved.find("<ProxyPassword Value=\"" + sealed + "\"/>"),
            std::string::npos);
  ASSERT_EQ(mine.LogTexts().size(), 1u);
  EXPECT_EQ(mine.LogTexts()[0].rfind(qw::config::kUnreadablePassword, 0), 0u);

  // A file written before the proxy account was stored keeps it as it is.
  Config older(dir / "their.key");
  older.settings.Advanced.ProxyUserName = "bob";
  older.settings.Advanced.ProxyPassword = "bob pw";
  // A file without ProxyUserName and ProxyPassword elements leaves both as they were and logs
  // nothing.
  ASSERT_TRUE(
      older.Load("<Document><AdvancedSettings><ProxyType Value='2'/>"
                 "</AdvancedSettings></Document>"));
  EXPECT_EQ(older.settings.Advanced.ProxyType, 2);
  EXPECT_EQ(older.settings.Advanced.ProxyUserName, "bob");
  EXPECT_EQ(older.settings.Advanced.ProxyPassword, "bob pw");
  EXPECT_TRUE(older.LogTexts().empty());

  // A plain password written by hand is taken as it is.
  ASSERT_TRUE(older.Load(
      "<Document><AdvancedSettings><ProxyUserName Value='carol'/>"
      "<ProxyPassword Value='by hand'/></AdvancedSettings></Document>"));
  // A plain password written by hand is accepted as it is.
  EXPECT_EQ(older.settings.Advanced.ProxyUserName, "carol");
  EXPECT_EQ(older.settings.Advanced.ProxyPassword, "by hand");
}

TEST(ConfigurationFile, ASaveThatFailsLeavesTheFileAsItWas) {
  TempDir dir;
  // An existing file whose bytes a failed save must not change.
  WriteFile(dir / "Default.cfg", "old");
  // A key that cannot be made: the password is not written in clear, and
  // nothing is written at all.
  WriteFile(dir / "not-a-folder", "");
  // The key path lies below a regular file, so no key can be made there.
  Config c(dir / "not-a-folder/key");
  c.actions.push_back(
      std::make_unique<CCommandAction>("c", "true", "bob", "pw"));
  // The save refuses rather than write the password in clear, and Default.cfg keeps "old".
  EXPECT_FALSE(SaveConfiguration(dir / "Default.cfg", c.target));
  EXPECT_EQ(ReadFile(dir / "Default.cfg"), "old");
  ASSERT_EQ(c.LogTexts().size(), 1u);
  EXPECT_EQ(c.LogTexts()[0].rfind(qw::config::kPasswordNotProtected, 0), 0u);
  // The message names why: not-a-folder is not a folder.
  EXPECT_NE(c.LogTexts()[0].find("not-a-folder is not a folder"),
            std::string::npos)
      << c.LogTexts()[0];
  Config d(dir / "key");
  // A save into a folder that does not exist fails even with no password to seal.
  EXPECT_FALSE(SaveConfiguration(dir / "missing/Default.cfg", d.target));
  // The same for a proxy password alone.
  Config e(dir / "not-a-folder/key");
  // A proxy password alone is enough to need the key, so this save fails the same way.
  e.settings.Advanced.ProxyPassword = "pw";
  EXPECT_FALSE(SaveConfiguration(dir / "Default.cfg", e.target));
  EXPECT_EQ(ReadFile(dir / "Default.cfg"), "old");
}

}  // namespace
