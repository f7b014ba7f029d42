#pragma once
// What the image processor's kernels share: the settings of one frame, the tone tables, the
// working rows, and the row steps in their basic and vector forms. Included only by the
// processor's own units.
//
// Working rows hold 16-bit samples on the 8-bit scale (0..255) with room for padding past
// the row end; planes hold one 8-bit colour component of one output row.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libVNTCameraSDK/src/isp/CameraISP.h"

namespace vnt::isp {

constexpr uint32_t kMono8 = 0x01080000;
constexpr uint32_t kMono12 = 0x01100005, kMono16 = 0x01100007;
constexpr uint32_t kBayer8 = 0x01080008, kBayer12 = 0x01100010, kBayer16 = 0x0110002E;
constexpr uint32_t kYuv422 = 0x0210001F;
constexpr uint32_t kRgb24 = 0x02180014, kBgr24 = 0x02180015;
constexpr uint32_t kRgba32 = 0x02200014, kBgra32 = 0x02200015;

// Extra samples at the end of every working row and plane: the vector steps read a little
// past the last sample, and the green balance reads the last quad's blue there.
constexpr int kRowPad = 16;

enum class Layout { None, Grey8, Rgb24, Bgr24, Rgba32, Bgra32, Grey12, Grey16 };

// The output layout of an output description (bytes per pixel and kind); None for the Bayer
// kinds, which only the raw-to-raw kernels write.
Layout layout_of(int bytes_per_pixel, int kind);

struct Tables {
  std::array<Lut_Table, 3> custom{};  // red, green, blue
  Lut_Table param{};                  // the gamma and contrast curve
  std::array<Lut_Table, 4> preset{};
  Lut_Table current{};                // the master table in force
  std::array<Lut_Table, 3> reduced{}; // for the input's bit depth; LutLength() entries used
  std::array<std::array<uint16_t, 256>, 3> lut8{};  // the reduced tables on the 8-bit scale
};

// Working storage of the kernels; each buffer grows when a wider frame comes.
struct Work {
  std::vector<int16_t> ring;    // 3 processed row pairs (grey: 3 rows)
  std::vector<int16_t> sharp;   // 3 sharpened row pairs (grey: 3 rows)
  std::vector<uint8_t> planes;  // R, G, B planes of two output rows
  std::vector<uint8_t> raw8;    // 3 input rows after hot-pixel removal
  std::vector<uint16_t> raw16;
  std::vector<int32_t> wide;    // full-depth grey rows: 3 ring rows, 3 sharpened, 1 output

  template <typename T>
  static T* grow(std::vector<T>& v, size_t n) {
    if (v.size() < n) v.resize(n);
    return v.data();
  }
};

// One frame with the settings in force.
struct Frame {
  const void* in = nullptr;
  uint32_t inFormat = 0;
  int w = 0, h = 0;
  uint8_t* out = nullptr;
  Layout layout = Layout::None;
  uint32_t outFormat = 0;

  bool monoSensor = false;
  bool monochrome = false;  // grey output requested
  bool colour = false;      // colour output from a colour sensor
  bool tone = false;
  bool defect = false;
  bool mirrorH = false, mirrorV = false;
  int s = 2;                // distance of the same-colour neighbours
  int blackLevel = 0;
  int m[9] = {256, 0, 0, 0, 256, 0, 0, 0, 256};  // effective colour matrix
  int gR = 128, gG = 128, gB = 128;
  int dBasic = 100;         // brightness factor of the basic and raw kernels, 100 = none
  int aVec = 0, fVec = 128; // brightness argument and factor of the vector steps
  bool contrastOn = false;
  int contrast = 50;
  double c = 1.0;           // contrast factor, basic kernels
  float cf = 1.0f;          // contrast factor, vector steps
  int sharpness = 0;
  int k = 0;                // sharpening gain of the colour and grey kernels
  int meanR = 0, meanG = 0, meanB = 0;
  const uint16_t* lut[3] = {nullptr, nullptr, nullptr};   // reduced tables
  const uint16_t* lut8[3] = {nullptr, nullptr, nullptr};  // 8-bit scale
};

// ----- Tone --------------------------------------------------------------------------------
// Entry j of `out` (len entries) = min(T[j * step], 4095) / step, step = 4096 / len.
void reduce_table(const Lut_Table& master, uint16_t* out, int len);

// ----- Basic row steps -------------------------------------------------------------------
void scale_row(const uint8_t* src, int16_t* dst, int w);
void scale_row(const uint16_t* src, int16_t* dst, int w, int shift);
void black_level(int16_t* row, int w, int level);
// Tone of a row pair: upper row green, red; lower row blue, green.
void tone_pair(int16_t* up, int16_t* lo, int w, const Frame& f);
void tone_row(int16_t* row, int w, const uint16_t* lut);
void colour_correct_basic(int16_t* up, int16_t* lo, int w, const Frame& f);
// The vector rules of the green balance and the colour correction for quads from x0 on.
void green_balance_scalar(int16_t* up, int16_t* lo, int x0, int w);
void colour_correct_scalar(int16_t* up, int16_t* lo, int x0, int w, const Frame& f);
// One sharpened row from rows r - s (a), r (b) and r + s (c).
void sharpen_row_basic(const int16_t* a, const int16_t* b, const int16_t* c, int16_t* out, int w,
                       int s, int k);
// R, G, B planes of the two rows of a row pair (index 0 the upper row).
struct Planes {
  uint8_t* r[2];
  uint8_t* g[2];
  uint8_t* b[2];
};
void demosaic_pair_basic(const int16_t* P, const int16_t* U, const int16_t* L, const int16_t* N,
                         int w, const Planes& p);
// The vector rules of the interior quads from x0 up to the last interior quad.
void demosaic_quads_scalar(const int16_t* P, const int16_t* U, const int16_t* L,
                           const int16_t* N, int x0, int w, const Planes& p);
void DemosaicBorder2(const int16_t* U, const int16_t* L, int x, const Planes& p);
void DemosaicBorderRows(const int16_t* U, const int16_t* L, int w, const Planes& p);
void border_rows_vector_scalar(const int16_t* U, const int16_t* L, int x0, int w,
                               const Planes& p);
// Contrast of a plane through a table of the truncated stretch.
void contrast_table(uint8_t* plane, int x0, int x1, const uint8_t* table);
void build_contrast_table(uint8_t* table, int pivot, double factor);
void build_contrast_table_rounded(uint8_t* table, int pivot, float factor);
void grey_from_rgb_basic(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* y, int w);
void emit_rgb_basic(const uint8_t* r, const uint8_t* g, const uint8_t* b, int w, uint8_t* dst,
                    Layout layout, bool mirror);
void emit_grey_basic(const uint8_t* y, int w, uint8_t* dst, Layout layout, bool mirror);
// A grey row of 16-bit values into a 2-byte layout, little-endian.
void emit_grey16(const int32_t* v, int w, uint8_t* dst, bool mirror);
// Hot-pixel removal in `cur` (row y), testing columns x0..x1-1 against the corrected row
// above (up), the original row below (down) and the neighbours s apart in the row; `strict`
// is the vector rule (above 30) against the basic one (30 and above).
template <typename S>
void hot_pixels(const S* up, S* cur, const S* down, int x0, int x1, int s, bool strict) {
  // P exceeds the threshold whenever it exceeds a neighbour (0 or more) by it.
  const int t = strict ? 31 : 30;
  for (int x = x0; x < x1; ++x) {
    const int p = cur[x];
    const int u = up[x], d = down[x], l = cur[x - s], r = cur[x + s];
    const bool hot = (p - u >= t) & (p - d >= t) & (p - l >= t) & (p - r >= t);
    if (hot) {
      const int v = u > d ? u : d, h = l > r ? l : r;
      cur[x] = static_cast<S>(v < h ? v : h);
    }
  }
}

// ----- Vector row steps (SSE4.1 and SSSE3; run only when the processor has both) ---------
// hot_pixels with the vector rule, testing 16 or 8 samples at once and going through the
// scalar rule only for groups that hold a hot sample.
void hot_pixels_vector(const uint8_t* up, uint8_t* cur, const uint8_t* down, int x0, int x1, int s);
void hot_pixels_vector(const uint16_t* up, uint16_t* cur, const uint16_t* down, int x0, int x1,
                       int s);
void scale_row_vector(const uint8_t* src, int16_t* dst, int w);
void scale_row_vector(const uint16_t* src, int16_t* dst, int w, int shift);
// Green balance, black level and colour correction of a row pair in one pass, with the
// rules of the three steps; lo[w] and lo[w + 1] repeat the last quad's blue and green.
void balance_and_correct_vector(int16_t* up, int16_t* lo, int w, const Frame& f);
void sharpen_row_vector(const int16_t* a, const int16_t* b, const int16_t* c, int16_t* out, int w,
                        int s, int k);
void demosaic_pair_vector(const int16_t* P, const int16_t* U, const int16_t* L,
                          const int16_t* N, int w, const Planes& p);
void border_rows_vector(const int16_t* U, const int16_t* L, int w, const Planes& p);
void plane_from_row_vector(const int16_t* row, uint8_t* plane, int w);
void Contrast_SSE(uint8_t* plane, int x0, int x1, int pivot, float factor);
void grey_from_rgb_vector(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* y, int w);
void emit_rgb_vector(const uint8_t* r, const uint8_t* g, const uint8_t* b, int w, uint8_t* dst,
                     Layout layout, bool mirror);
void emit_grey_vector(const uint8_t* y, int w, uint8_t* dst, Layout layout, bool mirror);
// How a raw-to-raw kernel stores its values.
enum class Raw_Store { Byte, Word_x16, Word, Byte_Shift4 };
// Where the raw-to-raw vector step puts a row pair: straight into the output rows (up, lo)
// in the kernel's store, or, when later steps still change the values, into 32-bit rows.
struct Raw_Out {
  void* up = nullptr;
  void* lo = nullptr;
  Raw_Store how = Raw_Store::Byte;
  int32_t* rows_up = nullptr;
  int32_t* rows_lo = nullptr;
};
// The raw-to-raw kernels without sharpening, four quads at a time: white balance, colour
// matrix, brightness and the clamp to 0..maxv of a row pair of 8- or 16-bit samples. Returns
// the first column left for the scalar steps.
int raw_pair_vector(const void* up, const void* lo, bool wide, int w, int maxv, const Frame& f,
                    const Raw_Out& out);
// Stores values from column 0 while whole groups of 8 fit; returns the first column left.
int raw_store_vector(const int32_t* row, int w, void* dst, Raw_Store store);

}  // namespace vnt::isp
