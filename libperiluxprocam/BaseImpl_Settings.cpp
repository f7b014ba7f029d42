// The image settings of the handle: resolution and region of interest, exposure and gain,
// automatic exposure, white and black balance, colour and tone, flips, level range,
// histogram, vignetting and the auxiliary rectangles. Each passes the setting on to the active
// pipeline (the 8-bit one when it exists, else the wide one), the control layer or the
// transport, after its checks in a fixed order: model capability, null pointers, ranges, then
// the presence of a pipeline.

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/Zelcam_Log.h"
#include "libperiluxprocam/Zelcam_Result.h"

namespace zel {
namespace {

// Models with this bit also get changed auxiliary windows sent through the control layer: see the
// end of put_aux_rect.
constexpr uint64_t kFlagHardwareProcessing = 0x40000;

// Calls `fn` on the active pipeline of the control layer; `none` without one.
template <typename Fn>
HRESULT on_pipeline(PLHlperBase* layer, HRESULT none, Fn&& fn) {
  // `fn` is a generic lambda, built once for each pipeline type, so its body may use just the
  // members that both types have. Its own result is handed back as it is, so a caller that passes
  // the same code as `none` cannot tell the two cases apart.
  if (!layer) return none;
  // One pipeline gets the call, not both: a value written through here stays unknown to the wide
  // pipeline while an 8-bit one exists.
  if (layer->pipe8) return fn(*layer->pipe8);
  if (layer->pipe16) return fn(*layer->pipe16);
  return none;
}

// For setters that must know of a missing pipeline before they do work outside on_pipeline.
bool has_pipeline(const PLHlperBase* layer) { return layer && (layer->pipe8 || layer->pipe16); }

// The white-balance gains of RGB-gain mode live in the temperature and tint words, each
// stored as gain + 128.
template <typename P>
void store_wb_gains(P& p, const int stored[3]) {
  // The first gain takes the low 16 bits of the temperature word, the second the high 16 bits, and
  // the third the tint word. Gains 0, 10, -5 arrive as 128, 138, 123 and give temperature 138 *
  // 65536 + 128 = 9044096 and tint 123.
  p.settings.temperature = (stored[0] & 0xFFFF) | (stored[1] & 0xFFFF) << 16;
  p.settings.tint = stored[2] & 0xFFFF;
}

// The inverse of store_wb_gains. The values still carry the offset of 128, which the caller takes
// off. It makes sense only in RGB-gain mode: in the other mode the same words hold a real
// temperature and tint.
template <typename P>
void read_wb_gains(const P& p, int stored[3]) {
  stored[0] = p.settings.temperature & 0xFFFF;
  stored[1] = (p.settings.temperature >> 16) & 0xFFFF;
  stored[2] = p.settings.tint & 0xFFFF;
}

}  // namespace

// Without a model the answer is false, so a colour call passes this check and is stopped by a
// later one.
bool BaseImpl::is_mono() const { return model_ && (model_->flag & kFlagMono); }

// The control layer's mode counts once the layer exists; before that the stored option answers.
// The mode decides how the temperature and tint words are read, so the temperature calls and the
// gain calls each refuse to work in the other's mode.
bool BaseImpl::temp_tint_mode() const {
  return control_ ? control_->temp_tint_mode : temp_tint_option != 0;
}

// A zero id means that the thread does not run, and it has to be ruled out before the comparison.
// Callers use this to refuse work that would stop the stream from inside one of its own threads.
bool BaseImpl::on_fill_buffer_thread() const {
  return thread_ids[1] != 0 && pthread_equal(pthread_self(), thread_ids[1]);
}

// At most 16 entries are offered, whatever the model says: a preview count of 20 gives 16. Without
// a model or a table the count is 0, which makes each index check against it fail before the table
// is touched.
uint32_t BaseImpl::resolution_count() const {
  if (!model_ || !resolutions_) return 0;
  return std::min<uint32_t>(model_->preview, 16);
}

// Compares the two tables at the current preview index only. The region calls return E_NOTIMPL
// while the sizes differ there. No separate still table, or an index out of range, counts as no
// difference.
bool BaseImpl::still_table_differs() const {
  if (!still_resolutions || preview_resolution >= resolution_count()) return false;
  const ResolutionSource& a = resolutions_[preview_resolution];
  const ResolutionSource& b = still_resolutions[preview_resolution];
  return a.width != b.width || a.height != b.height;
}

// ---------------------------------------------------------------- resolution and size

HRESULT BaseImpl::get_ResolutionNumber() { return static_cast<HRESULT>(resolution_count()); }

// Either pointer may be null when the caller wants one side only.
HRESULT BaseImpl::get_Resolution(unsigned index, int* width, int* height) {
  if (index >= resolution_count()) return E_INVALIDARG;
  if (width) *width = resolutions_[index].width;
  if (height) *height = resolutions_[index].height;
  return S_OK;
}

// The ratio is given as a fraction whose two halves come straight from the table; either pointer
// may be null.
HRESULT BaseImpl::get_ResolutionRatio(unsigned index, int* numerator, int* denominator) {
  if (index >= resolution_count()) return E_INVALIDARG;
  if (numerator) *numerator = resolutions_[index].ratio;
  if (denominator) *denominator = resolutions_[index].one;
  return S_OK;
}

// The index is checked first, then the stream state, so a running stream refuses even the
// resolution that is already set.
HRESULT BaseImpl::put_eSize(unsigned index) {
  if (index >= resolution_count()) return E_INVALIDARG;
  if (streaming || thread_ids[0] || thread_ids[1] || thread_ids[3]) return E_UNEXPECTED;
  // Returning here keeps the region: choosing the current resolution again must not clear it.
  if (index == preview_resolution) return S_OK;
  // A region belongs to the resolution it was set for.
  if (transport_) transport_->ClearRoi();
  preview_resolution = index;
  return S_OK;
}

HRESULT BaseImpl::get_eSize(unsigned* index) {
  if (!index) return E_POINTER;
  *index = preview_resolution;
  return S_OK;
}

// A zero side matches any value, but not both at once. The first entry that fits wins: put_Size(0,
// 1080) takes the first one 1080 high, whatever its width. put_eSize then decides, and its refusal
// ends the search.
HRESULT BaseImpl::put_Size(int width, int height) {
  if (width == 0 && height == 0) return E_INVALIDARG;
  const uint32_t n = resolution_count();
  for (uint32_t i = 0; i < n; ++i) {
    const bool w = width == 0 || resolutions_[i].width == width;
    const bool h = height == 0 || resolutions_[i].height == height;
    if (w && h) return put_eSize(i);
  }
  return E_INVALIDARG;
}

HRESULT BaseImpl::get_Size(int* width, int* height) {
  return get_Resolution(preview_resolution, width, height);
}

// The size after region, binning, rounding and rotation, applied in that order.
HRESULT BaseImpl::get_FinalSize(int* width, int* height) {
  if (!width || !height) return E_POINTER;
  unsigned x = 0, y = 0, w = 0, h = 0;
  int ww = 0, hh = 0;
  // get_Roi already reports the full image when no region is set, so the other branch is for its
  // failures: no transport, or a still table that differs.
  if (get_Roi(&x, &y, &w, &h) >= 0) {
    ww = static_cast<int>(w);
    hh = static_cast<int>(h);
  } else {
    const HRESULT hr = get_Size(&ww, &hh);
    if (hr < 0) return hr;
  }
  // The low seven bits of the binning byte are the factor; the top bit is dropped. The lower bound
  // of 1 protects the divisions below.
  const int bin = transport_ ? std::max(1, transport_->binning() & 0x7F) : 1;
  // Clearing the lowest bit rounds down to an even size: a side of 1000 at binning 3 gives 333,
  // then 332.
  ww = (ww / bin) & ~1;
  hh = (hh / bin) & ~1;
  // A quarter turn exchanges the sides last, when both are already even.
  if (control_ && control_->IsQuarterTurn()) std::swap(ww, hh);
  *width = ww;
  *height = hh;
  return S_OK;
}

HRESULT BaseImpl::put_RoiMode(int, int, int) { return E_NOTIMPL; }
HRESULT BaseImpl::get_RoiMode(int*, int*, int*) { return E_NOTIMPL; }

HRESULT BaseImpl::get_StillResolutionNumber() {
  return model_ ? static_cast<HRESULT>(model_->still) : 0;
}

// The index must pass two limits: the model's still count here and resolution_count() inside
// get_Resolution, whose table also supplies the size.
HRESULT BaseImpl::get_StillResolution(unsigned index, int* width, int* height) {
  if (!model_ || index >= model_->still) return E_INVALIDARG;
  return get_Resolution(index, width, height);
}

// Only the index is stored, so this is allowed while streaming, unlike put_eSize.
HRESULT BaseImpl::put_eStillSize(unsigned index) {
  if (!model_ || index >= model_->still) return E_INVALIDARG;
  still_resolution = static_cast<int32_t>(index);
  return S_OK;
}

HRESULT BaseImpl::get_eStillSize(unsigned* index) {
  // A model without still sizes is reported ahead of a null pointer.
  if (!model_ || model_->still == 0) return E_INVALIDARG;
  if (!index) return E_POINTER;
  *index = static_cast<unsigned>(still_resolution);
  return S_OK;
}

// Both sides must match exactly; zero is no wildcard here as it is in put_Size. A matching entry
// can still be refused by put_eStillSize when its index lies beyond the model's still count.
HRESULT BaseImpl::put_StillSize(int width, int height) {
  const uint32_t n = resolution_count();
  for (uint32_t i = 0; i < n; ++i)
    if (resolutions_[i].width == width && resolutions_[i].height == height)
      return put_eStillSize(i);
  return E_INVALIDARG;
}

HRESULT BaseImpl::get_StillSize(int* width, int* height) {
  unsigned index = 0;
  const HRESULT hr = get_eStillSize(&index);
  if (hr < 0) return hr;
  return get_StillResolution(index, width, height);
}

// ---------------------------------------------------------------- region of interest

HRESULT BaseImpl::put_Roi(unsigned x, unsigned y, unsigned w, unsigned h) {
  ZEL_LOG_TRACE("%s: %u, %u, %u, %u", "put_Roi", x, y, w, h);
  // A region is given in preview coordinates, so it is refused while the still size at this index
  // is a different one.
  if (still_table_differs()) return E_NOTIMPL;
  // OR-ing the four values tests them all at once: one odd value sets bit 0 of the result. Offsets
  // and sizes must all be even.
  if ((x | y | w | h) & 1) return E_INVALIDARG;
  int rw = 0, rh = 0;
  // The limits come from the preview resolution chosen now, not from the sensor.
  if (get_Size(&rw, &rh) < 0) return E_INVALIDARG;
  const auto W = static_cast<uint64_t>(rw), H = static_cast<uint64_t>(rh);
  // Four zeros ask for the full image and skip the limits, which would refuse a size below 16.
  if (x || y || w || h) {
    // In 64 bits: offsets and sizes near the top of the range must not wrap.
    if (w < 16 || h < 16 || x >= W || y >= H || w > W || h > H || uint64_t{x} + w > W ||
        uint64_t{y} + h > H)
      return E_INVALIDARG;
  }
  // The region is kept as corners, and a default Roi stands for the full image. At 1920 x 1080,
  // (100, 50, 640, 480) becomes {100, 50, 740, 530}, (0, 0, 640, 480) becomes {0, 0, 640, 480},
  // and (0, 0, 1920, 1080) or four zeros become the default.
  Roi roi;
  if (x || y)
    roi = Roi{x, y, x + w, y + h};
  else if ((w == W && h == H) || (w == 0 && h == 0))
    roi = Roi{};
  else
    roi = Roi{0, 0, w, h};
  // The top edge is counted from the other end when the image is upside down: with H 1080, y 100
  // and h 200 the stored rows are 780 to 980. The full image has no edge to move and is left as it
  // is.
  if (!roi.whole() && control_ && control_->upside_down) {
    const auto top = static_cast<uint32_t>(H - y - h);
    roi.y0 = top;
    roi.y1 = top + h;
  }
  // Checked before the transport is told, so a refused call leaves the old region in place. The
  // test does not look at whether a stream runs or whether the region would change.
  if (!settings_root_flag && on_fill_buffer_thread()) return ZELCAM_E_WRONG_THREAD;
  if (!transport_) return E_UNEXPECTED;
  // The same region again is a success with no further effect; in particular the stream is not
  // restarted.
  if (!transport_->ChangeRequestedRoi(roi)) return S_OK;
  transport_->ModelHook14();  // the transport's region hook
  if (control_) {
    // Both statuses go to -1 with a new region, before the stream starts again; ResetAfterPreset
    // does the same.
    control_->PL_SetFfcStatus(-1);
    control_->PL_SetDfcStatus(-1);
  }
  if (streaming) restart_stream();
  return S_OK;
}

// put_Roi calls this while streaming. It turns away the fill-buffer thread beforehand, unless
// settings_root_flag is set, because that thread belongs to the stream being stopped.
void BaseImpl::restart_stream() {
  // The camera stays open: only the threads stop and start again.
  stop_step();
  start_step(false, false);
}

HRESULT BaseImpl::get_Roi(unsigned* x, unsigned* y, unsigned* w, unsigned* h) {
  if (still_table_differs()) return E_NOTIMPL;
  if (!transport_) return E_UNEXPECTED;
  Roi roi = transport_->GetRequestedRoi();
  int rw = 0, rh = 0;
  get_Size(&rw, &rh);
  const auto H = static_cast<uint32_t>(rh);
  // The stored form of the full image is replaced by its real corners, so the caller gets the
  // actual size and not zeros.
  if (roi.whole()) roi = Roi{0, 0, static_cast<uint32_t>(rw), H};
  // With the upside-down option on, the top is reported as stored: counted from the bottom.
  if (x) *x = roi.x0;
  // The region from the upside-down case in put_Roi, set with y 100 and height 200 at image height
  // 1080, is read back as y 780 and height 200.
  if (y) *y = roi.y0;
  if (w) *w = roi.x1 - roi.x0;
  if (h) *h = roi.y1 - roi.y0;
  return S_OK;
}

// ---------------------------------------------------------------- exposure and gain

HRESULT BaseImpl::get_ExpoTime(unsigned* time) {
  if (!time) return E_POINTER;
  const HRESULT hr = on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    *time = p.currentExposure;
    return S_OK;
  });
  // The output is filled even when the call fails: with the control layer's default, or 0 without
  // a layer. get_ExpoAGain follows the same rule, so the error code alone tells a default from a
  // live value.
  if (hr < 0) *time = control_ ? control_->expo_default : 0;
  return hr;
}

// No range is checked here; the time goes to the control layer as given, and its answer is
// returned.
HRESULT BaseImpl::put_ExpoTime(unsigned time) {
  if (!control_) return E_UNEXPECTED;
  return control_->PL_SetExpoTime(time);
}

HRESULT BaseImpl::get_RealExpoTime(unsigned* time) {
  if (!time) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  // This value comes from the control layer's automatic exposure, while get_ExpoTime reads the
  // pipeline's current one.
  return control_->GetAeExpoTime(time);
}

HRESULT BaseImpl::get_ExpoAGain(unsigned short* gain) {
  if (!gain) return E_POINTER;
  const HRESULT hr = on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    *gain = p.settings.aeGain;
    return S_OK;
  });
  if (hr < 0) *gain = control_ ? control_->gain_default : 0;
  return hr;
}

// Two ranges apply. A gain outside the control layer's limits is refused; one inside them but
// outside the automatic exposure's limits is clamped for the pipeline.
HRESULT BaseImpl::put_ExpoAGain(unsigned short gain) {
  if (!control_ || gain < control_->gain_min || gain > control_->gain_max) return E_INVALIDARG;
  // With the pipeline known to exist, the result of on_pipeline below can be ignored.
  if (!has_pipeline(control_)) return E_FAIL;
  ZEL_LOG_TRACE("%s: %hu", "PL_SetExpoAGain", gain);
  on_pipeline(control_, E_FAIL, [&](auto& p) -> HRESULT {
    // The upper bound is never below the lower one, since std::clamp is undefined for crossed
    // bounds.
    const uint16_t low = p.aeMinGain, high = std::max(p.aeMinGain, p.aeMaxGain);
    std::scoped_lock lock(p.aeLock);
    // With automatic limits of 100 to 500, a permitted gain of 800 is stored as 500, while
    // ExpoProcAGain below still gets 800.
    p.settings.aeGain = std::clamp<uint16_t>(gain, low, high);
    // The state of the automatic exposure starts over under the same lock as the new gain, so a
    // holder of aeLock sees all three change together.
    p.aeStatus = 0;
    p.aeFrameCount = 2;
    return S_OK;
  });
  // Called after the lambda has returned, so aeLock is already free here.
  control_->ExpoProcAGain(gain, false);
  return S_OK;
}

HRESULT BaseImpl::get_AutoExpoEnable(int* on) {
  if (!on) return E_POINTER;
  return on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    *on = static_cast<int>(p.settings.aeEnabled);
    return S_OK;
  });
}

HRESULT BaseImpl::put_AutoExpoEnable(int on) {
  if (!control_) return E_UNEXPECTED;
  const HRESULT hr = control_->PL_SetAutoExpoEnable(on != 0);
  // The camera's frame memory runs in real time while the exposure follows the frames.
  if (option28 == 0 && model_ && (model_->flag & kFlagDdr)) UpdateDdrRealtime();
  // The result is that of the switch itself; the frame memory update above runs whether or not it
  // succeeded.
  return hr;
}

HRESULT BaseImpl::get_AutoExpoTarget(unsigned short* target) {
  if (!target) return E_POINTER;
  return on_pipeline(control_, E_FAIL, [&](auto& p) -> HRESULT {
    *target = p.settings.aeTarget;
    return S_OK;
  });
}

HRESULT BaseImpl::put_AutoExpoTarget(unsigned short target) {
  // Only the low byte is the target.
  const auto value = static_cast<uint8_t>(target & 0xFF);
  // The range is tested after the high byte is gone: 356 (0x164) counts as 100 and passes, while
  // 264 (0x108) counts as 8 and is refused.
  if (value < 16 || value > 220) return E_INVALIDARG;
  return on_pipeline(control_, E_FAIL, [&](auto& p) -> HRESULT {
    ZEL_LOG_TRACE("%s: %hhu", "PL_SetAutoExpoTarget", value);
    // An unchanged target leaves the running automatic exposure alone; going on would reset its
    // status and frame count.
    if (p.settings.aeTarget == value) return S_OK;
    std::scoped_lock lock(p.aeLock);
    p.settings.aeTarget = value;
    p.aeStatus = 0;
    p.aeFrameCount = 2;
    return S_OK;
  });
}

// This setter and its minimum counterpart report success even without a control layer, where the
// values are dropped.
HRESULT BaseImpl::put_MaxAutoExpoTimeAGain(unsigned time, unsigned short gain) {
  if (control_) control_->SetMaxAutoExpoTimeAGain(time, gain);
  return S_OK;
}

// Either pointer may be null; without a control layer both limits read as 0.
HRESULT BaseImpl::get_MaxAutoExpoTimeAGain(unsigned* time, unsigned short* gain) {
  if (time) *time = control_ ? control_->ae_max_time : 0;
  if (gain) *gain = control_ ? control_->ae_max_gain : 0;
  return S_OK;
}

HRESULT BaseImpl::put_MinAutoExpoTimeAGain(unsigned time, unsigned short gain) {
  if (control_) control_->SetMinAutoExpoTimeAGain(time, gain);
  return S_OK;
}

HRESULT BaseImpl::get_MinAutoExpoTimeAGain(unsigned* time, unsigned short* gain) {
  if (time) *time = control_ ? control_->ae_min_time : 0;
  if (gain) *gain = control_ ? control_->ae_min_gain : 0;
  return S_OK;
}

HRESULT BaseImpl::put_ExpoCallback(PZELCAM_EXPOSURE_CALLBACK fn, void* context) {
  expo_callback = fn;
  expo_context = context;
  return S_OK;
}

// Trigger and video mode each remember their own exposure time. The one for the current mode is
// applied at once, the other is only stored: in video mode, put_ModeExpoTime(1, 5000) changes
// trigger_exposure and leaves the running exposure as it is.
HRESULT BaseImpl::put_ModeExpoTime(int trigger, int time) {
  if (!model_ || !(model_->flag & (kFlagTriggerSoftware | kFlagTriggerExternal)))
    return E_NOTIMPL;
  if (!control_) return E_UNEXPECTED;
  const auto t = static_cast<uint32_t>(time);
  const bool in_trigger_mode = control_->IsTriggerMode();
  if (trigger) {
    control_->trigger_exposure = t;
    if (in_trigger_mode) control_->PL_SetExpoTime(t);
  } else {
    control_->video_exposure = t;
    if (!in_trigger_mode) control_->PL_SetExpoTime(t);
  }
  return S_OK;
}

HRESULT BaseImpl::get_ModeExpoTime(int trigger, int* time) {
  if (!time) return E_POINTER;
  if (!model_ || !(model_->flag & (kFlagTriggerSoftware | kFlagTriggerExternal)))
    return E_NOTIMPL;
  if (!control_) return E_UNEXPECTED;
  *time = static_cast<int>(trigger ? control_->trigger_exposure : control_->video_exposure);
  return S_OK;
}

// The return value carries a number, not a status; it is 1 without a transport.
HRESULT BaseImpl::get_Field() {
  return transport_ ? static_cast<HRESULT>(transport_->GetGrabRetryBase()) : 1;
}

// ---------------------------------------------------------------- white and black balance

HRESULT BaseImpl::put_TempTint(int temp, int tint) {
  if (is_mono() || !temp_tint_mode()) return E_NOTIMPL;
  if (temp < 2000 || temp > 15000 || tint < 200 || tint > 2500) return E_INVALIDARG;
  return on_pipeline(control_, E_FAIL, [&](auto& p) -> HRESULT {
    ZEL_LOG_TRACE("%s: %d, %d", "PL_SetWhiteBalanceTempTint", temp, tint);
    // A pipeline without a colour sensor accepts the call and changes nothing.
    if (p.colourSensor) {
      p.settings.temperature = temp;
      p.settings.tint = tint;
      // Runs after both words are stored, so that it works on the new pair.
      p.UpdateWhiteBalance();
    }
    return S_OK;
  });
}

HRESULT BaseImpl::get_TempTint(int* temp, int* tint) {
  if (is_mono()) return E_NOTIMPL;
  // One of the two pointers may be null, but not both.
  if (!temp && !tint) return E_POINTER;
  if (!temp_tint_mode()) return E_NOTIMPL;
  return on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    if (temp) *temp = p.settings.temperature;
    if (tint) *tint = p.settings.tint;
    return S_OK;
  });
}

HRESULT BaseImpl::put_WhiteBalanceGain(int* gains) {
  if (is_mono()) return E_NOTIMPL;
  if (!gains) return E_POINTER;
  if (temp_tint_mode()) return E_NOTIMPL;
  return on_pipeline(control_, E_FAIL, [&](auto& p) -> HRESULT {
    ZEL_LOG_TRACE("%s: %d, %d, %d", "PL_SetWhiteBalanceGain", gains[0], gains[1], gains[2]);
    if (p.colourSensor) {
      int stored[3];
      // Clamping to -127..127 keeps the stored value within 1..255: a gain of 200 is cut to 127
      // and stored as 255, and -127 is stored as 1. Values out of range are cut, not refused.
      for (int i = 0; i < 3; ++i) stored[i] = std::clamp(gains[i], -127, 127) + 128;
      store_wb_gains(p, stored);
      p.UpdateWhiteBalance();
    }
    return S_OK;
  });
}

HRESULT BaseImpl::get_WhiteBalanceGain(int* gains) {
  if (is_mono()) return E_NOTIMPL;
  if (!gains) return E_POINTER;
  if (temp_tint_mode()) return E_NOTIMPL;
  return on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    // Without a colour sensor the caller's array stays untouched although the result is success.
    if (p.colourSensor) {
      int stored[3];
      read_wb_gains(p, stored);
      for (int i = 0; i < 3; ++i) gains[i] = stored[i] - 128;
    }
    return S_OK;
  });
}

// The one-shot results come back through the layer's reporters, at most once per request, to
// the callback interface, which raises the event and calls the caller's function.
namespace {
// These plain functions bridge from the layer's reporters to the object. The handle is the `this`
// given with the request, so the object has to outlive a request that is still open.
void awb_once_done(int temperature, int tint, void* handle) {
  static_cast<BaseImpl*>(handle)->OnAwbTempTint(temperature, tint);
}
void awb_init_done(const int* gains, void* handle) {
  static_cast<BaseImpl*>(handle)->OnAwbGains(gains);
}
void abb_once_done(const unsigned short* levels, void* handle) {
  static_cast<BaseImpl*>(handle)->OnAbbDone(levels);
}
}  // namespace

HRESULT BaseImpl::AwbOnce(PZELCAM_TEMPTINT_CALLBACK fn, void* context) {
  if (is_mono()) return E_NOTIMPL;
  if (!streaming) return E_UNEXPECTED;
  // Stored before the request is made, so the report finds the caller's function in place. The
  // pair is replaced even if the mode check below then refuses the call.
  awb_once_callback = fn;
  awb_once_context = context;
  // Works in temperature and tint mode only; AwbInit is the counterpart for RGB-gain mode.
  if (!temp_tint_mode()) return E_NOTIMPL;
  return control_ ? control_->PL_AwbOnce(&awb_once_done, this) : E_UNEXPECTED;
}

HRESULT BaseImpl::AwbInit(PZELCAM_WHITEBALANCE_CALLBACK fn, void* context) {
  if (!streaming) return E_UNEXPECTED;
  awb_init_callback = fn;
  awb_init_context = context;
  // The opposite test to that of AwbOnce, because this request reports gains.
  if (temp_tint_mode()) return E_NOTIMPL;
  return control_ ? control_->PL_AwbInit(&awb_init_done, this) : E_UNEXPECTED;
}

HRESULT BaseImpl::put_InitWBGain(const unsigned short* gains) {
  if (is_mono()) return E_NOTIMPL;
  if (!gains) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  // The three gains are copied into the control layer before they are applied, so the caller's
  // array is not needed after the call.
  for (int i = 0; i < 3; ++i) control_->fixed_wb_gains[i] = gains[i];
  control_->ApplyInitWBGain();
  return S_OK;
}

HRESULT BaseImpl::put_ColorMatrix(const double* m) {
  if (!m) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  // The caller's array must hold nine values; they are copied, then applied from the layer's own
  // copy.
  std::copy(m, m + 9, control_->colour_matrix);
  control_->ApplyColorMatrix();
  return S_OK;
}

HRESULT BaseImpl::put_BlackBalance(unsigned short* levels) {
  if (!levels) return E_POINTER;
  // A mono camera has a single black level, so its three values must be equal.
  if (is_mono() && (levels[0] != levels[1] || levels[1] != levels[2])) return E_INVALIDARG;
  if (!control_) return E_UNEXPECTED;
  uint32_t limit = 256;
  // The wider limits need both the raw flag and an active wide format; in any other case the
  // levels are held to the 8-bit limit, even on a deeper sensor.
  if (control_->HasWideRawFlag() && control_->IsWideFormatActive()) {
    switch (control_->WidestRawDepth()) {
      case 10:
        limit = 1024;
        break;
      case 12:
        limit = 4096;
        break;
      case 14:
        limit = 16384;
        break;
      default:
        limit = 65535;  // a 16-bit sensor's levels are never out of range
        break;
    }
  }
  // The limit itself is accepted: with 1024, a level of 1024 passes and 1025 is refused. All three
  // are checked before any is set.
  for (int i = 0; i < 3; ++i)
    if (levels[i] > limit) return E_INVALIDARG;
  return control_->PL_SetBlackBalance(levels[0], levels[1], levels[2]);
}

HRESULT BaseImpl::get_BlackBalance(unsigned short* levels) {
  if (!levels) return E_POINTER;
  return on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    for (int i = 0; i < 3; ++i) levels[i] = static_cast<uint16_t>(p.settings.blackLevel[i]);
    return S_OK;
  });
}

HRESULT BaseImpl::AbbOnce(PZELCAM_BLACKBALANCE_CALLBACK fn, void* context) {
  if (!streaming) return E_UNEXPECTED;
  // As in AwbOnce, the caller's function is in place before the request goes out.
  abb_once_callback = fn;
  abb_once_context = context;
  return control_ ? control_->PL_AbbOnce(&abb_once_done, this) : E_UNEXPECTED;
}

// ---------------------------------------------------------------- colour

HRESULT BaseImpl::put_hsb(int which, int value) {
  // `which` is 0 for hue, 1 for saturation and 2 for brightness. It indexes these tables
  // unchecked, so callers must pass one of the three.
  static constexpr int kLow[3] = {-180, 0, -64}, kHigh[3] = {180, 255, 64};
  if (is_mono()) return E_NOTIMPL;
  if (value < kLow[which] || value > kHigh[which]) return E_INVALIDARG;
  return on_pipeline(control_, E_FAIL, [&](auto& p) -> HRESULT {
    int hsb[3];
    // The pipeline takes the three values together, so the current ones are read first and one is
    // replaced: saturation 200 on top of 0, 128, 0 writes 0, 200, 0.
    if (!GetHSB(&p, &hsb[0], &hsb[1], &hsb[2])) return E_FAIL;
    hsb[which] = value;
    return PL_SetHSB(&p, hsb[0], hsb[1], hsb[2]) ? S_OK : E_FAIL;
  });
}

HRESULT BaseImpl::get_hsb(int which, int* value) {
  static constexpr int kDefault[3] = {0, 128, 0};
  if (is_mono()) return E_NOTIMPL;
  if (!value) return E_POINTER;
  const HRESULT hr = on_pipeline(control_, E_FAIL, [&](auto& p) -> HRESULT {
    int hsb[3];
    if (!GetHSB(&p, &hsb[0], &hsb[1], &hsb[2])) return E_FAIL;
    *value = hsb[which];
    return S_OK;
  });
  // A missing pipeline still gives the caller the neutral value along with the error. The mono and
  // null checks return earlier and write nothing.
  if (hr < 0) *value = kDefault[which];
  return hr;
}

HRESULT BaseImpl::put_Hue(int value) { return put_hsb(0, value); }
HRESULT BaseImpl::get_Hue(int* value) { return get_hsb(0, value); }
HRESULT BaseImpl::put_Saturation(int value) { return put_hsb(1, value); }
HRESULT BaseImpl::get_Saturation(int* value) { return get_hsb(1, value); }
HRESULT BaseImpl::put_Brightness(int value) { return put_hsb(2, value); }
HRESULT BaseImpl::get_Brightness(int* value) { return get_hsb(2, value); }

HRESULT BaseImpl::get_Chrome(int* value) {
  if (!value) return E_POINTER;
  if (is_mono()) {
    *value = 1;
    // S_FALSE is a success code, so a test for a negative result does not catch the mono case; the
    // value is fixed at 1.
    return S_FALSE;
  }
  return on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    *value = p.settings.chrome;
    return S_OK;
  });
}

HRESULT BaseImpl::put_Chrome(int value) {
  if (is_mono()) return E_NOTIMPL;
  const HRESULT hr = on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    ZEL_LOG_TRACE("%s: %d", "PL_SetChrome", value);
    if (p.colourSensor) p.settings.chrome = value;
    return S_OK;
  });
  if (hr < 0) return hr;
  // Runs after each successful call, even if the value was the same or the sensor is not a colour
  // one.
  OnChromeChanged();
  return S_OK;
}

HRESULT BaseImpl::put_ChromeCallback(PZELCAM_CHROME_CALLBACK fn, void* context) {
  chrome_callback = fn;
  chrome_context = context;
  return S_OK;
}

HRESULT BaseImpl::put_Negative(int value) {
  return on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    ZEL_LOG_TRACE("%s: %d", "PL_SetNegative", value);
    // Only the negative bit changes; the other option flags share this word and must survive.
    if (value)
      p.settings.optionFlags |= kOptionNegative;
    else
      p.settings.optionFlags &= ~kOptionNegative;
    return S_OK;
  });
}

HRESULT BaseImpl::get_Negative(int* value) {
  if (!value) return E_POINTER;
  return on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    *value = (p.settings.optionFlags & kOptionNegative) ? 1 : 0;
    return S_OK;
  });
}

// The result is the answer itself: 0 (S_OK) for a mono camera and 1 (S_FALSE) for any other, also
// without a model.
HRESULT BaseImpl::get_MonoMode() { return is_mono() ? 0 : 1; }

// ---------------------------------------------------------------- tone and geometry

HRESULT BaseImpl::put_Contrast(int value) {
  if (value < -100 || value > 100) return E_INVALIDARG;
  return on_pipeline(control_, E_FAIL, [&](auto& p) -> HRESULT {
    // Contrast and gamma are set by one call, so the current gamma is passed back in to keep it.
    // put_Gamma does the same with the contrast.
    return PL_SetContrastGamma(&p, value, p.settings.gamma) ? S_OK : E_FAIL;
  });
}

HRESULT BaseImpl::get_Contrast(int* value) {
  if (!value) return E_POINTER;
  const HRESULT hr = on_pipeline(control_, E_FAIL, [&](auto& p) -> HRESULT {
    *value = p.settings.contrast;
    return S_OK;
  });
  if (hr < 0) *value = 0;
  return hr;
}

HRESULT BaseImpl::put_Gamma(int value) {
  if (value < 20 || value > 180) return E_INVALIDARG;
  return on_pipeline(control_, E_FAIL, [&](auto& p) -> HRESULT {
    return PL_SetContrastGamma(&p, p.settings.contrast, value) ? S_OK : E_FAIL;
  });
}

HRESULT BaseImpl::get_Gamma(int* value) {
  if (!value) return E_POINTER;
  const HRESULT hr = on_pipeline(control_, E_FAIL, [&](auto& p) -> HRESULT {
    *value = p.settings.gamma;
    return S_OK;
  });
  if (hr < 0) *value = 100;
  // 100 is the neutral gamma reported with the error when there is no pipeline.
  return hr;
}

// Both flips live in one word, bit 1 horizontal and bit 2 vertical, so the word is read, changed
// and written back. From 1, put_VFlip(1) gives 3, and put_HFlip(0) then gives 2.
HRESULT BaseImpl::put_flip_bit(int bit, int on) {
  if (!has_pipeline(control_)) return E_UNEXPECTED;
  int flip = 0;
  control_->GetFlip(&flip);
  flip = on ? (flip | bit) : (flip & ~bit);
  return control_->PutFlip(flip);
}

HRESULT BaseImpl::get_flip_bit(int bit, int* on) {
  if (!on) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  int flip = 0;
  const HRESULT hr = control_->GetFlip(&flip);
  if (hr < 0) return hr;
  *on = (flip & bit) ? 1 : 0;
  return S_OK;
}

HRESULT BaseImpl::put_VFlip(int value) { return put_flip_bit(2, value); }
HRESULT BaseImpl::get_VFlip(int* value) { return get_flip_bit(2, value); }
HRESULT BaseImpl::put_HFlip(int value) { return put_flip_bit(1, value); }
HRESULT BaseImpl::get_HFlip(int* value) { return get_flip_bit(1, value); }

HRESULT BaseImpl::put_Linear(const unsigned char* v8, const unsigned short* v16) {
  if (!control_) return E_UNEXPECTED;
  // The 8-bit and 16-bit tables are handed on together, and the control layer deals with them;
  // put_Curve works alike.
  control_->SetUserLinear(v8, v16);
  return S_OK;
}

HRESULT BaseImpl::put_Curve(const unsigned char* v8, const unsigned short* v16) {
  if (!control_) return E_UNEXPECTED;
  control_->SetUserCurve(v8, v16);
  return S_OK;
}

HRESULT BaseImpl::put_LevelRange(unsigned short* low, unsigned short* high) {
  // Must come before the trace, which already reads four values from each array.
  if (!low || !high) return E_POINTER;
  ZEL_LOG_TRACE("%s: low = %hu, %hu, %hu, %hu; high = %hu, %hu, %hu, %hu", "put_LevelRange",
                low[0], low[1], low[2], low[3], high[0], high[1], high[2], high[3]);
  // The levels are 8-bit: only the low byte of each value counts.
  uint8_t l[4], h[4];
  // A level of 300 becomes 44, as values above 255 are not refused.
  for (int i = 0; i < 4; ++i) {
    l[i] = static_cast<uint8_t>(low[i] & 0xFF);
    h[i] = static_cast<uint8_t>(high[i] & 0xFF);
  }
  if (!has_pipeline(control_)) return E_UNEXPECTED;
  return control_->SetLevelRange(l, h);
}

HRESULT BaseImpl::get_LevelRange(unsigned short* low, unsigned short* high) {
  if (!low || !high) return E_POINTER;
  return on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    uint8_t l[4], h[4];
    p.GetLevelRange(l, h);
    for (int i = 0; i < 4; ++i) {
      low[i] = l[i];
      high[i] = h[i];
    }
    return S_OK;
  });
}

HRESULT BaseImpl::put_LevelRangeV2(unsigned short mode, const RECT* rect, unsigned short* low,
                                   unsigned short* high) {
  if (rect) {
    // The rectangle has to fit the transport's horizontal step, taken as 4 without a transport. At
    // a step of 4, left 8 with right 108 passes (width 100), and right 110 is refused (width 102).
    // Top and bottom are not checked here.
    const auto align = static_cast<int64_t>(transport_ ? transport_->GetRoiGranularity() : 4);
    // Subtracted in 64 bits, since the difference of two extreme 32-bit edges would overflow.
    const int64_t width = int64_t{rect->right} - rect->left;
    // The test of `align` comes first because a remainder by zero is undefined.
    if (align > 0 && (rect->left % align != 0 || width % align != 0)) return E_INVALIDARG;
  }
  if (!control_) return E_UNEXPECTED;
  // The mode is taken as signed: 0xFFFF reaches the control layer as -1.
  return control_->SetLevelRangeV2(static_cast<int16_t>(mode), rect, low, high);
}

HRESULT BaseImpl::get_LevelRangeV2(unsigned short* mode, RECT* rect, unsigned short* low,
                                   unsigned short* high) {
  // Mode and rectangle are written only for models with the hardware level range; on others the
  // caller's variables keep what they held.
  if (control_ && model_ && (model_->flag & kFlagLevelRangeHardware)) {
    if (mode) *mode = static_cast<unsigned short>(control_->level_range_mode);
    if (rect) {
      rect->left = control_->level_range_rect[0];
      rect->top = control_->level_range_rect[1];
      rect->right = control_->level_range_rect[2];
      rect->bottom = control_->level_range_rect[3];
    }
  }
  // The zeros are what the caller gets without a pipeline: the result of on_pipeline is not used,
  // and the call reports success in any case.
  uint8_t l[4] = {0, 0, 0, 0}, h[4] = {0, 0, 0, 0};
  on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    p.GetLevelRange(l, h);
    return S_OK;
  });
  for (int i = 0; i < 4; ++i) {
    if (low) low[i] = l[i];
    if (high) high[i] = h[i];
  }
  return S_OK;
}

HRESULT BaseImpl::LevelRangeAuto() {
  if (!streaming) return E_UNEXPECTED;
  ZEL_LOG_TRACE("%s", "LevelRangeAuto");
  // With the hardware level range nothing is started here, and the call still succeeds.
  if (control_ && !(model_ && (model_->flag & kFlagLevelRangeHardware)))
    control_->LevelRangeAuto();
  return S_OK;
}

HRESULT BaseImpl::GetHistogram(PZELCAM_HISTOGRAM_CALLBACK fn, void* context) {
  // The mode is 3 when option5 is set and 1 otherwise; GetHistogramEx lets the caller choose it.
  return GetHistogramEx(fn, context, option5 ? 3 : 1);
}

HRESULT BaseImpl::GetHistogramEx(PZELCAM_HISTOGRAM_CALLBACK fn, void* context, int mode) {
  if (!streaming) return E_UNEXPECTED;
  if (!control_) return E_UNEXPECTED;
  // Callback, context and count are set before the request, which relies on them. A later call
  // replaces all three.
  control_->histogram_callback = fn;
  control_->histogram_context = context;
  control_->histogram_requests = static_cast<uint32_t>(mode);
  control_->RequestHistogram();
  return S_OK;
}

// ---------------------------------------------------------------- vignetting

HRESULT BaseImpl::put_VignetEnable(int on) {
  return on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    // The table is built for the full frame before the flag goes on, so the correction is not
    // enabled without it. Switching off leaves the table in place.
    if (on) p.BuildVignetTable(p.full_width, p.full_height);
    p.settings.vignetEnable = on;
    return S_OK;
  });
}

HRESULT BaseImpl::get_VignetEnable(int* on) {
  if (!on) return E_POINTER;
  return on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    *on = p.settings.vignetEnable;
    return S_OK;
  });
}

HRESULT BaseImpl::put_VignetAmount(double amount) {
  return on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    // Amount and midpoint are set as a pair, so the current midpoint is passed along;
    // put_VignetMidPoint does the reverse.
    SetVignet(&p, amount, p.settings.vignetMidPoint);
    return S_OK;
  });
}

HRESULT BaseImpl::put_VignetMidPoint(double midpoint) {
  return on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    SetVignet(&p, p.settings.vignetAmount, midpoint);
    return S_OK;
  });
}

HRESULT BaseImpl::get_VignetAmount(double* amount) {
  if (!amount) return E_POINTER;
  const HRESULT hr = on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    *amount = p.settings.vignetAmount;
    return S_OK;
  });
  if (hr < 0) *amount = 0.0;
  return hr;
}

HRESULT BaseImpl::get_VignetMidPoint(double* midpoint) {
  if (!midpoint) return E_POINTER;
  const HRESULT hr = on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    *midpoint = p.settings.vignetMidPoint;
    return S_OK;
  });
  // 0.125 is the midpoint that the integer scale calls 50.
  if (hr < 0) *midpoint = 0.125;
  return hr;
}

HRESULT BaseImpl::put_VignetAmountInt(int n) {
  // The integer is treated as degrees, turned into radians and scaled by 0.6: 100 gives about
  // 1.047.
  return put_VignetAmount(n * std::numbers::pi / 180.0 * 0.6);
}

HRESULT BaseImpl::get_VignetAmountInt(int* n) {
  double amount = 0;
  const HRESULT hr = get_VignetAmount(&amount);
  // The inverse of put_VignetAmountInt, cut toward zero: an amount of 0.5 is about 47.7 and reads
  // as 47. On failure the caller's integer is not written, unlike the double in get_VignetAmount.
  if (hr >= 0 && n) *n = static_cast<int>(amount * 180.0 / (0.6 * std::numbers::pi));
  return hr;
}

// Maps 0..100 onto 0..0.25, so 50 gives 0.125; values outside are not refused here.
HRESULT BaseImpl::put_VignetMidPointInt(int n) { return put_VignetMidPoint(n / 100.0 * 0.25); }

HRESULT BaseImpl::get_VignetMidPointInt(int* n) {
  double midpoint = 0;
  const HRESULT hr = get_VignetMidPoint(&midpoint);
  // Multiplying by 400 undoes the scale of put_VignetMidPointInt: 0.125 gives 50.
  if (hr >= 0 && n) *n = static_cast<int>(midpoint * 100.0 * 4.0);
  return hr;
}

// ---------------------------------------------------------------- auxiliary rectangles

// The caller sees the pipeline's image reduced by the transport's binning; the windows are
// kept in the pipeline's own coordinates.
HRESULT BaseImpl::put_aux_rect(const RECT* rect, unsigned which) {
  // A null rectangle is an invalid argument here, not E_POINTER as in get_aux_rect.
  if (!rect || !has_pipeline(control_)) return E_INVALIDARG;
  const int bin = transport_ ? std::max(1, transport_->binning() & 0x7F) : 1;
  const HRESULT hr = on_pipeline(control_, E_INVALIDARG, [&](auto& p) -> HRESULT {
    const int64_t in_w = p.width, in_h = p.height;
    const int64_t out_w = in_w / bin, out_h = in_h / bin;
    // Right and bottom must lie below the reduced size: with width 1920 at binning 2 the largest
    // accepted right edge is 959. A reduced size of 0 fails this test as well, which keeps the
    // divisions below from dividing by zero.
    if (rect->left < 0 || rect->top < 0 || rect->right < 0 || rect->bottom < 0 ||
        rect->left >= rect->right || rect->top >= rect->bottom || rect->right >= out_w ||
        rect->bottom >= out_h)
      return E_INVALIDARG;
    Pixel_Rect r;
    // Scales up from the caller's view: at width 1920 and binning 2, left 100 becomes 100 * 1920 /
    // 960 = 200. The product is formed in 64 bits.
    r.left = static_cast<int32_t>(rect->left * in_w / out_w);
    r.top = static_cast<int32_t>(rect->top * in_h / out_h);
    r.right = static_cast<int32_t>(rect->right * in_w / out_w);
    r.bottom = static_cast<int32_t>(rect->bottom * in_h / out_h);
    std::scoped_lock lock(p.aeLock);  // the grabber's auto exposure reads them
    // `which` is a set of bits: 1 for exposure, 2 for white balance, 4 for black balance.
    if (which & 1) p.aeRect = r;
    if (which & 2) p.awbRect = r;
    if (which & 4) p.abbRect = r;
    return S_OK;
  });
  if (hr < 0) return hr;
  // Reached once the windows are stored and aeLock is free again. The control layer is known to
  // exist from the first check.
  if (model_ && (model_->flag & kFlagHardwareProcessing)) {
    if (which & 1) control_->SendAeAuxRect();
    if (which & 2) control_->SendAwbAuxRect();
    if (which & 4) control_->SendAbbAuxRect();
  }
  return S_OK;
}

HRESULT BaseImpl::get_aux_rect(RECT* rect, unsigned which) {
  if (!rect) return E_POINTER;
  const int bin = transport_ ? std::max(1, transport_->binning() & 0x7F) : 1;
  return on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    const int64_t in_w = p.width, in_h = p.height;
    const int64_t out_w = in_w / bin, out_h = in_h / bin;
    // Comes before the scaling, which divides by both sides.
    if (in_w == 0 || in_h == 0) return E_UNEXPECTED;
    // Here `which` names one window and is not a set of bits; anything but 1 or 2 reads the
    // black-balance window.
    const Pixel_Rect r = which == 1 ? p.ae_rect() : which == 2 ? p.awb_rect() : p.abb_rect();
    // Both directions round down, so an edge can come back one lower: at width 1000 and binning 3
    // the view is 333 wide, left 100 is kept as 300, and 300 * 333 / 1000 reads as 99.
    rect->left = static_cast<int32_t>(r.left * out_w / in_w);
    rect->top = static_cast<int32_t>(r.top * out_h / in_h);
    rect->right = static_cast<int32_t>(r.right * out_w / in_w);
    rect->bottom = static_cast<int32_t>(r.bottom * out_h / in_h);
    return S_OK;
  });
}

HRESULT BaseImpl::put_AEAuxRect(const RECT* rect) { return put_aux_rect(rect, 1); }
HRESULT BaseImpl::put_AWBAuxRect(const RECT* rect) { return put_aux_rect(rect, 2); }
HRESULT BaseImpl::put_ABBAuxRect(const RECT* rect) { return put_aux_rect(rect, 4); }
HRESULT BaseImpl::put_AuxRect(const RECT* rect) { return put_aux_rect(rect, 7); }
HRESULT BaseImpl::get_AEAuxRect(RECT* rect) { return get_aux_rect(rect, 1); }
HRESULT BaseImpl::get_AWBAuxRect(RECT* rect) { return get_aux_rect(rect, 2); }
HRESULT BaseImpl::get_ABBAuxRect(RECT* rect) { return get_aux_rect(rect, 4); }
// put_AuxRect sets all three windows, but only the white-balance one is read back. It speaks for
// the others only until one of them is set on its own.
HRESULT BaseImpl::get_AuxRect(RECT* rect) { return get_aux_rect(rect, 2); }

HRESULT BaseImpl::put_AeRectHighlight(int on) {
  return on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    // Stored as 0 or 1, so the getter hands back 1 for any nonzero input.
    p.highlightAeRect = on ? 1 : 0;
    return S_OK;
  });
}

HRESULT BaseImpl::get_AeRectHighlight(int* on) {
  if (!on) return E_POINTER;
  return on_pipeline(control_, E_UNEXPECTED, [&](auto& p) -> HRESULT {
    *on = p.highlightAeRect;
    return S_OK;
  });
}

}  // namespace zel
