#pragma once
// The camera's stored records: identity texts, device ID, sensor type, the 712-byte
// parameter block and the user-data area, kept in an EEPROM (USB2-generation cameras) or in
// the serial flash behind the FPGA (USB3 and GigE cameras). The classes own the byte layouts,
// markers and checksums; they reach the hardware only through the device's EEPROM and flash
// operations. Flash records work on RAM images of their two pages; setters change RAM and
// mark a page dirty, and dirty pages reach the flash only through WriteAll.

#include <cstdint>
#include <memory>

#include "libVNTCameraSDK/src/Vnt_Types.h"

namespace vnt {

class CQSDevice;

class CStorageData {
 public:
  explicit CStorageData(CQSDevice* device) : m_device(device) {}
  virtual ~CStorageData() = default;
  CStorageData(const CStorageData&) = delete;
  CStorageData& operator=(const CStorageData&) = delete;

  // Picks the record class by the device's firmware version: 0x1201 EEPROM (layout by its
  // marker word), 0x1301 USB3 flash, 0x2001 GigE flash (4 MB only for the hardware version
  // "v3.0"). Null when the version is unknown or the records cannot be read.
  static std::unique_ptr<CStorageData> MakeInstance(CQSDevice* device,
                                                    const char* hardware_version);

  virtual int InitLayout() = 0;
  virtual int WriteSN(const char* text, int kind) = 0;  // kind 0, 1 or 2
  virtual int ReadSN(char out[32], int kind) = 0;
  virtual int GetFriendlyName(char* out) = 0;
  virtual int SetFriendlyName(const char* text) = 0;
  virtual int GetProductName(char* out) = 0;
  virtual int SetProductName(const char* text) = 0;
  virtual int GetProductSeries(char* out) = 0;
  virtual int SetProductSeries(const char* text) = 0;
  virtual int GetDeviceID(uint32_t* out) = 0;
  virtual int SetDeviceID(uint32_t id) = 0;
  virtual int GetDevicePortType(char* out) = 0;
  virtual int SetDevicePortType(const char* text) = 0;
  virtual int GetDeviceMonoCfg(uint32_t* out) = 0;
  virtual int SetDeviceMonoCfg(uint32_t value) = 0;
  virtual int GetSensorType(SensorTypeE* out) = 0;
  virtual int SetSensorType(SensorTypeE type) = 0;
  virtual int ReadParameterBlock(CameraProperty* out) = 0;
  virtual int WriteParameterBlock(const CameraProperty* block) = 0;
  virtual uint32_t GetUserDataSize() = 0;
  virtual int SaveUserData(uint32_t offset, const void* data, uint32_t length) = 0;
  virtual int LoadUserData(uint32_t offset, void* out, uint32_t length) = 0;
  virtual int ReadAll() = 0;
  virtual int WriteAll() = 0;

 protected:
  // A user-data range must be non-empty and lie inside the area.
  bool user_range_ok(uint32_t offset, const void* data, uint32_t length) {
    const uint32_t size = GetUserDataSize();
    return data && length != 0 && length <= size && offset <= size - length;
  }
  CQSDevice* m_device;
};

// Byte positions of one EEPROM layout, from the base address.
struct Eeprom_Layout {
  uint32_t sn[3];
  uint32_t friendly_name, product_series, product_name, port_type;
  uint32_t mono_cfg, device_id;
  int32_t sensor_type;  // -1: not stored, taken from the device ID
  uint32_t parameter_block;
  uint32_t user_data;
};

class CEEPromData : public CStorageData {
 public:
  static constexpr uint32_t kBase = 0x3800;
  static constexpr uint32_t kUserDataSize = 0x4000;
  static constexpr uint32_t kLayout1Marker = 0xEEAA0001;

  int WriteSN(const char* text, int kind) override;
  int ReadSN(char out[32], int kind) override;
  int GetFriendlyName(char* out) override;
  int SetFriendlyName(const char* text) override;
  int GetProductName(char* out) override;
  int SetProductName(const char* text) override;
  int GetProductSeries(char* out) override;
  int SetProductSeries(const char* text) override;
  int GetDeviceID(uint32_t* out) override;
  int SetDeviceID(uint32_t id) override;
  int GetDevicePortType(char* out) override;
  int SetDevicePortType(const char* text) override;
  int GetDeviceMonoCfg(uint32_t* out) override;
  int SetDeviceMonoCfg(uint32_t value) override;
  int GetSensorType(SensorTypeE* out) override;
  int SetSensorType(SensorTypeE type) override;
  int ReadParameterBlock(CameraProperty* out) override;
  int WriteParameterBlock(const CameraProperty* block) override;
  uint32_t GetUserDataSize() override { return kUserDataSize; }
  int SaveUserData(uint32_t offset, const void* data, uint32_t length) override;
  int LoadUserData(uint32_t offset, void* out, uint32_t length) override;
  int ReadAll() override { return 0; }
  int WriteAll() override { return 0; }

 protected:
  CEEPromData(CQSDevice* device, const Eeprom_Layout& layout)
      : CStorageData(device), m_layout(layout) {}

 private:
  int read_text(uint32_t at, char* out);
  int write_text(uint32_t at, const char* text);
  int read_u32(uint32_t at, uint32_t* out);
  int write_u32(uint32_t at, uint32_t value);

  Eeprom_Layout m_layout;
  CameraProperty m_parameters{};
  bool m_parametersValid = false;
};

class CEEPromData0 : public CEEPromData {
 public:
  explicit CEEPromData0(CQSDevice* device);
  int InitLayout() override { return 0; }
};

class CEEPromData1 : public CEEPromData {
 public:
  explicit CEEPromData1(CQSDevice* device);
  // Writes the layout marker and the layout version 1.
  int InitLayout() override;
};

// The serial flash of each camera class with flash records. Firmware upgrades place no
// element past its end.
enum class Flash_Class { usb3, gige, gige_4m };
struct Flash_Class_Size {
  Flash_Class kind;
  uint32_t bytes;
};
inline constexpr Flash_Class_Size kFlashSizes[] = {
    {Flash_Class::usb3, 0x200000},     // 2 MiB
    {Flash_Class::gige, 0x100000},     // 1 MiB
    {Flash_Class::gige_4m, 0x400000},  // 4 MiB
};
constexpr uint32_t flash_size(Flash_Class kind) {
  for (const Flash_Class_Size& entry : kFlashSizes)
    if (entry.kind == kind) return entry.bytes;
  return 0;
}

// Flash addresses of one camera class.
struct Flash_Layout {
  uint32_t parameter_page;
  uint32_t header_page;
  uint32_t user_data;
  uint32_t user_data_size;
  bool gige;
};

class CFlashData : public CStorageData {
 public:
  static constexpr uint32_t kPageMarker = 0x55AA0002;
  static constexpr uint32_t kHeaderMarker = 0x55AA0001;
  static constexpr size_t kPageSize = 872, kPageArea = 1024;
  static constexpr size_t kHeaderSize = 108, kHeaderArea = 256;
  // The flash erases in units of this size; user data is rewritten unit by unit.
  static constexpr uint32_t kEraseUnit = 4096;

  explicit CFlashData(CQSDevice* device);

  int InitLayout() override { return 0; }
  int WriteSN(const char* text, int kind) override;
  int ReadSN(char out[32], int kind) override;
  int GetFriendlyName(char* out) override;
  int SetFriendlyName(const char* text) override;
  int GetProductName(char* out) override;
  int SetProductName(const char* text) override;
  int GetProductSeries(char* out) override;
  int SetProductSeries(const char* text) override;
  int GetDeviceID(uint32_t* out) override;
  int SetDeviceID(uint32_t id) override;
  int GetDevicePortType(char* out) override;
  int SetDevicePortType(const char* text) override;
  int GetDeviceMonoCfg(uint32_t* out) override;
  int SetDeviceMonoCfg(uint32_t value) override;
  int GetSensorType(SensorTypeE* out) override;
  int SetSensorType(SensorTypeE type) override;
  int ReadParameterBlock(CameraProperty* out) override;
  int WriteParameterBlock(const CameraProperty* block) override;
  uint32_t GetUserDataSize() override { return m_layout.user_data_size; }
  int SaveUserData(uint32_t offset, const void* data, uint32_t length) override;
  int LoadUserData(uint32_t offset, void* out, uint32_t length) override;
  int ReadAll() override;
  int WriteAll() override;

  virtual int ReadParamPage(uint32_t address, void* out);
  virtual int WriteParamPage(uint32_t address);
  virtual int ReadHeaderPage(uint32_t address, void* out);
  virtual int WriteHeaderPage(uint32_t address);

  // Both pages carry their markers in RAM.
  bool has_markers() const;
  bool page_dirty() const { return m_pageDirty; }
  bool header_dirty() const { return m_headerDirty; }

 protected:
  CFlashData(CQSDevice* device, const Flash_Layout& layout);

 private:
  int read_page(uint32_t address, size_t area, size_t size, uint32_t marker, void* out);
  int write_page(uint32_t address, uint8_t* image, size_t area, size_t size, uint32_t marker);
  int read_flash(uint32_t address, uint8_t* out, uint32_t length);
  int write_flash(uint32_t address, const uint8_t* data, uint32_t length);

  Flash_Layout m_layout;
  bool m_pageDirty = false;
  bool m_headerDirty = false;
  uint8_t m_page[kPageSize];
  uint8_t m_header[kHeaderSize];
};

class CGigeFlashData : public CFlashData {
 public:
  explicit CGigeFlashData(CQSDevice* device);

 protected:
  using CFlashData::CFlashData;
};

class CGigeFlash4MData : public CGigeFlashData {
 public:
  explicit CGigeFlash4MData(CQSDevice* device);
};

}  // namespace vnt
