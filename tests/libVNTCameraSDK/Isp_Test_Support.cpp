/*
 * Builds synthetic sensor frames and passes them through an image processor. A scene function
 * fills a Frame sample by sample, a Processor is constructed from parameters, input format and
 * vector level, and run() sizes the output, calls ProcessFrame and returns status, image info and
 * bytes together. The sample width comes from the format code in frame(), sample() and run()
 * alike, so they agree on the layout.
 */
#include "Isp_Test_Support.h"

#include <algorithm>

namespace isp_test {

std::vector<int> levels() {
  std::vector<int> l{4};
  if (vnt::CameraISP::ProcessorVectorLevel() > 4) l.push_back(6);
  return l;
}

const char* level_name(int level) { return level > 4 ? "vector" : "basic"; }

vnt::tCameraParameter neutral(uint32_t out_format) {
  vnt::tCameraParameter p{};
  // i % 4 == 0 picks indices 0, 4 and 8, the diagonal of the 3 x 3 matrix, where 256 stands for
  // one.
  for (int i = 0; i < 9; ++i) p.colorMatrix[i] = i % 4 == 0 ? 256 : 0;
  p.ispOutFormat = out_format;
  p.saturation = 128;
  p.contrast = 50;
  p.gamma = 100;
  p.lutContrast = 100;
  return p;
}

// Bits 16 to 23 hold the bits per pixel: 0x01100010 has 0x10 there, so 16 / 8 = 2 bytes, and
// 0x02180014 has 0x18, so 3.
int bytes_of(uint32_t format) { return static_cast<int>((format >> 16) & 0xFF) / 8; }

int Frame::sample(int x, int y) const {
  const size_t i = static_cast<size_t>(y) * static_cast<size_t>(info.width) + static_cast<size_t>(x);
  if (bytes_of(info.pixelFormat) == 1) return bytes[i];
  return bytes[2 * i] | bytes[2 * i + 1] << 8;
}

Frame frame(int w, int h, uint32_t format, const std::function<int(int, int)>& f) {
  Frame fr;
  const int n = bytes_of(format);
  fr.info.width = w;
  fr.info.height = h;
  fr.info.pixelFormat = format;
  fr.info.size = w * h * n;
  fr.info.exposureUs = 1234.5;
  fr.info.lineTimeUs = 20;
  fr.info.analogGain = 1500;
  fr.bytes.resize(static_cast<size_t>(fr.info.size));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v = f(x, y);
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      if (n == 1) {
        fr.bytes[i] = static_cast<uint8_t>(v);
      } else {
        fr.bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
        fr.bytes[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
      }
    }
  return fr;
}

Frame mosaic(int w, int h, uint32_t format,
             const std::function<void(int x, int y, int& r, int& g, int& b)>& scene) {
  // A scene value of 255 becomes 4080 in kBayer12 and 65280 in kBayer16.
  const int shift = format == kBayer12 ? 4 : format == kBayer16 ? 8 : 0;
  return frame(w, h, format, [&](int x, int y) {
    int r = 0, g = 0, b = 0;
    scene(x, y, r, g, b);
    // Even rows read G R G R and odd rows B G B G, counted from x = 0.
    const int v = y % 2 == 0 ? (x % 2 == 0 ? g : r) : (x % 2 == 0 ? b : g);
    return v << shift;
  });
}

Processor::Processor(const vnt::tCameraParameter& p, uint32_t format, int level, bool mono_sensor) {
  isp->LoadParameter(p, mono_sensor ? 1 : 0, format);
  isp->ForceVectorLevel(level);
}

Result run(Processor& p, const Frame& f, int gr, int gg, int gb) {
  Result r;
  uint32_t format = 0;
  p->GetIspOutFormat(&format);
  vnt::IspParam requested = p->RequestedParam();
  // A pending format change decides the buffer size in place of the current output format.
  if (requested.changeCode != 0) format = requested.outFormat;
  // A format code of 0 would give 0 bytes per pixel; the minimum of 1 keeps the buffer from being
  // empty.
  r.bpp = std::max(bytes_of(format), 1);
  r.width = f.info.width;
  // Bytes that ProcessFrame leaves alone still read 0xA5, which lets a test tell them from written
  // ones.
  r.out.assign(static_cast<size_t>(f.info.width) * static_cast<size_t>(f.info.height) *
                   static_cast<size_t>(r.bpp),
               0xA5);
  r.status = p->ProcessFrame(&f.info, f.bytes.data(), &r.info, r.out.data(), r.out.size(), gr, gg,
                             gb);
  return r;
}

}  // namespace isp_test
