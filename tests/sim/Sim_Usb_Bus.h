#pragma once
// A simulated USB bus behind the libusb seam (sdk/usb/Usb_Library.h). Devices are plugged in
// as Sim_Usb_Device objects that answer control requests and fill bulk IN transfers; the bus
// keeps contexts, device lists, handles and transfers the way libusb does and completes
// asynchronous transfers from inside handle_events_*, on the caller's thread, several per
// call. It counts everything it hands out, so a test can see that all was given back, and
// notes every call that breaks the library's rules (a transfer freed or resubmitted while in
// flight, a handle used after close, ...).
//
// Waiting (an event call with nothing to complete, a transfer's time-out) uses `now_ms` and
// `wait_ms`, real time by default; a test may point both at a virtual clock.
//
// Hot-plug callbacks registered on a context hear every later plug and unplug; they run inside
// that context's event-handling calls, like the library's. An event call on a context that
// listens for plugs and has no transfer in flight blocks in real time, and returns as soon as
// a plug or unplug is queued for it or interrupt_event_handler is called, as the library's
// does. Device memory for zero-copy transfers is handed out per open handle and counted.
//
// A device may also be reached through a file descriptor another component opened: its
// `device_file` names the file (the bus compares the file a descriptor refers to, so any
// duplicate of it reaches the device), and wrap_sys_device hands out a handle over it.
//
// Synchronous bulk transfers go to the device at once: OUT data to `bulk_out`, IN transfers
// filled by `bulk_in` until full, a short packet or silence (then they time out after the
// transfer's time-out). A kernel driver may hold interface 0 (claiming it is then busy) until
// it is detached; alternate settings need the interface claimed.

#include <libusb.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/usb/Usb_Library.h"

namespace Sim {

struct Usb_Setup {
  uint8_t request_type = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
  uint16_t length = 0;
  unsigned int timeout_ms = 0;  // as the caller asked
  bool in() const { return (request_type & LIBUSB_ENDPOINT_IN) != 0; }
};

// What a device does with one bulk IN transfer when the bus asks it for data.
struct Bulk_Answer {
  int bytes = 0;            // bytes written into the transfer's buffer at its current fill
  bool end_of_data = false;  // a short packet: the transfer completes with what it has
  std::optional<libusb_transfer_status> fail;  // completes with this status instead
  // A libusb error: a synchronous transfer returns it (an asynchronous one completes with
  // LIBUSB_TRANSFER_ERROR).
  int error = 0;
};

class Sim_Usb_Device {
 public:
  virtual ~Sim_Usb_Device() = default;

  uint16_t vendor_id = 0, product_id = 0;
  uint16_t bcd_usb = 0x0300;
  uint16_t bcd_device = 0;
  uint8_t bus_number = 1, device_address = 1;
  std::vector<uint8_t> port_numbers{1};
  int speed = LIBUSB_SPEED_HIGH;  // a libusb_speed value
  bool descriptor_fails = false;
  int open_error = 0;   // a libusb error for libusb_open
  int claim_error = 0;  // a libusb error for libusb_claim_interface
  int clear_halt_error = 0;  // a libusb error for libusb_clear_halt
  bool kernel_driver_attached = false;  // a kernel driver holds interface 0
  bool unplugged = false;
  int detach_error = 0;       // a libusb error for libusb_detach_kernel_driver
  int alt_setting_error = 0;  // a libusb error for libusb_set_interface_alt_setting
  int device_file = -1;       // a descriptor of the device's node, -1: none
  bool listed = true;         // false: only its device file reaches it, enumeration does not

  // Observed by tests.
  int configuration = 0;
  bool interface_claimed = false;
  int clear_halts = 0;
  int resets = 0;
  int kernel_detaches = 0, kernel_attaches = 0;
  int alt_setting = 0;
  std::vector<int> wrapped_descriptors;  // descriptors wrap_sys_device was given, in order

  // A control request: the bytes moved (data filled for IN), or a negative libusb error.
  virtual int control(const Usb_Setup& setup, unsigned char* data) = 0;
  // Fills part of a pending bulk IN transfer: `room` bytes are free at `buffer`.
  virtual Bulk_Answer bulk_in(uint8_t endpoint, unsigned char* buffer, int room) = 0;
  // A bulk transfer was cancelled (the device may reset its stream position).
  virtual void bulk_cancelled(uint8_t /*endpoint*/) {}
  // libusb_reset_device reached the device (after `resets` counted it).
  virtual void reset() {}
  // A synchronous bulk or interrupt OUT transfer: the bytes taken (0: the device does not
  // answer, the transfer runs into its time-out), or a negative libusb error.
  virtual int bulk_out(uint8_t /*endpoint*/, const unsigned char* /*data*/, int /*length*/) {
    return LIBUSB_ERROR_NOT_SUPPORTED;
  }
};

class Sim_Usb_Bus final : public Orvix::Usb_Library {
 public:
  Sim_Usb_Bus();
  ~Sim_Usb_Bus() override;
  Sim_Usb_Bus(const Sim_Usb_Bus&) = delete;
  Sim_Usb_Bus& operator=(const Sim_Usb_Bus&) = delete;

  // Plugs a device in; the bus does not own it. It must outlive the bus's use of it.
  void plug(Sim_Usb_Device& device);
  // Unplugs: requests fail with "no device", pending transfers complete with that status.
  void unplug(Sim_Usb_Device& device);
  // Unplugs and forgets the device, so that it may be destroyed while the bus lives on. Every
  // reference to it must have been given back (a misuse is noted otherwise).
  void remove(Sim_Usb_Device& device);
  // References held on the device (lists, handles, ref_device).
  int references_of(const Sim_Usb_Device& device) const;
  // Runs `look` while no request reaches any device: for reading a device's own logs while
  // threads of the code under test still talk to it.
  template <typename Look>
  decltype(auto) while_quiet(Look&& look) const {
    std::scoped_lock lock(mutex_);
    return look();
  }

  // Bus-level faults.
  int init_error = 0;
  int completions_per_event = 3;  // transfers one event call completes at most
  // Completes the newest pending transfers first (out-of-order completions).
  bool complete_newest_first = false;
  // A bus slow to give cancelled transfers back: one at a time, each this long (on `now_ms`)
  // after the later of its cancellation and the last cancelled transfer's return; an event
  // call waits for the next one up to its time-out. 0: at the next event call.
  std::atomic<unsigned int> cancel_gap_ms{0};
  bool dev_mem_available = true;   // dev_mem_alloc answers null when false
  int hotplug_register_error = 0;  // a libusb error for hotplug_register_callback
  int events_error = 0;  // a libusb error for every blocking handle_events call
  // A libusb error for every asynchronous submission once `submits_before_error` succeeded.
  int submit_error = 0;
  int submits_before_error = 0;
  // alloc_transfer answers null once this many more allocations succeeded (-1: never).
  int allocs_before_failure = -1;
  bool hotplug_capability = true;  // has_capability(LIBUSB_CAP_HAS_HOTPLUG)

  std::function<uint64_t()> now_ms;
  std::function<void(unsigned int)> wait_ms;

  // What get_version answers.
  libusb_version version{1, 0, 26, 11724, "", ""};

  // Accounting.
  int contexts_open() const;
  int lists_out() const;
  int handles_open() const;
  int transfers_allocated() const;
  int transfers_in_flight() const;
  int max_transfers_in_flight() const;
  int event_calls() const;
  int cancellations() const;
  int callbacks_run() const;
  int callbacks_with(libusb_transfer_status status) const;
  // Lengths of the transfers as submitted, in submission order.
  std::vector<int> submitted_lengths() const;
  int total_references() const;
  std::vector<std::string> misuse() const;
  void clear_counts();
  int hotplug_callbacks_registered() const;
  int hotplug_callbacks_run() const;
  int dev_mem_out() const;
  int dev_mem_allocations() const;
  // The time-out of the latest handle_events_timeout call, in microseconds (-1: none yet).
  int64_t last_event_timeout_us() const;

  // Orvix::Usb_Library
  int init(libusb_context** context) override;
  void exit(libusb_context* context) override;
  int set_log_level(libusb_context* context, int level) override;
  const libusb_version* get_version() override;
  const char* error_name(int error_code) override;
  ssize_t get_device_list(libusb_context* context, libusb_device*** list) override;
  void free_device_list(libusb_device** list, int unref_devices) override;
  int get_device_descriptor(libusb_device* device,
                            libusb_device_descriptor* descriptor) override;
  uint8_t get_bus_number(libusb_device* device) override;
  int get_port_numbers(libusb_device* device, uint8_t* port_numbers,
                       int port_numbers_len) override;
  uint8_t get_device_address(libusb_device* device) override;
  libusb_device* get_device(libusb_device_handle* handle) override;
  uint8_t get_port_number(libusb_device* device) override;
  int get_device_speed(libusb_device* device) override;
  libusb_device* ref_device(libusb_device* device) override;
  void unref_device(libusb_device* device) override;
  int has_capability(uint32_t capability) override;
  int open(libusb_device* device, libusb_device_handle** handle) override;
  int wrap_sys_device(libusb_context* context, intptr_t sys_dev,
                      libusb_device_handle** handle) override;
  void close(libusb_device_handle* handle) override;
  int set_configuration(libusb_device_handle* handle, int configuration) override;
  int claim_interface(libusb_device_handle* handle, int interface_number) override;
  int release_interface(libusb_device_handle* handle, int interface_number) override;
  int clear_halt(libusb_device_handle* handle, unsigned char endpoint) override;
  int reset_device(libusb_device_handle* handle) override;
  int kernel_driver_active(libusb_device_handle* handle, int interface_number) override;
  int detach_kernel_driver(libusb_device_handle* handle, int interface_number) override;
  int attach_kernel_driver(libusb_device_handle* handle, int interface_number) override;
  int control_transfer(libusb_device_handle* handle, uint8_t request_type, uint8_t request,
                       uint16_t value, uint16_t index, unsigned char* data, uint16_t length,
                       unsigned int timeout_ms) override;
  int bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data,
                    int length, int* transferred, unsigned int timeout_ms) override;
  int interrupt_transfer(libusb_device_handle* handle, unsigned char endpoint,
                         unsigned char* data, int length, int* transferred,
                         unsigned int timeout_ms) override;
  libusb_transfer* alloc_transfer(int iso_packets) override;
  int submit_transfer(libusb_transfer* transfer) override;
  int cancel_transfer(libusb_transfer* transfer) override;
  void free_transfer(libusb_transfer* transfer) override;
  int handle_events_timeout(libusb_context* context, timeval* timeout) override;
  int handle_events_completed(libusb_context* context, int* completed) override;
  int handle_events_timeout_completed(libusb_context* context, timeval* timeout,
                                      int* completed) override;
  int handle_events(libusb_context* context) override;
  void interrupt_event_handler(libusb_context* context) override;
  int hotplug_register_callback(libusb_context* context, int events, int flags, int vendor_id,
                                int product_id, int dev_class,
                                libusb_hotplug_callback_fn callback, void* user_data,
                                libusb_hotplug_callback_handle* callback_handle) override;
  void hotplug_deregister_callback(libusb_context* context,
                                   libusb_hotplug_callback_handle callback_handle) override;
  unsigned char* dev_mem_alloc(libusb_device_handle* handle, size_t length) override;
  int dev_mem_free(libusb_device_handle* handle, unsigned char* buffer, size_t length) override;
  int set_interface_alt_setting(libusb_device_handle* handle, int interface_number,
                                int alternate_setting) override;

 private:
  struct Context;
  struct Device_Ref;
  struct Handle;
  struct Transfer;
  struct Hotplug_Registration {
    Context* context = nullptr;
    int events = 0;
    int vendor_id = LIBUSB_HOTPLUG_MATCH_ANY, product_id = LIBUSB_HOTPLUG_MATCH_ANY;
    libusb_hotplug_callback_fn callback = nullptr;
    void* user_data = nullptr;
    libusb_hotplug_callback_handle id = 0;
    bool active = true;
  };
  struct Hotplug_Event {
    libusb_hotplug_callback_handle id = 0;
    Device_Ref* ref = nullptr;
    libusb_hotplug_event event{};
  };
  struct Device_Memory {
    std::unique_ptr<unsigned char[]> bytes;
    size_t length = 0;
    Handle* handle = nullptr;
  };

  Context* context_of(libusb_context* context);
  Device_Ref* ref_of(libusb_device* device);
  Handle* handle_of(libusb_device_handle* handle);
  Transfer* transfer_of(libusb_transfer* transfer);
  void note(std::string what);
  // A synchronous bulk or interrupt transfer; a device that stays silent costs the time-out.
  int sync_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data,
                    int length, int* transferred, unsigned int timeout_ms);
  // Completes what can complete for the context; callbacks run after the lock is let go.
  int run_events(libusb_context* context, unsigned int wait_limit_ms);
  // Queues `event` for every registration that listens for it (lock held).
  void queue_hotplug(Sim_Usb_Device* device, libusb_hotplug_event event);
  Device_Ref* ref_for(Sim_Usb_Device* device, Context* context);

  mutable std::mutex mutex_;
  // Wakes event calls that wait for plugs (plug, unplug, interrupt, context end).
  std::condition_variable wake_;
  std::vector<Sim_Usb_Device*> devices_;
  std::list<std::unique_ptr<Context>> contexts_;
  std::list<std::unique_ptr<Device_Ref>> refs_;
  std::list<std::vector<libusb_device*>> lists_;
  std::list<std::unique_ptr<Handle>> handles_;
  std::map<libusb_transfer*, std::unique_ptr<Transfer>> transfers_;
  uint64_t submit_sequence_ = 0;
  uint64_t last_cancel_return_ms_ = 0;
  int max_in_flight_ = 0;
  int event_calls_ = 0;
  int cancellations_ = 0;
  std::map<int, int> callbacks_;
  std::vector<int> submitted_lengths_;
  std::vector<std::string> misuse_;
  std::list<Hotplug_Registration> hotplug_;
  std::list<Hotplug_Event> hotplug_events_;
  libusb_hotplug_callback_handle next_hotplug_id_ = 1;
  int hotplug_callbacks_run_ = 0;
  std::map<unsigned char*, Device_Memory> dev_mem_;
  int dev_mem_allocations_ = 0;
  int64_t last_event_timeout_us_ = -1;
};

}  // namespace Sim
