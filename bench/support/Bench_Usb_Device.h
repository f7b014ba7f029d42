/*
 * Answers the Usb_Library interface from memory, so that client code runs with no hardware and no
 * waiting. The context, the device and the open handle are one private address cast to each libusb
 * pointer type, and no method reads through them. A client finds one device with the constructor's
 * ids, can open it and claim an interface, and sees control transfers complete in full. Bulk,
 * interrupt and asynchronous transfers and hotplug registration report failure unless a derived
 * class overrides them. No answer depends on an earlier call.
 */
#pragma once
// A bus with one device that answers every libusb call at once and successfully, for
// benchmarks that measure a client's own work. A benchmark derives from it and overrides the
// calls whose answers it measures (control transfers, asynchronous transfers...). When the
// USB seam gains a call, this is the one place the benchmarks need it answered.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "sdk/usb/Usb_Library.h"

class Bench_Usb_Device : public Orvix::Usb_Library {
 public:
  Bench_Usb_Device(uint16_t vendor, uint16_t product, uint16_t bcd_device = 0,
                   uint8_t address = 1)
      : vendor_(vendor), product_(product), bcd_device_(bcd_device), address_(address) {}

  int init(libusb_context** c) override {
    *c = reinterpret_cast<libusb_context*>(&tag_);
    return 0;
  }
  void exit(libusb_context*) override {}
  int set_log_level(libusb_context*, int) override { return 0; }
  const libusb_version* get_version() override { return nullptr; }
  const char* error_name(int) override { return "LIBUSB_ERROR"; }
  // The count of 1 leaves out the closing null entry, as libusb does. The array belongs to this
  // object, so free_device_list has nothing to release and the list must not outlive the object.
  ssize_t get_device_list(libusb_context*, libusb_device*** list) override {
    list_[0] = device();
    list_[1] = nullptr;
    *list = list_;
    return 1;
  }
  void free_device_list(libusb_device**, int) override {}
  // Fields other than the three ids stay zero, including the number of configurations.
  int get_device_descriptor(libusb_device*, libusb_device_descriptor* d) override {
    *d = {};
    d->idVendor = vendor_;
    d->idProduct = product_;
    d->bcdDevice = bcd_device_;
    return 0;
  }
  uint8_t get_bus_number(libusb_device*) override { return 1; }
  // Zero ports are reported and the caller's array is left untouched.
  int get_port_numbers(libusb_device*, uint8_t*, int) override { return 0; }
  uint8_t get_device_address(libusb_device*) override { return address_; }
  libusb_device* get_device(libusb_device_handle*) override { return device(); }
  uint8_t get_port_number(libusb_device*) override { return 1; }
  int get_device_speed(libusb_device*) override { return LIBUSB_SPEED_HIGH; }
  // References are not counted: the device lives as long as this object, however often it is
  // released.
  libusb_device* ref_device(libusb_device* d) override { return d; }
  void unref_device(libusb_device*) override {}
  int has_capability(uint32_t) override { return 0; }
  int open(libusb_device*, libusb_device_handle** h) override {
    *h = reinterpret_cast<libusb_device_handle*>(&tag_);
    return 0;
  }
  int wrap_sys_device(libusb_context*, intptr_t, libusb_device_handle** h) override {
    *h = reinterpret_cast<libusb_device_handle*>(&tag_);
    return 0;
  }
  void close(libusb_device_handle*) override {}
  int set_configuration(libusb_device_handle*, int) override { return 0; }
  int claim_interface(libusb_device_handle*, int) override { return 0; }
  int release_interface(libusb_device_handle*, int) override { return 0; }
  int clear_halt(libusb_device_handle*, unsigned char) override { return 0; }
  int reset_device(libusb_device_handle*) override { return 0; }
  int kernel_driver_active(libusb_device_handle*, int) override { return 0; }
  int detach_kernel_driver(libusb_device_handle*, int) override { return LIBUSB_ERROR_NOT_FOUND; }
  int attach_kernel_driver(libusb_device_handle*, int) override { return LIBUSB_ERROR_NOT_FOUND; }
  int set_interface_alt_setting(libusb_device_handle*, int, int) override { return 0; }
  // Reports the full length as moved, so a request for 8 bytes returns 8, but leaves the buffer as
  // the caller filled it.
  int control_transfer(libusb_device_handle*, uint8_t, uint8_t, uint16_t value, uint16_t,
                       unsigned char*, uint16_t length, unsigned int) override {
    // Marks value as used, so that the compiler keeps the work of computing it.
    benchmark::DoNotOptimize(value);
    return length;
  }
  // The count is set to 0 even though the call fails, so the caller does not read an unset
  // variable.
  int bulk_transfer(libusb_device_handle*, unsigned char, unsigned char*, int, int* moved,
                    unsigned int) override {
    *moved = 0;
    return LIBUSB_ERROR_NOT_SUPPORTED;
  }
  int interrupt_transfer(libusb_device_handle*, unsigned char, unsigned char*, int, int* moved,
                         unsigned int) override {
    *moved = 0;
    return LIBUSB_ERROR_NOT_SUPPORTED;
  }
  // In libusb a null transfer means that the allocation failed, so asynchronous clients need this
  // overridden together with submit_transfer.
  libusb_transfer* alloc_transfer(int) override { return nullptr; }
  int submit_transfer(libusb_transfer*) override { return LIBUSB_ERROR_NOT_SUPPORTED; }
  int cancel_transfer(libusb_transfer*) override { return LIBUSB_ERROR_NOT_FOUND; }
  void free_transfer(libusb_transfer*) override {}
  // The event calls return at once, without waiting for the timeout or touching the completed
  // flag; a loop that waits for a completion needs an override.
  int handle_events_timeout(libusb_context*, timeval*) override { return 0; }
  int handle_events_completed(libusb_context*, int*) override { return 0; }
  int handle_events_timeout_completed(libusb_context*, timeval*, int*) override { return 0; }
  int handle_events(libusb_context*) override { return 0; }
  void interrupt_event_handler(libusb_context*) override {}
  int hotplug_register_callback(libusb_context*, int, int, int, int, int,
                                libusb_hotplug_callback_fn, void*,
                                libusb_hotplug_callback_handle*) override {
    return LIBUSB_ERROR_NOT_SUPPORTED;
  }
  void hotplug_deregister_callback(libusb_context*, libusb_hotplug_callback_handle) override {}
  unsigned char* dev_mem_alloc(libusb_device_handle*, size_t) override { return nullptr; }
  // dev_mem_alloc hands out no buffer, so there is none that could be given back here.
  int dev_mem_free(libusb_device_handle*, unsigned char*, size_t) override {
    return LIBUSB_ERROR_INVALID_PARAM;
  }

 private:
  libusb_device* device() { return reinterpret_cast<libusb_device*>(&tag_); }

  uint16_t vendor_, product_, bcd_device_;
  uint8_t address_;
  // Only its address is used, as a non-null pointer; the value is not read.
  int tag_ = 0;
  libusb_device* list_[2] = {};
};
