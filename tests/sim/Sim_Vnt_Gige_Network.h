#pragma once
// The network the GigE tests run on. CTest starts them through tests/gige_test_network.sh,
// which puts each test process into a private network namespace of its own (lo up, and a
// veth pair whose host end has 10.213.0.1 and whose camera end, in a second namespace, has
// the camera addresses) and says so in the environment. Where the system refuses the
// namespace the script says why and the tests run on 127.0.0.1: cameras take ephemeral
// ports there and the library is given the camera's port and 127.0.0.1 as broadcast target,
// and the tests that need the namespace (discovery over interfaces, broadcast, MTU probe)
// skip with that reason.

#include <string>
#include <vector>

#include "libVNTCameraSDK/src/Gige_Options.h"
#include "sim/Sim_Vnt_Gige_Camera.h"

namespace Sim {

class Gige_Test_Network {
 public:
  static const Gige_Test_Network& get();

  // The private namespace is there; else why not.
  bool available() const { return m_available; }
  const std::string& reason() const { return m_reason; }

  // A camera setup on the camera end's address `n` (0 to 3) at port 13956, hearing
  // broadcasts; or on 127.0.0.1 at an ephemeral port.
  Vnt_Gige_Setup place(Vnt_Gige_Setup setup, int n = 0) const;
  // The library's options that reach `camera`, with these times. `camera` may be null on
  // the test network, where the defaults reach every camera.
  vnt::Gige_Options options(const Sim_Vnt_Gige_Camera* camera, vnt::Gige_Timing timing) const;
  // The host interface the cameras are seen on: "vnthost0", or "lo".
  const std::string& host_interface() const { return m_hostInterface; }
  const std::string& host_address() const { return m_hostAddress; }
  const std::vector<std::string>& camera_addresses() const { return m_cameraAddresses; }

  // Inside the namespace: the host end's MTU, and a further address on an interface (an
  // alias "name:n"). 0, or the failing call's errno.
  int set_host_mtu(int mtu) const;
  int add_address(const std::string& alias, const std::string& address,
                  const std::string& netmask) const;
  int remove_address(const std::string& alias) const;

 private:
  Gige_Test_Network();

  bool m_available = false;
  std::string m_reason;
  std::string m_hostInterface = "lo";
  std::string m_hostAddress = "127.0.0.1";
  std::vector<std::string> m_cameraAddresses = {"127.0.0.1"};
  int m_cameraNetns = -1;
};

// Changes of the test network made for one test, undone when it ends (a test program run
// directly shares one network among its tests).
class Gige_Network_Change {
 public:
  Gige_Network_Change() = default;
  ~Gige_Network_Change();
  Gige_Network_Change(const Gige_Network_Change&) = delete;
  Gige_Network_Change& operator=(const Gige_Network_Change&) = delete;
  int set_host_mtu(int mtu);
  int add_address(const std::string& alias, const std::string& address,
                  const std::string& netmask);

 private:
  bool m_mtu = false;
  std::vector<std::string> m_aliases;
};

// A timing record with short times, for tests that wait for time-outs.
vnt::Gige_Timing short_gige_timing();

}  // namespace Sim
