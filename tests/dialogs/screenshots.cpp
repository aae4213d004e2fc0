// Saves a picture of every option window, as the user sees it, into the
// folder given: dialogs_screenshots FOLDER. Run it on a real display (for
// example under xvfb-run) with QT_SCALE_FACTOR set to look at a scale.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/program_core.h"
#include "dialog_test_support.h"
#include "dialogs/action_dlg.h"
#include "dialogs/advanced_op_sheet.h"
#include "dialogs/basic_op_sheet.h"
#include "dialogs/dir_path_dlg.h"
#include "dialogs/rule_dlg.h"

using namespace qw;
using namespace qw::dialogs;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: dialogs_screenshots FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);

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
  rule.Action = core.actions[1].get();
  core.rules.push_back(rule);
  core.settings.Advanced.ProxyType = 2;
  core.settings.Advanced.ProxyServer = "proxy.example.org";
  core.settings.Advanced.ProxyPort = 3128;
  test::RecordingPrompter prompter;
  test::FixedFolderPicker picker;
  OptionsEnvironment env{prompter, picker, {}};

  int failures = 0;
  auto save = [&](QWidget& window, const QString& name) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) ++failures;
    QTest::qWait(100);
    const QString path = folder + "/" + name + ".png";
    if (!window.grab().save(path)) ++failures;
    std::printf("%s %dx%d\n", qPrintable(path), window.width(),
                window.height());
  };

  const char* basicNames[] = {"basic-directory", "basic-monitor",
                              "basic-events", "basic-rules", "basic-actions"};
  CBasicOpSheet basic(core, env);
  for (int page = 0; page < 5; ++page) {
    basic.show();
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
  CRuleDlg ruleDlg(prompter, {core.actions[0].get(), core.actions[1].get()});
  save(ruleDlg, "define-rule");
  return failures == 0 ? 0 : 1;
}
