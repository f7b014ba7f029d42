#include "libVNTCameraSDK/src/isp/CameraISP.h"

#include <algorithm>
#include <cstring>

#include "libVNTCameraSDK/VNTCameraSDK/VNTCameraSDK_Tables.h"

namespace vnt {
namespace {

constexpr uint32_t kMono8 = 0x01080000, kMono12 = 0x01100005, kMono16 = 0x01100007;
constexpr uint32_t kBgr8 = 0x02180015, kBgra8 = 0x02200015;

uint32_t bits_of(uint32_t code) { return (code >> 16) & 0xFF; }
bool single_channel(uint32_t code) { return (code >> 24) == 0x01; }

// Single-channel outputs this processor makes: mono 8, 12 and 16 bit and the 8, 12 and
// 16-bit Bayer codes.
bool single_channel_output(uint32_t code) {
  if (code == kMono8 || code == kMono12 || code == kMono16) return true;
  return api::media_is_bayer(code) && bits_of(code) != 0x0C && api::media_bit_depth(code) != 10;
}

// Sample (x, y) of a single-channel frame as a value of `depth` bits.
struct Reader {
  const uint8_t* bytes;
  const uint16_t* words;
  int width;
  int shift;  // right shift to the wanted depth, negative: left

  unsigned at(int x, int y) const {
    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    const unsigned v = bytes ? bytes[i] : words[i];
    return shift >= 0 ? v >> shift : v << -shift;
  }
};

// Offsets of red and blue inside a 2 x 2 cell, by Bayer pattern (RGGB, BGGR, GRBG, GBRG).
struct Cell {
  int rx, ry, bx, by;
};
constexpr Cell kCells[4] = {{0, 0, 1, 1}, {1, 1, 0, 0}, {1, 0, 0, 1}, {0, 1, 1, 0}};

}  // namespace

uint32_t media_bytes_per_pixel(uint32_t code) {
  const uint32_t bits = bits_of(code);
  return bits % 8 == 0 ? bits / 8 : 0;
}

CameraISP::CameraISP() {
  ResetCustomLuts();
  rebuild_active_lut();
}

void CameraISP::ResetCustomLuts() {
  std::scoped_lock hold(m_lock);
  for (auto& table : m_custom)
    for (uint32_t i = 0; i < kLutEntries; ++i) table[i] = static_cast<uint16_t>(i);
}

void CameraISP::rebuild_active_lut() {
  // The curves of gamma, contrast and the presets come with the colour processing; until
  // then every curve is the identity.
  for (uint32_t i = 0; i < kLutEntries; ++i) m_active[i] = static_cast<uint16_t>(i);
}

int CameraISP::LoadParameter(const tCameraParameter& block, int32_t isp_value,
                             int32_t isp_mode_value, uint32_t frame_head_format) {
  std::scoped_lock hold(m_lock);
  Isp_Settings& s = m_settings;
  s.lutMode = block.lutMode;
  s.gamma = block.gamma;
  s.lutContrast = block.lutContrast;
  s.lutPreset = block.lutPreset;
  s.sharpness = block.sharpness;
  s.saturation = block.saturation;
  s.contrast = block.contrast;
  s.outFormat = block.ispOutFormat;
  s.mirror[0] = block.mirrorHorizontal;
  s.mirror[1] = block.mirrorVertical;
  s.monochrome = block.monochrome;
  s.param1 = block.ispParam1;
  s.param2 = block.ispParam2;
  s.demosaicRefine = static_cast<uint8_t>(block.demosaicRefine);
  s.ispValue = isp_value;
  s.ispModeValue = isp_mode_value;
  s.frameHeadFormat = frame_head_format;
  rebuild_active_lut();
  m_pending = ~0u;
  m_lastChange = 0;
  return 0;
}

int CameraISP::SetLutMode(int mode) {
  if (mode < 0 || mode > 2) return -6;
  std::scoped_lock hold(m_lock);
  m_settings.lutMode = mode;
  if (mode == 2)
    m_active = m_custom[0];
  else
    rebuild_active_lut();
  mark(kLutMode);
  return 0;
}

int CameraISP::SetGamma(int gamma) {
  std::scoped_lock hold(m_lock);
  if (m_settings.lutMode != 0) return -6;
  m_settings.gamma = gamma;
  rebuild_active_lut();
  mark(kLut);
  return 0;
}

int CameraISP::SetLutContrast(int contrast) {
  std::scoped_lock hold(m_lock);
  if (m_settings.lutMode != 0) return -6;
  m_settings.lutContrast = contrast;
  rebuild_active_lut();
  mark(kLut);
  return 0;
}

int CameraISP::SelectLutPreset(int index) {
  std::scoped_lock hold(m_lock);
  if (m_settings.lutMode != 1) return -6;
  m_settings.lutPreset = index;
  rebuild_active_lut();
  mark(kLut);
  return 0;
}

int CameraISP::SetCustomLut(int channel, const uint16_t* table) {
  if (!table || channel < 0 || channel > 3) return -6;
  std::scoped_lock hold(m_lock);
  if (m_settings.lutMode != 2) return -6;
  for (int k = 0; k < 3; ++k)
    if (channel == 0 || channel == k + 1)
      std::memcpy(m_custom[static_cast<size_t>(k)].data(), table, sizeof(Lut_Table));
  m_active = m_custom[0];
  mark(kLut);
  return 0;
}

int CameraISP::GetCustomLut(int channel, uint16_t* out) {
  if (!out || channel < 0 || channel > 3) return -6;
  std::scoped_lock hold(m_lock);
  const size_t k = channel <= 1 ? 0 : static_cast<size_t>(channel - 1);
  std::memcpy(out, m_custom[k].data(), sizeof(Lut_Table));
  return 0;
}

int CameraISP::GetCurrentLut(int channel, uint16_t* out) {
  if (!out || channel < 0 || channel > 3) return -6;
  std::scoped_lock hold(m_lock);
  if (m_settings.lutMode == 2) {
    const size_t k = channel <= 1 ? 0 : static_cast<size_t>(channel - 1);
    std::memcpy(out, m_custom[k].data(), sizeof(Lut_Table));
  } else {
    std::memcpy(out, m_active.data(), sizeof(Lut_Table));
  }
  return 0;
}

int CameraISP::SetSharpness(int value, int) {
  std::scoped_lock hold(m_lock);
  m_settings.sharpness = value;
  mark(kSharpness);
  return 0;
}

int CameraISP::SetSaturation(int value, int) {
  std::scoped_lock hold(m_lock);
  m_settings.saturation = value;
  mark(kSaturation);
  return 0;
}

int CameraISP::SetContrast(int value, int) {
  std::scoped_lock hold(m_lock);
  m_settings.contrast = value;
  mark(kContrast);
  return 0;
}

int CameraISP::SetIspOutFormat(uint32_t code) {
  std::scoped_lock hold(m_lock);
  m_settings.outFormat = code;
  mark(kOutFormat);
  return 0;
}

int CameraISP::SetMirror(int direction, int on) {
  if (direction != 0 && direction != 1) return -6;
  std::scoped_lock hold(m_lock);
  m_settings.mirror[direction] = on;
  mark(kMirror);
  return 0;
}

int CameraISP::SetMonochrome(int on) {
  std::scoped_lock hold(m_lock);
  m_settings.monochrome = on;
  mark(kMonochrome);
  return 0;
}

int CameraISP::SetIspParam1(int value) {
  std::scoped_lock hold(m_lock);
  m_settings.param1 = value;
  mark(kPassThrough);
  return 0;
}

int CameraISP::SetIspParam2(int value) {
  std::scoped_lock hold(m_lock);
  m_settings.param2 = value;
  mark(kPassThrough);
  return 0;
}

int CameraISP::SetDemosaicRefine(unsigned on) {
  std::scoped_lock hold(m_lock);
  m_settings.demosaicRefine = static_cast<uint8_t>(on & 0xFF);
  mark(kDemosaicRefine);
  return 0;
}

int CameraISP::SetExposureMeans(int a, int b, int c, int d) {
  std::scoped_lock hold(m_lock);
  const int v[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i) m_settings.means[i] = static_cast<uint8_t>(v[i] & 0xFF);
  return 0;
}

int CameraISP::ProcessFrame(const stImageInfo* in, const void* raw, stImageInfo* out, void* buffer,
                            int, int, int) {
  if (!in || !raw || !out || !buffer) return -6;
  std::scoped_lock hold(m_lock);
  Isp_Settings& s = m_settings;
  m_pending = 0;
  m_lastChange = 0;

  const uint32_t fin = in->pixelFormat;
  const uint32_t fout = s.outFormat;
  if (fin != s.workingFormat) {
    s.workingFormat = fin;
    const int depth = api::media_bit_depth(fin);
    s.workingEntries = depth == 8 ? 256 : depth == 10 ? 1024 : depth == 12 ? 4096 : 65536;
  }
  const int w = in->width, h = in->height;
  if (w <= 0 || h <= 0) return -6;
  const uint32_t in_bits = bits_of(fin);
  if (!single_channel(fin) || (in_bits != 8 && in_bits != 16)) return -4;
  const int in_depth = in_bits == 8 ? 8 : api::media_bit_depth(fin);
  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
  const auto* in_bytes = in_bits == 8 ? static_cast<const uint8_t*>(raw) : nullptr;
  const auto* in_words = in_bits == 16 ? static_cast<const uint16_t*>(raw) : nullptr;

  const auto finish = [&](uint32_t bytes_per_pixel) {
    *out = *in;
    out->pixelFormat = fout;
    out->size = static_cast<int32_t>(pixels * bytes_per_pixel);
    return 0;
  };

  if (fout == fin) {
    std::memcpy(buffer, raw, pixels * (in_bits / 8));
    return finish(in_bits / 8);
  }

  const bool bayer_in = api::media_is_bayer(fin);
  const bool colour_out = fout == kBgr8 || fout == kBgra8;
  const bool grey_out = fout == kMono8 && bayer_in;

  if (single_channel(fout) && !grey_out) {
    if (!single_channel_output(fout)) return -4;
    const uint32_t out_bits = bits_of(fout);
    const int out_depth = out_bits == 8 ? 8 : api::media_bit_depth(fout);
    const Reader read{in_bytes, in_words, w, in_depth - out_depth};
    if (out_bits == 8) {
      auto* o = static_cast<uint8_t*>(buffer);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          o[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
              static_cast<uint8_t>(std::min(read.at(x, y), 255u));
      return finish(1);
    }
    auto* o = static_cast<uint16_t*>(buffer);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        o[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
            static_cast<uint16_t>(std::min(read.at(x, y), 65535u));
    return finish(2);
  }
  if (!colour_out && !grey_out) return -4;

  // A 2 x 2 demosaic: every pixel of a cell takes the cell's red, blue and mean green.
  const Reader read{in_bytes, in_words, w, in_depth - 8};
  const uint32_t bpp = fout == kBgra8 ? 4 : fout == kBgr8 ? 3 : 1;
  const Cell cell = kCells[bayer_in ? api::media_bayer_pattern(fin) : 0];
  auto* o = static_cast<uint8_t*>(buffer);
  for (int cy = 0; cy < h; cy += 2) {
    const int y1 = std::min(cy + 1, h - 1);
    for (int cx = 0; cx < w; cx += 2) {
      const int x1 = std::min(cx + 1, w - 1);
      unsigned r = 0, g = 0, b = 0;
      if (bayer_in) {
        const auto sample = [&](int dx, int dy) { return read.at(dx ? x1 : cx, dy ? y1 : cy); };
        r = sample(cell.rx, cell.ry);
        b = sample(cell.bx, cell.by);
        g = (sample(1 - cell.rx, cell.ry) + sample(cell.rx, 1 - cell.ry) + 1) / 2;
      }
      for (int y = cy; y <= y1; ++y) {
        for (int x = cx; x <= x1; ++x) {
          if (!bayer_in) r = g = b = read.at(x, y);
          uint8_t* p =
              o + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * bpp;
          const auto clip = [](unsigned v) { return static_cast<uint8_t>(std::min(v, 255u)); };
          if (bpp == 1) {
            p[0] = clip((r + 2 * g + b + 2) / 4);
          } else {
            p[0] = clip(b);
            p[1] = clip(g);
            p[2] = clip(r);
            if (bpp == 4) p[3] = 0xFF;
          }
        }
      }
    }
  }
  return finish(bpp);
}

Isp_Settings CameraISP::Settings() const {
  std::scoped_lock hold(m_lock);
  return m_settings;
}

int CameraISP::PendingChange() const {
  std::scoped_lock hold(m_lock);
  return m_lastChange;
}

}  // namespace vnt
