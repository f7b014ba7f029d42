#pragma once
// Independent readers of the files a capture leaves: SER by its published layout and through
// ffmpeg, AVI through ffmpeg, FITS through cfitsio, TIFF through libtiff.

#include <cstdint>
#include <string>
#include <vector>

namespace Engine_Test {

struct Ser_Content {
  bool ok = false;
  uint32_t colour_id = 0, width = 0, height = 0, depth = 0, frame_count = 0;
  std::vector<std::string> frames;  // the bytes of each frame
};
Ser_Content read_ser(const std::string& path);

// The frames ffmpeg decodes from a video, as raw bytes in `pixel_format` ("gray", "rgb24",
// "bgr24", "gray16le", "rgb48le"), one string for all frames. Empty when ffmpeg fails.
std::string ffmpeg_frames(const std::string& path, const std::string& pixel_format);
// The number of frames ffprobe counts; -1 when it fails.
int ffprobe_frame_count(const std::string& path);
// The number of frames the container's own header gives, as ffprobe reads it; -1 when it
// fails or the header gives none.
int ffprobe_header_frames(const std::string& path);

struct Fits_Image {
  bool ok = false;
  int bitpix = 0;
  std::vector<long> axes;
  std::vector<int64_t> samples;  // as the reader returns them (BZERO applied)
  std::string error;
};
Fits_Image read_fits(const std::string& path);
// fitsverify's verdict line contains "0 error(s)".
bool fitsverify_clean(const std::string& path, std::string* report = nullptr);

struct Tiff_Image {
  bool ok = false;
  uint32_t width = 0, height = 0;
  uint16_t samples_per_pixel = 0, bits = 0;
  std::vector<uint8_t> bytes;  // rows as stored
};
Tiff_Image read_tiff(const std::string& path);

}  // namespace Engine_Test
