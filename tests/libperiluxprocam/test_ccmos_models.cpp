// Models 1 to 9 over the simulated camera's request log, with the library's waits on a test
// clock: the values of each factory through the handle, the sensor start-up with its waits,
// the transfer-mode request and the stream start, the window, the exposure in lines and in
// shutter lines, the gain stages, the trigger, what happens without a device and with a
// sensor that never answers, and 12-bit frames as the cameras send them.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/Model_Values.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/models/CZelModel01_07.h"
#include "libperiluxprocam/models/CZelModel08_09.h"

namespace {

using Pairs = std::vector<std::pair<uint16_t, uint16_t>>;

// The models' product ids.
constexpr uint16_t kZel01 = 0xB124, kZel02 = 0xB134, kZel03 = 0xB122, kZel04 = 0xB123,
                   kZel05 = 0xB133, kZel06 = 0x1004, kZel07 = 0x1003, kZel08 = 0x10FF,
                   kZel09 = 0x10FE;

// The FPGA writes of models 8 and 9 (request 0x0D, decoded by the simulated camera).
Pairs fpga_writes(const Sim::Sim_Zelcam_Camera& sim) {
  Pairs out;
  for (const auto& r : sim.requests_with(0x0D)) out.emplace_back(r.index, r.value);
  return out;
}

std::vector<uint16_t> fpga_writes_to(const Sim::Sim_Zelcam_Camera& sim, uint16_t reg) {
  std::vector<uint16_t> out;
  for (const auto& [r, v] : fpga_writes(sim))
    if (r == reg) out.push_back(v);
  return out;
}

// The (value, index) of each request 0x22.
Pairs transfer_modes(const Sim::Sim_Zelcam_Camera& sim) {
  Pairs out;
  for (const auto& r : sim.requests_with(0x22)) out.emplace_back(r.value, r.index);
  return out;
}

size_t sensor_reads(const Sim::Sim_Zelcam_Camera& sim, uint16_t reg) {
  size_t n = 0;
  for (const auto& r : sim.requests_with(0x0A))
    if (r.setup.length == 3 && r.index == reg) ++n;
  return n;
}

// The register writes from the first write of `reg` = `value` on.
Pairs writes_from(const Sim::Sim_Zelcam_Camera& sim, uint16_t reg, uint16_t value) {
  const Pairs all = sim.register_writes();
  const auto at = std::find(all.begin(), all.end(), std::pair<uint16_t, uint16_t>{reg, value});
  return Pairs(at, all.end());
}

// One frame through the model's GrabFrame; a frame that never comes ends the read after 20 s
// (the test clock never lets the read's own time-out pass).
int grab(zel::PLHlperBase& layer, zel::Frame_Record& frame, uint32_t w, uint32_t h) {
  std::atomic<uint8_t> running{1};
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::thread watchdog([&] {
    std::unique_lock l(lock);
    if (!done.wait_for(l, kHangGuard, [&] { return finished; })) running = 0;
  });
  const int r = layer.GrabFrame(frame, w, h, nullptr, &running);
  {
    std::scoped_lock l(lock);
    finished = true;
  }
  done.notify_all();
  watchdog.join();
  return r;
}

// The frame whose first sample `first` is, among the ones the camera has begun.
uint32_t frame_of(const Sim::Sim_Zelcam_Camera& sim, uint16_t first) {
  for (uint32_t n = 0; n <= sim.frames_started + 1; ++n)
    if (Sim::Sim_Zelcam_Camera::sample12(n, 0) == first) return n;
  return ~0u;
}

class Zelcam_Cmos_Models : public Zelcam_Camera_Test {
 protected:
  // A camera of a model opened with its device; requests and waits cleared.
  Open_Camera ready(uint16_t product, uint8_t address = 5) {
    Open_Camera cam = open_camera(product, true, address);
    cam.sim->clear_requests();
    clock.clear();
    return cam;
  }
  Test_Clock clock;
};

}  // namespace

// ---------------------------------------------------------------- the model table

TEST_F(Zelcam_Cmos_Models, each_factory_through_the_handle) {
  struct Row {
    uint16_t product;
    int model;
    uint64_t flags;
    uint32_t colour, buffer;
    uint32_t rows, width, height;
    float pitch;
    unsigned expo[3];
    unsigned short gain[3];
    uint16_t speed, black;
    int rate[2];  // GetResolutionRate of resolution 0 and 1
    bool cg;
    uint32_t transfer;
    int32_t timeout;
    int limits[3];
  };
  // clang-format off
  const Row rows[] = {
      {kZel01, 1, 0x80402219, 4, 2461184, 2, 1280, 960, 3.75f, {180, 800000000, 85000},
       {100, 1000, 100}, 4, 48, {18, 30}, false, 81920, 803000, {102, 12000, 20000}},
      {kZel02, 2, 0x80682219, 4, 2461184, 2, 1280, 960, 3.75f, {180, 800000000, 85000},
       {100, 1000, 100}, 4, 48, {18, 30}, false, 81920, 803000, {102, 12000, 20000}},
      {kZel03, 3, 0x80400209, 0, 1230592, 2, 1280, 960, 3.75f, {180, 800000000, 85000},
       {100, 600, 100}, 4, 3, {18, 30}, false, 81920, 803000, {102, 12000, 20000}},
      {kZel04, 4, 0x80402209, 0, 2461184, 2, 1280, 960, 3.75f, {180, 800000000, 85000},
       {100, 1000, 100}, 4, 48, {18, 30}, false, 81920, 803000, {102, 12000, 20000}},
      {kZel05, 5, 0x80682209, 0, 2461184, 2, 1280, 960, 3.75f, {180, 800000000, 85000},
       {100, 1000, 100}, 4, 48, {18, 30}, false, 81920, 803000, {102, 12000, 20000}},
      {kZel06, 6, 0x80682219, 4, 2461184, 2, 1280, 960, 3.75f, {115, 800000000, 85000},
       {100, 1000, 100}, 4, 48, {30, 30}, false, 81920, 803000, {102, 12000, 20000}},
      {kZel07, 7, 0x80682209, 1, 2461184, 2, 1280, 960, 3.75f, {115, 800000000, 85000},
       {100, 1000, 100}, 4, 48, {30, 30}, false, 81920, 803000, {102, 12000, 20000}},
      {kZel08, 8, 0x85482219, 4, 4152064, 1, 1920, 1080, 2.9f, {105, 1000000000, 10000},
       {100, 5000, 100}, 2, 48, {16, 16}, true, 131072, 1003000, {102, 4000, 8000}},
      {kZel09, 9, 0x85482209, 1, 4152064, 1, 1920, 1080, 2.9f, {105, 1000000000, 10000},
       {100, 5000, 100}, 2, 48, {16, 16}, true, 131072, 1003000, {102, 4000, 8000}},
  };
  // clang-format on
  uint8_t address = 5;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.model);
    Open_Camera cam = open_camera(r.product, false, address++);
    zel::PLHlperBase& c = *cam.layer;
    const ModelInfo* m = cam.handle->model_record();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->flag, r.flags);
    EXPECT_EQ(m->preview, r.rows);
    EXPECT_EQ(m->res[0].width, r.width);
    EXPECT_EQ(m->res[0].height, r.height);
    if (r.rows == 2) {
      EXPECT_EQ(m->res[1].width, 640u);
    }
    EXPECT_EQ(c.model_flags, r.flags);
    EXPECT_EQ(c.mosaic_code, r.colour);
    EXPECT_EQ(cam.handle->frame_buffer_bytes, r.buffer);
    float x = 0, y = 0;
    EXPECT_EQ(Zelcam_get_PixelSize(cam.h, 0, &x, &y), S_OK);
    EXPECT_FLOAT_EQ(x, r.pitch);
    EXPECT_FLOAT_EQ(y, r.pitch);
    unsigned expo[3] = {};
    unsigned short gain[3] = {};
    EXPECT_EQ(Zelcam_get_ExpTimeRange(cam.h, &expo[0], &expo[1], &expo[2]), S_OK);
    EXPECT_EQ(std::vector<unsigned>(expo, expo + 3), std::vector<unsigned>(r.expo, r.expo + 3));
    EXPECT_EQ(Zelcam_get_ExpoAGainRange(cam.h, &gain[0], &gain[1], &gain[2]), S_OK);
    EXPECT_EQ(std::vector<unsigned short>(gain, gain + 3),
              std::vector<unsigned short>(r.gain, r.gain + 3));
    EXPECT_EQ(c.video_exposure, r.expo[2]);
    EXPECT_EQ(c.trigger_exposure, 5000000u);
    EXPECT_EQ(c.ae_max_time, 350000u);
    EXPECT_EQ(c.ae_min_time, 10000u);
    EXPECT_EQ(c.ae_max_gain, 500);
    EXPECT_EQ(c.ae_min_gain, 100);
    EXPECT_EQ(c.speed, r.speed);
    EXPECT_EQ(c.black_level, r.black);
    EXPECT_EQ(c.max_fan_speed, 0);
    EXPECT_EQ(c.heat, 0);
    EXPECT_EQ(cam.usb->GetResolutionRate(0), r.rate[0]);
    EXPECT_EQ(cam.usb->GetResolutionRate(1), r.rate[1]);
    EXPECT_EQ(c.PL_SetCG(1), r.cg ? S_FALSE : E_NOTIMPL);  // the device is not open
    EXPECT_EQ(cam.usb->transfer_size(), r.transfer);
    EXPECT_EQ(cam.usb->bulk_endpoint(), 2);
    EXPECT_EQ(cam.usb->transfers_in_flight(), 4u);
    EXPECT_EQ(c.GetFrameTimeout(), r.timeout);
    int limits[3] = {};
    c.GetInternalLimits(&limits[0], &limits[1], &limits[2]);
    EXPECT_EQ(std::vector<int>(limits, limits + 3), std::vector<int>(r.limits, r.limits + 3));
    zel::PresetRecord preset{};
    c.GetPresetDefaults(preset);
    EXPECT_EQ(preset.speed, r.speed);
    EXPECT_EQ(preset.black_level, 3);
    // The factory's value table agrees.
    const zel::Model_Values& v = zel::model_values(r.model);
    EXPECT_EQ(v.mosaic, r.colour);
    EXPECT_EQ(v.buffer_bytes, r.buffer);
    EXPECT_EQ(v.expo_min, r.expo[0]);
    EXPECT_EQ(v.expo_max, r.expo[1]);
    EXPECT_EQ(v.expo_default, r.expo[2]);
    EXPECT_EQ(v.gain_min, r.gain[0]);
    EXPECT_EQ(v.gain_max, r.gain[1]);
    EXPECT_EQ(v.gain_default, r.gain[2]);
    EXPECT_EQ(v.speed_at_open, r.speed);
    EXPECT_EQ(cam.usb->device_handle(), nullptr);  // nothing was sent at open
    close_camera(cam);
  }
}

// ---------------------------------------------------------------- models 1 to 7: start-up

TEST_F(Zelcam_Cmos_Models, sensor_start_up_window_and_stream_start_of_models_1_to_7) {
  struct Row {
    uint16_t product;
    int model;
    uint32_t read_wait, reset_wait;
    size_t list_writes;  // of the start-up list (its pauses apart)
    std::vector<uint32_t> list_waits;
    std::vector<uint32_t> window_waits;  // around "streaming on" at the window's end
    uint16_t column;                     // 0x3004 of the full frame
    bool wide;
    int start_run;  // value of 0x22 at the stream start, -1: no request
    bool start_on;  // the stream start writes "streaming on" first
  };
  const Row rows[] = {
      {kZel01, 1, 30, 100, 9, {300}, {10, 20}, 0, true, 0, false},
      {kZel02, 2, 20, 20, 9, {300}, {20}, 0, true, 1, false},
      {kZel03, 3, 30, 100, 10, {300, 20}, {10, 20}, 0, false, -1, false},
      {kZel04, 4, 30, 100, 9, {300}, {20}, 0, true, 0, true},
      {kZel05, 5, 20, 20, 9, {300}, {20}, 0, true, 1, false},
      {kZel06, 6, 20, 20, 9, {300}, {20}, 0, true, 1, false},
      {kZel07, 7, 20, 20, 9, {300}, {20}, 1, true, 1, false},
  };
  // The writes of the twelve-pair start-up list.
  const Pairs list12 = {{0x3082, 0x0029}, {0x301E, 0x0000}, {0x3044, 0x0000}, {0x3064, 0x1802},
                        {0x301A, 0x10D8}, {0x30D4, 0xC007}, {0x30BA, 0x0008}, {0x301A, 0x10DE},
                        {0x301A, 0x10D8}, {0x301A, 0x10DE}};
  uint8_t address = 5;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.model);
    Open_Camera cam = ready(r.product, address++);
    Sim::Sim_Zelcam_Camera& sim = *cam.sim;
    // Two wrong chip ids, then the right one.
    sim.sensor_reads[0x3000] = {0, 0x1234};
    EXPECT_EQ(cam.handle->SetResolution(0), S_OK);
    EXPECT_EQ(sensor_reads(sim, 0x3000), 3u);
    Pairs start{{0x301A, 1}};
    start.insert(start.end(), list12.begin(), list12.begin() + static_cast<long>(r.list_writes));
    const Pairs writes = sim.register_writes();
    ASSERT_GE(writes.size(), start.size() + 1);
    EXPECT_EQ(Pairs(writes.begin(), writes.begin() + static_cast<long>(start.size())), start);
    // Then the window with its timing, the last pair "streaming on".
    EXPECT_EQ(writes[start.size()], (std::pair<uint16_t, uint16_t>{0x301A, 0x10D8}));
    EXPECT_EQ(sim.last_write(0x3004), r.column);
    EXPECT_EQ(sim.last_write(0x3008), 1279 + r.column);
    EXPECT_EQ(sim.last_write(0x3002), 0);
    EXPECT_EQ(sim.last_write(0x3006), 959);
    EXPECT_EQ(sim.last_write(0x300A), 1000);
    EXPECT_EQ(sim.last_write(0x3032), 0);
    EXPECT_EQ(sim.last_write(0x301A), 0x10DE);
    std::vector<uint32_t> waits = {r.read_wait, r.read_wait, r.reset_wait};
    waits.insert(waits.end(), r.list_waits.begin(), r.list_waits.end());
    waits.insert(waits.end(), r.window_waits.begin(), r.window_waits.end());
    EXPECT_EQ(clock.sleeps(), waits);
    EXPECT_TRUE(sim.requests_with(0x22).empty());

    // The stream start: the transfer mode, after 300 ms, of the depth now chosen.
    for (const bool wide : {false, true}) {
      cam.layer->pixel_format = wide ? 2 : 0;
      sim.clear_requests();
      clock.clear();
      const uint64_t t0 = clock.now_ms();
      EXPECT_EQ(cam.usb->StartStream(), S_OK);
      if (r.start_run < 0) {
        EXPECT_TRUE(sim.requests.empty());
        EXPECT_TRUE(clock.sleeps().empty());
        continue;
      }
      EXPECT_EQ(transfer_modes(sim), (Pairs{{r.start_run, r.wide && wide ? 1 : 0}}));
      EXPECT_EQ(sim.requests_with(0x22).front().time_ms - t0, 300u);
      EXPECT_EQ(sim.writes_to(0x301A),
                r.start_on ? std::vector<uint16_t>{0x10DE} : std::vector<uint16_t>{});
    }
    cam.layer->pixel_format = 0;
    // Model 3 has the 8-bit format only.
    EXPECT_EQ(cam.layer->supported_format_count, r.wide ? 2 : 1);
    close_camera(cam);
  }
}

TEST_F(Zelcam_Cmos_Models, a_chip_id_that_never_matches_still_starts_the_sensor) {
  const struct {
    uint16_t product;
    size_t reads;
    uint32_t wait;
  } cases[] = {{kZel01, 5, 30}, {kZel06, 5, 20}, {kZel08, 30, 30}};
  uint8_t address = 5;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    Open_Camera cam = ready(c.product, address++);
    const uint16_t reg = c.product == kZel08 ? 0x301E : 0x3000;
    cam.sim->sensor.erase(reg);  // the sensor answers 0
    EXPECT_EQ(cam.handle->SetResolution(0), S_OK);
    EXPECT_EQ(sensor_reads(*cam.sim, reg), c.reads);
    const std::vector<uint32_t> sleeps = clock.sleeps();
    ASSERT_GE(sleeps.size(), c.reads);
    EXPECT_EQ(std::vector<uint32_t>(sleeps.begin(), sleeps.begin() + static_cast<long>(c.reads)),
              std::vector<uint32_t>(c.reads, c.wait));
    // The reset and the start-up list follow all the same.
    EXPECT_EQ(cam.sim->last_write(c.product == kZel08 ? 0x3003 : 0x3082),
              c.product == kZel08 ? 1 : 0x0029);
    close_camera(cam);
  }
}

// ---------------------------------------------------------------- models 1 to 7: registers

TEST_F(Zelcam_Cmos_Models, exposure_in_lines_and_the_long_exposure_switch) {
  struct Case {
    const char* what;
    uint16_t product;
    uint16_t speed;
    uint8_t format;
    uint32_t us;
    uint16_t lines;
    int line_register;  // the last 0x300C written, -1: none
    uint32_t long_mode;
  };
  const Case cases[] = {
      {"85 ms at speed 3, 8 bits, line 2600", kZel01, 3, 0, 85000, 1307, -1, 0},
      {"10 s overflows 65535 lines", kZel01, 3, 0, 10000000, 6103, 0xFFFE, 0},
      {"2 s at speed 0, 12 bits, line 2700", kZel01, 0, 2, 2000000, 11111, -1, 0},
      {"89 s is still normal", kZel01, 3, 0, 89000000, 54322, 0xFFFE, 0},
      {"89 s and 1 us: long exposure", kZel01, 3, 0, 89000001, 7243, 0xFFFE, 1},
      {"model 6, speed 4, 8 bits, line 1450 at 42 MHz", kZel06, 4, 0, 85000, 2462, -1, 0},
      {"model 6, speed 4, 12 bits, line 1500 at 21 MHz", kZel06, 4, 2, 85000, 1190, -1, 0},
      {"model 6 at 100 s: normal", kZel06, 4, 0, 100000000, 64088, 0xFFFE, 0},
      {"model 6 at 200 s: long exposure", kZel06, 4, 0, 200000000, 16277, 0xFFFE, 1},
  };
  uint8_t address = 5;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Open_Camera cam = ready(k.product, address++);
    zel::PLHlperBase& c = *cam.layer;
    c.pixel_format = k.format;  // the resolution's pipeline is of this depth
    ASSERT_EQ(cam.handle->SetResolution(0), S_OK);
    c.SetSpeed(k.speed, true);
    zel::Frame_Record frame;
    ASSERT_EQ(c.SetRoi(frame), S_OK);  // the speed reaches the sensor here
    cam.sim->clear_requests();
    c.SetExpoTime(k.us);
    EXPECT_EQ(cam.sim->last_write(0x3012), k.lines);
    EXPECT_EQ(cam.sim->last_write(0x300C), k.line_register);
    if (k.long_mode) {
      EXPECT_EQ(cam.sim->writes_to(0x301A), (std::vector<uint16_t>{0x10D8, 0x10DE}));
      EXPECT_EQ(cam.sim->last_write(0x3030), 32);
      EXPECT_EQ(cam.sim->last_write(0x302C), 6);
      EXPECT_EQ(cam.sim->last_write(0x302A), 12);
      // Back below the threshold: the normal clock again.
      cam.sim->clear_requests();
      c.SetExpoTime(1000);
      EXPECT_EQ(cam.sim->writes_to(0x301A), (std::vector<uint16_t>{0x10D8, 0x10DE}));
      EXPECT_EQ(cam.sim->last_write(0x3030), k.product == kZel06 ? 42 : 40);
    } else {
      EXPECT_TRUE(cam.sim->writes_to(0x301A).empty());
    }
    close_camera(cam);
  }
  // A shorter exposure after one beyond 65535 lines takes its own line length back.
  Open_Camera cam = ready(kZel01, address);
  ASSERT_EQ(cam.handle->SetResolution(0), S_OK);
  cam.layer->SetSpeed(3, true);
  zel::Frame_Record frame;
  cam.layer->SetRoi(frame);
  cam.layer->SetExpoTime(10000000);
  cam.sim->clear_requests();
  cam.layer->SetExpoTime(85000);
  EXPECT_EQ(cam.sim->register_writes(), (Pairs{{0x300C, 2600}, {0x3012, 1307}}));
}

TEST_F(Zelcam_Cmos_Models, gain_stages_of_models_1_to_7) {
  Open_Camera cam = ready(kZel01);
  cam.sim->sensor[0x30B0] = 0xFFFF;  // the other bits of both registers are kept
  cam.sim->sensor[0x3EE4] = 0x00FF;
  const struct {
    uint16_t gain;
    uint16_t coarse;  // bits 4-5 of 0x30B0
    uint16_t extra;   // bit 8 of 0x3EE4
    uint16_t fine;    // 0x305E
  } cases[] = {{100, 0, 0, 32}, {124, 0, 0, 39}, {125, 0, 1, 32}, {199, 0, 1, 50},
               {200, 1, 0, 32}, {300, 1, 1, 38}, {400, 2, 0, 32}, {799, 2, 1, 51},
               {800, 3, 0, 32}, {1000, 3, 1, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gain);
    cam.sim->clear_requests();
    cam.layer->SetExpoAGain(c.gain);
    EXPECT_EQ(cam.sim->register_writes(),
              (Pairs{{0x30B0, static_cast<uint16_t>((0xFFFF & ~0x30) + 16 * c.coarse)},
                     {0x3EE4, static_cast<uint16_t>(0x00FF + 256 * c.extra)},
                     {0x305E, c.fine}}));
  }
}

TEST_F(Zelcam_Cmos_Models, windows_of_models_1_to_7) {
  struct Case {
    const char* what;
    uint16_t product;
    uint8_t resolution;
    zel::Roi roi;
    uint16_t x0, x1, y0, y1, frame, binning;
    uint32_t width;
  };
  const Case cases[] = {
      {"binned whole frame, as written", kZel01, 1, {}, 0, 1281, 0, 961, 520, 2, 640},
      {"region at full resolution", kZel01, 0, {100, 50, 740, 530}, 100, 739, 50, 529, 520, 0, 640},
      {"model 6 full frame", kZel06, 0, {}, 0, 1279, 0, 959, 1000, 0, 1280},
      {"model 7 one column further", kZel07, 0, {}, 1, 1280, 0, 959, 1000, 0, 1280},
      {"model 7 binned", kZel07, 1, {}, 1, 1282, 0, 961, 520, 2, 640},
  };
  uint8_t address = 5;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Open_Camera cam = ready(k.product, address++);
    cam.layer->pipe8->currentExposure = 1000;
    cam.usb->set_resolution_index(k.resolution);
    cam.usb->SetRequestedRoi(k.roi);
    zel::Frame_Record frame;
    EXPECT_EQ(cam.layer->SetRoi(frame), S_OK);
    EXPECT_EQ(frame.applied, k.roi);
    const Sim::Sim_Zelcam_Camera& sim = *cam.sim;
    const Pairs window = writes_from(sim, 0x3004, k.x0);
    ASSERT_GE(window.size(), 6u);
    EXPECT_EQ(Pairs(window.begin(), window.begin() + 6), (Pairs{{0x3004, k.x0},
                                                                {0x3008, k.x1},
                                                                {0x3002, k.y0},
                                                                {0x3006, k.y1},
                                                                {0x300A, k.frame},
                                                                {0x3032, k.binning}}));
    // Streaming off, the timing, the window, streaming on, then the exposure again.
    EXPECT_EQ(sim.register_writes().front(), (std::pair<uint16_t, uint16_t>{0x301A, 0x10D8}));
    EXPECT_EQ(sim.last_write(0x301A), 0x10DE);
    EXPECT_EQ(sim.writes_to(0x3012).size(), 1u);
    close_camera(cam);
  }
}

TEST_F(Zelcam_Cmos_Models, speed_and_depth_reach_the_sensor_only_with_the_next_window) {
  Open_Camera cam = ready(kZel05);
  zel::PLHlperBase& c = *cam.layer;
  c.pipe8->currentExposure = 1000;
  ASSERT_EQ(cam.handle->SetResolution(0), S_OK);
  cam.sim->clear_requests();
  // A speed change is only noted.
  EXPECT_EQ(c.SetSpeed(1, false), S_OK);
  EXPECT_EQ(c.speed, 1);
  EXPECT_TRUE(cam.sim->requests.empty());
  EXPECT_TRUE(cam.usb->roi_pending());
  EXPECT_EQ(c.SetSpeed(1, false), S_OK);  // unchanged
  zel::Frame_Record frame;
  EXPECT_EQ(c.SetRoi(frame), S_OK);
  EXPECT_EQ(cam.sim->last_write(0x300C), 2100);  // speed 1, whole width, 8 bits
  // A depth change: the transfer mode at once, the timing with the next window.
  cam.sim->clear_requests();
  c.SetPixelFormat(2, false, true);
  EXPECT_EQ(transfer_modes(*cam.sim), (Pairs{{1, 1}}));  // running, 12 bits
  EXPECT_TRUE(cam.sim->writes_to(0x300C).empty());
  EXPECT_EQ(cam.sim->last_write(0x301E), 48);  // the black level in 12-bit units
  EXPECT_TRUE(cam.usb->roi_pending());
  EXPECT_EQ(c.SetRoi(frame), S_OK);
  EXPECT_EQ(cam.sim->last_write(0x300C), 2500);
  EXPECT_EQ(cam.sim->last_write(0x302A), 16);
  // The same request of model 4 holds the value at 0.
  Open_Camera four = ready(kZel04, 6);
  four.layer->SetPixelFormat(2, false, true);
  EXPECT_EQ(transfer_modes(*four.sim), (Pairs{{0, 1}}));
  // Model 3 has no other depth: nothing is sent.
  Open_Camera three = ready(kZel03, 7);
  EXPECT_EQ(three.layer->SetBitDepth(true), S_OK);
  EXPECT_TRUE(three.sim->requests.empty());
}

// ---------------------------------------------------------------- models 1 to 7: trigger

TEST_F(Zelcam_Cmos_Models, trigger_of_models_2_5_6_and_7) {
  uint8_t address = 5;
  for (const uint16_t product : {kZel01, kZel03, kZel04}) {
    Open_Camera cam = ready(product, address++);
    EXPECT_EQ(cam.usb->Trigger(1), E_NOTIMPL) << product;
    cam.usb->SetTriggerMode(true);
    EXPECT_TRUE(cam.sim->requests.empty());
    close_camera(cam);
  }
  for (const uint16_t product : {kZel02, kZel05, kZel06, kZel07}) {
    SCOPED_TRACE(product);
    Open_Camera cam = ready(product, address++);
    Sim::Sim_Zelcam_Camera& sim = *cam.sim;
    // Count 0 only holds the sensor.
    EXPECT_EQ(cam.usb->Trigger(0), S_OK);
    ASSERT_EQ(sim.requests.size(), 1u);
    EXPECT_EQ(transfer_modes(sim), (Pairs{{0, 0}}));
    EXPECT_TRUE(clock.sleeps().empty());
    // Count 1: held, the sensor restarted with its window, then run after 300 ms.
    sim.clear_requests();
    EXPECT_EQ(cam.usb->Trigger(1), S_OK);
    EXPECT_EQ(transfer_modes(sim), (Pairs{{0, 0}, {1, 0}}));
    EXPECT_EQ(sensor_reads(sim, 0x3000), 1u);
    EXPECT_EQ(sim.writes_to(0x301A).front(), 1);  // the reset
    EXPECT_FALSE(sim.writes_to(0x3004).empty());
    EXPECT_FALSE(sim.writes_to(0x305E).empty());  // the gain again
    EXPECT_EQ(sim.writes_to(0x301A).back(), 0x10DE);
    uint64_t on = 0;
    for (const auto& r : sim.requests)
      if (r.setup.request == 0x0B && r.index == 0x301A && r.value == 0x10DE) on = r.time_ms;
    EXPECT_EQ(sim.requests_with(0x22).back().time_ms - on, 300u);
    EXPECT_EQ(clock.sleeps().back(), 300u);
    // Continuous running waits 10 ms; the trigger mode switches hold, then clear the DMA.
    sim.clear_requests();
    clock.clear();
    cam.usb->set_trigger_mode(1, 0);
    cam.usb->SetTriggerMode(true);
    EXPECT_EQ(transfer_modes(sim), (Pairs{{0, 0}}));
    EXPECT_EQ(sim.requests.back().setup.request, 0x2A);
    EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{20}));
    sim.clear_requests();
    clock.clear();
    cam.usb->set_trigger_mode(0, 0);
    cam.usb->SetTriggerMode(false);
    EXPECT_EQ(transfer_modes(sim), (Pairs{{0, 0}, {1, 0}}));
    EXPECT_EQ(clock.sleeps().back(), 20u);
    EXPECT_EQ(clock.sleeps()[clock.sleeps().size() - 2], 10u);
    // The trigger option of the handle stores the mode and tells the sensor at once.
    sim.clear_requests();
    EXPECT_EQ(Zelcam_put_Option(cam.h, 11, 1), S_OK);
    EXPECT_EQ(cam.usb->trigger_mode(), 1);
    EXPECT_EQ(transfer_modes(sim), (Pairs{{0, 0}}));
    EXPECT_FALSE(sim.requests_with(0x2A).empty());
    close_camera(cam);
  }
}

// ---------------------------------------------------------------- models 8 and 9

TEST_F(Zelcam_Cmos_Models, start_up_of_models_8_and_9_with_the_known_part_of_list_b) {
  using zel::Start_List;
  auto known = [](Start_List list) {
    Pairs out;
    for (const zel::Sensor_List_Row& r : zel::Zel1080StartList(list))
      if (r.known && r.reg != 0xFFFF) out.emplace_back(r.reg, r.value);
    return out;
  };
  // List B: 41 rows, the first six and the last three known, in place (the six as models 17
  // and 18, of the same sensor, have them).
  const auto b = zel::Zel1080StartList(Start_List::B);
  ASSERT_EQ(b.size(), 41u);
  EXPECT_EQ(known(Start_List::B), (Pairs{{0x300F, 0x00},
                                         {0x3010, 0x21},
                                         {0x3012, 0x64},
                                         {0x3016, 0x09},
                                         {0x3070, 0x02},
                                         {0x3071, 0x11},
                                         {0x33B0, 0x50},
                                         {0x33B2, 0x1A},
                                         {0x33B3, 0x04}}));
  for (size_t i = 6; i < 38; ++i) EXPECT_FALSE(b[i].known) << i;
  EXPECT_TRUE(b[5].known && b[38].known);
  const auto ab = zel::Zel1080StartList(Start_List::A_and_B);
  ASSERT_EQ(ab.size(), 49u);
  EXPECT_EQ(ab[8].reg, 0x300F);
  EXPECT_EQ(ab[48].reg, 0x33B3);

  Pairs expected = {{0x3003, 1}};
  for (const Start_List l : {Start_List::A, Start_List::B, Start_List::C}) {
    const Pairs k = known(l);
    expected.insert(expected.end(), k.begin(), k.end());
  }
  uint8_t address = 5;
  for (const uint16_t product : {kZel08, kZel09}) {
    for (const bool cg : {false, true}) {
      for (const bool trigger : {false, true}) {
        SCOPED_TRACE(testing::Message() << product << " cg " << cg << " trigger " << trigger);
        Open_Camera cam = ready(product, address++);
        Sim::Sim_Zelcam_Camera& sim = *cam.sim;
        cam.layer->PL_SetCG(cg ? 1 : 0);
        cam.usb->set_trigger_mode(trigger ? 1 : 0, 0);
        sim.sensor_reads[0x301E] = {0x0001, 0x0002};
        sim.clear_requests();
        clock.clear();
        EXPECT_EQ(cam.handle->SetResolution(0), S_OK);
        EXPECT_EQ(sensor_reads(sim, 0x301E), 3u);
        // Nothing but the known rows reaches the sensor, in order; then the conversion gain
        // and list D.
        Pairs tail = expected;
        tail.emplace_back(0x3009, cg ? 0x12 : 0x02);
        const Pairs d = known(Start_List::D);
        tail.insert(tail.end(), d.begin(), d.end());
        const Pairs writes = sim.register_writes();
        ASSERT_GE(writes.size(), tail.size());
        EXPECT_EQ(Pairs(writes.begin(), writes.begin() + static_cast<long>(tail.size())), tail);
        // The whole window, the start exposure, then the trigger run.
        EXPECT_EQ(sim.last_write(0x3000), 0);
        EXPECT_EQ(sim.last_write(0x3042), 1920 & 0xFF);
        EXPECT_EQ(fpga_writes_to(sim, 0x0200), (std::vector<uint16_t>{0}));
        EXPECT_EQ(fpga_writes_to(sim, 0x5000).back(), 0x465);  // 10 ms at line time 3400
        EXPECT_EQ(fpga_writes_to(sim, 0x0A00),
                  trigger ? (std::vector<uint16_t>{0, 0xFFFF, 0, 0})
                          : (std::vector<uint16_t>{0, 0xFFFF, 0, 0, 0, 0xFFFF}));
        // Two chip-id waits, the reset, list A's pause, 30 ms after 0x3000, the run.
        EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{30, 30, 10, 10, 30, 600}));
        close_camera(cam);
      }
    }
  }
}

TEST_F(Zelcam_Cmos_Models, exposure_gain_window_and_levels_of_models_8_and_9) {
  Open_Camera cam = ready(kZel08);
  auto& sensor = static_cast<zel::CZelModel08&>(*cam.usb);
  zel::PLHlperBase& c = *cam.layer;
  const struct {
    uint32_t us;
    bool wide;
    uint32_t shutter, frame;
  } exposures[] = {{10000, false, 929, 1125}, {1000000, false, 7, 19566},
                   {60, false, 1123, 1125},   {10, false, 1123, 1125},
                   {0, false, 1123, 1125},    {10000, true, 1027, 1125}};
  // Below one line (and at 0) the exposure is one line: the shutter one line before the end.
  for (const auto& e : exposures) {
    SCOPED_TRACE(e.us);
    c.pixel_format = e.wide ? 2 : 0;
    sensor.SetLineTime(2);
    cam.sim->clear_requests();
    EXPECT_EQ(sensor.WriteExposure(e.us), S_OK);
    EXPECT_EQ(cam.sim->register_writes(), (Pairs{{0x3001, 1},
                                                 {0x3020, e.shutter & 0xFF},
                                                 {0x3021, (e.shutter >> 8) & 0xFF},
                                                 {0x3022, 0},
                                                 {0x3001, 0}}));
    EXPECT_EQ(fpga_writes(*cam.sim), (Pairs{{0x4000, e.frame >> 16}, {0x5000, e.frame & 0xFFFF}}));
  }
  // Gain in 0.3 dB steps.
  c.pixel_format = 0;
  sensor.SetLineTime(2);
  for (const auto& [gain, reg] :
       {std::pair{100, 0}, {150, 11}, {200, 20}, {1000, 66}, {5000, 113}}) {
    cam.sim->clear_requests();
    c.SetExpoAGain(static_cast<uint16_t>(gain));
    EXPECT_EQ(cam.sim->register_writes(), (Pairs{{0x3014, reg}})) << gain;
  }
  // Speed: the line time at once, then the exposure.
  cam.sim->clear_requests();
  EXPECT_EQ(c.SetSpeed(0, false), S_OK);
  EXPECT_EQ(fpga_writes_to(*cam.sim, 0x8000), (std::vector<uint16_t>{6800}));
  EXPECT_FALSE(cam.sim->writes_to(0x3020).empty());
  EXPECT_EQ(sensor.line_time, 6800u);
  // Depth: the sample width, then the doubled line time.
  cam.sim->clear_requests();
  c.SetPixelFormat(2, false, true);
  EXPECT_EQ(fpga_writes_to(*cam.sim, 0x0200), (std::vector<uint16_t>{1}));
  EXPECT_EQ(fpga_writes_to(*cam.sim, 0x8000), (std::vector<uint16_t>{13600}));
  // The window: sensor pairs low byte first, the FPGA's size, the line time, the exposure.
  cam.sim->clear_requests();
  sensor.WriteSensorWindow(zel::Roi{300, 700, 300 + 1000, 700 + 320});
  EXPECT_EQ(sensor.window_height, 320);
  const Pairs sensor_writes = cam.sim->register_writes();
  ASSERT_GE(sensor_writes.size(), 8u);
  EXPECT_EQ(Pairs(sensor_writes.begin(), sensor_writes.begin() + 8),
            (Pairs{{0x303C, (700 + 8) & 0xFF},
                   {0x303D, (700 + 8) >> 8},
                   {0x303E, 320 & 0xFF},
                   {0x303F, 320 >> 8},
                   {0x3040, (300 + 12) & 0xFF},
                   {0x3041, (300 + 12) >> 8},
                   {0x3042, 1000 & 0xFF},
                   {0x3043, 1000 >> 8}}));
  const Pairs fpga = fpga_writes(*cam.sim);
  ASSERT_GE(fpga.size(), 5u);
  EXPECT_EQ(Pairs(fpga.begin(), fpga.begin() + 5),
            (Pairs{{0x8200, 1000}, {0x8400, 320}, {0x8600, 0}, {0x8800, 13}, {0x8000, 13600}}));
  // Black level: nine bits of 12-bit units between the two group writes.
  cam.sim->clear_requests();
  EXPECT_EQ(c.WriteBlackLevel(300), S_OK);
  EXPECT_EQ(cam.sim->register_writes(),
            (Pairs{{0x3001, 1}, {0x300A, 300 & 0xFF}, {0x300B, 1}, {0x3001, 0}}));
  c.pixel_format = 0;
  cam.sim->clear_requests();
  EXPECT_EQ(c.WriteBlackLevel(3), S_OK);
  EXPECT_EQ(cam.sim->writes_to(0x300A), (std::vector<uint16_t>{48}));
  // Conversion gain.
  cam.sim->clear_requests();
  EXPECT_EQ(c.SetCG(1), S_OK);
  EXPECT_EQ(c.SetCG(0), S_OK);
  EXPECT_EQ(cam.sim->writes_to(0x3009), (std::vector<uint16_t>{0x12, 0x02}));
}

TEST_F(Zelcam_Cmos_Models, region_trigger_stop_and_guiding_of_models_8_and_9) {
  Open_Camera cam = ready(kZel09);
  zel::CUsb& usb = *cam.usb;
  const struct {
    zel::Roi in, out;
  } rois[] = {{{10, 10, 100, 100}, {8, 8, 376, 312}},
              {{1800, 1000, 1918, 1078}, {1552, 776, 1920, 1080}},
              {{}, {0, 0, 1920, 1080}},
              {{4, 4, 1916, 1076}, {4, 4, 1916, 1076}}};
  for (const auto& r : rois) EXPECT_EQ(usb.AlignRoi(r.in), r.out);
  // Trigger counts go to the FPGA, always after a 0.
  EXPECT_EQ(usb.Trigger(5), S_OK);
  EXPECT_EQ(fpga_writes(*cam.sim), (Pairs{{0x0A00, 0}, {0x0A00, 5}}));
  cam.sim->clear_requests();
  usb.set_trigger_mode(1, 0);
  usb.SetTriggerMode(true);
  EXPECT_EQ(fpga_writes(*cam.sim), (Pairs{{0x0A00, 0}, {0x0A00, 0}}));
  EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{20, 30}));
  EXPECT_EQ(cam.sim->requests.back().setup.request, 0x2A);
  // Guide pulses are given twice as long: 100 ms goes out as 200 (6 x 30 + 20).
  cam.sim->clear_requests();
  EXPECT_EQ(Zelcam_ST4PlusGuide(cam.h, 1, 100), S_OK);
  ASSERT_EQ(cam.sim->requests_with(0x83).size(), 1u);
  EXPECT_EQ(cam.sim->requests_with(0x83)[0].value, 6);
  EXPECT_EQ(cam.sim->requests_with(0x83)[0].index, 20);
  // The stop: held, reset, 10 ms, the device closed.
  cam.sim->clear_requests();
  clock.clear();
  cam.handle->ResetSensor();
  EXPECT_EQ(fpga_writes(*cam.sim), (Pairs{{0x0A00, 0}, {0x0A00, 0}}));
  EXPECT_EQ(cam.sim->last_write(0x3003), 1);
  EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{10}));
  EXPECT_EQ(usb.device_handle(), nullptr);
  EXPECT_FALSE(usb.opened());
}

// ---------------------------------------------------------------- without a device

TEST_F(Zelcam_Cmos_Models, operations_that_need_the_device_send_nothing_without_it) {
  uint8_t address = 5;
  for (const uint16_t product : {kZel01, kZel06, kZel08}) {
    SCOPED_TRACE(product);
    Open_Camera cam = open_camera(product, false, address++);
    zel::PLHlperBase& c = *cam.layer;
    EXPECT_EQ(c.WriteBlackLevel(3), S_FALSE);
    EXPECT_EQ(c.SetCG(1), product == kZel08 ? S_FALSE : E_NOTIMPL);
    EXPECT_EQ(c.SetBitDepth(true), S_OK);
    EXPECT_TRUE(cam.sim->requests.empty());
    close_camera(cam);
  }
}

// ---------------------------------------------------------------- frames

TEST_F(Zelcam_Cmos_Models, twelve_bit_frames_arrive_as_plain_samples) {
  struct Case {
    uint16_t product;
    uint32_t w, h;
  };
  uint8_t address = 5;
  for (const Case& k : {Case{kZel06, 1280, 960}, Case{kZel08, 1920, 1080}}) {
    SCOPED_TRACE(k.product);
    Open_Camera cam = ready(k.product, address++);
    zel::PLHlperBase& c = *cam.layer;
    Sim::Sim_Zelcam_Camera& sim = *cam.sim;
    c.SetPixelFormat(2, false, true);  // the camera is told to send 12-bit samples
    sim.frame_bytes = k.w * k.h;
    sim.wide_frame_bytes = k.w * k.h * 2;
    sim.streaming = true;
    std::vector<uint8_t> raw(size_t{k.w} * k.h * 2);
    zel::Frame_Record frame;
    frame.pixels = frame.receive = raw.data();
    frame.pixel_format = 2;
    ASSERT_EQ(grab(c, frame, k.w, k.h), 1);
    auto sample = [&](uint32_t i) {
      uint16_t v = 0;
      std::memcpy(&v, &raw[2 * size_t{i}], 2);
      return v;
    };
    const uint32_t n = frame_of(sim, sample(0));
    for (const uint32_t i : {1u, 2u, 777u, k.w * k.h - 1})
      EXPECT_EQ(sample(i), Sim::Sim_Zelcam_Camera::sample12(n, i)) << i;
    // The bytes 0xFA, 0x20 of a 12-bit frame of these models are the sample 0x0FA2 (models
    // 1 to 7) or 0x20FA as sent (8 and 9).
    sim.payload = {0xFA, 0x20};
    ASSERT_EQ(grab(c, frame, k.w, k.h), 1);
    uint16_t v = 0;
    std::memcpy(&v, &raw[0], 2);
    EXPECT_EQ(v, k.product == kZel08 ? 0x20FA : 0x0FA2);
    sim.streaming = false;
    close_camera(cam);
  }
  // Model 3 reads one byte per sample whatever the format code says.
  Open_Camera three = ready(kZel03, address);
  three.sim->frame_bytes = 1280 * 960;
  three.sim->streaming = true;
  std::vector<uint8_t> raw(1280 * 960 * 2, 0);
  zel::Frame_Record frame;
  frame.pixels = frame.receive = raw.data();
  frame.pixel_format = 2;
  ASSERT_EQ(grab(*three.layer, frame, 1280, 960), 1);
  EXPECT_EQ(raw[1280 * 960], 0);  // nothing beyond one byte per sample
}

TEST_F(Zelcam_Cmos_Models, a_triggered_frame_holds_the_sensor_again) {
  Open_Camera cam = ready(kZel02);
  cam.usb->set_trigger_mode(1, 0);
  cam.sim->frame_bytes = 1280 * 960;
  cam.sim->streaming = true;
  std::vector<uint8_t> raw(1280 * 960);
  zel::Frame_Record frame;
  frame.pixels = frame.receive = raw.data();
  ASSERT_EQ(grab(*cam.layer, frame, 1280, 960), 1);
  EXPECT_EQ(transfer_modes(*cam.sim), (Pairs{{0, 0}}));
  // Outside trigger mode nothing follows a frame.
  cam.sim->clear_requests();
  cam.usb->set_trigger_mode(0, 0);
  ASSERT_EQ(grab(*cam.layer, frame, 1280, 960), 1);
  EXPECT_TRUE(cam.sim->requests.empty());
}
