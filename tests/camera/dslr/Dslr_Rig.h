#pragma once
// A DSLR processor driving simulated cameras through the real libgphoto2, the events it posts,
// and the camera files the tests hand out: small DNG files written with libtiff (LibRaw reads
// them like a camera's raw file) and JPEG files from TurboJPEG.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Capture_State.h"
#include "camera/dslr/dslr_Processor.h"
#include "camera/vendor/Processor_Events.h"
#include "sim/gphoto/Sim_Gphoto.h"
#include "support/Log_Capture.h"
#include "support/Thrown_Text.h"

namespace dslr_test {

inline constexpr const char* power_cycle =
    "\n\nYou may need to close the software and power cycle your camera.";
inline constexpr const char* battery_note =
    "\n\nThe battery change is below 20%, this could be the reason for this error message.";

// What reaches the main window, from any thread.
using vendor_test::Event_Recorder;

// The processor with its protected parts reachable: the list of detected names (to stand in
// for a driver that reports a generic name) and the live-view hold of a waiting write.
class Test_Dslr_Processor : public Orvix::dslr_Processor {
 public:
  using dslr_Processor::camera_list;
  using dslr_Processor::live_view_hold;
};

// ---- Camera files ----

// CFA codes of a DNG: 0 red, 1 green, 2 blue, for the 2 x 2 cell row by row.
using Cfa = std::array<uint8_t, 4>;
inline constexpr Cfa rggb{0, 1, 1, 2};

// The sample of photosite (x, y) in the test DNGs.
inline uint16_t dng_sample(int x, int y) {
  return static_cast<uint16_t>(1000 + 97 * y + 13 * x + ((x ^ y) & 7) * 311);
}

// A DNG of width x height 16-bit photosites behind the colour filter `cfa`, samples from
// `sample`; `flat` gives every photosite the value 20000.
std::string make_dng(int width, int height, const Cfa& cfa = rggb, bool flat = false);
// A JPEG of width x height whose pixel (x, y) is red x, green y, blue 255 - x (mod 256), at
// full chroma resolution.
std::string make_jpeg(int width, int height);
// The pixel (x, y) make_jpeg drew.
inline std::array<uint8_t, 3> jpeg_pixel(int x, int y) {
  return {static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(255 - x)};
}

struct Rig {
  Sim::Sim_Gphoto sim;
  Capture_State state;
  Event_Recorder events;
  std::unique_ptr<Test_Dslr_Processor> processor;

  // Raw files come through as the camera's photosite samples unless a test asks for LibRaw's
  // processing, so that frames can be compared with the file.
  Rig() { state.dslr_processing = false; }

  Test_Dslr_Processor& make() {
    processor = std::make_unique<Test_Dslr_Processor>();
    processor->set_capture_state(&state);
    processor->set_event_target(&events);
    processor->set_camera_kind(Orvix::kind_dslr);
    return *processor;
  }

  // A typical camera, changed by `edit`, handing out `images` in turn.
  int add(const std::function<void(Sim::Gphoto_Camera&)>& edit = {},
          std::vector<Sim::Gphoto_Image> images = {}) {
    Sim::Gphoto_Camera camera = Sim::Sim_Gphoto::typical_camera();
    camera.images = std::move(images);
    if (edit) edit(camera);
    return sim.add_camera(std::move(camera));
  }

  // Detects, opens camera `index` and selects format `format` (0 "Camera RAW", 1 "JPEG").
  Test_Dslr_Processor& open(int index = 0, int format = 0) {
    auto& p = make();
    EXPECT_GT(p.init_gphoto(), index);
    p.open_camera(index);
    p.build_format_list();
    p.build_resolution_list();
    p.select_pixel_format(format);
    return p;
  }
};

}  // namespace dslr_test
