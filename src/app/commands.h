#pragma once
// The command numbers of the menus, toolbars and the category bar. Every
// QAction carries its number as the property "commandId" and as its object
// name ("cmd_<number>"), so that code and tests can find it.
namespace qw::app {

enum CommandId : int {
  ID_FILE_LOAD_REPORT = 32775,
  ID_FILE_SAVE_REPORT = 32776,
  ID_FILE_BACKUP_CONFIGURATION = 32818,
  ID_FILE_RESTORE_CONFIGURATION = 32778,
  ID_APP_EXIT = 57665,
  ID_MONITOR_START = 32784,
  ID_MONITOR_STOP = 32785,
  ID_MONITOR_PAUSE = 32786,
  ID_MONITOR_RESET = 32787,
  ID_VIEW_SWITCH_LAYOUT = 32792,
  ID_VIEW_MESSAGE_CONSOLE = 32811,
  ID_VIEW_BASIC_OPTIONS = 32773,
  ID_VIEW_ADVANCED_OPTIONS = 32774,
  ID_VIEW_ACTIONS = 32788,
  ID_APP_ABOUT = 57664,
  ID_HELP_ONLINE_HELP = 32779,
  ID_HELP_RELEASE_NOTES = 32780,
  ID_HELP_PRODUCT_WEB_PAGE = 32781,
  ID_HELP_CHECK_FOR_UPDATES = 32783,
};

// Control ids of the category bar.
enum ControlId : int {
  IDC_CATEGORY = 1000,
  IDC_OPTIONS = 1002,
  IDC_WATCHED_FOLDERS = 1016,
};

// The object name of a command's action: "cmd_<number>".
inline constexpr const char* kCommandPrefix = "cmd_";

}  // namespace qw::app
