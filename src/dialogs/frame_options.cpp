/*
 * Connects the main window's Basic and Advanced Options commands to the option sheets. Each
 * command builds an OptionsEnvironment on the stack, made of the window's prompter, a desktop
 * folder picker and a save callback bound to the core's configuration target. The matching Run
 * function is called inside that environment, so the environment and its captures live only while
 * the sheet runs.
 */
#include "dialogs/frame_options.h"

#include <QString>

#include "app/prompter.h"
#include "app/qt_text.h"
#include "dialogs/advanced_op_sheet.h"
#include "dialogs/basic_op_sheet.h"
#include "dialogs/dialog_prompter.h"
#include "dialogs/folder_picker.h"
#include "dialogs/save_configuration.h"

namespace qw::dialogs {

namespace {

// Runs one sheet with the window's prompter, the desktop's folder picker
// and a save to the user's "Default.cfg".
template <class RunSheet>
void WithEnvironment(app::CMainFrame& frame, RunSheet run) {
  DesktopFolderPicker picker;
  config::ConfigurationTarget target = frame.Core().Configuration();
  // The save lambda refers to the local target by reference. The environment must therefore not be
  // stored beyond the run call.
  OptionsEnvironment env{frame.Prompter(), picker, [&target] {
                           return config::SaveWorkingConfiguration(target);
                         }};
  run(env);
}

}  // namespace

void InstallOptionHooks(app::FrameHooks& hooks) {
  // A captureless lambda that receives the frame as an argument each time, so the hook itself
  // holds no state.
  hooks.basicOptions = [](app::CMainFrame& frame) {
    WithEnvironment(frame, [&](const OptionsEnvironment& env) {
      RunBasicOptions(&frame, frame.Core(), env);
    });
  };
  hooks.advancedOptions = [](app::CMainFrame& frame) {
    WithEnvironment(frame, [&](const OptionsEnvironment& env) {
      AdvancedOptionsCallbacks callbacks;
      // These capture the frame by reference; they are only valid during RunAdvancedOptions.
      callbacks.resetOutput = [&frame] { frame.ResetOutput(); };
      callbacks.applyToolbarLayout = [&frame] { frame.ApplyToolbarLayout(); };
      RunAdvancedOptions(&frame, frame.Core(), env, callbacks);
    });
  };
}

}  // namespace qw::dialogs
