#pragma once
// A block of memory aligned to 1024 bytes, freed with its owner; empty when the allocation
// failed (callers test it).

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace zel {

struct Aligned_Free {
  void operator()(void* p) const { std::free(p); }
};

template <typename T = unsigned char>
class Aligned_Buffer {
 public:
  Aligned_Buffer() = default;
  // `count` elements, zero-filled when `zero` is set.
  explicit Aligned_Buffer(size_t count, bool zero = false) { allocate(count, zero); }

  bool allocate(size_t count, bool zero = false) {
    data_.reset();
    size_ = 0;
    void* block = nullptr;
    const size_t bytes = count * sizeof(T) != 0 ? count * sizeof(T) : 1;
    if (::posix_memalign(&block, 1024, bytes) != 0) return false;
    data_.reset(static_cast<T*>(block));
    size_ = count;
    if (zero) __builtin_memset(block, 0, bytes);
    return true;
  }
  void reset() {
    data_.reset();
    size_ = 0;
  }

  T* get() const { return data_.get(); }
  size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }
  T& operator[](size_t i) const { return data_.get()[i]; }

 private:
  std::unique_ptr<T, Aligned_Free> data_;
  size_t size_ = 0;
};

}  // namespace zel
