/*
 * Runs one update check from start to end and reports how it ended as an UpdateOutcome. Each step
 * either returns its own outcome on failure or passes to the next: site, monitoring, version file,
 * the user's consent, private folder, archive download, unpack, signature, last question, move,
 * start. The version file is fetched into the program folder and deleted once read. The archive
 * and everything unpacked from it stay inside the PrivateFolder until the installer's signature
 * checks out. One `why` string is reused by each step that reports a reason, and the user is
 * reached only through IUpdateUi.
 */
#include "update/update_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/errno_text.h"
#include "platform/known_folders.h"
#include "platform/signature.h"
#include "update/installer_start.h"
#include "update/private_folder.h"
#include "update/site_address.h"

namespace qw::update {

UpdateOutcome CheckForUpdates(IUpdateUi& ui,
                              const config::AdvancedSettings& settings,
                              engine::CMessageLog& log,
                              const UpdateCheckOptions& options) {
  if (!HasUpdateSite()) {
    log.LogError(kNoSiteLog);
    return UpdateOutcome::NoSite;
  }
  if (ui.IsMonitoring()) {
    if (!ui.AskYesNo(kStopFirstQuestion, MessageIcon::Question))
      return UpdateOutcome::NotStopped;
    ui.StopMonitoring();
  }

  const std::string folder = options.programFolder.empty()
                                 ? platform::ProgramFolder()
                                 : options.programFolder;
  const std::string versionFile = folder + "/" + kLocalVersionFile;
  const std::string installer = folder + "/" + kInstaller;

  if (!HttpGetToFile(VersionFileAddress(), versionFile, settings,
                     options.versionFileLimits, false)) {
    ui.ShowMessage(kUpgradeFailedMessage, MessageIcon::Error);
    return UpdateOutcome::VersionFetchFailed;
  }
  const std::string newest = TakeNewestVersion(versionFile);
  if (!IsNewerVersion(newest, options.runningVersion))
    return UpdateOutcome::UpToDate;
  if (!ui.AskYesNo(kNewVersionQuestion, MessageIcon::Question))
    return UpdateOutcome::Declined;

  // Nothing from the archive is trusted until the installer is verified, so
  // all of it stays in here and goes with the folder.
  PrivateFolder work(log);
  std::string why;
  if (!work.Create(folder, kPrivateFolderPrefix, why)) {
    log.LogError("CheckforUpdates:Setup.Zip cannot be stored (" + why + ")!");
    return UpdateOutcome::ArchiveFetchFailed;
  }
  const std::string archive = work.path() + "/" + kLocalArchive;
  const std::string unpacked = work.path() + "/unpacked";
  if (!HttpGetToFile(ArchiveAddress(), archive, settings, options.archiveLimits,
                     true)) {
    log.LogError(kArchiveFailedLog);
    return UpdateOutcome::ArchiveFetchFailed;
  }
  if (!UnpackArchive(archive, unpacked, log, options.unpackLimits))
    return UpdateOutcome::UnpackFailed;

  const std::string candidate = unpacked + "/" + kInstaller;
  // Passing `newest` ties the signature to the version the site announced.
  if (!platform::VerifyInstallerSignature(
          candidate, unpacked + "/" + kInstallerSignature, newest, why)) {
    log.LogError("CheckforUpdates:Setup.exe signature check has failed (" +
                 why + "); the installer was not started!");
    return UpdateOutcome::SignatureFailed;
  }

  ui.HideWindow();
  if (!ui.AskOkCancel(kUpgradingQuestion, MessageIcon::None)) {
    ui.RestoreWindow();
    return UpdateOutcome::InstallCancelled;
  }
  // Within one file system: the verified file itself moves, replacing any
  // installer left from before.
  if (std::rename(candidate.c_str(), installer.c_str()) != 0) {
    log.LogError("CheckforUpdates:Setup.exe cannot be moved to " + folder +
                 " (" + platform::ErrnoText(errno) + ")!");
    ui.RestoreWindow();
    return UpdateOutcome::InstallerStartFailed;
  }
  // Removed only after the rename, because the verified installer lay inside this folder until
  // then.
  work.Remove();
  if (!StartInstaller(installer, folder, why)) {
    log.LogError("CheckforUpdates:Setup.exe could not be started (" + why +
                 ")!");
    ui.RestoreWindow();
    return UpdateOutcome::InstallerStartFailed;
  }
  // Reached only when the installer has started; each failure after HideWindow restores the window
  // before returning.
  ui.ExitProgram();
  return UpdateOutcome::InstallerStarted;
}

}  // namespace qw::update
