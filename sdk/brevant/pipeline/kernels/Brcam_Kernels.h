#pragma once
// The conversion kernels of the Brevant image pipeline: the colour-matrix passes, the band
// kernels that the worker pool runs one horizontal band at a time (replicate, nearest
// neighbour, edge-sensing, 2 x 2 window and grey output), and the direct conversions, which
// run over the whole frame on the calling thread: grey output of packed and two-field
// sources, the placements and fills that the direct drivers pair, and the adaptive gradient
// demosaic.
//
// Kernels check nothing: the conversion has checked the frame's size and chosen the kernel
// whose sample kind, output depth, mirroring and tone table fit, so no per-pixel loop tests
// an option. Rows are exactly 3, 4 or 6 x width bytes for 24-, 32- and 48-bit output, and
// (width + 3) & ~3 bytes for 8-bit output.

#include <cstddef>
#include <cstdint>

#include "sdk/brevant/Brcam_Pool.h"
#include "sdk/brevant/pipeline/Brcam_Colour_Pipeline.h"

// Option bits of a conversion band beside the pool's own (top_down, first, last).
constexpr uint8_t brcam_band_first_row_blue = 0x01;
constexpr uint8_t brcam_band_first_pixel_green = 0x02;
constexpr uint8_t brcam_band_mirror = 0x04;

// A band job read with the conversion's names: the first image is the destination, the
// second the raw source, the first parameter the colour matrix and the second the tone table.
class BrcamBandView {
 public:
  explicit BrcamBandView(const BrcamBandJob& job) : job(job) {}

  uint8_t* dst() const { return job.first; }
  const uint8_t* src() const { return job.second; }
  uint32_t width() const { return job.width; }
  uint32_t height() const { return job.rows; }
  uint32_t dst_stride() const { return job.first_pitch; }
  uint32_t src_stride() const { return job.second_pitch; }
  const BrcamQ12Matrix* matrix() const { return static_cast<const BrcamQ12Matrix*>(job.parameter_1); }
  // The 256-entry table of 8-bit and packed sources, or the 65536-entry one of 16-bit ones.
  const uint8_t* lut8() const { return static_cast<const uint8_t*>(job.parameter_2); }
  const uint16_t* lut16() const { return static_cast<const uint16_t*>(job.parameter_2); }
  bool has_lut() const { return job.parameter_2 != nullptr; }
  bool first_row_blue() const { return job.options & brcam_band_first_row_blue; }
  bool first_pixel_green() const { return job.options & brcam_band_first_pixel_green; }
  bool mirror() const { return job.options & brcam_band_mirror; }
  bool top_down() const { return job.options & brcam_band_top_down; }
  bool first_band() const { return job.options & brcam_band_first; }
  bool last_band() const { return job.options & brcam_band_last; }

 private:
  const BrcamBandJob& job;
};

// The job for a whole frame, first and last band at once.
struct BrcamBandSetup {
  uint8_t* dst = nullptr;
  const uint8_t* src = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t dst_stride = 0;
  uint32_t src_stride = 0;
  const BrcamQ12Matrix* matrix = nullptr;
  const void* lut = nullptr;
  bool first_row_blue = false;
  bool first_pixel_green = false;
  bool mirror = false;
  bool top_down = false;
};
BrcamBandJob BrcamMakeBandJob(const BrcamBandSetup& setup);

// --- colour-matrix passes ---------------------------------------------------------------
// In place over `count` pixels from `pixels`: groups of four pixels (pairs for 32 bits), the
// pixels after the last whole group left as they are. 32 bits also writes the new green into
// the fourth byte; 48 bits works on the upper 12 bits of each channel.
void BrcamApplyColourMatrix24(const BrcamQ12Matrix* matrix, uint8_t* pixels, size_t count);
void BrcamApplyColourMatrix32(const BrcamQ12Matrix* matrix, uint8_t* pixels, size_t count);
void BrcamApplyColourMatrix48(const BrcamQ12Matrix* matrix, uint8_t* pixels, size_t count);

// --- replicate (demosaic method 0 and monochrome sources) ---------------------------------
void BrcamReplicate8To24(const BrcamBandJob* job);
void BrcamReplicate8To32(const BrcamBandJob* job);
void BrcamReplicate16BeTo24(const BrcamBandJob* job);
void BrcamReplicate16LeTo24(const BrcamBandJob* job);
void BrcamReplicate16BeTo32(const BrcamBandJob* job);
void BrcamReplicate16LeTo32(const BrcamBandJob* job);
// Placement of the 16-bit kernels: the first or second byte of each sample, or the high
// byte of its table entry when `lut` is given.
void BrcamReplicate16To24ByByte(uint8_t* dst, const uint8_t* src, uint32_t width,
                                uint32_t height, bool mirror, bool top_down, bool first_byte,
                                const uint16_t* lut);
void BrcamReplicate16To32ByByte(uint8_t* dst, const uint8_t* src, uint32_t width,
                                uint32_t height, bool mirror, bool top_down, bool first_byte,
                                const uint16_t* lut);

// --- nearest neighbour (method 1) --------------------------------------------------------
void BrcamNearest8To24(const BrcamBandJob* job);
void BrcamNearest8To24Lut(const BrcamBandJob* job);
void BrcamNearest8To24Mirror(const BrcamBandJob* job);
void BrcamNearest8To24MirrorLut(const BrcamBandJob* job);
void BrcamNearest8To32(const BrcamBandJob* job);
void BrcamNearest8To32Lut(const BrcamBandJob* job);
void BrcamNearest8To32Mirror(const BrcamBandJob* job);
void BrcamNearest8To32MirrorLut(const BrcamBandJob* job);
void BrcamNearest16BeTo24(const BrcamBandJob* job);
void BrcamNearest16LeTo24(const BrcamBandJob* job);
void BrcamNearest16To24Lut(const BrcamBandJob* job);
void BrcamNearest16BeTo24Mirror(const BrcamBandJob* job);
void BrcamNearest16LeTo24Mirror(const BrcamBandJob* job);
void BrcamNearest16To24MirrorLut(const BrcamBandJob* job);
void BrcamNearest16BeTo32(const BrcamBandJob* job);
void BrcamNearest16LeTo32(const BrcamBandJob* job);
void BrcamNearest16To32Lut(const BrcamBandJob* job);
void BrcamNearest16BeTo32Mirror(const BrcamBandJob* job);
void BrcamNearest16LeTo32Mirror(const BrcamBandJob* job);
void BrcamNearest16To32MirrorLut(const BrcamBandJob* job);
// The table-less 16-bit members: the first byte of each sample (big-endian) or the second.
void BrcamNearest16To24ByByte(const BrcamBandJob* job, bool first_byte);
void BrcamNearest16To24MirrorByByte(const BrcamBandJob* job, bool first_byte);
void BrcamNearest16To32ByByte(const BrcamBandJob* job, bool first_byte);
void BrcamNearest16To32MirrorByByte(const BrcamBandJob* job, bool first_byte);

// --- edge-sensing (method 2), 8-bit and 16-bit samples --------------------------------------
// The 16-bit members without "Be" take little-endian samples. A tone-table member takes the
// table laid out for its byte order.
void BrcamEdgeSensing8To24(const BrcamBandJob* job);
void BrcamEdgeSensing8To24Mirror(const BrcamBandJob* job);
void BrcamEdgeSensing8To24Lut(const BrcamBandJob* job);
void BrcamEdgeSensing8To24MirrorLut(const BrcamBandJob* job);
void BrcamEdgeSensing8To32(const BrcamBandJob* job);
void BrcamEdgeSensing8To32Mirror(const BrcamBandJob* job);
void BrcamEdgeSensing8To32Lut(const BrcamBandJob* job);
void BrcamEdgeSensing8To32MirrorLut(const BrcamBandJob* job);
void BrcamEdgeSensing16To24(const BrcamBandJob* job);
void BrcamEdgeSensing16To24Mirror(const BrcamBandJob* job);
void BrcamEdgeSensing16To24Lut(const BrcamBandJob* job);
void BrcamEdgeSensing16To24MirrorLut(const BrcamBandJob* job);
void BrcamEdgeSensing16To32(const BrcamBandJob* job);
void BrcamEdgeSensing16To32Mirror(const BrcamBandJob* job);
void BrcamEdgeSensing16To32Lut(const BrcamBandJob* job);
void BrcamEdgeSensing16To32MirrorLut(const BrcamBandJob* job);
void BrcamEdgeSensing16BeTo24(const BrcamBandJob* job);
void BrcamEdgeSensing16BeTo24Mirror(const BrcamBandJob* job);
void BrcamEdgeSensing16BeTo24Lut(const BrcamBandJob* job);
void BrcamEdgeSensing16BeTo24MirrorLut(const BrcamBandJob* job);
void BrcamEdgeSensing16BeTo32(const BrcamBandJob* job);
void BrcamEdgeSensing16BeTo32Mirror(const BrcamBandJob* job);
void BrcamEdgeSensing16BeTo32Lut(const BrcamBandJob* job);
void BrcamEdgeSensing16BeTo32MirrorLut(const BrcamBandJob* job);

// --- 2 x 2 window (method 8), 8-bit and 16-bit samples of either byte order ----------------
void BrcamWindow8To24(const BrcamBandJob* job);
void BrcamWindow8To32(const BrcamBandJob* job);
void BrcamWindow16LeTo24(const BrcamBandJob* job);
void BrcamWindow16LeTo32(const BrcamBandJob* job);
void BrcamWindow16BeTo24(const BrcamBandJob* job);
void BrcamWindow16BeTo32(const BrcamBandJob* job);
// Rows routines. Without a table: `wide` for 16-bit samples, of which the first byte is the
// high one when `high_first` is set, else the second. With a table: raw samples averaged
// and looked up, 8-bit (256 entries) or 16-bit (65536, the high byte of the entry kept).
void BrcamWindowRows24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                       bool wide, bool high_first, bool first_row_blue, bool first_pixel_green,
                       bool mirror, bool top_down, bool first_band);
void BrcamWindowRows32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                       bool wide, bool high_first, bool first_row_blue, bool first_pixel_green,
                       bool mirror, bool top_down, bool first_band);
void BrcamWindowRows24Lut8(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                           bool first_row_blue, bool first_pixel_green, bool mirror,
                           bool top_down, const uint8_t* lut, bool first_band);
void BrcamWindowRows32Lut8(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                           bool first_row_blue, bool first_pixel_green, bool mirror,
                           bool top_down, const uint8_t* lut, bool first_band);
void BrcamWindowRows24Lut16(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                            bool first_row_blue, bool first_pixel_green, bool mirror,
                            bool top_down, const uint16_t* lut, bool first_band);
void BrcamWindowRows32Lut16(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                            bool first_row_blue, bool first_pixel_green, bool mirror,
                            bool top_down, const uint16_t* lut, bool first_band);

// --- 8-bit output ------------------------------------------------------------------------
void BrcamGrey8To8(const BrcamBandJob* job);
void BrcamGrey16BeTo8(const BrcamBandJob* job);
void BrcamGrey16LeTo8(const BrcamBandJob* job);
void BrcamGrey16To8ByByte(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                          bool mirror, bool top_down, bool first_byte, const uint16_t* lut);
// Whole-frame conversions. Packed sources carry two samples in three bytes, bytes 0 and 1
// of each group; two-field sources the even rows in their first half and the odd rows in
// their second.
void BrcamGreyPacked12To8(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                          bool mirror, bool top_down, const uint8_t* lut);
void BrcamGreyTwoField8To8(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                           bool mirror, bool top_down, const uint8_t* lut);
void BrcamGreyTwoField16To8(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                            bool mirror, bool top_down, bool swap, const uint16_t* lut);
void BrcamGreyTwoFieldPacked12To8(uint8_t* dst, const uint8_t* src, uint32_t width,
                                  uint32_t height, bool mirror, bool top_down,
                                  const uint8_t* lut);

// --- direct conversions: placement ---------------------------------------------------------
// Every sample of a whole frame into the one channel of its colour in its destination pixel
// (red 0, green 1, blue 2; the four-plane layout puts the green of blue rows in 1 and of red
// rows in 3), through the tone table when there is one; nothing else of the buffer is
// written. Source rows are taken in sensor order (from the two fields when `two_field`),
// row i of them lands in buffer row i, or height - 1 - i unless `top_down`, and column j in
// column j, or width - 1 - j when mirrored; the colour follows the source position.
// 16-bit samples are big-endian when `swap` is set; they give their high byte to 8-bit
// channels (bits 8-15 of their table entry) and their value to 16-bit ones (the entry).
// Packed sources carry two samples in three bytes, bytes 0 and 1 of each group.
void BrcamPlace8To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                     bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
                     bool two_field, const uint8_t* lut);
void BrcamPlace8To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                     bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
                     bool two_field, const uint8_t* lut);
void BrcamPlace16To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                      bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
                      bool two_field, bool swap, const uint16_t* lut);
void BrcamPlace16To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                      bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
                      bool two_field, bool swap, const uint16_t* lut);
void BrcamPlace16To48(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                      bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
                      bool two_field, bool swap, const uint16_t* lut);
void BrcamPlacePacked12To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                            bool first_row_blue, bool first_pixel_green, bool mirror,
                            bool top_down, bool two_field, const uint8_t* lut);
void BrcamPlacePacked12To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                            bool first_row_blue, bool first_pixel_green, bool mirror,
                            bool top_down, bool two_field, const uint8_t* lut);
void BrcamPlaceQuad8To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                         bool first_row_blue, bool first_pixel_green, bool mirror,
                         bool top_down, bool two_field, const uint8_t* lut);

// --- direct conversions: fills -------------------------------------------------------------
// In place over a placed buffer, in buffer coordinates: the phase is that of buffer row 0,
// and every value comes from the placed samples. Means are sums shifted down. The fourth
// byte of 32-bit pixels is neither read nor written, except by the four-plane fill, which
// writes all four. The demosaic fills need an even width and height of at least 2;
// replicate takes any size.
void BrcamFillReplicate24(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                          bool first_pixel_green);
void BrcamFillReplicate32(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                          bool first_pixel_green);
void BrcamFillReplicate48(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                          bool first_pixel_green);
void BrcamFillNearest24(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                        bool first_pixel_green);
void BrcamFillNearest32(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                        bool first_pixel_green);
void BrcamFillNearest48(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                        bool first_pixel_green);
void BrcamFillWindow24(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                       bool first_pixel_green);
void BrcamFillWindow32(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                       bool first_pixel_green);
void BrcamFillWindow48(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                       bool first_pixel_green);
void BrcamFillEdgeSensing24(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                            bool first_pixel_green);
void BrcamFillEdgeSensing32(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                            bool first_pixel_green);
void BrcamFillEdgeSensing48(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                            bool first_pixel_green);
void BrcamFillQuadBilinear32(uint8_t* dst, uint32_t width, uint32_t height,
                             bool first_row_blue, bool first_pixel_green);

// --- direct conversions: drivers -----------------------------------------------------------
// One placement over the whole frame, then the fill of the method over the whole buffer,
// handed the phase of buffer row 0. Replicate drivers take no phase: every channel gets the
// pixel's own sample.
using BrcamDirectReplicate8Function = void (*)(uint8_t* dst, const uint8_t* src, uint32_t width,
                                               uint32_t height, bool mirror, bool top_down,
                                               bool two_field, const uint8_t* lut);
using BrcamDirectReplicate16Function = void (*)(uint8_t* dst, const uint8_t* src,
                                                uint32_t width, uint32_t height, bool mirror,
                                                bool top_down, bool two_field, bool swap,
                                                const uint16_t* lut);
using BrcamDirect8Function = void (*)(uint8_t* dst, const uint8_t* src, uint32_t width,
                                      uint32_t height, bool first_row_blue,
                                      bool first_pixel_green, bool mirror, bool top_down,
                                      bool two_field, const uint8_t* lut);
using BrcamDirect16Function = void (*)(uint8_t* dst, const uint8_t* src, uint32_t width,
                                       uint32_t height, bool first_row_blue,
                                       bool first_pixel_green, bool mirror, bool top_down,
                                       bool two_field, bool swap, const uint16_t* lut);

void BrcamDirectReplicate8To24(uint8_t* dst, const uint8_t* src, uint32_t width,
                               uint32_t height, bool mirror, bool top_down, bool two_field,
                               const uint8_t* lut);
void BrcamDirectReplicate8To32(uint8_t* dst, const uint8_t* src, uint32_t width,
                               uint32_t height, bool mirror, bool top_down, bool two_field,
                               const uint8_t* lut);
void BrcamDirectReplicate16To24(uint8_t* dst, const uint8_t* src, uint32_t width,
                                uint32_t height, bool mirror, bool top_down, bool two_field,
                                bool swap, const uint16_t* lut);
void BrcamDirectReplicate16To32(uint8_t* dst, const uint8_t* src, uint32_t width,
                                uint32_t height, bool mirror, bool top_down, bool two_field,
                                bool swap, const uint16_t* lut);
void BrcamDirectReplicate16To48(uint8_t* dst, const uint8_t* src, uint32_t width,
                                uint32_t height, bool mirror, bool top_down, bool two_field,
                                bool swap, const uint16_t* lut);
void BrcamDirectReplicatePacked12To24(uint8_t* dst, const uint8_t* src, uint32_t width,
                                      uint32_t height, bool mirror, bool top_down,
                                      bool two_field, const uint8_t* lut);
void BrcamDirectReplicatePacked12To32(uint8_t* dst, const uint8_t* src, uint32_t width,
                                      uint32_t height, bool mirror, bool top_down,
                                      bool two_field, const uint8_t* lut);

// Nearest neighbour (method 1), edge-sensing (2), 2 x 2 window (8) and four-plane (9).
void BrcamDirectNearest8To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                             bool first_row_blue, bool first_pixel_green, bool mirror,
                             bool top_down, bool two_field, const uint8_t* lut);
void BrcamDirectNearest8To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                             bool first_row_blue, bool first_pixel_green, bool mirror,
                             bool top_down, bool two_field, const uint8_t* lut);
void BrcamDirectNearestPacked12To24(uint8_t* dst, const uint8_t* src, uint32_t width,
                                    uint32_t height, bool first_row_blue, bool first_pixel_green,
                                    bool mirror, bool top_down, bool two_field,
                                    const uint8_t* lut);
void BrcamDirectNearestPacked12To32(uint8_t* dst, const uint8_t* src, uint32_t width,
                                    uint32_t height, bool first_row_blue, bool first_pixel_green,
                                    bool mirror, bool top_down, bool two_field,
                                    const uint8_t* lut);
void BrcamDirectEdgeSensing8To24(uint8_t* dst, const uint8_t* src, uint32_t width,
                                 uint32_t height, bool first_row_blue, bool first_pixel_green,
                                 bool mirror, bool top_down, bool two_field, const uint8_t* lut);
void BrcamDirectEdgeSensing8To32(uint8_t* dst, const uint8_t* src, uint32_t width,
                                 uint32_t height, bool first_row_blue, bool first_pixel_green,
                                 bool mirror, bool top_down, bool two_field, const uint8_t* lut);
void BrcamDirectEdgeSensingPacked12To24(uint8_t* dst, const uint8_t* src, uint32_t width,
                                        uint32_t height, bool first_row_blue,
                                        bool first_pixel_green, bool mirror, bool top_down,
                                        bool two_field, const uint8_t* lut);
void BrcamDirectEdgeSensingPacked12To32(uint8_t* dst, const uint8_t* src, uint32_t width,
                                        uint32_t height, bool first_row_blue,
                                        bool first_pixel_green, bool mirror, bool top_down,
                                        bool two_field, const uint8_t* lut);
void BrcamDirectWindow8To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                            bool first_row_blue, bool first_pixel_green, bool mirror,
                            bool top_down, bool two_field, const uint8_t* lut);
void BrcamDirectWindow8To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                            bool first_row_blue, bool first_pixel_green, bool mirror,
                            bool top_down, bool two_field, const uint8_t* lut);
void BrcamDirectWindowPacked12To24(uint8_t* dst, const uint8_t* src, uint32_t width,
                                   uint32_t height, bool first_row_blue, bool first_pixel_green,
                                   bool mirror, bool top_down, bool two_field,
                                   const uint8_t* lut);
void BrcamDirectWindowPacked12To32(uint8_t* dst, const uint8_t* src, uint32_t width,
                                   uint32_t height, bool first_row_blue, bool first_pixel_green,
                                   bool mirror, bool top_down, bool two_field,
                                   const uint8_t* lut);
void BrcamDirectQuad8To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                          bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
                          bool two_field, const uint8_t* lut);
void BrcamDirectNearest16To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                              bool first_row_blue, bool first_pixel_green, bool mirror,
                              bool top_down, bool two_field, bool swap, const uint16_t* lut);
void BrcamDirectNearest16To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                              bool first_row_blue, bool first_pixel_green, bool mirror,
                              bool top_down, bool two_field, bool swap, const uint16_t* lut);
void BrcamDirectNearest16To48(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                              bool first_row_blue, bool first_pixel_green, bool mirror,
                              bool top_down, bool two_field, bool swap, const uint16_t* lut);
void BrcamDirectEdgeSensing16To24(uint8_t* dst, const uint8_t* src, uint32_t width,
                                  uint32_t height, bool first_row_blue, bool first_pixel_green,
                                  bool mirror, bool top_down, bool two_field, bool swap,
                                  const uint16_t* lut);
void BrcamDirectEdgeSensing16To32(uint8_t* dst, const uint8_t* src, uint32_t width,
                                  uint32_t height, bool first_row_blue, bool first_pixel_green,
                                  bool mirror, bool top_down, bool two_field, bool swap,
                                  const uint16_t* lut);
void BrcamDirectEdgeSensing16To48(uint8_t* dst, const uint8_t* src, uint32_t width,
                                  uint32_t height, bool first_row_blue, bool first_pixel_green,
                                  bool mirror, bool top_down, bool two_field, bool swap,
                                  const uint16_t* lut);
void BrcamDirectWindow16To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                             bool first_row_blue, bool first_pixel_green, bool mirror,
                             bool top_down, bool two_field, bool swap, const uint16_t* lut);
void BrcamDirectWindow16To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                             bool first_row_blue, bool first_pixel_green, bool mirror,
                             bool top_down, bool two_field, bool swap, const uint16_t* lut);
void BrcamDirectWindow16To48(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                             bool first_row_blue, bool first_pixel_green, bool mirror,
                             bool top_down, bool two_field, bool swap, const uint16_t* lut);

// --- adaptive gradient demosaic (method 3) -------------------------------------------------
// Placement top-down and unmirrored, the fill over the frame, then the orientation turned in
// place: an even width and height of at least 4.
void BrcamDirectAdaptive8To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                              bool first_row_blue, bool first_pixel_green, bool mirror,
                              bool top_down, bool two_field, const uint8_t* lut);
void BrcamDirectAdaptive8To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                              bool first_row_blue, bool first_pixel_green, bool mirror,
                              bool top_down, bool two_field, const uint8_t* lut);
void BrcamDirectAdaptivePacked12To24(uint8_t* dst, const uint8_t* src, uint32_t width,
                                     uint32_t height, bool first_row_blue, bool first_pixel_green,
                                     bool mirror, bool top_down, bool two_field,
                                     const uint8_t* lut);
void BrcamDirectAdaptivePacked12To32(uint8_t* dst, const uint8_t* src, uint32_t width,
                                     uint32_t height, bool first_row_blue, bool first_pixel_green,
                                     bool mirror, bool top_down, bool two_field,
                                     const uint8_t* lut);
void BrcamDirectAdaptive16To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                               bool first_row_blue, bool first_pixel_green, bool mirror,
                               bool top_down, bool two_field, bool swap, const uint16_t* lut);
void BrcamDirectAdaptive16To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                               bool first_row_blue, bool first_pixel_green, bool mirror,
                               bool top_down, bool two_field, bool swap, const uint16_t* lut);
void BrcamDirectAdaptive16To48(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                               bool first_row_blue, bool first_pixel_green, bool mirror,
                               bool top_down, bool two_field, bool swap, const uint16_t* lut);
// Fill the two missing channels of every pixel of a placed frame (the phase of its first
// row), 8-bit channels clamped to 0..255, 16-bit ones to 0..65535; 32-bit pixels keep their
// fourth byte.
void BrcamFillAdaptive24(uint8_t* frame, uint32_t width, uint32_t height, bool first_row_blue,
                         bool first_pixel_green);
void BrcamFillAdaptive32(uint8_t* frame, uint32_t width, uint32_t height, bool first_row_blue,
                         bool first_pixel_green);
void BrcamFillAdaptive48(uint8_t* frame, uint32_t width, uint32_t height, bool first_row_blue,
                         bool first_pixel_green);
// Mirror (pixels of each row exchanged end for end), upside-down (rows exchanged), or both (a
// turn by 180 degrees); 32-bit pixels exchange bytes 0-2 and keep their fourth byte in place.
void BrcamOrientInPlace24(uint8_t* frame, uint32_t width, uint32_t height, bool mirror,
                          bool upside_down);
void BrcamOrientInPlace32(uint8_t* frame, uint32_t width, uint32_t height, bool mirror,
                          bool upside_down);
void BrcamOrientInPlace48(uint8_t* frame, uint32_t width, uint32_t height, bool mirror,
                          bool upside_down);
