#pragma once
// The table-driven kernels of the software pipeline and the tables they read: tone curve,
// hue/saturation and colour matrix, level range, curve, white balance, vignetting, sharpening,
// histograms and the calibration corrections. Both twins share them: `Sample` is uint8_t for
// the 8-bit pipeline and uint16_t for samples of 9 to 16 bits.
//
// Images are `bytesPerPixel` samples per pixel (1, 3 or 4; of which the first three are red,
// green, blue, or blue, green, red in BGR order, and a fourth is never touched); 8-bit rows
// are padded to a multiple of 4 bytes, 16-bit rows to an even number of samples. Tables are
// always in red, green, blue order.
//
// A table set is built aside by a setter and published whole (Image_Pipeline.h), so the
// tables below never change once a frame can see them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace zel {

// Row pitch, in samples, of an image of `width` pixels of `bytes_per_pixel` samples.
template <typename Sample>
constexpr size_t ImageStride(uint32_t width, unsigned bytes_per_pixel) {
  const size_t samples = size_t{width} * bytes_per_pixel;
  return sizeof(Sample) == 1 ? (samples + 3) & ~size_t{3} : (samples + 1) & ~size_t{1};
}

// Entries of a table indexed by sample value: every value a sample word can hold, so that a
// stray high bit never reads past a table.
template <typename Sample>
constexpr size_t kSampleValues = sizeof(Sample) == 1 ? 256 : 65536;

// The product of a sample and a Q14 coefficient, and the sum of three: 64-bit for wide
// samples, where they pass 32 bits at strong hue and saturation.
template <typename Sample>
using Matrix_Product = std::conditional_t<sizeof(Sample) == 1, int32_t, int64_t>;

// ---------------------------------------------------------------- published tables

template <typename Sample>
struct Tone_Table {
  int contrast = 0, brightness = 0, gamma = 100;  // what the table was built from
  std::vector<Sample> toneLut;                    // kSampleValues entries
  bool needed() const { return gamma != 100 || brightness != 0 || contrast != 0; }
};

template <typename Sample>
struct Matrix_Table {
  int hue = 0, saturation = 128;
  bool colourMatrixOn = false;
  double hsbMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int32_t combinedMatrixQ14[9] = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
  // Product table 3r + k at [(3r + k) * kSampleValues + v] = v x combinedMatrixQ14[3r + k].
  std::vector<Matrix_Product<Sample>> matrixProducts;
  bool needed() const { return saturation != 128 || colourMatrixOn || hue != 0; }
};

template <typename Sample>
struct Level_Tables {
  bool identity = true;  // all four channels at 0..255: the step does not run
  // Grey, red, green, blue; kSampleValues entries each.
  std::array<std::vector<Sample>, 4> levelTable;
};

template <typename Sample>
struct Wb_Tables {
  bool wbTablesOn = false;  // the tables differ from identity and are applied
  std::array<std::vector<Sample>, 3> wbTable;  // red, green, blue
};

struct Vignet_Tables {
  uint32_t width = 0, height = 0;
  std::vector<int32_t> vignetRadius;  // width x height radius indices, each below the factors
  std::vector<double> vignetFactor;   // one per radius index
};

// ---------------------------------------------------------------- tone and colour

// The tone table of 2^depth entries (depth 1..8, or 1..16 for the 16-bit form) from contrast
// (-100..100), brightness (-64..64) and gamma (20..180); each entry is then looked up in
// `final_table` when one is given (a table of at least 2^depth entries).
void CalcToneCurveLut(uint8_t* dst, unsigned depth, int contrast, int brightness, int gamma,
                      const uint8_t* final_table);
void CalcToneCurveLut16(uint16_t* dst, unsigned depth, int contrast, int brightness, int gamma,
                        const uint16_t* final_table);

// The built-in brightening curve: 256 bytes, and 1024, 4096, 16384 or 65536 words for 10,
// 12, 14 and any other depth.
const uint8_t* BuiltInCurve8();
const uint16_t* BuiltInCurve16(unsigned depth);

// out[k] = in[k] / 16384.
void ConvertQ14Matrix(double out[9], const int32_t in[9]);

// The hue/saturation matrix (row-major, red, green, blue columns) for hue in degrees and
// saturation 0..255 (128 unchanged).
void HsbMatrix(int hue, int saturation, double out[9]);
// The combined matrix (table.hsbMatrix x colour matrix) in Q14 and its nine product tables;
// a non-finite coefficient is 0 and a huge one limited, so that no sum of three products
// overflows.
template <typename Sample>
void FillMatrixTable(Matrix_Table<Sample>& table, const double colour_matrix[9]);

// What ApplyColourTone works from, in one place: the frame's chrome flag, the camera's
// processing flags and the published tone and matrix tables.
template <typename Sample>
struct Colour_Tone_Args {
  bool chrome = false, cameraColour = false, softwareTone = false, bgr = false;
  const double* greyWeight[3] = {nullptr, nullptr, nullptr};
  const Tone_Table<Sample>* tone = nullptr;
  const Matrix_Table<Sample>* matrix = nullptr;
  uint8_t sampleDepth = 8;
  uint8_t bytesPerPixel = 3;
  // The 32-byte vector form where the processor has it (the same results); cleared, the
  // table form alone.
  bool vector = false;
};

// The colour and tone step on `rows` rows of `width` pixels from `image`.
template <typename Sample>
void ApplyColourTone(const Colour_Tone_Args<Sample>& args, uint32_t width, uint32_t rows,
                     Sample* image);
// Grey frames: sample 0 through the tone table, written to the first three samples (or the
// only one).
template <typename Sample>
void ApplyToneGrey(const Sample* tone_lut, uint32_t width, uint32_t rows, Sample* image,
                   unsigned bytes_per_pixel);
// The four level tables from the low and high levels (red, green, blue, grey), each pair
// with low below high.
template <typename Sample>
void FillLevelTables(Level_Tables<Sample>& tables, const uint8_t low[4], const uint8_t high[4],
                     unsigned sample_depth);
template <typename Sample>
void ApplyLevelTables(bool chrome, const Level_Tables<Sample>& tables, uint32_t width,
                      uint32_t rows, Sample* image, unsigned bytes_per_pixel, bool bgr);
// The first three samples of every pixel (or the only one) through `table`.
template <typename Sample>
void ApplyCurveTable(const Sample* table, uint32_t width, uint32_t rows, Sample* image,
                     unsigned bytes_per_pixel);

// ---------------------------------------------------------------- white balance

// The white of a black body at `kelvin` on the daylight locus in linear RGB, largest
// component 1.
void TemperatureToRgb(double kelvin, double rgb[3]);
// Gains (256 = 1.0) that balance a temperature (2000..15000) and tint (200..2500, 1000
// neutral); 6503 with 1000 is unity.
void TempTintToGains(int temperature, int tint, int gains[3]);
// The temperature and tint whose gains have the ratios of these; false when either is
// outside its range (the values are written all the same).
bool GainsToTempTint(int red, int green, int blue, int* temperature, int* tint);
// Tables for gains a, b, c (any scale: the smallest keeps unity).
template <typename Sample>
void FillWbTables(Wb_Tables<Sample>& tables, int64_t a, int64_t b, int64_t c, unsigned tmax);
// Every raw sample through the table of its colour; `bgr` tells which colour codes 0 and 2
// are.
template <typename Sample>
void ApplyWbTablesRaw(const uint8_t* colour_table, unsigned phase, bool bgr,
                      const Wb_Tables<Sample>& tables, uint32_t width, uint32_t height,
                      Sample* raw);

// ---------------------------------------------------------------- vignetting

// The radius and factor tables of a width x height image.
void BuildVignetTable(double amount, double midpoint, uint32_t width, uint32_t height,
                      Vignet_Tables& tables);
// `rows` rows from image row `first` of an image the tables were built for.
template <typename Sample>
void ApplyVignet(const Vignet_Tables& tables, uint32_t first, uint32_t rows, Sample* image,
                 unsigned sample_depth, unsigned bytes_per_pixel, bool bgr);

// ---------------------------------------------------------------- sharpening

// The n Gaussian weights, summing to 1.
void GaussianKernel(double* weights, unsigned n);
// Blur of `width` x `rows` pixels from `source` into `destination` through `work`, the
// kernel cut and renormalised at the borders: GaussianBlur3 on the first three samples of
// pixels `bytes_per_pixel` apart, GaussianBlur1 on one-sample pixels.
template <typename Sample>
void GaussianBlur3(const Sample* source, Sample* destination, Sample* work,
                   unsigned bytes_per_pixel, uint32_t width, uint32_t rows, unsigned n);
template <typename Sample>
void GaussianBlur1(const Sample* source, Sample* destination, Sample* work, uint32_t width,
                   uint32_t rows, unsigned n);

// ---------------------------------------------------------------- calibration

// Each sample less its dark value, 0 where the dark value is not below it.
template <typename Sample>
void SubtractDarkFrame(uint32_t width, uint32_t height, Sample* frame, const Sample* dark);
// Each sample of a monochrome raw frame less `level`, 0 where it is not above.
template <typename Sample>
void SubtractBlackLevel(uint32_t width, uint32_t height, Sample* frame, unsigned level);
// The flat-field gain of a pixel whose sum is `pixel` in a colour of sum `sum` over `count`
// pixels: 65536 x sum / (count x pixel), a dead pixel counting 1, at most the uint32 maximum.
uint32_t FlatFieldGain(uint64_t pixel, uint64_t sum, uint64_t count);

// A defect entry as the control layer keeps it: position and whether it lies inside the
// frame's interior.
struct Defect_Pixel {
  int32_t x, y, usable;
};
// Packed luma/chroma frames (two bytes a pixel): entries of the interior repaired.
void FixDefectPixelsYuv(uint32_t count, const Defect_Pixel* list, uint32_t width,
                        uint32_t height, uint8_t* frame);

// A hot pixel of the dark frame.
struct Hot_Pixel {
  uint16_t x, y;
};

}  // namespace zel
