#pragma once
// An append-only sequence kept in fixed-size blocks: an append never moves
// what is stored (no regrowth pause under a lock), and memory is taken a
// large block at a time rather than in many small pieces.
#include <sys/mman.h>

#include <cstddef>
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
    if (m_size % BlockSize == 0) {
      m_blocks.emplace_back();
      m_blocks.back().reserve(BlockSize);
    }
    m_blocks.back().push_back(value);
    ++m_size;
  }

  const T& operator[](size_t index) const {
    return m_blocks[index / BlockSize][index % BlockSize];
  }
  const T& back() const { return m_blocks.back().back(); }

  // Frees every element and block.
  void clear() {
    std::vector<Block>().swap(m_blocks);
    m_size = 0;
  }

 private:
  using Block = std::vector<T, PrefaultedAllocator<T>>;
  std::vector<Block> m_blocks;
  size_t m_size = 0;
};

}  // namespace qw::engine
