// The output choices that reach the capture thread's record.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/Capture_State.h"
#include "app/User_Settings.h"
#include "ui/Save_Options.h"

namespace {

// Each row sets the code of the other bit depth as well, to a value that would give a wrong answer
// in most rows, so reading the wrong setting shows.
struct Format_Case {
  bool sixteen_bit;
  int code_8bit;
  int code_16bit;
  int expected;
};

// The 16-bit codes 0 to 3 land three higher, on 3 to 6, and the 8-bit codes 0 to 6 pass unchanged.
// Codes outside the list (-1 at either depth, 9 at 8 bits) give 6.
TEST(Save_Options_Test, FormatCodesOfBothBitDepths) {
  const Format_Case cases[] = {
      {true, 4, 0, 3},  {true, 4, 1, 4},   {true, 4, 2, 5},  {true, 4, 3, 6},
      {true, 4, -1, 6}, {false, 0, 1, 0},  {false, 1, 1, 1}, {false, 2, 1, 2},
      {false, 3, 1, 3}, {false, 4, 1, 4},  {false, 5, 1, 5}, {false, 6, 1, 6},
      {false, 9, 1, 6}, {false, -1, 1, 6},
  };
  for (const auto& c : cases) {
    User_Settings settings;
    settings.save_options_8bit = c.code_8bit;
    settings.save_options_16bit = c.code_16bit;
    Capture_State state;
    apply_save_options(settings, &state, c.sixteen_bit);
    EXPECT_EQ(state.save_format.load(), c.expected)
        << "16-bit " << c.sixteen_bit << ", 8-bit code " << c.code_8bit << ", 16-bit code "
        << c.code_16bit;
  }
}

TEST(Save_Options_Test, CopiesFolderRuleModeAndMapping) {
  User_Settings settings;
  settings.save_directory_toggle = false;
  settings.save_directory_option = 3;
  settings.run_duration_opt = 2;
  settings.save_16bit_map = 0;
  settings.run_duration_tlaps_min = 1;
  settings.run_duration_tlaps_sec = 30.5;
  Capture_State state;
  // Starts as the opposite of the setting, so the false expected below can only come from the
  // copy.
  state.save_subfolder = true;
  apply_save_options(settings, &state, false);
  EXPECT_FALSE(state.save_subfolder.load());
  EXPECT_EQ(state.save_folder_mode.load(), 3);
  EXPECT_EQ(state.capture_mode.load(), 2);
  EXPECT_EQ(state.mapping_16bit.load(), 0);
  // 1 minute and 30.5 seconds: 60000 + 30500 ms.
  EXPECT_EQ(state.timelapse_interval_ms.load(), 90500);
  apply_save_options(settings, nullptr, false);  // no record: nothing to do, no crash
}

TEST(Save_Options_Test, TimelapseIntervalTruncatesAndStaysInRange) {
  EXPECT_EQ(timelapse_interval_ms(1, 30.5), 90500);
  EXPECT_EQ(timelapse_interval_ms(0, 0.0004), 0);
  EXPECT_EQ(timelapse_interval_ms(0, -0.0004), 0);
  EXPECT_EQ(timelapse_interval_ms(0, 2.9999), 2999);
  // 40000 minutes are 2400000000 ms, more than a 32-bit int holds, so the result stops at the
  // limit instead of wrapping.
  EXPECT_EQ(timelapse_interval_ms(40000, 0.0), std::numeric_limits<int>::max());
  EXPECT_EQ(timelapse_interval_ms(0, 1e300), std::numeric_limits<int>::max());
  EXPECT_EQ(timelapse_interval_ms(0, -1e300), std::numeric_limits<int>::min());
  // NaN is neither above nor below a limit, so clamping alone would not catch it.
  EXPECT_EQ(timelapse_interval_ms(0, std::nan("")), 0);
}

}  // namespace
