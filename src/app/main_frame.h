#pragma once
// The main window: menus, toolbars and the category bar, the statistics tree
// and the change list side by side, the two consoles, the tray icon, and
// every command. It owns the program core (watcher, pool, statistics, update
// thread, actions and rules) and receives each change from the update
// thread on the window thread.
#include <QMainWindow>
#include <QUrl>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/program_core.h"
#include "app/prompter.h"
#include "app/window_state.h"
#include "config/configuration_location.h"
#include "engine/change_hand_over.h"

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QProgressDialog;
class QPushButton;
class QSplitter;
class QSystemTrayIcon;
class QToolBar;

namespace qw::app {

class CActionConsole;
class CLeftView;
class CMainFrame;
class CMessageConsole;
class CQuellwatchView;

// Logged once when the store of changes is full (KeppNumInMemory): later
// changes are not recorded until it is emptied.
inline constexpr char kStoreFullMessage[] =
    "Quellwatch:The change list is full (Keep In System Memory Last), later "
    "changes are not recorded! Reset to go on, or Save Report and then "
    "Reset.";

// What other parts of the program plug into the window. The file hooks, the
// update check and openUrl default to the program's own; the option sheets
// are filled by the options dialogs (an empty one ends its command after the
// stop-first question).
struct FrameHooks {
  // The configuration file: load or save at a path. A save that fails
  // answers false and may say why in its last argument; the window logs it.
  std::function<bool(CMainFrame&, const std::string&)> loadConfiguration;
  std::function<bool(CMainFrame&, const std::string&, std::string&)>
      saveConfiguration;
  // The report file: write the changes to, or load them from, a path.
  std::function<bool(CMainFrame&, const std::string&, std::string&)> saveReport;
  std::function<bool(CMainFrame&, const std::string&)> loadReport;
  // Before a report is written into the report folder: keep the number of
  // reports there within the limit. Default: none (the default saveReport
  // prunes by itself).
  std::function<void(CMainFrame&, const std::string&)> pruneReports;
  // The option sheets (modal), after the stop-first question.
  std::function<void(CMainFrame&)> basicOptions;
  std::function<void(CMainFrame&)> advancedOptions;
  // Check For Updates, after the stop-first question when run as a command;
  // at start-up without it. Default: the update check of the program.
  std::function<void(CMainFrame&)> checkForUpdates;
  // Opens a page of the product site; default: the desktop's browser.
  std::function<void(const QUrl&)> openUrl;
};

struct FrameOptions {
  // The program's folder: a "Default.cfg" there starts a user who has none,
  // and the update check works there. Empty: the folder of the executable.
  QString programFolder;
  // Questions and file dialogs; null: the real boxes and dialogs.
  IPrompter* prompter = nullptr;
  IFileDialogs* fileDialogs = nullptr;
  // Whether a tray exists; empty: ask the desktop.
  std::function<bool()> trayAvailable;
  FrameHooks hooks;
};

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  explicit CMainFrame(FrameOptions options = {}, QWidget* parent = nullptr);
  ~CMainFrame() override;

  ProgramCore& Core() { return *m_core; }
  CLeftView& LeftView() { return *m_tree; }
  CQuellwatchView& ListView() { return *m_list; }
  IPrompter& Prompter() { return *m_prompter; }
  IFileDialogs& FileDialogs() { return *m_fileDialogs; }
  FrameHooks& Hooks() { return m_hooks; }
  const QString& ProgramFolder() const { return m_programFolder; }
  // Where "Default.cfg" is read at start (the user's, else the one in the
  // program folder) and written by every save of the working configuration.
  config::DefaultConfigurationFiles DefaultConfigFiles() const;

  // The action of a command (the menu's and the toolbars' one).
  QAction* Action(int commandId) const;
  // Whether the window is hidden in the tray.
  bool InTray() const { return m_inTray; }

  // Runs a command as its menu item does (disabled ones too).
  void RunCommand(int commandId);
  // Asks "Quellwatch is running, Stop it?" while monitoring runs or is
  // paused and stops it on Yes. False when the command must end.
  bool StopFirst();
  // Sets the enabled state of the monitor commands and Switch Layout.
  void UpdateCommandUi();
  // Shows the watched folders of the settings in the category bar.
  void RefreshWatchedFolders();
  // Applies ShowMainToolbar to the toolbars (start-up, Advanced Options).
  void ApplyToolbarLayout();
  // The category of the category box (selection index + 1).
  Category CurrentCategory() const;
  // Handles one change (on the window thread).
  void DispatchChange(const engine::CFileChange& change);
  // Fills the change list again from the pool under the list filter.
  void RefillList();
  // Empties the list, the pool and the statistics and rebuilds the tree
  // (a lowered capacity); the update thread is held meanwhile.
  void ResetOutput();
  // Runs the update check without asking to stop first (start-up).
  void RunStartupUpdateCheck();
  // Closes the window for good: stops the threads, ends the program.
  void Shutdown();

  // Shows the window as it was at the end of the last run (size, place,
  // maximised or not); the first time maximised.
  void ShowOnStart();
  // Shows the window maximised. Un-maximised it takes its remembered place,
  // or 80% of the screen's working area, centred.
  void ShowMaximizedOnScreen();
  // Writes the window's size, place, maximised state, category and column
  // widths to WindowStateFile(); a failure is logged.
  void SaveWindowState();
  // "window.ini" beside the user's "Default.cfg"; empty when no folder is
  // known.
  const QString& WindowStateFile() const { return m_stateFile; }

  // Told by a report load between batches (bytes done of total): moves the
  // progress bar and lets the window repaint and answer keys. False when
  // the user cancelled (the load stops, keeping what it loaded). True
  // outside Load Report.
  bool ReportLoadProgress(size_t done, size_t total);
  // The progress box of the running Load Report, else null.
  QProgressDialog* ReportProgressDialog() const { return m_loadProgress; }
  // Minimises as the window's minimise button does.
  void MinimizeFromSystem();
  // The tray icon's click.
  void RestoreFromTray();

 signals:
  // After each change has been handled (for measurements and tests).
  void changeDispatched();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QAction* MakeAction(int commandId, const char* text);
  void BuildActions();
  void BuildMenus();
  void BuildToolBars();
  void BuildCategoryBar();
  void BuildTray();
  void InstallListeners();
  void StartDispatch();
  void StopDispatch();

  void OnMonitorCommand(int commandId);
  void OnSwitchLayout();
  void OnBasicOptions();
  void OnAdvancedOptions();
  void OnLoadReport();
  void OnSaveReport();
  void OnBackupConfiguration();
  void OnRestoreConfiguration();
  void OnCheckForUpdates();
  void OpenSitePage(const char* page);
  void OnCategorySwitch(int index);
  void OnChangeWaiting();
  bool TrayAvailable() const;
  void ApplyWindowState(const WindowState& state);
  void KeepNormalPlace();

  std::unique_ptr<ProgramCore> m_core;
  std::atomic<bool> m_dispatchQueued{false};
  engine::ChangeHandOver m_handOver;
  std::unique_ptr<IPrompter> m_ownPrompter;
  std::unique_ptr<IFileDialogs> m_ownFileDialogs;
  IPrompter* m_prompter;
  IFileDialogs* m_fileDialogs;
  std::function<bool()> m_trayAvailable;
  FrameHooks m_hooks;
  QString m_programFolder;

  QSplitter* m_splitter = nullptr;
  CLeftView* m_tree = nullptr;
  CQuellwatchView* m_list = nullptr;
  CMessageConsole* m_messageConsole = nullptr;
  CActionConsole* m_actionConsole = nullptr;
  std::map<int, QAction*> m_actions;
  QAction* m_trayExit = nullptr;
  QMenu* m_trayMenu = nullptr;
  QToolBar* m_smallToolBar = nullptr;
  QToolBar* m_largeToolBar = nullptr;
  QToolBar* m_categoryBar = nullptr;
  QComboBox* m_category = nullptr;
  QLineEdit* m_watchedFolders = nullptr;
  QPushButton* m_optionsButton = nullptr;
  QSystemTrayIcon* m_tray = nullptr;
  bool m_layoutFlag = false;
  bool m_inTray = false;
  bool m_shutDown = false;
  // The window's state when it went into the tray.
  bool m_wasMaximized = true;
  // Where the window state is kept, and the state read at start.
  QString m_stateFile;
  WindowState m_startState;
  // The window's place the last time it was neither maximised nor
  // minimised: where un-maximising brings it back.
  QRect m_normalPlace;
  // While Load Report runs: its progress box; a close asked for meanwhile
  // waits for the load to end.
  QProgressDialog* m_loadProgress = nullptr;
  bool m_closeAfterLoad = false;
};

}  // namespace qw::app
