#pragma once
// What the sensor bases of the always-streaming 1920 x 1200 cameras share: the sensor timing
// of an exposure (line length, frame length and shutter line, with the frame length pinned at
// the sensor's 20-bit counter and the line stretched beyond it), the long-frame command the
// FPGA takes, the single frame taken out of the running stream, and the operations alike on
// both.

#include <array>
#include <cstdint>
#include <cstring>

#include "sdk/hvxccd/src/HVX5IIIBASE.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

// The sensor's limits on its timing.
struct Stream_Timing_Limits {
  uint32_t shs_floor = 0;      // the shortest shutter line
  bool floor_is_short = false; // a shutter line at the floor itself does not fit the frame
  uint32_t hmax_min = 0;       // the shortest line once the frame length is pinned
  uint32_t shs_max = 0xFFFF;   // the longest shutter line the sensor takes
  uint32_t shutter_offset = 0; // lines the shutter of the window's frame lies below its end
  bool pin = true;             // a frame past the 20-bit counter is pinned and the line stretched
};

struct Stream_Timing {
  uint32_t hmax = 0, vmax = 0, shs = 0;
  bool followed = false; // the frame length follows the exposure (the shutter left its range)
  bool raised = false;   // the frame length was raised to the window's shortest
  bool pinned = false;   // the frame length was pinned at the counter's end, the line stretched
};

constexpr uint32_t kStreamFrameLengthEnd = 0xFFFFF;

// The timing of an exposure of `microseconds` at pixel clock `pllratio` (us) and line length
// `hmax`, in a window whose shortest frame is `vmax_ref` lines. Without `pin` the frame length
// follows the exposure to 32 bits.
Stream_Timing stream_timing(double microseconds, double pllratio, uint32_t hmax, uint32_t vmax_ref,
                            const Stream_Timing_Limits& limits);

// The 8 bytes of request 0xF0: vmax - 1024 and 4096, each as its bits 8-15, 0-7, 24-31, 16-23.
std::array<uint8_t, 8> long_frame_command(uint32_t vmax);

// The readout depth told to the camera (request 0xD1): 0 for 8 bits, 1 for more. A failed
// request is only logged, under `unit`.
void send_output_depth(HVXCAM& camera, hvxccd_handle* handle, bool deep, const char* unit);

// The single frame of a streaming camera, one frame out of the running stream: (re)starts the
// stream when none runs (`flagquit` raised), puts the sensor to sleep and wakes it so that the
// next frame starts afresh, and answers 0x2001 (the frame is read at once). `unit` names the
// class in the log.
uint32_t begin_stream_single_frame(HVX5IIIBASE& camera, hvxccd_handle* handle, const char* unit);

// The operations both streaming sensor bases share, over the family base each derives from.
// `unit` names the sensor base in the log.
template <typename Family>
class Streaming_Sensor : public Family {
 public:
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override {
    return begin_stream_single_frame(*this, handle, unit_);
  }
  // Only raise the stop request: the stream keeps running.
  uint32_t CancelExposing(hvxccd_handle*) override {
    hvxccd_log(4, "HVXCCD|%s|CancelExposing|CancelExposing", unit_);
    this->flagquit = 1;
    return 0;
  }
  uint32_t CancelExposingAndReadout(hvxccd_handle*) override {
    hvxccd_log(4, "HVXCCD|%s|CancelExposingAndReadout|CancelExposing", unit_);
    this->flagquit = 1;
    return 0;
  }
  uint32_t SetFocusSetting(hvxccd_handle*, uint32_t x, uint32_t y) override {
    hvxccd_log(4, "HVXCCD|%s|SetFocusSetting|SetFocusSetting focusCenterX=%d focusCenterY=%d", unit_, x, y);
    this->setFocusReadout();
    return 0;
  }
  uint32_t SetStreamMode(hvxccd_handle*, uint8_t mode) override {
    this->streammode = mode;
    return 0;
  }
  // Raw register writes of the camera's tools: an FPGA register on channel 0 (request 0xB9)
  // or 1 (0xBD), -1 for another channel; a sensor register (request 0xB8, the address's high
  // byte as value), answering the transfer's result.
  uint32_t SetWriteFPGA(hvxccd_handle* handle, uint8_t channel, uint8_t reg, uint8_t value) override {
    if (channel == 0)
      this->WriteTitanFPGA(handle, reg, value);
    else if (channel == 1)
      this->writeFPGARegisterBD(handle, reg, value);
    else
      return 0xFFFFFFFF;
    return 0;
  }
  uint32_t SetWriteCMOS(hvxccd_handle* handle, uint8_t, uint16_t reg, uint16_t value) override {
    const uint8_t byte = static_cast<uint8_t>(value);
    return static_cast<uint32_t>(this->vendTXD_Ex(handle, 0xB8, static_cast<uint16_t>(reg >> 8), reg, &byte, 1));
  }

 protected:
  explicit Streaming_Sensor(const char* unit) : unit_(unit) {}
  const char* unit() const { return unit_; }
  // The readout depth told to the camera: 8 bits, or 12.
  void sendOutputDepth(hvxccd_handle* handle, bool twelve) { send_output_depth(*this, handle, twelve, unit_); }
  // The FPGA version of the sensor bases that answer it: registers 200-203 for FPGA 0, -1
  // with the four bytes zeroed for another.
  uint32_t readFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) {
    if (!buffer) return 0xFFFFFFFF;
    if (fpga != 0) {
      std::memset(buffer, 0, 4);
      return 0xFFFFFFFF;
    }
    for (uint8_t i = 0; i < 4; ++i) buffer[i] = this->readTitanFPGA(handle, static_cast<uint8_t>(200 + i));
    return 0;
  }

 private:
  const char* unit_;
};
