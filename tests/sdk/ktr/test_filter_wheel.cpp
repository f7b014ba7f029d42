// The KFW filter-wheel API and CKFWDevice over simulated wheels on the simulated HID bus: the
// report bytes of each command, the firmware's identity commands, slot checks, the one-way
// midpoint, re-sends of misread moves, the error state, serial numbers, enumeration and IDs,
// unplugging, properties of closed wheels, and calls from several threads, a close among them.

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Ktr_Test_Support.h"
#include "sdk/hid/Hid_Library.h"
#include "sdk/ktr/KFWWheelAPI.h"
#include "sim/SimKfwWheel.h"

namespace {

using Sim::SimKfwWheel;
using Report = std::array<uint8_t, 16>;

// Pads the given bytes with zeros to the 16 of a whole report, so a comparison also checks that
// the unused tail is zero. The list must hold no more than 16 bytes, as the copy does not check.
Report report(std::initializer_list<uint8_t> bytes) {
  Report r{};
  std::copy(bytes.begin(), bytes.end(), r.begin());
  return r;
}
// The reports share their first three bytes. In those expected below, a fourth byte of 2 asks for
// something and 1 makes the wheel act, with the fifth saying what. Slots travel counted from 1, so
// slot 2 is sent as 3.
const Report kStateQuery = report({3, 0x7E, 0x5A, 2, 1});

class Kfw_Test : public ::testing::Test {
 protected:
  Kfw_Test() : seam_(bus), tick_(clock) {}

  // The wheel list and the IDs belong to the API and outlive a test, so they have to be empty
  // before the next one starts. A handle or an enumeration that a test leaves behind is reported
  // here.
  ~Kfw_Test() override {
    // The hook may capture locals of the test body, which has already ended when the fixture is
    // destroyed, so it goes before any further call reaches the bus.
    bus.on_reply = nullptr;
    // An enumeration of an empty bus closes every wheel and frees every ID.
    for (SimKfwWheel* w : plugged_) bus.unplug(*w);
    EXPECT_EQ(KFWGetNum(), 0);
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_EQ(bus.enumerations_out(), 0);
  }

  void plug(SimKfwWheel& wheel, const std::string& path) {
    bus.plug(wheel, path);
    plugged_.push_back(&wheel);
  }

  // A wheel that lives as long as the test, for loops that plug one after another.
  SimKfwWheel& new_wheel(uint16_t product = 0x1F01) { return owned_.emplace_back(product); }

  // Plugged in as the only wheel of the bus, enumerated and opened; its ID.
  int open_wheel(SimKfwWheel& wheel, const std::string& path = "/dev/hidraw0") {
    plug(wheel, path);
    EXPECT_EQ(KFWGetNum(), 1);
    int id = -1;
    EXPECT_EQ(KFWGetID(0, &id), KFW_Success);
    EXPECT_EQ(KFWOpen(id), KFW_Success);
    // Opening asks for the firmware version. Clearing the record lets a test compare only what its
    // own calls send.
    wheel.reports.clear();
    return id;
  }

  // The slot count read, as the program does before it moves the wheel.
  int ready_wheel(SimKfwWheel& wheel, const std::string& path = "/dev/hidraw0") {
    const int id = open_wheel(wheel, path);
    KFWInfo info{};
    // Reading the property is what makes the slot count known to the API. Without it
    // KFWSetPosition returns KFW_GeneralError.
    EXPECT_EQ(KFWGetProperty(id, &info), KFW_Success);
    wheel.reports.clear();
    return id;
  }

  // The bus and the clock must be declared before the two overrides built on them, since members
  // are constructed in the order of their declaration.
  Sim::Sim_Hid_Bus bus;
  Virtual_Clock clock;

 private:
  Orvix::Hid_Library_Override seam_;
  Ktr::Tick_Source_Override tick_;
  std::vector<SimKfwWheel*> plugged_;
  // A deque, because adding a wheel must not move the earlier ones: tests hold references to them
  // and the bus is given them by reference.
  std::deque<SimKfwWheel> owned_;
};

TEST_F(Kfw_Test, TheReportBytesOfEachCommand) {
  SimKfwWheel w;
  w.busy_polls = 0;
  w.user_id = {'A', 'B', 'C', 'D'};
  plug(w, "/dev/hidraw0");
  ASSERT_EQ(KFWGetNum(), 1);
  int id = -1;
  ASSERT_EQ(KFWGetID(0, &id), KFW_Success);
  ASSERT_EQ(id, 0);
  ASSERT_EQ(KFWOpen(id), KFW_Success);
  EXPECT_EQ(w.reports, std::vector<Report>{report({3, 0x7E, 0x5A, 2, 4})});  // firmware version

  // One call and the exact reports it must send. An additional query fails the comparison just as
  // a missing one does.
  struct Step {
    const char* what;
    std::function<KFWErrorCode()> call;
    std::vector<Report> reports;
  };
  KFWInfo info{};
  unsigned char serial[8], major = 0, minor = 0, build = 0, reply[17] = {};
  const unsigned char query[] = {3, 0x7E, 0x5A, 2, 1};
  // The steps run in order on one wheel and lean on each other: the property read first supplies
  // the slot count that both moves need.
  const Step steps[] = {
      {"property: user ID, then the state", [&] { return KFWGetProperty(id, &info); },
       {report({3, 0x7E, 0x5A, 2, 13}), kStateQuery}},
      {"move", [&] { return KFWSetPosition(id, 2); }, {kStateQuery, report({3, 0x7E, 0x5A, 1, 2, 3})}},
      // One way, the move needs the last position: a poll first.
      {"one-way move", [&] {
         // Setting the direction sends nothing. Of the two state queries expected, the first is
         // the poll's and the second is the move's own check before it sends slot 4 as 5. From
         // slot 2 that is a short way, so there is no midpoint.
         KFWSetDirection(id, 1);
         int position = 0;
         KFWGetPosition(id, &position);
         return KFWSetPosition(id, 4);
       },
       {kStateQuery, kStateQuery, report({3, 0x7E, 0x5A, 1, 3, 5})}},
      {"calibrate", [&] { return KFWCalibrate(id); }, {report({3, 0x7E, 0x5A, 1, 1})}},
      {"serial number", [&] { return KFWGetSerialNumber(id, serial); }, {report({3, 0x7E, 0x5A, 2, 12})}},
      {"write the user ID", [&] { return KFWSetID(id, KFW_ID{{'W', 'h', 'e', 'e', 'l', '-', '0', '1'}}); },
       {report({3, 0x7E, 0x5A, 13, 'W', 'h', 'e', 'e', 'l', '-', '0', '1'})}},
      {"firmware version", [&] { return KFWGetFirmwareVersion(id, &major, &minor, &build); },
       {report({3, 0x7E, 0x5A, 2, 4})}},
      {"a command of the caller's", [&] { return KFWSendCommand(id, query, sizeof query, 1, reply); }, {kStateQuery}},
  };
  for (const Step& s : steps) {
    w.reports.clear();
    EXPECT_EQ(s.call(), KFW_Success) << s.what;
    EXPECT_EQ(w.reports, s.reports) << s.what;
  }
  // The name dates from the first step, before the user ID was rewritten, so it still shows the
  // old one. The new ID is checked on the wheel itself.
  EXPECT_STREQ(info.WheelName, "KFW(ABCD)");
  EXPECT_EQ(info.WheelId, id);
  EXPECT_EQ(info.SlotCount, 7);
  EXPECT_EQ(std::string(w.user_id.begin(), w.user_id.end()), "Wheel-01");
  EXPECT_EQ(std::vector<int>({major, minor, build}), std::vector<int>({3, 1, 0}));
  EXPECT_EQ(reply[0], 1);  // the input report's ID
  EXPECT_EQ(reply[4], 1);  // idle

  // A reported error is cleared on the wheel at once.
  w.error_state = true;
  w.error_code = 9;
  w.reports.clear();
  int position = 0;
  EXPECT_EQ(KFWGetPosition(id, &position), KFW_ErrorState);
  EXPECT_EQ(w.reports, (std::vector<Report>{kStateQuery, report({3, 0x7E, 0x5A, 1, 15})}));
}

TEST_F(Kfw_Test, TheIdentityCommandsNeedFirmwareAbove308) {
  struct Case {
    std::array<uint8_t, 3> firmware;
    bool identity;
  };
  // The version is compared from its first part on: 2.9.9 is refused although its later parts are
  // larger than those of 3.0.9, and 4.0.0 is accepted although its are smaller.
  for (const Case& c : {Case{{3, 0, 8}, false}, Case{{2, 9, 9}, false}, Case{{3, 0, 9}, true}, Case{{4, 0, 0}, true}}) {
    SimKfwWheel& w = new_wheel();
    w.firmware = c.firmware;
    w.user_id = {'A', 'B', 'C', 'D'};
    const int id = open_wheel(w, "/dev/hidraw" + std::to_string(c.firmware[2]));
    unsigned char serial[8];
    const KFWErrorCode expected = c.identity ? KFW_Success : KFW_NotSupported;
    EXPECT_EQ(KFWGetSerialNumber(id, serial), expected);
    EXPECT_EQ(KFWSetID(id, KFW_ID{{'X'}}), expected);
    KFWInfo info{};
    EXPECT_EQ(KFWGetProperty(id, &info), KFW_Success);
    // A wheel with the commands shows the ID just written in place of ABCD. One without them is
    // named plain KFW, even though the simulated wheel does hold an ID.
    EXPECT_STREQ(info.WheelName, c.identity ? "KFW(X)" : "KFW");
    EXPECT_EQ(KFWClose(id), KFW_Success);
    // The wheel is unplugged and the bus enumerated again so that the next round's open_wheel
    // finds exactly one wheel.
    bus.unplug(w);
    KFWGetNum();
  }
}

TEST_F(Kfw_Test, SlotsOutsideTheWheelAndMovesBeforeTheSlotCountIsKnown) {
  SimKfwWheel w;
  w.busy_polls = 0;
  const int id = open_wheel(w);
  // Two different refusals before the count is known: slot 2 might exist, so it gets a general
  // error, while -1 can never be a slot and is invalid straight away.
  EXPECT_EQ(KFWSetPosition(id, 2), KFW_GeneralError);  // the slot count is not read yet
  EXPECT_EQ(KFWSetPosition(id, -1), KFW_InvalidValue);
  KFWInfo info{};
  ASSERT_EQ(KFWGetProperty(id, &info), KFW_Success);
  ASSERT_EQ(info.SlotCount, 7);
  // Slots are counted from 0, so 7 is the first one outside a wheel of seven and 6 is the last
  // that works.
  EXPECT_EQ(KFWSetPosition(id, 7), KFW_InvalidValue);
  EXPECT_EQ(KFWSetPosition(id, -1), KFW_InvalidValue);
  EXPECT_EQ(KFWSetPosition(id, 6), KFW_Success);
  EXPECT_EQ(w.position, 6);
  int position = -5;
  EXPECT_EQ(KFWGetPosition(id, &position), KFW_Success);
  EXPECT_EQ(position, 6);
  EXPECT_EQ(KFWGetPosition(id, nullptr), KFW_InvalidValue);
}

// The one-way distance from slot 1 to slot 0 on eight slots is (0 - 1 + 8) mod 8 = 7. The API
// breaks such a move in two, and the second half is sent by a poll, so a caller who stops polling
// leaves the wheel at the midpoint.
TEST_F(Kfw_Test, AOneWayLongMoveGoesByItsMidpoint) {
  SimKfwWheel w;
  w.slot_count = 8;
  w.busy_polls = 0;
  w.position = 1;
  const int id = ready_wheel(w);
  ASSERT_EQ(KFWSetDirection(id, 1), KFW_Success);
  unsigned char direction = 0;
  ASSERT_EQ(KFWGetDirection(id, &direction), KFW_Success);
  EXPECT_EQ(direction, 1);
  // One way, the last position must be known.
  EXPECT_EQ(KFWSetPosition(id, 0), KFW_GeneralError);
  int position = -5;
  ASSERT_EQ(KFWGetPosition(id, &position), KFW_Success);
  ASSERT_EQ(position, 1);

  // From 1 to 0 one way is 7 slots: first to slot 5.
  w.reports.clear();
  ASSERT_EQ(KFWSetPosition(id, 0), KFW_Success);
  // Slot 5 travels as 6. It lies four slots on from 1 and three short of 0. Only the last report
  // is compared because the state query comes before the move.
  EXPECT_EQ(w.reports.back(), report({3, 0x7E, 0x5A, 1, 3, 6}));
  // The poll finds it short of its target and sends it on.
  w.reports.clear();
  ASSERT_EQ(KFWGetPosition(id, &position), KFW_Success);
  // The wheel is standing still at the midpoint, but the caller is told -1, as for a moving wheel,
  // because the slot asked for has not been reached.
  EXPECT_EQ(position, -1);
  EXPECT_EQ(w.reports.back(), report({3, 0x7E, 0x5A, 1, 3, 1}));
  ASSERT_EQ(KFWGetPosition(id, &position), KFW_Success);
  EXPECT_EQ(position, 0);

  // From 1 to 4 is 3 slots: sent directly.
  ASSERT_EQ(KFWSetPosition(id, 1), KFW_Success);
  ASSERT_EQ(KFWGetPosition(id, &position), KFW_Success);
  ASSERT_EQ(position, 1);
  w.reports.clear();
  ASSERT_EQ(KFWSetPosition(id, 4), KFW_Success);
  EXPECT_EQ(w.reports.back(), report({3, 0x7E, 0x5A, 1, 3, 5}));
}

TEST_F(Kfw_Test, MisreadMovesAreSentAgainThreeTimesThenReportedAsErrors) {
  SimKfwWheel w;
  w.busy_polls = 0;
  const int id = ready_wheel(w);
  ASSERT_EQ(KFWSetPosition(id, 2), KFW_Success);
  // Readings count slots from 1, so slot 2 should read 3, 3, 3. One differing reading is enough
  // for the arrival not to count.
  w.readings = std::array<uint8_t, 3>{3, 3, 4};
  // The first move is already counted, so the counter is set back to leave the re-sends alone.
  w.moves_received = 0;
  int position = 0;
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(KFWGetPosition(id, &position), KFW_Success) << k;
    EXPECT_EQ(position, -1) << k;
    EXPECT_EQ(w.moves_received, k);
    EXPECT_EQ(w.reports.back(), report({3, 0x7E, 0x5A, 1, 2, 3}));
  }
  // The fourth poll has used up the three re-sends: it sends no further move and returns the error
  // along with a position.
  EXPECT_EQ(KFWGetPosition(id, &position), KFW_ErrorState);
  EXPECT_EQ(position, 2);
  EXPECT_EQ(w.moves_received, 3);

  // Steady readings of the wrong slot are no better; a lower limit gives up sooner.
  ASSERT_EQ(KFWSetMaxRetries(id, 1), KFW_Success);
  w.readings = std::array<uint8_t, 3>{5, 5, 5};
  // The three earlier re-sends do not count against the new limit of 1: this poll still gets its
  // one re-send, and the next reports the error with the slot that was read, 5 - 1 = 4.
  EXPECT_EQ(KFWGetPosition(id, &position), KFW_Success);
  EXPECT_EQ(position, -1);
  EXPECT_EQ(KFWGetPosition(id, &position), KFW_ErrorState);
  EXPECT_EQ(position, 4);
  w.readings.reset();
  // Giving up does not lose the target. Once the wheel reads its true slot again, the next poll
  // succeeds without a new move.
  EXPECT_EQ(KFWGetPosition(id, &position), KFW_Success);
  EXPECT_EQ(position, 2);
}

TEST_F(Kfw_Test, TheErrorStateWithAndWithoutAutomaticClearing) {
  SimKfwWheel w;
  w.busy_polls = 0;
  const int id = ready_wheel(w);
  w.error_state = true;
  w.error_code = 9;
  EXPECT_EQ(KFWSetPosition(id, 2), KFW_ErrorState);
  EXPECT_EQ(w.clears_received, 1);
  int code = 0;
  // The clear has already gone to the wheel, so the code has to be remembered on the API's side
  // for the caller to read it now. It drops to 0 after the next successful move.
  ASSERT_EQ(KFWGetErrorCode(id, &code), KFW_Success);
  EXPECT_EQ(code, 9);
  EXPECT_EQ(KFWGetErrorCode(id, nullptr), KFW_InvalidValue);
  // Cleared on the wheel: the next move goes.
  EXPECT_EQ(KFWSetPosition(id, 2), KFW_Success);
  ASSERT_EQ(KFWGetErrorCode(id, &code), KFW_Success);
  EXPECT_EQ(code, 0);

  ASSERT_EQ(KFWSetAutoClearError(id, 0), KFW_Success);
  w.error_state = true;
  w.error_code = 4;
  // Without automatic clearing, a move on a wheel in error is refused as KFW_Moving. The error
  // itself shows in the poll that follows, and the clear count stays at 1 throughout.
  EXPECT_EQ(KFWSetPosition(id, 3), KFW_Moving);
  int position = 0;
  EXPECT_EQ(KFWGetPosition(id, &position), KFW_ErrorState);
  EXPECT_EQ(position, -1);
  EXPECT_EQ(w.clears_received, 1);
  ASSERT_EQ(KFWGetErrorCode(id, &code), KFW_Success);
  EXPECT_EQ(code, 4);
}

TEST_F(Kfw_Test, TheSerialNumberIsUnpackedFromItsReply) {
  SimKfwWheel w;
  w.serial_reply = {1, 2, 3, 4, 5, 6, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  const int id = open_wheel(w);
  unsigned char serial[8] = {};
  ASSERT_EQ(KFWGetSerialNumber(id, serial), KFW_Success);
  // The first three bytes join the low halves of reply bytes in pairs: 1 and 2 give 0x12. The next
  // four are taken half a byte out of step from the second part of the reply, so 0x12, 0x34 gives
  // 0x23 and 0x34, 0x56 gives 0x45.
  EXPECT_EQ(std::vector<uint8_t>(serial, serial + 8),
            (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x23, 0x45, 0x67, 0x89, 0x5C}));
  // An unread reply leaves nothing behind.
  w.failing_replies = 1;
  // The buffer still holds the serial number from the successful call, so the zeros below show
  // that a failed read wipes it.
  EXPECT_EQ(KFWGetSerialNumber(id, serial), KFW_GeneralError);
  EXPECT_EQ(std::vector<uint8_t>(serial, serial + 8), std::vector<uint8_t>(8, 0));
}

TEST_F(Kfw_Test, AFailedReplyReadIsAnErrorNotABusyWheel) {
  SimKfwWheel w;
  w.busy_polls = 0;
  const int id = ready_wheel(w);
  w.failing_replies = 1;
  int position = 7;
  EXPECT_EQ(KFWGetPosition(id, &position), KFW_GeneralError);
  // On a failed read the caller's variable keeps its value. It is not set to -1, which would look
  // like a wheel still moving.
  EXPECT_EQ(position, 7);
  w.failing_sends = 1;
  EXPECT_EQ(KFWSetPosition(id, 1), KFW_GeneralError);
  EXPECT_EQ(KFWGetPosition(id, &position), KFW_Success);
  // The failed send moved nothing, and the wheel is still found at slot 0.
  EXPECT_EQ(position, 0);
}

TEST_F(Kfw_Test, AMovingWheelRefusesAMove) {
  SimKfwWheel w;
  w.busy_polls = 2;
  const int id = ready_wheel(w);
  ASSERT_EQ(KFWSetPosition(id, 2), KFW_Success);
  // The refused move makes a state query too and so uses up one of the two busy answers. The next
  // poll takes the second and gives -1, and the one after finds slot 2, which shows that the
  // refused slot 3 left no trace.
  EXPECT_EQ(KFWSetPosition(id, 3), KFW_Moving);
  int position = 0;
  EXPECT_EQ(KFWGetPosition(id, &position), KFW_Success);
  EXPECT_EQ(position, -1);
  EXPECT_EQ(KFWGetPosition(id, &position), KFW_Success);
  EXPECT_EQ(position, 2);
  // A wheel that is not ready has no slot count to give.
  w.scripted_states.push_back({0});
  KFWInfo info{};
  EXPECT_EQ(KFWGetProperty(id, &info), KFW_Moving);
}

TEST_F(Kfw_Test, TwoWheelsBehindOneDevice) {
  SimKfwWheel w;
  w.firmware = {16, 0, 0};
  w.slot_count = 5;
  w.second_slot_count = 5;
  w.busy_polls = 0;
  w.position = 6;  // the second wheel's third slot
  const int id = ready_wheel(w);
  KFWInfo info{};
  ASSERT_EQ(KFWGetProperty(id, &info), KFW_Success);
  // The total is one less than the two wheels have together, 5 + 5 - 1. With position 6 as the
  // second wheel's third slot, its slots begin at 4.
  EXPECT_EQ(info.SlotCount, 9);
  int position = 0;
  ASSERT_EQ(KFWGetPosition(id, &position), KFW_Success);
  EXPECT_EQ(position, 6);
  ASSERT_EQ(KFWSetPosition(id, 2), KFW_Success);
  EXPECT_EQ(w.reports.back(), report({3, 0x7E, 0x5A, 1, 2, 3}));
  ASSERT_EQ(KFWGetPosition(id, &position), KFW_Success);
  EXPECT_EQ(position, 2);
}

TEST_F(Kfw_Test, EnumerationKeepsIDsAndGivesNewWheelsFreeOnes) {
  SimKfwWheel a(0x1F01), b(0x1F02), c(0x1F01), d(0x1F02);
  plug(b, "/dev/hidraw1");
  plug(a, "/dev/hidraw0");
  ASSERT_EQ(KFWGetNum(), 2);
  const auto ids = [] {
    std::vector<int> out;
    for (int k = 0; k < 4; ++k) {
      int id = -7;
      // Tells three outcomes apart in one number: the ID on success, -7 if the variable was left
      // alone, and 100 plus the value if the call failed but wrote one, so a listed wheel without
      // an ID would show as 99.
      out.push_back(KFWGetID(k, &id) == KFW_Success ? id : id == -7 ? -7 : 100 + id);
    }
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<int>{0, 1, -7, -7}));  // 0x1F01 first
  // Opened so that the enumeration after the unplugging has a handle to close, which the handle
  // count further down confirms.
  ASSERT_EQ(KFWOpen(0), KFW_Success);

  // The wheel of ID 0 goes as a new one comes: the new one cannot take 0 yet.
  bus.unplug(a);
  plug(c, "/dev/hidraw2");
  ASSERT_EQ(KFWGetNum(), 2);
  EXPECT_EQ(ids(), (std::vector<int>{2, 1, -7, -7}));
  EXPECT_EQ(KFWGetPosition(0, nullptr), KFW_InvalidId);  // closed and freed
  plug(d, "/dev/hidraw3");
  ASSERT_EQ(KFWGetNum(), 3);
  // The ID freed by the previous enumeration is now available, so the new wheel gets 0 and not 3.
  // The two wheels already listed keep theirs.
  EXPECT_EQ(ids(), (std::vector<int>{2, 1, 0, -7}));
  EXPECT_EQ(bus.handles_open(), 0);

  int untouched = 55;
  EXPECT_EQ(KFWGetID(3, &untouched), KFW_InvalidIndex);
  EXPECT_EQ(KFWGetID(-1, &untouched), KFW_InvalidIndex);
  EXPECT_EQ(untouched, 55);
  // With a null pointer the call gives the count alone, so a caller can size its array before
  // asking again.
  EXPECT_EQ(KFWGetProductIDs(nullptr), 2);
  int products[2] = {};
  EXPECT_EQ(KFWGetProductIDs(products), 2);
  EXPECT_EQ(products[0], 0x1F01);
  EXPECT_EQ(products[1], 0x1F02);
  EXPECT_STREQ(KFWGetSDKVersion(), "1, 7");
  EXPECT_STREQ(KFWGetLibVersion(), "1, 7");
}

TEST_F(Kfw_Test, BadIdsFreeIdsAndClosedWheels) {
  SimKfwWheel w;
  plug(w, "/dev/hidraw0");
  ASSERT_EQ(KFWGetNum(), 1);
  int position = 0;
  unsigned char byte = 0;
  // -1 and 128 lie just outside the range of 0 to 127, while 5 is inside it but belongs to no
  // wheel. All three get the same answer, which is not KFW_Closed.
  for (const int id : {-1, 128, 5}) {
    EXPECT_EQ(KFWOpen(id), KFW_InvalidId) << id;
    EXPECT_EQ(KFWClose(id), KFW_InvalidId) << id;
    EXPECT_EQ(KFWGetPosition(id, &position), KFW_InvalidId) << id;
    EXPECT_EQ(KFWSetPosition(id, 1), KFW_InvalidId) << id;
    KFWInfo info{};
    EXPECT_EQ(KFWGetProperty(id, &info), KFW_InvalidId) << id;
  }
  // Assigned but not open.
  EXPECT_EQ(KFWGetPosition(0, &position), KFW_Closed);
  EXPECT_EQ(KFWSetPosition(0, 1), KFW_Closed);
  EXPECT_EQ(KFWGetDirection(0, &byte), KFW_Closed);
  EXPECT_EQ(KFWCalibrate(0), KFW_Closed);
  // Closing a wheel that was never opened counts as success, as long as its ID is assigned.
  EXPECT_EQ(KFWClose(0), KFW_Success);
}

TEST_F(Kfw_Test, APropertyOfAClosedWheelCarriesItsNameAndLeavesItClosed) {
  // Four characters, all eight and none: a full ID has no terminating zero of its own, so the name
  // must be built by length, and an empty one must leave out the brackets.
  for (const auto& [id_bytes, name] : {std::pair{std::string("ABCD"), std::string("KFW(ABCD)")},
                                       std::pair{std::string("ABCDEFGH"), std::string("KFW(ABCDEFGH)")},
                                       std::pair{std::string(), std::string("KFW")}}) {
    SimKfwWheel& w = new_wheel();
    std::copy(id_bytes.begin(), id_bytes.end(), w.user_id.begin());
    plug(w, "/dev/hidraw0");
    ASSERT_EQ(KFWGetNum(), 1);
    KFWInfo info;
    // Filled with a pattern so that a field the call does not write shows up in the checks. The
    // information has to be complete even though the result is KFW_Closed.
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(KFWGetProperty(0, &info), KFW_Closed);
    EXPECT_EQ(info.WheelId, 0);
    EXPECT_EQ(info.SlotCount, 0);
    EXPECT_EQ(std::string(info.WheelName), name);
    EXPECT_EQ(bus.handles_open(), 0);
    int position = 0;
    EXPECT_EQ(KFWGetPosition(0, &position), KFW_Closed);
    bus.unplug(w);
    ASSERT_EQ(KFWGetNum(), 0);
  }
}

TEST_F(Kfw_Test, AnUnpluggedWheelIsRemovedThenClosedByTheNextEnumeration) {
  SimKfwWheel w;
  w.busy_polls = 0;
  const int id = ready_wheel(w);
  bus.unplug(w);
  int position = 0;
  EXPECT_EQ(KFWGetPosition(id, &position), KFW_Removed);
  EXPECT_EQ(KFWSetPosition(id, 1), KFW_Removed);
  // Noticing the loss does not release the handle or the ID. Both stay until the next enumeration,
  // and the ID is invalid from then on.
  EXPECT_EQ(bus.handles_open(), 1);
  EXPECT_EQ(KFWGetNum(), 0);
  EXPECT_EQ(bus.handles_open(), 0);
  EXPECT_EQ(KFWGetPosition(id, &position), KFW_InvalidId);
  EXPECT_EQ(KFWOpen(id), KFW_InvalidId);

  // A wheel gone between the enumeration and the open.
  SimKfwWheel v;
  plug(v, "/dev/hidraw4");
  ASSERT_EQ(KFWGetNum(), 1);
  bus.unplug(v);
  EXPECT_EQ(KFWOpen(0), KFW_Removed);
  // After an open that failed, the wheel counts as closed and not as removed, and no handle is
  // left behind.
  EXPECT_EQ(KFWGetPosition(0, &position), KFW_Closed);
  EXPECT_EQ(bus.handles_open(), 0);
}

TEST_F(Kfw_Test, ListedWheelsBeyondTheLastIdHaveNone) {
  std::vector<std::unique_ptr<SimKfwWheel>> wheels;
  for (int k = 0; k < 129; ++k) {
    wheels.push_back(std::make_unique<SimKfwWheel>());
    plug(*wheels.back(), "/dev/hidraw" + std::to_string(k));
  }
  ASSERT_EQ(KFWGetNum(), 128);  // the list holds 128
  int id = 0;
  EXPECT_EQ(KFWGetID(127, &id), KFW_Success);
  EXPECT_EQ(id, 127);
  // With every ID taken, a new wheel is listed without one.
  bus.unplug(*wheels[0]);
  // The ID of the unplugged wheel is not free until this enumeration has ended, so the 129th wheel
  // fills the list but gets none.
  ASSERT_EQ(KFWGetNum(), 128);
  EXPECT_EQ(KFWGetID(127, &id), KFW_InvalidIndex);
  // A listed wheel without an ID sets the variable to -1. An index outside the list returns the
  // same code but leaves the variable untouched.
  EXPECT_EQ(id, -1);
}

// ---- Threads.

TEST_F(Kfw_Test, APollAndAMoveFromTwoThreadsTakeTurns) {
  SimKfwWheel w;
  w.busy_polls = 1;
  const int id = ready_wheel(w);
  std::atomic<int> bad{0};
  std::thread poller([&] {
    for (int k = 0; k < 40; ++k) {
      int position = 0;
      const KFWErrorCode r = KFWGetPosition(id, &position);
      // The misread handling may report an error state when the two threads' calls interleave. Any
      // other failure means the calls got in each other's way.
      if (r != KFW_Success && r != KFW_ErrorState) ++bad;
    }
  });
  std::thread mover([&] {
    for (int k = 0; k < 40; ++k) {
      // k % 7 stays within the seven slots, so a refusal can only come from the state of the wheel
      // and not from the argument.
      const KFWErrorCode r = KFWSetPosition(id, k % 7);
      if (r != KFW_Success && r != KFW_Moving) ++bad;
    }
  });
  poller.join();
  mover.join();
  EXPECT_EQ(bad, 0);
  // Makes sure that at least one move got through, since the loop alone would also pass if every
  // one were refused as KFW_Moving.
  EXPECT_EQ(bus.locked([&] { return w.moves_received; }) > 0, true);
}

TEST_F(Kfw_Test, CloseWaitsForTheCallInProgressAndLaterCallersFindTheWheelClosed) {
  SimKfwWheel w;
  w.busy_polls = 0;
  const int id = ready_wheel(w);

  std::promise<void> inside;
  std::atomic<bool> armed{true}, release{false};
  bus.on_reply = [&] {
    // Only the first reply blocks. The exchange lets later ones straight through, and it also
    // keeps set_value from running twice, which would throw.
    if (!armed.exchange(false)) return;
    inside.set_value();
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  // All three start as errors, so a call that never stored its result cannot pass. The threads
  // write them and they are read after the joins, so they need no atomics.
  KFWErrorCode polled = KFW_GeneralError, late = KFW_GeneralError, closed = KFW_GeneralError;
  std::thread first([&] {
    int position = 0;
    polled = KFWGetPosition(id, &position);
  });
  inside.get_future().wait();  // the poll holds its group and the wheel
  std::thread closer([&] { closed = KFWClose(id); });
  std::thread second([&] {
    int position = 0;
    late = KFWGetPosition(id, &position);
  });
  // Gives the other two threads time to reach the wheel while the poll still holds it. Nothing
  // guarantees which of them goes first, so the later poll may succeed or find the wheel closed.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release = true;
  first.join();
  closer.join();
  second.join();
  EXPECT_EQ(polled, KFW_Success);
  EXPECT_EQ(closed, KFW_Success);
  EXPECT_TRUE(late == KFW_Success || late == KFW_Closed) << late;
  int position = 0;
  EXPECT_EQ(KFWGetPosition(id, &position), KFW_Closed);
  EXPECT_EQ(bus.handles_open(), 0);
  // And opened again, it works as before.
  ASSERT_EQ(KFWOpen(id), KFW_Success);
  EXPECT_EQ(KFWGetPosition(id, &position), KFW_Success);
}

}  // namespace
