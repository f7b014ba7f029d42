#pragma once
// The times and the network a GigE camera and the GigE discovery work with. The defaults
// are the cameras' own; tests shorten the times and move the camera port and the broadcast
// target onto the loopback interface. Every time is in milliseconds.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vnt {

struct Gige_Timing {
  // The control channel: one acknowledge wait of the register commands and most vendor
  // commands, of a flash read chunk and of a flash write chunk or flash command, and how long
  // unrelated datagrams may keep one exchange waiting.
  int32_t command_ms = 100;
  int32_t flash_read_ms = 500;
  int32_t flash_write_ms = 1000;
  int32_t ack_deadline_ms = 1000;
  // The device: the heartbeat's interval and the time-out it keeps the camera to, the
  // liveness check, the force-IP answer and one packet-size probe.
  int32_t heartbeat_ms = 3000;
  int32_t heartbeat_timeout_ms = 5000;
  int32_t alive_ms = 300;
  int32_t force_ip_ms = 300;
  int32_t probe_ms = 200;
  // The stream: one receive wait, the age after which a missing packet is asked for again
  // (and after which a block that stopped is asked for its next packet), and how often the
  // path from the camera is kept open.
  int32_t stream_poll_ms = 30;
  int32_t resend_after_ms = 30;
  int32_t keep_path_open_ms = 5000;
  // Discovery: one cycle's collection time and receive slice, the first scan's wait, and the
  // pauses after a cycle without interfaces and after a socket failure.
  int32_t discovery_cycle_ms = 1000;
  int32_t discovery_slice_ms = 100;
  int32_t first_scan_ms = 1500;
  int32_t no_interface_pause_ms = 3000;
  int32_t failure_pause_ms = 1000;
};

// One IPv4 address of a host interface, as dotted texts.
struct Gige_Host_Address {
  std::string interface_name;
  std::string address;
  std::string netmask;
  std::string broadcast;
};

// The host's IPv4 interface addresses, from the system's interface list.
std::vector<Gige_Host_Address> SystemHostAddresses();

struct Gige_Network {
  uint16_t control_port = 13956;
  std::string broadcast_target = "255.255.255.255";
  // Null: the system's list.
  std::function<std::vector<Gige_Host_Address>()> host_addresses;

  std::vector<Gige_Host_Address> HostAddresses() const {
    return host_addresses ? host_addresses() : SystemHostAddresses();
  }
};

struct Gige_Options {
  Gige_Timing timing;
  Gige_Network network;
};

}  // namespace vnt
