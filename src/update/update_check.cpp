#include "update/update_check.h"

#include <unistd.h>

#include "platform/known_folders.h"
#include "platform/signature.h"
#include "update/installer_start.h"
#include "update/site_address.h"

namespace qw::update {

UpdateOutcome CheckForUpdates(IUpdateUi& ui,
                              const config::AdvancedSettings& settings,
                              engine::CMessageLog& log,
                              const UpdateCheckOptions& options) {
  if (ui.IsMonitoring()) {
    if (!ui.AskYesNo(kStopFirstQuestion, MessageIcon::Question))
      return UpdateOutcome::NotStopped;
    ui.StopMonitoring();
  }

  const std::string folder = options.programFolder.empty()
                                 ? platform::ProgramFolder()
                                 : options.programFolder;
  const std::string versionFile = folder + "/" + kLocalVersionFile;
  const std::string archive = folder + "/" + kLocalArchive;
  const std::string installer = folder + "/" + kInstaller;
  const std::string signature = folder + "/" + kInstallerSignature;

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

  if (!HttpGetToFile(ArchiveAddress(), archive, settings, options.archiveLimits,
                     true)) {
    log.LogError(kArchiveFailedLog);
    return UpdateOutcome::ArchiveFetchFailed;
  }
  // Only an installer from this archive may be started.
  unlink(installer.c_str());
  unlink(signature.c_str());
  if (!UnpackArchive(archive, folder, log, options.unpackLimits))
    return UpdateOutcome::UnpackFailed;

  std::string why;
  if (!platform::VerifyFileSignature(installer, signature, why)) {
    log.LogError("CheckforUpdates:Setup.exe signature check has failed (" +
                 why + "); the installer was not started!");
    return UpdateOutcome::SignatureFailed;
  }

  ui.HideWindow();
  if (!ui.AskOkCancel(kUpgradingQuestion, MessageIcon::None)) {
    ui.RestoreWindow();
    return UpdateOutcome::InstallCancelled;
  }
  if (!StartInstaller(installer, folder, why)) {
    log.LogError("CheckforUpdates:Setup.exe could not be started (" + why +
                 ")!");
    ui.RestoreWindow();
    return UpdateOutcome::InstallerStartFailed;
  }
  unlink(archive.c_str());
  ui.ExitProgram();
  return UpdateOutcome::InstallerStarted;
}

}  // namespace qw::update
