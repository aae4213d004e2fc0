#pragma once
// What the window remembers between runs: its size and place, whether it
// was maximised, the statistics category and the widths of the change
// list's columns. Kept in "window.ini" in the user's configuration folder,
// beside their "Default.cfg". A missing, unreadable or damaged file, or a
// value that makes no sense on today's screens, gives the defaults.
#include <QList>
#include <QRect>
#include <QString>

#include "app/category.h"

namespace qw::app {

struct WindowState {
  // The window's place when not maximised (the frame's inner geometry).
  QRect normalGeometry;
  bool maximized = true;
  Category category = Category::kByChangeType;
  // The widths of the list's columns but the last, which fills the rest;
  // empty: the defaults.
  QList<int> columnWidths;
};

// The file of the state for a user's "Default.cfg" path: "window.ini" in
// the same folder. Empty when `configurationFile` is empty.
QString WindowStateFile(const QString& configurationFile);

// The place a window without a remembered one gets on a screen whose
// working area is `available`: 80% of it each way, centred.
QRect DefaultNormalGeometry(const QRect& available);

// Reads the state. Every value that is missing or unusable takes its
// default: a geometry that lies on no screen, or is smaller than a usable
// window, is replaced by DefaultNormalGeometry of the primary screen; one
// larger than its screen's working area is shrunk to fit, and one that
// sticks out is moved inside, so the title bar is always on a screen.
WindowState LoadWindowState(const QString& file, int columnCount);

// Writes the state, making the folder when missing. False when the file
// cannot be written; `reason` then says why.
bool SaveWindowState(const QString& file, const WindowState& state,
                     QString& reason);

}  // namespace qw::app
