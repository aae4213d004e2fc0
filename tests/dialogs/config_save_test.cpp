// OK on either sheet writes "Default.cfg" through the real configuration
// file; Cancel leaves the file as it was.
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

#include "app/program_core.h"
#include "config/configuration_file.h"
#include "dialog_test_support.h"
#include "dialogs/action_dlg.h"
#include "dialogs/actions_page.h"
#include "dialogs/advanced_op_sheet.h"
#include "dialogs/advanced_pages.h"
#include "dialogs/basic_op_sheet.h"
#include "dialogs/control_ids.h"
#include "dialogs/save_configuration.h"
#include "support/temp_dir.h"

using namespace qw;
using namespace qw::dialogs;
using qw::test::Click;
using qw::test::Control;
using qw::test::DriveModal;
using qw::test::ReadFile;
using qw::test::Type;

namespace {

// A program with its working configuration file in a temporary folder.
struct Program {
  // The members are built in declaration order, so path, core and protection exist before target
  // binds to them. Only after env is built does the body point its saver at Default.cfg in the
  // temporary folder, so every save the sheets make goes there.
  explicit Program(const test::TempDir& dir)
      : path(dir / "Default.cfg"), protection(dir / "secret.key") {
    env.saveConfiguration = ConfigurationSaver(path, target);
  }
  std::string path;
  app::ProgramCore core;
  platform::DataProtection protection;
  // Binds the core's settings, actions, rules, watcher and log with the key file, which is the
  // same set the reload later passes to LoadConfiguration.
  config::ConfigurationTarget target{core.settings, core.actions, core.rules,
                                     core.watcher,  core.log,     protection};
  test::RecordingPrompter prompter;
  test::FixedFolderPicker picker;
  // The saver starts empty here and is filled in by the constructor body.
  OptionsEnvironment env{prompter, picker, {}};
};

// Fails the test unless OK accepted the sheet; callers call Apply afterwards and read the file
// only after that.
void Ok(QDialog& sheet) {
  Click(Control(&sheet, ids::kOk));
  QCOMPARE(sheet.result(), int(QDialog::Accepted));
}

}  // namespace

class ConfigSaveTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before every test so the offscreen size-hint notes do not clutter the output.
  void initTestCase() { test::QuietOffscreenNotes(); }
  void basicOptionsOkSavesAndCancelDoesNot();
  void advancedOptionsSaveTheProxyAccountSealed();
  void aFailedSaveIsLogged();
};

void ConfigSaveTest::basicOptionsOkSavesAndCancelDoesNot() {
  test::TempDir dir;
  Program p(dir);
  // The folders are given out of order, and the saved file is expected to hold them sorted, /srv/a
  // before /srv/b.
  p.core.settings.WatchDirs = "/srv/b;/srv/a";
  {
    CBasicOpSheet sheet(p.core, p.env);
    sheet.show();
    Ok(sheet);
    sheet.Apply();
  }
  const std::string saved = ReadFile(p.path);
  QVERIFY(saved.find("<WatchDirs Value=\"/srv/a;/srv/b\"/>") !=
          std::string::npos);

  {
    // Cancel after adding an action: the action stays in the list, the file
    // is as it was until the next save.
    CBasicOpSheet sheet(p.core, p.env);
    sheet.show();
    // Shows the fifth tab so the action page's Add button is on a visible page when it is clicked.
    sheet.Tabs()->setCurrentIndex(4);
    auto* add = Control(sheet.ActionPage(), ids::actions_page::kAdd);
    // True only if an action dialog opened and the drive callback closed it within the timeout.
    QVERIFY(DriveModal<CActionDlg>(
        [&] { Click(add); },
        [](CActionDlg* dialog) {
          Type(Control(dialog, ids::action_dlg::kName), "Ding");
          // The name is the only field set, so the action keeps its default type, which the later
          // save writes as Beep.
          Click(Control(dialog, ids::kOk));
        }));
    Click(Control(&sheet, ids::kCancel));
  }
  // Cancel kept the new action in memory but wrote nothing, so the file still matches the first
  // save.
  QCOMPARE(p.core.actions.size(), size_t(1));
  QCOMPARE(ReadFile(p.path), saved);
  {
    CBasicOpSheet sheet(p.core, p.env);
    sheet.show();
    // A plain OK with no edits is enough to save the action left over from the cancelled sheet.
    Ok(sheet);
    sheet.Apply();
  }
  QVERIFY(ReadFile(p.path).find("<Action Name=\"Ding\" Type=\"Beep\"/>") !=
          std::string::npos);
  // An empty log shows that both saves succeeded; a failed save adds an entry.
  QVERIFY(p.core.log.Entries().empty());
}

void ConfigSaveTest::advancedOptionsSaveTheProxyAccountSealed() {
  test::TempDir dir;
  Program p(dir);
  {
    CAdvancedOpSheet sheet(p.core, p.env, {});
    sheet.show();
    // The proxy page is the second tab.
    sheet.Tabs()->setCurrentIndex(1);
    QWidget* page = sheet.ProxyPage();
    // Choosing manual proxy is read back later as ProxyType 2.
    Click(Control(page, ids::proxy_page::kManual));
    Type(Control(page, ids::proxy_page::kServer), "proxy.lan");
    Type(Control(page, ids::proxy_page::kPort), "3128");
    Type(Control(page, ids::proxy_page::kUserName), "alice");
    Type(Control(page, ids::proxy_page::kPassword), "Sesame 42");
    Ok(sheet);
    sheet.Apply();
  }
  const std::string saved = ReadFile(p.path);
  QVERIFY(saved.find("<ProxyUserName Value=\"alice\"/>") != std::string::npos);
  // The password is stored behind the protection prefix, and the plain text must not appear
  // anywhere in the file.
  QVERIFY(saved.find("<ProxyPassword Value=\"qwprotected:v1:") !=
          std::string::npos);
  QVERIFY(saved.find("Sesame") == std::string::npos);

  // The next start reads the account back.
  test::TempDir other;
  Program next(other);
  // Opens the first program's key file, so the fresh program can read the password that key
  // sealed.
  platform::DataProtection sameKey(dir / "secret.key");
  config::ConfigurationTarget target{next.core.settings, next.core.actions,
                                     next.core.rules,    next.core.watcher,
                                     next.core.log,      sameKey};
  // Loads the first program's file into a second, untouched core, much as a later start would.
  QVERIFY(config::LoadConfiguration(p.path, target));
  QCOMPARE(next.core.settings.Advanced.ProxyType, 2);
  QCOMPARE(next.core.settings.Advanced.ProxyUserName, std::string("alice"));
  QCOMPARE(next.core.settings.Advanced.ProxyPassword, std::string("Sesame 42"));

  // Cancel after changing everything: settings and file as they were.
  {
    // Edits the general, proxy and reports pages before cancelling, so none of them may reach the
    // settings or the file.
    CAdvancedOpSheet sheet(p.core, p.env, {});
    sheet.show();
    Click(Control(sheet.GeneralPage(), ids::general_page::kStartMinimized));
    sheet.Tabs()->setCurrentIndex(1);
    Type(Control(sheet.ProxyPage(), ids::proxy_page::kPassword), "other");
    sheet.Tabs()->setCurrentIndex(2);
    Type(Control(sheet.ReportsPage(), ids::reports_page::kCapacity), "5");
    Click(Control(&sheet, ids::kCancel));
  }
  QCOMPARE(ReadFile(p.path), saved);
  QCOMPARE(p.core.settings.Advanced.ProxyPassword, std::string("Sesame 42"));
  QCOMPARE(p.core.settings.Advanced.StartMinimized, 0);
  // 1000 is the capacity left untouched by the cancelled edit to 5.
  QCOMPARE(int(p.core.settings.Advanced.KeppNumInMemory), 1000);
}

void ConfigSaveTest::aFailedSaveIsLogged() {
  test::TempDir dir;
  Program p(dir);
  // The parent folder does not exist, so the save is expected to fail.
  p.env.saveConfiguration =
      ConfigurationSaver(dir / "missing/Default.cfg", p.target);
  CAdvancedOpSheet sheet(p.core, p.env, {});
  sheet.show();
  Click(Control(sheet.GeneralPage(), ids::general_page::kStartMinimized));
  Ok(sheet);
  sheet.Apply();
  // The option still reaches the settings in memory even though writing the file failed.
  QCOMPARE(p.core.settings.Advanced.StartMinimized, 1);
  QCOMPARE(p.core.log.Entries().size(), size_t(1));
  QCOMPARE(p.core.log.Entries()[0].text,
           std::string("Options:Saving the configuration failed!"));
  // The failed save must not have created the missing folder.
  QVERIFY(!std::filesystem::exists(dir / "missing"));
}

QTEST_MAIN(ConfigSaveTest)
#include "config_save_test.moc"
