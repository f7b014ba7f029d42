/*
 * Drives the 1600 x 1100 sensor of models 20 and 21, whose registers are reached through FPGA bank
 * writes. Start-up sends the register lists in a fixed order with the full window and a first
 * exposure between them. SetRoiRegisters remembers the window, so that SetBitDepth can write the
 * same one again, then re-applies the speed and the packet layout. SetLineTime stores the line
 * length and writes the exposure itself, as the shutter is counted in lines. GrabFrame reads
 * samples and trailer in one piece and takes the sequence number and timestamp from the trailer.
 */
#include "libperiluxprocam/models/CZelModel20_21.h"

#include <array>

#include "libperiluxprocam/Frame_Helpers.h"
#include "libperiluxprocam/models/Sony_Timing.h"

namespace zel {
namespace {

constexpr Sensor_List_Row row(uint16_t reg, uint16_t value) { return known_row(reg, value); }

// Of the 165 bank writes and the closing pause only the first six writes and the last three
// with the pause are known; the others keep their places and are never sent.
constexpr std::array<Sensor_List_Row, 166> kMainList = [] {
  // All 166 places start as unknown; the head then fills 0 to 5 and the tail 162 to 165, which
  // leaves 156 unknown rows between them. A longer tail needs a smaller start index, or it would
  // run past the end.
  std::array<Sensor_List_Row, 166> a{};
  for (Sensor_List_Row& r : a) r = kUnknownRow;
  const Sensor_List_Row head[6] = {row(0x1004, 0x0005), row(0x1017, 0x030F), row(0x1002, 0x0555),
                                   row(0x1011, 0x06F1), row(0x1008, 0x084A), row(0x1008, 0x0A25)};
  for (size_t i = 0; i < 6; ++i) a[i] = head[i];
  const Sensor_List_Row tail[4] = {row(0x1010, 0xF500), row(0x1013, 0xF600), row(0x1013, 0xF8FB),
                                   row(0xFFFF, 5)};
  for (size_t i = 0; i < 4; ++i) a[162 + i] = tail[i];
  return a;
}();

// The same register is written several times, so these rows are a sequence and not a table:
// sorting them or merging equal registers would change what the device receives.
constexpr RegisterPair kList2[5] = {
    {0x1004, 0x2050}, {0x1004, 0x2116}, {0x1004, 0x2450}, {0x1004, 0x2516}, {0xFFFF, 10}};
// The last two: black level 0.
constexpr RegisterPair kList3[10] = {
    {0x1002, 0xDC00}, {0x1007, 0x0209}, {0x1006, 0x3CF0}, {0x1004, 0x0400}, {0x1006, 0x4402},
    {0x1006, 0x4503}, {0x1006, 0x0000}, {0x1004, 0x2693}, {0x1007, 0xC000}, {0x1007, 0xC100}};
// A bank write in raw form is register 0x1000 + bank with the address in the high byte and the
// value in the low byte. The first and last rows are therefore the register hold, bank 2, address
// 0x34, set to 1 and back to 0 around the three writes between them.
constexpr RegisterPair kList4[5] = {
    {0x1002, 0x3401}, {0x1002, 0x3C00}, {0x1002, 0xE20C}, {0x1002, 0xE30C}, {0x1002, 0x3400}};
constexpr RegisterPair kList5[6] = {{0x1007, 0x201F}, {0x1007, 0x4000}, {0x1007, 0x983F},
                                    {0x1002, 0x0000}, {0xFFFF, 10},     {0x2000, 0x0000}};

// Register hold: bank 2, address 0x34.
constexpr uint8_t kHoldBank = 0x02, kHoldAddress = 0x34;
// FPGA registers.
constexpr uint16_t kSampleWidth = 0x0200, kTriggerCount = 0x0A00, kFrameLengthHigh = 0x4000,
                   kFrameLengthLow = 0x5000, kLineLength = 0x8000, kOutputChange = 0xB200;
// The trailer's timestamp counts this many ticks to the microsecond.
constexpr double kTicksPerUs = 49.553;

}  // namespace

// The span includes the unknown rows, so it has to be sent through WriteKnownRows and not as a
// plain list. The array is static, so the span stays valid.
std::span<const Sensor_List_Row> Sony1600MainList() { return kMainList; }

// ---------------------------------------------------------------- start-up and window

template <int NN, typename Self>
HRESULT CSony1600<NN, Self>::setup_resolution(unsigned /*index*/) {
  this->set_applied_roi(Roi{});
  WriteKnownRows(kMainList, [this](const RegisterPair* pair, uint32_t words) {
    return this->WriteFPGAV2List(pair, words);
  });
  this->fpga_list(kList2);
  this->fpga(kSampleWidth, this->wide() ? 1 : 0);
  this->fpga_list(kList3);
  // Bank 7, address 0x10, the register SetCG writes: a setting of 1 gives 0x1001.
  this->fpga(0x1007, 0x1000 + static_cast<uint32_t>(this->GetCG()));
  this->fpga_list(kList4);
  SetRoiRegisters(1600, 1100, 0, 0);
  this->reapply_speed();
  this->fpga_list(kList5);
  // Start-up ends on an exposure of 1 ms. It is computed from the line length and frame height, so
  // it has to follow the window and speed writes above.
  WriteExposure(1000);
  if (!this->triggered()) this->Trigger(0xFFFF);
  SleepMs(10);
  this->fpga(0xEE00, 1);
  return S_OK;
}

template <int NN, typename Self>
void CSony1600<NN, Self>::write_packet_layout(uint32_t w, uint32_t h) {
  this->fpga(kOutputChange, 1);
  // The layout depends on the bytes in a line, 1600 for a full line of byte samples and 3200 for
  // 16-bit ones, so it has to be redone when either the width or the sample size changes. The
  // total is the packets of one line times the lines, cut to 16 bits.
  const Packet_Layout p = PacketLayout(w * (this->wide() ? 2 : 1));
  this->fpga(0x5C00, p.line);
  this->fpga(0x5E00, (h * p.packets) & 0xFFFF);
  this->fpga(kOutputChange, 0);
}

template <int NN, typename Self>
void CSony1600<NN, Self>::SetRoiRegisters(uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
  window_width = static_cast<uint16_t>(w);
  window_height = static_cast<uint16_t>(h);
  window_left = static_cast<uint16_t>(x);
  window_top = static_cast<uint16_t>(y);
  bank(0x03, 0x04, 0x03);
  bank(0x03, 0x20, x & 0xFF);
  bank(0x03, 0x21, (x >> 8) & 0x1F);
  bank(0x03, 0x22, y & 0xFF);
  bank(0x03, 0x23, (y >> 8) & 0x0F);
  // As on the 720 sensor, the size carries a margin of 16 columns and 8 lines: 1616 = 0x650 is
  // sent as 0x50 and 0x06, and 1108 = 0x454 as 0x54 and 0x04.
  bank(0x03, 0x24, (w + 16) & 0xFF);
  bank(0x03, 0x25, ((w + 16) >> 8) & 0x1F);
  bank(0x03, 0x26, (h + 8) & 0xFF);
  bank(0x03, 0x27, ((h + 8) >> 8) & 0x0F);
  this->fpga(0xA200, w >> 2);
  this->fpga(0xA400, h);
  this->fpga(0xA600, 2);
  this->fpga(0xA800, 0x23);
  // Has to be set before reapply_speed, which ends in WriteExposure and its frame length.
  frame_lines = static_cast<uint16_t>(h);
  this->reapply_speed();
  write_packet_layout(w, h);
}

template <int NN, typename Self>
void CSony1600<NN, Self>::WriteSensorWindow(const Roi& roi) {
  if (roi.whole())
    SetRoiRegisters(1600, 1100, 0, 0);
  else
    SetRoiRegisters(roi.x1 - roi.x0, roi.y1 - roi.y0, roi.x0, roi.y0);
}

template <int NN, typename Self>
Roi CSony1600<NN, Self>::AlignRoi(const Roi& roi) {
  return AlignWindow(roi, Window_Rule{8, 4, 1600, 1100, 64, 64, true});
}

// ---------------------------------------------------------------- speed and depth

template <int NN, typename Self>
void CSony1600<NN, Self>::SetLineTime(uint16_t level) {
  const uint32_t line = LineLength1600(level, this->wide(), this->usb2());
  // Stored before WriteExposure below, which reads it to turn the time into lines; the other order
  // would compute the shutter for the old length.
  line_length = line;
  this->fpga(kLineLength, line);
  uint32_t t = 100;  // without a pipeline, the shortest exposure
  this->GetAeExpoTime(&t);
  WriteExposure(t);
}

template <int NN, typename Self>
HRESULT CSony1600<NN, Self>::SetBitDepth(bool wide) {
  // The argument sets only the FPGA's sample width. Line length and packet layout come from
  // wide(), so the current format must already be the new one when this is called.
  if (!this->device_open()) return S_OK;
  // The device stream runs on; only the output pauses.
  this->fpga(kTriggerCount, 0);
  this->fpga(kOutputChange, 1);
  SleepMs(1);
  // Cleared only after the triggers and the output have been stopped for a moment, so that no data
  // of the old width arrives behind the clearing.
  this->bDMAClear();
  SleepMs(1);
  this->fpga(kSampleWidth, wide ? 1 : 0);
  SetRoiRegisters(window_width, window_height, window_left, window_top);
  this->fpga(kOutputChange, 0);
  SleepMs(1);
  // In trigger mode the count stays 0 and no free run starts.
  if (!this->triggered()) this->fpga(kTriggerCount, 0xFFFF);
  // The caller's window goes to the sensor again before the next frame, in the new width.
  this->MarkRoiPending();
  return S_OK;
}

// ---------------------------------------------------------------- exposure, gain, levels

template <int NN, typename Self>
HRESULT CSony1600<NN, Self>::WriteExposure(uint32_t us) {
  // The three shutter bytes sit inside the hold so that the sensor takes them together; the FPGA's
  // frame length follows after the release. The FPGA also gets the exposure in ticks, which depend
  // on the time alone and not on the line length, as two 16-bit halves: 0x12345 becomes 1 and
  // 0x2345.
  const Shutter_Frame e = Exposure1600(us, line_length, frame_lines);
  bank(kHoldBank, kHoldAddress, 1);
  bank(0x04, 0x40, e.shutter & 0xFF);
  bank(0x04, 0x41, (e.shutter >> 8) & 0xFF);
  bank(0x04, 0x42, (e.shutter >> 16) & 0xFF);
  bank(kHoldBank, kHoldAddress, 0);
  this->fpga(kFrameLengthHigh, e.frame >> 16);
  this->fpga(kFrameLengthLow, e.frame & 0xFFFF);
  const uint32_t ticks = ExposureTicks1600(us);
  this->fpga(0xEC05, ticks >> 16);
  return this->fpga(0xEC06, ticks & 0xFFFF);
}

template <int NN, typename Self>
HRESULT CSony1600<NN, Self>::SetExpoAGain(uint16_t g) {
  ZEL_LOG_TRACE("%s: %hu", "PLHlperSetExpoAGain", g);
  const uint16_t code = GainCodeTenthDb(g);
  bank(kHoldBank, kHoldAddress, 1);
  // Low eight bits, then the ninth: code 0x1E0 is sent as 0xE0 and 1.
  bank(0x07, 0x14, code & 0xFF);
  bank(0x07, 0x15, (code >> 8) & 1);
  bank(kHoldBank, kHoldAddress, 0);
  return S_OK;
}

template <int NN, typename Self>
HRESULT CSony1600<NN, Self>::WriteBlackLevel(uint16_t level) {
  if (!this->device_open()) return S_FALSE;
  // The register counts in 12-bit steps, so a level for byte samples is scaled by 16: 10 becomes
  // 160 and 255 becomes 4080. A byte-sample level of 256 would give 4096 and wrap to 0, so it has
  // to stay at or below 255.
  const uint32_t b = this->wide() ? level : level * 16u;
  bank(0x07, 0xC0, b & 0xFF);
  return bank(0x07, 0xC1, (b >> 8) & 0x0F);
}

template <int NN, typename Self>
HRESULT CSony1600<NN, Self>::SetCG(uint8_t setting) {
  if (!this->device_open()) return S_FALSE;
  bank(0x07, 0x10, setting != 0 ? 1 : 0);
  // The gain's steps change with it.
  this->ForceExpoProcAGain();
  return S_OK;
}

// ---------------------------------------------------------------- frames and stop

template <int NN, typename Self>
int CSony1600<NN, Self>::GrabFrame(Frame_Record& frame, uint32_t w, uint32_t h, const Roi* roi,
                                   const std::atomic<uint8_t>* running) {
  ZEL_LOG_TRACE("%s: <--", "PLHlperGrabFrame");
  // Without a receive buffer there is nothing to fill and the result is 0. Otherwise the buffer
  // needs room for the samples and the trailer: a full 16-bit frame is 1600 * 1100 * 2 = 3,520,000
  // bytes plus kTrailer.
  if (!frame.receive) return 0;
  uint32_t fw = 0, fh = 0;
  this->window_size(w, h, roi, &fw, &fh);
  // The trailer follows the samples directly, where the pipeline looks for it.
  const uint32_t length = fw * fh * (IsWidePixelFormat(frame.pixel_format) ? 2 : 1) + kTrailer;
  frame.trailer = kTrailer;
  const int r = this->ReadRaw(frame.receive, running, 0x40000, length);
  if (r == 1) {
    // Fields are found by counting back from the end: 4 bytes of sequence number at -20 and 8
    // bytes of ticks at -12, so kTrailer must be at least 20 or samples would be read as trailer.
    // 49,553,000 ticks come out as about 1,000,000 us. For a result other than 1, flags, sequence
    // and timestamp are left as they were.
    const uint8_t* end = frame.receive + length;
    frame.flags = 3;
    frame.sequence = TrailerWord32(end - 20);
    frame.timestamp =
        static_cast<uint64_t>(static_cast<double>(TrailerWord64(end - 12)) / kTicksPerUs);
    ZEL_LOG_TRACE("seq = %u, ts = %llu", frame.sequence,
                  static_cast<unsigned long long>(frame.timestamp));
  }
  ZEL_LOG_TRACE("%s: -->, %d", "PLHlperGrabFrame", r);
  return r;
}

template <int NN, typename Self>
void CSony1600<NN, Self>::reset_sensor() {
  // Triggers and fan are switched off while the connection is still up; bFiniUSB has to stay last.
  this->fpga(kTriggerCount, 0);
  this->SetFan(0);
  this->bFiniUSB();
}

template class CSony1600<20, CZelModel20>;
template class CSony1600<21, CZelModel21>;

}  // namespace zel
