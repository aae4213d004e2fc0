// The real message boxes and file dialogs behind the prompter interfaces,
// driven from a timer while they run modally.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/about_box.h"
#include "app/prompter.h"
#include "frame_fixture.h"

using namespace qw;
using namespace qw::app;

namespace {

// Calls `handle` with each modal window that appears until it answers
// false, for at most a few seconds.
void WhileModal(std::function<bool(QWidget*)> handle) {
  // The timer has no parent and frees itself with deleteLater when handling ends or time runs out.
  // It has to work from the event loop, because the call under test blocks until its modal window
  // closes.
  auto* timer = new QTimer;
  timer->setInterval(20);
  // The start time is shared so that every copy of the lambda checks the same clock. Each 20 ms
  // tick compares it against 8000 ms.
  auto deadline = std::make_shared<QElapsedTimer>();
  deadline->start();
  QObject::connect(timer, &QTimer::timeout, [timer, handle, deadline] {
    QWidget* modal = QApplication::activeModalWidget();
    // A tick with no modal window, or one where handle answers true, leaves the timer polling.
    // This lets a handler pass over windows of the wrong type.
    if (modal && !handle(modal)) {
      timer->stop();
      timer->deleteLater();
    }
    if (deadline->elapsed() > 8000) {
      // After 8 seconds any modal window still open is closed, so the blocking call in the test
      // returns instead of hanging.
      if (modal) modal->close();
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
}

}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each WhileModal is set up before the call it watches, because Ask, Tell and About only return
  // once their window closes.
  void messageBoxesAreTitledQuellwatch() {
    MessageBoxPrompter prompter(nullptr);
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhileModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      // Modal windows of any other type are skipped and polling continues.
      if (!box) return true;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      // Clicking No makes Ask return QMessageBox::No, which the comparison below expects out of
      // the Yes|No buttons offered.
      box->button(QMessageBox::No)->click();
      return false;
    });
    QCOMPARE(
        prompter.Ask(QStringLiteral("Quellwatch is running, Stop it?"),
                     QMessageBox::Question, QMessageBox::Yes | QMessageBox::No),
        QMessageBox::No);
    QCOMPARE(title, QStringLiteral("Quellwatch"));
    QCOMPARE(text, QStringLiteral("Quellwatch is running, Stop it?"));
    QCOMPARE(icon, QMessageBox::Question);

    WhileModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) return true;
      title = box->windowTitle();
      icon = box->icon();
      // Clicking the box's Ok button closes it, so Tell returns.
      box->button(QMessageBox::Ok)->click();
      return false;
    });
    prompter.Tell(QStringLiteral("Please input directories to monitor!"),
                  QMessageBox::Warning);
    QCOMPARE(title, QStringLiteral("Quellwatch"));
    QCOMPARE(icon, QMessageBox::Warning);

    WhileModal([&](QWidget* modal) {
      auto* about = qobject_cast<AboutDlg*>(modal);
      if (!about) return true;
      title = about->windowTitle();
      // The about dialog's closing button is found by the object name "1".
      about->findChild<QAbstractButton*>("1")->click();
      return false;
    });
    prompter.About();
    QCOMPARE(title, QStringLiteral("About Quellwatch"));
  }

  // The scripted prompter answers No to the replace question, so the save dialog has to come up a
  // second time.
  void saveDialogAsksBeforeReplacing() {
    test::TempDir folder;
    test::WriteFile(folder / "old.rpt", "x");
    test::ScriptedPrompter prompter;
    prompter.answer = QMessageBox::No;
    QtFileDialogs dialogs(nullptr, prompter);
    FileDialogRequest request;
    request.save = true;
    request.folder = QString::fromStdString(folder.path());
    request.filters = {QStringLiteral("Report Files (*.rpt)"),
                       QStringLiteral("All Files (*)")};
    request.defaultSuffix = QStringLiteral("rpt");

    // First the existing file (refused), then a new name without suffix.
    int shown = 0;
    QStringList filters;
    QString suffix;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    // A dialog already told to accept is left alone until it has finished:
    // on a busy machine the timer may fire again before the queued accept.
    bool accepting = false;
    // The first showing gets old.rpt, which exists. That leads to the replace question, which is
    // refused. The second showing gets "fresh". Answering false after the second showing stops the
    // timer.
    WhileModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog || accepting) return true;
      accepting = true;
      QObject::connect(
          dialog, &QDialog::finished, dialog,
          [&accepting] { accepting = false; }, Qt::SingleShotConnection);
      ++shown;
      // Filters, suffix and mode are taken from the first showing only, to check what Choose
      // passed on from the request.
      if (shown == 1) {
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        mode = dialog->acceptMode();
      }
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      name->setText(shown == 1 ? QStringLiteral("old.rpt")
                               : QStringLiteral("fresh"));
      // The accept is queued, so it runs after this tick returns. The accepting flag holds off the
      // ticks in between.
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
      return shown < 2;
    });
    QString chosen = dialogs.Choose(request);
    QCOMPARE(shown, 2);
    QCOMPARE(filters, request.filters);
    QCOMPARE(suffix, QStringLiteral("rpt"));
    QCOMPARE(mode, QFileDialog::AcceptSave);
    // Only old.rpt existed, so the replace question was asked exactly once, with a warning icon.
    QCOMPARE(prompter.asked.size(), size_t(1));
    QCOMPARE(prompter.asked[0].text,
             ReplaceQuestion(QString::fromStdString(folder / "old.rpt")));
    QCOMPARE(prompter.asked[0].icon, QMessageBox::Warning);
    // "fresh" has no suffix, so the dialog's default suffix makes it fresh.rpt in the chosen
    // folder.
    QCOMPARE(chosen, QString::fromStdString(folder / "fresh.rpt"));

    // Cancelled: empty.
    WhileModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog) return true;
      // Rejecting the dialog makes Choose return an empty string.
      dialog->reject();
      return false;
    });
    QVERIFY(dialogs.Choose(request).isEmpty());
  }
};

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
