#pragma once
// The value that the launcher "Orvix-Capture" puts into OVX_LAUNCHER before it starts the
// program; the program refuses to start without it.

inline constexpr const char* ovx_launcher_variable = "OVX_LAUNCHER";
inline constexpr const char* ovx_launcher_value = "417";
inline constexpr const char* ovx_program_name = "Orvix_Capture";
