// DSLR processor: the camera's configuration entries as numbered parameters.

#include <gmock/gmock.h>
#include <gphoto2/gphoto2-result.h>
#include <gtest/gtest.h>

#include <thread>

#include "Dslr_Rig.h"

namespace dslr_test {
namespace {

using Orvix::dslr_Processor;
using testing::HasSubstr;

// Takes an entry out of the simulated configuration, so that looking up its name fails as it would
// on a camera without that setting.
void remove_widget(Sim::Gphoto_Camera& c, const std::string& name) {
  std::erase_if(c.widgets, [&](const Sim::Gphoto_Widget& w) { return w.name == name; });
}

TEST(Dslr_Parameters, DiscoveryReadsEachEntrysChoicesAndCurrentChoice) {
  struct Case {
    int32_t id;
    std::vector<std::string> choices;
    int32_t current;
    std::string state;
  };
  // The third column is the position of the camera's value in its choices: ISO "400" is the fourth
  // text, so its index is 3. State texts are the choice at that index.
  const Case cases[] = {
      {11500, {"bulb", "30", "1/10", "1/100"}, 3, "1/100"},
      {11501, {"f/4", "f/5.6", "f/8"}, 1, "f/5.6"},  // found by its label "F-Number"
      {11502, {"Auto", "100", "200", "400", "800"}, 3, "400"},
      {11503, {"RAW", "JPEG"}, 0, "RAW"},  // "imageformat", the second name
      {11504, {"Auto", "Daylight"}, 0, "Auto"},
      {11506, {"Internal RAM", "Memory card"}, 0, "Internal RAM"},
      {11507, {"sRGB", "Wide"}, 0, "sRGB"},
      {11508, {"Off", "1 min", "8 min"}, 1, "1 min"},  // "autopoweroff", the second name
  };
  Rig rig;
  rig.add();
  auto& p = rig.open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Before discovery the result is 0, which means a known parameter with no choices yet. It
    // differs from the -1 that ids without camera choices give further down.
    int32_t index = -5;
    EXPECT_EQ(p.get_parameter(c.id, index), 0);  // nothing discovered yet
    Log_Capture log;
    p.discover_parameter(c.id);
    const std::string text = log.take();
    EXPECT_THAT(text, HasSubstr("[DSLR] Discovering parameters\n"));
    EXPECT_THAT(text, HasSubstr("[DSLR] Got parameters\n"));
    ASSERT_EQ(p.get_parameter(c.id, index), static_cast<int32_t>(c.choices.size()));
    EXPECT_EQ(index, c.current);
    for (size_t i = 0; i < c.choices.size(); ++i)
      EXPECT_EQ(p.parameter_choice_text(c.id, static_cast<int32_t>(i)), c.choices[i]);
    // One past the end and -1 both answer "Err" instead of throwing, so a caller may ask for a
    // text without checking the range first.
    EXPECT_EQ(p.parameter_choice_text(c.id, static_cast<int32_t>(c.choices.size())), "Err");
    EXPECT_EQ(p.parameter_choice_text(c.id, -1), "Err");
    EXPECT_EQ(p.parameter_state_text(c.id), c.state);
  }
  // Parameters that are not camera choices.
  for (const int32_t id : {11505, 11509, 11510, 11511, 4}) {
    // The value 77 shows that get_parameter leaves the index alone when it returns -1, so callers
    // must check the result before using the index.
    int32_t index = 77;
    Log_Capture log;
    p.discover_parameter(id);
    EXPECT_EQ(p.get_parameter(id, index), -1);
    EXPECT_EQ(index, 77);
    EXPECT_EQ(p.parameter_choice_text(id, 0), "Err");
    const std::string text = log.take();
    EXPECT_THAT(text, HasSubstr("[DSLR] No parameters to return\n"));
    EXPECT_THAT(text, HasSubstr("[DSLR] Unable to get parameters, fallen though function\n"));
  }
  EXPECT_EQ(p.parameter_state_text(11509), "Err");
}

TEST(Dslr_Parameters, TheApertureIsFoundUnderItsSecondNameOrReportedWhenAbsent) {
  Rig rig;
  // The whole entry is replaced, name and label included, so neither "f-number" nor "F-Number" can
  // match and the lookup has to fall back to "aperture". Its value "4" is the second choice, index
  // 1.
  rig.add([](Sim::Gphoto_Camera& c) {
    *c.widget("f-number") = {"aperture", "Aperture", GP_WIDGET_RADIO, {"2.8", "4"}, "4", 0};
  });
  rig.add([](Sim::Gphoto_Camera& c) { remove_widget(c, "f-number"); });
  auto& p = rig.open(0);
  p.discover_parameter(11501);
  int32_t index = 0;
  EXPECT_EQ(p.get_parameter(11501, index), 2);
  EXPECT_EQ(index, 1);

  auto& q = rig.open(1);
  // This camera has neither entry, and the error lists both names that were tried.
  const std::string text = thrown_text([&] { q.discover_parameter(11501); });
  EXPECT_EQ(text, std::string("An error occurred while looking up a camera id. ( F-Number "
                              "aperture )\n\nError = 3: F-Stop: ") +
                      gp_result_as_string(GP_ERROR_BAD_PARAMETERS) + power_cycle);
  // After the failed lookup the parameter counts as known but empty: 0 choices rather than -1, and
  // therefore not supported.
  EXPECT_EQ(q.get_parameter(11501, index), 0);
  EXPECT_EQ(q.parameter_state_text(11501), "Not Supported");
  EXPECT_FALSE(q.is_control_supported(11501));
}

TEST(Dslr_Parameters, AWriteSendsTheChoiceTextAndASameIndexSendsNothing) {
  Rig rig;
  rig.add();
  auto& p = rig.open();
  p.discover_parameter(11502);
  Log_Capture log;
  // Callers pass an index, but the camera receives the text at that place. Index 4 of Auto, 100,
  // 200, 400, 800 is "800".
  p.set_control(11502, 4);
  auto writes = rig.sim.snapshot(0).writes_of("iso");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].value, "800");
  int32_t index = 0;
  p.get_parameter(11502, index);
  EXPECT_EQ(index, 4);
  EXPECT_EQ(p.parameter_state_text(11502), "800");
  const std::string text = log.take();
  // The key is the parameter's own number, the 4 of the error label "4: ISO", and merely happens
  // to equal the index written here. The "Set control" line is the one that reports the index.
  EXPECT_THAT(text, HasSubstr("[DSLR] Writing DSLR parameters, the key is: 4\n"));
  EXPECT_THAT(text, HasSubstr("[DSLR] Set config success, the key is: 4\n"));
  EXPECT_THAT(text, HasSubstr("[DSLR] Set control: 11502 Value: 4\n"));

  Log_Capture same;
  // The index is compared with the cached one, which the write above moved to 4, so the camera is
  // not contacted again.
  p.set_control(11502, 4);
  EXPECT_EQ(rig.sim.snapshot(0).writes_of("iso").size(), 1u);
  EXPECT_THAT(same.take(), testing::Not(HasSubstr("Writing DSLR parameters")));

  // The exposure is the shutter-speed choice.
  p.discover_parameter(11500);
  // The argument is an index into the discovered shutter speeds and not a time, so 2 selects
  // "1/10".
  p.set_exposure(2);
  writes = rig.sim.snapshot(0).writes_of("shutterspeed");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].value, "1/10");
}

TEST(Dslr_Parameters, ACurrentValueOutsideTheChoicesKeepsAnIndexInsideThem) {
  Rig rig;
  rig.add();
  auto& p = rig.open();
  p.discover_parameter(11502);
  int32_t index = 0;
  // A value the camera does not offer: the earlier index stands while the list has it.
  rig.sim.change(0, [](Sim::Gphoto_Camera& c) { c.widget("iso")->value = "3200"; });
  // "3200" is not among the five choices and is not added to them, so index 3 from the first
  // discovery stays.
  p.discover_parameter(11502);
  EXPECT_EQ(p.get_parameter(11502, index), 5);
  EXPECT_EQ(index, 3);
  // The list shrinks to two while the camera's value is still "3200". The old index 3 now lies
  // outside it, so it falls back to 0, and the state text follows that index rather than the
  // camera's value.
  rig.sim.change(0, [](Sim::Gphoto_Camera& c) { c.widget("iso")->choices = {"Auto", "100"}; });
  p.discover_parameter(11502);
  EXPECT_EQ(p.get_parameter(11502, index), 2);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(p.parameter_state_text(11502), "Auto");
}

TEST(Dslr_Parameters, AnIndexOutsideTheChoicesIsRefusedWithoutAWrite) {
  Rig rig;
  rig.add();
  auto& p = rig.open();
  p.discover_parameter(11502);
  // ISO has five choices, so 5 is the first index past the end.
  for (const int64_t bad : {5, -1, 99}) {
    EXPECT_EQ(thrown_text([&] { p.set_control(11502, static_cast<int32_t>(bad)); }),
              std::string("An error occurred while trying to set a camera control value "
                          "(char).\n\nError = 4: ISO: ") +
                  gp_result_as_string(GP_ERROR_BAD_PARAMETERS) + power_cycle);
  }
  p.discover_parameter(11500);
  // The low 32 bits of 1 << 40 are zero. Narrowed before the range check, it would turn into index
  // 0 and select a real shutter speed.
  EXPECT_FALSE(thrown_text([&] { p.set_exposure(int64_t{1} << 40); }).empty());
  // A parameter never discovered has no choices to write.
  EXPECT_FALSE(thrown_text([&] { p.set_control(11504, 1); }).empty());
  // The range checks come before any contact with the camera's settings, so none of the refused
  // calls above left a write.
  const auto camera = rig.sim.snapshot(0);
  EXPECT_TRUE(camera.writes.empty());
  int32_t index = 0;
  p.get_parameter(11502, index);
  EXPECT_EQ(index, 3);  // unchanged
}

TEST(Dslr_Parameters, ABusyCameraIsAskedAgainUpToFiveTimes) {
  Rig rig;
  // The first two writes are answered as busy and the third goes through: three attempts, two
  // retry lines in the log and one value stored.
  rig.add([](Sim::Gphoto_Camera& c) { c.busy_answers = 2; });
  auto& p = rig.open();
  p.discover_parameter(11502);
  Log_Capture log;
  p.set_control(11502, 1);
  EXPECT_EQ(count_of(log.take(), "[DSLR] Busy in set_camera_config, retrying - the key is: 4\n"),
            2u);
  auto camera = rig.sim.snapshot(0);
  EXPECT_EQ(camera.config_writes, 3);
  ASSERT_EQ(camera.writes_of("iso").size(), 1u);
  EXPECT_EQ(camera.writes_of("iso")[0].value, "100");

  // Five busy answers use up all five attempts, so the call gives up with the busy error. The
  // count of attempts goes from 3 to 8.
  rig.sim.change(0, [](Sim::Gphoto_Camera& c) { c.busy_answers = 5; });
  EXPECT_EQ(thrown_text([&] { p.set_control(11502, 2); }),
            std::string("An error occurred while trying to set the camera's configuration "
                        "(char).\n\nError = 4: ISO: ") +
                gp_result_as_string(GP_ERROR_CAMERA_BUSY) + power_cycle);
  camera = rig.sim.snapshot(0);
  EXPECT_EQ(camera.config_writes, 3 + 5);
  int32_t index = 0;
  p.get_parameter(11502, index);
  EXPECT_EQ(index, 1);  // a failed write keeps the cached choice
}

TEST(Dslr_Parameters, EachParameterNamesItsEntryInAFailedWrite) {
  struct Case {
    int32_t id;
    std::string label;
  };
  // The label comes from the parameter and tells the reader of an error which setting failed.
  // 11504 and 11508 have none of their own and are reported as "Undefined".
  const Case cases[] = {{11500, "2: Shutter Speed"}, {11501, "3: F-Stop"},
                        {11502, "4: ISO"},           {11503, "5: Image Quality"},
                        {11504, "Undefined"},        {11506, "7: Capture Target"},
                        {11507, "8: Colour Mode"},   {11508, "Undefined"}};
  Rig rig;
  rig.add([](Sim::Gphoto_Camera& c) { c.set_config_result = GP_ERROR_IO; });
  auto& p = rig.open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    p.discover_parameter(c.id);
    int32_t current = 0;
    p.get_parameter(c.id, current);
    // The index must differ from the current one, since writing the same index sends nothing and
    // could not fail. ISO stands at 3 and gets 0, while image quality stands at 0 and gets 1.
    EXPECT_EQ(thrown_text([&] { p.set_control(c.id, current == 0 ? 1 : 0); }),
              "An error occurred while trying to set the camera's configuration (char).\n\n"
              "Error = " +
                  c.label + ": " + gp_result_as_string(GP_ERROR_IO) + power_cycle);
    EXPECT_EQ(p.last_error(), "An error occurred while trying to set the camera's "
                              "configuration (char).\n\nError = " +
                                  c.label + ": " + gp_result_as_string(GP_ERROR_IO) +
                                  power_cycle);
  }
  Log_Capture log;
  // None of these ids throws, although the camera is still set to fail writes. Each of the two log
  // lines appears once for the three calls together, so two of the calls leave no "Set control"
  // line.
  p.set_control(11505, 1);
  p.set_control(99999999, 1);
  p.set_control(2021072801, 1);
  const std::string text = log.take();
  EXPECT_EQ(count_of(text, "[DSLR] Unable to set parameters, fallen though function\n"), 1u);
  EXPECT_EQ(count_of(text, "[DSLR] Set control: "), 1u);
}

TEST(Dslr_Parameters, TheBatteryTextBecomesALevel) {
  struct Case {
    std::string text;
    int32_t level;
    bool warned;
  };
  // The percent sign is optional, and "low" counts as level 1 in either case of its first letter.
  // A text that gives no number returns -999 and raises a warning instead of throwing.
  const Case cases[] = {{"75%", 75, false}, {"Low%", 1, false}, {"low", 1, false},
                        {"100", 100, false}, {"", -999, true},  {"n/a%", -999, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Rig rig;
    rig.add([&](Sim::Gphoto_Camera& cam) { cam.widget("batterylevel")->value = c.text; });
    auto& p = rig.open();
    EXPECT_EQ(p.battery_level(), c.level);
    const auto warnings = rig.events.of(1000018);
    ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_THAT(warnings[0].text,
                  testing::StartsWith("Unable to get the battery level from the camera.\n\n"));
    }
  }
}

TEST(Dslr_Parameters, TheBatteryIsNotReadWhileACaptureHoldsTheCamera) {
  Rig rig;
  rig.add([](Sim::Gphoto_Camera& c) {
    c.widget("batterylevel")->value = "40%";
  });
  auto& p = rig.open();
  EXPECT_EQ(p.battery_level(), 40);
  // Taken after the first battery read, so that later reads of the configuration can be counted
  // from here.
  const int reads = rig.sim.snapshot(0).config_reads;
  // A camera that never finishes its bulb exposure keeps the capture thread inside the lock.
  p.set_long_exposure_mode(true);
  // The exposure is far longer than the test, so the capture holds the camera until it is
  // cancelled below.
  rig.state.exposure = 600000;
  std::vector<uint16_t> frame;
  // thrown_text also catches whatever the cancelled capture throws. An exception leaving the
  // thread function would end the whole test program.
  std::thread capture([&] { thrown_text([&] { p.save_raw_file(frame, nullptr); }); });
  // Waits until the shutter is open, so that the capture is sure to hold the camera before the
  // battery changes.
  ASSERT_TRUE(rig.sim.wait_for(0, [](const Sim::Gphoto_Camera& c) { return c.shutter_open; }));
  rig.sim.change(0, [](Sim::Gphoto_Camera& c) { c.widget("batterylevel")->value = "30%"; });
  EXPECT_EQ(p.battery_level(), 40);  // at once, from the cache
  EXPECT_EQ(rig.sim.snapshot(0).config_reads, reads + 1);  // only the shutter's own read
  // The cancel has to come before the join, which would otherwise wait for the long exposure to
  // run out.
  p.cancel_exposure(true);
  capture.join();
  // With the capture over the camera is free again, so the level is read afresh and the cached 40
  // gives way to 30.
  EXPECT_EQ(p.battery_level(), 30);
}

TEST(Dslr_Parameters, TheStateTextsOfTheSpecialParameters) {
  Rig rig;
  rig.add([](Sim::Gphoto_Camera& c) {
    remove_widget(c, "whitebalance");
    c.widget("autopoweroff")->value = "Off";
  });
  rig.add([](Sim::Gphoto_Camera& c) { remove_widget(c, "eosremoterelease"); });
  auto& p = rig.open(0);
  // No entry discovered: no choices.
  EXPECT_EQ(p.parameter_state_text(11504), "Not Supported");
  // The failed discovery throws and leaves the state text as it was.
  EXPECT_THROW(p.discover_parameter(11504), std::runtime_error);
  EXPECT_EQ(p.parameter_state_text(11504), "Not Supported");
  // The power timeout's first choice reads as none.
  p.discover_parameter(11508);
  // "Off" is at index 0 and reads as "Not Supported", yet the control itself is supported. Use
  // is_control_supported to decide that, not this text.
  EXPECT_EQ(p.parameter_state_text(11508), "Not Supported");
  EXPECT_TRUE(p.is_control_supported(11508));
  // Tethered bulb.
  EXPECT_TRUE(p.is_control_supported(11505));
  EXPECT_EQ(p.parameter_state_text(11505), "Inactive");
  p.set_long_exposure_mode(true);
  EXPECT_EQ(p.parameter_state_text(11505), "Active");

  auto& q = rig.open(1);
  Log_Capture log;
  // The failed lookup of the release entry is caught and logged here, so asking about support does
  // not throw.
  EXPECT_FALSE(q.is_control_supported(11505));
  EXPECT_THAT(log.take(),
              HasSubstr("[DSLR] tethered bulb does not appear to be supported for by the camera: "
                        "An error occurred while looking up a camera id. ( eosremoterelease bulb )"));
  // The wording differs from the "Not Supported" of the choice parameters, so one string
  // comparison does not cover both.
  EXPECT_EQ(q.parameter_state_text(11505), "Not supported by camera");
}

TEST(Dslr_Parameters, WhichParametersTheCameraSupports) {
  Rig rig;
  rig.add([](Sim::Gphoto_Camera& c) {
    // One choice leaves nothing to select, so white balance is reported as unsupported below even
    // after it has been discovered.
    c.widget("whitebalance")->choices = {"Auto"};
    c.widget("whitebalance")->value = "Auto";
  });
  auto& p = rig.open(0, 0);
  // The shutter speed is supported before any discovery, whereas ISO needs its choices first.
  EXPECT_TRUE(p.is_control_supported(11500));
  EXPECT_FALSE(p.is_control_supported(11502));  // choices not discovered yet
  for (const int32_t id : {11501, 11502, 11503, 11504, 11506, 11507, 11508}) p.discover_parameter(id);
  EXPECT_TRUE(p.is_control_supported(11501));
  EXPECT_TRUE(p.is_control_supported(11502));
  EXPECT_TRUE(p.is_control_supported(11503));
  EXPECT_FALSE(p.is_control_supported(11504));  // a single choice
  // Capture target and colour mode answer false although the simulated camera offers two choices
  // for each, so the number of choices alone does not decide.
  EXPECT_FALSE(p.is_control_supported(11506));
  EXPECT_FALSE(p.is_control_supported(11507));
  EXPECT_TRUE(p.is_control_supported(11508));
  EXPECT_FALSE(p.is_control_supported(11509));
  EXPECT_FALSE(p.is_control_supported(11511));
  // Switch 37: always with JPEG; with raw only when the stream is fully debayered.
  EXPECT_FALSE(p.is_control_supported(11510));
  rig.state.output_mode = 2;
  EXPECT_TRUE(p.is_control_supported(11510));
  // The mode goes back to 1 so that the next true answer comes from the JPEG format and not from
  // mode 2.
  rig.state.output_mode = 1;
  p.select_pixel_format(1);
  EXPECT_TRUE(p.is_control_supported(11510));
}

TEST(Dslr_Parameters, AReadFailureIsReportedWithItsContext) {
  Rig rig;
  rig.add();
  auto& p = rig.open();
  // Set after opening, so that the connection succeeds and the reads below are what fails.
  rig.sim.change(0, [](Sim::Gphoto_Camera& c) { c.config_result = GP_ERROR_IO; });
  EXPECT_EQ(thrown_text([&] { p.discover_parameter(11502); }),
            std::string("An error occurred while querying the camera's configuration for read "
                        "access.\n\nError = 4: ISO: ") +
                gp_result_as_string(GP_ERROR_IO) + power_cycle);
  // A library error while reading the battery is thrown, under number 0. That differs from a
  // battery text without a number, which returns -999 and warns.
  EXPECT_EQ(thrown_text([&] { p.battery_level(); }),
            std::string("An error occurred while querying the camera's configuration for read "
                        "access.\n\nError = 0: Battery Level: ") +
                gp_result_as_string(GP_ERROR_IO) + power_cycle);
}

}  // namespace
}  // namespace dslr_test
