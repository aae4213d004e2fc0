// The change list and the statistics tree, fed through the pool and the
// update thread as live changes are.
#include <QComboBox>
#include <QTest>
#include <QTreeWidget>

#include "app/change_list_model.h"
#include "app/commands.h"
#include "app/extension_icons.h"
#include "app/images.h"
#include "app/left_view.h"
#include "engine/file_change_pool.h"
#include "frame_fixture.h"
#include "frame_parts.h"

using namespace qw;
using qw::test::Change;
using qw::test::FrameRig;
using Col = app::ChangeListModel::Column;

// Qt Test class whose private slots each run as one test case; every slot builds its own FrameRig,
// so no list rows, tree nodes or pool filter carry from one case to the next, and the static
// helpers above the slots only drive a rig they are handed.
class ViewsTest : public QObject {
  Q_OBJECT

 private:
  // Feeds the changes and waits until all of them are listed.
  static void Feed(FrameRig& rig,
                   const std::vector<engine::CFileChange>& changes) {
    // The target row count is taken relative to what is already listed, so Feed also works on a
    // rig that holds rows from an earlier feed, as doubleClickNarrowsTheList does when it adds
    // NOTES.
    size_t before = rig.frame->ListView().RowCount();
    // Adding to the pool does not list a row at once; rows appear only after the update thread has
    // taken the change, which is why the count is awaited rather than read.
    for (const auto& change : changes) rig.Core().pool.Add(change);
    // The wait ends well only when every fed change becomes a row, so a change that the pool's
    // filter hides has to be added without Feed; QVERIFY failing here returns from this helper
    // only, and the failure is still recorded for the slot.
    QVERIFY(rig.WaitForRows(before + changes.size()));
  }

  static void SelectCategory(FrameRig& rig, app::Category category) {
    // The box lists categories in order from the first one, so a category's integer value minus
    // one is its box index; the QCOMPARE then shows the left view followed the box.
    test::CategoryBox(*rig.frame)->setCurrentIndex(app::ToInt(category) - 1);
    QCOMPARE(rig.frame->LeftView().CurrentCategory(), category);
  }

  static QTreeWidgetItem* Node(FrameRig& rig, const QString& label) {
    // Only the direct children of the single root are searched, by their whole label including the
    // count, e.g. "Renameto(1)"; a missing root or label gives nullptr.
    QTreeWidgetItem* root = rig.frame->LeftView().topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
      if (root->child(i)->text(0) == label) return root->child(i);
    return nullptr;
  }

  static void DoubleClick(FrameRig& rig, QTreeWidgetItem* item) {
    auto& tree = rig.frame->LeftView();
    // The rectangle is in viewport coordinates, which is what mouseDClick on the viewport expects;
    // it is valid only for an item laid out on screen, which is why doubleClickNarrowsTheList
    // shows and exposes the window first.
    QRect rect = tree.visualItemRect(item);
    QVERIFY(rect.isValid());
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, rect.center());
    // Publish is called after the click so the list model holds the filtered rows before the
    // caller reads them.
    rig.frame->ListView().Model().Publish();
  }

  static std::vector<std::string> Column(FrameRig& rig, int column) {
    // Texts are taken row by row from the top, so comparing the vector checks both which files are
    // listed and their order.
    std::vector<std::string> texts;
    auto& list = rig.frame->ListView();
    for (size_t row = 0; row < list.RowCount(); ++row)
      texts.push_back(list.Text(row, column));
    return texts;
  }

 private slots:
  void listRowsShowEveryColumn() {
    FrameRig rig;
    struct Case {
      engine::CFileChange change;
      const char* operation;
      const char* fileName;
      const char* sizeK;
      int image;
    };
    // Each case gives what the list must show for one change; the size column is bytes divided by
    // 1024 and truncated, e.g. 1023 gives 0, 1024 gives 1 and 5000000 gives 4882, while the last
    // size, 2^43 × 1024 = 2^53 bytes, is 2^43 K whose low 32 bits are all zero, so it shows 0.
    // Renamed and Renameto share one image.
    const std::vector<Case> cases = {
        {Change(engine::ChangeType::kCreated, "/data/report.final.txt", 1023),
         "Created", "report.final.txt", "0", app::kImageCreated},
        {Change(engine::ChangeType::kCreated, "/data/new folder", 0, "bob"),
         "Created", "new folder", "0", app::kImageCreated},
        {Change(engine::ChangeType::kModified, "/data/a.bin", 1024), "Modified",
         "a.bin", "1", app::kImageModified},
        {Change(engine::ChangeType::kRemoved, "/data/big.iso", 5000000),
         "Removed", "big.iso", "4882", app::kImageRemoved},
        {Change(engine::ChangeType::kRenamed, "/data/old name.txt", 7),
         "Renamed", "old name.txt", "0", app::kImageRename},
        {Change(engine::ChangeType::kRenameto, "/data/new name.txt", 7),
         "Renameto", "new name.txt", "0", app::kImageRename},
        {Change(engine::ChangeType::kModified, "/data/huge",
                8796093022208ull * 1024),
         "Modified", "huge", "0", app::kImageModified},  // low 32 bits of 2^43
    };
    std::vector<engine::CFileChange> changes;
    // All changes go in one Feed, so rows follow the order of the cases and row i can be checked
    // against case i.
    for (const auto& c : cases) changes.push_back(c.change);
    Feed(rig, changes);

    auto& list = rig.frame->ListView();
    QCOMPARE(list.RowCount(), cases.size());
    // The list's own count and the Qt model's rowCount must agree, since the view reads only the
    // model.
    QCOMPARE(list.Model().rowCount(), int(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
      const auto& c = cases[i];
      QCOMPARE(list.Text(i, Col::kOperation), std::string(c.operation));
      // Date and time are compared with the fields of the change itself, so whatever the change
      // carries is shown unaltered.
      QCOMPARE(list.Text(i, Col::kDate), c.change.date);
      QCOMPARE(list.Text(i, Col::kTime), c.change.time);
      // The file name column shows only the last path component, with spaces and extra dots kept.
      QCOMPARE(list.Text(i, Col::kFileName), std::string(c.fileName));
      QCOMPARE(list.Text(i, Col::kOwner), c.change.owner);
      QCOMPARE(list.Text(i, Col::kFileSize), std::string(c.sizeK));
      QCOMPARE(list.Image(i), c.image);
      // What the view is given matches the store.
      QModelIndex cell = list.Model().index(int(i), Col::kFileName);
      QCOMPARE(cell.data().toString(), QString::fromUtf8(c.fileName));
      // The operation cell must also carry a non-null icon in the decoration role for every known
      // change type.
      QVERIFY(!list.Model()
                   .index(int(i), Col::kOperation)
                   .data(Qt::DecorationRole)
                   .value<QIcon>()
                   .isNull());
    }
    // Column headings in display role, left to right, for columns 0 to 5.
    const QStringList headings = {"Operation", "Date",  "Time",
                                  "FileName",  "Owner", "File Size(K)"};
    for (int column = 0; column < headings.size(); ++column)
      QCOMPARE(list.Model()
                   .headerData(column, Qt::Horizontal, Qt::DisplayRole)
                   .toString(),
               headings[column]);
  }

  void unknownChangeTypeIsLoggedAndListed() {
    FrameRig rig;
    // ChangeType{9} is an enum value outside the named kinds, so the list has no text or image for
    // it.
    Feed(rig, {Change(engine::ChangeType{9}, "/data/x.txt")});
    auto& list = rig.frame->ListView();
    // The row is still listed, with an empty operation and image -1.
    QCOMPARE(list.Text(0, Col::kOperation), std::string());
    QCOMPARE(list.Image(0), -1);
    // The log entry's text must match exactly, spelling included; any entry may match, so other
    // log lines do not disturb the check.
    auto entries = rig.Core().log.Entries();
    QVERIFY(std::any_of(entries.begin(), entries.end(), [](auto& e) {
      return e.text == "UpdateViw-GetFileChangeType:FileChangeType is invalid";
    }));
  }

  void treeLabelsForEveryCategory_data() {
    QTest::addColumn<app::Category>("category");
    QTest::addColumn<QStringList>("labels");
    // Labels for the changes built in treeLabelsForEveryCategory, in order of first appearance;
    // extensions are case-sensitive, so TXT and txt are separate nodes, and the nine names without
    // a dot form No Extension(9).
    QTest::newRow("extension") << app::Category::kByExtension
                               << QStringList{"docx(1)", "doc(2)", "TXT(1)",
                                              "txt(1)", "No Extension(9)"};
    QTest::newRow("change type")
        << app::Category::kByChangeType
        << QStringList{"Created(12)", "Renamed(1)", "Renameto(1)"};
    // Size buckets have inclusive upper bounds: 0 bytes is its own bucket, 102400 (100 × 1024)
    // still counts as 0K ~ 100K while 102401 does not, 10485760 falls in 100K ~ 10M, 1073741824 in
    // 10M ~ 1G and only 1073741825 goes above 1G; the changes made without a size land in 0K ~
    // 100K, giving 7.
    QTest::newRow("file size")
        << app::Category::kByFileSize
        << QStringList{"0K ~ 100K(7)", "0 Byte(1)", "100K ~ 10M(2)",
                       "10M ~ 1G(2)", ">1G(2)"};
    // Changes made without an owner are counted under alice, 14 minus 2 for bob minus 1 for jörg
    // giving 11; the non-ASCII name must come through as UTF-8.
    QTest::newRow("user name")
        << app::Category::kByUserName
        << QStringList{"alice(11)", "bob(2)", QString::fromUtf8("jörg(1)")};
  }

  void treeLabelsForEveryCategory() {
    QFETCH(app::Category, category);
    QFETCH(QStringList, labels);
    const std::vector<engine::CFileChange> changes = {
        Change(engine::ChangeType::kCreated, "/d/b.docx"),
        Change(engine::ChangeType::kCreated, "/d/a.doc"),
        Change(engine::ChangeType::kCreated, "/d/c.doc", 10, "bob"),
        Change(engine::ChangeType::kCreated, "/d/a.TXT"),
        Change(engine::ChangeType::kCreated, "/d/b.txt", 10, "jörg"),
        Change(engine::ChangeType::kCreated, "/d/zero", 0),
        Change(engine::ChangeType::kCreated, "/d/one", 1),
        Change(engine::ChangeType::kCreated, "/d/k100", 102400),
        Change(engine::ChangeType::kCreated, "/d/k100p", 102401, "bob"),
        Change(engine::ChangeType::kCreated, "/d/m10", 10485760),
        Change(engine::ChangeType::kCreated, "/d/m10p", 10485761),
        Change(engine::ChangeType::kCreated, "/d/g1", 1073741824),
        Change(engine::ChangeType::kRenamed, "/d/g1p", 1073741825),
        Change(engine::ChangeType::kRenameto, "/d/g1q", 1073741825),
    };
    // Counted live under the category...
    FrameRig rig;
    // The category is chosen before any change arrives, so these labels come from counting live.
    SelectCategory(rig, category);
    Feed(rig, changes);
    auto& tree = rig.frame->LeftView();
    // The tree holds exactly one root, named after the category text and expanded so its nodes are
    // visible.
    QCOMPARE(tree.topLevelItemCount(), 1);
    QCOMPARE(tree.topLevelItem(0)->text(0),
             QString::fromLatin1(app::CategoryText(category)));
    QVERIFY(tree.topLevelItem(0)->isExpanded());
    QCOMPARE(tree.NodeLabels(), labels);
    // ...and replayed from the pool after a switch away and back.
    SelectCategory(rig, category == app::Category::kByChangeType
                            ? app::Category::kByFileSize
                            : app::Category::kByChangeType);
    // The switch away goes to a category other than the one under test, and switching back
    // rebuilds the tree from the pool's stored changes; equal labels show that replay counts the
    // same as live updates.
    SelectCategory(rig, category);
    QCOMPARE(tree.NodeLabels(), labels);
    // Every category's nodes get an icon, not only the extension ones.
    for (int i = 0; i < labels.size(); ++i)
      QVERIFY(!tree.topLevelItem(0)->child(i)->icon(0).isNull());
  }

  void doubleClickNarrowsTheList() {
    FrameRig rig;
    // The window is shown at a fixed size and awaited so that item rectangles are real and mouse
    // events reach the tree.
    rig.frame->resize(1200, 800);
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    // Three of the five names have no dot, so they form the No Extension node, and only LICENSE
    // comes from a Renameto.
    Feed(rig, {Change(engine::ChangeType::kCreated, "/d/README"),
               Change(engine::ChangeType::kModified, "/d/a.txt"),
               Change(engine::ChangeType::kRenamed, "/d/b.txt"),
               Change(engine::ChangeType::kRenameto, "/d/LICENSE"),
               Change(engine::ChangeType::kModified, "/d/Makefile")});

    // Change type: only the new names of renames.
    DoubleClick(rig, Node(rig, "Renameto(1)"));
    // A change-type node sets the pool's filter kind, and the list then holds only the matching
    // row.
    QCOMPARE(rig.Core().pool.FilterKind(), engine::FilterKind::kChangeType);
    QCOMPARE(Column(rig, Col::kFileName), std::vector<std::string>{"LICENSE"});
    QCOMPARE(rig.frame->ListView().Model().rowCount(), 1);

    // Extension: the files without one, oldest first.
    SelectCategory(rig, app::Category::kByExtension);
    // Double clicking a node of the new category replaces the filter; the three rows keep the
    // order they arrived in.
    DoubleClick(rig, Node(rig, "No Extension(3)"));
    QCOMPARE(Column(rig, Col::kFileName),
             (std::vector<std::string>{"README", "LICENSE", "Makefile"}));
    // A change that arrives while the filter is set is listed only when it
    // passes; the tree still counts it.
    Feed(rig, {Change(engine::ChangeType::kCreated, "/d/NOTES")});
    // c.txt is added straight to the pool rather than through Feed, because it fails the No
    // Extension filter and Feed would wait for a row that never comes; WaitDrained waits until the
    // update thread has taken it instead.
    rig.Core().pool.Add(Change(engine::ChangeType::kCreated, "/d/c.txt"));
    QVERIFY(rig.WaitDrained());
    // Publish again so the list model reflects the drained changes before the column is read.
    rig.frame->ListView().Model().Publish();
    QCOMPARE(
        Column(rig, Col::kFileName),
        (std::vector<std::string>{"README", "LICENSE", "Makefile", "NOTES"}));
    // The tree counts every change whatever the filter: NOTES raises No Extension to 4 and c.txt
    // raises txt to 3 beside a.txt and b.txt.
    QCOMPARE(rig.frame->LeftView().NodeLabels(),
             (QStringList{"No Extension(4)", "txt(3)"}));

    // Double click on empty space changes nothing.
    auto& tree = rig.frame->LeftView();
    // The click lands 5 pixels in and 3 above the bottom of the tall viewport, below both nodes,
    // so no item is hit and the four filtered rows stay.
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {},
                       QPoint(5, tree.viewport()->height() - 3));
    QCOMPARE(rig.frame->ListView().RowCount(), size_t(4));

    // The root brings every change back.
    DoubleClick(rig, tree.topLevelItem(0));
    // Double clicking the root clears the filter kind, and all 7 changes come back, c.txt
    // included, since the pool kept it while it was hidden.
    QCOMPARE(rig.Core().pool.FilterKind(), engine::FilterKind::kNone);
    QCOMPARE(rig.frame->ListView().RowCount(), size_t(7));
  }

  void switchingWithAFilterShowsOnlyItsKeys() {
    FrameRig rig;
    Feed(rig, {Change(engine::ChangeType::kCreated, "/d/a.txt", 1, "alice"),
               Change(engine::ChangeType::kCreated, "/d/b.doc", 1, "bob"),
               Change(engine::ChangeType::kCreated, "/d/c.txt", 1, "carol")});
    // The filter is set on the pool directly, without the tree, before the user-name category is
    // chosen.
    rig.Core().pool.SetFilter(engine::FilterKind::kExtension, "txt");
    SelectCategory(rig, app::Category::kByUserName);
    // Rebuilding the tree under a filter counts only changes that pass it, so bob, whose only
    // change is a .doc, gets no node.
    QCOMPARE(rig.frame->LeftView().NodeLabels(),
             (QStringList{"alice(1)", "carol(1)"}));
  }

  void extensionNodesTakeTheThemeIcon() {
    // The other checks rely on the theme chosen here providing icons for txt and png, which is why
    // its name is checked first.
    app::EnsureIconTheme();
    QCOMPARE(QIcon::themeName(), QStringLiteral("Adwaita"));
    app::ExtensionIcons icons;
    QVERIFY(!icons.For("txt").isNull());
    // LastWasThemed reports only on the most recent For call, so it is checked after each one.
    QVERIFY(icons.LastWasThemed());
    QVERIFY(!icons.For("png").isNull());
    QVERIFY(icons.LastWasThemed());
    // Both the No Extension label and an extension the theme lacks fall back to the built-in
    // extension image; equal cacheKey values show it is that same icon, not just any non-null one.
    for (const char* unknown : {"No Extension", "qwzz"}) {
      QIcon icon = icons.For(unknown);
      QVERIFY(!icons.LastWasThemed());
      QCOMPARE(icon.cacheKey(),
               app::Images::Icon(app::kImageExtension).cacheKey());
    }
  }

  void ownerWithParenthesesKeepsItsOwnNode() {
    FrameRig rig;
    SelectCategory(rig, app::Category::kByUserName);
    Feed(rig, {Change(engine::ChangeType::kCreated, "/d/a", 1, "x(1)"),
               Change(engine::ChangeType::kCreated, "/d/b", 1, "x"),
               Change(engine::ChangeType::kCreated, "/d/c", 1, "x")});
    // A label is the owner followed by its count in parentheses, so x(1) with one change reads
    // x(1)(1) and stays apart from x with two.
    QCOMPARE(rig.frame->LeftView().NodeLabels(),
             (QStringList{"x(1)(1)", "x(2)"}));
    // ApplyFilterOf is called on the node directly, with no window shown; a single row, file a,
    // shows the filter matched owner x(1) exactly and not x.
    rig.frame->LeftView().ApplyFilterOf(Node(rig, "x(1)(1)"));
    QCOMPARE(rig.frame->ListView().RowCount(), size_t(1));
    QCOMPARE(rig.frame->ListView().Text(0, Col::kFileName), std::string("a"));
  }
};

// QTEST_MAIN supplies main(), which builds the application object and runs every private slot in
// order; the moc output is included after it because ViewsTest is declared with Q_OBJECT in this
// source file.
QTEST_MAIN(ViewsTest)
#include "views_test.moc"
