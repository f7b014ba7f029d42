// Through the flat API over simulated cameras: a DUD163C (type 4039) and a DEV165I (type 4041),
// each found, opened and initialised, then one single frame out of the camera's DDR memory
// and, initialised again for live mode, three live frames. The API allocates each camera's
// whole-sensor buffers (some 400 MB at once).

#include <chrono>
#include <thread>

#include "Hvx_Sdk_Test.h"
#include "Hvx_Sensor_Test.h"

namespace {

using namespace hvx_sensor_test;
using Bytes = std::vector<uint8_t>;

class Sensor_Bases_Api_Big_Buffers : public Hvx_Sdk_Test {
 protected:
  Sensor_Bases_Api_Big_Buffers() {
    // An idle bus lets a moment of real time pass, so that the live engine does not spin.
    bus.wait_ms = [this](unsigned int ms) {
      clock.advance(std::min(ms, 5u));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
  }

  struct Camera {
    uint16_t pid;
    const char* prefix;
    uint32_t single_bits;   // the depth single frames are read at
    bool image_at_start;    // the live engine's frame starts with the transfer
  };

  // Polls `read` in real time, generously, until it answers 0.
  static bool eventually(const std::function<uint32_t()>& read) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (read() != 0) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  void run(const Camera& c) {
    Sim::SimHvxCamera& sim = camera_at(0x1618, c.pid, 1, {1}, 7);
    sim.id_block[1] = 1;  // colour
    sim.speed = LIBUSB_SPEED_SUPER;
    ASSERT_EQ(start(), 0u);
    ASSERT_EQ(ScanHVXCCD(), 1u);
    const std::string id = id_at(0);
    ASSERT_EQ(id.rfind(c.prefix, 0), 0u) << id;
    hvxccd_handle* handle = OpenHVXCCD(id.c_str());
    ASSERT_NE(handle, nullptr);
    const uint32_t slot = slot_of(id);
    ASSERT_NE(slot, kNoSlot);
    HVXBASE* cam = nullptr;
    {
      std::scoped_lock lock(cydevMutex);
      cam = cydev[slot].qcam.get();
    }
    ASSERT_NE(cam, nullptr);

    // One single frame of a 64 x 16 region.
    ASSERT_EQ(SetHVXCCDStreamMode(handle, 0), 0u);
    ASSERT_EQ(InitHVXCCD(handle), 0u);
    EXPECT_TRUE(log.has("HVXCCD|HVXCCD|InitHVXCCD|Camera Class: InitChipRegs ret=0"));
    ASSERT_EQ(SetHVXCCDBitsMode(handle, c.single_bits), 0u);
    ASSERT_EQ(SetHVXCCDResolution(handle, 0, 0, 64, 16), 0u);
    const uint32_t depth = (cam->chipoutputbits + 7) / 8;
    const uint32_t bytes = cam->chipoutputsizex * cam->chipoutputsizey * depth;
    const uint32_t x = cam->roixstart, y = cam->roiystart, chip_width = cam->chipoutputsizex;
    ddr_holds(sim, bytes);
    const uint32_t begun = ExpHVXCCDSingleFrame(handle);
    EXPECT_TRUE(begun == 0 || begun == HVXCCD_READ_DIRECTLY) << begun;
    uint32_t w = 0, h = 0, bpp = 0, ch = 0;
    Bytes frame(64 * 16 * 2, 0);
    ASSERT_EQ(GetHVXCCDSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
    EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({64, 16, c.single_bits, 1}));
    const Bytes sent = ddr_frame(sim, bytes);
    Bytes want;
    if (c.single_bits == 8) {
      want = hvx_reference::cut(sent, chip_width, x, y, 64, 16);
    } else {
      const auto region = hvx_reference::cut(samples_from_camera(sent), chip_width, x, y, 64, 16);
      want.assign(hvx_reference::bytes(region), hvx_reference::bytes(region) + region.size() * 2);
    }
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + static_cast<long>(want.size())), want);

    // Live mode: initialised again, three frames.
    ASSERT_EQ(SetHVXCCDStreamMode(handle, 1), 0u);
    sim.stop_stream();
    sim.fill_level = {};
    ASSERT_EQ(InitHVXCCD(handle), 0u);
    ASSERT_EQ(SetHVXCCDBitsMode(handle, 8), 0u);
    ASSERT_EQ(SetHVXCCDResolution(handle, 0, 0, 64, 16), 0u);
    const uint32_t body = cam->chipoutputsizex * cam->chipoutputsizey;
    const uint32_t lx = cam->roixstart, ly = cam->roiystart, lw = cam->chipoutputsizex;
    stream_frames(sim, body);
    ASSERT_EQ(BeginHVXCCDLive(handle), 0u);
    for (int n = 0; n < 3; ++n) {
      SCOPED_TRACE(n);
      Bytes live(64 * 16, 0);
      ASSERT_TRUE(eventually([&] { return GetHVXCCDLiveFrame(handle, &w, &h, &bpp, &ch, live.data()); }));
      EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({64, 16, 8, 1}));
      // The region of frame k as queued (the pattern repeats every 256 frames).
      const auto region = [&](uint64_t k) {
        Bytes out;
        for (uint32_t r = 0; r < 16; ++r)
          for (uint32_t col = 0; col < 64; ++col) {
            const uint32_t at = (ly + r) * lw + lx + col + (c.image_at_start ? 0 : 4);
            out.push_back(at < body ? Sim::SimHvxCamera::stream_byte(k, at) : kSync[at - body]);
          }
        return out;
      };
      bool found = false;
      for (uint64_t k = 0; k < 256 && !found; ++k) found = region(k) == live;
      EXPECT_TRUE(found) << "the region of a frame the camera sent";
    }
    EXPECT_EQ(StopHVXCCDLive(handle), 0u);
    EXPECT_EQ(CloseHVXCCD(handle), 0u);
    sim.stop_stream();
  }
};

TEST_F(Sensor_Bases_Api_Big_Buffers, A163CameraInitialisesAndDeliversSingleAndLiveFrames) {
  run({0xC164, "DUD163C-", 16, false});
}

TEST_F(Sensor_Bases_Api_Big_Buffers, A165CameraInitialisesAndDeliversSingleAndLiveFrames) {
  run({0xC166, "DEV165I-", 8, true});
}

}  // namespace
