/*
 * Control ids for the option dialogs, grouped by page or dialog; WithControlId stores them on
 * widgets and FindControl looks them up. FindControl returns the first child with a matching id.
 * Values repeat across namespaces: 1008 is both the Directory page's Add and the Monitor page's
 * Created. So a lookup is unambiguous only when it searches below a single page or dialog.
 */
#pragma once
// The control ids of the option dialogs, one namespace per dialog.

namespace qw::dialogs::ids {

// Buttons every dialog has.
inline constexpr int kOk = 1;
// OptionsSheet and MakeOkCancelButtons both give their buttons these two ids. No page id below
// uses 1 or 2.
inline constexpr int kCancel = 2;

namespace directory_page {  // dialog 133
inline constexpr int kFolders = 1006;
// Add is numbered above Remove here, but the Rules page numbers them the other way round. Do not
// rely on Add coming first.
inline constexpr int kAdd = 1008;
inline constexpr int kRemove = 1007;
}  // namespace directory_page

namespace dir_path {  // dialog 140
inline constexpr int kPath = 1014;
inline constexpr int kBrowse = 1015;
}  // namespace dir_path

namespace monitor_page {  // dialog 134
inline constexpr int kCreated = 1008;
inline constexpr int kModified = 1009;
inline constexpr int kRenamed = 1010;
inline constexpr int kRemoved = 1011;
}  // namespace monitor_page

namespace events_page {  // dialog 135
inline constexpr int kFileName = 1017;
inline constexpr int kSize = 1018;
inline constexpr int kLastWrite = 1019;
// These ids are not in display order: the page lists Size and LastWrite before LastAccess, yet
// LastAccess has the lower id.
inline constexpr int kLastAccess = 1012;
inline constexpr int kCreation = 1013;
inline constexpr int kSecurity = 1014;
inline constexpr int kAttributes = 1015;
inline constexpr int kDirName = 1016;
}  // namespace events_page

namespace rules_page {  // dialog 136
inline constexpr int kList = 1054;
inline constexpr int kAdd = 1007;
inline constexpr int kRemove = 1008;
}  // namespace rules_page

namespace actions_page {  // dialog 137
inline constexpr int kList = 1053;
inline constexpr int kAdd = 1011;
inline constexpr int kRemove = 1012;
}  // namespace actions_page

namespace action_dlg {  // dialog 141
inline constexpr int kName = 1038;
inline constexpr int kVerifyName = 1045;
inline constexpr int kEmailKind = 1001;
inline constexpr int kVerifyEmail = 1030;
inline constexpr int kServer = 1025;
inline constexpr int kPort = 1028;
inline constexpr int kAccount = 1027;
inline constexpr int kPassword = 1026;
inline constexpr int kSource = 1029;
inline constexpr int kTarget = 1044;
inline constexpr int kBeepKind = 1002;
inline constexpr int kVerifyBeep = 1032;
inline constexpr int kCommandKind = 1003;
inline constexpr int kVerifyCommand = 1043;
inline constexpr int kCommand = 1040;
}  // namespace action_dlg

namespace rule_dlg {  // dialog 142
inline constexpr int kName = 1053;
inline constexpr int kObject = 1000;
inline constexpr int kOperator = 1001;
inline constexpr int kValue = 1052;
inline constexpr int kAction = 1002;
}  // namespace rule_dlg

namespace general_page {  // dialog 146
inline constexpr int kRemoveDup = 1057;
// 1058 is also the Reports page's kTitle. That only works while the two pages are searched apart.
inline constexpr int kAutoCheck = 1058;
inline constexpr int kStartMinimized = 1059;
inline constexpr int kShowToolbar = 1060;
}  // namespace general_page

namespace proxy_page {  // dialog 9
inline constexpr int kAutoDetect = 1049;
inline constexpr int kDirect = 1048;
inline constexpr int kManual = 1050;
inline constexpr int kServer = 1051;
// Same value as the action dialog's kPort, so a search must stay within one dialog or page.
inline constexpr int kPort = 1028;
inline constexpr int kUserName = 1052;
inline constexpr int kPassword = 1029;
}  // namespace proxy_page

namespace reports_page {  // dialog 147
inline constexpr int kTitle = 1058;
// These sit outside the 1000s range the other controls use, with the spin id one above its field.
inline constexpr int kCapacity = 15000;
inline constexpr int kCapacitySpin = 15001;
inline constexpr int kReportFiles = 1000;
}  // namespace reports_page

}  // namespace qw::dialogs::ids
