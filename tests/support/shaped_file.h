#pragma once
// Large files of one repeated shape, for loaders' limits and memory.
#include <cstddef>
#include <string>

namespace qw::test {

// Writes `head`, `unit` repeated, then `tail`: exactly `bytes` long (filled
// up with blanks before the tail).
void WriteShape(const std::string& path, const std::string& head,
                const std::string& unit, const std::string& tail, size_t bytes);

}  // namespace qw::test
