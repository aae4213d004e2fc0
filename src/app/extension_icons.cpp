/*
 * Looks up and caches file-type icons by extension, and widens Qt's icon theme search so those
 * lookups can find the system's themes.
 */
#include "app/extension_icons.h"

#include <QDir>
#include <QFileInfo>

#include "app/commands.h"
#include "app/images.h"

namespace qw::app {

// Each key is resolved once; later calls return the cached icon and still set LastWasThemed from
// the cached flag.
QIcon ExtensionIcons::For(const std::string& key) {
  auto found = m_cache.find(key);
  if (found == m_cache.end()) {
    QIcon icon;
    // The name "file.<key>" is matched by extension alone, so no file is read; an unknown
    // extension gives the default type and falls back to our image.
    QMimeType type = m_mime.mimeTypeForFile(
        QStringLiteral("file.") + QString::fromUtf8(key.data(), key.size()),
        QMimeDatabase::MatchExtension);
    if (type.isValid() && !type.isDefault()) {
      icon = QIcon::fromTheme(type.iconName());
      if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    }
    bool themed = !icon.isNull();
    if (!themed) icon = Images::Icon(kImageExtension);
    found = m_cache.emplace(key, std::make_pair(icon, themed)).first;
  }
  m_lastThemed = found->second.second;
  return found->second.first;
}

void EnsureIconTheme() {
  // Some platforms (offscreen among them) search only the built-in
  // resources; the system's icon folders are added.
  QStringList paths = QIcon::themeSearchPaths();
  QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
  if (dataDirs.isEmpty()) dataDirs = "/usr/local/share:/usr/share";
  QStringList bases = {QDir::homePath() + QStringLiteral("/.local/share")};
  bases += QString::fromLocal8Bit(dataDirs).split(QLatin1Char(':'),
                                                  Qt::SkipEmptyParts);
  for (const QString& base : bases) {
    QString icons = base + QStringLiteral("/icons");
    if (!paths.contains(icons) && QFileInfo(icons).isDir()) paths << icons;
  }
  QIcon::setThemeSearchPaths(paths);
  if (QIcon::fallbackThemeName().isEmpty())
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));

  // A theme chosen by the desktop is kept; only none or plain hicolor is replaced.
  if (!QIcon::themeName().isEmpty() && QIcon::themeName() != "hicolor") return;
  // The theme order is the preference: Adwaita found in any search path beats breeze found in an
  // earlier one.
  for (const char* theme : {"Adwaita", "breeze", "oxygen", "gnome"}) {
    for (const QString& base : paths) {
      if (QFileInfo::exists(base + "/" + theme + "/index.theme")) {
        QIcon::setThemeName(QString::fromLatin1(theme));
        return;
      }
    }
  }
}

}  // namespace qw::app
