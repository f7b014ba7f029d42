#include "sdk/hvxccd/src/CMOSDLL.h"

uint32_t BeginAsyQCamLive(hvxccd_handle* /*handle*/) { return 0; }

void StopAsyQCamLive(hvxccd_handle* /*handle*/) {}
