// The replaced global operator new and delete of the Morane benchmarks, in a file of their
// own so that no caller inlines them.

#include <atomic>
#include <cstdlib>
#include <new>

std::atomic<long> morane_allocations{0};

void* operator new(std::size_t size) {
  morane_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
