#pragma once
// The boundary between the UVC processor and libuvc: one virtual call per library function the
// processor uses, with libuvc's own types and meanings. The system implementation forwards each
// call; tests hand the processor a simulated camera behind the same calls.

#include <libuvc/libuvc.h>

#include <cstdint>
#include <memory>

namespace Orvix {

class Uvc_Library {
 public:
  virtual ~Uvc_Library() = default;

  // Library context and device enumeration.
  virtual uvc_error_t init(uvc_context_t** context) = 0;
  virtual void exit(uvc_context_t* context) = 0;
  virtual uvc_error_t get_device_list(uvc_context_t* context, uvc_device_t*** list) = 0;
  virtual void free_device_list(uvc_device_t** list, bool unref_devices) = 0;
  virtual void unref_device(uvc_device_t* device) = 0;
  virtual uvc_error_t get_device_descriptor(uvc_device_t* device,
                                            uvc_device_descriptor_t** descriptor) = 0;
  virtual void free_device_descriptor(uvc_device_descriptor_t* descriptor) = 0;
  virtual uvc_error_t find_device(uvc_context_t* context, uvc_device_t** device, int vendor_id,
                                  int product_id, const char* serial) = 0;

  // Device handle.
  virtual uvc_error_t open(uvc_device_t* device, uvc_device_handle_t** handle) = 0;
  virtual void close(uvc_device_handle_t* handle) = 0;
  virtual const uvc_format_desc_t* get_format_descs(uvc_device_handle_t* handle) = 0;

  // Streaming in polling mode.
  virtual uvc_error_t get_stream_ctrl_format_size(uvc_device_handle_t* handle,
                                                  uvc_stream_ctrl_t* control,
                                                  uvc_frame_format format, int width,
                                                  int height, int fps) = 0;
  virtual uvc_error_t stream_open_ctrl(uvc_device_handle_t* handle,
                                       uvc_stream_handle_t** stream,
                                       uvc_stream_ctrl_t* control) = 0;
  virtual uvc_error_t stream_start(uvc_stream_handle_t* stream) = 0;
  virtual uvc_error_t stream_stop(uvc_stream_handle_t* stream) = 0;
  // timeout_us: 0 waits without limit, -1 returns at once; a success may leave *frame null.
  virtual uvc_error_t stream_get_frame(uvc_stream_handle_t* stream, uvc_frame_t** frame,
                                       int32_t timeout_us) = 0;

  virtual const char* strerror(uvc_error_t error) = 0;

  // Processing-unit and camera-terminal controls.
  virtual uvc_error_t get_gain(uvc_device_handle_t* h, uint16_t* v, uvc_req_code r) = 0;
  virtual uvc_error_t set_gain(uvc_device_handle_t* h, uint16_t v) = 0;
  virtual uvc_error_t get_gamma(uvc_device_handle_t* h, uint16_t* v, uvc_req_code r) = 0;
  virtual uvc_error_t set_gamma(uvc_device_handle_t* h, uint16_t v) = 0;
  virtual uvc_error_t get_brightness(uvc_device_handle_t* h, int16_t* v, uvc_req_code r) = 0;
  virtual uvc_error_t set_brightness(uvc_device_handle_t* h, int16_t v) = 0;
  virtual uvc_error_t get_contrast(uvc_device_handle_t* h, uint16_t* v, uvc_req_code r) = 0;
  virtual uvc_error_t set_contrast(uvc_device_handle_t* h, uint16_t v) = 0;
  virtual uvc_error_t get_sharpness(uvc_device_handle_t* h, uint16_t* v, uvc_req_code r) = 0;
  virtual uvc_error_t set_sharpness(uvc_device_handle_t* h, uint16_t v) = 0;
  virtual uvc_error_t get_hue(uvc_device_handle_t* h, int16_t* v, uvc_req_code r) = 0;
  virtual uvc_error_t set_hue(uvc_device_handle_t* h, int16_t v) = 0;
  virtual uvc_error_t get_saturation(uvc_device_handle_t* h, uint16_t* v, uvc_req_code r) = 0;
  virtual uvc_error_t set_saturation(uvc_device_handle_t* h, uint16_t v) = 0;
  virtual uvc_error_t get_white_balance_temperature(uvc_device_handle_t* h, uint16_t* v,
                                                    uvc_req_code r) = 0;
  virtual uvc_error_t set_white_balance_temperature(uvc_device_handle_t* h, uint16_t v) = 0;
  virtual uvc_error_t get_white_balance_temperature_auto(uvc_device_handle_t* h, uint8_t* v,
                                                         uvc_req_code r) = 0;
  virtual uvc_error_t set_white_balance_temperature_auto(uvc_device_handle_t* h,
                                                         uint8_t v) = 0;
  // The component control carries blue first, then red.
  virtual uvc_error_t get_white_balance_component(uvc_device_handle_t* h, uint16_t* blue,
                                                  uint16_t* red, uvc_req_code r) = 0;
  virtual uvc_error_t set_white_balance_component(uvc_device_handle_t* h, uint16_t blue,
                                                  uint16_t red) = 0;
  virtual uvc_error_t get_white_balance_component_auto(uvc_device_handle_t* h, uint8_t* v,
                                                       uvc_req_code r) = 0;
  virtual uvc_error_t set_white_balance_component_auto(uvc_device_handle_t* h, uint8_t v) = 0;
  // Exposure times in 100-microsecond units; the relative control is a signed step.
  virtual uvc_error_t get_exposure_abs(uvc_device_handle_t* h, uint32_t* v, uvc_req_code r) = 0;
  virtual uvc_error_t set_exposure_abs(uvc_device_handle_t* h, uint32_t v) = 0;
  virtual uvc_error_t get_exposure_rel(uvc_device_handle_t* h, int8_t* v, uvc_req_code r) = 0;
  // Auto-exposure mode bits: 1 manual, 2 auto, 4 shutter priority, 8 aperture priority.
  virtual uvc_error_t get_ae_mode(uvc_device_handle_t* h, uint8_t* v, uvc_req_code r) = 0;
  virtual uvc_error_t set_ae_mode(uvc_device_handle_t* h, uint8_t v) = 0;
};

// The implementation over the installed libuvc.
std::unique_ptr<Uvc_Library> make_system_uvc_library();

}  // namespace Orvix
