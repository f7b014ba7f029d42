#pragma once
// Counts the program's calls of operator new, so that a benchmark can show what a unit
// allocates per frame. Programs that include this link bench/support/allocation_count.cpp
// (orvix_bench_count_allocations in bench/CMakeLists.txt).

#include <atomic>

extern std::atomic<long> allocation_count;
