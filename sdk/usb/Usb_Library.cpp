#include "sdk/usb/Usb_Library.h"

#include <atomic>

namespace Orvix {
namespace {

class System_Usb_Library final : public Usb_Library {
 public:
  int init(libusb_context** context) override { return libusb_init(context); }
  void exit(libusb_context* context) override { libusb_exit(context); }
  int set_log_level(libusb_context* context, int level) override {
    return libusb_set_option(context, LIBUSB_OPTION_LOG_LEVEL, level);
  }
  const libusb_version* get_version() override { return libusb_get_version(); }
  const char* error_name(int error_code) override { return libusb_error_name(error_code); }

  ssize_t get_device_list(libusb_context* context, libusb_device*** list) override {
    return libusb_get_device_list(context, list);
  }
  void free_device_list(libusb_device** list, int unref_devices) override {
    libusb_free_device_list(list, unref_devices);
  }
  int get_device_descriptor(libusb_device* device,
                            libusb_device_descriptor* descriptor) override {
    return libusb_get_device_descriptor(device, descriptor);
  }
  uint8_t get_bus_number(libusb_device* device) override {
    return libusb_get_bus_number(device);
  }
  int get_port_numbers(libusb_device* device, uint8_t* port_numbers,
                       int port_numbers_len) override {
    return libusb_get_port_numbers(device, port_numbers, port_numbers_len);
  }
  uint8_t get_device_address(libusb_device* device) override {
    return libusb_get_device_address(device);
  }
  libusb_device* get_device(libusb_device_handle* handle) override {
    return libusb_get_device(handle);
  }
  uint8_t get_port_number(libusb_device* device) override {
    return libusb_get_port_number(device);
  }
  int get_device_speed(libusb_device* device) override { return libusb_get_device_speed(device); }
  libusb_device* ref_device(libusb_device* device) override { return libusb_ref_device(device); }
  void unref_device(libusb_device* device) override { libusb_unref_device(device); }
  int has_capability(uint32_t capability) override { return libusb_has_capability(capability); }

  int open(libusb_device* device, libusb_device_handle** handle) override {
    return libusb_open(device, handle);
  }
  int wrap_sys_device(libusb_context* context, intptr_t sys_dev,
                      libusb_device_handle** handle) override {
    return libusb_wrap_sys_device(context, sys_dev, handle);
  }
  void close(libusb_device_handle* handle) override { libusb_close(handle); }
  int set_configuration(libusb_device_handle* handle, int configuration) override {
    return libusb_set_configuration(handle, configuration);
  }
  int claim_interface(libusb_device_handle* handle, int interface_number) override {
    return libusb_claim_interface(handle, interface_number);
  }
  int release_interface(libusb_device_handle* handle, int interface_number) override {
    return libusb_release_interface(handle, interface_number);
  }
  int clear_halt(libusb_device_handle* handle, unsigned char endpoint) override {
    return libusb_clear_halt(handle, endpoint);
  }
  int reset_device(libusb_device_handle* handle) override {
    return libusb_reset_device(handle);
  }
  int kernel_driver_active(libusb_device_handle* handle, int interface_number) override {
    return libusb_kernel_driver_active(handle, interface_number);
  }
  int detach_kernel_driver(libusb_device_handle* handle, int interface_number) override {
    return libusb_detach_kernel_driver(handle, interface_number);
  }
  int attach_kernel_driver(libusb_device_handle* handle, int interface_number) override {
    return libusb_attach_kernel_driver(handle, interface_number);
  }

  int control_transfer(libusb_device_handle* handle, uint8_t request_type, uint8_t request,
                       uint16_t value, uint16_t index, unsigned char* data, uint16_t length,
                       unsigned int timeout_ms) override {
    return libusb_control_transfer(handle, request_type, request, value, index, data, length,
                                   timeout_ms);
  }
  int bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data,
                    int length, int* transferred, unsigned int timeout_ms) override {
    return libusb_bulk_transfer(handle, endpoint, data, length, transferred, timeout_ms);
  }
  int interrupt_transfer(libusb_device_handle* handle, unsigned char endpoint,
                         unsigned char* data, int length, int* transferred,
                         unsigned int timeout_ms) override {
    return libusb_interrupt_transfer(handle, endpoint, data, length, transferred, timeout_ms);
  }

  libusb_transfer* alloc_transfer(int iso_packets) override {
    return libusb_alloc_transfer(iso_packets);
  }
  int submit_transfer(libusb_transfer* transfer) override {
    return libusb_submit_transfer(transfer);
  }
  int cancel_transfer(libusb_transfer* transfer) override {
    return libusb_cancel_transfer(transfer);
  }
  void free_transfer(libusb_transfer* transfer) override { libusb_free_transfer(transfer); }
  int handle_events_timeout(libusb_context* context, timeval* timeout) override {
    return libusb_handle_events_timeout(context, timeout);
  }
  int handle_events_completed(libusb_context* context, int* completed) override {
    return libusb_handle_events_completed(context, completed);
  }
  int handle_events_timeout_completed(libusb_context* context, timeval* timeout,
                                      int* completed) override {
    return libusb_handle_events_timeout_completed(context, timeout, completed);
  }
  int handle_events(libusb_context* context) override { return libusb_handle_events(context); }
  void interrupt_event_handler(libusb_context* context) override {
    libusb_interrupt_event_handler(context);
  }

  int hotplug_register_callback(libusb_context* context, int events, int flags, int vendor_id,
                                int product_id, int dev_class,
                                libusb_hotplug_callback_fn callback, void* user_data,
                                libusb_hotplug_callback_handle* callback_handle) override {
    return libusb_hotplug_register_callback(context, events, flags, vendor_id, product_id,
                                            dev_class, callback, user_data, callback_handle);
  }
  void hotplug_deregister_callback(libusb_context* context,
                                   libusb_hotplug_callback_handle callback_handle) override {
    libusb_hotplug_deregister_callback(context, callback_handle);
  }

  unsigned char* dev_mem_alloc(libusb_device_handle* handle, size_t length) override {
    return libusb_dev_mem_alloc(handle, length);
  }
  int dev_mem_free(libusb_device_handle* handle, unsigned char* buffer,
                   size_t length) override {
    return libusb_dev_mem_free(handle, buffer, length);
  }

  int set_interface_alt_setting(libusb_device_handle* handle, int interface_number,
                                int alternate_setting) override {
    return libusb_set_interface_alt_setting(handle, interface_number, alternate_setting);
  }
};

System_Usb_Library& system_library() {
  static System_Usb_Library library;
  return library;
}

std::atomic<Usb_Library*> installed{nullptr};

}  // namespace

Usb_Library& usb_library() {
  Usb_Library* library = installed.load(std::memory_order_acquire);
  return library ? *library : system_library();
}

Usb_Library_Override::Usb_Library_Override(Usb_Library& library)
    : previous_(installed.exchange(&library, std::memory_order_acq_rel)) {}

Usb_Library_Override::~Usb_Library_Override() {
  installed.store(previous_, std::memory_order_release);
}

}  // namespace Orvix
