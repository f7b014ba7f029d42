// The Morane processor over the program's driver, with the cameras listed by the test: the
// table and its ownership, the colour decision, open and its failures, the lists, the
// control rows, cooler, temperature and shutter, and the host-timed grab with its cancel.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Capture_State.h"
#include "camera/Camera_Types.h"
#include "camera/morane/moranecm_Processor.h"
#include "support/Log_Capture.h"
#include "support/Thrown_Text.h"

using Orvix::moranecm_Processor;

namespace {

// A camera of the driver's interface that answers from what the test put in and records the
// calls that reach a camera.
class Scripted_Morane final : public MoraneCamera {
 public:
  // Both pointers may be null. `journal` gathers the calls of several cameras in one list, and
  // `alive` counts the cameras in existence. The defaults describe a 40 by 30 mono camera with a
  // set-point cooler; a test changes `caps` before the open, because that is when the processor
  // reads them.
  explicit Scripted_Morane(std::vector<std::string>* journal = nullptr,
                           std::atomic<int>* alive = nullptr)
      : journal_(journal), alive_(alive) {
    if (alive_) ++*alive_;
    caps.hasShutter = true;
    caps.pixelCountX = 40;
    caps.pixelCountY = 30;
    caps.maxBinX = caps.maxBinY = 4;
    caps.tempSensorCount = 1;
    caps.coolerType = COOLER_SETPOINT;
    caps.colourType = COLOUR_MONO;
  }
  // The count drops when the last owner lets go, which is how the tests see who still holds a
  // camera.
  ~Scripted_Morane() override {
    if (alive_) --*alive_;
  }

  std::string name = "Morane 314L+";
  int type = 2;
  MoraneCapabilities caps{};
  // Each flag turns one driver call into a refusal. refuse() then stores that call's text in
  // `error`, and the tests look for it after the dash in the thrown message.
  bool open_ok = true, caps_ok = true, cooling_ok = true, temperature_ok = true;
  bool set_cooling_ok = true, warm_up_ok = true, preview_ok = true, start_ok = true;
  bool read_ok = true, image_ok = true, shutter_ok = true, gain_ok = true;
  int cooling_state = COOLING_SETPOINT;
  float target = -10.6f, power = 55.9f, degrees = -12.7f;
  std::string error = "No error";
  bool opened = false;
  std::vector<std::string> calls;
  std::vector<float> cooling_values;
  std::vector<std::pair<int, int>> gains;
  std::vector<bool> shutter_moves;
  std::vector<unsigned> read_window;
  int image_pixels = -1;
  // Tells whether the last status query passed a pointer for the target, not whether the query
  // succeeded.
  bool asked_target = false;
  std::function<void()> on_start;

  const char* getName() override { return name.c_str(); }
  bool open() override {
    note("open");
    opened = open_ok;
    return refuse(open_ok, "Failed to open device");
  }
  void close() override {
    note("close");
    opened = false;
  }
  bool setParam(int, long) override { return false; }
  long getParam(int) override { return 0; }
  bool getCapabilities(const char**, int*, bool*, bool*, bool*, bool*, int*, int*, int*, double*,
                       double*, int*, int*, int*, int*, int*, int*, int*, bool*, double*,
                       double*) override {
    return false;
  }
  // The name handed out points into `name`, so it holds while the camera lives and its name is not
  // changed. On a refusal none of the outputs are written.
  bool getCapabilitiesRecord(const char** n, int* family, MoraneCapabilities* c) override {
    note("capabilities");
    if (!caps_ok) return refuse(false, "Device is not opened");
    *n = name.c_str();
    *family = type;
    *c = caps;
    return true;
  }
  // The reading is written even when the call is refused, so a caller has to go by the result and
  // not by the value.
  bool getTemperatureSensorStatus(int, float* d) override {
    note("temperature");
    *d = degrees;
    return refuse(temperature_ok, "Failed to read temperature sensor status");
  }
  bool getCoolingStatus(int* state, float* t, float* p) override {
    note("cooling status");
    // Recorded before the refusal below, so a failed query still shows what was asked for.
    asked_target = t != nullptr;
    if (!cooling_ok) return refuse(false, "Failed to set cooling status");
    *state = cooling_state;
    if (t) *t = target;
    if (p) *p = power;
    return true;
  }
  bool setCooling(float value) override {
    note("set cooling");
    cooling_values.push_back(value);
    return refuse(set_cooling_ok, "Failed to set temperature");
  }
  bool initiateWarmUp() override {
    note("warm up");
    return refuse(warm_up_ok, "Failed to initiate warmup");
  }
  bool getFilterWheelStatus(int*, bool*, int*, int*) override { return false; }
  bool setFilter(int) override { return false; }
  bool setPreviewMode(bool) override {
    note("preview");
    return refuse(preview_ok, "Unsupported operation");
  }
  bool set8BitMode(bool) override { return false; }
  bool setDarkFrameMode(bool) override { return false; }
  bool startExposure(bool flag) override {
    note(flag ? "start (alternative)" : "start");
    // Runs on the grabbing thread, after the call is recorded and before the start returns. A test
    // uses it to act in the gap between the start of the exposure and the wait.
    if (on_start) on_start();
    return refuse(start_ok, "Failed to start exposure");
  }
  bool abortExposure() override { return true; }
  bool readCCD(unsigned x, unsigned y, unsigned w, unsigned h, unsigned xb, unsigned yb) override {
    note("read");
    read_window = {x, y, w, h, xb, yb};
    return refuse(read_ok, "Failed to read CCD");
  }
  bool readCCD(unsigned, unsigned, unsigned, unsigned, unsigned, unsigned, double) override {
    return false;
  }
  bool getImage(uint16_t* buffer, int pixels) override {
    note("image");
    image_pixels = pixels;
    if (!image_ok) return refuse(false, "Failed to get image");
    // A rising ramp: the first pixel is the minimum and the last the maximum. With 300 pixels the
    // last is 1000 + 7 * 299 = 3093, and with 1200 it is 9393, so neither frame size used here
    // wraps at 16 bits.
    for (int i = 0; i < pixels; ++i) buffer[i] = static_cast<uint16_t>(1000 + 7 * i);
    return true;
  }
  bool shutter(bool open_it) override {
    note(open_it ? "shutter open" : "shutter close");
    // Recorded before the result is decided, so refused moves count as well.
    shutter_moves.push_back(open_it);
    return refuse(shutter_ok, "Failed to set shutter");
  }
  bool setGuideRelays(uint16_t) override { return false; }
  bool setGPIODirection(uint16_t) override { return false; }
  bool getGPIO(uint16_t*) override { return false; }
  bool setGPIO(uint16_t) override { return false; }
  bool getGain(int*, int*) override { return false; }
  bool setGain(int gain, int offset) override {
    note("gain");
    // Refused pairs are kept too, which lets a test see exactly what was sent each time.
    gains.emplace_back(gain, offset);
    return refuse(gain_ok, "Invalid parameter");
  }
  uint64_t readDelayMicros(double) override { return 0; }
  unsigned imageWidth(unsigned width, unsigned bin) override { return width / bin; }
  unsigned imageHeight(unsigned height, unsigned bin) override { return height / bin; }
  unsigned getSerialNumber() override { return 1; }
  unsigned getVersionMajor() override { return 1; }
  unsigned getVersionMinor() override { return 0; }
  const char* getLastError() override { return error.c_str(); }

 private:
  void note(const std::string& call) {
    calls.push_back(call);
    if (journal_) journal_->push_back(call);
  }
  // The text changes on a failure and stays after a later success, so a message can end with the
  // text of an earlier refusal.
  bool refuse(bool ok, const char* text) {
    if (!ok) error = text;
    return ok;
  }
  std::vector<std::string>* journal_;
  std::atomic<int>* alive_;
};

// The exposure wait on a clock of the test's: records each wait; a wait either passes at once
// or, when `hold` is set, lasts until it is cancelled.
class Fake_Wait final : public Orvix::Exposure_Wait {
 public:
  // The processor owns the Fake_Wait, so the test keeps this part through a shared pointer to
  // steer and watch the wait from outside. `lock` guards the fields while a grab runs on another
  // thread.
  struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int32_t> waits;
    bool hold = false, cancelled = false, waiting = false;
    int cancels = 0;
  };
  explicit Fake_Wait(std::shared_ptr<Shared> shared) : s_(std::move(shared)) {}
  // Forgets an earlier cancel. Whoever arms after a cancel loses it, so a grab has to arm before
  // anything that a cancel may follow.
  void arm() override {
    std::lock_guard guard(s_->lock);
    s_->cancelled = false;
  }
  bool wait(int32_t ms) override {
    std::unique_lock guard(s_->lock);
    s_->waits.push_back(ms);
    // Set and announced under the lock, so a test that waits for `waiting` knows that the grab has
    // reached this point.
    s_->waiting = true;
    s_->changed.notify_all();
    // The condition is tested before sleeping, so a cancel that came between arm() and here ends
    // the wait at once.
    if (s_->hold) s_->changed.wait(guard, [&] { return s_->cancelled; });
    s_->waiting = false;
    // True means cancelled, false means that the time ran out. Without `hold` the time counts as
    // passed immediately.
    return s_->cancelled;
  }
  void cancel() override {
    std::lock_guard guard(s_->lock);
    s_->cancelled = true;
    ++s_->cancels;
    s_->changed.notify_all();
  }

 private:
  std::shared_ptr<Shared> s_;
};

// Cameras change owner during a test: `script` owns them until a listing, then the table does,
// together with a processor that has one in use. They write to `alive` and `journal` when called
// or destroyed, so they must be gone before these members are.
class Moranecm : public ::testing::Test {
 protected:
  // The test's cameras, handed to the table at each listing.
  std::vector<Scripted_Morane*> script;
  std::atomic<int> alive{0};
  std::vector<std::string> journal;
  std::shared_ptr<Fake_Wait::Shared> clock = std::make_shared<Fake_Wait::Shared>();
  Capture_State state;
  uint16_t maximum = 0, minimum = 0;

  // The returned pointer does not own the camera. It stays usable after a listing for as long as
  // the table or a processor holds the camera.
  Scripted_Morane* add_camera() {
    script.push_back(new Scripted_Morane(&journal, &alive));
    return script.back();
  }

  std::unique_ptr<moranecm_Processor> make() {
    // The lister captures the fixture, so a processor made here must not list again once the
    // fixture is gone. Each listing uses up the script: a second one with no new add_camera()
    // finds no cameras.
    auto lister = [this](MoraneCamera** table, int max) {
      const int n = std::min<int>(max, static_cast<int>(script.size()));
      for (int i = 0; i < n; ++i) table[i] = script[static_cast<size_t>(i)];
      script.clear();  // the table owns them now
      return n;
    };
    auto p = std::make_unique<moranecm_Processor>(lister, std::make_unique<Fake_Wait>(clock));
    p->set_capture_state(&state);
    p->set_camera_kind(Orvix::kind_morane);
    p->set_minmax_targets(&maximum, &minimum);
    return p;
  }

  // One camera listed and opened.
  std::unique_ptr<moranecm_Processor> opened(Scripted_Morane*& camera) {
    camera = add_camera();
    auto p = make();
    EXPECT_EQ(p->count_cameras(), 1);
    p->open_camera(0);
    // Drops the calls made by the open, so that a test compares just its own. Other records, such
    // as `asked_target` and the journal, keep what the open left.
    camera->calls.clear();
    return p;
  }

  ~Moranecm() override {
    // Cameras that were added but not listed still belong to the fixture. Clearing the script
    // afterwards makes the listing below find none, which empties the table instead of handing it
    // deleted pointers.
    for (auto* c : script) delete c;
    script.clear();
    // The family's table outlives the test; its cameras point into this fixture.
    make()->count_cameras();
  }
};

TEST_F(Moranecm, ListingNamingAndTheirFailures) {
  auto p = make();
  EXPECT_EQ(p->count_cameras(), 0);
  // No camera is selected yet, so there is no driver text to append and the message stands alone.
  EXPECT_EQ(thrown_text([&] { p->camera_name(0); }), "No MORANE cameras found");
  EXPECT_EQ(thrown_text([&] { p->open_camera(0); }), "No MORANE cameras found");
  add_camera()->name = "Morane T5";
  add_camera()->name = "Morane 314L+";
  EXPECT_EQ(p->count_cameras(), 2);
  EXPECT_EQ(p->camera_name(1), "Morane 314L+");
  // Asking for a name also selects that camera, which is why the failures below can quote its last
  // error.
  EXPECT_EQ(p->selected_camera(), moranecm_Processor::table_entry(1).get());
  // Once a camera is selected, failures carry its last error text.
  EXPECT_EQ(thrown_text([&] { p->camera_name(2); }),
            "Internal error in the MORANE subsystem - No error");
  EXPECT_EQ(thrown_text([&] { p->camera_name(-65535); }), "");  // taken as 16 bits: index 1
  EXPECT_EQ(thrown_text([&] { p->open_camera(-1); }),
            "Internal error in the MORANE subsystem - No error");
}

TEST_F(Moranecm, RelistingFreesTheUnusedCamerasAndKeepsTheOneInUse) {
  Scripted_Morane* first = nullptr;
  auto p = opened(first);
  add_camera();
  add_camera();
  {
    auto other = make();
    EXPECT_EQ(other->count_cameras(), 2);
    // One camera in use by `p` and two in the table make three. The listing replaced the table's
    // entry for the open camera, but `p` shares its ownership.
    EXPECT_EQ(alive.load(), 3);  // the open one lives on beside the two new ones
    add_camera();
    EXPECT_EQ(other->count_cameras(), 1);
    // Four are alive before this listing: the open one, two in the table and the new one. Both old
    // entries are freed, which leaves 4 - 2 = 2.
    EXPECT_EQ(alive.load(), 2);  // the second of the earlier listing is gone
  }
  EXPECT_TRUE(p->is_open());
  EXPECT_NO_THROW(p->set_control(moranecm_Processor::id_shutter, 1));  // still its camera
  EXPECT_EQ(first->shutter_moves, std::vector<bool>{true});
  p.reset();
  // `p` was the last owner of the first camera, so releasing it frees that camera, and `first`
  // must not be used from here on.
  EXPECT_EQ(alive.load(), 1);  // the table's entry of the last listing
  auto last = make();
  EXPECT_EQ(last->count_cameras(), 0);
  EXPECT_EQ(alive.load(), 0);
  EXPECT_EQ(moranecm_Processor::table_entry(0), nullptr);
}

TEST_F(Moranecm, ColourDecisionAndTheOneFormat) {
  struct Case {
    int mode, colour_type;
    bool colour;
  };
  // With mode 0 the camera's colour type decides: 0 and 2 give colour, 1 gives mono. The other
  // modes override it: mode 1 gives mono on a type 2 camera, and mode 2 gives colour on a type 1
  // camera.
  const Case cases[] = {{0, 0, true}, {0, 1, false}, {0, 2, true}, {1, 2, false},
                        {2, 1, true}, {3, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.colour_type);
    Scripted_Morane* camera = add_camera();
    camera->caps.colourType = c.colour_type;
    auto p = make();
    p->set_colour_mode(c.mode);
    p->count_cameras();
    p->open_camera(0);
    p->build_format_list();
    ASSERT_EQ(p->get_format_count(), 1);
    EXPECT_EQ(p->get_format_name(0), c.colour ? "COLOUR 16-Bit" : "MONO 16-Bit");
    EXPECT_EQ(p->get_format_code(0), c.colour ? 1 : 0);
    EXPECT_EQ(p->get_format_compression(0), "Uncompressed");
    EXPECT_EQ(p->is_colour_format(), c.colour);
    EXPECT_EQ(p->is_raw_bayer(), c.colour);
    // The mode read back is not numbered like the mode set. After set_colour_mode(2), which gives
    // colour here, it reads 0; a mono result reads 2, even when mode 1 or 3 was set.
    EXPECT_EQ(p->get_colour_mode(), c.colour ? 0 : 2);
    EXPECT_EQ(p->is_control_supported(moranecm_Processor::id_colour_query), c.colour);
    p->close_camera();
  }
}

TEST_F(Moranecm, OpenSequenceSizesAndTheFailedOpens) {
  Scripted_Morane* camera = add_camera();
  camera->caps.pixelCountX = 3326;
  camera->caps.pixelCountY = 2504;
  auto p = make();
  // The list is built from the sensor size, which is not known until a camera is open, so asking
  // earlier throws.
  EXPECT_EQ(thrown_text([&] { p->build_resolution_list(); }),
            "Internal error while processing the Morane camera");
  p->count_cameras();
  {
    Log_Capture log;
    p->open_camera(0);
    const std::string text = log.take();
    EXPECT_NE(text.find("[MORANE_CM] Opening camera number0"), std::string::npos) << text;
    EXPECT_NE(text.find("[MORANE_CM] Connected"), std::string::npos);
    EXPECT_NE(text.find("[MORANE_CM] Camera is now open"), std::string::npos);
  }
  // The order matters: the capabilities can be read only from an opened device, and they tell
  // whether the cooler has a status to query.
  EXPECT_EQ(camera->calls, (std::vector<std::string>{"open", "capabilities", "cooling status"}));
  EXPECT_TRUE(p->is_open());
  EXPECT_EQ(p->get_camera_name(), "Morane 314L+");
  EXPECT_EQ(p->get_bin_level_count(), 4);
  EXPECT_EQ(p->camera_type(), 2);
  p->build_resolution_list();
  uint16_t w = 0, h = 0;
  p->get_resolution(0, w, h);
  EXPECT_EQ(p->get_resolution_count(), 1);
  EXPECT_EQ(w, 3326);
  EXPECT_EQ(h, 2504);
  p->get_max_frame_size(w, h);  // the sensor size, not 0
  EXPECT_EQ(w, 3326);
  EXPECT_EQ(h, 2504);
  camera->calls.clear();
  {
    Log_Capture log;
    p->open_camera(0);
    EXPECT_NE(log.take().find("[MORANE_CM]: Camera already open"), std::string::npos);
  }
  // Opening again is harmless: it logs and returns without a driver call, so the running camera is
  // not disturbed.
  EXPECT_TRUE(camera->calls.empty());
  p->close_camera();
  EXPECT_FALSE(p->is_open());
  EXPECT_FALSE(camera->opened);

  // A device that does not open.
  Scripted_Morane* refusing = add_camera();
  refusing->open_ok = false;
  auto q = make();
  q->count_cameras();
  EXPECT_EQ(thrown_text([&] { q->open_camera(0); }),
            "Unable to connect to the camera - Failed to open device");
  EXPECT_FALSE(q->is_open());
  // The camera is selected before the driver is asked to open it and stays selected after the
  // failure. That is where the message gets the driver's text from.
  EXPECT_EQ(q->selected_camera(), moranecm_Processor::table_entry(0).get());

  // Capabilities that cannot be read: the open fails and the camera is closed again.
  Scripted_Morane* blind = add_camera();
  blind->caps_ok = false;
  auto r = make();
  r->count_cameras();
  EXPECT_EQ(thrown_text([&] { r->open_camera(0); }),
            "Unable to connect to the camera - Device is not opened");
  EXPECT_FALSE(r->is_open());
  // The device had already opened when the capabilities failed, so it must be closed again. The
  // cooling status is not reached.
  EXPECT_EQ(blind->calls, (std::vector<std::string>{"open", "capabilities", "close"}));
}

TEST_F(Moranecm, CoolerTypesWithoutStatusOpenAndReadTheirTemperature) {
  for (int type : {MoraneCamera::COOLER_NONE, MoraneCamera::COOLER_ALWAYSON}) {
    SCOPED_TRACE(type);
    Scripted_Morane* camera = add_camera();
    camera->caps.coolerType = type;
    camera->cooling_ok = false;  // the driver refuses the query for these types
    auto p = make();
    p->count_cameras();
    ASSERT_NO_THROW(p->open_camera(0));
    // With no status to query, the state takes the number of the cooler type itself.
    EXPECT_EQ(p->cooler_state(), type);
    EXPECT_EQ(p->poll_control_value(moranecm_Processor::id_temperature), -120);
    EXPECT_EQ(std::count(camera->calls.begin(), camera->calls.end(), "cooling status"), 0);
    EXPECT_EQ(p->is_control_supported(moranecm_Processor::id_cooler_switch),
              type != MoraneCamera::COOLER_NONE);
  }
}

TEST_F(Moranecm, CoolerStatusAndTemperatureReadings) {
  Scripted_Morane* camera = nullptr;
  auto p = opened(camera);
  // The query was made while opening; opened() clears the list of calls but not this flag.
  EXPECT_TRUE(camera->asked_target);  // set-point cooler
  using P = moranecm_Processor;
  // The fraction is cut off towards zero: -10.6 reads -10, not -11, and the power of 55.9 reads
  // 55.
  EXPECT_EQ(p->poll_control_value(P::id_target_temperature), -10);
  EXPECT_EQ(p->poll_control_value(P::id_cooler_power), 55);
  EXPECT_EQ(p->poll_control_value(P::id_cooler_state), 2);
  EXPECT_EQ(p->poll_control_value(P::id_sensor_count), 1);
  camera->degrees = 23.9f;
  // Temperatures are cut to whole degrees and then given in tenths: 23.9 becomes 23 and reads 230.
  // Below zero, -12.7 becomes -12 and reads -120, where rounding down would give -130.
  EXPECT_EQ(p->poll_control_value(P::id_temperature), 230);
  camera->degrees = -12.7f;
  EXPECT_EQ(p->poll_control_value(P::id_temperature), -120);
  camera->cooling_state = 7;  // unknown states leave the last one
  p->poll_control_value(P::id_temperature);
  EXPECT_EQ(p->cooler_state(), 2);
  camera->temperature_ok = false;
  EXPECT_EQ(thrown_text([&] { p->poll_control_value(P::id_temperature); }),
            "Unable to get the temperature - Failed to read temperature sensor status");
  camera->cooling_ok = false;
  // Both queries are now set to fail and the cooling message is the one thrown, so a temperature
  // reading asks for the cooling status first.
  EXPECT_EQ(thrown_text([&] { p->poll_control_value(P::id_temperature); }),
            "Unable to get cooling status - Failed to set cooling status");
  // A failed status query discards the earlier readings: the state becomes -9999, and target and
  // power read 0 without throwing.
  EXPECT_EQ(p->cooler_state(), -9999);
  EXPECT_EQ(p->poll_control_value(P::id_target_temperature), 0);
  EXPECT_EQ(p->poll_control_value(P::id_cooler_power), 0);

  // On/off cooler: the target is not asked for and reads 0.
  Scripted_Morane* onoff = add_camera();
  onoff->caps.coolerType = MoraneCamera::COOLER_ONOFF;
  onoff->caps.tempSensorCount = 0;
  auto q = make();
  q->count_cameras();
  q->open_camera(0);
  EXPECT_FALSE(onoff->asked_target);
  EXPECT_EQ(q->poll_control_value(P::id_target_temperature), 0);
  // With no temperature sensor the reading is -9999 and not a failure, so callers have to tell
  // this value from a real temperature.
  EXPECT_EQ(q->poll_control_value(P::id_temperature), -9999);
  EXPECT_FALSE(q->is_control_supported(P::id_temperature));
  EXPECT_FALSE(q->is_control_supported(P::id_target_temperature));
}

TEST_F(Moranecm, ControlMapSupportAndRanges) {
  Scripted_Morane* camera = nullptr;
  auto p = opened(camera);
  // Each pair is the program's general control number and this processor's own number for it. The
  // last three have no counterpart here and map to control_absent.
  const std::pair<int, int> map[] = {{15, 3},  {22, 15}, {23, 5},  {24, 11}, {25, 12},
                                     {26, 13}, {27, 10}, {28, 7},  {29, 4},  {30, 6},
                                     {34, 8},  {35, 9},  {36, 14}, {4, Orvix::control_absent},
                                     {16, Orvix::control_absent}, {3, Orvix::control_absent}};
  for (auto [generic, own] : map) EXPECT_EQ(p->map_control_id(generic), own) << generic;
  using P = moranecm_Processor;
  for (int id : {P::id_preview_mode, P::id_cooler_switch, P::id_target_temperature,
                 P::id_temperature, P::id_shutter})
    EXPECT_TRUE(p->is_control_supported(id)) << id;
  // Not supported does not mean that a write is refused: on this same type of camera,
  // set_control() still sends gain and offset to the driver, as a later test shows.
  for (int id : {P::id_gain, P::id_offset, 15, P::id_cooler_power, P::id_cooler_state,
                 P::id_sensor_count, P::id_sensor_select, P::id_shutter_mode, 14, 77})
    EXPECT_FALSE(p->is_control_supported(id)) << id;
  // These writes are refused before any driver call, so the camera's last error is still "No
  // error" at the end of the message.
  for (int id : {15, P::id_cooler_state, P::id_sensor_count, P::id_temperature, 14, 77})
    EXPECT_EQ(thrown_text([&] { p->set_control(id, 1); }), "Control not implemented - No error")
        << id;
  // A control that is absent, or that can just be queried, is passed over silently, unlike the
  // numbers above.
  EXPECT_NO_THROW(p->set_control(Orvix::control_absent, 1));
  EXPECT_NO_THROW(p->set_control(P::id_colour_query, 1));
  for (int id : {P::id_gain, P::id_offset, 15, P::id_sensor_select, P::id_shutter_mode, 77})
    EXPECT_EQ(p->poll_control_value(id), -9999) << id;

  // The -1 values show that a refused range leaves the default untouched, while `has_auto` is
  // written even then.
  int32_t def = -1, lo = -1, hi = -1, has_auto = 0;
  EXPECT_FALSE(p->get_control_range(P::id_offset, def, lo, hi, has_auto));  // type 2
  EXPECT_EQ(has_auto, 1);
  EXPECT_EQ(def, -1);
  EXPECT_TRUE(p->get_control_range(P::id_target_temperature, def, lo, hi, has_auto));
  EXPECT_EQ((std::vector<int>{def, lo, hi}), (std::vector<int>{0, -30, 25}));
  int64_t edef = 0, elo = 0, ehi = 0;
  EXPECT_TRUE(p->get_exposure_range(edef, elo, ehi, has_auto));
  // The unit is one millisecond, so the longest exposure of 36000000 is ten hours.
  EXPECT_EQ((std::vector<int64_t>{edef, elo, ehi}), (std::vector<int64_t>{1, 1, 36000000}));

  Scripted_Morane* t5 = add_camera();
  t5->type = 5;
  auto q = make();
  q->count_cameras();
  q->open_camera(0);
  // Gain and offset have ranges on a type 5 camera, whereas the type 2 camera above refuses the
  // offset range.
  EXPECT_TRUE(q->get_control_range(P::id_offset, def, lo, hi, has_auto));
  EXPECT_EQ((std::vector<int>{def, lo, hi}), (std::vector<int>{100, 0, 512}));
  EXPECT_TRUE(q->get_control_range(P::id_gain, def, lo, hi, has_auto));
  EXPECT_EQ((std::vector<int>{def, lo, hi}), (std::vector<int>{10, 0, 63}));
  EXPECT_FALSE(q->get_control_range(P::id_cooler_power, def, lo, hi, has_auto));
}

TEST_F(Moranecm, GainAndOffsetSendTheOtherHalfLastSent) {
  Scripted_Morane* camera = nullptr;
  auto p = opened(camera);
  using P = moranecm_Processor;
  // The driver takes gain and offset together, so a write of one must supply the other. Nothing
  // has been sent yet, so the offset goes out as 100, its default.
  p->set_control(P::id_gain, 20);
  p->set_control(P::id_offset, 300);
  camera->gain_ok = false;
  EXPECT_EQ(thrown_text([&] { p->set_control(P::id_gain, 70); }),
            "Gain Not Working - Invalid parameter");
  EXPECT_EQ(thrown_text([&] { p->set_control(P::id_offset, 600); }),
            "Offset Not Working - Invalid parameter");
  camera->gain_ok = true;
  p->set_control(P::id_offset, 50);  // the refused gain of 70 was never taken
  // Each half is remembered once the driver accepts it. The refused {70, 300} leaves the gain at
  // 20, so the next write is {20, 600}; that is refused too, and the last one sends {20, 50}.
  const std::vector<std::pair<int, int>> sent = {{20, 100}, {20, 300}, {70, 300}, {20, 600},
                                                 {20, 50}};
  EXPECT_EQ(camera->gains, sent);
}

TEST_F(Moranecm, PreviewShutterAndCoolerRows) {
  Scripted_Morane* camera = nullptr;
  auto p = opened(camera);
  using P = moranecm_Processor;
  p->set_control(P::id_preview_mode, 1);
  EXPECT_EQ(p->poll_control_value(P::id_preview_mode), 1);
  camera->preview_ok = false;
  EXPECT_NO_THROW(p->set_control(P::id_preview_mode, 1));  // refused: off, no failure
  EXPECT_EQ(p->poll_control_value(P::id_preview_mode), 0);

  p->set_control(P::id_shutter, 1);
  EXPECT_EQ(p->shutter_state(), 1);
  // The state drops to 0 although the shutter was last told to open, so after a change of mode it
  // does not tell the shutter's position.
  p->set_control(P::id_shutter_mode, 0);  // manual mode does not move the shutter
  EXPECT_EQ(p->shutter_state(), 0);
  p->set_control(P::id_shutter, 0);
  EXPECT_EQ(camera->shutter_moves, (std::vector<bool>{true, false}));
  // The value 2 is rejected before the driver is called. The text at the end is left over from the
  // refused preview mode above, since no call has failed since then.
  EXPECT_EQ(thrown_text([&] { p->set_control(P::id_shutter, 2); }),
            "Internal error while trying to control the camera's shutter - Unsupported operation");
  camera->shutter_ok = false;
  EXPECT_EQ(thrown_text([&] { p->set_control(P::id_shutter, 1); }),
            "Unable to open the camera shutter - Failed to set shutter");
  // A refused move does not change the state: it keeps the 0 of the last successful close.
  EXPECT_EQ(p->shutter_state(), 0);
  p->set_control(P::id_shutter_mode, 1);
  EXPECT_EQ(p->shutter_state(), 2);
  // Two moves that worked and the refused one. Choosing the automatic mode adds none.
  EXPECT_EQ(camera->shutter_moves.size(), 3u);

  camera->calls.clear();
  p->set_control(P::id_target_temperature, -15);
  p->set_control(P::id_cooler_switch, 1);
  p->set_control(P::id_cooler_switch, 0);
  p->set_control(P::id_cooler_power, 80);
  EXPECT_EQ(camera->cooling_values, (std::vector<float>{-15.0f, 1.0f}));
  // Every write here is followed by a fresh status query. Switching off goes through the warm-up
  // call instead of setting a value, and the power write sends nothing, so the last query stands
  // alone.
  EXPECT_EQ(camera->calls,
            (std::vector<std::string>{"set cooling", "cooling status", "set cooling",
                                      "cooling status", "warm up", "cooling status",
                                      "cooling status"}));
  camera->set_cooling_ok = false;
  EXPECT_EQ(thrown_text([&] { p->set_control(P::id_target_temperature, 5); }),
            "Unable to set the cooling value - Failed to set temperature");
  camera->warm_up_ok = false;
  // Switching off fails through its own driver call but reports with the same opening words as a
  // refused target.
  EXPECT_EQ(thrown_text([&] { p->set_control(P::id_cooler_switch, 0); }),
            "Unable to set the cooling value - Failed to initiate warmup");

  p->set_control(P::id_sensor_select, 3);
  camera->temperature_ok = true;
  EXPECT_THROW(p->force_reset(), std::runtime_error);
}

TEST_F(Moranecm, GrabWaitsTheExposureThenReadsTheWholeSensorBinned) {
  Scripted_Morane* camera = nullptr;
  auto p = opened(camera);
  // The size is given unbinned. With a bin of 2 the frame holds 20 * 15 = 300 pixels, and the
  // caller's buffer must have room for them.
  p->set_frame_size(40, 30, 2);
  state.exposure = 2000;
  std::vector<uint16_t> frame(20 * 15, 0);
  journal.clear();
  p->grab_frame_16bit(frame.data());
  EXPECT_EQ(clock->waits, std::vector<int32_t>{2000});
  EXPECT_EQ(camera->calls, (std::vector<std::string>{"start", "read", "image"}));
  // The window stays in unbinned sensor pixels, with the bin factors passed beside it; just the
  // pixel count for the image is the binned one.
  EXPECT_EQ(camera->read_window, (std::vector<unsigned>{0, 0, 40, 30, 2, 2}));
  EXPECT_EQ(camera->image_pixels, 300);
  EXPECT_EQ(frame[0], 1000);
  EXPECT_EQ(frame[299], 1000 + 7 * 299);
  EXPECT_EQ(minimum, 1000);
  EXPECT_EQ(maximum, 1000 + 7 * 299);

  // Held extremes stay as they are.
  maximum = minimum = 5;
  // While this is set, a grab leaves the two extremes alone. The frame's real ones are 1000 and
  // 3093, so the value 5 shows that nothing was written.
  state.trim_applied = true;
  p->grab_frame_16bit(frame.data());
  EXPECT_EQ(maximum, 5);
  EXPECT_EQ(minimum, 5);
  state.trim_applied = false;

  // Automatic shutter: opened before the start, closed before the readout.
  p->set_control(moranecm_Processor::id_shutter_mode, 1);
  camera->calls.clear();
  p->grab_frame_16bit(frame.data());
  EXPECT_EQ(camera->calls, (std::vector<std::string>{"shutter open", "start", "shutter close",
                                                     "read", "image"}));

  struct Failure {
    // A pointer to one of the camera's flags, so that the loop can switch off a different step on
    // each pass.
    bool Scripted_Morane::*flag;
    const char* text;
  };
  const Failure failures[] = {
      {&Scripted_Morane::start_ok, "Exposure - Failed to start exposure"},
      {&Scripted_Morane::read_ok, "CCD Read - Failed to read CCD"},
      {&Scripted_Morane::image_ok, "Databuffer - Failed to get image"},
  };
  p->set_control(moranecm_Processor::id_shutter_mode, 0);
  for (const Failure& f : failures) {
    camera->*f.flag = false;
    EXPECT_EQ(thrown_text([&] { p->grab_frame_16bit(frame.data()); }), f.text);
    // Restored so that the next pass gets past this step and fails at its own.
    camera->*f.flag = true;
  }
}

TEST_F(Moranecm, CancelEndsTheWaitTheSensorIsStillReadAndBlockHoldsGrabs) {
  Scripted_Morane* camera = nullptr;
  auto p = opened(camera);
  p->set_frame_size(40, 30, 1);
  state.exposure = 600000;
  p->set_long_exposure_mode(true);
  std::vector<uint16_t> frame(40 * 30, 0);
  // Set before the thread starts, so it needs no lock.
  clock->hold = true;
  std::thread grab([&] { p->grab_frame_16bit(frame.data()); });
  {
    std::unique_lock guard(clock->lock);
    // Makes sure the grab is inside its wait. A cancel sent before the grab armed the wait would
    // be wiped by arm(), and the held wait would not end.
    clock->changed.wait(guard, [&] { return clock->waiting; });
  }
  EXPECT_TRUE(p->cancel_exposure(false));
  grab.join();
  // The grab leaves this flag set when it ends, so the test clears it itself before the next one.
  EXPECT_TRUE(state.exposure_cancel_in_progress.load());
  EXPECT_EQ(camera->calls, (std::vector<std::string>{"start", "read", "image"}));
  EXPECT_EQ(frame[0], 1000);

  // A cancel that comes after the start but before the wait still ends that wait.
  state.exposure_cancel_in_progress = false;
  // The cancel runs inside startExposure(), on the grab's own thread. It survives because the wait
  // was armed before the start; arming afterwards would erase it. It would also deadlock if the
  // grab held a lock that the cancel needs.
  camera->on_start = [&] { p->cancel_exposure(false); };
  p->grab_frame_16bit(frame.data());  // would hang on the held clock otherwise
  camera->on_start = nullptr;

  // Blocked: grabs return without touching the camera until the exposure is set again.
  p->cancel_exposure(true);
  EXPECT_TRUE(p->is_blocked());
  camera->calls.clear();
  p->grab_frame_16bit(frame.data());
  EXPECT_TRUE(camera->calls.empty());
  // Setting the exposure lifts the block, and so does ending the camera loop below. Without
  // either, later grabs would keep returning with the buffer unchanged.
  p->set_exposure(1000);
  EXPECT_FALSE(p->is_blocked());
  p->cancel_exposure(true);
  p->end_camera_loop(false);
  EXPECT_FALSE(p->is_blocked());
}

TEST_F(Moranecm, ClosingUnopenedOnlyLogs) {
  auto p = make();
  Log_Capture log;
  p->close_camera();
  EXPECT_NE(log.take().find("[MORANE_CM] Camera already closed or not is not going to be closed"),
            std::string::npos);
  int32_t r = 1, g = 1, b = 1, all = 1;
  p->get_white_balance(r, g, b, all);
  // The values start at 1, so a sum of 0 shows that the call overwrote them.
  EXPECT_EQ(r + g + b + all, 0);
  bool deep = false;
  int32_t bits = 0;
  p->get_depth_info(deep, bits);
  EXPECT_TRUE(deep);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(p->exposure_units_per_ms(), 1);
  EXPECT_EQ(p->get_bayer_pattern(), 0);
}

}  // namespace

namespace {

TEST(Morane_Exposure_Wait, TheProgramTimersWaitEndsOnTimeOrAtACancel) {
  Orvix::Timer_Exposure_Wait wait;
  wait.arm();
  EXPECT_FALSE(wait.wait(3));  // runs out
  wait.cancel();
  // A cancel with no wait running is remembered until the next arm(), so it is not lost when it
  // comes early.
  EXPECT_TRUE(wait.wait(600000));  // cancelled before it began: returns at once
  // Has to come before the thread starts. Armed inside the thread, it could wipe the cancel below
  // and leave the join waiting for ten minutes.
  wait.arm();
  std::atomic<bool> ended{false};
  std::thread exposure([&] {
    EXPECT_TRUE(wait.wait(600000));
    ended = true;
  });
  // May come before or after the thread enters its wait; both orders must end it.
  wait.cancel();
  exposure.join();  // a ten-minute wait that the cancel ends
  EXPECT_TRUE(ended.load());
}

TEST(Morane_Extremes, OnePassGivesBothIndependently) {
  const std::vector<uint16_t> flat(17, 4242);
  uint16_t hi = 0, lo = 0;
  // The highest value comes out first, then the lowest. `lo` starts at 0 and must still become
  // 4242, so the search may not begin from what the caller's variables hold.
  Orvix::find_extremes(flat.data(), flat.size(), hi, lo);
  EXPECT_EQ(hi, 4242);
  EXPECT_EQ(lo, 4242);
  const std::vector<uint16_t> mixed = {9, 65535, 0, 300};
  Orvix::find_extremes(mixed.data(), mixed.size(), hi, lo);
  EXPECT_EQ(hi, 65535);
  EXPECT_EQ(lo, 0);
  // Past the first full block of lanes: the extremes in the block and in the remainder.
  std::vector<uint16_t> long_frame(37, 500);
  long_frame[5] = 3;
  // The last of 37 values. As 37 is prime, no block of two or more lanes short of the whole length
  // divides it evenly, so this value falls in the remainder.
  long_frame[36] = 60000;
  Orvix::find_extremes(long_frame.data(), long_frame.size(), hi, lo);
  EXPECT_EQ(hi, 60000);
  EXPECT_EQ(lo, 3);
  // The roles are swapped: the lowest value is now in the remainder and the highest in the middle.
  // The 3 at index 5 is still there, so a search that skipped the remainder for the minimum would
  // answer 3.
  long_frame[36] = 1;
  long_frame[20] = 61000;
  Orvix::find_extremes(long_frame.data(), long_frame.size(), hi, lo);
  EXPECT_EQ(hi, 61000);
  EXPECT_EQ(lo, 1);
}

}  // namespace
