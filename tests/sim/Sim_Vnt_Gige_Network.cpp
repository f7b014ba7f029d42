/*
 * Decides once per process, from environment variables, whether tests use the private camera
 * network or loopback, and hands out matching settings. The constructor fixes the answer, get()
 * shares it read-only, and place() and options() turn it into a camera setup and library options;
 * on loopback the camera must have its port before options() is called. Interface changes go
 * through ioctl helpers that return 0 or an errno, and Gige_Network_Change takes them back when
 * destroyed.
 */
#include "sim/Sim_Vnt_Gige_Network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace Sim {

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

int interface_ioctl(unsigned long request, ifreq& ifr) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  // errno is saved here because close may overwrite it.
  const int result = ::ioctl(fd, request, &ifr) == 0 ? 0 : errno;
  ::close(fd);
  return result;
}

// Zeroing the record and copying at most IFNAMSIZ - 1 characters keeps the name terminated; a
// longer name is cut.
void set_name(ifreq& ifr, const std::string& name) {
  std::memset(&ifr, 0, sizeof ifr);
  std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
}

int set_address(unsigned long request, const std::string& name, const std::string& address) {
  ifreq ifr;
  set_name(ifr, name);
  // ifr_addr shares a union with ifr_netmask, so this one write serves both the address and the
  // netmask request.
  auto* in = reinterpret_cast<sockaddr_in*>(&ifr.ifr_addr);
  in->sin_family = AF_INET;
  if (::inet_aton(address.c_str(), &in->sin_addr) == 0) return EINVAL;
  return interface_ioctl(request, ifr);
}

}  // namespace

Gige_Test_Network::Gige_Test_Network() {
  if (env("VNT_GIGE_NETNS") != "1") {
    m_reason = env("VNT_GIGE_NETNS_REFUSED");
    if (m_reason.empty())
      m_reason = "not started in the GigE test network (tests/gige_test_network.sh)";
    return;
  }
  m_cameraNetns = ::open(env("VNT_GIGE_CAMERA_NETNS").c_str(), O_RDONLY | O_CLOEXEC);
  if (m_cameraNetns < 0) {
    m_reason = "the camera namespace " + env("VNT_GIGE_CAMERA_NETNS") +
               " cannot be opened: " + std::strerror(errno);
    return;
  }
  m_available = true;
  m_hostInterface = env("VNT_GIGE_HOST_IF");
  m_hostAddress = env("VNT_GIGE_HOST_IP");
  m_cameraAddresses.clear();
  std::istringstream list(env("VNT_GIGE_CAMERA_IPS"));
  for (std::string a; list >> a;) m_cameraAddresses.push_back(a);
}

const Gige_Test_Network& Gige_Test_Network::get() {
  static const Gige_Test_Network network;
  return network;
}

Vnt_Gige_Setup Gige_Test_Network::place(Vnt_Gige_Setup setup, int n) const {
  if (!m_available) {
    setup.ip = "127.0.0.1";
    // Port 0 asks the system for a free port, which is why options() reads the port back from the
    // camera.
    setup.port = 0;
    setup.hear_broadcasts = false;
    setup.broadcast_target = "127.0.0.1";
    setup.netns_fd = -1;
    return setup;
  }
  // at() throws for an n beyond the listed addresses; a negative n becomes a huge index and throws
  // too.
  setup.ip = m_cameraAddresses.at(static_cast<size_t>(n));
  setup.port = 13956;
  setup.hear_broadcasts = true;
  setup.broadcast_target = "255.255.255.255";
  setup.netns_fd = m_cameraNetns;
  return setup;
}

vnt::Gige_Options Gige_Test_Network::options(const Sim_Vnt_Gige_Camera* camera,
                                             vnt::Gige_Timing timing) const {
  vnt::Gige_Options options;
  options.timing = timing;
  if (!m_available && camera) {
    options.network.control_port = camera->port();
    options.network.broadcast_target = "127.0.0.1";
    options.network.host_addresses = [] {
      return std::vector<vnt::Gige_Host_Address>{
          {"lo", "127.0.0.1", "255.0.0.0", "0.0.0.0"}};
    };
  }
  return options;
}

int Gige_Test_Network::set_host_mtu(int mtu) const {
  // Without the namespace the change is refused, so the machine's own interfaces keep their
  // settings.
  if (!m_available) return EPERM;
  ifreq ifr;
  set_name(ifr, m_hostInterface);
  ifr.ifr_mtu = mtu;
  return interface_ioctl(SIOCSIFMTU, ifr);
}

int Gige_Test_Network::add_address(const std::string& alias, const std::string& address,
                                   const std::string& netmask) const {
  if (!m_available) return EPERM;
  // The address goes first because a netmask applies to an address already on the alias. If the
  // netmask call fails, the address stays.
  if (const int error = set_address(SIOCSIFADDR, alias, address)) return error;
  return set_address(SIOCSIFNETMASK, alias, netmask);
}

int Gige_Test_Network::remove_address(const std::string& alias) const {
  if (!m_available) return EPERM;
  // An alias goes with its interface's up flag.
  ifreq ifr;
  set_name(ifr, alias);
  // The flags are read first because SIOCSIFFLAGS writes the whole set, not a single bit.
  if (const int error = interface_ioctl(SIOCGIFFLAGS, ifr)) return error;
  ifr.ifr_flags = static_cast<short>(ifr.ifr_flags & ~IFF_UP);
  return interface_ioctl(SIOCSIFFLAGS, ifr);
}

Gige_Network_Change::~Gige_Network_Change() {
  const Gige_Test_Network& net = Gige_Test_Network::get();
  // Puts back a fixed 9000, not the value found before the change. Results are dropped, as a
  // recorded alias may never have been added.
  if (m_mtu) net.set_host_mtu(9000);
  for (const std::string& alias : m_aliases) net.remove_address(alias);
}

int Gige_Network_Change::set_host_mtu(int mtu) {
  m_mtu = true;
  return Gige_Test_Network::get().set_host_mtu(mtu);
}

int Gige_Network_Change::add_address(const std::string& alias, const std::string& address,
                                     const std::string& netmask) {
  // Recorded before the call, so an address that went in without its netmask is removed as well.
  m_aliases.push_back(alias);
  return Gige_Test_Network::get().add_address(alias, address, netmask);
}

vnt::Gige_Timing short_gige_timing() {
  vnt::Gige_Timing t;
  // Acknowledge waits stay generous: a loaded machine answers late, never wrongly.
  t.command_ms = 500;
  t.flash_read_ms = 1000;
  t.flash_write_ms = 1000;
  t.ack_deadline_ms = 2000;
  t.heartbeat_ms = 50;
  t.alive_ms = 1000;
  t.force_ip_ms = 1000;
  t.probe_ms = 500;
  t.stream_poll_ms = 5;
  t.resend_after_ms = 10;
  t.keep_path_open_ms = 100;
  t.discovery_cycle_ms = 300;
  t.discovery_slice_ms = 20;
  t.first_scan_ms = 10000;
  t.no_interface_pause_ms = 50;
  t.failure_pause_ms = 50;
  return t;
}

}  // namespace Sim
