// A fresh install: a new user with no configuration and no update site
// starts the window as the program does. Nothing pops up, Check For Updates
// says there is no site, and OK in the options writes the user's own
// "Default.cfg" while the program folder stays as it was.
#include <sys/stat.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "../app/frame_fixture.h"
#include "../app/frame_parts.h"
#include "app/commands.h"
#include "app/message_console.h"
#include "app/quellwatch_app.h"
#include "config/configuration_file.h"
#include "dialogs/frame_options.h"
#include "dialogs/option_sheet.h"
#include "update/site_address.h"

namespace qw::dialogs {
namespace {

namespace fs = std::filesystem;
using test::FrameRig;
using test::ScopedVariable;
using test::TempDir;
using test::WriteFile;

// Presses OK on the option sheet once it is shown; `shown` tells whether
// one was.
void OkWhenSheetShows(bool* shown) {
  *shown = false;
  QTimer::singleShot(0, [shown] {
    auto* sheet =
        qobject_cast<OptionsSheet*>(QApplication::activeModalWidget());
    if (!sheet) {
      if (auto* other = QApplication::activeModalWidget()) other->close();
      return;
    }
    *shown = true;
    for (QPushButton* b : sheet->findChildren<QPushButton*>())
      if (b->text().remove('&') == "OK")
        return QTest::mouseClick(b, Qt::LeftButton);
    sheet->reject();
  });
}

// Presses OK in Basic Options.
bool BasicOptionsOk(app::CMainFrame& frame) {
  bool shown = false;
  OkWhenSheetShows(&shown);
  frame.RunCommand(app::ID_VIEW_BASIC_OPTIONS);
  return shown;
}

std::vector<std::string> LogTexts(app::CMainFrame& frame) {
  std::vector<std::string> texts;
  for (const auto& entry : frame.Core().log.Entries())
    texts.push_back(entry.text);
  return texts;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool StartsWith(const std::string& text, const char* start) {
  return text.rfind(start, 0) == 0;
}

void InstallOptions(app::FrameOptions& options) {
  InstallOptionHooks(options.hooks);
}

}  // namespace

class FreshInstallTest : public QObject {
  Q_OBJECT

 private slots:
  // The way the program starts: the application object makes the window and
  // runs the automatic update check, which is on by default.
  void firstStartShowsNoBoxAndSavesForTheUser() {
    TempDir home, program;
    ScopedVariable homeVariable("HOME", home.path().c_str());
    ScopedVariable xdg("XDG_CONFIG_HOME", nullptr);
    ScopedVariable site("QUELLWATCH_SITE", nullptr);
    // An installed program's folder: nobody writes there.
    chmod(program.path().c_str(), 0555);
    test::ScriptedPrompter prompter;
    test::ScriptedFileDialogs dialogs;
    app::FrameOptions options;
    options.programFolder = QString::fromStdString(program.path());
    options.prompter = &prompter;
    options.fileDialogs = &dialogs;
    options.trayAvailable = [] { return false; };
    InstallOptionHooks(options.hooks);

    auto* app = static_cast<app::CQuellwatchApp*>(QCoreApplication::instance());
    QVERIFY(app->InitInstance({}, std::move(options)));
    app::CMainFrame& frame = *app->MainFrame();
    QVERIFY(frame.Core().settings.Advanced.AuotCheckForUpdates != 0);
    QCoreApplication::processEvents();
    QVERIFY(prompter.told.empty());
    QVERIFY(prompter.asked.empty());
    QCOMPARE(LogTexts(frame), std::vector<std::string>{update::kNoSiteLog});
    QVERIFY(!test::MessageConsole(frame)->isVisible());

    // Help: the site's pages are off, and the check says why plainly,
    // without stopping monitoring first.
    frame.UpdateCommandUi();
    QVERIFY(!frame.Action(app::ID_HELP_ONLINE_HELP)->isEnabled());
    QVERIFY(!frame.Action(app::ID_HELP_PRODUCT_WEB_PAGE)->isEnabled());
    QVERIFY(frame.Action(app::ID_HELP_CHECK_FOR_UPDATES)->isEnabled());
    frame.Core().SetWatchedFolders({home.path()});
    frame.RunCommand(app::ID_MONITOR_START);
    frame.RunCommand(app::ID_HELP_CHECK_FOR_UPDATES);
    QVERIFY(prompter.asked.empty());
    QCOMPARE(prompter.told.size(), size_t(1));
    QCOMPARE(prompter.told[0].icon, QMessageBox::Information);
    QCOMPARE(prompter.told[0].text, QString(update::kNoSiteMessage));
    QVERIFY(prompter.told[0].text.contains("No update site is configured"));
    QCOMPARE(frame.Core().watcher.State(), engine::WatcherState::kRunning);

    // OK (after the stop question) writes ~/.config/quellwatch/Default.cfg.
    QVERIFY(BasicOptionsOk(frame));
    const std::string config = home / ".config/quellwatch/Default.cfg";
    QVERIFY(fs::is_regular_file(config));
    QCOMPARE(ModeOf(home / ".config"), mode_t(0700));
    QCOMPARE(ModeOf(home / ".config/quellwatch"), mode_t(0700));
    QVERIFY(Entries(program.path()).empty());
    QCOMPARE(prompter.told.size(), size_t(1));
    app->ExitInstance();
    chmod(program.path().c_str(), 0700);
  }

  void aDefaultBesideTheProgramStartsANewUser() {
    TempDir program;
    const std::string beside = program / "Default.cfg";
    const std::string shipped =
        "<Document><WatchDirs Value=\"/srv/shared\"/></Document>\n";
    WriteFile(beside, shipped);
    std::string own;
    {
      FrameRig rig([&](app::FrameOptions& options) {
        InstallOptions(options);
        options.programFolder = QString::fromStdString(program.path());
      });
      own = rig.ConfigFile();
      QCOMPARE(test::WatchedFoldersBox(*rig.frame)->text(),
               QString("/srv/shared"));
      QVERIFY(!fs::exists(own));
      QVERIFY(BasicOptionsOk(*rig.frame));
      QVERIFY(fs::is_regular_file(own));
      QCOMPARE(test::ReadFile(beside), shipped);
      QVERIFY(rig.prompter.told.empty());

      // Once the user has a file of their own, the shipped one is passed by.
      WriteFile(beside,
                "<Document><WatchDirs Value=\"/srv/other\"/></Document>\n");
      app::FrameOptions again;
      again.programFolder = QString::fromStdString(program.path());
      again.prompter = &rig.prompter;
      again.fileDialogs = &rig.dialogs;
      again.trayAvailable = [] { return false; };
      app::CMainFrame next(std::move(again));
      QCOMPARE(test::WatchedFoldersBox(next)->text(), QString("/srv/shared"));
    }
  }

  // Start and OK over a configuration place that cannot be used: a line in
  // the message log each time, the defaults, no box, nothing lost.
  void configurationPlacesThatCannotBeUsed_data() {
    QTest::addColumn<bool>("xdgIsAFile");
    QTest::newRow("Default.cfg is a folder") << false;
    QTest::newRow("XDG_CONFIG_HOME is a file") << true;
  }
  void configurationPlacesThatCannotBeUsed() {
    QFETCH(bool, xdgIsAFile);
    std::string kept;
    FrameRig rig([&](app::FrameOptions& options) {
      InstallOptions(options);
      const std::string home = qgetenv("XDG_CONFIG_HOME").toStdString();
      if (xdgIsAFile) {
        kept = home + "/not-a-folder";
        WriteFile(kept, "keep");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(kept));
      } else {
        fs::create_directories(home + "/quellwatch/Default.cfg");
        kept = home + "/quellwatch/Default.cfg/keep";
        WriteFile(kept, "keep");
      }
    });
    app::CMainFrame& frame = *rig.frame;
    QCOMPARE(LogTexts(frame),
             std::vector<std::string>{config::kConfigurationUnreadable});
    QCOMPARE(frame.Core().settings.WatchDirs, std::string());
    frame.Core().SetWatchedFolders({"/srv/wanted"});

    QVERIFY(BasicOptionsOk(frame));
    const std::vector<std::string> logged = LogTexts(frame);
    QCOMPARE(logged.size(), size_t(3));
    QVERIFY2(StartsWith(logged[1], config::kConfigurationNotSaved),
             logged[1].c_str());
    QVERIFY2(logged[1].find(xdgIsAFile ? "Not a directory"
                                       : "Is a directory") != std::string::npos,
             logged[1].c_str());
    QCOMPARE(logged[2],
             std::string("Options:Saving the configuration failed!"));
    QVERIFY(rig.prompter.told.empty());
    QCOMPARE(test::ReadFile(kept), std::string("keep"));
    // The settings of the session stand.
    QCOMPARE(frame.Core().settings.WatchDirs, std::string("/srv/wanted"));
  }
};

}  // namespace qw::dialogs

int main(int argc, char** argv) {
  qw::app::CQuellwatchApp app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  qw::dialogs::FreshInstallTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "fresh_install_test.moc"
