/*
 * Shows the real modal boxes behind the prompter and file-dialog interfaces. Ask and Tell run a
 * QMessageBox captioned with kAppTitle. Choose runs a QFileDialog and, for a save, asks through
 * the prompter before an existing file is replaced.
 */
#include "app/prompter.h"

#include <QFileDialog>
#include <QFileInfo>

#include "app/about_box.h"

namespace qw::app {

QMessageBox::StandardButton MessageBoxPrompter::Ask(
    const QString& text, QMessageBox::Icon icon,
    QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, QString::fromLatin1(kAppTitle), text, buttons,
                  m_parent);
  // exec returns the value of the standard button that was clicked, so the cast yields that
  // button.
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBoxPrompter::Tell(const QString& text, QMessageBox::Icon icon) {
  QMessageBox box(icon, QString::fromLatin1(kAppTitle), text, QMessageBox::Ok,
                  m_parent);
  box.exec();
}

void MessageBoxPrompter::About() {
  AboutDlg dialog(m_parent);
  dialog.exec();
}

QString ReplaceQuestion(const QString& path) {
  return path + QStringLiteral(" already exists.\nDo you want to replace it?");
}

QString QtFileDialogs::Choose(const FileDialogRequest& request) {
  QFileDialog dialog(m_parent);
  dialog.setWindowTitle(request.save ? QStringLiteral("Save As")
                                     : QStringLiteral("Open"));
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave
                                    : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile
                                  : QFileDialog::ExistingFile);
  // The replace question is ours, titled like every other box.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setOption(QFileDialog::ReadOnly, false);
  dialog.setNameFilters(request.filters);
  dialog.setDefaultSuffix(request.defaultSuffix);
  if (!request.folder.isEmpty()) dialog.setDirectory(request.folder);
  if (!request.proposedName.isEmpty()) dialog.selectFile(request.proposedName);
  // A No to the replace question reopens the same dialog instead of cancelling. Only Cancel or an
  // empty selection returns an empty path.
  for (;;) {
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return {};
    const QString& path = chosen.first();
    // Existence is checked only for a save. An open dialog already demands an existing file.
    if (request.save && QFileInfo::exists(path) &&
        m_prompter.Ask(ReplaceQuestion(path), QMessageBox::Warning,
                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
      continue;
    return path;
  }
}

}  // namespace qw::app
