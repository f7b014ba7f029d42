#pragma once
// Writes each frame of a run, or one single image (the plotted histogram), as an
// uncompressed TIFF of its own through libtiff: 8 or 16 bits, grey (min-is-black) or RGB,
// contiguous samples, rows top-down. Also reads calibration masters back: uncompressed,
// contiguous, one or three unsigned samples of the depth the master needs; any other file
// is refused with a text for the user before anything is allocated or read.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/Output_Engine.h"

namespace Orvix {

class TIFF_Processor final : public Output_Engine {
 public:
  // One file per frame.
  TIFF_Processor(User_Settings& settings, uint16_t width, uint16_t height, int32_t bit_depth,
                 int32_t channels, std::string& error_text, const Output_Seams& seams = {});
  // The single image: 8-bit RGB, named "__histogram" with the index of the most recent frame
  // file; the settings' index is left where it was.
  TIFF_Processor(User_Settings& settings, uint16_t width, uint16_t height,
                 std::string& error_text, const Output_Seams& seams = {});
  // The reader.
  explicit TIFF_Processor(std::string& error_text);
  ~TIFF_Processor() override;

  // A frame whose depth is not the writer's is refused: its rows would be read at the wrong
  // size.
  bool write_frame8(const uint8_t* frame) override;
  bool write_frame16(const uint16_t* frame) override;

  // False, with the reason in the error text, for planar, transparent or compressed files.
  bool check_readable(uint16_t planar_configuration, uint16_t samples_per_pixel,
                      uint16_t compression);
  // Read a master of 8-bit (or 16-bit) samples: width x height x samples values, first row
  // first. On false the outputs are unchanged.
  bool read_frame8(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height,
                   uint16_t& samples_per_pixel, uint16_t& bits_per_sample,
                   const std::string& path);
  bool read_frame16(std::vector<uint16_t>& pixels, uint32_t& width, uint32_t& height,
                    uint16_t& samples_per_pixel, uint16_t& bits_per_sample,
                    const std::string& path);

 private:
  struct Tiff_State;  // libtiff's options and the callbacks' context, made once per writer

  uint32_t frame_size_ = 0;  // width x height x channels, for the parameters line
  std::unique_ptr<Tiff_State> tiff_;

  bool write_tiff(const void* frame, const char* open_failure);
  template <typename Sample>
  bool read_master(std::vector<Sample>& pixels, uint32_t& width, uint32_t& height,
                   uint16_t& samples_per_pixel, uint16_t& bits_per_sample,
                   const std::string& path);
};

}  // namespace Orvix
