// Models 20 and 21 (cooled, 1600 x 1100, sensor registers through FPGA bank ports) over the
// simulated camera's request log, with the library's waits on a test clock: each factory's
// values, the start-up with only the known rows of its main list, exposure with the camera's
// own exposure counter (saturated, never wrapped), gain, black level, conversion gain, the
// window with its packet layout, the sample-width switch that keeps the stream, cooler, fan and
// temperature, the frame trailer's sequence number and timestamp, and the stop.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <tuple>
#include <vector>

#include "Sony_Model_Support.h"
#include "libperiluxprocam/models/CZelModel20_21.h"

namespace {

constexpr uint16_t kZel20 = 0x124D, kZel21 = 0x1249;

class Zelcam_Cooled_1600 : public Zelcam_Sony_Models {};

using Bank = Sim::Sim_Zelcam_Camera::Bank_Write;

// The FPGA writes of one exposure: the shutter in bank 4 under the hold, the frame length,
// the exposure counter.
Pairs exposure_writes(uint32_t shutter, uint32_t frame, uint32_t counter) {
  return {{0x1002, 0x3401},
          {0x1004, static_cast<uint16_t>(0x4000 | (shutter & 0xFF))},
          {0x1004, static_cast<uint16_t>(0x4100 | ((shutter >> 8) & 0xFF))},
          {0x1004, static_cast<uint16_t>(0x4200 | ((shutter >> 16) & 0xFF))},
          {0x1002, 0x3400},
          {0x4000, static_cast<uint16_t>(frame >> 16)},
          {0x5000, static_cast<uint16_t>(frame & 0xFFFF)},
          {0xEC05, static_cast<uint16_t>(counter >> 16)},
          {0xEC06, static_cast<uint16_t>(counter & 0xFFFF)}};
}

}  // namespace

TEST_F(Zelcam_Cooled_1600, each_factory_through_the_handle) {
  // clang-format off
  const Factory_Row rows[] = {
      {20, kZel20, 0x124E, 0x10876B24D9, 4, 3524224, {{1600, 1100}}, 9.0f,
       {100, 3600000000u, 10000}, {100, 25000, 100}, 2, 48, 1, 0x432A, {94}, 61, 0x40000,
       3603000, 1600 * 1100 + 68, 68},
      {21, kZel21, 0x124A, 0x10876B24C9, 1, 3524224, {{1600, 1100}}, 9.0f,
       {100, 3600000000u, 10000}, {100, 25000, 100}, 2, 48, 1, 0x432A, {94}, 61, 0x40000,
       3603000, 1600 * 1100 + 68, 68},
  };
  // clang-format on
  uint8_t address = 5;
  for (const Factory_Row& r : rows) check_factory(r, address);
  Open_Camera cam = open_camera(kZel20, false, address++);
  auto& sensor = static_cast<zel::CZelModel20&>(*cam.usb);
  EXPECT_EQ(sensor.line_length, 2000u);
  EXPECT_EQ(sensor.frame_lines, 1100);
  EXPECT_EQ(sensor.fpga_version, 0);
  EXPECT_EQ(sensor.cooler_power, 0);
  zel::PresetRecord preset{};
  cam.layer->GetPresetDefaults(preset);
  EXPECT_EQ(preset.fan_speed, 1);
  EXPECT_EQ(preset.speed, 2);
}

TEST_F(Zelcam_Cooled_1600, start_up_sends_only_the_known_rows_of_its_main_list) {
  const auto main = zel::Sony1600MainList();
  ASSERT_EQ(main.size(), 166u);
  EXPECT_EQ(std::count_if(main.begin(), main.end(), [](const auto& r) { return r.known; }), 10);
  EXPECT_TRUE(main[165].known && main[165].reg == 0xFFFF && main[165].value == 5);
  uint8_t address = 5;
  for (const bool wide : {false, true}) {
    for (const bool trigger : {false, true}) {
      SCOPED_TRACE(testing::Message() << (wide ? "wide" : "8-bit")
                                      << (trigger ? ", trigger mode" : ""));
      Open_Camera cam = ready(kZel21, address++);
      const Sim::Sim_Zelcam_Camera& sim = *cam.sim;
      cam.layer->pixel_format = wide ? 2 : 0;
      cam.usb->set_trigger_mode(trigger ? 1 : 0, 0);
      const uint16_t cg = static_cast<uint16_t>(cam.layer->GetCG());
      EXPECT_EQ(cam.handle->SetResolution(0), S_OK);
      // Main list (known rows only), list 2, the width, list 3, the conversion gain, list 4,
      // then the window in bank 3.
      const Pairs head = {
          {0x1004, 0x0005}, {0x1017, 0x030F}, {0x1002, 0x0555}, {0x1011, 0x06F1},
          {0x1008, 0x084A}, {0x1008, 0x0A25}, {0x1010, 0xF500}, {0x1013, 0xF600},
          {0x1013, 0xF8FB},                                                        // main
          {0x1004, 0x2050}, {0x1004, 0x2116}, {0x1004, 0x2450}, {0x1004, 0x2516},  // 2
          {0x0200, wide ? 1 : 0},
          {0x1002, 0xDC00}, {0x1007, 0x0209}, {0x1006, 0x3CF0}, {0x1004, 0x0400},
          {0x1006, 0x4402}, {0x1006, 0x4503}, {0x1006, 0x0000}, {0x1004, 0x2693},
          {0x1007, 0xC000}, {0x1007, 0xC100},                                      // 3
          {0x1007, static_cast<uint16_t>(0x1000 + cg)},
          {0x1002, 0x3401}, {0x1002, 0x3C00}, {0x1002, 0xE20C}, {0x1002, 0xE30C},
          {0x1002, 0x3400},                                                        // 4
          {0x1003, 0x0403}, {0x1003, 0x2000}, {0x1003, 0x2100}, {0x1003, 0x2200},
          {0x1003, 0x2300}, {0x1003, 0x2400 | ((1600 + 16) & 0xFF)},
          {0x1003, 0x2500 | ((1600 + 16) >> 8)}, {0x1003, 0x2600 | ((1100 + 8) & 0xFF)},
          {0x1003, 0x2700 | ((1100 + 8) >> 8)},
          {0xA200, 400}, {0xA400, 1100}, {0xA600, 2}, {0xA800, 0x23}};
      const Pairs fpga = sim.fpga_writes();
      ASSERT_GE(fpga.size(), head.size());
      EXPECT_EQ(Pairs(fpga.begin(), fpga.begin() + static_cast<long>(head.size())), head);
      // List 5, the exposure of 1 ms, the run unless triggered, then the start.
      EXPECT_TRUE(contains_run(fpga, {{0x1007, 0x201F},
                                      {0x1007, 0x4000},
                                      {0x1007, 0x983F},
                                      {0x1002, 0x0000},
                                      {0x2000, 0x0000},
                                      {0x1002, 0x3401}}));
      EXPECT_EQ(values_of(fpga, 0xEC06).back(), 20 * 1000 - 100);
      const std::vector<uint16_t> run = {0, 0xFFFF};
      EXPECT_EQ(values_of(fpga, 0x0A00), trigger ? std::vector<uint16_t>{} : run);
      EXPECT_EQ(fpga.back(), (std::pair<uint16_t, uint16_t>{0xEE00, 1}));
      EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{5, 10, 10, 10}));
      close_camera(cam);
    }
  }
}

TEST_F(Zelcam_Cooled_1600, exposure_in_lines_and_in_the_cameras_own_counter) {
  Open_Camera cam = ready(kZel20);
  zel::PLHlperBase& c = *cam.layer;
  Sim::Sim_Zelcam_Camera& sim = *cam.sim;
  auto& sensor = static_cast<zel::CZelModel20&>(*cam.usb);
  // Level 1 on the USB 3 row: line 240; the full frame of 1100 lines.
  EXPECT_EQ(c.SetSpeed(1, true), S_OK);
  EXPECT_EQ(fpga_values(sim, 0x8000).back(), 240);
  const struct {
    uint32_t us, shutter, frame, counter;
  } cases[] = {
      {10000, 343, 1176, 199900},
      {1000, 1093, 1176, 19900},
      {1000000, 12, 83345, 19999900},
      {100, 1168, 1176, 1900},
      // 200 s still fits the counter's 32 bits; beyond 214.7 s it stays at its most.
      {200000000, 12, 16666678, 3999999900u},
      {214800000, 12, 17900012, 0xFFFFFFFFu},
      {3600000000u, 12, 300000012, 0xFFFFFFFFu},
  };
  for (const auto& e : cases) {
    SCOPED_TRACE(e.us);
    sim.clear_requests();
    EXPECT_EQ(sensor.WriteExposure(e.us), S_OK);
    EXPECT_EQ(sim.fpga_writes(), exposure_writes(e.shutter, e.frame, e.counter));
  }
  // A new speed: its line, the auto exposure's time in it, then the exposure again.
  c.pipe8->settings.lightFrequency = 2;  // no rounding to the mains period
  c.pipe8->currentExposure = 1000;
  sim.clear_requests();
  EXPECT_EQ(c.SetSpeed(2, false), S_OK);
  EXPECT_EQ(fpga_values(sim, 0x8000), (std::vector<uint16_t>{180}));
  EXPECT_EQ(fpga_values(sim, 0xEC06), (std::vector<uint16_t>{19900, 19900}));
}

TEST_F(Zelcam_Cooled_1600, gain_black_level_and_conversion_gain) {
  Open_Camera cam = ready(kZel21);
  zel::PLHlperBase& c = *cam.layer;
  Sim::Sim_Zelcam_Camera& sim = *cam.sim;
  for (const auto& [percent, code] : {std::pair{25000, 479}, {1000, 200}, {100, 0}}) {
    sim.clear_requests();
    EXPECT_EQ(c.SetExpoAGain(static_cast<uint16_t>(percent)), S_OK);
    EXPECT_EQ(sim.fpga_writes(), (Pairs{{0x1002, 0x3401},
                                        {0x1007, static_cast<uint16_t>(0x1400 | (code & 0xFF))},
                                        {0x1007, static_cast<uint16_t>(0x1500 | (code >> 8))},
                                        {0x1002, 0x3400}}))
        << percent;
  }
  // Black level in 16ths of the 12-bit unit at 8 bits, without the hold.
  sim.clear_requests();
  EXPECT_EQ(c.WriteBlackLevel(3), S_OK);
  c.pixel_format = 2;
  EXPECT_EQ(c.WriteBlackLevel(300), S_OK);
  EXPECT_EQ(sim.bank_writes(), (std::vector<Bank>{{7, 0xC0, 48},
                                                  {7, 0xC1, 0},
                                                  {7, 0xC0, 300 & 0xFF},
                                                  {7, 0xC1, 300 >> 8}}));
  // Conversion gain: bank 7's 0x10, then the gain again in its steps.
  sim.clear_requests();
  EXPECT_EQ(c.SetCG(1), S_OK);
  const Pairs fpga = sim.fpga_writes();
  ASSERT_FALSE(fpga.empty());
  EXPECT_EQ(fpga.front(), (std::pair<uint16_t, uint16_t>{0x1007, 0x1001}));
  EXPECT_TRUE(contains_run(fpga, {{0x1002, 0x3401}}));
  EXPECT_EQ(c.SetCG(0), S_OK);
  EXPECT_EQ(sim.fpga_writes()[fpga.size()], (std::pair<uint16_t, uint16_t>{0x1007, 0x1000}));
  Open_Camera closed = open_camera(kZel21, false, 6);
  EXPECT_EQ(closed.layer->SetCG(1), S_FALSE);
  EXPECT_EQ(closed.layer->WriteBlackLevel(3), S_FALSE);
  EXPECT_TRUE(closed.sim->requests.empty());
}

TEST_F(Zelcam_Cooled_1600, window_packet_layout_and_the_sample_width_switch) {
  struct Case {
    zel::Roi in, out;
  };
  uint8_t address = 5;
  {
    Open_Camera cam = open_camera(kZel20, false, address++);
    for (const Case& k : {Case{{3, 3, 10, 10}, {0, 0, 64, 64}},
                          Case{{1590, 1090, 1600, 1100}, {1536, 1036, 1600, 1100}},
                          Case{{0, 0, 0, 0}, {0, 0, 1600, 1100}}})
      EXPECT_EQ(cam.usb->AlignRoi(k.in), k.out) << k.in.x0 << ", " << k.in.y0;
  }
  Open_Camera cam = ready(kZel20, address++);
  zel::PLHlperBase& c = *cam.layer;
  Sim::Sim_Zelcam_Camera& sim = *cam.sim;
  auto& sensor = static_cast<zel::CZelModel20&>(*cam.usb);
  // The packet layout of a line and of the frame, between the output's change marks.
  for (const bool wide : {false, true}) {
    c.pixel_format = wide ? 2 : 0;
    sim.clear_requests();
    sensor.SetRoiRegisters(1600, 1100, 0, 0);
    const Pairs fpga = sim.fpga_writes();
    EXPECT_EQ(Pairs(fpga.end() - 4, fpga.end()),
              (Pairs{{0xB200, 1},
                     {0x5C00, static_cast<uint16_t>(wide ? 0x1006 : 0x0803)},
                     {0x5E00, static_cast<uint16_t>(wide ? 7700 : 4400)},
                     {0xB200, 0}}))
        << wide;
  }
  // A window: its bank-3 registers, its output window, the frame length of its height.
  c.pixel_format = 0;
  cam.usb->SetRequestedRoi(zel::Roi{3, 3, 10, 10});
  sim.clear_requests();
  zel::Frame_Record frame;
  EXPECT_EQ(c.SetRoi(frame), S_OK);
  EXPECT_EQ(frame.applied, (zel::Roi{0, 0, 64, 64}));
  EXPECT_EQ(sensor.frame_lines, 64);
  EXPECT_TRUE(contains_run(sim.fpga_writes(),
                           {{0xA200, 16}, {0xA400, 64}, {0xA600, 2}, {0xA800, 0x23}}));
  const std::vector<Bank> banks = sim.bank_writes();
  const std::vector<Bank> window = {{3, 0x04, 0x03}, {3, 0x20, 0}, {3, 0x21, 0},
                                    {3, 0x22, 0},    {3, 0x23, 0}, {3, 0x24, 64 + 16},
                                    {3, 0x25, 0},    {3, 0x26, 64 + 8}, {3, 0x27, 0}};
  ASSERT_GE(banks.size(), window.size());
  EXPECT_EQ(std::vector<Bank>(banks.begin(), banks.begin() + 9), window);

  // The width switch pauses the output alone: the device stream is never stopped, and the
  // caller's window is due again.
  sim.clear_requests();
  clock.clear();
  c.pixel_format = 2;
  EXPECT_EQ(c.SetBitDepth(true), S_OK);
  EXPECT_TRUE(sim.requests_with(0x01).empty());
  const Pairs fpga = sim.fpga_writes();
  EXPECT_EQ(Pairs(fpga.begin(), fpga.begin() + 3), (Pairs{{0x0A00, 0}, {0xB200, 1}, {0x0200, 1}}));
  EXPECT_EQ(Pairs(fpga.end() - 2, fpga.end()), (Pairs{{0xB200, 0}, {0x0A00, 0xFFFF}}));
  EXPECT_EQ(sim.requests_with(0x2A).size(), 1u);
  // The stored window written again in the new width.
  EXPECT_TRUE(contains_run(fpga, {{0xB200, 1}, {0x5C00, 0x0000 | 16 << 8}, {0x5E00, 64}}));
  EXPECT_TRUE(cam.usb->roi_pending());
  const std::vector<uint32_t> sleeps = clock.sleeps();
  ASSERT_GE(sleeps.size(), 2u);
  EXPECT_EQ(std::vector<uint32_t>(sleeps.begin(), sleeps.begin() + 2),
            (std::vector<uint32_t>{1, 1}));
  EXPECT_EQ(sleeps.back(), 1u);
}

TEST_F(Zelcam_Cooled_1600, cooler_fan_and_temperature) {
  Open_Camera cam = ready(kZel20);
  zel::PLHlperBase& c = *cam.layer;
  Sim::Sim_Zelcam_Camera& sim = *cam.sim;
  auto& sensor = static_cast<zel::CZelModel20&>(*cam.usb);
  // The target as two's complement after a pause.
  for (const auto& [tenths, word] : {std::pair{-50, 0xFFCE}, {-300, 0xFED4}, {0, 0}}) {
    sim.clear_requests();
    clock.clear();
    EXPECT_EQ(c.WriteTecTarget(tenths), S_OK);
    EXPECT_EQ(sim.fpga_writes(), (Pairs{{0x2600, static_cast<uint16_t>(word)}}));
    EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{20}));
  }
  // The cooler on: power off first, the fan and pump commands, then power with its settling.
  sim.clear_requests();
  clock.clear();
  EXPECT_EQ(c.WriteTecEnable(true), S_OK);
  EXPECT_EQ(sim.fpga_writes(), (Pairs{{0x2700, 0},
                                      {0xB000, 0},
                                      {0xD000, 0},
                                      {0xA000, 0x30},
                                      {0x2700, 1}}));
  EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{20, 100, 20, 20, 20, 20, 20, 100}));
  EXPECT_EQ(sensor.cooler_power, 1);
  // Powered, the temperature is read as it is.
  sim.clear_requests();
  sim.fpga_temperature = 0xFF9C;
  int16_t t = 0;
  EXPECT_EQ(cam.usb->GetTemperature(&t), S_OK);
  EXPECT_EQ(t, -100);
  EXPECT_TRUE(sim.fpga_writes().empty());
  // The cooler off.
  sim.clear_requests();
  clock.clear();
  EXPECT_EQ(c.WriteTecEnable(false), S_OK);
  EXPECT_EQ(sim.fpga_writes(), (Pairs{{0x2700, 0}, {0xF000, 0}}));
  EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{20, 100, 20}));
  // Unpowered, the reading is started with two zero writes first; 0xFFFF is none.
  sim.clear_requests();
  clock.clear();
  sim.fpga_temperature = 0xFFFF;
  t = 77;
  EXPECT_EQ(cam.usb->GetTemperature(&t), E_FAIL);
  EXPECT_EQ(t, 77);
  EXPECT_EQ(sim.fpga_writes(), (Pairs{{0x6000, 0}, {0x6000, 0}}));
  EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{1, 1, 1}));  // the read's own pause last
  // The fan: on is one command; off takes the cooler's power and two commands.
  sim.clear_requests();
  clock.clear();
  EXPECT_EQ(c.WriteFanSpeed(1), S_OK);
  EXPECT_EQ(c.WriteFanSpeed(0), S_OK);
  EXPECT_EQ(sim.fpga_writes(), (Pairs{{0xB000, 0}, {0x2700, 0}, {0xE000, 0}, {0xF000, 0}}));
  EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{20, 20, 20, 100, 20, 20}));
  // Closed: nothing reaches the device, and nothing waits.
  Open_Camera closed = open_camera(kZel20, false, 6);
  clock.clear();
  EXPECT_EQ(closed.layer->WriteTecTarget(-50), S_FALSE);
  EXPECT_EQ(closed.layer->WriteTecEnable(true), S_FALSE);
  EXPECT_EQ(closed.layer->WriteFanSpeed(0), S_FALSE);
  EXPECT_TRUE(closed.sim->requests.empty());
  EXPECT_TRUE(clock.sleeps().empty());
}

TEST_F(Zelcam_Cooled_1600, version_reload_real_time_and_stop) {
  Open_Camera before = open_camera(kZel20, false);
  EXPECT_FALSE(before.usb->HasReload());  // version 0 until the start reads it
  close_camera(before);
  uint8_t address = 6;
  for (const auto& [version, reload] : {std::pair{0x0101, false}, {0x0102, true}}) {
    Open_Camera cam = open_camera(kZel20, false, address++);
    cam.sim->fpga_version = static_cast<uint16_t>(version);
    ASSERT_EQ(cam.layer->CheckInitUSB(), S_OK);
    EXPECT_EQ(cam.usb->HasReload(), reload) << version;
    int v = 0;
    EXPECT_EQ(Zelcam_get_Option(cam.h, 47, &v), reload ? S_OK : E_NOTIMPL);
    char text[16] = {};
    EXPECT_EQ(Zelcam_get_FpgaVersion(cam.h, text), S_OK);
    EXPECT_STREQ(text, version == 0x0101 ? "1.1" : "1.2");
    close_camera(cam);
  }
  Open_Camera cam = ready(kZel20, address++);
  EXPECT_EQ(cam.usb->WriteFpgaB000(1), S_OK);
  EXPECT_EQ(cam.sim->fpga_writes(), (Pairs{{0xB600, 1}}));
  // The stop: held, the fan off with the cooler's power, the transport shut.
  cam.sim->clear_requests();
  clock.clear();
  cam.handle->ResetSensor();
  EXPECT_EQ(cam.sim->fpga_writes(),
            (Pairs{{0x0A00, 0}, {0x2700, 0}, {0xE000, 0}, {0xF000, 0}}));
  EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{20, 20, 100, 20, 20}));
  EXPECT_FALSE(cam.usb->opened());
}

namespace {

struct Pulled {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<ZelcamFrameInfoV2> infos;
  ZelcamT* h = nullptr;
  std::vector<uint8_t> image;
};

void on_event(unsigned event, void* context) {
  auto* p = static_cast<Pulled*>(context);
  if (event != 4) return;
  ZelcamFrameInfoV2 info{};
  if (Zelcam_PullImageV2(p->h, p->image.data(), 24, &info) != S_OK) return;
  std::scoped_lock l(p->lock);
  p->infos.push_back(info);
  p->changed.notify_all();
}

}  // namespace

TEST_F(Zelcam_Cooled_1600, the_trailer_numbers_and_stamps_each_frame) {
  Open_Camera cam = ready(kZel21);
  zel::PLHlperBase& c = *cam.layer;
  Sim::Sim_Zelcam_Camera& sim = *cam.sim;
  sim.trailer.length = 68;
  sim.trailer.first_sequence = 41;
  sim.trailer.first_timestamp = 4955320;  // 100000.4 us
  sim.trailer.timestamp_step = 49553;     // 1000 us
  // A window's samples and the trailer behind them.
  sim.frame_bytes = 64 * 64 + 68;
  sim.streaming = true;
  std::vector<uint8_t> buffer(c.frame_buffer_bytes);
  zel::Frame_Record frame;
  const zel::Roi roi{0, 0, 64, 64};
  EXPECT_EQ(grab(c, frame, buffer, 1600, 1100, &roi), 1);
  EXPECT_EQ(frame.trailer, 68u);
  EXPECT_EQ(frame.flags, 3u);
  ASSERT_GE(frame.sequence, 41u);
  EXPECT_EQ(frame.timestamp, 100000u + 1000u * (frame.sequence - 41));
  // Wide frames are twice the samples and the same trailer.
  sim.frame_bytes = 64 * 64 * 2 + 68;
  zel::Frame_Record wide;
  wide.pixel_format = 2;
  EXPECT_EQ(grab(c, wide, buffer, 1600, 1100, &roi), 1);
  EXPECT_GT(wide.sequence, frame.sequence);
  EXPECT_EQ(wide.timestamp, 100000u + 1000u * (wide.sequence - 41));
  // A frame that does not arrive leaves the record's information alone.
  sim.streaming = false;
  close_camera(cam);

  // Through the handle: the caller's frame information carries both.
  Open_Camera streamed = open_camera(kZel21, false, 6);
  Sim::Sim_Zelcam_Camera& s = *streamed.sim;
  s.trailer = sim.trailer;
  s.frame_bytes = 1600 * 1100 + 68;
  s.streaming = true;
  Pulled pulled;
  pulled.h = streamed.h;
  pulled.image.assign(size_t{1600} * 1100 * 3, 0);
  ASSERT_EQ(Zelcam_put_AutoExpoEnable(streamed.h, 0), S_OK);
  ASSERT_EQ(Zelcam_StartPullModeWithCallback(streamed.h, on_event, &pulled), S_OK);
  {
    std::unique_lock l(pulled.lock);
    ASSERT_TRUE(pulled.changed.wait_for(l, kHangGuard,
                                        [&] { return pulled.infos.size() >= 2; }));
    for (const ZelcamFrameInfoV2& info : pulled.infos) {
      EXPECT_EQ(info.flag, 3u);
      EXPECT_EQ(info.width, 1600u);
      EXPECT_GE(info.seq, 41u);
      EXPECT_EQ(info.timestamp, 100000u + 1000u * (info.seq - 41));
    }
    EXPECT_GT(pulled.infos[1].seq, pulled.infos[0].seq);
  }
  EXPECT_EQ(Zelcam_Stop(streamed.h), S_OK);
  s.streaming = false;
}

namespace {

// What the raw-frame hook finds behind a binned frame's samples.
struct Behind_Binned {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::tuple<uint8_t, uint32_t, uint64_t>> trailers;  // footer, sequence, stamp
};

void on_raw(const void* raw, const zel::Pixel_Rect*, int, void* context) {
  auto* seen = static_cast<Behind_Binned*>(context);
  const auto* behind = static_cast<const uint8_t*>(raw) + size_t{800} * 550;  // 1600 x 1100 / 2
  std::scoped_lock l(seen->lock);
  seen->trailers.emplace_back(behind[0], zel::TrailerWord32(behind + 48),
                              zel::TrailerWord64(behind + 56));
  seen->changed.notify_all();
}

void on_pushed(const void*, const ZelcamFrameInfoV2*, int, void*) {}

}  // namespace

TEST_F(Zelcam_Cooled_1600, a_binned_frames_trailer_lies_behind_its_binned_samples) {
  Open_Camera cam = open_camera(kZel20, false);
  Sim::Sim_Zelcam_Camera& sim = *cam.sim;
  sim.trailer.length = 68;
  sim.trailer.footer = 0xA5;
  sim.trailer.first_sequence = 300;
  sim.trailer.first_timestamp = 1000;
  sim.trailer.timestamp_step = 7;
  sim.frame_bytes = 1600 * 1100 + 68;
  sim.streaming = true;
  Behind_Binned seen;
  ASSERT_EQ(Zelcam_put_AutoExpoEnable(cam.h, 0), S_OK);
  ASSERT_EQ(Zelcam_put_Option(cam.h, 23, 2), S_OK);  // 2 x 2, summed
  ASSERT_EQ(cam.handle->put_AuxCallback(reinterpret_cast<void*>(&on_raw), &seen), S_OK);
  ASSERT_EQ(Zelcam_StartPushModeV2(cam.h, on_pushed, nullptr), S_OK);
  {
    std::unique_lock l(seen.lock);
    ASSERT_TRUE(seen.changed.wait_for(l, kHangGuard,
                                      [&] { return seen.trailers.size() >= 2; }));
    for (const auto& [footer, sequence, stamp] : seen.trailers) {
      EXPECT_EQ(footer, 0xA5);
      ASSERT_GE(sequence, 300u);
      EXPECT_EQ(stamp, 1000u + 7u * (sequence - 300));
    }
  }
  EXPECT_EQ(Zelcam_Stop(cam.h), S_OK);
  sim.streaming = false;
}
