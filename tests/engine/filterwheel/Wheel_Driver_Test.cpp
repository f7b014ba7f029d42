// The two filter-wheel drivers. The KTR driver runs over the KFW calls of the KTR client and
// simulated wheels on the simulated HID bus, with the client's clock replaced so that the
// 500 ms polls take no time: wheel names, connecting (also while the wheel moves), moves
// and positions, every failure's text and log line, the bounded waits, unplugging, and no
// wheel left open.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/filterwheel/generic_FilterWheel.h"
#include "engine/filterwheel/ktr_FilterWheel.h"
#include "sdk/hid/Hid_Library.h"
#include "sdk/ktr/KFWWheelAPI.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sim/SimKfwWheel.h"
#include "support/Log_Capture.h"
#include "support/Thrown_Text.h"

namespace {

using Sim::SimKfwWheel;

// The KTR client's clock: sleeping only moves the time on, and each sleep is counted.
class Test_Clock final : public Ktr::Tick_Source {
 public:
  // Time stands still between sleeps, so a wait loop of the client ends only through the time its
  // own sleeps add.
  uint64_t monotonic_ms() override { return now.load(); }
  void sleep_ms(unsigned int ms) override {
    now += ms;
    // Only sleeps of exactly 500 ms count as polls; a sleep of another length moves the time on
    // but leaves the count alone.
    if (ms == 500) ++polls;
  }
  std::atomic<uint64_t> now{5000};
  std::atomic<int> polls{0};
};

// Gives each test its own bus, clock and driver. The driver is made before the two overrides are
// in place and is reset in the destructor body while they still hold, so whatever it closes there
// goes to the simulated bus.
class Wheel_Driver : public ::testing::Test {
 protected:
  Wheel_Driver() : seam_(bus), tick_(clock) {}
  ~Wheel_Driver() override {
    // The order matters: the hook may refer to locals of a test that has ended, so it goes first.
    // The driver follows while its wheel is still plugged in and can be closed normally. The
    // wheels leave the bus last, which lets the enumeration below find none.
    bus.on_reply = nullptr;
    driver.reset();
    for (SimKfwWheel* w : plugged_) bus.unplug(*w);
    // An enumeration of the empty bus frees every wheel of the client.
    EXPECT_EQ(KFWGetNum(), 0);
    EXPECT_EQ(bus.handles_open(), 0);
  }

  // Wheels are kept in a deque because appending to it leaves references to earlier elements
  // valid; a test can hold one wheel while it plugs in the next. The device path takes the number
  // of wheels plugged in so far, so the first is /dev/hidraw0 and the second /dev/hidraw1.
  SimKfwWheel& plug(int slots = 7, std::array<uint8_t, 8> user_id = {}) {
    SimKfwWheel& w = wheels_.emplace_back();
    w.slot_count = slots;
    w.user_id = user_id;
    bus.plug(w, "/dev/hidraw" + std::to_string(plugged_.size()));
    plugged_.push_back(&w);
    return w;
  }
  void unplug(SimKfwWheel& w) {
    bus.unplug(w);
    // Forgetting the wheel here keeps the destructor from unplugging it a second time.
    std::erase(plugged_, &w);
  }
  // A wheel plugged in alone, found and connected.
  SimKfwWheel& connected(int slots = 7) {
    SimKfwWheel& w = plug(slots);
    driver->discover();
    driver->connect(0);
    return w;
  }

  Sim::Sim_Hid_Bus bus;
  Test_Clock clock;
  std::unique_ptr<Orvix::ktr_FilterWheel> driver = std::make_unique<Orvix::ktr_FilterWheel>();

 private:
  // Members are destroyed in reverse order: both overrides end before the bus and the clock they
  // refer to. The wheels go earlier still, which is why the destructor must already have taken
  // them off the bus.
  Orvix::Hid_Library_Override seam_;
  Ktr::Tick_Source_Override tick_;
  std::deque<SimKfwWheel> wheels_;
  std::vector<SimKfwWheel*> plugged_;
};

TEST_F(Wheel_Driver, NoWheelFailsPlainlyWithACountOfZero) {
  Log_Capture log;
  EXPECT_EQ(thrown_text([&] { driver->discover(); }), "No Filter Wheels Found");
  EXPECT_EQ(driver->get_wheel_count(), 0);
  // Finding no wheel is an ordinary outcome: it throws, but it neither writes an error line nor
  // sets the driver's error text.
  EXPECT_EQ(log.take().find("FW: Error: "), std::string::npos);
  EXPECT_EQ(driver->get_driver_error(), "");
}

TEST_F(Wheel_Driver, WheelsAreNamedWithTheirUserIds) {
  plug(5);
  plug(7, {'N', 'B', '1'});
  // All eight bytes are used, leaving no room for a terminating zero, so the name has to stop by
  // length.
  plug(8, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'});
  driver->discover();
  ASSERT_EQ(driver->get_wheel_count(), 3);
  EXPECT_EQ(driver->get_wheel_name(0), "KFW");
  EXPECT_EQ(driver->get_wheel_name(1), "KFW(NB1)");
  EXPECT_EQ(driver->get_wheel_name(2), "KFW(ABCDEFGH)");
  // Discovery does not leave the wheels open.
  EXPECT_EQ(bus.handles_open(), 0);
}

TEST_F(Wheel_Driver, ConnectSetsTheSlotsWithDefaultNamesAndPositionsCountFromOne) {
  SimKfwWheel& w = plug(5);
  // The wheel itself counts from 0 and the driver reports one more, hence the 1 expected below.
  w.position = 0;
  driver->discover();
  driver->connect(0);
  EXPECT_TRUE(driver->is_open());
  EXPECT_EQ(driver->get_slot_count(), 5);
  for (int s = 0; s < 5; ++s) {
    EXPECT_EQ(driver->get_filter_name(s), "Filter " + std::to_string(s + 1));
    EXPECT_DOUBLE_EQ(driver->get_exposure_ratio(s), 1.0);
  }
  EXPECT_EQ(driver->get_position(), 1);
  w.busy_polls = 3;
  // Cleared so that polls made while connecting cannot satisfy the check after the move.
  clock.polls = 0;
  // The argument counts from 0 but the result from 1: slot 3 is asked for, the wheel stands at 3,
  // and 4 comes back.
  EXPECT_EQ(driver->move_to_position(3), 4);
  EXPECT_EQ(w.position, 3);
  EXPECT_GE(clock.polls.load(), 1);  // it waited for the wheel to stand still
  EXPECT_EQ(driver->get_position(), 4);
}

TEST_F(Wheel_Driver, ConnectWaitsWhileTheWheelIsNotReady) {
  SimKfwWheel& w = plug(7);
  w.position = 2;
  driver->discover();
  // The next three state replies say "not ready": the property read answers 5 three times.
  for (int i = 0; i < 3; ++i) w.scripted_states.push_back({});
  clock.polls = 0;
  driver->connect(0);
  // One 500 ms sleep for each "not ready" reply; the empty queue below shows that connecting used
  // up all three.
  EXPECT_EQ(clock.polls.load(), 3);
  EXPECT_TRUE(w.scripted_states.empty());
  EXPECT_EQ(driver->get_slot_count(), 7);
  EXPECT_EQ(driver->get_position(), 3);
}

TEST_F(Wheel_Driver, AnOutOfRangeMoveSendsNothing) {
  SimKfwWheel& w = plug(5);
  driver->discover();
  driver->connect(0);
  // Drops the traffic of connecting, so that anything found afterwards would come from the refused
  // moves.
  w.reports.clear();
  Log_Capture log;
  // Five slots make 0 to 4 valid; 5 is the first place past the end.
  for (int slot : {-1, 5, 9})
    EXPECT_EQ(thrown_text([&] { driver->move_to_position(slot); }),
              "Attempt to move the filter wheel to an invalid position.");
  EXPECT_TRUE(w.reports.empty());
  EXPECT_EQ(w.moves_received, 0);
  EXPECT_EQ(log.take().find("FW: Error: "), std::string::npos);
}

TEST_F(Wheel_Driver, EveryCodeHasItsText) {
  const std::pair<int, const char*> table[] = {
      {0, "Success"},
      {1, "Invalid Index"},
      {2, "Invalid ID"},
      {3, "Invalid Value"},
      {4, "Filter Wheel Removed"},
      {5, "Filter Wheel is Moving"},
      {6, "Filter wheel Jammed / Undefined Error"},
      {7, "General Error"},
      {8, "Filter wheel Jammed / Undefined Error"},
      {9, "Filter Wheel Closed"},
      {10, "Filter wheel Jammed / Undefined Error"},
      {-1, "Filter wheel Jammed / Undefined Error"},
  };
  // Codes 6, 8, 10 and -1 share one text, which is also the fallback for codes outside the list.
  for (const auto& [code, text] : table) EXPECT_EQ(Orvix::ktr_FilterWheel::code_text(code), text) << code;
}

TEST_F(Wheel_Driver, FailuresReadContextAndTextAndAreLoggedInRed) {
  SimKfwWheel& w = plug(5);
  driver->discover();
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string text;
  };
  // The cases run in this order on one driver and depend on it: the second needs a wheel that is
  // found but not connected, and the third connects it before setting the error state.
  const Case cases[] = {
      {"a list place with no wheel", [&] { driver->connect(3); },
       "Filter wheel connect error #1: Invalid Index"},
      {"a wheel not connected yet", [&] { driver->get_position(); },
       "Cannot get filter wheel position: Filter Wheel Closed"},
      {"the error state", [&] {
         driver->connect(0);
         w.error_state = true;
         driver->move_to_position(2);
       },
       "Unable to move the filter wheel: Filter wheel Jammed / Undefined Error"},
  };
  for (const Case& c : cases) {
    Log_Capture log;
    // Without colour the line would lack the escape codes that the search below includes: bold red
    // before the text, a reset after it.
    colour_log = true;
    EXPECT_EQ(thrown_text(c.call), c.text) << c.what;
    EXPECT_EQ(driver->get_driver_error(), c.text) << c.what;
    const std::string lines = log.take();
    EXPECT_NE(lines.find("\33[1;31mFW: Error: " + c.text + "\33[0m"), std::string::npos)
        << c.what << ": " << lines;
  }
}

TEST_F(Wheel_Driver, AFailedIdLookUpIsReportedAndOpensNothing) {
  SimKfwWheel& w = plug(5);
  driver->discover();
  w.reports.clear();
  // With one wheel found, place 1 is the first invalid one. Error #1 marks the look-up of the ID,
  // before anything is sent to the wheel; a failure after the open reads #2.
  EXPECT_EQ(thrown_text([&] { driver->connect(1); }), "Filter wheel connect error #1: Invalid Index");
  EXPECT_TRUE(w.reports.empty());
  EXPECT_FALSE(driver->is_open());
  EXPECT_EQ(bus.handles_open(), 0);
}

TEST_F(Wheel_Driver, AnUnpluggedWheelSaysSo) {
  SimKfwWheel& w = connected(5);
  unplug(w);
  const std::string text = thrown_text([&] { driver->get_position(); });
  EXPECT_EQ(text, "Cannot get filter wheel position: Filter Wheel Removed");
  const std::string moved = thrown_text([&] { driver->move_to_position(1); });
  // Only the ending is compared, so the context in front of it may differ.
  EXPECT_TRUE(moved.ends_with("Filter Wheel Removed")) << moved;
}

TEST_F(Wheel_Driver, WaitsGiveUpAfterAMinute) {
  SimKfwWheel& w = connected(5);
  // Far more busy replies than the wait can use up: a minute of 500 ms polls is about 120.
  w.busy_polls = 1000000;
  const uint64_t start = clock.now;
  // The text is that of a failed position read, not "Unable to move the filter wheel", although a
  // move was asked for.
  EXPECT_EQ(thrown_text([&] { driver->move_to_position(2); }),
            "Cannot get filter wheel position: Filter wheel Jammed / Undefined Error");
  EXPECT_GE(clock.now - start, 60000u);
  // The 2000 ms above the minute leave room for a few more polls; the time is the test clock's, so
  // none of it really passes.
  EXPECT_LT(clock.now - start, 62000u);
}

TEST_F(Wheel_Driver, NoWheelIsLeftOpen) {
  connected(5);
  EXPECT_EQ(bus.handles_open(), 1);
  // An explicit close, then a second one, are harmless.
  driver->close();
  EXPECT_FALSE(driver->is_open());
  EXPECT_EQ(bus.handles_open(), 0);
  driver->close();
  // A driver destroyed while connected closes its wheel.
  driver->connect(0);
  // Connecting again needed no new discover(): the list of wheels outlives close().
  EXPECT_EQ(bus.handles_open(), 1);
  driver.reset();
  EXPECT_EQ(bus.handles_open(), 0);
}

TEST_F(Wheel_Driver, ConnectingAnotherWheelClosesTheFirst) {
  plug(5);
  plug(7);
  driver->discover();
  driver->connect(0);
  driver->connect(1);
  // Seven slots identify the second wheel, and the single open handle shows that the first was let
  // go.
  EXPECT_EQ(driver->get_slot_count(), 7);
  EXPECT_EQ(bus.handles_open(), 1);
}

TEST_F(Wheel_Driver, AFailedConnectClosesWhatItOpened) {
  SimKfwWheel& w = plug(5);
  driver->discover();
  // The wheel goes after the open, before its state is read.
  int replies = 0;
  // Lets the first reply through and makes the following ones fail, 1000 being more than
  // connecting asks for. The change is made under the bus lock because the bus also reads that
  // counter.
  bus.on_reply = [&] {
    if (++replies == 1) bus.locked([&] { return w.failing_replies = 1000; });
  };
  const std::string text = thrown_text([&] { driver->connect(0); });
  // The hook holds references to locals of this test, so it is removed before they go out of
  // scope.
  bus.on_reply = nullptr;
  w.failing_replies = 0;
  EXPECT_EQ(text, "Filter wheel connect error #2: General Error");
  EXPECT_FALSE(driver->is_open());
  EXPECT_EQ(bus.handles_open(), 0);
}

TEST(Generic_Wheel, HasNoDriverYet) {
  Orvix::generic_FilterWheel wheel;
  // Only discover() throws; connect() and close() do nothing visible, and the position calls
  // answer -1.
  EXPECT_EQ(thrown_text([&] { wheel.discover(); }), "*** Driver not yet supported ***");
  wheel.connect(0);
  wheel.close();
  EXPECT_EQ(wheel.get_position(), -1);
  EXPECT_EQ(wheel.move_to_position(0), -1);
  EXPECT_EQ(wheel.get_slot_count(), 0);
}

}  // namespace
