// The option codes of the handle: one keyed table of switches and values that live in the
// handle, its frame-rate part, the control layer, the active pipeline or the transport.
// Options that change the stream's format or geometry restart a running stream themselves;
// a few others are refused while streaming.

#include <algorithm>
#include <functional>

#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/Zelcam_Log.h"
#include "libperiluxprocam/Zelcam_Result.h"

namespace zel {
namespace {

// Reads and writes camera settings by numeric code. Both directions first require the control
// layer and the transport, then branch on the code; the longer cases move into helpers that rely
// on that first test. A write usually checks what the model supports, the range and whether the
// value is already in force, and answers S_FALSE for the last, though the order of these checks
// differs from code to code. Changes that must not meet a running stream go through with_restart,
// which stops it, makes the change and starts it again. Settings of the image processing reach
// whichever of the 8-bit or 16-bit pipeline exists through a generic callback.
constexpr uint64_t kFlagAnyRoi = 0x04 | 0x08 | 0x10;
constexpr uint64_t kFlagTecControl = 0x20000;
constexpr uint64_t kFlagBlackLevel = 0x400000;
constexpr uint64_t kFlagHardwareLevel = 0x800000;
constexpr uint64_t kFlagCg = 0x4000000;
constexpr uint64_t kFlagCg3 = 0x800000000;
constexpr uint64_t kFlagAutoFocus = 0x2000000000;
constexpr uint64_t kFlagPrecise = 0x4000000000;
constexpr uint64_t kFlagHeat = 0x8000000000;
constexpr uint64_t kFlagLowNoise = 0x10000000000;
// Joins the five flags that the bit depth option tests one by one: 0x1000, 0x2000, 0x4000, 0x8000
// and 0x200000000.
constexpr uint64_t kWideMask = 0x20000f000;
// The low byte is 0x15, which is 21, the code of the scaled black level; the top bit marks the
// form that takes and gives the level without a shift.
constexpr uint32_t kBlackLevelNative = 0x80000015u;

// The shift between 8-bit units and a wide sensor's units of the black level.
unsigned black_level_shift(uint64_t flags) {
  // The first match wins, so a model with both 0x1000 and 0x4000 shifts by 2. With 0x2000 alone, a
  // level of 10 becomes 10 << 4 = 160.
  if (flags & 0x1000) return 2;
  if (flags & 0x200002000) return 4;
  if (flags & 0x4000) return 6;
  return 8;
}

// Packs one correction's state into an int: 0 when disabled, otherwise 1, or 2 while capturing, in
// the low byte. `flat` picks both the lock and the field, so the two always belong together.
template <typename P>
int calibration_state(P& p, bool flat) {
  // The grabber thread moves the state on with each frame, under the same lock.
  std::scoped_lock lock(flat ? p.ffcLock : p.dfcLock);
  const auto& s = flat ? p.flatField : p.darkField;
  if (!s.enabled) return 0;
  int v = s.capture ? 2 : 1;
  // The frame counts are added only once the field is ready. With capture on, 10 frames to average
  // and 3 captured, the result is 2 | 0xA0000 | 0x300 = 0xA0302.
  if (s.ready) v |= (s.frames_to_average << 16) | (s.frames_captured << 8);
  return v;
}

// Calls `fn` on the active pipeline of the control layer; `none` without one.
template <typename Fn>
HRESULT on_pipe(PLHlperBase* layer, HRESULT none, Fn&& fn) {
  // The two pipelines are different types, so `fn` has to be generic, and its body must compile
  // for both. If both exist, the 8-bit one is used alone.
  if (!layer) return none;
  if (layer->pipe8) return fn(*layer->pipe8);
  if (layer->pipe16) return fn(*layer->pipe16);
  return none;
}

}  // namespace

// Runs `change` directly when idle, or between a stop and a start when streaming. The thread test
// comes first, so a call from the fill-buffer thread is refused even when nothing would need
// stopping. The stream is started again even if the change fails, and the caller gets the result
// of the change.
HRESULT BaseImpl::with_restart(const std::function<HRESULT()>& change) {
  if (on_fill_buffer_thread()) return ZELCAM_E_WRONG_THREAD;
  if (!streaming) return change();
  // The change is made while no camera thread runs.
  stop_step();
  const HRESULT hr = change();
  start_step(false, false);
  return hr;
}

bool BaseImpl::wide_formats() const { return has_flag(kWideMask); }

// These named calls pass through the option table, so they share its checks for a missing control
// layer or transport, its range tests and its S_FALSE answers.
HRESULT BaseImpl::put_HighBitDepth(int value) { return put_Option(6, value ? 1 : 0); }
HRESULT BaseImpl::get_PixelFormat(int* value) { return get_Option(26, value); }
HRESULT BaseImpl::put_PixelFormat(int value) { return put_Option(26, value); }
HRESULT BaseImpl::get_FfcState(int* value) { return get_Option(27, value); }
HRESULT BaseImpl::put_FfcState(int value) { return put_Option(27, value); }
HRESULT BaseImpl::get_DfcState(int* value) { return get_Option(29, value); }
HRESULT BaseImpl::put_DfcState(int value) { return put_Option(29, value); }

// Expects a code that the caller has already checked against the model; it adds only the restart.
HRESULT BaseImpl::set_format(uint8_t code) {
  return with_restart([&]() -> HRESULT {
    control_->SetPixelFormat(code, false, streaming);
    return S_OK;
  });
}

// Turns the option value into a mode and a sub-flag: 0, 1 and 2 are modes with flag 0, while 3 is
// mode 2 with flag 1. get_Option reverses this for code 11. The transport must exist, which
// put_Option has checked.
HRESULT BaseImpl::put_trigger(int value) {
  const bool trigger_model = has_flag(kFlagTriggerSoftware | kFlagTriggerExternal);
  uint8_t mode = static_cast<uint8_t>(value), sub = 0;
  if (value == 3) {
    // The transport is opened before the model hook is asked, and an open error is returned as it
    // is.
    const HRESULT open = CheckInitUSB();
    if (open < 0) return open;
    if (!transport_->ModelHook47() || !trigger_model) return E_NOTIMPL;
    mode = 2;
    sub = 1;
  } else if (value < 0 || value > 3) {
    return E_INVALIDARG;
  }
  // Mode 1 is refused only on a model that has some trigger flag but not the software one; a model
  // with neither flag passes this test.
  if (mode == 1 && trigger_model && !has_flag(kFlagTriggerSoftware)) return E_NOTIMPL;
  if (mode == 2) {
    if (!trigger_model || !has_flag(kFlagTriggerExternal)) return E_NOTIMPL;
    // Mode 2 also compares the sub-flag, so going from value 2 to value 3 counts as a change
    // although the mode number stays the same.
    if (transport_->trigger_mode() == 2 && transport_->trigger_flag() == sub) return S_FALSE;
  } else if (transport_->trigger_mode() == mode) {
    return S_FALSE;
  }
  // Everything below happens inside one stop, so no frame taken in the old mode can mix with the
  // cleared counters. The new mode is stored before the exposure time is applied again for it.
  return with_restart([&]() -> HRESULT {
    {
      // The frame-rate option writes its fields under this same lock. Head and tail go back to the
      // start together with the zero count, so the ring is consistently empty.
      std::scoped_lock lock(rate_lock);
      for (int32_t& c : counters) c = 0;
      counters_valid = 0;
      ring_head = ring_tail = ring_begin;
      ring_used = 0;
    }
    transport_->set_trigger_mode(mode, sub);
    // The sensor follows the new mode at once (held, or running freely).
    if (transport_->opened()) transport_->SetTriggerMode(mode != 0);
    control_->ReapplyExpoTimeForMode();
    if (has_flag(kFlagDdr)) UpdateDdrRealtime();
    return S_OK;
  });
}

// Most codes with a fixed range answer E_INVALIDARG outside it, and E_NOTIMPL where the model
// lacks the feature. Helpers called from here use control_ and transport_ without testing them, so
// the first check must stay ahead of them.
HRESULT BaseImpl::put_Option(unsigned code, int value) {
  if (!control_ || !transport_) return E_UNEXPECTED;
  PLHlperBase& c = *control_;
  CUsb& usb = *transport_;
  // A negative value becomes a very large unsigned one, so comparisons with `u` treat -1 as
  // 4294967295.
  const auto u = static_cast<uint32_t>(value);

  // Must come before the test of the top byte: 0x80000015 >> 24 is 0x80, which would be rejected
  // there as an unknown option.
  if (code == kBlackLevelNative) {
    if (has_flag(kFlagBlackLevel) && u == c.black_level) return S_FALSE;
    return c.SetBlackLevel(static_cast<uint16_t>(std::min<uint32_t>(u, 0xFFFF)));
  }
  // Codes with a non-zero top byte carry two numbers: the option in that byte and `n` in the low
  // 24 bits. Code 0x02000005 is option 2 with n = 5, and its value is then checked against the
  // gain range.
  if (code >> 24) {
    const uint32_t option = code >> 24, n = code & 0xFFFFFF;
    if (option != 1 && option != 2) return E_INVALIDARG;
    ZEL_LOG_TRACE(option == 1 ? "SEQUENCER_EXPOTIME: %u, %u" : "SEQUENCER_EXPOGAIN: %u, %u", n, u);
    if (n < 1 || n > 254) return E_INVALIDARG;
    if (option == 1 ? (u < c.expo_min || u > c.expo_max) : (u < c.gain_min || u > c.gain_max))
      return E_INVALIDARG;
    const HRESULT open = CheckInitUSB();
    if (open < 0) return open;
    if (!usb.ModelHook47()) return E_NOTIMPL;
    return option == 1 ? usb.ModelHook53() : usb.ModelHook54();
  }

  switch (code) {
    case 1:
      option1 = value != 0;
      frame_due = 0;
      return S_OK;
    case 3:
      return put_ReservedMode(value);
    case 4:
      // The comparison comes before the streaming test, so repeating the current setting gives
      // S_FALSE during a stream and only a real change is refused. Codes 12, 22, 35, 48 and 49
      // keep the same order.
      if ((value != 0) == (option4 != 0)) return S_FALSE;
      if (streaming) return E_UNEXPECTED;
      option4 = value != 0;
      return S_OK;
    case 5:
      option5 = value != 0;
      return S_OK;
    case 6: {
      ZEL_LOG_TRACE("OPTION_BITDEPTH: %d", value);
      if (!wide_formats()) return E_NOTIMPL;
      // The wanted depth becomes a pixel format code, where -1 means that the model has none. The
      // chains stop at the first match: with flags 0x2000 and 0x80000000, a non-zero value picks
      // format 2 and zero picks format 0. If another wide format is active, a non-zero value still
      // moves to the first in the chain.
      int want = -1;
      if (value == 0) {
        want = has_flag(0x80000000) ? 0 : has_flag(0x100000000) ? 9 : -1;
      } else {
        want = has_flag(0x1000)        ? 1
               : has_flag(0x2000)      ? 2
               : has_flag(0x4000)      ? 3
               : has_flag(0x8000)      ? 4
               : has_flag(0x200000000) ? 10
                                       : -1;
      }
      if (want < 0) return E_INVALIDARG;
      if (want == c.pixel_format) {
        ZEL_LOG_TRACE("OPTION_BITDEPTH: ignore, %d", value);
        return S_FALSE;
      }
      return set_format(static_cast<uint8_t>(want));
    }
    case 7:
      return put_FanSpeed(value & 0xFFFF);
    case 8:
      return put_TecEnable(value != 0);
    case 9: {
      // Reads the current flags and changes one bit, so the other processing flags survive the
      // write.
      const int flags = c.GetProcessFlags();
      return put_ProcessFlag(static_cast<unsigned>(value ? (flags | kProcessLinear)
                                                         : (flags & ~kProcessLinear)));
    }
    case 10:
      return put_curve(value);
    case 11:
      ZEL_LOG_TRACE("OPTION_TRIGGER: %d", value);
      return put_trigger(value);
    case 12: {
      ZEL_LOG_TRACE("OPTION_RGB: %d", value);
      if (value < 0 || value > 4) return E_INVALIDARG;
      const bool mono = is_mono(), wide = wide_formats();
      // Formats 0 and 2 are open to every model. Format 1 needs a wide sensor, 3 a mono one, and 4
      // needs both.
      if ((value == 1 && !wide) || (value == 3 && !mono) || (value == 4 && !(mono && wide)))
        return E_NOTIMPL;
      if (u == c.output_format) return S_FALSE;
      if (streaming) return E_UNEXPECTED;
      c.output_format = u;
      return S_OK;
    }
    case 13:
      if ((value != 0) == c.matrix_on) return S_FALSE;
      c.matrix_on = value != 0;
      c.ApplyColorMatrix();
      return S_OK;
    case 14:
      if ((value != 0) == c.fixed_gains_on) return S_FALSE;
      c.fixed_gains_on = value != 0;
      c.ApplyInitWBGain();
      return S_OK;
    case 15:
      return put_TecTarget(value);
    case 16: {
      ZEL_LOG_TRACE("AUTOEXP_POLICY: %d", value);
      if (value < 0 || value > 3) return E_INVALIDARG;
      return on_pipe(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
        if (p.settings.aeMode == value) return S_FALSE;
        ZEL_LOG_TRACE("%s: %hhu", "PL_SetAePolicy", static_cast<uint8_t>(value));
        p.settings.aeMode = static_cast<uint8_t>(value);
        return S_OK;
      });
    }
    case 17: {
      if (value < 0 || value > 63) return E_INVALIDARG;
      std::scoped_lock lock(rate_lock);
      rate_limit = value;
      // Integer division: a limit of 30 gives 3 and 63 gives 1. The bound of 63 keeps a non-zero
      // limit from giving 0, the interval stored when the limit is off. The running rate values
      // are cleared with it, so nothing carries over from the old limit.
      frame_interval = value ? 100 / value : 0;
      rate_extra = 0;
      rate_value = 0.0;
      return S_OK;
    }
    case 18:
    case 19:
    case 20: {
      if (is_mono()) return E_NOTIMPL;
      return on_pipe(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
        // Code 18 writes both the video and the still method, 19 only video and 20 only still.
        // S_FALSE therefore needs each method that the code would write to hold the value already.
        const bool video = code != 20, still = code != 19;
        if ((!video || p.demosaicVideo == value) && (!still || p.demosaicStill == value))
          return S_FALSE;
        if (value < 0 || value > 3) return E_INVALIDARG;
        if (video) p.demosaicVideo = value;
        if (still) p.demosaicStill = value;
        return S_OK;
      });
    }
    case 21: {
      uint16_t current = 0;
      // Compared before the capability test, so a model without the black level flag can still
      // answer S_FALSE for the value it reports.
      if (c.GetBlackLevel(&current) >= 0 && u == current) return S_FALSE;
      if (!has_flag(kFlagBlackLevel)) return E_NOTIMPL;
      uint32_t v = u;
      // The caller gives 8-bit units when the sensor is wide but the active format is not, so the
      // level is scaled up to the sensor's units. On a model with 0x4000 as its first matching
      // flag, 5 becomes 5 << 6 = 320.
      if (c.HasWideRawFlag() && !c.IsWideFormatActive()) v <<= black_level_shift(c.model_flags);
      return c.SetBlackLevel(static_cast<uint16_t>(std::min<uint32_t>(v, 0xFFFF)));
    }
    case 22:
      if ((value != 0) == c.workers_allowed) return S_FALSE;
      if (streaming) return E_UNEXPECTED;
      c.workers_allowed = value != 0;
      return S_OK;
    case 23: {
      ZEL_LOG_TRACE("OPTION_BINNING: 0x%08x", u);
      // 0x81 is a factor of 1 with the top bit set, and is treated as plain 1, so sending it while
      // binning is 1 changes nothing.
      uint32_t v = u == 0x81 ? 1 : u;
      // Bit 7 may be set beside the factor, and the low seven bits must lie between 1 and 8: 0x82
      // passes as factor 2, while 9 and 0x100 fail.
      if ((v & ~0xFFu) || (v & 0x7F) < 1 || (v & 0x7F) > 8) return E_INVALIDARG;
      const auto byte = static_cast<uint8_t>(v);
      if (byte == usb.binning()) return S_FALSE;
      return with_restart([&]() -> HRESULT {
        // The flat and dark corrections are given status -1 in the same stop, before frames with
        // the new binning can reach them.
        usb.set_binning(byte);
        c.PL_SetFfcStatus(-1);
        c.PL_SetDfcStatus(-1);
        return S_OK;
      });
    }
    case 24: {
      ZEL_LOG_TRACE("OPTION_ROTATE: %d", value);
      if (value != 0 && value != 90 && value != 180 && value != 270) return E_INVALIDARG;
      // Only a switch between upright and sideways swaps width and height and needs a restart.
      // Going from 0 to 180 or from 90 to 270 is applied while the stream runs; 0 to 90 restarts
      // it.
      const bool turns = c.IsQuarterTurn() != (value == 90 || value == 270);
      if (!turns || !streaming) return c.PL_SetRotate(value) < 0 ? E_UNEXPECTED : S_OK;
      return with_restart([&]() -> HRESULT {
        c.PL_SetRotate(value);
        return S_OK;
      });
    }
    case 25: {
      if (!has_flag(kFlagCg)) return E_NOTIMPL;
      // The highest accepted value is 1, or 2 on models with the kFlagCg3 flag.
      if (value < 0 || value > (has_flag(kFlagCg3) ? 2 : 1)) return E_INVALIDARG;
      if (value == c.GetCG()) return S_FALSE;
      return c.PL_SetCG(static_cast<uint8_t>(value));
    }
    case 26:
      // The text of this code is the trigger's, as the camera's own tools expect.
      ZEL_LOG_TRACE("OPTION_TRIGGER: %d", value);
      // This range test also guards the index into supported_format, so it must stay first.
      if (value < 0 || value > 11) return E_INVALIDARG;
      if (!c.supported_format[value]) return E_NOTIMPL;
      // With a single supported format there is nothing to switch to, so the stream is left alone.
      if (value == c.pixel_format || c.supported_format_count == 1) return S_FALSE;
      return set_format(static_cast<uint8_t>(value));
    case 27:
      return c.PL_SetFfcStatus(value);
    case 28:
      if (!has_flag(kFlagAnyRoi)) return E_NOTIMPL;
      if (value < -1 || value > 1) return E_INVALIDARG;
      if (u == option28) return S_FALSE;
      // Stored unsigned, so -1 is kept as 0xFFFFFFFF and get_Option's cast turns it back into -1.
      // It is stored before the DDR update is called.
      option28 = u;
      if (has_flag(kFlagDdr)) UpdateDdrRealtime();
      return S_OK;
    case 29:
      return c.PL_SetDfcStatus(value);
    case 30:
      return c.PL_SetUSM(u);
    case 31:
      ZEL_LOG_TRACE("%s", "OPTION_FACTORY");
      if (value != 0) return E_INVALIDARG;
      // The preset is applied without with_restart here, so the thread test has to be made
      // separately.
      if (on_fill_buffer_thread()) return ZELCAM_E_WRONG_THREAD;
      return ApplyPreset(-1);
    case 32:
    // These two can be read through get_Option but not written. Codes 44, 50 and 54 are read-only
    // too, but answer E_INVALIDARG.
    case 33:
      return E_NOTIMPL;
    case 34: {
      ZEL_LOG_TRACE("%s", "DEVICE_RESET");
      return ResetDevice();
    }
    case 35:
      ZEL_LOG_TRACE("UPSIDE_DOWN: %d", value);
      if ((value != 0) == c.upside_down) return S_FALSE;
      if (streaming) return E_UNEXPECTED;
      c.upside_down = value != 0;
      return S_OK;
    case 36:
      return has_flag(kFlagAutoFocus) ? usb.ModelHook38() : E_NOTIMPL;
    case 37:
      return has_flag(kFlagAutoFocus) ? usb.ModelHook43() : E_NOTIMPL;
    case 38:
      return has_flag(kFlagHardwareLevel) ? usb.ModelHook39() : E_NOTIMPL;
    case 39:
    case 40:
      return E_NOTIMPL;
    case 41:
      ZEL_LOG_TRACE("ZELCAM_OPTION_AUTOEXP_THRESHOLD: %d", value);
      if (value < 2 || value > 15) return E_INVALIDARG;
      return on_pipe(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
        ZEL_LOG_TRACE("%s: %d", "PL_SetAeThreshold", value);
        p.settings.aeStableThreshold = value;
        return S_OK;
      });
    case 42: {
      ZEL_LOG_TRACE("OPTION_BYTEORDER: %d", value);
      if (is_mono()) return E_NOTIMPL;
      if ((value != 0) == c.color_bgr) return S_FALSE;
      return with_restart([&]() -> HRESULT {
        c.color_bgr = value != 0;
        // The layer keeps the order in color_bgr and a pipeline, if there is one, is told as well.
        // Without a pipeline the change still succeeds.
        on_pipe(control_, S_OK, [&](auto& p) -> HRESULT {
          p.PL_SetByteOrder(c.color_bgr);
          return S_OK;
        });
        return S_OK;
      });
    }
    case 43:
      ZEL_LOG_TRACE("NOPACKET_TIMEOUT: %d", value);
      // Zero is accepted. Negatives must be refused here, since -1 would otherwise be stored as
      // 4294967295 ms.
      if (value < 0) return E_INVALIDARG;
      if (u == usb.no_packet_timeout_ms()) return S_FALSE;
      usb.set_no_packet_timeout_ms(u);
      return S_OK;
    case 44:
      return E_INVALIDARG;
    case 45:
      return put_precise(value);
    case 46:
      ZEL_LOG_TRACE("OPTION_BANDWIDTH: %d", value);
      if (!has_flag(kFlagPrecise)) return E_NOTIMPL;
      if (value < 1 || value > 100) return E_INVALIDARG;
      if (u == c.bandwidth) return S_FALSE;
      ZEL_LOG_TRACE("%s: %u", "SetBandwidthLoose", u);
      c.bandwidth = static_cast<uint8_t>(u);
      return c.SetBandwidth(u, false) < 0 ? E_FAIL : S_OK;
    case 47: {
      ZEL_LOG_TRACE("ZELCAM_OPTION_RELOAD: %d", value);
      const HRESULT open = CheckInitUSB();
      if (open < 0) return open;
      if (!usb.HasReload()) return E_NOTIMPL;
      // A reload request makes sense only in a trigger mode, so free running is refused. The value
      // itself is only logged.
      if (usb.trigger_mode() == 0) return E_UNEXPECTED;
      return usb.FpgaTrigger();
    }
    case 48:
      ZEL_LOG_TRACE("CALLBACK_THREAD: %d", value);
      if ((value != 0) == (callback_thread_option != 0)) return S_FALSE;
      if (streaming) return E_UNEXPECTED;
      callback_thread_option = value != 0;
      return S_OK;
    case 49:
      ZEL_LOG_TRACE("FRAME_DEQUE_LENGTH: %d", value);
      if (value < 2 || value > 1024) return E_INVALIDARG;
      if (u == frame_deque_length) return S_FALSE;
      if (streaming) return E_UNEXPECTED;
      frame_deque_length = u;
      return S_OK;
    case 50:
      return E_INVALIDARG;
    case 51:
    case 52: {
      ZEL_LOG_TRACE(code == 51 ? "SEQUENCER_ONOFF: %d" : "SEQUENCER_NUMBER: %d", value);
      if (code == 52 && (value < 1 || value > 255)) return E_INVALIDARG;
      const HRESULT open = CheckInitUSB();
      if (open < 0) return open;
      if (!usb.ModelHook47()) return E_NOTIMPL;
      return code == 51 ? usb.ModelHook51() : usb.WriteFpgaEC51(u);
    }
    case 53: {
      ZEL_LOG_TRACE("DENOISE: %d", value);
      if (value < 0 || value > 100) return E_INVALIDARG;
      // An unchanged strength is answered before the transport is opened or the model asked.
      if (u == c.denoise) return S_FALSE;
      const HRESULT open = CheckInitUSB();
      if (open < 0) return open;
      if (!usb.ModelHook58()) return E_NOTIMPL;
      c.denoise = static_cast<uint8_t>(u);
      return c.SetHwDenoise(c.denoise);
    }
    case 54:
      return E_INVALIDARG;
    case 55: {
      ZEL_LOG_TRACE("HEAT: %d", value);
      if (!has_flag(kFlagHeat)) return E_NOTIMPL;
      // The upper limit depends on the model; callers can read it with code 54.
      if (value < 0 || value > c.GetHeatMax()) return E_INVALIDARG;
      if (value == c.heat) return S_FALSE;
      const HRESULT open = CheckInitUSB();
      if (open < 0) return open;
      return c.SetHeat(static_cast<int16_t>(value & 0xFFFF));
    }
    case 56:
      ZEL_LOG_TRACE("LOW_NOISE: %d", value);
      if (!has_flag(kFlagLowNoise)) return E_NOTIMPL;
      if ((value != 0) == (c.GetLowNoise() != 0)) return S_FALSE;
      return c.PL_SetLowNoise(value != 0);
    default:
      return E_INVALIDARG;
  }
}

// Selects the tone curve through two option bits of the pipeline: 0 clears both, 1 sets the linear
// bit and 2 the polynomial bit. The curve is then rebuilt from the new settings.
HRESULT BaseImpl::put_curve(int value) {
  ZEL_LOG_TRACE("%s: %d", "PL_SetCurve", value);
  if (value < 0 || value > 2) return E_INVALIDARG;
  if (value == control_->GetCurve()) return S_FALSE;
  auto set = [&](auto& p) -> HRESULT {
    if (!p.curveTableOn) return E_NOTIMPL;
    // Both bits are cleared first so that the two curves can never be set together; the other
    // option bits are kept.
    uint32_t f = p.settings.optionFlags & ~(kOptionCurveLinear | kOptionCurvePoly);
    if (value == 1) f |= kOptionCurveLinear;
    if (value == 2) f |= kOptionCurvePoly;
    if (f == p.settings.optionFlags) return S_FALSE;
    p.settings.optionFlags = f;
    p.RebuildToneCurve();
    return S_OK;
  };
  // on_pipe does not fit here, because the 16-bit pipeline counts only when the layer has the wide
  // raw flag.
  if (control_->pipe8) return set(*control_->pipe8);
  if (control_->pipe16 && control_->HasWideRawFlag()) return set(*control_->pipe16);
  return E_UNEXPECTED;
}

HRESULT BaseImpl::put_precise(int value) {
  ZEL_LOG_TRACE("OPTION_PRECISE_FRAMERATE: %d", value);
  if (!has_flag(kFlagPrecise)) return E_NOTIMPL;
  PLHlperBase& c = *control_;
  const uint32_t max = c.GetPreciseMax(), min = c.GetPreciseMin();
  // The sign is tested before the casts, which would turn a negative value into a large positive
  // one. The limits are those that codes 50 and 44 report.
  if (value < 0 || static_cast<uint32_t>(value) < min || static_cast<uint32_t>(value) > max)
    return E_INVALIDARG;
  const auto u = static_cast<uint32_t>(value);
  if (u == c.precise) return S_FALSE;
  // FixPrecise may map the request to another value, so the result is compared again. If 103 were
  // mapped to 100 while 100 is in force, nothing would be written.
  const uint32_t clamped = c.FixPrecise(u);
  if (clamped == c.precise) {
    ZEL_LOG_TRACE("%s: ignore, %u, min = %u, max = %u", "SetPreciseLoose", u, min, max);
    return S_FALSE;
  }
  c.SetPrecise(clamped);
  return S_OK;
}

HRESULT BaseImpl::get_Option(unsigned code, int* value) {
  if (!control_ || !transport_) return E_UNEXPECTED;
  PLHlperBase& c = *control_;
  CUsb& usb = *transport_;
  // Asked for its answer alone: the pointer is neither checked nor written.
  if (code == 47) {
    const HRESULT open = CheckInitUSB();
    if (open < 0) return open;
    return usb.HasReload() ? S_OK : E_NOTIMPL;
  }
  if (!value) return E_POINTER;
  if (code == kBlackLevelNative) {
    if (!has_flag(kFlagBlackLevel)) return E_NOTIMPL;
    *value = c.black_level;
    return S_OK;
  }
  switch (code) {
    case 1:
      *value = option1 ? 1 : 0;
      return S_OK;
    case 3:
      return get_ReservedMode(value);
    case 4:
      *value = option4 ? 1 : 0;
      return S_OK;
    case 5:
      *value = option5 ? 1 : 0;
      return S_OK;
    case 6:
      if (!wide_formats()) return E_NOTIMPL;
      *value = c.BitDepthOfFormat() > 8 ? 1 : 0;
      return S_OK;
    case 7: {
      // Read into a local of the type the getter needs, and copied out only on success, so a
      // failure leaves the caller's value as it was. Codes 8 and 21 work the same way.
      short fan = 0;
      const HRESULT hr = get_FanSpeed(&fan);
      if (hr >= 0) *value = fan;
      return hr;
    }
    case 8: {
      int on = 0;
      const HRESULT hr = get_TecEnable(&on);
      if (hr >= 0) *value = on ? 1 : 0;
      return hr;
    }
    case 9:
      *value = (c.GetProcessFlags() & kProcessLinear) ? 1 : 0;
      return S_OK;
    case 10: {
      // Stays false without a pipeline, so that case answers E_NOTIMPL just like a pipeline
      // without a curve table.
      bool capable = false;
      on_pipe(control_, S_OK, [&](auto& p) -> HRESULT {
        capable = p.curveTableOn;
        return S_OK;
      });
      if (!capable) return E_NOTIMPL;
      *value = c.GetCurve();
      return S_OK;
    }
    // Mode 2 with the sub-flag set is reported as 3, matching the value that put_trigger takes for
    // it.
    case 11:
      *value = usb.trigger_mode() == 2 && usb.trigger_flag() ? 3 : usb.trigger_mode();
      return S_OK;
    case 12:
      *value = static_cast<int>(c.output_format);
      return S_OK;
    case 13:
      *value = c.matrix_on ? 1 : 0;
      return S_OK;
    case 14:
      *value = c.fixed_gains_on ? 1 : 0;
      return S_OK;
    case 15:
      return get_TecTarget(value);
    case 16:
      return on_pipe(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
        *value = p.settings.aeMode;
        return S_OK;
      });
    case 17:
      *value = rate_limit;
      return S_OK;
    case 18:
    case 19:
    case 20: {
      if (is_mono()) return E_NOTIMPL;
      // Code 18 writes two methods but can return only one. A model with still support is asked
      // with selector 0; otherwise it gets the same answer as code 19.
      if (code == 18 && model_ && model_->still > 0) return c.GetDemosaicMethod(0, value);
      return c.GetDemosaicMethod(code == 20 ? 2 : 1, value);
    }
    case 21: {
      uint16_t level = 0;
      const HRESULT hr = c.GetBlackLevel(&level);
      if (hr >= 0) *value = level;
      return hr;
    }
    case 22:
      *value = c.workers_allowed ? 1 : 0;
      return S_OK;
    case 23:
      *value = usb.binning();
      return S_OK;
    case 24:
      return c.GetRotate(value);
    case 25:
      if (!has_flag(kFlagCg)) return E_NOTIMPL;
      *value = c.GetCG();
      return S_OK;
    case 26:
      *value = c.pixel_format;
      return S_OK;
    // One body serves both corrections: 27 reads the flat field and 29 the dark field.
    case 27:
    case 29:
      return on_pipe(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
        *value = calibration_state(p, code == 27);
        return S_OK;
      });
    case 28:
      *value = static_cast<int>(option28);
      return S_OK;
    case 30: {
      const HRESULT open = c.CheckInitUSB();
      if (open < 0) {
        *value = open;
        return S_OK;
      }
      // Amount sits in the low bits, radius from bit 16 and threshold from bit 24. Amount 80,
      // radius 2 and threshold 1 give 0x01020050.
      if (c.HasHwUsm()) {
        *value = static_cast<int>(c.usm_amount | uint32_t{c.usm_radius} << 16 |
                                  uint32_t{c.usm_threshold} << 24);
        return S_OK;
      }
      *value = 0;
      on_pipe(control_, S_OK, [&](auto& p) -> HRESULT {
        // The software path takes a 9-bit amount, at most 511, out of the option flags and packs
        // it in the same layout. Without a pipeline the zero set above remains.
        const uint32_t amount = (p.settings.optionFlags >> kOptionUsmShift) & 0x1FF;
        *value = static_cast<int>(amount | (static_cast<uint32_t>(p.usmRadius) & 0xFF) << 16 |
                                  (static_cast<uint32_t>(p.usmThreshold) & 0xFF) << 24);
        return S_OK;
      });
      return S_OK;
    }
    case 31:
      return E_NOTIMPL;
    case 32: {
      if (!has_flag(kFlagTecControl)) return E_NOTIMPL;
      const HRESULT open = CheckInitUSB();
      if (open < 0) return open;
      const int reading = usb.ModelHook34();
      // -1 is reserved as the failure mark of this hook, so it is never passed on as a reading.
      if (reading == -1) return E_FAIL;
      *value = reading;
      return S_OK;
    }
    case 33:
      if (!has_flag(kFlagTecControl)) return E_NOTIMPL;
      *value = c.GetCoolerConstant();
      return S_OK;
    case 35:
      *value = c.upside_down ? 1 : 0;
      return S_OK;
    case 36:
      return has_flag(kFlagAutoFocus) ? usb.ModelHook40() : E_NOTIMPL;
    case 37:
      return has_flag(kFlagAutoFocus) ? usb.ModelHook44() : E_NOTIMPL;
    case 38:
      return has_flag(kFlagHardwareLevel) ? usb.ModelHook41() : E_NOTIMPL;
    case 39:
      return has_flag(kFlagHardwareLevel) ? usb.ModelHook42() : E_NOTIMPL;
    case 40:
      return E_NOTIMPL;
    case 41:
      return on_pipe(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
        *value = p.settings.aeStableThreshold;
        return S_OK;
      });
    case 42:
      if (is_mono()) return E_NOTIMPL;
      *value = c.color_bgr ? 1 : 0;
      return S_OK;
    case 43:
      *value = static_cast<int>(usb.no_packet_timeout_ms());
      return S_OK;
    // The two limits of the precise frame rate, 44 the maximum and 50 the minimum, between which
    // code 45 accepts values.
    case 44:
    case 50:
      if (!has_flag(kFlagPrecise)) return E_NOTIMPL;
      *value = static_cast<int>(code == 44 ? c.GetPreciseMax() : c.GetPreciseMin());
      return S_OK;
    case 45:
      if (!has_flag(kFlagPrecise)) return E_NOTIMPL;
      *value = static_cast<int>(c.precise);
      return S_OK;
    case 46:
      if (!has_flag(kFlagPrecise)) return E_NOTIMPL;
      *value = c.bandwidth;
      return S_OK;
    case 48:
      *value = callback_thread_option ? 1 : 0;
      return S_OK;
    case 49:
      *value = static_cast<int>(frame_deque_length);
      return S_OK;
    case 51:
    case 52: {
      const HRESULT open = CheckInitUSB();
      if (open < 0) return open;
      if (!usb.ModelHook47()) return E_NOTIMPL;
      *value = code == 51 ? usb.ReadFpgaEA50Bit0() : usb.ReadFpgaEA51();
      return S_OK;
    }
    case 53: {
      // The value comes from the control layer, but the transport must be open before the model
      // hook can say whether the feature exists.
      const HRESULT open = CheckInitUSB();
      if (open < 0) return open;
      if (!usb.ModelHook58()) return E_NOTIMPL;
      *value = c.denoise;
      return S_OK;
    }
    case 54:
      if (!has_flag(kFlagHeat)) return E_NOTIMPL;
      *value = c.GetHeatMax();
      return S_OK;
    case 55:
      if (!has_flag(kFlagHeat)) return E_NOTIMPL;
      *value = c.heat;
      return S_OK;
    case 56:
      if (!has_flag(kFlagLowNoise)) return E_NOTIMPL;
      *value = c.GetLowNoise();
      return S_OK;
    default:
      return E_INVALIDARG;
  }
}

}  // namespace zel
