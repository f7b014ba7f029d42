#pragma once
// The live engine as the camera classes start and stop it. The engine itself (transfer
// ring, I/O thread, frame parser) is not part of this build yet: starting it reports
// failure and stopping does nothing.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd.h"

// 1 when the engine runs for the handle's slot, 0 when it could not start.
uint32_t BeginAsyQCamLive(hvxccd_handle* handle);
void StopAsyQCamLive(hvxccd_handle* handle);
