#pragma once
// A UVC processor wired to a simulated bus, with helpers to bring it to streaming, and a
// capture of the log lines written meanwhile.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "camera/uvc/libuvc_Processor.h"
#include "support/Log_Capture.h"
#include "support/Thrown_Text.h"
#include "sim/Sim_Uvc_Camera.h"

struct Uvc_Rig {
  Sim::Sim_Uvc_Camera bus;
  Capture_State state;
  std::unique_ptr<Orvix::libuvc_Processor> processor;

  Orvix::libuvc_Processor& make() {
    processor = std::make_unique<Orvix::libuvc_Processor>(bus.library());
    processor->set_capture_state(&state);
    return *processor;
  }

  // Counts, opens camera 0 and builds its lists.
  Orvix::libuvc_Processor& open() {
    auto& p = make();
    p.count_cameras();
    p.open_camera(0);
    p.build_format_list();
    p.build_resolution_list();
    return p;
  }

  // Opens camera 0 and streams format entry `format` at width x height.
  Orvix::libuvc_Processor& stream(int format, uint16_t width, uint16_t height) {
    auto& p = open();
    p.select_pixel_format(format);
    p.set_frame_size(width, height, 1);
    bool capture_card = true;
    p.apply_capture_format(capture_card);
    EXPECT_FALSE(capture_card);
    p.start_streaming();
    return p;
  }

  // Destroys the processor and checks that it gave back all it took from the library.
  void expect_all_released() {
    processor.reset();
    EXPECT_EQ(bus.contexts_open(), 0);
    EXPECT_EQ(bus.lists_out(), 0);
    EXPECT_EQ(bus.descriptors_out(), 0);
    EXPECT_EQ(bus.total_references(), 0);
    EXPECT_TRUE(bus.misuse().empty()) << bus.misuse().front();
  }
};
