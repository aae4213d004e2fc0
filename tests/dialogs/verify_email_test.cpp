// Verify Email of the Define Action dialog against a real mail server: the
// test mail arrives, and a refused login is reported as an error.
#include <QTest>

#include "dialog_test_support.h"
#include "dialogs/action_dlg.h"
#include "dialogs/control_ids.h"
#include "engine/message_log.h"
#include "support/exim_server.h"

using namespace qw;
using namespace qw::dialogs;
using qw::test::Click;
using qw::test::Control;
using qw::test::Type;

namespace {

namespace act = ids::action_dlg;

// Fills the email kind's fields of an open dialog and clicks Verify Email.
void VerifyEmail(CActionDlg& dialog, int port, const QString& password,
                 const QString& target) {
  // The email kind is chosen first so the fields typed below belong to an email action.
  Click(Control(&dialog, act::kEmailKind));
  Type(Control(&dialog, act::kServer),
       QString::fromLatin1(test::EximServer::kHost));
  Type(Control(&dialog, act::kPort), QString::number(port));
  Type(Control(&dialog, act::kAccount),
       QString::fromLatin1(test::EximServer::kAccount));
  Type(Control(&dialog, act::kPassword), password);
  Type(Control(&dialog, act::kSource),
       QStringLiteral("watch@%1").arg(test::EximServer::kDomain));
  Type(Control(&dialog, act::kTarget), target);
  // Verify Email sends a test mail with these settings and reports the outcome through the
  // prompter.
  Click(Control(&dialog, act::kVerifyEmail));
}

}  // namespace

class VerifyEmailTest : public QObject {
  Q_OBJECT
 private slots:
  // Skips the whole test case, giving the reason, when no private exim can be run; otherwise the
  // server must start before either test uses it.
  void initTestCase() {
    test::QuietOffscreenNotes();
    std::string why;
    if (!test::EximServer::Available(&why))
      QSKIP(qPrintable(QString::fromStdString("no private exim: " + why)));
    QVERIFY(m_server.Start(&m_error));
  }
  void theTestMailArrives();
  void aRefusedLoginIsReported();

 private:
  // Both tests share this server, so later tests compare counts against what is already there.
  test::EximServer m_server;
  std::string m_error;
};

void VerifyEmailTest::theTestMailArrives() {
  test::RecordingPrompter prompter;
  engine::CMessageLog log;
  CActionDlg dialog(prompter, log);
  dialog.show();
  const QString target =
      QStringLiteral("admin@%1").arg(test::EximServer::kDomain);
  VerifyEmail(dialog, m_server.port(),
              QString::fromLatin1(test::EximServer::kPassword), target);
  QCOMPARE(prompter.Texts(),
           std::vector<std::string>{
               "Email notification setting has been verified!"});
  // Success is reported with no icon.
  QCOMPARE(prompter.prompts[0].icon, PromptIcon::None);
  // Waits for the single test mail to arrive; its subject line and recipient are checked below.
  const auto messages = m_server.WaitForMessages(1);
  QCOMPARE(messages.size(), size_t(1));
  QVERIFY(messages[0].find("Quellwatch Email Notification Test") !=
          std::string::npos);
  QVERIFY(messages[0].find(target.toStdString()) != std::string::npos);
  // Trying it out adds nothing and leaves the dialog open.
  QVERIFY(dialog.isVisible());
  // Verifying defines no action, so the kind stays kKindNone.
  QCOMPARE(dialog.ActionKind, kKindNone);
}

void VerifyEmailTest::aRefusedLoginIsReported() {
  test::RecordingPrompter prompter;
  engine::CMessageLog log;
  CActionDlg dialog(prompter, log);
  dialog.show();
  // Mail left over from the earlier test is counted, so only new mail matters.
  const size_t before = m_server.Messages().size();
  VerifyEmail(dialog, m_server.port(), "wrong",
              QStringLiteral("admin@%1").arg(test::EximServer::kDomain));
  QCOMPARE(
      prompter.Texts(),
      std::vector<std::string>{"Email notification setting has some errors!"});
  // A refused login is reported with the error icon.
  QCOMPARE(prompter.prompts[0].icon, PromptIcon::Error);
  // A refused login delivers nothing new.
  QCOMPARE(m_server.Messages().size(), before);
}

QTEST_MAIN(VerifyEmailTest)
#include "verify_email_test.moc"
