// Opening a camera: the USB device, the bridge firmware and set-up, then the family's own
// identification, which fills the capability fields.

#include <cstring>

#include "sdk/morane/MoraneCameraImpl.h"
#include "sdk/morane/Morane_Clock.h"
#include "sdk/morane/Morane_Device_Data.h"
#include "sdk/morane/Morane_Trace.h"
#include "sdk/usb/Usb_Library.h"

using Morane::sleep_ms;
using Morane::trace_step;
using Morane::Trace_Call;

namespace {

// Flags word of the information stream and block.
constexpr unsigned kHasShutter = 1u << 7;
// An inverted flag: the bit set means that there is no guide port, so readers test for zero.
constexpr unsigned kNoGuidePort = 1u << 8;
constexpr unsigned kHasGpio = 1u << 9;
constexpr unsigned kHas8BitMode = 1u << 11;
constexpr unsigned kHasFilterWheel = 1u << 12;

// Family-4 camera registers, in the block wIndex 0xF0F0.
constexpr uint32_t reg(uint32_t offset) { return 0xF0F00000u | offset; }
// Differs from the value below in a single bit, 0x02000000.
constexpr uint32_t kFeatureAbsoluteOn = 0xC2000000u;
constexpr uint32_t kFeatureAbsoluteOff = 0xC0000000u;

void trace_flags(unsigned flags) {
  if (!Morane::tracing()) return;
  // The index is the bit number. Null marks bits with no name to print; bit 8 is one of them
  // because its meaning is inverted, so it is handled after the loop.
  static constexpr const char* kNames[] = {"FIFO", "INTERLACED", "EXT_TRIGGER", "PREVIEW",
                                           "SUBSAMPLE", nullptr, "OVERLAP", "HAS_SHUTTER",
                                           nullptr, "HAS_GPIO", "HAS_WINDOW_HEATER",
                                           "HAS_8_BIT_MODE", "HAS_FILTER_WHEEL"};
  for (unsigned bit = 0; bit < 13; ++bit)
    if (kNames[bit] && (flags & (1u << bit))) trace_step("%s", kNames[bit]);
  if (!(flags & kNoGuidePort)) trace_step("HAS_GUIDE_PORT");
}

}  // namespace

// Tries once and, when openDevice asks for a retry, waits 5 s and calls itself. The recursion ends
// because openFamily1, the one source of a retry, counts attempts in openRetries and then reports
// failure. The inner block closes this attempt's trace before the wait.
bool MoraneCameraImpl::open() {
  {
    Trace_Call trace("open");
    // An open camera counts as success, so a retry works only if the failed attempt has cleared
    // the handle.
    if (handle) return trace.exit(true);
    const Open_Outcome outcome = openDevice();
    if (outcome != Open_Outcome::retry) return trace.exit(outcome == Open_Outcome::opened);
    trace.step("failed to connect device!!!");
    trace.exit_text("00 - retry");
  }
  sleep_ms(5000);
  return open();
}

// The bridge firmware and the configuration blocks that the open of this camera's family
// sends; null when they are all the maker's, else the reason the open cannot go on.
const char* MoraneCameraImpl::missingDeviceData() const {
  if (family == 4) return nullptr;  // no bridge, nothing to upload
  if (!Morane::bridge_firmware().genuine) return kNoBridgeFirmware;
  bool blocks = true;
  // Mirrors the parInit and parInitBlock calls of the openFamily functions. A block added there
  // has to be added here too, or the check would let an open start that cannot finish.
  switch (family) {
    case 1:
      blocks = Morane::parallel_block_p1().genuine && Morane::parallel_block_pl().genuine;
      break;
    case 2: blocks = Morane::parallel_block_p9().genuine; break;
    case 3:
    case 5:
      blocks = Morane::parallel_block_p1().genuine && Morane::parallel_block_p3().genuine;
      break;
    default: break;
  }
  return blocks ? nullptr : kNoParallelBlocks;
}

// Sets up the USB side and the bridge, then hands over to the family's own function. Once the
// handle is stored, failures are not returned at once but carried in ok, so that they all reach
// the same clean-up.
MoraneCameraImpl::Open_Outcome MoraneCameraImpl::openDevice() {
  Trace_Call trace("openDevice");
  // Checked before the device is touched: a camera given part of its set-up, or a halted
  // bridge, is worse off than one left alone. Not retried, as nothing would change.
  if (const char* missing = missingDeviceData()) {
    trace.step("device data is a placeholder, nothing sent: %s", missing);
    fail(missing);
    trace.exit(false);
    return Open_Outcome::failed;
  }
  Orvix::Usb_Library& usb = Orvix::usb_library();
  libusb_device_handle* opened = nullptr;
  int r = usb.open(device, &opened);
  if (r < 0 || !opened) {
    trace.step("libusb_open -> %s", usb.error_name(r));
    fail("Failed to open device");
    trace.exit(false);
    return Open_Outcome::failed;
  }
  // Stored before the remaining steps, since these work through the member and forgetHandle drops
  // it if they fail.
  handle = opened;

  // Only 1 means that a driver is attached; error codes are passed over. The detach result is just
  // traced, as the claim that follows shows whether the interface is free.
  if (usb.kernel_driver_active(handle, 0) == 1) {
    r = usb.detach_kernel_driver(handle, 0);
    trace.step("libusb_detach_kernel_driver -> %d", r);
  }
  r = usb.claim_interface(handle, 0);
  const bool claimed = r == 0;
  if (!claimed) trace.step("libusb_claim_interface -> %s", usb.error_name(r));

  bool ok = false;
  if (family == 4) {
    // Family 4 has no bridge, so a claimed interface is all it needs.
    ok = claimed;
  } else if (claimed) {
    r = usb.set_interface_alt_setting(handle, 0, 1);
    if (r < 0) trace.step("libusb_set_interface_alt_setting -> %s", usb.error_name(r));
    // The bridge firmware must be running before the port, I2C and parallel settings below can be
    // sent.
    ok = r == 0 && writeFW();
    if (ok && family != 5)
      ok = setPortDirection(0, 0x9F) && setPortState(0, 0x80) && i2cSetTimeout(50) &&
           setParTimeout(50) && i2cSetSpeed(0);
    // Done after a failure as well, so that a retry also starts from a settled, flushed device.
    sleep_ms(200);
    flush();
  } else {
    sleep_ms(200);
    flush();
  }

  if (ok && family != 4) {
    uint8_t id[2] = {};
    // The long I2C timeout serves the EEPROM reads here; families 2, 3 and 5 go down to 200 once
    // they are identified.
    ok = i2cSetTimeout(5000) && eepRead(3, id, 2);
    if (ok) {
      // Low byte first: 31 DF reads as 0xDF31, one of the two values that openFamily2 looks for.
      eepromProductId = static_cast<uint16_t>(id[0] | (id[1] << 8));
      trace.step("pid = %0x", eepromProductId);
    }
    // The result is ignored on purpose: a failed read leaves the camera set to monochrome, which
    // is no reason to refuse the open.
    readColourInfo();
  }

  // Cleared so that values from an earlier open do not survive a failed identification.
  serialNumber = 0;
  versionMajor = versionMinor = 0;
  bool identified = false;
  switch (family) {
    case 1: {
      // Called even when ok is false, because family 1 turns a failed set-up into a retry.
      const Open_Outcome outcome = openFamily1(ok);
      if (outcome == Open_Outcome::retry) {
        trace.exit_text("retry");
        return outcome;
      }
      identified = outcome == Open_Outcome::opened;
      break;
    }
    case 2: identified = openFamily2(ok); break;
    case 3: identified = openFamily3(ok); break;
    case 4: identified = openFamily4(ok); break;
    case 5: identified = openFamily5(ok); break;
    default: trace.step("unsupported device!!!"); break;
  }
  // Working timeouts, set after identification because the steps before it use values of their
  // own. Failing to set them fails the open.
  if (identified && (family == 2 || family == 3 || family == 5))
    identified = i2cSetTimeout(200) && setParTimeout(2000);
  if (!identified) {
    // Drops the handle so that the next open starts afresh instead of returning early as already
    // open.
    forgetHandle();
    fail("Failed to initialize device");
    trace.exit(false);
    return Open_Outcome::failed;
  }
  trace.step("serial = %u, version %u.%u", serialNumber, versionMajor, versionMinor);
  trace.exit(true);
  return Open_Outcome::opened;
}

// LF models: a bridge that does not come up is retried (at most five times over the life of
// the object), because these cameras need a second attempt after power-up.
MoraneCameraImpl::Open_Outcome MoraneCameraImpl::openFamily1(bool preliminary) {
  // A failure at any link of this chain, the earlier USB and firmware steps included, counts as
  // the bridge not being up and leads to a retry.
  const bool up = preliminary && i2cSetTimeout(100) && setParTimeout(1000) && parInit(1) &&
                  parInitBlock(Morane::parallel_block_pl()) && ping();
  if (!up) {
    if (openRetries > 4) return Open_Outcome::failed;
    ++openRetries;
    // Without this, the repeated open would see a handle and report success.
    forgetHandle();
    return Open_Outcome::retry;
  }
  unsigned flags = 0;
  // From here on failures are final: the bridge has answered, so another attempt is not made.
  // Command 10 asks for the information that readInfoStream then reads.
  if (!sendSimpleCommand(10) || !readInfoStream(&flags)) return Open_Outcome::failed;
  // The stream gives the last pixel's coordinates; no capability flag applies to family 1.
  pixelCountX -= 1;
  pixelCountY -= 1;
  const bool ok = appInit() && readTemperatureSensors() && readCoolingCapabilities() &&
                  readSerialFromEeprom();
  return ok ? Open_Outcome::opened : Open_Outcome::failed;
}

bool MoraneCameraImpl::openFamily2(bool preliminary) {
  // parInit(9) goes with the p9 block that missingDeviceData checks. Command 1 comes last, since
  // the camera's answer to it is what readInfoStream reads next.
  if (!(preliminary && i2cSetTimeout(100) && setParTimeout(1000) && parInit(9) && ping() &&
        sendSimpleCommand(1)))
    return false;
  unsigned flags = 0;
  if (!readInfoStream(&flags)) return false;
  // Two models report a sensor size of their own.
  if (eepromProductId == 0xDF31) {
    // Must follow readInfoStream, which has just stored the reported size in the same fields.
    pixelCountX = 3326;
    pixelCountY = 2504;
  } else if (eepromProductId == 0xDF50) {
    pixelCountX = 4499;
    pixelCountY = 3599;
  }
  // Decides whether startExposure, readCCD and abortExposure send command 9.
  hasShutter = (flags & kHasShutter) != 0;
  hasGuidePort = (flags & kNoGuidePort) == 0;
  hasFilterWheel = (flags & kHasFilterWheel) != 0;
  // The filter wheel comes last because its wait takes at least 5 s; an earlier failure skips it.
  return appInit() && readTemperatureSensors() && readCoolingCapabilities() &&
         readSerialFromEeprom() && waitForFilterWheel(true);
}

bool MoraneCameraImpl::openFamily3(bool preliminary) {
  const bool up = preliminary && parInit(1) && parInitBlock(Morane::parallel_block_p3()) &&
                  setIODir(0, true) && setIODir(1, true) && setIODir(2, true) &&
                  setIODir(3, false) && setIODir(4, false) && setIODir(5, true) &&
                  setIODir(6, true) && setIODir(7, true) && spiInit() && setIOState(1, true) &&
                  setIOState(1, false) && setIOState(2, true) && ping() && setParTimeout(2000);
  if (!up) {
    sleep_ms(200);
    return false;
  }
  sleep_ms(200);
  // The whole geometry comes from these 64 EEPROM bytes, so a descriptor that cannot be parsed
  // fails the open.
  uint8_t descriptor[64] = {};
  if (!eepRead(42, descriptor, 64) || !parseDescriptor(descriptor)) return false;
  return readSerialFromEeprom() && setADC();
}

bool MoraneCameraImpl::openFamily4(bool preliminary) {
  if (!preliminary) return false;
  // The results of the set-up writes are not examined: a camera that takes none of them
  // fails at its first image.
  writeRegister(reg(0x0000), 0x80000000u);
  sleep_ms(1);
  writeRegister(reg(0x081C), kFeatureAbsoluteOn);   // shutter
  writeRegister(reg(0x083C), kFeatureAbsoluteOn);   // frame rate
  writeRegister(reg(0x0804), kFeatureAbsoluteOff);  // auto exposure
  writeRegister(reg(0x0800), kFeatureAbsoluteOn);   // brightness
  writeAbsValue(reg(0x0938), 2.0f);
  writeRegister(reg(0x0818), kFeatureAbsoluteOn);   // gamma
  writeAbsValue(reg(0x0948), 1.0f);
  writeRegister(reg(0x0820), kFeatureAbsoluteOn);   // gain
  writeAbsValue(reg(0x0928), 1.0f);
  // Packs three numbers: major in the top byte, minor in the next, revision in the low 12 bits.
  // 0x01020003 reads as 1.2, revision 3.
  const uint32_t version = readRegister(reg(0x1F60));
  versionMajor = version >> 24;
  versionMinor = (version >> 16) & 0xFF;
  serialNumber = readRegister(reg(0x1F20));
  Morane::trace_step("revision %u", version & 0xFFF);
  // Fixed values, as nothing on this family is asked for its geometry.
  pixelCountX = 1280;
  pixelCountY = 960;
  pixelSizeX = pixelSizeY = 3.75;
  // The limit of 2 matters to readCCD, which treats a binning other than 2 as 1 when it picks the
  // format.
  maxBinX = maxBinY = 2;
  tempSensorCount = 0;
  coolerType = COOLER_NONE;
  // Set outright, since no flags word is read here that would clear what an earlier open left.
  hasShutter = hasGuidePort = hasFilterWheel = hasGpio = has8BitMode = false;
  colourType = offsetX = offsetY = 0;
  return true;
}

bool MoraneCameraImpl::openFamily5(bool preliminary) {
  const bool up = preliminary && parInit(1) && parInitBlock(Morane::parallel_block_p3()) &&
                  setIODir(0, true) && setIODir(1, true) && setIODir(2, true) &&
                  setIODir(3, false) && setIODir(4, false) && setIODir(5, true) &&
                  setIODir(6, true) && setIODir(7, true) && spiInit() && setIODir(0, true) &&
                  setIOState(0, false);
  if (!up) {
    sleep_ms(200);
    return false;
  }
  sleep_ms(200);
  if (!ping() || !setParTimeout(2000)) return false;
  sleep_ms(200);
  if (!ping()) return false;
  uint8_t block128[128] = {};
  // Fills versionMajor, has8BitMode and hasGpio, on which the steps below depend.
  if (!sendCommand(1, nullptr, block128, 0, 128) || !parseInformationBlock(block128)) return false;
  if (versionMajor < 2) {
    // Microseconds, like the branch below. readDelayMicros takes this time off the wait between
    // startExposure and readCCD.
    vregClearTime = 300000;
  } else {
    uint8_t reply[2] = {};
    if (!sendCommand(145, nullptr, reply, 0, 2)) return false;
    // A big-endian count of milliseconds: 01 2C is 300 and becomes 300000 microseconds.
    vregClearTime = static_cast<uint64_t>((reply[0] << 8) | reply[1]) * 1000u;
  }
  if (!appInit() || !readTemperatureSensors() || !readCoolingCapabilities()) return false;
  if (hasGpio) {
    uint8_t reply[4] = {};
    if (!sendCommand(130, nullptr, reply, 0, 4)) return false;
    // Taken from the first of the two words in the reply; the second is not used.
    gpioLineCount = (reply[0] << 8) | reply[1];
  }
  uint8_t serial[6] = {};
  if (!sendCommand(62, nullptr, serial, 0, 6)) return false;
  // The serial number is the last big-endian word of the six bytes, so it cannot exceed 65535.
  serialNumber = static_cast<uint32_t>((serial[4] << 8) | serial[5]);
  return waitForFilterWheel(true);
}

// Families 1 and 2: after the identification command the camera sends its version, two
// texts and eight words.
bool MoraneCameraImpl::readInfoStream(unsigned* flags) {
  // The items arrive one after another, so they must be read in this order and in full; skipping
  // even an unwanted text would make the later words come out wrong. The fields are filled as
  // reading goes on, so a failure can leave some of them set.
  Trace_Call trace("readInfoStream");
  uint8_t version[4] = {};
  if (!readInfo(version, 4)) return trace.exit(false);
  versionMajor = version[2];
  versionMinor = version[0];
  uint8_t text[32] = {};
  if (!readInfoString(text, sizeof text)) return trace.exit(false);
  trace.step("model %.31s", reinterpret_cast<const char*>(text));
  // Cleared so that a shorter manufacturer text is not followed by the tail of the model name.
  std::memset(text, 0, sizeof text);
  if (!readInfoString(text, sizeof text)) return trace.exit(false);
  trace.step("manufacturer %.31s", reinterpret_cast<const char*>(text));
  unsigned words[8] = {};
  for (unsigned& w : words)
    if (!readInfoWord(&w)) return trace.exit(false);
  *flags = words[0];
  pixelCountX = static_cast<int>(words[1]);
  pixelCountY = static_cast<int>(words[2]);
  // Sent in hundredths: 645 means 6.45.
  pixelSizeX = words[3] / 100.0;
  pixelSizeY = words[4] / 100.0;
  maxBinX = static_cast<int>(words[5]);
  maxBinY = static_cast<int>(words[6]);
  trace.step("well capacity %u", words[7]);
  trace_flags(words[0]);
  return trace.exit(true);
}

// Family 3: version, model and manufacturer texts, then the geometry right after the texts.
bool MoraneCameraImpl::parseDescriptor(const uint8_t (&d)[64]) {
  constexpr size_t kSize = sizeof d;
  versionMinor = d[0];
  versionMajor = d[1];
  // Returns the index of the closing zero, or kSize if there is none, so the search stays within
  // the descriptor.
  const auto end_of_text = [&](size_t from) {
    while (from < kSize && d[from] != 0) ++from;
    return from;
  };
  // The model text starts right after the two version bytes.
  const size_t modelEnd = end_of_text(2);
  const size_t makerEnd = modelEnd < kSize ? end_of_text(modelEnd + 1) : kSize;
  const size_t at = makerEnd + 1;
  // Ten bytes follow the texts, so at may be 54 at most. With a model of 6 characters and a maker
  // of 10, the zeros are at 8 and 19 and the geometry starts at 20.
  if (makerEnd >= kSize || at + 10 > kSize) {
    trace_step("descriptor texts run past the descriptor");
    return false;
  }
  trace_step("model %s", reinterpret_cast<const char*>(d + 2));
  const uint8_t flags = d[at];
  // Read as signed 16-bit, so a count of 32768 or more comes out negative, and windowValid then
  // refuses each window.
  pixelCountX = static_cast<int16_t>(d[at + 1] | (d[at + 2] << 8));
  pixelCountY = static_cast<int16_t>(d[at + 3] | (d[at + 4] << 8));
  // Tenths here, not the hundredths of the other families: 54 means 5.4.
  pixelSizeX = d[at + 5] / 10.0;
  pixelSizeY = d[at + 6] / 10.0;
  maxBinX = d[at + 7];
  maxBinY = d[at + 8];
  // A signed byte in steps of 32: FE is -2 and gives -64. downloadFamily3 passes it on when pcCds
  // is set.
  prechargeOffset = static_cast<int8_t>(d[at + 9]) * 32;
  hasGuidePort = (flags & 0x01) != 0;
  pcCds = (flags & 0x04) != 0;
  if (flags & 0x01) trace_step("HAS_GUIDE_PORT");
  if (flags & 0x02) trace_step("NO_FAST_USB");
  if (flags & 0x04) trace_step("PC_CDS");
  tempSensorCount = 0;
  coolerType = COOLER_NONE;
  return true;
}

// Family 5: versions, two texts of one character per big-endian word each ended by a zero
// word, then eight big-endian words.
bool MoraneCameraImpl::parseInformationBlock(const uint8_t (&b)[128]) {
  constexpr size_t kSize = sizeof b;
  // The versions are the low bytes of two big-endian words, which is why indexes 1 and 3 are used.
  versionMinor = b[1];
  versionMajor = b[3];
  size_t at = 4;
  const auto skip_text = [&] {
    for (int characters = 0;; ++characters) {
      // Stops at the end of the block, or when 81 words have passed without a zero, so a text may
      // have up to 80 characters.
      if (at + 2 > kSize || characters > 80) return false;
      const unsigned word = (b[at] << 8) | b[at + 1];
      at += 2;
      if (word == 0) return true;
    }
  };
  // Sixteen bytes are the eight words read below; they must fit in what the texts leave.
  if (!skip_text() || !skip_text() || at + 16 > kSize) {
    trace_step("information block texts run past the block");
    return false;
  }
  unsigned words[8];
  for (unsigned& w : words) {
    w = (b[at] << 8) | b[at + 1];
    at += 2;
  }
  // The words have the same order and scaling as in readInfoStream, with the flags in word 0.
  pixelCountX = static_cast<int>(words[1]);
  pixelCountY = static_cast<int>(words[2]);
  pixelSizeX = words[3] / 100.0;
  pixelSizeY = words[4] / 100.0;
  maxBinX = static_cast<int>(words[5]);
  maxBinY = static_cast<int>(words[6]);
  // Not taken from the flags word, so a shutter bit reported by the camera shows up in the trace
  // but has no effect.
  hasShutter = false;
  hasGuidePort = (words[0] & kNoGuidePort) == 0;
  has8BitMode = (words[0] & kHas8BitMode) != 0;
  hasFilterWheel = (words[0] & kHasFilterWheel) != 0;
  hasGpio = (words[0] & kHasGpio) != 0;
  trace_step("well capacity %u", words[7]);
  trace_flags(words[0]);
  return true;
}

// The colour record: 0x84 0xD9 0x01, then the Bayer phase 0 to 3.
bool MoraneCameraImpl::readColourInfo() {
  // The defaults come first, so a failed read or a record without the marker leaves a monochrome
  // camera with no offsets.
  colourType = COLOUR_MONO;
  offsetX = offsetY = 0;
  uint8_t record[5] = {};
  if (!eepRead(1000, record, 5)) return false;
  if (record[0] == 0x84 && record[1] == 0xD9 && record[2] == 0x01 && record[3] <= 3) {
    colourType = COLOUR_BAYER;
    // The phase is two bits, x above y: phase 2 gives offsets 1 and 0, phase 1 gives 0 and 1.
    offsetX = (record[3] >> 1) & 1;
    offsetY = record[3] & 1;
  }
  return true;
}

bool MoraneCameraImpl::readSerialFromEeprom() {
  uint8_t low[2] = {}, high[2] = {};
  // The two halves are not adjacent in the EEPROM, hence two reads. Each is low byte first: 34 12
  // at 5 and 01 00 at 8 make 0x00011234.
  if (!eepRead(5, low, 2) || !eepRead(8, high, 2)) return false;
  serialNumber = static_cast<uint32_t>(low[0] | (low[1] << 8)) |
                 (static_cast<uint32_t>(high[0] | (high[1] << 8)) << 16);
  return true;
}

// Three words: flags, maximum and minimum power.
bool MoraneCameraImpl::readCoolingCapabilities() {
  uint8_t reply[6] = {};
  if (!sendCommand(52, nullptr, reply, 0, 6)) return false;
  unsigned flags = 0;
  // The same six bytes are laid out differently by family: three single bytes on family 1, the low
  // bytes of three little-endian words on family 2, and big-endian words otherwise.
  if (family == 1) {
    flags = reply[0];
    maxCoolerPower = reply[1];
    minCoolerPower = reply[2];
  } else if (family == 2) {
    flags = reply[0];
    maxCoolerPower = reply[2];
    minCoolerPower = reply[4];
  } else {
    flags = (reply[0] << 8) | reply[1];
    maxCoolerPower = (reply[2] << 8) | reply[3];
    minCoolerPower = (reply[4] << 8) | reply[5];
  }
  // Several bits may be set at once, and the order of the tests decides: flags 0x14 hold both 0x10
  // and 0x04 and give COOLER_SETPOINT.
  if (flags & 0x10)
    coolerType = COOLER_SETPOINT;
  else if (flags & 0x04)
    coolerType = COOLER_SELECTPOWER;
  else if (flags & 0x08)
    coolerType = COOLER_ONOFF;
  else if (flags & 0x01)
    coolerType = COOLER_ALWAYSON;
  else
    coolerType = COOLER_NONE;
  trace_step("cooler %d, power %d to %d", coolerType, minCoolerPower, maxCoolerPower);
  return true;
}

bool MoraneCameraImpl::readTemperatureSensors() {
  uint8_t reply[2] = {};
  if (!sendCommand(54, nullptr, reply, 0, 2)) return false;
  tempSensorCount = family == 5 ? (reply[0] << 8) | reply[1] : reply[0];
  // Without sensors there is nothing to query and the step succeeds; otherwise sensor 1 must
  // answer for the open to go on.
  return tempSensorCount == 0 || readSensorStatus(1, nullptr);
}

// A wheel finds its position after power-up: the open waits for it to stop (a bounded
// wait; a wheel still moving then is left to the caller's status polls).
bool MoraneCameraImpl::waitForFilterWheel(bool allSucceeded) {
  // Without a wheel the caller's result is passed through unchanged and no time is spent.
  if (!hasFilterWheel) return allSucceeded;
  sleep_ms(5000);
  if (!allSucceeded) return false;
  bool moving = false;
  if (!readFilterWheel(nullptr, &moving, nullptr, nullptr)) return false;
  // At most 20 polls of 100 ms, so up to 2 s on top of the first 5 s. A failed poll fails the
  // open, but running out of polls does not.
  for (int i = 0; moving && i < 20; ++i) {
    sleep_ms(100);
    if (!readFilterWheel(nullptr, &moving, nullptr, nullptr)) return false;
  }
  return true;
}
