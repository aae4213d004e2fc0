#pragma once
// The texts and images under which a change is shown in the list and the
// statistics tree.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/file_change.h"

namespace qw::app {

// "Created", "Removed", "Modified", "Renamed", "Renameto"; empty for any
// other code.
std::string_view OperationText(engine::ChangeType type);
// The image of a change type, -1 for an unknown code.
int OperationImage(engine::ChangeType type);
// "0 Byte", "0K ~ 100K", "100K ~ 10M", "10M ~ 1G", ">1G"; empty otherwise.
std::string_view SizeBandText(int band);
// The file name and extension of a path, without the folders.
std::string_view FileNamePart(std::string_view path);
// The size in kibibytes, rounded down, low 32 bits.
inline uint32_t SizeInK(uint64_t size) {
  return static_cast<uint32_t>(size / 1024);
}

}  // namespace qw::app
