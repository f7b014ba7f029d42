/*
 * Stores a camera's serial numbers, names, IDs, parameter block and user data in its EEPROM or
 * flash. MakeInstance picks the storage class from the firmware version and what the device
 * already holds. EEPROM records go to the device on each call, apart from a cached parameter
 * block. Flash records live in two memory images, a parameter page and a header page, which
 * ReadAll loads and WriteAll writes back when they are marked dirty. Parameter page setters only
 * mark the page, while header setters call WriteAll at once, which also writes a pending parameter
 * page. User data bypasses the images.
 */
#include "libVNTCameraSDK/src/EEPromData.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "libVNTCameraSDK/src/QSDevice.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

constexpr uint32_t kChunk = 512;  // largest single flash or EEPROM transfer

// Built byte by byte, so the address needs no alignment: 78 56 34 12 in hex gives 0x12345678. The
// casts come before the shifts so that a top byte of 0x80 or more doesn't shift into the sign bit
// of an int.
uint32_t get_le32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void put_le32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Only the low 8 bits of the sum are kept, so 0x1C5 becomes 0xC5.
uint8_t byte_sum(const uint8_t* data, size_t size) {
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  return static_cast<uint8_t>(sum);
}

// A caller's text field: at most 32 bytes, ending at its NUL; the rest zero.
void text_field(uint8_t* out, const char* text) {
  std::memset(out, 0, 32);
  // Reads no further than the text's NUL or 32 bytes. A text of 32 or more characters fills the
  // field and leaves no NUL in it.
  std::memcpy(out, text, ::strnlen(text, 32));
}

// Offsets are relative to kBase. The -1 says that this layout has no sensor type field; the sensor
// type methods test for a negative offset.
const Eeprom_Layout kLayout0 = {
    {0, 32, 64}, 96, 128, 160, 988, 984, 1020, -1, 192, 1024,
};
// The fields start at 8 because the first 8 bytes hold the marker and version that InitLayout
// writes.
const Eeprom_Layout kLayout1 = {
    {8, 40, 72}, 104, 136, 168, 200, 232, 236, 240, 248, 1024,
};

// Addresses in the camera's flash, one set per camera kind. The closing flag marks GigE cameras,
// which changes how ReadSN returns serial numbers and which message ReadAll logs.
const Flash_Layout kUsb3Flash = {0x10000, 0x11000, 0x15000, 0xB000, false};
const Flash_Layout kGigeFlash = {0x58000, 0x59000, 0x5A000, 4096, true};
const Flash_Layout kGigeFlash4M = {0x102000, 0x103000, 0x104000, 0x80000, true};

// Positions in the flash parameter page and header page.
namespace page {
// Text fields take 32 bytes each, so sn0 at 8 is followed by the series at 40, the name at 72 and
// the port type at 104. These offsets are the stored format: moving one makes pages already in
// cameras unreadable.
constexpr size_t marker = 0, zero = 4, sn0 = 8, product_series = 40, product_name = 72,
                 port_type = 104, mono_cfg = 136, device_id = 140, sensor_type = 144,
                 parameter_block = 152, checksum = 864;
}
namespace header {
// Three 32-byte texts follow the marker and the zero word, which puts the checksum at 8 + 3 * 32 =
// 104.
constexpr size_t marker = 0, zero = 4, sn1 = 8, sn2 = 40, friendly_name = 72, checksum = 104;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Factory

std::unique_ptr<CStorageData> CStorageData::MakeInstance(CQSDevice* device,
                                                         const char* hardware_version) {
  // A device that can't report its firmware version gets no storage object, as does one with an
  // unlisted version, so callers must handle a null result.
  uint16_t firmware = 0;
  if (!device || device->GetFirmwareVersion(&firmware) != CAMERA_STATUS_SUCCESS) return nullptr;

  std::unique_ptr<CFlashData> flash;
  switch (firmware) {
    case 0x1201: {
      uint8_t marker[4];
      if (device->EepromRead(CEEPromData::kBase, marker, 4) != CAMERA_STATUS_SUCCESS)
        return nullptr;
      // Only layout 1 carries a marker. Any other content, a blank memory included, is taken as
      // layout 0.
      if (get_le32(marker) == CEEPromData::kLayout1Marker)
        return std::make_unique<CEEPromData1>(device);
      return std::make_unique<CEEPromData0>(device);
    }
    case 0x1301:
      flash = std::make_unique<CFlashData>(device);
      break;
    case 0x2001: {
      // Null counts as an empty text, which differs from "v3.0" and so selects the standard GigE
      // flash layout.
      const char* text = hardware_version ? hardware_version : "";
      VNT_LOG("read hardware version %s", text);
      if (std::strcmp(text, "v3.0") == 0)
        flash = std::make_unique<CGigeFlash4MData>(device);
      else
        flash = std::make_unique<CGigeFlashData>(device);
      break;
    }
    default:
      return nullptr;
  }

  // Without both markers the pages are unusable; the header was replaced by a default one
  // when it alone was damaged.
  flash->ReadAll();
  // ReadAll's status can be ignored here: it clears both images first, so a parameter page that
  // can't be read leaves them without markers and the test fails.
  if (!flash->has_markers()) return nullptr;
  return flash;
}

// ---------------------------------------------------------------------------------------
// EEPROM records

CEEPromData0::CEEPromData0(CQSDevice* device) : CEEPromData(device, kLayout0) {}
CEEPromData1::CEEPromData1(CQSDevice* device) : CEEPromData(device, kLayout1) {}

// Writes the marker by which MakeInstance recognises layout 1, then the version, 1. Both writes
// are attempted even if the first fails.
int CEEPromData1::InitLayout() {
  uint8_t marker[4], version[4];
  put_le32(marker, kLayout1Marker);
  put_le32(version, 1);
  const int a = m_device->EepromWrite(kBase + 0, marker, 4);
  const int b = m_device->EepromWrite(kBase + 4, version, 4);
  return a | b;
}

int CEEPromData::read_text(uint32_t at, char* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  std::memset(out, 0, 32);
  // Reads 31 bytes into a zeroed 32-byte buffer, so the last byte stays 0 and the text is
  // terminated even when the stored field is full. The caller's buffer must hold 32 bytes.
  return m_device->EepromRead(kBase + at, out, 31);
}

int CEEPromData::write_text(uint32_t at, const char* text) {
  if (!text) return CAMERA_STATUS_PARAMETER_INVALID;
  // The text with its NUL, cut at the field's 32 bytes.
  uint8_t field[32];
  text_field(field, text);
  // "abc" writes 4 bytes and leaves the rest of the stored field as it was. A text of 32 or more
  // characters writes 32 bytes without a NUL, of which read_text returns the first 31.
  const size_t n = std::min<size_t>(::strnlen(text, 32) + 1, 32);
  return m_device->EepromWrite(kBase + at, field, static_cast<int>(n));
}

int CEEPromData::read_u32(uint32_t at, uint32_t* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  uint8_t raw[4];
  const int status = m_device->EepromRead(kBase + at, raw, 4);
  // The output is set only after a successful read, so a failure leaves the caller's value alone.
  if (status == CAMERA_STATUS_SUCCESS) *out = get_le32(raw);
  return status;
}

int CEEPromData::write_u32(uint32_t at, uint32_t value) {
  uint8_t raw[4];
  put_le32(raw, value);
  return m_device->EepromWrite(kBase + at, raw, 4);
}

// Unlike write_text, this writes all 32 bytes, so nothing of a longer, older serial number remains
// behind the new one.
int CEEPromData::WriteSN(const char* text, int kind) {
  if (kind < 0 || kind > 2 || !text) return CAMERA_STATUS_PARAMETER_INVALID;
  uint8_t field[32];
  text_field(field, text);
  return m_device->EepromWrite(kBase + m_layout.sn[kind], field, 32);
}

int CEEPromData::ReadSN(char out[32], int kind) {
  if (kind < 0 || kind > 2 || !out) return CAMERA_STATUS_PARAMETER_INVALID;
  // Returns the raw field. A serial number that fills all 32 bytes comes back without a NUL, so
  // the caller must bound its length.
  return m_device->EepromRead(kBase + m_layout.sn[kind], out, 32);
}

int CEEPromData::GetFriendlyName(char* out) { return read_text(m_layout.friendly_name, out); }
int CEEPromData::SetFriendlyName(const char* text) {
  return write_text(m_layout.friendly_name, text);
}
int CEEPromData::GetProductName(char* out) { return read_text(m_layout.product_name, out); }
int CEEPromData::SetProductName(const char* text) {
  return write_text(m_layout.product_name, text);
}
int CEEPromData::GetProductSeries(char* out) { return read_text(m_layout.product_series, out); }
int CEEPromData::SetProductSeries(const char* text) {
  return write_text(m_layout.product_series, text);
}
int CEEPromData::GetDeviceID(uint32_t* out) { return read_u32(m_layout.device_id, out); }
int CEEPromData::SetDeviceID(uint32_t id) { return write_u32(m_layout.device_id, id); }
int CEEPromData::GetDevicePortType(char* out) { return read_text(m_layout.port_type, out); }
int CEEPromData::SetDevicePortType(const char* text) {
  return write_text(m_layout.port_type, text);
}
int CEEPromData::GetDeviceMonoCfg(uint32_t* out) { return read_u32(m_layout.mono_cfg, out); }
int CEEPromData::SetDeviceMonoCfg(uint32_t value) { return write_u32(m_layout.mono_cfg, value); }

int CEEPromData::GetSensorType(SensorTypeE* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  uint32_t value = 0;
  if (m_layout.sensor_type < 0) {
    // Layout 0 keeps no sensor type: it is the low half of the device ID.
    if (read_u32(m_layout.device_id, &value) != CAMERA_STATUS_SUCCESS) return CAMERA_STATUS_FAILED;
    *out = static_cast<SensorTypeE>(value & 0xFFFF);
    return CAMERA_STATUS_SUCCESS;
  }
  const int status = read_u32(static_cast<uint32_t>(m_layout.sensor_type), &value);
  if (status == CAMERA_STATUS_SUCCESS) *out = static_cast<SensorTypeE>(value);
  return status;
}

int CEEPromData::SetSensorType(SensorTypeE type) {
  // Writing the type would mean changing the device ID, so layout 0 refuses it.
  if (m_layout.sensor_type < 0) return CAMERA_STATUS_NOT_SUPPORTED;
  return write_u32(static_cast<uint32_t>(m_layout.sensor_type), static_cast<uint32_t>(type));
}

int CEEPromData::ReadParameterBlock(CameraProperty* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  // The first successful read fills the cache and later calls don't touch the device. A failed
  // read leaves the cache invalid, so the next call tries again.
  if (!m_parametersValid) {
    const int status = m_device->EepromRead(kBase + m_layout.parameter_block, m_parameters.bytes,
                                            CameraProperty::kSize);
    if (status != CAMERA_STATUS_SUCCESS) return status;
    m_parametersValid = true;
  }
  *out = m_parameters;
  return CAMERA_STATUS_SUCCESS;
}

int CEEPromData::WriteParameterBlock(const CameraProperty* block) {
  if (!block) return CAMERA_STATUS_PARAMETER_INVALID;
  const int status =
      m_device->EepromWrite(kBase + m_layout.parameter_block, block->bytes, CameraProperty::kSize);
  // The cache takes the new block only once the device has accepted it, so ReadParameterBlock
  // doesn't return a block whose write was reported as failed.
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_parameters = *block;
  m_parametersValid = true;
  return CAMERA_STATUS_SUCCESS;
}

int CEEPromData::SaveUserData(uint32_t offset, const void* data, uint32_t length) {
  if (!user_range_ok(offset, data, length)) return CAMERA_STATUS_PARAMETER_INVALID;
  const auto* bytes = static_cast<const uint8_t*>(data);
  const uint32_t base = kBase + m_layout.user_data + offset;
  // Splits the range into transfers of at most kChunk bytes: 1300 bytes go as 512, 512 and 276. A
  // failure ends the loop, and chunks already written stay written.
  for (uint32_t done = 0; done < length;) {
    const uint32_t n = std::min(kChunk, length - done);
    const int status = m_device->EepromWrite(base + done, bytes + done, static_cast<int>(n));
    if (status != CAMERA_STATUS_SUCCESS) return status;
    done += n;
  }
  return CAMERA_STATUS_SUCCESS;
}

int CEEPromData::LoadUserData(uint32_t offset, void* out, uint32_t length) {
  if (!user_range_ok(offset, out, length)) return CAMERA_STATUS_PARAMETER_INVALID;
  auto* bytes = static_cast<uint8_t*>(out);
  const uint32_t base = kBase + m_layout.user_data + offset;
  // Uses the same chunks as SaveUserData. On a failure the start of the caller's buffer may
  // already be filled.
  for (uint32_t done = 0; done < length;) {
    const uint32_t n = std::min(kChunk, length - done);
    const int status = m_device->EepromRead(base + done, bytes + done, static_cast<int>(n));
    if (status != CAMERA_STATUS_SUCCESS) return status;
    done += n;
  }
  return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Flash records

CFlashData::CFlashData(CQSDevice* device) : CFlashData(device, kUsb3Flash) {}

CFlashData::CFlashData(CQSDevice* device, const Flash_Layout& layout)
    : CStorageData(device), m_layout(layout) {
  // Zeroed images carry no markers, so has_markers is false until ReadAll has loaded them.
  std::memset(m_page, 0, sizeof m_page);
  std::memset(m_header, 0, sizeof m_header);
}

CGigeFlashData::CGigeFlashData(CQSDevice* device) : CFlashData(device, kGigeFlash) {}
CGigeFlash4MData::CGigeFlash4MData(CQSDevice* device) : CGigeFlashData(device, kGigeFlash4M) {}

// Looks at the images in memory, not at the flash, so it is meaningful only after ReadAll.
bool CFlashData::has_markers() const {
  return get_le32(m_page + page::marker) == kPageMarker &&
         get_le32(m_header + header::marker) == kHeaderMarker;
}

// The cast to 16 bits loses nothing, because each piece is at most kChunk bytes. A failure returns
// at once, with earlier pieces already in the buffer.
int CFlashData::read_flash(uint32_t address, uint8_t* out, uint32_t length) {
  for (uint32_t done = 0; done < length;) {
    const uint32_t n = std::min(kChunk, length - done);
    const int status = m_device->FlashRead(address + done, static_cast<uint16_t>(n), out + done);
    if (status != CAMERA_STATUS_SUCCESS) return status;
    done += n;
  }
  return CAMERA_STATUS_SUCCESS;
}

// Only writes; the callers have the target units erased first with FlashCommand.
int CFlashData::write_flash(uint32_t address, const uint8_t* data, uint32_t length) {
  for (uint32_t done = 0; done < length;) {
    const uint32_t n = std::min(kChunk, length - done);
    const int status = m_device->FlashWrite(address + done, static_cast<uint16_t>(n), data + done);
    if (status != CAMERA_STATUS_SUCCESS) return status;
    done += n;
  }
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::read_page(uint32_t address, size_t area, size_t size, uint32_t marker, void* out) {
  // The buffer has the parameter page's area size, so the area asked for must not exceed
  // kPageArea.
  uint8_t buffer[kPageArea];
  const int status = read_flash(address, buffer, static_cast<uint32_t>(area));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // A good page starts with its marker and its bytes, checksum included, add up to 0xFF modulo
  // 256. The caller's buffer is filled only after both tests pass, and with size bytes rather than
  // the whole area.
  if (get_le32(buffer) != marker || byte_sum(buffer, size) != 0xFF) return CAMERA_STATUS_FAILED;
  std::memcpy(out, buffer, size);
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::write_page(uint32_t address, uint8_t* image, size_t area, size_t size,
                           uint32_t marker) {
  // The image itself is completed here, not a copy, so that WriteAll can later compare it with
  // what it reads back. Marker and zero word must be set before the checksum, which covers them.
  put_le32(image, marker);
  put_le32(image + 4, 0);
  // The two page kinds are told apart by their size alone, which is why kPageSize and kHeaderSize
  // must differ.
  const size_t checksum_at = size == kPageSize ? page::checksum : header::checksum;
  // The checksum byte is cleared so that an old value doesn't enter the sum. If the other bytes
  // add up to 0x3A, it becomes 0xC5 and the total is the 0xFF that read_page expects.
  image[checksum_at] = 0;
  image[checksum_at] = static_cast<uint8_t>(~byte_sum(image, size));

  // The area behind the image is written as zeros.
  uint8_t buffer[kPageArea] = {};
  uint8_t back[kPageArea];
  std::memcpy(buffer, image, size);
  int status = CAMERA_STATUS_FAILED;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The erase is repeated on every attempt, because flash must be erased before it can be
    // programmed anew.
    status = m_device->FlashCommand(address, 0);
    if (status != CAMERA_STATUS_SUCCESS) continue;
    status = write_flash(address, buffer, static_cast<uint32_t>(area));
    if (status != CAMERA_STATUS_SUCCESS) continue;
    status = read_flash(address, back, static_cast<uint32_t>(area));
    if (status != CAMERA_STATUS_SUCCESS) continue;
    // Compares the whole area, the zero padding included.
    if (std::memcmp(back, buffer, area) == 0) return CAMERA_STATUS_SUCCESS;
  }
  return status;
}

int CFlashData::ReadParamPage(uint32_t address, void* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  return read_page(address, kPageArea, kPageSize, kPageMarker, out);
}

int CFlashData::ReadHeaderPage(uint32_t address, void* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  return read_page(address, kHeaderArea, kHeaderSize, kHeaderMarker, out);
}

int CFlashData::WriteParamPage(uint32_t address) {
  return write_page(address, m_page, kPageArea, kPageSize, kPageMarker);
}

int CFlashData::WriteHeaderPage(uint32_t address) {
  return write_page(address, m_header, kHeaderArea, kHeaderSize, kHeaderMarker);
}

int CFlashData::ReadAll() {
  // Cleared first so that a failed read can't leave data from an earlier one in the images.
  std::memset(m_page, 0, sizeof m_page);
  std::memset(m_header, 0, sizeof m_header);
  const int status = ReadParamPage(m_layout.parameter_page, m_page);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // A header that can't be read is treated like a damaged one, and ReadAll still succeeds; only
  // the parameter page decides the result. Its product name must therefore be loaded before the
  // header is handled.
  if (ReadHeaderPage(m_layout.header_page, m_header) != CAMERA_STATUS_SUCCESS ||
      get_le32(m_header) != kHeaderMarker) {
    if (m_layout.gige)
      VNT_LOG("gige flash param error, use default param");
    else
      VNT_LOG("flash param error, use default param");
    // A default header named after the product; it stays clean, so it reaches the flash
    // only when something else marks it dirty.
    std::memset(m_header, 0, sizeof m_header);
    put_le32(m_header + header::marker, kHeaderMarker);
    std::memcpy(m_header + header::friendly_name, m_page + page::product_name, 32);
  }
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::WriteAll() {
  // Each page is written, read back and compared up to three times; a page that never
  // compares equal stays dirty and the failure is reported.
  if (m_pageDirty) {
    uint8_t back[kPageSize];
    int status = CAMERA_STATUS_FAILED;
    bool verified = false;
    // WriteParamPage has three attempts of its own, so a page that never verifies can be erased up
    // to nine times before this gives up.
    for (int attempt = 0; attempt < 3 && !verified; ++attempt) {
      status = WriteParamPage(m_layout.parameter_page);
      if (status != CAMERA_STATUS_SUCCESS) continue;
      status = ReadParamPage(m_layout.parameter_page, back);
      // ReadParamPage has already checked marker and checksum; the byte comparison also catches
      // changes that leave the sum the same, such as two swapped bytes.
      verified = status == CAMERA_STATUS_SUCCESS && std::memcmp(back, m_page, kPageSize) == 0;
    }
    // The last read may have succeeded and only the comparison failed, so a success status is
    // turned into a failure. Returning here leaves the header unwritten too.
    if (!verified) return status != CAMERA_STATUS_SUCCESS ? status : CAMERA_STATUS_FAILED;
    // Cleared only after the page has verified, so a later WriteAll tries a failed page again.
    m_pageDirty = false;
  }
  if (m_headerDirty) {
    uint8_t back[kHeaderSize];
    int status = CAMERA_STATUS_FAILED;
    bool verified = false;
    for (int attempt = 0; attempt < 3 && !verified; ++attempt) {
      status = WriteHeaderPage(m_layout.header_page);
      if (status != CAMERA_STATUS_SUCCESS) continue;
      status = ReadHeaderPage(m_layout.header_page, back);
      verified = status == CAMERA_STATUS_SUCCESS && std::memcmp(back, m_header, kHeaderSize) == 0;
    }
    if (!verified) return status != CAMERA_STATUS_SUCCESS ? status : CAMERA_STATUS_FAILED;
    m_headerDirty = false;
  }
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::WriteSN(const char* text, int kind) {
  if (!text) return CAMERA_STATUS_PARAMETER_INVALID;
  switch (kind) {
    case 0:
      // Kind 0 lives in the parameter page and reaches the flash with the next WriteAll, for
      // example the one a later SetFriendlyName triggers. Kinds 1 and 2 live in the header and are
      // written before this returns.
      text_field(m_page + page::sn0, text);
      m_pageDirty = true;
      return CAMERA_STATUS_SUCCESS;
    case 1:
    case 2:
      text_field(m_header + (kind == 1 ? header::sn1 : header::sn2), text);
      m_headerDirty = true;
      return WriteAll();
    default:
      return CAMERA_STATUS_PARAMETER_INVALID;
  }
}

int CFlashData::ReadSN(char out[32], int kind) {
  if (kind < 0 || kind > 2 || !out) return CAMERA_STATUS_PARAMETER_INVALID;
  const uint8_t* field = kind == 0   ? m_page + page::sn0
                         : kind == 1 ? m_header + header::sn1
                                     : m_header + header::sn2;
  // Other cameras return the stored 32 bytes as they are, without a NUL when the field is full.
  if (!m_layout.gige) {
    std::memcpy(out, field, 32);
    return CAMERA_STATUS_SUCCESS;
  }
  // GigE cameras keep a shorter serial number of kind 0.
  const size_t limit = kind == 0 ? 15 : 31;
  copy_text(out, 32, field_text(reinterpret_cast<const char*>(field), 32), limit);
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::GetFriendlyName(char* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  // Copies the whole field from the image, so the caller needs 32 bytes and, unlike with the
  // EEPROM's read_text, a full field has no NUL. The other text getters of the flash classes do
  // the same.
  std::memcpy(out, m_header + header::friendly_name, 32);
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::SetFriendlyName(const char* text) {
  if (!text) return CAMERA_STATUS_PARAMETER_INVALID;
  text_field(m_header + header::friendly_name, text);
  m_headerDirty = true;
  // The result covers both pages: a pending parameter page that fails to write makes this fail as
  // well, and the name then stays in the image, still marked dirty.
  return WriteAll();
}

int CFlashData::GetProductName(char* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  std::memcpy(out, m_page + page::product_name, 32);
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::SetProductName(const char* text) {
  if (!text) return CAMERA_STATUS_PARAMETER_INVALID;
  text_field(m_page + page::product_name, text);
  // Success means only that the image was changed; the flash keeps the old name until WriteAll
  // runs.
  m_pageDirty = true;
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::GetProductSeries(char* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  std::memcpy(out, m_page + page::product_series, 32);
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::SetProductSeries(const char* text) {
  if (!text) return CAMERA_STATUS_PARAMETER_INVALID;
  text_field(m_page + page::product_series, text);
  m_pageDirty = true;
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::GetDeviceID(uint32_t* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  *out = get_le32(m_page + page::device_id);
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::SetDeviceID(uint32_t id) {
  put_le32(m_page + page::device_id, id);
  m_pageDirty = true;
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::GetDevicePortType(char* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  std::memcpy(out, m_page + page::port_type, 32);
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::SetDevicePortType(const char* text) {
  if (!text) return CAMERA_STATUS_PARAMETER_INVALID;
  const size_t length = ::strnlen(text, 32);
  std::memcpy(m_page + page::port_type, text, length);
  // Only the text and its NUL are replaced, and bytes behind them keep their old values. A text of
  // 32 or more characters fills the field and gets no NUL, which would land in mono_cfg.
  if (length < 32) m_page[page::port_type + length] = 0;
  m_pageDirty = true;
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::GetDeviceMonoCfg(uint32_t* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  *out = get_le32(m_page + page::mono_cfg);
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::SetDeviceMonoCfg(uint32_t value) {
  put_le32(m_page + page::mono_cfg, value);
  m_pageDirty = true;
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::GetSensorType(SensorTypeE* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  *out = static_cast<SensorTypeE>(get_le32(m_page + page::sensor_type));
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::SetSensorType(SensorTypeE type) {
  put_le32(m_page + page::sensor_type, static_cast<uint32_t>(type));
  m_pageDirty = true;
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::ReadParameterBlock(CameraProperty* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  // Served from the image, so it returns a block set by WriteParameterBlock even before that block
  // is in the flash.
  std::memcpy(out->bytes, m_page + page::parameter_block, CameraProperty::kSize);
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::WriteParameterBlock(const CameraProperty* block) {
  if (!block) return CAMERA_STATUS_PARAMETER_INVALID;
  std::memcpy(m_page + page::parameter_block, block->bytes, CameraProperty::kSize);
  m_pageDirty = true;
  return CAMERA_STATUS_SUCCESS;
}

int CFlashData::LoadUserData(uint32_t offset, void* out, uint32_t length) {
  if (!user_range_ok(offset, out, length)) return CAMERA_STATUS_PARAMETER_INVALID;
  // Reads the flash directly, since user data is not part of the page images.
  return read_flash(m_layout.user_data + offset, static_cast<uint8_t*>(out), length);
}

int CFlashData::SaveUserData(uint32_t offset, const void* data, uint32_t length) {
  if (!user_range_ok(offset, data, length)) return CAMERA_STATUS_PARAMETER_INVALID;
  // Read the erase units that hold the range, erase them, and write them back with the new
  // bytes in place, so that nothing outside the range changes.
  const uint32_t first = m_layout.user_data + offset;
  // Rounds down to the start of an erase unit, and the next line rounds the end up. If a unit were
  // 4096 bytes, 0x200 bytes at 0x15F00 would start at 0x15000, end at 0x16100 and take 2 units.
  const uint32_t start = first / kEraseUnit * kEraseUnit;
  const uint32_t units = (first + length - start + kEraseUnit - 1) / kEraseUnit;
  std::vector<uint8_t> buffer(static_cast<size_t>(units) * kEraseUnit);
  const auto total = static_cast<uint32_t>(buffer.size());
  // The read must be complete before the first erase, because from then on the neighbouring bytes
  // exist only in this buffer.
  int status = read_flash(start, buffer.data(), total);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  for (uint32_t i = 0; i < units; ++i) {
    status = m_device->FlashCommand(start + kEraseUnit * i, 0);
    if (status != CAMERA_STATUS_SUCCESS) return status;
  }
  // The new bytes go in at their distance from the first unit's start, 0xF00 in the example above.
  std::memcpy(buffer.data() + (first - start), data, length);
  return write_flash(start, buffer.data(), total);
}

}  // namespace vnt
