#pragma once
// Our own images: the eight category and operation images, the toolbar
// images and the program icon, drawn as SVG in res/.
#include <QIcon>

namespace qw::app {

// The eight images shared by the category box and both views.
enum ImageIndex : int {
  kImageChangeType = 0,
  kImageExtension = 1,
  kImageUser = 2,
  kImageFileSize = 3,
  kImageModified = 4,
  kImageCreated = 5,
  kImageRemoved = 6,
  kImageRename = 7,
  kImageCount = 8,
};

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
