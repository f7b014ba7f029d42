/*
 * Passes each Uvc_Library call straight to the libuvc function behind it, returning error codes as
 * they come and neither logging nor throwing. The object holds no state: context, device, handle
 * and stream pointers belong to the caller, who passes them back in. Calls follow libuvc's order:
 * init, find or list a device, open it, negotiate a stream control block, open and start the
 * stream, poll frames, then stop, close and exit.
 */
#include "camera/uvc/Uvc_Library.h"

namespace Orvix {
namespace {

class System_Uvc_Library final : public Uvc_Library {
 public:
  // The null second argument makes libuvc create its own USB context, which uvc_exit then also
  // tears down.
  uvc_error_t init(uvc_context_t** context) override { return uvc_init(context, nullptr); }
  void exit(uvc_context_t* context) override { uvc_exit(context); }
  uvc_error_t get_device_list(uvc_context_t* context, uvc_device_t*** list) override {
    return uvc_get_device_list(context, list);
  }
  // The array is freed either way; the flag decides whether each listed device also loses a
  // reference. Pass false only when the devices are still needed, and then release each one
  // through unref_device.
  void free_device_list(uvc_device_t** list, bool unref_devices) override {
    uvc_free_device_list(list, unref_devices ? 1 : 0);
  }
  void unref_device(uvc_device_t* device) override { uvc_unref_device(device); }
  uvc_error_t get_device_descriptor(uvc_device_t* device,
                                    uvc_device_descriptor_t** descriptor) override {
    return uvc_get_device_descriptor(device, descriptor);
  }
  void free_device_descriptor(uvc_device_descriptor_t* descriptor) override {
    uvc_free_device_descriptor(descriptor);
  }
  // A vendor or product id of 0 and a null serial act as wildcards. A device found this way
  // carries a reference that the caller must drop with unref_device.
  uvc_error_t find_device(uvc_context_t* context, uvc_device_t** device, int vendor_id,
                          int product_id, const char* serial) override {
    return uvc_find_device(context, device, vendor_id, product_id, serial);
  }

  // libuvc takes its own reference on the device here, so the caller may drop its reference once
  // the open succeeds.
  uvc_error_t open(uvc_device_t* device, uvc_device_handle_t** handle) override {
    return uvc_open(device, handle);
  }
  void close(uvc_device_handle_t* handle) override { uvc_close(handle); }
  // The result is a linked list owned by the handle; don't free it or use it after close.
  const uvc_format_desc_t* get_format_descs(uvc_device_handle_t* handle) override {
    return uvc_get_format_descs(handle);
  }

  // Fills the control block with the negotiated settings without starting any transfer; the same
  // block then goes to stream_open_ctrl.
  uvc_error_t get_stream_ctrl_format_size(uvc_device_handle_t* handle,
                                          uvc_stream_ctrl_t* control, uvc_frame_format format,
                                          int width, int height, int fps) override {
    return uvc_get_stream_ctrl_format_size(handle, control, format, width, height, fps);
  }
  uvc_error_t stream_open_ctrl(uvc_device_handle_t* handle, uvc_stream_handle_t** stream,
                               uvc_stream_ctrl_t* control) override {
    return uvc_stream_open_ctrl(handle, stream, control);
  }
  // Without a callback libuvc keeps the frames for polling, which stream_get_frame needs: it
  // reports an error on a stream started with a callback. The last two arguments are the unused
  // callback data and the flags.
  uvc_error_t stream_start(uvc_stream_handle_t* stream) override {
    return uvc_stream_start(stream, nullptr, nullptr, 0);
  }
  // Stopping leaves the stream handle allocated; closing the device handle releases it.
  uvc_error_t stream_stop(uvc_stream_handle_t* stream) override {
    return uvc_stream_stop(stream);
  }
  // The frame stays the property of the stream and the next poll may overwrite it, so copy the
  // pixels out before polling again and don't free it.
  uvc_error_t stream_get_frame(uvc_stream_handle_t* stream, uvc_frame_t** frame,
                               int32_t timeout_us) override {
    return uvc_stream_get_frame(stream, frame, timeout_us);
  }

  const char* strerror(uvc_error_t error) override { return uvc_strerror(error); }

  // In this and the other getters the request code selects what is read, such as the current,
  // minimum, maximum or default value, so one function serves both range queries and polling.
  uvc_error_t get_gain(uvc_device_handle_t* h, uint16_t* v, uvc_req_code r) override {
    return uvc_get_gain(h, v, r);
  }
  uvc_error_t set_gain(uvc_device_handle_t* h, uint16_t v) override { return uvc_set_gain(h, v); }
  uvc_error_t get_gamma(uvc_device_handle_t* h, uint16_t* v, uvc_req_code r) override {
    return uvc_get_gamma(h, v, r);
  }
  uvc_error_t set_gamma(uvc_device_handle_t* h, uint16_t v) override {
    return uvc_set_gamma(h, v);
  }
  // Brightness and hue are signed 16-bit values, unlike the unsigned gain, gamma, contrast,
  // sharpness and saturation; keep the sign when converting.
  uvc_error_t get_brightness(uvc_device_handle_t* h, int16_t* v, uvc_req_code r) override {
    return uvc_get_brightness(h, v, r);
  }
  uvc_error_t set_brightness(uvc_device_handle_t* h, int16_t v) override {
    return uvc_set_brightness(h, v);
  }
  uvc_error_t get_contrast(uvc_device_handle_t* h, uint16_t* v, uvc_req_code r) override {
    return uvc_get_contrast(h, v, r);
  }
  uvc_error_t set_contrast(uvc_device_handle_t* h, uint16_t v) override {
    return uvc_set_contrast(h, v);
  }
  uvc_error_t get_sharpness(uvc_device_handle_t* h, uint16_t* v, uvc_req_code r) override {
    return uvc_get_sharpness(h, v, r);
  }
  uvc_error_t set_sharpness(uvc_device_handle_t* h, uint16_t v) override {
    return uvc_set_sharpness(h, v);
  }
  uvc_error_t get_hue(uvc_device_handle_t* h, int16_t* v, uvc_req_code r) override {
    return uvc_get_hue(h, v, r);
  }
  uvc_error_t set_hue(uvc_device_handle_t* h, int16_t v) override { return uvc_set_hue(h, v); }
  uvc_error_t get_saturation(uvc_device_handle_t* h, uint16_t* v, uvc_req_code r) override {
    return uvc_get_saturation(h, v, r);
  }
  uvc_error_t set_saturation(uvc_device_handle_t* h, uint16_t v) override {
    return uvc_set_saturation(h, v);
  }
  uvc_error_t get_white_balance_temperature(uvc_device_handle_t* h, uint16_t* v,
                                            uvc_req_code r) override {
    return uvc_get_white_balance_temperature(h, v, r);
  }
  uvc_error_t set_white_balance_temperature(uvc_device_handle_t* h, uint16_t v) override {
    return uvc_set_white_balance_temperature(h, v);
  }
  uvc_error_t get_white_balance_temperature_auto(uvc_device_handle_t* h, uint8_t* v,
                                                 uvc_req_code r) override {
    return uvc_get_white_balance_temperature_auto(h, v, r);
  }
  uvc_error_t set_white_balance_temperature_auto(uvc_device_handle_t* h, uint8_t v) override {
    return uvc_set_white_balance_temperature_auto(h, v);
  }
  uvc_error_t get_white_balance_component(uvc_device_handle_t* h, uint16_t* blue,
                                          uint16_t* red, uvc_req_code r) override {
    return uvc_get_white_balance_component(h, blue, red, r);
  }
  // Both values travel in one control, so changing only red means passing the present blue as
  // well. The two share a type, so the compiler won't catch a swapped pair.
  uvc_error_t set_white_balance_component(uvc_device_handle_t* h, uint16_t blue,
                                          uint16_t red) override {
    return uvc_set_white_balance_component(h, blue, red);
  }
  uvc_error_t get_white_balance_component_auto(uvc_device_handle_t* h, uint8_t* v,
                                               uvc_req_code r) override {
    return uvc_get_white_balance_component_auto(h, v, r);
  }
  uvc_error_t set_white_balance_component_auto(uvc_device_handle_t* h, uint8_t v) override {
    return uvc_set_white_balance_component_auto(h, v);
  }
  uvc_error_t get_exposure_abs(uvc_device_handle_t* h, uint32_t* v, uvc_req_code r) override {
    return uvc_get_exposure_abs(h, v, r);
  }
  // The value passes through unscaled, in units of 100 microseconds: 10 ms is 100.
  uvc_error_t set_exposure_abs(uvc_device_handle_t* h, uint32_t v) override {
    return uvc_set_exposure_abs(h, v);
  }
  uvc_error_t get_exposure_rel(uvc_device_handle_t* h, int8_t* v, uvc_req_code r) override {
    return uvc_get_exposure_rel(h, v, r);
  }
  uvc_error_t get_ae_mode(uvc_device_handle_t* h, uint8_t* v, uvc_req_code r) override {
    return uvc_get_ae_mode(h, v, r);
  }
  // Takes a single mode bit, for example 1 for manual, not a combination.
  uvc_error_t set_ae_mode(uvc_device_handle_t* h, uint8_t v) override {
    return uvc_set_ae_mode(h, v);
  }
};

}  // namespace

std::unique_ptr<Uvc_Library> make_system_uvc_library() {
  return std::make_unique<System_Uvc_Library>();
}

}  // namespace Orvix
