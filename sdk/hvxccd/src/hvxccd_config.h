#pragma once
// The switches the client takes from "hvxccd.ini" in the working directory, read once at
// start. Before the file is read they hold their initial values: all off except
// `anti_exposure_line`.

#include <atomic>
#include <cstdint>

// [image]
extern std::atomic<uint8_t> Use_Average_Binning;
extern std::atomic<uint8_t> anti_exposure_line;
// [debug] (debugOutPut sets gl_msgEnable of the log)
extern std::atomic<uint8_t> beep_all;
extern std::atomic<uint8_t> is_test_sdk;
extern std::atomic<uint8_t> force_release;
extern std::atomic<uint8_t> use_raw_data;
// [user_config]
extern std::atomic<uint8_t> turn_off_ddr_after_conn;
extern std::atomic<uint8_t> select_ccd_low_speed;
extern std::atomic<uint8_t> anti_black_glow;

// Reads "hvxccd.ini" and sets the switches. A file that cannot be read or has a malformed
// line uses no key: the four debug switches and standard-error logging go off.
void hvxccd_loadConfig();
// Puts every switch back to its initial value.
void hvxccd_resetConfig();
