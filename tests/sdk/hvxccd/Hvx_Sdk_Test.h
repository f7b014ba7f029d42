#pragma once
// The client started for real over simulated cameras on a simulated bus: a fresh working
// directory (for "hvxccd.ini"), cameras placed at chosen bus positions with chosen ids, the
// test model built for chosen camera types, and the host's plug callbacks collected. The
// process state is reset before and after, so every test starts the client anew.

#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Hvx_Test_Support.h"
#include "sim/SimHvxModel.h"
#include "support/Test_Home.h"

// The ids the host's plug callbacks heard, in order.
class Pnp_Events {
 public:
  static Pnp_Events& instance() {
    static Pnp_Events events;
    return events;
  }
  static void on_in(char* id) { instance().add(instance().in_, id); }
  static void on_out(char* id) { instance().add(instance().out_, id); }

  void clear() {
    std::scoped_lock lock(mutex_);
    in_.clear();
    out_.clear();
  }
  std::vector<std::string> in() const {
    std::scoped_lock lock(mutex_);
    return in_;
  }
  std::vector<std::string> out() const {
    std::scoped_lock lock(mutex_);
    return out_;
  }
  // Waits (in real time, generously) until `count` arrivals resp. removals were heard.
  bool wait_in(size_t count) { return wait(in_, count); }
  bool wait_out(size_t count) { return wait(out_, count); }

 private:
  void add(std::vector<std::string>& to, const char* id) {
    {
      std::scoped_lock lock(mutex_);
      to.emplace_back(id ? id : "");
    }
    changed_.notify_all();
  }
  bool wait(const std::vector<std::string>& of, size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(2), [&] { return of.size() >= count; });
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> in_, out_;
};

class Hvx_Sdk_Test : public ::testing::Test {
 protected:
  Hvx_Sdk_Test()
      : usb_seam_(bus),
        clock_seam_(clock),
        models_([this](uint32_t type) -> std::unique_ptr<HVXBASE> {
          if (!model_types.count(type) && !model_types.count(0)) return nullptr;
          return std::make_unique<Sim::SimHvxModel>();
        }) {
    hvxccd_internalReset();
    gl_msgEnable = 0;
    Pnp_Events::instance().clear();
    clock.drive(bus);
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here)) previous_dir_ = here;
    char pattern[PATH_MAX];
    std::snprintf(pattern, sizeof pattern, "%s/sdk_XXXXXX", test_home().c_str());
    if (const char* dir = ::mkdtemp(pattern)) dir_ = dir;
    if (::chdir(dir_.c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir_;
  }
  ~Hvx_Sdk_Test() override {
    hvxccd_internalReset();
    if (!previous_dir_.empty() && ::chdir(previous_dir_.c_str()) != 0) ADD_FAILURE();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    EXPECT_EQ(bus.contexts_open(), 0);
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_EQ(bus.lists_out(), 0);
    EXPECT_EQ(bus.total_references(), 0) << "every device kept for an open is let go";
    EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
  }

  void write_ini(const std::string& text) { std::ofstream(dir_ + "/hvxccd.ini") << text; }

  // A camera on the bus at bus `bus_number`, port chain `ports`, address `address`. Not
  // plugged yet when `plug_now` is false.
  Sim::SimHvxCamera& camera_at(uint16_t vid, uint16_t pid, uint8_t bus_number,
                               std::vector<uint8_t> ports, uint8_t address, bool plug_now = true) {
    auto& c = *cameras_.emplace_back(std::make_unique<Sim::SimHvxCamera>(pid, vid));
    c.bus_number = bus_number;
    c.port_numbers = std::move(ports);
    c.device_address = address;
    // Distinct serials: the address in the last byte, which the id carries whole.
    c.serial->at(15) = address;
    if (plug_now) bus.plug(c);
    return c;
  }

  uint32_t start() {
    RegisterPnpEventIn(&Pnp_Events::on_in);
    RegisterPnpEventOut(&Pnp_Events::on_out);
    return InitHVXCCDResource();
  }

  // The slot holding `id`, or kNoSlot.
  static uint32_t slot_of(const std::string& id) {
    std::scoped_lock lock(cydevMutex);
    for (uint32_t i = 0; i < kSlotCount; ++i)
      if (id == cydev[i].id) return i;
    return kNoSlot;
  }
  static Sim::SimHvxModel* model_in(uint32_t index) {
    std::scoped_lock lock(cydevMutex);
    return index < kSlotCount ? dynamic_cast<Sim::SimHvxModel*>(cydev[index].qcam.get()) : nullptr;
  }
  static std::string id_at(uint32_t position) {
    char id[32] = {};
    return GetHVXCCDId(position, id) == 0 ? std::string(id) : std::string("(none)");
  }

  // Cameras before the bus: the bus is gone before they are.
  std::deque<std::unique_ptr<Sim::SimHvxCamera>> cameras_;
  Sim::Sim_Usb_Bus bus;
  Virtual_Clock clock;
  // Camera types for which the factory builds the test model (0: every type).
  std::set<uint32_t> model_types;

 private:
  Orvix::Usb_Library_Override usb_seam_;
  Hvxccd::Clock_Source_Override clock_seam_;
  Hvxccd::Model_Factory_Override models_;
  std::string previous_dir_;

 protected:
  std::string dir_;
  Log_Lines log;
};
