#pragma once
// Counts the program's calls of operator new, so that a benchmark can show what a unit
// allocates per frame.

#include <atomic>

extern std::atomic<long> allocation_count;
