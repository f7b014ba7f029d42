#pragma once
// Repair of the sensor defects a camera lists in its calibration store, one table at a time
// over one raw frame described by its place on the sensor.

#include <cstdint>

// One axis of the frame on the sensor.
struct BrcamDefectAxis {
  int64_t origin = 0;    // first sensor column or row of the window
  uint32_t factor = 1;   // subsampling or binning factor
  bool binned = false;   // every sensor pixel belongs to an output pixel
  uint32_t output = 0;   // output columns or rows
};

struct BrcamDefectFrame {
  uint8_t* data = nullptr;  // rows of x.output samples, back to back
  BrcamDefectAxis x, y;
  bool mono = false;
  bool wide = false;    // 16-bit samples
  bool little = true;   // 16-bit samples least significant byte first
  bool green_first = false;
  bool two_field = false;  // even rows in the first half, odd rows in the second
  bool cells = false;      // subsampling keeps 2 x 2 cells
  bool horizontal_columns = false;  // column defects fill from their row only
  uint16_t mask = 0xFFFF;  // the camera's significant bits of a 16-bit sample
};

// a / b rounded towards minus infinity, for b > 0.
int64_t BrcamFloorDiv(int64_t a, int64_t b);

// Pixel list: 4-byte entries (column, row); column list: 6-byte entries (column, first row,
// last row); cluster list: an origin and offset pairs ended by 255, 255, already validated;
// all little-endian 16-bit words. A defect whose neighbours the frame does not hold stays.
void BrcamApplyPixelDefects(const BrcamDefectFrame& frame, const uint8_t* list, uint32_t length);
void BrcamApplyColumnDefects(const BrcamDefectFrame& frame, const uint8_t* list,
                             uint32_t length);
// The column list then the pixel list, with the same result, in one pass down the frame
// where the column entries allow it. Either list may be null.
void BrcamApplyColumnAndPixelDefects(const BrcamDefectFrame& frame, const uint8_t* columns,
                                     uint32_t columns_length, const uint8_t* pixels,
                                     uint32_t pixels_length);
void BrcamApplyClusterDefects(const BrcamDefectFrame& frame, const uint8_t* list,
                              uint32_t length);
// A frame of 6-byte records (column, row, a third word) ordered by row, then column: the row
// word of each record naming a listed defect becomes 0.
void BrcamApplyListDefects(const BrcamDefectFrame& frame, uint64_t frame_bytes,
                           const uint8_t* list, uint32_t length);
