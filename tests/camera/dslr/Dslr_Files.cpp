// Camera files for the DSLR tests.

#include <tiffio.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "Dslr_Rig.h"
#include "support/Test_Home.h"

namespace dslr_test {

// Returns the bytes of an uncompressed 16-bit DNG with one CFA sample per pixel. The image goes
// through a temporary file, which is removed before returning.
std::string make_dng(int width, int height, const Cfa& cfa, bool flat) {
  static int serial = 0;
  // The process id keeps test processes running side by side apart, and the serial separates calls
  // within one process.
  const std::string path = test_home() + "/sample_" + std::to_string(::getpid()) + "_" +
                           std::to_string(++serial) + ".dng";
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) throw std::runtime_error("cannot write " + path);
  TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
  TIFFSetField(tiff, TIFFTAG_MAKE, "Orvix");
  TIFFSetField(tiff, TIFFTAG_MODEL, "Test Sensor");
  // The DNG version tags mark the TIFF as a DNG. Readers from version 1.1 on may open it.
  const uint8_t version[4] = {1, 4, 0, 0}, backward[4] = {1, 1, 0, 0};
  TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
  TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, backward);
  TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "Orvix Test Sensor");
  const uint16_t repeat[2] = {2, 2};
  TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
  TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, cfa.data());
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, identity);
  TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
  const float neutral[3] = {1, 1, 1};
  TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
  // White is the top of the 16-bit range, so the flat value 20000 lies at about 31 percent.
  const uint32_t white = 65535;
  TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, &white);
  std::vector<uint16_t> row(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) row[static_cast<size_t>(x)] = flat ? 20000 : dng_sample(x, y);
    TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0);
  }
  // Closing writes the TIFF directory, so the file is complete and readable only after this call.
  TIFFClose(tiff);
  std::string bytes = read_file(path);
  std::remove(path.c_str());
  return bytes;
}

// Gives an empty string if compression fails. Quality 95 without chroma subsampling keeps decoded
// pixels close to jpeg_pixel, so tests can compare them within a small tolerance.
std::string make_jpeg(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const auto px = jpeg_pixel(x, y);
      // Rows are packed without padding: at width 96, pixel (20, 10) starts at byte (10 * 96 + 20)
      // * 3 = 2940.
      std::copy(px.begin(), px.end(), &rgb[(static_cast<size_t>(y) * width + x) * 3]);
    }
  tjhandle handle = tjInitCompress();
  // A null buffer of size 0 makes TurboJPEG allocate the output, which is why it is released with
  // tjFree.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  std::string out;
  if (tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_444, 95,
                  0) == 0)
    out.assign(reinterpret_cast<const char*>(jpeg), size);
  tjFree(jpeg);
  tjDestroy(handle);
  return out;
}

}  // namespace dslr_test
