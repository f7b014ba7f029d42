// Repairs the sensor defects the camera lists in its calibration store (single pixels, column
// segments, clusters) in every streamed raw frame, in place. The tables are in sensor
// coordinates and are mapped onto the frame's window, subsampling or binning first. Nothing
// here allocates: the work is proportional to the tables, not to the frame.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/pipeline/Brcam_Defect_Correction.h"
#include "sdk/brevant/pipeline/Brcam_Region.h"

namespace {

uint16_t le16(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }

// Maps one sensor coordinate onto the frame: false when the frame does not hold it.
bool map_axis(int64_t sensor, const BrcamDefectAxis& axis, bool cells, uint32_t* out) {
  const int64_t d = sensor - axis.origin;
  const auto f = int64_t(axis.factor);
  if (d < 0 || d >= int64_t(axis.output) * f) return false;
  if (f == 1) {
    // Every sensor pixel of the window is a frame pixel: no division.
    *out = uint32_t(d);
    return true;
  }
  int64_t mapped;
  if (cells) {
    if (!axis.binned && ((d + 2 * f) >> 1) % f != 0) return false;
    mapped = axis.binned ? BrcamFloorDiv(d, f) : BrcamFloorDiv(d & ~int64_t(1), f) + (d & 1);
  } else {
    if (!axis.binned && d % f != 0) return false;
    mapped = d / f;
  }
  if (mapped < 0 || mapped >= int64_t(axis.output)) return false;
  *out = uint32_t(mapped);
  return true;
}

class Frame_Access {
 public:
  explicit Frame_Access(const BrcamDefectFrame& frame) : f(frame) {}
  uint32_t get(uint32_t x, uint32_t y) const {
    const uint8_t* at = f.data + (size_t(y) * f.x.output + x) * (f.wide ? 2 : 1);
    if (!f.wide) return *at;
    return f.little ? uint32_t(at[0] | at[1] << 8) : uint32_t(at[1] | at[0] << 8);
  }
  // A computed value: 16-bit samples keep only the camera's significant bits.
  void put(uint32_t x, uint32_t y, uint32_t value) const {
    uint8_t* at = f.data + (size_t(y) * f.x.output + x) * (f.wide ? 2 : 1);
    if (!f.wide) {
      *at = uint8_t(value);
      return;
    }
    value &= f.mask;
    at[f.little ? 0 : 1] = uint8_t(value);
    at[f.little ? 1 : 0] = uint8_t(value >> 8);
  }
  // A single neighbour, as it is stored.
  void copy(uint32_t x, uint32_t y, uint32_t from_x, uint32_t from_y) const {
    const size_t bytes = f.wide ? 2 : 1;
    std::memcpy(f.data + (size_t(y) * f.x.output + x) * bytes,
                f.data + (size_t(from_y) * f.x.output + from_x) * bytes, bytes);
  }
  uint32_t average(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    return (get(x0, y0) + get(x1, y1)) >> 1;
  }
  bool green(uint32_t x, uint32_t y) const {
    return !f.mono && ((f.green_first ? 1u : 0u) ^ (x & 1) ^ (y & 1));
  }
  const BrcamDefectFrame& f;
};

// The frame row of a pixel defect's mapped row: the two-field layout keeps the even rows in
// its first half.
uint32_t field_row(const BrcamDefectFrame& frame, uint32_t y) {
  if (!frame.two_field) return y;
  return (y & 1) ? y / 2 + frame.y.output / 2 : y / 2;
}

// A pixel list entry's frame column and row: false when the frame does not hold it.
bool map_pixel_entry(const BrcamDefectFrame& frame, const uint8_t* entry, uint32_t* x,
                     uint32_t* row) {
  uint32_t y;
  if (!map_axis(le16(entry), frame.x, frame.cells, x) ||
      !map_axis(le16(entry + 2), frame.y, frame.cells, &y))
    return false;
  *row = field_row(frame, y);
  return true;
}

// The listed pixels lie anywhere in the frame: the rows one reads are fetched some entries
// ahead of its repair, instead of waiting for each in turn.
void prefetch_pixel_entry(const BrcamDefectFrame& frame, const uint8_t* entry) {
  uint32_t x, y;
  if (!map_pixel_entry(frame, entry, &x, &y)) return;
  const size_t bytes = frame.wide ? 2 : 1;
  const uint32_t reach = frame.mono ? 1 : 2;
  const uint8_t* line = frame.data + (size_t(y) * frame.x.output + x) * bytes;
  const size_t stride = size_t(frame.x.output) * bytes * reach;
  __builtin_prefetch(line, 1);
  if (y >= reach) __builtin_prefetch(line - stride);
  if (y + reach < frame.y.output) __builtin_prefetch(line + stride);
}

// How many bytes of a pixel list ahead the prefetch runs.
constexpr uint32_t pixel_prefetch_ahead = 32 * 4;

void fix_pixel(const Frame_Access& a, uint32_t x, uint32_t y) {
  const BrcamDefectFrame& f = a.f;
  const uint32_t w = f.x.output, h = f.y.output;
  const uint32_t reach = f.mono ? 1 : 2;
  bool horizontal = false, one_sided = true;
  uint32_t h0 = 0, h1 = 0;
  if (x >= reach && x + reach < w) {
    h0 = x - reach, h1 = x + reach, horizontal = true, one_sided = false;
  } else if (x >= reach) {
    h0 = h1 = x - reach, horizontal = true;
  } else if (x + reach < w) {
    h0 = h1 = x + reach, horizontal = true;
  }
  bool vertical = false;
  uint32_t v0 = 0, v1 = 0;
  if (!f.two_field) {
    if (!f.mono) {
      if (y > 1 && y + 2 < h) v0 = y - 2, v1 = y + 2, vertical = true;
    } else if (h >= 3) {
      vertical = true;
      if (y == 0) v0 = 1, v1 = 2;
      else if (y == h - 1) v0 = y - 2, v1 = y - 1;
      else v0 = y - 1, v1 = y + 1;
    }
  }
  if (!horizontal && !vertical) return;
  bool use_vertical = vertical && (!horizontal || one_sided);
  if (vertical && horizontal && !one_sided) {
    const int64_t dh = std::llabs(int64_t(a.get(h0, y)) - int64_t(a.get(h1, y)));
    const int64_t dv = std::llabs(int64_t(a.get(x, v0)) - int64_t(a.get(x, v1)));
    use_vertical = dv < dh;
  }
  a.put(x, y, use_vertical ? a.average(x, v0, x, v1) : a.average(h0, y, h1, y));
}

void fix_column_sample(const Frame_Access& a, uint32_t x, uint32_t y, bool green) {
  const BrcamDefectFrame& f = a.f;
  const uint32_t w = f.x.output, h = f.y.output;
  if (f.mono) {
    if (x > 0 && x + 1 < w) a.put(x, y, a.average(x - 1, y, x + 1, y));
    else if (x == 0 && w > 1) a.copy(x, y, 1, y);
    else if (x > 0) a.copy(x, y, x - 1, y);
    return;
  }
  if (!green) {
    if (x >= 2 && x + 2 < w) a.put(x, y, a.average(x - 2, y, x + 2, y));
    else if (x + 2 < w) a.put(x, y, a.get(x + 2, y));
    else if (x >= 2) a.put(x, y, a.get(x - 2, y));
    return;
  }
  const bool left = x > 0, right = x + 1 < w;
  if (y == 0 || y + 1 == h) {
    const uint32_t row = y == 0 ? 1 : y - 1;
    if (row >= h) return;
    if (left && right) a.put(x, y, a.average(x - 1, row, x + 1, row));
    else if (right) a.copy(x, y, x + 1, row);
    else if (left) a.copy(x, y, x - 1, row);
    return;
  }
  if (!left && !right) return;
  if (!left) {
    a.put(x, y, a.average(x + 1, y - 1, x + 1, y + 1));
  } else if (!right) {
    a.put(x, y, a.average(x - 1, y - 1, x - 1, y + 1));
  } else {
    const int64_t d0 = std::llabs(int64_t(a.get(x - 1, y - 1)) - int64_t(a.get(x + 1, y + 1)));
    const int64_t d1 = std::llabs(int64_t(a.get(x + 1, y - 1)) - int64_t(a.get(x - 1, y + 1)));
    const uint32_t p0 = a.average(x - 1, y - 1, x + 1, y + 1);
    const uint32_t p1 = a.average(x + 1, y - 1, x - 1, y + 1);
    a.put(x, y, d0 < d1 ? p0 : d1 < d0 ? p1 : (p0 + p1) >> 1);
  }
}

void fix_column_rows(const Frame_Access& a, uint32_t x, int64_t first, int64_t last,
                     bool green) {
  const BrcamDefectFrame& f = a.f;
  const bool alternate = !f.mono && !f.horizontal_columns && !f.two_field;
  const size_t bytes = f.wide ? 2 : 1;
  const int64_t fetch_end = std::min(last + 2, int64_t(f.y.output));
  for (int64_t y = first; y <= last; ++y) {
    // Down a column every sample is in a row of its own: the rows ahead are fetched first.
    if (y >= 0 && y + 8 < fetch_end)
      __builtin_prefetch(f.data + (size_t(y + 8) * f.x.output + x) * bytes, 1);
    if (y >= 0 && y < int64_t(f.y.output)) fix_column_sample(a, x, uint32_t(y), green);
    if (alternate) green = !green;
  }
}

// Rows `first` to `last` of frame column `x` that a column entry repairs, the colour of its
// first row.
struct Column_Run {
  uint32_t x = 0;
  int64_t first = 0, last = 0;
  bool green = false;
};

// Maps one column entry onto the frame: its runs (two in the two-field layout, one for each
// field), none when the frame does not hold it.
int map_column_entry(const BrcamDefectFrame& frame, const uint8_t* entry, Column_Run runs[2]) {
  const int64_t top = frame.y.origin, bottom = top + int64_t(frame.y.output) * frame.y.factor;
  const int64_t column = le16(entry);
  int64_t first = le16(entry + 2), last = le16(entry + 4);
  if (last < top || first >= bottom) return 0;
  first = std::max(first, top);
  last = std::min(last, bottom - 1);
  uint32_t x, j = 0, k = 0;
  if (!map_axis(column, frame.x, frame.cells, &x)) return 0;
  // Move the ends onto the rows the frame holds.
  while (first <= last && !map_axis(first, frame.y, frame.cells, &j)) ++first;
  while (last >= first && !map_axis(last, frame.y, frame.cells, &k)) --last;
  if (first > last) return 0;
  if (frame.two_field) {
    const int64_t half = frame.y.output / 2;
    runs[0] = {x, (j + 1) >> 1, k >> 1, false};
    runs[1] = {x, half + (j >> 1), half + ((k + 1) >> 1) - 1, false};
    return 2;
  }
  const bool green = !frame.mono && !frame.horizontal_columns &&
                     ((frame.green_first ? 1 : 0) ^ (column & 1) ^ (j & 1));
  runs[0] = {x, j, k, green};
  return 1;
}

// Which frame columns the column entries repair, once or more than once. An entry reads no
// more than two columns to either side of its own, so one whose column has no other entry
// within two columns neither reads nor writes what another entry writes: it gives the same
// samples whenever it runs.
class Column_Census {
 public:
  void add(uint32_t x) {
    if (x >= columns) return;
    if (test(once, x)) set(twice, x);
    set(once, x);
  }
  bool alone(uint32_t x) const {
    if (x >= columns || test(twice, x)) return false;
    for (uint32_t d = 1; d <= 2; ++d)
      if ((x >= d && test(once, x - d)) || (x + d < columns && test(once, x + d))) return false;
    return true;
  }

 private:
  // Entries name 16-bit sensor columns, so mapped columns stay below 65536.
  static constexpr uint32_t columns = 65536;
  using Bits = std::array<uint64_t, columns / 64>;
  static bool test(const Bits& bits, uint32_t x) { return (bits[x / 64] >> (x % 64)) & 1; }
  static void set(Bits& bits, uint32_t x) { bits[x / 64] |= uint64_t(1) << (x % 64); }
  Bits once{}, twice{};
};

// Runs of entries that stand alone, repaired together a band of rows at a time and left to
// right in each row: the frame is then visited in memory order instead of one column at a
// time down the whole frame, which touches a new row, often a new page, at every sample.
class Column_Batch {
 public:
  explicit Column_Batch(const Frame_Access& access) : a(access) {}
  // A run of mapped rows, all inside the frame.
  void add(const Column_Run& run) {
    if (run.first > run.last) return;
    if (count == runs.size()) flush();
    runs[count++] = run;
  }
  void flush() {
    flush([](int64_t) {});
  }
  // `done(y)` is called whenever the runs are repaired in every row up to y, rows in order.
  template <typename Done>
  void flush(Done&& done) {
    if (count == 0) return;
    std::sort(runs.begin(), runs.begin() + std::ptrdiff_t(count),
              [](const Column_Run& p, const Column_Run& q) { return p.x < q.x; });
    if (!a.f.wide) sweep<Bytes8>(done);
    else if (a.f.little) sweep<Wide16<true>>(done);
    else sweep<Wide16<false>>(done);
    count = 0;
  }

 private:
  // Sample access with the byte order fixed, for the repairs away from the frame's edges.
  struct Bytes8 {
    static constexpr ptrdiff_t size = 1;
    static uint32_t get(const uint8_t* at) { return *at; }
    static void put(uint8_t* at, uint32_t value, uint32_t) { *at = uint8_t(value); }
  };
  template <bool Little>
  struct Wide16 {
    static constexpr ptrdiff_t size = 2;
    static constexpr int low = Little ? 0 : 1, high = 1 - low;
    static uint32_t get(const uint8_t* at) { return uint32_t(at[low] | at[high] << 8); }
    static void put(uint8_t* at, uint32_t value, uint32_t mask) {
      value &= mask;
      at[low] = uint8_t(value);
      at[high] = uint8_t(value >> 8);
    }
  };

  // What fix_column_sample does for a sample whose neighbours are all inside the frame.
  template <typename S, bool Mono, bool Green>
  static void repair_inside(uint8_t* at, ptrdiff_t row, uint32_t mask) {
    constexpr ptrdiff_t one = S::size;
    if constexpr (Mono) {
      S::put(at, (S::get(at - one) + S::get(at + one)) >> 1, mask);
    } else if constexpr (!Green) {
      S::put(at, (S::get(at - 2 * one) + S::get(at + 2 * one)) >> 1, mask);
    } else {
      const uint32_t up_left = S::get(at - row - one), down_right = S::get(at + row + one);
      const uint32_t up_right = S::get(at - row + one), down_left = S::get(at + row - one);
      const uint32_t d0 = up_left > down_right ? up_left - down_right : down_right - up_left;
      const uint32_t d1 = up_right > down_left ? up_right - down_left : down_left - up_right;
      const uint32_t p0 = (up_left + down_right) >> 1, p1 = (up_right + down_left) >> 1;
      S::put(at, d0 < d1 ? p0 : d1 < d0 ? p1 : (p0 + p1) >> 1, mask);
    }
  }

  // A run active in a band of rows.
  struct Active {
    ptrdiff_t offset;  // of its column in a row, in bytes
    int64_t first, last;
    uint32_t x;
    bool inside;  // its neighbours in a row are inside the frame
  };

  // Runs that cover the band and whose row neighbours are inside the frame, on an inner row.
  template <typename S, bool Mono, bool Green>
  void sweep_inside(const ptrdiff_t* offsets, size_t n, int64_t y, bool fetch) const {
    const BrcamDefectFrame& f = a.f;
    const ptrdiff_t row = ptrdiff_t(f.x.output) * S::size;
    uint8_t* line = f.data + y * row;
    for (size_t k = 0; k < n; ++k) {
      if (fetch) __builtin_prefetch(line + prefetch_rows * row + offsets[k], 1);
      repair_inside<S, Mono, Green>(line + offsets[k], row, f.mask);
    }
  }

  template <typename S, bool Mono, bool Green>
  void sweep_row(const Active* active, size_t n, int64_t y) const {
    const BrcamDefectFrame& f = a.f;
    const int64_t rows = f.y.output;
    const ptrdiff_t row = ptrdiff_t(f.x.output) * S::size;
    // Rows 0 and the last take other neighbours.
    const bool inner_row = Mono || (y >= 1 && y + 1 < rows);
    uint8_t* line = f.data + y * row;
    // The rows a few ahead are fetched while this one is repaired.
    const int64_t ahead = y + prefetch_rows;
    const bool fetch = ahead < rows;
    for (size_t k = 0; k < n; ++k) {
      const Active& run = active[k];
      if (fetch && ahead <= run.last + 1)
        __builtin_prefetch(line + prefetch_rows * row + run.offset, 1);
      if (y < run.first || y > run.last) continue;
      if (inner_row && run.inside) repair_inside<S, Mono, Green>(line + run.offset, row, f.mask);
      else fix_column_sample(a, run.x, uint32_t(y), Green);
    }
  }

  template <typename S, typename Done>
  void sweep(Done& done) const {
    const BrcamDefectFrame& f = a.f;
    const bool alternate = !f.mono && !f.horizontal_columns && !f.two_field;
    const uint32_t w = f.x.output, margin = f.mono ? 1 : 2;
    int64_t top = runs[0].first, bottom = runs[0].last;
    for (size_t i = 1; i < count; ++i) {
      top = std::min(top, runs[i].first);
      bottom = std::max(bottom, runs[i].last);
    }
    // Runs are parted by the colour they have on even rows, so that every sample of one
    // pass over a row has the same colour; those that cover the band away from the frame's
    // edges need no test per sample.
    std::array<Active, capacity> active[2];
    std::array<ptrdiff_t, capacity> inside[2];
    const int64_t rows = f.y.output;
    done(top - 1);
    for (int64_t band = top; band <= bottom; band += band_rows) {
      const int64_t end = std::min(band + band_rows - 1, bottom);
      const bool inner_band = f.mono || (band >= 1 && end + 1 < rows);
      size_t n[2] = {0, 0}, m[2] = {0, 0};
      for (size_t i = 0; i < count; ++i) {
        const Column_Run& run = runs[i];
        if (run.first > end || run.last < band) continue;
        const int phase = run.green != (alternate && (run.first & 1));
        const bool inner_column = run.x >= margin && run.x + margin < w;
        if (inner_band && inner_column && run.first <= band && run.last >= end + prefetch_rows)
          inside[phase][m[phase]++] = ptrdiff_t(run.x) * S::size;
        else
          active[phase][n[phase]++] = {ptrdiff_t(run.x) * S::size, run.first, run.last, run.x,
                                       inner_column};
      }
      for (int64_t y = band; y <= end; ++y) {
        const bool fetch = y + prefetch_rows < rows;
        if (f.mono) {
          for (int phase = 0; phase < 2; ++phase) {
            sweep_inside<S, true, false>(inside[phase].data(), m[phase], y, fetch);
            sweep_row<S, true, false>(active[phase].data(), n[phase], y);
          }
        } else if (alternate && (y & 1)) {
          // Phase 0 runs are green on odd rows, phase 1 runs on even ones.
          sweep_inside<S, false, true>(inside[0].data(), m[0], y, fetch);
          sweep_row<S, false, true>(active[0].data(), n[0], y);
          sweep_inside<S, false, false>(inside[1].data(), m[1], y, fetch);
          sweep_row<S, false, false>(active[1].data(), n[1], y);
        } else {
          sweep_inside<S, false, false>(inside[0].data(), m[0], y, fetch);
          sweep_row<S, false, false>(active[0].data(), n[0], y);
          sweep_inside<S, false, true>(inside[1].data(), m[1], y, fetch);
          sweep_row<S, false, true>(active[1].data(), n[1], y);
        }
        done(y);
      }
    }
  }

  static constexpr size_t capacity = 256;
  static constexpr int64_t band_rows = 16;
  static constexpr int64_t prefetch_rows = 8;
  const Frame_Access& a;
  std::array<Column_Run, capacity> runs;
  size_t count = 0;
};

// Weight of a neighbour dx columns and dy rows away in a cluster fill: 256 / (dx² + dy²).
constexpr auto cluster_weights = [] {
  std::array<std::array<uint32_t, 9>, 9> weights{};
  for (int dy = -4; dy <= 4; ++dy)
    for (int dx = -4; dx <= 4; ++dx)
      if (dx != 0 || dy != 0)
        weights[size_t(dy + 4)][size_t(dx + 4)] = 256u / uint32_t(dx * dx + dy * dy);
  return weights;
}();

// A pixel list repaired in list order while the gathered column runs are swept down the frame,
// so that each pixel is repaired while its rows are still in the cache. A pixel reads and
// writes no more than two rows from its own and a column sample reads no more than one row
// from its own: a pixel waits until the columns are repaired two rows below it, which lets
// it read every value the columns give it and leaves no later column sample reading it.
class Pixel_Cursor {
 public:
  Pixel_Cursor(const BrcamDefectFrame& frame, const uint8_t* list, uint32_t length)
      : f(frame), access(frame), list(list), length(length - length % 4) {
    next();
  }
  // The columns are repaired in every row up to `y`.
  void done(int64_t y) {
    while (at < length && need <= y) {
      fix_pixel(access, x, row);
      at += 4;
      next();
    }
  }
  // The columns are all repaired: the pixels left follow in turn.
  void finish() {
    if (at < length) BrcamApplyPixelDefects(f, list + at, length - at);
    at = length;
  }

 private:
  // Skips the entries the frame does not hold up to the next one it does, which is fetched
  // together with an entry some way ahead.
  void next() {
    for (; at < length; at += 4) {
      if (at + pixel_prefetch_ahead + 4 <= length)
        prefetch_pixel_entry(f, list + at + pixel_prefetch_ahead);
      uint32_t mapped_x, mapped_row;
      if (!map_pixel_entry(f, list + at, &mapped_x, &mapped_row)) continue;
      x = mapped_x;
      row = mapped_row;
      need = std::min<int64_t>(int64_t(row) + 2, int64_t(f.y.output) - 1);
      return;
    }
  }

  const BrcamDefectFrame& f;
  const Frame_Access access;
  const uint8_t* list;
  uint32_t length;
  uint32_t at = 0;
  uint32_t x = 0, row = 0;
  int64_t need = 0;
};

// The column list, then the pixel list when there is one: the pixels go along with the last
// gathered runs.
void apply_columns(const BrcamDefectFrame& frame, const uint8_t* list, uint32_t length,
                   Pixel_Cursor* pixels) {
  const Frame_Access access(frame);
  Column_Census census;
  Column_Run runs[2];
  for (uint32_t at = 0; at + 6 <= length; at += 6)
    if (map_column_entry(frame, list + at, runs) > 0) census.add(runs[0].x);
  // Entries near another one depend on the order of the list and are repaired in that order;
  // the others are gathered and repaired together.
  Column_Batch batch(access);
  for (uint32_t at = 0; at + 6 <= length; at += 6) {
    const int n = map_column_entry(frame, list + at, runs);
    if (n == 0) continue;
    const bool alone = census.alone(runs[0].x);
    for (int i = 0; i < n; ++i) {
      if (alone) batch.add(runs[i]);
      else fix_column_rows(access, runs[i].x, runs[i].first, runs[i].last, runs[i].green);
    }
  }
  if (!pixels) {
    batch.flush();
    return;
  }
  batch.flush([pixels](int64_t y) { pixels->done(y); });
  pixels->finish();
}

}  // namespace

int64_t BrcamFloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

void BrcamApplyPixelDefects(const BrcamDefectFrame& frame, const uint8_t* list, uint32_t length) {
  const Frame_Access access(frame);
  for (uint32_t at = 0; at + 4 <= length; at += 4) {
    if (at + pixel_prefetch_ahead + 4 <= length)
      prefetch_pixel_entry(frame, list + at + pixel_prefetch_ahead);
    if (uint32_t x, y; map_pixel_entry(frame, list + at, &x, &y)) fix_pixel(access, x, y);
  }
}

void BrcamApplyColumnDefects(const BrcamDefectFrame& frame, const uint8_t* list,
                             uint32_t length) {
  apply_columns(frame, list, length, nullptr);
}

void BrcamApplyColumnAndPixelDefects(const BrcamDefectFrame& frame, const uint8_t* columns,
                                     uint32_t columns_length, const uint8_t* pixels,
                                     uint32_t pixels_length) {
  if (!pixels || pixels_length < 4) {
    BrcamApplyColumnDefects(frame, columns, columns ? columns_length : 0);
    return;
  }
  Pixel_Cursor cursor(frame, pixels, pixels_length);
  apply_columns(frame, columns, columns ? columns_length : 0, &cursor);
}

void BrcamApplyClusterDefects(const BrcamDefectFrame& frame, const uint8_t* list,
                              uint32_t length) {
  if (frame.two_field) return;
  const Frame_Access access(frame);
  const int64_t right = frame.x.origin + int64_t(frame.x.output) * frame.x.factor;
  const int64_t bottom = frame.y.origin + int64_t(frame.y.output) * frame.y.factor;
  uint32_t at = 0;
  while (at + 4 <= length) {
    const auto cx = int16_t(le16(list + at)), cy = int16_t(le16(list + at + 2));
    const uint32_t pairs = at + 4;
    uint32_t end = pairs, max_c = 0, max_r = 0;
    while (end + 2 <= length && !(list[end] == 255 && list[end + 1] == 255)) {
      max_c = std::max<uint32_t>(max_c, list[end]);
      max_r = std::max<uint32_t>(max_r, list[end + 1]);
      end += 2;
    }
    at = end + 2;
    if (cx + int64_t(max_c) < frame.x.origin || cx >= right ||
        cy + int64_t(max_r) < frame.y.origin || cy >= bottom)
      continue;
    uint32_t box_x = 0, box_y = 0;
    bool found_x = false, found_y = false;
    for (uint32_t c = 0; c <= max_c && !found_x; ++c)
      found_x = map_axis(cx + int64_t(c), frame.x, frame.cells, &box_x);
    for (uint32_t r = 0; r <= max_r && !found_y; ++r)
      found_y = map_axis(cy + int64_t(r), frame.y, frame.cells, &box_y);
    if (!found_x || !found_y) continue;
    const uint32_t box_w = (max_c + frame.x.factor - 1) / frame.x.factor + 1;
    const uint32_t box_h = (max_r + frame.y.factor - 1) / frame.y.factor + 1;
    const uint32_t grid_w = box_w + 4, grid_h = box_h + 4;
    // The list was validated: the grown box holds at most 144 cells.
    if (grid_w * grid_h > 144) continue;
    enum : uint8_t { unusable, good, defective };
    std::array<uint8_t, 144> cell{};
    const int64_t gx0 = int64_t(box_x) - 2, gy0 = int64_t(box_y) - 2;
    for (uint32_t r = 0; r < grid_h; ++r) {
      for (uint32_t c = 0; c < grid_w; ++c) {
        const int64_t fx = gx0 + c, fy = gy0 + r;
        cell[r * grid_w + c] = fx >= 0 && fy >= 0 && fx < int64_t(frame.x.output) &&
                                       fy < int64_t(frame.y.output)
                                   ? good
                                   : unusable;
      }
    }
    for (uint32_t p = pairs; p < end; p += 2) {
      uint32_t x, y;
      if (!map_axis(cx + int64_t(list[p]), frame.x, frame.cells, &x) ||
          !map_axis(cy + int64_t(list[p + 1]), frame.y, frame.cells, &y))
        continue;
      const int64_t c = int64_t(x) - gx0, r = int64_t(y) - gy0;
      if (c < 0 || r < 0 || c >= grid_w || r >= grid_h) continue;
      uint8_t& state = cell[size_t(r) * grid_w + size_t(c)];
      if (state == good) state = defective;
    }
    for (uint32_t r = 0; r < grid_h; ++r) {
      for (uint32_t c = 0; c < grid_w; ++c) {
        if (cell[r * grid_w + c] != defective) continue;
        const auto x = uint32_t(gx0 + c), y = uint32_t(gy0 + r);
        const bool green = access.green(x, y);
        uint64_t sum = 0, weights = 0;
        for (int dy = -4; dy <= 4; ++dy) {
          for (int dx = -4; dx <= 4; ++dx) {
            const int64_t nc = int64_t(c) + dx, nr = int64_t(r) + dy;
            if (nc < 0 || nr < 0 || nc >= grid_w || nr >= grid_h) continue;
            if (cell[size_t(nr) * grid_w + size_t(nc)] != good) continue;
            if (!frame.mono && !((dx % 2 == 0 && dy % 2 == 0) || (green && (dx + dy) % 2 == 0)))
              continue;
            const uint32_t weight = cluster_weights[size_t(dy + 4)][size_t(dx + 4)];
            sum += uint64_t(weight) * access.get(uint32_t(gx0 + nc), uint32_t(gy0 + nr));
            weights += weight;
          }
        }
        if (weights) access.put(x, y, uint32_t((sum + weights / 2) / weights));
      }
    }
  }
}

void BrcamApplyListDefects(const BrcamDefectFrame& frame, uint64_t frame_bytes,
                           const uint8_t* list, uint32_t length) {
  if (frame.x.binned || frame.y.binned) return;
  uint64_t p = 0;
  for (uint32_t at = 0; at + 4 <= length; at += 4) {
    uint32_t x, y;
    if (!map_axis(le16(list + at), frame.x, frame.cells, &x) ||
        !map_axis(le16(list + at + 2), frame.y, frame.cells, &y))
      continue;
    while (p + 6 <= frame_bytes) {
      uint8_t* record = frame.data + p;
      const uint32_t column = le16(record), row = le16(record + 2);
      if (row == y && column == x) {
        record[2] = record[3] = 0;
        p += 6;
        break;
      }
      if (row > y || (row == y && column > x)) break;
      p += 6;
    }
  }
}

void BrcamDevApplyCalibration(BrcamDevice* device, void* frame, uint32_t bytes, int still) {
  if (!device || !frame) return;
  const BrcamCalibrationCache& cache = device->calibration;
  const uint32_t flags = device->processing_flags;
  const uint8_t* pixels = nullptr;
  uint32_t pixels_len = 0;
  if (flags & 0x8000) {
    if (cache.defect_list) {
      pixels = cache.defect_list;
      pixels_len = cache.defect_list_len;
    } else if (flags & 0x40) {
      pixels = cache.extra_defect_list;
      pixels_len = cache.extra_defect_list_len;
    }
  }
  const uint8_t* extra = (flags & 0x8000) && (flags & 0x40) && cache.extra_defect_list &&
                                 cache.extra_defect_list != pixels
                             ? cache.extra_defect_list
                             : nullptr;
  const uint8_t* columns = (flags & 0x4000) ? cache.column_defects : nullptr;
  const uint8_t* clusters = (flags & 0x1000) ? cache.cluster_defects : nullptr;
  if (!pixels && !columns && !clusters) return;

  const BrcamStreamFormat& state = still ? device->still : device->video;
  if (state.driver_word < 0 || state.width <= 0 || state.height <= 0) return;
  const auto word = uint32_t(state.driver_word);
  const uint32_t code = word & 0xFF;
  BrcamDefectFrame f;
  f.data = static_cast<uint8_t*>(frame);
  f.x = {int64_t(state.x_offset), uint32_t(state.subsampling_x & 0xFF),
         (state.subsampling_x >> 8) != 0, uint32_t(state.width)};
  f.y = {int64_t(state.y_offset), uint32_t(state.subsampling_y & 0xFF),
         (state.subsampling_y >> 8) != 0, uint32_t(state.height)};
  if (f.x.factor == 0 || f.y.factor == 0) return;
  f.mono = code == 0 || code == 5 || code == 6;
  f.green_first = (code & 3) == 1 || (code & 3) == 2;
  f.two_field = (word >> 24) & 1;
  f.cells = !f.mono || (device->driver_options & 1);
  f.horizontal_columns = cache.calib_options & 2;
  const int bits = std::clamp(device->bit_depth, 8, 16);
  f.mask = uint16_t(0xFFFFu << (16 - bits));

  if (code == 129) {
    BrcamApplyListDefects(f, bytes, pixels, pixels_len);
    if (extra) BrcamApplyListDefects(f, bytes, extra, cache.extra_defect_list_len);
    return;
  }
  if (code >= 32) return;
  // A 16-bit stream may be stored under the 8-bit code of its colour pattern; its byte order
  // is then the camera's native one.
  uint64_t expected = BrcamDevFrameBytes(device, code, f.x.output, f.y.output);
  f.wide = BrcamDevBitsPerPixel(code) == 16;
  if (!f.wide && state.wide && code >= 8 && code <= 11) {
    f.wide = true;
    expected *= 2;
  } else if (!f.wide && BrcamDevBitsPerPixel(code) != 8) {
    return;
  }
  f.little = BrcamStreamIsLittleEndian16(device, state);
  if (bytes != expected) return;
  BrcamApplyColumnAndPixelDefects(f, columns, columns ? cache.column_defects_len : 0, pixels,
                                  pixels ? pixels_len : 0);
  if (extra) BrcamApplyPixelDefects(f, extra, cache.extra_defect_list_len);
  if (clusters && cache.cluster_defects_len)
    BrcamApplyClusterDefects(f, clusters, cache.cluster_defects_len);
}
