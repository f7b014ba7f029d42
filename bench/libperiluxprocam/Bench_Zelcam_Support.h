#pragma once
// The Zelcam benchmarks use the shared timer and ratio, and the shared allocation count.

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"

using bench_support::Ratio;
using bench_support::seconds;

// Allocations through operator new since the program started.
inline long allocations_so_far() { return allocation_count.load(std::memory_order_relaxed); }
