/*
 * Simulates a USB library in memory, so code written against libusb calls can run on scripted
 * devices. Each context knows a device through its own counted reference; handles point at such
 * references, and submitted transfers at handles. Submitting only marks a transfer as in flight:
 * run_events later fills it from the device, settles its status and runs its callback with the
 * lock released. Hot-plug events are likewise queued first and delivered by run_events. The
 * bookkeeping is guarded by mutex_, and broken usage rules are collected through note for the test
 * to read.
 */
#include "sim/Sim_Usb_Bus.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace Sim {

// Closed contexts stay in the list with open cleared, so a later use of the same pointer is
// recognised as misuse and an event call still waiting on it can read the flag.
struct Sim_Usb_Bus::Context {
  bool open = true;
  bool interrupted = false;  // interrupt_event_handler was called; the next event call returns
};

// What callers hold as a libusb_device pointer. There is one per pair of device and context, so
// listing a device twice in one context yields the same pointer. It survives a count of 0 and goes
// only when the device is removed.
struct Sim_Usb_Bus::Device_Ref {
  Sim_Usb_Device* device = nullptr;
  Context* context = nullptr;
  int references = 0;
};

// What callers hold as a libusb_device_handle pointer. Closing clears open but keeps the object,
// which lets handle_of tell use after close from a pointer it has not seen.
struct Sim_Usb_Bus::Handle {
  Device_Ref* ref = nullptr;
  bool open = true;
  int wrapped = -1;  // the descriptor a wrapped handle works over
};

// Bookkeeping beside the libusb_transfer the caller fills in. The record's address is the key in
// transfers_, and handle stays null until the first successful submission. The sequence number
// gives the order of submission, which run_events uses to sort completions.
struct Sim_Usb_Bus::Transfer {
  std::unique_ptr<libusb_transfer> record;
  Handle* handle = nullptr;
  bool in_flight = false;
  bool cancel_requested = false;
  uint64_t sequence = 0;
  uint64_t submitted_at_ms = 0;
  uint64_t cancelled_at_ms = 0;
};

namespace {

// The library's types are opaque to callers, so the address of a simulated object serves as its
// pointer. Such a pointer must be looked up through context_of, ref_of or handle_of before use,
// not dereferenced as a library object.
template <typename To, typename From>
To* as(From* p) {
  return reinterpret_cast<To*>(p);
}

}  // namespace

// A steady clock keeps transfer time-outs independent of changes to the wall clock. Replacements
// for these two should work as a pair: if wait_ms does not advance what now_ms reports, deadlines
// do not come nearer. The bus calls now_ms with mutex_ held, and wait_ms with it released.
Sim_Usb_Bus::Sim_Usb_Bus() {
  now_ms = [] {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  };
  wait_ms = [](unsigned int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

Sim_Usb_Bus::~Sim_Usb_Bus() = default;

// The bus keeps a pointer to the device, so the device must outlive its place here or be taken out
// with remove. Plugging in a device that is already present queues no second arrival, while one
// that was unplugged arrives again.
void Sim_Usb_Bus::plug(Sim_Usb_Device& device) {
  std::scoped_lock lock(mutex_);
  const bool known = std::find(devices_.begin(), devices_.end(), &device) != devices_.end();
  const bool arrives = !known || device.unplugged;
  device.unplugged = false;
  if (!known) devices_.push_back(&device);
  if (arrives) queue_hotplug(&device, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
  wake_.notify_all();
}

void Sim_Usb_Bus::unplug(Sim_Usb_Device& device) {
  std::scoped_lock lock(mutex_);
  // Worked out before the flag changes, so a second unplug, or one of a device the bus does not
  // know, queues no departure.
  const bool leaves = !device.unplugged &&
                      std::find(devices_.begin(), devices_.end(), &device) != devices_.end();
  device.unplugged = true;
  if (leaves) queue_hotplug(&device, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT);
  wake_.notify_all();
}

// Finds or creates the reference of a device within a context without raising its count; the
// caller does that if it keeps the pointer. The objects are allocated singly, so their addresses
// hold while refs_ grows.
Sim_Usb_Bus::Device_Ref* Sim_Usb_Bus::ref_for(Sim_Usb_Device* device, Context* context) {
  auto it = std::find_if(refs_.begin(), refs_.end(), [&](const auto& r) {
    return r->device == device && r->context == context;
  });
  if (it != refs_.end()) return it->get();
  refs_.push_back(std::make_unique<Device_Ref>());
  refs_.back()->device = device;
  refs_.back()->context = context;
  return refs_.back().get();
}

// Queues the event once for each active registration in an open context whose event mask and ids
// match. The callback is not run here, since the caller holds mutex_; run_events delivers it
// later.
void Sim_Usb_Bus::queue_hotplug(Sim_Usb_Device* device, libusb_hotplug_event event) {
  for (const auto& r : hotplug_) {
    if (!r.active || !r.context->open || (r.events & event) == 0) continue;
    if (r.vendor_id != LIBUSB_HOTPLUG_MATCH_ANY && r.vendor_id != device->vendor_id) continue;
    if (r.product_id != LIBUSB_HOTPLUG_MATCH_ANY && r.product_id != device->product_id) continue;
    Device_Ref* ref = ref_for(device, r.context);
    ++ref->references;  // held while the event waits, as the library holds its device
    hotplug_events_.push_back(Hotplug_Event{r.id, ref, event});
  }
}

// Takes the device out for good, unlike unplug, which leaves it known to the bus. No departure is
// queued. References and open handles still held are noted as misuse, then dropped all the same,
// so pointers to them are invalid afterwards.
void Sim_Usb_Bus::remove(Sim_Usb_Device& device) {
  std::scoped_lock lock(mutex_);
  device.unplugged = true;
  devices_.erase(std::remove(devices_.begin(), devices_.end(), &device), devices_.end());
  for (auto it = refs_.begin(); it != refs_.end();) {
    Device_Ref* r = it->get();
    if (r->device != &device) {
      ++it;
      continue;
    }
    if (r->references != 0) note("device removed with references held");
    for (auto& h : handles_)
      if (h->ref == r && h->open) note("device removed with a handle open");
    // Handles go before the reference they point at.
    handles_.remove_if([r](const auto& h) { return h->ref == r; });
    it = refs_.erase(it);
  }
}

// Sums over all contexts: a device listed once in each of two contexts, with neither list freed,
// counts 2.
int Sim_Usb_Bus::references_of(const Sim_Usb_Device& device) const {
  std::scoped_lock lock(mutex_);
  int n = 0;
  for (const auto& r : refs_)
    if (r->device == &device) n += r->references;
  return n;
}

int Sim_Usb_Bus::contexts_open() const {
  std::scoped_lock lock(mutex_);
  return static_cast<int>(std::count_if(contexts_.begin(), contexts_.end(),
                                        [](const auto& c) { return c->open; }));
}

int Sim_Usb_Bus::lists_out() const {
  std::scoped_lock lock(mutex_);
  return static_cast<int>(lists_.size());
}

int Sim_Usb_Bus::handles_open() const {
  std::scoped_lock lock(mutex_);
  return static_cast<int>(std::count_if(handles_.begin(), handles_.end(),
                                        [](const auto& h) { return h->open; }));
}

int Sim_Usb_Bus::transfers_allocated() const {
  std::scoped_lock lock(mutex_);
  return static_cast<int>(transfers_.size());
}

int Sim_Usb_Bus::transfers_in_flight() const {
  std::scoped_lock lock(mutex_);
  return static_cast<int>(std::count_if(transfers_.begin(), transfers_.end(),
                                        [](const auto& t) { return t.second->in_flight; }));
}

int Sim_Usb_Bus::max_transfers_in_flight() const {
  std::scoped_lock lock(mutex_);
  return max_in_flight_;
}

int Sim_Usb_Bus::event_calls() const {
  std::scoped_lock lock(mutex_);
  return event_calls_;
}

int Sim_Usb_Bus::cancellations() const {
  std::scoped_lock lock(mutex_);
  return cancellations_;
}

// Counts transfer callbacks of every status. The tally is raised when run_events settles a status,
// shortly before the callback itself runs; hot-plug callbacks are counted separately.
int Sim_Usb_Bus::callbacks_run() const {
  std::scoped_lock lock(mutex_);
  int n = 0;
  for (const auto& [status, count] : callbacks_) n += count;
  return n;
}

int Sim_Usb_Bus::callbacks_with(libusb_transfer_status status) const {
  std::scoped_lock lock(mutex_);
  const auto it = callbacks_.find(status);
  return it == callbacks_.end() ? 0 : it->second;
}

std::vector<int> Sim_Usb_Bus::submitted_lengths() const {
  std::scoped_lock lock(mutex_);
  return submitted_lengths_;
}

int Sim_Usb_Bus::total_references() const {
  std::scoped_lock lock(mutex_);
  int n = 0;
  for (const auto& r : refs_) n += r->references;
  return n;
}

std::vector<std::string> Sim_Usb_Bus::misuse() const {
  std::scoped_lock lock(mutex_);
  return misuse_;
}

// Emptying submitted_lengths_ also restarts the count that submits_before_error is compared with.
// Misuse notes, device memory counts and hot-plug counts are kept.
void Sim_Usb_Bus::clear_counts() {
  std::scoped_lock lock(mutex_);
  max_in_flight_ = 0;
  event_calls_ = 0;
  cancellations_ = 0;
  callbacks_.clear();
  submitted_lengths_.clear();
}

int Sim_Usb_Bus::hotplug_callbacks_registered() const {
  std::scoped_lock lock(mutex_);
  return static_cast<int>(std::count_if(hotplug_.begin(), hotplug_.end(),
                                        [](const auto& r) { return r.active; }));
}

int Sim_Usb_Bus::hotplug_callbacks_run() const {
  std::scoped_lock lock(mutex_);
  return hotplug_callbacks_run_;
}

int Sim_Usb_Bus::dev_mem_out() const {
  std::scoped_lock lock(mutex_);
  return static_cast<int>(dev_mem_.size());
}

int64_t Sim_Usb_Bus::last_event_timeout_us() const {
  std::scoped_lock lock(mutex_);
  return last_event_timeout_us_;
}

int Sim_Usb_Bus::dev_mem_allocations() const {
  std::scoped_lock lock(mutex_);
  return dev_mem_allocations_;
}

// Expects mutex_ to be held, as it is by the callers here; it takes no lock itself.
void Sim_Usb_Bus::note(std::string what) { misuse_.push_back(std::move(what)); }

Sim_Usb_Bus::Context* Sim_Usb_Bus::context_of(libusb_context* context) {
  for (auto& c : contexts_)
    if (as<libusb_context>(c.get()) == context && c->open) return c.get();
  note("unknown or closed context");
  return nullptr;
}

Sim_Usb_Bus::Device_Ref* Sim_Usb_Bus::ref_of(libusb_device* device) {
  for (auto& r : refs_)
    if (as<libusb_device>(r.get()) == device) return r.get();
  note("unknown device");
  return nullptr;
}

Sim_Usb_Bus::Handle* Sim_Usb_Bus::handle_of(libusb_device_handle* handle) {
  for (auto& h : handles_) {
    if (as<libusb_device_handle>(h.get()) != handle) continue;
    if (!h->open) {
      note("handle used after close");
      return nullptr;
    }
    return h.get();
  }
  note("unknown handle");
  return nullptr;
}

// Looks the pointer up by address and does not read through it, so a freed transfer can be passed
// in and is reported as misuse.
Sim_Usb_Bus::Transfer* Sim_Usb_Bus::transfer_of(libusb_transfer* transfer) {
  const auto it = transfers_.find(transfer);
  if (it == transfers_.end()) {
    note("unknown or freed transfer");
    return nullptr;
  }
  return it->second.get();
}

int Sim_Usb_Bus::init(libusb_context** context) {
  std::scoped_lock lock(mutex_);
  if (init_error != 0) return init_error;
  contexts_.push_back(std::make_unique<Context>());
  *context = as<libusb_context>(contexts_.back().get());
  return 0;
}

// Ends the context even when handles or transfers are still active, noting each of them first.
void Sim_Usb_Bus::exit(libusb_context* context) {
  std::scoped_lock lock(mutex_);
  Context* c = context_of(context);
  if (!c) return;
  for (const auto& h : handles_)
    if (h->open && h->ref->context == c) note("context ended with a handle open");
  for (const auto& [record, t] : transfers_)
    if (t->in_flight && t->handle && t->handle->ref->context == c)
      note("context ended with a transfer in flight");
  // Cleared before the wake-up, because an event call sleeping on wake_ checks this flag to know
  // it must return.
  c->open = false;
  wake_.notify_all();
  // The library drops the context's hot-plug callbacks with it.
  for (auto& r : hotplug_)
    if (r.context == c) r.active = false;
  // Queued events each hold a device reference. Since they will not be delivered now, the
  // references are given back here, or the counts would stay too high.
  for (auto it = hotplug_events_.begin(); it != hotplug_events_.end();) {
    if (it->ref->context == c) {
      --it->ref->references;
      it = hotplug_events_.erase(it);
    } else {
      ++it;
    }
  }
}

int Sim_Usb_Bus::set_log_level(libusb_context* context, int /*level*/) {
  std::scoped_lock lock(mutex_);
  return context_of(context) ? 0 : LIBUSB_ERROR_INVALID_PARAM;
}

const libusb_version* Sim_Usb_Bus::get_version() { return &version; }

const char* Sim_Usb_Bus::error_name(int error_code) {
  switch (error_code) {
    case LIBUSB_SUCCESS: return "LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED";
    case LIBUSB_ERROR_IO: return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_INVALID_PARAM: return "LIBUSB_ERROR_INVALID_PARAM";
    case LIBUSB_ERROR_ACCESS: return "LIBUSB_ERROR_ACCESS";
    case LIBUSB_ERROR_NO_DEVICE: return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_NOT_FOUND: return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_BUSY: return "LIBUSB_ERROR_BUSY";
    case LIBUSB_ERROR_TIMEOUT: return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_OVERFLOW: return "LIBUSB_ERROR_OVERFLOW";
    case LIBUSB_ERROR_PIPE: return "LIBUSB_ERROR_PIPE";
    case LIBUSB_ERROR_INTERRUPTED: return "LIBUSB_ERROR_INTERRUPTED";
    case LIBUSB_ERROR_NO_MEM: return "LIBUSB_ERROR_NO_MEM";
    case LIBUSB_ERROR_NOT_SUPPORTED: return "LIBUSB_ERROR_NOT_SUPPORTED";
    case LIBUSB_ERROR_OTHER: return "LIBUSB_ERROR_OTHER";
    default: return "**UNKNOWN**";
  }
}

// Each entry takes a reference, which free_device_list gives back if asked to. Unplugged and
// unlisted devices are skipped. An unlisted device can still be reached by wrap_sys_device or
// hot-plug, which do not look at that flag.
ssize_t Sim_Usb_Bus::get_device_list(libusb_context* context, libusb_device*** list) {
  std::scoped_lock lock(mutex_);
  Context* c = context_of(context);
  if (!c) return LIBUSB_ERROR_INVALID_PARAM;
  auto& entries = lists_.emplace_back();
  for (Sim_Usb_Device* d : devices_) {
    if (d->unplugged || !d->listed) continue;
    auto it = std::find_if(refs_.begin(), refs_.end(),
                           [&](const auto& r) { return r->device == d && r->context == c; });
    if (it == refs_.end()) {
      refs_.push_back(std::make_unique<Device_Ref>());
      refs_.back()->device = d;
      refs_.back()->context = c;
      it = std::prev(refs_.end());
    }
    ++(*it)->references;
    entries.push_back(as<libusb_device>(it->get()));
  }
  // Counted before the terminating null is added: two devices give a return value of 2 and three
  // entries. The data pointer is taken after the last insertion, as growing the vector could move
  // its storage.
  const auto count = static_cast<ssize_t>(entries.size());
  entries.push_back(nullptr);
  *list = entries.data();
  return count;
}

// The address of the first entry identifies the list, so the caller must pass back the pointer it
// was given. With unref_devices at 0 the devices stay referenced and the caller has to release
// each one.
void Sim_Usb_Bus::free_device_list(libusb_device** list, int unref_devices) {
  std::scoped_lock lock(mutex_);
  const auto it = std::find_if(lists_.begin(), lists_.end(),
                               [&](const auto& l) { return l.data() == list; });
  if (it == lists_.end()) {
    note("free of an unknown device list");
    return;
  }
  if (unref_devices) {
    for (libusb_device* d : *it) {
      if (!d) continue;
      if (Device_Ref* r = ref_of(d)) --r->references;
    }
  }
  lists_.erase(it);
}

int Sim_Usb_Bus::get_device_descriptor(libusb_device* device,
                                       libusb_device_descriptor* descriptor) {
  std::scoped_lock lock(mutex_);
  Device_Ref* r = ref_of(device);
  if (!r) return LIBUSB_ERROR_INVALID_PARAM;
  if (r->device->descriptor_fails) return LIBUSB_ERROR_IO;
  *descriptor = {};
  descriptor->bLength = LIBUSB_DT_DEVICE_SIZE;
  descriptor->bDescriptorType = LIBUSB_DT_DEVICE;
  descriptor->bcdUSB = r->device->bcd_usb;
  descriptor->bcdDevice = r->device->bcd_device;
  descriptor->bMaxPacketSize0 = 64;
  descriptor->idVendor = r->device->vendor_id;
  descriptor->idProduct = r->device->product_id;
  descriptor->bNumConfigurations = 1;
  return 0;
}

uint8_t Sim_Usb_Bus::get_bus_number(libusb_device* device) {
  std::scoped_lock lock(mutex_);
  Device_Ref* r = ref_of(device);
  return r ? r->device->bus_number : 0;
}

// Returns the number of ports written. A path longer than the caller's array gives an overflow
// error and writes nothing: three ports into room for two fails whole instead of being cut short.
int Sim_Usb_Bus::get_port_numbers(libusb_device* device, uint8_t* port_numbers,
                                  int port_numbers_len) {
  std::scoped_lock lock(mutex_);
  Device_Ref* r = ref_of(device);
  if (!r) return LIBUSB_ERROR_INVALID_PARAM;
  const auto& ports = r->device->port_numbers;
  if (static_cast<int>(ports.size()) > port_numbers_len) return LIBUSB_ERROR_OVERFLOW;
  std::copy(ports.begin(), ports.end(), port_numbers);
  return static_cast<int>(ports.size());
}

uint8_t Sim_Usb_Bus::get_device_address(libusb_device* device) {
  std::scoped_lock lock(mutex_);
  Device_Ref* r = ref_of(device);
  return r ? r->device->device_address : 0;
}

// The reference count is not raised, so the pointer is only borrowed from the handle.
libusb_device* Sim_Usb_Bus::get_device(libusb_device_handle* handle) {
  std::scoped_lock lock(mutex_);
  Handle* h = handle_of(handle);
  return h ? as<libusb_device>(h->ref) : nullptr;
}

// The last element of the port path is the device's own port: a path of 1, 4, 2 gives 2. An empty
// path or an unknown device gives 0.
uint8_t Sim_Usb_Bus::get_port_number(libusb_device* device) {
  std::scoped_lock lock(mutex_);
  Device_Ref* r = ref_of(device);
  return r && !r->device->port_numbers.empty() ? r->device->port_numbers.back() : 0;
}

int Sim_Usb_Bus::get_device_speed(libusb_device* device) {
  std::scoped_lock lock(mutex_);
  Device_Ref* r = ref_of(device);
  return r ? r->device->speed : LIBUSB_SPEED_UNKNOWN;
}

libusb_device* Sim_Usb_Bus::ref_device(libusb_device* device) {
  std::scoped_lock lock(mutex_);
  if (Device_Ref* r = ref_of(device)) ++r->references;
  return device;
}

// An extra release is noted and the count stays at 0, so it cannot go negative and cancel out a
// reference taken elsewhere.
void Sim_Usb_Bus::unref_device(libusb_device* device) {
  std::scoped_lock lock(mutex_);
  Device_Ref* r = ref_of(device);
  if (!r) return;
  if (r->references <= 0) {
    note("device unreferenced more often than referenced");
    return;
  }
  --r->references;
}

int Sim_Usb_Bus::has_capability(uint32_t capability) {
  std::scoped_lock lock(mutex_);
  switch (capability) {
    case LIBUSB_CAP_HAS_CAPABILITY: return 1;
    case LIBUSB_CAP_HAS_HOTPLUG: return hotplug_capability ? 1 : 0;
    default: return 0;
  }
}

// The handle takes a device reference of its own, which close gives back, so the caller may free
// its device list while the handle is in use.
int Sim_Usb_Bus::open(libusb_device* device, libusb_device_handle** handle) {
  std::scoped_lock lock(mutex_);
  Device_Ref* r = ref_of(device);
  if (!r) return LIBUSB_ERROR_INVALID_PARAM;
  if (r->device->unplugged) return LIBUSB_ERROR_NO_DEVICE;
  if (r->device->open_error != 0) return r->device->open_error;
  handles_.push_back(std::make_unique<Handle>());
  handles_.back()->ref = r;
  ++r->references;
  *handle = as<libusb_device_handle>(handles_.back().get());
  return 0;
}

namespace {

// Whether two descriptors refer to the same open file.
bool same_file(int a, int b) {
  // A negative descriptor, or one that cannot be queried, matches nothing. Device and inode
  // numbers are compared rather than descriptor values, so a duplicated descriptor still finds its
  // device.
  struct stat sa {}, sb {};
  return a >= 0 && b >= 0 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

// Opens a handle over a descriptor the caller already has, by matching it with the file of a known
// device. The descriptor is logged on the device only after the checks have passed. It stays the
// caller's: close does not close it, but notes when it has gone before the handle.
int Sim_Usb_Bus::wrap_sys_device(libusb_context* context, intptr_t sys_dev,
                                 libusb_device_handle** handle) {
  std::scoped_lock lock(mutex_);
  Context* c = context_of(context);
  if (!c || !handle) return LIBUSB_ERROR_INVALID_PARAM;
  const int fd = static_cast<int>(sys_dev);
  if (::fcntl(fd, F_GETFD) == -1) return LIBUSB_ERROR_IO;
  const auto it = std::find_if(devices_.begin(), devices_.end(), [fd](Sim_Usb_Device* d) {
    return same_file(d->device_file, fd);
  });
  if (it == devices_.end()) return LIBUSB_ERROR_NO_DEVICE;
  Sim_Usb_Device* device = *it;
  if (device->unplugged) return LIBUSB_ERROR_NO_DEVICE;
  if (device->open_error != 0) return device->open_error;
  device->wrapped_descriptors.push_back(fd);
  Device_Ref* r = ref_for(device, c);
  handles_.push_back(std::make_unique<Handle>());
  handles_.back()->ref = r;
  handles_.back()->wrapped = fd;
  ++r->references;
  *handle = as<libusb_device_handle>(handles_.back().get());
  return 0;
}

// Leftover transfers and device memory are noted, but the handle is closed regardless. The order
// expected of callers is to let transfers finish, free device memory, close the handle, and only
// then close a wrapped descriptor.
void Sim_Usb_Bus::close(libusb_device_handle* handle) {
  std::scoped_lock lock(mutex_);
  Handle* h = handle_of(handle);
  if (!h) return;
  if (h->wrapped >= 0 && ::fcntl(h->wrapped, F_GETFD) == -1)
    note("descriptor closed before the handle wrapped over it");
  for (const auto& [record, t] : transfers_)
    if (t->in_flight && t->handle == h) note("handle closed with a transfer in flight");
  for (const auto& [bytes, memory] : dev_mem_)
    if (memory.handle == h) note("handle closed with device memory out");
  h->open = false;
  h->ref->device->interface_claimed = false;
  --h->ref->references;
}

int Sim_Usb_Bus::set_configuration(libusb_device_handle* handle, int configuration) {
  std::scoped_lock lock(mutex_);
  Handle* h = handle_of(handle);
  if (!h) return LIBUSB_ERROR_INVALID_PARAM;
  if (h->ref->device->unplugged) return LIBUSB_ERROR_NO_DEVICE;
  h->ref->device->configuration = configuration;
  return 0;
}

// Only interface 0 exists. A scripted claim error comes before the busy answer for an attached
// kernel driver, which has to be detached first. The claim is a flag on the device, not on the
// handle.
int Sim_Usb_Bus::claim_interface(libusb_device_handle* handle, int interface_number) {
  std::scoped_lock lock(mutex_);
  Handle* h = handle_of(handle);
  if (!h) return LIBUSB_ERROR_INVALID_PARAM;
  if (h->ref->device->unplugged) return LIBUSB_ERROR_NO_DEVICE;
  if (interface_number != 0) return LIBUSB_ERROR_NOT_FOUND;
  if (h->ref->device->claim_error != 0) return h->ref->device->claim_error;
  if (h->ref->device->kernel_driver_attached) return LIBUSB_ERROR_BUSY;
  h->ref->device->interface_claimed = true;
  return 0;
}

// The claim is dropped even if the device has been unplugged; the return value then still reports
// the missing device.
int Sim_Usb_Bus::release_interface(libusb_device_handle* handle, int interface_number) {
  std::scoped_lock lock(mutex_);
  Handle* h = handle_of(handle);
  if (!h) return LIBUSB_ERROR_INVALID_PARAM;
  if (interface_number != 0 || !h->ref->device->interface_claimed) return LIBUSB_ERROR_NOT_FOUND;
  h->ref->device->interface_claimed = false;
  return h->ref->device->unplugged ? LIBUSB_ERROR_NO_DEVICE : 0;
}

int Sim_Usb_Bus::clear_halt(libusb_device_handle* handle, unsigned char /*endpoint*/) {
  std::scoped_lock lock(mutex_);
  Handle* h = handle_of(handle);
  if (!h) return LIBUSB_ERROR_INVALID_PARAM;
  if (h->ref->device->unplugged) return LIBUSB_ERROR_NO_DEVICE;
  ++h->ref->device->clear_halts;
  return h->ref->device->clear_halt_error;
}

int Sim_Usb_Bus::reset_device(libusb_device_handle* handle) {
  std::scoped_lock lock(mutex_);
  Handle* h = handle_of(handle);
  if (!h) return LIBUSB_ERROR_INVALID_PARAM;
  if (h->ref->device->unplugged) return LIBUSB_ERROR_NO_DEVICE;
  ++h->ref->device->resets;
  h->ref->device->reset();
  return 0;
}

int Sim_Usb_Bus::kernel_driver_active(libusb_device_handle* handle, int interface_number) {
  std::scoped_lock lock(mutex_);
  Handle* h = handle_of(handle);
  if (!h) return LIBUSB_ERROR_INVALID_PARAM;
  if (h->ref->device->unplugged) return LIBUSB_ERROR_NO_DEVICE;
  if (interface_number != 0) return LIBUSB_ERROR_NOT_FOUND;
  return h->ref->device->kernel_driver_attached ? 1 : 0;
}

int Sim_Usb_Bus::detach_kernel_driver(libusb_device_handle* handle, int interface_number) {
  std::scoped_lock lock(mutex_);
  Handle* h = handle_of(handle);
  if (!h) return LIBUSB_ERROR_INVALID_PARAM;
  Sim_Usb_Device* d = h->ref->device;
  if (d->unplugged) return LIBUSB_ERROR_NO_DEVICE;
  if (interface_number != 0 || !d->kernel_driver_attached) return LIBUSB_ERROR_NOT_FOUND;
  if (d->detach_error != 0) return d->detach_error;
  d->kernel_driver_attached = false;
  ++d->kernel_detaches;
  return 0;
}

// The interface must be released first. After one detach and no attach the counts are 1 and 0, so
// attaching works; then they are equal and another attempt answers not found.
int Sim_Usb_Bus::attach_kernel_driver(libusb_device_handle* handle, int interface_number) {
  std::scoped_lock lock(mutex_);
  Handle* h = handle_of(handle);
  if (!h) return LIBUSB_ERROR_INVALID_PARAM;
  Sim_Usb_Device* d = h->ref->device;
  if (d->unplugged) return LIBUSB_ERROR_NO_DEVICE;
  if (interface_number != 0) return LIBUSB_ERROR_NOT_FOUND;
  if (d->interface_claimed) return LIBUSB_ERROR_BUSY;
  // Only a device that had a driver detached gets one back, as on a real bus.
  if (d->kernel_driver_attached || d->kernel_detaches == d->kernel_attaches)
    return LIBUSB_ERROR_NOT_FOUND;
  d->kernel_driver_attached = true;
  ++d->kernel_attaches;
  return 0;
}

// Passes the request straight to the device model and returns its result. This happens with mutex_
// held, so a device's control code should not call bus methods that take the lock.
int Sim_Usb_Bus::control_transfer(libusb_device_handle* handle, uint8_t request_type,
                                  uint8_t request, uint16_t value, uint16_t index,
                                  unsigned char* data, uint16_t length,
                                  unsigned int timeout_ms) {
  std::scoped_lock lock(mutex_);
  Handle* h = handle_of(handle);
  if (!h) return LIBUSB_ERROR_INVALID_PARAM;
  if (h->ref->device->unplugged) return LIBUSB_ERROR_NO_DEVICE;
  if (length > 0 && !data) {
    note("control transfer without a buffer");
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  return h->ref->device->control(
      Usb_Setup{request_type, request, value, index, length, timeout_ms}, data);
}

int Sim_Usb_Bus::bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                               unsigned char* data, int length, int* transferred,
                               unsigned int timeout_ms) {
  return sync_transfer(handle, endpoint, data, length, transferred, timeout_ms);
}

int Sim_Usb_Bus::interrupt_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                    unsigned char* data, int length, int* transferred,
                                    unsigned int timeout_ms) {
  return sync_transfer(handle, endpoint, data, length, transferred, timeout_ms);
}

namespace {

// Maps the outcome of an asynchronous transfer to the return code of a synchronous one, so a
// device model can script one kind of failure for both. A status without its own case becomes an
// I/O error.
int error_of(libusb_transfer_status status) {
  switch (status) {
    case LIBUSB_TRANSFER_COMPLETED: return 0;
    case LIBUSB_TRANSFER_TIMED_OUT: return LIBUSB_ERROR_TIMEOUT;
    case LIBUSB_TRANSFER_STALL: return LIBUSB_ERROR_PIPE;
    case LIBUSB_TRANSFER_NO_DEVICE: return LIBUSB_ERROR_NO_DEVICE;
    case LIBUSB_TRANSFER_OVERFLOW: return LIBUSB_ERROR_OVERFLOW;
    case LIBUSB_TRANSFER_CANCELLED: return LIBUSB_ERROR_INTERRUPTED;
    default: return LIBUSB_ERROR_IO;
  }
}

}  // namespace

// Shared by bulk and interrupt transfers, and works on the device directly without creating a
// transfer record. The count of bytes moved is reported with errors and time-outs too, so a caller
// can keep partial data.
int Sim_Usb_Bus::sync_transfer(libusb_device_handle* handle, unsigned char endpoint,
                               unsigned char* data, int length, int* transferred,
                               unsigned int timeout_ms) {
  int moved = 0;
  // Set to 0 first, so the early error returns leave a defined count.
  if (transferred) *transferred = 0;
  std::unique_lock lock(mutex_);
  Handle* h = handle_of(handle);
  if (!h) return LIBUSB_ERROR_INVALID_PARAM;
  Sim_Usb_Device* device = h->ref->device;
  if (device->unplugged) return LIBUSB_ERROR_NO_DEVICE;
  if (length < 0 || (length > 0 && !data)) {
    note("synchronous transfer without a buffer");
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  int result = 0;
  bool silent = false;
  if (endpoint & LIBUSB_ENDPOINT_IN) {
    // Collects answers until the buffer is full, the device ends its data, or it fails. With
    // length 1024, answers of 512 and then 100 with end_of_data give 612 bytes and success. An
    // answer of 0 bytes without end_of_data means the endpoint is silent, which ends in a
    // time-out.
    while (moved < length) {
      const Bulk_Answer answer = device->bulk_in(endpoint, data + moved, length - moved);
      if (answer.error != 0) {
        result = answer.error;
        break;
      }
      if (answer.fail) {
        result = error_of(*answer.fail);
        break;
      }
      const int bytes = std::clamp(answer.bytes, 0, length - moved);
      moved += bytes;
      if (answer.end_of_data) break;
      if (bytes == 0) {
        silent = true;
        break;
      }
    }
  } else {
    // A negative answer is an error code, and 0 for a non-empty buffer counts as silence. A
    // zero-length write succeeds without asking the device.
    const int taken = length == 0 ? 0 : device->bulk_out(endpoint, data, length);
    if (taken < 0)
      result = taken;
    else if (taken == 0 && length > 0)
      silent = true;
    else
      moved = std::min(taken, length);
  }
  if (silent) {
    // The library waits out the time-out; without one it would wait for ever.
    if (timeout_ms == 0) note("synchronous transfer without a time-out on a silent endpoint");
    // Released for the wait, so other threads can use the bus meanwhile. The device is not asked
    // again afterwards: what was moved before the silence is reported along with the time-out.
    lock.unlock();
    wait_ms(timeout_ms == 0 ? 60000 : timeout_ms);
    result = LIBUSB_ERROR_TIMEOUT;
  }
  if (transferred) *transferred = moved;
  return result;
}

libusb_transfer* Sim_Usb_Bus::alloc_transfer(int iso_packets) {
  std::scoped_lock lock(mutex_);
  if (iso_packets != 0) {
    note("isochronous transfers are not simulated");
    return nullptr;
  }
  // A negative value sets no limit. With 2, two allocations succeed and count it down to 0, after
  // which each further one returns null until the value is changed.
  if (allocs_before_failure == 0) return nullptr;
  if (allocs_before_failure > 0) --allocs_before_failure;
  auto t = std::make_unique<Transfer>();
  t->record.reset(new libusb_transfer{});
  // The raw pointer is taken before ownership moves into the map, because it is both the key and
  // the return value.
  libusb_transfer* record = t->record.get();
  transfers_.emplace(record, std::move(t));
  return record;
}

// Validates the transfer and marks it in flight; no data moves until an event call. The handle,
// buffer and callback must stay valid until the callback has run.
int Sim_Usb_Bus::submit_transfer(libusb_transfer* transfer) {
  std::scoped_lock lock(mutex_);
  Transfer* t = transfer_of(transfer);
  if (!t) return LIBUSB_ERROR_INVALID_PARAM;
  if (t->in_flight) {
    note("transfer resubmitted while in flight");
    return LIBUSB_ERROR_BUSY;
  }
  Handle* h = handle_of(transfer->dev_handle);
  if (!h) return LIBUSB_ERROR_INVALID_PARAM;
  if (h->ref->device->unplugged) return LIBUSB_ERROR_NO_DEVICE;
  if (transfer->type != LIBUSB_TRANSFER_TYPE_BULK || !(transfer->endpoint & LIBUSB_ENDPOINT_IN))
    return LIBUSB_ERROR_NOT_SUPPORTED;
  if (transfer->length < 0 || (transfer->length > 0 && !transfer->buffer) || !transfer->callback) {
    note("transfer submitted without buffer or callback");
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  // Counts accepted submissions since the last clear_counts: with submits_before_error at 3, three
  // go through and the fourth gets the error.
  if (submit_error != 0 && static_cast<int>(submitted_lengths_.size()) >= submits_before_error)
    return submit_error;
  t->handle = h;
  t->in_flight = true;
  t->cancel_requested = false;
  t->sequence = ++submit_sequence_;
  t->submitted_at_ms = now_ms();
  // Reset because run_events adds to this field across calls; a leftover count would shift where a
  // resubmitted transfer's data starts.
  transfer->actual_length = 0;
  submitted_lengths_.push_back(transfer->length);
  const int in_flight = static_cast<int>(std::count_if(
      transfers_.begin(), transfers_.end(), [](const auto& e) { return e.second->in_flight; }));
  max_in_flight_ = std::max(max_in_flight_, in_flight);
  return 0;
}

// Only records the request. The transfer stays in flight, and its buffer in use, until run_events
// returns it and runs its callback. A second request before then answers not found and does not
// inform the device again.
int Sim_Usb_Bus::cancel_transfer(libusb_transfer* transfer) {
  std::scoped_lock lock(mutex_);
  Transfer* t = transfer_of(transfer);
  if (!t) return LIBUSB_ERROR_INVALID_PARAM;
  if (!t->in_flight || t->cancel_requested) return LIBUSB_ERROR_NOT_FOUND;
  t->cancel_requested = true;
  t->cancelled_at_ms = now_ms();
  ++cancellations_;
  t->handle->ref->device->bulk_cancelled(transfer->endpoint);
  return 0;
}

void Sim_Usb_Bus::free_transfer(libusb_transfer* transfer) {
  std::scoped_lock lock(mutex_);
  // Freeing null is allowed, so it returns before transfer_of could record it as misuse.
  if (!transfer) return;
  Transfer* t = transfer_of(transfer);
  if (!t) return;
  if (t->in_flight) {
    note("transfer freed while in flight");
    return;  // kept: the simulated library still owns it
  }
  transfers_.erase(transfer);
}

// Records the requested time-out in microseconds, -1 for none, then waits in whole milliseconds. A
// time-out of 1 s and 500900 us is recorded as 1500900 and waits at most 1500 ms; one under a
// millisecond becomes a poll without waiting.
int Sim_Usb_Bus::handle_events_timeout(libusb_context* context, timeval* timeout) {
  {
    std::scoped_lock lock(mutex_);
    last_event_timeout_us_ =
        timeout ? int64_t{timeout->tv_sec} * 1000000 + timeout->tv_usec : -1;
  }
  const unsigned int ms =
      timeout ? static_cast<unsigned int>(timeout->tv_sec * 1000 + timeout->tv_usec / 1000) : 60000;
  return run_events(context, ms);
}

// Returns at once when the flag is already set, without counting an event call. Otherwise it
// handles events for a short while and may return with the flag still 0, so callers need to loop
// on it.
int Sim_Usb_Bus::handle_events_completed(libusb_context* context, int* completed) {
  if (completed && *completed) return 0;
  return run_events(context, 10);
}

int Sim_Usb_Bus::handle_events_timeout_completed(libusb_context* context, timeval* timeout,
                                                 int* completed) {
  if (completed && *completed) return 0;
  return handle_events_timeout(context, timeout);
}

int Sim_Usb_Bus::handle_events(libusb_context* context) {
  if (events_error == 0) return run_events(context, 60000);
  // A failing call returns at once; an interrupt still ends one call without an error.
  std::scoped_lock lock(mutex_);
  Context* c = context_of(context);
  if (!c) return LIBUSB_ERROR_INVALID_PARAM;
  ++event_calls_;
  if (c->interrupted) {
    c->interrupted = false;
    return 0;
  }
  return events_error;
}

// The flag stays set until an event call consumes it, so an interrupt sent while nobody is waiting
// ends the next call. It is set before the wake-up so that a sleeping call finds it when it checks
// its condition.
void Sim_Usb_Bus::interrupt_event_handler(libusb_context* context) {
  std::scoped_lock lock(mutex_);
  if (Context* c = context_of(context)) c->interrupted = true;
  wake_.notify_all();
}

// Registrations are matched by id when an event is delivered. Even the arrivals reported for
// devices already present are only queued, so the callback first runs in a later event call, not
// inside the registration.
int Sim_Usb_Bus::hotplug_register_callback(libusb_context* context, int events, int flags,
                                           int vendor_id, int product_id, int /*dev_class*/,
                                           libusb_hotplug_callback_fn callback, void* user_data,
                                           libusb_hotplug_callback_handle* callback_handle) {
  std::scoped_lock lock(mutex_);
  Context* c = context_of(context);
  if (!c || !callback || events == 0) return LIBUSB_ERROR_INVALID_PARAM;
  if (hotplug_register_error != 0) return hotplug_register_error;
  Hotplug_Registration r;
  r.context = c;
  r.events = events;
  r.vendor_id = vendor_id;
  r.product_id = product_id;
  r.callback = callback;
  r.user_data = user_data;
  r.id = next_hotplug_id_++;
  hotplug_.push_back(r);
  if (callback_handle) *callback_handle = r.id;
  // As the library: enumerating reports the devices already present as arrivals (a
  // registration for departures only hears nothing of them).
  if ((flags & LIBUSB_HOTPLUG_ENUMERATE) && (events & LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED)) {
    for (Sim_Usb_Device* d : devices_) {
      if (d->unplugged) continue;
      if (vendor_id != LIBUSB_HOTPLUG_MATCH_ANY && vendor_id != d->vendor_id) continue;
      if (product_id != LIBUSB_HOTPLUG_MATCH_ANY && product_id != d->product_id) continue;
      Device_Ref* ref = ref_for(d, c);
      // As in queue_hotplug, the waiting event holds a reference, which run_events or exit gives
      // back.
      ++ref->references;
      hotplug_events_.push_back(Hotplug_Event{r.id, ref, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED});
    }
  }
  return 0;
}

void Sim_Usb_Bus::hotplug_deregister_callback(libusb_context* context,
                                              libusb_hotplug_callback_handle callback_handle) {
  std::scoped_lock lock(mutex_);
  Context* c = context_of(context);
  if (!c) return;
  const auto it = std::find_if(hotplug_.begin(), hotplug_.end(), [&](const auto& r) {
    return r.id == callback_handle && r.context == c && r.active;
  });
  if (it == hotplug_.end()) {
    note("deregistration of an unknown hot-plug callback");
    return;
  }
  // The entry is kept but inactive. Events already queued for it are still taken by run_events,
  // which skips the callback and releases their references.
  it->active = false;
}

// Returns null when the memory is unavailable, the device is unplugged or the length is 0, so
// callers need a fallback to ordinary buffers. The buffer's address is the key by which
// dev_mem_free finds it.
unsigned char* Sim_Usb_Bus::dev_mem_alloc(libusb_device_handle* handle, size_t length) {
  std::scoped_lock lock(mutex_);
  Handle* h = handle_of(handle);
  if (!h || !dev_mem_available || h->ref->device->unplugged || length == 0) return nullptr;
  Device_Memory memory;
  memory.bytes = std::make_unique<unsigned char[]>(length);
  memory.length = length;
  memory.handle = h;
  unsigned char* bytes = memory.bytes.get();
  dev_mem_.emplace(bytes, std::move(memory));
  ++dev_mem_allocations_;
  return bytes;
}

// A wrong length, a different handle or a transfer still using the memory is noted, yet the memory
// is freed. Only an unknown pointer is refused.
int Sim_Usb_Bus::dev_mem_free(libusb_device_handle* handle, unsigned char* buffer,
                              size_t length) {
  std::scoped_lock lock(mutex_);
  Handle* h = handle_of(handle);
  const auto it = dev_mem_.find(buffer);
  if (it == dev_mem_.end()) {
    note("free of unknown device memory");
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  if (it->second.length != length) note("device memory freed with another length");
  if (h && it->second.handle != h) note("device memory freed through another handle");
  for (const auto& [record, t] : transfers_)
    if (t->in_flight && record->buffer >= buffer && record->buffer < buffer + it->second.length)
      note("device memory freed under a transfer in flight");
  dev_mem_.erase(it);
  return 0;
}

// Looks for work at most twice: once at the start and, if nothing was ready, once more after
// waiting. Events and finished transfers are gathered under the lock and their callbacks run after
// it is released, so a callback can resubmit, cancel or free transfers. It returns 0 when the wait
// ends with nothing to do.
int Sim_Usb_Bus::run_events(libusb_context* context, unsigned int wait_limit_ms) {
  std::vector<libusb_transfer*> ready;
  std::vector<Hotplug_Event> arrivals;
  for (int pass = 0; pass < 2 && ready.empty() && arrivals.empty(); ++pass) {
    std::unique_lock lock(mutex_);
    Context* c = context_of(context);
    if (!c) return LIBUSB_ERROR_INVALID_PARAM;
    // Counted on the first pass only, so one call counts once even if it looks twice.
    if (pass == 0) ++event_calls_;
    if (c->interrupted) {
      c->interrupted = false;
      return 0;
    }

    for (auto it = hotplug_events_.begin(); it != hotplug_events_.end();) {
      if (it->ref->context == c) {
        arrivals.push_back(*it);
        it = hotplug_events_.erase(it);
      } else {
        ++it;
      }
    }

    std::vector<Transfer*> pending;
    for (auto& [record, t] : transfers_)
      if (t->in_flight && t->handle->ref->context == c) pending.push_back(t.get());
    // Submission order decides who gets the device's data first. Newest first reverses it, which
    // lets a test check code that must cope with completions out of order.
    std::sort(pending.begin(), pending.end(), [this](const Transfer* a, const Transfer* b) {
      return complete_newest_first ? a->sequence > b->sequence : a->sequence < b->sequence;
    });

    const uint64_t now = now_ms();
    uint64_t next_deadline = UINT64_MAX;
    std::vector<std::pair<Sim_Usb_Device*, uint8_t>> starved;  // endpoints that ran dry
    for (Transfer* t : pending) {
      // Transfers beyond the limit remain in flight and are looked at by a later event call.
      if (static_cast<int>(ready.size()) >= completions_per_event) break;
      libusb_transfer* record = t->record.get();
      Sim_Usb_Device* device = t->handle->ref->device;
      std::optional<libusb_transfer_status> status;
      if (device->unplugged) {
        status = LIBUSB_TRANSFER_NO_DEVICE;
      } else if (t->cancel_requested) {
        const uint64_t gap = cancel_gap_ms.load();
        // Spaces out cancelled transfers. With a gap of 5 and two cancelled at 100, none returned
        // since, the first is due at 105; once it returns then, the second is due at 110. A gap of
        // 0 returns them without delay.
        const uint64_t due = gap == 0 ? 0 : std::max(t->cancelled_at_ms, last_cancel_return_ms_) + gap;
        if (now >= due) {
          status = LIBUSB_TRANSFER_CANCELLED;
          last_cancel_return_ms_ = now;
        } else {
          next_deadline = std::min(next_deadline, due);
        }
      } else {
        const std::pair<Sim_Usb_Device*, uint8_t> endpoint{device, record->endpoint};
        const bool dry = std::find(starved.begin(), starved.end(), endpoint) != starved.end();
        if (!dry) {
          // Asks only for what is still missing, so a transfer can fill up over several event
          // calls: a length of 1024 with 600 bytes so far asks for 424 at offset 600.
          const Bulk_Answer answer =
              device->bulk_in(record->endpoint, record->buffer + record->actual_length,
                              record->length - record->actual_length);
          if (answer.fail) {
            status = *answer.fail;
          } else if (answer.error != 0) {
            status = LIBUSB_TRANSFER_ERROR;
          } else {
            record->actual_length += std::clamp(answer.bytes, 0, record->length - record->actual_length);
            if (record->actual_length == record->length || answer.end_of_data)
              status = LIBUSB_TRANSFER_COMPLETED;
            else
              starved.push_back(endpoint);  // later transfers of this endpoint wait their turn
          }
        }
        // Applies only while no status is set, so data that completes the transfer in this pass
        // wins over an expired time-out. A time-out of 0 means no deadline.
        if (!status && record->timeout != 0) {
          const uint64_t deadline = t->submitted_at_ms + record->timeout;
          if (now >= deadline)
            status = LIBUSB_TRANSFER_TIMED_OUT;
          else
            next_deadline = std::min(next_deadline, deadline);
        }
      }
      if (status) {
        // The transfer leaves the in-flight state before its callback runs; otherwise resubmitting
        // it from the callback would be refused as busy.
        record->status = *status;
        t->in_flight = false;
        t->cancel_requested = false;
        ++callbacks_[*status];
        ready.push_back(record);
      }
    }
    // With something to deliver there is no reason to wait, and after the second pass the call
    // ends even if nothing came.
    if (!ready.empty() || !arrivals.empty() || pass == 1) break;
    if (pending.empty() && std::any_of(hotplug_.begin(), hotplug_.end(), [&](const auto& r) {
          return r.active && r.context == c;
        })) {
      // A context that only listens for plugs: the library sleeps until a plug, an unplug or
      // an interrupt arrives, whatever the clock of the transfers does.
      wake_.wait_for(lock, std::chrono::milliseconds(wait_limit_ms), [&] {
        return c->interrupted || !c->open ||
               std::any_of(hotplug_events_.begin(), hotplug_events_.end(),
                           [&](const Hotplug_Event& e) { return e.ref->context == c; });
      });
      // Closing the context ends the wait like an interrupt does. Running out of time goes on to
      // the second pass instead.
      if (c->interrupted || !c->open) {
        c->interrupted = false;
        return 0;
      }
      continue;
    }
    // Nothing to complete: block like the library does, up to the limit or the next
    // transfer time-out, then look once more.
    uint64_t wait = wait_limit_ms;
    // Deadlines kept here lie after now, as those already reached settled their transfer, so the
    // subtraction cannot wrap. With a limit of 500 ms and a time-out due in 50, it waits 50 and
    // the second pass can report the time-out.
    if (next_deadline != UINT64_MAX) wait = std::min<uint64_t>(wait, next_deadline - now);
    // Released so that other threads can submit, cancel or unplug during the wait; the second pass
    // therefore builds its view of the bus afresh.
    lock.unlock();
    if (wait > 0) wait_ms(static_cast<unsigned int>(wait));
  }
  for (const Hotplug_Event& e : arrivals) {
    libusb_hotplug_callback_fn callback = nullptr;
    void* user_data = nullptr;
    {
      std::scoped_lock lock(mutex_);
      // Looked up again for each event, because an earlier callback or another thread may have
      // deregistered it since the event was queued. The function and its user data are copied out
      // so the callback can run without the lock.
      const auto it = std::find_if(hotplug_.begin(), hotplug_.end(),
                                   [&](const auto& r) { return r.id == e.id && r.active; });
      if (it != hotplug_.end()) {
        callback = it->callback;
        user_data = it->user_data;
        ++hotplug_callbacks_run_;
      }
    }
    if (callback && callback(context, reinterpret_cast<libusb_device*>(e.ref), e.event, user_data)) {
      std::scoped_lock lock(mutex_);
      for (auto& r : hotplug_)
        if (r.id == e.id) r.active = false;  // a callback that answers 1 is deregistered
    }
    std::scoped_lock lock(mutex_);
    // Gives back the reference taken when the event was queued, whether or not a callback ran. A
    // callback that wants to keep the device must take its own with ref_device.
    --e.ref->references;
  }
  // Transfer callbacks come after the hot-plug ones, in the order their statuses were settled. The
  // record is not touched after its callback, which may have freed it.
  for (libusb_transfer* record : ready) record->callback(record);
  return 0;
}

// Needs interface 0 to be claimed first; without a claim the answer is not found. A scripted error
// leaves the previous setting in place.
int Sim_Usb_Bus::set_interface_alt_setting(libusb_device_handle* handle, int interface_number,
                                           int alternate_setting) {
  std::scoped_lock lock(mutex_);
  Handle* h = handle_of(handle);
  if (!h) return LIBUSB_ERROR_INVALID_PARAM;
  Sim_Usb_Device* d = h->ref->device;
  if (d->unplugged) return LIBUSB_ERROR_NO_DEVICE;
  if (interface_number != 0 || !d->interface_claimed) return LIBUSB_ERROR_NOT_FOUND;
  if (d->alt_setting_error != 0) return d->alt_setting_error;
  d->alt_setting = alternate_setting;
  return 0;
}


}  // namespace Sim
