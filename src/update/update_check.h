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

// Names of the update files (the version file and the installer in the
// program folder, the archive and the signature in the private folder).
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
  NoSite,                // no update site is configured: nothing was asked
  NotStopped,            // monitoring runs and the user said No
  VersionFetchFailed,    // the version file could not be fetched
  UpToDate,              // the site offers nothing newer
  Declined,              // the user did not want the new version
  ArchiveFetchFailed,    // the archive could not be fetched (or stored)
  UnpackFailed,          // the archive could not be unpacked
  SignatureFailed,       // no installer, or not signed by the publisher
  InstallCancelled,      // Cancel at the last question
  InstallerStartFailed,  // the installer could not be moved in or started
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

// The archive is fetched into a new private folder (mode 0700) made inside
// the program folder, named by this prefix and six more characters, and
// unpacked there.
inline constexpr char kPrivateFolderPrefix[] = ".quellwatch-update-";

// Runs the check from start to end on the calling thread. Addresses come from
// SiteAddress(), the proxy from `settings`; failures that need no answer go
// to `log`, one line each. Without a site it only logs kNoSiteLog and answers
// NoSite: no question, no message, monitoring goes on.
//
// The archive is fetched and unpacked inside a private folder, and the
// installer and its signature are checked there (the signature binds the
// version the site announced). Only a verified setup.exe ever leaves it:
// after OK at the last question it is moved into the program folder and
// started from there. The private folder and everything in it is removed on
// every way out, so nothing else of the archive reaches the program folder.
UpdateOutcome CheckForUpdates(IUpdateUi& ui,
                              const config::AdvancedSettings& settings,
                              engine::CMessageLog& log,
                              const UpdateCheckOptions& options = {});

}  // namespace qw::update
