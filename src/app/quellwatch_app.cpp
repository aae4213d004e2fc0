/*
 * Runs the Qt application that owns the main window. InitInstance builds the window and applies
 * any command-line folders, then shows it. After that it may check for updates and start
 * monitoring. ExitInstance, which the destructor also calls, destroys the window.
 */
#include "app/quellwatch_app.h"

#include <cstdlib>

#include "app/commands.h"

namespace qw::app {

CQuellwatchApp::CQuellwatchApp(int& argc, char** argv)
    : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Quellwatch"));
  setApplicationVersion(QStringLiteral(QW_VERSION));
  setQuitOnLastWindowClosed(true);
}

CQuellwatchApp::~CQuellwatchApp() { ExitInstance(); }

bool CQuellwatchApp::InitInstance(const WindowOptions& options,
                                  FrameOptions frame) {
  m_frame = std::make_unique<CMainFrame>(std::move(frame));
  // Command-line folders replace the configured ones before the window is shown.
  if (!options.watchFolders.empty()) {
    m_frame->Core().SetWatchedFolders(options.watchFolders);
    m_frame->RefreshWatchedFolders();
  }
  m_frame->ShowOnStart();
  if (m_frame->Core().settings.Advanced.AuotCheckForUpdates != 0)
    m_frame->RunStartupUpdateCheck();
  // Monitoring starts last, after the update check.
  if (options.start) m_frame->RunCommand(ID_MONITOR_START);
  return true;
}

int CQuellwatchApp::ExitInstance() {
  m_frame.reset();
  return 0;
}

// A variable counts only when it is set and not empty.
bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace qw::app
