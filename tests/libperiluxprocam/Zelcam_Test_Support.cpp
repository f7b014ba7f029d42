/*
 * Sets up and takes down the simulated cameras that the tests open through the library, and
 * decodes what those cameras were sent. add_camera plugs a camera into the bus, open_camera opens
 * it by its id text and keeps the handle, and TearDown closes the handles left before it counts
 * what the bus still has out. The decoders at the end read a camera's log; those for model 19 go
 * through hold_groups_19, which cuts it into the writes made under the register hold.
 */
#include "Zelcam_Test_Support.h"

#include <unistd.h>

#include <map>
#include <thread>

#include "libperiluxprocam/Low_Latency.h"
#include "libperiluxprocam/Model_Registry.h"
#include "libperiluxprocam/models/Sony_Timing.h"
#include "support/Test_Home.h"

namespace {

// The static build has no loader steps: the tables and the model table are built here, once,
// before any test runs.
class Zelcam_Library_Environment : public ::testing::Environment {
 public:
  void SetUp() override { zel::LibraryInit(); }
  void TearDown() override { zel::LibraryUnload(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new Zelcam_Library_Environment);  // gtest owns it

}  // namespace

// Measures real time, not the library clock, whose waits pass at once under a Test_Clock. `done`
// is looked at before the deadline, so it is asked at least once.
bool eventually(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + kHangGuard;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A stream start asks for low latency: here it goes to a file of the test's own.
Zelcam_Bus_Test::Zelcam_Bus_Test() {
  zel::SetLowLatencyPath((test_home() + "/cpu_dma_latency").c_str());
}

Zelcam_Bus_Test::~Zelcam_Bus_Test() = default;

// `previous_` is the last member, so the time, lock and list are ready before the library can call
// this clock. Clocks that overlap must end in reverse order, as each puts back the one it found.
Test_Clock::Test_Clock() : previous_(zel::SetClock(this)) {}

Test_Clock::~Test_Clock() { zel::SetClock(previous_); }

void Test_Clock::sleep_ms(uint32_t ms) {
  {
    std::scoped_lock lock(lock_);
    sleeps_.push_back(ms);
  }
  now_ += ms;
  std::this_thread::yield();  // a thread that waits in a loop lets the others on
}

std::vector<uint32_t> Test_Clock::sleeps() const {
  std::scoped_lock lock(lock_);
  return sleeps_;
}

// Forgets the waits but does not turn the time back.
void Test_Clock::clear() {
  std::scoped_lock lock(lock_);
  sleeps_.clear();
}

void Zelcam_Bus_Test::TearDown() {
  EXPECT_EQ(bus.handles_open(), 0);
  EXPECT_EQ(bus.contexts_open(), 0);
  EXPECT_EQ(bus.lists_out(), 0);
  EXPECT_EQ(bus.transfers_allocated(), 0);
  EXPECT_EQ(bus.dev_mem_out(), 0);
  EXPECT_EQ(bus.hotplug_callbacks_registered(), 0);
  // gtest evaluates the streamed message only on failure, so front() is not called on an empty
  // list.
  EXPECT_TRUE(bus.misuse().empty()) << bus.misuse().front();
}

Sim::Sim_Zelcam_Camera& Zelcam_Bus_Test::add_camera(uint16_t product, uint8_t bus_number,
                                                    uint8_t address) {
  // Held by pointer, so the bus's camera and the returned reference stay valid when the vector
  // grows.
  cameras.push_back(std::make_unique<Sim::Sim_Zelcam_Camera>(product, bus_number, address));
  cameras.back()->clock = [] { return zel::MonotonicMs(); };
  bus.plug(*cameras.back());
  return *cameras.back();
}

Log_To_File::Log_To_File(unsigned flags) {
  // Process id and object address keep the files of logs alive at the same time apart.
  path_ = test_home() + "/zelcam_log_" + std::to_string(::getpid()) + "_" +
          std::to_string(reinterpret_cast<uintptr_t>(this)) + ".log";
  file_ = std::fopen(path_.c_str(), "w+b");
  zel::SetLogStream(file_);
  old_flags_ = zel::private_flags();
  zel::put_private_flags(flags, 0xFFFFFFFFu);
}

Log_To_File::~Log_To_File() {
  // The library lets go of the stream before the file is closed, so it cannot write to a closed
  // one.
  zel::SetLogStream(nullptr);
  zel::put_private_flags(old_flags_, 0xFFFFFFFFu);
  if (file_) std::fclose(file_);
  std::remove(path_.c_str());
}

std::string Log_To_File::text() {
  // The file is read back by its path, so text still in the stream's buffer must be written out
  // first.
  std::fflush(file_);
  return read_file(path_);
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Numbers are in decimal: product 0x117A at address 5 gives "zt-1-5-1351-4474". The bus number 1
// must match the one open_camera plugs into.
std::string camera_id(uint16_t product, uint8_t address) {
  return "zt-1-" + std::to_string(address) + "-1351-" + std::to_string(product);
}

Zelcam_Camera_Test::~Zelcam_Camera_Test() {
  for (ZelcamT* h : open_) Zelcam_Close(h);
}

Open_Camera Zelcam_Camera_Test::open_camera(uint16_t product, bool open_device, uint8_t address) {
  Open_Camera c;
  c.sim = &add_camera(product, 1, address);
  const std::string id = camera_id(product, address);
  c.h = Zelcam_Open(id.c_str());
  EXPECT_NE(c.h, nullptr) << id;
  if (!c.h) return c;
  // Noted before the steps below, so the fixture closes the handle even if one of them fails.
  open_.push_back(c.h);
  c.handle = dynamic_cast<zel::BaseImpl*>(zel::operations(c.h));
  c.layer = c.handle->control();
  c.usb = c.handle->transport();
  if (open_device) {
    EXPECT_EQ(c.layer->CheckInitUSB(), S_OK);
  }
  return c;
}

// The handle leaves the list before it is closed, so the fixture does not close it twice. The
// simulated camera stays plugged in.
void Zelcam_Camera_Test::close_camera(Open_Camera& camera) {
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (*it == camera.h) {
      open_.erase(it);
      break;
    }
  }
  if (camera.h) Zelcam_Close(camera.h);
  camera = Open_Camera{};
}

void Zelcam_Camera_Test::TearDown() {
  for (ZelcamT* h : open_) Zelcam_Close(h);
  open_.clear();
  Zelcam_Bus_Test::TearDown();
}

std::unique_ptr<zel::Camera_Object<zel::CZelModel19>> camera_without_pipeline(ModelInfo& model,
                                                                             uint16_t product) {
  model.res[0] = ZelcamResolution{0, 0};
  auto camera = make_camera_of<zel::CZelModel19>(&model, product);
  // The sensor's frame is the layer's until the pipeline is set up for a frame of no size.
  camera->InitPipeLineStep1(0, 0, 0);
  return camera;
}

// Works on a copy, so the shipped row keeps its flags. A bit in both masks ends up cleared: flags
// 0x41 with 0x100 set and 0x40 cleared give 0x101.
ModelInfo model_with(uint16_t product, uint64_t set, uint64_t clear) {
  const zel::ModelRegistryRow* row = zel::model_registry().FindByProduct(product);
  EXPECT_NE(row, nullptr) << product;
  ModelInfo m = row ? *row->model : ModelInfo{};
  m.flag = (m.flag | set) & ~clear;
  return m;
}

namespace {

// The groups model 19 writes between its register hold (0x3001 = 1 ... 0x3001 = 0), with the
// FPGA's frame length written inside them, in order.
struct Hold_Group {
  std::map<uint16_t, uint16_t> sensor, fpga;
};

// Writes outside a hold are passed over, and a group counts only once its hold is released. A
// register written twice within a group keeps its last value.
std::vector<Hold_Group> hold_groups_19(const Sim::Sim_Zelcam_Camera& sim) {
  std::vector<Hold_Group> out;
  bool open = false;
  Hold_Group group;
  for (const auto& r : sim.requests) {
    if (r.setup.request == 0x26 && r.index == 0x3001) {
      if (r.value == 1) {
        open = true;
        group = Hold_Group{};
      } else if (open) {
        out.push_back(group);
        open = false;
      }
    } else if (open && r.setup.request == 0x26) {
      group.sensor[r.index] = r.value;
    } else if (open && r.setup.request == 0x0B) {
      group.fpga[r.index] = r.value;
    }
  }
  return out;
}

}  // namespace

std::vector<Shutter_Frame_Pair> exposures_19(const Sim::Sim_Zelcam_Camera& sim) {
  std::vector<Shutter_Frame_Pair> out;
  for (const Hold_Group& g : hold_groups_19(sim)) {
    // A group that carries only a gain or black level has no exposure. These two registers stand
    // for their sets: if another is absent, at() throws.
    if (!g.sensor.count(0x3020) || !g.fpga.count(0x5000)) continue;
    // Three bytes, lowest first: 0x34, 0x12 and 0x01 give 0x11234, or 70196. The frame length
    // below comes as two 16-bit halves, the high one in 0x4000.
    const uint32_t shutter = g.sensor.at(0x3020) | g.sensor.at(0x3021) << 8 |
                             uint32_t{g.sensor.at(0x3022)} << 16;
    const uint32_t frame = uint32_t{g.fpga.at(0x4000)} << 16 | g.fpga.at(0x5000);
    out.emplace_back(shutter, frame);
  }
  return out;
}

// Low byte first: 0x2C and 0x01 give 300. Groups without 0x3014 are skipped.
std::vector<uint16_t> gains_19(const Sim::Sim_Zelcam_Camera& sim) {
  std::vector<uint16_t> out;
  for (const Hold_Group& g : hold_groups_19(sim))
    if (g.sensor.count(0x3014))
      out.push_back(static_cast<uint16_t>(g.sensor.at(0x3014) | g.sensor.at(0x3015) << 8));
  return out;
}

std::vector<uint16_t> black_levels_19(const Sim::Sim_Zelcam_Camera& sim) {
  std::vector<uint16_t> out;
  for (const Hold_Group& g : hold_groups_19(sim))
    if (g.sensor.count(0x300A))
      out.push_back(static_cast<uint16_t>(g.sensor.at(0x300A) | g.sensor.at(0x300B) << 8));
  return out;
}

// The library's own Exposure1080 does the sum, so comparing with exposures_19 shows that its
// result reached the sensor, not that the formula is right.
Shutter_Frame_Pair exposure_19(uint32_t us, uint32_t line) {
  const zel::Shutter_Frame e = zel::Exposure1080(us, line, 1080);
  return {e.shutter, e.frame};
}

// Repeated writes are all kept, unlike in the hold groups, so a test can count them.
std::vector<uint16_t> fpga_values(const Sim::Sim_Zelcam_Camera& sim, uint16_t reg) {
  std::vector<uint16_t> out;
  for (const auto& [r, v] : sim.fpga_writes())
    if (r == reg) out.push_back(v);
  return out;
}

std::vector<uint16_t> spi_values(const Sim::Sim_Zelcam_Camera& sim, uint16_t reg) {
  std::vector<uint16_t> out;
  for (const auto& [r, v] : sim.spi_writes())
    if (r == reg) out.push_back(v);
  return out;
}
