#pragma once
// The Sony IMX296 (1440 x 1080, global shutter), sensor types 48 (colour) and 49
// (monochrome), on USB board 100 and GigE board 201; the window start is the sensor's own.

#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/SonyPulseWidthSensor.h"

namespace vnt {

class CIMX296 : public CSonyPulseWidthSensor {
 public:
  CIMX296(SensorTypeE type, imginf* device);

  int SetMode(CameraInitParam* param) override;
  // Scales the frame length the mode set; 12-bit output on board 100 doubles the line length.
  int SetFrameSpeed(int level) override;
  int GetCapability(SensorCapability& out) override;

  // List A of the set-up; the rows its maker data leaves open are kept as placeholders and
  // not sent.
  static std::span<const Reg_Row> ListA();

  // What the IMX287, built the same way, has of its own.
  struct Geometry {
    const Pulse_Model* pulse;
    int number;
    uint64_t mask;
    std::span<const Board_Clock> clocks;
    int full_width, full_height;
    int full_hmax, full_vmax;      // the full frame
    int window_hmax, window_lines;  // a window: VMAX is its height plus window_lines
  };

 protected:
  CIMX296(SensorTypeE type, imginf* device, const Geometry& geometry);

  uint16_t ConversionBits() const override { return 1; }
  // The register lists between the window bookkeeping and the window.
  virtual int WriteSetupLists();

 private:
  const Geometry& m_geometry;
};

}  // namespace vnt
