#pragma once
// Check For Updates: asks the product site for the newest version and, when
// the user agrees, downloads, unpacks and verifies the installer, starts it
// and ends the program. Everything the user sees goes through IUpdateUi, so
// the window, the command line and the tests each answer in their own way.
#include <string>

#include "config/settings.h"
#include "engine/message_log.h"
#include "update/archive_unpack.h"
#include "update/http_download.h"
#include "update/version_check.h"

namespace qw::update {

enum class MessageIcon { None, Error, Warning, Information, Question };

// The program's words in the update check.
inline constexpr char kStopFirstQuestion[] = "Quellwatch is running, Stop it?";
inline constexpr char kUpgradeFailedMessage[] =
    "Quellwatch upgrade failed! Please check the network connection and proxy "
    "server settings!";
inline constexpr char kNewVersionQuestion[] =
    "New vesion of Quellwatch has been detected! Do you want to upgrade?";
inline constexpr char kArchiveFailedLog[] =
    "CheckforUpdates:Setup.Zip download has failed!";
inline constexpr char kUpgradingQuestion[] =
    "Quellwatch is upgrading... Please close all Quellwatch applications, and "
    "press 'OK' when ready.";

// Names in the program folder.
inline constexpr char kLocalVersionFile[] = "version.xml";
inline constexpr char kLocalArchive[] = "setup.zip";
inline constexpr char kInstaller[] = "setup.exe";
inline constexpr char kInstallerSignature[] = "setup.exe.sig";

// What the update check needs from the face that runs it. Every question and
// message is modal: the call returns with the user's answer.
class IUpdateUi {
 public:
  virtual ~IUpdateUi() = default;
  // True while monitoring runs or is paused.
  virtual bool IsMonitoring() = 0;
  // Stops monitoring (the Stop Monitor command); it is not restarted.
  virtual void StopMonitoring() = 0;
  // A message with the OK button.
  virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;
  // The buttons Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& text, MessageIcon icon) = 0;
  // The buttons OK and Cancel; true for OK.
  virtual bool AskOkCancel(const std::string& text, MessageIcon icon) = 0;
  // Hides the main window before the last question.
  virtual void HideWindow() = 0;
  // Brings the main window back after Cancel at the last question, or when
  // the installer could not be started.
  virtual void RestoreWindow() = 0;
  // Ends the program normally (the window's Exit command).
  virtual void ExitProgram() = 0;
};

// How a check ended.
enum class UpdateOutcome {
  NotStopped,            // monitoring runs and the user said No
  VersionFetchFailed,    // the version file could not be fetched
  UpToDate,              // the site offers nothing newer
  Declined,              // the user did not want the new version
  ArchiveFetchFailed,    // the archive could not be fetched
  UnpackFailed,          // the archive could not be unpacked
  SignatureFailed,       // no installer, or not signed by the publisher
  InstallCancelled,      // Cancel at the last question
  InstallerStartFailed,  // the installer did not start
  InstallerStarted,      // the installer runs; the program was told to end
};

struct UpdateCheckOptions {
  // Where the update files go; empty: the folder of the running program.
  std::string programFolder;
  std::string runningVersion = kRunningVersion;
  DownloadLimits versionFileLimits = VersionFileLimits();
  DownloadLimits archiveLimits = ArchiveLimits();
  UnpackLimits unpackLimits;
};

// Runs the check from start to end on the calling thread. Addresses come from
// SiteAddress(), the proxy from `settings`; failures that need no answer go
// to `log`.
UpdateOutcome CheckForUpdates(IUpdateUi& ui,
                              const config::AdvancedSettings& settings,
                              engine::CMessageLog& log,
                              const UpdateCheckOptions& options = {});

}  // namespace qw::update
