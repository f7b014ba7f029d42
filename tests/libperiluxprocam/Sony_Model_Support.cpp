/*
 * Opens simulated cameras and compares what the library reports with the values a test expects.
 * check_factory opens a camera for each of a model's two product ids, reads its values through the
 * public calls and the control layer, then starts the device and takes one frame through grab.
 * grab reads on the calling thread while a second thread guards against a hang. The helpers at the
 * end search lists of register and value pairs.
 */
#include "Sony_Model_Support.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

Open_Camera Zelcam_Sony_Models::ready(uint16_t product, uint8_t address) {
  Open_Camera cam = open_camera(product, true, address);
  if (cam.sim) cam.sim->clear_requests();
  clock.clear();
  return cam;
}

// Each pass uses up one address, so that the next row or call plugs its camera in at a fresh one.
// A failed ASSERT returns with the camera still open, and the fixture's TearDown closes it.
void Zelcam_Sony_Models::check_factory(const Factory_Row& r, uint8_t& address) {
  for (const bool usb2 : {false, true}) {
    SCOPED_TRACE(testing::Message() << "model " << r.model << (usb2 ? ", USB 2 row" : ""));
    Open_Camera cam = open_camera(usb2 ? r.usb2_product : r.product, false, address++);
    ASSERT_NE(cam.h, nullptr);
    zel::PLHlperBase& c = *cam.layer;
    const ModelInfo* m = cam.handle->model_record();
    ASSERT_NE(m, nullptr);
    // The USB 2 row differs in two bits: 0x40 goes and 0x100 comes, so flags of 0x8041 are
    // expected as 0x8101.
    const uint64_t flags = usb2 ? (r.flags & ~uint64_t{0x40}) | 0x100 : r.flags;
    EXPECT_EQ(m->flag, flags);
    EXPECT_EQ(c.model_flags, flags);
    EXPECT_EQ(cam.usb->IsUsb2Model(), usb2);
    ASSERT_EQ(m->preview, r.resolutions.size());
    for (size_t i = 0; i < r.resolutions.size(); ++i) {
      EXPECT_EQ(m->res[i].width, r.resolutions[i].first) << i;
      EXPECT_EQ(m->res[i].height, r.resolutions[i].second) << i;
      // The pitch times the resolution's binning.
      float x = 0, y = 0;
      EXPECT_EQ(Zelcam_get_PixelSize(cam.h, static_cast<unsigned>(i), &x, &y), S_OK);
      EXPECT_FLOAT_EQ(x, r.pitch * static_cast<float>(i + 1)) << i;
      EXPECT_FLOAT_EQ(y, r.pitch * static_cast<float>(i + 1)) << i;
    }
    EXPECT_EQ(c.mosaic_code, r.colour);
    EXPECT_EQ(cam.handle->frame_buffer_bytes, r.buffer);
    unsigned expo[3] = {};
    unsigned short gain[3] = {};
    EXPECT_EQ(Zelcam_get_ExpTimeRange(cam.h, &expo[0], &expo[1], &expo[2]), S_OK);
    EXPECT_EQ(std::vector<unsigned>(expo, expo + 3), std::vector<unsigned>(r.expo, r.expo + 3));
    EXPECT_EQ(Zelcam_get_ExpoAGainRange(cam.h, &gain[0], &gain[1], &gain[2]), S_OK);
    EXPECT_EQ(std::vector<unsigned short>(gain, gain + 3),
              std::vector<unsigned short>(r.gain, r.gain + 3));
    // The values at open.
    EXPECT_EQ(c.video_exposure, r.expo[2]);
    EXPECT_EQ(c.trigger_exposure, 5000000u);
    EXPECT_EQ(c.ae_max_time, 350000u);
    EXPECT_EQ(c.ae_min_time, 10000u);
    EXPECT_EQ(c.ae_max_gain, 500);
    EXPECT_EQ(c.ae_min_gain, 100);
    EXPECT_EQ(c.speed, r.speed);
    EXPECT_EQ(c.black_level, r.black);
    EXPECT_EQ(c.max_fan_speed, r.fan_max);
    EXPECT_EQ(c.fan_speed, r.fan_max);
    EXPECT_EQ(c.tec_on, r.cooler_constant != 0 ? 1u : 0u);
    EXPECT_EQ(c.tec_target, 0);
    EXPECT_EQ(c.heat, 0);
    EXPECT_EQ(c.pixel_format, 0);
    for (size_t i = 0; i < r.rates.size(); ++i)
      EXPECT_EQ(cam.usb->GetResolutionRate(static_cast<uint8_t>(i)), r.rates[i]) << i;
    EXPECT_EQ(c.GetCoolerConstant(), r.cooler_constant);
    EXPECT_EQ(cam.usb->transfer_size(), r.transfer);
    EXPECT_EQ(cam.usb->bulk_endpoint(), 1);
    EXPECT_EQ(c.GetFrameTimeout(), r.timeout);
    // The model waits for its own ready word, and reads a full frame with its trailer.
    cam.sim->ready_word = r.ready;
    // The camera was opened without its device, so the ready word set above is in place before
    // this first start asks for it.
    ASSERT_EQ(c.CheckInitUSB(), S_OK);
    cam.sim->frame_bytes = r.frame_bytes;
    cam.sim->copy_data = false;  // only the frame's length counts here
    cam.sim->streaming = true;
    std::vector<uint8_t> buffer(r.buffer);
    zel::Frame_Record frame;
    EXPECT_EQ(grab(c, frame, buffer, r.resolutions[0].first, r.resolutions[0].second), 1);
    EXPECT_EQ(frame.trailer, r.trailer);
    cam.sim->streaming = false;
    close_camera(cam);
  }
}

int grab(zel::PLHlperBase& layer, zel::Frame_Record& frame, std::vector<uint8_t>& buffer,
         uint32_t w, uint32_t h, const zel::Roi* roi) {
  frame.pixels = frame.receive = buffer.data();
  std::atomic<uint8_t> running{1};
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::thread watchdog([&] {
    std::unique_lock l(lock);
    // The predicate covers a frame that ends before this wait begins. On a time-out, clearing
    // `running` is what tells GrabFrame to give up.
    if (!done.wait_for(l, kHangGuard, [&] { return finished; })) running = 0;
  });
  const int r = layer.GrabFrame(frame, w, h, roi, &running);
  {
    // Set under the lock, so that the change cannot fall between the watchdog's look at `finished`
    // and its sleep, which would lose the wake-up.
    std::scoped_lock l(lock);
    finished = true;
  }
  done.notify_all();
  // The watchdog uses this function's locals by reference and must end before they do.
  watchdog.join();
  return r;
}

std::vector<uint16_t> values_of(const Pairs& pairs, uint16_t reg) {
  std::vector<uint16_t> out;
  for (const auto& [r, v] : pairs)
    if (r == reg) out.push_back(v);
  return out;
}

// An empty `part` counts as found unless `all` is empty too.
bool contains_run(const Pairs& all, const Pairs& part) {
  return std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
}
