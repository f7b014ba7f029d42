#pragma once
// Writes every frame of a run as a Windows bitmap of its own: 24 bits per pixel,
// uncompressed, rows top-down (negative height), each row padded to a multiple of 4 bytes.
// Colour frames are taken byte for byte (the capture engine delivers blue, green, red for
// this format); grey frames are widened to three equal bytes, so no palette is written.
// 16-bit frames are refused. A frame that cannot be written whole leaves no file.

#include <cstdint>
#include <string>
#include <vector>

#include "output/Output_Engine.h"

namespace Orvix {

class BMP_Processor final : public Output_Engine {
 public:
  static constexpr uint32_t headers_bytes = 54;

  BMP_Processor(User_Settings& settings, uint16_t width, uint16_t height, uint16_t channels,
                std::string& error_text, const Output_Seams& seams = {});
  ~BMP_Processor() override;

  bool write_frame8(const uint8_t* frame) override;

  uint32_t row_bytes() const { return row_bytes_; }
  uint32_t pad_bytes() const { return pad_bytes_; }

 private:
  bool grey_expand_;
  uint32_t row_bytes_;  // pixel bytes of a row
  uint32_t pad_bytes_;  // zero bytes after each row
  uint64_t image_bytes_;
  uint8_t headers_[headers_bytes];
  // Whole padded or widened rows, assembled here a block at a time; the pad bytes stay zero.
  std::vector<uint8_t> staging_;
  uint32_t staging_rows_ = 0;
  void (*widen_grey_)(const uint8_t* from, uint8_t* to, size_t pixels);

  bool fail(const char* what);
  // The headers and rows into `file`, which is then closed; false with errno on failure.
  bool write_bitmap(Output_File& file, const uint8_t* frame);
};

}  // namespace Orvix
