/*
 * Talks to cameras behind PCIe FPGA cards through the RIFFA driver. The fpga_ functions wrap the
 * driver's ioctls, a PcieChannel owns one open card, and a PcieCameraLink sends its commands over
 * the channel it points to. Commands are fixed-size packets with a 16-byte little-endian header
 * and, in most cases, a byte sum near the end. Cards are opened and probed by hvxccd_listPcieCards
 * into a list under a mutex, which hvxccd_forEachPcieCard then walks.
 */
#include "sdk/hvxccd/src/PCIE.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "sdk/hvxccd/src/PCIEIO.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint64_t kCommandSendMs = 25000;
constexpr uint64_t kVendorSendMs = 10000;
constexpr uint64_t kVendorReplyMs = 1000;
constexpr uint64_t kVendorLongReplyMs = 10000;  // the LowLevelA0 commands answer late
constexpr uint16_t kVendorPayloadBytes = 64;

// Stores the low byte first whatever the host's byte order, and drops bits above the sixteenth.
void put16(uint8_t* p, size_t at, uint32_t v) {
  p[at] = static_cast<uint8_t>(v);
  p[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, size_t at, uint32_t v) {
  put16(p, at, v & 0xFFFF);
  put16(p, at + 2, v >> 16);
}
uint32_t get32(const uint8_t* p, size_t at) {
  return uint32_t{p[at]} | uint32_t{p[at + 1]} << 8 | uint32_t{p[at + 2]} << 16 |
         uint32_t{p[at + 3]} << 24;
}
// The byte sum of bytes 0 .. count - 1, stored at `at`.
void put_sum(uint8_t* p, size_t count, size_t at) {
  // The packet must be complete before this runs, and `at` must lie outside the summed bytes: a
  // 48-byte packet sums bytes 0 to 31 and stores the result at 44.
  uint32_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum += p[i];
  put32(p, at, sum);
}
// Fills bytes 0 to 15, so contents start at 16. In the calls here `kind` equals the packet's size
// in 16-byte units: 2 for 32 bytes, 3 for 48, 7 for 112.
void put_header(uint8_t* p, uint32_t first, uint32_t kind, uint32_t command, uint32_t tag) {
  put32(p, 0, first);
  put32(p, 4, kind);
  put32(p, 8, command);
  put32(p, 12, tag);
}

// The link may exist while its card is closed, so the open handle inside the channel is tested as
// well.
bool usable(const PcieCameraLink* link) { return link && link->card && link->card->card; }

// Counts are in 32-bit words, so 12 words are a 48-byte packet. Offset 0 and last 1 make each
// packet a transfer of its own.
int32_t send_command(PcieCameraLink* link, const uint8_t* packet, uint32_t words,
                     uint64_t timeout_ms) {
  return link->card->send(link->commandChannel, packet, words, 0, 1, timeout_ms);
}

// Guards the list below. The channels sit behind unique_ptr, so their addresses stay the same when
// the vector moves its entries.
std::mutex cards_mutex;
std::vector<Pcie_Card> cards;

}  // namespace

FpgaCardHandle::~FpgaCardHandle() {
  // A handle whose open failed holds a negative descriptor, which must not be closed.
  if (fd >= 0) Hvxccd::riffa_device().close(fd);
}

// Opens the device for this one query and closes it again. A negative result can come from the
// open or the ioctl; callers take 0 as success.
int fpga_list(Hvxccd::FpgaInfoList* list) {
  Hvxccd::Riffa_Device& device = Hvxccd::riffa_device();
  const int fd = device.open(Hvxccd::kRiffaPath, O_RDWR | O_SYNC);
  if (fd < 0) return fd;
  const int result = device.ioctl(fd, Hvxccd::kRiffaList, list);
  device.close(fd);
  return result;
}

// Every card is opened through the same device path, so success does not prove that card_id
// exists; the id only goes along with later requests.
std::unique_ptr<FpgaCardHandle> fpga_card_open(int32_t card_id) {
  auto handle = std::make_unique<FpgaCardHandle>();
  handle->id = card_id;
  handle->fd = Hvxccd::riffa_device().open(Hvxccd::kRiffaPath, O_RDWR | O_SYNC);
  if (handle->fd < 0) return nullptr;
  return handle;
}

void fpga_card_close(std::unique_ptr<FpgaCardHandle> handle) { handle.reset(); }

// The buffer must hold 4 * words bytes. The result is the driver's own, or -1 without a handle.
int32_t fpga_channel_send(FpgaCardHandle* handle, int32_t channel, const void* buffer,
                          uint32_t words, uint32_t offset, uint32_t last, uint64_t timeout_ms) {
  if (!handle) return -1;
  Hvxccd::FpgaChannelIo io;
  io.cardId = handle->id;
  io.channel = channel;
  io.words = words;
  io.destOffset = offset;
  io.lastFlag = last;
  io.timeoutMs = timeout_ms;
  // The driver only reads a buffer it sends.
  io.buffer = const_cast<void*>(buffer);
  return Hvxccd::riffa_device().ioctl(handle->fd, Hvxccd::kRiffaSend, &io);
}

int32_t fpga_channel_recv(FpgaCardHandle* handle, int32_t channel, void* buffer, uint32_t words,
                          uint64_t timeout_ms) {
  if (!handle) return -1;
  Hvxccd::FpgaChannelIo io;
  io.cardId = handle->id;
  io.channel = channel;
  io.words = words;
  io.timeoutMs = timeout_ms;
  io.buffer = buffer;
  return Hvxccd::riffa_device().ioctl(handle->fd, Hvxccd::kRiffaReceive, &io);
}

void fpga_card_reset(FpgaCardHandle* handle) {
  if (!handle) return;
  // The card id itself travels in the pointer argument; it is not the address of anything.
  Hvxccd::riffa_device().ioctl(handle->fd, Hvxccd::kRiffaReset,
                               reinterpret_cast<void*>(static_cast<intptr_t>(handle->id)));
}

// Closing first lets a channel be initialised again without leaking the card it held.
void PcieChannel::init() {
  close();
  commandCounter = 0;
}

// The returned pointer is borrowed: the channel keeps ownership, and the pointer dies with close
// or the next open.
FpgaCardHandle* PcieChannel::open(int32_t card_id) {
  card = fpga_card_open(card_id);
  opened = card ? 1 : 0;
  return card.get();
}

// Can be called repeatedly. Afterwards the card is null, so send and recv return -1.
void PcieChannel::close() {
  fpga_card_close(std::move(card));
  opened = 0;
}

void PcieChannel::reset() { fpga_card_reset(card.get()); }

int32_t PcieChannel::send(int32_t channel, const void* buffer, uint32_t words, uint32_t offset,
                          uint32_t last, uint64_t timeout_ms) {
  return fpga_channel_send(card.get(), channel, buffer, words, offset, last, timeout_ms);
}

int32_t PcieChannel::recv(int32_t channel, void* buffer, uint32_t words, uint64_t timeout_ms) {
  return fpga_channel_recv(card.get(), channel, buffer, words, timeout_ms);
}

PcieCameraLink::PcieCameraLink() = default;

PcieCameraLink::~PcieCameraLink() {
  // Destroying a std::thread that is still joinable ends the program, hence the join. It waits
  // until the thread returns by itself, as nothing here tells it to stop.
  if (receiveThread.joinable()) receiveThread.join();
}

void PcieCameraLink::init() {
  dataChannel = commandChannel = -1;
  vid = pid = 0;
  linkFlag = 0;
  std::memset(controlBank, 0, sizeof controlBank);
  commandCounter = 0;
}

void PcieCameraLink::destroy() {
  // The thread is joined first so that it is gone before the ring is torn down.
  if (receiveThread.joinable()) receiveThread.join();
  if (ring) ring->destroy();
}

uint32_t PcieWriteControl(PcieCameraLink* link, uint8_t index, uint8_t value) {
  // The bank has 16 bytes; a byte beyond it is not written anywhere.
  if (!usable(link) || index >= sizeof link->controlBank) return kFail;
  // The whole bank is sent each time, so bytes set by earlier calls go out again with the new one.
  // The stored value stays even if the send fails.
  link->controlBank[index] = value;
  uint8_t packet[48] = {};
  put_header(packet, 0x40404040, 3, PCIE_CTRL_WRITE_C, PCIE_MAGIC_WRITE);
  std::memcpy(packet + 16, link->controlBank, sizeof link->controlBank);
  put_sum(packet, 32, 44);
  return static_cast<uint32_t>(send_command(link, packet, 12, kCommandSendMs));
}

uint32_t PcieWriteRegister(PcieCameraLink* link, uint8_t reg, uint8_t value) {
  if (!usable(link)) return kFail;
  uint8_t packet[48] = {};
  put_header(packet, 4, 3, PCIE_REG_WRITE_C, PCIE_MAGIC_WRITE);
  // Registers 10 to 14 each have a fixed place for number and value: register 12 goes to bytes 24
  // and 25. For other numbers the pairs stay zero and the packet is still sent.
  if (reg >= 10 && reg <= 14) {
    packet[16 + 2 * (reg - 10)] = reg;
    packet[17 + 2 * (reg - 10)] = value;
  }
  put_sum(packet, 32, 44);
  return static_cast<uint32_t>(send_command(link, packet, 12, kCommandSendMs));
}

// Uses channel 0 and not the link's command channel. A failed read gives 0, which cannot be told
// from a register holding 0.
uint8_t PcieReadRegister(PcieCameraLink* link, uint8_t reg) {
  if (!usable(link)) return 0;
  uint8_t packet[32] = {};
  put_header(packet, 0, 2, PCIE_REG_READ_C, PCIE_MAGIC_READ);
  link->card->send(0, packet, 8, 0, 1, kCommandSendMs);
  uint8_t reply[64] = {};
  link->card->recv(0, reply, 16, kCommandSendMs);
  // The reply carries registers 0 to 47.
  return 16u + reg < sizeof reply ? reply[16 + reg] : 0;
}

int32_t PcieGetCardInfo(PcieChannel* card) {
  if (!card || !card->card) return -1;
  uint8_t packet[112] = {};
  put_header(packet, ++card->commandCounter, 7, PCIE_REG_READ_C, PCIE_MAGIC_READ);
  put16(packet, 22, 64);
  put_sum(packet, 96, 108);
  card->send(0, packet, 28, 0, 1, kVendorSendMs);
  // The request carries the very tag that is tested below, so without this clearing a missing
  // reply would pass as a good one.
  std::memset(packet, 0, sizeof packet);
  card->recv(0, packet, 28, kVendorReplyMs);
  // A little-endian raw reading scaled to degrees Celsius: bytes 0xC4 and 0x09 make 2500, and 2500
  // * 503.975 / 4096 - 273.15 is about 34.5.
  const double temperature = (packet[34] + 256.0 * packet[35]) * 503.975 / 4096 - 273.15;
  hvxccd_log(4, "HVXCCD|PCIE|--Card Version [%d.%d.%d.%d]   Card Temperature [%f]", packet[18],
             packet[19], packet[20], packet[21], temperature);
  if (get32(packet, 12) == PCIE_MAGIC_READ) return 0;
  hvxccd_log(4, "HVXCCD|PCIE|  Get Card Info Error ");
  return -1;
}

uint32_t VendCommand(PcieCameraLink* link, uint8_t request, uint16_t index, uint16_t value,
                     uint16_t length, const uint8_t* payload, uint8_t* reply,
                     uint32_t /*timeout_ms*/) {
  // `reply` must have room for 80 bytes. It is cleared before the first check, so every failure
  // leaves zeros.
  if (reply) std::memset(reply, 0, 80);
  if (!usable(link)) return kFail;
  // A packet has room for 64 payload bytes; a longer write is refused, not cut.
  if (length > kVendorPayloadBytes) {
    hvxccd_log(4, "HVXCCD|PCIE|VendCommand|payload of %d bytes refused", length);
    return kFail;
  }
  // The first byte is read even when length is 0, so a payload that is not null must hold at least
  // one byte.
  const uint8_t first = payload ? payload[0] : 0;
  // Held until the reply is in, so that two threads cannot mix up their exchanges.
  // PcieWriteRegister does not take this lock, which is why it can be called below.
  const std::scoped_lock lock(link->commandLock);
  PcieWriteRegister(link, 14, 2);
  PcieWriteRegister(link, 14, 0);
  PcieWriteRegister(link, 14, 1);
  uint8_t packet[112] = {};
  put_header(packet, ++link->commandCounter, 7, PCIE_NIOS_WRITE_C, PCIE_MAGIC_WRITE);
  packet[17] = request;
  put16(packet, 18, value);
  put16(packet, 20, index);
  put16(packet, 22, length);
  if (payload && length > 0) std::memcpy(packet + 24, payload, length);
  put_sum(packet, 96, 108);
  send_command(link, packet, 28, kVendorSendMs);
  // The buffer is reused for the reply, so the request is wiped first.
  std::memset(packet, 0, sizeof packet);
  uint64_t reply_ms = kVendorReplyMs;
  if (first == 0xA0) {
    hvxccd_log(4, "HVXCCD|PCIE|VendCommand|Recv| warning----timeout %2x", first);
    reply_ms = kVendorLongReplyMs;
  }
  const int32_t words = link->card->recv(link->commandChannel, packet, 28, reply_ms);
  // Only a whole reply counts: a camera that does not answer shows as no data at all.
  const bool answered = words == 28;
  if (answered && reply) std::memcpy(reply, packet + 16, 80);
  // Runs after a failed exchange as well, so register 14 is sent back to 0 either way.
  PcieWriteRegister(link, 14, 0);
  return answered ? 0 : kFail;
}

uint32_t PcieReadCameraVidPid(PcieCameraLink* link, uint16_t* vid, uint16_t* pid) {
  uint8_t payload[64] = {};
  uint8_t reply[80] = {};
  const uint32_t result = VendCommand(link, 0xD5, 4, 0, 64, payload, reply, 0);
  // These numbers come high byte first, unlike the packet fields: 0x12, 0x34 is 0x1234. After a
  // failed command both are 0.
  if (vid) *vid = static_cast<uint16_t>(reply[0] * 256 + reply[1]);
  if (pid) *pid = static_cast<uint16_t>(reply[2] * 256 + reply[3]);
  if (link && reply[4] == 1) link->linkFlag = 1;
  return result;
}

uint32_t PcieReadCameraId(PcieCameraLink* link, uint8_t* serial) {
  uint8_t payload[64] = {};
  uint8_t reply[80] = {};
  const uint32_t result = VendCommand(link, 0xD5, 9, 0, 64, payload, reply, 0);
  // The caller's buffer needs 16 bytes, and it is filled with zeros when the command failed.
  if (serial) std::memcpy(serial, reply, 16);
  return result;
}

uint32_t PcieResetLink(PcieCameraLink* link) {
  if (!usable(link)) return kFail;
  // Resets the card as a whole, not just this link. After it, control byte 0 is left at 1 and byte
  // 3 is pulsed to 1 and back to 0; the results of these writes are not passed on.
  link->card->reset();
  PcieWriteControl(link, 0, 1);
  PcieWriteControl(link, 3, 1);
  PcieWriteControl(link, 3, 0);
  return 0;
}

uint32_t PcieInitRegisters(PcieCameraLink* link) {
  // Sent in this order, ending with register 11 at 1 and the others at 0. Only the last write's
  // result is returned.
  static constexpr uint8_t kWrites[][2] = {{10, 1}, {10, 0}, {11, 0}, {11, 1}, {12, 1},
                                           {12, 0}, {13, 0}, {14, 2}, {14, 0}};
  uint32_t result = kFail;
  for (const auto& w : kWrites) result = PcieWriteRegister(link, w[0], w[1]);
  return result;
}

void PcieResetPulse(PcieCameraLink* link) {
  PcieWriteRegister(link, 10, 1);
  PcieWriteRegister(link, 10, 0);
}

uint32_t PcieGetDDRBytes(PcieCameraLink* link) {
  const uint32_t r6 = PcieReadRegister(link, 6);
  const uint32_t r7 = PcieReadRegister(link, 7);
  const uint32_t r8 = PcieReadRegister(link, 8);
  const uint32_t r9 = PcieReadRegister(link, 9);
  // The four registers form a little-endian count of 8-byte units. From r9 = 32 on, the product
  // would reach 32 * 16777216 * 8 = 2^32 and wrap, so a fixed value is returned; below that the
  // largest result is 2^32 - 8.
  if (r9 >= 32) return 0x20000000;
  return (r6 + 256 * r7 + 65536 * r8 + 16777216 * r9) * 8;
}

void hvxccd_listPcieCards() {
  std::vector<Pcie_Card> found;
  Hvxccd::FpgaInfoList list{};
  if (fpga_list(&list) == 0) {
    // The count comes from the driver and indexes the list's arrays, so it is held to 0 to 5.
    const int count = std::clamp(list.num_fpgas, 0, 5);
    hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCDResourceInside|PCIE fpga_list info.num_fpgas %d",
               list.num_fpgas);
    for (int i = 0; i < count; ++i) {
      Pcie_Card card;
      card.channel = std::make_unique<PcieChannel>();
      card.channel->init();
      card.channels = list.channels[i];
      // The seventeenth byte stays zero and ends a name that fills all 16.
      char name[17] = {};
      std::memcpy(name, list.name[i], 16);
      hvxccd_log(4,
                 "HVXCCD|HVXCCD|InitHVXCCDResourceInside|PCIE fpga_list index:[%d] name:[%s] "
                 "info.id:[%d]info.vid[%d] info.did[%d] info.channels:[%d]",
                 i, name, list.id[i], list.vid[i], list.did[i], list.channels[i]);
      if (!card.channel->open(list.id[i])) {
        hvxccd_log(4,
                   "HVXCCD|HVXCCD|InitHVXCCDResourceInside|PCIE ERROR:open pcie card failur "
                   "index=%d",
                   i);
      } else if (PcieGetCardInfo(card.channel.get()) != 0) {
        hvxccd_log(4,
                   "HVXCCD|HVXCCD|InitHVXCCDResourceInside| Warning PCIE open pcie card skipped "
                   "index=%d",
                   i);
      } else {
        hvxccd_log(4,
                   "HVXCCD|HVXCCD|InitHVXCCDResourceInside|PCIE open pcie card succeed index=%d", i);
        card.usable = true;
      }
      // Cards that failed to open or answer are kept too, but without `usable`, so
      // hvxccd_forEachPcieCard passes over them.
      found.push_back(std::move(card));
    }
  }
  // Declared outside the locked block so that the old cards are closed after the mutex is
  // released. If the listing failed, `found` is empty and the old cards are dropped all the same.
  std::vector<Pcie_Card> previous;
  {
    std::scoped_lock lock(cards_mutex);
    previous = std::exchange(cards, std::move(found));
  }
}

// Destroys the channels too, so a PcieChannel pointer kept from a visit is invalid afterwards.
void hvxccd_releasePcieCards() {
  std::vector<Pcie_Card> previous;
  {
    std::scoped_lock lock(cards_mutex);
    previous = std::exchange(cards, {});
  }
  for (Pcie_Card& c : previous) c.channel->close();
}

// `visit` runs with the mutex held, which is not recursive: it must not list, release or visit the
// cards itself, or it would deadlock.
void hvxccd_forEachPcieCard(const std::function<void(PcieChannel&, int32_t channels)>& visit) {
  std::scoped_lock lock(cards_mutex);
  for (Pcie_Card& c : cards)
    if (c.usable) visit(*c.channel, c.channels);
}
