// Enumeration, open by id, the name kept in the camera, replug, and the hot-plug service,
// over several simulated cameras.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/Hot_Plug.h"
#include "libperiluxprocam/Model_Registry.h"

namespace {

// Gives nullptr for a null handle and also for a handle whose operations are not a BaseImpl, so
// one ASSERT_NE on the result covers both a failed open and an unexpected kind of object.
zel::BaseImpl* camera_of(ZelcamT* h) {
  return h ? dynamic_cast<zel::BaseImpl*>(zel::operations(h)) : nullptr;
}

// Returns the registry's own pointer. The tests compare it by address, so the library has to hand
// out this very record and not an equal copy.
const ModelInfo* row_model(int row) { return zel::model_registry().row(row).model; }

// Writes a name record straight into the simulated memory, without Zelcam_put_Name, so the reading
// side is tested on its own. The layout is an 8-byte tag, then the name from byte 8. The name is
// copied without its terminator and relies on the zeros laid down first, so it must stay below 184
// characters.
void store_name(Sim::Sim_Zelcam_Camera& camera, const std::string& name) {
  std::fill(camera.user_area.begin(), camera.user_area.begin() + 192, 0);
  std::memcpy(camera.user_area.data(), "$NAMEV1$", 8);
  std::memcpy(camera.user_area.data() + 8, name.data(), name.size());
}

class Zelcam_Enumeration : public Zelcam_Bus_Test {};

}  // namespace

// An id is "zt-bus-address-vendor-product" in decimal: product 0x117A on bus 1, address 5 becomes
// zt-1-5-1351-4474. Seven devices are attached and three are listed, in the order they were added.
TEST_F(Zelcam_Enumeration, records_of_the_library_cameras_in_bus_order) {
  add_camera(0x117A, 1, 5);
  add_camera(0xB136, 2, 3);
  add_camera(0x1003, 1, 7).vendor_id = 0;       // a camera without its vendor id is listed
  add_camera(0x9999, 1, 8);                     // a product in no row
  add_camera(0x117A, 1, 9).vendor_id = 0x03C3;  // another maker's device
  add_camera(0, 1, 10);
  // A device whose descriptor cannot be read adds no record.
  add_camera(0x115C, 3, 1).descriptor_fails = true;

  ZelcamDeviceV2 list[16];
  // The 0xEE pattern makes a write beyond the third record visible, which zeros could hide.
  std::memset(list, 0xEE, sizeof list);
  ASSERT_EQ(Zelcam_EnumV2(list), 3u);
  EXPECT_STREQ(list[0].id, "zt-1-5-1351-4474");
  EXPECT_STREQ(list[1].id, "zt-2-3-1351-45366");
  EXPECT_STREQ(list[2].id, "zt-1-7-0-4099");
  EXPECT_EQ(list[0].model, row_model(28));
  EXPECT_EQ(list[1].model, row_model(39));
  EXPECT_EQ(list[2].model, row_model(32));
  EXPECT_STREQ(list[0].displayname, row_model(28)->name);
  EXPECT_EQ(static_cast<unsigned char>(list[3].id[0]), 0xEE);  // nothing written past the count
  EXPECT_EQ(DllEnumV2(list), 3u);

  // The older record type points at the row's public_model, where the V2 record points at model.
  // The ids are the same in both.
  ZelcamDevice old[16];
  ASSERT_EQ(Periluxprocam_Enum(old), 3u);
  EXPECT_STREQ(old[1].id, "zt-2-3-1351-45366");
  EXPECT_STREQ(old[1].displayname, row_model(39)->name);
  EXPECT_EQ(old[1].model, zel::model_registry().row(39).public_model);
  EXPECT_EQ(Zelcam_EnumV2(nullptr), 0u);
}

TEST_F(Zelcam_Enumeration, at_most_sixteen_records) {
  for (uint8_t address = 1; address <= 17; ++address) add_camera(0x1176, 1, address);
  // One entry more than the limit, and zeroed, so that a seventeenth record would show up in
  // list[16] instead of running over the stack.
  ZelcamDeviceV2 list[17];
  std::memset(list, 0, sizeof list);
  EXPECT_EQ(Zelcam_EnumV2(list), 16u);
  EXPECT_STREQ(list[15].id, "zt-1-16-1351-4470");
  EXPECT_EQ(list[16].id[0], '\0');
}

TEST_F(Zelcam_Enumeration, enumeration_without_a_bus) {
  add_camera(0x117A, 1, 5);
  // With libusb failing to initialise, the attached camera cannot be seen: the count is 0 and
  // opening the first camera gives a null handle.
  bus.init_error = LIBUSB_ERROR_NO_MEM;
  ZelcamDeviceV2 list[16];
  EXPECT_EQ(Zelcam_EnumV2(list), 0u);
  EXPECT_EQ(Zelcam_Open(nullptr), nullptr);
}

TEST_F(Zelcam_Enumeration, names_kept_in_the_camera_replace_the_model_name) {
  store_name(add_camera(0x117A, 1, 5), "Guide scope");
  add_camera(0x1162, 1, 6);  // never named
  // The record carries its tag but an empty name. That counts as no name, so the model's name is
  // shown, just as for the camera without a record.
  store_name(add_camera(0x1176, 1, 7), "");
  ZelcamDeviceV2 list[16];
  ASSERT_EQ(Zelcam_EnumWithName(list), 3u);
  EXPECT_STREQ(list[0].displayname, "Guide scope");
  EXPECT_STREQ(list[1].displayname, row_model(30)->name);
  EXPECT_STREQ(list[2].displayname, row_model(12)->name);
}

// One leading character selects the options: none or '!' leaves both on, '&' turns off
// temp_tint_option alone, '$' and '@' turn off both. The character is not part of the id the
// transport keeps.
TEST_F(Zelcam_Enumeration, open_by_id_with_its_option_character) {
  add_camera(0x117A, 1, 5);
  struct Case {
    const char* id;
    bool temp_tint, auto_exposure;
  } cases[] = {{"zt-1-5-1351-4474", true, true},
               {"!zt-1-5-1351-4474", true, true},
               {"&zt-1-5-1351-4474", false, true},
               {"$zt-1-5-1351-4474", false, false},
               {"@zt-1-5-1351-4474", false, false}};
  for (const Case& c : cases) {
    ZelcamT* h = Zelcam_Open(c.id);
    zel::BaseImpl* camera = camera_of(h);
    ASSERT_NE(camera, nullptr) << c.id;
    EXPECT_STREQ(camera->transport()->device_id(), "zt-1-5-1351-4474") << c.id;
    EXPECT_EQ(camera->temp_tint_option, c.temp_tint) << c.id;
    EXPECT_EQ(camera->auto_exposure_option, c.auto_exposure) << c.id;
    EXPECT_EQ(camera->model_record(), row_model(28));
    EXPECT_EQ(camera->transport()->transfer_size(), 262144u);
    // Closing inside the loop keeps one camera open at a time, and the count of open bus handles
    // after the last close must be back at 0.
    Zelcam_Close(h);
  }
  // Whatever sits at that bus and address: the product id alone chooses the model, and the
  // device is not touched until streaming starts.
  ZelcamT* elsewhere = DllOpen("zt-9-9-1351-45366");
  ASSERT_NE(camera_of(elsewhere), nullptr);
  EXPECT_EQ(camera_of(elsewhere)->model_record(), row_model(39));
  EXPECT_EQ(camera_of(elsewhere)->transport()->transfer_size(), 81920u);
  Zelcam_Close(elsewhere);
  EXPECT_EQ(bus.handles_open(), 0);

  // Refused are ids without the zt- form, with a field missing, with product 0, with product 4660,
  // and with a second option character, since just one is taken off the front.
  for (const char* bad :
       {"zt1", "x", "zt-1-5-1351", "zt-1-5-1351-0", "zt-1-5-1351-4660", "&&zt-1-5-1351-4474"})
    EXPECT_EQ(Zelcam_Open(bad), nullptr) << bad;
}

TEST_F(Zelcam_Enumeration, open_the_first_or_a_listed_camera) {
  EXPECT_EQ(Zelcam_Open(nullptr), nullptr);  // no camera
  EXPECT_EQ(Zelcam_OpenByIndex(0), nullptr);
  add_camera(0x1162, 1, 4);
  add_camera(0x117A, 1, 5);
  // The cast gives both list elements the type const char*; a bare nullptr beside a string literal
  // would leave the list's element type undeducible.
  for (const char* first : {static_cast<const char*>(nullptr), ""}) {
    ZelcamT* h = Zelcam_Open(first);
    ASSERT_NE(camera_of(h), nullptr);
    EXPECT_STREQ(camera_of(h)->transport()->device_id(), "zt-1-4-1351-4450");
    Zelcam_Close(h);
  }
  // An option character with nothing after it still means the first camera, now with that option
  // applied.
  ZelcamT* h = Zelcam_Open("&");
  ASSERT_NE(camera_of(h), nullptr);
  EXPECT_STREQ(camera_of(h)->transport()->device_id(), "zt-1-4-1351-4450");
  EXPECT_FALSE(camera_of(h)->temp_tint_option);
  EXPECT_TRUE(camera_of(h)->auto_exposure_option);
  Zelcam_Close(h);

  h = Zelcam_OpenByIndex(1);
  ASSERT_NE(camera_of(h), nullptr);
  EXPECT_STREQ(camera_of(h)->transport()->device_id(), "zt-1-5-1351-4474");
  Zelcam_Close(h);
  EXPECT_EQ(Zelcam_OpenByIndex(2), nullptr);
}

TEST_F(Zelcam_Enumeration, the_name_record) {
  Sim::Sim_Zelcam_Camera& camera = add_camera(0x117A, 1, 5);
  char name[64];
  // Memory without the tag gives E_UNEXPECTED, which sets a camera that was never named apart from
  // one whose stored name is empty (S_FALSE, below).
  EXPECT_EQ(Zelcam_get_Name("zt-1-5-1351-4474", name), E_UNEXPECTED);  // never named

  const std::string longest(63, 'n');
  // A successful write returns 192, the length of the whole record, and not S_OK. The option
  // character in front of the id is accepted here too.
  EXPECT_EQ(Zelcam_put_Name("$zt-1-5-1351-4474", longest.c_str()), 192);
  EXPECT_EQ(std::memcmp(camera.user_area.data(), "$NAMEV1$", 8), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(camera.user_area.data()) + 8), longest);
  // The tag takes 8 bytes and the name 63, so 8 + 63 = 71 is the first byte that has to be zero.
  for (size_t i = 71; i < 192; ++i) EXPECT_EQ(camera.user_area[i], 0) << i;
  EXPECT_EQ(DllgetName("zt-1-5-1351-4474", name), S_OK);
  EXPECT_EQ(std::string(name), longest);

  // Forgets the traffic of the calls above, so that the empty list below proves the 64-character
  // name was refused before a request went out.
  camera.clear_requests();
  const std::string too_long(64, 'n');
  EXPECT_EQ(Zelcam_put_Name("zt-1-5-1351-4474", too_long.c_str()), E_INVALIDARG);
  EXPECT_TRUE(camera.requests.empty());

  // A record whose name fills all 64 bytes still ends within the caller's buffer.
  std::fill(camera.user_area.begin() + 8, camera.user_area.begin() + 72, 'x');
  // A buffer without zeros: the length of 63 can then only come from a terminator that the call
  // itself put in the last byte.
  std::memset(name, 0x55, sizeof name);
  EXPECT_EQ(Zelcam_get_Name("zt-1-5-1351-4474", name), S_OK);
  EXPECT_EQ(std::strlen(name), 63u);

  store_name(camera, "");
  std::strcpy(name, "untouched");
  EXPECT_EQ(DllgetName("zt-1-5-1351-4474", name), S_FALSE);
  EXPECT_STREQ(name, "untouched");

  // A reply of 100 bytes is less than the 192-byte record and gives E_NOTIMPL. The test does not
  // reset the field, yet the write and read that follow succeed.
  camera.short_reply = 100;
  EXPECT_EQ(Zelcam_get_Name("zt-1-5-1351-4474", name), E_NOTIMPL);
  EXPECT_EQ(DllputName("zt-1-5-1351-4474", "Finder"), 192);
  EXPECT_EQ(Zelcam_get_Name("zt-1-5-1351-4474", name), S_OK);
  EXPECT_STREQ(name, "Finder");

  // A malformed or null id is E_INVALIDARG, while a well-formed id with no device at its address
  // is E_FAIL.
  EXPECT_EQ(Zelcam_get_Name("camera", name), E_INVALIDARG);
  EXPECT_EQ(Zelcam_get_Name("zt-1-6-1351-4474", name), E_FAIL);  // nothing there
  EXPECT_EQ(Zelcam_get_Name(nullptr, name), E_INVALIDARG);
  EXPECT_EQ(Zelcam_put_Name("zt-1-5-1351-4474", nullptr), E_INVALIDARG);
}

TEST_F(Zelcam_Enumeration, an_id_of_another_device_reaches_nothing) {
  // The camera at bus 1, address 5 is not the one the id was made for.
  Sim::Sim_Zelcam_Camera& camera = add_camera(0x1162, 1, 5);
  char name[64];
  EXPECT_EQ(Zelcam_get_Name("zt-1-5-1351-4474", name), ZELCAM_E_DEVICE);
  EXPECT_EQ(Zelcam_put_Name("zt-1-5-1351-4474", "Mine"), ZELCAM_E_DEVICE);
  EXPECT_EQ(Zelcam_Replug("zt-1-5-1351-4474"), ZELCAM_E_DEVICE);
  // The mismatch has to be noticed before a request or a reset is sent, so the other device is
  // left undisturbed.
  EXPECT_TRUE(camera.requests.empty());
  EXPECT_EQ(camera.resets, 0);
}

TEST_F(Zelcam_Enumeration, replug_resets_an_attached_camera) {
  Sim::Sim_Zelcam_Camera& camera = add_camera(0x117A, 1, 5);
  Log_To_File log(0x300);
  // A replug that worked answers S_FALSE, not S_OK; the reset counter and the log line confirm
  // that the reset took place.
  EXPECT_EQ(DllReplug("zt-1-5-1351-4474"), S_FALSE);
  EXPECT_EQ(camera.resets, 1);
  EXPECT_NE(log.text().find("replug: reset = 0"), std::string::npos);

  bus.unplug(camera);
  EXPECT_EQ(Zelcam_Replug("zt-1-5-1351-4474"), E_FAIL);
  // 0x80004005 is E_FAIL, the same value the call returns.
  EXPECT_NE(log.text().find("replug: open = 0x80004005"), std::string::npos);
  EXPECT_EQ(camera.resets, 1);
  EXPECT_EQ(Zelcam_Replug(""), E_INVALIDARG);
  EXPECT_EQ(Zelcam_Replug(nullptr), E_INVALIDARG);
  EXPECT_EQ(Zelcam_Replug("zt-1"), E_INVALIDARG);
}

namespace {

// Atomic because the callbacks count on the service's thread while the test's thread reads. The
// address of first_calls also serves as the context value that first_callback checks.
std::atomic<int> first_calls{0}, second_calls{0};
void first_callback(void* ctx) {
  EXPECT_EQ(ctx, &first_calls);
  ++first_calls;
}
void second_callback(void*) { ++second_calls; }
// Counts before it stops the service, so a test can wait for the count and then for the stop.
void stopping_callback(void*) {
  ++first_calls;
  Zelcam_HotPlug(nullptr, nullptr);  // from the service's own thread
}

// Stops the service when it goes. The service's thread reads the library clock: declared after
// a test's clock, it ends the thread before the clock, however the test ends.
struct Hot_Plug_Stopper {
  Hot_Plug_Stopper() = default;
  // A copy would stop the service a second time at its own end, possibly in the middle of a test.
  Hot_Plug_Stopper(const Hot_Plug_Stopper&) = delete;
  Hot_Plug_Stopper& operator=(const Hot_Plug_Stopper&) = delete;
  ~Hot_Plug_Stopper() { Zelcam_HotPlug(nullptr, nullptr); }
};

class Zelcam_Hot_Plug : public Zelcam_Bus_Test {
 protected:
  // The counters live as long as the process, so each test has to start them from zero.
  Zelcam_Hot_Plug() {
    first_calls = 0;
    second_calls = 0;
  }
  void TearDown() override {
    // The service is stopped before the base fixture is taken down, so that its thread is no
    // longer running against the bus by then.
    Zelcam_HotPlug(nullptr, nullptr);
    Zelcam_Bus_Test::TearDown();
  }
};

}  // namespace

TEST_F(Zelcam_Hot_Plug, a_burst_gives_one_notification_to_the_first_callback) {
  // The library's clock stands still until the test moves it on: the whole burst falls within
  // the quiet time however long the machine takes between its events.
  Test_Clock clock;
  const Hot_Plug_Stopper stopper;
  Sim::Sim_Zelcam_Camera& camera = add_camera(0x117A, 1, 5);
  Zelcam_HotPlug(first_callback, &first_calls);
  Periluxprocam_HotPlug(second_callback, nullptr);  // the first one stays
  EXPECT_EQ(bus.hotplug_callbacks_registered(), 1);
  EXPECT_TRUE(zel::hot_plug_running());

  for (int i = 0; i < 3; ++i) {
    bus.unplug(camera);
    bus.plug(camera);
  }
  // Three rounds of unplug and plug make 6 events. All of them must have arrived before the clock
  // moves, or a late one would begin a quiet time of its own.
  ASSERT_TRUE(eventually([&] { return bus.hotplug_callbacks_run() >= 6; }));
  EXPECT_EQ(first_calls.load(), 0);  // still within the quiet time
  zel::SleepMs(500);
  ASSERT_TRUE(eventually([&] { return first_calls.load() >= 1; }));
  // A real wait, not one on the library's clock: it gives a second, unwanted notification the time
  // to appear.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(first_calls.load(), 1);
  EXPECT_EQ(second_calls.load(), 0);
  EXPECT_EQ(bus.hotplug_callbacks_run(), 6);

  // Devices of other products are not the library's business.
  add_camera(0x9999, 1, 6);
  ASSERT_TRUE(eventually([&] { return bus.hotplug_callbacks_run() >= 7; }));
  zel::SleepMs(500);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(first_calls.load(), 1);
}

TEST_F(Zelcam_Hot_Plug, stop_and_start_again) {
  Sim::Sim_Zelcam_Camera& camera = add_camera(0x117A, 1, 5);
  Zelcam_HotPlug(first_callback, &first_calls);
  Zelcam_HotPlug(nullptr, nullptr);
  Zelcam_HotPlug(nullptr, nullptr);  // twice is harmless
  EXPECT_FALSE(zel::hot_plug_running());
  EXPECT_EQ(bus.hotplug_callbacks_registered(), 0);
  EXPECT_EQ(bus.contexts_open(), 0);
  bus.unplug(camera);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(first_calls.load(), 0);

  // Had the stop left first_callback in place, this start would be ignored as the second one is in
  // the burst test.
  Zelcam_HotPlug(second_callback, nullptr);  // a new start after a stop runs again
  bus.plug(camera);
  EXPECT_TRUE(eventually([&] { return second_calls.load() >= 1; }));
  EXPECT_EQ(first_calls.load(), 0);
}

TEST_F(Zelcam_Hot_Plug, the_callback_may_stop_the_service) {
  Sim::Sim_Zelcam_Camera& camera = add_camera(0x117A, 1, 5);
  Zelcam_HotPlug(stopping_callback, nullptr);
  bus.unplug(camera);
  EXPECT_TRUE(eventually([&] { return first_calls.load() >= 1; }));
  // A stop called on the service's own thread cannot wait for that thread to end, so the test
  // polls here instead of checking at once.
  EXPECT_TRUE(eventually([] { return !zel::hot_plug_running(); }));
  // The stop lets go of the registration and the context on the service's thread.
  EXPECT_TRUE(eventually(
      [&] { return bus.hotplug_callbacks_registered() == 0 && bus.contexts_open() == 0; }))
      << bus.hotplug_callbacks_registered() << " registrations, " << bus.contexts_open()
      << " contexts";
}

TEST_F(Zelcam_Hot_Plug, unloading_the_library_stops_the_service) {
  Zelcam_HotPlug(first_callback, &first_calls);
  ASSERT_TRUE(zel::hot_plug_running());
  // Unloading has to finish the stop before it returns: the checks below follow at once, without
  // polling.
  zel::LibraryUnload();
  EXPECT_FALSE(zel::hot_plug_running());
  EXPECT_EQ(bus.hotplug_callbacks_registered(), 0);
  EXPECT_EQ(bus.contexts_open(), 0);
}

TEST_F(Zelcam_Hot_Plug, no_service_without_a_bus) {
  bus.init_error = LIBUSB_ERROR_ACCESS;
  Zelcam_HotPlug(first_callback, &first_calls);
  EXPECT_FALSE(zel::hot_plug_running());
  bus.init_error = 0;
  Zelcam_HotPlug(first_callback, &first_calls);  // the failed start kept no callback
  EXPECT_TRUE(zel::hot_plug_running());
}
