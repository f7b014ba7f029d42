/*
 * Holds the switches and fills them from an INI file, with one load function and one reset
 * function. Each switch is an atomic byte holding 0 or 1, so other threads can read one without a
 * lock. The stores are separate, though, and a reader during a load may see some new values beside
 * old ones. The reset leaves gl_msgEnable as it is.
 */
#include "sdk/hvxccd/src/hvxccd_config.h"

#include <INIReader.h>

#include "sdk/hvxccd/src/hvxccd_log.h"

std::atomic<uint8_t> Use_Average_Binning{0};
std::atomic<uint8_t> anti_exposure_line{1};
std::atomic<uint8_t> beep_all{0};
std::atomic<uint8_t> is_test_sdk{0};
std::atomic<uint8_t> force_release{0};
std::atomic<uint8_t> use_raw_data{0};
std::atomic<uint8_t> turn_off_ddr_after_conn{0};
std::atomic<uint8_t> select_ccd_low_speed{0};
std::atomic<uint8_t> anti_black_glow{0};

void hvxccd_loadConfig() {
  const INIReader reader("hvxccd.ini");
  // ParseError is nonzero both for a file that cannot be opened and for a malformed line. Switches
  // not named in this branch keep the value they had before the call.
  if (reader.ParseError() != 0) {
    gl_msgEnable = 0;
    beep_all = 0;
    is_test_sdk = 0;
    force_release = 0;
    hvxccd_log(4,
               "HVXCCD|HVXCCD|InitHVXCCDResource|Load ini file failed , continue as default (No "
               "Debug OutPut).");
    return;
  }
  // "true", "yes", "on", "1" and "false", "no", "off", "0" in any case; anything else keeps
  // the default.
  const auto flag = [&](const char* section, const char* key, bool fallback) -> uint8_t {
    return reader.GetBoolean(section, key, fallback) ? 1 : 0;
  };
  Use_Average_Binning = flag("image", "Use_Average_Binning", false);
  anti_exposure_line = flag("image", "anti_exposure_line", true);
  // Goes out before gl_msgEnable takes the file's value, so the previous logging setting still
  // applies to it.
  hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCDResource|Image process function    Use_Average_Binning=%d  ",
             Use_Average_Binning.load());
  gl_msgEnable = flag("debug", "debugOutPut", false);
  beep_all = flag("debug", "beep_all", false);
  hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCDResource|Load ini file success");
  is_test_sdk = flag("debug", "is_test_sdk", false);
  force_release = flag("debug", "force_release", false);
  use_raw_data = flag("debug", "use_raw_data", false);
  turn_off_ddr_after_conn = flag("user_config", "turn_off_ddr_after_conn", false);
  select_ccd_low_speed = flag("user_config", "select_ccd_low_speed", false);
  anti_black_glow = flag("user_config", "anti_black_glow", false);
}

void hvxccd_resetConfig() {
  Use_Average_Binning = 0;
  anti_exposure_line = 1;
  beep_all = 0;
  is_test_sdk = 0;
  force_release = 0;
  use_raw_data = 0;
  turn_off_ddr_after_conn = 0;
  select_ccd_low_speed = 0;
  anti_black_glow = 0;
}
