#pragma once
// The icon of a file type for the extension nodes of the statistics tree:
// the icon theme's icon for the type's MIME type, or our extension image
// when the type is unknown or the theme has no icon for it.
#include <QIcon>
#include <QMimeDatabase>
#include <string>
#include <unordered_map>

namespace qw::app {

class ExtensionIcons {
 public:
  // `key` is the extension without its dot ("No Extension" for none).
  QIcon For(const std::string& key);
  // True when the last For() found a type icon (not the fallback).
  bool LastWasThemed() const { return m_lastThemed; }

 private:
  QMimeDatabase m_mime;
  std::unordered_map<std::string, std::pair<QIcon, bool>> m_cache;
  bool m_lastThemed = false;
};

// Chooses an installed icon theme when the desktop named none.
void EnsureIconTheme();

}  // namespace qw::app
