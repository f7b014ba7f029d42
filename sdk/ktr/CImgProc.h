#pragma once
// Raw-frame image processing of one KTR camera: software binning, lookup tables, dark-frame
// subtraction, flips, demosaic of 8-bit Bayer frames into blue-green-red colour or grey, and
// the colour statistics of a raw region for automatic white balance.
//
// Frames are row-major without gaps; 8-bit frames hold one byte per pixel, 16-bit frames one
// host-order word, colour frames three bytes per pixel in the order blue, green, red. All
// per-pixel work is in place where the frame allows it and allocates nothing.
//
// Colour codes: 0 red, 1 green, 2 blue. Cell positions of a 2x2 Bayer cell: x + 2y.

#include <array>
#include <cstddef>
#include <cstdint>

class CImgProc {
 public:
  static constexpr int kGrey = 0;    // ConvertFrame output: 8-bit grey
  static constexpr int kColour = 1;  // ConvertFrame output: 24-bit blue, green, red
  // ConvertFrame output: 32-bit blue, green, red and an opaque fourth byte (255).
  static constexpr int kColour32 = 2;

  CImgProc();

  // Unity white balance; the luminance tables are constant.
  void InitColorTables();
  // Gains of 50 are unity; white balance is active unless both are 50. Table entry i becomes
  // min(255, i * gain / 50). Each camera's tables are its own.
  void BuildWBGainLUT(int red_gain, int blue_gain);
  // Bayer kind 0 RGGB (and any value but 1-3), 1 BGGR, 2 GRBG, 3 GBRG.
  void SetBayerMode(int kind);
  void UpdatePattern(bool column_flip, bool row_flip);
  void SetStrides(int input_stride, int output_stride);

  // Converts a raw 8-bit Bayer frame that was flipped with the given flags. Frames under 2x2
  // are left alone. An odd last column repeats the one before it, an odd last row the row
  // above it.
  void ConvertFrame(const uint8_t* raw, uint8_t* destination, int width, int height, int kind,
                    bool column_flip, bool row_flip);

  // In place: the input is (bin*width) x (bin*height), the output width x height.
  void SoftBin(uint8_t* frame8, uint16_t* frame16, int width, int height, int bin,
               bool use_16bit);
  // As SoftBin, keeping the Bayer phase: each output pixel takes samples of its own colour.
  void SoftBinColor(uint8_t* frame8, uint16_t* frame16, int width, int height, int bin,
                    bool use_16bit);

  // In place, `count` words of a frame whose 12-bit samples come packed (the upper 8 bits in
  // a word's first byte, the lower 4 in the low nibble of its second): each sample left-aligned
  // in 16 bits, ((w & 0x00FF) << 8) | ((w & 0x0F00) >> 4).
  static void Unpack12(uint16_t* words, size_t count) { Unpack12(words, words, count); }
  // The same from `source` into `destination` (the same words, or apart).
  static void Unpack12(const uint16_t* source, uint16_t* destination, size_t count);
  // The same with the words in reverse order (destination[count - 1 - i] from source[i]);
  // the two must not overlap.
  static void Unpack12Reversed(const uint16_t* source, uint16_t* destination, size_t count);
  // A table by packed word (65536 entries) from a table by 16-bit sample (65536 entries):
  // word_table[w] = table16[the sample w unpacks to], the upper nibble of w ignored.
  static void PackedWordTable(const uint16_t* table16, uint16_t* word_table);
  // Unpacks and maps each word through such a table in one pass (a lookup by the packed word
  // itself), forwards or, like Unpack12Reversed, reversed; in and out must not overlap.
  static void Unpack12Mapped(const uint16_t* source, uint16_t* destination, size_t count,
                             const uint16_t* word_table);
  static void Unpack12MappedReversed(const uint16_t* source, uint16_t* destination, size_t count,
                                     const uint16_t* word_table);

  void ApplyLUT8(uint8_t* frame, const uint8_t* table, int width, int height);
  void ApplyLUT16(uint16_t* frame, const uint16_t* table, int width, int height);
  // p > d: min(255, offset + min(255, p - d)); otherwise the offset alone; kept in 0..255.
  void SubtractDark(uint8_t* frame, int width, int height, int offset, const uint8_t* dark);

  // Column flip exchanges rows top with bottom; row flip mirrors each row; both turn the
  // frame by 180 degrees.
  void FlipImage(void* frame, int width, int height, bool use_16bit, bool column_flip,
                 bool row_flip);
  // The flipped frame written to `destination` (not overlapping `source`), in one pass.
  void FlipCopy(const void* source, void* destination, int width, int height, bool use_16bit,
                bool column_flip, bool row_flip);
  void FlipImage8(uint8_t* frame, int width, int height, bool column_flip, bool row_flip);
  void FlipImage16(uint16_t* frame, int width, int height, bool column_flip, bool row_flip);

  // Means and deviations per colour code of 100 sample blocks of the region. Pixels outside
  // the frame are not read.
  void GetRegionColorStats(const void* raw, int left, int top, int region_width,
                           int region_height, int frame_width, int frame_height,
                           int* deviations, int* means, bool use_16bit);

  bool WhiteBalanceActive() const { return bWBActive; }

 private:
  enum Site { kGreenOnRed, kGreenOnBlue, kBlue, kRed };
  struct Position {
    int x = 0, y = 0;
  };

  void DemosaicCell(const uint8_t* raw, int base, uint8_t* out) const;
  void FillBorderCellRGB(const uint8_t* raw, int base, uint8_t* out) const;
  void FillBorderCell(const uint8_t* raw, int base, uint8_t* out) const;
  void CellToGrey(uint8_t* destination, int x, int y, int width) const;
  static void CopyLastRow(uint8_t* destination, int width, int height, int bytes_per_pixel);
  // Interior colour pixels of one row, 16 at a time; returns the first column not done.
  int DemosaicRowSSE2(const uint8_t* raw_row, int stride, uint8_t* out_row, int x_begin,
                      int x_end, int colour_parity, bool colour_is_red) const;

  std::array<uint8_t, 12> abyCell{};  // the four pixels of one cell, for the grey conversion
  std::array<int, 4> aiRawPattern{0, 1, 1, 2};
  std::array<int, 4> aiDemosaicPattern{2, 1, 1, 0};
  std::array<Position, 4> aSites{};  // by Site
  std::array<int, 4> aiInOffset{};
  std::array<int, 4> aiOutOffset{};
  int iInStride = 0;
  int iBayerKind = 0;
  bool bSitesValid = false;
  bool bWBActive = false;
  bool bLastColumnFlip = false;
  bool bLastRowFlip = false;
  bool bAveraging = false;
  std::array<uint8_t, 256> abyBlueLUT{};
  std::array<uint8_t, 256> abyRedLUT{};
};
