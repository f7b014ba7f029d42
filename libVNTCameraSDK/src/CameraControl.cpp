// The session's lifecycle: initialisation with the chosen parameter set, the opening and
// closing of the device stream with the current settings, start and pause of acquisition,
// the reconnection of a lost camera and the tear-down.

#include "libVNTCameraSDK/src/CameraControl.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "libVNTCameraSDK/src/AviFile.h"
#include "libVNTCameraSDK/src/QSCameraMgr.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

class Steady_Session_Clock final : public Session_Clock {
 public:
  int64_t now_ms() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  void sleep_ms(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

std::string serial_text(const char (&serial)[32]) { return std::string(field_text(serial)); }

}  // namespace

Session_Clock& steady_session_clock() {
  static Steady_Session_Clock clock;
  return clock;
}

// ---------------------------------------------------------------------------------------
// Keep-alive bookkeeping

int CQSCamObject::RegisterKeepAlive(CDevKeepAliveObj* client) {
  int32_t expected = 0;
  if (!m_lost.compare_exchange_strong(expected, 1)) return 0;
  ++m_lostCount;
  return m_keepAlive ? m_keepAlive->KLive_RegisterDev(client) : CAMERA_STATUS_FAILED;
}

int CQSCamObject::UnregisterKeepAlive(CDevKeepAliveObj* client) {
  int32_t expected = 1;
  if (!m_lost.compare_exchange_strong(expected, 0)) return 0;
  return m_keepAlive ? m_keepAlive->KLive_UnregisterDev(client) : CAMERA_STATUS_FAILED;
}

// ---------------------------------------------------------------------------------------
// Construction and tear-down

CameraControl::CameraControl(CDevKeepAliveMgr* keep_alive)
    : CQSCamObject(keep_alive), m_clock(&steady_session_clock()) {
  if (const auto* manager = dynamic_cast<const QSCameraMgr*>(keep_alive))
    m_featureLevel = manager->ProcessorFeatureLevel();
}

CameraControl::~CameraControl() {
  if (m_initialised && m_paramsValid && m_autoSave) {
    Control_Guard guard(*this);
    save_group(m_param.parameterGroup);
  }
  CameraUnInit();
  m_bucket.reset();
}

void CameraControl::SetClock(Session_Clock* clock) {
  m_clock.store(clock ? clock : &steady_session_clock());
}

bool CameraControl::HasDevice() {
  std::scoped_lock hold(m_devLock);
  return m_device != nullptr;
}

bool CameraControl::HasCaptureThread() {
  std::scoped_lock hold(m_ctrlLock);
  return m_hCamThread != nullptr;
}

int CameraControl::state_check() const {
  if (!m_initialised) return CAMERA_STATUS_NOT_INITIALIZED;
  if (!m_paramsValid) return CAMERA_STATUS_FAILED;
  return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Attaching

int CameraControl::AttachDevice(const Device_Ref& device) {
  std::scoped_lock hold(m_devLock);
  if (!device || device->Open(0) != CAMERA_STATUS_SUCCESS) {
    VNT_LOG("open failed");
    return CAMERA_STATUS_DEVICE_OPEN_FAILED;
  }
  char serial[32] = {};
  const int status = device->GetSerialNumber(serial);
  if (status != CAMERA_STATUS_SUCCESS) {
    VNT_LOG("get device sn failed");
    return status;
  }
  std::memcpy(m_serial, serial, sizeof m_serial);
  m_device = device;
  VNT_LOG("attach successfully, device SN %s", serial_text(m_serial).c_str());
  return CAMERA_STATUS_SUCCESS;
}

void CameraControl::DetachDevice() {
  std::scoped_lock hold(m_devLock);
  if (!m_device) return;
  m_device->Close();
  VNT_LOG("%p: detach device %p, SN %s", static_cast<void*>(this),
          static_cast<void*>(m_device.get()), serial_text(m_serial).c_str());
  m_device.reset();
}

void CameraControl::ResetState() {
  Settings_Guard settings(m_processLock);
  // Runs on a fresh object or after CameraUnInit, when no capture thread runs.
  m_display.reset();
  m_pDisplayBuffer.reset();
  m_displayBufferSize = 0;
  m_pResizeBuffer.reset();
  m_resizeBufferSize = 0;
  mpRGBFrame.reset();
  m_rgbFrameSize = 0;
  m_cap = CameraCapability{};
  m_devInfo = tDevInfo{};
  m_property = CameraProperty{};
  m_misc = DeviceMiscInfo{};
  std::fill(std::begin(m_ispDefaults), std::end(m_ispDefaults), 0);
  m_param = tCameraParameter{};
  m_callbackMode = 0;
  m_initialised = false;
  m_paramsValid = false;
  m_deviceLost = false;
  m_displayActive = false;
  m_displayFlag2 = false;
  m_param.aeWindowVisible = 0;
  m_param.wbWindowVisible = 0;
  m_param.aeStatMethod = 1;
  m_param.awbStatMethod = 1;
  m_param.ispParam1 = 1;
  m_param.triggerMode = 0;
  mIsp.ResetCustomLuts();
  std::strcpy(m_paramDir, "./");
}

int CameraControl::GetResolutionDesc(int32_t index, ResolutionDesc* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  if (!m_paramsValid) return CAMERA_STATUS_FAILED;
  if (index == 255) {
    if (m_param.customResolution.width == 0) return CAMERA_STATUS_PARAMETER_INVALID;
    *out = m_param.customResolution;
    return CAMERA_STATUS_SUCCESS;
  }
  if (index < 0 || index > 63) return CAMERA_STATUS_PARAMETER_INVALID;
  const auto mask =
      static_cast<uint32_t>(m_property.i32(index < 32 ? prop::preset_mask : prop::preset_mask_2));
  if (!((mask >> (index % 32)) & 1u)) return CAMERA_STATUS_PARAMETER_INVALID;
  for (const ResolutionDesc& preset : m_cap.presets) {
    if (preset.index == index) {
      *out = preset;
      return CAMERA_STATUS_SUCCESS;
    }
  }
  return CAMERA_STATUS_PARAMETER_INVALID;
}

void CameraControl::set_current_resolution(const ResolutionDesc& desc) {
  Settings_Guard settings(m_processLock);
  m_curResolution = desc;
}

// ---------------------------------------------------------------------------------------
// Initialisation

void CameraControl::load_default_block() {
  CameraParameterBuilder::ResetParameters(&m_param);
  m_param.wbGainRed = m_misc.defaultGain[0];
  m_param.wbGainGreen = m_misc.defaultGain[1];
  m_param.wbGainBlue = m_misc.defaultGain[2];
  m_param.frameSpeed = m_misc.defaultFrameSpeed;
}

void CameraControl::load_processing_objects() {
  mExposure.LoadParameter(m_cap.sensorConfig, m_param, 0);
  const auto limit = [](int32_t v) { return static_cast<uint32_t>(std::max(v, 0)); };
  const Wb_Gain_Limits limits{limit(m_cap.redGainMin),   limit(m_cap.redGainMax),
                              limit(m_cap.greenGainMin), limit(m_cap.greenGainMax),
                              limit(m_cap.blueGainMin),  limit(m_cap.blueGainMax)};
  // Capability words 2 and 1: continuous and one-shot white balance allowed.
  mWb.LoadParameter(m_param, m_ispDefaults[2], m_ispDefaults[1], limits);
  // The first capability word is the colour flag of the sensor.
  mIsp.LoadParameter(m_param, m_ispDefaults[0] == 0 ? 1 : 0, m_frameHeadFormat);
}

CameraInitParam CameraControl::init_param() const {
  CameraInitParam p{};
  p.resolution = m_curResolution;
  p.frameSpeed = m_param.frameSpeed;
  p.mediaType = m_param.outputMediaType;
  p.streamMode = m_param.streamMode;
  p.packetSize = static_cast<int32_t>(m_param.packetSize);
  p.streamValue = m_param.streamValue;
  return p;
}

int CameraControl::CameraInit(const Device_Ref& device, int32_t naming_mode, int32_t group) {
  Control_Guard guard(*this);
  m_initialised = false;
  m_playing = false;

  int status = AttachDevice(device);
  if (status != CAMERA_STATUS_SUCCESS) {
    VNT_LOG("attach device failed.");
    return status;
  }
  ResetState();
  status = CameraGetCameraDevParam();
  if (status != CAMERA_STATUS_SUCCESS && status != CAMERA_STATUS_PARAMS_INVALID &&
      status != CAMERA_STATUS_PARAMS_NOT_WRITTEN) {
    VNT_LOG_T("CameraGetCameraDevParam err:%d", status);
    DetachDevice();
    return CAMERA_STATUS_FAILED;
  }

  if (m_paramsValid) {
    int32_t a = naming_mode, b = group;
    if (b == 255) {
      load_default_block();
      m_param.parameterMode = std::max(a, 0);
      m_param.parameterGroup = 255;
    } else {
      bool chosen = true;
      if (a < 0 || b < 0) {
        // The set saved last, and the group it names.
        if (mParameterBuilder.LoadParameterFile(m_paramDir, 0, 255, &m_devInfo, &m_param, luts()) !=
            CAMERA_STATUS_SUCCESS) {
          load_default_block();
          m_param.parameterMode = std::max(a, 0);
          m_param.parameterGroup = std::max(b, 0);
          chosen = false;
        } else {
          a = m_param.parameterMode;
          b = m_param.parameterGroup;
        }
      }
      if (chosen) {
        if (mParameterBuilder.LoadParameterFile(m_paramDir, a, b, &m_devInfo, &m_param, luts()) ==
            CAMERA_STATUS_SUCCESS) {
          m_param.parameterMode = a;
          m_param.parameterGroup = b;
        } else {
          m_param.parameterMode = std::max(a, 0);
          m_param.parameterGroup = std::max(b, 0);
        }
      }
    }
  }

  if (!m_cap.mediaTypes.empty()) {
    const bool listed = std::any_of(
        m_cap.mediaTypes.begin(), m_cap.mediaTypes.end(),
        [this](const tSdkBayerType& media) { return media.mediaType == m_param.outputMediaType; });
    if (!listed) m_param.outputMediaType = m_cap.mediaTypes.front().mediaType;
  }

  ResolutionDesc desc{};
  if (GetResolutionDesc(m_param.resolutionIndex, &desc) == CAMERA_STATUS_SUCCESS) {
    set_current_resolution(desc);
  } else {
    m_param.resolutionIndex = m_storedIndexResolution.index;
    set_current_resolution(m_storedIndexResolution);
  }

  if (m_bucket && m_client) m_bucket->DestroyBucketClient(m_client);
  m_client = nullptr;
  m_bucket = CFrameBucket::Create(6);
  if (!m_bucket) {
    DetachDevice();
    return CAMERA_STATUS_FAILED;
  }
  m_client = m_bucket->CreateBucketClient();

  CameraInitParam param = init_param();
  status = OpenCameraDevice(&param);
  if (status != CAMERA_STATUS_SUCCESS) {
    VNT_LOG("open camera device failed");
    DetachDevice();
    return status;
  }
  status = CameraGetCameraSensorParam();
  if (status != CAMERA_STATUS_SUCCESS) {
    VNT_LOG_T("CameraGetCameraSensorParam err:%d", status);
    CloseCameraDevice();
    DetachDevice();
    return CAMERA_STATUS_FAILED;
  }

  stImageInfo format{};
  DevGetImageFormat(&format);
  m_frameHeadFormat = format.pixelFormat;
  load_processing_objects();
  double frame_time = 0;
  DevGetFrameTime(&frame_time);
  mExposure.SetFrameRate(frame_time);

  m_frameCallback = nullptr;
  m_callbackMode = 0;
  m_lastFrameTime = now_ms();
  m_initialised = true;
  VNT_LOG_T("CameraInit finish:%p", static_cast<void*>(this));

  if (!m_paramsValid) {
    VNT_LOG_T("Please Write EEprom!!!!");
    CloseCameraDevice();
    DetachDevice();
    return CAMERA_STATUS_PARAMS_NOT_WRITTEN;
  }
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetCameraSensorParam() {
  Settings_Guard settings(m_processLock);
  const int status = DevGetSensorConfig(&m_cap.sensorConfig);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // Limits of automatic gain that lie outside the sensor's range are brought into it.
  const SensorConfig& sensor = m_cap.sensorConfig;
  if (m_param.aeGainMax < 0 || m_param.aeGainMax > sensor.analogGainMax)
    m_param.aeGainMax = sensor.analogGainMax;
  if (m_param.aeGainMin < 0 || m_param.aeGainMin < sensor.analogGainMin)
    m_param.aeGainMin = sensor.analogGainMin;
  m_cap.sensorConfig.resolution = m_storedIndexResolution;
  return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Stream

int CameraControl::OpenCameraDevice(CameraInitParam* param) {
  Settings_Guard settings(m_processLock);
  int status = DevOpenStream(m_bucket ? m_bucket->GetProducer() : nullptr, param);
  if (status != CAMERA_STATUS_SUCCESS) {
    VNT_LOG("OpenStream err:%d", status);
    return status;
  }
  DevSetStreamValue(1, m_streamValue2);
  DevSetTargetTemperature(static_cast<float>(m_param.targetTemperature) / 10.0f);
  DevSetCooler(m_param.coolerOn != 0);
  DevSetPacketDelay(static_cast<int>(m_param.packetDelay));

  const int outputs = std::min(m_cap.outputLineCount, kOutputLines);
  for (int line = 0; line < outputs; ++line) {
    const tOutputLine& out = m_param.outputLines[line];
    DevSetOutputLineMode(line, 255);
    if (out.mode == 0) {
      DevSetOutputLineSelect(line, out.select);
      DevSetOutputLineDelay(line, out.delay);
      DevSetOutputLineLevel(line, out.level);
      DevSetOutputLineWidth(line, out.width);
    } else if (out.mode == 2) {
      DevSetOutputLinePulse(line, static_cast<unsigned>(out.pulsePeriod),
                            static_cast<unsigned>(out.pulseWidth));
    } else {
      DevSetOutputLineValue(line, out.value);
    }
    DevSetOutputLineMode(line, out.mode);
  }

  DevSetExposure(m_param.exposureTime);
  DevSetAnalogGain(m_param.analogGain);
  DevSetBlackLevel(m_param.blackLevel);

  m_softTriggerEmulation = 0;
  if (m_param.triggerMode == 1) {
    const int source = DevSetTriggerSource(1);
    DevSetTriggerFrameCount(m_param.triggerFrameCount);
    DevSetTriggerTiming(m_param.triggerTiming);
    if (source == CAMERA_STATUS_NOT_SUPPORTED) {
      // The device cannot switch to software trigger: each trigger lets one frame through.
      m_softTriggerEmulation = 1;
      DevStopStream();
      m_pendingTriggers = 0;
    }
  } else if (m_param.triggerMode == 2) {
    DevSetTriggerSource(2);
    DevSetTriggerFrameCount(m_param.triggerFrameCount);
    DevSetTriggerTiming(m_param.triggerTiming);
    const int inputs = std::min(m_cap.inputLineCount, kInputLines);
    for (int line = 0; line < inputs; ++line) {
      const tInputLine& in = m_param.inputLines[line];
      if (in.use != 0) continue;
      DevSetInputLineTiming(line, in.timing);
      DevSetTriggerMode(line, in.signalType);
    }
  } else {
    DevSetTriggerSource(0);
  }

  DevStartStream();
  if (m_playing)
    DevSensorStartCapture();
  else
    DevStopCapture();
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CloseCameraDevice() {
  Control_Guard guard(*this);
  int status = DevSensorStopCapture();
  if (status != CAMERA_STATUS_SUCCESS) VNT_LOG_T("Img_Disable err:%d", status);
  DevStopStream();
  status = DevCloseStream();
  if (status != CAMERA_STATUS_SUCCESS) VNT_LOG_T("CloseStream err:%d", status);
  if (m_bucket) {
    m_bucket->ResetPositions();
    if (m_client) m_client->Rewind();
  }
  return CAMERA_STATUS_SUCCESS;
}

tWindowResolution CameraControl::window_resolution() const {
  return tWindowResolution{m_curResolution, m_param.mirrorHorizontal, m_param.mirrorVertical};
}

int CameraControl::CameraStartPlay(bool refresh_frame_time) {
  return start_play(refresh_frame_time, nullptr);
}

int CameraControl::start_play(bool refresh_frame_time, const ResolutionDesc* resolution) {
  Control_Guard guard(*this);
  ResolutionDesc desc{};
  if (resolution)
    set_current_resolution(*resolution);
  else if (GetResolutionDesc(m_param.resolutionIndex, &desc) == CAMERA_STATUS_SUCCESS)
    set_current_resolution(desc);
  else
    set_current_resolution(m_storedIndexResolution);

  CameraInitParam param = init_param();
  if (OpenCameraDevice(&param) != CAMERA_STATUS_SUCCESS) return CAMERA_STATUS_FAILED;
  if (refresh_frame_time) {
    double frame_time = 0;
    DevGetFrameTime(&frame_time);
    mExposure.SetFrameRate(frame_time);
  }

  int32_t r[4];
  if (m_param.aeWindowWidth > 0 && m_param.aeWindowHeight > 0) {
    MapWindowToRaw(m_param.aeWindowResolution, m_curResolution, m_param.aeWindowLeft,
                   m_param.aeWindowTop, m_param.aeWindowWidth, m_param.aeWindowHeight, r);
    mExposure.SetAeWindow(r[0], r[1], static_cast<unsigned>(r[2] - r[0]), r[3] - r[1]);
    VNT_LOG_T("mExposure.CE_CameraSetAeWindow  left:%d,top:%d,width:%d,height:%d", r[0], r[1],
              r[2] - r[0], r[3] - r[1]);
  }
  if (m_param.wbWindowWidth > 0 && m_param.wbWindowHeight > 0) {
    MapWindowToRaw(m_param.wbWindowResolution, m_curResolution, m_param.wbWindowLeft,
                   m_param.wbWindowTop, m_param.wbWindowWidth, m_param.wbWindowHeight, r);
    mWb.SetWbWindow(r[0], r[1], static_cast<unsigned>(r[2] - r[0]),
                    static_cast<unsigned>(r[3] - r[1]));
    VNT_LOG_T("mWb.CWB_CameraSetWbWindow  left:%d,top:%d,width:%d,height:%d", r[0], r[1],
              r[2] - r[0], r[3] - r[1]);
  }
  if (m_playing) {
    DevStartCapture();
    m_lastFrameTime = now_ms();
  }
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraPlay() {
  Control_Guard guard(*this);
  if (!m_initialised) return CAMERA_STATUS_NOT_INITIALIZED;
  if (!m_paramsValid) return CAMERA_STATUS_FAILED;
  if (m_playing) return CAMERA_STATUS_SUCCESS;
  if (m_callbackMode && !m_hCamThread) {
    m_threadExit = false;
    m_hCamThread =
        std::make_unique<std::jthread>([this](std::stop_token stop) { capture_thread(stop); });
  }
  int result = CAMERA_STATUS_SUCCESS;
  if (DevStartCapture() != CAMERA_STATUS_SUCCESS) {
    // The camera is gone: it is waited for, and acquisition resumes when it comes back.
    CloseCameraDevice();
    VNT_LOG_T("CAMERA_STATUS_DEVICE_LOST!!!!");
    DetachDevice();
    RegisterKeepAlive(this);
    result = CAMERA_STATUS_DEVICE_LOST;
  }
  DevSensorStartCapture();
  m_playing = true;
  m_lastFrameTime = now_ms();
  return result;
}

void CameraControl::stop_capture_thread(Control_Guard& guard) {
  if (!m_hCamThread) return;
  VNT_LOG_T("m_hCamThread Exit = %p", static_cast<void*>(m_hCamThread.get()));
  m_threadExit = true;
  std::unique_ptr<std::jthread> thread = std::move(m_hCamThread);
  thread->request_stop();
  if (thread->get_id() == std::this_thread::get_id()) {
    // Stopped from its own callback: it ends after the callback returns.
    thread->detach();
  } else {
    // The thread takes the control lock for every frame.
    guard.unlock();
    thread->join();
    guard.lock();
  }
  thread.reset();
  VNT_LOG_T("Un QSCamera CamThread!!! = %p", static_cast<void*>(m_hCamThread.get()));
}

int CameraControl::CameraPause() {
  Control_Guard guard(*this);
  if (!m_initialised) return CAMERA_STATUS_NOT_INITIALIZED;
  if (!m_playing) return CAMERA_STATUS_SUCCESS;
  DevStopCapture();
  m_playing = false;
  stop_capture_thread(guard);
  return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Reconnection

int CameraControl::DevKeepAliveCheck(std::list<Device_Ref>& devices) {
  if (devices.empty()) return CAMERA_STATUS_FAILED;
  // The keep-alive thread holds its registration lock here, and a session that declares
  // its camera lost takes that lock under its own: the thread therefore never waits for the
  // session's locks and tries again on its next pass.
  std::unique_lock control(m_ctrlLock, std::try_to_lock);
  if (!control) return CAMERA_STATUS_FAILED;
  std::unique_lock settings(m_processLock, std::try_to_lock);
  if (!settings) return CAMERA_STATUS_FAILED;
  for (const Device_Ref& device : devices) {
    if (DevIsSameDevice(device) != 1) continue;
    AttachDevice(device);
    if (CameraStartPlay(true) != CAMERA_STATUS_SUCCESS) {
      VNT_LOG_T("reconnect device err");
      DetachDevice();
    } else {
      UnregisterKeepAlive(this);
    }
    return CAMERA_STATUS_SUCCESS;
  }
  return CAMERA_STATUS_FAILED;
}

// ---------------------------------------------------------------------------------------
// Tear-down

int CameraControl::CameraUnInit() {
  Control_Guard guard(*this);
  stop_capture_thread(guard);
  close_recording();
  CloseCameraDevice();

  VNT_LOG_T("del m_pDisplayBuffer:%p", static_cast<void*>(m_pDisplayBuffer.get()));
  m_pDisplayBuffer.reset();
  m_displayBufferSize = 0;
  VNT_LOG_T("del m_pResizeBuffer:%p", static_cast<void*>(m_pResizeBuffer.get()));
  m_pResizeBuffer.reset();
  m_resizeBufferSize = 0;
  m_display.reset();
  VNT_LOG_T("del mpRGBFrame:%p", static_cast<void*>(mpRGBFrame.get()));
  mpRGBFrame.reset();
  m_rgbFrameSize = 0;

  UnregisterKeepAlive(this);
  DetachDevice();
  if (m_bucket) {
    if (m_client) m_bucket->DestroyBucketClient(m_client);
    m_client = nullptr;
    m_bucket.reset();
  }
  guard.unlock();
  VNT_LOG_T("CameraUninit finish");
  return CAMERA_STATUS_SUCCESS;
}

}  // namespace vnt
