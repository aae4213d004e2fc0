/*
 * Loads icons as SVG files from the compiled-in resources under :/icons/, registering those
 * resources on the first load. Icon keeps the eight shared images in a static cache, filled per
 * index on first request, while Command and Program load their file on each call.
 */
#include "app/images.h"

#include <QString>

#include "app/commands.h"

// Resources compiled into a static library must be registered by hand.
static void RegisterResources() { Q_INIT_RESOURCE(quellwatch); }

namespace qw::app {

namespace {

QIcon Load(const char* name) {
  // A static local is initialised exactly once, so the resources are registered before the first
  // icon is made and never again.
  static const bool registered = (RegisterResources(), true);
  (void)registered;
  return QIcon(QStringLiteral(":/icons/") + QLatin1String(name) +
               QStringLiteral(".svg"));
}

}  // namespace

QIcon Images::Icon(int index) {
  static const char* const kNames[kImageCount] = {
      "change-type", "extension", "user",    "file-size",
      "modified",    "created",   "removed", "rename"};
  // An index outside the eight gives a null icon before the cache array is touched.
  if (index < 0 || index >= kImageCount) return {};
  static QIcon icons[kImageCount];
  // Each slot is loaded on its first request and then returned from the cache.
  if (icons[index].isNull()) icons[index] = Load(kNames[index]);
  return icons[index];
}

QIcon Images::Command(int commandId) {
  switch (commandId) {
    case ID_MONITOR_START:
      return Load("start");
    case ID_MONITOR_PAUSE:
      return Load("pause");
    case ID_MONITOR_STOP:
      return Load("stop");
    case ID_MONITOR_RESET:
      return Load("reset");
    case ID_VIEW_SWITCH_LAYOUT:
      return Load("switch-layout");
    case ID_VIEW_MESSAGE_CONSOLE:
      return Load("message-console");
    case ID_VIEW_ACTIONS:
      return Load("actions");
    case ID_FILE_BACKUP_CONFIGURATION:
      return Load("backup");
    case ID_FILE_RESTORE_CONFIGURATION:
      return Load("restore");
    case ID_FILE_SAVE_REPORT:
      return Load("save-report");
    case ID_FILE_LOAD_REPORT:
      return Load("load-report");
    // Commands without a toolbar image, and unknown ids, get a null icon.
    default:
      return {};
  }
}

QIcon Images::Program() { return Load("quellwatch"); }

}  // namespace qw::app
