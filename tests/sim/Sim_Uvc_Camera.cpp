/*
 * Stands in for libuvc in tests: calls made through the Orvix::Uvc_Library interface act on
 * simulated cameras held by a Sim_Uvc_Camera. Sim_Uvc_Library takes the bus mutex, turns each
 * opaque libuvc pointer back into a simulated object by looking its address up on the bus, and
 * answers from the fields a test set on the device. A frame needs init, a device from a list or
 * find_device, open, get_stream_ctrl_format_size, stream_open_ctrl and stream_start, in that
 * order; the negotiated mode travels between these calls on the device. Wrong pointers and
 * unbalanced releases are noted as misuse rather than crashing the test.
 */
#include "sim/Sim_Uvc_Camera.h"

#include <algorithm>
#include <cstring>

namespace Sim {

// Kept on the heap and never moved, because fields.product points at the characters of product.
struct Sim_Uvc_Camera::Descriptor {
  uvc_device_descriptor_t fields{};
  std::string product;
};

// The descriptors are linked to each other by raw pointers into these two vectors, so neither may
// be resized once build_descriptors has run. frames[f] holds the sizes of formats[f].
struct Sim_Uvc_Camera::Handle {
  Sim_Uvc_Device* device = nullptr;
  bool open = true;
  std::vector<uvc_format_desc_t> formats;
  std::vector<std::vector<uvc_frame_desc_t>> frames;
};

// Its buffer and frame are reused by every stream_get_frame on the stream, so a caller must copy a
// frame it wants to keep before asking for the next.
struct Sim_Uvc_Camera::Stream {
  Handle* handle = nullptr;
  bool open = true;
  bool running = false;
  int width = 0, height = 0;
  uvc_frame_format format = UVC_FRAME_FORMAT_UNKNOWN;
  std::vector<uint8_t> buffer;
  uvc_frame_t frame{};
};

namespace {

// Casts in both directions between simulated objects and libuvc's opaque types. It checks nothing;
// the device_of, handle_of and stream_of lookups do that by comparing addresses.
template <typename T>
T* as_sim(void* p) {
  return reinterpret_cast<T*>(p);
}

// The code must match in full, trailing blank included: "Y16 " is GRAY16, while "Y16" is UNKNOWN.
uvc_frame_format frame_format_of(const std::string& fourcc) {
  if (fourcc == "YUY2" || fourcc == "YUYV") return UVC_FRAME_FORMAT_YUYV;
  if (fourcc == "Y800") return UVC_FRAME_FORMAT_GRAY8;
  if (fourcc == "Y16 ") return UVC_FRAME_FORMAT_GRAY16;
  if (fourcc == "BY8 ") return UVC_FRAME_FORMAT_BY8;
  if (fourcc == "MJPG") return UVC_FRAME_FORMAT_MJPEG;
  return UVC_FRAME_FORMAT_UNKNOWN;
}

// Sizes both the negotiated maximum and the generated frames: a 640x480 YUYV frame takes 640 * 480
// * 2 = 614400 bytes.
size_t bytes_per_pixel(uvc_frame_format format) {
  switch (format) {
    case UVC_FRAME_FORMAT_YUYV:
    case UVC_FRAME_FORMAT_GRAY16:
      return 2;
    case UVC_FRAME_FORMAT_MJPEG:
      return 3;  // an upper bound; compressed frames are as long as their payload
    default:
      return 1;
  }
}

// Makes the control present and starts it at its default. The info, refuse_set and writes fields
// are left as they were.
void set_range(Sim_Uvc_Control_State& c, int64_t minimum, int64_t maximum, int64_t def) {
  c.present = true;
  c.minimum = minimum;
  c.maximum = maximum;
  c.default_value = def;
  c.current = def;
}

}  // namespace

// The front end that code under test talks to. Public calls lock the bus themselves;
// check_context, release and the bus lookups expect the lock to be held already, while get and set
// take it on their own and so must be called without it.
class Sim_Uvc_Library final : public Orvix::Uvc_Library {
 public:
  explicit Sim_Uvc_Library(Sim_Uvc_Camera& bus) : bus_(bus) {}

  uvc_error_t init(uvc_context_t** context) override {
    std::scoped_lock lock(bus_.mutex_);
    if (bus_.init_error != UVC_SUCCESS) return bus_.init_error;
    // Every context is the address of the same tag, so contexts are counted, not told apart: after
    // two inits, two exits bring the count back to 0 and a third is noted as misuse.
    ++bus_.contexts_open_;
    *context = as_sim<uvc_context_t>(&bus_.context_tag_);
    return UVC_SUCCESS;
  }
  void exit(uvc_context_t* context) override {
    std::scoped_lock lock(bus_.mutex_);
    if (context != as_sim<uvc_context_t>(&bus_.context_tag_) || bus_.contexts_open_ == 0) {
      bus_.note("exit of a context that is not open");
      return;
    }
    --bus_.contexts_open_;
  }
  uvc_error_t get_device_list(uvc_context_t* context, uvc_device_t*** list) override {
    std::scoped_lock lock(bus_.mutex_);
    if (!check_context(context)) return UVC_ERROR_INVALID_PARAM;
    if (bus_.device_list_error != UVC_SUCCESS) return bus_.device_list_error;
    // The caller gets this vector's own buffer, so its address is taken only after the last
    // push_back, as growth could move it. free_device_list finds the list again by that address.
    auto& entries = bus_.lists_.emplace_back();
    for (auto& d : bus_.devices_) {
      if (d.unplugged) continue;
      // Each entry carries one reference, given back by free_device_list with unref_devices set,
      // or by unref_device.
      ++d.references;
      entries.push_back(as_sim<uvc_device_t>(&d));
    }
    // The null ends the list for the caller, and gives a list without cameras a real buffer whose
    // address can be matched when it is freed.
    entries.push_back(nullptr);
    ++bus_.lists_out_;
    *list = entries.data();
    return UVC_SUCCESS;
  }
  void free_device_list(uvc_device_t** list, bool unref_devices) override {
    std::scoped_lock lock(bus_.mutex_);
    auto it = std::find_if(bus_.lists_.begin(), bus_.lists_.end(),
                           [&](const auto& l) { return l.data() == list; });
    if (it == bus_.lists_.end()) {
      bus_.note("free of an unknown device list");
      return;
    }
    // Without unref_devices the references pass to the caller, who must give each back with
    // unref_device.
    if (unref_devices) {
      for (uvc_device_t* d : *it) {
        // The test for null skips the terminator.
        if (d) release(as_sim<Sim_Uvc_Device>(d));
      }
    }
    bus_.lists_.erase(it);
    --bus_.lists_out_;
  }
  void unref_device(uvc_device_t* device) override {
    std::scoped_lock lock(bus_.mutex_);
    if (Sim_Uvc_Device* d = bus_.device_of(device)) release(d);
  }
  uvc_error_t get_device_descriptor(uvc_device_t* device,
                                    uvc_device_descriptor_t** descriptor) override {
    std::scoped_lock lock(bus_.mutex_);
    Sim_Uvc_Device* d = bus_.device_of(device);
    if (!d) return UVC_ERROR_INVALID_PARAM;
    // Both cases fail before anything is allocated, so the caller has no descriptor to free.
    if (d->descriptor_fails || d->unplugged) return UVC_ERROR_IO;
    auto entry = std::make_unique<Sim_Uvc_Camera::Descriptor>();
    entry->fields.idVendor = d->vendor_id;
    entry->fields.idProduct = d->product_id;
    entry->fields.bcdUVC = 0x0100;
    // Without a product name fields.product stays null, as fields starts out zeroed.
    if (d->product) {
      entry->product = *d->product;
      entry->fields.product = entry->product.c_str();
    }
    *descriptor = &entry->fields;
    // std::move is only a cast here, so the key is read while entry still owns the object,
    // whichever argument is evaluated first. Each call adds a descriptor of its own, which needs
    // its own free.
    bus_.descriptors_.emplace(&entry->fields, std::move(entry));
    return UVC_SUCCESS;
  }
  void free_device_descriptor(uvc_device_descriptor_t* descriptor) override {
    std::scoped_lock lock(bus_.mutex_);
    if (bus_.descriptors_.erase(descriptor) == 0) bus_.note("free of an unknown descriptor");
  }
  uvc_error_t find_device(uvc_context_t* context, uvc_device_t** device, int vendor_id,
                          int product_id, const char* serial) override {
    std::scoped_lock lock(bus_.mutex_);
    if (!check_context(context)) return UVC_ERROR_INVALID_PARAM;
    // The search still goes on, by vendor and product alone.
    if (serial) bus_.note("serial-number search is not simulated");
    for (auto& d : bus_.devices_) {
      if (d.unplugged || d.descriptor_fails) continue;
      // An id of 0 matches any camera; the first match in the order the cameras were added wins.
      if ((vendor_id == 0 || d.vendor_id == vendor_id) &&
          (product_id == 0 || d.product_id == product_id)) {
        // The reference belongs to the caller, who gives it back with unref_device.
        ++d.references;
        *device = as_sim<uvc_device_t>(&d);
        return UVC_SUCCESS;
      }
    }
    return UVC_ERROR_NO_DEVICE;
  }

  uvc_error_t open(uvc_device_t* device, uvc_device_handle_t** handle) override {
    std::scoped_lock lock(bus_.mutex_);
    Sim_Uvc_Device* d = bus_.device_of(device);
    if (!d) return UVC_ERROR_INVALID_PARAM;
    if (d->unplugged) return UVC_ERROR_NO_DEVICE;
    if (d->open_error != UVC_SUCCESS) return d->open_error;
    // A camera has one open handle at a time; close makes it available again.
    if (d->handles_open > 0) return UVC_ERROR_BUSY;
    auto h = std::make_unique<Sim_Uvc_Camera::Handle>();
    h->device = d;
    build_descriptors(*h);
    // The handle holds a reference of its own, so the caller may unref the device right after
    // opening it. close gives this one back.
    ++d->references;
    ++d->handles_open;
    *handle = as_sim<uvc_device_handle_t>(h.get());
    bus_.handles_.push_back(std::move(h));
    return UVC_SUCCESS;
  }
  void close(uvc_device_handle_t* handle) override {
    std::scoped_lock lock(bus_.mutex_);
    Sim_Uvc_Camera::Handle* h = bus_.handle_of(handle);
    if (!h) return;
    // Closing a device also closes its streams, as the library does.
    for (auto& s : bus_.streams_) {
      if (s->open && s->handle == h) {
        // Only running streams were counted by stream_start, so only those are taken off again.
        if (s->running) --h->device->streams_running;
        s->running = false;
        s->open = false;
      }
    }
    // The handle is marked, not erased, so that handle_of can tell a use after close from a
    // pointer it never handed out.
    h->open = false;
    --h->device->handles_open;
    release(h->device);
  }
  const uvc_format_desc_t* get_format_descs(uvc_device_handle_t* handle) override {
    std::scoped_lock lock(bus_.mutex_);
    Sim_Uvc_Camera::Handle* h = bus_.handle_of(handle);
    if (!h || h->formats.empty()) return nullptr;
    // Points into the handle's own vectors; the caller does not free it.
    return h->formats.data();
  }

  uvc_error_t get_stream_ctrl_format_size(uvc_device_handle_t* handle,
                                          uvc_stream_ctrl_t* control, uvc_frame_format format,
                                          int width, int height, int fps) override {
    std::scoped_lock lock(bus_.mutex_);
    Sim_Uvc_Camera::Handle* h = bus_.handle_of(handle);
    if (!h) return UVC_ERROR_INVALID_PARAM;
    Sim_Uvc_Device& d = *h->device;
    if (d.unplugged) return UVC_ERROR_NO_DEVICE;
    // Scripted failures: with stream_ctrl_failures at 2, two calls fail and the third negotiates.
    // If no particular error is set, they fail with UVC_ERROR_IO. Calls on an unplugged camera do
    // not use any up.
    if (d.stream_ctrl_failures > 0) {
      --d.stream_ctrl_failures;
      return d.stream_ctrl_error != UVC_SUCCESS ? d.stream_ctrl_error : UVC_ERROR_IO;
    }
    (void)fps;
    for (size_t f = 0; f < d.formats.size(); ++f) {
      if (frame_format_of(d.formats[f].fourcc) != format) continue;
      for (size_t s = 0; s < d.formats[f].sizes.size(); ++s) {
        const auto [w, hgt] = d.formats[f].sizes[s];
        if (w != width || hgt != height) continue;
        *control = uvc_stream_ctrl_t{};
        // Indices count from 1, as in build_descriptors: the first size of the second format gives
        // bFormatIndex 2 and bFrameIndex 1.
        control->bFormatIndex = static_cast<uint8_t>(f + 1);
        control->bFrameIndex = static_cast<uint8_t>(s + 1);
        // The interval is in units of 100 ns, so this is about 30 frames a second, whatever fps
        // was asked for.
        control->dwFrameInterval = 333333;
        control->dwMaxVideoFrameSize =
            static_cast<uint32_t>(static_cast<size_t>(w) * hgt * bytes_per_pixel(format));
        // stream_open_ctrl takes the mode from here, not from the control block. A call that finds
        // no match leaves the last negotiated mode in place.
        d.negotiated_format = format;
        d.negotiated_width = w;
        d.negotiated_height = hgt;
        return UVC_SUCCESS;
      }
    }
    return UVC_ERROR_INVALID_MODE;
  }
  uvc_error_t stream_open_ctrl(uvc_device_handle_t* handle, uvc_stream_handle_t** stream,
                               uvc_stream_ctrl_t* control) override {
    std::scoped_lock lock(bus_.mutex_);
    Sim_Uvc_Camera::Handle* h = bus_.handle_of(handle);
    if (!h || !control) return UVC_ERROR_INVALID_PARAM;
    if (h->device->unplugged) return UVC_ERROR_NO_DEVICE;
    for (auto& s : bus_.streams_) {
      if (s->open && s->handle == h) return UVC_ERROR_BUSY;  // one stream per interface
    }
    auto s = std::make_unique<Sim_Uvc_Camera::Stream>();
    s->handle = h;
    // The mode is copied, so a later negotiation on the device does not change a stream that is
    // already open.
    s->format = h->device->negotiated_format;
    s->width = h->device->negotiated_width;
    s->height = h->device->negotiated_height;
    *stream = as_sim<uvc_stream_handle_t>(s.get());
    bus_.streams_.push_back(std::move(s));
    return UVC_SUCCESS;
  }
  uvc_error_t stream_start(uvc_stream_handle_t* stream) override {
    std::scoped_lock lock(bus_.mutex_);
    Sim_Uvc_Camera::Stream* s = bus_.stream_of(stream);
    if (!s) return UVC_ERROR_INVALID_PARAM;
    Sim_Uvc_Device& d = *s->handle->device;
    if (d.unplugged) return UVC_ERROR_NO_DEVICE;
    if (s->running) return UVC_ERROR_BUSY;
    // The stream stays stopped after this error, so the start can be tried again.
    if (d.stream_start_error != UVC_SUCCESS) return d.stream_start_error;
    s->running = true;
    ++d.streams_running;
    return UVC_SUCCESS;
  }
  uvc_error_t stream_stop(uvc_stream_handle_t* stream) override {
    std::scoped_lock lock(bus_.mutex_);
    Sim_Uvc_Camera::Stream* s = bus_.stream_of(stream);
    if (!s) return UVC_ERROR_INVALID_PARAM;
    if (!s->running) return UVC_ERROR_INVALID_PARAM;
    Sim_Uvc_Device& d = *s->handle->device;
    // After this error the stream still runs and is still counted; close then takes it off. An
    // unplugged camera can be stopped like any other.
    if (d.stream_stop_error != UVC_SUCCESS) return d.stream_stop_error;
    s->running = false;
    --d.streams_running;
    return UVC_SUCCESS;
  }
  uvc_error_t stream_get_frame(uvc_stream_handle_t* stream, uvc_frame_t** frame,
                               int32_t timeout_us) override {
    std::scoped_lock lock(bus_.mutex_);
    *frame = nullptr;
    Sim_Uvc_Camera::Stream* s = bus_.stream_of(stream);
    if (!s || !s->running) return UVC_ERROR_INVALID_PARAM;
    Sim_Uvc_Device& d = *s->handle->device;
    // Recorded before any outcome is chosen, so a test sees the time-out even when no frame comes.
    d.last_timeout_us = timeout_us;
    // An unplugged camera sends nothing more: the wait runs out.
    if (d.unplugged || d.frame_mode == Frame_Mode::time_out) {
      // No time is really spent waiting. A time-out of -1 asks for a poll, which succeeds with a
      // null frame when there is none.
      return timeout_us == -1 ? UVC_SUCCESS : UVC_ERROR_TIMEOUT;
    }
    if (d.frame_mode == Frame_Mode::no_frame) return UVC_SUCCESS;

    // Only delivered frames take a number; time-outs and empty answers leave no gap in the
    // sequence.
    const uint32_t sequence = ++d.frames_delivered;
    if (!d.payload.empty()) {
      s->buffer.assign(d.payload.begin(), d.payload.end());
    } else {
      // frame_bytes overrides the natural length, to produce short or oversized frames; otherwise
      // a 320x240 YUYV frame gets 320 * 240 * 2 = 153600 bytes.
      const size_t bytes = d.frame_bytes.value_or(static_cast<size_t>(s->width) * s->height *
                                                  bytes_per_pixel(s->format));
      s->buffer.resize(bytes);
      // The pattern depends on the sequence number and the offset alone, so a test can recompute
      // the bytes it expects.
      for (size_t i = 0; i < bytes; ++i) s->buffer[i] = Sim_Uvc_Camera::pattern_byte(sequence, i);
    }
    // Cuts a payload short or pads it with zeros: 100 payload bytes with frame_bytes 60 give 60
    // bytes, with frame_bytes 120 they give the 100 and 20 zeros.
    if (d.frame_bytes && !d.payload.empty()) s->buffer.resize(*d.frame_bytes);
    s->frame = uvc_frame_t{};
    s->frame.data = s->buffer.data();
    s->frame.data_bytes = s->buffer.size();
    s->frame.width = static_cast<uint32_t>(s->width);
    s->frame.height = static_cast<uint32_t>(s->height);
    s->frame.frame_format = s->format;
    // Follows from the mode alone, so a frame shortened by frame_bytes still reports its full row
    // length, 1280 for YUYV at 640 wide.
    s->frame.step = static_cast<size_t>(s->width) * bytes_per_pixel(s->format);
    s->frame.sequence = sequence;
    s->frame.source = as_sim<uvc_device_handle_t>(s->handle);
    s->frame.library_owns_data = 1;
    *frame = &s->frame;
    return UVC_SUCCESS;
  }

  // Goes to the real libuvc function, so messages read as they would with a camera.
  const char* strerror(uvc_error_t error) override { return uvc_strerror(error); }

  // The control accessors from here on name a control and leave the rest to get and set; the
  // pointer's type decides the width the value is narrowed to.
  uvc_error_t get_gain(uvc_device_handle_t* h, uint16_t* v, uvc_req_code r) override {
    return get(h, Uvc_Control::gain, v, r);
  }
  uvc_error_t set_gain(uvc_device_handle_t* h, uint16_t v) override {
    return set(h, Uvc_Control::gain, v);
  }
  uvc_error_t get_gamma(uvc_device_handle_t* h, uint16_t* v, uvc_req_code r) override {
    return get(h, Uvc_Control::gamma, v, r);
  }
  uvc_error_t set_gamma(uvc_device_handle_t* h, uint16_t v) override {
    return set(h, Uvc_Control::gamma, v);
  }
  uvc_error_t get_brightness(uvc_device_handle_t* h, int16_t* v, uvc_req_code r) override {
    return get(h, Uvc_Control::brightness, v, r);
  }
  uvc_error_t set_brightness(uvc_device_handle_t* h, int16_t v) override {
    return set(h, Uvc_Control::brightness, v);
  }
  uvc_error_t get_contrast(uvc_device_handle_t* h, uint16_t* v, uvc_req_code r) override {
    return get(h, Uvc_Control::contrast, v, r);
  }
  uvc_error_t set_contrast(uvc_device_handle_t* h, uint16_t v) override {
    return set(h, Uvc_Control::contrast, v);
  }
  uvc_error_t get_sharpness(uvc_device_handle_t* h, uint16_t* v, uvc_req_code r) override {
    return get(h, Uvc_Control::sharpness, v, r);
  }
  uvc_error_t set_sharpness(uvc_device_handle_t* h, uint16_t v) override {
    return set(h, Uvc_Control::sharpness, v);
  }
  uvc_error_t get_hue(uvc_device_handle_t* h, int16_t* v, uvc_req_code r) override {
    return get(h, Uvc_Control::hue, v, r);
  }
  uvc_error_t set_hue(uvc_device_handle_t* h, int16_t v) override {
    return set(h, Uvc_Control::hue, v);
  }
  uvc_error_t get_saturation(uvc_device_handle_t* h, uint16_t* v, uvc_req_code r) override {
    return get(h, Uvc_Control::saturation, v, r);
  }
  uvc_error_t set_saturation(uvc_device_handle_t* h, uint16_t v) override {
    return set(h, Uvc_Control::saturation, v);
  }
  uvc_error_t get_white_balance_temperature(uvc_device_handle_t* h, uint16_t* v,
                                            uvc_req_code r) override {
    return get(h, Uvc_Control::wb_temperature, v, r);
  }
  uvc_error_t set_white_balance_temperature(uvc_device_handle_t* h, uint16_t v) override {
    return set(h, Uvc_Control::wb_temperature, v);
  }
  uvc_error_t get_white_balance_temperature_auto(uvc_device_handle_t* h, uint8_t* v,
                                                 uvc_req_code r) override {
    return get(h, Uvc_Control::wb_temperature_auto, v, r);
  }
  uvc_error_t set_white_balance_temperature_auto(uvc_device_handle_t* h, uint8_t v) override {
    return set(h, Uvc_Control::wb_temperature_auto, v);
  }
  uvc_error_t get_white_balance_component(uvc_device_handle_t* h, uint16_t* blue,
                                          uint16_t* red, uvc_req_code r) override {
    // Read into locals first, so that blue and red are written only when both reads succeeded.
    uint16_t b = 0, rd = 0;
    uvc_error_t e = get(h, Uvc_Control::wb_blue, &b, r);
    if (e == UVC_SUCCESS) e = get(h, Uvc_Control::wb_red, &rd, r);
    if (e == UVC_SUCCESS) {
      *blue = b;
      *red = rd;
    }
    return e;
  }
  uvc_error_t set_white_balance_component(uvc_device_handle_t* h, uint16_t blue,
                                          uint16_t red) override {
    uvc_error_t e = set(h, Uvc_Control::wb_blue, blue);
    // The two halves are separate writes: if red is refused, blue has already changed.
    if (e == UVC_SUCCESS) e = set(h, Uvc_Control::wb_red, red);
    return e;
  }
  uvc_error_t get_white_balance_component_auto(uvc_device_handle_t* h, uint8_t* v,
                                               uvc_req_code r) override {
    return get(h, Uvc_Control::wb_component_auto, v, r);
  }
  uvc_error_t set_white_balance_component_auto(uvc_device_handle_t* h, uint8_t v) override {
    return set(h, Uvc_Control::wb_component_auto, v);
  }
  uvc_error_t get_exposure_abs(uvc_device_handle_t* h, uint32_t* v, uvc_req_code r) override {
    return get(h, Uvc_Control::exposure_abs, v, r);
  }
  uvc_error_t set_exposure_abs(uvc_device_handle_t* h, uint32_t v) override {
    return set(h, Uvc_Control::exposure_abs, v);
  }
  uvc_error_t get_exposure_rel(uvc_device_handle_t* h, int8_t* v, uvc_req_code r) override {
    return get(h, Uvc_Control::exposure_rel, v, r);
  }
  uvc_error_t get_ae_mode(uvc_device_handle_t* h, uint8_t* v, uvc_req_code r) override {
    return get(h, Uvc_Control::ae_mode, v, r);
  }
  uvc_error_t set_ae_mode(uvc_device_handle_t* h, uint8_t v) override {
    {
      // The inner block lets the lock go before set takes it again.
      std::scoped_lock lock(bus_.mutex_);
      Sim_Uvc_Camera::Handle* hd = bus_.handle_of(h);
      // Every bit of v must be among the accepted modes: with a mask of 9, mode 8 passes (8 & 9 =
      // 8), while mode 2 stalls (2 & 9 = 0). A bad handle falls through and is answered by set.
      if (hd && (v & hd->device->accepted_ae_modes) != v) return UVC_ERROR_PIPE;
    }
    return set(h, Uvc_Control::ae_mode, v);
  }

 private:
  bool check_context(uvc_context_t* context) {
    if (context == as_sim<uvc_context_t>(&bus_.context_tag_) && bus_.contexts_open_ > 0) {
      return true;
    }
    bus_.note("call on a context that is not open");
    return false;
  }

  // Gives back one reference. The count never goes below zero; a release too many is noted
  // instead.
  void release(Sim_Uvc_Device* d) {
    if (d->references <= 0) {
      bus_.note("device released more often than referenced");
      return;
    }
    --d->references;
  }

  void build_descriptors(Sim_Uvc_Camera::Handle& h) {
    const auto& formats = h.device->formats;
    // Both outer vectors get their final length before any address is taken, since the parent,
    // prev, next and frame_descs pointers would dangle if they grew later.
    h.formats.assign(formats.size(), uvc_format_desc_t{});
    h.frames.assign(formats.size(), {});
    for (size_t f = 0; f < formats.size(); ++f) {
      uvc_format_desc_t& fd = h.formats[f];
      fd.bDescriptorSubtype = formats[f].subtype;
      fd.bFormatIndex = static_cast<uint8_t>(f + 1);
      // A format GUID: the four-character code, then the standard suffix.
      static constexpr uint8_t suffix[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                             0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
      std::memcpy(fd.guidFormat + 4, suffix, sizeof suffix);
      // Overwrites the first four bytes of the GUID; a code shorter than four characters leaves
      // zeros in the rest.
      std::memcpy(fd.guidFormat, formats[f].fourcc.data(),
                  std::min<size_t>(4, formats[f].fourcc.size()));
      auto& frames = h.frames[f];
      frames.assign(formats[f].sizes.size(), uvc_frame_desc_t{});
      for (size_t s = 0; s < frames.size(); ++s) {
        frames[s].parent = &fd;
        frames[s].bFrameIndex = static_cast<uint8_t>(s + 1);
        frames[s].wWidth = formats[f].sizes[s].first;
        frames[s].wHeight = formats[f].sizes[s].second;
        // The frame subtype follows the format's subtype, not its four-character code.
        frames[s].bDescriptorSubtype = formats[f].subtype == UVC_VS_FORMAT_MJPEG
                                           ? UVC_VS_FRAME_MJPEG
                                           : UVC_VS_FRAME_UNCOMPRESSED;
        // The chain ends in null on both sides, and the frames lie in the order of the device's
        // sizes.
        frames[s].prev = s > 0 ? &frames[s - 1] : nullptr;
        frames[s].next = s + 1 < frames.size() ? &frames[s + 1] : nullptr;
      }
      fd.bNumFrameDescriptors = static_cast<uint8_t>(frames.size());
      fd.frame_descs = frames.empty() ? nullptr : frames.data();
    }
    for (size_t f = 0; f < h.formats.size(); ++f) {
      h.formats[f].prev = f > 0 ? &h.formats[f - 1] : nullptr;
      h.formats[f].next = f + 1 < h.formats.size() ? &h.formats[f + 1] : nullptr;
    }
  }

  // Control transfers: an absent control stalls (pipe error), an unplugged camera is gone.
  template <typename T>
  uvc_error_t get(uvc_device_handle_t* handle, Uvc_Control which, T* value, uvc_req_code r) {
    std::scoped_lock lock(bus_.mutex_);
    Sim_Uvc_Camera::Handle* h = bus_.handle_of(handle);
    if (!h) return UVC_ERROR_INVALID_PARAM;
    if (h->device->unplugged) return UVC_ERROR_NO_DEVICE;
    const Sim_Uvc_Control_State& c = h->device->control(which);
    if (!c.present) return UVC_ERROR_PIPE;
    // 64 bits hold the signed and unsigned controls alike; the cast to T at the end narrows the
    // value, so a brightness of -64 arrives as -64 in an int16_t.
    int64_t v = 0;
    switch (r) {
      case UVC_GET_CUR: v = c.current; break;
      case UVC_GET_MIN: v = c.minimum; break;
      case UVC_GET_MAX: v = c.maximum; break;
      case UVC_GET_DEF: v = c.default_value; break;
      // Every control moves in steps of 1.
      case UVC_GET_RES: v = 1; break;
      case UVC_GET_INFO: v = c.info; break;
      default: return UVC_ERROR_INVALID_PARAM;
    }
    *value = static_cast<T>(v);
    return UVC_SUCCESS;
  }
  // Stores the value as given, without comparing it to minimum and maximum: a gain of 300 reads
  // back as 300 though the default camera's range ends at 255. Only accepted writes are counted,
  // and a control with refuse_set can still be read.
  uvc_error_t set(uvc_device_handle_t* handle, Uvc_Control which, int64_t value) {
    std::scoped_lock lock(bus_.mutex_);
    Sim_Uvc_Camera::Handle* h = bus_.handle_of(handle);
    if (!h) return UVC_ERROR_INVALID_PARAM;
    if (h->device->unplugged) return UVC_ERROR_NO_DEVICE;
    Sim_Uvc_Control_State& c = h->device->control(which);
    if (!c.present || c.refuse_set) return UVC_ERROR_PIPE;
    c.current = value;
    ++c.writes;
    return UVC_SUCCESS;
  }

  // The bus is borrowed and must outlive this object.
  Sim_Uvc_Camera& bus_;
};

// Constructor and destructor are defined here because the owning pointers to Descriptor, Handle
// and Stream need those types to be complete.
Sim_Uvc_Camera::Sim_Uvc_Camera() = default;
Sim_Uvc_Camera::~Sim_Uvc_Camera() = default;

// Adds a camera with two formats and a usual set of controls; those not named here keep their
// initial state. The ranges are filled in after the other overload has let the lock go, so add
// cameras before other threads use the bus.
Sim_Uvc_Device& Sim_Uvc_Camera::add_device() {
  Sim_Uvc_Device& d = add_device({{"YUY2", UVC_VS_FORMAT_UNCOMPRESSED, {{640, 480}, {320, 240}}},
                                  {"MJPG", UVC_VS_FORMAT_MJPEG, {{640, 480}, {320, 240}}}});
  set_range(d.control(Uvc_Control::gain), 0, 255, 32);
  set_range(d.control(Uvc_Control::gamma), 72, 500, 100);
  set_range(d.control(Uvc_Control::brightness), -64, 64, 0);
  set_range(d.control(Uvc_Control::contrast), 0, 95, 32);
  set_range(d.control(Uvc_Control::sharpness), 0, 7, 2);
  set_range(d.control(Uvc_Control::hue), -2000, 2000, 0);
  set_range(d.control(Uvc_Control::saturation), 0, 100, 55);
  set_range(d.control(Uvc_Control::wb_temperature), 2800, 6500, 4600);
  set_range(d.control(Uvc_Control::wb_temperature_auto), 0, 1, 1);
  // Absolute exposure is in units of 100 µs, so the default of 156 means 15.6 ms.
  set_range(d.control(Uvc_Control::exposure_abs), 1, 5000, 156);
  // Exposure modes are single bits, so 1 and 8 are the lowest and highest bit rather than the ends
  // of a continuous range.
  set_range(d.control(Uvc_Control::ae_mode), 1, 8, 8);
  return d;
}

// The address of the new element later serves as its uvc_device_t pointer, so devices_ must be a
// container that leaves its elements in place as it grows.
Sim_Uvc_Device& Sim_Uvc_Camera::add_device(std::vector<Sim_Uvc_Format> formats) {
  std::scoped_lock lock(mutex_);
  Sim_Uvc_Device& d = devices_.emplace_back();
  d.formats = std::move(formats);
  return d;
}

void Sim_Uvc_Camera::unplug(size_t index) {
  std::scoped_lock lock(mutex_);
  // The camera stays in devices_, so references and handles to it can still be given back. An
  // index out of range throws std::out_of_range.
  devices_.at(index).unplugged = true;
}

// Every library made here shares this bus and all its state, so contexts, references and misuse
// add up across them.
std::unique_ptr<Orvix::Uvc_Library> Sim_Uvc_Camera::library() {
  return std::make_unique<Sim_Uvc_Library>(*this);
}

// Zero once every list entry, handle and found device was given back. It takes no lock, so call it
// while no other thread uses the bus.
int Sim_Uvc_Camera::total_references() const {
  int total = 0;
  for (const auto& d : devices_) total += d.references;
  return total;
}

// Compares addresses only and never reads through the caller's pointer, so even a stale one just
// yields null and a note. The lock must be held.
Sim_Uvc_Device* Sim_Uvc_Camera::device_of(uvc_device_t* device) {
  for (auto& d : devices_) {
    if (as_sim<uvc_device_t>(&d) == device) {
      // Noted, but the device is still returned, unlike a closed handle or stream, so the call
      // goes on as usual.
      if (d.references <= 0) note("use of a device without a reference");
      return &d;
    }
  }
  note("unknown device");
  return nullptr;
}

// Gives null for closed and unknown handles alike; the note tells the two apart. Callers turn null
// into UVC_ERROR_INVALID_PARAM or, where they return no error code, do nothing.
Sim_Uvc_Camera::Handle* Sim_Uvc_Camera::handle_of(uvc_device_handle_t* handle) {
  for (auto& h : handles_) {
    if (as_sim<uvc_device_handle_t>(h.get()) == handle) {
      if (!h->open) {
        note("use of a closed device handle");
        return nullptr;
      }
      return h.get();
    }
  }
  note("unknown device handle");
  return nullptr;
}

// Works as handle_of does. Closing the device handle closes its streams too, so a stream used
// after that is reported as closed.
Sim_Uvc_Camera::Stream* Sim_Uvc_Camera::stream_of(uvc_stream_handle_t* stream) {
  for (auto& s : streams_) {
    if (as_sim<uvc_stream_handle_t>(s.get()) == stream) {
      if (!s->open) {
        note("use of a closed stream");
        return nullptr;
      }
      return s.get();
    }
  }
  note("unknown stream");
  return nullptr;
}

// Takes no lock itself, as its callers in this file already hold it.
void Sim_Uvc_Camera::note(std::string what) { misuse_.push_back(std::move(what)); }

}  // namespace Sim
