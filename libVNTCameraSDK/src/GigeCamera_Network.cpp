// A GigE camera on the network: the liveness check, the IP configuration, and the device
// information built from the discovery record.

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libVNTCameraSDK/src/GigeCamera.h"
#include "libVNTCameraSDK/src/Gige_Bytes.h"
#include "libVNTCameraSDK/src/SensorInf.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {

using namespace gige_bytes;
using QMComponent::Address;
using QMComponent::SocketException;

namespace {

std::string dotted(const sockaddr* address) {
  if (!address || address->sa_family != AF_INET) return "0.0.0.0";
  char text[INET_ADDRSTRLEN];
  const auto* in = reinterpret_cast<const sockaddr_in*>(address);
  if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return "0.0.0.0";
  return text;
}

void dotted_field(char* out, size_t size, const uint8_t* four, const char* format) {
  std::snprintf(out, size, format, four[0], four[1], four[2], four[3]);
}

const char* link_speed_text(uint8_t code) {
  static constexpr const char* kTexts[] = {"unlink",          "GigE 10M Full",   "GigE 10M Half",
                                           "GigE 100M Full",  "GigE 100M Half",  "GigE 1000M Full",
                                           "GigE 1000M Half"};
  return code < std::size(kTexts) ? kTexts[code] : "unlink";
}

}  // namespace

std::vector<Gige_Host_Address> SystemHostAddresses() {
  std::vector<Gige_Host_Address> addresses;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return addresses;
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_name) continue;
    Gige_Host_Address a;
    a.interface_name = i->ifa_name;
    a.address = dotted(i->ifa_addr);
    a.netmask = dotted(i->ifa_netmask);
    a.broadcast = (i->ifa_flags & IFF_BROADCAST) ? dotted(i->ifa_broadaddr) : "0.0.0.0";
    addresses.push_back(std::move(a));
  }
  ::freeifaddrs(list);
  return addresses;
}

bool CGigeCamera::host_address(Gige_Host_Address* out) const {
  for (Gige_Host_Address& a : m_options.network.HostAddresses())
    if (a.interface_name == m_interfaceName) {
      *out = std::move(a);
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------------------
// Liveness

bool CGigeCamera::CheckAlive() {
  // A socket of its own, so that the check neither waits for nor disturbs the command channel.
  QMComponent::UDP socket;
  try {
    socket.open();
    if (socket.bind(uint16_t{0}) != 0) {
      socket.close();
      return false;
    }
    const uint16_t id = m_requestId.load();
    uint8_t request[12];
    put_command(request, 0x01, gvcp::read_reg, 4, id);
    put32(request + 8, gvcp::privilege);
    const Address control = ControlAddress();
    socket.send(control, request, sizeof request);
    uint8_t answer[64];
    Address from;
    size_t size = sizeof answer;
    const size_t n = socket.receive_timeout(m_options.timing.alive_ms, &from, answer, &size);
    socket.close();
    if (n != 12 || !(from == control)) return false;
    const Ack_Header ack = get_ack(answer);
    if (ack.status != 0 || ack.id != id || ack.code != gvcp::read_reg + 1 || ack.length != 4)
      return false;
    advance_request_id();
    return true;
  } catch (const SocketException&) {
    socket.close();
    return false;
  }
}

// ---------------------------------------------------------------------------------------
// IP configuration

int CGigeCamera::SetIpAddress(bool static_address, uint32_t ip, uint32_t mask, uint32_t gateway) {
  Gige_Host_Address host;
  in_addr local{};
  if (host_address(&host)) ::inet_aton(host.address.c_str(), &local);
  QMComponent::UDP socket;
  try {
    socket.open();
    if (socket.bind(local.s_addr, 0) != 0) {
      socket.close();
      return -14;
    }
    socket.set_broadcast(true);
    std::scoped_lock hold(m_infoLock);
    const uint16_t id = m_requestId.load();
    uint8_t command[64] = {};
    put_command(command, 0x11, gvcp::force_ip, 56, id);
    uint8_t* payload = command + kHeader;
    std::memcpy(payload + 2, m_record.data() + gige_record::mac, 6);
    if (static_address) {
      std::memcpy(payload + 20, &ip, 4);
      std::memcpy(payload + 36, &mask, 4);
      std::memcpy(payload + 52, &gateway, 4);
    }
    socket.send(Address(m_options.network.broadcast_target, m_options.network.control_port),
                command, sizeof command);
    uint8_t answer[64] = {};
    Address from;
    size_t size = sizeof answer;
    const size_t n = socket.receive_timeout(m_options.timing.force_ip_ms, &from, answer, &size);
    socket.close();
    const Ack_Header ack = get_ack(answer);
    if (n != kHeader || ack.status != 0 || ack.id != id || ack.code != gvcp::force_ip + 1)
      return CAMERA_STATUS_FAILED;
    uint8_t* record = m_record.data();
    uint32_t config = get32(record + gige_record::ip_config);
    config = static_address ? config | 1 : config & ~1u;
    put32(record + gige_record::ip_config, config);
    const uint32_t zero = 0;
    std::memcpy(record + gige_record::ip, static_address ? &ip : &zero, 4);
    std::memcpy(record + gige_record::mask, static_address ? &mask : &zero, 4);
    std::memcpy(record + gige_record::gateway, static_address ? &gateway : &zero, 4);
    advance_request_id();
    return CAMERA_STATUS_SUCCESS;
  } catch (const SocketException&) {
    socket.close();
    return -14;
  }
}

int CGigeCamera::GetNetConfig(tNetConfig* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  std::memset(out, 0, sizeof *out);
  Gige_Host_Address host{"", "0.0.0.0", "0.0.0.0", "0.0.0.0"};
  host_address(&host);
  copy_text(out->hostAddress, sizeof out->hostAddress, host.address, 15);
  copy_text(out->hostBroadcast, sizeof out->hostBroadcast, host.broadcast, 15);
  copy_text(out->hostMask, sizeof out->hostMask, host.netmask, 15);
  std::scoped_lock hold(m_infoLock);
  copy_text(out->interfaceName, sizeof out->interfaceName, m_interfaceName, 63);
  const uint8_t* record = m_record.data();
  out->staticAddress = static_cast<int32_t>(get32(record + gige_record::ip_config) & 1);
  dotted_field(out->cameraAddress, sizeof out->cameraAddress, record + gige_record::ip,
               "%u.%u.%u.%0u");
  dotted_field(out->cameraMask, sizeof out->cameraMask, record + gige_record::mask,
               "%u.%u.%u.%0u");
  dotted_field(out->cameraGateway, sizeof out->cameraGateway, record + gige_record::gateway,
               "%u.%u.%u.%0u");
  std::memcpy(out->cameraMac, record + gige_record::mac, 6);
  return CAMERA_STATUS_SUCCESS;
}

int CGigeCamera::SetNetConfig(tNetConfig* config) {
  if (!config) return CAMERA_STATUS_PARAMETER_INVALID;
  in_addr ip{}, mask{}, gateway{};
  const auto parse = [](const char* field, size_t size, in_addr* out) {
    const std::string text(field, ::strnlen(field, size));
    return ::inet_aton(text.c_str(), out) != 0;
  };
  if (!parse(config->cameraAddress, sizeof config->cameraAddress, &ip) ||
      !parse(config->cameraMask, sizeof config->cameraMask, &mask) ||
      !parse(config->cameraGateway, sizeof config->cameraGateway, &gateway))
    return CAMERA_STATUS_PARAMETER_INVALID;
  const int status = SetIpAddress(config->staticAddress != 0, ip.s_addr, mask.s_addr,
                                  gateway.s_addr);
  if (status == CAMERA_STATUS_SUCCESS) m_controlIp = ip.s_addr;
  return status;
}

// ---------------------------------------------------------------------------------------
// Device information

int CGigeCamera::GetDeviceInfo(tDevInfo* info, DeviceMiscInfo* misc) {
  if (!info) return CAMERA_STATUS_PARAMETER_INVALID;
  std::scoped_lock hold(m_infoLock);
  const uint8_t* r = m_record.data();
  std::memset(info, 0, sizeof *info);
  copy_text(info->productSeries, sizeof info->productSeries,
            text(r + gige_record::series, gige_record::series_size), 31);
  copy_text(info->productName, sizeof info->productName,
            text(r + gige_record::model, gige_record::model_size), 31);
  std::string friendly(text(r + gige_record::user_name, gige_record::user_name_size));
  if (r[gige_record::application] == 0) {
    // The camera runs its boot firmware.
    constexpr std::string_view kBoot = "(boot)";
    if (friendly.size() > 31 - kBoot.size()) friendly.resize(31 - kBoot.size());
    friendly += kBoot;
  }
  copy_text(info->friendlyName, sizeof info->friendlyName, friendly, 31);
  copy_text(info->driverName, sizeof info->driverName, "GigE Vision", 127);
  std::snprintf(info->driverVersion, sizeof info->driverVersion, "v%hu.%hu",
                get16(r + gige_record::version_major), get16(r + gige_record::version_minor));
  const auto sensor_type = static_cast<SensorTypeE>(get32(r + gige_record::sensor_type));
  SensorInfo sensor{};
  GetSensorName(sensor_type, &sensor);
  copy_text(info->sensorName, sizeof info->sensorName, field_text(sensor.label), 31);
  copy_text(info->portType, sizeof info->portType, link_speed_text(r[gige_record::link_speed]),
            31);
  uint16_t reserved = 0;
  std::memcpy(&reserved, r + gige_record::reserved_8, 2);  // as it stands in the record
  info->linkValue = reserved;
  copy_text(info->serialNumber, sizeof info->serialNumber,
            text(r + gige_record::serial, gige_record::serial_size), 31);
  info->infoVersion = kDevInfoVersion;
  info->firmwareVersion = get16(r + gige_record::firmware);
  info->fpgaVersion = get16(r + gige_record::fpga);
  info->productCode = get16(r + gige_record::device_id);
  const uint8_t* ip = r + gige_record::ip;
  const uint8_t* mask = r + gige_record::mask;
  const uint8_t* gateway = r + gige_record::gateway;
  std::snprintf(info->symbolicName, sizeof info->symbolicName,
                "%u.%u.%u.%u:%u.%u.%u.%u:%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3], mask[0],
                mask[1], mask[2], mask[3], gateway[0], gateway[1], gateway[2], gateway[3]);
  info->sensorType = static_cast<uint32_t>(sensor_type);
  if (misc) {
    *misc = cached_misc_info();
    const uint8_t* v = r + gige_record::firmware;
    std::snprintf(misc->fpgaVersion, sizeof misc->fpgaVersion, "v%hu.%hu.%hu.%hu",
                  static_cast<unsigned short>(v[0]), static_cast<unsigned short>(v[1]),
                  static_cast<unsigned short>(v[2]), static_cast<unsigned short>(v[3]));
    misc->deviceKind = 2;
  }
  return CAMERA_STATUS_SUCCESS;
}

}  // namespace vnt
