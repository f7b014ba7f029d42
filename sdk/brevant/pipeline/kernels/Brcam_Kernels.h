#pragma once
// The conversion kernels of the Brevant image pipeline: the colour-matrix passes, the band
// kernels that the worker pool runs one horizontal band at a time (replicate, nearest
// neighbour, edge-sensing, 2 x 2 window and grey output) and the grey conversions of packed
// and two-field sources, which run over the whole frame on the calling thread.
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

// --- edge-sensing (method 2), 8-bit and 16-bit little-endian samples ----------------------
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

// --- 2 x 2 window (method 8), 8-bit and 16-bit little-endian samples ----------------------
void BrcamWindow8To24(const BrcamBandJob* job);
void BrcamWindow8To32(const BrcamBandJob* job);
void BrcamWindow16LeTo24(const BrcamBandJob* job);
void BrcamWindow16LeTo32(const BrcamBandJob* job);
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
