#pragma once
// The number of allocations the KTR benchmark program has made so far (every operator new is
// counted).

#include "bench/support/Allocation_Count.h"

inline long ktr_bench_allocations() { return allocation_count.load(); }
