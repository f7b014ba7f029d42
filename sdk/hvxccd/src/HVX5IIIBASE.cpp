/*
 * Supplies the common lower layer of the camera classes: region bookkeeping, cooler readings, FPGA
 * register writes and the transfer of a frame out of the camera's DDR memory. The register helpers
 * all go through one vendor request per byte, and values wider than a byte are split over several
 * registers. ReadImageInDDR_Titan waits for the memory to fill, copies the data packet by packet
 * into the caller's buffer and finds the frame start by a four-byte pattern. It shares flagquit,
 * ddrbuffercap, singleframestate and ddrreadbytes with the rest of the camera object, so other
 * code can stop the transfer or follow its progress.
 */
#include "sdk/hvxccd/src/HVX5IIIBASE.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "sdk/hvxccd/src/PCIE.h"
#include "sdk/hvxccd/src/PCIEIO.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

namespace {

// Index 0 is the lowest byte: for 0x12345678, index 3 gives 0x12 and index 0 gives 0x78.
uint8_t byte_of(uint32_t value, int index) { return static_cast<uint8_t>(value >> (8 * index)); }

constexpr int32_t kUsb = 3;
constexpr int32_t kPcie = 5;

}  // namespace

HVX5IIIBASE::HVX5IIIBASE() { updateskipframes = 1; }

HVX5IIIBASE::~HVX5IIIBASE() = default;

// The default leaves the frame as it is; a model whose pixels need reordering overrides it.
void HVX5IIIBASE::PixelReAlignment(hvxccd_handle*, uint8_t*, uint32_t, uint32_t, uint32_t,
                                   uint32_t) {
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE.H|PixelReAlignment");
}

uint32_t HVX5IIIBASE::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                        uint32_t ysize) {
  return setResolution(handle, x, y, xsize, ysize, "HVX5IIIBASE");
}

// Takes the region in binned pixels and stores the readout in sensor pixels: 960 columns at bin 2
// give a chipoutputsizex of 1920. A region that doesn't fit is refused before any member changes,
// so the former region stays in force.
uint32_t HVX5IIIBASE::setResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize,
                                    const char* unit) {
  hvxccd_log(4, "HVXCCD|%s|SetChipResolution|SetChipResolution x=%d y=%d xsize=%d ysize=%d", unit, x, y, xsize,
             ysize);
  // The sensor reads the window with the bin: that window must fit.
  if (!regionFitsSensor(x, y, xsize, ysize)) {
    hvxccd_log(4, "HVXCCD|%s|SetChipResolution|x + xsize > %d || y + ysize > %d", unit, ccdimagew, ccdimageh);
    return 0xFFFFFFFF;
  }
  hvxccd_log(4, "HVXCCD|%s|SetChipResolution|the real resolution is %dx%d", unit, xsize, ysize);
  chipoutputx = chipoutputy = 0;
  chipoutputsizex = xsize * camxbin;
  chipoutputsizey = ysize * camybin;
  roixstart = roiystart = 0;
  roixsize = chipoutputsizex;
  roiysize = chipoutputsizey;
  onlyStartX = onlyStartY = 0;
  onlySizeX = xsize;
  onlySizeY = ysize;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  totalp = 1;
  readp = 1;
  camx = roixsize;
  camy = roiysize;
  // The product is formed in 64 bits, since the bit count can pass 32 bits before the division by
  // 8. At 1920 x 1080 and 16 bits the frame has 4147200 bytes.
  psize = static_cast<uint32_t>(uint64_t{chipoutputsizex} * chipoutputsizey * cambits / 8);
  lastx = x;
  lasty = y;
  lastxsize = xsize;
  lastysize = ysize;
  lastcambits = cambits;
  // Has to come last, because it works on the region members set above.
  clampRegionToReadout(unit);
  return 0;
}

// Focus mode reads a fixed 728 x 512 window without binning, so an earlier bin setting is lost and
// has to be set again afterwards.
void HVX5IIIBASE::setFocusReadout() {
  camxbin = camybin = 1;
  camx = 728;
  camy = 512;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
}

// Records a region for models that do their own window arithmetic. xsize and ysize are binned and
// are multiplied back for the roi sizes, while width and height are unbinned and are divided,
// dropping any remainder.
void HVX5IIIBASE::rememberRegion(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize, uint32_t width,
                                 uint32_t height) {
  lastx = x;
  lasty = y;
  lastxsize = xsize;
  lastysize = ysize;
  lastcambits = cambits;
  lastcamxbin = camxbin;
  lastcamybin = camybin;
  roixsize = xsize * camxbin;
  roiysize = ysize * camybin;
  camx = width / camxbin;
  camy = height / camybin;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  totalp = 1;
  readp = 1;
  onlyStartX = x;
  onlyStartY = y;
  onlySizeX = xsize;
  onlySizeY = ysize;
  // Marks the region as new for code that acts on a change.
  isresolutionupdate = 1;
}

double HVX5IIIBASE::readCoolerStatus(hvxccd_handle* handle, const char* unit) {
  hvxccd_log(2, "HVXCCD|%s|GetChipCoolTemp| vrreadstatus = %d", unit, vrreadstatus.load());
  // While an image is being transferred the request is skipped and the last known temperature is
  // returned, which keeps the cooler query out of the image traffic.
  if (vrreadstatus != 0) {
    hvxccd_log(2, "HVXCCD|%s|GetChipCoolTemp|Temperature IO ignored due to camera is transfer image", unit);
  } else {
    uint8_t b[4] = {};
    vendRXD(handle, 0xF2, b, 4);
    currentPWM = b[3];
    // The reading is in tenths of a degree with the sign in its own byte: bytes 1, 0, 153 mean
    // -15.3.
    const double t = (b[1] * 256 + b[2]) / 10.0;
    currentTEMP = b[0] != 0 ? -t : t;
  }
  hvxccd_log(2, "HVXCCD|%s|GetChipCoolTemp|currentPWM = %f", unit, currentPWM);
  return currentTEMP;
}

// The value goes before the register number in the request, the reverse of this method's own
// parameters. The data stage carries one zero byte as filler.
int HVX5IIIBASE::writeFPGARegister(hvxccd_handle* handle, uint8_t reg, uint8_t value) {
  const uint8_t zero = 0;
  return vendTXD_Ex(handle, 0xB9, value, reg, &zero, 1);
}

int HVX5IIIBASE::writeFPGARegisterBD(hvxccd_handle* handle, uint8_t reg, uint8_t value) {
  const uint8_t zero = 0;
  return vendTXD_Ex(handle, 0xBD, value, reg, &zero, 1);
}

// Register 1 rests at 0 and is raised for at least 1 ms.
void HVX5IIIBASE::pulseFPGAReg1(hvxccd_handle* handle) {
  writeFPGARegister(handle, 1, 1);
  hvxccd_sleepMs(1);
  writeFPGARegister(handle, 1, 0);
}

// Register 0 works the other way round: it rests at 1 and is pulled to 0 for at least 1 ms.
void HVX5IIIBASE::pulseFPGAReg0(hvxccd_handle* handle) {
  writeFPGARegister(handle, 0, 0);
  hvxccd_sleepMs(1);
  writeFPGARegister(handle, 0, 1);
}

// Any depth other than 8 selects the 16-bit output, so 12 or 14 must not be expected to give
// packed samples.
void HVX5IIIBASE::setFPGAOutputBits(hvxccd_handle* handle, uint32_t bits) {
  writeFPGARegister(handle, 2, bits == 8 ? 0 : 1);
}

void HVX5IIIBASE::writeFPGAReg8(hvxccd_handle* handle, uint32_t value) {
  writeFPGARegister(handle, 8, byte_of(value, 0));
}

// The register numbers are not in order: 0x01020304 puts 1 in register 12, 2 in 13, 3 in 9 and 4
// in 10. The next method follows the same scheme with 16, 17, 14 and 15.
void HVX5IIIBASE::writeFPGAReg12_13_9_10(hvxccd_handle* handle, uint32_t value) {
  writeFPGARegister(handle, 12, byte_of(value, 3));
  writeFPGARegister(handle, 13, byte_of(value, 2));
  writeFPGARegister(handle, 9, byte_of(value, 1));
  writeFPGARegister(handle, 10, byte_of(value, 0));
}

void HVX5IIIBASE::writeFPGAReg16_17_14_15(hvxccd_handle* handle, uint32_t value) {
  writeFPGARegister(handle, 16, byte_of(value, 3));
  writeFPGARegister(handle, 17, byte_of(value, 2));
  writeFPGARegister(handle, 14, byte_of(value, 1));
  writeFPGARegister(handle, 15, byte_of(value, 0));
}

// Only register 18 takes the gain; the other three are set to 1. HVX5III247BASE keeps its colour
// gains in these same four registers, so whichever is written later wins.
void HVX5IIIBASE::WriteFPGADigitalGain(hvxccd_handle* handle, uint8_t gain) {
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|WriteFPGADigitalGain| WriteCMOSDigitalGain   %d", gain);
  writeFPGARegister(handle, 18, gain);
  writeFPGARegister(handle, 19, 1);
  writeFPGARegister(handle, 20, 1);
  writeFPGARegister(handle, 21, 1);
}

// The high byte goes to the lowest register: 8000, which is 0x1F40, gives 0, 0, 0x1F and 0x40 in
// registers 22 to 25.
void HVX5IIIBASE::writeFPGAReg22_25(hvxccd_handle* handle, uint32_t value) {
  for (int i = 0; i < 4; ++i) writeFPGARegister(handle, static_cast<uint8_t>(22 + i), byte_of(value, 3 - i));
}

void HVX5IIIBASE::writeFPGAReg26_29(hvxccd_handle* handle, uint32_t value) {
  for (int i = 0; i < 4; ++i) writeFPGARegister(handle, static_cast<uint8_t>(26 + i), byte_of(value, 3 - i));
}

void HVX5IIIBASE::setFPGAReg30(hvxccd_handle* handle) { writeFPGARegister(handle, 30, 1); }
void HVX5IIIBASE::clearFPGAReg30(hvxccd_handle* handle) { writeFPGARegister(handle, 30, 0); }

// The field is 24 bits wide but the parameter has 16, so the top register is always cleared.
void HVX5IIIBASE::writeFPGAReg31_33(hvxccd_handle* handle, uint16_t value) {
  writeFPGARegister(handle, 31, 0);
  writeFPGARegister(handle, 32, byte_of(value, 1));
  writeFPGARegister(handle, 33, byte_of(value, 0));
}

void HVX5IIIBASE::clearFPGAReg34(hvxccd_handle* handle) { writeFPGARegister(handle, 34, 0); }
void HVX5IIIBASE::setFPGAReg35(hvxccd_handle* handle) { writeFPGARegister(handle, 35, 1); }
void HVX5IIIBASE::clearFPGAReg35(hvxccd_handle* handle) { writeFPGARegister(handle, 35, 0); }
void HVX5IIIBASE::setFPGAReg36(hvxccd_handle* handle) { writeFPGARegister(handle, 36, 1); }
void HVX5IIIBASE::clearFPGAReg36(hvxccd_handle* handle) { writeFPGARegister(handle, 36, 0); }

void HVX5IIIBASE::writeFPGAReg37_38(hvxccd_handle* handle, uint16_t value) {
  writeFPGARegister(handle, 37, byte_of(value, 1));
  writeFPGARegister(handle, 38, byte_of(value, 0));
}

void HVX5IIIBASE::writeFPGAReg40(hvxccd_handle* handle, uint32_t value) {
  writeFPGARegister(handle, 40, byte_of(value, 0));
}

void HVX5IIIBASE::writeFPGAReg41_44(hvxccd_handle* handle, uint32_t value) {
  for (int i = 0; i < 4; ++i) writeFPGARegister(handle, static_cast<uint8_t>(41 + i), byte_of(value, 3 - i));
}

// The second argument fills the lower registers. A call with 761 and 4168 puts 4168 in 45/46 and
// 761 in 47/48.
void HVX5IIIBASE::writeFPGAReg45_48(hvxccd_handle* handle, uint16_t a, uint16_t b) {
  writeFPGARegister(handle, 45, byte_of(b, 1));
  writeFPGARegister(handle, 46, byte_of(b, 0));
  writeFPGARegister(handle, 47, byte_of(a, 1));
  writeFPGARegister(handle, 48, byte_of(a, 0));
}

void HVX5IIIBASE::writeFPGAReg50_51(hvxccd_handle* handle, uint16_t value) {
  writeFPGARegister(handle, 50, byte_of(value, 1));
  writeFPGARegister(handle, 51, byte_of(value, 0));
}

void HVX5IIIBASE::writeFPGAReg52_53(hvxccd_handle* handle, uint16_t value) {
  writeFPGARegister(handle, 52, byte_of(value, 1));
  writeFPGARegister(handle, 53, byte_of(value, 0));
}

void HVX5IIIBASE::writeFPGAReg54(hvxccd_handle* handle, uint32_t value) {
  writeFPGARegister(handle, 54, byte_of(value, 0));
}

void HVX5IIIBASE::writeFPGAReg55(hvxccd_handle* handle, uint32_t value) {
  writeFPGARegister(handle, 55, byte_of(value, 0));
}

// Writes registers 56 and 57, the high byte first, although the name gives just one.
void HVX5IIIBASE::writeFPGAReg56(hvxccd_handle* handle, uint16_t value) {
  writeFPGARegister(handle, 56, byte_of(value, 1));
  writeFPGARegister(handle, 57, byte_of(value, 0));
}

// Drives register 63 through 0, 1 and 0 with 20 ms after each step, so the call blocks for at
// least 60 ms and the sensor registers should be written after it.
void HVX5IIIBASE::resetSensorViaReg63(hvxccd_handle* handle) {
  for (uint8_t value : {0, 1, 0}) {
    writeFPGARegister(handle, 63, value);
    hvxccd_sleepMs(20);
  }
}

// The high byte comes first here, while the 32-bit form below takes the low byte first. A failed
// read gives 0, which callers can't tell from an empty memory.
uint32_t HVX5IIIBASE::readFPGAReg4_24bit(hvxccd_handle* handle) {
  uint8_t b[3] = {};
  if (vendRXD_Ex(handle, 0xBC, 0, 4, b, 3) != 0) return 0;
  return uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
}

uint32_t HVX5IIIBASE::readFPGAReg4_32bit(hvxccd_handle* handle) {
  uint8_t b[4] = {};
  if (vendRXD_Ex(handle, 0xBC, 0, 4, b, 4) != 0) return 0;
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

uint32_t HVX5IIIBASE::readDDRNumEris(hvxccd_handle* handle) {
  uint8_t b[4] = {};
  uint32_t number = 0;
  if (vendRXD_Ex(handle, 0xBC, 0, 4, b, 4) == 0) {
    const uint32_t word = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    // Only the low 27 bits count, and the shift divides by 64: the word 0x08001000 loses bit 27,
    // leaves 0x1000 and gives 64.
    number = (word & 0x7FFFFFF) >> 6;
  }
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|readDDRNumEris| ddrnumber %d", number);
  return number;
}

namespace {

constexpr uint8_t kSync[4] = {0xEE, 0x11, 0xDD, 0x22};
constexpr uint32_t kPacketBytes = 16384;
constexpr uint32_t kTailPacketBytes = 2048;
constexpr int kBulkRetries = 10;

// Packets to read: the count less the reserved ones, never below 0.
uint32_t packets_of(uint64_t units, uint32_t unit_bytes, uint32_t packet_bytes, int32_t reserved) {
  // The reserved count is taken off after the whole packets are counted: 1000 units of 2048 bytes
  // are 125 packets of 16384, and with 5 reserved 120 are read. The signed type lets a larger
  // reserve end at 0 instead of wrapping.
  const int64_t packets = static_cast<int64_t>(units * unit_bytes / packet_bytes) - reserved;
  return packets > 0 ? static_cast<uint32_t>(std::min<int64_t>(packets, 0xFFFFFFFF)) : 0;
}

}  // namespace

// Reads one frame in stages: wait for the fill level, wait until it settles, read large packets
// while looking for the frame mark, then one more large packet, then the rest in small ones.
// Returns 0 when done, 0xFFFFFFFF on failure and 1 when a stop request ends the PCIe wait. The
// destination must hold rawarray_mem_len bytes, the limit the copies are checked against.
uint32_t HVX5IIIBASE::ReadImageInDDR_Titan(hvxccd_handle* handle, uint32_t width, uint32_t height,
                                           uint32_t bits, uint32_t frames, int32_t kp1, int32_t kp2,
                                           uint32_t ddrunit, uint32_t frameendflag,
                                           uint8_t* destination, uint8_t eris) {
  const uint64_t approx =
      ddrunit ? uint64_t{width} * height * frames * (bits / 8) / ddrunit : 0;
  // Stops waiting a little before the calculated level, so a slightly low reading doesn't hold the
  // loop forever. A 1920 x 1080 frame at 16 bits in units of 2048 bytes needs 2025 units and the
  // target is 1925; small frames wait for 10.
  const uint64_t target = approx > 110 ? approx - 100 : 10;
  singleframestate = 2;
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| x y bit frames %d %d %d %d", width, height, bits,
             frames);
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| KP1 KP2 %d %d", kp1, kp2);
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| DDR UNIT %d", ddrunit);
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| FrameEnd Flag %d", frameendflag);
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| ApporxDDR %d", static_cast<int>(approx));
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| ApproxDDR_Target:%d", static_cast<int>(target));
  // Cleared before the checks below, so an early return leaves no length from the former frame.
  ddrreadbytes = 0;
  const uint32_t index = hvxccd_handle2index(handle);
  if (index == kNoSlot || !destination) return 0xFFFFFFFF;
  int32_t link_kind = 0;
  uint32_t slot_frame_length = 0;
  {
    // The slot is read under its lock and the values are copied out, so the long transfer doesn't
    // hold up other users of the slot table.
    std::scoped_lock lock(cydevMutex);
    if (!cydev[index].qcam) return 0xFFFFFFFF;
    link_kind = cydev[index].linkKind;
    slot_frame_length = cydev[index].frameLen;
  }
  const uint64_t capacity = rawarray_mem_len;
  if (link_kind == kPcie) {
    PcieCameraLink* link = pcie_link_of(handle);
    // In trigger mode the link is reset before the wait.
    if (trigermodeon) PcieResetPulse(link);
    while (PcieGetDDRBytes(link) < slot_frame_length) {
      if (flagquit) return 1;
      hvxccd_sleepMs(10);
    }
    if (flagquit) return 1;
    // Checked before the read, since the whole frame is written to the destination in one call.
    if (slot_frame_length > capacity) throw std::runtime_error("memory copy error");
    QPCIEReadForDatasingle(link, destination, slot_frame_length, &flagquit);
    ddrreadbytes = slot_frame_length;
    return 0;
  }
  if (link_kind != kUsb) return 0;

  // The two kinds of camera report the fill level in different layouts; the same reading has to be
  // used in each stage for the counts to agree.
  const auto level = [&] { return eris ? readDDRNumEris(handle) : readFPGAReg4_24bit(handle); };
  const uint32_t pause = target > 2000 ? 300 : 100;
  // Fill wait, then settle wait: the read starts once two readings agree.
  uint32_t units = level();
  ddrbuffercap = units;
  while (units < target && !flagquit) {
    units = level();
    ddrbuffercap = units;
    hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| Data In DDR %d ", units);
    hvxccd_sleepMs(pause);
  }
  for (uint32_t previous = units; !flagquit;) {
    units = level();
    ddrbuffercap = units;
    hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| wait ddr data stable %d ", units);
    if (units == previous) break;
    previous = units;
    hvxccd_sleepMs(pause);
  }

  // The buffer is a member so that it is reused from frame to frame instead of being allocated
  // each time.
  std::vector<uint8_t>& packet = ddrPacket_;
  packet.resize(kPacketBytes);
  const uint64_t frame_bytes = std::min<uint64_t>(uint64_t{width} * height * bits / 8, capacity);
  uint64_t k = 0;
  bool found = false;
  // One bulk packet of up to `room` bytes: its length, or -1 once it failed too often.
  const auto read_packet = [&](uint32_t room) -> int64_t {
    // Each try may take up to a second, so a dead link is given up after about ten. A stop request
    // ends the tries too and gives the same -1.
    for (int failures = 0; failures < kBulkRetries && !flagquit; ++failures) {
      uint32_t moved = 0;
      // Endpoint 0x81 is endpoint 1 in the direction from the camera to the host.
      const uint32_t r = HVXCCDLibusbBulkTransfer(handle, 0x81, packet.data(), room, &moved, 1000);
      if (r == 0) return moved;
      hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| readusb failure");
    }
    return -1;
  };
  const auto append = [&](uint64_t length) {
    // Nothing is written past the destination.
    if (k + length > capacity) throw std::runtime_error("memory copy error");
    std::memcpy(destination + k, packet.data(), length);
    k += length;
  };

  // The kp1 packets held back here are left for the two later stages, because a large read near
  // the end of the data could wait for bytes that don't come.
  const uint32_t total = packets_of(units, ddrunit, kPacketBytes, kp1);
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| Begin Transfer Data From DDR to computer  DDR  %d",
             units);
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| Read Cycle 1. TotalRead\t%d", total);
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| Read Cycle 1. Reserved Packet  %d", kp1);
  singleframestate = 3;
  for (uint32_t count = 0, pass = 0; count < total && !flagquit; ++pass) {
    // Asking for the level costs a request, so the progress value is refreshed once per hundred
    // packets.
    if (pass > 0 && pass % 100 == 0) ddrbuffercap = level();
    const int64_t l = read_packet(kPacketBytes);
    if (l < 0) return 0xFFFFFFFF;
    hvxccd_log(4, "==========================>  totalRead:%d    l:%d   k=%d     diff=%d", total,
               static_cast<int>(l), static_cast<int>(k), static_cast<int>(int64_t(k) + l - int64_t(capacity)));
    ++count;
    // The comparison below looks at the last four bytes, so a shorter packet has to be left out
    // first.
    if (l < 4) continue;
    // The mark closes a packet. What was gathered up to it belongs before the frame, so k returns
    // to 0 and the next packet starts the image.
    if (std::memcmp(packet.data() + l - 4, kSync, 4) == 0) {
      const uint64_t start = k + l - 1;
      found = true;
      hvxccd_log(4,
                 "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan|           + Head +     start_position  %d  k=%d   "
                 "frameSize=%d",
                 static_cast<int>(start), static_cast<int>(k), static_cast<int>(capacity));
      // With frameendflag set, a mark beyond the first 819200 bytes is taken as the frame's end
      // and is copied like data. That size is 50 full packets, so a mark closing the 50th still
      // resets and one closing the 51st doesn't.
      if (frameendflag == 0 || start <= 819199) {
        k = 0;
        hvxccd_log(4, frameendflag == 0 ? "HVXCCD|HVX5IIIBASE|=================> reset K A "
                                        : "HVXCCD|HVX5IIIBASE|=================> reset K B ");
        std::memset(destination, 0, frame_bytes);
        continue;
      }
    }
    append(static_cast<uint64_t>(l));
  }
  // One further large packet picks up data left after the counted ones. A failure here is not
  // fatal, because the last stage measures again what remains.
  if (!flagquit) {
    uint32_t moved = 0;
    if (HVXCCDLibusbBulkTransfer(handle, 0x81, packet.data(), kPacketBytes, &moved, 1000) == 0) {
      hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| Read Cycle 2. l =\t%d", moved);
      append(moved);
    }
  }
  // The level is read afresh, as the former count no longer holds. The small packet size lets the
  // last stage come closer to the true end: 40 units of 2048 bytes with one packet reserved give
  // 39 reads.
  const uint32_t remain = level();
  const uint32_t tail = packets_of(remain, ddrunit, kTailPacketBytes, kp2);
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| Read Cycle 3.DDR Data Remain  %d", remain);
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| Read Cycle 3.Todal Read\t%d", tail);
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| Read Cycle 3.Reserved Packet  %d", kp2);
  for (uint32_t count = 0; count < tail && !flagquit; ++count) {
    const int64_t l = read_packet(kTailPacketBytes);
    if (l < 0) return 0xFFFFFFFF;
    append(static_cast<uint64_t>(l));
  }
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| Finished All Read. TotalReadBytes %d", static_cast<int>(k));
  singleframestate = 4;
  // Read before the lock is taken, so that no camera request runs while the slot table is held.
  const uint32_t left = level();
  {
    std::scoped_lock lock(cydevMutex);
    // The camera may have been closed during the transfer, so the slot is checked again before the
    // object's state and registers are used.
    if (!cydev[index].qcam) {
      hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_*| ----------------------4.2");
      return 0xFFFFFFFF;
    }
  }
  ddrbuffercap = left;
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| DDR Data Remain\t%d", left);
  // In trigger mode register 35 stays set for the next trigger; otherwise it is cleared after the
  // frame.
  if (!trigermodeon) clearFPGAReg35(handle);
  ddrreadbytes = k;
  if (!found) {
    hvxccd_log(4,
               "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| Image Head Detector: No image head found, now try to do "
               "global search for imagebuffer to seek image head");
    hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| Image Head Detecto: raw array length %d",
               static_cast<int>(k));
    // The loop above checks packet ends only, so a mark inside a packet is looked for here. The
    // bound leaves at least one byte after the mark.
    for (uint64_t j = 0; j + 4 < k; ++j) {
      if (std::memcmp(destination + j, kSync, 4) != 0) continue;
      hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| Image Head Detecto: Find image head position = %d",
                 static_cast<int>(j));
      // The bytes after the pattern move to the start; they all lie within the bytes read.
      std::memmove(destination, destination + j + 4, k - j - 4);
      // The length shrinks by the bytes before the mark and the mark itself: with 1000 bytes read
      // and the mark at 100, 896 remain.
      ddrreadbytes = k - j - 4;
      hvxccd_log(4,
                 "HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| Image Head Detecto: Successfully recovered copy data | "
                 "start %d length %d",
                 static_cast<int>(j + 4), static_cast<int>(k - j));
    }
  }
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE| Get Image Success");
  uint8_t version[10] = {};
  // The version is only logged, and its result doesn't change the outcome of the frame.
  vendRXD(handle, 0xC2, version, sizeof version);
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE| ReadImageInDDR_Titan|.........FW Version: %d %d %d", version[0], version[1],
             version[2]);
  return 0;
}
