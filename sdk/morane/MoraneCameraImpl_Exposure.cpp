// Exposure, readout and image download. A host-timed exposure is startExposure, the
// caller's wait, the six-argument readCCD and getImage; a camera-timed one is the
// seven-argument readCCD and getImage. A successful readCCD returns with the camera's lock
// held; getImage (or abortExposure) takes it over and releases it.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "sdk/morane/MoraneCameraImpl.h"
#include "sdk/morane/Morane_Clock.h"
#include "sdk/morane/Morane_Trace.h"
#include "sdk/morane/Morane_Window_Cut.h"

using Morane::Lock_Guard;
using Morane::sleep_ms;
using Morane::Trace_Call;

namespace {

// Gives a family-4 register its full address: reg(0x0968) is 0xF0F00968. The offset must stay
// below 0x100000, or its bits mix with the base.
constexpr uint32_t reg(uint32_t offset) { return 0xF0F00000u | offset; }

// Truncates a code computed in single precision: below 1 it is 1, from `high` on it is high.
int code_of(float value, int high) {
  // Written as a negated comparison so that NaN also lands here and yields 1.
  if (!(value >= 1.0f)) return 1;
  // Tested before the cast, because converting a float too large for int is undefined. Infinity
  // ends here too.
  if (value >= static_cast<float>(high)) return high;
  return std::clamp(static_cast<int>(value), 1, high);
}

}  // namespace

// Asking for the value already held succeeds on every family; the family test applies to a change.
// The mode is read when readCCD builds its record, so a change takes effect at the next readout.
bool MoraneCameraImpl::setPreviewMode(bool on) {
  if (previewMode == on) return true;
  if (family != 1 && family != 2 && family != 5) return fail("Unsupported operation");
  previewMode = on;
  return true;
}

// A change made between readCCD and getImage does not disturb the pending frame: readCCD copies
// the mode into readoutEightBit, and the download goes by that copy.
bool MoraneCameraImpl::set8BitMode(bool on) {
  if (eightBitMode == on) return true;
  if (family != 5) return fail("Unsupported operation");
  eightBitMode = on;
  return true;
}

// A refused change returns false without setting an error text through fail, unlike the two
// setters above. The mode selects the word sent with command 9 in startExposure and bit 0x1000 of
// the camera-timed record.
bool MoraneCameraImpl::setDarkFrameMode(bool on) {
  if (darkFrameMode == on) return true;
  if (family != 2) return false;
  darkFrameMode = on;
  return true;
}

// Family 5 in 8-bit mode sends rows of an even number of pixels.
unsigned MoraneCameraImpl::imageWidth(unsigned width, unsigned bin) {
  // A binning of 0 counts as 1, so the divisions below cannot divide by zero.
  bin = std::max(bin, 1u);
  if (family == 5 && eightBitMode) {
    // Rounds up twice, first to a whole binned pixel, then to an even count: width 101 at binning
    // 2 gives 51, then 52, where the other modes give 50. getImage repeats this sum for the
    // pending window, so the two must change together, or callers will size their buffers wrongly.
    unsigned w = width / bin + (width % bin != 0 ? 1 : 0);
    return w + (w & 1);
  }
  return width / bin;
}

unsigned MoraneCameraImpl::imageHeight(unsigned height, unsigned bin) {
  return height / std::max(bin, 1u);
}

// The wait between startExposure and readCCD for an exposure of `seconds`: the camera adds
// time of its own before the readout on families 1, 3 and 5.
uint64_t MoraneCameraImpl::readDelayMicros(double seconds) {
  uint64_t count = 0;
  // Zero, negative and NaN exposures fail this test and leave the count at 0.
  if (seconds > 0) {
    const double us = seconds * 1000000.0;
    // Saturates near the top of the 64-bit range, since casting a larger double, or infinity, is
    // undefined.
    count = us >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(us);
  }
  uint64_t less = 0;
  // The same two seconds that readCCD sleeps on family 1 between command 66 and the word command.
  // Changing one without the other shifts the real exposure time.
  if (family == 1) less = 2000000;
  if (family == 3) less = quickerReadCCDDelay;
  if (family == 5) less = vregClearTime;
  // Stops at 0, where an unsigned subtraction would wrap to a huge wait. On family 1 an exposure
  // of 5 s leaves 3,000,000 microseconds to wait and one of 1 s leaves none, so that exposure runs
  // longer than asked.
  return count > less ? count - less : 0;
}

// Both readCCD overloads rely on this test before they encode the window. Coordinates are in
// unbinned pixels.
bool MoraneCameraImpl::windowValid(unsigned x, unsigned y, unsigned width, unsigned height,
                                   unsigned xbin, unsigned ybin) const {
  // Zero binning has to be ruled out before the divisions in the last line.
  if (xbin < 1 || static_cast<int64_t>(xbin) > maxBinX) return false;
  if (ybin < 1 || static_cast<int64_t>(ybin) > maxBinY) return false;
  // The sum is made in 64 bits, so a large x plus width cannot wrap round and pass as a small
  // value.
  if (static_cast<int64_t>(x) + width > pixelCountX) return false;
  if (static_cast<int64_t>(y) + height > pixelCountY) return false;
  // A window must hold at least one binned pixel.
  return width / xbin >= 1 && height / ybin >= 1;
}

// Families 2 and 5: eight words, little-endian for family 2, big-endian for family 5.
void MoraneCameraImpl::encodeRecord(uint8_t* record, int code, unsigned x, unsigned y,
                                    unsigned width, unsigned height, unsigned xbin,
                                    unsigned ybin, uint16_t mode) const {
  // This order is the record's layout: exposure code, binning, origin, size, mode. The window goes
  // out in unbinned pixels.
  const unsigned words[8] = {static_cast<unsigned>(code), xbin, ybin, x, y, width, height, mode};
  for (int i = 0; i < 8; ++i) {
    const auto w = static_cast<uint16_t>(words[i]);
    // The family picks which byte of each pair gets the low half. Mode 0x0043 goes out as 43 00 on
    // family 2 and as 00 43 on family 5.
    record[2 * i + (family == 5 ? 1 : 0)] = static_cast<uint8_t>(w);
    record[2 * i + (family == 5 ? 0 : 1)] = static_cast<uint8_t>(w >> 8);
  }
}

// Thirteen packed bytes in place of eight words. The code and both binnings get one byte each,
// which is why readCCD limits the family-1 code to 255.
void MoraneCameraImpl::encodeRecordFamily1(uint8_t (&record)[13], int code, unsigned x,
                                           unsigned y, unsigned width, unsigned height,
                                           unsigned xbin, unsigned ybin) const {
  const auto put = [&](int at, unsigned v) {
    record[at] = static_cast<uint8_t>(v);
    record[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  record[0] = static_cast<uint8_t>(code);
  record[1] = static_cast<uint8_t>(xbin);
  record[2] = static_cast<uint8_t>(ybin);
  // Start and end are both sent one higher than the caller's zero-based values: x = 0 with width
  // 100 becomes 1 and 101.
  put(3, x + 1);
  put(5, y + 1);
  put(7, x + width + 1);
  put(9, y + height + 1);
  record[11] = previewMode ? 1 : 0;
  record[12] = 3;
}

bool MoraneCameraImpl::startExposure(bool flag) {
  Trace_Call trace("startExposure", "%d", flag ? 1 : 0);
  if (!isOpen()) return trace.exit(fail("Device is not opened"));
  // A frame whose lock the caller still holds has to be fetched with getImage or dropped with
  // abortExposure before a new exposure may start.
  if (lock.own_readout()) return trace.exit(fail("Operation out of sequence"));
  // Cleared first, so that a start that fails leaves nothing for the six-argument readCCD to
  // accept.
  exposureStarted = false;
  bool ok = false;
  {
    // The guard spans just the start commands and ends with this block, so the camera is not
    // locked while the caller waits out the exposure.
    Lock_Guard guard(lock);
    if (!guard.held()) return trace.exit(fail("Operation out of sequence"));
    exposureFlag = flag;  // read by readCCD under the lock
    switch (family) {
      case 1:
        ok = sendWordCommand(2, 0) && sendSimpleCommand(4) && sendSimpleCommand(5);
        break;
      case 2:
        ok = sendWordCommand(2, 0) && sendSimpleCommand(4) && sendSimpleCommand(5);
        if (ok && hasShutter) {
          sleep_ms(500);
          ok = sendWordCommand(9, darkFrameMode ? 0 : 1);
        }
        break;
      case 3:
        // Each write to register 2 is followed by a write of 0 to register 5. The guide relay bits
        // are merged into each register 2 value, so that starting an exposure does not alter them.
        ok = spiWrite(2, (flag ? 0x420u : 0x400u) | guideRelayBits) && spiWrite(5, 0);
        if (ok) {
          Morane::clock().sleep_us(quickerStartExposureDelay);
          ok = spiWrite(2, guideRelayBits | 0x200u) && spiWrite(5, 0);
        }
        break;
      case 4:
        trace.step("long exposures are unsupported with MORANE GP");
        break;
      case 5: {
        ok = sendWordCommand(2, 0) && sendSimpleCommand(4);
        bool pinged = false;
        // Up to 401 pings with 25 ms between them, about 10 s in all. Command 5 is sent once a
        // ping has been answered; if none is, the start fails.
        for (int attempt = 0; ok && attempt < 401; ++attempt) {
          if ((pinged = ping())) break;
          sleep_ms(25);
        }
        if (ok && !pinged) {
          trace.step("Waited too long for ping");
          ok = false;
        }
        ok = ok && sendSimpleCommand(5);
        break;
      }
      default:
        break;
    }
  }
  if (!ok) return trace.exit(fail("Failed to start exposure"));
  // Set after the commands have succeeded; this is what lets the six-argument readCCD proceed.
  exposureStarted = true;
  return trace.exit(true);
}

bool MoraneCameraImpl::readCCD(unsigned x, unsigned y, unsigned width, unsigned height,
                               unsigned xbin, unsigned ybin) {
  Trace_Call trace("readCCD", "%u, %u, %u, %u, %u, %u", x, y, width, height, xbin, ybin);
  // The exchange uses up the exposure, so a call that fails further down, even on a bad window,
  // cannot be repeated without a new startExposure. It also lets just one of two competing threads
  // through.
  if (!exposureStarted.exchange(false)) return trace.exit(fail("Operation out of sequence"));
  if (!windowValid(x, y, width, height, xbin, ybin)) return trace.exit(fail("Invalid parameter"));
  if (!isOpen()) return trace.exit(fail("Device is not opened"));
  Lock_Guard guard(lock);
  if (!guard.held()) return trace.exit(fail("Operation out of sequence"));
  // The long timeout covers the frame transfer that follows in getImage, which sets 1000 again
  // afterwards. A failure here is traced and does not stop the readout.
  if ((family == 2 || family == 3) && !setParTimeout(30000)) trace.step("set timeout 30000 failed");

  bool ok = false;
  switch (family) {
    case 3: {
      // Each binning is stored less one, x from bit 4 and y from bit 8: 2 x 2 gives 0x110 and 1 x
      // 1 gives 0.
      const unsigned binning = ((xbin - 1) << 4) | ((ybin - 1) << 8);
      ok = spiWrite(8, binning) && spiWrite(8, binning) && spiWrite(2, guideRelayBits | 0x4A0u);
      // Skipped when startExposure was called with true. readDelayMicros has already taken this
      // time off the caller's wait.
      if (ok && !exposureFlag) Morane::clock().sleep_us(quickerReadCCDDelay);
      ok = ok && spiWrite(5, 1000);
      break;
    }
    case 2: {
      ok = sendWordCommand(2, 1);
      // Ends the state that startExposure set with command 9, before the readout record goes out.
      if (ok && hasShutter) ok = sendWordCommand(9, 0);
      uint8_t record[16];
      // Code 0, because the host has already timed the exposure.
      encodeRecord(record, 0, x, y, width, height, xbin, ybin,
                   static_cast<uint16_t>(0x0043 | (previewMode ? 0x0100 : 0)));
      ok = ok && sendCommand(6, record, nullptr, 16, 0);
      break;
    }
    case 1: {
      ok = sendSimpleCommand(66);
      if (ok) {
        // These two seconds still count as exposure; readDelayMicros subtracts them from the
        // caller's wait.
        sleep_ms(2000);
        ok = sendWordCommand(2, 1);
      }
      uint8_t record[13];
      encodeRecordFamily1(record, 0, x, y, width, height, xbin, ybin);
      ok = ok && sendCommand(6, record, nullptr, 13, 0);
      break;
    }
    case 5: {
      uint8_t record[16];
      // Bit 0x40 is set here and absent from the camera-timed family-5 record, while family 2
      // sends 0x43 in both overloads.
      encodeRecord(record, 0, x, y, width, height, xbin, ybin,
                   static_cast<uint16_t>(0x43 | (previewMode ? 0x0100 : 0) |
                                         (eightBitMode ? 0x2000 : 0)));
      ok = sendCommand(6, record, nullptr, 16, 0);
      break;
    }
    case 4:
      trace.step("long exposures are unsupported with MORANE GP");
      break;
    default:
      break;
  }
  if (!ok) return trace.exit(fail("Failed to read CCD"));
  // getImage has no window argument, so it sizes and cuts the frame from this copy.
  window = Window{x, y, width, height, xbin, ybin};
  readoutEightBit = family == 5 && eightBitMode;
  // From here the lock outlives the call. imageReady is set last, once the window, the pixel
  // format and the lock are in place, because getImage and abortExposure act as soon as they see
  // it.
  guard.keep_for_readout();
  imageReady = true;
  return trace.exit(true);
}

// Needs no startExposure and does not look at exposureStarted. Except on family 4 it sleeps
// through the exposure with the lock held. As in the other overload, success leaves the lock to
// getImage or abortExposure.
bool MoraneCameraImpl::readCCD(unsigned x, unsigned y, unsigned width, unsigned height,
                               unsigned xbin, unsigned ybin, double seconds) {
  Trace_Call trace("readCCD", "%u, %u, %u, %u, %u, %u, %g", x, y, width, height, xbin, ybin,
                   seconds);
  // NaN needs its own test, as it would pass the comparison with 0. Infinity is let through:
  // code_of turns it into the highest code, and family 4 refuses it.
  if (std::isnan(seconds) || seconds < 0 || !windowValid(x, y, width, height, xbin, ybin))
    return trace.exit(fail("Invalid parameter"));
  if (!isOpen()) return trace.exit(fail("Device is not opened"));
  Lock_Guard guard(lock);
  if (!guard.held()) return trace.exit(fail("Operation out of sequence"));
  if ((family == 2 || family == 3) && !setParTimeout(30000)) trace.step("set timeout 30000 failed");

  const float s = static_cast<float>(seconds);
  bool ok = false;
  switch (family) {
    case 3: {
      const unsigned binning = ((xbin - 1) << 4) | ((ybin - 1) << 8);
      // Truncated to a whole step: 1 ms gives 2.93, so code 2 and a sleep of 682 microseconds. The
      // top code 4095 stands for about 1.4 s, and longer requests are cut to that.
      const int code = code_of(s * 3000000.0f / 1024.0f, 4095);
      ok = spiWrite(8, binning) && spiWrite(8, binning) &&
           spiWrite(2, guideRelayBits | 0x7A0u) && spiWrite(5, static_cast<unsigned>(code));
      // One code step is 1024 / 3 microseconds.
      if (ok) Morane::clock().sleep_us(static_cast<uint64_t>(code) * 1024u / 3u);
      break;
    }
    case 2:
    case 5: {
      // Below 50 ms the code counts microseconds and mode bit 0x0400 says so; from there on it
      // counts milliseconds. 0.01 s becomes 10000 with the bit, 0.5 s becomes 500 without it. The
      // millisecond code stops at 3000, so longer requests expose for 3 s.
      const bool micro = s < 0.05f;
      const int code = micro ? code_of(s * 1000000.0f + 0.5f, 65535) : code_of(s * 1000.0f + 0.5f, 3000);
      uint16_t mode = family == 2 ? 0x0043 : 0x0003;
      if (previewMode) mode |= 0x0100;
      if (micro) mode |= 0x0400;
      if (family == 2 && darkFrameMode) mode |= 0x1000;
      if (family == 5 && eightBitMode) mode |= 0x2000;
      // Family 2 needs the same three commands as in startExposure before its record; family 5
      // starts from the record alone.
      ok = family == 5 || (sendWordCommand(2, 0) && sendSimpleCommand(4) && sendSimpleCommand(5));
      uint8_t record[16];
      encodeRecord(record, code, x, y, width, height, xbin, ybin, mode);
      ok = ok && sendCommand(6, record, nullptr, 16, 0);
      if (ok) Morane::clock().sleep_us(static_cast<uint64_t>(code) * (micro ? 1u : 1000u));
      break;
    }
    case 1: {
      // Two scales share one byte. 0.005 s gives code 5, a sleep of 5 ms; 0.01 s gives 10, a sleep
      // of 10 ms; 1 s gives 109, a sleep of 1000 ms. The limit of 255 caps the exposure at 2460
      // ms.
      const int code = s < 0.01f ? code_of(s * 1000.0f + 0.5f, 255) : code_of(s * 100.0f + 9.5f, 255);
      uint8_t record[13];
      encodeRecordFamily1(record, code, x, y, width, height, xbin, ybin);
      ok = sendCommand(6, record, nullptr, 13, 0);
      // Codes 1 to 9 count milliseconds, from 10 on steps of 10 ms after the first 90.
      if (ok) sleep_ms(code <= 9 ? static_cast<uint64_t>(code) : static_cast<uint64_t>(code - 9) * 10u);
      break;
    }
    case 4: {
      // One format and mode pair stands for both axes, so they must match. This refusal and the
      // next return false with a trace but no error text; the guard gives the lock back.
      if (xbin != ybin) {
        trace.step("readCCD 00 - unsupported binning");
        return trace.exit(false);
      }
      if (!(s <= 0.532782f)) {
        trace.step("readCCD 00 - too long exposure");
        return trace.exit(false);
      }
      // Picks the fastest rate whose frame period still holds the exposure: 0.1 s does not fit the
      // 66.7 ms of 15 frames per second, so it gets 7.5, with 133.3 ms.
      float rate = 0;
      if (s < 0.066657f)
        rate = 15.0f;
      else if (s < 0.133282f)
        rate = 7.5f;
      else if (s < 0.266282f)
        rate = 3.75f;
      else if (s < 0.532782f)
        rate = 1.875f;
      if (rate > 0) {
        writeAbsValue(reg(0x0968), rate);
        writeAbsValue(reg(0x0918), s);
      }
      // Format 0 mode 5 (640 x 480) for binning 2, format 2 mode 2 (1280 x 960) for 1.
      const uint32_t format = xbin == 2 ? 0x00000000u : 0x40000000u;
      // Format and mode numbers sit in the top three bits: 5 << 29 is 0xA0000000 and 2 << 29 is
      // 0x40000000.
      const uint32_t mode = xbin == 2 ? 0xA0000000u : 0x40000000u;
      writeRegister(reg(0x0608), format);
      writeRegister(reg(0x0604), mode);
      writeRegister(reg(0x061C), 0x80000000u);
      // Success here does not depend on the register writes, whose results are not looked at, and
      // nothing waits for the exposure. The bulk read in getImage is the first step that can fail.
      ok = true;
      break;
    }
    default:
      break;
  }
  if (!ok) return trace.exit(fail("Failed to read CCD"));
  window = Window{x, y, width, height, xbin, ybin};
  readoutEightBit = family == 5 && eightBitMode;
  guard.keep_for_readout();
  imageReady = true;
  return trace.exit(true);
}

// Hands out one buffer that grows and is reused from frame to frame. Its contents are not
// initialised, and a later, larger request invalidates the pointer.
uint16_t* MoraneCameraImpl::frameStorage(size_t pixels) {
  if (pixels > frameBufferPixels) {
    try {
      frameBuffer = std::make_unique_for_overwrite<uint16_t[]>(pixels);
      frameBufferPixels = pixels;
    } catch (const std::bad_alloc&) {
      // Pointer and size are reset together, so the size never claims more than is allocated and
      // the next call tries again.
      frameBuffer.reset();
      frameBufferPixels = 0;
      return nullptr;
    }
  }
  return frameBuffer.get();
}

// The camera sends its whole binned frame after a leading word, once IO line 4 drops.
bool MoraneCameraImpl::downloadFamily3(uint16_t* buffer) {
  Trace_Call trace("downloadFamily3");
  const uint64_t start = Morane::clock().now_us();
  // transferTimeout is in milliseconds, the clock in microseconds.
  const uint64_t limit = static_cast<uint64_t>(transferTimeout) * 1000u;
  int busy = 1;
  if (!getIOState(4, &busy)) return trace.exit(false);
  while (busy) {
    // Comparing elapsed time ends the poll even if the line never drops; without it getImage would
    // hang with the lock held.
    if (Morane::clock().now_us() - start >= limit) {
      trace.step("camera still reading out");
      return trace.exit(false);
    }
    if (!getIOState(4, &busy)) return trace.exit(false);
    sleep_ms(5);
  }
  // The leading word has to be drained first, or the frame would be read one word out of step.
  uint8_t leading[2];
  if (!parRead(leading, 2)) {
    trace.step("failed to read dummy word");
    return trace.exit(false);
  }
  // Size of the full binned frame, not of the window; fw is also the row length by which the cut
  // finds its rows.
  const size_t fw = static_cast<size_t>(pixelCountX) / window.xbin;
  const size_t fh = static_cast<size_t>(pixelCountY) / window.ybin;
  // With pcCds the camera sends two samples per pixel, which doubles both the transfer and the
  // storage.
  const size_t samples = pcCds ? 2 : 1;
  const size_t bytes = fw * fh * samples * 2;
  // parRead is given a 32-bit length, so a larger frame is refused before the cast could shorten
  // it.
  if (bytes > UINT32_MAX) return trace.exit(false);
  uint16_t* frame = frameStorage(fw * fh * samples);
  if (!frame || !parRead(reinterpret_cast<uint8_t*>(frame), static_cast<uint32_t>(bytes)))
    return trace.exit(false);
  // The window is converted to binned pixels by rounding down: x = 101 at binning 2 starts at
  // column 50.
  const Morane::Frame_Window cut{window.x / window.xbin, window.y / window.ybin,
                                 window.width / window.xbin, window.height / window.ybin, fw};
  if (pcCds)
    Morane::cut_window_cds(frame, cut, prechargeOffset, buffer);
  else
    Morane::cut_window(frame, cut, buffer);
  return trace.exit(true);
}

// One frame of 8-bit pixels on bulk 0x81.
bool MoraneCameraImpl::downloadFamily4(uint16_t* buffer) {
  const size_t fw = static_cast<size_t>(pixelCountX) / window.xbin;
  const size_t fh = static_cast<size_t>(pixelCountY) / window.ybin;
  // Storage is counted in 16-bit units, hence half the byte count, rounded up for an odd one: 1280
  // x 960 bytes need 614400 units.
  uint16_t* storage = frameStorage((fw * fh + 1) / 2);
  if (!storage) return false;
  auto* frame = reinterpret_cast<uint8_t*>(storage);
  if (!bulkRead(0x81, fw * fh, frame)) return false;
  const Morane::Frame_Window cut{window.x / window.xbin, window.y / window.ybin,
                                 window.width / window.xbin, window.height / window.ybin, fw};
  Morane::cut_window_8bit(frame, cut, buffer);
  return true;
}

// Families 1, 2 and 5 send exactly the binned window.
bool MoraneCameraImpl::downloadParallel(uint16_t* buffer, size_t pixels) {
  // Reads straight into the caller's buffer, with no frame storage between. 8-bit pixels first
  // fill the lower half and are then spread out. After the family-5 shift by two pixels, the last
  // two elements keep the values they had.
  auto* bytes = reinterpret_cast<uint8_t*>(buffer);
  if (family == 5 && readoutEightBit) {
    if (pixels > UINT32_MAX || !parRead(bytes, static_cast<uint32_t>(pixels))) return false;
    // Widened in place from the last pixel to the first, so no byte is overwritten unread.
    for (size_t i = pixels; i-- > 0;) buffer[i] = bytes[i];
  } else {
    if (pixels * 2 > UINT32_MAX || !parRead(bytes, static_cast<uint32_t>(pixels * 2))) return false;
  }
  // Family 5 starts its frame with two pixels that are not part of the image.
  if (family == 5 && pixels > 2) std::memmove(buffer, buffer + 2, (pixels - 2) * sizeof *buffer);
  return true;
}

bool MoraneCameraImpl::getImage(uint16_t* buffer, int n) {
  Trace_Call trace("getImage", "%d", n);
  // The frame is used up even if the call fails later, for instance on a short buffer; a second
  // getImage then needs a new readCCD.
  if (!imageReady.exchange(false)) return trace.exit(fail("Operation out of sequence"));
  // Normally takes over the lock that readCCD left held; if that is not possible it waits its turn
  // like any other call.
  if (!lock.take_readout() && !lock.lock()) return trace.exit(fail("Operation out of sequence"));
  // Unlocks on each return below, so a failed download cannot leave the camera locked.
  struct Release {
    Morane::Camera_Lock& lock;
    ~Release() { lock.unlock(); }
  } release{lock};

  // Follows imageWidth, but from the stored window and readoutEightBit, so it matches what the
  // camera was told to send even if the mode has changed since.
  const size_t width = family == 5 && readoutEightBit
                           ? [&] {
                               unsigned w = window.width / window.xbin +
                                            (window.width % window.xbin != 0 ? 1 : 0);
                               return static_cast<size_t>(w + (w & 1));
                             }()
                           : window.width / window.xbin;
  const size_t pixels = width * (window.height / window.ybin);
  // n counts pixels, not bytes.
  if (!buffer || n < 0 || static_cast<size_t>(n) < pixels) return trace.exit(fail("Invalid parameter"));

  const uint64_t start = Morane::clock().now_us();
  bool ok = false;
  switch (family) {
    case 1:
    case 2:
    case 5: ok = downloadParallel(buffer, pixels); break;
    case 3: ok = downloadFamily3(buffer); break;
    case 4: ok = downloadFamily4(buffer); break;
    default: break;
  }
  // Undoes the 30000 set by readCCD, after failed downloads as well as good ones.
  if ((family == 2 || family == 3) && !setParTimeout(1000)) trace.step("set timeout 1000 failed");
  trace.step("elapsed %g s", static_cast<double>(Morane::clock().now_us() - start) / 1e6);
  if (!ok) return trace.exit(fail("Failed to get image"));
  return trace.exit(true);
}

bool MoraneCameraImpl::abortExposure() {
  Trace_Call trace("abortExposure");
  exposureStarted = false;
  if (!isOpen()) {
    // The lock that readCCD kept must be given back even with no device open, or later calls would
    // find it still held.
    endPendingReadout();
    return trace.exit(fail("Device is not opened"));
  }
  // A pending readout ends here: its lock is taken over and released.
  const bool pending = imageReady.exchange(false) && lock.take_readout();
  // With no pending frame the lock is taken in the ordinary way; both cases then hold it and share
  // the unlock below.
  if (!pending && !lock.lock()) return trace.exit(fail("Operation out of sequence"));
  bool ok = true;
  // The one case that sends a command. On the other families, aborting just clears the host's own
  // state.
  if (family == 2 && hasShutter) ok = sendWordCommand(9, 0);
  lock.unlock();
  // Cleared again, since a startExposure in another thread may have set it while this call waited
  // for the lock.
  exposureStarted = false;
  return trace.exit(ok);
}

// Drops a pending frame without talking to the camera. The exchange comes first, so of two threads
// one releases the lock, and without a pending frame nothing happens.
void MoraneCameraImpl::endPendingReadout() {
  if (imageReady.exchange(false) && lock.take_readout()) lock.unlock();
}
