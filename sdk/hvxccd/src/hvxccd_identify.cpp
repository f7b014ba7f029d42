// Device identification: the table of known USB devices, with and without firmware, and the
// series matching that turns a product id, and for newer cameras a 16-byte identification
// block read from the camera, into a camera type code.

#include <libusb.h>

#include <array>
#include <cstring>
#include <optional>

#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"
#include "sdk/usb/Usb_Library.h"

namespace {

constexpr uint32_t kUnknown = 0xFFFFFFFF;
constexpr uint8_t kVendorIn = 0xC0;  // vendor request to the device, device to host

// What the series matching does with a running product id.
enum class Match : uint8_t {
  direct,        // the code itself
  mainseries,    // HVX5III generation: the identification block picks the code
  probe_hvx5ii,  // the older probe of the HVX5II series
  probe_dedavuz5,
  unknown,  // listed, but no camera type
};

struct Known_Device {
  uint16_t vid, pid, unconfigured_pid;
  Match match;
  uint32_t code;  // the camera type, or the mainseries
};

constexpr Known_Device kDevices[] = {
    {0x1618, 0x0921, 0x0920, Match::probe_hvx5ii, 0},
    {0x1618, 0x8311, 0x8310, Match::direct, 890},
    {0x1618, 0x6741, 0x6740, Match::direct, 895},
    {0x1618, 0x6941, 0x6940, Match::direct, 896},
    {0x1618, 0x6005, 0x6004, Match::direct, 891},
    {0x1618, 0x1001, 0x1000, Match::direct, 893},
    {0x1618, 0x1201, 0x1200, Match::direct, 613},
    {0x1618, 0x8301, 0x8300, Match::direct, 892},
    {0x1618, 0x6003, 0x6002, Match::direct, 453},
    {0x1618, 0x1111, 0x1110, Match::direct, 894},
    {0x1618, 0x8141, 0x8140, Match::direct, 897},
    {0x1618, 0x2851, 0x2850, Match::direct, 220},
    {0x1618, 0x025A, 0x0259, Match::direct, 60},
    {0x1618, 0x6001, 0x6000, Match::direct, 400},
    {0x1618, 0x0931, 0x0930, Match::probe_dedavuz5, 0},
    {0x1618, 0x1611, 0x1610, Match::direct, 361},
    {0x16C0, 0x296D, 0x0901, Match::direct, 2001},
    {0x1618, 0x4023, 0x4022, Match::direct, 70},
    {0x16C0, 0x2971, 0x2970, Match::direct, 221},
    {0x1618, 0xA618, 0xB618, Match::direct, 1001},
    {0x1618, 0x1501, 0x1500, Match::direct, 898},
    {0x1618, 0x1651, 0x1650, Match::direct, 899},
    {0x1618, 0x8321, 0x8320, Match::direct, 900},
    {0x1618, 0x1621, 0x1620, Match::direct, 901},
    {0x1618, 0x1671, 0x1670, Match::direct, 902},
    {0x1618, 0x8303, 0x8302, Match::direct, 905},
    {0x1618, 0x1631, 0x1630, Match::direct, 906},
    {0x16C0, 0x29A1, 0x29A0, Match::direct, 4095},
    {0x16C0, 0x29A3, 0x29A2, Match::direct, 4096},
    {0x1618, 0x2951, 0x2950, Match::direct, 907},
    {0x04B4, 0x00F1, 0x00F1, Match::unknown, 0},
    {0x1618, 0x296D, 0x0901, Match::direct, 2001},
    {0x1618, 0x0941, 0x0940, Match::direct, 3016},
    {0x1618, 0x0175, 0x0174, Match::mainseries, 4000},
    {0x1618, 0x8323, 0x8322, Match::direct, 900},
    {0x1618, 0x0179, 0x0178, Match::mainseries, 4006},
    {0x1618, 0x1623, 0x1622, Match::direct, 901},
    {0x1618, 0x0237, 0x0236, Match::direct, 4031},
    {0x1618, 0x0186, 0x0185, Match::mainseries, 4012},
    {0x1618, 0x6953, 0x6952, Match::direct, 916},
    {0x04B4, 0x8614, 0x8613, Match::direct, 9009},
    {0x1618, 0x1601, 0x1600, Match::direct, 16},
    {0x1618, 0x1633, 0x1632, Match::direct, 906},
    {0x1618, 0x4201, 0xC400, Match::direct, 4036},
    {0x1618, 0x0225, 0x0224, Match::mainseries, 4018},
    {0x1618, 0xC175, 0xC174, Match::mainseries, 4003},
    {0x1618, 0x0291, 0x0290, Match::mainseries, 4024},
    {0x1618, 0xC179, 0xC178, Match::mainseries, 4009},
    {0x1618, 0xC225, 0xC224, Match::mainseries, 4021},
    {0x1618, 0xC291, 0xC290, Match::mainseries, 4027},
    {0x1618, 0xC164, 0xC163, Match::mainseries, 4037},
    {0x1618, 0xC166, 0xC165, Match::mainseries, 4040},
    {0x1618, 0xC368, 0xC367, Match::mainseries, 4042},
    {0x1618, 0xC184, 0xC183, Match::mainseries, 4044},
    {0x04B4, 0x8614, 0x8613, Match::direct, 9009},
    {0x1618, 0xF368, 0xF367, Match::unknown, 0},
    {0x1618, 0xA815, 0xA814, Match::direct, 903},
    {0x1618, 0x5301, 0x5300, Match::direct, 4046},
    {0x1618, 0x1633, 0x1632, Match::direct, 906},
    {0x1618, 0xC248, 0xC247, Match::mainseries, 4047},
    {0x1618, 0xC168, 0xC167, Match::mainseries, 4050},
    {0x1618, 0xC129, 0xC128, Match::mainseries, 4052},
    {0x1618, 0x9001, 0x9000, Match::direct, 930},
    {0x1618, 0x4041, 0x4040, Match::mainseries, 4056},
    {0x1618, 0xC295, 0xC294, Match::mainseries, 4054},
    {0x1618, 0x2021, 0x2020, Match::mainseries, 4055},
    {0x1618, 0xC551, 0xC550, Match::mainseries, 4057},
    {0x1618, 0x4203, 0x4202, Match::mainseries, 4058},
    {0x1618, 0x6061, 0x6060, Match::mainseries, 4059},
    {0x1618, 0xC412, 0xC411, Match::mainseries, 4060},
    {0x1618, 0xC601, 0xC600, Match::mainseries, 4061},
    {0x1618, 0x0205, 0x0204, Match::mainseries, 4064},
    {0x1618, 0xC414, 0xC413, Match::mainseries, 4065},
    {0x1618, 0xC36A, 0xC369, Match::mainseries, 4068},
    {0x1618, 0xC269, 0xC268, Match::mainseries, 4069},
    {0x1618, 0x0411, 0x0410, Match::mainseries, 4070},
    {0x1618, 0x0433, 0x0432, Match::mainseries, 4071},
    {0x1618, 0x0343, 0x0342, Match::mainseries, 4072},
    {0x1618, 0x4043, 0x4042, Match::mainseries, 4073},
    {0x1618, 0xC12B, 0xC12A, Match::mainseries, 4074},
    {0x1618, 0x0463, 0x0462, Match::mainseries, 4075},
    {0x1618, 0xC534, 0xC533, Match::mainseries, 4078},
    {0x1618, 0xC493, 0xC492, Match::mainseries, 4079},
    {0x1618, 0xC462, 0xC461, Match::mainseries, 4080},
    {0x1618, 0xC495, 0xC494, Match::mainseries, 4083},
    {0x1618, 0x0486, 0x0485, Match::mainseries, 4084},
    {0x1618, 0xC297, 0xC296, Match::mainseries, 4085},
    {0x1618, 0xC991, 0xC990, Match::mainseries, 4093},
    {0x1618, 0x0483, 0x0482, Match::mainseries, 4101},
    {0x1618, 0x0465, 0x0464, Match::mainseries, 4102},
    {0x1618, 0xD184, 0xD183, Match::mainseries, 4105},
    {0x1618, 0x0335, 0x0334, Match::mainseries, 4108},
    {0x1618, 0xD992, 0xD991, Match::mainseries, 4111},
    {0x1618, 0xC254, 0xC253, Match::mainseries, 4112},
    {0x1618, 0x0416, 0x0415, Match::mainseries, 4113},
};
static_assert(std::size(kDevices) == 95);

// Only the used rows are searched, so a device reporting vendor 0 and product 0 is none.
const Known_Device* find_device(uint16_t vid, uint16_t pid, bool configured) {
  for (const Known_Device& d : kDevices)
    if (d.vid == vid && (configured ? d.pid : d.unconfigured_pid) == pid) return &d;
  return nullptr;
}

uint8_t table_test(uint16_t vid, uint16_t pid, bool configured) {
  if (find_device(vid, pid, configured)) {
    hvxccd_log(4, "HVXCCD|HVXCCD|LibusbIsHVXCCD|vid = %x pid = %x", vid, pid);
    return 1;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|LibusbIsHVXCCD| Error vid = %x pid = %x", vid, pid);
  return 0;
}

// The 16-byte block of request 0xCA at `value`, `index`; nullopt unless all 16 bytes came.
std::optional<std::array<uint8_t, 16>> read_block(hvxccd_handle* handle, uint16_t value,
                                                  uint16_t index, unsigned timeout_ms,
                                                  int* result = nullptr) {
  std::array<uint8_t, 16> block{};
  const int r =
      Orvix::usb_library().control_transfer(handle, kVendorIn, 0xCA, value, index, block.data(),
                                            static_cast<uint16_t>(block.size()), timeout_ms);
  if (result) *result = r;
  if (r != 16) return std::nullopt;
  return block;
}

// Set when the block carries a stamp later than October 2020.
uint8_t stamp_flag(const std::array<uint8_t, 16>& block) {
  if (block[3] == 0xFF || block[4] == 0xFF || block[5] == 0xFF) return 0;
  const unsigned year = static_cast<unsigned>(block[3]) << 8 | block[4];
  const unsigned month = block[5];
  return year > 2020 || (year == 2020 && month > 10) ? 1 : 0;
}

// The camera type of an HVX5III-generation block; nullopt for a combination no row names.
std::optional<uint32_t> hvx5iii_code(uint32_t mainseries, uint8_t series, uint8_t color,
                                     uint8_t stamp) {
  const auto by_color = [&](std::optional<uint32_t> mono,
                            std::optional<uint32_t> colour) -> std::optional<uint32_t> {
    if (color == 0) return mono;
    if (color == 1) return colour;
    return std::nullopt;
  };
  switch (mainseries) {
    case 4000:
      return by_color(4001, 4002);
    case 4003:
      return by_color(4004, 4005);
    case 4006:
      if (series == 0) return by_color(4008, 4007);
      if (series == 2 && color == 1) return 4094;
      return std::nullopt;
    case 4009:
      if (series == 0) return by_color(4010, 4011);
      if (series == 1 && color == 0) return 4049;
      return std::nullopt;
    case 4012:
      return by_color(std::nullopt, 4013);
    case 4018:
      return by_color(std::nullopt, 4019);
    case 4021:
      return by_color(std::nullopt, 4023);
    case 4024:
      return by_color(4026, 4025);
    case 4027:
      return by_color(4028, 4029);
    case 4037:
      return by_color(4038, 4039);
    case 4040:
      return by_color(std::nullopt, 4041);
    case 4042:
      return 4043;
    case 4044:
      return by_color(4044, 4045);
    case 4047:
      return by_color(std::nullopt, 4048);
    case 4050:
      return 4051;
    case 4052:
      return 4053;
    case 4054:
      return 4054;
    case 4055:
      return 4055;
    case 4056:
      return 4056;
    case 4057:
      switch (color) {
        case 0:
          return 4099;
        case 1:
          return 4100;
        case 2:
          return 4097;
        case 3:
          return 4098;
        default:
          return kUnknown;  // no camera, and no message either
      }
    case 4058:
      return 4058;
    case 4059:
      return 4059;
    case 4060:
      return 4060;
    case 4061:
      return by_color(4063, 4062);
    case 4064:
      return 4064;
    case 4065:
      return by_color(4066, 4067);
    case 4068:
      return 4068;
    case 4069:
      return color == 0 ? 4090 : 4069;
    case 4070:
      return 4070;
    case 4071:
      return 4071;
    case 4072:
      return 4072;
    case 4073:
      if (series == 0) return stamp ? 4091 : 4088;
      return stamp ? 4092 : 4089;
    case 4074:
      return 4074;
    case 4075:
      return by_color(std::nullopt, 4076);
    case 4078:
      return 4078;
    case 4079:
      return by_color(4079, std::nullopt);
    case 4080:
      return by_color(4081, 4082);
    case 4083:
      return 4083;
    case 4084:
      return 4084;
    case 4085:
      return by_color(4086, 4087);
    case 4093:
      return 4093;
    case 4101:
      return 4101;
    case 4102:
      return 4102;
    case 4105:
      return by_color(4106, 4107);
    case 4108:
      return by_color(4109, 4110);
    case 4111:
      return 4111;
    case 4112:
      return 4112;
    case 4113:
      return 4113;
    default:
      return std::nullopt;
  }
}

}  // namespace

uint8_t isConfiguredHVXCCD(uint16_t vid, uint16_t pid) { return table_test(vid, pid, true); }

uint8_t isUnconfiguredHVXCCD(uint16_t vid, uint16_t pid) { return table_test(vid, pid, false); }

uint8_t LibusbIsHVXCCD(uint32_t index, libusb_device* device) {
  libusb_device_descriptor descriptor{};
  if (index >= kSlotCount || Orvix::usb_library().get_device_descriptor(device, &descriptor) != 0)
    return 0;
  if (!find_device(descriptor.idVendor, descriptor.idProduct, true)) return 0;
  hvxccd_log(4, "HVXCCD|HVXCCD|LibusbIsHVXCCD|vid = %x pid = %x", descriptor.idVendor,
             descriptor.idProduct);
  std::scoped_lock lock(cydevMutex);
  cydev[index].vid = descriptor.idVendor;
  cydev[index].pid = descriptor.idProduct;
  return 1;
}

uint8_t DeviceIsLIBUSBHVXCCD(uint32_t index, libusb_device* device) {
  hvxccd_entry("DeviceIsLIBUSBHVXCCD");
  libusb_device_descriptor descriptor{};
  if (index >= kSlotCount || Orvix::usb_library().get_device_descriptor(device, &descriptor) != 0)
    return 0;
  if (!find_device(descriptor.idVendor, descriptor.idProduct, true)) return 0;
  hvxccd_log(4, "HVXCCD|HVXCCD|DeviceIsLIBUSBHVXCCD|vid = %x pid = %x", descriptor.idVendor,
             descriptor.idProduct);
  std::scoped_lock lock(cydevMutex);
  cydev[index].vid = descriptor.idVendor;
  cydev[index].pid = descriptor.idProduct;
  return 1;
}

uint8_t DeviceIsCYUSBHVXCCD() {
  hvxccd_entry("DeviceIsCYUSBHVXCCD");
  // Cameras behind the maker's own kernel driver do not exist on this platform.
  return 0;
}

uint8_t claimSlotByVidPid(uint16_t vid, uint16_t pid) {
  std::scoped_lock lock(cydevMutex);
  for (HVXCCDCameraSlot& s : cydev) {
    if (s.claimed || !s.qcam || s.qcam->usbtype != 3 || s.vid != vid || s.pid != pid) continue;
    s.claimed = 1;
    return 1;
  }
  return 0;
}

uint32_t HVX5IISeriesMatch(hvxccd_handle* handle) {
  if (!handle) return kUnknown;
  const auto block = read_block(handle, 0, 0x10, 2000);
  if (!block) return kUnknown;
  const uint8_t b0 = (*block)[0], b1 = (*block)[1];
  if (b0 == 1) return 3001;
  if (b0 == 6 && b1 == 0) return 3002;
  if (b0 == 6 && b1 == 1) return 3003;
  if (b0 == 5 && b1 == 1) return 3011;
  if (b0 == 5 && b1 == 0) return 3014;
  if (b0 == 2 && b1 == 1) return 3015;
  if (b0 == 9) return 3012;
  if (b0 == 22) return 3008;
  return kUnknown;
}

uint32_t DEDAVUZ5SeriesMatch(hvxccd_handle* handle) {
  if (!handle) return kUnknown;
  const auto block = read_block(handle, 0, 0x10, 2000);
  if (!block) return kUnknown;
  const uint8_t b0 = (*block)[0], b1 = (*block)[1];
  if (b0 == 7) return 3013;
  if (b0 == 6 && b1 == 0) return 3009;
  if (b0 == 6 && b1 == 1) return 3010;
  return kUnknown;
}

uint32_t HVX5IIISeriesMatch(hvxccd_handle* handle, uint32_t mainseries) {
  if (!handle) return kUnknown;
  int transferred = 0;
  const auto block = read_block(handle, 0, 8, 2000, &transferred);
  hvxccd_log(4,
             "HVXCCD|HVXCCD|HVX5IIISeriesMatch|HVX5IIISeriesMatch|mainseries = %d  "
             "libusb_control_transfer=[%d]",
             static_cast<int>(mainseries), transferred);
  hvxccd_log(4, "HVXCCD|HVXCCD|HVX5IIISeriesMatch|HVX5IIISeriesMatch|mainseries = %d",
             static_cast<int>(mainseries));
  if (!block) return kUnknown;
  const uint8_t series = (*block)[0], color = (*block)[1];
  hvxccd_log(4, "HVXCCD|HVXCCD|HVX5IIISeriesMatch|HVX5IIISeriesMatch|color = %d", color);
  const std::optional<uint32_t> code = hvx5iii_code(mainseries, series, color, stamp_flag(*block));
  if (code) return *code;
  // An unknown camera of the generation is still built, as the generic one.
  hvxccd_log(4, "HVXCCD|HVXCCD|HVX5IIISeriesMatch|Error Camera not recognized");
  return 4046;
}

uint32_t HVXCCDSeriesMatch(uint32_t index, hvxccd_handle* handle) {
  uint16_t pid = 0;
  if (index < kSlotCount) {
    std::scoped_lock lock(cydevMutex);
    pid = cydev[index].pid;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|HVXCCDSeriesMatch|current pid is 0x%x", pid);
  // Only the product id decides; the vendor id is not looked at.
  for (const Known_Device& d : kDevices) {
    if (d.pid != pid) continue;
    switch (d.match) {
      case Match::direct:
        return d.code;
      case Match::mainseries:
        return HVX5IIISeriesMatch(handle, d.code);
      case Match::probe_hvx5ii:
        return HVX5IISeriesMatch(handle);
      case Match::probe_dedavuz5:
        return DEDAVUZ5SeriesMatch(handle);
      case Match::unknown:
        break;
    }
    break;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|HVXCCDSeriesMatch|DeviceType Unknown,current pid is 0x%x", pid);
  return kUnknown;
}

uint32_t HVXCCDPCIESeriesMatch(uint32_t, PcieCameraLink* link) {
  const uint32_t code = link ? (uint32_t{link->vid} << 16) | link->pid : kUnknown;
  hvxccd_log(4, "HVXCCD|HVXCCD|HVXCCDPCIESeriesMatch|return value %x", code);
  return code;
}

uint8_t DeviceIsPCIEHVXCCD(uint32_t index, uint16_t vid, uint16_t pid) {
  hvxccd_log(4, "HVXCCD|HVXCCD|DeviceIsPCIEHVXCCD|::DeviceIsPCIEHVXCCD index=%d,vid=%x,pid=%x",
             static_cast<int>(index), vid, pid);
  if (index < kSlotCount) {
    std::scoped_lock lock(cydevMutex);
    cydev[index].vid = vid;
    cydev[index].pid = pid;
  }
  return vid == 0x6618 ? 1 : 0;
}

int32_t CheckPCIECamara(PcieCameraLink* link, PcieChannel*) {
  if (!link) return -1;
  hvxccd_log(4, "HVXCCD|HVXCCD|CheckPCIECamara|START");
  link->vid = link->pid = 0;
  uint16_t vid = 0, pid = 0;
  const uint32_t result = PcieReadCameraVidPid(link, &vid, &pid);
  hvxccd_log(4, "HVXCCD|HVXCCD|CheckPCIECamara|ret = %d", static_cast<int>(result));
  if (result != 0 || vid != 0x6618) return -1;
  link->vid = vid;
  link->pid = pid;
  return 0;
}

int32_t CheckPCIEDevice(PcieChannel* channel, int32_t card) {
  return channel && channel->open(card) ? 0 : -1;
}
