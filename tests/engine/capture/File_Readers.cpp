/*
 * Turns finished capture files into plain structures, byte strings or counts that tests can
 * compare. SER is taken apart by hand, FITS and TIFF go through their libraries, and the video and
 * verification tools run as child processes through one helper. A failed read is reported by
 * value, as `ok` left false, an empty string or -1, and some fields may be filled even then, so
 * callers check the result first.
 */
#include "File_Readers.h"

#include <fitsio.h>
#include <tiffio.h>

#include <memory>

#include "support/Child_Process.h"
#include "support/Test_Home.h"

namespace Engine_Test {

namespace {

// Builds the value from the highest byte down, so the host's byte order does not matter: 34 12 00
// 00 in hex gives 0x1234. The cast stops a byte above 127 from being sign-extended.
uint32_t le32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes.at(at + size_t(i)));
  return value;
}

Child_Result run_tool(const std::string& program, std::vector<std::string> args) {
  Child_Options options;
  options.args = std::move(args);
  options.timeout = std::chrono::minutes(2);  // only a guard against a hang of the tool
  return run_child(program, options);
}

}  // namespace

Ser_Content read_ser(const std::string& path) {
  Ser_Content ser;
  const std::string bytes = read_file(path);
  // The header takes 178 bytes; this check also keeps the field reads below inside the string.
  if (bytes.size() < 178) return ser;
  ser.colour_id = le32(bytes, 18);
  ser.width = le32(bytes, 26);
  ser.height = le32(bytes, 30);
  ser.depth = le32(bytes, 34);
  ser.frame_count = le32(bytes, 38);
  const size_t planes = ser.colour_id >= 100 ? 3 : 1;
  // Starting with size_t keeps the product out of 32-bit arithmetic. An RGB frame of 16 x 12 takes
  // 576 bytes at depth 8 and 1152 at depth 12.
  const size_t frame_bytes = size_t(ser.width) * ser.height * planes * (ser.depth > 8 ? 2 : 1);
  // Bytes after the last frame are accepted; too few leave `ok` false with the header fields
  // filled.
  if (bytes.size() < 178 + frame_bytes * ser.frame_count) return ser;
  for (uint32_t f = 0; f < ser.frame_count; ++f)
    ser.frames.push_back(bytes.substr(178 + f * frame_bytes, frame_bytes));
  ser.ok = true;
  return ser;
}

std::string ffmpeg_frames(const std::string& path, const std::string& pixel_format) {
  const Child_Result r = run_tool("/usr/bin/ffmpeg", {"-v", "error", "-i", path, "-f", "rawvideo",
                                                      "-pix_fmt", pixel_format, "-"});
  if (r.timed_out || r.exit_status != 0) return {};
  return r.out;
}

namespace {

int ffprobe_stream_number(const std::string& path, const std::string& entry, bool count) {
  std::vector<std::string> args = {"-v", "error", "-show_entries", "stream=" + entry, "-of",
                                   "csv=p=0", path};
  // Goes in behind the pair "-v error", which must stay together. It makes ffprobe decode the
  // stream to count frames, instead of relying on the header.
  if (count) args.insert(args.begin() + 2, "-count_frames");
  const Child_Result r = run_tool("/usr/bin/ffprobe", std::move(args));
  if (r.timed_out || r.exit_status != 0) return -1;
  try {
    // An answer without a number, such as "N/A", throws here and becomes -1.
    return std::stoi(r.out);
  } catch (...) {
    return -1;
  }
}

}  // namespace

int ffprobe_frame_count(const std::string& path) {
  return ffprobe_stream_number(path, "nb_read_frames", true);
}

int ffprobe_header_frames(const std::string& path) {
  return ffprobe_stream_number(path, "nb_frames", false);
}

Fits_Image read_fits(const std::string& path) {
  Fits_Image image;
  fitsfile* file = nullptr;
  int status = 0;
  if (fits_open_file(&file, path.c_str(), READONLY, &status)) {
    char text[FLEN_STATUS];
    fits_get_errstatus(status, text);
    image.error = text;
    return image;
  }
  int axes_count = 0;
  // cfitsio calls do nothing once `status` is set, so one check after closing covers this whole
  // sequence.
  fits_get_img_param(file, 0, &image.bitpix, &axes_count, nullptr, &status);
  image.axes.assign(size_t(std::max(axes_count, 0)), 0);
  if (axes_count > 0) fits_get_img_size(file, axes_count, image.axes.data(), &status);
  long long count = 1;
  for (long a : image.axes) count *= a;
  std::vector<long long> values(size_t(count > 0 ? count : 0));
  int any_null = 0;
  if (!values.empty())
    fits_read_img(file, TLONGLONG, 1, count, nullptr, values.data(), &any_null, &status);
  fits_close_file(file, &status);
  if (status) {
    char text[FLEN_STATUS];
    fits_get_errstatus(status, text);
    image.error = text;
    return image;
  }
  image.samples.assign(values.begin(), values.end());
  image.ok = true;
  return image;
}

bool fitsverify_clean(const std::string& path, std::string* report) {
  const Child_Result r = run_tool("/usr/bin/fitsverify", {path});
  if (report) *report = r.out + r.err;
  return r.out.find("0 warning(s) and 0 error(s)") != std::string::npos;
}

Tiff_Image read_tiff(const std::string& path) {
  Tiff_Image image;
  TIFFSetWarningHandler(nullptr);
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(path.c_str(), "r"), TIFFClose);
  if (!tiff) return image;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &image.width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &image.height);
  // Files may omit these two tags; the defaulted call then supplies the standard's value.
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &image.samples_per_pixel);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &image.bits);
  const tmsize_t row = TIFFScanlineSize(tiff.get());
  image.bytes.resize(size_t(row) * image.height);
  // A row that fails leaves `ok` false, and the unique_ptr still closes the file.
  for (uint32_t y = 0; y < image.height; ++y)
    if (TIFFReadScanline(tiff.get(), image.bytes.data() + size_t(row) * y, y, 0) < 0) return image;
  image.ok = true;
  return image;
}

}  // namespace Engine_Test
