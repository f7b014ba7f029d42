// The Brevant processor over a scripted stand-in of the Brevant API calls: counting and
// naming, open, the lists, the control rows, the failure texts, video and snapshot grabs,
// the exposure range rule, the region of interest, end of loop and close.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "app/Capture_State.h"
#include "camera/Camera_Types.h"
#include "camera/brevant/brcam_Processor.h"
#include "support/Log_Capture.h"
#include "support/Thrown_Text.h"

using Orvix::brcam_Processor;

namespace {

// Limits and default of one property in the API's float units; the processor reports them as
// integers multiplied by 1000.
struct Range {
  float minimum = 0, maximum = 0, standard = 0;
};

// Answers like the API would from what the test put in; records every call that matters.
class Scripted_Brcam final : public Orvix::Brcam_Calls {
 public:
  // Kept apart from the model list so that a test can make counting fail or report no cameras
  // while the models stay scripted. A negative value also makes listing fail.
  int count = 1;
  std::vector<uint32_t> models = {423};
  uint32_t error = 0;
  // An id missing from this map makes read_property fail, so tests erase an entry to script an
  // unreadable property. Opening needs 81 and 82, the sensor width and height.
  bool open_ok = true;
  std::map<uint32_t, float> properties = {{81, 1280}, {82, 1024}, {40, 1.5f}, {41, 1.25f},
                                          {42, 0.75f}};
  // Separate from the values above: 20 has a range but no readable value, while 41 and 42 have
  // values but no range.
  std::map<uint32_t, Range> ranges = {{20, {0.01f, 2.0f, 0.5f}}, {40, {1, 8, 2}}};
  // The non-zero offsets 4 and 6 let a test see that they survive from reading the format to
  // applying it.
  BrcamFormat format{4, 6, 1280, 1024, 0, 1, 0, 1, 0};
  // Deliberately unsorted: with the highest rate in the middle, taking the first or last entry
  // would give the wrong answer.
  std::vector<float> rates = {5, 30, 15};
  // Each switch makes its group of calls report failure; the name in the resulting message comes
  // from the error field, which the test sets separately.
  bool apply_ok = true, stream_ok = true, grab_ok = true, auto_ok = true, close_ok = true;
  uint8_t fill = 0x5A;

  std::vector<int> stream_calls;
  std::vector<BrcamFormat> applied;
  std::vector<float> applied_rates;
  int video_grabs = 0, snapshots = 0, closes = 0, opened_index = -1;
  BrcamSnapshotSettings last_snapshot{};
  std::vector<std::vector<int>> auto_calls;
  // An opaque non-null handle. It points at a private int merely to have a unique address, and
  // close_camera compares against it.
  BrcamDevice* const device = reinterpret_cast<BrcamDevice*>(&device_token);

  int count_cameras() override { return count; }
  int list_cameras(BrcamCameraRecord* records, int n) override {
    if (count < 0) return -1;
    // Fills no more records than the caller has room for, and sets just the model word in each.
    const int listed = std::min<int>(n, static_cast<int>(models.size()));
    for (int i = 0; i < listed; ++i) records[i].words[5] = models[static_cast<size_t>(i)];
    return listed;
  }
  BrcamDevice* open_camera(int index) override {
    opened_index = index;
    return open_ok ? device : nullptr;
  }
  bool close_camera(BrcamDevice* d) override {
    // Counted before the outcome is decided, so refused closes are included as well.
    ++closes;
    return close_ok && d == device;
  }
  uint32_t last_error() override { return error; }
  bool read_property(BrcamDevice*, uint32_t id, float* value, int*) override {
    auto at = properties.find(id);
    if (at == properties.end()) return false;
    *value = at->second;
    return true;
  }
  bool query_property_range(BrcamDevice*, uint32_t id, float* minimum, float* maximum,
                            float* standard, int*) override {
    auto at = ranges.find(id);
    if (at == ranges.end()) return false;
    *minimum = at->second.minimum;
    *maximum = at->second.maximum;
    *standard = at->second.standard;
    return true;
  }
  bool read_format(BrcamDevice*, BrcamFormat* f, float* rate) override {
    *f = format;
    *rate = 5;
    return true;
  }
  bool apply_format(BrcamDevice*, const BrcamFormat* f, float rate) override {
    // Recorded even when the call is about to be refused, so the last entry is the last format
    // requested, not necessarily one accepted.
    applied.push_back(*f);
    applied_rates.push_back(rate);
    return apply_ok;
  }
  int list_frame_rates(BrcamDevice*, int n, float* table) override {
    // A null table asks for the count alone, so a caller can size its table first and fetch the
    // rates in a second call.
    if (table)
      for (int i = 0; i < n && i < static_cast<int>(rates.size()); ++i)
        table[i] = rates[static_cast<size_t>(i)];
    return static_cast<int>(rates.size());
  }
  bool control_video_stream(BrcamDevice*, int mode) override {
    // Modes are kept in call order, 1 for start and 0 for stop, so a test can check a whole stop
    // and restart sequence.
    stream_calls.push_back(mode);
    return stream_ok;
  }
  bool grab_video_frames(BrcamDevice*, int n, void* buffer) override {
    // Failed grabs count too, which is why one good, one failed and one good grab add up to 3.
    ++video_grabs;
    if (!grab_ok) return false;
    // Writes whole frames of the last applied format, so the caller's buffer must hold n of them.
    std::memset(buffer, fill, frame_bytes() * static_cast<size_t>(n));
    return true;
  }
  bool snapshot(BrcamDevice*, const BrcamSnapshotSettings* settings, void* buffer) override {
    ++snapshots;
    // The settings are copied because the pointer belongs to the caller and the test looks at them
    // after the call.
    last_snapshot = *settings;
    if (!grab_ok) return false;
    std::memset(buffer, fill, frame_bytes());
    return true;
  }
  bool auto_exposure_once(BrcamDevice*, uint8_t target, int x, int y, int w, int h) override {
    // The first number tells the four one-shot functions apart: 1 exposure, 2 gain, 3 white
    // balance, 4 digital white balance. One shared list thus also shows the order between them.
    auto_calls.push_back({1, target, x, y, w, h});
    return auto_ok;
  }
  bool auto_gain_once(BrcamDevice*, uint8_t target, int x, int y, int w, int h) override {
    auto_calls.push_back({2, target, x, y, w, h});
    return auto_ok;
  }
  bool auto_white_balance_once(BrcamDevice*, int x, int y, int w, int h) override {
    auto_calls.push_back({3, x, y, w, h});
    return auto_ok;
  }
  bool digital_white_balance_once(BrcamDevice*, int x, int y, int w, int h) override {
    auto_calls.push_back({4, x, y, w, h});
    return auto_ok;
  }

  // Size of one frame in the last requested format: one byte per sample for pixel format 0,
  // otherwise two. For example, 320 by 240 in format 1 gives 153600 bytes. Before any format is
  // applied the result is 0, so a grab would write nothing.
  size_t frame_bytes() const {
    return size_t{applied.empty() ? 0 : applied.back().width} *
           (applied.empty() ? 0 : applied.back().height) *
           (applied.empty() || applied.back().pixel_format == 0 ? 1 : 2);
  }

 private:
  int device_token = 0;
};

// Couples a processor with its scripted API. Tests change the script through the raw pointer,
// which stays valid as long as the processor that owns the object.
struct Rig {
  Scripted_Brcam* api = nullptr;  // owned by the processor
  std::unique_ptr<brcam_Processor> processor;
  Capture_State state;

  Rig() {
    auto calls = std::make_unique<Scripted_Brcam>();
    // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
    api = calls.get();
    processor = std::make_unique<brcam_Processor>(std::move(calls));
    processor->set_capture_state(&state);
  }
  void open(int cameras = 1) {
    api->count = cameras;
    // A fatal assertion in a helper leaves just the helper; the calling test would carry on.
    ASSERT_EQ(processor->count_cameras(), cameras);
    processor->open_camera(0);
    processor->build_format_list();
    processor->build_resolution_list();
  }
  // Opens, selects a format and a size and applies them.
  void start(int32_t format_index, uint16_t width, uint16_t height) {
    open();
    processor->select_pixel_format(format_index);
    // The size must be set before the format is applied, because the applied format carries it.
    processor->set_frame_size(width, height, 1);
    bool card = false;
    processor->apply_capture_format(card);
  }
};

TEST(Brcam_Processor, CountingAndNaming) {
  Rig rig;
  EXPECT_EQ(rig.processor->get_camera_kind(), Orvix::kind_brevant);
  // Naming a camera before any count gives error 1, while an index beyond the counted cameras
  // gives error 2 further down.
  EXPECT_EQ(thrown_text([&] { rig.processor->camera_name(0); }),
            "Internal error in the Brevant subsystem, error 1");
  {
    Log_Capture log;
    rig.api->count = -1;
    EXPECT_EQ(rig.processor->count_cameras(), 0);
    EXPECT_NE(log.take().find("[BRV] Driver returned a negative number"), std::string::npos);
  }
  rig.api->count = 2;
  rig.api->models = {423, 77};
  ASSERT_EQ(rig.processor->count_cameras(), 2);
  EXPECT_EQ(rig.processor->camera_name(0), "BrCam: Infinity 2-2C");
  // A model number without a known name is shown as the number itself.
  EXPECT_EQ(rig.processor->camera_name(1), "BrCam: 77");
  EXPECT_EQ(thrown_text([&] { rig.processor->camera_name(2); }),
            "Internal error in the Brevant subsystem, error 2");
  // A failed count or an empty bus keeps the cameras last found.
  rig.api->count = 0;
  EXPECT_EQ(rig.processor->count_cameras(), 0);
  rig.api->count = -1;
  EXPECT_EQ(rig.processor->count_cameras(), 0);
  // Index 1 still passes the range check because two cameras are remembered, so the failure comes
  // from listing, which returns -1 for the negative count. The scripted error is 0, hence
  // BrcamNoError.
  EXPECT_EQ(thrown_text([&] { rig.processor->camera_name(1); }),
            "Unable to parse camera details | BrcamNoError");
}

// Covers named codes, codes with a plain-language text, and codes without a name, which fall back
// to the number. 85 and 86 sit on either side of the end of the named range.
TEST(Brcam_Processor, ErrorNames) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "BrcamNoError"},          {5, "BrcamBusy"},
      {12, "The error code was: 12"}, {18, "BrcamCameraNotFound"},
      {46, "Insufficient Light"},   {66, "Too much light"},
      {85, "BrcamUnknownError"},    {86, "The error code was: 86"}};
  for (const auto& [code, name] : cases) EXPECT_EQ(Orvix::brcam_error_name(code), name) << code;
}

TEST(Brcam_Processor, OpenReadsTheSensorAndBuildsTheLists) {
  Rig rig;
  rig.open();
  EXPECT_EQ(rig.api->opened_index, 1);  // the API counts from 1
  EXPECT_TRUE(rig.processor->is_open());
  EXPECT_EQ(rig.processor->get_bin_level_count(), 2);
  uint16_t w = 0, h = 0;
  rig.processor->get_max_frame_size(w, h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 1024);
  ASSERT_EQ(rig.processor->get_format_count(), 2);
  EXPECT_EQ(rig.processor->get_format_name(0), "RAW 8");
  EXPECT_EQ(rig.processor->get_format_name(1), "RAW 16");
  EXPECT_EQ(rig.processor->get_format_compression(1), "Uncompressed");
  EXPECT_EQ(rig.processor->get_format_code(1), 1);
  // The list is not trimmed to the sensor: 1600 by 1200 is offered although the sensor is 1280 by
  // 1024. The last entry equals the sensor size and so repeats the fifth.
  const uint16_t sizes[7][2] = {{320, 240},   {640, 480},   {808, 608}, {1280, 960},
                                {1280, 1024}, {1600, 1200}, {1280, 1024}};
  ASSERT_EQ(rig.processor->get_resolution_count(), 7);
  for (int i = 0; i < 7; ++i) {
    rig.processor->get_resolution(i, w, h);
    EXPECT_EQ(w, sizes[i][0]) << i;
    EXPECT_EQ(h, sizes[i][1]) << i;
  }
  {
    Log_Capture log;
    // A second open is logged and ignored; it does not throw.
    rig.processor->open_camera(0);
    EXPECT_NE(log.take().find("[BRV] Camera already open: 0"), std::string::npos);
  }
  EXPECT_EQ(rig.processor->get_sdk_version_text(), "BRV");
  EXPECT_EQ(rig.processor->exposure_units_per_ms(), 1000);
  EXPECT_EQ(rig.processor->get_bayer_pattern(), 0);
  EXPECT_EQ(rig.processor->get_colour_mode(), 0);
}

TEST(Brcam_Processor, OpenFailuresCarryTheErrorName) {
  Rig rig;
  rig.api->open_ok = false;
  rig.api->error = 18;
  ASSERT_EQ(rig.processor->count_cameras(), 1);
  Log_Capture log;
  // The exception and the log word the same failure differently, so both texts are checked.
  EXPECT_EQ(thrown_text([&] { rig.processor->open_camera(0); }),
            "Unable to open camera | BrcamCameraNotFound");
  EXPECT_NE(log.take().find("[BRV] Unable to open camera error code was: BrcamCameraNotFound"),
            std::string::npos);
  EXPECT_FALSE(rig.processor->is_open());

  Rig unreadable;
  // Here the device itself opens, but its height cannot be read, so the failure comes from the
  // property read that follows.
  unreadable.api->properties.erase(82);
  unreadable.api->error = 20;
  ASSERT_EQ(unreadable.processor->count_cameras(), 1);
  EXPECT_EQ(thrown_text([&] { unreadable.processor->open_camera(0); }),
            "Unable to get control value | BrcamPropertyUnknown");
}

TEST(Brcam_Processor, PropertyWritesNeverReachTheCamera) {
  Rig rig;
  rig.open();
  Log_Capture log;
  rig.processor->set_control(40, 5000);
  rig.processor->set_control(5, 100);
  rig.processor->set_control(brcam_Processor::id_feature_22, 1);
  rig.processor->set_exposure(250000);
  rig.processor->set_control(brcam_Processor::id_auto_exposure_switch, 1);
  rig.processor->set_control(99999999, 1);
  rig.processor->set_control(brcam_Processor::id_colour_feature, 1);
  const std::string text = log.take();
  // Seven writes are made and four end in this message. The exact count catches a write that
  // starts to be accepted as well as one that begins to fall through.
  EXPECT_EQ(count_of(text, "[BRCAM] Control invalid, fall-through"), 4u);
  EXPECT_EQ(text.find("Camera accepted"), std::string::npos);
  // Switching automatic exposure on must not trigger the one-shot function.
  EXPECT_TRUE(rig.api->auto_calls.empty());
}

TEST(Brcam_Processor, OneShotFunctionsOverTheWholeFrame) {
  Rig rig;
  // A size must be applied first, since the area passed to each one-shot call is the current
  // frame, here 640 by 480.
  rig.start(0, 640, 480);
  rig.processor->set_control(brcam_Processor::id_auto_exposure_once, 0);
  rig.processor->set_control(brcam_Processor::id_auto_gain_once, 0);
  rig.processor->set_control(brcam_Processor::id_digital_white_balance_once, 0);
  rig.processor->set_control(brcam_Processor::id_auto_white_balance_once, 0);
  // Entries follow the order of the calls above, so digital white balance (4) comes before white
  // balance (3). Exposure and gain carry the target 255 after their tag; the white balance calls
  // take no target and are one number shorter.
  const std::vector<std::vector<int>> expected = {
      {1, 255, 0, 0, 640, 480}, {2, 255, 0, 0, 640, 480}, {4, 0, 0, 640, 480},
      {3, 0, 0, 640, 480}};
  EXPECT_EQ(rig.api->auto_calls, expected);
  rig.api->auto_ok = false;
  rig.api->error = 5;
  EXPECT_EQ(thrown_text([&] {
              rig.processor->set_control(brcam_Processor::id_auto_gain_once, 0);
            }),
            "Control error  | BrcamBusy");
}

TEST(Brcam_Processor, ControlRows) {
  Rig rig;
  rig.open();
  // Pairs of generic control number and camera id. 99999999 marks a control this camera family
  // does not offer; the checks below expect it to be unsupported and without a range.
  const std::pair<int32_t, int32_t> map[] = {
      {1, 99999999}, {3, 99999999}, {4, 40},    {5, 5},        {6, 0},     {7, 99999999},
      {9, 2},        {10, 3},       {11, 41},   {12, 99999999}, {13, 42},  {21, 60048},
      {22, 60051},   {36, 60049},   {37, 60050}, {45, 60045},  {46, 60042}, {47, 60046},
      {48, 99999999}, {49, 60044},  {50, 60043}, {51, 60047},  {52, 99999999}};
  for (const auto& [generic, id] : map)
    EXPECT_EQ(rig.processor->map_control_id(generic), id) << generic;

  // Ids 40 and 20 have a scripted range and 5 has none. As 20 has no readable value, its support
  // cannot depend on reading one.
  const std::pair<int32_t, bool> support[] = {
      {99999999, false}, {2021072801, true}, {60042, false}, {60043, true}, {60044, true},
      {60045, false},    {60046, true},      {60047, true},  {60048, true}, {60049, false},
      {60050, false},    {60051, true},      {40, true},     {20, true},    {5, false}};
  for (const auto& [id, supported] : support)
    EXPECT_EQ(rig.processor->is_control_supported(id), supported) << id;

  // Property values are scaled by 1000, so 1.5 becomes 1500.
  EXPECT_EQ(rig.processor->poll_control_value(40), 1500);
  EXPECT_EQ(rig.processor->poll_control_value(81), 1280);  // sizes are read as they are
  // The marker for an absent control is handed back unchanged instead of causing an error.
  EXPECT_EQ(rig.processor->poll_control_value(99999999), 99999999);
  rig.api->error = 21;
  EXPECT_EQ(thrown_text([&] { rig.processor->poll_control_value(5); }),
            "Unable to get control value | BrcamPropertyUnsupported");

  // Starting from -1 shows that the call writes each output, including the two that come back as
  // 0.
  int32_t red = -1, green = -1, blue = -1, general = -1;
  rig.processor->get_white_balance(red, green, blue, general);
  EXPECT_EQ(red, 1250);  // scaled once, like the ranges
  EXPECT_EQ(blue, 750);
  EXPECT_EQ(green, 0);
  EXPECT_EQ(general, 0);

  int32_t standard = -1, minimum = -1, maximum = -1, has_auto = 0;
  {
    Log_Capture log;
    EXPECT_TRUE(rig.processor->get_control_range(40, standard, minimum, maximum, has_auto));
    EXPECT_NE(log.take().find("[BRV] Control values: GAIN       : 1000 | 8000"),
              std::string::npos);
  }
  // From the scripted range {1, 8, 2}, whose last number is the default, 2 becomes 2000.
  EXPECT_EQ(standard, 2000);
  EXPECT_EQ(has_auto, 1);
  // Without a range the call returns false and clears the outputs, so values from the successful
  // call before it do not linger.
  EXPECT_FALSE(rig.processor->get_control_range(5, standard, minimum, maximum, has_auto));
  EXPECT_EQ(standard + minimum + maximum, 0);
  EXPECT_FALSE(
      rig.processor->get_control_range(99999999, standard, minimum, maximum, has_auto));
  // An id with a range but no label for the log still succeeds; just the log line differs.
  rig.api->ranges[90] = {0, 1, 0};
  Log_Capture log;
  EXPECT_TRUE(rig.processor->get_control_range(90, standard, minimum, maximum, has_auto));
  EXPECT_NE(log.take().find("[BRV] show_ctrl_values_in_control - not found"),
            std::string::npos);
}

TEST(Brcam_Processor, ExposureMaximumFoundAtFormatTimeWins) {
  Rig rig;
  rig.start(0, 640, 480);
  // Applying the format stored this maximum, taken from the scripted range of property 20.
  EXPECT_FLOAT_EQ(rig.processor->max_exposure(), 2.0f);
  rig.api->ranges[20] = {0.01f, 9.0f, 0.5f};  // the camera now reports more
  int64_t standard = 0, minimum = 0, maximum = 0;
  int32_t has_auto = 0;
  ASSERT_TRUE(rig.processor->get_exposure_range(standard, minimum, maximum, has_auto));
  // The stored 2.0 gives 2000, not the 9000 that the camera's new range would give. The minimum
  // 0.01 becomes 10 and the default 0.5 becomes 500.
  EXPECT_EQ(maximum, 2000);
  EXPECT_EQ(minimum, 10);
  EXPECT_EQ(standard, 500);
  EXPECT_EQ(has_auto, 1);

  // Not found at format time: the camera's own maximum is used.
  Rig early;
  // Removing the range before the format is applied leaves the processor without a stored maximum.
  early.api->ranges.erase(20);
  {
    Log_Capture log;
    early.start(0, 640, 480);
    EXPECT_NE(log.take().find("[BRV] Unable to find max exposure value, too early, will try "
                              "again later"),
              std::string::npos);
  }
  // The range is still missing, so the query fails and the maximum is cleared from the earlier
  // 2000.
  EXPECT_FALSE(early.processor->get_exposure_range(standard, minimum, maximum, has_auto));
  EXPECT_EQ(maximum, 0);
  // Once the camera reports a range, the query works without applying the format again: 9.0
  // becomes 9000.
  early.api->ranges[20] = {0.01f, 9.0f, 0.5f};
  ASSERT_TRUE(early.processor->get_exposure_range(standard, minimum, maximum, has_auto));
  EXPECT_EQ(maximum, 9000);
}

TEST(Brcam_Processor, FormatAppliesTheSizeAtTheHighestRate) {
  Rig rig;
  // Format index 1 is RAW 16, which goes to the API as pixel format 1.
  rig.start(1, 808, 608);
  ASSERT_EQ(rig.api->applied.size(), 1u);
  const BrcamFormat& f = rig.api->applied[0];
  EXPECT_EQ(f.width, 808u);
  EXPECT_EQ(f.height, 608u);
  EXPECT_EQ(f.pixel_format, 1u);
  EXPECT_EQ(f.x_offset, 4u);  // offsets as read
  EXPECT_EQ(f.y_offset, 6u);
  // The highest of 5, 30 and 15 is used.
  EXPECT_FLOAT_EQ(rig.api->applied_rates[0], 30.0f);
  bool is_16bit = false;
  int32_t adc = 0;
  rig.processor->get_depth_info(is_16bit, adc);
  EXPECT_TRUE(is_16bit);
  // The frames use 16-bit samples, but the reported converter depth is 12 bits.
  EXPECT_EQ(adc, 12);
  // The rate never falls back below the one applied before.
  rig.api->rates = {10};
  bool card = false;
  rig.processor->apply_capture_format(card);
  // The camera now lists 10 alone, yet the earlier 30 is sent again.
  EXPECT_FLOAT_EQ(rig.api->applied_rates.back(), 30.0f);

  // An empty rate list is an error in its own right and is reported before any format is sent.
  rig.api->rates.clear();
  rig.api->error = 19;
  EXPECT_EQ(thrown_text([&] { rig.processor->apply_capture_format(card); }),
            "Unable to get frame rate information | BrcamTimeout");
  rig.api->rates = {10};
  rig.api->apply_ok = false;
  EXPECT_EQ(thrown_text([&] { rig.processor->apply_capture_format(card); }),
            "Unable to set the format information | BrcamTimeout");
}

TEST(Brcam_Processor, VideoStreamAndGrabs) {
  Rig rig;
  rig.start(0, 320, 240);
  {
    Log_Capture log;
    rig.processor->start_streaming();
    rig.processor->start_streaming();
    const std::string text = log.take();
    EXPECT_NE(text.find("[BRV] Streaming started"), std::string::npos);
    EXPECT_NE(text.find("[BRV] Streaming already active"), std::string::npos);
  }
  // Two start requests lead to a single call to the API, because the second finds the stream
  // already active.
  EXPECT_EQ(rig.api->stream_calls, std::vector<int>{1});
  std::vector<uint8_t> frame(320 * 240);
  // The script fills the whole frame with one value, so checking the first and last byte shows
  // that the full 320 by 240 samples arrived.
  rig.processor->grab_frame_8bit(frame.data());
  EXPECT_EQ(rig.api->video_grabs, 1);
  EXPECT_EQ(frame.front(), 0x5A);
  EXPECT_EQ(frame.back(), 0x5A);

  rig.api->grab_ok = false;
  rig.api->error = 19;
  EXPECT_EQ(thrown_text([&] { rig.processor->grab_frame_8bit(frame.data()); }),
            "Exposure error | BrcamTimeout");
  rig.api->grab_ok = true;
  rig.processor->grab_frame_8bit(frame.data());  // still usable
  EXPECT_EQ(rig.api->video_grabs, 3);
}

TEST(Brcam_Processor, SixteenBitGrabGoesThroughTheWorkBuffer) {
  Rig rig;
  rig.start(1, 320, 240);
  rig.processor->set_stream_buffers(nullptr, nullptr, true);
  rig.processor->set_adc_bit_depth(16);
  // The fill works on bytes, so each two-byte sample in the camera's frame is 0x1212.
  rig.api->fill = 0x12;
  std::vector<uint16_t> frame(320 * 240, 0);
  rig.processor->grab_frame_16bit(frame.data());
  // The exact sample value is left open; the test asks that data arrived and that both ends of the
  // uniform frame agree.
  EXPECT_NE(frame[0], 0);
  EXPECT_EQ(frame.front(), frame.back());
}

TEST(Brcam_Processor, SnapshotModeStartsNoStream) {
  Rig rig;
  rig.open();
  // The grab mode is chosen before the format is applied, so the steps are written out here
  // instead of calling start().
  rig.processor->set_control(brcam_Processor::id_grab_mode, 0);
  rig.processor->select_pixel_format(0);
  rig.processor->set_frame_size(640, 480, 1);
  bool card = false;
  rig.processor->apply_capture_format(card);
  {
    Log_Capture log;
    rig.processor->start_streaming();
    EXPECT_EQ(log.take().find("Starting streaming"), std::string::npos);
  }
  EXPECT_TRUE(rig.api->stream_calls.empty());
  EXPECT_FALSE(rig.processor->is_streaming());
  std::vector<uint8_t> frame(640 * 480);
  // The same grab call now takes a snapshot, although no stream is running.
  rig.processor->grab_frame_8bit(frame.data());
  EXPECT_EQ(rig.api->snapshots, 1);
  EXPECT_EQ(rig.api->video_grabs, 0);
  EXPECT_FLOAT_EQ(rig.api->last_snapshot.timeout_ms, 1000.0f);
  // A snapshot carries its own format, so the selected size has to appear in its settings too.
  EXPECT_EQ(rig.api->last_snapshot.still_format.width, 640u);
  EXPECT_EQ(rig.api->last_snapshot.still_format.height, 480u);
  EXPECT_EQ(rig.api->last_snapshot.hardware_trigger, 0u);
  EXPECT_EQ(frame[100], 0x5A);
}

TEST(Brcam_Processor, RegionOfInterestRestartsTheStream) {
  Rig rig;
  rig.start(0, 640, 480);
  rig.processor->start_streaming();
  // The odd start 11 is sent as 12, while 20 goes out unchanged.
  rig.state.roi_x = 11;
  rig.state.roi_y = 20;
  rig.processor->apply_roi_start();
  EXPECT_EQ(rig.api->applied.back().x_offset, 12u);
  EXPECT_EQ(rig.api->applied.back().y_offset, 20u);
  // The stream is started once, then stopped and started again around the format change.
  EXPECT_EQ(rig.api->stream_calls, (std::vector<int>{1, 0, 1}));
  // A refused format still restarts the stream before the failure is told.
  rig.api->apply_ok = false;
  rig.api->error = 9;
  EXPECT_EQ(thrown_text([&] { rig.processor->apply_roi_start(); }),
            "Unable to set the format information | BrcamInvalidFrameFormat");
  EXPECT_TRUE(rig.processor->is_streaming());
  int32_t x = -1, y = -1;
  EXPECT_TRUE(rig.processor->get_roi_start(x, y));
  // The start is reported as 0, 0 here, not as the 12, 20 sent earlier.
  EXPECT_EQ(x + y, 0);
}

TEST(Brcam_Processor, EndOfLoopAndClose) {
  Rig rig;
  rig.start(0, 640, 480);
  rig.processor->start_streaming();
  {
    Log_Capture log;
    rig.processor->close_camera();  // no end of loop yet: the camera stays open
    EXPECT_NE(log.take().find("[BRV] Camera is not currently open or is not going to be closed"),
              std::string::npos);
  }
  // The early close did not reach the API at all.
  EXPECT_EQ(rig.api->closes, 0);
  rig.processor->end_camera_loop(true);
  EXPECT_FALSE(rig.processor->is_streaming());
  // Ending the loop stops the running stream, which adds the 0.
  EXPECT_EQ(rig.api->stream_calls, (std::vector<int>{1, 0}));
  {
    Log_Capture log;
    std::vector<uint8_t> frame(640 * 480);
    rig.processor->grab_frame_8bit(frame.data());  // blocked grabs wait, then go on
    EXPECT_NE(log.take().find("[BRV] Blocking exposure"), std::string::npos);
  }
  {
    Log_Capture log;
    rig.processor->close_camera();
    EXPECT_NE(log.take().find("[BRV] Camera is closed"), std::string::npos);
  }
  EXPECT_FALSE(rig.processor->is_open());
  EXPECT_EQ(rig.api->closes, 1);

  Rig refused;
  refused.start(0, 640, 480);
  // Without ending the loop, closing would just log a message and the scripted refusal would not
  // be reached.
  refused.processor->end_camera_loop(true);
  refused.api->close_ok = false;
  refused.api->error = 5;
  EXPECT_EQ(thrown_text([&] { refused.processor->close_camera(); }),
            "Unable to close the camera | BrcamBusy");
  // A forced reset is answered with an exception, whose text names no API error.
  EXPECT_EQ(thrown_text([&] { refused.processor->force_reset(); }),
            "Camera offline, connection monitor not implemented");
}

}  // namespace
