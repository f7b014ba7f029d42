// The KTC camera API: the product and model tables, enumeration with IDs bound to USB
// positions, open, close and the property record, and the per-camera calls with their codes.

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Ktc_Api_Test.h"
#include "sdk/ktr/models/CCameraD492.h"
#include "support/Test_Home.h"

namespace {

using Sim::SimKtrCamera;

TEST(Ktc_Tables, ProductIdsAndModelRowsAgree) {
  EXPECT_STREQ(KTCGetSDKVersion(), "1, 20, 3");
  EXPECT_EQ(KTCGetProductIDs(nullptr), 102);
  std::vector<int> ids(104, -7);
  EXPECT_EQ(KTCGetProductIDs(ids.data()), 102);
  EXPECT_EQ(ids[0], 0x130A);
  EXPECT_EQ(ids[101], 0x991E);
  EXPECT_EQ(ids[102], -7);  // nothing beyond the 102
  EXPECT_EQ(std::set<int>(ids.begin(), ids.begin() + 102).size(), 102u);

  ASSERT_EQ(KTCModelTable.size(), 101u);
  std::set<int> with_row;
  for (const KTCModelRow& row : KTCModelTable) {
    EXPECT_TRUE(IsSupportedProductId(row.iProductId)) << std::hex << row.iProductId;
    EXPECT_TRUE(with_row.insert(row.iProductId).second) << "two rows for " << std::hex << row.iProductId;
    EXPECT_EQ(std::strncmp(row.pszClassName, "CCamera", 7), 0) << row.pszClassName;
    EXPECT_LT(std::strlen(row.pszModelName), 64u);
  }
  // Every supported product has a row but the one without a model class.
  for (int i = 0; i < 102; ++i)
    EXPECT_EQ(with_row.count(ids[static_cast<size_t>(i)]) == 1, ids[static_cast<size_t>(i)] != 0x492A)
        << std::hex << ids[static_cast<size_t>(i)];
  EXPECT_EQ(FindModelRow(0x492A), nullptr);
  EXPECT_STREQ(FindModelRow(0x294E)->pszClassName, "CCameraD492MM_Pro");
  EXPECT_STREQ(FindModelRow(0x492E)->pszClassName, "CCameraD492MM_Pro");
  EXPECT_STREQ(FindModelRow(0x071A)->pszModelName, "KTR RUR071MC-Cool");
  EXPECT_STREQ(FindModelRow(0x991E)->pszClassName, "CCameraS991MM_Pro");
  // A product ID without a row has no maker, and an unknown class binds nothing.
  EXPECT_EQ(FindModelMaker(0x492A), nullptr);
  EXPECT_EQ(FindModelMaker(0x7777), nullptr);
  EXPECT_FALSE(RegisterModelMaker("CCameraNoSuchModel", &KTCMakeModel<Sim::CCameraSimModel>));
}

// Every model the table lists is served by a class of its own: none opens with a general
// error for want of one.
TEST(Ktc_Model_Table, EveryRowHasAMaker) {
  for (const KTCModelRow& row : KTCModelTable) {
    SCOPED_TRACE(row.pszModelName);
    EXPECT_NE(FindModelMaker(row.iProductId), nullptr) << row.pszClassName;
  }
}

TEST_F(Ktc_Api_Test, ARegisteredMakerServesEveryRowOfItsClass) {
  // A model class arriving binds its maker by class name; both rows of the shared class get it.
  plug(0x294E, 1, {1});
  plug(0x492E, 1, {2});
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 2);
  const KTCModelMaker built = FindModelMaker(0x294E);  // the class's own, once it is built
  ASSERT_TRUE(RegisterModelMaker("CCameraD492MM_Pro", &KTCMakeModel<Sim::CCameraSimModel>));
  EXPECT_NE(FindModelMaker(0x294E), nullptr);
  EXPECT_EQ(FindModelMaker(0x294E), FindModelMaker(0x492E));
  // Each object made is given the product ID of its row, whatever its constructor set (the
  // tests' model sets 0x120A), and opens the device of that row.
  for (int index = 0; index < 2; ++index) {
    const int id = id_of(index);
    const int product = Ktr::g_ConnectedCameraList.entries[static_cast<size_t>(index)].product_id;
    SCOPED_TRACE(testing::Message() << "0x" << std::hex << product);
    ASSERT_EQ(KTCOpenCamera(id), Success);
    ASSERT_NE(model(id), nullptr);
    EXPECT_EQ(object(id)->iPID, product);
    EXPECT_TRUE(object(id)->IsOpened());
  }
  const int second = id_of(1);
  ASSERT_EQ(KTCCloseCamera(second), Success);
  ASSERT_TRUE(RegisterModelMaker("CCameraD492MM_Pro", nullptr));
  EXPECT_EQ(KTCOpenCamera(second), GeneralError);  // a row whose class has no maker
  RegisterModelMaker("CCameraD492MM_Pro", built);
}

TEST_F(Ktc_Api_Test, TheD492ProOpensUnderEitherOfItsProductIds) {
  // The class's own constructor knows 0x294E; a 0x492E camera is opened as itself.
  plug(0x492E, 1, {1});
  plug(0x294E, 1, {2});
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 2);
  for (int index = 0; index < 2; ++index) {
    const int id = id_of(index);
    const int product = Ktr::g_ConnectedCameraList.entries[static_cast<size_t>(index)].product_id;
    SCOPED_TRACE(testing::Message() << "0x" << std::hex << product);
    ASSERT_EQ(KTCOpenCamera(id), Success);
    auto* camera = dynamic_cast<CCameraD492MM_Pro*>(object(id));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->iPID, product);
    EXPECT_TRUE(camera->IsOpened());
  }
}

TEST_F(Ktc_Api_Test, ACooledModelRegulatesAndSwitchesOffWhenClosed) {
  const int id = open_one({.temp_source = 4}, /*cooled_model=*/true);
  Sim::SimKtrCamera& camera = cameras.front();
  auto* cooled = dynamic_cast<Sim::CCameraSimCoolModel*>(object(id));
  ASSERT_NE(cooled, nullptr);
  EXPECT_TRUE(cooled->thrAutoTemp.IsRunning());  // started by the model's initialisation
  KTCCameraInfo info{};
  ASSERT_EQ(KTCGetCameraPropertyByID(id, &info), Success);
  EXPECT_EQ(info.HasCooler, 1);
  ASSERT_EQ(KTCSetControlValue(id, KTC_TARGET_TEMP, -55, 0), Success);
  int64_t value = 0;
  int auto_flag = -1;
  ASSERT_EQ(KTCGetControlValue(id, KTC_TARGET_TEMP, &value, &auto_flag), Success);
  EXPECT_EQ(value, -40);
  ASSERT_EQ(KTCSetControlValue(id, KTC_COOLER_ON, 1, 0), Success);
  ASSERT_EQ(KTCGetControlValue(id, KTC_COOLER_ON, &value, &auto_flag), Success);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(KTCCloseCamera(id), Success);
  // The regulation thread switched the cooler off before the device closed.
  const auto codes = camera.requests_of(0xB2);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back().setup.value, 255);
  EXPECT_NE(camera.fpga[25] & 0x80, 0);  // the fan off
}

TEST_F(Ktc_Api_Test, PathsAndIdsFollowTheUsbPositions) {
  Dbg_Capture log;
  SimKtrCamera& a = plug(0x120A, 2, {1, 4});
  SimKtrCamera& b = plug(0x2979, 1, {2});
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 2);
  EXPECT_STREQ(Ktr::g_CameraSlotTable[0].path.data(), "bus2.port:1,4,");
  EXPECT_STREQ(Ktr::g_CameraSlotTable[1].path.data(), "bus1.port:2,");
  EXPECT_STREQ(Ktr::g_ConnectedCameraList.entries[0].path.data(), "bus2.port:1,4,");
  EXPECT_EQ(Ktr::g_ConnectedCameraList.entries[1].product_id, 0x2979);

  // The same positions keep their IDs, however often the bus is read.
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 2);
  EXPECT_EQ(id_of(0), 0);
  EXPECT_EQ(id_of(1), 1);

  // A ("a" unplugged) frees ID 0; a new camera takes the lowest free ID.
  bus.unplug(a);
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 1);
  EXPECT_EQ(id_of(0), 1);
  EXPECT_EQ(KTCOpenCamera(0), InvalidId);
  SimKtrCamera& c = plug(0x120A, 3, {7});
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 2);
  EXPECT_STREQ(Ktr::g_CameraSlotTable[0].path.data(), "bus3.port:7,");

  // A camera moved to another port is a new device: its old ID goes, it takes the lowest free.
  bus.unplug(b);
  b.port_numbers = {5, 6, 7, 8, 9, 10, 11, 12};
  bus.plug(b);
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 2);
  EXPECT_STREQ(Ktr::g_CameraSlotTable[1].path.data(), "bus1.port:5,6,7,8,9,10,11,12,");
  bus.unplug(c);
  bus.plug(a);  // back at its old position, now the first free ID is 0
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 2);
  EXPECT_STREQ(Ktr::g_CameraSlotTable[0].path.data(), "bus2.port:1,4,");

  const std::string text = log.take();
  EXPECT_NE(text.find("03c3:120a bus2.port:1,4,\n"), std::string::npos) << text;
  EXPECT_NE(text.find("index: 0, bus2.port:1,4,, ID: 0, bus2.port:1,4,\n"), std::string::npos);
  EXPECT_NE(text.find("num 2 <<\n"), std::string::npos);
}

TEST_F(Ktc_Api_Test, UnknownDevicesAndBadDescriptorsAreNotCameras) {
  plug(0x120A, 1, {1});
  Listed_Only_Device& other = listed_only.emplace_back();
  other.vendor_id = 0x1234;
  other.product_id = 0x120A;
  bus.plug(other);
  Listed_Only_Device& unsupported = listed_only.emplace_back();
  unsupported.vendor_id = 0x03C3;
  unsupported.product_id = 0x7777;
  bus.plug(unsupported);
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 1);

  // A descriptor that cannot be read ends the enumeration with 0, the table as it was.
  Listed_Only_Device& broken = listed_only.emplace_back();
  broken.descriptor_fails = true;
  bus.plug(broken);
  testing::internal::CaptureStderr();
  EXPECT_EQ(KTCGetNumOfConnectedCameras(), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("failed to get device descriptor"),
            std::string::npos);
  EXPECT_STREQ(Ktr::g_CameraSlotTable[0].path.data(), "bus1.port:1,");
  bus.unplug(broken);

  // No libusb context: 0 cameras, the table unchanged.
  bus.init_error = LIBUSB_ERROR_NO_MEM;
  EXPECT_EQ(KTCGetNumOfConnectedCameras(), 0);
  EXPECT_STREQ(Ktr::g_CameraSlotTable[0].path.data(), "bus1.port:1,");
  bus.init_error = 0;
}

TEST_F(Ktc_Api_Test, DevicesBeyond128StayWithoutAnIdHarmlessly) {
  for (int i = 0; i < 131; ++i) {
    Listed_Only_Device& device = listed_only.emplace_back();
    device.vendor_id = 0x03C3;
    device.product_id = 0x2979;
    device.bus_number = static_cast<uint8_t>(1 + i / 100);
    device.port_numbers = {static_cast<uint8_t>(1 + i % 100)};
    device.device_address = static_cast<uint8_t>(1 + i % 100);
    bus.plug(device);
  }
  // The list holds 128; each has an ID.
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 128);
  for (int id = 0; id < 128; ++id) EXPECT_NE(Ktr::g_CameraSlotTable[static_cast<size_t>(id)].path[0], 0);
  EXPECT_EQ(id_of(127), 127);
  // Three go away; the next three in line are listed and take the freed IDs.
  for (int i : {0, 50, 90}) bus.unplug(listed_only[static_cast<size_t>(i)]);
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 128);
  for (int index = 0; index < 128; ++index) EXPECT_GE(id_of(index), 0);
  KTCCameraInfo info{};
  EXPECT_EQ(KTCGetCameraProperty(&info, 128), InvalidIndex);
  EXPECT_EQ(KTCGetCameraProperty(&info, -1), InvalidIndex);
}

TEST_F(Ktc_Api_Test, TwoCamerasOfOneModelOpenByTheirOrdinals) {
  use_model(0x120A);
  SimKtrCamera& first = plug(0x120A, 1, {1});
  SimKtrCamera& second = plug(0x120A, 1, {2});
  second.serial = {9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 2);
  ASSERT_EQ(KTCOpenCamera(1), Success);
  ASSERT_EQ(KTCOpenCamera(0), Success);
  EXPECT_EQ(object(0)->iDeviceIndex, 1);
  EXPECT_EQ(object(1)->iDeviceIndex, 2);
  EXPECT_STREQ(object(1)->pDevicePath.get(), "bus1.port:2,");
  KTC_SN serial{};
  ASSERT_EQ(KTCGetSerialNumber(1, &serial), Success);
  EXPECT_EQ(serial.id[0], 9);
  ASSERT_EQ(KTCGetSerialNumber(0, &serial), Success);
  EXPECT_EQ(serial.id[0], 1);
  EXPECT_TRUE(first.interface_claimed);
  EXPECT_TRUE(second.interface_claimed);
}

TEST_F(Ktc_Api_Test, AnOpenCameraThatGoesAwayIsClosedByTheNextEnumeration) {
  use_model(0x120A);
  SimKtrCamera& stays = plug(0x120A, 1, {1});
  SimKtrCamera& leaves = plug(0x120A, 1, {2});
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 2);
  ASSERT_EQ(KTCOpenCamera(0), Success);
  ASSERT_EQ(KTCOpenCamera(1), Success);

  // Unplugged: the firmware reads fail (three of them), the camera is closed, its ID freed.
  stays.clear_log();
  leaves.clear_log();
  bus.unplug(leaves);
  {
    Dbg_Capture log;
    ASSERT_EQ(KTCGetNumOfConnectedCameras(), 1);
    EXPECT_NE(log.take().find("can't get FW version, close\n"), std::string::npos);
  }
  EXPECT_EQ(leaves.requests_of(0xAD).size(), 0u);  // an unplugged device sees nothing
  EXPECT_EQ(object(1), nullptr);
  int dropped = 0;
  EXPECT_EQ(KTCGetDroppedFrames(1, &dropped), InvalidId);
  EXPECT_EQ(stays.requests_of(0xAD).size(), 1u);  // the camera that answers stays open
  EXPECT_EQ(KTCGetDroppedFrames(0, &dropped), Success);

  // Plugged in but silent: three attempts, then closed; still listed, so its ID stays.
  stays.clear_log();
  stays.faults.push_back({.request = 0xAD, .times = -1});
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 1);
  EXPECT_EQ(stays.requests_of(0xAD).size(), 3u);
  EXPECT_EQ(object(0), nullptr);
  EXPECT_EQ(KTCGetDroppedFrames(0, &dropped), CameraClosed);
  stays.faults.clear();
  EXPECT_EQ(KTCOpenCamera(0), Success);
}

TEST_F(Ktc_Api_Test, OpenCloseAndPropertyCodes) {
  use_model(0x120A, {.model_name = "KTR VOZ178MM"});
  SimKtrCamera& camera = plug(0x120A, 1, {1});
  plug(0x492A, 1, {2});
  SimKtrCamera& broken = plug(0x2979, 1, {3});
  use_model(0x2979);
  broken.open_error = LIBUSB_ERROR_ACCESS;
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 3);

  EXPECT_EQ(KTCOpenCamera(128), InvalidId);
  EXPECT_EQ(KTCOpenCamera(-1), InvalidId);
  EXPECT_EQ(KTCOpenCamera(3), InvalidId);  // free
  EXPECT_EQ(KTCCloseCamera(3), InvalidId);
  EXPECT_EQ(KTCCloseCamera(0), Success);  // assigned, not open
  EXPECT_EQ(KTCOpenCamera(1), GeneralError);  // enumerated, no model class
  EXPECT_EQ(object(1), nullptr);
  KTCCameraInfo info{};
  EXPECT_EQ(KTCGetCameraProperty(&info, 1), GeneralError);
  EXPECT_EQ(KTCOpenCamera(2), CameraRemoved);  // the device cannot be opened
  EXPECT_EQ(object(2), nullptr);
  int count = 0;
  EXPECT_EQ(KTCGetNumOfControls(2, &count), CameraClosed);

  // The property of a closed camera: opened for the read and closed again.
  ASSERT_EQ(KTCGetCameraProperty(&info, 0), Success);
  EXPECT_STREQ(info.ModelName, "KTR VOZ178MM");
  EXPECT_EQ(info.CameraId, 0);
  EXPECT_EQ(info.MaxWidth, 64);
  EXPECT_EQ(object(0), nullptr);
  EXPECT_FALSE(camera.interface_claimed);

  // Opened twice: the same object.
  ASSERT_EQ(KTCOpenCamera(0), Success);
  CCameraBase* const opened = object(0);
  EXPECT_EQ(KTCOpenCamera(0), Success);
  EXPECT_EQ(object(0), opened);
  ASSERT_EQ(KTCGetCameraProperty(&info, 0), Success);
  EXPECT_EQ(object(0), opened);  // an open camera stays open

  // A user ID in the flash is shown in the enumeration's name only.
  KTC_ID user{};
  std::memcpy(user.id, "ABCD", 4);
  ASSERT_EQ(KTCSetID(0, user), Success);
  ASSERT_EQ(KTCGetCameraProperty(&info, 0), Success);
  EXPECT_STREQ(info.ModelName, "KTR VOZ178MM(ABCD)");
  ASSERT_EQ(KTCGetCameraPropertyByID(0, &info), Success);
  EXPECT_STREQ(info.ModelName, "KTR VOZ178MM");
  EXPECT_EQ(info.CameraId, 0);
  KTC_ID read{};
  ASSERT_EQ(KTCGetID(0, &read), Success);
  EXPECT_EQ(std::memcmp(read.id, user.id, 8), 0);
  EXPECT_EQ(KTCCloseCamera(0), Success);
  EXPECT_EQ(object(0), nullptr);
  EXPECT_EQ(KTCCloseCamera(0), Success);
}

TEST_F(Ktc_Api_Test, TheNameWithTheUserIdStaysWithin63Characters) {
  static const std::string kLong(60, 'N');
  const struct {
    const char* user_id;  // 8 bytes, may lack a terminator
    std::string expected;
  } cases[] = {
      {"\0BCDEFGH", kLong},                       // first byte 0: nothing appended
      {"ABCDEFGH", kLong + "(AB"},                // cut at 63
      {"AB\0DEFGH", kLong + "(AB"},
  };
  use_model(0x120A, {.model_name = kLong.c_str()});
  plug(0x120A, 1, {1});
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 1);
  const auto set_user_id = [](const char* bytes) {
    ASSERT_EQ(KTCOpenCamera(0), Success);
    KTC_ID user{};
    std::memcpy(user.id, bytes, 8);
    ASSERT_EQ(KTCSetID(0, user), Success);
    ASSERT_EQ(KTCCloseCamera(0), Success);
  };
  for (const auto& c : cases) {
    set_user_id(c.user_id);
    KTCCameraInfo info{};
    ASSERT_EQ(KTCGetCameraProperty(&info, 0), Success);
    EXPECT_EQ(std::string(info.ModelName), c.expected);
    EXPECT_LE(std::strlen(info.ModelName), 63u);
  }
  // A short name takes the whole ID, a terminator inside it ending the text.
  use_model(0x120A, {.model_name = "KTR A"});
  set_user_id("ABCDEFGH");
  KTCCameraInfo info{};
  ASSERT_EQ(KTCGetCameraProperty(&info, 0), Success);
  EXPECT_STREQ(info.ModelName, "KTR A(ABCDEFGH)");
}

TEST_F(Ktc_Api_Test, InitLogsTheSerialAndSetsTheFullFrame) {
  use_model(0x120A);
  SimKtrCamera& camera = plug(0x120A, 1, {1});
  camera.serial = {0x0A, 0xB1, 0x02, 0xC3, 0xFF, 0x00, 0x10, 0x7E};
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 1);
  EXPECT_EQ(KTCInitCamera(0), CameraClosed);
  ASSERT_EQ(KTCOpenCamera(0), Success);
  Dbg_Capture log;
  ASSERT_EQ(KTCInitCamera(0), Success);
  EXPECT_NE(log.take().find("SN:0ab102c3ff00107e\n"), std::string::npos);
  int w = 0, h = 0, bin = 0, type = -1;
  ASSERT_EQ(KTCGetROIFormat(0, &w, &h, &bin, &type), Success);
  EXPECT_EQ(std::vector<int>({w, h, bin, type}), std::vector<int>({64, 48, 1, RAW8}));
  EXPECT_EQ(frame_bytes(0), 64 * 48);
}

// Every result code 0-17 from the call that gives it.
TEST_F(Ktc_Api_Test, TheCallsReachEveryResultCode) {
  const int id = open_one({.colour = true});
  SimKtrCamera& camera = cameras.front();
  std::set<int> reached;
  const auto expect = [&reached](int code, KTCErrorCode expected, const char* what) {
    EXPECT_EQ(code, expected) << what;
    reached.insert(code);
  };
  KTCCameraInfo info{};
  expect(KTCGetCameraProperty(&info, 0), Success, "property");
  expect(KTCGetCameraProperty(&info, 1), InvalidIndex, "index past the list");
  expect(KTCSetROIFormat(5, 64, 48, 1, RAW8), InvalidId, "free ID");
  KTCControlCaps caps{};
  int count = 0;
  ASSERT_EQ(KTCGetNumOfControls(id, &count), Success);
  expect(KTCGetControlCaps(id, count, &caps), InvalidControlType, "control index past the list");
  expect(KTCGetControlCaps(id, count - 1, &caps), Success, "last control");

  // Image types, sizes and the frame byte size.
  expect(KTCSetROIFormat(id, 32, 24, 1, 4), InvalidImageType, "image type 4");
  expect(KTCSetROIFormat(id, 32, 24, 1, -1), InvalidImageType, "image type -1");
  EXPECT_EQ(frame_bytes(id), 64 * 48);
  expect(KTCSetROIFormat(id, 8, 8, 3, RAW8), InvalidSize, "bin 3");
  expect(KTCSetROIFormat(id, 72, 8, 1, RAW8), InvalidSize, "wider than the sensor");
  EXPECT_EQ(frame_bytes(id), 64 * 48);  // the old frame size kept
  int w = 0, h = 0, bin = 0, type = -1;
  ASSERT_EQ(KTCGetROIFormat(id, &w, &h, &bin, &type), Success);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(type, RAW8);

  ASSERT_EQ(KTCSetROIFormat(id, 16, 12, 2, RGB24), Success);
  EXPECT_EQ(frame_bytes(id), 16 * 12 * 3);
  std::vector<unsigned char> buffer(16 * 12 * 3, 0xEE);
  expect(KTCGetVideoData(id, buffer.data(), static_cast<int64_t>(buffer.size()) - 1, 100),
         BufferTooSmall, "RGB24 buffer one byte short");
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](unsigned char b) { return b == 0xEE; }));
  expect(KTCGetDataAfterExp(id, buffer.data(), 16 * 12 * 3 - 1), BufferTooSmall, "after exposure");
  expect(KTCGetVideoData(id, buffer.data(), static_cast<int64_t>(buffer.size()), 30), Timeout,
         "no capture, no frame");
  for (const auto& [image, expected, bytes] :
       {std::tuple{RAW16, RAW16, 2}, std::tuple{Y8, Y8, 1}, std::tuple{RAW8, RAW8, 1},
        std::tuple{RGB24, RGB24, 3}}) {
    ASSERT_EQ(KTCSetROIFormat(id, 32, 24, 1, image), Success);
    ASSERT_EQ(KTCGetROIFormat(id, &w, &h, &bin, &type), Success);
    EXPECT_EQ(type, expected) << "set " << image;
    EXPECT_EQ(frame_bytes(id), 32 * 24 * bytes);
  }

  // Start positions in binned pixels, scaled by the bin both ways.
  ASSERT_EQ(KTCSetROIFormat(id, 16, 12, 2, RAW8), Success);
  expect(KTCSetStartPos(id, 10, 4), Success, "start inside");
  EXPECT_EQ(object(id)->iStartX, 20);
  EXPECT_EQ(object(id)->iStartY, 8);
  int x = 0, y = 0;
  ASSERT_EQ(KTCGetStartPos(id, &x, &y), Success);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 4);
  expect(KTCSetStartPos(id, 17, 0), OutOfBoundary, "start past the sensor");
  expect(KTCSetStartPos(id, 1 << 30, 0), OutOfBoundary, "start beyond any int once binned");
  EXPECT_EQ(object(id)->iStartX, 20);

  // Dark frames.
  const std::string text_file = test_home() + "/not_a.bmp";
  write_file(text_file, "not an image at all");
  const std::string dark = test_home() + "/dark.bmp";
  std::vector<uint8_t> pixels(64 * 48, 3);
  ASSERT_TRUE(CCameraBase::WriteGreyBMP(64, 48, pixels.data(), dark.c_str()));
  expect(KTCEnableDarkSubtract(id, (test_home() + "/none.bmp").c_str()), InvalidPath, "no file");
  expect(KTCEnableDarkSubtract(id, text_file.c_str()), InvalidFileFormat, "not a BMP");
  expect(KTCEnableDarkSubtract(id, dark.c_str()), Success, "a dark frame");
  EXPECT_TRUE(object(id)->bCutDark);
  expect(KTCDisableDarkSubtract(id), Success, "dark off");
  EXPECT_FALSE(object(id)->bCutDark);

  // Camera modes.
  int modes[8] = {};
  ASSERT_EQ(KTCGetCameraSupportMode(id, modes), Success);
  EXPECT_EQ(modes[0], KTC_MODE_NORMAL);
  EXPECT_EQ(modes[1], KTC_MODE_END);
  expect(KTCSetCameraMode(id, 1), InvalidMode, "a trigger mode the camera lacks");
  int mode = -1;
  object(id)->iCameraMode = 9;
  ASSERT_EQ(KTCGetCameraMode(id, &mode), Success);
  EXPECT_EQ(mode, KTC_MODE_NORMAL);
  object(id)->iCameraMode = 0;
  expect(KTCSetTriggerOutputIOConf(id, 2, 1, 0, 0), GeneralError, "pin 2");

  // Video and single exposures exclude each other.
  ASSERT_EQ(KTCSetROIFormat(id, 32, 24, 1, RAW8), Success);
  camera.frame_bytes = 32 * 24;
  buffer.assign(32 * 24, 0);
  ASSERT_EQ(KTCStartVideoCapture(id), Success);
  expect(KTCStartExposure(id, 0), VideoModeActive, "exposure during video");
  expect(KTCSetCameraMode(id, 0), InvalidSequence, "mode during video");
  expect(KTCGetVideoData(id, buffer.data(), static_cast<int64_t>(buffer.size()), 5000), Success,
         "a frame");
  int dropped = -1;
  EXPECT_EQ(KTCGetDroppedFrames(id, &dropped), Success);
  EXPECT_GE(dropped, 0);
  ASSERT_EQ(KTCStopVideoCapture(id), Success);

  // A single exposure that never ends (the camera is silent) keeps video out.
  camera.silent = true;
  model(id)->first_wait_ms = 1500;  // the exposure works this long
  ASSERT_EQ(KTCStartExposure(id, 0), Success);
  int status = -1;
  ASSERT_EQ(KTCGetExpStatus(id, &status), Success);
  EXPECT_EQ(status, KTC_EXP_WORKING);
  expect(KTCStartVideoCapture(id), ExposureInProgress, "video during an exposure");
  EXPECT_EQ(KTCStopExposure(id), Success);
  model(id)->first_wait_ms = 200;
  camera.silent = false;

  // A refused stop: the device went away under the running capture.
  ASSERT_EQ(KTCStartVideoCapture(id), Success);
  bus.unplug(camera);
  ASSERT_TRUE(eventually([&] { return !object(id)->IsOpened(); }));
  expect(KTCStopVideoCapture(id), CameraClosed, "a capture that cannot be stopped cleanly");

  expect(KTCCloseCamera(id), Success, "close");
  expect(KTCGetDroppedFrames(id, &dropped), CameraClosed, "closed");
  bus.plug(camera);
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 1);
  camera.open_error = LIBUSB_ERROR_BUSY;
  expect(KTCOpenCamera(id), CameraRemoved, "a device that cannot be opened");
  camera.open_error = 0;
  plug(0x492A, 1, {9});
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 2);
  expect(KTCOpenCamera(1), GeneralError, "no model class");

  for (int code = 0; code <= 17; ++code) EXPECT_EQ(reached.count(code), 1u) << "code " << code;
}

TEST_F(Ktc_Api_Test, ExposureStatusAndDataThroughTheApi) {
  const int id = open_one();
  SimKtrCamera& camera = cameras.front();
  int status = -1;
  ASSERT_EQ(KTCGetExpStatus(id, &status), Success);
  EXPECT_EQ(status, KTC_EXP_IDLE);
  std::vector<unsigned char> buffer(static_cast<size_t>(frame_bytes(id)));
  EXPECT_EQ(KTCGetDataAfterExp(id, buffer.data(), static_cast<int64_t>(buffer.size())), Timeout);
  ASSERT_EQ(KTCStartExposure(id, 0), Success);
  ASSERT_TRUE(eventually([&] {
    KTCGetExpStatus(id, &status);
    return status != KTC_EXP_WORKING;
  }));
  EXPECT_EQ(status, KTC_EXP_SUCCESS);
  ASSERT_EQ(KTCGetDataAfterExp(id, buffer.data(), static_cast<int64_t>(buffer.size())), Success);
  EXPECT_EQ(buffer[4], SimKtrCamera::frame_byte(buffer[2] | buffer[3] << 8, 4, camera.frame_bytes));
  ASSERT_EQ(KTCGetExpStatus(id, &status), Success);
  EXPECT_EQ(status, KTC_EXP_IDLE);

  // Controls through the API: clamped, read back.
  ASSERT_EQ(KTCSetControlValue(id, KTC_GAIN, 100000, 0), Success);
  int64_t value = 0;
  int auto_flag = -1;
  ASSERT_EQ(KTCGetControlValue(id, KTC_GAIN, &value, &auto_flag), Success);
  EXPECT_EQ(value, 600);
  EXPECT_EQ(auto_flag, 0);
  int refs[4] = {};
  EXPECT_EQ(KTCGetGainOffset(id, &refs[0], &refs[1], &refs[2], &refs[3]), Success);
  EXPECT_EQ(KTCPulseGuideOn(id, 2), Success);
  EXPECT_EQ(KTCPulseGuideOff(id, 2), Success);
}

}  // namespace
