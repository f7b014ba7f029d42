#pragma once
// The software image processor of a camera session. This build carries the interface the
// session relies on, the settings with their change codes and the three custom lookup tables
// that parameter files save, and a frame step that makes the requested output by the plainest
// rule: a copy of the same format, 16-bit samples, or a 2 x 2 demosaic to BGR, BGRA or grey.
// Outputs it cannot make answer -4. The colour processing comes with the image signal
// processing.

#include <array>
#include <cstdint>
#include <mutex>

#include "libVNTCameraSDK/src/CameraParameter.h"
#include "libVNTCameraSDK/src/Vnt_Types.h"

namespace vnt {

using Lut_Table = std::array<uint16_t, kLutEntries>;

struct Isp_Settings {
  int lutMode = 0;
  int gamma = 100, lutContrast = 100, lutPreset = 0;
  int sharpness = 0, saturation = 0, contrast = 0;
  uint32_t outFormat = 0;
  int mirror[2] = {0, 0};
  int monochrome = 0;
  int param1 = 0, param2 = 0;
  uint8_t demosaicRefine = 0;
  uint8_t means[4] = {0, 0, 0, 0};
  int32_t ispValue = 0, ispModeValue = 0;
  uint32_t frameHeadFormat = 0;
  uint32_t workingFormat = 0;   // input media type the working tables were built for
  uint32_t workingEntries = 0;  // 256, 1024, 4096 or 65536
};

// Bytes per pixel of an output media type: its bits-per-pixel field over 8; 0 for a field
// that is not a whole number of bytes.
uint32_t media_bytes_per_pixel(uint32_t code);

class CameraISP {
 public:
  enum Change : int {
    kLutMode = 1,
    kLut = 2,
    kSharpness = 3,
    kSaturation = 4,
    kContrast = 5,
    kOutFormat = 6,
    kMirror = 7,
    kMonochrome = 8,
    kPassThrough = 10,
    kDemosaicRefine = 11,
  };

  CameraISP();

  int LoadParameter(const tCameraParameter& block, int32_t isp_value, int32_t isp_mode_value,
                    uint32_t frame_head_format);
  int SetLutMode(int mode);
  int SetGamma(int gamma);
  int SetLutContrast(int contrast);
  int SelectLutPreset(int index);
  int SetCustomLut(int channel, const uint16_t* table);
  int GetCustomLut(int channel, uint16_t* out);
  int GetCurrentLut(int channel, uint16_t* out);
  int SetSharpness(int value, int range_min);
  int SetSaturation(int value, int range_min);
  int SetContrast(int value, int range_min);
  int SetIspOutFormat(uint32_t code);
  int SetMirror(int direction, int on);
  int SetMonochrome(int on);
  int SetIspParam1(int value);
  int SetIspParam2(int value);
  int SetDemosaicRefine(unsigned on);
  int SetExposureMeans(int a, int b, int c, int d);
  int ProcessFrame(const stImageInfo* in, const void* raw, stImageInfo* out, void* buffer, int red,
                   int green, int blue);

  // Entry i of every custom table becomes i.
  void ResetCustomLuts();
  // The custom tables, for saving to and loading from parameter files.
  Lut_Table& CustomLut(int k) { return m_custom[static_cast<size_t>(k)]; }

  Isp_Settings Settings() const;
  int PendingChange() const;

 private:
  void mark(int code) {
    m_pending |= 1u << code;
    m_lastChange = code;
  }
  void rebuild_active_lut();

  mutable std::mutex m_lock;
  Isp_Settings m_settings;
  Lut_Table m_active{};
  std::array<Lut_Table, 3> m_custom{};
  uint32_t m_pending = 0;
  int m_lastChange = 0;
};

}  // namespace vnt
