#pragma once
// The process-wide hot-plug service: while a callback is registered, a thread of its own
// services USB hot-plug events and calls the callback once per burst of arrivals and
// departures of the library's cameras, 500 to about 750 ms after the burst's last event.

#include "libperiluxprocam/periluxprocam.h"

namespace zel {

// A non-null callback starts the service (nothing happens while one is registered); null
// stops it and forgets the callback. The callback may stop the service itself.
void HotPlug(PZELCAM_HOTPLUG callback, void* context);
// Stops the service, keeping the callback (the library's unload step).
void StopHotPlug();
bool hot_plug_running();

}  // namespace zel
