#pragma once
// What the tests of the KTR model families share beyond the model class fixture: a register
// list as the camera hears it (all its rows or the known ones), a capture run until a
// condition holds or two images have come, a small raw window, a single exposure and a video
// with their log, the ranges a control offers, where a long exposure's trigger goes up, and
// the bin-4 frame read at twice its size.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Ktr_Model_Checks.h"
#include "Ktr_Model_Class_Test.h"
#include "sdk/ktr/KTC_Model_Table.h"
#include "sdk/ktr/models/CCameraModelFrame.h"
#include "support/Log_Capture.h"

class Ktr_Model_Family_Test : public Ktr_Model_Class_Test {
 protected:
  // The rows of `table` as the camera hears them: writes and sleeps.
  static Journal as_heard(std::span<const Ktr::Register_Entry> table) {
    Journal j;
    for (const Ktr::Register_Entry& e : table)
      j.push_back(e.usRegister == Ktr::kSleepRegister ? Nap(e.usValue) : S8(e.usRegister, e.usValue));
    return j;
  }
  // The rows of `table` the camera hears: the known ones, as above.
  static Journal known_heard(std::span<const Ktr::Register_Entry> table) {
    Journal j;
    for (const Ktr::Register_Entry& e : table)
      if (e.bKnown) j.push_back(e.usRegister == Ktr::kSleepRegister ? Nap(e.usValue) : S8(e.usRegister, e.usValue));
    return j;
  }

  // A capture of `camera` (`single`: one exposure) run until `done` holds, then stopped; its log.
  template <typename F>
  std::string capture_until(CCameraBase& camera, F&& done, bool single = false) {
    Dbg_Capture capture;
    EXPECT_TRUE(camera.StartCapture(single));
    EXPECT_TRUE(eventually(done));
    camera.StopCapture();
    return capture.take();
  }

  // What the camera heard during `step`; what it logged meanwhile in `step_log`.
  template <typename Step>
  Journal heard_logged(Step&& step, std::string& step_log) {
    Dbg_Capture capture;
    Journal j = heard(step);
    step_log = capture.take();
    return j;
  }

  // A video of `camera` until GetImage has delivered two frames into `image`, then stopped; its log.
  std::string capture_two_images(CCameraBase& camera, std::vector<uint8_t>& image) {
    int got = 0;
    std::string log = capture_until(camera, [&] {
      if (camera.GetImage(image.data(), static_cast<int>(image.size()), 100)) ++got;
      return got >= 2;
    });
    EXPECT_GE(got, 2) << log;
    return log;
  }

  static constexpr int kW = 64, kH = 48;

  // `product`'s camera as `Model` in a raw kW x kH window of `type`, streamed every `interval_ms`.
  template <typename Model>
  Model& small(uint16_t product, int type = 0, unsigned int interval_ms = 10) {
    plug(product).frame_interval_ms = interval_ms;
    Model& camera = make<Model>(product);
    camera.bRawOutput = true;
    EXPECT_TRUE(camera.SetResolution(kW, kH, 1, type));
    return camera;
  }

  // A single exposure of `exposure` us run to its end; what the camera heard meanwhile, the
  // log in `log`.
  Journal snap(CCameraBase& camera, int64_t exposure) {
    EXPECT_TRUE(camera.SetExp(exposure, false));
    const uint64_t mark = journal_mark();
    Dbg_Capture capture;
    EXPECT_TRUE(camera.StartCapture(true));
    EXPECT_TRUE(eventually([&] { return !camera.IsCapturing(); }));
    log = capture.take();
    return since(mark);
  }

  // Video until the camera has begun `frames` frames; the log in `log`.
  void video(CCameraBase& camera, int frames) {
    log = capture_until(camera, [&] { return device->frames_begun.load() >= frames; });
  }

  std::string log;  // what the last snap or video logged

  struct Range {
    int kind;
    int64_t min, max, default_value;
  };
  static void expect_ranges(CCameraBase& camera, std::initializer_list<Range> ranges) {
    for (const Range& r : ranges) {
      KTCControlCaps caps{};
      ASSERT_TRUE(camera.GetControlCapsByID(r.kind, &caps)) << r.kind;
      EXPECT_EQ(caps.Min, r.min) << r.kind;
      EXPECT_EQ(caps.Max, r.max) << r.kind;
      EXPECT_EQ(caps.Default, r.default_value) << r.kind;
    }
  }

  // `camera` with the sensor's bin on in a 64 x 48 bin-4 window: each frame is read from the
  // device at twice the size (the sensor's 2 x 2 bin) and halved in software.
  template <typename Camera>
  void expect_bin4_read_at_twice_the_size(Camera& camera) {
    ASSERT_TRUE(camera.SetHardwareBin(true));
    ASSERT_TRUE(camera.SetResolution(64, 48, 4, 0));
    EXPECT_EQ(camera.CalcFrameSize(), 128 * 96);
    ASSERT_TRUE(camera.StartCapture(false));
    std::vector<uint8_t> image(64 * 48);
    EXPECT_TRUE(camera.GetImage(image.data(), static_cast<int>(image.size()), 2000));
    camera.StopCapture();
    EXPECT_EQ(device->frame_bytes, 128 * 96);
  }

  // The first write from `from` on to FPGA register 11 with bit `bit` as `set`; j.size() if none.
  static size_t register_11_write(const Journal& j, int bit, bool set, size_t from = 0) {
    for (size_t k = from; k < j.size(); ++k)
      if (j[k].kind == Journal_Entry::Kind::fpga && j[k].address == 11 && ((j[k].value >> bit) & 1) == (set ? 1 : 0))
        return k;
    return j.size();
  }
};
