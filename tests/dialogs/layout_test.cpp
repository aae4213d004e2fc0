// Every sheet, page and dialog as the user sees it: nothing clipped or
// overlapping, Tab in visual order, mnemonics that work, Enter for OK and
// Escape for Cancel. Run at scale 1 and 2 (QT_SCALE_FACTOR).
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <memory>

#include "app/program_core.h"
#include "dialog_test_support.h"
#include "dialogs/action_dlg.h"
#include "dialogs/advanced_op_sheet.h"
#include "dialogs/advanced_pages.h"
#include "dialogs/basic_op_sheet.h"
#include "dialogs/control_ids.h"
#include "dialogs/dir_path_dlg.h"
#include "dialogs/directory_page.h"
#include "dialogs/rule_dlg.h"
#include "support/temp_dir.h"

using namespace qw;
using namespace qw::dialogs;
using qw::test::Click;
using qw::test::Control;
using qw::test::Type;

namespace {

// Fills one program core that every scene shares, so that lists and pages hold content when they
// are laid out. It has two watched folders, one with a long name, a beep action and an email
// action, one rule, and proxy type 2. Each test builds its own World, so no state carries over
// from one scene to the next.
struct World {
  World() {
    core.settings.WatchDirs =
        "/srv/projects/quellwatch/a-rather-long-folder-name;/home/user";
    core.actions.push_back(
        std::make_unique<rules::CBeepAction>("Beep when a log changes"));
    core.actions.push_back(std::make_unique<rules::CEmailAction>(
        "Mail the admin", "mx", 25, "u", "p", "a@b.org", "c@d.org"));
    rules::CRule rule;
    rule.Name = "Logs";
    rule.Value = ".*\\.log";
    // The rule keeps a raw pointer to the beep action. That action is owned by a unique_ptr in
    // core.actions, so pushing more actions onto the vector does not move it.
    rule.Action = core.actions[0].get();
    core.rules.push_back(rule);
    core.settings.Advanced.ProxyType = 2;
  }
  app::ProgramCore core;
  test::RecordingPrompter prompter;
  test::FixedFolderPicker picker;
  // Declared after prompter and picker because members are initialized in declaration order. Both
  // must already exist when env is built from them.
  OptionsEnvironment env{prompter, picker, {}};
};

// One window as the user sees it, with the controls in the order Tab
// must visit them from the first one.
struct Scene {
  // Used as the data-row name, so it appears in test output and in failure lines.
  const char* name;
  // Builds the window from the World and shows it, returning ownership to the caller. The World
  // must outlive the widget, because the sheets and dialogs are handed its core, prompter and
  // picker.
  std::function<std::unique_ptr<QWidget>(World&)> make;
  // Object names in the order focus must visit them, starting from the first entry. Every name
  // must be unique inside the window, because findChild looks the first one up by name.
  QStringList tabOrder;
};

// Shows the sheet first and then picks the page, so the chosen tab is the one left visible. Page
// indices 0 to 4 match the Basic Options rows in Scenes.
std::unique_ptr<QWidget> BasicSheet(World& w, int page) {
  auto sheet = std::make_unique<CBasicOpSheet>(w.core, w.env);
  sheet->show();
  sheet->Tabs()->setCurrentIndex(page);
  return sheet;
}

// Same as BasicSheet, for the three Advanced Options pages, with default-constructed callbacks.
std::unique_ptr<QWidget> AdvancedSheet(World& w, int page) {
  auto sheet = std::make_unique<CAdvancedOpSheet>(w.core, w.env,
                                                  AdvancedOptionsCallbacks{});
  sheet->show();
  sheet->Tabs()->setCurrentIndex(page);
  return sheet;
}

// Constructs a D from the forwarded arguments and shows it without exec. The test can then inspect
// it without blocking in a modal loop.
template <class D, class... Args>
std::unique_ptr<QWidget> Shown(Args&&... args) {
  auto dialog = std::make_unique<D>(std::forward<Args>(args)...);
  dialog->show();
  return dialog;
}

// Appended to every sheet's expected tab order, so OK and Cancel follow the page's own controls.
const QStringList kSheetButtons = {"okButton", "cancelButton"};
// Qt's object name for a QTabWidget's internal tab bar. Each sheet's tab order therefore starts on
// the row of tabs.
const QString kTabBar = QStringLiteral("qt_tabwidget_tabbar");

// Rebuilt on every call, and the position in this list is the value stored in each data row. The
// _data functions and the tests must see the same order, and they do because both call Scenes().
std::vector<Scene> Scenes() {
  return {
      {"Basic Options / Directory", [](World& w) { return BasicSheet(w, 0); },
       QStringList{kTabBar, "folderList", "addButton", "removeButton"} +
           kSheetButtons},
      {"Basic Options / Monitor", [](World& w) { return BasicSheet(w, 1); },
       QStringList{kTabBar, "created", "modified", "renamed", "removed"} +
           kSheetButtons},
      {"Basic Options / Events", [](World& w) { return BasicSheet(w, 2); },
       QStringList{kTabBar, "fileName", "size", "lastWrite", "lastAccess",
                   "creation", "security", "attributes", "dirName"} +
           kSheetButtons},
      {"Basic Options / Rules", [](World& w) { return BasicSheet(w, 3); },
       QStringList{kTabBar, "ruleList", "addButton", "removeButton"} +
           kSheetButtons},
      {"Basic Options / Actions", [](World& w) { return BasicSheet(w, 4); },
       QStringList{kTabBar, "actionList", "addButton", "removeButton"} +
           kSheetButtons},
      {"Advanced Options / General",
       [](World& w) { return AdvancedSheet(w, 0); },
       QStringList{kTabBar, "removeDuplicates", "autoCheckForUpdates",
                   "startMinimized", "showToolbar"} +
           kSheetButtons},
      {"Advanced Options / Proxy", [](World& w) { return AdvancedSheet(w, 1); },
       QStringList{kTabBar, "autoDetect", "direct", "manual", "server", "port",
                   "userName", "password"} +
           kSheetButtons},
      {"Advanced Options / Reports",
       [](World& w) { return AdvancedSheet(w, 2); },
       QStringList{kTabBar, "reportTitle", "capacitySpin", "reportFiles"} +
           kSheetButtons},
      {"Directory",
       [](World& w) { return Shown<CDirPath>(w.prompter, w.picker); },
       {"path", "browseButton", "okButton", "cancelButton"}},
      {"Define Action",
       [](World& w) { return Shown<CActionDlg>(w.prompter, w.core.log); },
       {"name", "verifyName", "verifyEmail", "server", "port", "account",
        "password", "source", "target", "beep", "verifyBeep", "verifyCommand",
        "commandLine", "okButton", "cancelButton"}},
      {"Define Rule",
       [](World& w) {
         // Offers both World actions, so the action combo holds two entries.
         return Shown<CRuleDlg>(
             w.prompter, std::vector<rules::CAction*>{w.core.actions[0].get(),
                                                      w.core.actions[1].get()});
       },
       {"name", "object", "operator", "value", "action", "okButton",
        "cancelButton"}},
  };
}

// The controls a user reads or works: labels and everything with an id,
// but not the parts inside another control.
QList<QWidget*> VisibleControls(QWidget* window) {
  // Collects top-level controls only. For example, a widget with a control id that sits inside
  // another widget with a control id is left out, and its container is measured instead.
  QList<QWidget*> controls;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // Hidden widgets are skipped, including those on tabs that are not current. Each row therefore
    // checks only the page it shows.
    if (!w->isVisible()) continue;
    const bool isControl = qobject_cast<QLabel*>(w) != nullptr ||
                           w->property(kControlIdProperty).isValid();
    if (!isControl) continue;
    bool inner = false;
    // Walks up the parents but stops below the window, so the window's own property never marks a
    // child as inner.
    for (QWidget* up = w->parentWidget(); up && up != window;
         up = up->parentWidget())
      if (up->property(kControlIdProperty).isValid()) inner = true;
    if (!inner) controls << w;
  }
  return controls;
}

// Builds a failure text of the form "class 'objectName' text". Only labels and buttons contribute
// text, so other widgets end with an empty text part.
QString Describe(QWidget* w) {
  QString text;
  if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
  return QStringLiteral("%1 '%2' %3")
      .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
           text);
}

}  // namespace

class LayoutTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before any test slot.
  void initTestCase() { test::QuietOffscreenNotes(); }
  void nothingIsClippedOrOverlaps_data();
  void nothingIsClippedOrOverlaps();
  // Reuses the scene rows, so this check runs once per scene.
  void tabFollowsTheVisualOrder_data() { nothingIsClippedOrOverlaps_data(); }
  void tabFollowsTheVisualOrder();
  // Same scene rows for the mnemonic uniqueness check.
  void mnemonicsAreUniqueInEachWindow_data() {
    nothingIsClippedOrOverlaps_data();
  }
  void mnemonicsAreUniqueInEachWindow();
  void mnemonicsReachTheirControls();
  void enterIsOkAndEscapeIsCancel();
};

// One row per scene, named after it and carrying its index into Scenes().
void LayoutTest::nothingIsClippedOrOverlaps_data() {
  QTest::addColumn<int>("scene");
  const auto scenes = Scenes();
  for (size_t i = 0; i < scenes.size(); ++i)
    QTest::newRow(scenes[i].name) << int(i);
}

void LayoutTest::nothingIsClippedOrOverlaps() {
  QFETCH(int, scene);
  World world;
  auto window = Scenes()[scene].make(world);
  // Waits until the window is exposed, so that layouts have given every widget its final geometry
  // before anything is measured.
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  const QRect inside = window->rect();
  const QList<QWidget*> controls = VisibleControls(window.get());
  // Requires at least three controls, so a scene that failed to build cannot pass with nothing to
  // check.
  QVERIFY(controls.size() >= 3);
  for (QWidget* w : controls) {
    // mapTo turns the widget's origin into window coordinates, so every control is compared
    // against the same frame.
    const QRect rect(w->mapTo(window.get(), QPoint(0, 0)), w->size());
    QVERIFY2(inside.contains(rect),
             qPrintable(Describe(w) + " leaves the window"));
    const bool textControl =
        qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w);
    // Labels and buttons must get their full sizeHint, so their text is never cut. Other controls
    // need only their minimumSizeHint.
    const QSize needed = textControl ? w->sizeHint() : w->minimumSizeHint();
    QVERIFY2(w->width() >= needed.width() && w->height() >= needed.height(),
             qPrintable(Describe(w) + QStringLiteral(" is %1x%2, needs %3x%4")
                                          .arg(w->width())
                                          .arg(w->height())
                                          .arg(needed.width())
                                          .arg(needed.height())));
  }
  // Compares each pair once (j starts after i), so n controls give n·(n−1)/2 checks. For example,
  // 10 controls give 45 checks.
  for (int i = 0; i < controls.size(); ++i) {
    for (int j = i + 1; j < controls.size(); ++j) {
      QWidget* a = controls[i];
      QWidget* b = controls[j];
      // A widget nested in another lies inside it by construction, so such a pair does not count
      // as an overlap.
      if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      const QRect ra(a->mapTo(window.get(), QPoint(0, 0)), a->size());
      const QRect rb(b->mapTo(window.get(), QPoint(0, 0)), b->size());
      QVERIFY2(!ra.intersects(rb),
               qPrintable(Describe(a) + " overlaps " + Describe(b)));
    }
  }
}

void LayoutTest::tabFollowsTheVisualOrder() {
  QFETCH(int, scene);
  World world;
  const Scene s = Scenes()[scene];
  auto window = s.make(world);
  // Focus and Tab only work in the active window, so the test waits until the window is active.
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window.get()));
  QWidget* first = window->findChild<QWidget*>(s.tabOrder.first());
  QVERIFY(first != nullptr);
  // Starts from the scene's first name, with a tab reason, as if the user had tabbed into it.
  first->setFocus(Qt::TabFocusReason);
  QStringList visited;
  // Runs one more step than there are names, so the last Tab must wrap back to the first control.
  // For the Directory scene, four names give five visits, ending on "path" again.
  for (int i = 0; i < s.tabOrder.size() + 1; ++i) {
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus != nullptr);
    visited << focus->objectName();
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  QCOMPARE(visited, s.tabOrder + QStringList{s.tabOrder.first()});
}

void LayoutTest::mnemonicsAreUniqueInEachWindow() {
  QFETCH(int, scene);
  World world;
  auto window = Scenes()[scene].make(world);
  QMap<QChar, QString> taken;
  for (QWidget* w : VisibleControls(window.get())) {
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
    // Only the first '&' in the text is taken as the mnemonic marker.
    const int amp = text.indexOf(QLatin1Char('&'));
    // Skips text with no '&' and text whose '&' is the last character.
    if (amp < 0 || amp + 1 >= text.size()) continue;
    // Lowercased, so "&Add" and "&all" count as the same key 'a'.
    const QChar key = text[amp + 1].toLower();
    QVERIFY2(!taken.contains(key),
             qPrintable(QStringLiteral("'%1' in '%2' and '%3'")
                            .arg(key, text, taken.value(key))));
    taken.insert(key, text);
  }
}

// Each block builds, drives and destroys its own window before the next block starts, so only one
// window competes for the Alt keys.
void LayoutTest::mnemonicsReachTheirControls() {
  World world;
  {
    CActionDlg dialog(world.prompter, world.core.log);
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // A label's mnemonic moves focus to its buddy, so Alt+T must land in the target address box.
    QTest::keyClick(&dialog, Qt::Key_T, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(),
             Control(&dialog, ids::action_dlg::kTarget));
    // QTRY waits for the radio button, because the check may land after the key event returns.
    QTest::keyClick(&dialog, Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(Control<QRadioButton>(&dialog, ids::action_dlg::kEmailKind)
                    ->isChecked());
    // The name box is still empty, so Verify Name must report the missing name through the
    // prompter.
    QTest::keyClick(&dialog, Qt::Key_V, Qt::AltModifier);  // Verify Name
    QTRY_COMPARE(world.prompter.Texts(),
                 std::vector<std::string>{"Action Name is needed!"});
  }
  {
    CRuleDlg dialog(world.prompter, {world.core.actions[0].get()});
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(&dialog, Qt::Key_P, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(),
             Control(&dialog, ids::rule_dlg::kOperator));
  }
  {
    CAdvancedOpSheet sheet(world.core, world.env, {});
    sheet.show();
    sheet.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&sheet));
    // Index 2 is the Reports page, where Alt+K must reach the capacity spin box.
    sheet.Tabs()->setCurrentIndex(2);
    QTest::keyClick(&sheet, Qt::Key_K, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(),
             Control(sheet.ReportsPage(), ids::reports_page::kCapacitySpin));
    // Index 1 is the Proxy page, where Alt+D must check the direct radio button.
    sheet.Tabs()->setCurrentIndex(1);
    QTest::keyClick(&sheet, Qt::Key_D, Qt::AltModifier);
    QTRY_VERIFY(
        Control<QRadioButton>(sheet.ProxyPage(), ids::proxy_page::kDirect)
            ->isChecked());
  }
  {
    // "&Add" on the page shown opens the Directory dialog.
    CBasicOpSheet sheet(world.core, world.env);
    sheet.show();
    sheet.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&sheet));
    // Set only from the driver callback, so it proves the Directory dialog was really opened by
    // the key.
    bool opened = false;
    QVERIFY(test::DriveModal<CDirPath>(
        [&] {
          QTest::keyClick(&sheet, Qt::Key_A, Qt::AltModifier);
          // The button clicks itself a moment after the key.
          (void)QTest::qWaitFor([&] { return opened; }, 5000);
        },
        [&](CDirPath* dialog) {
          opened = true;
          dialog->reject();
        }));
  }
}

// Checks that Return or Enter accepts and Escape rejects, with focus inside a field rather than on
// a button.
void LayoutTest::enterIsOkAndEscapeIsCancel() {
  World world;
  {
    CRuleDlg dialog(world.prompter, {world.core.actions[0].get()});
    dialog.show();
    // Rule name and value are both filled, so the dialog's own checks let the Return key accept
    // it.
    Type(Control(&dialog, ids::rule_dlg::kName), "Logs");
    Type(Control(&dialog, ids::rule_dlg::kValue), "x");
    QTest::keyClick(Control(&dialog, ids::rule_dlg::kValue), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
  }
  {
    CActionDlg dialog(world.prompter, world.core.log);
    dialog.show();
    Type(Control(&dialog, ids::action_dlg::kName), "Ding");
    // Uses the keypad Enter key instead of Return. With only a name typed, the default beep kind
    // is stored.
    QTest::keyClick(Control(&dialog, ids::action_dlg::kName), Qt::Key_Enter);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.ActionKind, kKindBeep);
  }
  {
    CActionDlg dialog(world.prompter, world.core.log);
    dialog.show();
    // Escape from any field closes the dialog with Rejected, even with nothing filled in.
    QTest::keyClick(Control(&dialog, ids::action_dlg::kServer), Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }
  {
    test::TempDir dir;
    CDirPath dialog(world.prompter, world.picker);
    dialog.show();
    // Types the path of a real temporary folder.
    Type(Control(&dialog, ids::dir_path::kPath),
         QString::fromStdString(dir.path()));
    QTest::keyClick(Control(&dialog, ids::dir_path::kPath), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
  }
  {
    // Enter on a page's own button still means OK for the sheet.
    CBasicOpSheet sheet(world.core, world.env);
    sheet.show();
    QTest::keyClick(Control(sheet.DirectoryPage(), ids::directory_page::kAdd),
                    Qt::Key_Return);
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    // Escape from a page field must reject the Advanced sheet as a whole.
    CAdvancedOpSheet advanced(world.core, world.env, {});
    advanced.show();
    advanced.Tabs()->setCurrentIndex(2);
    QTest::keyClick(Control(advanced.ReportsPage(), ids::reports_page::kTitle),
                    Qt::Key_Escape);
    QCOMPARE(advanced.result(), int(QDialog::Rejected));
  }
}

// QTEST_MAIN creates the application object and runs every private slot in order.
QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
