// The replaced global operator new and delete, in a file of their own so that no caller
// inlines them (the matched malloc and free would otherwise look mismatched).

#include <cstdlib>
#include <new>

#include "Allocation_Count.h"

std::atomic<long> allocation_count{0};

void* operator new(std::size_t size) {
  allocation_count.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
