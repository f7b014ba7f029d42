#pragma once
// The process-wide request for low processor wake-up latency, held while at least one camera
// that does not buffer frames streams: "/dev/cpu_dma_latency" is kept open with 20 us
// written to it.

namespace zel {

void RequestLowLatency(bool on);

// Tests point the request at another file and read what it holds.
void SetLowLatencyPath(const char* path);
int low_latency_count();
bool low_latency_open();

}  // namespace zel
