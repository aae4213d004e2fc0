#pragma once
// A value that one thread writes and others read without a lock: one aligned
// load or store, nothing more is promised. Copyable, so that settings records
// holding such values can still be copied whole.
#include <atomic>

namespace qw::platform {

template <class T>
class Relaxed {
 public:
  constexpr Relaxed(T v = T{}) noexcept : m_value(v) {}
  Relaxed(const Relaxed& other) noexcept : m_value(other.load()) {}
  Relaxed& operator=(const Relaxed& other) noexcept {
    store(other.load());
    return *this;
  }
  Relaxed& operator=(T v) noexcept {
    store(v);
    return *this;
  }
  operator T() const noexcept { return load(); }
  T load() const noexcept { return m_value.load(std::memory_order_relaxed); }
  void store(T v) noexcept { m_value.store(v, std::memory_order_relaxed); }

 private:
  std::atomic<T> m_value;
};

}  // namespace qw::platform
