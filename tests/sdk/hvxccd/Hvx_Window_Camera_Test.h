#pragma once
// What the tests of the row-window cameras share: the low-level commands (request 0xD1) and
// the FPGA writes recorded, the status blocks set on the simulated camera, the channel order
// of the rows as a reference, and a 16-bit grey image written to a file and read back.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Hvx_Family_Test.h"
#include "support/Test_Artefacts.h"
#include "support/Working_Folder.h"

namespace hvx_window_test {

using Bytes = std::vector<uint8_t>;

// A low-level command of `length` bytes beginning with `head`, the rest 0.
inline Bytes command(std::initializer_list<uint8_t> head, size_t length = 16) {
  Bytes c(length, 0);
  std::copy(head.begin(), head.end(), c.begin());
  return c;
}

// The low-level commands sent since the log was cleared.
inline std::vector<Bytes> commands(const Sim::SimHvxCamera& camera) {
  std::vector<Bytes> out;
  for (const auto& r : camera.requests_of(0xD1)) out.push_back(r.data);
  return out;
}

// One-byte FPGA writes recorded, as (request, register, value), in order.
struct Fpga_Write {
  uint8_t request;
  uint16_t reg;
  uint16_t value;
  bool operator==(const Fpga_Write&) const = default;
};
inline std::vector<Fpga_Write> fpga_writes(const Sim::SimHvxCamera& camera) {
  std::vector<Fpga_Write> out;
  for (const auto& r : camera.control_requests())
    if (r.setup.request == 0xB9 || r.setup.request == 0xBD)
      out.push_back({r.setup.request, r.setup.index, r.setup.value});
  return out;
}

inline void PrintTo(const Fpga_Write& w, std::ostream* out) {
  *out << std::hex << "0x" << int{w.request} << std::dec << " reg " << w.reg << " <- " << w.value;
}

// A status block (request 0xD5) answering `first` bytes, the rest 0.
inline void status_block(Sim::SimHvxCamera& camera, uint16_t block, std::initializer_list<uint8_t> first) {
  std::array<uint8_t, 64> b{};
  std::copy(first.begin(), first.end(), b.begin());
  camera.sensor_blocks[block] = b;
}

// Rows of `width` pixels of `pixel` bytes sent as groups of `channels` pixels, pixel l of
// group g belonging to column l x (width / channels) + g: the rows in column order.
inline Bytes in_column_order(const Bytes& sent, uint32_t width, uint32_t pixel, uint32_t channels) {
  Bytes out(sent.size());
  const uint32_t columns = width / channels;
  const size_t row = size_t{width} * pixel;
  for (size_t r = 0; r + row <= sent.size(); r += row)
    for (uint32_t g = 0; g < columns; ++g)
      for (uint32_t l = 0; l < channels; ++l)
        for (uint32_t b = 0; b < pixel; ++b)
          out[r + (size_t{l} * columns + g) * pixel + b] = sent[r + (size_t{g} * channels + l) * pixel + b];
  return out;
}

// The two bytes of every 16-bit sample exchanged.
inline Bytes swapped(Bytes b) {
  for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
  return b;
}

// The `bin` x `bin` sums, held to 16 bits, of a chip output of 16-bit little-endian samples
// `width` a row: `rows` x `columns` binned pixels whose first sample is at row `top`, column
// `left`.
inline Bytes bin_sums(const Bytes& chip, uint32_t width, uint32_t bin, uint32_t top, uint32_t left, uint32_t rows,
                      uint32_t columns) {
  Bytes out;
  out.reserve(size_t{rows} * columns * 2);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c) {
      uint32_t sum = 0;
      for (uint32_t i = 0; i < bin; ++i)
        for (uint32_t j = 0; j < bin; ++j) {
          const size_t at = (size_t{top + bin * r + i} * width + left + bin * c + j) * 2;
          sum += chip[at] | chip[at + 1] << 8;
        }
      const uint32_t s = std::min<uint32_t>(sum, 65535);
      out.push_back(static_cast<uint8_t>(s));
      out.push_back(static_cast<uint8_t>(s >> 8));
    }
  return out;
}

// A frame of 16-bit little-endian samples written as a binary PGM image and read back as
// such; one sample of it is kept as `name` among the test artefacts.
inline Bytes through_pgm_file(const Bytes& frame, uint32_t width, uint32_t height, const std::string& name) {
  Working_Folder folder;
  const std::string path = folder.path() + "/" + name;
  {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << width << " " << height << "\n65535\n";
    // PGM samples are most significant byte first.
    const Bytes big = swapped(frame);
    out.write(reinterpret_cast<const char*>(big.data()), static_cast<std::streamsize>(big.size()));
  }
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  uint32_t w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  if (magic != "P5" || w != width || h != height || maxval != 65535) return {};
  Bytes big(size_t{w} * h * 2);
  in.read(reinterpret_cast<char*>(big.data()), static_cast<std::streamsize>(big.size()));
  if (!in) return {};
  keep_artefact(path, name);
  return swapped(big);
}

// A GPS header as the camera puts it ahead of the pixels.
inline Bytes gps_header(uint32_t start_s, uint32_t start_frac, uint32_t end_s, uint32_t end_frac, uint32_t mac_clock,
                 uint8_t start_flag = 0x33) {
  Bytes h(48, 0);
  const auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
  };
  put(0, 0x0A0B0C0D, 4);
  put(4, 77, 4);
  put(8, 4096, 2);
  put(10, 8, 2);
  h[21] = start_flag;
  put(22, start_s, 4);
  put(26, start_frac, 3);
  h[29] = 0x33;
  put(30, end_s, 4);
  put(34, end_frac, 3);
  put(45, mac_clock, 3);
  return h;
}

}  // namespace hvx_window_test
