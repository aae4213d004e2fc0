#pragma once
// A sequence kept in fixed-size blocks, appended at the back and taken from
// the front: an append never moves what is stored (no regrowth pause under a
// lock), memory is taken a large block at a time rather than in many small
// pieces, and a block goes back as soon as everything in it was taken.
#include <sys/mman.h>

#include <cstddef>
#include <deque>
#include <new>
#include <vector>

namespace qw::engine {

// Blocks come straight from the kernel with their pages already in place:
// one call instead of a fault for every page when the block fills.
template <class T>
struct PrefaultedAllocator {
  using value_type = T;
  PrefaultedAllocator() = default;
  template <class U>
  PrefaultedAllocator(const PrefaultedAllocator<U>&) {}
  T* allocate(size_t n) {
    void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) { munmap(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PrefaultedAllocator<U>&) const {
    return true;
  }
};

template <class T, size_t BlockSize = 4096>
class ChunkedStore {
 public:
  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }

  void push_back(const T& value) {
    if ((m_front + m_size) % BlockSize == 0) {
      m_blocks.emplace_back();
      m_blocks.back().reserve(BlockSize);
    }
    m_blocks.back().push_back(value);
    ++m_size;
  }

  const T& operator[](size_t index) const {
    index += m_front;
    return m_blocks[index / BlockSize][index % BlockSize];
  }
  const T& back() const { return m_blocks.back().back(); }

  // Removes the first `count` elements (all of them when there are fewer);
  // the others keep their order and their place in memory.
  void erase_front(size_t count) {
    if (count >= m_size) {
      clear();
      return;
    }
    m_front += count;
    m_size -= count;
    while (m_front >= BlockSize) {
      m_blocks.pop_front();
      m_front -= BlockSize;
    }
  }

  // Frees every element and block.
  void clear() {
    std::deque<Block>().swap(m_blocks);
    m_front = 0;
    m_size = 0;
  }

 private:
  using Block = std::vector<T, PrefaultedAllocator<T>>;
  std::deque<Block> m_blocks;
  size_t m_front = 0;  // taken elements still at the start of the first block
  size_t m_size = 0;
};

}  // namespace qw::engine
