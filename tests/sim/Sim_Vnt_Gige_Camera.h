#pragma once
// A VNT GigE camera on real UDP sockets. It answers GVCP-format commands on its control port
// (13956 on the test network, an ephemeral one on 127.0.0.1) the way the camera's firmware
// does, and sends its stream as GVSP datagrams from its stream port.
//
// - Bootstrap registers keep what they are given; 0x0934 (GVCP capability), 0x0D20 (stream
//   capability) and 0x0D1C (the stream port) start as the setup says. Memory reads answer
//   the hardware version text at 0x30024 and zeros elsewhere.
// - Control: a write of 0x0A00 = 2 makes its sender the controlling host; writes and vendor
//   commands of any other host are refused (status 0x8006), reads are answered to anyone.
//   Control lapses when the controlling host sends nothing for the heartbeat time-out of
//   register 0x0938, and 0x0A00 = 0 gives it back. The status byte of the discovery record
//   tells whether some host controls the camera.
// - Vendor commands 0x8000 to 0x8016 reach the sensor and FPGA registers, the GPIO lines and
//   the flash of a Sim_Vnt_Hardware holding the stored record (firmware 0x2001, the GigE
//   flash record of the hardware version).
// - Discovery: the 248-byte record to each discovery command, unicast to its sender and, when
//   asked, broadcast as well; force-IP of its MAC address changes its address.
// - Stream: register 0x0D00 is the host port, 0x0D18 the host address (0xFFFFFFFF: the
//   broadcast target), 0x0D04 the packet size; with 0xC0000000 or-ed in, one test packet of
//   that size goes out, unfragmented. While the stream is on (port and address set, and the
//   acquisition started), blocks of the image in FPGA registers 6, 7 and 14 (or the setup's
//   image) go out at an interval. Scripted blocks go out on request in any order, with
//   duplicates, losses, error status and other payload types; resend requests are answered
//   from the last blocks sent (status 0x0100) unless a packet is never to be served.
// - Faults per command code (or per first register of a register command): no answer, an
//   error status, a wrong code, an old id, a payload longer than announced, a longer payload,
//   an answer from another port.
// - Every datagram is recorded (stream datagrams by their first 44 bytes and length).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "libVNTCameraSDK/src/GigeCamera.h"
#include "sim/Sim_Vnt_Camera.h"

namespace Sim {

struct Vnt_Gige_Setup {
  // The stored record: board identity (0xAA310003, board 201), sensor type and parameters.
  uint32_t magic = 0xAA310003;
  vnt::SensorTypeE sensor_type = 17;
  std::string hardware_version = "v2.0";  // "v3.0": the 4 MB flash
  Vnt_Identity identity;
  vnt::CameraProperty block = vnt_property_block();

  // The discovery record.
  std::string maker = "VNT Imaging";
  std::string model = "VNT-G178C";
  std::string device_version = "v1.2.3.4";
  std::string series = "VNT-G";
  std::string serial = "GIGE0001";
  std::string user_name = "GigE camera";
  uint8_t mac[6] = {0x00, 0x1C, 0x2D, 0x3E, 0x4F, 0x50};
  uint16_t version_major = 1, version_minor = 2;
  uint8_t link_speed = 5;   // 1000M full
  uint8_t application = 1;  // 0: boot firmware
  uint16_t device_id = 0x0178, firmware = 0x0102, fpga = 0x0304;
  uint16_t reserved_8 = 0xA55A;
  std::string mask = "255.255.255.0", gateway = "0.0.0.0";
  bool persistent_ip = false;

  uint32_t gvcp_capability = 0x4;        // packet resend
  uint32_t stream_capability = 0x300000;  // acquisition registers and packet-size probe

  // Where it lives: its address (the record's) and control port (0: an ephemeral one), and
  // whether a second socket on 0.0.0.0 hears the broadcasts to that port.
  std::string ip = "127.0.0.1";
  uint16_t port = 0;
  bool hear_broadcasts = false;
  // Where the stream goes when told 0xFFFFFFFF, and where broadcast answers go.
  std::string broadcast_target = "127.0.0.1";
  // The network namespace its sockets are made in (-1: the caller's).
  int netns_fd = -1;
  // Test packets above this size get lost on the path (the network may lose smaller ones).
  uint32_t probe_limit = 0xFFFFFFFF;

  // Frames of the stream: a nonzero width replaces the FPGA registers' image.
  uint32_t image_width = 0, image_height = 0, image_bytes = 0;
  uint32_t pixel_format = 0x01080000;
  int frame_interval_us = 5000;
};

enum class Gige_Channel { control, stream };

struct Gige_Datagram {
  Gige_Channel channel;
  bool to_camera;  // false: the camera sent it
  QMComponent::Address peer;
  size_t length;
  std::vector<uint8_t> bytes;  // stream datagrams: at most their first 44 bytes
};

enum class Gige_Fault {
  silent,        // no answer
  error_status,  // status 0x8006 (or the fault's status)
  wrong_code,    // the acknowledge code plus 0x100
  old_id,        // the request id minus one
  overlong,      // announces 8 bytes more than it carries
  longer,        // carries 8 bytes more than asked
  elsewhere,     // answers from another port
  empty,         // answers with no payload
  shorter,       // carries 4 bytes less than asked
  // One of the above first, then the right answer.
  wrong_code_then_right,
  old_id_then_right,
  overlong_then_right,
  elsewhere_then_right,
  empty_datagram_then_right  // a datagram of no bytes first
};

// One GVSP block to send: the image cut into payload packets, and the order its packets go
// out in (ids: 0 the leader, 1 to n the payloads, n + 1 the trailer; repeats are
// duplicates, missing ids are lost until asked for).
struct Gvsp_Block {
  uint16_t block_id = 1;
  uint32_t width = 0, height = 0, pixel_format = 0x01080000;
  uint16_t payload_type = 1;
  uint64_t timestamp = 0;
  uint32_t payload_bytes = 1000;
  std::vector<uint8_t> image;
  std::vector<uint32_t> order;          // empty: every packet in id order
  std::map<uint32_t, uint16_t> status;  // per packet id
  std::set<uint32_t> never_served;      // resend requests of these go unanswered
  // The leader's size fields, when they should not be the image's.
  std::optional<uint32_t> leader_width, leader_height;

  uint32_t payload_count() const;
  uint32_t trailer_id() const { return payload_count() + 1; }
  // The whole datagram of one packet.
  std::vector<uint8_t> datagram(uint32_t packet_id, uint16_t status_override = 0) const;
};

// A block of a width x height 8-bit image whose byte i is (seed + i) & 0xFF.
Gvsp_Block gvsp_block(uint16_t block_id, uint32_t width, uint32_t height, uint32_t payload_bytes,
                      uint8_t seed = 0);

class Sim_Vnt_Gige_Camera {
 public:
  explicit Sim_Vnt_Gige_Camera(Vnt_Gige_Setup setup = {});
  ~Sim_Vnt_Gige_Camera();
  Sim_Vnt_Gige_Camera(const Sim_Vnt_Gige_Camera&) = delete;
  Sim_Vnt_Gige_Camera& operator=(const Sim_Vnt_Gige_Camera&) = delete;

  const Vnt_Gige_Setup& setup() const { return m_setup; }
  uint16_t port() const { return m_port; }
  uint16_t stream_port() const { return m_streamPort; }
  std::string ip();
  QMComponent::Address stream_address();
  // The record it answers discovery with now.
  vnt::Gige_Record record();
  Sim_Vnt_Hardware& memories() { return *m_memories; }

  // Datagrams.
  std::vector<Gige_Datagram> datagrams();
  // Commands the camera received with this code, and their count.
  std::vector<std::vector<uint8_t>> commands(uint16_t code);
  int count(uint16_t code);
  void clear_datagrams();
  // Resend requests received, as (block, first, last).
  std::vector<std::array<uint32_t, 3>> resend_requests();

  // Registers.
  uint32_t reg(uint32_t address);
  void set_reg(uint32_t address, uint32_t value);
  // Writes of bootstrap registers, in order.
  std::vector<std::pair<uint32_t, uint32_t>> reg_writes();
  uint32_t fpga_reg(uint32_t reg);
  void set_fpga_reg(uint32_t reg, uint32_t value);
  std::vector<std::pair<uint32_t, uint32_t>> fpga_writes();
  uint16_t sensor_reg(uint16_t reg);
  void set_sensor_reg(uint16_t reg, uint16_t value);
  std::vector<std::pair<uint16_t, uint16_t>> sensor_writes();
  uint8_t gpio(uint8_t pin);
  uint8_t gpio_direction(uint8_t pin);
  void set_gpio(uint8_t pin, uint8_t level);

  // Control.
  bool controlled();
  std::optional<QMComponent::Address> controller();

  // The next `count` commands `code` (after `skip` of them passed) meet the fault.
  void fault(uint16_t code, Gige_Fault kind, int count = 1, int skip = 0, uint16_t status = 0x8006);
  // The same for the register reads or writes `code` whose first register is `address` alone,
  // so that the heartbeat's writes of the privilege register pass by a fault meant for others.
  void fault_register(uint16_t code, uint32_t address, Gige_Fault kind, int count = 1,
                      uint16_t status = 0x8006);
  void clear_faults();
  // Answers nothing at all, discovery included.
  void set_silent(bool silent);
  // Discovery answers: unicast to the sender, broadcast to the sender's port.
  void set_discovery_answers(bool unicast, bool broadcast);
  void set_record_status(uint8_t status);
  void set_user_name(const std::string& name);

  // Stream.
  // The host port and address the stream goes to now; port 0 when it is off.
  QMComponent::Address stream_destination();
  // Sends the block's packets in its order; false when the stream has no destination.
  bool send_block(const Gvsp_Block& block);
  // Sends raw bytes from the stream port to the stream destination.
  bool send_stream_datagram(const std::vector<uint8_t>& bytes);
  // Sends raw bytes from the control port to an address.
  void send_from_control(const QMComponent::Address& to, const std::vector<uint8_t>& bytes);
  void set_auto_frames(bool on);
  void set_resends_served(bool on);
  int blocks_sent();
  int test_packets_sent();
  int test_packets_lost();  // above the limit, or refused by the network

 private:
  struct Fault {
    uint16_t code;
    Gige_Fault kind;
    int count, skip;
    uint16_t status;
    std::optional<uint32_t> address;  // the first register of the command
  };
  struct Request {
    uint8_t flags;
    uint16_t code, id;
    std::vector<uint8_t> payload;
    QMComponent::Address from;
  };

  int make_socket(const std::string& ip, uint16_t port, bool broadcast, bool reuse);
  void control_thread();
  void stream_thread();
  void handle(const uint8_t* data, size_t length, const QMComponent::Address& from);
  void answer(const Request& request, uint16_t status, uint16_t code,
              const std::vector<uint8_t>& payload);
  void send_answer(const Request& request, uint16_t status, uint16_t code,
                   const std::vector<uint8_t>& payload, std::optional<Gige_Fault> kind,
                   uint16_t fault_status);
  void send_to(int fd, const QMComponent::Address& to, const uint8_t* data, size_t length,
               Gige_Channel channel);
  std::optional<Fault> take_fault(const Request& request);
  // Under m_lock.
  bool may_write(const QMComponent::Address& from);
  void lapse_control();
  uint16_t handle_write(uint32_t address, uint32_t value, const QMComponent::Address& from);
  void send_test_packet(uint32_t size);
  void resend(uint16_t block, uint32_t first, uint32_t last);
  void record_datagram(Gige_Channel channel, bool to_camera, const QMComponent::Address& peer,
                       const uint8_t* data, size_t length);
  void build_record();
  bool streaming();

  Vnt_Gige_Setup m_setup;
  std::unique_ptr<Sim_Vnt_Hardware> m_memories;
  // The camera's sockets move when its address does.
  std::atomic<int> m_control{-1}, m_stream{-1};
  int m_broadcast = -1, m_elsewhere = -1;
  uint16_t m_port = 0;
  std::atomic<uint16_t> m_streamPort{0};

  std::mutex m_lock;
  vnt::Gige_Record m_record{};
  std::map<uint32_t, uint32_t> m_regs;
  std::vector<std::pair<uint32_t, uint32_t>> m_regWrites;
  std::map<uint32_t, uint32_t> m_fpga;
  std::vector<std::pair<uint32_t, uint32_t>> m_fpgaWrites;
  std::map<uint16_t, uint16_t> m_sensor;
  std::vector<std::pair<uint16_t, uint16_t>> m_sensorWrites;
  std::map<uint8_t, uint8_t> m_gpio, m_gpioDirection;
  std::optional<QMComponent::Address> m_controller;
  int64_t m_lastContactMs = 0;
  std::vector<Fault> m_faults;
  bool m_silent = false;
  bool m_unicastAnswers = true, m_broadcastAnswers = false;
  bool m_autoFrames = true;
  bool m_acquiring = false;
  bool m_resendsServed = true;
  uint16_t m_nextBlock = 1;
  std::vector<Gvsp_Block> m_recent;  // for resends
  std::vector<std::array<uint32_t, 3>> m_resends;
  int m_blocksSent = 0, m_testPackets = 0, m_testPacketsLost = 0;

  std::mutex m_logLock;
  std::vector<Gige_Datagram> m_datagrams;

  std::atomic<bool> m_stop{false};
  std::thread m_controlThread, m_streamThread;
};

}  // namespace Sim
