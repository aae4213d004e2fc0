#pragma once
// Every modal question, message and file dialog of the main window goes
// through these two interfaces, so that tests can answer without a modal
// loop. The default implementations show the real boxes and dialogs.
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace qw::app {

// The program's title: the caption of every message box.
inline constexpr const char* kAppTitle = "Quellwatch";

class IPrompter {
 public:
  virtual ~IPrompter() = default;
  // A question; the button the user chose.
  virtual QMessageBox::StandardButton Ask(
      const QString& text, QMessageBox::Icon icon,
      QMessageBox::StandardButtons buttons) = 0;
  // A message with an OK button.
  virtual void Tell(const QString& text, QMessageBox::Icon icon) = 0;
  // The modal About box.
  virtual void About() = 0;
};

// Message boxes titled "Quellwatch", owned by `parent`.
class MessageBoxPrompter : public IPrompter {
 public:
  explicit MessageBoxPrompter(QWidget* parent) : m_parent(parent) {}
  QMessageBox::StandardButton Ask(
      const QString& text, QMessageBox::Icon icon,
      QMessageBox::StandardButtons buttons) override;
  void Tell(const QString& text, QMessageBox::Icon icon) override;
  void About() override;

 private:
  QWidget* m_parent;
};

struct FileDialogRequest {
  bool save = false;      // a save dialog (else an open dialog)
  QString folder;         // where it opens; empty: its default
  QString proposedName;   // the file name filled in
  QStringList filters;    // "Report Files (*.rpt)", "All Files (*)"
  QString defaultSuffix;  // added to a name typed without one
};

class IFileDialogs {
 public:
  virtual ~IFileDialogs() = default;
  // The chosen path, or empty when the user cancelled.
  virtual QString Choose(const FileDialogRequest& request) = 0;
};

// QFileDialog; a save dialog asks through `prompter` before it lets an
// existing file be replaced.
class QtFileDialogs : public IFileDialogs {
 public:
  QtFileDialogs(QWidget* parent, IPrompter& prompter)
      : m_parent(parent), m_prompter(prompter) {}
  QString Choose(const FileDialogRequest& request) override;

 private:
  QWidget* m_parent;
  IPrompter& m_prompter;
};

// "<path> already exists.\nDo you want to replace it?"
QString ReplaceQuestion(const QString& path);

}  // namespace qw::app
