#pragma once
// What the tests of models 10 to 25 share: a fixture whose waits pass on a test clock, the
// check of a model's factory values through its handle, and one frame through a model's
// GrabFrame.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Zelcam_Test_Support.h"

using Pairs = std::vector<std::pair<uint16_t, uint16_t>>;

// A model's values as its factory sets them, seen through the handle and the control layer.
struct Factory_Row {
  int model;
  uint16_t product, usb2_product;
  uint64_t flags;  // of the USB 3 row
  uint32_t colour, buffer;
  std::vector<std::pair<uint32_t, uint32_t>> resolutions;
  float pitch;
  unsigned expo[3];
  unsigned short gain[3];
  uint16_t speed, black, fan_max;
  uint16_t ready;          // the FPGA's ready word
  std::vector<int> rates;  // GetResolutionRate by resolution index
  int cooler_constant;
  uint32_t transfer;
  int32_t timeout;       // ms
  uint32_t frame_bytes;  // a full 8-bit frame as read, trailer included
  uint32_t trailer;      // as the frame record notes it
};

class Zelcam_Sony_Models : public Zelcam_Camera_Test {
 protected:
  // A camera of a model opened with its device; requests and waits cleared.
  Open_Camera ready(uint16_t product, uint8_t address = 5);
  // The values of `row` on both of its model-table rows.
  void check_factory(const Factory_Row& row, uint8_t& address);
  Test_Clock clock;
};

// One frame through the model's GrabFrame into `buffer`, ended after 20 s when none comes (the
// test clock never lets a read's own time-out pass).
int grab(zel::PLHlperBase& layer, zel::Frame_Record& frame, std::vector<uint8_t>& buffer,
         uint32_t w, uint32_t h, const zel::Roi* roi = nullptr);

// The pairs of `pairs` whose register is `reg`, as their values.
std::vector<uint16_t> values_of(const Pairs& pairs, uint16_t reg);
// Whether `part` appears in `all` in order, one after the other.
bool contains_run(const Pairs& all, const Pairs& part);
