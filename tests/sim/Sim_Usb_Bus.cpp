#include "sim/Sim_Usb_Bus.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace Sim {

struct Sim_Usb_Bus::Context {
  bool open = true;
};

struct Sim_Usb_Bus::Device_Ref {
  Sim_Usb_Device* device = nullptr;
  Context* context = nullptr;
  int references = 0;
};

struct Sim_Usb_Bus::Handle {
  Device_Ref* ref = nullptr;
  bool open = true;
};

struct Sim_Usb_Bus::Transfer {
  std::unique_ptr<libusb_transfer> record;
  Handle* handle = nullptr;
  bool in_flight = false;
  bool cancel_requested = false;
  uint64_t sequence = 0;
  uint64_t submitted_at_ms = 0;
};

namespace {

template <typename To, typename From>
To* as(From* p) {
  return reinterpret_cast<To*>(p);
}

}  // namespace

Sim_Usb_Bus::Sim_Usb_Bus() {
  now_ms = [] {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  };
  wait_ms = [](unsigned int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

Sim_Usb_Bus::~Sim_Usb_Bus() = default;

void Sim_Usb_Bus::plug(Sim_Usb_Device& device) {
  std::scoped_lock lock(mutex_);
  device.unplugged = false;
  if (std::find(devices_.begin(), devices_.end(), &device) == devices_.end())
    devices_.push_back(&device);
}

void Sim_Usb_Bus::unplug(Sim_Usb_Device& device) {
  std::scoped_lock lock(mutex_);
  device.unplugged = true;
}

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
    handles_.remove_if([r](const auto& h) { return h->ref == r; });
    it = refs_.erase(it);
  }
}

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

void Sim_Usb_Bus::clear_counts() {
  std::scoped_lock lock(mutex_);
  max_in_flight_ = 0;
  event_calls_ = 0;
  cancellations_ = 0;
  callbacks_.clear();
  submitted_lengths_.clear();
}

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

void Sim_Usb_Bus::exit(libusb_context* context) {
  std::scoped_lock lock(mutex_);
  Context* c = context_of(context);
  if (!c) return;
  for (const auto& h : handles_)
    if (h->open && h->ref->context == c) note("context ended with a handle open");
  for (const auto& [record, t] : transfers_)
    if (t->in_flight && t->handle && t->handle->ref->context == c)
      note("context ended with a transfer in flight");
  c->open = false;
}

int Sim_Usb_Bus::set_log_level(libusb_context* context, int /*level*/) {
  std::scoped_lock lock(mutex_);
  return context_of(context) ? 0 : LIBUSB_ERROR_INVALID_PARAM;
}

ssize_t Sim_Usb_Bus::get_device_list(libusb_context* context, libusb_device*** list) {
  std::scoped_lock lock(mutex_);
  Context* c = context_of(context);
  if (!c) return LIBUSB_ERROR_INVALID_PARAM;
  auto& entries = lists_.emplace_back();
  for (Sim_Usb_Device* d : devices_) {
    if (d->unplugged) continue;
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
  const auto count = static_cast<ssize_t>(entries.size());
  entries.push_back(nullptr);
  *list = entries.data();
  return count;
}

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

void Sim_Usb_Bus::close(libusb_device_handle* handle) {
  std::scoped_lock lock(mutex_);
  Handle* h = handle_of(handle);
  if (!h) return;
  for (const auto& [record, t] : transfers_)
    if (t->in_flight && t->handle == h) note("handle closed with a transfer in flight");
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
  return 0;
}

int Sim_Usb_Bus::reset_device(libusb_device_handle* handle) {
  std::scoped_lock lock(mutex_);
  Handle* h = handle_of(handle);
  if (!h) return LIBUSB_ERROR_INVALID_PARAM;
  if (h->ref->device->unplugged) return LIBUSB_ERROR_NO_DEVICE;
  ++h->ref->device->resets;
  return 0;
}

int Sim_Usb_Bus::control_transfer(libusb_device_handle* handle, uint8_t request_type,
                                  uint8_t request, uint16_t value, uint16_t index,
                                  unsigned char* data, uint16_t length,
                                  unsigned int /*timeout_ms*/) {
  std::scoped_lock lock(mutex_);
  Handle* h = handle_of(handle);
  if (!h) return LIBUSB_ERROR_INVALID_PARAM;
  if (h->ref->device->unplugged) return LIBUSB_ERROR_NO_DEVICE;
  if (length > 0 && !data) {
    note("control transfer without a buffer");
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  return h->ref->device->control(Usb_Setup{request_type, request, value, index, length}, data);
}

libusb_transfer* Sim_Usb_Bus::alloc_transfer(int iso_packets) {
  std::scoped_lock lock(mutex_);
  if (iso_packets != 0) {
    note("isochronous transfers are not simulated");
    return nullptr;
  }
  auto t = std::make_unique<Transfer>();
  t->record.reset(new libusb_transfer{});
  libusb_transfer* record = t->record.get();
  transfers_.emplace(record, std::move(t));
  return record;
}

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
  t->handle = h;
  t->in_flight = true;
  t->cancel_requested = false;
  t->sequence = ++submit_sequence_;
  t->submitted_at_ms = now_ms();
  transfer->actual_length = 0;
  submitted_lengths_.push_back(transfer->length);
  const int in_flight = static_cast<int>(std::count_if(
      transfers_.begin(), transfers_.end(), [](const auto& e) { return e.second->in_flight; }));
  max_in_flight_ = std::max(max_in_flight_, in_flight);
  return 0;
}

int Sim_Usb_Bus::cancel_transfer(libusb_transfer* transfer) {
  std::scoped_lock lock(mutex_);
  Transfer* t = transfer_of(transfer);
  if (!t) return LIBUSB_ERROR_INVALID_PARAM;
  if (!t->in_flight || t->cancel_requested) return LIBUSB_ERROR_NOT_FOUND;
  t->cancel_requested = true;
  ++cancellations_;
  t->handle->ref->device->bulk_cancelled(transfer->endpoint);
  return 0;
}

void Sim_Usb_Bus::free_transfer(libusb_transfer* transfer) {
  std::scoped_lock lock(mutex_);
  if (!transfer) return;
  Transfer* t = transfer_of(transfer);
  if (!t) return;
  if (t->in_flight) {
    note("transfer freed while in flight");
    return;  // kept: the simulated library still owns it
  }
  transfers_.erase(transfer);
}

int Sim_Usb_Bus::handle_events_timeout(libusb_context* context, timeval* timeout) {
  const unsigned int ms =
      timeout ? static_cast<unsigned int>(timeout->tv_sec * 1000 + timeout->tv_usec / 1000) : 60000;
  return run_events(context, ms);
}

int Sim_Usb_Bus::handle_events_completed(libusb_context* context, int* completed) {
  if (completed && *completed) return 0;
  return run_events(context, 10);
}

int Sim_Usb_Bus::run_events(libusb_context* context, unsigned int wait_limit_ms) {
  std::vector<libusb_transfer*> ready;
  for (int pass = 0; pass < 2 && ready.empty(); ++pass) {
    std::unique_lock lock(mutex_);
    Context* c = context_of(context);
    if (!c) return LIBUSB_ERROR_INVALID_PARAM;
    if (pass == 0) ++event_calls_;

    std::vector<Transfer*> pending;
    for (auto& [record, t] : transfers_)
      if (t->in_flight && t->handle->ref->context == c) pending.push_back(t.get());
    std::sort(pending.begin(), pending.end(),
              [](const Transfer* a, const Transfer* b) { return a->sequence < b->sequence; });

    const uint64_t now = now_ms();
    uint64_t next_deadline = UINT64_MAX;
    std::vector<std::pair<Sim_Usb_Device*, uint8_t>> starved;  // endpoints that ran dry
    for (Transfer* t : pending) {
      if (static_cast<int>(ready.size()) >= completions_per_event) break;
      libusb_transfer* record = t->record.get();
      Sim_Usb_Device* device = t->handle->ref->device;
      std::optional<libusb_transfer_status> status;
      if (device->unplugged) {
        status = LIBUSB_TRANSFER_NO_DEVICE;
      } else if (t->cancel_requested) {
        status = LIBUSB_TRANSFER_CANCELLED;
      } else {
        const std::pair<Sim_Usb_Device*, uint8_t> endpoint{device, record->endpoint};
        const bool dry = std::find(starved.begin(), starved.end(), endpoint) != starved.end();
        if (!dry) {
          const Bulk_Answer answer =
              device->bulk_in(record->endpoint, record->buffer + record->actual_length,
                              record->length - record->actual_length);
          if (answer.fail) {
            status = *answer.fail;
          } else {
            record->actual_length += std::clamp(answer.bytes, 0, record->length - record->actual_length);
            if (record->actual_length == record->length || answer.end_of_data)
              status = LIBUSB_TRANSFER_COMPLETED;
            else
              starved.push_back(endpoint);  // later transfers of this endpoint wait their turn
          }
        }
        if (!status && record->timeout != 0) {
          const uint64_t deadline = t->submitted_at_ms + record->timeout;
          if (now >= deadline)
            status = LIBUSB_TRANSFER_TIMED_OUT;
          else
            next_deadline = std::min(next_deadline, deadline);
        }
      }
      if (status) {
        record->status = *status;
        t->in_flight = false;
        t->cancel_requested = false;
        ++callbacks_[*status];
        ready.push_back(record);
      }
    }
    if (!ready.empty() || pass == 1) break;
    // Nothing to complete: block like the library does, up to the limit or the next
    // transfer time-out, then look once more.
    uint64_t wait = wait_limit_ms;
    if (next_deadline != UINT64_MAX) wait = std::min<uint64_t>(wait, next_deadline - now);
    lock.unlock();
    if (wait > 0) wait_ms(static_cast<unsigned int>(wait));
  }
  for (libusb_transfer* record : ready) record->callback(record);
  return 0;
}

libusb_device* Sim_Usb_Bus::ref_device(libusb_device* device) {
  std::scoped_lock lock(mutex_);
  if (Device_Ref* r = ref_of(device)) ++r->references;
  return device;
}

void Sim_Usb_Bus::unref_device(libusb_device* device) {
  std::scoped_lock lock(mutex_);
  Device_Ref* r = ref_of(device);
  if (!r) return;
  if (r->references <= 0) {
    note("device reference given back twice");
    return;
  }
  --r->references;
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
  ++d->kernel_driver_detaches;
  return 0;
}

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

namespace {

int error_of(libusb_transfer_status status) {
  switch (status) {
    case LIBUSB_TRANSFER_TIMED_OUT: return LIBUSB_ERROR_TIMEOUT;
    case LIBUSB_TRANSFER_STALL: return LIBUSB_ERROR_PIPE;
    case LIBUSB_TRANSFER_NO_DEVICE: return LIBUSB_ERROR_NO_DEVICE;
    case LIBUSB_TRANSFER_OVERFLOW: return LIBUSB_ERROR_OVERFLOW;
    default: return LIBUSB_ERROR_IO;
  }
}

}  // namespace

int Sim_Usb_Bus::bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                               unsigned char* data, int length, int* actual_length,
                               unsigned int timeout_ms) {
  int moved = 0;
  {
    std::scoped_lock lock(mutex_);
    if (actual_length) *actual_length = 0;
    Handle* h = handle_of(handle);
    if (!h) return LIBUSB_ERROR_INVALID_PARAM;
    Sim_Usb_Device* d = h->ref->device;
    if (d->unplugged) return LIBUSB_ERROR_NO_DEVICE;
    if (!d->interface_claimed) return LIBUSB_ERROR_NOT_FOUND;
    if (length < 0 || (length > 0 && !data) || !actual_length) {
      note("bulk transfer without a buffer or a length out");
      return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (!(endpoint & LIBUSB_ENDPOINT_IN)) {
      const int taken = d->bulk_out(endpoint, data, length);
      if (taken < 0) return taken;
      moved = std::min(taken, length);
      *actual_length = moved;
      if (d->unplugged) return LIBUSB_ERROR_NO_DEVICE;
      if (moved == length) return 0;
    } else {
      bool silent = false;
      while (moved < length) {
        const Bulk_Answer answer = d->bulk_in(endpoint, data + moved, length - moved);
        if (answer.fail) {
          *actual_length = moved;
          return error_of(*answer.fail);
        }
        const int got = std::clamp(answer.bytes, 0, length - moved);
        moved += got;
        if (d->unplugged) {
          *actual_length = moved;
          return LIBUSB_ERROR_NO_DEVICE;
        }
        if (answer.end_of_data) break;
        if (got == 0) {
          silent = true;
          break;
        }
      }
      *actual_length = moved;
      if (!silent) return 0;
    }
  }
  // Nothing more comes: the transfer runs into its time-out, as the library's would.
  wait_ms(timeout_ms);
  return LIBUSB_ERROR_TIMEOUT;
}

const char* Sim_Usb_Bus::error_name(int errcode) { return libusb_error_name(errcode); }

}  // namespace Sim
