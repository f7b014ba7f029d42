#pragma once
// Version and log-level calls of the HVXCCD camera SDK.

#include <cstdint>

// Stores the SDK's release date (two-digit year, month, day) and its sub-day build number.
// Returns 0 on success.
int GetHVXCCDSDKVersion(uint32_t* year, uint32_t* month, uint32_t* day, uint32_t* subday);
// Keeps the low 8 bits as the SDK's log level (0 = least output).
void SetHVXCCDLogLevel(uint32_t level);
uint8_t GetHVXCCDLogLevel();
