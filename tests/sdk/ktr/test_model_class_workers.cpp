// GetImage and the capture worker of the DOD294 colour, D492, DAD485 and DAR334 models over the
// simulated stream on the virtual clock: the D492's marker words mended from one row further in
// and its grey RGB24, the receive logs, the FPGA bits at each long-exposure pass, the sensor's
// long-exposure hold around the host's wait, the DAD485's shorter sleep, and the captures that a
// readout or buffer change restarts.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/CImgProc.h"
#include "sdk/ktr/models/CCameraD492.h"
#include "sdk/ktr/models/CCameraS294.h"
#include "sdk/ktr/models/CCameraS334.h"
#include "sdk/ktr/models/CCameraS485.h"
#include "support/Log_Capture.h"

namespace {

using Sim::SimKtrCamera;
using Bytes = std::vector<uint8_t>;
using Injection = SimKtrCamera::Frame_Injection;

class Ktr_Model_Class_Worker_Test : public Ktr_Model_Family_Test {
 protected:
  // The values written to FPGA register 0 in `j`.
  static std::vector<int> register0_writes(const Journal& j) {
    std::vector<int> values;
    for (const Journal_Entry& e : j)
      if (e.kind == Journal_Entry::Kind::fpga && e.address == 0) values.push_back(e.value);
    return values;
  }
  // Bits 6 and 7 of the last two of those before the exposure's trigger.
  static std::vector<int> pass_bits(const Journal& j) {
    const size_t trigger = find_run(j, {FRead(11), F(11, 0x01)});
    if (trigger == std::string::npos) return {};
    std::vector<int> values = register0_writes(Journal(j.begin(), j.begin() + static_cast<std::ptrdiff_t>(trigger)));
    if (values.size() > 2) values.erase(values.begin(), values.end() - 2);
    for (int& v : values) v &= 0xC0;
    return values;
  }

  static int naps_of(const Journal& j, int ms) {
    const Journal naps = only(j, Journal_Entry::Kind::sleep);
    return static_cast<int>(std::count(naps.begin(), naps.end(), Nap(ms)));
  }

  // While it lives, the exposure `camera` starts next is held: the camera leaves its frame
  // out, and no camera time passes while the worker waits for that frame, until the capture
  // is told to stop. Then the wait runs out, the left-out frame is over and the frames after
  // it come as usual. It ends with the capture stopped and the bus on the rig's clock again.
  class Held_Exposure {
   public:
    Held_Exposure(Ktr_Model_Class_Worker_Test& rig, CCameraBase& camera) : rig_(rig), camera_(camera) {
      rig.device->frame_script.push_back({Injection::Kind::empty});
      rig.bus.wait_ms = [this](unsigned int ms) { wait(ms); };
    }
    ~Held_Exposure() {
      camera_.StopCapture();  // no worker waits on the bus any more
      rig_.clock.drive(rig_.bus);
    }
    Held_Exposure(const Held_Exposure&) = delete;
    Held_Exposure& operator=(const Held_Exposure&) = delete;
    // The worker waits for the held frame.
    bool waiting() const { return waiting_.load(); }

   private:
    void wait(unsigned int ms) {
      if (holding_.load()) {
        if (camera_.thrWorking.RunFlag()) {
          waiting_ = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          return;
        }
        if (waiting_.load()) holding_ = false;  // told to stop: the exposure is over
      }
      rig_.clock.advance(ms);
    }

    Ktr_Model_Class_Worker_Test& rig_;
    CCameraBase& camera_;
    std::atomic<bool> holding_{true}, waiting_{false};
  };
};

TEST_F(Ktr_Model_Class_Worker_Test, TheD492MendsItsMarkersFromOneRowOnAndDeliversGreyAsSuch) {
  struct Case {
    int type, bytes_per_pixel;
  };
  for (const Case& c : {Case{0, 1}, Case{4, 2}, Case{1, 3}}) {
    SCOPED_TRACE(c.type);
    CCameraD492MM& camera = small<CCameraD492MM>(0x294A, c.type);
    ASSERT_TRUE(camera.StartCapture(false));
    Bytes out(static_cast<size_t>(kW * kH * c.bytes_per_pixel));
    ASSERT_TRUE(camera.GetImage(out.data(), static_cast<int>(out.size()), 5000));
    camera.StopCapture();
    const int raw = kW * kH * (c.type == 4 ? 2 : 1);
    if (c.type != 1) {
      const int counter = SimKtrCamera::counter_of(out.data());
      // One row on (mended_frame goes two of the rows it is given).
      EXPECT_EQ(out, SimKtrCamera::mended_frame(static_cast<uint16_t>(counter), raw, kW * c.bytes_per_pixel / 2));
      continue;
    }
    // RGB24: every grey byte three times.
    Bytes grey(static_cast<size_t>(raw));
    for (size_t p = 0; p < grey.size(); ++p) {
      ASSERT_EQ(out[3 * p], out[3 * p + 1]) << p;
      ASSERT_EQ(out[3 * p], out[3 * p + 2]) << p;
      grey[p] = out[3 * p];
    }
    const int counter = SimKtrCamera::counter_of(grey.data());
    EXPECT_EQ(grey, SimKtrCamera::mended_frame(static_cast<uint16_t>(counter), raw, kW / 2));
  }
}

TEST_F(Ktr_Model_Class_Worker_Test, EachBinIsLeftToTheSoftwareBinAsTheReadoutDeliversIt) {
  struct Case {
    const char* name;
    uint16_t product;
    int bin;
    bool hardware_bin;
    int delivered;  // rows and columns per output row and column
    bool by_colour;
    int marker_rows;
  };
  const Case cases[] = {
      {"D492, 2 x 2 readout at bin 2", 0x294A, 2, true, 1, false, 1},
      {"D492, 2 x 2 readout at bin 4", 0x294A, 4, true, 2, false, 1},
      {"D492, full readout at bin 3", 0x294A, 3, false, 3, false, 1},
      {"DAD485, 2 x 2 readout at bin 2", 0x485B, 2, true, 1, true, 2},
      {"DAD485, 2 x 2 readout at bin 4", 0x485B, 4, true, 2, true, 2},
      {"DAD485, bin 3 with the flag on", 0x485B, 3, true, 3, true, 2},
      {"DAR334, bin 4 without the flag", 0x334B, 4, false, 4, true, 2},
      // The flag may come from the settings; this camera has no hardware bin.
      {"DOD294MC, bin 4 with the flag on", 0x294B, 4, true, 4, true, 2},
  };
  // A window the DAD485's 2 x 2 readout takes at bins 2 and 4 (columns of 24 unbinned).
  constexpr int kBW = 48, kBH = 48;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plug(c.product).frame_interval_ms = 10;
    CCameraBase* camera = nullptr;
    switch (c.product) {
      case 0x294A: camera = &make<CCameraD492MM>(c.product); break;
      case 0x485B: camera = &make<CCameraS485MC>(c.product); break;
      case 0x334B: camera = &make<CCameraS334MC>(c.product); break;
      default: camera = &make<CCameraS294MC>(c.product); break;
    }
    camera->bRawOutput = true;
    // As stored settings may leave it; the bin change from 1 picks the readout (the D492's by
    // the bin alone).
    camera->bHardwareBin = c.hardware_bin;
    ASSERT_TRUE(camera->SetResolution(kBW, kBH, c.bin, 0));
    ASSERT_EQ(camera->bHardwareBin, c.hardware_bin);
    const int W = kBW * c.delivered, H = kBH * c.delivered;
    // A frame as received, its markers mended, then binned by what the readout left.
    const auto expected = [&](uint16_t counter) {
      Bytes f = SimKtrCamera::mended_frame(counter, W * H, W * c.marker_rows / 2);
      CImgProc steps;
      if (c.delivered > 1 && c.by_colour) steps.SoftBinColor(f.data(), nullptr, kBW, kBH, c.delivered, false);
      if (c.delivered > 1 && !c.by_colour) steps.SoftBin(f.data(), nullptr, kBW, kBH, c.delivered, false);
      f.resize(static_cast<size_t>(kBW * kBH));
      return f;
    };
    const uint16_t first = device->frame_counter;
    ASSERT_TRUE(camera->StartCapture(false));
    Bytes out(static_cast<size_t>(kBW * kBH));
    ASSERT_TRUE(camera->GetImage(out.data(), static_cast<int>(out.size()), 5000));
    camera->StopCapture();
    bool found = false;
    for (uint16_t k = first; k != device->frame_counter && !found; ++k) found = out == expected(k);
    EXPECT_TRUE(found);
    if (!found) {
      EXPECT_EQ(out, expected(first));
    }
  }
}

TEST_F(Ktr_Model_Class_Worker_Test, ShortReceivesAreLoggedWithTheLengthsWantedAndGot) {
  for (const uint16_t product : {0x294A, 0x294B}) {
    SCOPED_TRACE(product);
    CCameraBase& camera = product == 0x294A ? static_cast<CCameraBase&>(small<CCameraD492MM>(product))
                                            : small<CCameraS294MC>(product);
    device->frame_script.push_back({Injection::Kind::short_by, 100, 0});
    video(camera, 3);
    const int wanted = kW * kH;
    EXPECT_NE(log.find("[WorkingFunc]: failed to xfer, the length wanted is :" + std::to_string(wanted) +
                       ", the length got is :" + std::to_string(wanted - 100) + "\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(count_of(log, "failed to xfer"), 1u) << log;
    EXPECT_EQ(log.find("data length wanted: " + std::to_string(wanted)) != std::string::npos, product == 0x294A)
        << log;
  }
}

TEST_F(Ktr_Model_Class_Worker_Test, TheDod294FamiliesHoldTheSensorAroundTheHostsWait) {
  struct Case {
    uint16_t product;
    std::vector<int> pass_bits;  // register 0 after each write of a pass
    Journal before, after;
    int poll_ms, polls, pulse_after;
  };
  const Case cases[] = {
      {0x294A, {0x40, 0xC0}, {Nap(100), S8(0x3111, 1), Nap(50), FRead(25), F(25, 0x01)},
       {FRead(25), F(25, 0x00), Nap(200), S8(0x3111, 0), Nap(50)}, 10, 466, 80},
      {0x294B, {0x80, 0xC0}, {Nap(50), Nap(50), S8(0x3111, 1), Nap(50), FRead(25), F(25, 0x01)},
       {FRead(25), F(25, 0x00), Nap(200), S8(0x3111, 0), Nap(50)}, 100, 51, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    CCameraBase& camera = c.product == 0x294A ? static_cast<CCameraBase&>(small<CCameraD492MM>(c.product))
                                              : small<CCameraS294MC>(c.product);
    // Entering the mode leaves the FPGA bits to the worker.
    EXPECT_TRUE(register0_writes(heard([&] { camera.SetExp(5000000, false); })).empty());
    const Journal j = snap(camera, 5000000);
    EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_SUCCESS) << log;
    EXPECT_EQ(pass_bits(j), c.pass_bits);
    const size_t begin = find_run(j, c.before);
    ASSERT_NE(begin, std::string::npos) << testing::PrintToString(j);
    const size_t end = find_run(j, c.after, begin);
    ASSERT_NE(end, std::string::npos) << testing::PrintToString(j);
    const Journal wait(j.begin() + static_cast<std::ptrdiff_t>(begin), j.begin() + static_cast<std::ptrdiff_t>(end));
    EXPECT_EQ(naps_of(wait, c.poll_ms), c.polls);
    // Register 11 bit 4 goes on once, after the polls that say so, and off after the wait.
    const size_t pulse = find_run(wait, {FRead(11), F(11, 0x11)});
    ASSERT_NE(pulse, std::string::npos);
    EXPECT_EQ(naps_of(Journal(wait.begin(), wait.begin() + static_cast<std::ptrdiff_t>(pulse)), c.poll_ms),
              c.pulse_after);
    EXPECT_NE(find_run(j, {FRead(11), F(11, 0x01), FRead(11), F(11, 0x00)}, end), std::string::npos);
    const std::string begin_line = c.product == 0x294A ? "Begin long exp 5000ms\n" : "Begin long exp 5000\n";
    EXPECT_NE(log.find("[WorkingFunc]: " + begin_line), std::string::npos) << log;
  }
}

TEST_F(Ktr_Model_Class_Worker_Test, TheDad485SleepsItsShortLongExposuresLess) {
  CCameraS485MC& dad = small<CCameraS485MC>(0x485B);
  // Entering the mode sets the FPGA bits at once.
  EXPECT_EQ(register0_writes(heard([&] { dad.SetExp(1000500, false); })).size(), 2u);
  Journal j = snap(dad, 1000500);
  EXPECT_EQ(dad.iExpStatus.load(), KTC_EXP_SUCCESS) << log;
  EXPECT_NE(find_run(j, {Nap(25), FRead(11), F(11, 0x01), Nap(775)}), std::string::npos) << testing::PrintToString(j);

  CCameraS334MC& dar = small<CCameraS334MC>(0x334B);
  EXPECT_TRUE(register0_writes(heard([&] { dar.SetExp(1000500, false); })).empty());
  j = snap(dar, 1000500);
  EXPECT_EQ(dar.iExpStatus.load(), KTC_EXP_SUCCESS) << log;
  EXPECT_NE(find_run(j, {Nap(25), FRead(11), F(11, 0x01), Nap(800)}), std::string::npos) << testing::PrintToString(j);
  // Bits 6 and 7 go on before the exposure starts.
  EXPECT_EQ(pass_bits(j), (std::vector<int>{0x40, 0xC0}));
}

TEST_F(Ktr_Model_Class_Worker_Test, AReadoutOrBufferChangeRestartsARunningCaptureAsVideo) {
  struct Case {
    const char* name;
    uint16_t product;
  };
  for (const Case& c : {Case{"D492 hardware bin at bin 2", 0x294A}, Case{"DAD485 high speed", 0x485B},
                        Case{"DAR334 Pro buffer", 0x334F}, Case{"DOD294MC Pro buffer", 0x294F}}) {
    SCOPED_TRACE(c.name);
    plug(c.product).frame_interval_ms = 10;
    CCameraBase* camera = nullptr;
    switch (c.product) {
      case 0x294A: camera = &make<CCameraD492MM>(c.product); break;
      case 0x485B: camera = &make<CCameraS485MC>(c.product); break;
      case 0x334F: camera = &make<CCameraS334MC_Pro>(c.product); break;
      default: camera = &make<CCameraS294MC_Pro>(c.product); break;
    }
    camera->bRawOutput = true;
    ASSERT_TRUE(camera->SetResolution(kW, kH, c.product == 0x294A ? 2 : 1, 0));
    Dbg_Capture capture;
    {
      // The single exposure is still running when the change comes.
      Held_Exposure held(*this, *camera);
      ASSERT_TRUE(camera->StartCapture(true));
      ASSERT_TRUE(eventually([&] { return held.waiting(); }));
      {
        std::scoped_lock lock(camera->csCamera);  // as the API calls it
        switch (c.product) {
          case 0x294A:
            camera->bHardwareBin = false;  // as stored settings may load it: the call switches the readout
            ASSERT_TRUE(camera->SetHardwareBin(true));
            break;
          case 0x485B: ASSERT_TRUE(camera->SetHighSpeedMode(true)); break;
          default: ASSERT_TRUE(camera->EnableDDRBuffer(false)); break;
        }
      }
      EXPECT_TRUE(camera->IsCapturing());
      EXPECT_FALSE(camera->bSnapMode);
      const int begun = device->frames_begun.load();
      ASSERT_TRUE(eventually([&] { return device->frames_begun.load() >= begun + 2; }));
      camera->StopCapture();
    }
    log = capture.take();
    EXPECT_EQ(count_of(log, "[WorkingFunc]: working thread begin!\n"), 2u) << log;
  }
}

}  // namespace
