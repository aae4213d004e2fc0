#pragma once
// Our own images: the eight category and operation images, the toolbar
// images and the program icon, drawn as SVG in res/.
#include <QIcon>

namespace qw::app {

class Images {
 public:
  // One of the eight shared images (ImageIndex); a null icon otherwise.
  static QIcon Icon(int index);
  // The toolbar image of a command; a null icon for a command without one.
  static QIcon Command(int commandId);
  // The program icon.
  static QIcon Program();
};

}  // namespace qw::app
