/*
 * Answers the library's sensor calls without hardware. A registration installs a factory in the
 * driver table, and each driver it makes replies from one shared constant setup and from its own
 * locked state. Exposure and gain are rounded when set, so the getters and the derived image
 * format show the value that took effect. Factory and drivers share ownership of the setup and the
 * counters, which therefore outlast the registration while a driver lives.
 */
#include "sim/Sim_Vnt_Sensor.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace Sim {
namespace {

class Sim_Vnt_Sensor : public vnt::SensorInf {
 public:
  Sim_Vnt_Sensor(std::shared_ptr<const Vnt_Sensor_Setup> setup,
                 std::shared_ptr<Vnt_Sensor_Counts> counts)
      : m_setup(std::move(setup)), m_counts(std::move(counts)) {
    ++m_counts->alive;
  }
  ~Sim_Vnt_Sensor() override { --m_counts->alive; }

  int SetMode(vnt::CameraInitParam* param) override {
    ++m_counts->set_mode_calls;
    std::scoped_lock hold(m_lock);
    // The record is kept even when set_mode_result reports a failure; a null param leaves the
    // previous record in force.
    if (param) m_mode = *param;
    return m_setup->set_mode_result;
  }
  int Standby(int) override { return 0; }
  int SetTriggerMode(int) override { return 0; }
  int GetLineTime(int* ns) override {
    if (ns) *ns = static_cast<int>(m_setup->line_time_us * 1000.0);
    return 0;
  }
  int SetExposureLines(unsigned lines) override {
    std::scoped_lock hold(m_lock);
    m_exposure = lines * m_setup->line_time_us;
    return 0;
  }
  int SetExposure(double us) override {
    std::scoped_lock hold(m_lock);
    // Cuts to whole lines: with 20 us lines, 50 us becomes 2 lines and reads back as 40 us, and
    // anything under one line becomes 0.
    m_exposure = static_cast<unsigned>(us / m_setup->line_time_us) * m_setup->line_time_us;
    return 0;
  }
  int GetExposure(double* us) override {
    std::scoped_lock hold(m_lock);
    if (us) *us = m_exposure;
    return 0;
  }
  int GetLineTimeUs(double* us) override {
    if (us) *us = m_setup->line_time_us;
    return 0;
  }
  int SensorExtra1(double) override { return 0; }
  int GetFrameTime(double* us) override {
    // Without a configured frame time it follows from the sensor height: 20 us by 3000 lines gives
    // 60000 us.
    if (us)
      *us = m_setup->frame_time_us > 0 ? m_setup->frame_time_us
                                       : m_setup->line_time_us * m_setup->config.maxHeight;
    return 0;
  }
  int SetFrameSpeed(int speed) override {
    std::scoped_lock hold(m_lock);
    m_speed = speed;
    return 0;
  }
  int GetFrameSpeed(int* speed) override {
    std::scoped_lock hold(m_lock);
    if (speed) *speed = m_speed;
    return 0;
  }
  int SensorExtra2(int*, int*) override { return 0; }
  int SensorExtra3() override { return 0; }
  int GetGainRange(int* min, int* max) override {
    if (min) *min = m_setup->gain_min;
    if (max) *max = m_setup->gain_max;
    return 0;
  }
  int SetAnalogGain(int gain) override {
    std::scoped_lock hold(m_lock);
    // A step of zero or less counts as 1, which avoids a division by zero. With step 16, gain 110
    // becomes 96.
    const int step = m_setup->gain_step > 0 ? m_setup->gain_step : 1;
    m_gain = gain / step * step;
    return 0;
  }
  int GetAnalogGain(int* gain) override {
    std::scoped_lock hold(m_lock);
    if (gain) *gain = m_gain;
    return 0;
  }
  int SetBlackLevel(int level) override {
    std::scoped_lock hold(m_lock);
    m_black = level;
    return 0;
  }
  int GetBlackLevel(int* level) override {
    std::scoped_lock hold(m_lock);
    if (level) *level = m_black;
    return 0;
  }
  int StartCapture() override { return 0; }
  int StopCapture() override { return 0; }
  int SetTriggerSource(int) override { return 0; }
  int SoftTrigger() override { return 0; }
  int GetSensorInfo(vnt::tSensorInfo* out) override {
    if (!out) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
    std::memset(out, 0, sizeof *out);
    out->sensorType = m_setup->type;
    std::memcpy(out->name, m_setup->name.data(), std::min<size_t>(m_setup->name.size(), 32));
    return 0;
  }
  int GetSensorConfig(vnt::SensorConfig* out) override {
    if (!out) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
    *out = m_setup->config;
    return 0;
  }
  int GetImageFormat(vnt::stImageInfo* out) override {
    if (!out) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
    std::scoped_lock hold(m_lock);
    // A fixed image record is returned whole, so the mode, exposure and gain set on the driver do
    // not show in it.
    if (m_setup->image.width != 0) {
      *out = m_setup->image;
      return 0;
    }
    vnt::stImageInfo info{};
    info.width = m_mode.resolution.width;
    info.height = m_mode.resolution.height;
    info.pixelFormat = m_mode.mediaType;
    // Bits 16 to 23 of the media type give the bits per pixel: 0x01080009 has 8 and takes 1 byte,
    // 0x01100011 has 16 and takes 2. Anything above 8 counts as 2 bytes.
    const int bytes = ((m_mode.mediaType >> 16) & 0xFF) <= 8 ? 1 : 2;
    info.size = info.width * info.height * bytes;
    info.exposureUs = m_exposure;
    info.lineTimeUs = m_setup->line_time_us;
    info.analogGain = m_gain;
    *out = info;
    return 0;
  }
  int SetResolution(vnt::ResolutionDesc* desc) override {
    if (!desc) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
    std::scoped_lock hold(m_lock);
    // Kept apart from m_mode: GetResolution returns it, while the image format goes on following
    // the open record.
    m_resolution = *desc;
    return 0;
  }
  int GetResolution(vnt::ResolutionDesc* out) override {
    if (!out) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
    std::scoped_lock hold(m_lock);
    *out = m_resolution;
    return 0;
  }
  int SetRoi(int x, int y) override {
    std::scoped_lock hold(m_lock);
    m_mode.resolution.hOffset = x;
    m_mode.resolution.vOffset = y;
    return 0;
  }
  int GetCapability(vnt::SensorCapability& out) override {
    out.isColor = m_setup->is_color;
    out.extra = m_setup->extra;
    out.presetMask = m_setup->preset_mask;
    for (int i = 0; i < 3; ++i) out.defaultGain[i] = m_setup->default_gain[i];
    out.mediaTypes = m_setup->media_types;
    return 0;
  }

 private:
  std::shared_ptr<const Vnt_Sensor_Setup> m_setup;
  std::shared_ptr<Vnt_Sensor_Counts> m_counts;
  // Guards the changing members below. The setup is constant and the counters are atomic, so those
  // are used without it.
  std::mutex m_lock;
  double m_exposure = 0;
  int m_speed = 1, m_gain = 100, m_black = 0;
  vnt::ResolutionDesc m_resolution{};
  vnt::CameraInitParam m_mode{};
};

}  // namespace

vnt::SensorConfig vnt_sensor_config(int width, int height, int skip_mask, int bin_mask) {
  // Zeroed first, so fields not set below are 0. The field of view equals the output size, which
  // describes a full frame without scaling.
  vnt::SensorConfig config{};
  config.aeTargetMin = 20;
  config.aeTargetMax = 235;
  config.analogGainMin = 100;
  config.analogGainMax = 1600;
  config.exposureLinesMin = 2;
  config.exposureLinesMax = 100000;
  config.maxHeight = height;
  config.maxWidth = width;
  config.skipModeMask = skip_mask;
  config.binModeMask = bin_mask;
  config.minWidth = 16;
  config.minHeight = 16;
  config.resolution.index = 255;
  config.resolution.fovWidth = config.resolution.width = width;
  config.resolution.fovHeight = config.resolution.height = height;
  return config;
}

Sim_Vnt_Sensor_Registration::Sim_Vnt_Sensor_Registration(Vnt_Sensor_Setup setup)
    : m_type(setup.type), m_counts(std::make_shared<Vnt_Sensor_Counts>()) {
  // A maximum width of 0 marks a configuration left unset and brings in a plain 4096 x 3000 one.
  if (setup.config.maxWidth == 0) setup.config = vnt_sensor_config(4096, 3000, 0b111, 0b1);
  auto shared_setup = std::make_shared<const Vnt_Sensor_Setup>(std::move(setup));
  // The factory captures the shared pointers rather than this, so a driver still alive after the
  // registration is gone keeps valid counters.
  auto counts = m_counts;
  vnt::RegisterSensorDriver(m_type, [shared_setup, counts](vnt::CQSDevice*, bool for_query) {
    ++(for_query ? counts->query_drivers : counts->drivers);
    return std::unique_ptr<vnt::SensorInf>(std::make_unique<Sim_Vnt_Sensor>(shared_setup, counts));
  });
}

Sim_Vnt_Sensor_Registration::~Sim_Vnt_Sensor_Registration() { vnt::UnregisterSensorDriver(m_type); }

}  // namespace Sim
