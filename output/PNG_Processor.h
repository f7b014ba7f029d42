#pragma once
// Writes each frame of a run, or one single image (the plotted histogram), as a PNG file of
// its own through libpng: 8 or 16 bits, grey or RGB, no interlacing, image data deflated at
// level 0, no ancillary chunks. 16-bit samples, held in the machine's order, are stored
// big-endian as PNG requires. A libpng error becomes the writer's error text.

#include <cstdint>
#include <string>
#include <vector>

#include "output/Output_Engine.h"

namespace Orvix {

class PNG_Processor final : public Output_Engine {
 public:
  // The single image: 8-bit RGB, named "__histogram" with the index of the most recent frame
  // file; the settings' index is left where it was.
  PNG_Processor(User_Settings& settings, uint16_t width, uint16_t height,
                std::string& error_text, const Output_Seams& seams = {});
  // One file per frame; three channels give RGB, any other count grey.
  PNG_Processor(User_Settings& settings, uint16_t width, uint16_t height, int32_t bit_depth,
                int32_t channels, std::string& error_text, const Output_Seams& seams = {});
  ~PNG_Processor() override;

  // A frame whose depth is not the writer's is refused: its rows would be read at the wrong
  // size.
  bool write_frame8(const uint8_t* frame) override;
  bool write_frame16(const uint16_t* frame) override;

 private:
  int colour_type_;
  int png_channels_;
  int bytes_per_sample_;
  std::vector<uint8_t*> rows_;  // row pointers into the frame being written

  void set_up_rows();
  bool write_png(const void* frame);
  bool refuse_depth();
};

}  // namespace Orvix
