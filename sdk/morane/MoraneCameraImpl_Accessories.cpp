// Temperatures and cooling, shutter, filter wheel, guide relays, GPIO lines and the ADC gain
// of family 5. Each operation checks that the camera offers it before any traffic, then
// holds the camera's lock for its exchange.

#include <cmath>
#include <cstring>

#include "sdk/morane/MoraneCameraImpl.h"
#include "sdk/morane/Morane_Clock.h"
#include "sdk/morane/Morane_Trace.h"

using Morane::Lock_Guard;
using Morane::sleep_ms;
using Morane::Trace_Call;

namespace {

constexpr uint32_t kTemperatureRegister = 0xF0F0082Cu;  // family 4: tenths of a kelvin

// Both readers take two bytes at `at`, which the caller must have available. Bytes 01 02 give 258
// here and 513 in le16.
unsigned be16(const uint8_t* at) { return (at[0] << 8) | at[1]; }
unsigned le16(const uint8_t* at) { return at[0] | (at[1] << 8); }

// The ADC record of family 5: eight big-endian words; words 0 and 4 hold 0x58, words 2 and 6
// the gains (0 to 63) of the normal and the preview readout, words 3 and 7 their raw offsets.
bool adc_record_valid(const uint8_t (&r)[16]) {
  // A first byte of 1 is the mark readAdcRecord sets before each request, so a reply that never
  // filled the record is rejected here. The raw offsets in words 3 and 7 are not checked.
  return r[0] != 1 && be16(r) == 0x58 && be16(r + 8) == 0x58 && be16(r + 4) <= 63 &&
         be16(r + 12) <= 63;
}

// The raw scale is folded: raw 0 to 255 stands for offsets 257 to 512, and raw 256 to 512 runs
// downwards from offset 256 to 0. Raw 43 is offset 300, and raw 511 is offset 1.
int offset_of_raw(unsigned raw) { return raw < 256 ? static_cast<int>(raw) + 257 : 512 - static_cast<int>(raw); }
// Exact inverse of offset_of_raw for offsets 0 to 512: 0 gives 512, 256 gives 256, 257 gives 0 and
// 512 gives 255. setGain checks that range first, so neither subtraction goes negative.
unsigned raw_of_offset(int offset) {
  return offset <= 256 ? static_cast<unsigned>(512 - offset) : static_cast<unsigned>(offset - 257);
}

}  // namespace

// 10-bit and 12-bit sensors both span -60 to +270 degrees Celsius.
float MoraneCameraImpl::rawToTemperature(unsigned raw) const {
  // Every type other than 1 is scaled as 12-bit, so callers check for type 1 or 2 before they
  // convert. A 10-bit raw of 250 gives about 20.6 degrees.
  const float full = tempSensorType == 1 ? 1023.0f : 4095.0f;
  return static_cast<float>(raw) * 330.0f / full - 60.0f;
}

// A set-point outside the sensor's range is sent as the range's end: a raw value beyond it
// would reach the camera as another temperature altogether.
bool MoraneCameraImpl::temperatureToRaw(float degrees, uint16_t* raw) const {
  if (tempSensorType != 1 && tempSensorType != 2) return false;
  // NaN compares false with both limits below, so it would pass the clamps and reach the integer
  // cast, where the result is undefined.
  if (std::isnan(degrees)) return false;
  const float full = tempSensorType == 1 ? 1023.0f : 4095.0f;
  // The added half turns the truncating cast into rounding to the nearest step. For a 12-bit
  // sensor, -10 degrees gives 620.95 and is sent as 620.
  float r = (degrees + 60.0f) * full / 330.0f + 0.5f;
  if (r < 0) r = 0;
  // Clamping after the half is added matters at the top end: 270 degrees on a 10-bit sensor comes
  // to 1023.5 and is brought back to 1023.
  if (r > full) r = full;
  *raw = static_cast<uint16_t>(static_cast<int>(r));
  return true;
}

// Does the exchange without taking the lock; getTemperatureSensorStatus holds it around the call.
// `degrees` may be null, in which case families 1, 2 and 5 still query the camera and refresh
// tempSensorType.
bool MoraneCameraImpl::readSensorStatus(int sensor, float* degrees) {
  uint8_t reply[6] = {};
  unsigned type = 0, raw = 0;
  switch (family) {
    case 1:
    case 2:
      if (!sendWordQuery(55, static_cast<uint16_t>(sensor), reply, 6)) return false;
      type = reply[0];
      // The reading follows the type byte directly in family 1, but starts one byte later in
      // family 2.
      raw = family == 1 ? le16(reply + 1) : le16(reply + 2);
      break;
    case 5: {
      const uint8_t word[2] = {static_cast<uint8_t>(sensor >> 8), static_cast<uint8_t>(sensor)};
      if (!sendCommand(55, word, reply, 2, 6)) return false;
      // The type is the low byte of a big-endian word, hence index 1 and not 0.
      type = reply[1];
      raw = be16(reply + 2);
      break;
    }
    case 4:
      // The low 12 bits hold the reading, so 2931 becomes 293.1 K, or 19.95 degrees. This family
      // returns before tempSensorType is touched.
      if (degrees) degrees[0] = static_cast<float>(readRegister(kTemperatureRegister) & 0xFFF) / 10.0f - 273.15f;
      return true;
    default:
      return false;
  }
  // The type is kept for getCoolingStatus and setCooling, which convert set-points with it. The
  // sensor read last therefore decides the scale they use.
  tempSensorType = static_cast<int>(type);
  // A sensor of a kind without a conversion leaves the reading alone.
  if (degrees && (type == 1 || type == 2)) *degrees = rawToTemperature(raw);
  return true;
}

bool MoraneCameraImpl::getTemperatureSensorStatus(int sensor, float* degrees) {
  Trace_Call trace("getTemperatureSensorStatus", "%d", sensor);
  if (sensor < 0 || sensor > tempSensorCount) return trace.exit(fail("Invalid parameter"));
  if (!isOpen()) return trace.exit(fail("Device is not opened"));
  Lock_Guard guard(lock);
  if (!guard.held()) return trace.exit(fail("Operation out of sequence"));
  if (!readSensorStatus(sensor, degrees)) return trace.exit(fail("Failed to read temperature sensor status"));
  return trace.exit(true);
}

bool MoraneCameraImpl::getCoolingStatus(int* state, float* target, float* powerPercent) {
  Trace_Call trace("getCoolingStatus");
  const char* failure = "Failed to set cooling status";
  if (coolerType < COOLER_ONOFF) return trace.exit(fail("Unsupported operation"));
  if (!isOpen()) return trace.exit(fail("Device is not opened"));
  Lock_Guard guard(lock);
  if (!guard.held()) return trace.exit(fail("Operation out of sequence"));
  if (family != 1 && family != 2 && family != 5) return trace.exit(fail(failure));
  uint8_t reply[8] = {};
  // Family 2 answers with 6 bytes, the other two with 8. The three layouts are brought to the same
  // power, flags and raw target below.
  if (!sendCommand(53, nullptr, reply, 0, family == 2 ? 6 : 8)) return trace.exit(fail(failure));
  // With a null `state` the exchange has still been made, but `target` and `powerPercent` are left
  // unwritten too.
  if (!state) return trace.exit(true);
  unsigned power = 0, flags = 0, targetRaw = 0;
  if (family == 1) {
    power = reply[0];
    flags = reply[1];
    targetRaw = le16(reply + 2);
  } else if (family == 2) {
    power = reply[0];
    flags = reply[2];
    targetRaw = le16(reply + 4);
  } else {
    power = be16(reply);
    flags = reply[3];
    targetRaw = be16(reply + 4);
  }
  // The order of the tests sets the priority when several bits are on: 0xC0 reports
  // COOLING_SETPOINT and 0x60 reports WARMING_UP.
  if (flags & 0x80)
    *state = COOLING_SETPOINT;
  else if (flags & 0x20)
    *state = WARMING_UP;
  else if (flags & 0x40)
    *state = COOLING_ON;
  else
    *state = COOLING_INACTIVE;
  // Without a known sensor type the raw target has no scale, so the caller's value stays as it
  // was.
  if (target && (tempSensorType == 1 || tempSensorType == 2)) *target = rawToTemperature(targetRaw);
  if (powerPercent) {
    // Power is given as its position between the camera's limits: with limits 50 and 250, a power
    // of 150 is 50 percent. Equal limits would divide by zero and report 0 instead. The result is
    // not clamped, so a power below the minimum comes out negative.
    const int range = maxCoolerPower - minCoolerPower;
    *powerPercent = range == 0 ? 0.0f
                               : static_cast<float>(static_cast<int>(power) - minCoolerPower) *
                                     100.0f / static_cast<float>(range);
  }
  return trace.exit(true);
}

// What `value` means depends on the cooler. In families 1 and 2 it is ignored for COOLER_ONOFF, a
// power level for COOLER_SELECTPOWER and degrees Celsius otherwise; in family 5 it is always
// degrees.
bool MoraneCameraImpl::setCooling(float value) {
  Trace_Call trace("setCooling", "%g", static_cast<double>(value));
  const char* failure = "Failed to set temperature";
  if (coolerType < COOLER_ONOFF) return trace.exit(fail("Unsupported operation"));
  if (!isOpen()) return trace.exit(fail("Device is not opened"));
  Lock_Guard guard(lock);
  if (!guard.held()) return trace.exit(fail("Operation out of sequence"));
  uint8_t reply[2] = {};
  unsigned status = 0;
  if (family == 1 || family == 2) {
    uint16_t word = 0;
    if (coolerType == COOLER_ONOFF) {
      // A high byte of 0xFF sets a power word apart from a set-point, whose raw value never
      // exceeds 4095 (0x0FFF). The low byte is one above the minimum power: a minimum of 50 sends
      // 0xFF33.
      word = static_cast<uint16_t>(0xFF00 | ((minCoolerPower + 1) & 0xFF));
    } else if (coolerType == COOLER_SELECTPOWER) {
      // A power level is one byte.
      const float level = std::isnan(value) ? 0.0f : std::fmin(std::fmax(value, 0.0f), 255.0f);
      // The fraction is dropped, so a level of 128.9 is sent as 0xFF80.
      word = static_cast<uint16_t>(0xFF00 | static_cast<int>(level));
    } else if (!temperatureToRaw(value, &word)) {
      trace.step("no temperature sensor type for a set-point");
      return trace.exit(fail(failure));
    }
    if (!sendWordQuery(56, word, reply, 2)) return trace.exit(fail(failure));
    status = reply[0];
  } else if (family == 5) {
    uint16_t raw = 0;
    if (!temperatureToRaw(value, &raw)) {
      trace.step("no temperature sensor type for a set-point");
      return trace.exit(fail(failure));
    }
    const uint8_t word[2] = {static_cast<uint8_t>(raw >> 8), static_cast<uint8_t>(raw)};
    if (!sendCommand(56, word, reply, 2, 2)) return trace.exit(fail(failure));
    status = reply[1];
  } else {
    return trace.exit(fail(failure));
  }
  // Only a status of exactly 1 counts as accepted. `reply` starts zeroed, so a status byte that
  // was never filled in is a failure.
  if (status != 1) {
    trace.step("invalid response");
    return trace.exit(fail(failure));
  }
  return trace.exit(true);
}

bool MoraneCameraImpl::initiateWarmUp() {
  Trace_Call trace("initiateWarmUp");
  if (coolerType < COOLER_ONOFF) return trace.exit(fail("Unsupported operation"));
  if (!isOpen()) return trace.exit(fail("Device is not opened"));
  Lock_Guard guard(lock);
  if (!guard.held()) return trace.exit(fail("Operation out of sequence"));
  const bool ok = (family == 1 || family == 2 || family == 5) && sendSimpleCommand(57);
  // fail() runs only when `ok` is false, because the || stops at a true left side. The same form
  // ends several methods below.
  return trace.exit(ok || fail("Failed to initiate warmup"));
}

bool MoraneCameraImpl::shutter(bool openIt) {
  Trace_Call trace("shutter", "%d", openIt ? 1 : 0);
  if (!hasShutter) return trace.exit(fail("Unsupported operation"));
  if (!isOpen()) return trace.exit(fail("Device is not opened"));
  Lock_Guard guard(lock);
  if (!guard.held()) return trace.exit(fail("Operation out of sequence"));
  // Other families send nothing and end in the failure, even with hasShutter set.
  const bool ok = family == 2 && sendWordCommand(9, openIt ? 1 : 0);
  return trace.exit(ok || fail("Failed to set shutter"));
}

bool MoraneCameraImpl::readFilterWheel(int* count, bool* moving, int* current, int* target) {
  uint8_t r[8] = {};
  // Takes no lock itself; getFilterWheelStatus holds it around the call. Each of the four output
  // pointers may be null.
  if ((family != 2 && family != 5) || !sendCommand(135, nullptr, r, 0, 8)) return false;
  const bool big = family == 5;
  // The reply is four two-byte fields. Family 5 uses the whole big-endian word, family 2 only the
  // first byte of each, so 00 08 in family 5 and 08 00 in family 2 both read as 8.
  const auto field = [&](int i) { return static_cast<int>(big ? be16(r + 2 * i) : r[2 * i]); };
  if (count) *count = field(0);
  if (moving) *moving = field(1) != 0;
  if (current) *current = field(2);
  if (target) *target = field(3);
  return true;
}

bool MoraneCameraImpl::getFilterWheelStatus(int* count, bool* moving, int* current, int* target) {
  Trace_Call trace("getFilterWheelStatus");
  if (!hasFilterWheel) return trace.exit(fail("Unsupported operation"));
  if (!isOpen()) return trace.exit(fail("Device is not opened"));
  Lock_Guard guard(lock);
  if (!guard.held()) return trace.exit(fail("Operation out of sequence"));
  if (!readFilterWheel(count, moving, current, target))
    return trace.exit(fail("Failed to get filter wheel status"));
  return trace.exit(true);
}

bool MoraneCameraImpl::setFilter(int filter) {
  Trace_Call trace("setFilter", "%d", filter);
  if (!hasFilterWheel) return trace.exit(fail("Unsupported operation"));
  if (!isOpen()) return trace.exit(fail("Device is not opened"));
  Lock_Guard guard(lock);
  if (!guard.held()) return trace.exit(fail("Operation out of sequence"));
  uint8_t reply[2] = {};
  bool ok = false;
  if (family == 2) {
    // Any non-zero answer counts as accepted, unlike setCooling, which insists on 1. Family 2
    // looks at the first byte, family 5 at the whole word.
    ok = sendWordQuery(136, static_cast<uint16_t>(filter), reply, 2) && reply[0] != 0;
  } else if (family == 5) {
    const uint8_t payload[2] = {0x00, static_cast<uint8_t>(filter)};
    ok = sendCommand(136, payload, reply, 2, 2) && be16(reply) != 0;
  }
  if (!ok) {
    trace.step("failed to set filter");
    return trace.exit(fail("Failed to set filter"));
  }
  return trace.exit(true);
}

// Bits 0 and 1 drive the two directions of one axis, bits 2 and 3 those of the other.
bool MoraneCameraImpl::setGuideRelays(uint16_t bits) {
  Trace_Call trace("setGuideRelays", "%u", bits);
  if (!hasGuidePort) return trace.exit(fail("Unsupported operation"));
  if (!isOpen()) return trace.exit(fail("Device is not opened"));
  Lock_Guard guard(lock);
  if (!guard.held()) return trace.exit(fail("Operation out of sequence"));
  bool ok = false;
  if (family == 2 || family == 5) {
    // Command 24 opens every call and is the only one sent when no direction bit is set. A failure
    // at any step keeps the later commands from being sent.
    ok = sendSimpleCommand(24);
    if (ok && (bits & 0x3)) {
      sleep_ms(5);
      // The lower bit of a pair wins when both are set. Bits 0x9 send 24, 20 and 23, with a 5 ms
      // pause before each of the last two.
      ok = sendSimpleCommand((bits & 0x1) ? 20 : 21);
    }
    if (ok && (bits & 0xC)) {
      sleep_ms(5);
      ok = sendSimpleCommand((bits & 0x4) ? 22 : 23);
    }
  } else if (family == 3) {
    // The guide bits ride along in every later write of register 2.
    guideRelayBits = bits & 0x0F;
    // The bits are stored before the write, so they stay in guideRelayBits even if this write
    // fails.
    ok = spiWrite(2, guideRelayBits);
  }
  return trace.exit(ok || fail("Failed to set guide relays"));
}

bool MoraneCameraImpl::getGPIO(uint16_t* state) {
  Trace_Call trace("getGPIO");
  if (!hasGpio) return trace.exit(fail("Unsupported operation"));
  if (!state) return trace.exit(fail("Invalid parameter"));
  if (!isOpen()) return trace.exit(fail("Device is not opened"));
  Lock_Guard guard(lock);
  if (!guard.held()) return trace.exit(fail("Operation out of sequence"));
  uint8_t reply[4] = {};
  // The state is the second word of the reply. On failure `*state` is not written.
  if (family != 5 || !sendCommand(130, nullptr, reply, 0, 4)) return trace.exit(fail("Failed to get GPIO"));
  *state = static_cast<uint16_t>(be16(reply + 2));
  return trace.exit(true);
}

bool MoraneCameraImpl::setGPIODirection(uint16_t mask) {
  Trace_Call trace("setGPIODirection", "%u", mask);
  if (!hasGpio) return trace.exit(fail("Unsupported operation"));
  if (!isOpen()) return trace.exit(fail("Device is not opened"));
  Lock_Guard guard(lock);
  if (!guard.held()) return trace.exit(fail("Operation out of sequence"));
  // The mask is sent as given, without a check against gpioLineCount; setGPIO treats its state the
  // same way.
  const bool ok = family == 5 && sendWordCommand(131, mask);
  return trace.exit(ok || fail("Failed to set GPIO direction"));
}

bool MoraneCameraImpl::setGPIO(uint16_t state) {
  Trace_Call trace("setGPIO", "%u", state);
  if (!hasGpio) return trace.exit(fail("Unsupported operation"));
  if (!isOpen()) return trace.exit(fail("Device is not opened"));
  Lock_Guard guard(lock);
  if (!guard.held()) return trace.exit(fail("Operation out of sequence"));
  const bool ok = family == 5 && sendWordCommand(132, state);
  return trace.exit(ok || fail("Failed to set GPIO"));
}

bool MoraneCameraImpl::getGain(int* gain, int* offset) {
  Trace_Call trace("getGain");
  if (family != 5) return trace.exit(fail("Unsupported operation"));
  if (!gain || !offset) return trace.exit(fail("Invalid parameter"));
  if (!isOpen()) return trace.exit(fail("Device is not opened"));
  Lock_Guard guard(lock);
  if (!guard.held()) return trace.exit(fail("Operation out of sequence"));
  uint8_t record[16];
  // A first byte of 1 means the camera has no record ready yet.
  for (int notReady = 0;;) {
    // The mark is set again before each request, so a reply that leaves the buffer untouched reads
    // as not ready and not as an old record.
    record[0] = 1;
    if (!sendCommand(141, nullptr, record, 0, 16)) return trace.exit(false);
    if (record[0] != 1) break;
    // The hundredth not-ready reply ends the wait. One more request is sent and its result ignored
    // before the call fails.
    if (++notReady == 100) {
      record[0] = 1;
      sendCommand(141, nullptr, record, 0, 16);
      return trace.exit(fail("Failed to set gain"));
    }
  }
  // The mode is read once, so that gain and offset come from the same half of the record even if
  // previewMode changes meanwhile.
  const bool preview = previewMode;
  *gain = static_cast<int>(be16(record + (preview ? 12 : 4)));
  *offset = offset_of_raw(be16(record + (preview ? 14 : 6)));
  return trace.exit(true);
}

// The record is read until two accepted replies in a row agree, then written back with the
// gain and offset of the current readout mode changed.
bool MoraneCameraImpl::readAdcRecord(uint8_t (&record)[16]) {
  uint8_t previous[16] = {};
  bool havePrevious = false;
  // At most 101 requests are made, each followed by a 10 ms pause. The caller must hold the lock
  // throughout, as setGain does.
  for (int request = 0; request <= 100; ++request) {
    record[0] = 1;
    const bool sent = sendCommand(141, nullptr, record, 0, 16);
    sleep_ms(10);
    if (!sent) return false;
    // A rejected reply does not clear `previous`: a good record, a bad one and then the same good
    // record again still count as agreement.
    if (!adc_record_valid(record)) continue;
    if (havePrevious && std::memcmp(previous, record, sizeof previous) == 0) return true;
    std::memcpy(previous, record, sizeof previous);
    havePrevious = true;
  }
  fail("Failed to set gain");
  return false;
}

bool MoraneCameraImpl::setGain(int gain, int offset) {
  Trace_Call trace("setGain", "%d, %d", gain, offset);
  if (family != 5) return trace.exit(fail("Unsupported operation"));
  // These limits keep the record within what adc_record_valid accepts when it is next read, and
  // within the range raw_of_offset can map.
  if (gain < 0 || gain > 63 || offset < 0 || offset > 512) return trace.exit(fail("Invalid parameter"));
  if (!isOpen()) return trace.exit(fail("Device is not opened"));
  Lock_Guard guard(lock);
  if (!guard.held()) return trace.exit(fail("Operation out of sequence"));
  uint8_t payload[18] = {0x00, 0x19};
  uint8_t record[16];
  // The write carries all eight words, so the current record has to be read first; otherwise the
  // gain and offset of the other readout mode would be overwritten.
  if (!readAdcRecord(record)) return trace.exit(false);
  const int at = previewMode ? 12 : 4;
  const unsigned raw = raw_of_offset(offset);
  // Gain and raw offset are neighbouring big-endian words. In normal mode, gain 20 with offset 300
  // (raw 43) puts 00 14 00 2B into bytes 4 to 7.
  record[at] = static_cast<uint8_t>(gain >> 8);
  record[at + 1] = static_cast<uint8_t>(gain);
  record[at + 2] = static_cast<uint8_t>(raw >> 8);
  record[at + 3] = static_cast<uint8_t>(raw);
  std::memcpy(payload + 2, record, sizeof record);
  // The 18 bytes are the two leading ones and the 16-byte record. No reply data is asked for, so
  // nothing here compares what the camera stored; getGain reads it back.
  return trace.exit(sendCommand(140, payload, nullptr, 18, 0));
}
