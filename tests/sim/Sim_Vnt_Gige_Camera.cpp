/*
 * Plays a GigE Vision style camera on real UDP sockets, so that a host library can find, control
 * and stream from it. One thread polls the sockets, logs each datagram and turns commands into
 * register, flash, sensor or FPGA changes, then answers them, with injected faults applied at the
 * answer. A second thread builds frames from the register values the host wrote and sends them as
 * leader, payload and trailer packets, keeping recent blocks for resend requests. Both threads and
 * the test's accessors share the camera state under m_lock, while the datagram log has its own
 * m_logLock, taken after m_lock when both are held.
 */
#include "sim/Sim_Vnt_Gige_Camera.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "libVNTCameraSDK/src/Gige_Bytes.h"

namespace Sim {

using namespace vnt::gige_bytes;
using QMComponent::Address;
namespace rec = vnt::gige_record;
namespace gv = vnt::gvcp;

namespace {

constexpr uint16_t kAccessDenied = 0x8006;
constexpr uint16_t kNotImplemented = 0x8001;
constexpr uint16_t kResent = 0x0100;
// Equals the 8-byte packet header plus the 36-byte leader, so a logged leader is whole while image
// payloads are cut short.
constexpr size_t kStreamRecordBytes = 44;

// Uses the steady clock, so a change of the system time can neither end nor prolong a host's
// control.
int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The result is in network byte order, as inet_aton leaves it, so build_record can copy it into
// the record byte for byte.
uint32_t parse_ip(const std::string& text) {
  in_addr a{};
  if (::inet_aton(text.c_str(), &a) == 0) throw std::runtime_error("bad address " + text);
  return a.s_addr;
}

// Clears the whole field first and copies at most size - 1 characters, so the field always ends in
// a zero byte: a 16-byte field holds 15 characters of a longer text.
void put_text(uint8_t* at, size_t size, const std::string& text) {
  std::memset(at, 0, size);
  std::memcpy(at, text.data(), std::min(text.size(), size - 1));
}

// Runs `make` with the calling thread inside the network namespace `netns` (when given).
template <typename Make>
int in_namespace(int netns, Make&& make) {
  // A negative descriptor means that no namespace was given, so `make` runs where the thread
  // already is.
  if (netns < 0) return make();
  // setns moves the calling thread alone, so the thread's own namespace is opened first to have a
  // way back. `make` must not throw, because the return to that namespace comes after it as plain
  // code.
  const int own = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (own < 0 || ::setns(netns, CLONE_NEWNET) != 0) {
    if (own >= 0) ::close(own);
    throw std::runtime_error(std::string("setns: ") + std::strerror(errno));
  }
  const int result = make();
  ::setns(own, CLONE_NEWNET);
  ::close(own);
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Blocks

uint32_t Gvsp_Block::payload_count() const {
  // Rounds up, so a partly filled last packet counts: 3000 image bytes at 1464 per packet give
  // (3000 + 1463) / 1464 = 3 packets.
  return static_cast<uint32_t>((image.size() + payload_bytes - 1) / payload_bytes);
}

// Builds one packet of the block: id 0 is the leader, trailer_id() the trailer, and the ids
// between carry the image. A status set for this id in the block's own map wins over
// status_override, so a resent packet can still carry a test's error status. Ids above the
// trailer's must not be passed, as the image offset would then lie past the image's end.
std::vector<uint8_t> Gvsp_Block::datagram(uint32_t packet_id, uint16_t status_override) const {
  const auto found = status.find(packet_id);
  const uint16_t s = found != status.end() ? found->second : status_override;
  const uint32_t trailer = trailer_id();
  // Payload ids start at 1, so packet 3 at 1464 bytes each starts at offset 2928. With a 3000-byte
  // image it carries the remaining 72 bytes.
  const size_t offset =
      packet_id == 0 || packet_id == trailer ? 0 : static_cast<size_t>(payload_bytes) * (packet_id - 1);
  const size_t data = packet_id == 0         ? 36
                      : packet_id == trailer ? 8
                                             : std::min<size_t>(payload_bytes, image.size() - offset);
  std::vector<uint8_t> d(8 + data, 0);
  put16(d.data(), s);
  put16(d.data() + 2, block_id);
  // Byte 4 gives the packet kind (1 leader, 2 trailer, 3 payload), and the next three bytes hold
  // the low 24 bits of the packet id, high byte first.
  d[4] = packet_id == 0 ? 1 : packet_id == trailer ? 2 : 3;
  d[5] = static_cast<uint8_t>(packet_id >> 16);
  d[6] = static_cast<uint8_t>(packet_id >> 8);
  d[7] = static_cast<uint8_t>(packet_id);
  if (packet_id == 0) {
    put16(d.data() + 10, payload_type);
    put32(d.data() + 12, static_cast<uint32_t>(timestamp >> 32));
    put32(d.data() + 16, static_cast<uint32_t>(timestamp));
    put32(d.data() + 20, pixel_format);
    // The leader can announce another size than the block really has, which lets a test send a
    // leader that disagrees with the image.
    put32(d.data() + 24, leader_width.value_or(width));
    put32(d.data() + 28, leader_height.value_or(height));
  } else if (packet_id == trailer) {
    put16(d.data() + 10, payload_type);
    put32(d.data() + 12, height);
  } else {
    std::memcpy(d.data() + 8, image.data() + offset, data);
  }
  return d;
}

// Makes a block of one byte per pixel whose bytes count up from the seed and wrap at 256: seed 250
// gives 250 to 255, then 0. The receiver's copy can thus be checked from the seed alone.
Gvsp_Block gvsp_block(uint16_t block_id, uint32_t width, uint32_t height, uint32_t payload_bytes,
                      uint8_t seed) {
  Gvsp_Block b;
  b.block_id = block_id;
  b.width = width;
  b.height = height;
  b.payload_bytes = payload_bytes;
  b.timestamp = 1000000ull * block_id;
  b.image.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < b.image.size(); ++i) b.image[i] = static_cast<uint8_t>(seed + i);
  return b;
}

// ---------------------------------------------------------------------------------------
// Camera

Sim_Vnt_Gige_Camera::Sim_Vnt_Gige_Camera(Vnt_Gige_Setup setup) : m_setup(std::move(setup)) {
  // Magic and sensor type come from the setup, not from the given block and identity, so the
  // stored memories agree with what the camera reports over the network.
  vnt::CameraProperty block = m_setup.block;
  block.set_i32(vnt::prop::board_code, static_cast<int32_t>(m_setup.magic));
  Vnt_Identity identity = m_setup.identity;
  identity.sensor_type = m_setup.sensor_type;
  m_memories = std::make_unique<Sim_Vnt_Hardware>(0x2001, identity, block,
                                                  m_setup.hardware_version);
  // The port may be 0 to let the system choose one, so the port really bound is read back before
  // the broadcast socket is bound to the same number.
  m_control = make_socket(m_setup.ip, m_setup.port, true, true);
  sockaddr_in local{};
  socklen_t length = sizeof local;
  ::getsockname(m_control.load(), reinterpret_cast<sockaddr*>(&local), &length);
  m_port = ntohs(local.sin_port);
  // Shares m_port with the control socket, which works because both set SO_REUSEADDR before they
  // bind. A setup that doesn't hear broadcasts leaves this socket out, and control_thread then
  // polls two sockets instead of three.
  if (m_setup.hear_broadcasts) m_broadcast = make_socket("0.0.0.0", m_port, true, true);
  // Has a port of its own, so an answer sent through it reaches the host from an unexpected
  // source, as the elsewhere faults need.
  m_elsewhere = make_socket(m_setup.ip, 0, false, false);
  m_stream = make_socket(m_setup.ip, 0, true, false);
  length = sizeof local;
  ::getsockname(m_stream.load(), reinterpret_cast<sockaddr*>(&local), &length);
  m_streamPort = ntohs(local.sin_port);

  m_regs[gv::gvcp_capability] = m_setup.gvcp_capability;
  m_regs[gv::stream_capability] = m_setup.stream_capability;
  m_regs[gv::stream_source_port] = m_streamPort;
  m_regs[gv::heartbeat_timeout] = 3000;
  m_regs[gv::packet_size] = 1500;
  build_record();
  // The threads start last because they use the sockets, registers and record set up above as soon
  // as they run.
  m_controlThread = std::thread([this] { control_thread(); });
  m_streamThread = std::thread([this] { stream_thread(); });
}

Sim_Vnt_Gige_Camera::~Sim_Vnt_Gige_Camera() {
  // Both threads look at m_stop between short waits (a 20 ms poll and a 1 ms sleep), so the joins
  // end soon. The sockets are closed after the joins, since the threads use them until then.
  m_stop = true;
  m_controlThread.join();
  m_streamThread.join();
  for (const int fd : {m_control.load(), m_broadcast, m_elsewhere, m_stream.load()})
    if (fd >= 0) ::close(fd);
}

// Opens a UDP socket bound to the given address and throws when that fails. A port of 0 lets the
// system choose, and the caller then reads the port back with getsockname.
int Sim_Vnt_Gige_Camera::make_socket(const std::string& ip, uint16_t port, bool broadcast,
                                     bool reuse) {
  // A socket belongs to the namespace it was created in for its whole life, so only its creation
  // has to run there; the bind below can be done from the thread's own namespace.
  const int fd = in_namespace(m_setup.netns_fd,
                              [] { return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); });
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  const int one = 1;
  if (broadcast) ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  if (reuse) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = parse_ip(ip);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // Saved before the close, which may change errno.
    const int error = errno;
    ::close(fd);
    throw std::runtime_error("bind " + ip + ":" + std::to_string(port) + ": " +
                             std::strerror(error));
  }
  return fd;
}

// Writes the whole discovery record afresh from m_setup. This also zeroes the status byte, so a
// caller that rebuilds the record later must put that byte back, as the force_ip command does.
void Sim_Vnt_Gige_Camera::build_record() {
  uint8_t* r = m_record.data();
  std::memset(r, 0, rec::kSize);
  put16(r + rec::version_major, m_setup.version_major);
  put16(r + rec::version_minor, m_setup.version_minor);
  put16(r + rec::reserved_8, m_setup.reserved_8);
  std::memcpy(r + rec::mac, m_setup.mac, 6);
  // Gives 0x7 with a persistent address and 0x6 without one.
  put32(r + rec::ip_config, 0x6 | (m_setup.persistent_ip ? 1 : 0));
  const uint32_t ip = parse_ip(m_setup.ip), mask = parse_ip(m_setup.mask),
                 gateway = parse_ip(m_setup.gateway);
  std::memcpy(r + rec::ip, &ip, 4);
  std::memcpy(r + rec::mask, &mask, 4);
  std::memcpy(r + rec::gateway, &gateway, 4);
  put_text(r + rec::maker, rec::maker_size, m_setup.maker);
  put_text(r + rec::model, rec::model_size, m_setup.model);
  put_text(r + rec::device_version, rec::device_version_size, m_setup.device_version);
  r[rec::link_speed] = m_setup.link_speed;
  r[rec::application] = m_setup.application;
  put_text(r + rec::series, rec::series_size, m_setup.series);
  put32(r + rec::sensor_type, static_cast<uint32_t>(m_setup.sensor_type));
  put16(r + rec::device_id, m_setup.device_id);
  put16(r + rec::firmware, m_setup.firmware);
  put16(r + rec::fpga, m_setup.fpga);
  put_text(r + rec::serial, rec::serial_size, m_setup.serial);
  put_text(r + rec::user_name, rec::user_name_size, m_setup.user_name);
}

std::string Sim_Vnt_Gige_Camera::ip() {
  std::scoped_lock hold(m_lock);
  return m_setup.ip;
}

Address Sim_Vnt_Gige_Camera::stream_address() { return Address(ip(), m_streamPort); }

// Lets an expired control lapse first, so the status byte in the copy is current even if no
// command has arrived since.
vnt::Gige_Record Sim_Vnt_Gige_Camera::record() {
  std::scoped_lock hold(m_lock);
  lapse_control();
  return m_record;
}

// ---------------------------------------------------------------------------------------
// Recording

void Sim_Vnt_Gige_Camera::record_datagram(Gige_Channel channel, bool to_camera,
                                          const Address& peer, const uint8_t* data,
                                          size_t length) {
  const size_t keep = channel == Gige_Channel::stream ? std::min(length, kStreamRecordBytes) : length;
  std::scoped_lock hold(m_logLock);
  m_datagrams.push_back({channel, to_camera, peer, length, std::vector<uint8_t>(data, data + keep)});
}

std::vector<Gige_Datagram> Sim_Vnt_Gige_Camera::datagrams() {
  std::scoped_lock hold(m_logLock);
  return m_datagrams;
}

// Picks the logged control datagrams sent to the camera that start with the command key 0x42 and
// carry this code. They were logged before being handled, so repeats by the host, refused commands
// and commands met with silence are all included.
std::vector<std::vector<uint8_t>> Sim_Vnt_Gige_Camera::commands(uint16_t code) {
  std::vector<std::vector<uint8_t>> out;
  std::scoped_lock hold(m_logLock);
  for (const Gige_Datagram& d : m_datagrams)
    if (d.to_camera && d.channel == Gige_Channel::control && d.bytes.size() >= 8 &&
        d.bytes[0] == 0x42 && get16(d.bytes.data() + 2) == code)
      out.push_back(d.bytes);
  return out;
}

int Sim_Vnt_Gige_Camera::count(uint16_t code) { return static_cast<int>(commands(code).size()); }

void Sim_Vnt_Gige_Camera::clear_datagrams() {
  std::scoped_lock hold(m_logLock);
  m_datagrams.clear();
}

std::vector<std::array<uint32_t, 3>> Sim_Vnt_Gige_Camera::resend_requests() {
  std::scoped_lock hold(m_lock);
  return m_resends;
}

// ---------------------------------------------------------------------------------------
// Registers and state

uint32_t Sim_Vnt_Gige_Camera::reg(uint32_t address) {
  std::scoped_lock hold(m_lock);
  const auto it = m_regs.find(address);
  return it != m_regs.end() ? it->second : 0;
}

// Stores the value directly: unlike a write by the host it needs no control, isn't listed in
// reg_writes() and starts no test packet or acquisition.
void Sim_Vnt_Gige_Camera::set_reg(uint32_t address, uint32_t value) {
  std::scoped_lock hold(m_lock);
  m_regs[address] = value;
}

std::vector<std::pair<uint32_t, uint32_t>> Sim_Vnt_Gige_Camera::reg_writes() {
  std::scoped_lock hold(m_lock);
  return m_regWrites;
}

uint32_t Sim_Vnt_Gige_Camera::fpga_reg(uint32_t reg) {
  std::scoped_lock hold(m_lock);
  const auto it = m_fpga.find(reg);
  return it != m_fpga.end() ? it->second : 0;
}

void Sim_Vnt_Gige_Camera::set_fpga_reg(uint32_t reg, uint32_t value) {
  std::scoped_lock hold(m_lock);
  m_fpga[reg] = value;
}

std::vector<std::pair<uint32_t, uint32_t>> Sim_Vnt_Gige_Camera::fpga_writes() {
  std::scoped_lock hold(m_lock);
  return m_fpgaWrites;
}

uint16_t Sim_Vnt_Gige_Camera::sensor_reg(uint16_t reg) {
  std::scoped_lock hold(m_lock);
  const auto it = m_sensor.find(reg);
  return it != m_sensor.end() ? it->second : 0;
}

void Sim_Vnt_Gige_Camera::set_sensor_reg(uint16_t reg, uint16_t value) {
  std::scoped_lock hold(m_lock);
  m_sensor[reg] = value;
}

std::vector<std::pair<uint16_t, uint16_t>> Sim_Vnt_Gige_Camera::sensor_writes() {
  std::scoped_lock hold(m_lock);
  return m_sensorWrites;
}

uint8_t Sim_Vnt_Gige_Camera::gpio(uint8_t pin) {
  std::scoped_lock hold(m_lock);
  return m_gpio[pin];
}

uint8_t Sim_Vnt_Gige_Camera::gpio_direction(uint8_t pin) {
  std::scoped_lock hold(m_lock);
  return m_gpioDirection[pin];
}

void Sim_Vnt_Gige_Camera::set_gpio(uint8_t pin, uint8_t level) {
  std::scoped_lock hold(m_lock);
  m_gpio[pin] = level;
}

bool Sim_Vnt_Gige_Camera::controlled() {
  std::scoped_lock hold(m_lock);
  lapse_control();
  return m_controller.has_value();
}

std::optional<Address> Sim_Vnt_Gige_Camera::controller() {
  std::scoped_lock hold(m_lock);
  lapse_control();
  return m_controller;
}

// Ends the host's control when nothing was heard from it for longer than the heartbeat register
// says: with 3000, a host last heard 3001 ms ago has lost it. No timer does this, so whoever reads
// the control state calls this first, with m_lock held. It also sets the record's status byte to
// match.
void Sim_Vnt_Gige_Camera::lapse_control() {
  if (m_controller) {
    const auto timeout = static_cast<int64_t>(m_regs[gv::heartbeat_timeout]);
    if (now_ms() - m_lastContactMs > timeout) m_controller.reset();
  }
  m_record[rec::status] = m_controller ? 1 : 0;
}

// With no controller anyone may write; otherwise only the host that holds control. The caller
// holds m_lock and has already let an expired control lapse.
bool Sim_Vnt_Gige_Camera::may_write(const Address& from) {
  return !m_controller || *m_controller == from;
}

void Sim_Vnt_Gige_Camera::fault(uint16_t code, Gige_Fault kind, int count, int skip,
                                uint16_t status) {
  std::scoped_lock hold(m_lock);
  m_faults.push_back({code, kind, count, skip, status, std::nullopt});
}

// Strikes only requests whose payload begins with this address. For a command that names several
// registers, just the first is compared.
void Sim_Vnt_Gige_Camera::fault_register(uint16_t code, uint32_t address, Gige_Fault kind,
                                         int count, uint16_t status) {
  std::scoped_lock hold(m_lock);
  m_faults.push_back({code, kind, count, 0, status, address});
}

void Sim_Vnt_Gige_Camera::clear_faults() {
  std::scoped_lock hold(m_lock);
  m_faults.clear();
}

// Finds the first fault that fits the request and uses up one strike, with m_lock held by the
// caller. With skip 1 and count 2, the first matching request passes and the next two are struck,
// after which the fault is removed.
std::optional<Sim_Vnt_Gige_Camera::Fault> Sim_Vnt_Gige_Camera::take_fault(const Request& request) {
  for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
    if (it->code != request.code) continue;
    if (it->address &&
        (request.payload.size() < 4 || get32(request.payload.data()) != *it->address))
      continue;
    if (it->skip > 0) {
      --it->skip;
      // A fault that is still skipping ends the search, so later faults for the same request wait
      // until this one is used up.
      return std::nullopt;
    }
    Fault f = *it;
    if (--it->count <= 0) m_faults.erase(it);
    return f;
  }
  return std::nullopt;
}

void Sim_Vnt_Gige_Camera::set_silent(bool silent) {
  std::scoped_lock hold(m_lock);
  m_silent = silent;
}

void Sim_Vnt_Gige_Camera::set_discovery_answers(bool unicast, bool broadcast) {
  std::scoped_lock hold(m_lock);
  m_unicastAnswers = unicast;
  m_broadcastAnswers = broadcast;
}

void Sim_Vnt_Gige_Camera::set_record_status(uint8_t status) {
  std::scoped_lock hold(m_lock);
  m_record[rec::status] = status;
}

// Changes the setup as well as the record, so the name survives a later build_record.
void Sim_Vnt_Gige_Camera::set_user_name(const std::string& name) {
  std::scoped_lock hold(m_lock);
  m_setup.user_name = name;
  put_text(m_record.data() + rec::user_name, rec::user_name_size, name);
}

void Sim_Vnt_Gige_Camera::set_auto_frames(bool on) {
  std::scoped_lock hold(m_lock);
  m_autoFrames = on;
}

void Sim_Vnt_Gige_Camera::set_resends_served(bool on) {
  std::scoped_lock hold(m_lock);
  m_resendsServed = on;
}

int Sim_Vnt_Gige_Camera::blocks_sent() {
  std::scoped_lock hold(m_lock);
  return m_blocksSent;
}

int Sim_Vnt_Gige_Camera::test_packets_sent() {
  std::scoped_lock hold(m_lock);
  return m_testPackets;
}

int Sim_Vnt_Gige_Camera::test_packets_lost() {
  std::scoped_lock hold(m_lock);
  return m_testPacketsLost;
}

// ---------------------------------------------------------------------------------------
// Sending

void Sim_Vnt_Gige_Camera::send_to(int fd, const Address& to, const uint8_t* data, size_t length,
                                  Gige_Channel channel) {
  // Logged before it is sent, so by the time the host has the datagram a test can already find it
  // in the log. The log therefore also holds datagrams whose sending failed.
  record_datagram(channel, false, to, data, length);
  ::sendto(fd, data, length, 0, reinterpret_cast<const sockaddr*>(&to.raw()), sizeof(sockaddr_in));
}

void Sim_Vnt_Gige_Camera::send_from_control(const Address& to, const std::vector<uint8_t>& bytes) {
  send_to(m_control, to, bytes.data(), bytes.size(), Gige_Channel::control);
}

// Reads the destination from the stream registers, where port 0 or host 0 means the stream is
// closed and gives an address with port 0. The register holds the host as a number, hence the
// htonl. The all-ones address is replaced by the setup's broadcast target.
Address Sim_Vnt_Gige_Camera::stream_destination() {
  std::scoped_lock hold(m_lock);
  const uint32_t port = m_regs[gv::stream_port] & 0xFFFF;
  const uint32_t host = m_regs[gv::stream_destination];
  if (port == 0 || host == 0) return Address(uint16_t{0});
  if (host == 0xFFFFFFFF) return Address(m_setup.broadcast_target, static_cast<uint16_t>(port));
  return Address(htonl(host), static_cast<uint16_t>(port));
}

bool Sim_Vnt_Gige_Camera::send_stream_datagram(const std::vector<uint8_t>& bytes) {
  const Address to = stream_destination();
  if (to.port() == 0) return false;
  send_to(m_stream, to, bytes.data(), bytes.size(), Gige_Channel::stream);
  return true;
}

// Sends the block's packets in its own order, which may leave out, repeat or swap ids, or from
// leader to trailer when none is given. Returns false with nothing sent when the stream has no
// destination. The sending happens without m_lock, so commands are still handled during a long
// block.
bool Sim_Vnt_Gige_Camera::send_block(const Gvsp_Block& block) {
  const Address to = stream_destination();
  if (to.port() == 0) return false;
  std::vector<uint32_t> order = block.order;
  if (order.empty())
    for (uint32_t id = 0; id <= block.trailer_id(); ++id) order.push_back(id);
  for (const uint32_t id : order) {
    const std::vector<uint8_t> d = block.datagram(id);
    send_to(m_stream, to, d.data(), d.size(), Gige_Channel::stream);
  }
  std::scoped_lock hold(m_lock);
  // The last eight blocks are kept for resends. A block enters the list after its last packet went
  // out, and packets that its order left out can then be asked for.
  m_recent.push_back(block);
  if (m_recent.size() > 8) m_recent.erase(m_recent.begin());
  ++m_blocksSent;
  return true;
}

// Sends packets first to last of a kept block again, marked kResent. The request is noted even
// when resends are switched off or the stream is closed. The destination is worked out here
// because handle already holds m_lock, which stream_destination would take itself.
void Sim_Vnt_Gige_Camera::resend(uint16_t block_id, uint32_t first, uint32_t last) {
  m_resends.push_back({block_id, first, last});
  if (!m_resendsServed) return;
  const uint32_t port = m_regs[gv::stream_port] & 0xFFFF;
  const uint32_t host = m_regs[gv::stream_destination];
  if (port == 0 || host == 0) return;
  const Address to = host == 0xFFFFFFFF
                         ? Address(m_setup.broadcast_target, static_cast<uint16_t>(port))
                         : Address(htonl(host), static_cast<uint16_t>(port));
  for (const Gvsp_Block& block : m_recent) {
    if (block.block_id != block_id) continue;
    // The range ends at the trailer, so a request up to 0xFFFFFFFF sends no ids beyond the block.
    for (uint32_t id = first; id <= last && id <= block.trailer_id(); ++id) {
      // Ids named in never_served stay lost however often the host asks, which makes a block that
      // can't be completed.
      if (block.never_served.count(id)) continue;
      const std::vector<uint8_t> d = block.datagram(id, kResent);
      send_to(m_stream, to, d.data(), d.size(), Gige_Channel::stream);
    }
  }
}

void Sim_Vnt_Gige_Camera::send_test_packet(uint32_t size) {
  // The size counts the 20-byte IP and 8-byte UDP headers, so 1500 sends 1472 bytes of data, and a
  // size of 28 or less leaves nothing to send.
  if (size <= 28) return;
  ++m_testPackets;
  // Stands in for a path that drops large packets: one above the limit counts as sent and lost,
  // but is neither logged nor put on the network.
  if (size > m_setup.probe_limit) {
    ++m_testPacketsLost;
    return;
  }
  const uint32_t port = m_regs[gv::stream_port] & 0xFFFF;
  const uint32_t host = m_regs[gv::stream_destination];
  const Address to = host == 0xFFFFFFFF
                         ? Address(m_setup.broadcast_target, static_cast<uint16_t>(port))
                         : Address(htonl(host), static_cast<uint16_t>(port));
  std::vector<uint8_t> packet(size - 28, 0x5A);
  record_datagram(Gige_Channel::stream, false, to, packet.data(), packet.size());
  // A test packet goes out unfragmented or not at all.
  const int fd = m_stream.load();
  int discover = IP_PMTUDISC_DO;
  ::setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &discover, sizeof discover);
  if (::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to.raw()),
               sizeof(sockaddr_in)) < 0)
    ++m_testPacketsLost;  // larger than the path takes unfragmented
  // Goes back to the mode that lets the system fragment where needed, so frames sent later on the
  // same socket aren't refused for their size.
  discover = IP_PMTUDISC_WANT;
  ::setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &discover, sizeof discover);
}

// ---------------------------------------------------------------------------------------
// Commands

void Sim_Vnt_Gige_Camera::control_thread() {
  std::vector<uint8_t> buffer(65536);
  // The socket list is built anew on each pass, because a force_ip command replaces the control
  // and stream sockets. The stream socket is served first within a pass, so none closed by that
  // command is read afterwards.
  while (!m_stop.load()) {
    // The stream port only hears the host's datagrams that keep the path open.
    pollfd fds[3] = {{m_stream.load(), POLLIN, 0}, {m_control.load(), POLLIN, 0},
                     {m_broadcast, POLLIN, 0}};
    const nfds_t count = m_broadcast >= 0 ? 3 : 2;
    // The 20 ms limit lets the loop see m_stop when nothing arrives; a failed poll is simply tried
    // again.
    if (::poll(fds, count, 20) <= 0) continue;
    for (nfds_t i = 0; i < count; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      sockaddr_in peer{};
      socklen_t length = sizeof peer;
      const ssize_t n = ::recvfrom(fds[i].fd, buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr*>(&peer), &length);
      if (n < 0) continue;
      const Address from(peer);
      if (i == 0) {
        record_datagram(Gige_Channel::stream, true, from, buffer.data(), static_cast<size_t>(n));
        continue;
      }
      record_datagram(Gige_Channel::control, true, from, buffer.data(), static_cast<size_t>(n));
      handle(buffer.data(), static_cast<size_t>(n), from);
    }
  }
}

// Runs after the command has done its work, so a silent or error fault hides only the result: a
// register write is still in force. The faults ending in _then_right send a bad answer followed by
// the correct one, and the others replace the answer. Each call can use up one fault strike, so a
// discovery answered both by unicast and broadcast may use two.
void Sim_Vnt_Gige_Camera::answer(const Request& request, uint16_t status, uint16_t code,
                                 const std::vector<uint8_t>& payload) {
  const std::optional<Fault> fault = take_fault(request);
  if (!fault) return send_answer(request, status, code, payload, std::nullopt, 0);
  switch (fault->kind) {
    case Gige_Fault::wrong_code_then_right:
      send_answer(request, status, code, payload, Gige_Fault::wrong_code, 0);
      break;
    case Gige_Fault::old_id_then_right:
      send_answer(request, status, code, payload, Gige_Fault::old_id, 0);
      break;
    case Gige_Fault::overlong_then_right:
      send_answer(request, status, code, payload, Gige_Fault::overlong, 0);
      break;
    case Gige_Fault::elsewhere_then_right:
      send_answer(request, status, code, payload, Gige_Fault::elsewhere, 0);
      break;
    case Gige_Fault::empty_datagram_then_right:
      send_to(m_control.load(), request.from, nullptr, 0, Gige_Channel::control);
      break;
    default:
      return send_answer(request, status, code, payload, fault->kind, fault->status);
  }
  send_answer(request, status, code, payload, std::nullopt, 0);
}

// Builds the answer as status, code, length and request id in 8 bytes, then the payload, and bends
// the part the fault names.
void Sim_Vnt_Gige_Camera::send_answer(const Request& request, uint16_t status, uint16_t code,
                                      const std::vector<uint8_t>& payload,
                                      std::optional<Gige_Fault> kind, uint16_t fault_status) {
  if (kind == Gige_Fault::silent) return;
  std::vector<uint8_t> body = payload;
  uint16_t id = request.id;
  int fd = m_control.load();
  if (kind == Gige_Fault::error_status) {
    status = fault_status;
    body.clear();
  } else if (kind == Gige_Fault::wrong_code) {
    code = static_cast<uint16_t>(code + 0x100);
  } else if (kind == Gige_Fault::old_id) {
    id = static_cast<uint16_t>(id - 1);
  } else if (kind == Gige_Fault::longer) {
    body.resize(body.size() + 8, 0xEE);
  } else if (kind == Gige_Fault::shorter) {
    body.resize(body.size() > 4 ? body.size() - 4 : 0);
  } else if (kind == Gige_Fault::empty) {
    body.clear();
  } else if (kind == Gige_Fault::elsewhere) {
    fd = m_elsewhere;
  }
  // Taken after the payload was changed, so longer, shorter and empty answers still announce their
  // true size. An overlong one announces 8 bytes more than it carries.
  const size_t announced = body.size() + (kind == Gige_Fault::overlong ? 8 : 0);
  std::vector<uint8_t> d(8 + body.size());
  put16(d.data(), status);
  put16(d.data() + 2, code);
  put16(d.data() + 4, static_cast<uint32_t>(announced));
  put16(d.data() + 6, id);
  std::copy(body.begin(), body.end(), d.begin() + 8);
  send_to(fd, request.from, d.data(), d.size(), Gige_Channel::control);
}

// Carries out one register write and returns the status for the answer, 0 when accepted. Refused
// writes are neither stored nor logged. The caller holds m_lock.
uint16_t Sim_Vnt_Gige_Camera::handle_write(uint32_t address, uint32_t value, const Address& from) {
  if (address == gv::privilege) {
    // Bit 0x2 takes control and a value without it gives control up; both are refused while
    // another host holds it. Control lives in m_controller rather than in m_regs, so a register
    // read makes up its value from there.
    if (value & 0x2) {
      if (!may_write(from)) return kAccessDenied;
      m_controller = from;
      m_lastContactMs = now_ms();
    } else {
      if (!may_write(from)) return kAccessDenied;
      m_controller.reset();
    }
    m_regWrites.emplace_back(address, value);
    m_record[rec::status] = m_controller ? 1 : 0;
    return 0;
  }
  if (!may_write(from)) return kAccessDenied;
  m_regs[address] = value;
  m_regWrites.emplace_back(address, value);
  // Both top bits set ask for a test packet of the size in the low 16 bits: 0xC00005DC sends one
  // of 1500 bytes. The value is stored with those bits, so readers of the size mask it with
  // 0xFFFF.
  if (address == gv::packet_size && (value & 0xC0000000) == 0xC0000000)
    send_test_packet(value & 0xFFFF);
  if (address == gv::acquisition_start && value == 1) m_acquiring = true;
  if (address == gv::acquisition_stop && value == 1) m_acquiring = false;
  return 0;
}

// Handles one command datagram from start to answer, holding m_lock throughout; the helpers it
// calls rely on that and don't take m_lock. Datagrams shorter than the 8-byte header or without
// the key 0x42 are dropped without an answer.
void Sim_Vnt_Gige_Camera::handle(const uint8_t* data, size_t length, const Address& from) {
  if (length < 8 || data[0] != 0x42) return;
  Request r;
  r.flags = data[1];
  r.code = get16(data + 2);
  r.id = get16(data + 6);
  const size_t announced = get16(data + 4);
  // Takes the smaller of the announced and the received length, so the cases below can trust n not
  // to reach past the datagram.
  r.payload.assign(data + 8, data + 8 + std::min(announced, length - 8));
  r.from = from;
  const uint8_t* p = r.payload.data();
  const size_t n = r.payload.size();

  std::scoped_lock hold(m_lock);
  // Must come before the contact time is renewed: a host that returns after its timeout has lost
  // control and can't revive it just by sending something.
  lapse_control();
  // A silent camera returns before it renews the contact time, so the host's control also runs out
  // while it is silent.
  if (m_silent) return;
  if (m_controller && *m_controller == from) m_lastContactMs = now_ms();

  std::vector<uint8_t> out;
  uint16_t status = 0;
  uint16_t ack = r.code;
  // Commands in this range act on the hardware, so they need control just as register writes do.
  // Their answers carry the command's own code, whereas the standard commands answer with the code
  // plus one.
  const bool vendor = r.code >= 0x8000 && r.code <= 0x8016;
  if (vendor && !may_write(from)) return answer(r, kAccessDenied, ack, {});

  switch (r.code) {
    case gv::packet_resend:
      // A resend request gets no answer of its own; the packets are the reply.
      if (n >= 12) resend(get16(p + 2), get32(p + 4), get32(p + 8));
      return;
    case gv::discovery: {
      lapse_control();
      const std::vector<uint8_t> record(m_record.begin(), m_record.end());
      if (m_unicastAnswers) answer(r, 0, gv::discovery + 1, record);
      if (m_broadcastAnswers) {
        Request to_all = r;
        // The broadcast answer goes to the port the host asked from, since that is where it
        // listens.
        to_all.from = Address(m_setup.broadcast_target, from.port());
        answer(to_all, 0, gv::discovery + 1, record);
      }
      return;
    }
    case gv::force_ip: {
      // The command may reach several cameras, so one whose MAC differs ignores it without an
      // answer.
      if (n < 56 || std::memcmp(p + 2, m_setup.mac, 6) != 0) return;
      uint32_t ip = 0, mask = 0, gateway = 0;
      std::memcpy(&ip, p + 20, 4);
      std::memcpy(&mask, p + 36, 4);
      std::memcpy(&gateway, p + 52, 4);
      // An address of 0 gives up the persistent address, while any other becomes the camera's own.
      const bool persistent = ip != 0;
      char text[INET_ADDRSTRLEN];
      const auto dotted = [&text](uint32_t v) {
        in_addr a{v};
        return std::string(::inet_ntop(AF_INET, &a, text, sizeof text));
      };
      if (persistent && dotted(ip) != m_setup.ip) {
        // The camera moves to its new address.
        try {
          // Both new sockets are opened before the old ones are closed, so if the address can't be
          // bound the camera stays reachable at its old one. The host then gets no answer.
          const int control = make_socket(dotted(ip), m_port, true, true);
          const int stream = make_socket(dotted(ip), 0, true, false);
          ::close(m_control);
          ::close(m_stream);
          m_control = control;
          m_stream = stream;
          sockaddr_in local{};
          socklen_t size = sizeof local;
          ::getsockname(stream, reinterpret_cast<sockaddr*>(&local), &size);
          m_streamPort = ntohs(local.sin_port);
          m_regs[gv::stream_source_port] = m_streamPort;
        } catch (const std::exception&) {
          return;
        }
      }
      if (persistent) {
        m_setup.ip = dotted(ip);
        m_setup.mask = dotted(mask);
        m_setup.gateway = dotted(gateway);
      }
      m_setup.persistent_ip = persistent;
      // build_record clears the status byte, which has to keep showing whether a host holds
      // control.
      const uint8_t status_byte = m_record[rec::status];
      build_record();
      m_record[rec::status] = status_byte;
      // The record then reports no address, though the sockets stay bound to the old one and
      // m_setup keeps it.
      if (!persistent) {
        std::memset(m_record.data() + rec::ip, 0, 4);
        std::memset(m_record.data() + rec::mask, 0, 4);
        std::memset(m_record.data() + rec::gateway, 0, 4);
      }
      // Sent from the current control socket, so after a move the answer already comes from the
      // new address.
      return answer(r, 0, gv::force_ip + 1, {});
    }
    case gv::read_reg:
      ack = gv::read_reg + 1;
      // Takes whole 4-byte addresses and ignores leftover bytes. The values come back in the order
      // asked, with 0 for registers never set.
      for (size_t i = 0; i + 4 <= n; i += 4) {
        const uint32_t address = get32(p + i);
        uint32_t value = m_regs[address];
        if (address == gv::privilege) value = m_controller ? 2 : 0;
        out.resize(out.size() + 4);
        put32(out.data() + out.size() - 4, value);
      }
      break;
    case gv::write_reg:
      ack = gv::write_reg + 1;
      // Stops at the first refused pair; the pairs before it stay written, and the whole command
      // is answered with the refusal.
      for (size_t i = 0; i + 8 <= n && status == 0; i += 8)
        status = handle_write(get32(p + i), get32(p + i + 4), from);
      break;
    case gv::read_mem: {
      ack = gv::read_mem + 1;
      if (n < 12) {
        status = kNotImplemented;
        break;
      }
      const uint32_t address = get32(p);
      const uint16_t bytes = get16(p + 10);
      // The answer repeats the address before the data. Bytes other than the hardware version read
      // as zero, as does the room left after a version text shorter than the request.
      out.assign(8 + bytes, 0);
      put32(out.data(), address);
      if (address == gv::hardware_version) {
        const std::string& v = m_setup.hardware_version;
        std::memcpy(out.data() + 8, v.data(), std::min<size_t>(v.size(), bytes));
      }
      break;
    }
    case gv::device_reset:
    case gv::soft_trigger:
    case gv::trigger_command2:
    case gv::trigger_reserved:
    case gv::setup_clock:
      break;
    case gv::flash_command:
      // Command word 0 erases the unit at the given address; other command words are acknowledged
      // without effect.
      if (n >= 8 && get32(p + 4) == 0 && m_memories->flash_erase(get32(p)) != 0) status = kAccessDenied;
      break;
    case gv::flash_write: {
      if (n < 8) {
        status = kNotImplemented;
        break;
      }
      const uint32_t chunk = get32(p + 4);
      // The chunk is compared with the bytes that really arrived before the flash copies them, so
      // a request announcing too much is refused instead of being read past its end.
      if (chunk > n - 8 || m_memories->flash_write(get32(p), static_cast<uint16_t>(chunk), p + 8) != 0)
        status = kAccessDenied;
      break;
    }
    case gv::flash_read: {
      if (n < 8) {
        status = kNotImplemented;
        break;
      }
      const uint32_t chunk = get32(p + 4);
      out.assign(chunk, 0);
      if (m_memories->flash_read(get32(p), static_cast<uint16_t>(chunk), out.data()) != 0) {
        status = kAccessDenied;
        out.clear();
      }
      break;
    }
    case gv::sensor_write8:
      // Goes to the write log alone; the values that sensor_read answers with don't change.
      if (n >= 3) m_sensorWrites.emplace_back(p[1], p[2]);
      break;
    case gv::sensor_write:
      // A device word and register, value pairs (a raw I2C write has no whole pairs).
      if (n >= 2 && (n - 2) % 4 == 0)
        for (size_t i = 2; i + 4 <= n; i += 4) {
          const uint16_t reg = get16(p + i), value = get16(p + i + 2);
          if (reg == 0xFFFF) continue;  // a wait the camera makes
          m_sensor[reg] = value;
          m_sensorWrites.emplace_back(reg, value);
        }
      break;
    case gv::sensor_read:
      if (n < 4) {
        status = kNotImplemented;
        break;
      }
      out.resize(2);
      put16(out.data(), m_sensor[get16(p + 2)]);
      break;
    case gv::i2c_read:
      // No I2C device is modelled: the answer is as many zero bytes as the second byte asks for.
      if (n >= 2 && (p[0] == 2 || n == 2)) out.assign(p[1], 0);
      break;
    case gv::gpio_direction:
      if (n >= 2) m_gpioDirection[p[0]] = p[1];
      break;
    case gv::gpio_level:
      if (n >= 2) m_gpio[p[0]] = p[1];
      break;
    case gv::gpio_read:
      if (n >= 1) out.push_back(m_gpio[p[0]]);
      break;
    case gv::fpga_write:
      for (size_t i = 0; i + 8 <= n; i += 8) {
        const uint32_t reg = get32(p + i), value = get32(p + i + 4);
        if (reg == 0xFFFFFFFF) continue;  // a wait the camera makes
        m_fpga[reg] = value;
        m_fpgaWrites.emplace_back(reg, value);
      }
      break;
    case gv::fpga_read:
      if (n < 4) {
        status = kNotImplemented;
        break;
      }
      out.resize(4);
      put32(out.data(), m_fpga[get32(p)]);
      break;
    case gv::fpga_masked_write:
      if (n >= 12) {
        const uint32_t reg = get32(p), mask = get32(p + 4), value = get32(p + 8);
        // Changes the masked bits and keeps the rest: 0xF0 with mask 0x0F and value 0x35 becomes
        // 0xF5. The log gets this resulting value, not the one sent.
        m_fpga[reg] = (m_fpga[reg] & ~mask) | (value & mask);
        m_fpgaWrites.emplace_back(reg, m_fpga[reg]);
      }
      break;
    default:
      status = kNotImplemented;
      ack = static_cast<uint16_t>(r.code < 0x8000 ? r.code + 1 : r.code);
      break;
  }
  // An answer with an error status never carries data, even if some was gathered before the error.
  answer(r, status, ack, status == 0 ? out : std::vector<uint8_t>{});
}

// ---------------------------------------------------------------------------------------
// Frames

bool Sim_Vnt_Gige_Camera::streaming() {
  const bool acquisition_registers = (m_setup.stream_capability & 0x200000) != 0;
  return m_autoFrames && (m_regs[gv::stream_port] & 0xFFFF) != 0 &&
         m_regs[gv::stream_destination] != 0 && (!acquisition_registers || m_acquiring);
}

void Sim_Vnt_Gige_Camera::stream_thread() {
  using Clock = std::chrono::steady_clock;
  auto next = Clock::now();
  while (!m_stop.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Gvsp_Block block;
    {
      std::scoped_lock hold(m_lock);
      if (!streaming()) {
        // Keeps the due time at the present while idle, so the first frame goes out as soon as
        // streaming begins.
        next = Clock::now();
        continue;
      }
      if (Clock::now() < next) continue;
      // Counted from now rather than from the last due time, so a late frame isn't followed by a
      // burst to catch up.
      next = Clock::now() + std::chrono::microseconds(m_setup.frame_interval_us);
      // A size fixed in the setup wins; otherwise the frame follows what the host wrote to FPGA
      // registers 6, 7 and 14, and a byte count of 0 means one byte per pixel.
      const uint32_t width = m_setup.image_width ? m_setup.image_width : m_fpga[6];
      const uint32_t height = m_setup.image_height ? m_setup.image_height : m_fpga[7];
      uint32_t bytes = m_setup.image_width ? m_setup.image_bytes : m_fpga[14];
      if (bytes == 0) bytes = width * height;
      const uint32_t packet = m_regs[gv::packet_size] & 0xFFFF;
      // No frame is made until the geometry is complete, and it is tried again an interval later.
      // A packet size of 36 or less would leave no room for payload and make payload_count divide
      // by zero, and 64 MiB bounds the image.
      if (width == 0 || height == 0 || bytes == 0 || packet <= 36 || bytes > (64u << 20)) continue;
      const uint16_t id = m_nextBlock;
      // Block ids run from 1 to 0xFFFF and then start at 1 again, so the wrap never yields 0.
      m_nextBlock = static_cast<uint16_t>(m_nextBlock == 0xFFFF ? 1 : m_nextBlock + 1);
      block.block_id = id;
      block.width = width;
      block.height = height;
      block.pixel_format = m_fpga.count(8) ? m_fpga[8] : m_setup.pixel_format;
      // Of the packet size, 28 bytes are IP and UDP headers and 8 the stream header: 1500 leaves
      // 1464 for the image.
      block.payload_bytes = packet - 36;
      block.timestamp = 1000ull * id;
      block.image.resize(bytes);
      // The image counts up from the block id, so block 3 starts 3, 4, 5 and a receiver can tell
      // which block its data came from.
      for (uint32_t i = 0; i < bytes; ++i) block.image[i] = static_cast<uint8_t>(id + i);
    }
    // Called after the lock's scope has ended, because send_block takes m_lock itself. If the host
    // closed the stream in between, nothing is sent.
    send_block(block);
  }
}

}  // namespace Sim
