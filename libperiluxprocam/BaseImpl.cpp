/*
 * Builds the camera handle and implements its interface lookup, shutdown, event forwarding and
 * frame accounting. Construction allocates the frame buffers first, and only then does the
 * handle's constructor chain the slots over them. The frame accounting decides from a bit history
 * whether a frame goes out under the rate limit, and derives losses from sequence numbers.
 * Notifications from the control layer leave through dispatch() as bare event codes, then through
 * stored callbacks that carry the values.
 */
#include "libperiluxprocam/BaseImpl.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "libperiluxprocam/Zelcam_Result.h"

namespace zel {

bool operator==(const InterfaceId& a, const InterfaceId& b) {
  // Compares raw bytes, so any padding in InterfaceId would take part in the result.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

CFrameRate::CFrameRate() : ring(std::make_unique<FrameRateSample[]>(kSamples)) {
  ring_begin = ring_head = ring_tail = ring.get();
  ring_end = ring.get() + kSamples;
}

namespace {
// The low `n` bits (none for n <= 0).
uint64_t low_bits(int n) {
  if (n <= 0) return 0;
  // Shifting a 64-bit value by 64 is undefined, hence the separate full mask.
  return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}
}  // namespace

bool CFrameRate::admit(uint64_t now_ms) {
  if (rate_flag || rate_limit <= 0 || frame_interval <= 0) return true;
  const uint64_t tick = now_ms / 10;
  const uint64_t d = tick - last_tick;
  // The tick moves on even when the frame is then refused, so the history must be shifted by d in
  // this same call.
  last_tick = tick;
  // Catches the first frame, a long pause and a clock that stepped back (d wraps to a huge value).
  // It also keeps the shift below under 64.
  if (d >= 64) {
    delivery_history = 1;
    return true;
  }
  delivery_history <<= d;
  const int k = frame_interval;
  const bool recent = (delivery_history & low_bits(k)) != 0;
  const bool too_recent = (delivery_history & low_bits(k - 1)) != 0;
  // A limit of 10 gives 17 bits, 0 to 16. A limit of 63 gives 0 bits, so `lone` is false and no
  // early frame passes.
  const int window = 200 / rate_limit - 4 + 1;  // bits 0 .. 200 / N - 4
  const bool lone = std::popcount(delivery_history & low_bits(window)) == 1;
  // A frame may come one tick early if the last delivery is the only one in the window. With limit
  // 10 (k = 10), a delivery 10 ticks ago passes, one 9 ticks ago passes unless another lies 10 to
  // 16 ticks back, and one 8 ticks ago is refused.
  if (recent && (too_recent || !lone)) return false;
  delivery_history |= 1;
  return true;
}

void CFrameRate::count_sequence(uint32_t flags, uint32_t sequence, bool first) {
  if (!(flags & 1)) return;
  // A gap of g means g - 1 frames never arrived.
  const uint32_t gap = sequence - static_cast<uint32_t>(last_sequence());
  // Unsigned subtraction survives the wrap: from 0xFFFFFFFF to 2 the gap is 3, so 2 frames are
  // lost. A gap of 0x80000000 or more counts as a step backwards and adds nothing.
  if (!first && gap > 1 && gap < 0x80000000u) lost_frames() += static_cast<int32_t>(gap - 1);
  last_sequence() = static_cast<int32_t>(sequence);
}

Frame_Queue::Frame_Queue() { blocks[0] = std::make_unique<uint8_t[]>(512); }

CameraBufferImpl::CameraBufferImpl(uint32_t buffer_bytes) : frame_buffer_bytes(buffer_bytes) {
  for (auto& buffer : frame_buffers) buffer.allocate(buffer_bytes);
}

void CameraBufferImpl::ResetSlots() {
  for (size_t i = 0; i < slots.size(); ++i) {
    slots[i].buffer = frame_buffers[i].get();
    slots[i].state = 0;
    slots[i].next = i + 1 < slots.size() ? &slots[i + 1] : nullptr;
  }
}

// The model, resolution table and name are kept as pointers, so they must outlive the handle.
BaseImpl::BaseImpl(uint32_t buffer_bytes, const ModelInfo* model, const char* settings_root_text,
                   uint8_t temp_tint, uint8_t auto_exposure, const char* name,
                   const ResolutionSource* resolutions)
    : CameraBufferImpl(buffer_bytes),
      temp_tint_option(temp_tint),
      auto_exposure_option(auto_exposure),
      model_(model),
      resolutions_(resolutions),
      product_name_(name ? name : "") {
  if (settings_root_text && settings_root_text[0]) {
    settings_root_flag = 1;
    // A path too long for the array is cut and still terminated.
    std::snprintf(settings_root, sizeof settings_root, "%s\\%s", settings_root_text, product_name_);
  }
  ResetSlots();
  if (!model_ || !(model_->flag & (kFlagTriggerSoftware | kFlagTriggerExternal)))
    trigger_wait.emplace();
  grab_enable = 0;
}

BaseImpl::~BaseImpl() = default;

HRESULT BaseImpl::QueryInterface(const InterfaceId* iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!iid) return E_NOINTERFACE;
  // In this order; the first match answers.
  const struct {
    const InterfaceId& id;
    // The casts run before the type is lost to void*, because each base may sit at its own offset
    // in the object.
    void* at;
  } table[] = {
      {IID_IZelcamStillImage, static_cast<IZelcamStillImage*>(this)},
      {IID_IZelcam, static_cast<IZelcam*>(this)},
      {IID_IZelcamSerialNumber, static_cast<IZelcamSerialNumber*>(this)},
      {IID_IZelcamInternal, static_cast<IZelcamInternal*>(this)},
      {IID_IZelcamProcessFlag, static_cast<IZelcamProcessFlag*>(this)},
      {IID_IZelcamInternalInternal, static_cast<IZelcamInternalInternal*>(this)},
      {IID_IZelcamPreset, static_cast<IZelcamPreset*>(this)},
      {IID_IZelcamVersion, static_cast<IZelcamVersion*>(this)},
      {IID_IZelcamST4, static_cast<IZelcamST4*>(this)},
      {IID_IUnknown, static_cast<IZelcam*>(this)},
  };
  for (const auto& entry : table) {
    if (*iid == entry.id) {
      *object = entry.at;
      // No reference is taken: AddRef and Release just return 2, so the returned pointer is valid
      // only until close().
      return S_OK;
    }
  }
  return E_NOINTERFACE;
}

void BaseImpl::close() {
  // Must come before the deletion: destroying a std::thread that is still joinable terminates the
  // process.
  stop();
  // The handle ends here: the caller gave up its last use of it.
  std::unique_ptr<IZelcam> self(static_cast<IZelcam*>(this));
}

// The callback interface: each method raises its event, then calls the handle's stored
// callback when it is set.
void BaseImpl::OnExposureChanged() {
  dispatch(1);
  if (expo_callback) expo_callback(expo_context);
}

void BaseImpl::OnAwbTempTint(int temp, int tint) {
  dispatch(2);
  // The callback stays set after the call, so later results reach it too.
  if (awb_once_callback) awb_once_callback(temp, tint, awb_once_context);
}

void BaseImpl::OnAwbGains(const int* gains) {
  dispatch(6);
  if (awb_init_callback) awb_init_callback(gains, awb_init_context);
}

void BaseImpl::OnChromeChanged() {
  dispatch(3);
  if (chrome_callback) chrome_callback(chrome_context);
}

void BaseImpl::OnAbbDone(const unsigned short* levels) {
  dispatch(8);
  if (abb_once_callback) abb_once_callback(levels, abb_once_context);
}

// No callback is stored for this change or the next one; the event is their only notice.
void BaseImpl::OnFfcChanged() { dispatch(9); }

void BaseImpl::OnDfcChanged() { dispatch(10); }

}  // namespace zel
