#pragma once
// The software image processor of one camera session: it turns every raw frame (8-, 12- or
// 16-bit Bayer in the green-red phase, 8-, 12- or 16-bit grey, or packed YUV 4:2:2) into the
// output the user chose, in one pass: hot-pixel removal, black level, white balance and
// colour correction with saturation and brightness compensation, tone curve, sharpening,
// demosaic, contrast about the channel means, grey conversion, mirrors and packing.
//
// Settings are kept twice. Setters write the requested copy under the mutex and leave a
// change code; the next frame first takes over every requested value that differs, so a
// frame never sees half-changed settings and a setter called during a frame waits for its
// end. Getters report the settings in force: a value set since the last frame is not yet
// among them. The tone setters test the tone mode in force, so after SetLutMode(0) SetGamma
// is refused until a frame has applied the new mode.
//
// The colour and grey kernels exist in a vector form (SSE4.1 and SSSE3, chosen at run time)
// and a basic scalar form with the same stages. Their arithmetic differs in places (the
// hot-pixel threshold, the green balance of the vector form, the sharpening window, the
// greens of the border rows, rounding against truncation) and each keeps its own. The
// raw-to-raw kernels are one rule at both levels. Only the vector level takes YUV input.
//
// The session knows four operations by other names, mapped here once:
//   SetExposureMeans  = SetChannelMeans      (the exposure measurement's channel means)
//   SetDemosaicRefine = SetDefectCorrection  (hot-pixel removal, change code 11)
//   SetIspParam1, SetIspParam2: the two values the session passes through (change code 10);
//     no stage reads them. The black level the frames use is set by SetBlackLevel (code 9),
//     which the session does not call: it sets the device's own black level instead.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "libVNTCameraSDK/src/CameraParameter.h"
#include "libVNTCameraSDK/src/Vnt_Types.h"

namespace vnt {

namespace isp {
struct Tables;
struct Work;
struct Frame;
}  // namespace isp

// A master tone table: 4096 entries on the 12-bit scale, values 0..4095.
using Lut_Table = std::array<uint16_t, kLutEntries>;

// Bytes per pixel of an output media type: its bits-per-pixel field over 8; 0 for a field
// that is not a whole number of bytes.
uint32_t media_bytes_per_pixel(uint32_t code);

// The image parameters, once in force and once as requested by the setters.
struct IspParam {
  int32_t ispEnable = 0;  // 1 once parameters are loaded; the tone stage needs it
  uint8_t lutMode = 0;    // 0 gamma and contrast curve, 1 preset curve, 2 custom tables
  int32_t gamma = 100;    // exponent x 100
  int32_t lutContrast = 100;
  int32_t presetIndex = 0;
  int32_t sharpness = 0;
  int32_t saturation = 128;  // 0 grey
  int32_t contrast = 50;     // stretch about the channel means
  uint32_t outFormat = 0;
  int32_t mirrorH = 0, mirrorV = 0;
  int32_t monochrome = 0;  // grey output from a colour sensor
  int32_t blackLevel = 0;
  int32_t channelMode = 4;  // 3 monochrome sensor, 4 colour sensor; set by the Bayer kernels
  int32_t defectCorrect = 0;
  uint16_t changeCode = 0;  // requested copy only: the last setter's code, 0 nothing pending
};

class CameraISP {
 public:
  enum Change : uint16_t {
    kLutMode = 1,
    kLut = 2,
    kSharpness = 3,
    kContrast = 4,
    kSaturation = 5,
    kOutFormat = 6,
    kMirror = 7,
    kMonochrome = 8,
    kBlackLevel = 9,
    kPassThrough = 10,
    kDefectCorrection = 11,
  };

  // The frame kernels.
  enum class Kernel {
    None,
    Bayer8To8,
    Bayer8To12,
    Bayer12To12,
    Bayer12To8,
    Bayer16To16,
    Bayer8,
    Bayer8_SSE,
    Bayer16,
    Bayer16_SSE,
    Mono8,
    Mono8_SSE,
    Mono16,
    Mono16_SSE,
    Yuv422,
  };
  // The kernel that makes `out` from frames of `in` at a vector level (above 4: the vector
  // kernels); None when the input is refused.
  static Kernel KernelFor(uint32_t in, uint32_t out, int level);
  // 6 when the processor has SSE4.1 and SSSE3, else 4.
  static int ProcessorVectorLevel();
  // Length of the reduced tone tables for input frames of a format: 256, 1024 or 4096.
  static int LutLengthFor(uint32_t format);
  // The output of `outFormat` from frames described by `in`: bytes per pixel from its bit
  // count (1, 2, 3 or 4) and the kind from its low byte (8, 16, 20, 21, 46) or the grey codes
  // (0x01080000: 0, 0x01100005: 1, 0x01100007: 7); `out` is `in` with that format and size.
  // -4, writing nothing, for a format of another bit count or kind.
  static int GetOutImageInfo(uint32_t outFormat, const stImageInfo& in, stImageInfo* out,
                             int* bpp, int* kind);

  CameraISP();
  ~CameraISP();
  CameraISP(const CameraISP&) = delete;
  CameraISP& operator=(const CameraISP&) = delete;

  // Takes the image settings of the parameter block (colour matrix, output format,
  // sharpness, saturation, contrast, tone mode, gamma, tone contrast, preset, mirrors,
  // monochrome and the hot-pixel switch in the low byte of demosaicRefine); monoSensor is
  // nonzero for a monochrome sensor and inFormat the format the camera delivers. The black
  // level starts at 0. A stored preset outside 0..3 loads as preset 0.
  int LoadParameter(const tCameraParameter& block, int monoSensor, uint32_t inFormat);

  // One frame: `in` describes inData (width, height, byte size, format); the output goes to
  // outData, which holds outCapacity bytes, and its description to `out`; the gains are the
  // white balance in force (128 = 1.0; negative gains count as 0, gains above 65535 as
  // 65535). inData is only read. 0; -4 for an input format the processor refuses (another
  // Bayer phase, 10-bit or packed formats, YUV without the vector kernels) or an output it
  // cannot make from that input; -6 for missing buffers, a width or height that is odd or
  // below 4, an input shorter than width x height samples or an output larger than
  // outCapacity. Nothing is written and `out` is left alone unless the result is 0.
  int ProcessFrame(const stImageInfo* in, const void* inData, stImageInfo* out, void* outData,
                   size_t outCapacity, int wbR, int wbG, int wbB);
  // The channel means of the last exposure measurement: red, green of the red rows, green
  // of the blue rows, blue (0..255); the contrast stretch pivots about them.
  int SetChannelMeans(uint8_t r, uint8_t gr, uint8_t gb, uint8_t b);

  // ----- Setters: 0 unless stated; the value applies from the next frame. ------------
  // -6 for a mode outside 0..2. Mode 0 or 1 puts its curve in force at once.
  int SetLutMode(int mode);
  // -6 unless tone mode 0 is in force; the curve in force is rebuilt at once.
  int SetGamma(int gamma);
  int SetLutContrast(int contrast);
  // -6 for an index outside 0..3 or unless tone mode 1 is in force.
  int SelectLutPreset(int index);
  int SetSharpness(int value);
  int SetContrast(int value);
  int SetSaturation(int value);
  int SetIspOutFormat(uint32_t code);
  // Direction 0 left-right, 1 top-bottom; -6 for another direction.
  int SetMirror(int direction, int on);
  int SetMonochrome(int on);
  int SetBlackLevel(int level);
  int SetDefectCorrection(int on);  // the low byte counts

  // ----- Tone tables: 4096 16-bit entries, channel 0 all (reading: red), 1 red, 2 green,
  // 3 blue. -6 for a channel outside 0..3. -----------------------------------------------
  // Also -6 without a table or unless tone mode 2 is in force. Entries are clamped to
  // 0..4095; the next frame uses the new table.
  int SetCustomLut(int channel, const uint16_t* table);
  // 0 without copying when out is null.
  int GetCustomLut(int channel, uint16_t* out);
  // The custom table of the channel when tone mode 2 is requested, else the curve in force;
  // -6 without a buffer.
  int GetCurrentLut(int channel, uint16_t* out);

  // ----- Getters of the settings in force: -6 for a null pointer, except GetGamma and
  // GetLutPreset, which then write nothing. ----------------------------------------------
  int GetLutMode(int* out) const;
  int GetGamma(int* out) const;
  int GetLutPreset(int* out) const;
  int GetSharpness(int* out) const;
  int GetSaturation(int* out) const;
  int GetContrast(int* out) const;
  int GetIspOutFormat(uint32_t* out) const;

  // ----- The session's names (see the top of this header). -----------------------------
  int SetExposureMeans(uint8_t r, uint8_t gr, uint8_t gb, uint8_t b) {
    return SetChannelMeans(r, gr, gb, b);
  }
  int SetDemosaicRefine(unsigned on) { return SetDefectCorrection(static_cast<int>(on & 0xFF)); }
  int SetIspParam1(int value);
  int SetIspParam2(int value);

  // Entry i of every custom table becomes i.
  void ResetCustomLuts();
  // The custom tables, which parameter files save and restore; a restored table reaches
  // the frames at the next LoadParameter.
  Lut_Table& CustomLut(int k);

  // ----- Tone curves. --------------------------------------------------------------------
  // One point of the gamma and contrast curve: index i of 0..M, exponent gamma, contrast
  // factor (1.0 neutral); a value in 0..M.
  static int GammaContrastValue(int i, int M, double gamma, double contrast);
  // 4096 points of that curve for gamma and contrast x 100.
  static void BuildGammaContrastLut(uint16_t* table, int gamma, int lutContrast);
  // A three-segment curve: up to knee (x1, y1) with exponent p1, on to (x2, y2) with p2,
  // then to the top with p3. Returns 0.
  static int BuildPresetCurve(uint16_t* table, int x1, int x2, double p1, double p2, double p3,
                              double y1, double y2);

  // ----- What the tests look at. ---------------------------------------------------------
  // Runs the kernels of `level` (4: basic, 6: vector) until the next LoadParameter; a level
  // the processor cannot run falls back to the basic kernels.
  void ForceVectorLevel(int level);
  int VectorLevel() const;
  IspParam CurrentParam() const;
  IspParam RequestedParam() const;
  int LutLength() const;
  // The reduced tone table of channel 0 (red), 1 (green) or 2 (blue): LutLength() entries.
  std::vector<uint16_t> ReducedLut(int channel) const;
  std::array<uint16_t, 4096> PresetLut(int index) const;
  int PassThrough(int which) const;

 private:
  void BuildPresetLuts();
  int UpdateGammaLut(uint16_t* table, int gamma, int lutContrast);
  void ApplyPendingParams();
  void reduce_by_mode();
  void reduce_from(const Lut_Table& master);
  void refresh_lut8();
  void put_master_in_force();
  void mark(Change code) { m_newParam.changeCode = code; }
  // The settings of one frame whose output has `bpp` bytes per pixel.
  void make_frame(isp::Frame& f, const stImageInfo& in, const void* inData, void* outData,
                  int bpp, int wbR, int wbG, int wbB);

  // Kernels: 0, or -4 when their packing cannot make the output layout.
  int IspBayerProcess_8To8(const isp::Frame& f);
  int IspBayerProcess_8To12(const isp::Frame& f);
  int IspBayerProcess_12To12(const isp::Frame& f);
  int IspBayerProcess_12To8(const isp::Frame& f);
  int IspBayerProcess_16To16(const isp::Frame& f);
  int IspYuv422ToRgb(const isp::Frame& f);
  int IspBayerProcess_8(const isp::Frame& f);
  int IspBayerProcess_8_SSE(const isp::Frame& f);
  int IspBayerProcess_16(const isp::Frame& f);
  int IspBayerProcess_16_SSE(const isp::Frame& f);
  int IspMonoProcess_8(const isp::Frame& f);
  int IspMonoProcess_8_SSE(const isp::Frame& f);
  int IspMonoProcess_16(const isp::Frame& f);
  int IspMonoProcess_16_SSE(const isp::Frame& f);
  int bayer_colour(const isp::Frame& f, bool vector);
  int mono_8(const isp::Frame& f, bool vector);
  int mono_16_full(const isp::Frame& f);
  int raw_to_raw(const isp::Frame& f, Kernel kernel);

  mutable std::recursive_mutex m_mutex;
  IspParam m_curParam;
  IspParam m_newParam;
  std::unique_ptr<isp::Tables> m_tables;  // master, reduced and 8-bit-scale tone tables
  std::unique_ptr<isp::Work> m_work;      // working rows; they grow with the frames, never shrink
  std::array<int32_t, 9> m_colorMatrix{256, 0, 0, 0, 256, 0, 0, 0, 256};
  int32_t m_monoSensor = 0;
  uint32_t m_lastInFormat = 0;
  int32_t m_simdLevel = 4;
  int32_t m_meanR = 0, m_meanGr = 0, m_meanGb = 0, m_meanB = 0, m_meanG = 0;
  int32_t m_lutLen = 4096;
  bool m_customPending = false;  // a custom table changed since the last reduction
  int32_t m_passThrough[2] = {0, 0};
};

}  // namespace vnt
