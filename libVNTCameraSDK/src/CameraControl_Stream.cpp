// Settings the device takes over only when its stream opens (resolution, region of interest,
// frame speed, trigger mode, packet size, media type, stream mode and value): each stores
// the new value and reopens the stream in place, and acquisition that was running resumes
// by itself. Also the two ways to replace the whole parameter block, and the small device
// operations of the session.

#include <array>
#include <cstring>

#include "libVNTCameraSDK/src/CameraControl.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

// Stream settings are changed by closing the stream, writing m_param and starting again, and
// reopen_with is the shared path for this. Setters check the value first, so a refused one leaves
// the stream running, and several return early when nothing changes. CameraLoadParameter and
// CameraReadParameterFromFile follow the same order but also call load_processing_objects between
// close and start. The cooler and temperature calls use the device without reopening. Offered
// modes are looked up with mask_has, which refuses bits outside 0 to 31, where the shift would be
// undefined.
bool mask_has(uint32_t mask, int32_t bit) { return bit >= 0 && bit < 32 && ((mask >> bit) & 1u); }

}  // namespace

// The store step runs after the close and before the start, so the new stream opens with the new
// value and the old one does not meet it. Setters call this while they already hold a
// Control_Guard, so the guard has to allow nesting on one thread.
int CameraControl::reopen_with(const std::function<void()>& store) {
  Control_Guard guard(*this);
  CloseCameraDevice();
  store();
  return CameraStartPlay(true);
}

int CameraControl::CameraSetResolution(int32_t index) {
  Control_Guard guard(*this);
  VNT_LOG_T("CameraSetResolution start!!!");
  if (const int s = state_check()) return s;
  const auto mask1 = static_cast<uint32_t>(m_property.i32(prop::preset_mask));
  const auto mask2 = static_cast<uint32_t>(m_property.i32(prop::preset_mask_2));
  // Indexes 0 to 31 are looked up in the first mask and 32 to 63 in the second: index 35 needs bit
  // 3 of the second. 255 selects the custom resolution and is offered only once one with a
  // non-zero width is stored.
  const bool offered = (index == 255 && m_param.customResolution.width != 0) ||
                       (index >= 0 && index < 32 && mask_has(mask1, index)) ||
                       (index >= 32 && index < 64 && mask_has(mask2, index - 32));
  if (!offered) return CAMERA_STATUS_PARAMETER_INVALID;
  // The index is not compared with the present one, so choosing the same resolution again also
  // reopens the stream.
  CloseCameraDevice();
  m_param.resolutionIndex = index;
  VNT_LOG_T("CameraSetResolution mid!!!");
  const int status = CameraStartPlay(true);
  VNT_LOG_T("CameraSetResolution ok ResolutionMode:%d!!!", index);
  return status;
}

int CameraControl::CameraSetResolutionEx(const ResolutionDesc* desc) {
  Control_Guard guard(*this);
  VNT_LOG_T("CameraSetResolution start!!!");
  if (const int s = state_check()) return s;
  if (!desc) return CAMERA_STATUS_PARAMETER_INVALID;
  ResolutionDesc d = *desc;
  const SensorConfig& sensor = m_cap.sensorConfig;
  const uint32_t skip = d.skipMode;
  // Skip mode n is offered by bit n - 1: mode 2 needs bit 1 of the mask. 0 means no skipping and
  // needs no bit. The test against 31 comes first to keep the shift in range.
  if (skip != 0 &&
      (skip > 31 || !((static_cast<uint32_t>(sensor.skipModeMask) >> (skip - 1)) & 1u)))
    return CAMERA_STATUS_PARAMETER_INVALID;
  if (d.binMode > 3) return CAMERA_STATUS_PARAMETER_INVALID;  // binning is 2, 3 or 4-fold
  // A resize needs both sides; if one is 0 both become 0, which CameraGetOutputSize takes as no
  // scaling.
  if (d.resizeWidth == 0 || d.resizeHeight == 0) d.resizeWidth = d.resizeHeight = 0;

  int64_t x = d.hOffset, y = d.vOffset;
  // Under mirroring the caller's offset counts from the opposite edge and is turned into a sensor
  // position: maxWidth 1920, offset 100 and field width 640 give 1920 - 100 - 640 = 1180. A window
  // reaching past that edge comes out negative and is refused below.
  if (m_param.mirrorHorizontal) x = int64_t{sensor.maxWidth} - x - d.fovWidth;
  if (m_param.mirrorVertical) y = int64_t{sensor.maxHeight} - y - d.fovHeight;
  if (x < 0 || y < 0) return CAMERA_STATUS_PARAMETER_INVALID;
  d.hOffset = static_cast<int32_t>(x);
  d.vOffset = static_cast<int32_t>(y);

  // Sizes are rounded down before they are compared, and the output width more coarsely than the
  // field of view. Without skipping, 1282 for both becomes 1282 and 1280, which no longer match,
  // so the request is refused.
  d.fovWidth &= ~1;
  d.fovHeight &= ~1;
  d.width &= ~3;
  d.height &= ~1;
  // The field of view must be exactly skip + 1 times the output size: skip 1 with width 640 needs
  // a field width of 1280.
  const int64_t factor = int64_t{skip} + 1;
  const bool fits = d.fovWidth == d.width * factor && d.fovHeight == d.height * factor &&
                    d.width >= sensor.minWidth && d.width <= sensor.maxWidth &&
                    d.height >= sensor.minHeight && d.height <= sensor.maxHeight &&
                    d.fovWidth >= sensor.minWidth && d.fovWidth <= sensor.maxWidth &&
                    d.fovHeight >= sensor.minHeight && d.fovHeight <= sensor.maxHeight &&
                    x + d.width <= sensor.maxWidth && y + d.height <= sensor.maxHeight;
  if (!fits) return CAMERA_STATUS_PARAMETER_INVALID;
  d.resizeHeight &= ~1;
  d.resizeWidth &= ~3;

  bool preset = false;
  // A preset index is kept only if that preset exists and has this width and height. Otherwise the
  // request is treated as a custom resolution under index 255.
  if (d.index != 255) {
    ResolutionDesc found{};
    if (GetResolutionDesc(d.index, &found) == CAMERA_STATUS_SUCCESS && found.width == d.width &&
        found.height == d.height) {
      preset = true;
    } else {
      d.index = 255;
    }
  }
  m_param.resolutionIndex = d.index;

  if (!preset) {
    // The copy takes over the present origin, so an equal comparison means nothing but the origin
    // differs. The comparison covers every byte, so a changed index or resize also leads to a
    // reopen.
    ResolutionDesc moved = d;
    moved.hOffset = m_curResolution.hOffset;
    moved.vOffset = m_curResolution.vOffset;
    if (std::memcmp(&moved, &m_curResolution, sizeof moved) == 0) {
      // Only the origin moved: the device moves its window without reopening the stream.
      log_line(__func__, __LINE__, Log_Form::wrapped, Line_End::crlf,
               "=============================== just startx and starty is different");
      m_param.customResolution = d;
      set_current_resolution(d);
      DevSetRoi(d.hOffset, d.vOffset);
      return CAMERA_STATUS_SUCCESS;
    }
    // Reached only for a custom request; a preset leaves the stored custom resolution alone, so
    // index 255 can still bring it back.
    m_param.customResolution = d;
  }
  CloseCameraDevice();
  VNT_LOG_T("CameraSetResolution mid!!!");
  CameraStartPlay(true);
  VNT_LOG_T("CameraSetResolution ok,ResolutionMode:%d,width:%d,height:%d", m_param.resolutionIndex,
            m_param.customResolution.width, m_param.customResolution.height);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetFrameSpeed(int32_t speed) {
  Control_Guard guard(*this);
  if (const int s = state_check()) return s;
  // Speed n needs bit n of the mask: a mask of 7 offers 0, 1 and 2.
  if (!mask_has(static_cast<uint32_t>(m_property.i32(prop::frame_speed_mask)), speed))
    return CAMERA_STATUS_PARAMETER_INVALID;
  if (speed == m_param.frameSpeed) return CAMERA_STATUS_SUCCESS;
  reopen_with([&] {
    m_param.frameSpeed = speed;
    VNT_LOG_T("CameraSetFrameSpeed:%d", speed);
  });
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetTriggerMode(int32_t mode) {
  Control_Guard guard(*this);
  if (const int s = state_check()) return s;
  if (!mask_has(static_cast<uint32_t>(m_property.i32(prop::trigger_mask)), mode))
    return CAMERA_STATUS_PARAMETER_INVALID;
  // The present mode returns here, which spares a running stream the interruption of a reopen.
  if (mode == m_param.triggerMode) return CAMERA_STATUS_SUCCESS;
  const int status = reopen_with([&] { m_param.triggerMode = mode; });
  VNT_LOG_T("CameraSetTriggerMode  %d", mode);
  return status;
}

int CameraControl::CameraSetPacketSize(uint32_t size) {
  Control_Guard guard(*this);
  if (const int s = state_check()) return s;
  // Rounding to a multiple of 4 comes before the limits, which are multiples of 4 themselves, so
  // the result stays aligned: 8999 becomes 8996, 1503 becomes 1500 and 100 becomes 1500.
  size &= ~3u;
  if (size < 1500) size = 1500;
  if (size > 9000) size = 9000;
  if (size != m_param.packetSize) reopen_with([&] { m_param.packetSize = size; });
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetMediaType(uint32_t code) {
  Control_Guard guard(*this);
  if (code != m_param.outputMediaType) reopen_with([&] { m_param.outputMediaType = code; });
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetStreamMode(int32_t mode) {
  Control_Guard guard(*this);
  if (mode != m_param.streamMode) reopen_with([&] { m_param.streamMode = mode; });
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetStreamMode(int32_t* mode) {
  if (!mode) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *mode = m_param.streamMode;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetStreamValue(int32_t kind, int32_t value) {
  // Kind 0 lives in the block and takes effect through a reopen. Kind 1 goes to the device at once
  // and is kept in m_streamValue2, outside the block, so it is not part of a saved parameter set.
  if (kind == 0) {
    if (value == 0) return CAMERA_STATUS_PARAMETER_INVALID;
    return reopen_with([&] { m_param.streamValue = value; });
  }
  if (kind == 1) {
    const int status = DevSetStreamValue(1, value);
    if (status == CAMERA_STATUS_SUCCESS) m_streamValue2 = value;
    return status;
  }
  return CAMERA_STATUS_PARAMETER_INVALID;
}

int CameraControl::CameraGetStreamValue(int32_t kind, int32_t* value) {
  if (!value || (kind != 0 && kind != 1)) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *value = kind == 0 ? m_param.streamValue : m_streamValue2.load();
  return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Parameter sets

int CameraControl::CameraLoadParameter(int32_t group) {
  Control_Guard guard(*this);
  if (!m_initialised) return CAMERA_STATUS_NOT_INITIALIZED;
  // Both ways of filling the block can overwrite these two, so they are set aside here and put
  // back before the stream starts.
  const int32_t mode = m_param.parameterMode;
  const int32_t kept_group = m_param.parameterGroup;
  // Group 255 reads no file. The block is filled by load_default_block, then by the device's
  // stored settings and the sensor parameters, and last by the fixed choices below. Each step may
  // overwrite the one before, so the order decides which value wins.
  if (group == 255) {
    load_default_block();
    int status = CameraGetCameraDevParam();
    // A camera without usable stored parameters is let through, and the block then goes on with
    // the values set so far.
    if (status != CAMERA_STATUS_SUCCESS && status != CAMERA_STATUS_PARAMS_INVALID &&
        status != CAMERA_STATUS_PARAMS_NOT_WRITTEN) {
      VNT_LOG_T("CameraGetCameraDevParam err:%d", status);
      return CAMERA_STATUS_FAILED;
    }
    status = CameraGetCameraSensorParam();
    if (status != CAMERA_STATUS_SUCCESS) {
      VNT_LOG_T("CameraGetCameraSensorParam err:%d", status);
      return CAMERA_STATUS_FAILED;
    }
    m_param.aeWindowVisible = 0;
    m_param.wbWindowVisible = 0;
    m_param.aeStatMethod = 1;
    m_param.awbStatMethod = 1;
    // The first type the camera lists becomes the output type; with an empty list the value
    // already in the block stays.
    if (!m_cap.mediaTypes.empty()) m_param.outputMediaType = m_cap.mediaTypes.front().mediaType;
    m_param.streamMode = 0;
    m_param.demosaicRefine = 1;
    m_param.wbGainRed = m_misc.defaultGain[0];
    m_param.wbGainGreen = m_misc.defaultGain[1];
    m_param.wbGainBlue = m_misc.defaultGain[2];
    m_param.frameSpeed = m_misc.defaultFrameSpeed;
  } else {
    // The file is read into a copy, so a failed load returns with m_param unchanged and the stream
    // still open.
    tCameraParameter block = m_param;
    const int status =
        mParameterBuilder.LoadParameterFile(m_paramDir, mode, group, &m_devInfo, &block, luts());
    if (status != CAMERA_STATUS_SUCCESS) {
      VNT_LOG("load param failed.");
      return status;
    }
    m_param = block;
  }
  m_param.parameterMode = mode;
  m_param.parameterGroup = kept_group;
  CloseCameraDevice();
  load_processing_objects();
  if (m_paramsValid) mParameterBuilder.SetParameterSize(m_cap.value188);
  return CameraStartPlay(true);
}

int CameraControl::CameraReadParameterFromFile(const char* path) {
  Control_Guard guard(*this);
  if (!m_initialised) return CAMERA_STATUS_NOT_INITIALIZED;
  tCameraParameter block = m_param;
  // The tables are read into a buffer of their own because the product code can only be checked
  // after the load; a file from another product then leaves mIsp's tables as they were.
  auto tables = std::make_unique<std::array<Lut_Table, 3>>();
  const int status = mParameterBuilder.LoadParameterFileFromPath(
      path, &block,
      Parameter_Luts{{(*tables)[0].data(), (*tables)[1].data(), (*tables)[2].data()}});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (block.productCode != m_devInfo.productCode) {
    VNT_LOG_T("CameraLoadParameter Fail!!!");
    return CAMERA_STATUS_WRONG_CAMERA_FILE;
  }
  CloseCameraDevice();
  // Mode and group must be taken from the live block before the assignment below replaces it, or
  // the file's values would take their place.
  block.parameterMode = m_param.parameterMode;
  block.parameterGroup = m_param.parameterGroup;
  m_param = block;
  for (int k = 0; k < 3; ++k) mIsp.CustomLut(k) = (*tables)[static_cast<size_t>(k)];
  load_processing_objects();
  return CameraStartPlay(true);
}

// ---------------------------------------------------------------------------------------
// Small device operations

int CameraControl::CameraSetAutoSaveParam(bool on) {
  m_autoSave = on;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraPulseGuide(int32_t direction, int32_t duration) {
  return DevPulseGuide(direction, duration);
}

int CameraControl::CameraSetCooler(bool on) {
  {
    // The inner scope frees the settings lock before the device is called, so a slow answer does
    // not hold up other settings calls.
    Settings_Guard settings(m_processLock);
    m_param.coolerOn = on ? 1 : 0;
  }
  return DevSetCooler(on);
}

int CameraControl::CameraGetCooler(uint8_t* on) {
  if (!on) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *on = m_param.coolerOn != 0 ? 1 : 0;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetTargetTemperature(float celsius) {
  {
    Settings_Guard settings(m_processLock);
    // Kept as whole tenths of a degree, cut toward zero: 20.37 is stored as 203 and reads back as
    // 20.3, while the device is given the full value. -10.5 is stored as -105.
    m_param.targetTemperature = static_cast<int32_t>(celsius * 10.0f);
  }
  return DevSetTargetTemperature(celsius);
}

int CameraControl::CameraGetTargetTemperature(float* celsius) {
  if (!celsius) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *celsius = static_cast<float>(m_param.targetTemperature) / 10.0f;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetTemperature(float* celsius) {
  if (!celsius) return CAMERA_STATUS_PARAMETER_INVALID;
  // Asks the device for its reading, whereas CameraGetTargetTemperature returns the wanted value
  // from the block.
  return DevGetTemperature(celsius);
}

int CameraControl::CameraGetCoolerPower(int32_t* percent) {
  if (!percent) return CAMERA_STATUS_PARAMETER_INVALID;
  return DevGetCoolerPower(percent);
}

int CameraControl::CameraUpgradeFirmware(const char* path, Upgrade_Progress progress,
                                         void* context) {
  return DevUpgrade(path, progress, context);
}

}  // namespace vnt
