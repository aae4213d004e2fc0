// Saves a picture of the main window with changes in it and of every option
// window, as the user sees them, into the folder given:
// dialogs_screenshots FOLDER. Run it on a real display (for
// example under xvfb-run) with QT_SCALE_FACTOR set to look at a scale.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/left_view.h"
#include "app/main_frame.h"
#include "app/program_core.h"
#include "app/quellwatch_view.h"
#include "dialog_test_support.h"
#include "dialogs/action_dlg.h"
#include "dialogs/advanced_op_sheet.h"
#include "dialogs/basic_op_sheet.h"
#include "dialogs/dir_path_dlg.h"
#include "dialogs/rule_dlg.h"
#include "support/temp_dir.h"

using namespace qw;
using namespace qw::dialogs;

namespace {

// The main window answers nothing while it is photographed.
class QuietPrompter : public app::IPrompter {
 public:
  // Every question is answered No, so any prompt the frame raises while it starts or refreshes is
  // declined at once instead of waiting on a modal box.
  QMessageBox::StandardButton Ask(const QString&, QMessageBox::Icon,
                                  QMessageBox::StandardButtons) override {
    return QMessageBox::No;
  }
  // Notes and the About box are dropped, so nothing pops up over the window being captured.
  void Tell(const QString&, QMessageBox::Icon) override {}
  void About() override {}
};

// The changes of a morning in a project folder.
std::vector<engine::CFileChange> MorningChanges() {
  // One listed change; size and owner are shown as they are, and the extension is worked out from
  // the path below.
  struct Item {
    engine::ChangeType type;
    const char* path;
    uint64_t size;
    const char* owner;
  };
  // The list includes a rename as a kRenamed and kRenameto pair (notes.txt to meeting-notes.txt),
  // files created and then modified, and zero sizes for a removal and a folder.
  static const Item kItems[] = {
      {engine::ChangeType::kCreated, "/home/ann/project/src/main.cpp", 4210,
       "ann"},
      {engine::ChangeType::kModified, "/home/ann/project/src/main.cpp", 4388,
       "ann"},
      {engine::ChangeType::kCreated, "/home/ann/project/src/util.h", 912,
       "ann"},
      {engine::ChangeType::kModified, "/home/ann/project/README.md", 2301,
       "ann"},
      {engine::ChangeType::kCreated, "/home/ann/project/build/main.o", 181234,
       "ann"},
      {engine::ChangeType::kModified, "/home/ann/project/build/main.o", 183410,
       "ann"},
      {engine::ChangeType::kCreated, "/home/ann/project/docs/holiday.jpg",
       2499123, "bob"},
      {engine::ChangeType::kRenamed, "/home/ann/project/notes.txt", 611, "bob"},
      {engine::ChangeType::kRenameto, "/home/ann/project/meeting-notes.txt",
       611, "bob"},
      {engine::ChangeType::kCreated, "/home/ann/project/backup.tar", 12000311,
       "root"},
      {engine::ChangeType::kModified,
       "/home/ann/project/docs/report.final.docx", 48211, "bob"},
      {engine::ChangeType::kRemoved, "/home/ann/project/docs/old.png", 0,
       "Unknown"},
      {engine::ChangeType::kCreated, "/home/ann/project/new folder", 0, "ann"},
      {engine::ChangeType::kModified, "/home/ann/project/src/util.h", 1024,
       "ann"},
      {engine::ChangeType::kCreated, "/home/ann/project/Makefile", 733, "ann"},
  };
  std::vector<engine::CFileChange> changes;
  for (const Item& item : kItems) {
    std::string path = item.path;
    // The extension counts only when the last dot comes after the last slash: "report.final.docx"
    // gives ".docx", while "new folder" and "Makefile" give "".
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    std::string ext =
        dot != std::string::npos && dot > slash ? path.substr(dot) : "";
    // Each change takes the item's type, path, size, owner and extension; the remaining arguments
    // are the same for every item.
    changes.emplace_back(item.type, path, 0x80, item.size, item.owner, ext, 0,
                         0, 0);
  }
  return changes;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Without a folder argument nothing is captured and the run ends with code 2.
  if (argc < 2) {
    std::fprintf(stderr, "usage: dialogs_screenshots FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // Creates the folder and any missing parents; if that fails, the saves fail and are counted
  // below.
  QDir().mkpath(folder);

  // This core feeds only the option windows, so every page has something to show: two watched
  // folders, three actions, one rule and proxy settings.
  app::ProgramCore core;
  core.settings.WatchDirs = "/home/user/Documents;/srv/projects/quellwatch";
  core.actions.push_back(std::make_unique<rules::CBeepAction>("Ding"));
  core.actions.push_back(std::make_unique<rules::CEmailAction>(
      "Mail the admin", "mx.example.org", 25, "watch", "pw",
      "watch@example.org", "admin@example.org"));
  core.actions.push_back(std::make_unique<rules::CCommandAction>(
      "Copy to backup", "cp ${FILEPATH} /backup", "", ""));
  rules::CRule rule;
  rule.Name = "Log files";
  rule.Value = ".*\\.log";
  // The rule keeps a raw pointer to the email action; core.actions still owns it, so the action
  // must stay in the vector while the rule is in use.
  rule.Action = core.actions[1].get();
  core.rules.push_back(rule);
  core.settings.Advanced.ProxyType = 2;
  core.settings.Advanced.ProxyServer = "proxy.example.org";
  core.settings.Advanced.ProxyPort = 3128;
  test::RecordingPrompter prompter;
  test::FixedFolderPicker picker;
  OptionsEnvironment env{prompter, picker, {}};

  // Counts windows that never became exposed and images that could not be saved; any count above
  // zero makes the exit code 1.
  int failures = 0;
  // Shows the window, waits for it to be exposed and then 100 ms more for painting to finish,
  // saves FOLDER/name.png, and prints the path and size.
  auto save = [&](QWidget& window, const QString& name) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) ++failures;
    QTest::qWait(100);
    const QString path = folder + "/" + name + ".png";
    if (!window.grab().save(path)) ++failures;
    std::printf("%s %dx%d\n", qPrintable(path), window.width(),
                window.height());
  };

  {
    // The window as a first run shows it, in a configuration folder of its
    // own, with a morning's changes counted and listed.
    test::TempDir home;
    // The frame reads and writes its configuration in the temporary folder instead of the user's
    // own.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.path()));
    QuietPrompter quiet;
    app::FrameOptions options;
    options.programFolder = QString::fromStdString(home.path());
    options.prompter = &quiet;
    // With no tray reported, the frame stays an ordinary window.
    options.trayAvailable = [] { return false; };
    app::CMainFrame frame(std::move(options));
    frame.Core().SetWatchedFolders({"/home/ann/project"});
    frame.RefreshWatchedFolders();
    const auto changes = MorningChanges();
    // Changes go into the pool; the list picks them up through the updater, which the wait below
    // allows for.
    for (const auto& change : changes) frame.Core().pool.Add(change);
    frame.resize(1280, 720);
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame)) ++failures;
    QElapsedTimer clock;
    clock.start();
    // Waits until the list has a row for each change and the updater is drained, for at most 5 s,
    // handling events for up to 20 ms per round; a timeout still leads to a capture.
    while ((frame.ListView().RowCount() < changes.size() ||
            !frame.Core().updater.IsDrained()) &&
           clock.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    frame.ListView().Model().Publish();
    QTest::qWait(200);
    const QString path = folder + "/main.png";
    if (!frame.grab().save(path)) ++failures;
    std::printf("%s %dx%d\n", qPrintable(path), frame.width(), frame.height());
  }

  // Names follow tab order, so index page names tab page.
  const char* basicNames[] = {"basic-directory", "basic-monitor",
                              "basic-events", "basic-rules", "basic-actions"};
  CBasicOpSheet basic(core, env);
  for (int page = 0; page < 5; ++page) {
    basic.show();
    // The tab is picked after the sheet is shown, and the save then captures that page.
    basic.Tabs()->setCurrentIndex(page);
    save(basic, basicNames[page]);
  }
  const char* advancedNames[] = {"advanced-general", "advanced-proxy",
                                 "advanced-reports"};
  CAdvancedOpSheet advanced(core, env, {});
  for (int page = 0; page < 3; ++page) {
    advanced.show();
    advanced.Tabs()->setCurrentIndex(page);
    save(advanced, advancedNames[page]);
  }
  CDirPath dirPath(prompter, picker);
  save(dirPath, "directory");
  CActionDlg action(prompter, core.log);
  save(action, "define-action");
  // The rule dialog offers only the first two actions.
  CRuleDlg ruleDlg(prompter, {core.actions[0].get(), core.actions[1].get()});
  save(ruleDlg, "define-rule");
  // Exit code 0 only when every window was exposed and every image was saved.
  return failures == 0 ? 0 : 1;
}
