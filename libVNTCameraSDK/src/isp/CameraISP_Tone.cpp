// Tone curves: the gamma and contrast curve, the preset curves, and the reduction of a
// 4096-entry master table to the bit depth of the input frames. Curves are computed only
// when a tone setting changes or parameters load, never per frame.

#include <algorithm>
#include <cmath>

#include "libVNTCameraSDK/src/isp/CameraISP.h"
#include "libVNTCameraSDK/src/isp/CameraISP_Steps.h"

namespace vnt {

namespace {

uint16_t to_entry(double v) {
  if (v > 4095) return 4095;
  if (v < 0) return 0;
  return static_cast<uint16_t>(v);
}

}  // namespace

int CameraISP::GammaContrastValue(int i, int M, double gamma, double contrast) {
  double v = M * std::pow(static_cast<double>(i) / M, gamma);
  v = std::min(static_cast<double>(M), v);
  if (contrast != 1.0) {
    // Above 1.0 the curve steepens about the middle, below it flattens.
    const double q = contrast <= 1.0 ? 2 - contrast : (2 - contrast) * 0.5 + 0.5;
    const double h = M / 2;
    if (v > h)
      v = h + h * std::pow((v - h) / h, q);
    else
      v = h - h * std::pow((h - v) / h, q);
  }
  if (v > M) return M;
  if (v < 0) return 0;
  return static_cast<int>(v);
}

void CameraISP::BuildGammaContrastLut(uint16_t* table, int gamma, int lutContrast) {
  const double g = gamma / 100.0, k = lutContrast / 100.0;
  for (int i = 0; i < 4096; ++i) table[i] = static_cast<uint16_t>(GammaContrastValue(i, 4095, g, k));
}

int CameraISP::BuildPresetCurve(uint16_t* table, int x1, int x2, double p1, double p2, double p3,
                                double y1, double y2) {
  x2 = std::max(x2, x1);
  y2 = std::max(y2, y1);
  for (int i = 0; i < 4096; ++i) {
    double v = 0;
    if (i <= x1) {
      v = x1 > 0 ? y1 * std::pow(static_cast<double>(i) / x1, p1) : y1;
    } else if (i <= x2) {
      v = table[x1] + (y2 - y1) * std::pow(static_cast<double>(i - x1) / (x2 - x1), p2);
    } else {
      const double w = 4097 - x2;
      const double s = p3 == 0 ? 0 : std::pow((i - x2) / w, p3);
      v = table[x2] + ((4096 - y2) / (4096 - x2)) * s * w;
    }
    table[i] = to_entry(v);
  }
  return 0;
}

void CameraISP::BuildPresetLuts() {
  auto& p = m_tables->preset;
  BuildPresetCurve(p[0].data(), 4080, 4080, 1.0, 1.0, 1.0, 4080, 4080);
  BuildPresetCurve(p[1].data(), 576, 3360, 0.8, 1.0, 1.7, 896, 2720);
  BuildPresetCurve(p[2].data(), 768, 2880, 0.7, 1.0, 1.2, 1280, 2400);
  // Preset 3 stays the identity it was made with.
}

int CameraISP::UpdateGammaLut(uint16_t* table, int gamma, int lutContrast) {
  if (m_curParam.lutMode == 0) BuildGammaContrastLut(table, gamma, lutContrast);
  return 0;
}

namespace isp {

void reduce_table(const Lut_Table& master, uint16_t* out, int len) {
  const int step = 4096 / len;
  for (int j = 0; j < len; ++j)
    out[j] = static_cast<uint16_t>(std::min<int>(master[static_cast<size_t>(j * step)], 4095) / step);
}

}  // namespace isp

void CameraISP::reduce_from(const Lut_Table& master) {
  auto& r = m_tables->reduced;
  isp::reduce_table(master, r[0].data(), m_lutLen);
  r[1] = r[0];
  r[2] = r[0];
}

void CameraISP::reduce_by_mode() {
  switch (m_curParam.lutMode) {
    case 0:
      reduce_from(m_tables->param);
      break;
    case 1:
      reduce_from(m_tables->preset[static_cast<size_t>(m_curParam.presetIndex)]);
      break;
    case 2:
      for (size_t c = 0; c < 3; ++c)
        isp::reduce_table(m_tables->custom[c], m_tables->reduced[c].data(), m_lutLen);
      break;
    default:
      break;  // another mode keeps the tables it has
  }
  refresh_lut8();
}

void CameraISP::refresh_lut8() {
  // The kernels that work on the 8-bit scale read entry 16 v / 16 of a 4096-entry table,
  // which is the 256-entry reduction of the same curve.
  const int step = m_lutLen / 256;
  for (size_t c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v)
      m_tables->lut8[c][static_cast<size_t>(v)] = static_cast<uint16_t>(
          std::min<int>(m_tables->reduced[c][static_cast<size_t>(v * step)] / step, 255));
}

void CameraISP::put_master_in_force() {
  switch (m_curParam.lutMode) {
    case 0:
      m_tables->current = m_tables->param;
      break;
    case 1:
      m_tables->current = m_tables->preset[static_cast<size_t>(m_curParam.presetIndex)];
      break;
    case 2:
      m_tables->current = m_tables->custom[0];
      break;
    default:
      break;
  }
}

}  // namespace vnt
