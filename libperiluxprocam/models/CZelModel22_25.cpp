/*
 * Programs the FPGA and, through its SPI bridge, the sensor of four camera models, and reads their
 * frames; kRevised picks the register map at compile time. SetRoiRegisters is the centre: it
 * stores the window, writes it for the current mode and sample width and clears long_exposure, and
 * both the set-up and the stop path run through it. Trigger weighs the exposure against 5 s and
 * either starts normal frames or hands over to long_trigger, which sets long_exposure. GrabFrame
 * tests that flag on another thread to know whether leading lines must go. WriteExposure counts in
 * line_length and window_height, so both must be current before it runs.
 */
#include "libperiluxprocam/models/CZelModel22_25.h"

#include <cstring>

#include "libperiluxprocam/Frame_Helpers.h"
#include "libperiluxprocam/models/Sony_Timing.h"

namespace zel {
namespace {

struct Resolution {
  uint32_t width, height;
};
// Indexed by the resolution mode. The frame on the wire is kExtraLines taller than the height
// here: 1750 becomes 1770, 1160 becomes 1180.
constexpr Resolution kResolutions[3] = {{4640, 3506}, {2304, 1750}, {1536, 1160}};

// The trigger's stop of the FPGA before the sensor is set up again.
constexpr RegisterPair kStopList[5] = {
    {0x0A00, 0}, {0xB600, 0}, {0xE600, 1}, {0x1200, 5}, {0xFFFF, 3}};
// The sensor back to normal frames after a long exposure's frame.
constexpr RegisterPair kRestoreList[8] = {{0xFFFF, 1},      {0x0006, 0x73FF}, {0xFFFF, 1},
                                          {0x0011, 0x3C42}, {0xFFFF, 1},      {0x001C, 0x0000},
                                          {0xFFFF, 1},      {0x0000, 0x0000}};
// The eight pairs of kRestoreList again, then two more writes; the 0xFFFF rows are 1 ms pauses
// between them.
constexpr RegisterPair kLongList[12] = {
    {0xFFFF, 1}, {0x0006, 0x73FF}, {0xFFFF, 1}, {0x0011, 0x3C42}, {0xFFFF, 1}, {0x001C, 0x0000},
    {0xFFFF, 1}, {0x0000, 0x0000}, {0xFFFF, 1}, {0xD600, 0x0010}, {0xFFFF, 1}, {0x0005, 0x1000}};
// The revised pair's single triggered frame.
constexpr RegisterPair kSingleTrigger[15] = {
    {0x000A, 0x0001}, {0x001C, 0x0008}, {0x0000, 0x0053}, {0x000A, 0x0000}, {0x000A, 0x0000},
    {0x000A, 0x0000}, {0xFFFF, 30},     {0x0005, 0x1000}, {0x005F, 0x0007}, {0x0061, 0x0877},
    {0x001C, 0x0008}, {0x0011, 0x3C43}, {0x0006, 0x7400}, {0x0000, 0x0173}, {0x0000, 0x0173}};

// FPGA registers.
constexpr uint16_t kSampleWidth = 0x0200, kTriggerCount = 0x0A00, kReadout = 0x1200,
                   kFrameLengthHigh = 0x4000, kOutputChange = 0x5200;
// The lines a frame carries beyond its image.
constexpr uint32_t kExtraLines = 20;
// The revised pair's trailer timestamp counts this many ticks to the microsecond.
constexpr double kTicksPerUs = 118.8;

}  // namespace

// ---------------------------------------------------------------- window and output

template <int NN, typename Self>
typename CSony4640<NN, Self>::Output_Window CSony4640<NN, Self>::output_window(
    bool long_form) const {
  // The FPGA counts columns in groups, of 8 pixels on the first pair and 4 on the revised one,
  // behind a fixed offset. On the first pair a window 2400 wide at x = 240 gives width 300 and x
  // 40; the full 4640 x 3506 gives 580, 3526 and 10, the same as the fixed 16-bit row. The long
  // form differs only in a smaller first line, which lets the leading lines into the frame.
  const uint8_t mode = this->resolution_mode();
  const bool w = this->wide();
  const uint32_t width = window_width, height = window_height, x = window_left;
  if (mode > 2) return {0, 0, 0, 0};
  if constexpr (!kRevised) {
    if (mode == 1) return {384, 1770, 17, long_form ? 3u : 16u};
    if (mode == 2) return {256, 1180, 17, long_form ? 3u : 16u};
    if (w) return {580, 3526, 10, long_form ? 12u : 26u};
    return {width >> 3, height + kExtraLines, (x >> 3) + 10, long_form ? 12u : 26u};
  } else {
    if (mode == 1) return {576, 1770, 15, long_form ? 1u : 14u};
    if (mode == 2) return {384, 1180, 15, long_form ? 1u : 14u};
    if (w) return {1160, 3526, 13, long_form ? 8u : 22u};
    return {width >> 2, height + kExtraLines, (x >> 2) + 13, long_form ? 8u : 20u};
  }
}

template <int NN, typename Self>
void CSony4640<NN, Self>::write_sensor_rows(bool long_form) {
  const uint32_t h = window_height, y = window_top;
  // The first three values follow the height alone, the next two are the first and last row. For
  // the full frame on the first pair they are 3534, 3535, 3534, then 34 and 3555; the revised
  // pair's normal frame starts and ends one row later.
  spi(0x0218, h + 28);
  spi(0x021C, h + 29);
  spi(0x021E, h + 28);
  // The long-exposure set-up starts the rows as the first pair does.
  const uint32_t start = kRevised && !long_form ? 35 : 34;
  spi(0x02DC, y + start);
  spi(0x02DD, y + h + start + 15);
  if constexpr (kRevised) spi(0x0209, h + 80);
  SleepMs(10);
}

template <int NN, typename Self>
void CSony4640<NN, Self>::write_output_window(const Output_Window& out) {
  // A mode above 2 has no window; the FPGA keeps the one it had.
  if (out.lines == 0) return;
  this->fpga(0xA200, out.width);
  this->fpga(0xA400, out.lines);
  this->fpga(0xA600, out.x);
  this->fpga(0xA800, out.y);
}

template <int NN, typename Self>
void CSony4640<NN, Self>::write_packet_layout(uint32_t lines) {
  // The output is held at 0 while the layout changes and released at the end. The packet total of
  // a frame exceeds 16 bits easily, so it goes out as a low and a high half.
  this->fpga(kOutputChange, 0);
  const Packet_Layout p = PacketLayout(window_width * (this->wide() ? 2u : 1u));
  const uint32_t packets = p.packets * lines;
  this->fpga(0x5A00, p.line);
  this->fpga(0x5C00, packets & 0xFFFF);
  this->fpga(0x5E00, packets >> 16);
  this->fpga(kOutputChange, 1);
}

template <int NN, typename Self>
void CSony4640<NN, Self>::SetRoiRegisters(uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
  // Stored before anything is written, because output_window, write_sensor_rows and
  // write_packet_layout take the window from these members and not from the arguments.
  window_width = static_cast<uint16_t>(w);
  window_height = static_cast<uint16_t>(h);
  window_left = static_cast<uint16_t>(x);
  window_top = static_cast<uint16_t>(y);
  if constexpr (kRevised) {
    this->fpga(kTriggerCount, 0);
    SleepMs(1);
    this->bDMAClear();
    SleepMs(1);
  }
  this->fpga(kSampleWidth, this->wide() ? 1 : 0);
  const Output_Window out = output_window(false);
  // Binned and 16-bit readouts use fixed windows, so the sensor's rows are left alone there.
  if (this->resolution_mode() == 0 && !this->wide()) write_sensor_rows(false);
  write_output_window(out);
  long_exposure = false;
  this->reapply_speed();
  if constexpr (kRevised) {
    write_packet_layout(out.lines);
    // The count was set to 0 above; in trigger mode it stays there until the next trigger.
    if (!this->triggered()) this->fpga(kTriggerCount, 0xFFFF);
  }
}

template <int NN, typename Self>
void CSony4640<NN, Self>::WriteSensorWindow(const Roi& roi) {
  if (!roi.whole()) {
    SetRoiRegisters(roi.x1 - roi.x0, roi.y1 - roi.y0, roi.x0, roi.y0);
    return;
  }
  // The clamp keeps a mode above 2 inside the table.
  const Resolution& r = kResolutions[std::min<uint8_t>(this->resolution_mode(), 2)];
  SetRoiRegisters(r.width, r.height, 0, 0);
}

template <int NN, typename Self>
Roi CSony4640<NN, Self>::AlignRoi(const Roi& roi) {
  const uint8_t mode = this->resolution_mode();
  // A window is read out only at full resolution with 8-bit samples.
  if (mode != 0 || this->wide()) {
    const Resolution& r = kResolutions[std::min<uint8_t>(mode, 2)];
    return Roi{0, 0, r.width, r.height};
  }
  // The column step of 24 divides by both 8 and 4, so the shifts in output_window lose nothing. A
  // right edge cut to 4640 is no multiple of 24 but still one of 8, which keeps the width exact
  // too.
  return AlignWindow(roi, Window_Rule{24, 2, 4640, 3506, 240, 240, true});
}

// ---------------------------------------------------------------- start-up, speed, depth

template <int NN, typename Self>
HRESULT CSony4640<NN, Self>::setup_resolution(unsigned index) {
  this->set_applied_roi(Roi{});
  const uint32_t w = this->wide() ? 1 : 0;
  if constexpr (kRevised) {
    this->fpga(kTriggerCount, 0);
    SleepMs(50);
    this->fpga(kOutputChange, 0);
  } else {
    SleepMs(100);
  }
  if (index <= 2) {
    static constexpr uint16_t kBinning[3] = {0, 1, 2};
    this->fpga(0x2000, kBinning[index]);
    this->fpga(kReadout, index == 0 ? (w ? 4 : 1) : index == 1 ? 2 : 3);
    SleepMs(100);
    // The window is chosen by resolution_mode(), not by index, so the two must already agree when
    // this is called.
    SetRoiRegisters(kResolutions[index].width, kResolutions[index].height, 0, 0);
  }
  if constexpr (!kRevised) SleepMs(100);
  spi(0x002D, 0x1041);
  spi(0x01CC, 0);
  spi(0x02CC, 0);
  this->fpga(kSampleWidth, w);
  if constexpr (!kRevised) SleepMs(20);
  this->reapply_speed();
  if constexpr (kRevised) {
    this->fpga(0xB400, 0);
    this->fpga(0xB600, 0);
    this->fpga(0xE800, 20);
  } else {
    this->fpga(0xB400, 1);
    this->fpga(0xB600, 0);
    this->bWriteFPGA(0xE800, 20);
  }
  SleepMs(20);
  WriteExposure(1000);
  // A short run, then held; outside trigger mode it runs on.
  Trigger(0xFFFF);
  SleepMs(600);
  Trigger(0);
  if constexpr (kRevised) this->fpga(kOutputChange, 1);
  if (!this->triggered()) Trigger(0xFFFF);
  if constexpr (kRevised) this->fpga(0xEE00, 1);
  return S_OK;
}

template <int NN, typename Self>
void CSony4640<NN, Self>::SetLineTime(uint16_t level) {
  const uint32_t line = LineLength4640(level, this->resolution_mode(), this->wide(), this->usb2());
  // WriteExposure turns microseconds into lines with this stored value. Only the line register is
  // written here; an exposure set earlier keeps its line count and so changes its duration.
  line_length = line;
  this->fpga(line_register(), line);
}

template <int NN, typename Self>
HRESULT CSony4640<NN, Self>::SetBitDepth(bool wide) {
  if (!this->device_open()) return S_OK;
  const bool full = this->resolution_mode() == 0;
  if constexpr (!kRevised) {
    this->bSystemInit(0);
    if (full) {
      long_exposure = false;
      this->bWriteFPGA(0xB600, 0);
      this->fpga(0xE600, 1);
      this->fpga(0x2400, 1);
      SleepMs(50);
      this->fpga(0x2800, 1);
      SleepMs(200);
      this->fpga(kReadout, wide ? 4 : 1);
      SleepMs(100);
      spi(0x002D, 0x1041);
      spi(0x01CC, 0);
      spi(0x02CC, 0);
      // The direct writes use the argument, but rewrite_window reads wide(), so wide() must
      // already give the new sample width. The gain follows because its code at full resolution
      // depends on that width.
      rewrite_window();
      this->ForceExpoProcAGain();
      WriteExposure(1000);
      Trigger(0xFFFF);
      SleepMs(600);
      Trigger(0);
      this->bDMAClear();
      if (!this->triggered()) Trigger(0xFFFF);
    }
    this->fpga(kSampleWidth, wide ? 1 : 0);
    this->reapply_speed();
    this->bSystemInit(3);
  } else {
    // The device stream runs on.
    this->fpga(kTriggerCount, 0);
    SleepMs(1);
    this->bDMAClear();
    SleepMs(1);
    this->fpga(kOutputChange, 0);
    this->fpga(kSampleWidth, wide ? 1 : 0);
    long_exposure = false;
    if (full) {
      this->fpga(0xB600, 0);
      this->fpga(0xE600, 1);
      this->fpga(kReadout, wide ? 4 : 1);
      SleepMs(100);
      spi(0x002D, 0x1041);
      spi(0x01CC, 0);
      spi(0x02CC, 0);
      rewrite_window();
      this->ForceExpoProcAGain();
      this->bDMAClear();
      this->fpga(kOutputChange, 1);
      if (!this->triggered()) this->fpga(kTriggerCount, 0xFFFF);
    } else {
      rewrite_window();
      this->fpga(kOutputChange, 1);
      if (!this->triggered()) Trigger(0xFFFF);
    }
  }
  // The caller's window goes to the sensor again before the next frame: in the new width it
  // may be the whole frame only.
  this->MarkRoiPending();
  return S_OK;
}

// ---------------------------------------------------------------- exposure, gain, levels

template <int NN, typename Self>
HRESULT CSony4640<NN, Self>::WriteExposure(uint32_t us) {
  // The frame length comes first, since the shutter line is placed within it. It may pass 16 bits
  // and is split over two registers: 70000 lines go out as 1 and 4464. Only the result of the last
  // write is returned.
  const uint32_t frame = Frame4640(this->resolution_mode(), this->wide(), window_height, kRevised);
  const Shutter_Frame e = Exposure4640(us, line_length, frame, kRevised);
  spi(0x0056, 0);
  spi(0x0057, e.shutter);
  this->fpga(kFrameLengthHigh, e.frame >> 16);
  return this->fpga(kRevised ? 0x4100 : 0x5000, e.frame & 0xFFFF);
}

template <int NN, typename Self>
HRESULT CSony4640<NN, Self>::SetExpoAGain(uint16_t g) {
  ZEL_LOG_TRACE("%s: %hu", "PLHlperSetExpoAGain", g);
  // Full resolution with 16-bit samples has its own gain codes, so a change of mode or width needs
  // the gain written again.
  const bool full_wide = this->resolution_mode() == 0 && this->wide();
  spi(0x0052, GainCode4640(g, full_wide, kRevised));
  spi(0x0054, 256);
  return S_OK;
}

template <int NN, typename Self>
HRESULT CSony4640<NN, Self>::WriteBlackLevel(uint16_t level) {
  if (!this->device_open()) return S_FALSE;
  // The level is scaled to the readout: 64 is written as 256 with 8-bit samples, as 64 with 16-bit
  // samples at full resolution and as 16 with 16-bit samples when binned.
  uint32_t b = level * 4u;
  if (this->wide()) b = this->resolution_mode() == 0 ? level : level >> 2;
  spi(0x01CC, b & 0xFFFF);
  return spi(0x02CC, b & 0xFFFF);
}

template <int NN, typename Self>
void CSony4640<NN, Self>::reapply_levels() {
  this->ForceExpoProcAGain();
  this->ApplyBlackLevel();
}

// ---------------------------------------------------------------- trigger and long exposure

template <int NN, typename Self>
void CSony4640<NN, Self>::long_trigger(uint32_t exposure_us) {
  const uint8_t mode = this->resolution_mode();
  const bool w = this->wide();
  // The flag outlives the frame, so a run of long exposures writes this window once, until
  // SetRoiRegisters clears the flag.
  if (!long_exposure) {
    // The long-exposure frame's window, once.
    this->fpga(kSampleWidth, w ? 1 : 0);
    const Output_Window out = output_window(true);
    if (mode == 0 && !w) write_sensor_rows(true);
    write_output_window(out);
    long_exposure = true;
    this->reapply_speed();
    if constexpr (kRevised) write_packet_layout(out.lines);
  }
  this->fpga(kReadout, 5);
  SleepMs(3);
  reapply_levels();
  // A dummy frame at the short line, then the exposure itself in the stored line.
  WriteExposure(1000);
  // The short line goes to the register only and not to line_length. The exposure below is
  // therefore still counted in the stored line, and reapply_speed can bring that line back.
  this->fpga(line_register(), ShortLine4640(mode, w));
  this->fpga(0xB600, 0);
  this->fpga(0xE600, 0);
  spi(0x000A, 1);
  this->fpga(kTriggerCount, 0);
  this->fpga(kTriggerCount, 1);
  // Time for the dummy frame to pass before the real exposure is written.
  SleepMs(150);
  if constexpr (kRevised) this->fpga(kTriggerCount, 0);
  WriteExposure(exposure_us);
  this->reapply_speed();
  if constexpr (!kRevised) this->fpga(kTriggerCount, 0);
  this->fpga(0xE600, 1);
  this->fpga(0xB600, 1);
  spi(0x01DC, 0x0020);
  spi(0x01DD, 0x0DE4);
  if constexpr (!kRevised) spi(0x01CC, 0);
  spi(0x000A, 1);
  this->fpga(kTriggerCount, 0);
  spi(0x0060, 0x0011);
  this->fpga(kTriggerCount, 1);
  spi_list(kLongList);
  long_exposure = true;
}

template <int NN, typename Self>
HRESULT CSony4640<NN, Self>::Trigger(uint16_t count) {
  uint32_t exposure = 0;
  this->GetAeExpoTime(&exposure);
  // Exactly 5000000 us is still a normal exposure. If no time is delivered, the 0 set above also
  // takes the normal path.
  const bool long_one = exposure > kLongExposureUs;
  if (count == 0 || count == 0xFFFF) {
    this->fpga_list(kStopList);
    reapply_levels();
    rewrite_window();  // leaves the long-exposure set-up
    if (count == 0xFFFF) this->fpga(kTriggerCount, 0xFFFF);
    if constexpr (!kRevised) {
      if (!long_one) {
        spi(0x000A, 1);
        this->fpga(kTriggerCount, 0);
        this->fpga(kTriggerCount, count);
      }
    }
    return S_OK;
  }
  // The revised pair serves single triggers only.
  if (kRevised && count != 1) return S_OK;
  // Only a single frame can be taken this way; another count reports success and triggers nothing.
  if (long_one) {
    if (count == 1) long_trigger(exposure);
    return S_OK;
  }
  if (long_exposure) {
    // Out of the long-exposure set-up first.
    this->fpga(kReadout, 5);
    SleepMs(3);
    reapply_levels();
    this->fpga(0xB600, 0);
    if constexpr (kRevised) this->fpga(0xE600, 1);
    // Writes the normal window in place of the long one and clears long_exposure, so GrabFrame
    // drops no lines from the next frame.
    rewrite_window();
  }
  if constexpr (kRevised) {
    this->fpga(kTriggerCount, 0);
    spi_list(kSingleTrigger);
    this->fpga(kTriggerCount, 1);
  } else {
    spi(0x000A, 1);
    this->fpga(kTriggerCount, 0);
    this->fpga(kTriggerCount, count);
  }
  long_exposure = false;
  return S_OK;
}

// ---------------------------------------------------------------- frames

template <int NN, typename Self>
int CSony4640<NN, Self>::GrabFrame(Frame_Record& frame, uint32_t w, uint32_t h, const Roi* roi,
                                   const std::atomic<uint8_t>* running) {
  ZEL_LOG_TRACE("%s: <--", "PLHlperGrabFrame");
  if (!frame.receive) return 0;
  const uint8_t mode = this->resolution_mode();
  const bool wide_now = this->wide();
  const bool wide_samples = IsWidePixelFormat(frame.pixel_format);
  // The line width read: the window's at full resolution with 8-bit samples.
  uint32_t line = w, image_w = w, image_h = h;
  this->window_size(w, h, roi, &image_w, &image_h);
  uint32_t pixels;
  if (mode == 1) {
    pixels = 2304 * 1770;
  } else if (mode >= 2) {
    pixels = 1536 * 1180;
  } else if (wide_now) {
    pixels = 4640 * 3526;
  } else {
    line = image_w;
    pixels = image_w * (image_h + kExtraLines);
  }
  const uint32_t sample_bytes = wide_samples ? 2 : 1;
  // The size asked for must match the lines output_window programmed. A full 8-bit frame is 4640 *
  // 3526 = 16360640 bytes, and with the first pair's trailer 16360644.
  const uint32_t payload = pixels * sample_bytes;
  const uint32_t trailer = kRevised ? (fpga_version < 0x300 ? 20u : 68u) : 4u;
  const uint32_t length = payload + trailer;
  if constexpr (kRevised) frame.trailer = trailer;
  uint8_t* into = kRevised ? frame.receive : frame.pixels;
  const int r = this->ReadRaw(into, running, 0x40000, length);
  // Only a result of 1 is a complete frame; others are passed on with the pointer and the sensor
  // untouched.
  if (r == 1 && long_exposure) {
    // The leading lines of a long exposure's frame go by moving the pixel pointer.
    uint32_t count;
    if constexpr (kRevised) {
      uint16_t v = 0xFFFF;  // no count read: nothing is dropped
      this->ReadFPGAV2(mode == 0 && wide_now ? 0xE400 : 0xE200, &v);
      count = v;
    } else {
      count = into[payload];  // the footer, the trailer's first byte
    }
    ZEL_LOG_TRACE("%s, footer = %u", "DataProcess_PSV", count);
    const uint32_t drop = LinesToDrop4640(mode, wide_now, count, kRevised);
    // With 16-bit samples at full resolution, 12 lines to drop move the pointer by 4640 * 2 * 12 =
    // 111360 bytes.
    frame.pixels += static_cast<size_t>(line) * (wide_now ? 2 : 1) * drop;
    // The sensor returns to normal frames, but long_exposure stays set because the long window is
    // still in the FPGA.
    this->fpga(kTriggerCount, 0);
    spi_list(kRestoreList);
  }
  if constexpr (kRevised) {
    if (r == 1) {
      // Offsets count from the trailer's end: in 68 bytes the sequence number starts at byte 48
      // and the timestamp at 56. 118800000 ticks become 1000000 us. Both are read before the
      // trailer is moved, as the move may overlap its source.
      if (fpga_version >= 0x300) {
        const uint8_t* end = frame.receive + length;
        frame.flags = 3;
        frame.sequence = TrailerWord32(end - 20);
        frame.timestamp =
            static_cast<uint64_t>(static_cast<double>(TrailerWord64(end - 12)) / kTicksPerUs);
        ZEL_LOG_TRACE("seq = %u, ts = %llu", frame.sequence,
                      static_cast<unsigned long long>(frame.timestamp));
      }
      // The trailer goes directly behind the image, where the pipeline looks for it; the
      // frame's extra lines leave room for it.
      std::memmove(frame.pixels + static_cast<size_t>(image_w) * image_h * sample_bytes,
                   frame.receive + payload, trailer);
    }
  }
  ZEL_LOG_TRACE("%s: -->, %d", "PLHlperGrabFrame", r);
  return r;
}

// ---------------------------------------------------------------- transport operations

template <int NN, typename Self>
HRESULT CSony4640<NN, Self>::GetFpgaVersion(uint16_t* version) {
  if constexpr (!kRevised) {
    return this->read_fpga_version(version);
  } else {
    if (!version) return E_POINTER;
    *version = fpga_version;
    return S_OK;
  }
}

template <int NN, typename Self>
HRESULT CSony4640<NN, Self>::FpgaTrigger() {
  if constexpr (!kRevised) {
    return CSonyCmos::FpgaTrigger();
  } else {
    // Outside trigger mode the 0 is all that is written; a failed first write also ends it.
    HRESULT hr = this->fpga(0x5F00, 0);
    if (hr >= 0 && this->triggered()) hr = this->fpga(0x5F00, 1);
    return hr;
  }
}

template <int NN, typename Self>
HRESULT CSony4640<NN, Self>::ResetDma() {
  if constexpr (!kRevised) {
    return CSonyCmos::ResetDma();
  } else {
    // The output is held while the buffer is cleared and released only after the wait, so no data
    // enters during the clear.
    this->fpga(kOutputChange, 0);
    SleepMs(1);
    this->bDMAClear();
    SleepMs(30);
    this->fpga(kOutputChange, 1);
    SleepMs(1);
    return S_OK;
  }
}

template <int NN, typename Self>
HRESULT CSony4640<NN, Self>::WriteFpgaB000(uint32_t value) {
  if constexpr (!kRevised)
    return CSonyCmos::WriteFpgaB000(value);
  else
    return this->fpga(0x5100, value & 0xFFFF);
}

template <int NN, typename Self>
void CSony4640<NN, Self>::reset_sensor() {
  // The sensor is written while the USB link is still up; bFiniUSB has to come last.
  Trigger(0);
  spi(0x0000, 0);
  this->bFiniUSB();
}

// The method bodies are visible only here, so each model needs its line or its users fail to link.
template class CSony4640<22, CZelModel22>;
template class CSony4640<23, CZelModel23>;
template class CSony4640<24, CZelModel24>;
template class CSony4640<25, CZelModel25>;

}  // namespace zel
