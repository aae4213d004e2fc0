#pragma once
// The application object: starts the window and ends it.
#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/main_frame.h"

namespace qw::app {

class CQuellwatchApp : public QApplication {
  Q_OBJECT
 public:
  CQuellwatchApp(int& argc, char** argv);
  ~CQuellwatchApp() override;

  // Creates the main window, shows it (maximised the first time, later as
  // the last run left it) and runs the update check
  // when it is switched on. False when the window could not be made.
  bool InitInstance(const WindowOptions& options, FrameOptions frame = {});
  // Ends the window and everything it runs.
  int ExitInstance();

  CMainFrame* MainFrame() const { return m_frame.get(); }

 private:
  std::unique_ptr<CMainFrame> m_frame;
};

// True when a display server can be reached (or a Qt platform was chosen).
bool DisplayAvailable();

}  // namespace qw::app
