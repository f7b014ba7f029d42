// The plug listener and the host's event callbacks. The listener thread watches the bus
// through the plug context: a camera with firmware that arrives starts a bus scan and is
// reported to the host; a camera that holds a slot and leaves is closed, let go and reported.
//
// The thread runs from the start of the client to its release, which wakes it out of its
// event wait and joins it before the plug context is closed.

#include <libusb.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"
#include "sdk/usb/Usb_Library.h"

namespace {

// The host callbacks.
std::atomic<HVXCCD_PnpEvent> pnp_callback{nullptr};
std::atomic<HVXCCD_PnpEventId> pnp_in_callback{nullptr};
std::atomic<HVXCCD_PnpEventId> pnp_out_callback{nullptr};
std::atomic<HVXCCD_DataEvent> data_single_callback{nullptr};
std::atomic<HVXCCD_DataEvent> data_live_callback{nullptr};
std::atomic<HVXCCD_PnpEvent> data_error_callback{nullptr};

struct Listener {
  libusb_context* context = nullptr;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable ready_changed;
  bool ready = false;  // the callbacks are registered, or the thread gave up
  libusb_hotplug_callback_handle arrival = 0, removal = 0;
  bool has_arrival = false, has_removal = false;
  std::thread thread;

  void set_ready() {
    {
      std::scoped_lock lock(mutex);
      ready = true;
    }
    ready_changed.notify_all();
  }
};

std::mutex listener_mutex;
std::unique_ptr<Listener> listener;

struct Device_Place {
  uint16_t vid = 0, pid = 0;
  int bus = 0, port = 0, address = 0;
  std::string path;
};

Device_Place place_of(libusb_device* device, const char* no_descriptor_text) {
  Orvix::Usb_Library& usb = Orvix::usb_library();
  Device_Place p;
  libusb_device_descriptor descriptor{};
  if (usb.get_device_descriptor(device, &descriptor) == 0) {
    p.vid = descriptor.idVendor;
    p.pid = descriptor.idProduct;
  } else {
    hvxccd_log(4, "%s", no_descriptor_text);
  }
  p.bus = usb.get_bus_number(device);
  p.port = usb.get_port_number(device);
  p.address = usb.get_device_address(device);
  p.path = hvxccd_busPath(device);
  return p;
}

int LIBUSB_CALL hotplug_callback(libusb_context*, libusb_device* device, libusb_hotplug_event,
                                 void*) {
  hvxccd_log(4, "HVXCCD|HVXCCD|hotplug_callback device.In");
  const Device_Place p = place_of(device, "HVXCCD|HVXCCD|hotplug_callback No desc.Out");
  hvxccd_log(4,
             "HVXCCD|HVXCCD|hotplug_callback device.In  %04x:%04x  bus: %d     port address: %d "
             "q_path=%s",
             p.vid, p.pid, p.bus, p.address, p.path.c_str());
  // A device that still needs its firmware is left alone, as is any other device.
  if (isUnconfiguredHVXCCD(p.vid, p.pid) || !isConfiguredHVXCCD(p.vid, p.pid)) return 0;
  deepScanRequest = 1;
  ScanHVXCCD();
  const uint32_t index = hvxccd_devPath2index(p.path.c_str());
  if (index != kNoSlot) {
    hvxccd_log(4, "HVXCCD|HVXCCD|StartPnpEventListener.   %d", static_cast<int>(index));
    char id[64] = {};
    {
      std::scoped_lock lock(cydevMutex);
      std::memcpy(id, cydev[index].id, sizeof id);
    }
    pnpEventIn(id);
  }
  return 0;
}

int LIBUSB_CALL hotplug_callback_detach(libusb_context*, libusb_device* device,
                                        libusb_hotplug_event, void*) {
  const Device_Place p = place_of(device, "HVXCCD|HVXCCD|hotplug_callback_detach No desc.Out");
  hvxccd_log(4,
             "HVXCCD|HVXCCD|hotplug_callback device.Out  %04x:%04x  bus: %d     port address: %d  "
             "q_path=%s",
             p.vid, p.pid, p.bus, p.address, p.path.c_str());
  hvxccd_log(4, "HVXCCD|HVXCCD|hotplug_callback_detach device.Out");
  // No scan places a device meanwhile, and no open or close of a camera runs.
  const std::scoped_lock scan(scanMutex);
  const std::scoped_lock open_close(openCloseMutex);
  const uint32_t index = hvxccd_devPath2index(p.path.c_str());
  if (index == kNoSlot) return 0;
  char id[64] = {};
  hvxccd_handle* handle = nullptr;
  {
    std::scoped_lock lock(cydevMutex);
    HVXCCDCameraSlot& s = cydev[index];
    hvxccd_log(4, "HVXCCD|HVXCCD|StartPnpEventListener.   %d", static_cast<int>(index));
    hvxccd_log(4, "HVXCCD|HVXCCD|StartPnpEventListener.   %s", s.id);
    std::memset(s.devPath, 0, sizeof s.devPath);
    std::memcpy(id, s.id, sizeof id);
    handle = s.handle;
  }
  // The close stops live mode and a running exposure; a camera that is not open has no
  // handle and the close only says so.
  CloseHVXCCD(handle);
  {
    std::scoped_lock lock(cydevMutex);
    cydev[index].status = CAM_CONN_STATUS_REMOVED;
  }
  // Waits until no call is inside the camera, then destroys it with its threads joined.
  ReleaseHVXCCDResourceOne(index);
  {
    std::scoped_lock lock(cydevMutex);
    std::memcpy(cydev[index].id, id, sizeof id);
  }
  dumpCameraList();
  pnpEventOut(id);
  return 0;
}

void StartPnpEventListener(Listener* run) {
  Orvix::Usb_Library& usb = Orvix::usb_library();
  hvxccd_log(4, "HVXCCD|HVXCCD|StartPnpEventListener.start.libusb");
  if (!usb.has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
    hvxccd_log(4,
               "HVXCCD|HVXCCD|StartPnpEventListener.Error  Hotplug capabilites are not supported "
               "on this platform");
    std::printf("Hotplug capabilites are not supported on this platform\n");
    run->set_ready();
    return;
  }
  if (usb.hotplug_register_callback(run->context, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED,
                                    LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY,
                                    LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                    hotplug_callback, nullptr, &run->arrival) != LIBUSB_SUCCESS) {
    hvxccd_log(4, "HVXCCD|HVXCCD|StartPnpEventListener.Error  registering callback 0");
    run->set_ready();
    return;
  }
  run->has_arrival = true;
  if (usb.hotplug_register_callback(
          run->context, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, LIBUSB_HOTPLUG_ENUMERATE,
          LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
          hotplug_callback_detach, nullptr, &run->removal) != LIBUSB_SUCCESS) {
    hvxccd_log(4, "HVXCCD|HVXCCD|StartPnpEventListener.Error  registering callback 1");
    std::fputs("Error registering callback 1\n", stderr);
    run->set_ready();
    return;
  }
  run->has_removal = true;
  run->set_ready();
  while (!run->stop) {
    const int result = usb.handle_events(run->context);
    if (result < 0) {
      std::printf("libusb_handle_events() failed: %s\n", usb.error_name(result));
      // A failing call returns at once: without a pause the listener would spin and flood
      // the output for as long as the failure lasts.
      hvxccd_sleepMs(10);
    }
  }
}

// A process that ends with the client still started (the release is skipped unless the
// configuration forces it) must not end with the listener thread running: destroying a
// running std::thread aborts the program.
void stop_listener_at_exit() { hvxccd_stopPnpThread(); }

}  // namespace

bool hvxccd_startPnpThread() {
  std::scoped_lock lock(listener_mutex);
  if (listener) return true;
  auto run = std::make_unique<Listener>();
  run->context = hotplug_context.load();
  if (!run->context) return false;
  try {
    run->thread = std::thread(StartPnpEventListener, run.get());
  } catch (const std::system_error&) {
    return false;
  }
  listener = std::move(run);
  // Registered after the USB library's first use, so it runs while the library still stands.
  static std::once_flag at_exit;
  std::call_once(at_exit, [] { std::atexit(stop_listener_at_exit); });
  return true;
}

void hvxccd_waitPnpThreadReady() {
  Listener* run = nullptr;
  {
    std::scoped_lock lock(listener_mutex);
    run = listener.get();
  }
  if (!run) return;
  std::unique_lock lock(run->mutex);
  run->ready_changed.wait(lock, [&] { return run->ready; });
}

void hvxccd_stopPnpThread() {
  std::unique_ptr<Listener> run;
  {
    std::scoped_lock lock(listener_mutex);
    run = std::move(listener);
  }
  if (!run) return;
  Orvix::Usb_Library& usb = Orvix::usb_library();
  run->stop = true;
  // The flag is seen when the event wait ends: an interrupt ends it at once, and one that
  // comes before the wait ends the next wait.
  usb.interrupt_event_handler(run->context);
  if (run->thread.joinable()) run->thread.join();
  if (run->has_removal) usb.hotplug_deregister_callback(run->context, run->removal);
  if (run->has_arrival) usb.hotplug_deregister_callback(run->context, run->arrival);
}

void RegisterPnpEvent(HVXCCD_PnpEvent callback) {
  hvxccd_log(4, "HVXCCD|HVXCCD|pnpEvent| RegisterPnpEvent");
  pnp_callback = callback;
}

void RegisterPnpEventIn(HVXCCD_PnpEventId callback) {
  hvxccd_log(4, "HVXCCD|HVXCCD|pnpEvent| RegisterPnpEventIn");
  pnp_in_callback = callback;
}

void RegisterPnpEventOut(HVXCCD_PnpEventId callback) {
  hvxccd_log(4, "HVXCCD|HVXCCD|pnpEvent| RegisterPnpEventOut");
  pnp_out_callback = callback;
}

void RegisterDataEventSingle(HVXCCD_DataEvent callback) {
  hvxccd_log(4, "HVXCCD|HVXCCD|dataEvent| RegisterDataEventSingle");
  data_single_callback = callback;
}

void RegisterDataEventLive(HVXCCD_DataEvent callback) {
  hvxccd_log(4, "HVXCCD|HVXCCD|dataEvent| RegisterDataEventLive");
  data_live_callback = callback;
}

void RegisterDataEventException(HVXCCD_PnpEvent callback) {
  hvxccd_log(4, "HVXCCD|HVXCCD|dataEvent| RegisterDataEventException");
  data_error_callback = callback;
}

void pnpEvent() {
  if (HVXCCD_PnpEvent callback = pnp_callback.load()) {
    hvxccd_log(4, "HVXCCD|HVXCCD|pnpEvent| Calling");
    callback();
  } else {
    hvxccd_log(4, "HVXCCD|HVXCCD|pnpEvent| Do Nothing");
  }
}

void pnpEventIn(char* id) {
  if (HVXCCD_PnpEventId callback = pnp_in_callback.load()) {
    hvxccd_log(4, "HVXCCD|HVXCCD|pnpEvent.in| Calling");
    callback(id);
  } else {
    hvxccd_log(4, "HVXCCD|HVXCCD|pnpEvent.in | Do Nothing");
  }
}

void pnpEventOut(char* id) {
  if (HVXCCD_PnpEventId callback = pnp_out_callback.load()) {
    hvxccd_log(4, "HVXCCD|HVXCCD|pnpEvent.out| Calling");
    callback(id);
  } else {
    hvxccd_log(4, "HVXCCD|HVXCCD|pnpEvent.out| Do Nothing");
  }
}

void call_pnp_event_device_in_all_list() {
  HVXCCD_PnpEventId callback = pnp_in_callback.load();
  if (!callback) {
    hvxccd_log(4, "HVXCCD|HVXCCD|pnpEvent.in | Do Nothing");
    return;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|pnpEvent.in call_pnp_event_device_in_all_list| Calling");
  std::vector<std::string> ids;
  {
    std::scoped_lock lock(cydevMutex);
    for (const HVXCCDCameraSlot& s : cydev)
      if (s.status == CAM_CONN_STATUS_TO_PC) ids.emplace_back(s.id);
  }
  for (std::string& id : ids) callback(id.data());
}

void dataEventSingle(uintptr_t first, uintptr_t second) {
  if (HVXCCD_DataEvent callback = data_single_callback.load()) {
    hvxccd_log(4, "HVXCCD|HVXCCD|dataEvent.single| Calling");
    callback(first, second);
  } else {
    hvxccd_log(4, "HVXCCD|HVXCCD|dataEvent.single| Do Nothing");
  }
}

void dataEventLive(uintptr_t first, uintptr_t second) {
  if (HVXCCD_DataEvent callback = data_live_callback.load()) {
    hvxccd_log(4, "HVXCCD|HVXCCD|dataEvent.live| Calling");
    callback(first, second);
  } else {
    hvxccd_log(4, "HVXCCD|HVXCCD|dataEvent.live| Do Nothing");
  }
}

void dataEventError() {
  if (HVXCCD_PnpEvent callback = data_error_callback.load()) {
    hvxccd_log(4, "HVXCCD|HVXCCD|dataEvent.error| Calling");
    callback();
  } else {
    hvxccd_log(4, "HVXCCD|HVXCCD|dataEvent.error| Do Nothing");
  }
}

void hvxccd_resetPnpCallbacks() {
  pnp_callback = nullptr;
  pnp_in_callback = nullptr;
  pnp_out_callback = nullptr;
  data_single_callback = nullptr;
  data_live_callback = nullptr;
  data_error_callback = nullptr;
}
