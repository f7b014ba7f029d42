#pragma once
// The number of allocations the KTR benchmark program has made so far (every operator new is
// counted).

long ktr_bench_allocations();
