#include "libVNTCameraSDK/src/QSDevice.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "libVNTCameraSDK/src/EEPromData.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {

namespace {
Device_Waits& sleeping_waits() {
  static Device_Waits waits;
  return waits;
}
}  // namespace

void Device_Waits::sleep_ms(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

imginf::~imginf() = default;

CQSDevice::CQSDevice(const char* symbolic_name, const char* driver_name,
                     const char* driver_version)
    : m_waits(&sleeping_waits()) {
  copy_text(m_symbolicName, sizeof m_symbolicName,
            symbolic_name ? field_text(symbolic_name, sizeof m_symbolicName) : "",
            sizeof m_symbolicName - 1);
  copy_text(m_driverName, sizeof m_driverName,
            driver_name ? field_text(driver_name, sizeof m_driverName) : "",
            sizeof m_driverName - 1);
  copy_text(m_driverVersion, sizeof m_driverVersion,
            driver_version ? field_text(driver_version, sizeof m_driverVersion) : "",
            sizeof m_driverVersion - 1);
  std::memset(m_serialNumber, 0, sizeof m_serialNumber);
  std::memset(&m_property, 0, sizeof m_property);
  std::memset(&m_devInfo, 0, sizeof m_devInfo);
  std::memset(&m_miscInfo, 0, sizeof m_miscInfo);
  VNT_LOG("new device %p", static_cast<void*>(this));
}

CQSDevice::~CQSDevice() {
  m_sensor.reset();
  VNT_LOG("delete device %p", static_cast<void*>(this));
}

// ---------------------------------------------------------------------------------------
// Opening

int CQSDevice::LoadFpgaFirstFlag(const CameraProperty&) { return 0; }

int CQSDevice::OpenStoredRecords(const char* hardware_version) {
  const auto fail = [this](int status) {
    m_pEEPromData.reset();
    return status;
  };
  m_pEEPromData = CStorageData::MakeInstance(this, hardware_version);
  if (!m_pEEPromData) {
    log_line("Open", __LINE__, Log_Form::plain, Line_End::lf, "Make EEPROM instance failed");
    return CAMERA_STATUS_DEVICE_OPEN_FAILED;
  }
  char serial[32];
  int status = m_pEEPromData->ReadSN(serial, 0);
  if (status != CAMERA_STATUS_SUCCESS) {
    log_line("Open", __LINE__, Log_Form::plain, Line_End::lf, "Get device SN failed");
    return fail(status);
  }
  std::memset(m_serialNumber, 0, sizeof m_serialNumber);
  std::memcpy(m_serialNumber, serial, sizeof serial);

  status = LoadDefaultParam(&m_property);
  if (status != CAMERA_STATUS_SUCCESS) {
    log_line("Open", __LINE__, Log_Form::plain, Line_End::lf,
             "Read device property configure failed");
    return fail(status);
  }
  m_property.set_i32(prop::user_data_size, static_cast<int32_t>(m_pEEPromData->GetUserDataSize()));
  m_loadFpgaFirst = LoadFpgaFirstFlag(m_property);

  status = MakeDevInfo(&m_devInfo);
  if (status != CAMERA_STATUS_SUCCESS) {
    log_line("Open", __LINE__, Log_Form::plain, Line_End::lf, "Get stable param from file failed");
    return fail(status);
  }
  log_line("Open", __LINE__, Log_Form::plain, Line_End::lf, "open device:%p!",
           static_cast<void*>(this));
  return CAMERA_STATUS_SUCCESS;
}

void CQSDevice::CloseStoredRecords() { m_pEEPromData.reset(); }

void CQSDevice::SetWaits(Device_Waits* waits) { m_waits = waits ? waits : &sleeping_waits(); }

int CQSDevice::MakeDevInfo(tDevInfo* info) {
  if (!info) return CAMERA_STATUS_PARAMETER_INVALID;
  std::memset(info, 0, sizeof *info);

  uint32_t device_id = 0;
  if (DevGetDeviceID(&device_id) == CAMERA_STATUS_SUCCESS) info->productCode = device_id >> 16;
  SensorTypeE stored_type = 0;
  if (DevGetSensorType(&stored_type) == CAMERA_STATUS_SUCCESS)
    info->sensorType = static_cast<uint32_t>(stored_type);
  else
    stored_type = 0;

  copy_text(info->driverName, sizeof info->driverName, field_text(m_driverName), 127);
  copy_text(info->driverVersion, sizeof info->driverVersion, field_text(m_driverVersion), 31);
  copy_text(info->symbolicName, sizeof info->symbolicName, field_text(m_symbolicName), 127);
  info->infoVersion = kDevInfoVersion;

  int status = GetSerialNumber(info->serialNumber);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if ((status = GetFirmwareVersion(&info->firmwareVersion)) != CAMERA_STATUS_SUCCESS) return status;
  if ((status = GetFpgaVersion(&info->fpgaVersion)) != CAMERA_STATUS_SUCCESS) return status;
  char text[64] = {};
  if ((status = DevGetFriendlyName(text)) != CAMERA_STATUS_SUCCESS) return status;
  copy_text(info->friendlyName, sizeof info->friendlyName, field_text(text, 32), 31);
  if ((status = DevGetProductSeries(info->productSeries)) != CAMERA_STATUS_SUCCESS) return status;
  if ((status = DevGetProductName(info->productName)) != CAMERA_STATUS_SUCCESS) return status;
  if ((status = DevGetDevicePortType(info->portType)) != CAMERA_STATUS_SUCCESS) return status;
  tDevLinkInfo link{};
  if ((status = GetLinkInfo(&link)) != CAMERA_STATUS_SUCCESS) return status;
  info->linkValue = link.linkValue;

  std::unique_ptr<SensorInf> temporary;
  SensorInf* driver = m_sensor.get();
  if (!driver) {
    temporary = CreateSensorForQuery(stored_type, this);
    driver = temporary.get();
  }
  if (!driver) {
    info->sensorType = 0;
    copy_text(info->sensorName, sizeof info->sensorName, "Sensor Unknow", 31);
    return CAMERA_STATUS_SUCCESS;
  }
  tSensorInfo sensor_info{};
  if (driver->GetSensorInfo(&sensor_info) == CAMERA_STATUS_SUCCESS) {
    info->sensorType = static_cast<uint32_t>(sensor_info.sensorType);
    copy_text(info->sensorName, sizeof info->sensorName, field_text(sensor_info.name), 31);
  }
  return CAMERA_STATUS_SUCCESS;
}

int CQSDevice::LoadDefaultParam(CameraProperty* block) {
  if (!block) return CAMERA_STATUS_PARAMETER_INVALID;
  if (!m_pEEPromData) return CAMERA_STATUS_FAILED;
  const int status = m_pEEPromData->ReadParameterBlock(block);
  if (status != CAMERA_STATUS_SUCCESS) return status;

  block->set_i32(prop::fixed_136, 2);
  block->set_i32(prop::demosaic_bits, 0x101);
  block->set_i32(prop::fixed_240, 0);
  block->set_i32(prop::fixed_272, 0);
  const int32_t flicker = block->i32(prop::anti_flicker);
  if (flicker != 1 && flicker != 2) block->set_i32(prop::anti_flicker, 1);

  const int32_t version = block->i32(prop::version);
  if (version <= 0x1008) {
    // 1.3125 on the diagonal and -0.15625 elsewhere, in 1/256: every row sums to 256.
    static constexpr int32_t matrix[9] = {336, -40, -40, -40, 336, -40, -40, -40, 336};
    for (int i = 0; i < 9; ++i) block->set_i32(prop::colour_matrix + 4 * i, matrix[i]);
  }
  if (version <= 0x1009) {
    block->set_i32(prop::default_gamma, 100);
    block->set_i32(prop::default_lut_contrast, 100);
    block->set_i32(prop::default_lut_preset, 0);
    block->set_i32(prop::gamma_range, 0);
    block->set_i32(prop::gamma_range + 4, 1000);
    block->set_i32(prop::gamma_contrast_range, 0);
    block->set_i32(prop::gamma_contrast_range + 4, 200);
    block->set_i32(prop::third_count, 3);
    block->set_i32(prop::third_mask, 7);
  }
  return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Sensor driver

int CQSDevice::InitSensor(CameraInitParam* param) {
  std::scoped_lock hold_sensor(m_sensorLock);
  if (!m_sensor) {
    SensorTypeE type = 0;
    int status = m_pEEPromData ? m_pEEPromData->GetSensorType(&type) : CAMERA_STATUS_FAILED;
    if (status != CAMERA_STATUS_SUCCESS) {
      VNT_LOG("get sensor type failed");
      return status;
    }
    m_sensorType = type;
    status = CAMERA_STATUS_NO_SENSOR_DRIVER;
    const bool no_fpga_image =
        m_loadFpgaFirst && LoadFpga(type, true) == CAMERA_STATUS_NO_FPGA_IMAGE;
    if (!no_fpga_image) m_sensor = CreateSensor(type, this);
    if (!m_sensor) {
      VNT_LOG("sensor manual set failed");
      return status;
    }
  }
  const int status = m_sensor->SetMode(param);
  if (status != CAMERA_STATUS_SUCCESS) {
    VNT_LOG("InitSensor failed");
    return status;
  }
  return CAMERA_STATUS_SUCCESS;
}

#define VNT_SENSOR_FORWARD(call)           \
  std::scoped_lock hold_sensor(m_sensorLock); \
  return m_sensor ? m_sensor->call : CAMERA_STATUS_NO_SENSOR_DRIVER

int CQSDevice::Standby(int on) { VNT_SENSOR_FORWARD(Standby(on)); }
int CQSDevice::SetSensorTriggerMode(int mode) { VNT_SENSOR_FORWARD(SetTriggerMode(mode)); }
int CQSDevice::GetLineTime(int* ns) { VNT_SENSOR_FORWARD(GetLineTime(ns)); }
int CQSDevice::SetExposureLines(unsigned lines) { VNT_SENSOR_FORWARD(SetExposureLines(lines)); }
int CQSDevice::SetExposure(double us) { VNT_SENSOR_FORWARD(SetExposure(us)); }
int CQSDevice::GetExposure(double* us) { VNT_SENSOR_FORWARD(GetExposure(us)); }
int CQSDevice::GetLineTimeUs(double* us) { VNT_SENSOR_FORWARD(GetLineTimeUs(us)); }
int CQSDevice::SensorExtra1(double value) { VNT_SENSOR_FORWARD(SensorExtra1(value)); }
int CQSDevice::GetFrameTime(double* us) { VNT_SENSOR_FORWARD(GetFrameTime(us)); }
int CQSDevice::SetFrameSpeed(int speed) { VNT_SENSOR_FORWARD(SetFrameSpeed(speed)); }
int CQSDevice::GetFrameSpeed(int* speed) { VNT_SENSOR_FORWARD(GetFrameSpeed(speed)); }
int CQSDevice::SensorExtra2(int* a, int* b) { VNT_SENSOR_FORWARD(SensorExtra2(a, b)); }
int CQSDevice::SensorExtra3() { VNT_SENSOR_FORWARD(SensorExtra3()); }
int CQSDevice::GetGainRange(int* min, int* max) { VNT_SENSOR_FORWARD(GetGainRange(min, max)); }
int CQSDevice::SetAnalogGain(int gain) { VNT_SENSOR_FORWARD(SetAnalogGain(gain)); }
int CQSDevice::GetAnalogGain(int* gain) { VNT_SENSOR_FORWARD(GetAnalogGain(gain)); }
int CQSDevice::SetBlackLevel(int level) { VNT_SENSOR_FORWARD(SetBlackLevel(level)); }
int CQSDevice::GetBlackLevel(int* level) { VNT_SENSOR_FORWARD(GetBlackLevel(level)); }
int CQSDevice::SensorStartCapture() { VNT_SENSOR_FORWARD(StartCapture()); }
int CQSDevice::SensorStopCapture() { VNT_SENSOR_FORWARD(StopCapture()); }
int CQSDevice::SetTriggerSource(int source) { VNT_SENSOR_FORWARD(SetTriggerSource(source)); }
int CQSDevice::SoftTrigger() { VNT_SENSOR_FORWARD(SoftTrigger()); }
int CQSDevice::GetSensorInfo(tSensorInfo* out) { VNT_SENSOR_FORWARD(GetSensorInfo(out)); }
int CQSDevice::GetSensorConfig(SensorConfig* out) { VNT_SENSOR_FORWARD(GetSensorConfig(out)); }
int CQSDevice::GetImageFormat(stImageInfo* out) { VNT_SENSOR_FORWARD(GetImageFormat(out)); }
int CQSDevice::SetResolution(ResolutionDesc* desc) { VNT_SENSOR_FORWARD(SetResolution(desc)); }
int CQSDevice::GetResolution(ResolutionDesc* out) { VNT_SENSOR_FORWARD(GetResolution(out)); }
int CQSDevice::SetRoi(int x, int y) { VNT_SENSOR_FORWARD(SetRoi(x, y)); }

#undef VNT_SENSOR_FORWARD

// ---------------------------------------------------------------------------------------
// Stored records

#define VNT_STORAGE_FORWARD(call) return m_pEEPromData ? m_pEEPromData->call : CAMERA_STATUS_FAILED

int CQSDevice::DevWriteSN(uint8_t* text, int kind) {
  VNT_STORAGE_FORWARD(WriteSN(reinterpret_cast<const char*>(text), kind));
}
int CQSDevice::DevReadSN(uint8_t* out, int kind) {
  VNT_STORAGE_FORWARD(ReadSN(reinterpret_cast<char*>(out), kind));
}
int CQSDevice::DevSaveUserData(uint32_t offset, uint8_t* data, int length) {
  VNT_STORAGE_FORWARD(SaveUserData(offset, data, static_cast<uint32_t>(length)));
}
int CQSDevice::DevLoadUserData(uint32_t offset, uint8_t* out, int length) {
  VNT_STORAGE_FORWARD(LoadUserData(offset, out, static_cast<uint32_t>(length)));
}
int CQSDevice::DevGetFriendlyName(char* out) { VNT_STORAGE_FORWARD(GetFriendlyName(out)); }
int CQSDevice::DevSetFriendlyName(char* text) { VNT_STORAGE_FORWARD(SetFriendlyName(text)); }
int CQSDevice::DevSetProductName(char* text) { VNT_STORAGE_FORWARD(SetProductName(text)); }
int CQSDevice::DevGetProductName(char* out) { VNT_STORAGE_FORWARD(GetProductName(out)); }
int CQSDevice::DevSetProductSeries(char* text) { VNT_STORAGE_FORWARD(SetProductSeries(text)); }
int CQSDevice::DevGetProductSeries(char* out) { VNT_STORAGE_FORWARD(GetProductSeries(out)); }
int CQSDevice::DevGetDeviceID(uint32_t* out) { VNT_STORAGE_FORWARD(GetDeviceID(out)); }
int CQSDevice::DevSetDeviceID(uint32_t id) { VNT_STORAGE_FORWARD(SetDeviceID(id)); }
int CQSDevice::DevGetDevicePortType(char* out) { VNT_STORAGE_FORWARD(GetDevicePortType(out)); }
int CQSDevice::DevSetDevicePortType(char* text) { VNT_STORAGE_FORWARD(SetDevicePortType(text)); }
int CQSDevice::DevGetDeviceMonoCfg(uint32_t* out) { VNT_STORAGE_FORWARD(GetDeviceMonoCfg(out)); }
int CQSDevice::DevSetDeviceMonoCfg(uint32_t value) { VNT_STORAGE_FORWARD(SetDeviceMonoCfg(value)); }
int CQSDevice::DevGetSensorType(SensorTypeE* out) { VNT_STORAGE_FORWARD(GetSensorType(out)); }
int CQSDevice::DevSetSensorType(SensorTypeE type) { VNT_STORAGE_FORWARD(SetSensorType(type)); }

#undef VNT_STORAGE_FORWARD

// ---------------------------------------------------------------------------------------
// Identity and defaults of the base

int CQSDevice::GetSerialNumber(char out[32]) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  std::memcpy(out, m_serialNumber, 32);
  return CAMERA_STATUS_SUCCESS;
}

int CQSDevice::GetDriverName(char* out) {
  if (out) std::memcpy(out, m_driverName, ::strnlen(m_driverName, sizeof m_driverName) + 1);
  return CAMERA_STATUS_SUCCESS;
}

int CQSDevice::GetDriverVersion(char* out) {
  if (out)
    std::memcpy(out, m_driverVersion, ::strnlen(m_driverVersion, sizeof m_driverVersion) + 1);
  return CAMERA_STATUS_SUCCESS;
}

bool CQSDevice::IsSameDevice(const char* serial) {
  return serial && field_text(m_serialNumber, 32) == std::string_view(serial);
}

uint8_t CQSDevice::GetLinkState() {
  tDevLinkInfo link{};
  if (GetLinkInfo(&link) != CAMERA_STATUS_SUCCESS) return 0;
  return link.state;
}

const char* CQSDevice::GetSymbolicName() { return m_symbolicName; }

bool CQSDevice::IsSameSymbolicName(const char* name) {
  return name && std::strcmp(name, m_symbolicName) == 0;
}

bool CQSDevice::IsSameDeviceObject(const CQSDevice* other) {
  return other && std::strcmp(other->m_symbolicName, m_symbolicName) == 0;
}

int CQSDevice::GetDeviceProperty(CameraProperty* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  *out = m_property;
  return CAMERA_STATUS_SUCCESS;
}

int CQSDevice::GetNetConfig(tNetConfig*) { return CAMERA_STATUS_NOT_SUPPORTED; }
int CQSDevice::SetNetConfig(tNetConfig*) { return CAMERA_STATUS_NOT_SUPPORTED; }
int CQSDevice::SetPacketDelay(int) { return CAMERA_STATUS_NOT_SUPPORTED; }
int CQSDevice::PulseGuide(int, int) { return CAMERA_STATUS_NOT_SUPPORTED; }
int CQSDevice::SetCooler(int) { return CAMERA_STATUS_NOT_SUPPORTED; }
int CQSDevice::SetTargetTemperature(float) { return CAMERA_STATUS_NOT_SUPPORTED; }
int CQSDevice::GetTemperature(float*) { return CAMERA_STATUS_NOT_SUPPORTED; }
int CQSDevice::GetCoolerPower(int*) { return CAMERA_STATUS_NOT_SUPPORTED; }

}  // namespace vnt
