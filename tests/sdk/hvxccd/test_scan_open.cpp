// The bus scan with its ids, and the main road of a camera: id by list position, open, stream
// mode, initialisation and close, over simulated cameras at chosen bus positions.

#include "Hvx_Sdk_Test.h"
#include "support/Log_Capture.h"

namespace {

using Scan = Hvx_Sdk_Test;

// The id a camera gets from its serial bytes behind `prefix`.
std::string id_of(const std::string& prefix, const Sim::SimHvxCamera& c) {
  // The serial is optional on a simulated camera, so it must still be set here: a camera whose
  // serial was reset has no bytes to copy. The buffer takes 16 bytes, the length that
  // hvxccd_serialText is given elsewhere in these tests.
  uint8_t serial[16];
  std::copy(c.serial->begin(), c.serial->end(), serial);
  return prefix + hvxccd_serialText(serial);
}

TEST(Hvx_Id_Texts, SerialAndBusTexts) {
  // The digits come from hexadecimal without a leading zero: 0x0A gives a, 0x3F gives 3, 0x10
  // gives 1 and 0xFF gives f. The low digit of a byte from 0x10 up is lost, so serials that differ
  // only there share one text. The last byte 0x3F keeps both digits, which makes 17 characters.
  const uint8_t serial[16] = {0x0A, 0x3F, 0x00, 0x10, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xB0, 0x3F};
  EXPECT_EQ(hvxccd_serialText(serial), "a301f123456789b3f")
      << "the first digit of bytes 0 to 14, then the last byte whole";
  // The last byte is not padded either: 0x05 adds one digit, so this text has 16 characters
  // instead of 17. Code that takes an id apart cannot count on a fixed length.
  const uint8_t last_small[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x05};
  EXPECT_EQ(hvxccd_serialText(last_small), "0000000000000005");
  // Bus and port take two hexadecimal digits each, and X fills the text up to 16 characters: 01,
  // 02, then twelve X.
  const uint8_t port2[] = {2};
  EXPECT_EQ(hvxccd_busLocationText(1, port2, 1), "0102XXXXXXXXXXXX");
  // Sixteen characters is the least length, not a limit: a bus and eight ports give 18 characters,
  // none of them cut. A buffer for this text has to allow for the longer form.
  const uint8_t chain[] = {1, 0x0C, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(hvxccd_busLocationText(0x1F, chain, 8), "1f010c030405060708");
  // With a count of 0 the port pointer may be null, and the bus number still appears.
  EXPECT_EQ(hvxccd_busLocationText(3, nullptr, 0), "03XXXXXXXXXXXXXX");
  // A negative count, as a failed port query gives, drops the bus number too, so the result is 16
  // X and names no place. This differs from a count of 0.
  EXPECT_EQ(hvxccd_busLocationText(3, nullptr, -1), "XXXXXXXXXXXXXXXX");
}

TEST_F(Scan, TheStartFindsTheCamerasWithTheirIdsAndPaths) {
  auto& a = camera_at(0x1618, 0x6741, 1, {2}, 5);     // RIV21
  auto& b = camera_at(0x1618, 0x0179, 2, {1, 4}, 9);  // HVX5III mainseries 4006
  b.id_block[1] = 1;                                  // colour, series 0: 4007
  // Only this camera is set to super speed; the first keeps the simulation's default, so the two
  // is_superspeed values below must differ.
  b.speed = LIBUSB_SPEED_SUPER;
  auto& hub = camera_at(0x1d6b, 0x0002, 1, {}, 1);  // anything else on the bus
  (void)hub;
  EXPECT_EQ(start(), 0u);
  EXPECT_EQ(ScanHVXCCD(), 2u);
  EXPECT_EQ(id_at(0), id_of("RIV21-M-", a));
  EXPECT_EQ(id_at(1), id_of("VID5EVI178C-", b));
  // Position 2 is the first behind the two cameras found, and position 10 lies outside the ten
  // slots of the table. Both get the same answer.
  EXPECT_EQ(id_at(2), "(none)");
  EXPECT_EQ(id_at(10), "(none)");
  {
    std::scoped_lock lock(cydevMutex);
    EXPECT_STREQ(cydev[0].devPath, "B:1-P:2-D:5");
    // The path shows only the last port of the chain: ports 1 and 4 on bus 2 give P:4. Two cameras
    // behind different hubs can therefore share the B and P parts, and the device address after D
    // tells them apart.
    EXPECT_STREQ(cydev[1].devPath, "B:2-P:4-D:9");
    for (uint32_t i : {0u, 1u}) {
      EXPECT_EQ(cydev[i].status, CAM_CONN_STATUS_TO_PC);
      EXPECT_EQ(cydev[i].handle, nullptr) << "the scan closes what it opened";
      EXPECT_NE(cydev[i].dev, nullptr) << "kept for the open";
      EXPECT_EQ(cydev[i].usbtype, 3);
      EXPECT_EQ(cydev[i].linkKind, 3);
      EXPECT_EQ(cydev[i].qcam->usbtype, 3);
    }
    EXPECT_EQ(cydev[0].qcam->is_superspeed, 0);
    EXPECT_EQ(cydev[1].qcam->is_superspeed, 1);
  }
  EXPECT_EQ(GetCameraIsSuperSpeedFromID(id_at(1).c_str()), 1u);
  // An unknown id answers 0, just like a known camera on a slower link, so this call cannot tell
  // whether a camera exists. The status call below can, through its own value for a removed
  // camera.
  EXPECT_EQ(GetCameraIsSuperSpeedFromID("nobody"), 0u);
  EXPECT_EQ(GetCameraStatusFromID(id_at(0).c_str()), CAM_CONN_STATUS_TO_PC);
  EXPECT_EQ(GetCameraStatusFromID("nobody"), CAM_CONN_STATUS_REMOVED);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|GetCameraStatusFromID|Error No Index camid=nobody"));
  EXPECT_EQ(bus.handles_open(), 0);
  // The serial read: 16 bytes at value 0x10, index 0x10, 20 ms.
  const auto serial = a.requests_of(0xCA);
  ASSERT_FALSE(serial.empty());
  EXPECT_EQ(serial.back().setup.value, 0x10);
  EXPECT_EQ(serial.back().setup.index, 0x10);
  EXPECT_EQ(serial.back().setup.timeout_ms, 20u);

  char model[64] = {};
  ASSERT_EQ(GetHVXCCDModel(id_at(1).c_str(), model), 0u);
  EXPECT_STREQ(model, "VID5EVI178C");
  // No camera on the bus has this id, and the call still succeeds: the model is the text before
  // the dash, without a look at the table. An id with no dash is the case that fails.
  EXPECT_EQ(GetHVXCCDModel("RER5IRU290Z-0123456789abcdef0", model), 0u);
  EXPECT_STREQ(model, "RER5IRU290Z");
  EXPECT_EQ(GetHVXCCDModel("nodash", model), 0xFFFFFFFFu);
}

TEST_F(Scan, ARescanWithoutAPlugEventTouchesNoBus) {
  auto& a = camera_at(0x1618, 0x6741, 1, {2}, 5);
  start();
  // The start has already scanned and talked to the camera. Its requests and log lines are cleared
  // so that what is checked below can come only from the two rescans.
  a.clear_log();
  bus.clear_counts();
  log.clear();
  EXPECT_EQ(ScanHVXCCD(), 1u);
  EXPECT_EQ(ScanHVXCCD(), 1u);
  EXPECT_TRUE(a.requests.empty());
  EXPECT_TRUE(log.has("ScanHVXCCDInside Not Deep Scan, just return the valid camera number"));
  EXPECT_FALSE(log.has("HVXCCD|HVXCCD|ScanHVXCCDInside|START|numdev set to 0"));
}

TEST_F(Scan, UnsupportedAndUnopenableDevicesAreLeftOut) {
  camera_at(0x04B4, 0x00F1, 1, {1}, 2);  // in the table, no camera type
  auto& busy = camera_at(0x1618, 0x6941, 1, {2}, 3);
  busy.open_error = LIBUSB_ERROR_BUSY;
  auto& good = camera_at(0x1618, 0x1001, 1, {3}, 4);  // RIR10
  camera_at(0x1618, 0x0178, 1, {4}, 6);  // a camera without firmware: not a scan's business
  Log_Capture err;
  start();
  const std::string text = err.take();
  EXPECT_EQ(count_of(text, "SDK not support this camera now\n"), 1u);
  EXPECT_EQ(count_of(text, "Open HVXCCD error\n"), 1u);
  EXPECT_EQ(ScanHVXCCD(), 1u) << "the scan goes on after a device it cannot open";
  EXPECT_EQ(id_at(0), id_of("RIR10-C-", good));
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|HVXCCDSeriesMatch|DeviceType Unknown,current pid is 0xf1"));
  std::scoped_lock lock(cydevMutex);
  EXPECT_STREQ(cydev[0].id, id_of("RIR10-C-", good).c_str());
  // Slots are filled without gaps: of the four devices only RIR10 takes one, the first, although
  // two devices that were left out come before it on the bus.
  EXPECT_EQ(cydev[1].id[0], '\0') << "the unsupported device left its slot free";
  EXPECT_EQ(cydev[1].dev, nullptr);
}

TEST_F(Scan, TenCamerasFillTheTableAndAnEleventhFindsNoSlot) {
  // Ports 1 to 11 and addresses 10 to 20 keep the eleven devices apart on one bus, one more than
  // the table holds.
  for (uint8_t i = 0; i < 11; ++i)
    camera_at(0x1618, 0x1201, 1, {static_cast<uint8_t>(i + 1)}, i + 10);
  start();
  EXPECT_EQ(ScanHVXCCD(), 10u);
  for (uint32_t p = 0; p < 10; ++p) EXPECT_NE(id_at(p), "(none)") << p;
  EXPECT_EQ(id_at(10), "(none)");
  EXPECT_TRUE(log.has(
      "ScanHVXCCDInside next position in list Error this should not happen, index too large [10]"));
  // A set drops duplicates, so a size of 10 proves that no two slots share an id.
  std::set<std::string> ids;
  for (uint32_t p = 0; p < 10; ++p) ids.insert(id_at(p));
  EXPECT_EQ(ids.size(), 10u);
}

TEST_F(Scan, IdsWithoutAReadableSerial) {
  auto& a = camera_at(0x1618, 0x8141, 1, {2}, 7);  // DUR23
  // Without serial bytes the id falls back to the bus location: bus 1 and port 2 give 0102 and
  // twelve X behind the usual prefix.
  a.serial.reset();
  auto& b = camera_at(0x1618, 0xA618, 3, {1}, 8);  // RAR0I: no serial text at all
  auto& c = camera_at(0x16C0, 0x296D, 3, {2}, 9);  // HVX5: no serial text at all
  start();
  EXPECT_EQ(id_at(0), "DUR23-M-0102XXXXXXXXXXXX");
  EXPECT_EQ(id_at(1), "RAR0I-M-");
  EXPECT_EQ(id_at(2), "HVX5-M-");
  // These two models are not even asked for a serial, so their bare prefix is no sign of a failed
  // read.
  EXPECT_TRUE(b.requests_of(0xCA).empty());
  EXPECT_TRUE(c.requests_of(0xCA).empty());
}

TEST_F(Scan, ACameraWhoseIdIsTakenIsNamedByItsPlace) {
  auto& a = camera_at(0x1618, 0x6741, 1, {2}, 5);
  auto& b = camera_at(0x1618, 0x6741, 2, {3, 1}, 6);
  // The first camera found keeps the serial id; the second gets its bus location instead, here bus
  // 2 with ports 3 and 1, which gives 020301 and ten X. Ids must differ because cameras are opened
  // by id.
  b.serial = a.serial;  // two cameras with the same serial bytes
  auto& c = camera_at(0x16C0, 0x296D, 1, {4}, 7);
  auto& d = camera_at(0x16C0, 0x296D, 1, {5}, 8);
  (void)c;
  // Both HVX5 cameras would have the bare prefix as id, so the second needs a place. With no port
  // chain to read, its address 8 stands where the port would: 0108.
  d.port_numbers.assign(11, 1);  // a port chain that cannot be read
  start();
  EXPECT_EQ(ScanHVXCCD(), 4u);
  EXPECT_EQ(id_at(0), id_of("RIV21-M-", a));
  EXPECT_EQ(id_at(1), "RIV21-M-020301XXXXXXXXXX");
  EXPECT_EQ(id_at(2), "HVX5-M-");
  EXPECT_EQ(id_at(3), "HVX5-M-0108XXXXXXXXXXXX") << "bus and address";
}

TEST_F(Scan, OpenStreamModeInitialiseAndClose) {
  // Set before the start, so that the slot's camera object is a simulated model whose calls and
  // answers the test controls.
  model_types = {893};
  auto& c = camera_at(0x1618, 0x1001, 1, {2}, 5);
  start();
  const std::string id = id_at(0);
  Sim::SimHvxModel* model = model_in(0);
  ASSERT_NE(model, nullptr);
  // These are the model's answers to IsChipHasFunction. A control listed here is available
  // whatever its value, and one that is not listed answers 0xFFFFFFFF. CAM_COLOR answers 3 to show
  // that the value itself reaches the caller.
  model->functions = {{CONTROL_GAIN, 0}, {CAM_COLOR, 3}, {CONTROL_SPEED, 0}};
  model->ranges = {{CONTROL_GAIN, {0, 500, 1}}, {CONTROL_SPEED, {0, 2, 1}}};
  model->clear_calls();

  hvxccd_handle* h = OpenHVXCCD(id.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(bus.handles_open(), 1);
  EXPECT_TRUE(c.interface_claimed);
  EXPECT_EQ(model->calls_of("ConnectCamera").size(), 1u);
  {
    std::scoped_lock lock(cydevMutex);
    const HVXCCDCameraSlot& s = cydev[0];
    EXPECT_EQ(s.status, CAM_CONN_STATUS_TO_SDK);
    EXPECT_EQ(s.isopen, 1);
    EXPECT_EQ(s.openState, kSlotOpened);
    EXPECT_EQ(s.busyState, 2);
    EXPECT_EQ(s.chipTempC, 24);
    EXPECT_EQ(s.RawDataLen.load(), -1);
    EXPECT_EQ(s.liveDepth, 8u);
    EXPECT_EQ(s.controlAvailable[CONTROL_GAIN], 1);
    // The slot keeps a plain 1 although the model answered 3; the 3 comes back only through
    // IsHVXCCDControlAvailable below.
    EXPECT_EQ(s.controlAvailable[CAM_COLOR], 1);
    EXPECT_EQ(s.controlAvailable[CONTROL_OFFSET], 0);
    EXPECT_DOUBLE_EQ(s.controlRange[CONTROL_GAIN].max, 500);
    // Even a control the camera lacks has the camera's id written in its range entry.
    EXPECT_EQ(s.controlRange[CONTROL_OFFSET].id, s.id);
  }
  // Opening asks the model about every control id once, but fetches ranges only for the three that
  // are available.
  EXPECT_EQ(model->calls_of("IsChipHasFunction").size(), kControlIdCount);
  EXPECT_EQ(model->calls_of("GetControlMinMaxStepValue").size(), 3u) << "the available ones";
  EXPECT_EQ(IsHVXCCDControlAvailable(h, CAM_COLOR), 3u);
  EXPECT_EQ(IsHVXCCDControlAvailable(h, CONTROL_OFFSET), 0xFFFFFFFFu);

  EXPECT_EQ(OpenHVXCCD(id.c_str()), h) << "a second open gives the same handle";
  EXPECT_EQ(model->calls_of("ConnectCamera").size(), 1u) << "without connecting again";
  EXPECT_EQ(OpenHVXCCD("nobody"), nullptr);

  model->clear_calls();
  EXPECT_EQ(SetHVXCCDStreamMode(h, 2), 0xFFFFFFFFu);
  EXPECT_TRUE(model->calls().empty()) << "mode 2 changes nothing";
  EXPECT_EQ(cydev[0].streamMode, 0);
  EXPECT_EQ(SetHVXCCDStreamMode(h, 1), 0u);
  // The slot stores the mode plus one: live mode 1 becomes 2 and single frame mode 0 becomes 1,
  // while 0 means that no mode has been set yet.
  EXPECT_EQ(cydev[0].streamMode, 2);
  EXPECT_EQ(model->calls(),
            (std::vector<std::string>{"CancelExposingAndReadout", "StopRemainingTimesCount",
                                      "SetStreamMode(1)"}));
  model->clear_calls();
  // Each switch first stops the work of the mode being left: going live cancels exposure and
  // readout, going back stops the live stream. SetStreamMode comes last in both.
  EXPECT_EQ(SetHVXCCDStreamMode(h, 0), 0u);
  EXPECT_EQ(cydev[0].streamMode, 1);
  EXPECT_EQ(model->calls(), (std::vector<std::string>{"StopLiveExposure", "SetStreamMode(0)"}));

  model->clear_calls();
  // Initialisation reads the sensor's working status only if the model has this function. It is
  // erased again below to show that the step is then skipped and initialisation still succeeds.
  model->functions[CAM_Sensor_ULVO_Status] = 0;
  EXPECT_EQ(InitHVXCCD(h), 0u);
  EXPECT_EQ(model->calls(), (std::vector<std::string>{
                                "InitCameraConstructParam", "InitImageBuffers", "InitChipRegs",
                                "IsChipHasFunction(67)", "GetSensorWorkingStatus"}));
  model->functions.erase(CAM_Sensor_ULVO_Status);
  log.clear();
  EXPECT_EQ(InitHVXCCD(h), 0u) << "may be repeated";
  EXPECT_TRUE(
      log.has("HVXCCD|VIR5AZIRADEZOZU|GetSensorWorkingStatus Skip: no CAM_Sensor_ULVO_Status"));
  // The model's own error code 7 appears only in the log, ahead of the general error line; the
  // caller gets 0xFFFFFFFF.
  model->chip_regs_answer = 7;
  log.clear();
  EXPECT_EQ(InitHVXCCD(h), 0xFFFFFFFFu);
  EXPECT_GT(log.find("HVXCCD|HVXCCD|InitHVXCCD|Camera Class: InitChipRegs Error"),
            log.find("HVXCCD|HVXCCD|InitHVXCCD|Camera Class: InitChipRegs ret=7"));
  model->chip_regs_answer = 0;
  model->image_buffers_fail = true;
  model->clear_calls();
  EXPECT_EQ(InitHVXCCD(h), 0xFFFFFFFFu) << "no frame buffers, no camera";
  EXPECT_FALSE(model->called("InitChipRegs"));
  // Both faults are taken back because the same model serves the camera when it is opened again at
  // the end, where initialisation has to succeed.
  model->image_buffers_fail = false;

  model->clear_calls();
  EXPECT_EQ(CloseHVXCCD(h), 0u);
  EXPECT_EQ(model->calls_of("DisConnectCamera").size(), 1u);
  EXPECT_TRUE(model->called("StopLiveExposure")) << "live mode stops first";
  EXPECT_TRUE(model->called("CancelExposingAndReadout"));
  EXPECT_EQ(bus.handles_open(), 0);
  EXPECT_FALSE(c.interface_claimed);
  EXPECT_EQ(GetCameraStatusFromID(id.c_str()), CAM_CONN_STATUS_TO_PC);
  log.clear();
  EXPECT_EQ(SetHVXCCDParam(h, CONTROL_GAIN, 1), 0xFFFFFFFFu);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|Error!  Handle to index Error "))
      << "a closed USB camera's handle is in no slot";
  EXPECT_EQ(InitHVXCCD(h), 0xFFFFFFFFu);
  // Closing a handle that is in no slot counts as success, unlike the setter and initialisation
  // above, so closing twice gives the caller no error.
  EXPECT_EQ(CloseHVXCCD(h), 0u) << "a handle in no slot";

  hvxccd_handle* again = OpenHVXCCD(id.c_str());
  ASSERT_NE(again, nullptr) << "a closed camera opens again";
  EXPECT_EQ(InitHVXCCD(again), 0u);
  EXPECT_EQ(CloseHVXCCD(again), 0u);
}

TEST_F(Scan, AFailedConnectLeavesTheCameraClosed) {
  model_types = {893};
  camera_at(0x1618, 0x1001, 1, {2}, 5);
  start();
  // The bus handle opens, but the model refuses the connection. The open must then answer null and
  // put the slot back to its state before the attempt, so that the camera is not left marked as
  // open.
  model_in(0)->connect_answer = 1;
  EXPECT_EQ(OpenHVXCCD(id_at(0).c_str()), nullptr);
  EXPECT_EQ(GetCameraStatusFromID(id_at(0).c_str()), CAM_CONN_STATUS_TO_PC);
  EXPECT_EQ(cydev[0].isopen, 0);
}

TEST_F(Scan, UserConfigIsForcedOnEveryOpen) {
  // Both 1 and on count as set. The low speed setting becomes SetChipSpeed(0), and turning the DDR
  // off becomes SetDDR(0), which has to come first.
  write_ini("[user_config]\nselect_ccd_low_speed = 1\nturn_off_ddr_after_conn = on\n");
  model_types = {893};
  camera_at(0x1618, 0x1001, 1, {2}, 5);
  start();
  Sim::SimHvxModel* model = model_in(0);
  ASSERT_NE(model, nullptr);
  hvxccd_handle* h = OpenHVXCCD(id_at(0).c_str());
  ASSERT_NE(h, nullptr);
  // Both settings are there when the open returns.
  EXPECT_EQ(model->calls_of("SetDDR"), (std::vector<std::string>{"SetDDR(0)"}));
  EXPECT_EQ(model->calls_of("SetChipSpeed"), (std::vector<std::string>{"SetChipSpeed(0)"}));
  const auto calls = model->calls();
  EXPECT_LT(std::find(calls.begin(), calls.end(), "SetDDR(0)"),
            std::find(calls.begin(), calls.end(), "SetChipSpeed(0)"));
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|doUserConfig| Warning setting CCD Speed = 0 "));
  CloseHVXCCD(h);
  // Cleared so that the speed call found next belongs to the second open: the setting is applied
  // again and not remembered from the first.
  model->clear_calls();
  h = OpenHVXCCD(id_at(0).c_str());
  EXPECT_EQ(model->calls_of("SetChipSpeed"), (std::vector<std::string>{"SetChipSpeed(0)"}));
  CloseHVXCCD(h);
}

TEST_F(Scan, TheStartReportsTheCamerasToTheArrivalCallback) {
  auto& a = camera_at(0x1618, 0x6741, 1, {2}, 5);
  auto& b = camera_at(0x1618, 0x6941, 1, {3}, 6);
  start();
  EXPECT_EQ(Pnp_Events::instance().in(),
            (std::vector<std::string>{id_of("RIV21-M-", a), id_of("ZUD22-M-", b)}));
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|pnpEvent.in call_pnp_event_device_in_all_list| Calling"));
}

TEST_F(Scan, WithoutAnArrivalCallbackTheStartSaysSoOnce) {
  camera_at(0x1618, 0x6741, 1, {2}, 5);
  // Called directly instead of through start(), so that no arrival callback is in place when the
  // camera is found.
  InitHVXCCDResource();
  EXPECT_EQ(log.count("HVXCCD|HVXCCD|pnpEvent.in | Do Nothing"), 1u);
}

TEST_F(Scan, AForcedReleaseGivesEverythingBackAndEndsTheListener) {
  write_ini("[debug]\nforce_release = 1\n");
  camera_at(0x1618, 0x6741, 1, {2}, 5);
  camera_at(0x1618, 0x6941, 1, {3}, 6);
  start();
  EXPECT_EQ(bus.hotplug_callbacks_registered(), 2);
  const hvxccd_handle* h = OpenHVXCCD(id_at(0).c_str());
  ASSERT_NE(h, nullptr);
  log.clear();
  // The release answers 0 even though it gives nothing back while a camera is open, so the return
  // value does not show whether anything was freed. The two contexts still open do.
  EXPECT_EQ(ReleaseHVXCCDResource(), 0u);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|ReleaseHVXCCDResourceinside|isopen:0"));
  EXPECT_EQ(bus.contexts_open(), 2) << "nothing goes while a camera is open";
  CloseHVXCCD(const_cast<hvxccd_handle*>(h));
  EXPECT_EQ(ReleaseHVXCCDResource(), 0u);
  EXPECT_EQ(bus.contexts_open(), 0);
  EXPECT_EQ(bus.hotplug_callbacks_registered(), 0);
  // The scan keeps a device reference in each slot for a later open; a count of 0 shows that those
  // of both cameras were given back, including the one that was never opened.
  EXPECT_EQ(bus.total_references(), 0);
  EXPECT_EQ(numdev, 0u);
  EXPECT_EQ(cydev[0].qcam, nullptr);
  EXPECT_EQ(cydev[1].qcam, nullptr);
}

}  // namespace
