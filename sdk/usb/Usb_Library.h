#pragma once
// The boundary between the camera clients and libusb-1.0: one virtual call per library
// function the clients use, with libusb's own types, codes and meanings. Asynchronous
// transfers stay `libusb_transfer` records with their callback, status and actual_length, so a
// simulated device completes them from inside its event-handling call, on the caller's
// thread, exactly as the library does.
//
// The system implementation forwards each call. Code reaches the current implementation
// through `usb_library()`; a test installs a simulated bus with `Usb_Library_Override` for
// the life of that object.
//
// Adding a call for a new client: one pure virtual here (named after the libusb function
// without its prefix, same arguments), one forwarding line in Usb_Library.cpp, and the
// simulated bus's answer in tests/sim/Sim_Usb_Bus.cpp. Existing calls never change shape.

#include <libusb.h>
#include <sys/time.h>

#include <cstdint>

namespace Orvix {

class Usb_Library {
 public:
  virtual ~Usb_Library() = default;

  // Library context.
  virtual int init(libusb_context** context) = 0;
  virtual void exit(libusb_context* context) = 0;
  // libusb_set_option with LIBUSB_OPTION_LOG_LEVEL.
  virtual int set_log_level(libusb_context* context, int level) = 0;
  virtual const libusb_version* get_version() = 0;
  virtual const char* error_name(int error_code) = 0;

  // Devices on the bus.
  virtual ssize_t get_device_list(libusb_context* context, libusb_device*** list) = 0;
  virtual void free_device_list(libusb_device** list, int unref_devices) = 0;
  virtual int get_device_descriptor(libusb_device* device,
                                    libusb_device_descriptor* descriptor) = 0;
  virtual uint8_t get_bus_number(libusb_device* device) = 0;
  virtual int get_port_numbers(libusb_device* device, uint8_t* port_numbers,
                               int port_numbers_len) = 0;
  virtual uint8_t get_device_address(libusb_device* device) = 0;
  // The device of an open handle; no reference is added.
  virtual libusb_device* get_device(libusb_device_handle* handle) = 0;
  // The port the device hangs on at its parent; 0 when unknown.
  virtual uint8_t get_port_number(libusb_device* device) = 0;
  // A libusb_speed value.
  virtual int get_device_speed(libusb_device* device) = 0;
  // A device kept beyond the list it came in holds a reference of its own.
  virtual libusb_device* ref_device(libusb_device* device) = 0;
  virtual void unref_device(libusb_device* device) = 0;
  // libusb_has_capability: non-zero when the library offers `capability` (LIBUSB_CAP_*).
  virtual int has_capability(uint32_t capability) = 0;

  // Device handle.
  virtual int open(libusb_device* device, libusb_device_handle** handle) = 0;
  // A handle over a device file another component opened (on Linux a file descriptor of the
  // device node). The descriptor must stay open until the handle is closed; closing the handle
  // does not close it.
  virtual int wrap_sys_device(libusb_context* context, intptr_t sys_dev,
                              libusb_device_handle** handle) = 0;
  virtual void close(libusb_device_handle* handle) = 0;
  virtual int set_configuration(libusb_device_handle* handle, int configuration) = 0;
  virtual int claim_interface(libusb_device_handle* handle, int interface_number) = 0;
  virtual int release_interface(libusb_device_handle* handle, int interface_number) = 0;
  virtual int clear_halt(libusb_device_handle* handle, unsigned char endpoint) = 0;
  virtual int reset_device(libusb_device_handle* handle) = 0;
  virtual int kernel_driver_active(libusb_device_handle* handle, int interface_number) = 0;
  virtual int detach_kernel_driver(libusb_device_handle* handle, int interface_number) = 0;
  virtual int attach_kernel_driver(libusb_device_handle* handle, int interface_number) = 0;

  // Synchronous control transfer: bytes moved, or a negative libusb error.
  virtual int control_transfer(libusb_device_handle* handle, uint8_t request_type,
                               uint8_t request, uint16_t value, uint16_t index,
                               unsigned char* data, uint16_t length,
                               unsigned int timeout_ms) = 0;
  // Synchronous bulk and interrupt transfers: 0 or a negative libusb error; `transferred`
  // holds the bytes moved either way.
  virtual int bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                            unsigned char* data, int length, int* transferred,
                            unsigned int timeout_ms) = 0;
  virtual int interrupt_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                 unsigned char* data, int length, int* transferred,
                                 unsigned int timeout_ms) = 0;

  // Asynchronous transfers. Callbacks run inside the event-handling calls below.
  virtual libusb_transfer* alloc_transfer(int iso_packets) = 0;
  virtual int submit_transfer(libusb_transfer* transfer) = 0;
  virtual int cancel_transfer(libusb_transfer* transfer) = 0;
  virtual void free_transfer(libusb_transfer* transfer) = 0;
  virtual int handle_events_timeout(libusb_context* context, timeval* timeout) = 0;
  virtual int handle_events_completed(libusb_context* context, int* completed) = 0;
  virtual int handle_events_timeout_completed(libusb_context* context, timeval* timeout,
                                              int* completed) = 0;
  // Blocks until something happens on the context (or the library's own time-out).
  virtual int handle_events(libusb_context* context) = 0;
  // Makes a thread blocked in an event-handling call of the context return.
  virtual void interrupt_event_handler(libusb_context* context) = 0;

  // Hot-plug notification. Callbacks run inside the event-handling calls above.
  virtual int hotplug_register_callback(libusb_context* context, int events, int flags,
                                        int vendor_id, int product_id, int dev_class,
                                        libusb_hotplug_callback_fn callback, void* user_data,
                                        libusb_hotplug_callback_handle* callback_handle) = 0;
  virtual void hotplug_deregister_callback(libusb_context* context,
                                           libusb_hotplug_callback_handle callback_handle) = 0;

  // Zero-copy transfer buffers mapped from the device file; null when not possible.
  virtual unsigned char* dev_mem_alloc(libusb_device_handle* handle, size_t length) = 0;
  virtual int dev_mem_free(libusb_device_handle* handle, unsigned char* buffer,
                           size_t length) = 0;

  // Alternate setting of a claimed interface.
  virtual int set_interface_alt_setting(libusb_device_handle* handle, int interface_number,
                                        int alternate_setting) = 0;
};

// The implementation in use: the installed override, else the one over libusb-1.0.
Usb_Library& usb_library();

// Installs `library` for its own lifetime (tests). Overrides nest; each restores the one
// before it. Install before the code under test takes any context, and remove after it has
// given everything back.
class Usb_Library_Override {
 public:
  explicit Usb_Library_Override(Usb_Library& library);
  ~Usb_Library_Override();
  Usb_Library_Override(const Usb_Library_Override&) = delete;
  Usb_Library_Override& operator=(const Usb_Library_Override&) = delete;

 private:
  Usb_Library* previous_;
};

}  // namespace Orvix
