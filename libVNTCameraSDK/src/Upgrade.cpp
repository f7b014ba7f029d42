#include "libVNTCameraSDK/src/Upgrade.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <thread>

#include "libVNTCameraSDK/src/EEPromData.h"
#include "libVNTCameraSDK/src/LatticeBin.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

constexpr uint32_t kEraseStep = 4096;
constexpr int kReadFailed = -1;

uint32_t get_le32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}
void put_le32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void put_be32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

bool fits(uint32_t address, uint32_t length, uint32_t end) {
  return address <= end && length <= end - address;
}

// Where a USB3 element goes: type 1 below the parameter page at 0x10000, type 2 from 0x20000
// to the end of the flash.
struct Flash_Region {
  uint32_t address, end;
};
const Flash_Region* usb3_region(uint32_t type) {
  static constexpr Flash_Region kRegions[] = {{0, 0x10000},
                                              {0x20000, flash_size(Flash_Class::usb3)}};
  return type == 1 || type == 2 ? &kRegions[type - 1] : nullptr;
}

// USB2 firmware goes below the stored records.
constexpr uint32_t kEepromFirmwareEnd = CEEPromData::kBase;

Upgrade_Waits& real_waits() {
  static Upgrade_Waits waits;
  return waits;
}

}  // namespace

void Upgrade_Waits::wait_us(uint32_t microseconds) {
  std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

// ---------------------------------------------------------------------------------------
// Progress

void Upgrade_Progress_Counter::Report(int percent) {
  m_last = percent;
  if (m_progress) m_progress(percent, m_context);
}

void Upgrade_Progress_Counter::report_share(uint64_t done) {
  if (m_total == 0) return;
  // A header whose total is too small cannot carry the count past 99 before the end.
  const int percent = static_cast<int>(std::min<uint64_t>(done * 99 / m_total, 99));
  if (percent != m_last) Report(percent);
}

void Upgrade_Progress_Counter::AddBytes(uint32_t length) {
  m_done += length;
  VNT_LOG("write total byte size %u", static_cast<unsigned>(m_done));
  report_share(m_done);
}

void Upgrade_Progress_Counter::ElementPercent(uint32_t percent, uint32_t element_length) {
  report_share(uint64_t{percent} * element_length / 100 + m_done);
  if (percent >= 100) m_done += element_length;
}

// ---------------------------------------------------------------------------------------
// The upgrade file

CUpgrade::CUpgrade(CQSDevice* device, Upgrade_Waits* waits)
    : m_device(device), m_waits(waits ? waits : &real_waits()) {}

CUpgrade::~CUpgrade() = default;

int CUpgrade::OpenUpgradeFile(const char* path, UpgradeFileHeader* header) {
  m_file.reset();
  if (!path || !header) return -1;
  std::unique_ptr<std::FILE, File_Closer> file(std::fopen(path, "rb"));
  if (!file) return -1;
  struct stat info;
  if (::fstat(::fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  uint8_t raw[UpgradeFileHeader::kSize];
  if (std::fread(raw, 1, sizeof raw, file.get()) != sizeof raw) return -2;
  header->magic = get_le32(raw);
  header->productCode = get_le32(raw + 4);
  header->totalSize = get_le32(raw + 8);
  header->elementCount = get_le32(raw + 12);
  header->cameraCount = get_le32(raw + 16);
  if (header->magic != kUpgradeFileMagic) return -3;
  m_fileSize = static_cast<uint64_t>(info.st_size);
  m_file = std::move(file);
  return 0;
}

int CUpgrade::ReadSupportCameraList(const UpgradeFileHeader& header,
                                    std::vector<Tag_UpgradeCameraInfo>& list) {
  list.clear();
  if (!m_file) return -1;
  const uint64_t bytes = uint64_t{header.cameraCount} * Tag_UpgradeCameraInfo::kSize;
  if (UpgradeFileHeader::kSize + bytes > m_fileSize) return -1;
  if (std::fseek(m_file.get(), UpgradeFileHeader::kSize, SEEK_SET) != 0) return -1;
  list.reserve(header.cameraCount);
  for (uint32_t i = 0; i < header.cameraCount; ++i) {
    uint8_t raw[Tag_UpgradeCameraInfo::kSize];
    if (std::fread(raw, 1, sizeof raw, m_file.get()) != sizeof raw) {
      list.clear();
      return -1;
    }
    list.push_back({static_cast<int32_t>(get_le32(raw)), static_cast<int32_t>(get_le32(raw + 4))});
  }
  return 0;
}

int CUpgrade::ReadUpgradeFile(UpgradeElmentHeader* header, std::unique_ptr<uint8_t[]>* payload) {
  payload->reset();
  const long at = std::ftell(m_file.get());
  if (at < 0) return kReadFailed;
  const auto position = static_cast<uint64_t>(at);
  if (position >= m_fileSize) return 0;
  uint8_t raw[UpgradeElmentHeader::kSize];
  if (std::fread(raw, 1, sizeof raw, m_file.get()) != sizeof raw) {
    VNT_LOG("read element header failed.");
    return kReadFailed;
  }
  header->magic = get_le32(raw);
  header->unused = get_le32(raw + 4);
  header->length = get_le32(raw + 8);
  header->type = get_le32(raw + 12);
  for (int i = 0; i < 4; ++i) header->key[i] = get_le32(raw + 16 + 4 * i);
  if (header->magic != kUpgradeElementMagic) {
    VNT_LOG("element magic error.");
    return kReadFailed;
  }
  if (header->length == 0) return 0;
  // The length is believed only as far as the file reaches, and payload lengths travel as
  // int: anything longer is refused before a byte is allocated.
  const uint64_t left = m_fileSize - position - sizeof raw;
  if (header->length > left || header->length > static_cast<uint32_t>(INT_MAX)) {
    VNT_LOG("read upgrade element file failed.");
    return kReadFailed;
  }
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[header->length]);
  if (!data || std::fread(data.get(), 1, header->length, m_file.get()) != header->length) {
    VNT_LOG("read upgrade element file failed.");
    return kReadFailed;
  }
  for (uint32_t i = 0; i + 4 <= header->length; i += 4)
    put_le32(data.get() + i, get_le32(data.get() + i) ^ header->key[(i / 4) % 4]);
  *payload = std::move(data);
  return static_cast<int>(header->length);
}

bool CUpgrade::CheckSupportCamera(const UpgradeFileHeader& header) {
  tDevInfo info{};
  if (!m_device || m_device->GetDeviceInfo(&info, nullptr) != CAMERA_STATUS_SUCCESS ||
      info.productCode != header.productCode)
    return false;
  CStorageData* records = m_device->GetEEPromData();
  CameraProperty block{};
  SensorTypeE sensor = 0;
  if (!records || records->ReadParameterBlock(&block) != CAMERA_STATUS_SUCCESS ||
      records->GetSensorType(&sensor) != CAMERA_STATUS_SUCCESS)
    return false;
  std::vector<Tag_UpgradeCameraInfo> cameras;
  if (ReadSupportCameraList(header, cameras) != 0 || cameras.empty()) return false;
  const int32_t board = block.i32(prop::board_code);
  return std::any_of(cameras.begin(), cameras.end(), [&](const Tag_UpgradeCameraInfo& camera) {
    return camera.sensorType == sensor && camera.boardCode == board;
  });
}

uint32_t CUpgrade::element_limit(const UpgradeFileHeader& header) const {
  const uint64_t first = UpgradeFileHeader::kSize + uint64_t{header.cameraCount} * 8;
  // Every element takes at least its header; a header cut short still counts, so that it is
  // read and refused.
  const uint64_t room = m_fileSize > first ? (m_fileSize - first + UpgradeElmentHeader::kSize - 1) /
                                                 UpgradeElmentHeader::kSize
                                           : 0;
  return static_cast<uint32_t>(std::min<uint64_t>(header.elementCount, room));
}

int CUpgrade::read_elements(const UpgradeFileHeader& header, std::vector<Checked_Element>& out) {
  out.clear();
  const long first = static_cast<long>(UpgradeFileHeader::kSize + uint64_t{header.cameraCount} * 8);
  if (std::fseek(m_file.get(), first, SEEK_SET) != 0) return -54;
  const uint32_t count = element_limit(header);
  for (uint32_t i = 0; i < count; ++i) {
    UpgradeElmentHeader element;
    std::unique_ptr<uint8_t[]> payload;
    const int length = ReadUpgradeFile(&element, &payload);
    if (length < 0) return -54;
    if (length == 0) break;
    if (CheckElement(element.type, payload.get(), static_cast<uint32_t>(length)) != 0) {
      VNT_LOG("element %u of type %u refused, nothing written", static_cast<unsigned>(i),
              static_cast<unsigned>(element.type));
      return -55;
    }
    out.push_back({element.type, static_cast<uint32_t>(length), std::move(payload)});
  }
  return 0;
}

int CUpgrade::RunUpgrade(const char* path, Upgrade_Progress progress, void* context) {
  UpgradeFileHeader header{};
  switch (OpenUpgradeFile(path, &header)) {
    case 0:
      break;
    case -2:
      return CAMERA_STATUS_FILE_NOT_READ;
    case -3:
      return CAMERA_STATUS_NOT_SUPPORTED;
    default:
      return CAMERA_STATUS_FILE_OPEN_FAILED;
  }
  if (!CheckSupportCamera(header)) {
    m_file.reset();
    return CAMERA_STATUS_NOT_SUPPORTED;
  }
  Upgrade_Progress_Counter counter(progress, context, header.totalSize);
  counter.Report(0);
  std::vector<Checked_Element> elements;
  const int status = read_elements(header, elements);
  // What is written is what was checked: the file is not read again.
  m_file.reset();
  if (status != 0) return status;

  for (const Checked_Element& element : elements)
    if (WriteElement(element.type, element.payload.get(), element.length, counter) < 0)
      return -55;
  counter.Report(100);
  return CAMERA_STATUS_SUCCESS;
}

int CUpgrade::ProgramFlash(uint32_t address, uint32_t region_end, const uint8_t* payload,
                           uint32_t length, uint32_t block, int erase_failure,
                           Upgrade_Progress_Counter& progress) {
  if (!fits(address, length, region_end)) return CAMERA_STATUS_FAILED;
  const uint64_t end = uint64_t{address} + length;
  for (uint64_t at = address; at < end; at += kEraseStep) {
    if (const int status = m_device->FlashCommand(static_cast<uint32_t>(at), 0))
      return erase_failure != 0 ? erase_failure : status;
  }
  std::vector<uint8_t> buffer(block), back(block);
  uint32_t done = 0;
  while (done < length) {
    const uint32_t n = std::min(length - done, block);
    std::memcpy(buffer.data(), payload + done, n);
    std::fill(buffer.begin() + n, buffer.end(), 0xFF);
    const uint32_t at = address + done;
    const auto size = static_cast<uint16_t>(block);
    if (m_device->FlashWrite(at, size, buffer.data()) != 0 ||
        m_device->FlashRead(at, size, back.data()) != 0 || back != buffer)
      return CAMERA_STATUS_FAILED;
    progress.AddBytes(n);
    done += n;
  }
  return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// USB3

int CUpgradeU3Camera::Upgrade(const char* path, Upgrade_Progress progress, void* context) {
  return RunUpgrade(path, progress, context);
}

int CUpgradeU3Camera::CheckElement(uint32_t type, const uint8_t*, uint32_t length) {
  const Flash_Region* region = usb3_region(type);
  return region && fits(region->address, length, region->end) ? 0 : -55;
}

int CUpgradeU3Camera::WriteElement(uint32_t type, const uint8_t* payload, uint32_t length,
                                   Upgrade_Progress_Counter& progress) {
  const Flash_Region* region = usb3_region(type);
  if (!region) return CAMERA_STATUS_FAILED;
  return ProgramFlash(region->address, region->end, payload, length, 1024, CAMERA_STATUS_FAILED,
                      progress);
}

// ---------------------------------------------------------------------------------------
// GigE

const Gige_Flash_Map CUpgradeGigeCamera::kMap = {
    {{0x5C000, 0x70000, 0}, {0x70000, 0xF0000, 1}, {0xF0000, flash_size(Flash_Class::gige), -1}},
    0x5B000,
};
const Gige_Flash_Map CUpgradeGigeCameraFlash4M::kMap4M = {
    {{0x185000, 0x1C5000, 0},
     {0x1C5000, 0x3C5000, 1},
     {0x3C5000, flash_size(Flash_Class::gige_4m), -1}},
    0x184000,
};

int CUpgradeGigeCamera::Upgrade(const char* path, Upgrade_Progress progress, void* context) {
  return RunUpgrade(path, progress, context);
}

int CUpgradeGigeCamera::CheckElement(uint32_t type, const uint8_t*, uint32_t length) {
  if (type < 1 || type > 3) return -55;
  const Gige_Element_Place& place = FlashMap().types[type - 1];
  return fits(place.address, length, place.end) ? 0 : -55;
}

int CUpgradeGigeCamera::WriteElement(uint32_t type, const uint8_t* payload, uint32_t length,
                                     Upgrade_Progress_Counter& progress) {
  switch (type) {
    case 1:
      return WriteElementType1(length, payload, progress);
    case 2:
      return WriteElementType2(length, payload, progress);
    case 3:
      return WriteElementType3(length, payload, progress);
    default:
      return CAMERA_STATUS_FAILED;
  }
}

int CUpgradeGigeCamera::write_element(const Gige_Flash_Map& map, int type, uint32_t length,
                                      const uint8_t* payload, Upgrade_Progress_Counter& progress) {
  const Gige_Element_Place& place = map.types[type - 1];
  int status = ProgramFlash(place.address, place.end, payload, length, 512, 0, progress);
  if (status != 0 || place.boot_word < 0) return status;
  // The boot record marks the new image valid.
  uint8_t record[8];
  if ((status = m_device->FlashRead(map.boot_record, sizeof record, record)) != 0) return status;
  if ((status = m_device->FlashCommand(map.boot_record, 0)) != 0) return status;
  put_le32(record + 4 * place.boot_word, kBootValid);
  return m_device->FlashWrite(map.boot_record, sizeof record, record);
}

int CUpgradeGigeCamera::WriteElementType1(uint32_t length, const uint8_t* payload,
                                          Upgrade_Progress_Counter& progress) {
  return write_element(kMap, 1, length, payload, progress);
}
int CUpgradeGigeCamera::WriteElementType2(uint32_t length, const uint8_t* payload,
                                          Upgrade_Progress_Counter& progress) {
  return write_element(kMap, 2, length, payload, progress);
}
int CUpgradeGigeCamera::WriteElementType3(uint32_t length, const uint8_t* payload,
                                          Upgrade_Progress_Counter& progress) {
  return write_element(kMap, 3, length, payload, progress);
}

int CUpgradeGigeCameraFlash4M::WriteElementType1(uint32_t length, const uint8_t* payload,
                                                 Upgrade_Progress_Counter& progress) {
  return write_element(kMap4M, 1, length, payload, progress);
}
int CUpgradeGigeCameraFlash4M::WriteElementType2(uint32_t length, const uint8_t* payload,
                                                 Upgrade_Progress_Counter& progress) {
  return write_element(kMap4M, 2, length, payload, progress);
}
int CUpgradeGigeCameraFlash4M::WriteElementType3(uint32_t length, const uint8_t* payload,
                                                 Upgrade_Progress_Counter& progress) {
  return write_element(kMap4M, 3, length, payload, progress);
}

// ---------------------------------------------------------------------------------------
// USB2

namespace {
constexpr uint8_t kI2cRequest = 0xD4;
constexpr uint16_t kMachXO2Address = 0x40;
constexpr uint8_t kI2cReadMarker = 8;
constexpr uint8_t kSecondRequest = 0xE3;
constexpr uint32_t kSecondMarker = 0x4E315747;  // "N1WG"
constexpr int kBusyPolls = 10000;
}  // namespace

int CUpgradeU2Camera::Upgrade(const char* path, Upgrade_Progress progress, void* context) {
  return RunUpgrade(path, progress, context);
}

int CUpgradeU2Camera::CheckElement(uint32_t type, const uint8_t* payload, uint32_t length) {
  switch (type) {
    case 1:
      return fits(0, length, kEepromFirmwareEnd) ? 0 : -55;
    case 3: {
      if (!m_usb) return -55;
      const CLatticeBin bin(reinterpret_cast<const char*>(payload), static_cast<int>(length));
      return bin.IsParsed() ? 0 : -55;
    }
    case 4:
      return m_usb ? 0 : -55;
    default:
      return -55;
  }
}

int CUpgradeU2Camera::WriteElement(uint32_t type, const uint8_t* payload, uint32_t length,
                                   Upgrade_Progress_Counter& progress) {
  switch (type) {
    case 1:
      if (!fits(0, length, kEepromFirmwareEnd)) return CAMERA_STATUS_FAILED;
      for (uint32_t done = 0; done < length;) {
        const uint32_t n = std::min<uint32_t>(length - done, 1024);
        if (m_device->EepromWrite(done, payload + done, static_cast<int>(n)) != 0)
          return CAMERA_STATUS_FAILED;
        progress.AddBytes(n);
        done += n;
      }
      return CAMERA_STATUS_SUCCESS;
    case 3:
      return ProgramMachXO2(payload, length, length, progress);
    case 4:
      return ProgramSecondPart(payload, length, progress);
    default:
      return CAMERA_STATUS_FAILED;
  }
}

int CUpgradeU2Camera::i2c(const uint8_t* command, uint16_t length, uint8_t* read,
                          uint16_t read_length) {
  if (!m_usb) return CAMERA_STATUS_COMM_ERROR;
  if (m_usb->ioctl(kI2cRequest, kMachXO2Address, read_length ? 0 : 1, 0, nullptr, length,
                   command) != 0)
    return CAMERA_STATUS_COMM_ERROR;
  if (read_length == 0) return CAMERA_STATUS_SUCCESS;
  uint8_t answer[64];
  if (read_length + 1u > sizeof answer) return CAMERA_STATUS_COMM_ERROR;
  const auto in_length = static_cast<uint16_t>(read_length + 1);
  if (m_usb->ioctl(kI2cRequest, kMachXO2Address, 1, in_length, answer, 0, nullptr) != 0 ||
      answer[0] != kI2cReadMarker)
    return CAMERA_STATUS_COMM_ERROR;
  std::memcpy(read, answer + 1, read_length);
  return CAMERA_STATUS_SUCCESS;
}

int CUpgradeU2Camera::machxo2_wait_ready() {
  static const uint8_t kReadStatus[] = {0x3C, 0, 0, 0};
  for (int poll = 1;; ++poll) {
    uint8_t status[4];
    if (const int s = i2c(kReadStatus, 4, status, 4)) return s;
    if (status[2] & 0x20) return CAMERA_STATUS_FAILED;  // fail
    if (!(status[2] & 0x10)) return CAMERA_STATUS_SUCCESS;  // not busy
    if (poll >= kBusyPolls) return CAMERA_STATUS_FAILED;
    wait_us(1000);
  }
}

int CUpgradeU2Camera::ProgramMachXO2(const uint8_t* text, uint32_t length,
                                     uint32_t element_length, Upgrade_Progress_Counter& progress) {
  if (length > static_cast<uint32_t>(INT_MAX)) return CAMERA_STATUS_FAILED;
  const CLatticeBin bin(reinterpret_cast<const char*>(text), static_cast<int>(length));
  if (!bin.IsParsed()) return CAMERA_STATUS_FAILED;
  constexpr int kPage = CLatticeBin::kPageBytes;
  const int config_pages = bin.ConfigByteCount() / kPage;
  const int user_pages = bin.UserFlashByteCount() / kPage;
  const uint64_t all = 2 * (uint64_t(bin.ConfigByteCount()) + uint64_t(bin.UserFlashByteCount()));
  uint64_t handled = 0;
  const auto page_done = [&] {
    handled += kPage;
    if (all) progress.ElementPercent(static_cast<uint32_t>(handled * 100 / all), element_length);
  };
  const auto send = [this](std::initializer_list<uint8_t> command) {
    return i2c(command.begin(), static_cast<uint16_t>(command.size()));
  };
  // A command of four bytes followed by one 16-byte page.
  const auto send_page = [this](uint8_t code, const uint8_t* page) {
    uint8_t command[4 + kPage] = {code, 0, 0, 0x01};
    std::memcpy(command + 4, page, kPage);
    return i2c(command, sizeof command);
  };
  const auto verify_page = [this](uint8_t code, const uint8_t* page) {
    const uint8_t command[4] = {code, 0, 0, 0x01};
    uint8_t back[kPage];
    if (i2c(command, 4, back, kPage) != 0) return CAMERA_STATUS_COMM_ERROR;
    return std::memcmp(back, page, kPage) == 0 ? CAMERA_STATUS_SUCCESS : CAMERA_STATUS_FAILED;
  };
  const uint8_t* config = bin.ConfigData();
  const uint8_t* user = bin.UserFlashData();

  const auto program = [&]() -> int {
    // Enable, and read what the device holds in its feature row and bits.
    uint8_t row[8], bits[2];
    static const uint8_t kReadRow[] = {0xE7, 0, 0, 0}, kReadBits[] = {0xFB, 0, 0, 0};
    if (send({0x74, 0x08, 0x00}) || i2c(kReadRow, 4, row, 8) || i2c(kReadBits, 4, bits, 2))
      return CAMERA_STATUS_FAILED;
    // Erase configuration and user flash.
    if (send({0x0E, 0x0C, 0, 0})) return CAMERA_STATUS_FAILED;
    wait_us(1000000);
    if (machxo2_wait_ready()) return CAMERA_STATUS_FAILED;
    // Program, then verify, the configuration pages.
    if (send({0x46, 0, 0, 0})) return CAMERA_STATUS_FAILED;
    for (int p = 0; p < config_pages; ++p) {
      if (send_page(0x70, config + p * kPage)) return CAMERA_STATUS_FAILED;
      wait_us(200);
      if (machxo2_wait_ready()) return CAMERA_STATUS_FAILED;
      page_done();
    }
    if (send({0x46, 0, 0, 0})) return CAMERA_STATUS_FAILED;
    for (int p = 0; p < config_pages; ++p) {
      if (verify_page(0x73, config + p * kPage)) return CAMERA_STATUS_FAILED;
      page_done();
    }
    // The same for the user flash.
    if (send({0x47, 0, 0, 0})) return CAMERA_STATUS_FAILED;
    for (int p = 0; p < user_pages; ++p) {
      if (send_page(0xC9, user + p * kPage)) return CAMERA_STATUS_FAILED;
      wait_us(200);
      if (machxo2_wait_ready()) return CAMERA_STATUS_FAILED;
      page_done();
    }
    if (send({0x47, 0, 0, 0})) return CAMERA_STATUS_FAILED;
    for (int p = 0; p < user_pages; ++p) {
      if (verify_page(0xCA, user + p * kPage)) return CAMERA_STATUS_FAILED;
      page_done();
    }
    // Program done, then the status: done set, busy and fail clear.
    static const uint8_t kReadStatus[] = {0x3C, 0, 0, 0};
    uint8_t status[4];
    if (send({0x5E, 0, 0, 0})) return CAMERA_STATUS_FAILED;
    wait_us(10000);
    if (send({0xCE, 0, 0, 0})) return CAMERA_STATUS_FAILED;
    wait_us(2000);
    if (i2c(kReadStatus, 4, status, 4) || (status[2] & 0x31) != 0x01) return CAMERA_STATUS_FAILED;

    if (std::memcmp(row, bin.FeatureRow(), 8) != 0 || std::memcmp(bits, bin.FeatureBits(), 2) != 0) {
      // A new feature row and feature bits. Their programming is checked like every other
      // step: a camera whose feature row did not take is not reported as upgraded.
      uint8_t feature[12] = {0xE4, 0, 0, 0};
      std::memcpy(feature + 4, bin.FeatureRow(), 8);
      uint8_t feature_bits[6] = {0xF8, 0, 0, 0};
      std::memcpy(feature_bits + 4, bin.FeatureBits(), 2);
      if (send({0x26, 0, 0}) || send({0xC6, 0x08, 0}) || i2c(feature, sizeof feature))
        return CAMERA_STATUS_FAILED;
      wait_us(200);
      if (i2c(feature_bits, sizeof feature_bits)) return CAMERA_STATUS_FAILED;
      wait_us(200);
      return machxo2_wait_ready() ? CAMERA_STATUS_FAILED : CAMERA_STATUS_SUCCESS;
    }
    // Leave programming and refresh: the device must come up configured.
    if (send({0x26, 0, 0}) || send({0x79, 0, 0})) return CAMERA_STATUS_FAILED;
    wait_us(10000);
    if (i2c(kReadStatus, 4, status, 4) || (status[2] & 0x3F) != 0x01) return CAMERA_STATUS_FAILED;
    return CAMERA_STATUS_SUCCESS;
  };

  if (program() == CAMERA_STATUS_SUCCESS) return CAMERA_STATUS_SUCCESS;
  send({0x26, 0, 0});
  send({0xFF});
  return CAMERA_STATUS_FAILED;
}

int CUpgradeU2Camera::second_begin() {
  uint8_t answer = 0xFF;
  return m_usb->ioctl(kSecondRequest, 0, 0xA0, 1, &answer, 0, nullptr) == 0 && answer == 0
             ? CAMERA_STATUS_SUCCESS
             : CAMERA_STATUS_COMM_ERROR;
}

int CUpgradeU2Camera::second_end() {
  uint8_t answer = 0xFF;
  return m_usb->ioctl(kSecondRequest, 0, 0xA1, 1, &answer, 0, nullptr) == 0 && answer == 0
             ? CAMERA_STATUS_SUCCESS
             : CAMERA_STATUS_COMM_ERROR;
}

int CUpgradeU2Camera::second_command(uint8_t code1, uint8_t code2) {
  uint8_t answer = 0xFF;
  const auto value = static_cast<uint16_t>(code2 << 8 | code1);
  return m_usb->ioctl(kSecondRequest, value, 0xA2, 1, &answer, 0, nullptr) == 0 && answer == 0
             ? CAMERA_STATUS_SUCCESS
             : CAMERA_STATUS_COMM_ERROR;
}

int CUpgradeU2Camera::second_read(uint8_t out[4]) {
  return m_usb->ioctl(kSecondRequest, 4 << 8, 0xA3, 4, out, 0, nullptr) == 0
             ? CAMERA_STATUS_SUCCESS
             : CAMERA_STATUS_COMM_ERROR;
}

int CUpgradeU2Camera::second_write(uint8_t code, const uint8_t* data, uint16_t length) {
  return m_usb->ioctl(kSecondRequest, static_cast<uint16_t>(code << 8), 0xA3, 0, nullptr, length,
                      data) == 0
             ? CAMERA_STATUS_SUCCESS
             : CAMERA_STATUS_COMM_ERROR;
}

int CUpgradeU2Camera::second_check() {
  uint8_t answer = 0xFF;
  return m_usb->ioctl(kSecondRequest, 0, 0xA4, 1, &answer, 0, nullptr) == 0 && answer == 0
             ? CAMERA_STATUS_SUCCESS
             : CAMERA_STATUS_COMM_ERROR;
}

int CUpgradeU2Camera::second_status(uint8_t* flag) {
  uint8_t answer[4] = {};
  if (second_command(65, 5) || second_read(answer)) return CAMERA_STATUS_COMM_ERROR;
  *flag = answer[1];
  return CAMERA_STATUS_SUCCESS;
}

int CUpgradeU2Camera::second_prepare() {
  const auto commands = [this](std::initializer_list<std::pair<uint8_t, uint8_t>> codes) {
    for (const auto& [code1, code2] : codes)
      if (second_command(code1, code2)) return CAMERA_STATUS_COMM_ERROR;
    return CAMERA_STATUS_SUCCESS;
  };
  uint8_t flag = 0;
  if (second_status(&flag)) return CAMERA_STATUS_COMM_ERROR;
  if (flag & 0x20) {
    if (commands({{21, 5}, {5, 5}, {2, 5}})) return CAMERA_STATUS_COMM_ERROR;
    wait_us(10000);
    if (commands({{9, 5}, {2, 5}, {58, 5}, {2, 5}})) return CAMERA_STATUS_COMM_ERROR;
  }
  if (commands({{21, 5}, {117, 5}}) || second_check()) return CAMERA_STATUS_COMM_ERROR;
  if (commands({{58, 5}, {2, 5}, {60, 5}, {2, 5}})) return CAMERA_STATUS_COMM_ERROR;
  wait_us(500000);
  if (second_status(&flag) || (flag & 0x20)) return CAMERA_STATUS_COMM_ERROR;
  return CAMERA_STATUS_SUCCESS;
}

int CUpgradeU2Camera::ProgramSecondPart(const uint8_t* payload, uint32_t length,
                                        Upgrade_Progress_Counter& progress) {
  if (!m_usb) return CAMERA_STATUS_COMM_ERROR;
  const auto fail = [this] {
    second_end();
    return CAMERA_STATUS_COMM_ERROR;
  };
  second_begin();  // its answer does not matter
  if (second_prepare() != CAMERA_STATUS_SUCCESS || second_command(21, 5)) return fail();

  if (length > 3) {
    // Blocks of 64 big-endian words; the first carries the marker and 63 payload words,
    // the last is filled up with 0xFFFFFFFF.
    const uint32_t words = length / 4;
    uint32_t taken = 0, offset = 0;
    bool first = true;
    do {
      wait_us(1000);
      uint8_t at[4];
      put_be32(at, offset);
      if (second_command(21, 8) || second_command(113, 200) || second_write(200, at, 4))
        return fail();
      uint8_t block[256];
      for (int w = 0; w < 64; ++w) {
        uint32_t word = 0xFFFFFFFF;
        if (first && w == 0)
          word = kSecondMarker;
        else if (taken < words)
          word = get_le32(payload + 4 * taken++);
        put_be32(block + 4 * w, word);
      }
      if (second_write(26, block, sizeof block)) return fail();
      offset += 64;
      first = false;
      progress.ElementPercent(static_cast<uint32_t>(uint64_t{taken} * 100 / words), length);
    } while (taken < words);
  }

  if (second_command(58, 5) || second_command(2, 5)) return fail();
  wait_us(100000);
  if (second_command(60, 5) || second_command(2, 5)) return fail();
  for (int poll = 0; poll < 20; ++poll) {
    wait_us(100000);
    uint8_t flag = 0;
    if (second_status(&flag) == CAMERA_STATUS_SUCCESS && (flag & 0x20)) {
      second_end();
      return CAMERA_STATUS_SUCCESS;
    }
  }
  return fail();
}

// ---------------------------------------------------------------------------------------
// Choosing the upgrader

int UpgradeUsbCamera(CQSDevice& device, CUsbVendorIo* usb, const char* path,
                     Upgrade_Progress progress, void* context, Upgrade_Waits* waits) {
  uint16_t firmware = 0;
  if (device.GetFirmwareVersion(&firmware) != CAMERA_STATUS_SUCCESS) firmware = 0;
  if (firmware == 0x1301) {
    CUpgradeU3Camera upgrader(&device, waits);
    return upgrader.Upgrade(path, progress, context);
  }
  if (firmware == 0x1201) {
    CUpgradeU2Camera upgrader(&device, usb, waits);
    return upgrader.Upgrade(path, progress, context);
  }
  log_line("Upgrade", __LINE__, Log_Form::plain, Line_End::lf,
           "this camera Does not support upgrade");
  return CAMERA_STATUS_NOT_SUPPORTED;
}

int UpgradeGigeCamera(CQSDevice& device, const char* path, Upgrade_Progress progress,
                      void* context, Upgrade_Waits* waits) {
  const int type = device.GetDeviceType();
  if (type == 203 || type == 204) {
    CUpgradeGigeCameraFlash4M upgrader(&device, waits);
    return upgrader.Upgrade(path, progress, context);
  }
  CUpgradeGigeCamera upgrader(&device, waits);
  return upgrader.Upgrade(path, progress, context);
}

}  // namespace vnt
