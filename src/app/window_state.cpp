/*
 * Reads and writes the window's remembered state as an INI file through QSettings, and checks each
 * read value before use. LoadWindowState starts from defaults, with a geometry centred on the
 * primary screen, and replaces a value only when it parses and passes its checks. FittedGeometry
 * and ReadBool do that checking. SaveWindowState writes every field back under the same keys and
 * in the same forms, so a later load reads it again.
 */
#include "app/window_state.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <algorithm>

namespace qw::app {

namespace {

// Below this a window cannot show its bars and views.
constexpr int kMinimumWidth = 320;
constexpr int kMinimumHeight = 240;
// A column narrower than this cannot be found to be widened again; wider
// than this is a damaged value.
constexpr int kMinimumColumn = 16;
constexpr int kMaximumColumn = 10000;

// A key with a slash becomes a group in the INI file: the first three keys share one section and
// the column widths get another.
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kMaximizedKey = QStringLiteral("window/maximized");
const QString kCategoryKey = QStringLiteral("window/category");
const QString kColumnsKey = QStringLiteral("changeList/columnWidths");

// Without a primary screen, the default geometry is worked out on a 1024 by 768 area.
QRect PrimaryArea() {
  QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The remembered geometry made to fit the screen it was on; null when it
// is on none or damaged.
QRect FittedGeometry(QRect saved) {
  if (!saved.isValid() || saved.width() < kMinimumWidth ||
      saved.height() < kMinimumHeight)
    return {};
  // The screen is chosen by the rectangle's centre, so a window whose centre lies outside every
  // screen counts as lost.
  QScreen* screen = QGuiApplication::screenAt(saved.center());
  if (!screen) return {};
  const QRect area = screen->availableGeometry();
  // Shrinking comes first so that the clamp bounds below stay in order, with the upper bound never
  // left of the lower one.
  saved.setWidth(std::min(saved.width(), area.width()));
  saved.setHeight(std::min(saved.height(), area.height()));
  // With a 1920 by 1040 area at the origin, a saved 800 wide rectangle at left 1500 keeps its
  // width and is moved to left 1120, the last place where it fits.
  saved.moveLeft(std::clamp(saved.left(), area.left(),
                            area.left() + area.width() - saved.width()));
  saved.moveTop(std::clamp(saved.top(), area.top(),
                           area.top() + area.height() - saved.height()));
  return saved;
}

// Accepts only true, false, 1 and 0, in any case and with any spacing; QSettings writes a bool as
// true or false in an INI file, and any other text keeps the fallback.
bool ReadBool(const QVariant& value, bool fallback) {
  const QString text = value.toString().trimmed().toLower();
  if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
  if (text == QLatin1String("false") || text == QLatin1String("0"))
    return false;
  return fallback;
}

}  // namespace

// The state file sits beside the configuration file: for /a/b/Default.cfg it is /a/b/window.ini.
QString WindowStateFile(const QString& configurationFile) {
  if (configurationFile.isEmpty()) return {};
  return QFileInfo(configurationFile).absolutePath() +
         QStringLiteral("/window.ini");
}

QRect DefaultNormalGeometry(const QRect& available) {
  // Integer arithmetic rounds down: a 1366 by 768 area gives 1092 by 614.
  QSize size(available.width() * 4 / 5, available.height() * 4 / 5);
  QRect rect(QPoint(0, 0), size);
  rect.moveCenter(available.center());
  return rect;
}

WindowState LoadWindowState(const QString& file, int columnCount) {
  WindowState state;
  // The default is set before any early return, so a missing or unreadable file still gives a
  // usable placement.
  state.normalGeometry = DefaultNormalGeometry(PrimaryArea());
  if (file.isEmpty() || !QFileInfo(file).isFile()) return state;
  QSettings settings(file, QSettings::IniFormat);
  if (settings.status() != QSettings::NoError) return state;

  // The geometry is stored as a list of four numbers: x, y, width and height. A list of another
  // length, or any entry that is not a number, leaves the default.
  const QStringList rect = settings.value(kGeometryKey).toStringList();
  if (rect.size() == 4) {
    int numbers[4];
    bool allRead = true;
    for (int i = 0; i < 4; ++i) {
      bool ok = false;
      numbers[i] = rect[i].trimmed().toInt(&ok);
      allRead = allRead && ok;
    }
    if (allRead) {
      QRect fitted =
          FittedGeometry(QRect(numbers[0], numbers[1], numbers[2], numbers[3]));
      // A null result means no screen or too small a size, and the default stays.
      if (!fitted.isNull()) state.normalGeometry = fitted;
    }
  }
  // Passing the current value as the fallback keeps maximized true unless the file clearly says
  // otherwise.
  state.maximized = ReadBool(settings.value(kMaximizedKey), state.maximized);

  bool ok = false;
  const int category = settings.value(kCategoryKey).toString().toInt(&ok);
  // A number that CategoryFromInt does not know keeps the default category.
  if (ok)
    if (const std::optional<Category> known = CategoryFromInt(category))
      state.category = *known;

  const QStringList widths = settings.value(kColumnsKey).toStringList();
  // The widths are taken all or none. The count must match the columns in use, and one bad entry
  // ends the loop. With three columns stored as 120, 8, 200, the 8 stops reading, so all three
  // defaults stay.
  if (widths.size() == columnCount) {
    QList<int> read;
    for (const QString& text : widths) {
      const int width = text.trimmed().toInt(&ok);
      if (!ok || width < kMinimumColumn || width > kMaximumColumn) break;
      read << width;
    }
    if (read.size() == columnCount) state.columnWidths = read;
  }
  return state;
}

bool SaveWindowState(const QString& file, const WindowState& state,
                     QString& reason) {
  if (file.isEmpty()) {
    reason = QStringLiteral("no configuration folder is known");
    return false;
  }
  const QString folder = QFileInfo(file).absolutePath();
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(folder)) {
    reason = folder + QStringLiteral(": the folder cannot be made");
    return false;
  }
  QSettings settings(file, QSettings::IniFormat);
  const QRect& r = state.normalGeometry;
  settings.setValue(
      kGeometryKey,
      QStringList{QString::number(r.x()), QString::number(r.y()),
                  QString::number(r.width()), QString::number(r.height())});
  settings.setValue(kMaximizedKey, state.maximized);
  settings.setValue(kCategoryKey, ToInt(state.category));
  QStringList widths;
  for (int width : state.columnWidths) widths << QString::number(width);
  settings.setValue(kColumnsKey, widths);
  // QSettings may write later; sync forces the write now, so the status read next shows whether
  // the file could be written.
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    reason = file + QStringLiteral(": the file cannot be written");
    return false;
  }
  return true;
}

}  // namespace qw::app
