#pragma once
// A V4L2 processor wired to simulated device nodes, a typical webcam to put on them, helpers
// that bring the processor to streaming, and a capture of the log lines written meanwhile.

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <memory>
#include <string>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "camera/v4l2/v4l2_Processor.h"
#include "support/Log_Capture.h"
#include "support/Thrown_Text.h"
#include "sim/Sim_V4L2_Camera.h"

namespace v4l2_test {

// A webcam offering YUYV, MJPEG, GREY and Y16 at 8 x 4 and 16 x 8, with the usual controls.
inline Sim::Sim_V4L2_Node& add_webcam(Sim::Sim_V4L2_Camera& bus, int number) {
  Sim::Sim_V4L2_Node& node = bus.add_node(number);
  node.card = "Sim Cam: Sim Cam";
  const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{8, 4}, {16, 8}};
  const std::vector<std::pair<uint32_t, uint32_t>> intervals = {{1, 30}, {1, 15}};
  node.formats = {
      {Sim::fourcc("YUYV"), "YUYV 4:2:2", false, Sim::Range_Kind::discrete, sizes, {},
       Sim::Range_Kind::discrete, intervals, {}},
      {Sim::fourcc("MJPG"), "Motion-JPEG", true, Sim::Range_Kind::discrete, sizes, {},
       Sim::Range_Kind::discrete, intervals, {}},
      {Sim::fourcc("GREY"), "8-bit Greyscale", false, Sim::Range_Kind::discrete, sizes, {},
       Sim::Range_Kind::discrete, intervals, {}},
      {Sim::fourcc("Y16 "), "16-bit Greyscale", false, Sim::Range_Kind::discrete, sizes, {},
       Sim::Range_Kind::discrete, intervals, {}},
  };
  node.controls[V4L2_CID_BRIGHTNESS] = {0, 255, 1, 128, 128};
  node.controls[V4L2_CID_CONTRAST] = {0, 255, 1, 32, 32};
  node.controls[V4L2_CID_GAIN] = {0, 100, 1, 0, 0};
  node.controls[V4L2_CID_EXPOSURE_AUTO] = {0, 3, 1, 3, 3};
  node.controls[V4L2_CID_EXPOSURE_ABSOLUTE] = {1, 10000, 1, 156, 156};
  node.controls[Orvix::v4l2_alt_autogain] = {0, 1, 1, 1, 1};  // no V4L2_CID_AUTOGAIN
  return node;
}

// Format indexes of add_webcam.
enum Webcam_Format { webcam_yuyv = 0, webcam_mjpeg = 1, webcam_grey = 2, webcam_y16 = 3 };

struct Rig {
  Sim::Sim_V4L2_Camera bus;
  Capture_State state;
  std::unique_ptr<Orvix::v4l2_Processor> processor;

  Orvix::v4l2_Processor& make() {
    processor = std::make_unique<Orvix::v4l2_Processor>(bus.device());
    processor->set_capture_state(&state);
    return *processor;
  }

  // Scan, open device `index`, check it and list its formats.
  Orvix::v4l2_Processor& open(int index = 0) {
    Orvix::v4l2_Processor& p = processor ? *processor : make();
    p.count_cameras();
    p.open_camera(index);
    p.query_capabilities();
    p.build_format_list();
    return p;
  }

  // Select a format and size and apply them to the device, as the main window does.
  Orvix::v4l2_Processor& configure(int format, uint16_t width, uint16_t height) {
    Orvix::v4l2_Processor& p = *processor;
    p.select_pixel_format(format);
    p.build_resolution_list();
    p.set_frame_size(width, height, 1);
    p.max_frame_rate();
    bool capture_card = false;
    p.apply_capture_format(capture_card);
    return p;
  }

  Orvix::v4l2_Processor& stream(int format, uint16_t width, uint16_t height) {
    if (!processor) open();
    Orvix::v4l2_Processor& p = configure(format, width, height);
    bool single_buffer = false;
    std::string alert;
    p.allocate_stream_buffers(single_buffer, alert);
    p.start_streaming();
    return p;
  }
};

}  // namespace v4l2_test
