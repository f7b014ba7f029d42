// DSLR processor: the battery note of error texts, the battery warnings and the warnings of
// failed battery reads.

#include <gmock/gmock.h>
#include <gphoto2/gphoto2-result.h>
#include <gtest/gtest.h>

#include "Dslr_Rig.h"

namespace dslr_test {
namespace {

using testing::HasSubstr;

// The note stands between the message and the power-cycle advice. It depends on the last level
// that battery_level stored, not on the charge at the moment of the error, so a processor that has
// not read the battery adds no note.
TEST(Dslr_Errors, ALowBatteryIsNotedInEveryErrorTextBeforeTheAdvice) {
  struct Case {
    std::string battery;  // "" : never read
    bool noted;
  };
  // The note starts below 20: 19% has it and 20% does not. "Low" counts as level 1 and so falls
  // under the limit.
  const Case cases[] = {{"", false}, {"15%", true}, {"19%", true}, {"20%", false},
                        {"Low", true}, {"75%", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.battery);
    Rig rig;
    rig.add([&](Sim::Gphoto_Camera& cam) {
      cam.widget("batterylevel")->value = c.battery;
      cam.capture_result = GP_ERROR_IO;
    });
    auto& p = rig.open();
    // The read has to come before config_result is made to fail below, because the battery level
    // comes from the same configuration and could not be read afterwards.
    if (!c.battery.empty()) p.battery_level();
    const std::string note = c.noted ? battery_note : "";
    EXPECT_EQ(thrown_text([&] { p.force_reset(); }),
              "Connection reset not implemented for this camera type" + note + power_cycle);
    // A configuration error, a library error and a capture-start error alike.
    rig.sim.change(0, [](Sim::Gphoto_Camera& cam) { cam.config_result = GP_ERROR_IO; });
    EXPECT_EQ(thrown_text([&] { p.discover_parameter(11502); }),
              std::string("An error occurred while querying the camera's configuration for read "
                          "access.\n\nError = 4: ISO: ") +
                  gp_result_as_string(GP_ERROR_IO) + note + power_cycle);
    std::vector<uint16_t> frame;
    EXPECT_EQ(thrown_text([&] { p.save_raw_file(frame, nullptr); }),
              std::string("Unable to start the image capture routine.\n\nError = ") +
                  gp_result_as_string(GP_ERROR_IO) + note + power_cycle);
    // This starts another failing capture, and the stored text must equal the thrown one, battery
    // note included.
    EXPECT_EQ(p.last_error(), thrown_text([&] { p.save_raw_file(frame, nullptr); }));
  }
}

TEST(Dslr_Errors, TheBatteryLevelRaisesOneWarningPerThreshold) {
  const std::string fifty = "Battery Level: 50%\n\nThe next battery warning will be at 25%.";
  const std::string twenty_five = "Battery Level: 25%\n\nThe next battery warning will be at 10%.";
  const std::string critical =
      "Battery Level: Less than 10% (CRITICAL)\n\nThe battery is critical.";
  struct Case {
    std::string battery;
    std::string warning;  // "" : none
  };
  // Levels 50 to 26 give the first warning, 25 to 11 the second, and those under 10 the critical
  // one. Exactly 10 lies between the last two bands and raises nothing. "Low" counts as level 1,
  // hence critical.
  const Case cases[] = {{"51%", ""},          {"50%", fifty},       {"26%", fifty},
                        {"25%", twenty_five}, {"11%", twenty_five}, {"10%", ""},
                        {"9%", critical},     {"0%", critical},     {"Low", critical},
                        {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.battery);
    Rig rig;
    rig.add([&](Sim::Gphoto_Camera& cam) { cam.widget("batterylevel")->value = c.battery; },
            {{"IMG.DNG", make_dng(32, 24)}});
    auto& p = rig.open();
    p.battery_level();
    std::vector<uint16_t> frame;
    Log_Capture log;
    // One read is followed by three captures, which must still leave a single warning in the
    // events.
    for (int i = 0; i < 3; ++i) p.save_raw_file(frame, nullptr);
    // Event 1000019 carries the level warnings. Failed reads are reported as 1000018, so the
    // battery text that gives no level does not disturb this count.
    const auto warnings = rig.events.of(1000019);
    if (c.warning.empty()) {
      EXPECT_TRUE(warnings.empty());
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, c.warning);
    EXPECT_THAT(log.take(), HasSubstr(" Type = 8 | WARNING_MINOR_BATTERY_LEVEL\n"));
  }
}

TEST(Dslr_Errors, AFallingBatteryWarnsAtEachThresholdOnce) {
  Rig rig;
  rig.add({}, {{"IMG.DNG", make_dng(32, 24)}});
  auto& p = rig.open();
  std::vector<uint16_t> frame;
  // 45% raises the 50% warning and 40% stays in the same band. 20% raises the 25% warning, while
  // 15% and 10% are silent. 5% is critical and 3% adds nothing, which makes three warnings from
  // seven levels. The text names the threshold crossed, so 45% is announced as 50%.
  for (const char* level : {"45%", "40%", "20%", "15%", "10%", "5%", "3%"}) {
    rig.sim.change(0, [&](Sim::Gphoto_Camera& c) { c.widget("batterylevel")->value = level; });
    p.battery_level();
    p.save_raw_file(frame, nullptr);
  }
  const auto warnings = rig.events.of(1000019);
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_THAT(warnings[0].text, testing::StartsWith("Battery Level: 50%"));
  EXPECT_THAT(warnings[1].text, testing::StartsWith("Battery Level: 25%"));
  EXPECT_THAT(warnings[2].text, testing::StartsWith("Battery Level: Less than 10%"));
}

TEST(Dslr_Errors, FailedBatteryReadsWarnThreeTimesThenStop) {
  Rig rig;
  rig.add([](Sim::Gphoto_Camera& c) { c.widget("batterylevel")->value = "unknown"; });
  auto& p = rig.open();
  Log_Capture log;
  // The fourth read fails like the others and returns -999, but raises no event. The third warning
  // is the one that announces the silence.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.battery_level(), -999);
  const auto warnings = rig.events.of(1000018);
  ASSERT_EQ(warnings.size(), 3u);
  const std::string first = "Unable to get the battery level from the camera.\n\nThe battery "
                            "level \"unknown\" is not a number.";
  EXPECT_EQ(warnings[0].text, first);
  EXPECT_EQ(warnings[1].text, first);
  EXPECT_EQ(warnings[2].text, first + "\n\nThere will be no further warnings.");
  // The limit of three applies to the events alone, so the log has a line for all four failures.
  EXPECT_EQ(count_of(log.take(), " Type = 7The battery level \"unknown\" is not a number. | "
                                 "ERROR_MINOR_BATTERY_LEVEL\n"),
            4u);
  // The count starts again with the next connection.
  p.close_camera();
  p.open_camera(0);
  p.battery_level();
  // Three warnings from the first connection and one from the second.
  EXPECT_EQ(rig.events.of(1000018).size(), 4u);
}

}  // namespace
}  // namespace dslr_test
