#pragma once
// The window's face of Check For Updates: questions and messages through the
// frame's prompter, the window hidden and brought back, and the program
// ended through the Exit command.
#include "update/update_check.h"

namespace qw::app {

class CMainFrame;

class WindowUpdateUi : public update::IUpdateUi {
 public:
  explicit WindowUpdateUi(CMainFrame& frame) : m_frame(frame) {}
  bool IsMonitoring() override;
  void StopMonitoring() override;
  void ShowMessage(const std::string& text, update::MessageIcon icon) override;
  bool AskYesNo(const std::string& text, update::MessageIcon icon) override;
  bool AskOkCancel(const std::string& text, update::MessageIcon icon) override;
  void HideWindow() override;
  void RestoreWindow() override;
  void ExitProgram() override;

 private:
  CMainFrame& m_frame;
};

// Runs Check For Updates for the window.
update::UpdateOutcome RunWindowUpdateCheck(CMainFrame& frame);

}  // namespace qw::app
