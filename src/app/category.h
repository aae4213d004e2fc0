#pragma once
// The four ways the statistics tree groups the changes, in the order the
// category box lists them.
#include <cstdint>
#include <optional>

namespace qw::app {

enum class Category : int {
  kByExtension = 1,
  kByChangeType = 2,
  kByFileSize = 3,
  kByUserName = 4,
};

// The number of a category in the window state file.
constexpr int ToInt(Category category) { return static_cast<int>(category); }
// The category a number stands for; none for a number outside 1 to 4.
constexpr std::optional<Category> CategoryFromInt(int64_t value) {
  if (value < ToInt(Category::kByExtension) ||
      value > ToInt(Category::kByUserName))
    return std::nullopt;
  return static_cast<Category>(value);
}

}  // namespace qw::app
