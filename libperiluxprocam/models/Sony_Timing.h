#pragma once
// The arithmetic of the Sony-bus models (10 to 25) as pure functions: line lengths by speed,
// readout mode, sample width and USB row; exposure lines, shutter line and frame length; gain
// codes; the USB packet layout of a line; and the lines a long exposure drops. The sensor
// classes write what these give.
//
// Sensors by their full frame: 3040 (models 10 to 13), 1280 (14), 1080 (17 to 19; 17 and 18
// share 19's timing), 720 (15, 16), 1600 (20, 21), 4640 (22 to 25, first pair 22 and 24,
// revised pair 23 and 25).

#include <cstdint>

namespace zel {

// An exposure as the sensor takes it: its length in lines, the line of the frame at which it
// starts (so that frame - shutter lines are exposed) and the frame length in lines.
struct Shutter_Frame {
  uint32_t lines;
  uint32_t shutter;
  uint32_t frame;
  friend bool operator==(const Shutter_Frame&, const Shutter_Frame&) = default;
};

// ---- Line lengths (values of the line-length register). ----
// `mode`: 0 full frame, 1 binned (4640: 1 and 2 binned; above 2 as 2).
uint32_t LineLength3040(uint16_t speed, uint8_t mode, bool wide, bool usb2);
// `variant`: the binning variant of the binned mode.
uint32_t LineLength1280(uint16_t speed, uint8_t mode, bool variant, bool wide, bool usb2);
uint32_t LineLength1080(uint16_t speed, bool wide, bool usb2);
uint32_t LineLength720(uint16_t speed, bool wide, bool usb2);
uint32_t LineLength1600(uint16_t speed, bool wide, bool usb2);
uint32_t LineLength4640(uint16_t speed, uint8_t mode, bool wide, bool usb2);
// The short line a long exposure's dummy frame runs at.
uint32_t ShortLine4640(uint8_t mode, bool wide);

// ---- Exposures of `us` microseconds at line length `line`. ----
// 27 MHz line clock, rounded (3040 and 1280 sensors), in a frame of `frame` lines.
Shutter_Frame Exposure27(uint32_t us, uint32_t line, uint32_t frame);
// 36.923 MHz, truncated, in a window of `height` lines.
Shutter_Frame Exposure1080(uint32_t us, uint32_t line, uint32_t height);
// 72 MHz, rounded, in a window of `height` lines.
Shutter_Frame Exposure720(uint32_t us, uint32_t line, uint32_t height);
// 20 MHz, rounded, less 5 us, in a window of `height` lines.
Shutter_Frame Exposure1600(uint32_t us, uint32_t line, uint32_t height);
// The camera's own exposure counter of the 1600 sensor: 20 MHz ticks less 100, saturated
// at 32 bits (an hour of exposure does not fit them).
uint32_t ExposureTicks1600(uint32_t us);
// The frame length of the 4640 sensor: 3710 lines wide, else the window height and the
// pair's margin; the binned modes have their own.
uint32_t Frame4640(uint8_t mode, bool wide, uint32_t height, bool revised);
// 53.539 MHz truncated (first pair) or 54 MHz rounded (revised pair), in a frame of `frame`
// lines. The shutter is the 13-bit register value.
Shutter_Frame Exposure4640(uint32_t us, uint32_t line, uint32_t frame, bool revised);

// ---- Gain codes of `percent` (100 = unity). ----
// 0.1 dB steps with the 3040 sensor's 1.42 and 3 dB offsets.
uint16_t GainCode3040(uint16_t percent);
// 0.1 dB steps (1280, 1080 of model 19, 720, 1600 sensors).
uint16_t GainCodeTenthDb(uint16_t percent);
// 0.3 dB steps (1080 sensor of models 17 and 18).
uint16_t GainCodeThreeTenthDb(uint16_t percent);
// 0.09375 dB steps about 256, limited to 160..576. `full_wide`: resolution 0 with wide
// samples, where the first pair adds 3 dB and the revised pair takes off nothing (else 9 dB
// come off).
uint16_t GainCode4640(uint16_t percent, bool full_wide, bool revised);

// ---- The 720 sensor's temperature reading, in tenths of a degree. ----
int16_t Temperature720(uint8_t high, uint8_t low);

// ---- USB packets of a line of `bytes`: the layout word and the packets it takes. ----
struct Packet_Layout {
  uint16_t line;
  uint32_t packets;
  friend bool operator==(const Packet_Layout&, const Packet_Layout&) = default;
};
Packet_Layout PacketLayout(uint32_t bytes);

// ---- Lines a long exposure's frame of the 4640 sensor carries before its image. ----
// From the footer byte (first pair) or the FPGA's line count (revised pair); never more than
// the 20 lines the frame carries beyond its image, never fewer than none.
uint32_t LinesToDrop4640(uint8_t mode, bool wide, uint32_t count, bool revised);

}  // namespace zel
