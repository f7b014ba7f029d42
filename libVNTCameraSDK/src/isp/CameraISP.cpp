// The image processor object: parameter loading, the requested and in-force settings, the
// setters and getters, and the per-frame entry that takes over pending settings, checks the
// frame and runs the kernel for its input and output formats.

#include "libVNTCameraSDK/src/isp/CameraISP.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "libVNTCameraSDK/src/isp/CameraISP_Steps.h"

namespace vnt {

using isp::Layout;

// Reads the bit depth from bits 16 to 23 of the code. A depth that is no whole number of bytes
// gives 0: 0x01080000 gives 1, but 0x010C0004 holds 12 bits and gives 0, so callers must treat 0
// as "no byte size".
uint32_t media_bytes_per_pixel(uint32_t code) {
  const uint32_t bits = (code >> 16) & 0xFF;
  return bits % 8 == 0 ? bits / 8 : 0;
}

namespace isp {

// Takes the byte count and kind that GetOutImageInfo returns. The kind alone is ambiguous: 20 is
// Rgb24 with three bytes and Rgba32 with four. Kinds without a grey or colour layout, such as 8
// and 16, give None, which ProcessFrame passes on without refusing the frame.
Layout layout_of(int bpp, int kind) {
  switch (bpp) {
    case 1:
      return kind == 0 ? Layout::Grey8 : Layout::None;
    case 2:
      return kind == 1 ? Layout::Grey12 : kind == 7 ? Layout::Grey16 : Layout::None;
    case 3:
      return kind == 20 ? Layout::Rgb24 : kind == 21 ? Layout::Bgr24 : Layout::None;
    case 4:
      return kind == 20 ? Layout::Rgba32 : kind == 21 ? Layout::Bgra32 : Layout::None;
    default:
      return Layout::None;
  }
}

}  // namespace isp

// Splits an output code into bytes per pixel (bits 16 to 23) and a kind. The low byte is tried
// before the full mono codes: 0x02180014 gives 3 bytes and, from 0x14, kind 20. An unknown depth
// or kind returns -4 with nothing written; null outputs are skipped.
int CameraISP::GetOutImageInfo(uint32_t out_format, const stImageInfo& in, stImageInfo* out,
                               int* bpp, int* kind) {
  int bytes = 0;
  switch ((out_format >> 16) & 0xFF) {
    case 0x08:
      bytes = 1;
      break;
    case 0x10:
      bytes = 2;
      break;
    case 0x18:
      bytes = 3;
      break;
    case 0x20:
      bytes = 4;
      break;
    default:
      return -4;
  }
  const int low = static_cast<int>(out_format & 0xFF);
  int k = 0;
  if (low == 8 || low == 16 || low == 20 || low == 21 || low == 46)
    k = low;
  else if (out_format == isp::kMono8)  // 0x01000000 has no bit depth and fails above
    k = 0;
  else if (out_format == isp::kMono12)
    k = 1;
  else if (out_format == isp::kMono16)
    k = 7;
  else
    return -4;
  if (out) {
    *out = in;
    // The product is formed in 64 bits but narrowed here, so a huge image would get a wrong size.
    // ProcessFrame compares the same product with INT32_MAX before it uses the result.
    out->size = static_cast<int32_t>(int64_t{in.width} * in.height * bytes);
    out->pixelFormat = out_format;
  }
  if (bpp) *bpp = bytes;
  if (kind) *kind = k;
  return 0;
}

// Levels above 4 select the vector kernels. Bayer output in Bayer form has one kernel whatever the
// level, and Bayer12 shares the 16-bit kernels for other outputs. The output code is not validated
// here; ProcessFrame does that afterwards through GetOutImageInfo.
CameraISP::Kernel CameraISP::KernelFor(uint32_t in, uint32_t out, int level) {
  const bool vec = level > 4;
  switch (in) {
    case isp::kMono8:
      return vec ? Kernel::Mono8_SSE : Kernel::Mono8;
    case isp::kBayer8:
      if (out == isp::kBayer8) return Kernel::Bayer8To8;
      if (out == isp::kBayer12) return Kernel::Bayer8To12;
      return vec ? Kernel::Bayer8_SSE : Kernel::Bayer8;
    case isp::kMono12:
    case isp::kMono16:
      // Equal input and output formats stay on the scalar kernel even when vectors are available.
      if (out == in) return Kernel::Mono16;
      return vec ? Kernel::Mono16_SSE : Kernel::Mono16;
    case isp::kBayer12:
      if (out == isp::kBayer12) return Kernel::Bayer12To12;
      if (out == isp::kBayer8) return Kernel::Bayer12To8;
      return vec ? Kernel::Bayer16_SSE : Kernel::Bayer16;
    case isp::kBayer16:
      if (out == isp::kBayer16) return Kernel::Bayer16To16;
      return vec ? Kernel::Bayer16_SSE : Kernel::Bayer16;
    case isp::kYuv422:
      // There is no scalar kernel for this input, so at level 4 or below such frames end with -4.
      return vec ? Kernel::Yuv422 : Kernel::None;
    default:
      return Kernel::None;
  }
}

// Detected once, on first use, and then shared by all objects. Both instruction sets are required
// for 6; callers test for "above 4", so the exact number carries no further meaning.
int CameraISP::ProcessorVectorLevel() {
  static const int level = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3") ? 6 : 4;
  }();
  return level;
}

// Gives the number of table entries in use for an input format: 0x01080009 gives 256, 0x0110000D
// gives 1024. Any code not listed, including one KernelFor refuses, gets 4096.
int CameraISP::LutLengthFor(uint32_t format) {
  if (format == 0x01080000 || format == 0x01080002 || (format >= 0x01080008 && format <= 0x0108000B))
    return 256;
  if (format == 0x01100003 || format == 0x010C0004 ||
      (format >= 0x0110000C && format <= 0x0110000F) ||
      (format >= 0x010C0026 && format <= 0x010C0029))
    return 1024;
  return 4096;
}

// Fills the tables with the identity (entry i holds i) before refresh_lut8 runs, so the object has
// defined tables even before LoadParameter.
CameraISP::CameraISP()
    : m_tables(std::make_unique<isp::Tables>()), m_work(std::make_unique<isp::Work>()) {
  ResetCustomLuts();
  for (Lut_Table& t : m_tables->preset)
    for (uint32_t i = 0; i < kLutEntries; ++i) t[i] = static_cast<uint16_t>(i);
  for (uint32_t i = 0; i < kLutEntries; ++i)
    m_tables->param[i] = m_tables->current[i] = static_cast<uint16_t>(i);
  for (auto& t : m_tables->reduced)
    for (uint32_t i = 0; i < kLutEntries; ++i) t[i] = static_cast<uint16_t>(i);
  refresh_lut8();
}

CameraISP::~CameraISP() {
  // A frame of another thread finishes before the tables go.
  std::scoped_lock hold(m_mutex);
  m_tables.reset();
  m_work.reset();
}

void CameraISP::ResetCustomLuts() {
  std::scoped_lock hold(m_mutex);
  for (Lut_Table& t : m_tables->custom)
    for (uint32_t i = 0; i < kLutEntries; ++i) t[i] = static_cast<uint16_t>(i);
}

// The index is 0 to 2 and unchecked, unlike the channel 1 to 3 of SetCustomLut. The reference is
// handed out without the mutex, so the caller must keep frames and setters away while using it.
Lut_Table& CameraISP::CustomLut(int k) { return m_tables->custom[static_cast<size_t>(k)]; }

// Replaces the settings in force at once instead of waiting for a frame, and drops whatever
// setters had left pending.
int CameraISP::LoadParameter(const tCameraParameter& block, int monoSensor, uint32_t inFormat) {
  std::scoped_lock hold(m_mutex);
  IspParam p;
  p.ispEnable = 1;
  p.lutMode = static_cast<uint8_t>(block.lutMode & 0xFF);
  p.gamma = block.gamma;
  p.lutContrast = block.lutContrast;
  // The value indexes the four preset tables, so one outside 0 to 3 falls back to 0 rather than
  // failing the load.
  p.presetIndex = block.lutPreset >= 0 && block.lutPreset <= 3 ? block.lutPreset : 0;
  p.sharpness = block.sharpness;
  p.saturation = block.saturation;
  p.contrast = block.contrast;
  p.outFormat = block.ispOutFormat;
  p.mirrorH = block.mirrorHorizontal;
  p.mirrorV = block.mirrorVertical;
  p.monochrome = block.monochrome;
  p.defectCorrect = block.demosaicRefine & 0xFF;
  p.blackLevel = 0;
  // A starting value; each accepted Bayer frame sets it again from the sensor type.
  p.channelMode = 4;
  m_curParam = p;
  std::copy(std::begin(block.colorMatrix), std::end(block.colorMatrix), m_colorMatrix.begin());
  m_monoSensor = monoSensor;
  // Must change together with m_lutLen: ProcessFrame rebuilds the reduced tables only when a
  // frame's format differs from this one.
  m_lastInFormat = inFormat;
  m_lutLen = LutLengthFor(inFormat);

  BuildPresetLuts();
  // Built whatever the mode, so that a later switch to mode 0 finds the loaded curve.
  BuildGammaContrastLut(m_tables->param.data(), p.gamma, p.lutContrast);
  for (auto& t : m_tables->reduced)
    for (int i = 0; i < m_lutLen; ++i) t[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
  reduce_by_mode();
  put_master_in_force();

  // The requested copy must match. ApplyPendingParams takes over all its fields after any setter,
  // so stale values here would undo the load at the next unrelated change.
  m_newParam = m_curParam;
  m_newParam.changeCode = 0;
  m_customPending = false;
  // Also cancels an earlier ForceVectorLevel.
  m_simdLevel = ProcessorVectorLevel();
  return 0;
}

// ---------------------------------------------------------------------------------------
// Pending settings

void CameraISP::ApplyPendingParams() {
  IspParam& n = m_newParam;
  IspParam& c = m_curParam;
  // The code is tested only for non-zero. The fields are compared or copied below, so several
  // setters called between two frames all take effect, whichever code was left.
  if (n.changeCode == 0) return;
  // A new custom table changes no field of IspParam, so the comparisons below would miss it;
  // m_customPending forces the reduction instead.
  bool tables = m_customPending, curve = false;
  if (n.lutMode != c.lutMode) {
    c.lutMode = n.lutMode;
    tables = true;
  }
  // The curve is rebuilt even if the mode has moved on. After SetGamma in mode 0 and SetLutMode(1)
  // before the next frame, both differ here, and a later return to mode 0 finds the new gamma.
  if (n.gamma != c.gamma) {
    c.gamma = n.gamma;
    curve = true;
  }
  if (n.lutContrast != c.lutContrast) {
    c.lutContrast = n.lutContrast;
    curve = true;
  }
  if (n.presetIndex != c.presetIndex) {
    c.presetIndex = n.presetIndex;
    tables = true;
  }
  // No tone table depends on these; make_frame reads them afresh for each frame, so copying needs
  // no comparison.
  c.sharpness = n.sharpness;
  c.contrast = n.contrast;
  c.saturation = n.saturation;
  c.outFormat = n.outFormat;
  c.mirrorH = n.mirrorH;
  c.mirrorV = n.mirrorV;
  c.monochrome = n.monochrome;
  c.blackLevel = n.blackLevel;
  c.defectCorrect = n.defectCorrect;
  // The curve and the preset tables are rebuilt from the settings rather than taken from
  // the table in force, which a later mode change may have replaced.
  if (curve) BuildGammaContrastLut(m_tables->param.data(), c.gamma, c.lutContrast);
  if (tables || curve) {
    reduce_by_mode();
    put_master_in_force();
  }
  m_customPending = false;
  n.changeCode = 0;
}

// ---------------------------------------------------------------------------------------
// Setters

int CameraISP::SetLutMode(int mode) {
  if (mode < 0 || mode > 2) return -6;
  std::scoped_lock hold(m_mutex);
  m_newParam.lutMode = static_cast<uint8_t>(mode);
  // Updates what GetCurrentLut shows before the next frame; the kernels read the reduced tables
  // and are not affected yet. Mode 2 needs no copy because GetCurrentLut then reads the custom
  // tables directly.
  if (mode == 0)
    m_tables->current = m_tables->param;
  else if (mode == 1)
    m_tables->current = m_tables->preset[static_cast<size_t>(m_newParam.presetIndex)];
  mark(kLutMode);
  return 0;
}

int CameraISP::SetGamma(int gamma) {
  std::scoped_lock hold(m_mutex);
  // Tests the mode in force, not the requested one: after SetLutMode(0) from another mode this
  // returns -6 until a frame has taken the change over.
  if (m_curParam.lutMode != 0) return -6;
  m_newParam.gamma = gamma;
  UpdateGammaLut(m_tables->current.data(), gamma, m_newParam.lutContrast);
  mark(kLut);
  return 0;
}

int CameraISP::SetLutContrast(int contrast) {
  std::scoped_lock hold(m_mutex);
  if (m_curParam.lutMode != 0) return -6;
  m_newParam.lutContrast = contrast;
  // Uses the requested gamma, so SetGamma(80) followed by SetLutContrast(120) before a frame shows
  // a curve with both values.
  UpdateGammaLut(m_tables->current.data(), m_newParam.gamma, contrast);
  mark(kLut);
  return 0;
}

int CameraISP::SelectLutPreset(int index) {
  if (index < 0 || index > 3) return -6;
  std::scoped_lock hold(m_mutex);
  // As with SetGamma, the mode in force decides, so a switch to mode 1 must have reached a frame
  // first.
  if (m_curParam.lutMode != 1) return -6;
  m_newParam.presetIndex = index;
  m_tables->current = m_tables->preset[static_cast<size_t>(index)];
  mark(kLut);
  return 0;
}

int CameraISP::SetSharpness(int value) {
  std::scoped_lock hold(m_mutex);
  m_newParam.sharpness = value;
  mark(kSharpness);
  return 0;
}

int CameraISP::SetContrast(int value) {
  std::scoped_lock hold(m_mutex);
  m_newParam.contrast = value;
  mark(kContrast);
  return 0;
}

int CameraISP::SetSaturation(int value) {
  std::scoped_lock hold(m_mutex);
  m_newParam.saturation = value;
  mark(kSaturation);
  return 0;
}

// The code is stored unchecked. An unsupported one shows up later, as -4 from ProcessFrame, until
// another code is set.
int CameraISP::SetIspOutFormat(uint32_t code) {
  std::scoped_lock hold(m_mutex);
  m_newParam.outFormat = code;
  mark(kOutFormat);
  return 0;
}

// Direction 0 is horizontal and 1 vertical. Any non-zero `on` enables the mirror.
int CameraISP::SetMirror(int direction, int on) {
  if (direction != 0 && direction != 1) return -6;
  std::scoped_lock hold(m_mutex);
  (direction == 0 ? m_newParam.mirrorH : m_newParam.mirrorV) = on;
  mark(kMirror);
  return 0;
}

int CameraISP::SetMonochrome(int on) {
  std::scoped_lock hold(m_mutex);
  m_newParam.monochrome = on;
  mark(kMonochrome);
  return 0;
}

int CameraISP::SetBlackLevel(int level) {
  std::scoped_lock hold(m_mutex);
  m_newParam.blackLevel = level;
  mark(kBlackLevel);
  return 0;
}

int CameraISP::SetDefectCorrection(int on) {
  std::scoped_lock hold(m_mutex);
  // Only the low byte counts, as in LoadParameter: 256 is stored as 0 and means off.
  m_newParam.defectCorrect = on & 0xFF;
  mark(kDefectCorrection);
  return 0;
}

// Kept for PassThrough to return; make_frame does not hand these two values to the kernels.
int CameraISP::SetIspParam1(int value) {
  std::scoped_lock hold(m_mutex);
  m_passThrough[0] = value;
  mark(kPassThrough);
  return 0;
}

int CameraISP::SetIspParam2(int value) {
  std::scoped_lock hold(m_mutex);
  m_passThrough[1] = value;
  mark(kPassThrough);
  return 0;
}

// These are measurements, not settings: no change code is left, and the next make_frame reads them
// directly.
int CameraISP::SetChannelMeans(uint8_t r, uint8_t gr, uint8_t gb, uint8_t b) {
  std::scoped_lock hold(m_mutex);
  m_meanR = r;
  m_meanGr = gr;
  m_meanGb = gb;
  m_meanB = b;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Tone tables

int CameraISP::SetCustomLut(int channel, const uint16_t* table) {
  // Channel 0 writes all three tables, 1 to 3 a single one. The caller's table must hold
  // kLutEntries values.
  if (!table || channel < 0 || channel > 3) return -6;
  std::scoped_lock hold(m_mutex);
  if (m_curParam.lutMode != 2) return -6;
  for (int k = 0; k < 3; ++k) {
    // Channel 2, for example, skips k = 0 and k = 2 and writes custom[1].
    if (channel != 0 && channel != k + 1) continue;
    Lut_Table& t = m_tables->custom[static_cast<size_t>(k)];
    // Limits output to 12 bits: an entry of 5000 is stored as 4095.
    for (uint32_t i = 0; i < kLutEntries; ++i) t[i] = std::min<uint16_t>(table[i], 4095);
  }
  m_tables->current = m_tables->custom[static_cast<size_t>(channel == 0 ? 0 : channel - 1)];
  // The frames take the new table at the next frame.
  m_customPending = true;
  mark(kLut);
  return 0;
}

// Channels 0 and 1 both read the first table. A null buffer returns 0 without copying, whereas
// GetCurrentLut returns -6; otherwise the buffer must hold a whole Lut_Table.
int CameraISP::GetCustomLut(int channel, uint16_t* out) {
  if (channel < 0 || channel > 3) return -6;
  if (!out) return 0;
  std::scoped_lock hold(m_mutex);
  const size_t k = channel <= 1 ? 0 : static_cast<size_t>(channel - 1);
  std::memcpy(out, m_tables->custom[k].data(), sizeof(Lut_Table));
  return 0;
}

int CameraISP::GetCurrentLut(int channel, uint16_t* out) {
  if (channel < 0 || channel > 3 || !out) return -6;
  std::scoped_lock hold(m_mutex);
  const size_t k = channel <= 1 ? 0 : static_cast<size_t>(channel - 1);
  // Follows the requested mode, so the result can be ahead of what frames use. Outside mode 2 one
  // table serves all channels and the channel number has no effect.
  const Lut_Table& t = m_newParam.lutMode == 2 ? m_tables->custom[k] : m_tables->current;
  std::memcpy(out, t.data(), sizeof(Lut_Table));
  return 0;
}

// ---------------------------------------------------------------------------------------
// Getters

namespace {

int put(int* out, int value) {
  if (!out) return -6;
  *out = value;
  return 0;
}

}  // namespace

// Like the getters below, reads the copy in force: a value just set appears only after a frame has
// taken it over.
int CameraISP::GetLutMode(int* out) const {
  std::scoped_lock hold(m_mutex);
  return put(out, m_curParam.lutMode);
}

// A null pointer is accepted here and returns 0, unlike in the getters that go through put.
int CameraISP::GetGamma(int* out) const {
  std::scoped_lock hold(m_mutex);
  if (out) *out = m_curParam.gamma;
  return 0;
}

int CameraISP::GetLutPreset(int* out) const {
  std::scoped_lock hold(m_mutex);
  if (out) *out = m_curParam.presetIndex;
  return 0;
}

int CameraISP::GetSharpness(int* out) const {
  std::scoped_lock hold(m_mutex);
  return put(out, m_curParam.sharpness);
}

int CameraISP::GetSaturation(int* out) const {
  std::scoped_lock hold(m_mutex);
  return put(out, m_curParam.saturation);
}

int CameraISP::GetContrast(int* out) const {
  std::scoped_lock hold(m_mutex);
  return put(out, m_curParam.contrast);
}

int CameraISP::GetIspOutFormat(uint32_t* out) const {
  if (!out) return -6;
  std::scoped_lock hold(m_mutex);
  *out = m_curParam.outFormat;
  return 0;
}

// A level above 4 is kept only if the processor supports it, since KernelFor would otherwise
// select instructions it cannot run. On a processor of level 4, a request for 6 becomes 4; a
// request for 2 stays 2.
void CameraISP::ForceVectorLevel(int level) {
  std::scoped_lock hold(m_mutex);
  m_simdLevel = level > 4 && ProcessorVectorLevel() > 4 ? level : std::min(level, 4);
}

int CameraISP::VectorLevel() const {
  std::scoped_lock hold(m_mutex);
  return m_simdLevel;
}

IspParam CameraISP::CurrentParam() const {
  std::scoped_lock hold(m_mutex);
  return m_curParam;
}

IspParam CameraISP::RequestedParam() const {
  std::scoped_lock hold(m_mutex);
  return m_newParam;
}

int CameraISP::LutLength() const {
  std::scoped_lock hold(m_mutex);
  return m_lutLen;
}

// Returns only the m_lutLen entries valid for the current input format. The channel is a plain
// index, limited to 0 to 2.
std::vector<uint16_t> CameraISP::ReducedLut(int channel) const {
  std::scoped_lock hold(m_mutex);
  const auto& t = m_tables->reduced[static_cast<size_t>(std::clamp(channel, 0, 2))];
  return std::vector<uint16_t>(t.begin(), t.begin() + m_lutLen);
}

Lut_Table CameraISP::PresetLut(int index) const {
  std::scoped_lock hold(m_mutex);
  return m_tables->preset[static_cast<size_t>(std::clamp(index, 0, 3))];
}

int CameraISP::PassThrough(int which) const {
  std::scoped_lock hold(m_mutex);
  return m_passThrough[which == 0 ? 0 : 1];
}

// ---------------------------------------------------------------------------------------
// Frames

void CameraISP::make_frame(isp::Frame& f, const stImageInfo& in, const void* inData,
                           void* outData, int bpp, int wbR, int wbG, int wbB) {
  // Runs under the mutex of ProcessFrame, after pending settings have been applied, so the whole
  // frame sees one set of values.
  const IspParam& p = m_curParam;
  f.in = inData;
  f.inFormat = in.pixelFormat;
  f.w = in.width;
  f.h = in.height;
  f.out = static_cast<uint8_t*>(outData);
  f.outFormat = p.outFormat;
  f.monoSensor = m_monoSensor != 0;
  f.monochrome = p.monochrome != 0;
  f.s = f.monoSensor ? 1 : 2;
  // Mode 0 with gamma and contrast both 100 turns the tone step off; any other mode turns it on
  // while ispEnable is 1.
  f.tone = p.ispEnable == 1 && (p.lutMode != 0 || p.gamma != 100 || p.lutContrast != 100);
  f.defect = p.defectCorrect != 0;
  f.mirrorH = p.mirrorH != 0;
  f.mirrorV = p.mirrorV != 0;
  f.blackLevel = p.blackLevel;

  // The colour matrix with the saturation: the diagonal gains it, the rest loses half of
  // it. A monochrome sensor, grey output or saturation 0 keep the identity. Coefficients are
  // limited to +-8191 (32.0, far beyond any real correction), so that every product of
  // the kernels stays within 32 bits.
  const bool adjusted = !f.monoSensor && p.monochrome == 0 && p.saturation != 0;
  f.colour = adjusted && bpp > 1;
  if (adjusted) {
    // 128 leaves the matrix as loaded. Saturation 178 gives d = 50 and e = -25, so each row
    // changes by 50 - 25 - 25 = 0 and greys stay grey; an odd d leaves a remainder of one. 64 bits
    // keep extreme settings from overflowing.
    const int64_t d = int64_t{p.saturation} - 128, e = -(d / 2);
    for (int i = 0; i < 9; ++i) {
      const int64_t v = m_colorMatrix[static_cast<size_t>(i)] + (i % 4 == 0 ? d : e);
      f.m[i] = static_cast<int>(std::clamp<int64_t>(v, -8191, 8191));
    }
  }

  f.gR = std::clamp(wbR, 0, 65535);
  f.gG = std::clamp(wbG, 0, 65535);
  f.gB = std::clamp(wbB, 0, 65535);
  // Brightness lost to gains below 1.0: 76 R + 150 G + 29 B is 32640 at unit gains.
  const double lw = 76.0 * f.gR + 150.0 * f.gG + 29.0 * f.gB;
  // With all gains at 64, lw is 16320, half of 32640, so dBasic is 150, aVec 64 and fVec 192. Unit
  // gains of 128 give 100, 0 and 128. The cap matters when all gains are 0: 128 + 128 would exceed
  // a byte.
  f.dBasic = 100 + static_cast<int>(std::trunc(100.0 * (32640.0 - lw) / 32640.0));
  f.aVec = static_cast<int>(std::trunc(128.0 * (32640.0 - lw) / 32640.0));
  f.fVec = std::min(f.aVec + 128, 255);

  f.contrast = p.contrast;
  // 50 is neutral because 50 * 2 / 100 is 1.0; 75 gives 1.5.
  f.contrastOn = p.contrast != 50;
  f.c = static_cast<double>(p.contrast) * 2 / 100;
  f.cf = static_cast<float>(int64_t{p.contrast} * 2) / 100.0f;
  // The factor below is scaled so that sharpness 25 gives 128. Its limit takes hold from 6400,
  // where 6400 * 128 / 25 is 32768.
  f.sharpness = p.sharpness;
  // Beyond +-32767 every sample that differs from its surroundings saturates anyway.
  f.k = static_cast<int>(std::clamp<int64_t>(int64_t{p.sharpness} * 128 / 25, -32767, 32767));

  m_meanG = (m_meanGr + m_meanGb) / 2;
  f.meanR = m_meanR;
  f.meanG = m_meanG;
  f.meanB = m_meanB;
  // The frame borrows these pointers, so it must not outlive the lock under which ProcessFrame
  // runs the kernel.
  for (size_t c = 0; c < 3; ++c) {
    f.lut[c] = m_tables->reduced[c].data();
    f.lut8[c] = m_tables->lut8[c].data();
  }
}

// Holds the mutex from the table update to the end of the kernel, so setters wait for the frame.
// Returns -6 for bad pointers, dimensions or buffer sizes and -4 for unsupported formats; `out` is
// written only on success.
int CameraISP::ProcessFrame(const stImageInfo* in, const void* inData, stImageInfo* out,
                            void* outData, size_t outCapacity, int wbR, int wbG, int wbB) {
  if (!in || !inData || !out || !outData) return -6;
  std::scoped_lock hold(m_mutex);
  const uint32_t format = in->pixelFormat;
  // Tables and settings follow every frame that reaches the processor, even one it refuses.
  if (format != m_lastInFormat) {
    // The length must be set before the tables are reduced. Changes still pending are not included
    // here; ApplyPendingParams reduces again if they affect the tables.
    m_lutLen = LutLengthFor(format);
    for (auto& t : m_tables->reduced)
      for (int i = 0; i < m_lutLen; ++i) t[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
    reduce_by_mode();
    put_master_in_force();
    m_lastInFormat = format;
  }
  // Must come before KernelFor, because a pending output format decides which kernel this frame
  // needs.
  ApplyPendingParams();

  const Kernel kernel = KernelFor(format, m_curParam.outFormat, m_simdLevel);
  if (kernel == Kernel::None) return -4;
  const int w = in->width, h = in->height;
  // Bayer data repeats in 2 x 2 cells, so odd sizes would cut one; the same rule applies to mono
  // input. A width of 641 is refused.
  if (w < 4 || h < 4 || w % 2 != 0 || h % 2 != 0) return -6;
  const uint64_t sample = format == isp::kMono8 || format == isp::kBayer8 ? 1 : 2;
  // The sign is tested first, since a negative size cast to unsigned would pass as a huge buffer.
  // A 640 x 480 Bayer12 frame needs 614400 bytes.
  if (in->size < 0 || static_cast<uint64_t>(in->size) < uint64_t(w) * uint64_t(h) * sample)
    return -6;
  stImageInfo info{};
  int bpp = 0, kind = 0;
  if (GetOutImageInfo(m_curParam.outFormat, *in, &info, &bpp, &kind) != 0) return -4;
  const uint64_t needed = uint64_t(w) * uint64_t(h) * uint64_t(bpp);
  // Checks the caller's buffer before a kernel writes to it; the second limit keeps the 32-bit
  // size in `info` exact.
  if (needed > outCapacity || needed > uint64_t{INT32_MAX}) return -6;

  isp::Frame f;
  make_frame(f, *in, inData, outData, bpp, wbR, wbG, wbB);
  f.layout = isp::layout_of(bpp, kind);
  const bool bayer = format == isp::kBayer8 || format == isp::kBayer12 || format == isp::kBayer16;
  // Written to the copy in force alone. ApplyPendingParams does not copy this field, so a later
  // setter cannot undo it.
  if (bayer) m_curParam.channelMode = m_monoSensor ? 3 : 4;

  int status = -4;
  switch (kernel) {
    case Kernel::Bayer8To8:
      status = IspBayerProcess_8To8(f);
      break;
    case Kernel::Bayer8To12:
      status = IspBayerProcess_8To12(f);
      break;
    case Kernel::Bayer12To12:
      status = IspBayerProcess_12To12(f);
      break;
    case Kernel::Bayer12To8:
      status = IspBayerProcess_12To8(f);
      break;
    case Kernel::Bayer16To16:
      status = IspBayerProcess_16To16(f);
      break;
    case Kernel::Bayer8:
      status = IspBayerProcess_8(f);
      break;
    case Kernel::Bayer8_SSE:
      status = IspBayerProcess_8_SSE(f);
      break;
    case Kernel::Bayer16:
      status = IspBayerProcess_16(f);
      break;
    case Kernel::Bayer16_SSE:
      status = IspBayerProcess_16_SSE(f);
      break;
    case Kernel::Mono8:
      status = IspMonoProcess_8(f);
      break;
    case Kernel::Mono8_SSE:
      status = IspMonoProcess_8_SSE(f);
      break;
    case Kernel::Mono16:
      status = IspMonoProcess_16(f);
      break;
    case Kernel::Mono16_SSE:
      status = IspMonoProcess_16_SSE(f);
      break;
    case Kernel::Yuv422:
      status = IspYuv422ToRgb(f);
      break;
    case Kernel::None:
      break;
  }
  if (status == 0) *out = info;
  return status;
}

}  // namespace vnt
