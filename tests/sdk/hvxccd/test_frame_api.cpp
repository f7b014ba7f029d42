// The exposure and frame API and the auxiliary API families over a recording model: guards,
// the single read with discarded frames and a camera error, live reads, the transfer count,
// the stretch, the debayer switch, the delivery threads with a registered callback, read
// modes by id, resetDev; and over the real transport: the GPS requests, the flash-page edits
// and the bulk path of a camera that leaves the bus.

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Hvx_Test_Support.h"
#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sim/SimHvxModel.h"

namespace {

using namespace std::chrono_literals;

// Waits on the real steady clock, not on the fixture's virtual one, so it can watch other threads.
// The condition is tried before the deadline is looked at, so it runs at least once and a late
// success still counts; false means it was still unmet after the limit.
template <typename F>
bool eventually(F done, std::chrono::milliseconds limit = 2min) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A model whose frame reads count, fill the caller's buffer with the read's number, and can
// throw; live reads answer frames while `live_frames` lasts.
class Frame_Model : public Sim::SimHvxModel {
 public:
  std::atomic<int> single_reads{0};
  std::atomic<int> single_misses{0};  // reads that answer "no frame yet" before each frame
  std::atomic<int> live_frames{0};
  std::atomic<int> live_reads{0};
  bool throw_on_read = false;
  uint32_t read_modes = 2;
  // Counts down the empty polls before the next frame and is reloaded from `single_misses` after a
  // frame is given. It starts at 0, so the first read answers at once unless a test sets it too.
  std::atomic<int> misses_left{0};

  uint32_t BeginSingleExposure(hvxccd_handle*) override { return 0; }
  uint32_t GetRemainingExposePercent(hvxccd_handle*) override { return 0; }
  uint32_t BeginLiveExposure(hvxccd_handle*) override { return 0; }
  uint32_t GetSingleFrame(hvxccd_handle*, uint32_t* w, uint32_t* h, uint32_t* bpp, uint32_t* ch,
                          uint8_t* buffer) override {
    // The throw comes before any counter changes, so a failed read uses up neither a miss nor a
    // frame number.
    if (throw_on_read) throw std::runtime_error("sensor lost its clock");
    if (misses_left > 0) {
      --misses_left;
      return 0xFFFFFFFF;
    }
    // Numbers start at 1, so the fill byte tells a test which read last wrote the buffer. The 8
    // bytes filled are 4 x 2 samples at 8 bits in one channel; `memset` keeps only the low byte of
    // the number, so read 256 fills zeros.
    const int n = ++single_reads;
    misses_left = single_misses.load();
    *w = 4, *h = 2, *bpp = 8, *ch = 1;
    std::memset(buffer, n, 8);
    return 0;
  }
  uint32_t GetLiveFrame(hvxccd_handle*, uint32_t* w, uint32_t* h, uint32_t* bpp, uint32_t* ch,
                        uint8_t* buffer) override {
    if (live_frames <= 0) return 0xFFFFFFFF;
    --live_frames;
    const int n = ++live_reads;
    *w = 4, *h = 2, *bpp = 8, *ch = 1;
    // The 0x40 offset keeps live frames apart from single ones: the second live frame is 0x42, the
    // second single frame 0x02.
    std::memset(buffer, 0x40 + n, 8);
    return 0;
  }
  uint32_t GetHVXCCDNumberOfReadModes(hvxccd_handle*, uint32_t* number) override {
    *number = read_modes;
    return 0;
  }
  uint32_t GetHVXCCDReadModeName(hvxccd_handle*, uint32_t mode, char* name) override {
    std::snprintf(name, 16, "mode %u", mode);
    return 0;
  }
  uint32_t SetHVXCCDReadMode(hvxccd_handle*, uint32_t mode) override {
    readmode = mode;
    return 0;
  }
};

// A slot field read under the table lock (delivery threads write them).
template <typename F>
auto locked(F read) {
  // The plain `auto` return type gives the value back as a copy made while the lock is still held,
  // so the caller never holds a reference into the table.
  std::scoped_lock lock(cydevMutex);
  return read();
}

// Makes distinct non-null handles out of static addresses, for n from 0 to 3. Frame_Model ignores
// its handle, so they serve purely as keys: tag(0) is put in a slot, tag(1) stands for a handle
// that no slot has.
hvxccd_handle* tag(int n) {
  static char tags[4];
  return reinterpret_cast<hvxccd_handle*>(&tags[n]);
}

// The events the registered callback hears.
struct Events {
  // One shared object, because the registered callback is a static function that gets no pointer
  // to the test. It outlives the single test, so the fixtures clear it before use.
  static Events& instance() {
    static Events e;
    return e;
  }
  static uint64_t callback(hvxccd_handle* handle, uint64_t event, uint64_t result, void* info) {
    Events& e = instance();
    // Delivery threads call this while the test thread counts, so both sides take the mutex.
    std::scoped_lock lock(e.mutex);
    // The lost-camera event's id text lives only during the call.
    std::string text = event == 10001 && result ? reinterpret_cast<const char*>(result) : "";
    e.seen.push_back({handle, event, result, info, std::move(text)});
    return 0;
  }
  struct Event {
    hvxccd_handle* handle;
    uint64_t event, result;
    void* info;
    std::string text;
  };
  // Returns a copy, so the caller can walk it while further events arrive.
  std::vector<Event> events() {
    std::scoped_lock lock(mutex);
    return seen;
  }
  size_t count(uint64_t event, uint64_t result) {
    std::scoped_lock lock(mutex);
    size_t n = 0;
    for (const Event& e : seen) n += e.event == event && e.result == result;
    return n;
  }
  void clear() {
    std::scoped_lock lock(mutex);
    seen.clear();
  }
  std::mutex mutex;
  std::vector<Event> seen;
};

// Global because the handler takes no arguments; a test must zero it before it counts.
std::atomic<int> data_errors{0};
void on_data_error() { ++data_errors; }

class Hvx_Frame_Api : public ::testing::Test {
 protected:
  // Resets the shared slot table before filling slot 0 by hand, so nothing from an earlier test
  // remains. The slot is marked open here directly, so the tests need no scan or open call.
  Hvx_Frame_Api() : clock_seam_(clock) {
    hvxccd_internalReset();
    gl_msgEnable = 0;
    Events::instance().clear();
    auto object = std::make_unique<Frame_Model>();
    // Taken before the move: the slot owns the model from then on, and this pointer only borrows
    // it.
    model = object.get();
    std::scoped_lock lock(cydevMutex);
    HVXCCDCameraSlot& s = cydev[0];
    s.qcam = std::move(object);
    s.handle = h;
    s.isopen = 1;
    s.openState = kSlotOpened;
    s.status = CAM_CONN_STATUS_TO_SDK;
    std::snprintf(s.id, sizeof s.id, "%s", "HVXTEST-M-00");
    numdev = 1;
  }
  ~Hvx_Frame_Api() override {
    // The threads must end before the slots are reset and the members go, since they read the
    // model and write into `frame`. This also runs after tests that started no thread.
    StopCamSendThreads();
    hvxccd_internalReset();
  }

  // Declared before `clock_seam_`, so it is built before the override that refers to it and
  // destroyed after it.
  Virtual_Clock clock;

 private:
  Hvxccd::Clock_Source_Override clock_seam_;

 protected:
  Log_Lines log;
  Frame_Model* model = nullptr;
  hvxccd_handle* const h = tag(0);
  uint32_t w = 0, hh = 0, bpp = 0, ch = 0;
  std::array<uint8_t, 64> frame{};
};

// Two discarded frames plus the kept one make three reads. They share the caller's buffer, so its
// first byte, 3, shows that the last read is what remains.
TEST_F(Hvx_Frame_Api, DiscardedFramesAreReadAndTheLastOneStays) {
  model->badframenum = 2;
  model->single_misses = 2;  // each frame comes after two empty polls
  ASSERT_EQ(ExpHVXCCDSingleFrame(h), 0u);
  EXPECT_EQ(GetHVXCCDSingleFrame(h, &w, &hh, &bpp, &ch, frame.data()), 0u);
  EXPECT_EQ(model->single_reads.load(), 3);
  EXPECT_EQ(frame[0], 3);
  EXPECT_EQ(w, 4u);
  EXPECT_EQ(cydev[0].busyState, 0u);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|GetHVXCCDSingleFrameInternal| #2 readnum = 3 badframenum = 2 flagquit = 0"));
  // The first read has no misses and the next two have two each, so 0 + 2 + 2 = 4 empty polls.
  EXPECT_GE(clock.slept(), 4u) << "a pause after each of the four empty polls";
}

// 255 discards and the kept frame make 256 reads. An eight-bit loop counter could not hold that
// number: it would wrap to 0 and the loop might never end.
TEST_F(Hvx_Frame_Api, TheMostFramesToDiscardStillEnd) {
  model->badframenum = 255;
  EXPECT_EQ(GetHVXCCDSingleFrame(h, &w, &hh, &bpp, &ch, frame.data()), 0u);
  EXPECT_EQ(model->single_reads.load(), 256);
}

TEST_F(Hvx_Frame_Api, ACancelEndsAReadThatFindsNoFrame) {
  model->single_misses = 1000000;
  // Needed as well as `single_misses`, which takes effect only after a first frame has been given.
  model->misses_left = 1000000;
  std::thread canceller([&] {
    // Waiting for virtual sleep to build up makes the cancel land inside the polling loop rather
    // than before the read starts.
    eventually([&] { return clock.slept() > 50; });
    model->flagquit = 1;
  });
  EXPECT_EQ(GetHVXCCDSingleFrame(h, &w, &hh, &bpp, &ch, frame.data()), 0xFFFFFFFFu);
  canceller.join();
}

// The exception must not reach the caller: it becomes one log line, one call of the registered
// handler and the error result, and the slot is no longer busy.
TEST_F(Hvx_Frame_Api, ARunTimeErrorOfTheCameraEndsTheRead) {
  RegisterDataEventException(&on_data_error);
  data_errors = 0;
  model->throw_on_read = true;
  EXPECT_EQ(GetHVXCCDSingleFrame(h, &w, &hh, &bpp, &ch, frame.data()), 0xFFFFFFFFu);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|GetHVXCCDSingleFrameInternal| ERROR   sensor lost its clock"));
  EXPECT_EQ(data_errors.load(), 1);
  EXPECT_EQ(cydev[0].busyState, 0u);
  // The lock is free again: the next read runs.
  model->throw_on_read = false;
  EXPECT_EQ(GetHVXCCDSingleFrame(h, &w, &hh, &bpp, &ch, frame.data()), 0u);
}

// A handle without a slot and a closed slot are different cases, and the answers vary by call: the
// debayer switch gives 0xFFFFFFFF for the first and 0 for the second.
TEST_F(Hvx_Frame_Api, GuardsOfTheFrameCalls) {
  EXPECT_EQ(GetHVXCCDSingleFrame(tag(1), &w, &hh, &bpp, &ch, frame.data()), 0xFFFFFFFFu);
  EXPECT_EQ(StopHVXCCDLive(tag(1)), 0u) << "no slot: 0";
  EXPECT_EQ(SetHVXCCDDebayerOnOff(tag(1), 1), 0xFFFFFFFFu);
  {
    std::scoped_lock lock(cydevMutex);
    // Only the open flag is cleared. The slot keeps its handle, so the calls below still find it
    // and are refused for being closed.
    cydev[0].isopen = 0;
  }
  EXPECT_EQ(ExpHVXCCDSingleFrame(h), 0xFFFFFFFFu);
  EXPECT_EQ(GetHVXCCDLiveFrame(h, &w, &hh, &bpp, &ch, frame.data()), 0xFFFFFFFFu);
  EXPECT_EQ(SetHVXCCDDebayerOnOff(h, 1), 0u) << "closed: 0";
  EXPECT_EQ(GetHVXCCDExposureRemaining(h), 0u);
  EXPECT_EQ(GetHVXCCDReadingProgress(h), 0.0);
  // The lock was left free by the refused start: a read on another thread does not block.
  std::thread other([&] { EXPECT_EQ(GetHVXCCDSingleFrame(h, &w, &hh, &bpp, &ch, frame.data()), 0xFFFFFFFFu); });
  // If the refused start had kept the lock, the other thread would block and this join would hang.
  other.join();
  // Zero reads shows that the refused frame calls stopped before they reached the model.
  EXPECT_EQ(model->single_reads.load(), 0);
}

TEST_F(Hvx_Frame_Api, DebayerSwitchOnAMonoCameraAnswers65535) {
  model->debayerformat = 0;
  // 65535 is 0xFFFF, an answer of its own that differs from the 0xFFFFFFFF given for an unknown
  // handle. The model's switch stays as it was.
  EXPECT_EQ(SetHVXCCDDebayerOnOff(h, 1), 65535u);
  EXPECT_EQ(model->debayeronoff, 0);
  model->debayerformat = 3;
  EXPECT_EQ(SetHVXCCDDebayerOnOff(h, 1), 0u);
  EXPECT_EQ(model->debayeronoff, 1);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|SetHVXCCDDebayerOnOff|   SetHVXCCDDebayerOnOff   START"));
}

TEST_F(Hvx_Frame_Api, TransferCountAndStretch) {
  struct Case { uint32_t in, stored; };
  for (const Case c : {Case{100, 512}, Case{5000, 4096}, Case{1000, 1000}, Case{512, 512}, Case{4096, 4096}}) {
    // The stored count is held to 512..4096: 100 is raised to 512, 5000 is cut to 4096, and both
    // limits pass unchanged.
    SetHVXCCDBufferNumber(c.in);
    EXPECT_EQ(liveTransferNumber.load(), c.stored) << c.in;
  }
  const uint16_t samples[] = {1100, 2000, 900, 1000};
  uint8_t out[4] = {};
  // With 1000 for both last arguments, the expected byte is the sample less 1000, held to 0..255:
  // 1100 gives 100, 2000 gives 1000 and is cut to 255, while 900 and 1000 give 0.
  Bits16ToBits8(h, reinterpret_cast<const uint8_t*>(samples), out, 4, 1, 1000, 1000);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>({100, 255, 0, 0}));
  uint8_t untouched[4] = {7, 7, 7, 7};
  Bits16ToBits8(tag(1), reinterpret_cast<const uint8_t*>(samples), untouched, 4, 1, 1000, 1000);
  EXPECT_EQ(untouched[0], 7);
}

TEST_F(Hvx_Frame_Api, LiveReadsCountAndTheLiveStopIsAnEvent) {
  ASSERT_EQ(RegisterDataCallBack(&Events::callback, 0), 0u);
  EXPECT_EQ(BeginHVXCCDLive(h), 0u);
  EXPECT_EQ(cydev[0].exposing, 1);
  EXPECT_EQ(GetHVXCCDLiveFrame(h, &w, &hh, &bpp, &ch, frame.data()), 0xFFFFFFFFu) << "none ready";
  model->live_frames = 2;
  EXPECT_EQ(GetHVXCCDLiveFrame(h, &w, &hh, &bpp, &ch, frame.data()), 0u) << "mode 2 still reads directly";
  EXPECT_EQ(GetHVXCCDLiveFrame(h, &w, &hh, &bpp, &ch, frame.data()), 0u);
  // The empty read took no number, so the second delivered frame is 0x40 + 2, and the slot's live
  // count likewise leaves the empty read out.
  EXPECT_EQ(frame[0], 0x42);
  EXPECT_EQ(cydev[0].liveFrameCount, 2u);
  EXPECT_EQ(StopHVXCCDLive(h), 0u);
  EXPECT_EQ(cydev[0].exposing, 0);
  // Checked without waiting, so the stop event must have reached the callback before
  // StopHVXCCDLive returned.
  EXPECT_EQ(Events::instance().count(9503, 10005), 1u);
}

TEST_F(Hvx_Frame_Api, DeliveryThreadsHandFramesToTheCallback) {
  ASSERT_EQ(RegisterDataCallBack(nullptr, 1), 0xFFFFFFFFu);
  ASSERT_EQ(RegisterDataCallBack(&Events::callback, 1), 0u);
  clock.nap_when_sleeping(true);
  // A single frame: the request is queued and the single thread reads it.
  EXPECT_EQ(GetHVXCCDSingleFrame(h, &w, &hh, &bpp, &ch, frame.data()), 0xFFFFFFFFu);
  // In this mode the call above answers 0xFFFFFFFF although its request was taken; the outcome
  // arrives as an event. The caller's buffer must therefore outlive the call.
  ASSERT_TRUE(eventually([] { return Events::instance().count(9504, 10012) == 1; }));
  // The event is recorded and counted under the same mutex, so once it is seen the thread's write
  // to `frame` is visible here.
  EXPECT_EQ(frame[0], 1);
  // Nothing waits here, so the request must already be cleared when its event is heard.
  EXPECT_EQ(locked([] { return cydev[0].dataEventMode; }), 0);
  // Live: the live thread keeps delivering into the requested buffer.
  model->live_frames = 3;
  EXPECT_EQ(GetHVXCCDLiveFrame(h, &w, &hh, &bpp, &ch, frame.data()), 0xFFFFFFFFu);
  // One request is enough for three frames: the thread goes on reading until the model has none
  // left.
  ASSERT_TRUE(eventually([] { return Events::instance().count(9503, 10004) == 3; }));
  EXPECT_EQ(frame[0], 0x43);
  EXPECT_EQ(StopHVXCCDLive(h), 0u);
  EXPECT_EQ(locked([] { return cydev[0].dataEventMode; }), 0);
  // The live thread stays and reports the controls of a camera just opened.
  {
    std::scoped_lock lock(cydevMutex);
    cydev[0].busyState = 2;
  }
  // The event's result is the address of the slot's own table. The 9505 event is then checked
  // without waiting, so it has to come before 9506.
  ASSERT_TRUE(eventually([&] {
    return Events::instance().count(9506, reinterpret_cast<uint64_t>(cydev[0].controlRange)) == 1;
  }));
  EXPECT_EQ(Events::instance().count(9505, reinterpret_cast<uint64_t>(cydev[0].controlAvailable)), 1u);
  // A failed single read is an event too.
  model->throw_on_read = false;
  // With the cancel flag set beforehand, the queued read gives no frame and ends in result 10011
  // instead of 10012.
  model->flagquit = 1;
  EXPECT_EQ(GetHVXCCDSingleFrame(h, &w, &hh, &bpp, &ch, frame.data()), 0xFFFFFFFFu);
  ASSERT_TRUE(eventually([] { return Events::instance().count(9504, 10011) == 1; }));
  StopCamSendThreads();
}

TEST_F(Hvx_Frame_Api, ReadModesById) {
  uint32_t count = 0;
  EXPECT_EQ(GetReadModesNumber("HVXTEST-M-00", &count), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(GetReadModesNumber("nobody", &count), 0xFFFFFFFFu);
  char name[32] = {};
  EXPECT_EQ(GetReadModeName("HVXTEST-M-00", 1, name), 0u);
  EXPECT_STREQ(name, "mode 1");
  // Two modes mean indexes 0 and 1, so 2 is the first one out of range.
  EXPECT_EQ(GetReadModeName("HVXTEST-M-00", 2, name), 0xFFFFFFFFu);
  EXPECT_TRUE(log.has("|HVXCCD|GetReadModeName Param modeIndex Error"));
  EXPECT_EQ(GetReadModeName(nullptr, 0, name), 0xFFFFFFFFu);
  EXPECT_EQ(GetReadModeName("HVXTEST-M-00", 0, nullptr), 0xFFFFFFFFu);
  // A zero count is an edge case of its own: a check against `count - 1` in unsigned arithmetic
  // would wrap to 4294967295 and let each index through.
  model->read_modes = 0;
  EXPECT_EQ(GetReadModeName("HVXTEST-M-00", 0, name), 0xFFFFFFFFu) << "no modes: no index";
  uint32_t width = 0, height = 0;
  // The model still reports no modes, so even index 0 is refused, with a log line that differs
  // from the one for an unknown id.
  EXPECT_EQ(resetDev("HVXTEST-M-00", 0, 0, nullptr, &width, &height, 16), 0xFFFFFFFFu);
  EXPECT_TRUE(log.has("|HVXCCD|resetDev Param readModeIndex Error"));
  EXPECT_EQ(resetDev("nobody", 0, 0, nullptr, &width, &height, 16), 0xFFFFFFFFu);
  EXPECT_TRUE(log.has("|HVXCCD| error resetDev"));
}

// Over the real transport.
class Flash_Camera : public HVXBASE {
 public:
  // Zero is the yes answer, so this camera reports the configuration flash as its one function.
  uint32_t IsChipHasFunction(CONTROL_ID id) override { return id == CAM_INITCONFIGFLASH ? 0 : 0xFFFFFFFF; }
};

class Hvx_Aux_Usb : public Hvx_Slot_Test<Flash_Camera> {
 protected:
  void SetUp() override {
    Hvx_Slot_Test::SetUp();
    Events::instance().clear();
    // The registration is global, so one left by another test would otherwise hear this test's
    // events.
    hvxccd_unregisterDataCallBack();
  }
};

TEST_F(Hvx_Aux_Usb, GpsRequestsCarryTheirPayloads) {
  // Drops what was logged so far, so the counts below cover only the calls made here.
  camera.clear_log();
  SetHVXCCDGPSVCOXFreq(handle, 0x1234);
  SetHVXCCDGPSLedCal(handle, 0x01020304, 9);
  SetHVXCCDGPSPOSA(handle, 0, 0x0A0B0C0D, 3);
  SetHVXCCDGPSPOSB(handle, 1, 5, 4);
  SetHVXCCDGPSPOSB(handle, 2, 5, 4);  // no such edge: nothing
  SetHVXCCDGPSMasterSlave(handle, 1);
  const auto dd = camera.requests_of(0xDD);
  ASSERT_EQ(dd.size(), 1u);
  // The payload is high byte first and only the low four bits of the high byte are kept: 0x1234
  // goes out as 0x02, 0x34.
  EXPECT_EQ(dd[0].data, std::vector<uint8_t>({0x02, 0x34}));
  const auto da = camera.requests_of(0xDA);
  // One request each from LedCal, POSA and the accepted POSB call. The position takes the last
  // four of eight bytes, high byte first, and LedCal's second number travels in the value field.
  ASSERT_EQ(da.size(), 3u);
  EXPECT_EQ(da[0].setup.value, 9);
  EXPECT_EQ(da[0].data, std::vector<uint8_t>({0, 0, 0, 0, 1, 2, 3, 4}));
  EXPECT_EQ(da[1].data, std::vector<uint8_t>({0, 0, 0, 0, 0x0A, 0x0B, 0x0C, 0x0D}));
  const auto d9 = camera.requests_of(0xD9);
  ASSERT_EQ(d9.size(), 2u);
  EXPECT_EQ(d9[0].setup.value, 2) << "POSA rising edge";
  EXPECT_EQ(d9[1].setup.value, 2) << "POSB falling edge";
  ASSERT_EQ(camera.requests_of(0xD8).size(), 1u);
  EXPECT_EQ(camera.requests_of(0xD8)[0].setup.value, 1);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|HVXCCDVendRequestWrite|  HVXCCDVendRequestWrite   req = dd value = 0 index1 = 0 "
                      "length = 2 data[0] = 2 data[1] = 34"));
  // One data byte given: only it is printed.
  uint8_t one = 0x5C;
  // The buffer is a single byte, so printing data[1] here would read past it.
  HVXCCDVendRequestWrite(handle, 0xB9, 1, 2, 1, &one);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|HVXCCDVendRequestWrite|  HVXCCDVendRequestWrite   req = b9 value = 1 index1 = 2 "
                      "length = 1 data[0] = 5c"));
}

TEST_F(Hvx_Aux_Usb, FlashPageEdits) {
  // The page has three eight-byte blocks, each opened by a three-letter header. The error flag is
  // the last byte of the second block, 8 + 7 = 15.
  std::array<uint8_t, 64> page{};
  std::memcpy(page.data(), "cfg", 3);
  std::memcpy(page.data() + 8, "err", 3);
  std::memcpy(page.data() + 16, "pwm", 3);
  page[15] = 1;
  camera.flash_pages[1] = page;
  uint8_t read[64] = {};
  HVXCCDReadInitConfigFlash(handle, read);
  EXPECT_TRUE(std::equal(read, read + 64, page.begin()));
  HVXCCDResetFlashULVOError(handle);
  EXPECT_EQ(camera.flash_pages[1][15], 0);
  HVXCCDSetFlashInitPWM(handle, 0x77);
  // The third block starts at 16, so the mark right after "pwm" is at 16 + 3 = 19 and the value at
  // 16 + 7 = 23.
  EXPECT_EQ(camera.flash_pages[1][19], '+');
  EXPECT_EQ(camera.flash_pages[1][23], 0x77);
  // A page without its headers is left alone.
  camera.flash_pages[1][0] = 'x';
  // Only the first header is broken, yet both edits must be refused. A PWM edit that went through
  // would show, as byte 23 would turn from 0x77 to 1.
  const auto before = camera.flash_pages[1];
  HVXCCDResetFlashULVOError(handle);
  HVXCCDSetFlashInitPWM(handle, 1);
  EXPECT_EQ(camera.flash_pages[1], before);
  EXPECT_TRUE(log.has("|HVXCCD|HVXCCDResetFlashULVOError|error: check config header  Error"));
  HVXCCDReadInitConfigFlash(tag(1), read);
  EXPECT_TRUE(log.has("|HVXCCD|HVXCCDReadInitConfigFlash|error: invalid handle"));
}

TEST_F(Hvx_Aux_Usb, ACameraLostInABulkTransferStopsItsReadsAndIsAnnounced) {
  ASSERT_EQ(RegisterDataCallBack(&Events::callback, 2), 0u);
  uint8_t buffer[512];
  uint32_t moved = 0;
  EXPECT_EQ(HVXCCDLibusbBulkTransfer(handle, 0x82, buffer, sizeof buffer, &moved, 100), 0u);
  EXPECT_EQ(moved, sizeof buffer);
  bus.unplug(camera);
  // The negative libusb code comes back through an unsigned type: -4 becomes 4294967292, distinct
  // from the 0xFFFFFFFF that a null buffer gets below.
  EXPECT_EQ(HVXCCDLibusbBulkTransfer(handle, 0x82, buffer, sizeof buffer, &moved, 100),
            static_cast<uint32_t>(LIBUSB_ERROR_NO_DEVICE));
  // This is the flag a cancel sets, so frame reads that poll it end instead of waiting for a
  // camera that is gone.
  EXPECT_EQ(cam->flagquit.load(), 1);
  const auto events = Events::instance().events();
  // Exactly one event: the transfer that succeeded announced nothing.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, 10001u);
  EXPECT_EQ(events[0].text, "HVXTEST-M-0123456789abcdef");
  EXPECT_EQ(HVXCCDLibusbBulkTransfer(handle, 0x82, nullptr, 16, &moved, 100), 0xFFFFFFFFu);
  hvxccd_unregisterDataCallBack();
}

}  // namespace
