/*
 * Maps change types to their list texts and images, size band numbers to labels, and paths to
 * their file names.
 */
#include "app/change_texts.h"

#include "app/images.h"
#include "engine/file_change.h"

namespace qw::app {

std::string_view OperationText(engine::ChangeType type) {
  return engine::ChangeTypeWord(type);
}

int OperationImage(engine::ChangeType type) {
  switch (type) {
    case engine::ChangeType::kCreated:
      return kImageCreated;
    case engine::ChangeType::kRemoved:
      return kImageRemoved;
    case engine::ChangeType::kModified:
      return kImageModified;
    case engine::ChangeType::kRenamed:
    // Both halves of a rename share one image.
    case engine::ChangeType::kRenameto:
      return kImageRename;
    default:
      return -1;
  }
}

std::string_view SizeBandText(int band) {
  static constexpr std::string_view kBands[] = {
      "0 Byte", "0K ~ 100K", "100K ~ 10M", "10M ~ 1G", ">1G"};
  if (band < 0 || band > 4) return {};
  return kBands[band];
}

std::string_view FileNamePart(std::string_view path) {
  // Only '/' separates folders: "/a/b.txt" gives "b.txt", and a path without a slash comes back
  // whole.
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace qw::app
