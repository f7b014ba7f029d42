#pragma once
// A simulated KFW filter wheel on a simulated HID bus that stands behind the HID seam
// (sdk/hid/Hid_Library.h).
//
// The wheel answers the feature reports of the wheel protocol: 16-byte output reports
// (report ID 3, 0x7E 0x5A, request type, code, arguments) and 17-byte input reports (report ID
// 1) with the answer to the last query from byte 4. A move makes the wheel busy for
// `busy_polls` state queries, then it stands at the slot it was sent to. Its error state,
// scripted state replies (to show misreadings), the firmware version, the serial bytes and the
// user ID are set by the test. Every output report is logged.
//
// The bus lists its wheels by vendor and product, opens them by path and counts what is not
// given back. An unplugged wheel leaves the list; its open handles then fail with ENODEV.
// All calls take the bus's lock, so wheels may be driven from several threads; `on_reply`
// runs outside it, before an input report is answered (tests hold a caller there).

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/hid/Hid_Library.h"

namespace Sim {

class SimKfwWheel {
 public:
  static constexpr uint16_t kVendor = 0x03C3;

  explicit SimKfwWheel(uint16_t product = 0x1F01) : product_id(product) {}

  uint16_t product_id;
  std::array<uint8_t, 3> firmware{3, 1, 0};  // major, minor, build
  int slot_count = 7;
  int position = 0;  // 0-based
  int busy_polls = 2;  // state queries that read busy after a move or calibration
  // Two wheels behind one device (firmware major 16 or more): the second wheel's slots.
  int second_slot_count = 0;
  int second_position = 0;
  bool error_state = false;
  uint8_t error_code = 0;
  std::array<uint8_t, 12> serial_reply{};  // bytes 4-15 of the serial-number reply
  std::array<uint8_t, 8> user_id{};
  // Replaces the next state replies (bytes 4-15) one by one.
  std::deque<std::array<uint8_t, 12>> scripted_states;
  // While set, the three slot readings (state reply bytes 6-8) of a one-wheel device.
  std::optional<std::array<uint8_t, 3>> readings;
  // The next sends or reply reads fail (errno EIO).
  int failing_sends = 0;
  int failing_replies = 0;

  // Every output report the wheel received, in order.
  std::vector<std::array<uint8_t, 16>> reports;
  int moves_received = 0;
  int clears_received = 0;

  // Handled by the bus under its lock.
  int send(const unsigned char* data, size_t length);
  int reply(unsigned char* data, size_t length);

 private:
  int busy_left_ = 0;
  int pending_query_ = 0;  // the code of the last query
};

class Sim_Hid_Bus final : public Orvix::Hid_Library {
 public:
  Sim_Hid_Bus() = default;
  ~Sim_Hid_Bus() override;
  Sim_Hid_Bus(const Sim_Hid_Bus&) = delete;
  Sim_Hid_Bus& operator=(const Sim_Hid_Bus&) = delete;

  // Plugs `wheel` in at `path` (the test keeps the wheel alive while it is plugged in).
  void plug(SimKfwWheel& wheel, const std::string& path);
  void unplug(SimKfwWheel& wheel);

  int handles_open() const;
  int enumerations_out() const;
  int inits() const;
  // Runs `f` with the bus's lock held, to read or change a wheel while others drive it.
  template <typename F>
  auto locked(F&& f) const {
    std::scoped_lock lock(mutex_);
    return f();
  }

  // Called, outside the lock, before each input report is answered.
  std::function<void()> on_reply;

  int init() override;
  hid_device_info* enumerate(unsigned short vendor_id, unsigned short product_id) override;
  void free_enumeration(hid_device_info* devices) override;
  hid_device* open_path(const char* path) override;
  int send_feature_report(hid_device* device, const unsigned char* data, size_t length) override;
  int get_feature_report(hid_device* device, unsigned char* data, size_t length) override;
  void close(hid_device* device) override;

 private:
  struct Plugged {
    SimKfwWheel* wheel;
    std::string path;
  };
  struct Handle {
    SimKfwWheel* wheel;  // null once the wheel was unplugged
  };
  Handle* find(hid_device* device);

  mutable std::mutex mutex_;
  std::vector<Plugged> plugged_;
  std::map<Handle*, std::unique_ptr<Handle>> handles_;
  int enumerations_ = 0;
  int inits_ = 0;
};

}  // namespace Sim
