/*
 * Keeps one process-wide pointer to the Hid_Library in use and falls back to a forwarding object
 * over hidapi while that pointer is null. Overrides swap the pointer and later put back what they
 * found.
 */
#include "sdk/hid/Hid_Library.h"

#include <atomic>

namespace Orvix {
namespace {

class System_Hid_Library final : public Hid_Library {
 public:
  int init() override { return hid_init(); }
  hid_device_info* enumerate(unsigned short vendor_id, unsigned short product_id) override {
    return hid_enumerate(vendor_id, product_id);
  }
  void free_enumeration(hid_device_info* devices) override { hid_free_enumeration(devices); }
  hid_device* open_path(const char* path) override { return hid_open_path(path); }
  int send_feature_report(hid_device* device, const unsigned char* data,
                          size_t length) override {
    return hid_send_feature_report(device, data, length);
  }
  int get_feature_report(hid_device* device, unsigned char* data, size_t length) override {
    return hid_get_feature_report(device, data, length);
  }
  void close(hid_device* device) override { hid_close(device); }
};

System_Hid_Library& system_library() {
  // Built on first use, and by the language rules only once even when threads race to it.
  static System_Hid_Library library;
  return library;
}

std::atomic<Hid_Library*> installed{nullptr};

}  // namespace

Hid_Library& hid_library() {
  Hid_Library* library = installed.load(std::memory_order_acquire);
  return library ? *library : system_library();
}

Hid_Library_Override::Hid_Library_Override(Hid_Library& library)
    : previous_(installed.exchange(&library, std::memory_order_acq_rel)) {}

// Nested overrides must end in reverse order, since each writes back the pointer it saw when it
// was built.
Hid_Library_Override::~Hid_Library_Override() {
  installed.store(previous_, std::memory_order_release);
}

}  // namespace Orvix
