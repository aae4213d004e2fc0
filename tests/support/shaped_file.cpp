#include "support/shaped_file.h"

#include <fstream>

namespace qw::test {

// Writes head, then whole copies of unit, first in blocks of at least 1 MiB, then one at a time,
// then blanks and tail. Head 2, tail 2, unit 3, bytes 11: two units bring the count to 10, and one
// blank fills it to 11.
void WriteShape(const std::string& path, const std::string& head,
                const std::string& unit, const std::string& tail,
                size_t bytes) {
  std::string block;
  while (block.size() < (1 << 20)) block += unit;
  std::ofstream out(path, std::ios::binary);
  out << head;
  size_t written = head.size() + tail.size();
  while (written + block.size() <= bytes) {
    out << block;
    written += block.size();
  }
  while (written + unit.size() <= bytes) {
    out << unit;
    written += unit.size();
  }
  out << std::string(bytes - written, ' ') << tail;
}

}  // namespace qw::test
