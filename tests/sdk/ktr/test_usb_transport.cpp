// The camera transport's vendor requests over the simulated camera: nothing goes out on a
// closed device, typed reads and writes, the firmware and FPGA version answers, the device
// ordinal, and the lock around read-modify-write sequences.

#include <chrono>
#include <functional>
#include <thread>

#include "Ktr_Test_Support.h"

namespace {

using Sim::SimKtrCamera;

// The calls differ in arguments, results and failure values, so a function object brings them to
// one form: true means the call failed as it should, with its output as expected. The name
// identifies the case in a failure message.
struct Closed_Case {
  const char* name;
  std::function<bool(CCameraFX3&)> call;  // true when the call reported failure
};

TEST_F(Ktr_Camera_Test, RequestsOnADeviceThatIsNotOpenSendNothingAndFail) {
  // Start values that no failing call produces, so an output set to zero can be told from one left
  // untouched. The lambdas share these variables by reference, which makes the order of the cases
  // matter.
  uint8_t byte = 0x77;
  uint16_t word = 0x7777;
  unsigned char buffer[16] = {};
  const uint8_t image[16] = {};
  const std::vector<Closed_Case> cases = {
      {"VendorRequest", [&](CCameraFX3& c) { return !c.VendorRequest(0xBC, 1, 0, true, buffer, 1); }},
      {"SendVendorCmd", [](CCameraFX3& c) { return !c.SendVendorCmd(0xA9); }},
      {"WriteSensorReg16", [](CCameraFX3& c) { return !c.WriteSensorReg16(0x3000, 1); }},
      {"ReadSensorReg16", [&](CCameraFX3& c) { return !c.ReadSensorReg16(0x3000, &word) && word == 0; }},
      {"WriteSensorReg16Bits", [](CCameraFX3& c) { return !c.WriteSensorReg16Bits(1, 0, 3, 5); }},
      {"WriteSensorReg8", [](CCameraFX3& c) { return !c.WriteSensorReg8(0x3000, 1); }},
      {"ReadSensorReg8", [&](CCameraFX3& c) { return !c.ReadSensorReg8(0x3000, &byte) && byte == 0; }},
      {"WriteSensorReg8Bits", [](CCameraFX3& c) { return !c.WriteSensorReg8Bits(1, 0, 3, 5); }},
      {"WriteFPGAReg", [](CCameraFX3& c) { return !c.WriteFPGAReg(10, 1); }},
      {"ReadFPGAReg", [&](CCameraFX3& c) {
         // The ReadSensorReg8 case has set this byte to zero, so the marker is put back. A failed
         // FPGA read leaves the output alone, where the failed sensor reads clear it.
         byte = 0x77;
         return !c.ReadFPGAReg(10, &byte) && byte == 0x77;
       }},
      {"GetFirmwareVer", [&](CCameraFX3& c) { return !c.GetFirmwareVer(&byte) && byte == 16; }},
      {"IsUSB3Host", [](CCameraFX3& c) { return !c.IsUSB3Host(); }},
      {"ClearHalt", [](CCameraFX3& c) { return !c.ClearHalt(0x81); }},
      {"ResetDevice", [](CCameraFX3& c) { return !c.ResetDevice(); }},
      {"SPIFlashCmd", [](CCameraFX3& c) { return !c.SPIFlashCmd(0); }},
      {"SPIWrite", [&](CCameraFX3& c) { return !c.SPIWrite(image, 16, 0x70000); }},
      {"SPIRead", [&](CCameraFX3& c) { return !c.SPIRead(buffer, 16, 0x70000); }},
      {"SPIEraseSector", [](CCameraFX3& c) { return c.SPIEraseSector(7) == 1; }},
      {"WriteEEPROMImage", [&](CCameraFX3& c) { return !c.WriteEEPROMImage(image, 16); }},
      {"EraseFlash", [](CCameraFX3& c) { return !c.EraseFlash(); }},
      {"SetFPGAExpTime", [](CCameraFX3& c) { return !c.SetFPGAExpTime(1000); }},
      {"SetFPGATrigger", [](CCameraFX3& c) { return !c.SetFPGATrigger(true); }},
      {"SetFPGAFan", [](CCameraFX3& c) { return !c.SetFPGAFan(true); }},
      {"FPGADDRTest", [](CCameraFX3& c) { return !c.FPGADDRTest(); }},
  };
  // The request log is not cleared between cases, so the first name reported is the call that sent
  // something.
  for (const auto& c : cases) {
    EXPECT_TRUE(c.call(*fx3)) << c.name;
    EXPECT_TRUE(camera.requests.empty()) << c.name;
  }
  EXPECT_FALSE(fx3->IsOpened());
}

TEST_F(Ktr_Camera_Test, OpeningSelectsConfigurationOneAndClaimsInterfaceZero) {
  EXPECT_TRUE(fx3->OpenDevice(SimKtrCamera::kVendor, camera.product_id, 1));
  EXPECT_TRUE(fx3->IsOpened());
  EXPECT_EQ(camera.configuration, 1);
  EXPECT_TRUE(camera.interface_claimed);
  // Opening an open device succeeds and keeps the handle it has. A second handle would show in the
  // count below.
  EXPECT_TRUE(fx3->OpenDevice(SimKtrCamera::kVendor, camera.product_id, 1));  // already open
  EXPECT_EQ(bus.handles_open(), 1);
  fx3->CloseDevice();
  EXPECT_FALSE(fx3->IsOpened());
  EXPECT_FALSE(camera.interface_claimed);
  EXPECT_EQ(bus.handles_open(), 0);
}

TEST_F(Ktr_Camera_Test, AnInterfaceThatCannotBeClaimedLeavesNothingOpen) {
  // The claim comes after the device has been opened, so this failure has a handle to give back.
  // The handle count of 0 proves that it was.
  camera.claim_error = LIBUSB_ERROR_BUSY;
  EXPECT_FALSE(fx3->OpenDevice(SimKtrCamera::kVendor, camera.product_id, 1));
  EXPECT_FALSE(fx3->IsOpened());
  EXPECT_EQ(bus.handles_open(), 0);
}

TEST(Ktr_Transport, AFailedLibraryStartLeavesEveryRequestFailing) {
  Sim::Sim_Usb_Bus bus;
  Sim::SimKtrCamera camera;
  bus.plug(camera);
  // The error must be in place before the camera object is made, and the log capture must be
  // running by then, to catch the message about the failed start.
  bus.init_error = LIBUSB_ERROR_OTHER;
  Orvix::Usb_Library_Override seam(bus);
  Dbg_Capture log;
  {
    // The inner block destroys the camera before the misuse check, so tearing down an object whose
    // library never started is tested too.
    CCameraFX3 fx3;
    EXPECT_FALSE(fx3.OpenDevice(SimKtrCamera::kVendor, camera.product_id, 1));
    EXPECT_FALSE(fx3.WriteFPGAReg(1, 1));
  }
  const std::string text = log.take();
  EXPECT_NE(text.find("[CCameraFX3]: libusb_init fail!"), std::string::npos) << text;
  EXPECT_TRUE(camera.requests.empty());
  EXPECT_TRUE(bus.misuse().empty());
}

TEST_F(Ktr_Camera_Test, RequestsCarryTheirCodesValuesAndDirections) {
  open_camera();
  EXPECT_TRUE(fx3->WriteSensorReg16(0x3012, 0xBEEF));
  // The value passed is 0x1A5, and the checks below expect 0xA5 both in the request's index and in
  // the register.
  EXPECT_TRUE(fx3->WriteSensorReg8(0x3001, 0x1A5));  // low 8 bits used
  EXPECT_TRUE(fx3->WriteFPGAReg(40, 0x33));
  EXPECT_TRUE(fx3->SendVendorCmd(0xAA));
  ASSERT_EQ(camera.requests.size(), 4u);
  const auto& r = camera.requests;
  // 0x40 is a vendor request to the device and 0xC0 one from the device. The register number
  // travels in the value field and the data in the index field, so these writes need no data
  // stage.
  EXPECT_EQ(r[0].setup.request_type, 0x40);
  EXPECT_EQ(r[0].setup.request, 0xA6);
  EXPECT_EQ(r[0].setup.value, 0x3012);
  EXPECT_EQ(r[0].setup.index, 0xBEEF);
  EXPECT_EQ(r[1].setup.request, 0xB6);
  EXPECT_EQ(r[1].setup.index, 0xA5);
  EXPECT_EQ(r[2].setup.request, 0xBD);
  EXPECT_EQ(r[2].setup.value, 40);
  EXPECT_EQ(r[2].setup.index, 0x33);
  EXPECT_EQ(r[3].setup.request, 0xAA);
  EXPECT_EQ(r[3].setup.length, 0);
  EXPECT_EQ(camera.sensor16[0x3012], 0xBEEF);
  EXPECT_EQ(camera.sensor8[0x3001], 0xA5);
  EXPECT_EQ(camera.fpga[40], 0x33);
}

TEST_F(Ktr_Camera_Test, ReadsComeBackInTheCameraByteOrder) {
  open_camera();
  // The two bytes differ, so a swapped read would give 0x3412 and fail.
  camera.sensor16[0x0202] = 0x1234;
  camera.sensor8[0x3A] = 0x5C;
  camera.fpga[28] = 0xC1;
  uint16_t word = 0;
  uint8_t byte = 0;
  EXPECT_TRUE(fx3->ReadSensorReg16(0x0202, &word));
  EXPECT_EQ(word, 0x1234);
  EXPECT_EQ(camera.requests.back().setup.request_type, 0xC0);
  EXPECT_EQ(camera.requests.back().setup.request, 0xA7);
  EXPECT_TRUE(fx3->ReadSensorReg8(0x3A, &byte));
  EXPECT_EQ(byte, 0x5C);
  EXPECT_TRUE(fx3->ReadFPGAReg(28, &byte));
  EXPECT_EQ(byte, 0xC1);
}

TEST_F(Ktr_Camera_Test, AShortOrFailedReadIsAFailedRead) {
  open_camera();
  camera.sensor16[5] = 0x1234;
  camera.fpga[9] = 0x42;
  // One of the two bytes arrives. The read must fail and give 0, rather than pass on half a value.
  camera.faults.push_back({.request = 0xA7, .times = 1, .short_by = 1});
  uint16_t word = 0xFFFF;
  EXPECT_FALSE(fx3->ReadSensorReg16(5, &word));
  EXPECT_EQ(word, 0);
  camera.faults.push_back({.request = 0xBC, .times = 1, .error = LIBUSB_ERROR_TIMEOUT});
  // The two register families differ on failure: a sensor read sets its output to 0, while an FPGA
  // read keeps the caller's value. Code that ignores the result would see different things.
  uint8_t byte = 0x77;
  EXPECT_FALSE(fx3->ReadFPGAReg(9, &byte));
  EXPECT_EQ(byte, 0x77);  // left as it was
  camera.faults.push_back({.request = 0xB7, .times = 1, .error = LIBUSB_ERROR_PIPE});
  EXPECT_FALSE(fx3->ReadSensorReg8(5, &byte));
  EXPECT_EQ(byte, 0);
  // The next reads go through.
  EXPECT_TRUE(fx3->ReadSensorReg16(5, &word));
  EXPECT_EQ(word, 0x1234);
}

TEST_F(Ktr_Camera_Test, FirmwareVersionAnswers) {
  open_camera();
  struct Case {
    std::array<uint8_t, 2> answer;
    int fault;  // 0: none, 1: failed request, 2: short answer
    bool ok;
    uint8_t version;
  };
  // With 'V' in front, a second byte below 0x10 is multiplied by 16: 0x03 gives 48 and 0x0F gives
  // 240. From 0x10 up it is taken as it is, so 0x35 gives 53. Any other first byte, a small 'v'
  // included, gives 16 and still succeeds. A failed or short request also gives 16 but returns
  // false, so the version alone does not tell these apart.
  const Case cases[] = {
      {{'V', 0x03}, 0, true, 48},  {{'V', 0x35}, 0, true, 53}, {{'V', 0x0F}, 0, true, 240},
      {{'V', 0x10}, 0, true, 16},  {{'v', 0x35}, 0, true, 16}, {{0x00, 0x35}, 0, true, 16},
      {{'V', 0x35}, 1, false, 16}, {{'V', 0x35}, 2, false, 16},
  };
  for (const Case& c : cases) {
    camera.firmware_answer = c.answer;
    if (c.fault == 1) camera.faults.push_back({.request = 0xAD, .error = LIBUSB_ERROR_IO});
    if (c.fault == 2) camera.faults.push_back({.request = 0xAD, .short_by = 1});
    // Starts at 0, which no row expects, so the fallback of 16 must really have been written.
    uint8_t version = 0;
    Dbg_Capture log;
    EXPECT_EQ(fx3->GetFirmwareVer(&version), c.ok);
    EXPECT_EQ(version, c.version) << int(c.answer[0]) << " " << int(c.answer[1]);
    char line[64];
    std::snprintf(line, sizeof line, "[GetFirmwareVer]: Ver return %d: 0x%02X\n", c.ok ? 1 : 0,
                  c.version);
    EXPECT_EQ(log.take(), line);
  }
}

TEST_F(Ktr_Camera_Test, BitFieldWritesReplaceOnlyTheirBits) {
  open_camera();
  struct Case {
    // The same field of bits 4 to 7 is written (4, 7) in the wide form and (4, 8) in the narrow
    // one. Mixing up the two conventions moves the field's upper edge by one bit.
    bool wide;  // the 16-bit form (last bit included) or the 8-bit form (end bit excluded)
    uint16_t before;
    int first, last;
    uint16_t value;
    uint16_t after;
  };
  // In the first row bits 4 to 7 of 0x1234 hold 3 and become 0xA, giving 0x12A4. In the narrow row
  // with 0xFF, bits 1 and 2 are cleared and bit 3 stays, giving 0xF9.
  const Case cases[] = {
      {true, 0x1234, 4, 7, 0xA, 0x12A4},   {true, 0x1234, 0, 15, 0xBEEF, 0xBEEF},
      {true, 0x1234, 4, 7, 0x1FA, 0x12A4},  // a value wider than the field is cut to it
      {true, 0x1234, 8, 4, 0xF, 0x1234},   // first above last: written back unchanged
      {true, 0x0000, 15, 15, 1, 0x8000},   {false, 0x34, 4, 8, 0xA, 0xA4},
      {false, 0x34, 0, 4, 0xF, 0x3F},      {false, 0xFF, 1, 3, 0, 0xF9},
      {false, 0x34, 4, 4, 0xF, 0x34},      // an empty field
  };
  for (const Case& c : cases) {
    camera.clear_log();
    if (c.wide) {
      camera.sensor16[0x10] = c.before;
      EXPECT_TRUE(fx3->WriteSensorReg16Bits(0x10, c.first, c.last, c.value));
      EXPECT_EQ(camera.sensor16[0x10], c.after) << c.first << ".." << c.last;
    } else {
      camera.sensor8[0x10] = static_cast<uint8_t>(c.before);
      EXPECT_TRUE(fx3->WriteSensorReg8Bits(0x10, c.first, c.last, static_cast<uint8_t>(c.value)));
      EXPECT_EQ(camera.sensor8[0x10], c.after) << c.first << ".." << c.last;
    }
    // The count holds for empty and reversed fields too: the unchanged value is still written
    // back.
    EXPECT_EQ(camera.requests.size(), 2u);  // one read, one write
  }
}

TEST_F(Ktr_Camera_Test, ABitFieldWriteLeavesARegisterItCouldNotReadAlone) {
  open_camera();
  camera.sensor16[0x10] = 0x1234;
  // A failed sensor read yields 0. Carrying on from that would store 0x00A0 and wipe the other
  // bits, so the setter must stop before its write, as the missing 0xA6 request confirms.
  camera.faults.push_back({.request = 0xA7});
  EXPECT_FALSE(fx3->WriteSensorReg16Bits(0x10, 4, 7, 0xA));
  EXPECT_EQ(camera.sensor16[0x10], 0x1234);
  EXPECT_TRUE(camera.requests_of(0xA6).empty());
}

TEST_F(Ktr_Camera_Test, FpgaVersionInBothRegisterLayouts) {
  open_camera();
  // Below 3, register 28 selects the short layout: register 29 is the whole version, and registers
  // 30 and 31 hold the date as four hex digits, high digit first. 0x4A and 0x3C give 4, A, 3 and
  // C.
  camera.fpga[28] = 2;
  camera.fpga[29] = 0x17;
  camera.fpga[30] = 0x4A;
  camera.fpga[31] = 0x3C;
  uint16_t version = 0;
  uint8_t date[4] = {};
  EXPECT_TRUE(fx3->GetFPGAVersion(&version, date));
  EXPECT_EQ(version, 0x17);
  EXPECT_EQ(std::vector<int>(date, date + 4), (std::vector<int>{0x4, 0xA, 0x3, 0xC}));

  camera.clear_log();
  camera.fpga[28] = 0xC3;  // 3 and more: the two-byte version
  // In this layout the low byte comes first: registers 29 and 30 make 0x1234. The date moves up to
  // registers 32 and 33, where 0x21 and 0x09 give 2, 1, 0 and 9.
  camera.fpga[29] = 0x34;
  camera.fpga[30] = 0x12;
  // This register is read in the long layout but shows in neither result. The value 0x99 would
  // stand out in the date if the short layout's registers were used by mistake.
  camera.fpga[31] = 0x99;
  camera.fpga[32] = 0x21;
  camera.fpga[33] = 0x09;
  EXPECT_TRUE(fx3->GetFPGAVersion(&version, date));
  EXPECT_EQ(version, 0x1234);
  EXPECT_EQ(std::vector<int>(date, date + 4), (std::vector<int>{0x2, 0x1, 0x0, 0x9}));
  std::vector<int> read;
  for (const auto& r : camera.requests_of(0xBC)) read.push_back(r.setup.value);
  EXPECT_EQ(read, (std::vector<int>{28, 29, 30, 31, 32, 33}));
}

TEST_F(Ktr_Camera_Test, LinkSpeedHaltAndReset) {
  open_camera();
  camera.usb3_link = true;
  EXPECT_TRUE(fx3->IsUSB3Host());
  camera.usb3_link = false;
  EXPECT_FALSE(fx3->IsUSB3Host());
  camera.faults.push_back({.request = 0xB4});
  // The link is fast here, so the failed request is the one reason left for the answer to be
  // false.
  camera.usb3_link = true;
  EXPECT_FALSE(fx3->IsUSB3Host());
  EXPECT_TRUE(fx3->ClearHalt(0x81));
  EXPECT_EQ(camera.clear_halts, 1);
  Dbg_Capture log;
  EXPECT_TRUE(fx3->ResetDevice());
  EXPECT_EQ(camera.resets, 1);
  EXPECT_EQ(log.take(), "[ResetDevice]: ResetDevice\n");
}

TEST_F(Ktr_Camera_Test, SpiFlashRequestsAddressPagesOf256Bytes) {
  open_camera();
  std::vector<uint8_t> page(256);
  // Gives 256 different bytes, so a lost, doubled or shifted byte shows in the comparison.
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i ^ 0x5A);
  EXPECT_EQ(fx3->SPIEraseSector(7), 0);
  EXPECT_TRUE(fx3->SPIWrite(page.data(), 256, 0x70000));
  std::vector<uint8_t> back(256);
  EXPECT_TRUE(fx3->SPIRead(back.data(), 256, 0x70000));
  EXPECT_EQ(back, page);
  const auto writes = camera.requests_of(0xC2);
  ASSERT_EQ(writes.size(), 1u);
  // The request carries a page number, not a byte address: 0x70000 / 256 = 0x700.
  EXPECT_EQ(writes[0].setup.index, 0x700);
  EXPECT_EQ(writes[0].setup.value, 0);
  const auto erase = camera.requests_of(0xC4);
  // An erase takes at least two requests: one with value 1 that names the sector and starts it,
  // then reads with value 0 that ask whether the flash is still busy.
  ASSERT_GE(erase.size(), 2u);
  EXPECT_EQ(erase[0].setup.value, 1);
  EXPECT_EQ(erase[0].setup.index, 7);
  EXPECT_EQ(erase[1].setup.value, 0);
  EXPECT_EQ(erase[1].setup.request_type, 0xC0);
}

TEST_F(Ktr_Camera_Test, AFlashThatStaysBusyIsGivenUpAfterTenSecondsAcrossTheClockWrap) {
  open_camera();
  camera.erase_busy_polls = -1;
  // The second start lies 4000 ms before the largest 32-bit tick, so the count wraps to 0 during
  // the ten-second wait. A limit compared as start plus 10000, not as elapsed time, would end the
  // wait at the wrong moment.
  for (uint64_t start : {uint64_t{5000}, uint64_t{0xFFFFFFFFull - 4000}}) {
    Virtual_Clock clock(start);
    Ktr::Tick_Source_Override source(clock);
    EXPECT_EQ(fx3->SPIEraseSector(3), 1);
    const uint64_t spent = clock.now() - start;
    EXPECT_GE(spent, 10000u);
    // The margin of 100 ms leaves room for the pause between two polls.
    EXPECT_LE(spent, 10100u);
  }
  camera.erase_busy_polls = 0;
  // The value 0 aims the fault at the status read, so the request that starts the erase still goes
  // through.
  camera.faults.push_back({.request = 0xC4, .value = 0, .error = LIBUSB_ERROR_IO});
  EXPECT_EQ(fx3->SPIEraseSector(3), 1);  // a failed status poll
}

TEST(Ktr_Transport, OpenUsbDeviceByIndexCountsOrdinalsPerProduct) {
  Sim::Sim_Usb_Bus bus;
  // A camera of another product sits between the two equal ones, so counting by place on the bus
  // would give the second one ordinal 3 instead of 2.
  Sim::SimKtrCamera first(0x120A), other(0x2000), second(0x120A);
  first.port_numbers = {1};
  other.port_numbers = {2};
  second.port_numbers = {3};
  for (auto* c : {&first, &other, &second}) bus.plug(*c);
  Orvix::Usb_Library_Override seam(bus);
  Orvix::Usb_Library& usb = Orvix::usb_library();
  libusb_context* context = nullptr;
  ASSERT_EQ(usb.init(&context), 0);

  struct Case {
    int product, ordinal;
    Sim::SimKtrCamera* opened;
  };
  // Ordinals start at 1, and 0 finds nothing. Just the low 8 bits count: 258 - 256 = 2, so 258
  // opens the same camera as 2.
  const Case cases[] = {{0x120A, 1, &first}, {0x120A, 2, &second}, {0x120A, 3, nullptr},
                        {0x2000, 1, &other}, {0x2000, 2, nullptr}, {0x120A, 0, nullptr},
                        {0x120A, 258, &second}, {0x9999, 1, nullptr}};
  for (const Case& c : cases) {
    for (auto* cam : {&first, &other, &second}) cam->clear_log();
    libusb_device_handle* handle = OpenUSBDeviceByIndex(context, 0x03C3, c.product, c.ordinal);
    EXPECT_EQ(handle != nullptr, c.opened != nullptr) << c.product << " #" << c.ordinal;
    if (handle) {
      unsigned char byte = 0;
      // A handle does not show which camera it belongs to, so a request is sent through it and
      // looked for in the expected camera's log.
      usb.control_transfer(handle, 0xC0, 0xB4, 0, 0, &byte, 1, 500);
      EXPECT_EQ(c.opened->requests.size(), 1u) << c.product << " #" << c.ordinal;
      usb.close(handle);
    }
    // The device list must be freed whether or not a camera was found.
    EXPECT_EQ(bus.lists_out(), 0);
  }

  first.descriptor_fails = true;  // the walk stops at the first unreadable descriptor
  // The camera asked for is present, but it comes after the unreadable one and so is not reached.
  EXPECT_EQ(OpenUSBDeviceByIndex(context, 0x03C3, 0x2000, 1), nullptr);
  first.descriptor_fails = false;
  // Here the match is found and opening it fails. The result is null, and the checks below make
  // sure that the list and the handle count are still clean.
  second.open_error = LIBUSB_ERROR_ACCESS;
  EXPECT_EQ(OpenUSBDeviceByIndex(context, 0x03C3, 0x120A, 2), nullptr);
  EXPECT_EQ(bus.lists_out(), 0);
  EXPECT_EQ(bus.handles_open(), 0);
  // The handles were closed before this, as libusb requires before its context ends. Any device
  // reference still held would show in the total below.
  usb.exit(context);
  EXPECT_EQ(bus.total_references(), 0);
  EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
}

TEST(Ktr_Transport, TwoCameraObjectsOpenTheirOwnDevice) {
  Sim::Sim_Usb_Bus bus;
  Sim::SimKtrCamera first(0x120A), second(0x120A);
  bus.plug(first);
  bus.plug(second);
  Orvix::Usb_Library_Override seam(bus);
  {
    CCameraFX3 a, b;
    ASSERT_TRUE(a.OpenDevice(0x03C3, 0x120A, 1));
    // Ordinal 2 is opened while the first camera is in use, so an open device still counts in the
    // numbering.
    ASSERT_TRUE(b.OpenDevice(0x03C3, 0x120A, 2));
    // Both objects write the same register with different values, so a request sent to the wrong
    // camera would show in the checks below.
    EXPECT_TRUE(a.WriteFPGAReg(3, 1));
    EXPECT_TRUE(b.WriteFPGAReg(3, 2));
    EXPECT_EQ(first.fpga[3], 1);
    EXPECT_EQ(second.fpga[3], 2);
    // A camera object dropped with its device open gives the device back.
  }
  EXPECT_EQ(bus.handles_open(), 0);
  EXPECT_EQ(bus.contexts_open(), 0);
  EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
}

TEST_F(Ktr_Camera_Test, ConcurrentBitSettersOnOneRegisterNeverLoseAChange) {
  open_camera();
  camera.fpga[0] = 0;
  // An even number of rounds makes the last index, 299, odd, so each thread ends by setting its
  // bit.
  constexpr int kRounds = 300;
  // A setter reads register 0, changes its bit and writes the byte back. Three threads do this to
  // one register, so unless the lock spans both the read and the write, one of them could write
  // back an old copy and undo another's change.
  std::thread a([&] {
    for (int i = 0; i < kRounds; ++i) fx3->SetFPGAReg0Bit5(i % 2 == 1);
  });
  std::thread b([&] {
    for (int i = 0; i < kRounds; ++i) fx3->SetFPGAReg0Bit7(i % 2 == 1);
  });
  for (int i = 0; i < kRounds; ++i) fx3->SetFPGAReg0Bit6(i % 2 == 1);
  a.join();
  b.join();
  // Bits 5, 6 and 7 set: 0x20 + 0x40 + 0x80 = 0xE0.
  EXPECT_EQ(camera.fpga[0], 0xE0);  // each thread's last value stands
}

TEST_F(Ktr_Camera_Test, ConcurrentMultiByteSettersNeverInterleaveTheirLatches) {
  open_camera();
  constexpr int kRounds = 200;
  std::thread a([&] {
    for (int i = 0; i < kRounds; ++i) fx3->SetFPGAExpTime(100000u + static_cast<uint32_t>(i));
  });
  for (int i = 0; i < kRounds; ++i) fx3->SetFPGAVMAX(0x10000u + static_cast<unsigned>(i));
  a.join();
  const auto writes = camera.fpga_writes();
  // An exposure time takes 6 writes, four bytes between latch on and latch off, and a VMAX takes
  // 5, with three bytes. Both loops together make 200 * 11 = 2200. This check also comes first
  // because the walk below reads ahead of its index.
  ASSERT_EQ(writes.size(), static_cast<size_t>(kRounds) * (6 + 5));
  // Walks the writes one group at a time. A group begins with 1 in register 1, goes on with
  // consecutive registers from 44 or 16, and ends with 0 in register 1. A write from the other
  // thread inside a group breaks the sequence.
  for (size_t i = 0; i < writes.size();) {
    ASSERT_EQ(writes[i], std::make_pair(1, 1)) << i;
    const int first = writes[i + 1].first;
    const int bytes = first == 44 ? 4 : 3;
    ASSERT_TRUE(first == 44 || first == 16) << first;
    for (int k = 0; k < bytes; ++k) ASSERT_EQ(writes[i + 1 + k].first, first + k) << i;
    ASSERT_EQ(writes[i + 1 + bytes], std::make_pair(1, 0)) << i;
    // The data bytes plus the two latch writes bring the index to the start of the next group.
    i += static_cast<size_t>(bytes) + 2;
  }
}

TEST(Ktr_Utility, TickCountAndLimits) {
  EXPECT_EQ(MaxInt(3, -4), 3);
  EXPECT_EQ(MinInt(3, -4), -4);
  {
    // Starts 5 ms before the largest 32-bit tick, at 0xFFFFFFFA. Ten milliseconds later the count
    // has wrapped to 4, and the unsigned difference is still 10. The inner block ends the
    // override, so the checks after it run on the real clock.
    Virtual_Clock clock(0xFFFFFFFFull - 5);
    Ktr::Tick_Source_Override source(clock);
    const unsigned int start = GetTickCount();
    EXPECT_EQ(start, 0xFFFFFFFAu);
    SleepMs(10);
    EXPECT_EQ(GetTickCount(), 4u);  // wrapped
    EXPECT_EQ(GetTickCount() - start, 10u);
  }
  // The real clock counts milliseconds: at least the 30 slept, and no more than the
  // monotonic clock saw pass around them, however long a loaded machine let the sleep last.
  const auto outer_start = std::chrono::steady_clock::now();
  const unsigned int before = GetTickCount();
  SleepMs(30);
  const unsigned int spent = GetTickCount() - before;
  const auto outer = std::chrono::steady_clock::now() - outer_start;
  EXPECT_GE(spent, 29u);
  // Tick readings are whole milliseconds, so their difference can come out up to one larger than
  // the time that passed. The added 1 allows for that.
  EXPECT_LE(int64_t{spent}, std::chrono::duration_cast<std::chrono::milliseconds>(outer).count() + 1);
}

TEST(Ktr_Utility, CriticalSectionIsRecursive) {
  CriticalSection section;
  ASSERT_EQ(InitializeCriticalSection(&section), 0);
  {
    std::scoped_lock outer(section);
    std::scoped_lock inner(section);  // the same thread again
    bool other_got_it = true;
    // The try must come from another thread, since the owning thread would simply get the lock
    // again. Joining at once makes the result ready to read and keeps both locks held during the
    // try.
    std::thread([&] { other_got_it = section.try_lock(); }).join();
    EXPECT_FALSE(other_got_it);
  }
  bool other_got_it = false;
  std::thread([&] {
    other_got_it = section.try_lock();
    // The lock belongs to the thread that took it, so that thread must release it before it ends,
    // and before the section is deleted below.
    if (other_got_it) section.unlock();
  }).join();
  EXPECT_TRUE(other_got_it);
  EXPECT_EQ(DeleteCriticalSection(&section), 0);
}

}  // namespace
