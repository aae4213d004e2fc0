#pragma once
// What the dialog tests share: a prompter that records every message and
// answers at once, a folder picker with a set answer, and a way to work a
// modal dialog from inside its own loop without ever hanging.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/control_lookup.h"
#include "dialogs/dialog_prompter.h"
#include "dialogs/folder_picker.h"

namespace qw::test {

// Drops the offscreen platform's note that it cannot pass size hints on,
// which every dialog with a minimum size causes; forwards everything else.
inline void QuietOffscreenNotes() {
  static QtMessageHandler previous = nullptr;
  previous = qInstallMessageHandler([](QtMsgType type,
                                       const QMessageLogContext& context,
                                       const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    if (previous) previous(type, context, message);
  });
}

struct Prompt {
  std::string text;
  dialogs::PromptIcon icon;
  dialogs::PromptButtons buttons;
};

// The window's prompter as the dialogs meet it: every message recorded in
// the dialogs' words, questions answered from `answers` (Yes when empty).
class RecordingPrompter : public app::IPrompter {
 public:
  QMessageBox::StandardButton Ask(
      const QString& text, QMessageBox::Icon icon,
      QMessageBox::StandardButtons buttons) override {
    const bool yesNo = buttons.testFlag(QMessageBox::Yes);
    prompts.push_back(
        {text.toStdString(), IconOf(icon),
         yesNo ? dialogs::PromptButtons::YesNo : dialogs::PromptButtons::Ok});
    if (!yesNo) return QMessageBox::Ok;
    if (answers.empty()) return QMessageBox::Yes;
    const auto answer = answers.front();
    answers.pop_front();
    return answer == dialogs::PromptAnswer::Yes ? QMessageBox::Yes
                                                : QMessageBox::No;
  }
  void Tell(const QString& text, QMessageBox::Icon icon) override {
    Ask(text, icon, QMessageBox::Ok);
  }
  void About() override {}
  // The texts shown so far, oldest first.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& p : prompts) texts.push_back(p.text);
    return texts;
  }
  std::vector<Prompt> prompts;
  std::deque<dialogs::PromptAnswer> answers;

 private:
  static dialogs::PromptIcon IconOf(QMessageBox::Icon icon) {
    switch (icon) {
      case QMessageBox::Information:
        return dialogs::PromptIcon::Information;
      case QMessageBox::Warning:
        return dialogs::PromptIcon::Warning;
      case QMessageBox::Critical:
        return dialogs::PromptIcon::Error;
      case QMessageBox::Question:
        return dialogs::PromptIcon::Question;
      default:
        return dialogs::PromptIcon::None;
    }
  }
};

class FixedFolderPicker : public dialogs::IFolderPicker {
 public:
  std::string PickFolder(QWidget*) override {
    ++calls;
    return answer;
  }
  std::string answer;
  int calls = 0;
};

// The control with the id below `parent`; fails the test when missing.
template <class W = QWidget>
W* Control(const QWidget* parent, int id) {
  W* widget = dialogs::FindControl<W>(parent, id);
  if (widget == nullptr)
    QTest::qFail(qPrintable(QStringLiteral("no control %1").arg(id)), __FILE__,
                 __LINE__);
  return widget;
}

// A caption as the user reads it: "&" marks a mnemonic and is not shown.
inline QString Shown(const QString& caption) {
  QString shown;
  for (int i = 0; i < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return shown;
}

// Clicks a control where a user would: a check box or radio button on its
// indicator, anything else in its middle.
inline void Click(QWidget* widget) {
  if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
    QTest::mouseClick(widget, Qt::LeftButton, {},
                      QPoint(8, widget->height() / 2));
    return;
  }
  QTest::mouseClick(widget, Qt::LeftButton);
}

// Replaces the text of a box as a user would: select all, type.
inline void Type(QWidget* box, const QString& text) {
  box->setFocus();
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_Delete);
  if (!text.isEmpty()) QTest::keyClicks(box, text);
}

// Chooses the entry with the text from the keyboard, as a user would.
inline bool ChooseItem(QComboBox* combo, const QString& text) {
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Home);
  for (int i = 0; i <= combo->count(); ++i) {
    if (combo->currentText() == text) return true;
    QTest::keyClick(combo, Qt::Key_Down);
  }
  return false;
}

// Clicks a row of a list (with Ctrl held to add it to the selection).
inline void ClickRow(QTreeWidget* list, int row,
                     Qt::KeyboardModifiers modifiers = {}) {
  const QRect rect = list->visualItemRect(list->topLevelItem(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
}

// Runs `trigger`, which opens a modal dialog of type D, and lets `drive`
// work that dialog from inside its loop. A dialog still open after
// `timeoutMs` is rejected, so no test can hang. True when `drive` ran and
// the dialog was closed by it.
template <class D>
bool DriveModal(const std::function<void()>& trigger,
                const std::function<void(D*)>& drive, int timeoutMs = 10000) {
  QWidget* before = QApplication::activeModalWidget();
  bool driven = false;
  bool forced = false;
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    const bool open = modal != nullptr && modal != before;
    if (!driven && open) {
      if (auto* dialog = qobject_cast<D*>(modal)) {
        driven = true;
        drive(dialog);
        return;
      }
    }
    if (clock.elapsed() > timeoutMs) {
      if (open) {
        forced = true;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      } else {
        poll.stop();
      }
    }
  });
  poll.start();
  trigger();
  poll.stop();
  return driven && !forced;
}

}  // namespace qw::test
