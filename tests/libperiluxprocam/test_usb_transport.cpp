// CUsb over the simulated bus and camera: vendor requests and their results, the request
// mask, register lists, every write and read, the camera's image-processor writes, the
// region of interest with the level-range list, and opening and closing the device.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/CUsb.h"

namespace {

using Clock = std::chrono::steady_clock;

// The library times its waits on a clock of whole milliseconds, so a wait can end up to a
// millisecond before the exact time; the elapsed time is counted with that much slack.
long long ms_since(Clock::time_point start) {
  // Rounding to whole milliseconds also drops a fraction, so the 2 added here covers both that and
  // the library's early wake-up. The result is therefore good for lower bounds only; an upper
  // bound checked with it would be too strict.
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() + 2;
}

// The braces zero whatever is not set here. Of the two resolutions, index 1 (960 x 540) is the one
// the region test selects to see the level range follow the resolution.
ModelInfo make_model(uint64_t flags) {
  ModelInfo m{};
  m.name = "Test model";
  m.flag = flags;
  m.preview = 2;
  m.res[0] = {1920, 1080};
  m.res[1] = {960, 540};
  return m;
}

// A transport whose sensor window writes are seen.
class Window_Usb final : public zel::CSonyCmos {
 public:
  using CSonyCmos::CSonyCmos;
  // Replaces the sensor's own window write, so the rectangle is recorded here and no sensor
  // registers are sent for it. The request counts in the region tests depend on that.
  void WriteSensorWindow(const zel::Roi& roi) override { windows.push_back(roi); }
  std::vector<zel::Roi> windows;
};

class Zelcam_Transport : public Zelcam_Bus_Test {
 protected:
  // The camera's product id 0x117A is 4474 in decimal, and it sits on bus 1 at address 5. The id
  // string in open() spells out the same numbers, so a change here has to be made there and in the
  // tests that construct their own transport.
  Zelcam_Transport() : camera(add_camera(0x117A, 1, 5)) {}

  // Opens a transport of the wanted class and then forgets the requests made while opening, so a
  // test counts from its own first request. Tests that look at the opening itself construct the
  // object directly instead.
  template <typename T = zel::CSonyCmos>
  std::unique_ptr<T> open(const ModelInfo* model = nullptr, uint32_t transfer_size = 262144) {
    auto usb = std::make_unique<T>(transfer_size, 1, model, "zt-1-5-1351-4474");
    // A non-fatal check, because the ASSERT macros return without a value and cannot be used in a
    // function that returns a pointer.
    EXPECT_EQ(usb->bOpenDevice(false), S_OK);
    camera.clear_requests();
    return usb;
  }

  Sim::Sim_Zelcam_Camera& camera;
};

}  // namespace

// A vendor request returns the number of bytes moved when it succeeds and an error code when it
// fails. The transferred output gets the raw libusb number in both cases, so a caller can still
// tell apart errors that share one result, such as the several that become E_FAIL.
TEST_F(Zelcam_Transport, vendor_request_results) {
  auto usb = open();
  struct Case {
    int error;
    HRESULT result;
  } cases[] = {{LIBUSB_ERROR_NOT_SUPPORTED, E_NOTIMPL},
               {LIBUSB_ERROR_NO_MEM, E_OUTOFMEMORY},
               {LIBUSB_ERROR_INTERRUPTED, E_FAIL},
               {LIBUSB_ERROR_PIPE, E_FAIL},
               {LIBUSB_ERROR_OVERFLOW, E_FAIL},
               {LIBUSB_ERROR_TIMEOUT, ZELCAM_E_DEVICE},
               {LIBUSB_ERROR_NOT_FOUND, ZELCAM_E_DEVICE},
               {LIBUSB_ERROR_NO_DEVICE, ZELCAM_E_DEVICE},
               {LIBUSB_ERROR_ACCESS, E_ACCESSDENIED},
               {LIBUSB_ERROR_INVALID_PARAM, E_INVALIDARG},
               {LIBUSB_ERROR_IO, E_FAIL},
               {LIBUSB_ERROR_OTHER, E_FAIL}};
  for (const Case& c : cases) {
    // A fault is the request number, how often it strikes, and the libusb error. It strikes once
    // here, so a retry would succeed and the expected result would not appear: these errors must
    // come back at the first attempt.
    camera.faults = {{0xEB, 1, c.error}};
    uint8_t data[4];
    int transferred = 0;
    EXPECT_EQ(usb->VenReq(zel::VenReqHeader{1, 0xEB, 0, 0}, data, 4, &transferred), c.result)
        << c.error;
    EXPECT_EQ(transferred, c.error);
  }
  camera.block_eb = {1, 2, 3};
  uint8_t data[8] = {};
  int transferred = 0;
  // A reply shorter than asked for is a success at this level: 8 bytes are requested, the camera
  // has 3, and 3 is returned. Callers that need a full reply have to check the count themselves.
  EXPECT_EQ(usb->VenReq(zel::VenReqHeader{1, 0xEB, 0, 0}, data, 8, &transferred), 3);
  EXPECT_EQ(transferred, 3);
  EXPECT_EQ(data[2], 3);
  // Lengths a control request cannot carry are refused before anything is sent.
  camera.clear_requests();
  EXPECT_EQ(usb->VenReq(zel::VenReqHeader{1, 0xEB, 0, 0}, data, -1, nullptr), E_INVALIDARG);
  // The length field of a control request has 16 bits, so 65535 is the most it can hold; 70000
  // would be cut to 4464 if it were passed on.
  EXPECT_EQ(usb->VenReq(zel::VenReqHeader{1, 0xEB, 0, 0}, data, 70000, nullptr), E_INVALIDARG);
  EXPECT_EQ(usb->VenReq(zel::VenReqHeader{1, 0xEB, 0, 0}, nullptr, 4, nullptr), E_INVALIDARG);
  EXPECT_TRUE(camera.requests.empty());
  usb->bFiniUSB();
  // Closing leaves the object usable but without a device, and requests then fail with
  // E_UNEXPECTED instead of reaching libusb.
  EXPECT_EQ(usb->VenReq(zel::VenReqHeader{1, 0xEB, 0, 0}, data, 8, nullptr), E_UNEXPECTED);
  EXPECT_TRUE(camera.requests.empty());
}

TEST_F(Zelcam_Transport, busy_answers_are_retried_for_a_second) {
  auto usb = open();
  Log_To_File log(0x100);
  // Has to exist before the busy answers start, since the test reads the waits from it rather than
  // measuring real time.
  Test_Clock clock;  // the retries' waits and times
  camera.busy_answers = 5;
  EXPECT_EQ(usb->bWriteFPGAV2(0x10, 1), S_OK);
  // Five busy answers cost five waits of 10 ms, and the sixth attempt goes through, so the caller
  // sees plain success.
  EXPECT_EQ(clock.sleeps(), std::vector<uint32_t>(5, 10));
  EXPECT_EQ(occurrences(log.text(), "UsbVenReq: retry busy"), 5u);

  // Busy for good: given up at the first answer a second after the first busy one.
  camera.faults = {{0x0B, -1, LIBUSB_ERROR_BUSY}};
  const uint64_t again = clock.now_ms();
  EXPECT_EQ(usb->bWriteFPGAV2(0x10, 1), ZELCAM_E_DEVICE);
  EXPECT_GE(clock.now_ms() - again, 1000u);
  // The time limit is looked at after each busy answer, and answers are 10 ms apart, so giving up
  // can overshoot the second by less than one wait.
  EXPECT_LT(clock.now_ms() - again, 1000u + 10);
}

TEST_F(Zelcam_Transport, masked_requests_carry_value_and_index_combined_with_the_mask) {
  auto usb = open();
  // The mask is agreed on during opening. Without this check the comparisons below could pass by
  // accident against a mask the camera never received.
  ASSERT_TRUE(camera.mask_known);
  EXPECT_EQ(camera.mask, usb->request_mask());
  EXPECT_EQ(usb->bWriteFPGAV2(0x1234, 0xBEEF), S_OK);
  ASSERT_EQ(camera.requests.size(), 1u);
  // Refers into the camera's request list, so it must not be used after the clear_requests()
  // further down.
  const auto& r = camera.requests[0];
  EXPECT_EQ(r.setup.request_type, 0xC0);
  // The mask is applied by exclusive or, which is its own inverse: the camera applies the same
  // mask again and gets 0xBEEF and 0x1234 back.
  EXPECT_EQ(r.setup.value, 0xBEEF ^ usb->request_mask());
  EXPECT_EQ(r.setup.index, 0x1234 ^ usb->request_mask());
  EXPECT_EQ(camera.registers[0x1234], 0xBEEF);  // the camera undoes it
  uint16_t value = 0;
  EXPECT_EQ(usb->ReadFPGAV2(0x1234, &value), S_OK);
  EXPECT_EQ(value, 0xBEEF);
  // The unmasked write sends the plain numbers.
  camera.clear_requests();
  EXPECT_EQ(usb->bWriteFPGA(0x20, 0x30), S_OK);
  EXPECT_EQ(camera.requests[0].setup.value, 0x30);
  EXPECT_EQ(camera.requests[0].setup.index, 0x20);
}

TEST_F(Zelcam_Transport, with_trace_logging_at_construction_the_mask_is_zero) {
  // The log has to be set up before the transport is constructed, because the mask is chosen in
  // the constructor. In the opposite order the requests would be masked and the plain numbers
  // expected below would not match.
  Log_To_File log(0x200);
  auto usb = open();
  EXPECT_EQ(usb->request_mask(), 0);
  EXPECT_EQ(usb->bWriteFPGAV2(0x1234, 0xBEEF), S_OK);
  EXPECT_EQ(camera.requests[0].setup.value, 0xBEEF);
  EXPECT_EQ(camera.requests[0].setup.index, 0x1234);
  const std::string text = log.text();
  EXPECT_NE(text.find("VenReq(IN): 0x0b, 0x1234, 0xbeef"), std::string::npos) << text;
  // The 1 is the byte count of the reply: a register write is sent as a read of one status byte.
  EXPECT_NE(text.find("VenReq: 0x0b, ok, ret = 1"), std::string::npos);
  EXPECT_NE(text.find("bGetRevision, 5"), std::string::npos);
}

TEST_F(Zelcam_Transport, the_mask_handshake_waits_for_the_camera) {
  camera.mask_not_ready = 3;
  // Constructed directly, since open() would clear the handshake requests that are counted here.
  zel::CSonyCmos usb(262144, 1, nullptr, "zt-1-5-1351-4474");
  const auto start = Clock::now();
  EXPECT_EQ(usb.bOpenDevice(false), S_OK);
  // Three answers of not ready cost at least 200 ms each, 600 ms together, and the fourth request
  // 0x16 gets the mask. That makes four requests in all.
  EXPECT_GE(ms_since(start), 600);
  EXPECT_EQ(camera.requests_with(0x16).size(), 4u);
  usb.bFiniUSB();

  // Far more refusals than fit into the two seconds the handshake is given, so the limit ends it
  // and not the camera.
  camera.mask_not_ready = 1000;
  const auto again = Clock::now();
  EXPECT_EQ(usb.bOpenDevice(false), E_ACCESSDENIED);
  EXPECT_GE(ms_since(again), 2000);
  EXPECT_EQ(usb.device_handle(), nullptr);  // the open failed and nothing stays open
  EXPECT_EQ(bus.handles_open(), 0);
}

TEST_F(Zelcam_Transport, register_lists_write_pair_by_pair_with_pauses) {
  auto usb = open<zel::CCmos>();
  // The register number 0xFFFF marks a pause, and its value is the time in milliseconds. The
  // length passed along with a list counts 16-bit numbers, not pairs, so three pairs are 6.
  const zel::RegisterPair list[] = {{0x3000, 1}, {0xFFFF, 150}, {0x3002, 2}};
  const auto start = Clock::now();
  EXPECT_EQ(usb->WriteFPGAV2List(list, 6), S_OK);
  EXPECT_GE(ms_since(start), 150);
  ASSERT_EQ(camera.requests.size(), 2u);  // the pause is not written
  EXPECT_EQ(camera.requests[1].index, 0x3002);

  // A status other than 8 is a failure of a sensor write and ends the list there.
  camera.clear_requests();
  // One status is used up per write: the first pair gets 8 and succeeds, the last gets 0 and
  // fails. Both were sent, so the count alone does not show the failure.
  camera.statuses = {8, 0};
  EXPECT_EQ(usb->WriteSensorList(list, 6), E_FAIL);
  EXPECT_EQ(camera.requests.size(), 2u);
  // ... while the FPGA list goes on past it.
  camera.clear_requests();
  camera.statuses = {0, 0};
  EXPECT_EQ(usb->WriteFPGAV2List(list, 6), S_OK);
  EXPECT_EQ(camera.requests.size(), 2u);
  // A failed transfer is never a success, and stops the list.
  camera.clear_requests();
  // The simulated camera does not record a request that was hit by a fault. An empty list
  // therefore shows that the second register was not tried either; the fault is good for one
  // request only, so that write would have been recorded.
  camera.faults = {{0x0B, 1, LIBUSB_ERROR_TIMEOUT}};
  EXPECT_EQ(usb->WriteFPGAV2List(list, 6), ZELCAM_E_DEVICE);
  EXPECT_TRUE(camera.requests.empty());
  EXPECT_EQ(usb->WriteFPGAV2List(nullptr, 0), S_OK);
  EXPECT_EQ(usb->WriteFPGAV2List(list, 1), S_OK);  // half a pair is no pair
}

// 8 is the status for success. On any other status these writes log an error, but bWriteFPGAV2
// still returns S_OK, which is why an FPGA list runs on past a bad status while the other writes
// report E_FAIL.
TEST_F(Zelcam_Transport, writes_and_their_status_replies) {
  Log_To_File log(0x100);
  auto usb = open();
  struct Case {
    const char* what;
    std::function<HRESULT()> write;
    uint8_t request;
    HRESULT on_bad_status;
  } cases[] = {
      {"bWriteFPGAV2", [&] { return usb->bWriteFPGAV2(0x10, 1); }, 0x0B, S_OK},
      {"bWriteFPGA", [&] { return usb->bWriteFPGA(0x10, 1); }, 0x0D, E_FAIL},
      {"bWriteFPGAObscure", [&] { return usb->bWriteFPGAObscure(0x10, 1); }, 0x0D, E_FAIL},
      {"bWriteSonyI2C", [&] { return usb->bWriteSonyI2C(0x3000, 1); }, 0x26, E_FAIL},
  };
  for (const Case& c : cases) {
    camera.statuses = {8};
    EXPECT_EQ(c.write(), S_OK) << c.what;
    camera.statuses = {3};
    EXPECT_EQ(c.write(), c.on_bad_status) << c.what;
    // The colon matters: without it, "bWriteFPGA" would also be found in the lines logged for
    // bWriteFPGAV2 and bWriteFPGAObscure.
    EXPECT_NE(log.text().find(std::string(c.what) + ": error"), std::string::npos) << c.what;
    EXPECT_EQ(camera.requests.back().setup.request, c.request);
  }

  camera.clear_requests();
  camera.statuses = {3};
  // The address is sent in two halves, the low byte first: 0x1234 gives index 0x1034 and then
  // 0x1112, and the value travels with the second. A bad status fails the call only on the first
  // half.
  EXPECT_EQ(usb->bWritePanasSPI(0x1234, 0x55), E_FAIL);
  EXPECT_EQ(camera.requests.size(), 1u);  // the second half only after status 8
  camera.clear_requests();
  camera.statuses = {8, 3};
  EXPECT_EQ(usb->bWritePanasSPI(0x1234, 0x55), S_OK);
  ASSERT_EQ(camera.requests.size(), 2u);
  EXPECT_EQ(camera.requests[0].index, 0x1034);
  EXPECT_EQ(camera.requests[1].index, 0x1112);
  EXPECT_EQ(camera.requests[1].value, 0x55);

  camera.statuses = {3};
  usb->bDMAClear();  // only logged
  EXPECT_NE(log.text().find("bDMAClear: error"), std::string::npos);
  usb->ResetHW();
  EXPECT_EQ(camera.requests.back().setup.request, 0x25);
}

TEST_F(Zelcam_Transport, reads) {
  auto usb = open<zel::CCmos>();
  camera.registers[0x0040] = 0xA1B2;
  uint16_t value = 0;
  EXPECT_EQ(usb->ReadFPGAV2(0x0040, &value), S_OK);
  EXPECT_EQ(value, 0xA1B2);
  EXPECT_EQ(camera.requests_with(0x0A).size(), 2u);  // asked twice, the second answer counts
  // A reply of one byte cannot hold a 16-bit register, so it is a failure even though the transfer
  // itself succeeded.
  camera.short_reply = 1;
  EXPECT_EQ(usb->ReadFPGAV2(0x0040, &value), E_FAIL);

  camera.sensor[0x3000] = 0x2604;
  EXPECT_EQ(usb->ReadSensor(0x3000, &value), S_OK);
  EXPECT_EQ(value, 0x2604);
  EXPECT_EQ(camera.requests.back().setup.length, 3);
  EXPECT_EQ(camera.requests.back().setup.index, 0x3000);  // not masked

  EXPECT_EQ(usb->ReadFpgaEA51(), 1);
  // 3 has its two lowest bits set; the result 1 shows that only bit 0 is returned.
  camera.registers[0xEA50] = 3;
  EXPECT_EQ(usb->ReadFpgaEA50Bit0(), 1);

  camera.eeprom.resize(0x20000);
  for (uint32_t i = 0; i < 300; ++i) camera.eeprom[0x10000 + i] = static_cast<uint8_t>(i);
  uint8_t block[300] = {};
  // The address is split over the request: its low 16 bits go in the value and the high bits in
  // the index, so 0x10000 becomes value 0 and index 1. An address above 0xFFFF is used to show
  // that the high part is not lost.
  EXPECT_EQ(usb->bEEPROMRead(block, 300, 0x10000), 300);
  EXPECT_EQ(camera.requests.back().setup.value, 0);
  EXPECT_EQ(camera.requests.back().setup.index, 1);
  // The pattern wraps at 256, so the last byte is 299 - 256 = 43.
  EXPECT_EQ(block[299], static_cast<uint8_t>(299));
  camera.faults = {{0x20, 1, LIBUSB_ERROR_IO}};
  // A failed EEPROM read returns 0 bytes, not an error code, so callers have to compare the count
  // with what they asked for.
  EXPECT_EQ(usb->bEEPROMRead(block, 300, 0), 0);

  const uint8_t name[] = "kept";
  // sizeof counts the terminating zero as well, so 5 bytes are stored and read back.
  EXPECT_EQ(usb->WriteUserArea(0x40, name, sizeof name), static_cast<HRESULT>(sizeof name));
  uint8_t back[8] = {};
  EXPECT_EQ(usb->ReadUserArea(0x40, back, sizeof name), static_cast<HRESULT>(sizeof name));
  EXPECT_STREQ(reinterpret_cast<char*>(back), "kept");
  EXPECT_EQ(camera.requests_with(0xEE).size(), 1u);
  EXPECT_EQ(camera.requests_with(0xEF).size(), 1u);
}

TEST_F(Zelcam_Transport, sony_reads_and_the_temperature) {
  auto usb = open();
  camera.sony[0x3A] = 0x42;
  uint8_t value = 0;
  EXPECT_EQ(usb->bReadSonyI2C(0x3A, &value), S_OK);
  EXPECT_EQ(value, 0x42);
  camera.statuses = {1};
  EXPECT_EQ(usb->bReadSonyI2C(0x3A, &value), E_FAIL);

  struct Case {
    uint8_t high, low;
    // The two bytes form a signed 16-bit number in steps of 1/256 degree, with the low five bits
    // ignored. 0xFFE0 is -32, and -32 / 256 = -0.125; 0x1900 is 6400, which gives 25. The last
    // case has only ignored bits set and must read as exactly 0.
    float degrees;
  } cases[] = {{0xFF, 0xE0, -0.125f},
               {0x19, 0x00, 25.0f},
               {0x7F, 0xE0, 127.875f},
               {0x80, 0x00, -128.0f},
               {0x00, 0x1F, 0.0f}};
  for (const Case& c : cases) {
    camera.temperature = {c.high, c.low};
    EXPECT_FLOAT_EQ(usb->bReadTemperature(), c.degrees);
  }
  camera.faults = {{0x28, 1, LIBUSB_ERROR_PIPE}};
  // A failed read returns 2 to the power of 31, far outside the -128 to 127.875 degrees a real
  // reading can give, so it cannot be taken for a temperature.
  EXPECT_FLOAT_EQ(usb->bReadTemperature(), 2147483648.0f);

  camera.registers[0x7200] = 9;  // what a model reads back after priming
  camera.clear_requests();
  EXPECT_EQ(usb->ModelHook34(), 0);  // the two priming writes clear it first
  EXPECT_EQ(camera.requests_with(0x0B).size(), 2u);
  camera.registers[0x7200] = 9;
  // Once marked as primed, the read skips the two clearing writes and the 9 survives.
  usb->set_fpga7200_primed(true);
  EXPECT_EQ(usb->ReadFpga7200(), 9);
}

TEST_F(Zelcam_Transport, image_processor_writes) {
  auto usb = open();
  EXPECT_EQ(usb->IspEnWB(true), S_OK);
  EXPECT_EQ(camera.registers[0xFC00], 1);
  // Each gain is cut to its low 16 bits: 0x12345 is stored as 0x2345 and -1 as 0xFFFF.
  EXPECT_EQ(usb->IspSetWB(0x12345, 2, -1), S_OK);
  EXPECT_EQ(camera.registers[0xD400], 0x2345);
  EXPECT_EQ(camera.registers[0xD600], 2);
  EXPECT_EQ(camera.registers[0xD800], 0xFFFF);
  EXPECT_EQ(usb->IspEnMatrix(true), S_OK);
  EXPECT_EQ(camera.registers[0xF800], 1);
  // Coefficients are scaled by 1023 and cut toward zero: 0.5 gives 511.5 and is stored as 511,
  // -0.25 gives -255.75 and is stored as -255. The registers are 0x200 apart, so the ninth is at
  // 0x6000 + 8 * 0x200 = 0x7000.
  const double m[9] = {1.0, 0.5, -0.25, 0, 0, 0, 0, 0, 2.0};
  EXPECT_EQ(usb->IspSetMatrix(m), S_OK);
  EXPECT_EQ(camera.registers[0x6000], 1023);
  EXPECT_EQ(camera.registers[0x6200], 511);
  EXPECT_EQ(camera.registers[0x6400], static_cast<uint16_t>(-255));
  EXPECT_EQ(camera.registers[0x7000], 2046);

  // Rectangles: single writes up to FPGA level 50, one register list above.
  camera.clear_requests();
  usb->set_fpga_level(50);
  // The first two arguments are divided by 4 and the last two are kept. They go out interleaved,
  // first, third, second, fourth, so 400 and 800 end up as 100 and 200 at 0x3200 and 0x3600.
  EXPECT_EQ(usb->IspSetAWBRect(400, 800, 30, 60), S_OK);
  EXPECT_EQ(camera.requests_with(0x0B).size(), 4u);
  EXPECT_EQ(camera.registers[0x3200], 100);
  EXPECT_EQ(camera.registers[0x3400], 30);
  EXPECT_EQ(camera.registers[0x3600], 200);
  EXPECT_EQ(camera.registers[0x3800], 60);
  usb->set_fpga_level(51);
  EXPECT_EQ(usb->IspSetAERect(8, 16, 2, 4), S_OK);
  const auto lists = camera.requests_with(0xDA);
  ASSERT_EQ(lists.size(), 1u);
  // Each entry of a list is four bytes, register and then value, both low byte first: 0x00, 0x72,
  // 2, 0 writes 2 to 0x7200, where 2 is 8 / 4.
  const uint8_t expected[16] = {0x00, 0x72, 2, 0, 0x00, 0x74, 2, 0,
                                0x00, 0x76, 4, 0, 0x00, 0x78, 4, 0};
  ASSERT_EQ(lists[0].data.size(), 16u);
  EXPECT_EQ(std::memcmp(lists[0].data.data(), expected, 16), 0);
  EXPECT_FALSE(usb->IsFpgaLevelAbove55());
  usb->set_fpga_level(56);
  EXPECT_TRUE(usb->IsFpgaLevelAbove55());

  // Gamma tables go in whole blocks of 1024 entries.
  std::vector<uint16_t> table(4096);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(i);
  camera.clear_requests();
  EXPECT_EQ(usb->IspSetGamma(table.data(), 10), S_OK);
  EXPECT_EQ(camera.requests_with(0xD9).size(), 1u);
  camera.clear_requests();
  // The second argument is the number of bits, not of entries: 10 bits are 1024 entries in one
  // block, 12 bits are 4096 in four. Each block is 2048 bytes and starts 512 further on in the
  // index, which is sent unmasked.
  EXPECT_EQ(usb->IspSetGamma(table.data(), 12), S_OK);
  const auto blocks = camera.requests_with(0xD9);
  ASSERT_EQ(blocks.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(blocks[k].setup.index, 0x2200 + 512 * k);
    ASSERT_EQ(blocks[k].data.size(), 2048u);
    EXPECT_EQ(blocks[k].data[0] | blocks[k].data[1] << 8, static_cast<int>(1024 * k));
  }
  EXPECT_EQ(usb->IspSetGamma(table.data(), 17), E_INVALIDARG);

  // Trace-only operations send nothing.
  camera.clear_requests();
  usb->IspEnBB(true);
  usb->IspSetBB(1, 2, 3);
  usb->IspSetABBRect(1, 2, 3, 4);
  EXPECT_TRUE(camera.requests.empty());
}

TEST_F(Zelcam_Transport, fpga_helpers_and_guide_pulses) {
  auto usb = open();
  EXPECT_EQ(usb->WriteFpgaB000(0x1FF), S_OK);
  EXPECT_EQ(camera.registers[0xB000], 0xFF);
  EXPECT_EQ(usb->WriteFpgaEC51(5), S_OK);
  EXPECT_EQ(camera.registers[0xEC51], 4);

  camera.clear_requests();
  EXPECT_EQ(usb->FpgaTrigger(), S_OK);
  EXPECT_EQ(camera.requests.size(), 1u);
  usb->set_trigger_mode(1, 0);
  // With the trigger mode set, one call sends two requests, bringing the running count from 1 to
  // 3.
  EXPECT_EQ(usb->FpgaTrigger(), S_OK);
  EXPECT_EQ(camera.requests.size(), 3u);
  EXPECT_EQ(camera.registers[0xB400], 1);

  camera.clear_requests();
  // The order is the point: a register is set to 1, request 0x2A is sent while it is set, and the
  // register goes back to 0.
  EXPECT_EQ(usb->ResetDma(), S_OK);
  ASSERT_EQ(camera.requests.size(), 3u);
  EXPECT_EQ(camera.requests[0].value, 1);
  EXPECT_EQ(camera.requests[1].setup.request, 0x2A);
  EXPECT_EQ(camera.requests[2].value, 0);

  camera.clear_requests();
  EXPECT_EQ(usb->ST4PlusGuide(2, 1000), S_OK);
  ASSERT_EQ(camera.requests.size(), 1u);
  EXPECT_EQ(camera.requests[0].setup.request, 0x84);
  EXPECT_EQ(camera.requests[0].setup.value, 33);
  EXPECT_EQ(camera.requests[0].setup.index, 10);
  // 0x40 is a vendor request from host to device, so unlike the register writes it brings back no
  // status byte.
  EXPECT_EQ(camera.requests[0].setup.request_type, 0x40);
  // Only the five guide requests can be sent from here.
  EXPECT_EQ(usb->ST4PlusGuide(5, 100), E_INVALIDARG);
  EXPECT_EQ(camera.requests.size(), 1u);

  const uint8_t block[3] = {7, 8, 9};
  EXPECT_EQ(usb->WriteBlockEC(block, 3), 3);
  EXPECT_EQ(camera.requests.back().data, (std::vector<uint8_t>{7, 8, 9}));
}

TEST_F(Zelcam_Transport, region_of_interest_and_the_level_range_list) {
  const ModelInfo model = make_model(0x8 | 0x10 | 0x20000000000);
  auto usb = open<Window_Usb>(&model);
  std::vector<unsigned> events;
  usb->set_event_callback(
      [](unsigned event, void* ctx) { static_cast<std::vector<unsigned>*>(ctx)->push_back(event); },
      &events);

  EXPECT_FALSE(usb->TakeRequestedRoi(false).first);
  // Setting a region only stores it as pending. ApplyRoi() takes it and does the writing, so
  // TakeRequestedRoi(false) reports something only between the two, while true hands out the
  // region regardless.
  usb->SetRequestedRoi({5, 3, 1023, 601});
  EXPECT_EQ(usb->GetRequestedRoi(), (zel::Roi{5, 3, 1023, 601}));
  EXPECT_EQ(usb->ApplyRoi(), S_OK);
  EXPECT_EQ(usb->current_roi(), (zel::Roi{5, 3, 1023, 601}));
  // The left and top edges move down to even numbers and the right and bottom edges up, so the
  // sensor window never loses a pixel of the region asked for.
  EXPECT_EQ(usb->applied_roi(), (zel::Roi{4, 2, 1024, 602}));  // even edges for the sensor
  ASSERT_EQ(usb->windows.size(), 1u);
  EXPECT_EQ(usb->windows[0], (zel::Roi{4, 2, 1024, 602}));
  EXPECT_EQ(events, (std::vector<unsigned>{11}));
  EXPECT_FALSE(usb->TakeRequestedRoi(false).first);  // taken
  EXPECT_TRUE(usb->TakeRequestedRoi(true).first);

  const auto lists = camera.requests_with(0xDA);
  // The level-range list is bracketed by two single-entry lists that set 0x4000 to 0 before it and
  // to 1 after it. The list itself has 17 entries of four bytes, 68 bytes in all.
  ASSERT_EQ(lists.size(), 3u);
  auto pair = [](const std::vector<uint8_t>& d, size_t i) {
    return std::make_pair(d[4 * i] | d[4 * i + 1] << 8, d[4 * i + 2] | d[4 * i + 3] << 8);
  };
  EXPECT_EQ(lists[0].data.size(), 4u);
  EXPECT_EQ(pair(lists[0].data, 0), std::make_pair(0x4000, 0));
  EXPECT_EQ(pair(lists[2].data, 0), std::make_pair(0x4000, 1));
  const auto& list = lists[1].data;
  ASSERT_EQ(list.size(), 68u);
  EXPECT_EQ(pair(list, 0), std::make_pair(0x4E00, 0xFFFF));
  EXPECT_EQ(pair(list, 1), std::make_pair(0x4A00, 0));
  EXPECT_EQ(pair(list, 9), std::make_pair(0x3C00, 8));  // 5 rounded up to the granularity
  EXPECT_EQ(pair(list, 10), std::make_pair(0x3E00, 3));
  // Entries 11 and 12 are sizes, not edges: 1020 - 8 = 1012 and 601 - 3 = 598. They come from the
  // requested region, not from the widened sensor window, whose height would be 600.
  EXPECT_EQ(pair(list, 11), std::make_pair(0x3800, 1012));  // 1023 rounded down to 1020
  EXPECT_EQ(pair(list, 12), std::make_pair(0x3A00, 598));
  EXPECT_EQ(pair(list, 16), std::make_pair(0x4600, 0));

  // The whole frame: the level range covers the current resolution.
  camera.clear_requests();
  usb->set_resolution_index(1);
  // An empty rectangle stands for the whole frame. The sensor is given it unchanged, while the
  // level range is filled in from resolution 1.
  usb->SetRequestedRoi({});
  EXPECT_EQ(usb->ApplyRoi(), S_OK);
  const auto whole = camera.requests_with(0xDA)[1].data;
  EXPECT_EQ(pair(whole, 9).second, 0);
  EXPECT_EQ(pair(whole, 11).second, 960);
  EXPECT_EQ(pair(whole, 12).second, 540);
  EXPECT_EQ(usb->windows.back(), zel::Roi{});
}

TEST_F(Zelcam_Transport, models_without_the_window_bits) {
  const ModelInfo model = make_model(0x10);
  auto usb = open<Window_Usb>(&model);
  usb->SetRequestedRoi({5, 3, 1023, 601});
  // A model without these features is no error: the call succeeds and just sends less.
  EXPECT_EQ(usb->ApplyRoi(), S_OK);
  EXPECT_EQ(usb->applied_roi(), zel::Roi{});  // the camera gets no sensor window
  EXPECT_TRUE(camera.requests_with(0xDA).empty());
  zel::CUsb plain(262144, 1, nullptr, "zt-1-5-1351-4474");
  uint16_t regs[17];
  plain.GetLevelRangeRegisters(regs);
  EXPECT_EQ(regs[0], 0);  // colour models have no level-range registers of their own
}

TEST_F(Zelcam_Transport, open_start_and_close) {
  camera.bcd_device = 5;
  zel::CSonyCmos usb(262144, 1, nullptr, "zt-1-5-1351-4474");
  EXPECT_EQ(usb.bOpenDevice(true), S_OK);
  EXPECT_TRUE(camera.interface_claimed);
  EXPECT_EQ(usb.revision(), 5);
  EXPECT_EQ(usb.product_id(), 0x117A);
  EXPECT_EQ(usb.usb_version(), 0x0300);
  const auto starts = camera.requests_with(0x01);
  // Starting sends request 0x01 three times, on, off and on again, so the camera is stopped once
  // before the start that counts.
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[0].setup.value, 1);
  EXPECT_EQ(starts[1].setup.value, 0);
  EXPECT_EQ(starts[2].setup.value, 1);
  EXPECT_EQ(starts[0].setup.index, 15);
  // Zero-copy buffers for a transfer size that is a multiple of 512.
  EXPECT_EQ(bus.dev_mem_out(), 4);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(usb.device_memory(i));
  EXPECT_EQ(bus.transfers_allocated(), 4);
  // A second open must not allocate again; the transfer count checked next would otherwise double,
  // and the first set would be lost.
  EXPECT_EQ(usb.bOpenDevice(false), S_FALSE);  // already open
  EXPECT_EQ(bus.transfers_allocated(), 4);

  camera.clear_requests();
  // Closing sends its stop requests only when the transport is marked as opened. Without this line
  // bFiniUSB() would release things silently and the request list would stay empty.
  usb.set_opened(true);
  usb.bFiniUSB();
  ASSERT_EQ(camera.requests.size(), 2u);
  EXPECT_EQ(camera.requests[0].setup.request, 0x01);
  EXPECT_EQ(camera.requests[0].setup.value, 0);
  EXPECT_EQ(camera.requests[1].setup.request, 0x17);
  EXPECT_FALSE(camera.requests[1].setup.in());  // revision above 4: no reply
  EXPECT_FALSE(usb.opened());
  EXPECT_EQ(bus.dev_mem_out(), 0);
  EXPECT_EQ(bus.transfers_allocated(), 0);
  EXPECT_EQ(bus.handles_open(), 0);
  usb.bFiniUSB();  // nothing left to do

  // Revision 4 is the last one for which request 0x17 is a read with a 2-byte reply. The same
  // object is opened again, which also shows that closing leaves it reusable.
  camera.bcd_device = 4;
  ASSERT_EQ(usb.bOpenDevice(false), S_OK);
  usb.set_opened(true);
  camera.clear_requests();
  usb.bFiniUSB();
  EXPECT_TRUE(camera.requests[1].setup.in());
  EXPECT_EQ(camera.requests[1].setup.length, 2);
}

TEST_F(Zelcam_Transport, heap_buffers_are_aligned_to_1024_bytes) {
  bus.dev_mem_available = false;
  // One size that could use device memory and one that could not; both have to fall back to
  // aligned heap buffers.
  for (uint32_t size : {262144u, 1000u}) {
    zel::CUsb usb(size, 1, nullptr, "zt-1-5-1351-4474");
    ASSERT_EQ(usb.bOpenDevice(false), S_OK);
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_FALSE(usb.device_memory(i));
      ASSERT_NE(usb.buffer(i), nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(usb.buffer(i)) % 1024, 0u);
    }
  }
  bus.dev_mem_available = true;
  zel::CUsb odd(1000, 1, nullptr, "zt-1-5-1351-4474");
  ASSERT_EQ(odd.bOpenDevice(false), S_OK);
  EXPECT_FALSE(odd.device_memory(0));  // not a multiple of 512
  EXPECT_EQ(bus.dev_mem_allocations(), 0);
}

TEST_F(Zelcam_Transport, finding_the_device_of_an_id) {
  struct Case {
    const char* id;
    HRESULT result;
  } cases[] = {
      {"zt-1-5-1351-4474", S_OK},
      {"zt-1-5", E_INVALIDARG},
      {"nothing", E_INVALIDARG},
      {"zt-1-6-1351-4474", E_FAIL},           // nothing at that address
      {"zt-1-5-1351-4475", ZELCAM_E_DEVICE},  // another camera sits there now
      {"zt-1-5-1350-4474", ZELCAM_E_DEVICE},
  };
  // On success the caller owns both the handle and the context and has to release them, the handle
  // first. After a failure there is nothing to release, which the count of open contexts checks
  // for each id.
  for (const Case& c : cases) {
    zel::Usb_Open open = zel::CUsb::OpenById(c.id);
    EXPECT_EQ(open.result, c.result) << c.id;
    EXPECT_EQ(open.handle != nullptr, c.result == S_OK) << c.id;
    if (open.handle) {
      bus.close(open.handle);
      bus.exit(open.context);
    }
    EXPECT_EQ(bus.contexts_open(), 0) << c.id;
  }
  camera.open_error = LIBUSB_ERROR_ACCESS;
  EXPECT_EQ(zel::CUsb::OpenById("zt-1-5-1351-4474").result, E_ACCESSDENIED);
  camera.open_error = 0;
  bus.init_error = LIBUSB_ERROR_NO_MEM;
  EXPECT_EQ(zel::CUsb::OpenById("zt-1-5-1351-4474").result, E_OUTOFMEMORY);
  bus.init_error = 0;
  zel::CUsb usb(262144, 1, nullptr, "zt-1-6-1351-4474");
  EXPECT_EQ(usb.bOpenDevice(false), E_FAIL);
  EXPECT_EQ(bus.contexts_open(), 0);
}
