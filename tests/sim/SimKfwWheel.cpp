/*
 * Plays both ends of a HID exchange: a wheel that interprets reports, and a bus that hands out
 * handles and routes reports to it. An output report either changes the wheel at once or leaves a
 * query code behind, and the next input report is built from that code, so a query must be sent
 * before its answer is read. The bus owns its handles but only borrows the wheels, and its public
 * methods take the lock before they touch either. Failures are shown as in a C library, by -1 or
 * null with errno set.
 */
#include "sim/SimKfwWheel.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Sim {

namespace {

constexpr uint8_t kReportId = 3;
constexpr uint8_t kReplyId = 1;

int fail(int error) {
  errno = error;
  return -1;
}

}  // namespace

int SimKfwWheel::send(const unsigned char* data, size_t length) {
  // Scripted failures come before the format check and the log, so a failed send changes nothing
  // in the wheel and does not appear in `reports`.
  if (failing_sends > 0) {
    --failing_sends;
    return fail(EIO);
  }
  // The length is tested first, so the header bytes are read only when all 16 exist.
  if (length != 16 || data[0] != kReportId || data[1] != 0x7E || data[2] != 0x5A) return fail(EPIPE);
  std::array<uint8_t, 16> report{};
  std::copy_n(data, 16, report.begin());
  reports.push_back(report);
  const uint8_t type = data[3], code = data[4];
  if (type == 1) {
    if (code == 1) {  // calibrate
      position = 0;
      busy_left_ = busy_polls;
    } else if (code == 2 || code == 3) {  // move, either way
      // Counted before the checks below, so moves refused for a bad slot or an error state count
      // too; send() still returns 16 for them.
      ++moves_received;
      const int target = data[5] - 1;
      // The two wheels share one run of positions, and the second adds one less than its slot
      // count because its slot 1 is what shows while the first wheel is in use. With 7 and 5 slots
      // that gives 7 + 4 = 11; with no second wheel, max(-1, 0) adds nothing.
      const int slots = slot_count + std::max(second_slot_count - 1, 0);
      if (!error_state && target >= 0 && target < slots) {
        // The position changes at once; only the busy countdown makes the move seem to take time.
        position = target;
        busy_left_ = busy_polls;
      }
    } else if (code == 15) {
      ++clears_received;
      error_state = false;
      error_code = 0;
    }
  } else if (type == 2) {
    // The code stays until another query replaces it, so repeated reads answer the same query
    // again.
    pending_query_ = code;
  } else if (type == 13) {
    // For this type the user ID begins at byte 4, where other types carry their code.
    std::copy_n(data + 4, 8, user_id.begin());
  }
  return 16;
}

int SimKfwWheel::reply(unsigned char* data, size_t length) {
  if (failing_replies > 0) {
    --failing_replies;
    return fail(EIO);
  }
  if (length != 17 || data[0] != kReplyId) return fail(EPIPE);
  // Keeps the report ID in byte 0 and zeroes the rest, so bytes that no case fills read as 0.
  std::memset(data + 1, 0, 16);
  uint8_t* answer = data + 4;
  switch (pending_query_) {
    case 1: {
      // A scripted state goes ahead of the error and busy states and does not use up a busy poll.
      if (!scripted_states.empty()) {
        std::copy_n(scripted_states.front().begin(), 12, answer);
        scripted_states.pop_front();
        break;
      }
      if (error_state) {
        answer[0] = 6;
        answer[1] = error_code;
      } else if (busy_left_ > 0) {
        // With busy_polls at 2, the two queries after a move answer 2 and the third answers 1. An
        // error state hides the countdown and halts it.
        --busy_left_;
        answer[0] = 2;
      } else {
        answer[0] = 1;
      }
      if (second_slot_count > 0) {
        // Two wheels: the slot runs over the first wheel, then on into the second.
        const bool first = position < slot_count;
        // With 7 and 5 slots, position 2 gives a = 3, b = 1; position 7 gives a = 1, b = 2;
        // position 10 gives a = 1, b = 5.
        const int a = first ? position + 1 : 1;
        const int b = first ? 1 : position - slot_count + 2;
        answer[2] = answer[3] = answer[4] = static_cast<uint8_t>(a);
        answer[5] = static_cast<uint8_t>(slot_count);
        answer[6] = answer[7] = answer[8] = static_cast<uint8_t>(b);
        answer[9] = static_cast<uint8_t>(second_slot_count);
      } else {
        answer[2] = answer[3] = answer[4] = static_cast<uint8_t>(position + 1);
        if (readings) std::copy(readings->begin(), readings->end(), answer + 2);
        answer[5] = static_cast<uint8_t>(slot_count);
      }
      break;
    }
    case 4:
      std::copy(firmware.begin(), firmware.end(), answer);
      break;
    case 12:
      std::copy(serial_reply.begin(), serial_reply.end(), answer);
      break;
    case 13:
      std::copy(user_id.begin(), user_id.end(), answer);
      break;
    // An unknown code, or a read before the first query, succeeds with an all-zero answer.
    default:
      break;
  }
  return 17;
}

Sim_Hid_Bus::~Sim_Hid_Bus() = default;

void Sim_Hid_Bus::plug(SimKfwWheel& wheel, const std::string& path) {
  std::scoped_lock lock(mutex_);
  plugged_.push_back({&wheel, path});
}

void Sim_Hid_Bus::unplug(SimKfwWheel& wheel) {
  std::scoped_lock lock(mutex_);
  std::erase_if(plugged_, [&](const Plugged& p) { return p.wheel == &wheel; });
  // Open handles stay in the map with a null wheel, so they still count in handles_open() until
  // closed.
  for (auto& [key, handle] : handles_)
    if (handle->wheel == &wheel) handle->wheel = nullptr;
}

int Sim_Hid_Bus::handles_open() const {
  std::scoped_lock lock(mutex_);
  return static_cast<int>(handles_.size());
}

int Sim_Hid_Bus::enumerations_out() const {
  std::scoped_lock lock(mutex_);
  return enumerations_;
}

int Sim_Hid_Bus::inits() const {
  std::scoped_lock lock(mutex_);
  return inits_;
}

int Sim_Hid_Bus::init() {
  std::scoped_lock lock(mutex_);
  ++inits_;
  return 0;
}

hid_device_info* Sim_Hid_Bus::enumerate(unsigned short vendor_id, unsigned short product_id) {
  std::scoped_lock lock(mutex_);
  hid_device_info* first = nullptr;
  // `tail` points at the link to fill next, which keeps plug order without a special case for the
  // first entry; calloc's zeroed `next` ends the list.
  hid_device_info** tail = &first;
  for (const Plugged& p : plugged_) {
    if (p.wheel->product_id != product_id || vendor_id != SimKfwWheel::kVendor) continue;
    auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
    info->path = strdup(p.path.c_str());
    info->vendor_id = vendor_id;
    info->product_id = product_id;
    info->bus_type = HID_API_BUS_USB;
    *tail = info;
    tail = &info->next;
  }
  // An empty result is not counted, which matches free_enumeration() ignoring null and keeps the
  // balance right.
  if (first) ++enumerations_;
  return first;
}

void Sim_Hid_Bus::free_enumeration(hid_device_info* devices) {
  std::scoped_lock lock(mutex_);
  if (devices) --enumerations_;
  while (devices) {
    hid_device_info* next = devices->next;
    std::free(devices->path);
    std::free(devices);
    devices = next;
  }
}

hid_device* Sim_Hid_Bus::open_path(const char* path) {
  std::scoped_lock lock(mutex_);
  for (const Plugged& p : plugged_) {
    if (path && p.path == path) {
      auto handle = std::make_unique<Handle>(Handle{p.wheel});
      // Taken before the move below, which empties `handle`. The address serves as both map key
      // and opaque device pointer.
      Handle* key = handle.get();
      handles_.emplace(key, std::move(handle));
      return reinterpret_cast<hid_device*>(key);
    }
  }
  errno = ENOENT;
  return nullptr;
}

// The caller must hold the lock. The pointer is only looked up, not dereferenced, so a closed or
// null device simply yields null.
Sim_Hid_Bus::Handle* Sim_Hid_Bus::find(hid_device* device) {
  const auto it = handles_.find(reinterpret_cast<Handle*>(device));
  return it == handles_.end() ? nullptr : it->second.get();
}

int Sim_Hid_Bus::send_feature_report(hid_device* device, const unsigned char* data, size_t length) {
  std::scoped_lock lock(mutex_);
  Handle* handle = find(device);
  if (!handle || !data) return fail(EINVAL);
  if (!handle->wheel) return fail(ENODEV);
  return handle->wheel->send(data, length);
}

int Sim_Hid_Bus::get_feature_report(hid_device* device, unsigned char* data, size_t length) {
  // Runs before the lock is taken, so the hook may itself call unplug() or locked(); a wheel
  // unplugged there makes this very read fail with ENODEV.
  if (on_reply) on_reply();
  std::scoped_lock lock(mutex_);
  Handle* handle = find(device);
  if (!handle || !data) return fail(EINVAL);
  if (!handle->wheel) return fail(ENODEV);
  return handle->wheel->reply(data, length);
}

void Sim_Hid_Bus::close(hid_device* device) {
  std::scoped_lock lock(mutex_);
  handles_.erase(reinterpret_cast<Handle*>(device));
}

}  // namespace Sim
