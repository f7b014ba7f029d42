// The device settings of the camera handle through the exported functions, over the simulated
// camera's requests: speed, mains frequency, mode, real time, cooling, fan and temperature,
// camera memory, pipes, UART, LED, guide port, versions, serial number and production date,
// model data, frame-rate statistics, process flags and the internal requests.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/PLHlperBase.h"

namespace {

constexpr uint16_t kColour12 = 0x117A;  // ZelModel19: flicker rounding, no cooling
constexpr uint16_t kCooled = 0x11EA;    // ZelModel25: cooler, fan, temperature, frame memory
constexpr uint16_t kModes = 0x1162;     // ZelModel14: has the mode setting

constexpr uint64_t kFlagDdr = 0x2000000;

class Zelcam_Device_Settings : public Zelcam_Camera_Test {};

std::vector<uint8_t> bytes(const char* text) {
  return std::vector<uint8_t>(text, text + std::strlen(text));
}

}  // namespace

TEST_F(Zelcam_Device_Settings, speed_mains_frequency_mode_and_real_time) {
  Open_Camera cam = open_camera(kCooled);
  ZelcamT* h = cam.h;
  const HRESULT max = Zelcam_get_MaxSpeed(h);
  EXPECT_EQ(max, static_cast<HRESULT>(cam.handle->model_record()->maxspeed));
  ASSERT_GE(max, 1);
  unsigned short speed = 9;
  EXPECT_EQ(Zelcam_get_Speed(h, nullptr), E_POINTER);
  EXPECT_EQ(Zelcam_put_Speed(h, 0), S_OK);
  EXPECT_EQ(Zelcam_get_Speed(h, &speed), S_OK);
  EXPECT_EQ(speed, 0);
  EXPECT_EQ(Zelcam_put_Speed(h, static_cast<unsigned short>(max + 5)), S_OK);  // held at the top
  EXPECT_EQ(Zelcam_get_Speed(h, &speed), S_OK);
  EXPECT_EQ(speed, max);

  ModelInfo fixed = model_with(kColour12, 0);
  fixed.maxspeed = 0;
  auto still = make_camera_of<zel::CZelModel19>(&fixed, kColour12);
  EXPECT_EQ(still->put_Speed(1), E_UNEXPECTED);
  EXPECT_EQ(still->get_Speed(&speed), E_UNEXPECTED);

  // Mains frequency: the pipeline's value where it rounds for flicker, else 2.
  int hz = -1;
  EXPECT_EQ(Zelcam_put_HZ(h, 3), E_INVALIDARG);
  EXPECT_EQ(Zelcam_put_HZ(h, -1), E_INVALIDARG);
  EXPECT_EQ(Zelcam_put_HZ(h, 1), S_OK);
  EXPECT_EQ(Zelcam_get_HZ(h, &hz), S_OK);
  EXPECT_EQ(hz, 1);
  cam.layer->pipe8->lightFrequencyOn = false;
  EXPECT_EQ(Zelcam_get_HZ(h, &hz), S_OK);
  EXPECT_EQ(hz, 2);
  EXPECT_EQ(Zelcam_get_HZ(h, nullptr), E_POINTER);
  ModelInfo sizeless = model_with(kColour12, 0);
  auto bare = camera_without_pipeline(sizeless);
  EXPECT_EQ(bare->get_HZ(&hz), S_OK);  // no pipeline: 0
  EXPECT_EQ(hz, 0);

  // The mode: only on models with it.
  int mode = -1;
  EXPECT_EQ(Zelcam_put_Mode(h, 1), E_NOTIMPL);
  EXPECT_EQ(Zelcam_get_Mode(h, &mode), E_NOTIMPL);
  Open_Camera modes = open_camera(kModes, true, 6);
  EXPECT_EQ(Zelcam_get_Mode(modes.h, nullptr), E_POINTER);
  EXPECT_EQ(Zelcam_put_Mode(modes.h, 0), S_OK);
  EXPECT_EQ(Zelcam_get_Mode(modes.h, &mode), S_OK);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(modes.layer->mode, 0u);

  // Real time: on a camera with frame memory the state goes to the FPGA (ZelModel25: 0x5100).
  ASSERT_TRUE(cam.handle->model_record()->flag & kFlagDdr);
  int rt = -1;
  EXPECT_EQ(Zelcam_put_RealTime(h, 3), E_INVALIDARG);
  cam.sim->clear_requests();
  EXPECT_EQ(Zelcam_put_RealTime(h, 1), S_OK);
  EXPECT_EQ(cam.sim->writes_to(0x5100), (std::vector<uint16_t>{1}));
  EXPECT_EQ(Zelcam_get_RealTime(h, &rt), S_OK);
  EXPECT_EQ(rt, 1);
  // Mode 0: real time follows automatic exposure, outside trigger mode.
  ASSERT_EQ(Zelcam_put_AutoExpoEnable(h, 0), S_OK);
  EXPECT_EQ(Zelcam_put_RealTime(h, 0), S_OK);
  ASSERT_EQ(Zelcam_put_AutoExpoEnable(h, 1), S_OK);
  EXPECT_EQ(Zelcam_put_RealTime(h, 2), S_OK);
  cam.usb->set_trigger_mode(1, 1);
  EXPECT_EQ(Zelcam_put_RealTime(h, 0), S_OK);
  cam.usb->set_trigger_mode(0, 0);
  // Each change of automatic exposure recomputes it too.
  EXPECT_EQ(cam.sim->writes_to(0x5100), (std::vector<uint16_t>{1, 1, 0, 1, 1, 0}));
  // Without frame memory nothing is sent.
  Open_Camera plain = open_camera(kColour12, true, 7);
  plain.sim->clear_requests();
  EXPECT_EQ(Zelcam_put_RealTime(plain.h, 1), S_OK);
  EXPECT_TRUE(plain.sim->requests.empty());
}

TEST_F(Zelcam_Device_Settings, cooler_fan_and_temperature) {
  Test_Clock clock;  // the cooler's and the fan's waits
  // Not opened yet: the first setting that succeeds opens the device and says so.
  Open_Camera cam = open_camera(kCooled, false);
  ZelcamT* h = cam.h;
  zel::PLHlperBase& c = *cam.layer;
  int target = 0;
  EXPECT_EQ(cam.handle->get_TecTarget(nullptr), E_POINTER);
  EXPECT_EQ(cam.handle->get_TecTarget(&target), S_OK);
  EXPECT_EQ(cam.handle->put_TecTarget(target), S_FALSE);  // already the target
  EXPECT_EQ(cam.handle->put_TecTarget(301), E_INVALIDARG);
  EXPECT_EQ(cam.handle->put_TecTarget(-301), E_INVALIDARG);
  EXPECT_EQ(cam.handle->put_TecTarget(-100), S_OK);  // this call opened the device
  EXPECT_EQ(c.tec_target, -100);
  EXPECT_EQ(cam.handle->put_TecTarget(-50), S_FALSE);  // the device was open already
  EXPECT_EQ(cam.handle->get_TecTarget(&target), S_OK);
  EXPECT_EQ(target, -50);
  EXPECT_EQ(Zelcam_put_Temperature(h, -50), S_FALSE);  // the same through the short form

  // The cooler switch, and the fan that must run with it.
  int on = -1;
  const int was_on = static_cast<int>(c.tec_on);
  EXPECT_EQ(cam.handle->put_TecEnable(was_on), S_FALSE);
  EXPECT_EQ(cam.handle->put_FanSpeed(0), S_FALSE);  // a change on an open device: the fan stops
  EXPECT_EQ(c.fan_speed, 0);
  EXPECT_EQ(c.tec_on, 0u);  // a stopped fan stops the cooler
  EXPECT_EQ(cam.handle->put_TecEnable(1), S_FALSE);  // the device was open: S_FALSE
  EXPECT_EQ(c.tec_on, 1u);
  EXPECT_EQ(c.fan_speed, cam.handle->model_record()->maxfanspeed);
  EXPECT_EQ(cam.handle->get_TecEnable(&on), S_OK);
  EXPECT_EQ(on, 1);
  short fan = -1;
  EXPECT_EQ(cam.handle->get_FanSpeed(&fan), S_OK);
  EXPECT_EQ(fan, static_cast<short>(cam.handle->model_record()->maxfanspeed));
  EXPECT_EQ(cam.handle->put_FanSpeed(fan), S_FALSE);
  EXPECT_EQ(cam.handle->put_FanSpeed(Zelcam_get_FanMaxSpeed(h) + 1), E_INVALIDARG);
  EXPECT_EQ(Zelcam_get_FanMaxSpeed(h),
            static_cast<HRESULT>(cam.handle->model_record()->maxfanspeed));

  // Temperature in tenths of a degree from the FPGA; no reading or a failed read is not a
  // temperature.
  short t = 0;
  EXPECT_EQ(Zelcam_get_Temperature(h, nullptr), E_POINTER);
  cam.sim->fpga_temperature = 250;
  EXPECT_EQ(Zelcam_get_Temperature(h, &t), S_OK);
  EXPECT_EQ(t, 250);
  cam.sim->fpga_temperature = 0xFFF6;
  EXPECT_EQ(Zelcam_get_Temperature(h, &t), S_OK);
  EXPECT_EQ(t, -10);
  t = 77;
  cam.sim->fpga_temperature = 0xFFFF;
  EXPECT_EQ(Zelcam_get_Temperature(h, &t), E_FAIL);
  EXPECT_EQ(t, 77);
  cam.sim->fpga_temperature = 250;
  cam.sim->failing_reads = {0x6000};
  EXPECT_EQ(Zelcam_get_Temperature(h, &t), E_FAIL);
  EXPECT_EQ(t, 77);

  // A model without these parts says so for each.
  const ModelInfo bare_model = model_with(kCooled, 0, 0x80 | 0x400 | 0x10000 | 0x20000);
  auto bare = make_camera_of<zel::CZelModel25>(&bare_model, kCooled, true, false, 5);
  EXPECT_EQ(bare->get_Temperature(&t), E_NOTIMPL);
  EXPECT_EQ(bare->put_TecTarget(10), E_NOTIMPL);
  EXPECT_EQ(bare->get_TecEnable(&on), E_NOTIMPL);
  EXPECT_EQ(bare->put_FanSpeed(1), E_NOTIMPL);
  EXPECT_EQ(bare->get_FanSpeed(&fan), E_NOTIMPL);
  EXPECT_EQ(bare->get_FanMaxSpeed(), E_NOTIMPL);
  // Cooler control without a cooler reads as off.
  const ModelInfo no_cooler = model_with(kCooled, 0, 0x80);
  auto warm = make_camera_of<zel::CZelModel25>(&no_cooler, kCooled, true, false, 5);
  EXPECT_EQ(warm->get_TecEnable(&on), S_OK);
  EXPECT_EQ(on, 0);
}

TEST_F(Zelcam_Device_Settings, user_memory_uart_led_pipes_and_guide_port) {
  Open_Camera cam = open_camera(kCooled);
  ZelcamT* h = cam.h;
  Sim::Sim_Zelcam_Camera& sim = *cam.sim;
  for (size_t i = 0; i < 256; ++i) sim.user_area[i] = static_cast<uint8_t>(i);

  // The user area lies behind the 192 bytes of the stored name.
  unsigned char buffer[16] = {};
  EXPECT_EQ(Zelcam_read_EEPROM(h, 0, buffer, 16), 16);
  EXPECT_EQ(buffer[0], 192);
  EXPECT_EQ(buffer[15], 207);
  const unsigned char data[4] = {9, 8, 7, 6};
  EXPECT_EQ(Zelcam_write_EEPROM(h, 10, data, 4), 4);
  EXPECT_EQ(sim.user_area[202], 9);
  EXPECT_EQ(sim.user_area[205], 6);
  EXPECT_EQ(sim.requests_with(0xEE).back().setup.value, 202);
  EXPECT_EQ(Zelcam_read_EEPROM(h, 0, nullptr, 16), E_POINTER);
  EXPECT_EQ(Zelcam_read_EEPROM(h, 0, buffer, 0), E_INVALIDARG);
  EXPECT_EQ(Zelcam_write_EEPROM(h, 0, data, 0), E_INVALIDARG);
  // A range whose end passes the 16-bit address is refused, not wrapped onto the name.
  sim.clear_requests();
  EXPECT_EQ(Zelcam_read_EEPROM(h, 0x10000 - 192 - 2, buffer, 4), E_INVALIDARG);
  EXPECT_EQ(Zelcam_write_EEPROM(h, 0xFFFFFFF0u, data, 4), E_INVALIDARG);
  EXPECT_TRUE(sim.requests_with(0xEE).empty());
  EXPECT_TRUE(sim.requests_with(0xEF).empty());

  // UART through the block requests.
  sim.block_eb = bytes("uart!");
  unsigned char uart[8] = {};
  EXPECT_EQ(Zelcam_read_UART(h, uart, 8), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(uart), 5), "uart!");
  EXPECT_EQ(Zelcam_write_UART(h, data, 3), 3);
  EXPECT_EQ(sim.requests_with(0xEC).back().data, (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_EQ(Zelcam_read_UART(h, nullptr, 8), E_POINTER);

  // The LED: index = led x 256 + state, value = period.
  EXPECT_EQ(Zelcam_put_LEDState(h, 2, 0x103, 500), 0);
  const auto led = sim.requests_with(0xED).back();
  EXPECT_EQ(led.index, 2 * 256 + 3);
  EXPECT_EQ(led.value, 500);

  // Pipes: bulk transfers on the pipe's endpoint, and the feed request.
  sim.pipe_in = bytes("pipe data");
  char in[32] = {};
  EXPECT_EQ(Zelcam_read_Pipe(h, sim.data_pipe, in, sizeof in), 9);
  EXPECT_STREQ(in, "pipe data");
  EXPECT_EQ(Zelcam_write_Pipe(h, sim.data_pipe, "out", 3), 3);
  ASSERT_EQ(sim.pipe_out.size(), 1u);
  EXPECT_EQ(sim.pipe_out[0].first, sim.data_pipe);
  EXPECT_EQ(sim.pipe_out[0].second, bytes("out"));
  EXPECT_EQ(Zelcam_read_Pipe(h, sim.data_pipe, nullptr, 4), E_POINTER);
  EXPECT_EQ(Zelcam_write_Pipe(h, sim.data_pipe, "x", 0), E_INVALIDARG);
  EXPECT_EQ(Zelcam_feed_Pipe(h, 3), 0);
  EXPECT_EQ(sim.requests_with(0x36).back().setup.value, 3);

  // The guide port: direction 4 stops and takes any duration.
  EXPECT_EQ(Zelcam_ST4PlusGuide(h, 5, 100), E_INVALIDARG);
  EXPECT_EQ(Zelcam_ST4PlusGuide(h, 0, 0), E_INVALIDARG);
  sim.clear_requests();
  EXPECT_GE(Zelcam_ST4PlusGuide(h, 4, 0), 0);
  EXPECT_GE(Zelcam_ST4PlusGuide(h, 1, 90), 0);
  EXPECT_EQ(sim.requests_with(0x86).size(), 1u);
  EXPECT_EQ(sim.requests_with(0x83).back().setup.value, 3);  // 90 ms in 30 ms steps
  sim.guide_running = 1;
  EXPECT_EQ(Zelcam_ST4PlusGuideState(h), S_OK);
  EXPECT_EQ(cam.handle->ST4PlusGuideStateDirect(), S_OK);
  sim.guide_running = 0;
  EXPECT_EQ(Zelcam_ST4PlusGuideState(h), S_FALSE);
  EXPECT_EQ(cam.handle->ST4PlusGuideStateDirect(), S_FALSE);
  EXPECT_GE(cam.handle->ST4PlusGuideDirect(2, 30), 0);
  EXPECT_EQ(sim.requests_with(0x84).size(), 1u);

  // No model has the I/O part.
  int value = 0;
  EXPECT_EQ(Zelcam_IoControl(h, 0, 1, 0, &value), E_NOTIMPL);
}

TEST_F(Zelcam_Device_Settings, a_device_that_does_not_open_gets_no_request) {
  // Nothing answers at address 9: every operation that needs the device stops at the open.
  const ModelInfo model = model_with(kColour12, 0);
  auto camera = make_camera_of<zel::CZelModel19>(&model, kColour12, true, false, 9);
  char text[16] = {};
  unsigned char buffer[4] = {};
  unsigned short revision = 0;
  zel::BaseImpl& b = *camera;
  const HRESULT results[] = {
      b.get_FwVersion(text),   b.get_Revision(&revision), b.read_EEPROM(0, buffer, 4),
      b.read_UART(buffer, 4),  b.put_LEDState(1, 1, 1),   b.ST4PlusGuide(1, 100),
      b.ResetDevice(),         b.ReadRequest34(),         b.QueryTransportReady(),
      b.get_ProductionDate(text),
  };
  for (HRESULT r : results) EXPECT_LT(r, 0);
  EXPECT_EQ(b.ST4PlusGuideState(), 0);
}

TEST_F(Zelcam_Device_Settings, versions_serial_number_production_date_and_model) {
  Open_Camera cam = open_camera(kColour12);
  ZelcamT* h = cam.h;
  Sim::Sim_Zelcam_Camera& sim = *cam.sim;
  char text[16];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(Zelcam_get_FwVersion(h, text), S_OK);
  EXPECT_STREQ(text, "1.2.3");
  EXPECT_EQ(Zelcam_get_HwVersion(h, text), S_OK);
  EXPECT_STREQ(text, "2.0");
  EXPECT_EQ(Zelcam_get_FwVersion(h, nullptr), E_POINTER);
  // A 16-byte answer keeps 15 characters and its terminator inside the 16 bytes.
  sim.firmware_version = bytes("0123456789ABCDEF");
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(Zelcam_get_FwVersion(h, text), S_OK);
  EXPECT_EQ(std::string(text), "0123456789ABCDE");
  sim.firmware_version.clear();
  EXPECT_EQ(Zelcam_get_FwVersion(h, text), E_FAIL);

  unsigned short revision = 0;
  EXPECT_EQ(Zelcam_get_Revision(h, &revision), S_OK);
  EXPECT_EQ(revision, cam.usb->revision());

  // Serial number and production date come from the camera data block.
  char serial[32] = {};
  char date[16] = {};
  cam.layer->data_block_loaded = false;
  EXPECT_EQ(Zelcam_get_SerialNumber(h, serial), E_FAIL);
  EXPECT_EQ(Zelcam_get_ProductionDate(h, date), E_FAIL);
  cam.layer->data_block_loaded = true;
  std::snprintf(cam.layer->serial_number, sizeof cam.layer->serial_number, "%s",
                "ZT230415A0001");
  EXPECT_EQ(Zelcam_get_SerialNumber(h, serial), S_OK);
  EXPECT_STREQ(serial, "ZT230415A0001");
  EXPECT_EQ(Zelcam_get_ProductionDate(h, date), S_OK);
  EXPECT_STREQ(date, "20230415");
  EXPECT_EQ(Zelcam_get_ProductionDate(h, nullptr), E_POINTER);

  // Model data.
  char name[64] = {};
  EXPECT_EQ(cam.handle->get_ModelName(name), S_OK);
  EXPECT_STREQ(name, cam.handle->model_record()->name);
  const PublicModelInfo* record = nullptr;
  EXPECT_EQ(cam.handle->get_ModelRecord(&record), S_OK);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->name, cam.handle->model_record()->name);
  EXPECT_EQ(record->flag, static_cast<uint32_t>(cam.handle->model_record()->flag));

  // The widest depth by the first flag that matches, in this order.
  struct Depth {
    uint64_t flags;
    HRESULT bits;
  };
  constexpr uint64_t kAll = 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x200000000;
  for (const Depth& d : {Depth{0, 8}, Depth{0x1000 | 0x8000, 10}, Depth{0x200000000, 12},
                         Depth{0x2000 | 0x4000, 12}, Depth{0x4000 | 0x8000, 14},
                         Depth{0x8000, 16}}) {
    const ModelInfo m = model_with(kColour12, d.flags, kAll & ~d.flags);
    auto camera = make_camera_of<zel::CZelModel19>(&m, kColour12);
    EXPECT_EQ(camera->get_MaxBitDepth(), d.bits) << std::hex << d.flags;
  }

  int high = -1;
  EXPECT_EQ(cam.handle->get_HighBitDepth(&high), S_OK);
  EXPECT_EQ(high, 0);
  cam.layer->SetPixelFormat(2, false, true);
  EXPECT_EQ(cam.handle->get_HighBitDepth(&high), S_OK);
  EXPECT_EQ(high, 1);
}

TEST_F(Zelcam_Device_Settings, raw_format_by_pixel_format_and_mosaic_phase) {
  Open_Camera cam = open_camera(kColour12);  // RGGB
  ZelcamT* h = cam.h;
  unsigned fourcc = 0, bits = 0;
  EXPECT_EQ(Zelcam_get_RawFormat(h, &fourcc, &bits), S_OK);
  EXPECT_EQ(fourcc, zel::MakeFourCC('R', 'G', 'G', 'B'));
  EXPECT_EQ(bits, 8u);
  EXPECT_EQ(cam.handle->get_RawFormat(nullptr, nullptr), S_OK);  // both optional here
  // A region starting on an odd column and row moves the phase.
  ASSERT_EQ(Zelcam_put_Roi(h, 2, 2, 64, 64), S_OK);
  cam.usb->SetRequestedRoi(zel::Roi{1, 1, 65, 65});
  EXPECT_EQ(Zelcam_get_RawFormat(h, &fourcc, nullptr), S_OK);
  EXPECT_EQ(fourcc, zel::MakeFourCC('B', 'G', 'G', 'R'));
  cam.usb->SetRequestedRoi(zel::Roi{});
  ASSERT_EQ(Zelcam_put_Option(h, 26, 2), S_OK);
  EXPECT_EQ(Zelcam_get_RawFormat(h, nullptr, &bits), S_OK);
  EXPECT_EQ(bits, 12u);
  // The other codes by their table.
  struct Code {
    uint8_t code;
    uint32_t fourcc;
    unsigned bits;
  };
  for (const Code& k : {Code{5, zel::MakeFourCC('Y', '4', '1', '1'), 12},
                        Code{6, zel::MakeFourCC('V', 'U', 'Y', 'Y'), 16},
                        Code{7, zel::MakeFourCC('Y', '4', '4', '4'), 24},
                        Code{8, zel::MakeFourCC('R', 'G', 'B', '8'), 24},
                        Code{9, zel::MakeFourCC('R', 'G', 'G', 'B'), 8},
                        Code{11, zel::MakeFourCC('U', 'Y', 'V', 'Y'), 12}}) {
    cam.layer->pixel_format = k.code;
    EXPECT_EQ(Zelcam_get_RawFormat(h, &fourcc, &bits), S_OK) << int{k.code};
    EXPECT_EQ(fourcc, k.fourcc) << int{k.code};
    EXPECT_EQ(bits, k.bits) << int{k.code};
  }
  cam.layer->pixel_format = 0;
  // Monochrome cameras report "YYYY".
  Open_Camera mono = open_camera(0x1160, true, 6);
  EXPECT_EQ(Zelcam_get_RawFormat(mono.h, &fourcc, &bits), S_OK);
  EXPECT_EQ(fourcc, zel::MakeFourCC('Y', 'Y', 'Y', 'Y'));
}

TEST_F(Zelcam_Device_Settings, frame_rate_from_the_ring_of_samples) {
  Open_Camera cam = open_camera(kColour12);
  zel::BaseImpl& b = *cam.handle;
  unsigned frames = 0, ms = 0, total = 0;
  EXPECT_EQ(Zelcam_get_FrameRate(cam.h, nullptr, nullptr, nullptr), E_POINTER);
  // Fewer than two samples: the total and the time since start.
  b.counters[0] = static_cast<int32_t>(static_cast<uint32_t>(zel::MonotonicMs()) - 500);
  b.counters[1] = 12;
  EXPECT_EQ(Zelcam_get_FrameRate(cam.h, &frames, &ms, &total), S_OK);
  EXPECT_EQ(frames, 12u);
  EXPECT_EQ(total, 12u);
  EXPECT_GE(ms, 500u);
  EXPECT_LT(ms, 60000u);
  // Otherwise the newest against the oldest sample, the ring wrapped round.
  b.ring_tail = b.ring_begin + 7;
  b.ring_tail[0] = {1000, 30};
  b.ring_begin[1] = {9000, 270};  // the newest, before the head
  b.ring_head = b.ring_begin + 2;
  b.ring_used = 5;
  EXPECT_EQ(Zelcam_get_FrameRate(cam.h, &frames, nullptr, nullptr), S_OK);
  EXPECT_EQ(frames, 240u);
  EXPECT_EQ(Zelcam_get_FrameRate(cam.h, nullptr, &ms, nullptr), S_OK);
  EXPECT_EQ(ms, 8000u);

  int lost = -1, a = -1, c = -1;
  b.counters[2] = 4;
  EXPECT_EQ(cam.handle->get_FrameCounters(&lost, nullptr, nullptr), S_OK);
  EXPECT_EQ(lost, 0);  // counters not valid
  b.counters_valid = 1;
  b.frame_counter = 17;
  b.processed_counter = 15;
  EXPECT_EQ(cam.handle->get_FrameCounters(&lost, &a, &c), S_OK);
  EXPECT_EQ(std::vector<int>({lost, a, c}), std::vector<int>({4, 17, 15}));
  EXPECT_EQ(cam.handle->put_RateFlag(0x101), S_OK);
  EXPECT_EQ(b.rate_flag, 1);
}

TEST_F(Zelcam_Device_Settings, process_flags_and_internal_requests) {
  Open_Camera cam = open_camera(kColour12);
  zel::BaseImpl& b = *cam.handle;
  Sim::Sim_Zelcam_Camera& sim = *cam.sim;
  zel::ImagePipeline8& p = *cam.layer->pipe8;

  // The worker bit 0x40 is kept as it is.
  p.settings.processFlags = 0;
  EXPECT_EQ(b.put_ProcessFlag(0xFF), S_OK);
  EXPECT_EQ(p.settings.processFlags, 0x3F);
  p.settings.processFlags = 0x40;
  EXPECT_EQ(b.put_ProcessFlag(0x05), S_OK);
  EXPECT_EQ(p.settings.processFlags, 0x45);
  int flags = 0;
  EXPECT_EQ(b.get_ProcessFlag(&flags), S_OK);
  EXPECT_EQ(flags, 0x45);
  EXPECT_EQ(b.get_ProcessFlag(nullptr), E_POINTER);

  EXPECT_EQ(b.put_TransportFlag(-3), E_INVALIDARG);
  EXPECT_EQ(b.put_TransportFlag(-4), S_OK);
  EXPECT_TRUE(b.transport_flag);
  EXPECT_EQ(b.clear_TransportFlag(4), E_INVALIDARG);
  EXPECT_EQ(b.clear_TransportFlag(-4), S_OK);
  EXPECT_FALSE(b.transport_flag);

  // The plain requests.
  sim.clear_requests();
  unsigned char out[3] = {1, 2, 3};
  EXPECT_EQ(b.WriteRequest31(out, 3, 0x1234), 3);
  EXPECT_EQ(sim.requests_with(0x31).back().setup.index, 0x1234);
  EXPECT_EQ(sim.requests_with(0x31).back().data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(b.ReadRequest34(), S_OK);
  sim.request34 = 1;
  EXPECT_EQ(b.ReadRequest34(), E_PENDING);
  EXPECT_EQ(b.WriteRequest35(0x1FF), S_OK);
  EXPECT_EQ(sim.requests_with(0x35).back().setup.index, 0xFF);
  sim.faults.push_back({0x35, 1, LIBUSB_ERROR_PIPE});
  EXPECT_LT(b.WriteRequest35(1), 0);  // a failed transfer says so
  EXPECT_EQ(b.ResetDevice(), 0);
  EXPECT_EQ(sim.requests_with(0x30).size(), 1u);
  sim.request32 = {5, 6, 7, 8, 9};
  unsigned char in[8] = {};
  EXPECT_EQ(b.ReadRequest32(in, 8, 2), 5);
  EXPECT_EQ(in[4], 9);
  EXPECT_EQ(b.ReadRequest33(0x107), 1);
  EXPECT_EQ(sim.requests_with(0x33).back().setup.index, 7);
  EXPECT_EQ(b.WriteRequestFE(), 0);
  EXPECT_EQ(sim.requests_with(0xFE).size(), 1u);
  EXPECT_EQ(b.QueryTransportReady(), 1);

  // A masked request travels XORed with the handle's mask; the camera decodes it.
  unsigned done = 0;
  unsigned char status = 0;
  EXPECT_EQ(b.VendorRequest(1, 0x0B, 1, 0x2200, 0x0042, &status, 1, &done), 1);
  EXPECT_EQ(done, 1u);
  const auto masked = sim.requests_with(0x0B).back();
  EXPECT_EQ(masked.index, 0x2200);
  EXPECT_EQ(masked.value, 0x0042);
  EXPECT_EQ(masked.setup.index, static_cast<uint16_t>(0x2200 ^ cam.usb->request_mask()));

  // The per-frame and demosaic callbacks reach the control layer and the active pipeline.
  auto on_frame = [](void*, int, int, int, void*) {};
  auto on_demosaic = [](unsigned, int, int, const void*, void*, unsigned char, void*) {};
  int context = 0;
  EXPECT_EQ(b.put_ProcessCallback(on_frame, &context), S_OK);
  EXPECT_EQ(cam.layer->pipeline_callback[0], +on_frame);
  EXPECT_EQ(p.frameCallback, +on_frame);
  EXPECT_EQ(p.frameContext, &context);
  EXPECT_EQ(b.put_Demosaic(on_demosaic, &context), S_OK);
  EXPECT_EQ(p.demosaicCallback, +on_demosaic);
  EXPECT_EQ(cam.layer->demosaic_context, &context);

  EXPECT_EQ(b.put_StartMode(0), S_OK);
  EXPECT_EQ(b.start_mode, 0);
  int i = 0, j = 0, k = 0;
  EXPECT_EQ(b.get_SpecConstants(&i, &j, &k), S_OK);
}
