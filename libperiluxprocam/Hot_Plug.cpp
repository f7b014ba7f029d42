/*
 * Turns USB arrivals and departures into delayed notifications, using one run object per start
 * that holds the context, the registration and the thread. The libusb callback only records the
 * time and sets a pending mark; the thread pumps libusb and calls the user once the bus has been
 * quiet long enough. Stopping takes the run out of the service under the lock and winds it down
 * outside it. A run is never restarted: each start builds a new one.
 */
#include "libperiluxprocam/Hot_Plug.h"

#include <sys/time.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/Model_Registry.h"
#include "sdk/usb/Usb_Library.h"

namespace zel {
namespace {

constexpr uint32_t kQuietMs = 500;

struct Hot_Plug_Run {
  libusb_context* context = nullptr;
  libusb_hotplug_callback_handle registration = -1;
  std::atomic<bool> running{false};
  std::atomic<int> pending{0};
  std::atomic<uint32_t> last_event_ms{0};
  PZELCAM_HOTPLUG callback = nullptr;
  void* user_context = nullptr;
  std::thread thread;
};

void stop_run(std::shared_ptr<Hot_Plug_Run> run);

// Set while the service object exists: the unload step may come after static objects are
// gone, and then finds nothing to stop.
constinit std::atomic<bool> service_alive{false};

struct Hot_Plug_Service {
  Hot_Plug_Service() { service_alive.store(true); }
  ~Hot_Plug_Service() {
    service_alive.store(false);
    stop_run(std::move(run));
  }
  std::mutex lock;
  std::shared_ptr<Hot_Plug_Run> run;
  PZELCAM_HOTPLUG callback = nullptr;
};

Hot_Plug_Service& service() {
  static Hot_Plug_Service s;
  return s;
}

int LIBUSB_CALL OnHotPlugEvent(libusb_context* /*context*/, libusb_device* device,
                               libusb_hotplug_event /*event*/, void* user_data) {
  if (!device) return 0;
  libusb_device_descriptor descriptor{};
  if (Orvix::usb_library().get_device_descriptor(device, &descriptor) < 0) return 0;
  if (descriptor.idProduct == 0 || !model_registry().FindByProduct(descriptor.idProduct)) return 0;
  auto* run = static_cast<Hot_Plug_Run*>(user_data);
  // The raw pointer is valid here because stop_run holds a reference to the run until the
  // registration is removed.
  run->last_event_ms.store(static_cast<uint32_t>(MonotonicMs()));
  run->pending.store(1);
  return 0;  // stays registered
}

void HotPlugThread(std::shared_ptr<Hot_Plug_Run> run) {
  Orvix::Usb_Library& usb = Orvix::usb_library();
  while (run->running.load()) {
    // The wait is bounded so that the loop notices a stop, or the end of the quiet time, within
    // about 250 ms even when no event comes.
    timeval tv{0, 250000};
    usb.handle_events_timeout(run->context, &tv);
    const auto now = static_cast<uint32_t>(MonotonicMs());
    // Unsigned subtraction survives the wrap of the 32-bit clock: from 0xFFFFFF00 to 0x00000100 is
    // 512 ms, which is past the limit.
    if (now - run->last_event_ms.load() < kQuietMs) continue;
    int one = 1;
    // Exchanging 1 for 0 claims the whole burst at once, so many events lead to one call, and an
    // event arriving later sets the mark again.
    if (run->pending.compare_exchange_strong(one, 0) && run->callback && run->running.load())
      run->callback(run->user_context);
  }
}

void stop_run(std::shared_ptr<Hot_Plug_Run> run) {
  if (!run) return;
  // The flag must fall before the join or the thread would not end. The context is released after
  // the join because the thread uses it; a detached thread finds the flag down on return and
  // leaves without touching the context.
  run->running.store(false);
  run->pending.store(0);
  if (run->thread.joinable()) {
    if (run->thread.get_id() == std::this_thread::get_id())
      run->thread.detach();  // called from the callback: the thread ends when it returns
    else
      run->thread.join();
  }
  Orvix::Usb_Library& usb = Orvix::usb_library();
  if (run->registration != -1) {
    usb.hotplug_deregister_callback(run->context, run->registration);
    run->registration = -1;
  }
  usb.exit(run->context);
  run->context = nullptr;
}

void stop(bool forget_callback) {
  if (!service_alive.load()) return;
  Hot_Plug_Service& s = service();
  std::shared_ptr<Hot_Plug_Run> run;
  {
    std::scoped_lock lock(s.lock);
    // Joining under the lock could deadlock with a callback that is itself waiting in HotPlug, so
    // the run is moved out first.
    run = std::move(s.run);
    if (forget_callback) s.callback = nullptr;
  }
  stop_run(std::move(run));
}

}  // namespace

void HotPlug(PZELCAM_HOTPLUG callback, void* context) {
  if (!callback) {
    stop(true);
    return;
  }
  Hot_Plug_Service& s = service();
  std::scoped_lock lock(s.lock);
  // The callback kept by StopHotPlug also blocks a new start here, until a call with null clears
  // it.
  if (s.callback) return;
  auto run = std::make_shared<Hot_Plug_Run>();
  Orvix::Usb_Library& usb = Orvix::usb_library();
  if (usb.init(&run->context) < 0) return;
  s.callback = callback;
  run->callback = callback;
  run->user_context = context;
  if (usb.hotplug_register_callback(
          run->context, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT,
          LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
          LIBUSB_HOTPLUG_MATCH_ANY, OnHotPlugEvent, run.get(), &run->registration) < 0)
    run->registration = -1;
  run->running.store(true);
  run->thread = std::thread(HotPlugThread, run);
  s.run = std::move(run);
}

void StopHotPlug() { stop(false); }

bool hot_plug_running() {
  if (!service_alive.load()) return false;
  Hot_Plug_Service& s = service();
  std::scoped_lock lock(s.lock);
  return s.run != nullptr;
}

}  // namespace zel

void Zelcam_HotPlug(PZELCAM_HOTPLUG funHotPlug, void* ctxHotPlug) {
  zel::HotPlug(funHotPlug, ctxHotPlug);
}
