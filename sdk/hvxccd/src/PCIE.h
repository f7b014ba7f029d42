#pragma once
// The PCIe road of the client: the thin layer over the FPGA channel driver (Riffa_Device.h),
// the record of a card (`PcieChannel`) and of one camera on a card (`PcieCameraLink`, the
// handle of a PCIe camera), the command packets of the card's FPGA and `VendCommand`, which
// carries the vendor requests of the USB cameras over PCIe.
//
// Packets are little-endian with 32-bit byte sums. A card's channel 0 carries card-level
// traffic (card information, register reads); a camera uses an odd data channel j and the
// command channel j + 1. Without the device node no card is listed and the client serves USB
// cameras only.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sdk/hvxccd/src/Riffa_Device.h"

class PcieFrameRing;

constexpr uint32_t PCIE_MAGIC_READ = 0x55EEAACC;
constexpr uint32_t PCIE_MAGIC_WRITE = 0xAAEE3322;
constexpr uint32_t PCIE_REG_READ_C = 0x00005555;
constexpr uint32_t PCIE_REG_WRITE_C = 0x66666665;
constexpr uint32_t PCIE_CTRL_WRITE_C = 0x00008881;
constexpr uint32_t PCIE_NIOS_WRITE_C = 0x00007771;

// An open "/dev/riffa" for one card; the descriptor is closed with the handle.
struct FpgaCardHandle {
  int fd = -1;
  int32_t id = 0;
  FpgaCardHandle() = default;
  ~FpgaCardHandle();
  FpgaCardHandle(const FpgaCardHandle&) = delete;
  FpgaCardHandle& operator=(const FpgaCardHandle&) = delete;
};

// Opens the device node, fills `list` and closes it again: 0 when the list was filled, the
// negative descriptor when the node cannot be opened, else the request's result.
int fpga_list(Hvxccd::FpgaInfoList* list);
std::unique_ptr<FpgaCardHandle> fpga_card_open(int32_t card_id);
void fpga_card_close(std::unique_ptr<FpgaCardHandle> handle);
// The words sent, resp. received (0 or less when nothing moved within the time-out).
int32_t fpga_channel_send(FpgaCardHandle* handle, int32_t channel, const void* buffer,
                          uint32_t words, uint32_t offset, uint32_t last, uint64_t timeout_ms);
int32_t fpga_channel_recv(FpgaCardHandle* handle, int32_t channel, void* buffer, uint32_t words,
                          uint64_t timeout_ms);
void fpga_card_reset(FpgaCardHandle* handle);

// One card.
class PcieChannel {
 public:
  void init();
  // The card handle, or null (the card stays closed).
  FpgaCardHandle* open(int32_t card_id);
  void close();
  void reset();
  int32_t send(int32_t channel, const void* buffer, uint32_t words, uint32_t offset,
               uint32_t last, uint64_t timeout_ms);
  int32_t recv(int32_t channel, void* buffer, uint32_t words, uint64_t timeout_ms);

  uint8_t opened = 0;
  std::unique_ptr<FpgaCardHandle> card;
  uint32_t commandCounter = 0;  // card-information packets; used at start only
};

// One camera on a card. Its address is the camera's handle in the API.
class PcieCameraLink {
 public:
  PcieCameraLink();
  ~PcieCameraLink();
  PcieCameraLink(const PcieCameraLink&) = delete;
  PcieCameraLink& operator=(const PcieCameraLink&) = delete;

  void init();
  void destroy();

  int32_t dataChannel = -1;
  int32_t commandChannel = -1;
  uint16_t vid = 0, pid = 0;
  uint8_t linkFlag = 0;  // 1: the camera reported a colour sensor
  PcieChannel* card = nullptr;
  std::unique_ptr<PcieFrameRing> ring;
  uint8_t controlBank[16] = {};
  std::mutex commandLock;  // one vendor command at a time
  uint32_t commandCounter = 0;
  // The receive thread of the live road (PCIEThread); joined by the I/O thread that
  // started it, at the latest by the link's end.
  std::thread receiveThread;
  // One chunk for the single-frame road, kept between frames.
  std::vector<uint8_t> chunkScratch;
};

// The handle the API hands out for a PCIe camera, and back.
struct libusb_device_handle;
inline libusb_device_handle* pcie_handle_of(PcieCameraLink* link) {
  return reinterpret_cast<libusb_device_handle*>(link);
}
inline PcieCameraLink* pcie_link_of(libusb_device_handle* handle) {
  return reinterpret_cast<PcieCameraLink*>(handle);
}

// Packet operations. "Send" goes to the link's card with offset 0 and last 1.
uint32_t PcieWriteControl(PcieCameraLink* link, uint8_t index, uint8_t value);
// Registers 10 to 14; another number sends a packet with no register pair filled.
uint32_t PcieWriteRegister(PcieCameraLink* link, uint8_t reg, uint8_t value);
// 0 when no reply came, and for registers beyond the 64-byte reply.
uint8_t PcieReadRegister(PcieCameraLink* link, uint8_t reg);
// 0 when the card answered with its tag, else -1.
int32_t PcieGetCardInfo(PcieChannel* card);
// A vendor request over the camera's command channel: request, index, value and `length`
// payload bytes (at most 64) out, the 80 bytes of reply data back. 0 when a whole reply
// came; -1 (reply all zero) when none did or the payload is longer than 64 bytes. The reply
// waits 10000 ms when the payload starts with 0xA0, else 1000 ms; `timeout_ms` is not used.
uint32_t VendCommand(PcieCameraLink* link, uint8_t request, uint16_t index, uint16_t value,
                     uint16_t length, const uint8_t* payload, uint8_t* reply,
                     uint32_t timeout_ms);
// The identity the camera reports (request 0xD5, index 4): ids big-endian, colour flag.
uint32_t PcieReadCameraVidPid(PcieCameraLink* link, uint16_t* vid, uint16_t* pid);
// The 16 serial bytes (request 0xD5, index 9).
uint32_t PcieReadCameraId(PcieCameraLink* link, uint8_t* serial);
uint32_t PcieResetLink(PcieCameraLink* link);
uint32_t PcieInitRegisters(PcieCameraLink* link);
// Clears the card's frame memory: register 10 set, then cleared.
void PcieResetPulse(PcieCameraLink* link);
// Bytes the card holds in its frame memory (registers 6 to 9, in units of 8 bytes); 512 MiB
// when register 9 reads 32 or more.
uint32_t PcieGetDDRBytes(PcieCameraLink* link);

// The cards of the start: listed and opened by `hvxccd_listPcieCards`, given back by
// `hvxccd_releasePcieCards`. A card is usable when it opened and answered its information.
struct Pcie_Card {
  std::unique_ptr<PcieChannel> channel;
  int32_t channels = 0;
  bool usable = false;
};
void hvxccd_listPcieCards();
void hvxccd_releasePcieCards();
// Runs `visit` for each usable card, under the card list's lock.
void hvxccd_forEachPcieCard(const std::function<void(PcieChannel&, int32_t channels)>& visit);
