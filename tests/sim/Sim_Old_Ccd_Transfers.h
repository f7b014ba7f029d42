#pragma once
// The raw transfers of the old CCD models, built from the image a test writes, as each camera
// sends it on its data endpoint: the lead samples first, then the image's samples in the
// model's order, every sample most significant byte first (on the newer upload's cameras,
// least significant first). The simulated camera serves the
// result (SimHvxCamera::old_ccd.frame) in the patches its register block asks for.

#include <cstdint>
#include <vector>

namespace Sim {

// Samples in the order given, behind `lead` samples of `lead_value`.
inline std::vector<uint8_t> old_ccd_transfer(const std::vector<uint16_t>& samples, uint32_t lead,
                                             uint16_t lead_value = 0x7777) {
  std::vector<uint8_t> raw;
  raw.reserve((samples.size() + lead) * 2);
  for (uint32_t i = 0; i < lead; ++i) raw.insert(raw.end(), {static_cast<uint8_t>(lead_value >> 8), static_cast<uint8_t>(lead_value)});
  for (uint16_t v : samples) raw.insert(raw.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  return raw;
}

// Samples in the order given, least significant byte first (the cameras of the newer upload).
inline std::vector<uint8_t> old_ccd_little_endian(const std::vector<uint16_t>& samples) {
  std::vector<uint8_t> raw;
  raw.reserve(samples.size() * 2);
  for (uint16_t v : samples) raw.insert(raw.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
  return raw;
}

// A row-major image of `width` x `height` sent as two fields: the even rows, then the odd rows.
inline std::vector<uint8_t> old_ccd_fields(const std::vector<uint16_t>& image, uint32_t width, uint32_t height,
                                           uint32_t lead) {
  std::vector<uint16_t> order;
  order.reserve(image.size());
  for (uint32_t first : {0u, 1u})
    for (uint32_t r = first; r < height; r += 2)
      order.insert(order.end(), image.begin() + size_t{r} * width, image.begin() + size_t{r + 1} * width);
  return old_ccd_transfer(order, lead);
}

// A row-major image of `width` x `height` sent as lines of row pairs: line j in groups of
// four samples a0 a1 a2 a3, a0 and a1 columns 2k - 1 and 2k of row 2j + 1, a2 and a3 columns
// 2k and 2k + 1 of row 2j. The odd row's last column is not sent; the first group's a0 is
// `stray`.
inline std::vector<uint8_t> old_ccd_line_pairs(const std::vector<uint16_t>& image, uint32_t width, uint32_t height,
                                               uint32_t lead, uint16_t stray = 0x4242) {
  std::vector<uint16_t> order;
  order.reserve(image.size());
  for (uint32_t j = 0; j < height / 2; ++j) {
    const uint16_t* even = image.data() + size_t{2 * j} * width;
    const uint16_t* odd = even + width;
    for (uint32_t k = 0; k < width / 2; ++k)
      order.insert(order.end(), {k == 0 ? stray : odd[2 * k - 1], odd[2 * k], even[2 * k], even[2 * k + 1]});
  }
  return old_ccd_transfer(order, lead);
}

// The image of split rows `split` (`width` x an even number of rows) sent as line pairs whose
// samples alternate between rows 2r and 2r + 1: sample 2k is column k of row 2r, 2k + 1 column
// k of row 2r + 1; or, `shifted`, sample 2k is column k of row 2r + 1 and 2k + 1 column k + 1
// of row 2r (the even row's column 0 is not sent, the line pair's last sample is `stray`).
inline std::vector<uint8_t> old_ccd_row_pairs(const std::vector<uint16_t>& split, uint32_t width, bool shifted,
                                              uint32_t lead, uint16_t stray = 0x4343) {
  std::vector<uint16_t> order;
  order.reserve(split.size());
  const size_t rows = split.size() / width;
  for (size_t r = 0; r + 1 < rows; r += 2) {
    const uint16_t* even = split.data() + r * width;
    const uint16_t* odd = even + width;
    for (uint32_t k = 0; k < width; ++k) {
      if (shifted)
        order.insert(order.end(), {odd[k], k + 1 < width ? even[k + 1] : stray});
      else
        order.insert(order.end(), {even[k], odd[k]});
    }
  }
  return old_ccd_transfer(order, lead);
}

}  // namespace Sim
