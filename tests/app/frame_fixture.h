#pragma once
// Helpers for the window tests: a prompter and file dialogs that answer from
// a script, a frame built over a temporary program folder, and changes fed
// into the pool as the watcher would.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/prompter.h"
#include "app/quellwatch_view.h"
#include "engine/file_change.h"
#include "support/temp_dir.h"

namespace qw::test {

struct Asked {
  QString text;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
};

class ScriptedPrompter : public app::IPrompter {
 public:
  QMessageBox::StandardButton Ask(
      const QString& text, QMessageBox::Icon icon,
      QMessageBox::StandardButtons buttons) override {
    asked.push_back({text, icon, buttons});
    return answer;
  }
  void Tell(const QString& text, QMessageBox::Icon icon) override {
    told.push_back({text, icon, QMessageBox::Ok});
  }
  void About() override { ++abouts; }

  QMessageBox::StandardButton answer = QMessageBox::Yes;
  std::vector<Asked> asked;
  std::vector<Asked> told;
  int abouts = 0;
};

class ScriptedFileDialogs : public app::IFileDialogs {
 public:
  QString Choose(const app::FileDialogRequest& request) override {
    requests.push_back(request);
    return next;
  }
  QString next;
  std::vector<app::FileDialogRequest> requests;
};

// Sets an environment variable (or unsets it: null) for the object's life.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value)
      : m_name(name),
        m_had(qEnvironmentVariableIsSet(name)),
        m_old(qgetenv(name)) {
    if (value)
      qputenv(name, value);
    else
      qunsetenv(name);
  }
  ~ScopedVariable() {
    if (m_had)
      qputenv(m_name, m_old);
    else
      qunsetenv(m_name);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* m_name;
  bool m_had;
  QByteArray m_old;
};

// A frame over a temporary program folder with scripted answers. The user's
// configuration folder (XDG_CONFIG_HOME) is a temporary one of its own, and
// no update site is set, for the rig's life.
struct FrameRig {
  explicit FrameRig(std::function<void(app::FrameOptions&)> adjust = {}) {
    app::FrameOptions options;
    options.programFolder = QString::fromStdString(folder.path());
    options.prompter = &prompter;
    options.fileDialogs = &dialogs;
    options.trayAvailable = [] { return false; };
    if (adjust) adjust(options);
    frame = std::make_unique<app::CMainFrame>(std::move(options));
  }
  ~FrameRig() { frame.reset(); }

  app::ProgramCore& Core() { return frame->Core(); }

  // Waits (bounded) until the list holds `rows` rows and the update thread
  // has nothing left to hand over.
  bool WaitForRows(size_t rows, int limitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (frame->ListView().RowCount() < rows || !Core().updater.IsDrained()) {
      if (clock.elapsed() > limitMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    frame->ListView().Model().Publish();
    return frame->ListView().RowCount() == rows;
  }
  // Waits until every stored change has been handed over.
  bool WaitDrained(int limitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!Core().updater.IsDrained()) {
      if (clock.elapsed() > limitMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
    return true;
  }

  // The user's "Default.cfg".
  std::string ConfigFile() const {
    return configHome / "quellwatch/Default.cfg";
  }

  TempDir folder;
  TempDir configHome;
  ScopedVariable configVariable{"XDG_CONFIG_HOME", configHome.path().c_str()};
  ScopedVariable siteVariable{"QUELLWATCH_SITE", nullptr};
  ScriptedPrompter prompter;
  ScriptedFileDialogs dialogs;
  std::unique_ptr<app::CMainFrame> frame;
};

inline std::string ExtensionOf(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return {};
  return path.substr(dot);
}

inline engine::CFileChange Change(engine::ChangeType type,
                                  const std::string& path, uint64_t size = 10,
                                  const std::string& owner = "alice") {
  return engine::CFileChange(type, path, 0x80, size, owner, ExtensionOf(path),
                             0, 0, 0);
}

}  // namespace qw::test
