#pragma once
// What the HVX5III163 and HVX5III183 sensor bases keep of their long-frame sequencer: the
// FPGA's wait word (41-44) and the lines in which the amplifier is off during long frames,
// each with the copy last sent, so that an update sends only what changed.

#include <cstdint>

#include "sdk/hvxccd/src/HVX5IIIBASE.h"

struct Long_Frame_Shadows {
  explicit Long_Frame_Shadows(uint32_t word) : fpga41word(word) {}

  // Every copy back to "not sent", the wait word at `word`, the window from line 7000 to
  // vmax - 10 (0 while no frame length is known: no wrapped count) and off.
  void resetLongFrame(uint32_t word, uint32_t vmax);
  // Sends what changed: the wait word, the window (16/17/14/15, 12/13/9/10), its switch (8).
  void sendLongFrameChanges(HVX5IIIBASE& camera, hvxccd_handle* handle);

  uint32_t fpga41word, lastfpga41word = 0xFFFFFFFF;  // FPGA 41-44
  uint32_t ampoffstart = 7000, ampoffend = 0, lastampoffstart = 0, lastampoffend = 0;
  uint8_t ampoffon = 0, lastampoffon = 255;  // FPGA 8
};
