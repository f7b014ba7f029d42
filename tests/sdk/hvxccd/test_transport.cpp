// The transport HVXCAM over the simulated camera: what every request puts on the bus, the
// answers it reads back, the error recovery of the listed cameras, lost cameras, time-outs,
// bulk and interrupt transfers, the packet-wise frame read, register packets, and the pure
// routines (exposure split, temperatures, pixel conversions).

#include <cmath>
#include <functional>
#include <thread>

#include "Hvx_Test_Support.h"

namespace {

using Sim::SimHvxCamera;
using Kind = SimHvxCamera::Kind;

using Hvx_Transport = Hvx_Slot_Test<HVXBASE>;

// A camera of the maker that is not in the recovery list.
class Hvx_Transport_Unlisted : public Hvx_Slot_Test<HVXBASE> {
 protected:
  // The product number differs from that of Hvx_Transport, and it decides what a short transfer
  // returns: here the call answers -1, while a listed camera is recovered and the same call
  // answers 0.
  Hvx_Transport_Unlisted() : Hvx_Slot_Test(0x1234) {}
};

// The transport writes this banner, five lines in a row, after a short control transfer, whether
// or not the camera is listed. The third line is the one that tells it from other output, so tests
// for its absence look for that line.
const std::vector<std::string> kRecoveryLines = {
    "HVXCCD|HVXCAM|****************************************",
    "HVXCCD|HVXCAM|****************************************",
    "HVXCCD|HVXCAM|************vendErrorRecovery***********",
    "HVXCCD|HVXCAM|****************************************",
    "HVXCCD|HVXCAM|****************************************"};

// Takes the first match of the first line and requires the others directly behind it, with no
// foreign line between. A later match of the first line is not tried, and the list must not be
// empty, since front() needs an element.
bool has_sequence(const Log_Lines& log, const std::vector<std::string>& lines) {
  long at = log.find(lines.front());
  if (at < 0) return false;
  for (size_t i = 1; i < lines.size(); ++i)
    if (log.find(lines[i], at + 1) != at + 1) return false;
    else ++at;
  return true;
}

// Takes ints so that literals and bytes read from a buffer can be mixed in one list without
// narrowing errors. Each is cut to its low eight bits.
std::vector<uint8_t> v(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int x : values) out.push_back(static_cast<uint8_t>(x));
  return out;
}

// Fills up with zeros to the fixed block size of a command. A list longer than the size would be
// cut by resize, so the size must cover all values.
std::vector<uint8_t> padded(std::initializer_list<int> values, size_t size) {
  std::vector<uint8_t> out = v(values);
  out.resize(size, 0);
  return out;
}

struct Request_Case {
  const char* name;
  std::function<void(HVXBASE&, hvxccd_handle*)> call;
  // In USB terms 0x40 is a vendor request from host to device and 0xC0 one from device to host.
  // The test uses this to tell whether data is to be compared.
  uint8_t type;
  uint8_t request;
  uint16_t value;
  uint16_t index;
  uint16_t length;
  std::vector<uint8_t> data;  // what an OUT request carries
};

// Calls one transport method per row and compares the setup fields and payload of the single
// request it causes. A new request method fits in as one more row.
TEST_F(Hvx_Transport, EveryRequestCarriesItsTypeValueIndexLengthAndBytes) {
  std::vector<uint8_t> block(64);
  // The bytes 1 to 64 are all different and none is 0, so a shifted, shortened or zero-filled copy
  // shows up in the comparison.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i + 1);
  uint8_t in[80] = {};
  LowLevelStatus status;
  // The LowLevel commands send a zero-padded block: the code, then the arguments with the high
  // byte first, so 0x1234 becomes 0x12, 0x34. The block has 16 bytes, but LowLevelA4_EX needs 1 +
  // 8 x 2 = 17 and takes 32. Register writes cut to what the chip takes: writeCmosRegister8 sends
  // 0x1A7 as 0xA7. SetDDR turns a non-zero argument such as -2.5 into 1.
  const std::vector<Request_Case> cases = {
      {"vendTXD_Ex", [](HVXBASE& c, hvxccd_handle* h) { const uint8_t d[3] = {9, 8, 7}; c.vendTXD_Ex(h, 0xC5, 0x1234, 0x5678, d, 3); },
       0x40, 0xC5, 0x1234, 0x5678, 3, v({9, 8, 7})},
      {"vendRXD_Ex", [&](HVXBASE& c, hvxccd_handle* h) { c.vendRXD_Ex(h, 0xC2, 0x11, 0x22, in, 10); },
       0xC0, 0xC2, 0x11, 0x22, 10, {}},
      {"vendTXD", [](HVXBASE& c, hvxccd_handle* h) { const uint8_t d[1] = {5}; c.vendTXD(h, 0xD0, d, 1); },
       0x40, 0xD0, 0, 0, 1, v({5})},
      {"vendRXD", [&](HVXBASE& c, hvxccd_handle* h) { c.vendRXD(h, 0xC2, in, 10); }, 0xC0, 0xC2, 0, 0, 10, {}},
      {"beginVideo", [](HVXBASE& c, hvxccd_handle* h) { c.beginVideo(h); }, 0x40, 0xB3, 0, 0, 1, v({100})},
      {"WriteTitanFPGA", [](HVXBASE& c, hvxccd_handle* h) { c.WriteTitanFPGA(h, 42, 0x9A); },
       0x40, 0xB9, 0x9A, 42, 1, v({0})},
      {"readTitanFPGA", [](HVXBASE& c, hvxccd_handle* h) { c.readTitanFPGA(h, 17); }, 0xC0, 0xBC, 0, 17, 1, {}},
      {"readTitanFPGA1", [](HVXBASE& c, hvxccd_handle* h) { c.readTitanFPGA1(h, 17); }, 0xC0, 0xBC, 1, 17, 1, {}},
      {"writeCmosRegister8", [](HVXBASE& c, hvxccd_handle* h) { c.writeCmosRegister8(h, 0x3012, 0x1A7); },
       0x40, 0xB8, 0x81, 0x3012, 1, v({0xA7})},
      {"i2cWrite16", [](HVXBASE& c, hvxccd_handle* h) { c.i2cWrite16(h, 0x300A, 0xBEEF); },
       0x40, 0xBB, 0, 0x300A, 2, v({0xBE, 0xEF})},
      {"i2cRead16", [](HVXBASE& c, hvxccd_handle* h) { c.i2cRead16(h, 0x300A); }, 0xC0, 0xB7, 0, 0x300A, 2, {}},
      {"readLowLevelStatus", [&](HVXBASE& c, hvxccd_handle* h) { c.readLowLevelStatus(h, &status); },
       0xC0, 0xD2, 0, 0, 64, {}},
      {"readDebugBlockD3", [&](HVXBASE& c, hvxccd_handle* h) { c.readDebugBlockD3(h, in); }, 0xC0, 0xD3, 0, 0, 64, {}},
      {"writeCommandD6", [&](HVXBASE& c, hvxccd_handle* h) { c.writeCommandD6(h, 36, block.data()); },
       0x40, 0xD6, 0, 36, 64, block},
      {"readFlashPage", [&](HVXBASE& c, hvxccd_handle* h) { c.readFlashPage(h, in, 3); }, 0xC0, 0xE4, 64, 3, 64, {}},
      {"writeFlashPage", [&](HVXBASE& c, hvxccd_handle* h) { c.writeFlashPage(h, block.data(), 3); },
       0x40, 0xE5, 0, 3, 64, block},
      {"SetDDR", [](HVXBASE& c, hvxccd_handle* h) { c.SetDDR(h, -2.5); }, 0x40, 0xB9, 1, 30, 1, v({1})},
      {"LowLevelA0", [](HVXBASE& c, hvxccd_handle* h) { c.LowLevelA0(h, 1, 0x1234, 0xABCD, 7); },
       0x40, 0xD1, 0, 0, 16, padded({0xA0, 1, 0x12, 0x34, 0xAB, 0xCD, 7}, 16)},
      {"LowLevelA1", [](HVXBASE& c, hvxccd_handle* h) { c.LowLevelA1(h, 9); }, 0x40, 0xD1, 0, 0, 16, padded({0xA1, 9}, 16)},
      {"LowLevelA2", [](HVXBASE& c, hvxccd_handle* h) { c.LowLevelA2(h, 2, 0x0102, 0x0304, 0x0506, 0x0708); },
       0x40, 0xD1, 0, 0, 16, padded({0xA2, 2, 1, 2, 3, 4, 5, 6, 7, 8}, 16)},
      {"LowLevelA3", [](HVXBASE& c, hvxccd_handle* h) { c.LowLevelA3(h, 0x11223344); },
       0x40, 0xD1, 0, 0, 16, padded({0xA3, 0x11, 0x22, 0x33, 0x44}, 16)},
      {"LowLevelA4", [](HVXBASE& c, hvxccd_handle* h) { c.LowLevelA4(h, 1, 2, 3, 4, 5, 0xFFEE); },
       0x40, 0xD1, 0, 0, 16, padded({0xA4, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0xFF, 0xEE}, 16)},
      {"LowLevelA4_EX", [](HVXBASE& c, hvxccd_handle* h) { c.LowLevelA4_EX(h, 1, 2, 3, 4, 5, 6, 7, 0x0809); },
       0x40, 0xD1, 0, 0, 32, padded({0xA4, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 8, 9}, 32)},
      {"LowLevelA5", [](HVXBASE& c, hvxccd_handle* h) { c.LowLevelA5(h, 3); }, 0x40, 0xD1, 0, 0, 16, padded({0xA5, 3}, 16)},
      {"LowLevelA6", [](HVXBASE& c, hvxccd_handle* h) { c.LowLevelA6(h, 4); }, 0x40, 0xD1, 0, 0, 16, padded({0xA6, 4}, 16)},
      {"LowLevelA7", [](HVXBASE& c, hvxccd_handle* h) { c.LowLevelA7(h, 5); }, 0x40, 0xD1, 0, 0, 16, padded({0xA7, 5}, 16)},
      {"LowLevelA8", [](HVXBASE& c, hvxccd_handle* h) { c.LowLevelA8(h, 0x0A0B, 0, 0, 0, 0, 0x0C0D); },
       0x40, 0xD1, 0, 0, 16, padded({0xA8, 0x0A, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0x0D}, 16)},
      {"LowLevelA9", [](HVXBASE& c, hvxccd_handle* h) { c.LowLevelA9(h, 6, 0xA1B2C3D4); },
       0x40, 0xD1, 0, 0, 16, padded({0xA9, 6, 0xA1, 0xB2, 0xC3, 0xD4}, 16)},
      {"LowLevelAB", [](HVXBASE& c, hvxccd_handle* h) { c.LowLevelAB(h, 7); }, 0x40, 0xD1, 0, 0, 16, padded({0xAB, 7}, 16)},
      {"LowLevelAC", [](HVXBASE& c, hvxccd_handle* h) { c.LowLevelAC(h, 8, 9); }, 0x40, 0xD1, 0, 0, 16, padded({0xAC, 8, 9}, 16)},
      {"LowLevelAE", [](HVXBASE& c, hvxccd_handle* h) { c.LowLevelAE(h, 1); }, 0x40, 0xD1, 0, 0, 16, padded({0xAE, 1}, 16)},
      {"LowLevelB0", [](HVXBASE& c, hvxccd_handle* h) { c.LowLevelB0(h, 2); }, 0x40, 0xD1, 0, 0, 16, padded({0xB0, 2}, 16)},
      {"LowLevelB1", [](HVXBASE& c, hvxccd_handle* h) { c.LowLevelB1(h, 3, 0x01020304, 0x05060708); },
       0x40, 0xD1, 0, 0, 16, padded({0xB1, 3, 1, 2, 3, 4, 5, 6, 7, 8}, 16)},
  };
  for (const auto& c : cases) {
    camera.clear_log();
    c.call(*cam, handle);
    const auto sent = camera.control_requests();
    // Exactly one request per call is part of the contract, and the check has to end the test on
    // failure, since sent[0] is read next.
    ASSERT_EQ(sent.size(), 1u) << c.name;
    const Sim::Usb_Setup& s = sent[0].setup;
    EXPECT_EQ(s.request_type, c.type) << c.name;
    EXPECT_EQ(s.request, c.request) << c.name;
    EXPECT_EQ(s.value, c.value) << c.name;
    EXPECT_EQ(s.index, c.index) << c.name;
    EXPECT_EQ(s.length, c.length) << c.name;
    EXPECT_EQ(s.timeout_ms, 5000u) << c.name << ": no request waits for ever";
    // A read has no payload of its own to compare. What the camera answers is covered by
    // ReadsHandBackWhatTheCameraAnswers.
    if (s.request_type == 0x40) {
      EXPECT_EQ(sent[0].data, c.data) << c.name;
    }
  }
  camera.clear_log();
  EXPECT_EQ(cam->LowLevelAD(handle), 0);
  EXPECT_TRUE(camera.requests.empty()) << "LowLevelAD sends nothing";
}

TEST_F(Hvx_Transport, TheLowLevelCommandsLogTheirResults) {
  cam->LowLevelA2(handle, 0, 1, 2, 3, 4);
  cam->LowLevelA8(handle, 1, 2, 3, 4, 5, 6);
  cam->LowLevelA0(handle, 0, 0x102, 0x304, 5);
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|LowLevelA2 Resolution|ret 0"));
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|LowLevelA8 OffSet  ret 0"));
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|LowLevelA0|ret 0"));
  // The line shows the first seven bytes of the block in hex: code a0, the mode byte 0, then 0x102
  // split into 1 and 2, 0x304 into 3 and 4, and last the 5.
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|LowLevelA0|ret   0=a0  1=0  2=1 3=2 4=3 5=4 6=5"));
}

// Each value is planted in the simulated camera and read through the transport, or written and
// then looked up there, so both directions are checked against the camera's own memory.
TEST_F(Hvx_Transport, ReadsHandBackWhatTheCameraAnswers) {
  camera.fpga[17] = 0x77;
  EXPECT_EQ(cam->readTitanFPGA(handle, 17), 0x77);
  camera.i2c[0x3000] = 0xCAFE;
  EXPECT_EQ(cam->i2cRead16(handle, 0x3000), 0xCAFE);
  cam->i2cWrite16(handle, 0x3002, 0x1234);
  EXPECT_EQ(camera.i2c[0x3002], 0x1234);
  cam->WriteTitanFPGA(handle, 99, 0x5A);
  EXPECT_EQ(camera.fpga[99], 0x5A);
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|WriteTitanFPGA|END"));

  std::array<uint8_t, 64> page{};
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(200 - i);
  // The page does reach the camera although the call answers -1, as the read-back below proves. A
  // caller cannot take this result as a sign that nothing was written.
  EXPECT_EQ(cam->writeFlashPage(handle, page.data(), 7), -1) << "the check code always fails";
  EXPECT_TRUE(log.has("HVXCCDD|CheckFlashConfigBuffCode Error "));
  EXPECT_EQ(clock.slept(), 1000u) << "the camera gets a second to write its page";
  std::array<uint8_t, 64> back{};
  EXPECT_EQ(cam->readFlashPage(handle, back.data(), 7), 0);
  EXPECT_EQ(back, page);

  // A failed read answers 0 (FPGA) or the read's result (I2C).
  camera.faults.push_back({.request = 0xBC, .error = LIBUSB_ERROR_PIPE});
  // The register still holds 0x77, so the 0 comes from the failure alone. A caller cannot tell a
  // failed read from a register that really contains 0.
  EXPECT_EQ(cam->readTitanFPGA(handle, 17), 0);
  camera.faults.push_back({.request = 0xB7, .error = LIBUSB_ERROR_PIPE});
  EXPECT_EQ(cam->i2cRead16(handle, 0x3000), -1);
}

// Plants a block with a recognisable value in each checked position and compares the decoded
// fields. Bytes 26, 27 and 34 to 37 stay 0, and no field is compared with them.
TEST_F(Hvx_Transport, TheLowLevelStatusIsReadMostSignificantByteFirst) {
  // This is a reference, so the assignments below change the block that the simulated camera will
  // send.
  auto& b = camera.status_block;
  b = {};
  b[0] = 3;
  b[1] = 0x01, b[2] = 0x02, b[3] = 0x03, b[4] = 0x04;
  b[5] = 0xF0, b[6] = 0x0F, b[7] = 0x00, b[8] = 0xFF;
  b[9] = 9, b[10] = 10, b[11] = 11, b[12] = 12;
  // The two bytes form a signed word in tenths: 0xFF38 is 65336, less 65536 gives -200, hence
  // -20.0. Read as unsigned it would come out as 6533.6.
  b[13] = 0xFF, b[14] = 0x38;  // -200 -> -20.0
  b[15] = 0x01, b[16] = 0x2C;  // 300 -> 30.0
  b[17] = 17, b[18] = 18;
  b[19] = 0xAB, b[20] = 0xCD, b[21] = 0xEF;
  b[22] = 0x12, b[23] = 0x34, b[24] = 0x56, b[25] = 0x78;
  b[28] = 0x9A, b[29] = 0xBC, b[30] = 0xDE, b[31] = 0xF0;
  b[32] = 32, b[33] = 33;
  for (int i = 38; i < 46; ++i) b[i] = static_cast<uint8_t>(i);
  b[46] = 46, b[47] = 47;
  for (int i = 48; i < 64; ++i) b[i] = static_cast<uint8_t>(i);
  LowLevelStatus s;
  EXPECT_EQ(cam->readLowLevelStatus(handle, &s), 0);
  EXPECT_EQ(s.status0, 3);
  EXPECT_EQ(s.long1, 0x01020304u);
  EXPECT_EQ(s.long5, 0xF00F00FFu);
  // The four bytes are checked through their sum, 9 + 10 + 11 + 12 = 42.
  EXPECT_EQ(s.byte9 + s.byte10 + s.byte11 + s.byte12, 42);
  EXPECT_DOUBLE_EQ(s.tenths13, -20.0);
  EXPECT_DOUBLE_EQ(s.tenths15, 30.0);
  EXPECT_EQ(s.byte17, 17);
  EXPECT_EQ(s.byte18, 18);
  EXPECT_EQ(s.triple19, 0xABCDEFu);
  EXPECT_EQ(s.word22, 0x1234);
  EXPECT_EQ(s.word24, 0x5678);
  EXPECT_EQ(s.word28, 0x9ABC);
  EXPECT_EQ(s.word30, 0xDEF0);
  EXPECT_EQ(s.byte32, 32);
  EXPECT_EQ(s.byte33, 33);
  EXPECT_EQ(s.bytes38[0], 38);
  EXPECT_EQ(s.bytes38[7], 45);
  EXPECT_EQ(s.byte46, 46);
  EXPECT_EQ(s.byte47, 47);
  EXPECT_EQ(s.bytes48[15], 63);
}

TEST_F(Hvx_Transport_Unlisted, AShortVendorWriteFails) {
  camera.faults.push_back({.request = 0xB9, .short_by = 1});
  const uint8_t d[2] = {1, 2};
  EXPECT_EQ(cam->vendTXD_Ex(handle, 0xB9, 0, 0, d, 2), -1);
  // CODE is the number of bytes that did move: 2 asked for, less 1, gives 1. In the same way the
  // short read in the next test reports 10 - 4 = 6.
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|vendTXD_Ex|TXD Transfer Error CODE=1 "));
  EXPECT_EQ(camera.clear_halts, 0) << "not a camera of the recovery list";
  EXPECT_TRUE(has_sequence(log, kRecoveryLines));
  EXPECT_EQ(cam->flagquit.load(), 0);
}

TEST_F(Hvx_Transport, AShortVendorWriteOfAListedCameraIsRecoveredAndReportsSuccess) {
  camera.faults.push_back({.request = 0xB9, .short_by = 1});
  const uint8_t d[2] = {1, 2};
  // For a listed camera the call clears the halt and answers 0 though one byte did not go out. A
  // caller therefore cannot read 0 as proof that the whole buffer was moved.
  EXPECT_EQ(cam->vendTXD_Ex(handle, 0xB9, 0, 0, d, 2), 0);
  EXPECT_EQ(camera.clear_halts, 1);
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM| is_test_sdk warning  skip Device Reset"));
  EXPECT_TRUE(has_sequence(log, kRecoveryLines));
  EXPECT_EQ(cam->flagquit.load(), 0);
  // A short read of the same camera alike.
  camera.faults.push_back({.request = 0xC2, .short_by = 4});
  uint8_t buffer[10] = {};
  EXPECT_EQ(cam->vendRXD_Ex(handle, 0xC2, 0, 0, buffer, 10), 0);
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|vendRXD_Ex|RXD Transfer Error CODE=6 "));
  // The counter runs on from the write above, so 2 means one further halt cleared for the read.
  EXPECT_EQ(camera.clear_halts, 2);
}

// Recovery is tied to a transfer that moved some bytes but too few, or to an error like the I/O
// error used further down. A pipe error, or a count of 0, gives -1 at once, even for a listed
// camera.
TEST_F(Hvx_Transport, APipeErrorOrANothingMovedFailsWithoutRecovery) {
  for (const auto& fault : {SimHvxCamera::Fault{.request = 0xB9, .error = LIBUSB_ERROR_PIPE},
                            SimHvxCamera::Fault{.request = 0xB9, .short_by = 1}}) {
    // Assigning replaces whatever is queued, so each pass has exactly its own fault. Shortening a
    // write of one byte by 1 leaves 0 bytes moved.
    camera.faults = {fault};
    log.clear();
    const uint8_t d[1] = {1};
    EXPECT_EQ(cam->vendTXD_Ex(handle, 0xB9, 0, 0, d, 1), -1);
    EXPECT_FALSE(log.has(kRecoveryLines[2]));
    EXPECT_EQ(camera.clear_halts, 0);
  }
}

TEST_F(Hvx_Transport_Unlisted, ADeviceGoneFlagsTheCameraLostWhateverItsProduct) {
  // The flag starts at 0 so that the 1 checked below can come from this call alone.
  cam->flagquit = 0;
  camera.faults.push_back({.request = 0xB9, .error = LIBUSB_ERROR_NO_DEVICE});
  const uint8_t d[1] = {1};
  EXPECT_EQ(cam->vendTXD_Ex(handle, 0xB9, 0, 0, d, 1), -1);
  EXPECT_EQ(cam->flagquit.load(), 1) << "every read loop ends";
}

// The I/O error starts the recovery, and the recovery then learns from clear-halt that the device
// is gone. The call must end with -1 and set flagquit, not report the success that a recovered
// transfer gives.
TEST_F(Hvx_Transport, AListedCameraWhoseClearHaltFindsItGoneFails) {
  cam->flagquit = 0;
  for (int halt : {LIBUSB_ERROR_NOT_FOUND, LIBUSB_ERROR_NO_DEVICE}) {
    camera.clear_halt_error = halt;
    camera.faults = {{.request = 0xB9, .error = LIBUSB_ERROR_IO}};
    // The pass before left the flag at 1, so without this reset the second error code would pass
    // whatever the transport did.
    cam->flagquit = 0;
    const uint8_t d[1] = {1};
    EXPECT_EQ(cam->vendTXD_Ex(handle, 0xB9, 0, 0, d, 1), -1) << halt;
    EXPECT_EQ(cam->flagquit.load(), 1) << halt;
  }
}

TEST_F(Hvx_Transport, AnUnpluggedCameraFailsEveryRequestAndIsFlaggedLost) {
  cam->flagquit = 0;
  bus.unplug(camera);
  uint8_t b[10] = {};
  EXPECT_EQ(cam->vendRXD(handle, 0xC2, b, 10), -1);
  EXPECT_EQ(cam->flagquit.load(), 1);
  // Reset between the two calls, because control and bulk transfers must each set the flag on
  // their own.
  cam->flagquit = 0;
  EXPECT_EQ(cam->iRXD_Ex(handle, b, 4, 0x81), -1);
  EXPECT_EQ(cam->flagquit.load(), 1);
  bus.plug(camera);
}

TEST_F(Hvx_Transport_Unlisted, ASilentCameraTimesOutInsteadOfHanging) {
  camera.faults.push_back({.request = 0xC2, .silent = true});
  uint8_t b[10] = {};
  EXPECT_EQ(cam->vendRXD(handle, 0xC2, b, 10), -1);
  EXPECT_EQ(camera.requests_of(0xC2).back().setup.timeout_ms, 5000u);

  camera.faults = {{.endpoint = SimHvxCamera::kCoolerIn, .silent = true}};
  uint64_t before = clock.now_ms();
  // The fault swallows the transfer, so the call can end through its time-out alone. The simulated
  // clock then shows how long the transport was ready to wait. The code -7 in the log is
  // LIBUSB_ERROR_TIMEOUT.
  EXPECT_EQ(cam->iRXD_Ex(handle, b, 4, SimHvxCamera::kCoolerIn), -1);
  EXPECT_EQ(clock.now_ms() - before, 3000u) << "bulk and interrupt reads wait 3000 ms";
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|iRXD_Ex|Error CODE=-7"));

  camera.faults = {{.endpoint = SimHvxCamera::kCommandOut, .silent = true}};
  before = clock.now_ms();
  const uint8_t cmd[3] = {1, 2, 3};
  // sendInterrupt hands its bytes to iTXD_Ex, which is why that method's log line appears and the
  // same 3000 ms apply.
  EXPECT_EQ(cam->sendInterrupt(handle, 3, cmd), -1);
  EXPECT_EQ(clock.now_ms() - before, 3000u);
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|iTXD_Ex|libusb_bulk_transfer iTXD_Ex"));
  EXPECT_EQ(cam->flagquit.load(), 0) << "a time-out is not a lost camera";
}

TEST_F(Hvx_Transport, BulkTransfersFailOnErrorsAndFlagAGoneDevice) {
  uint8_t b[8] = {};
  cam->flagquit = 0;
  camera.faults = {{.endpoint = SimHvxCamera::kCoolerIn, .error = LIBUSB_ERROR_NOT_FOUND}};
  EXPECT_EQ(cam->iRXD_Ex(handle, b, 4, SimHvxCamera::kCoolerIn), -1);
  // For a bulk read, not found counts as a lost camera just as no device does. The pipe error
  // further down fails the call but leaves the flag at 0, so the camera stays usable.
  EXPECT_EQ(cam->flagquit.load(), 1);
  cam->flagquit = 0;
  camera.faults = {{.endpoint = SimHvxCamera::kCommandOut, .error = LIBUSB_ERROR_PIPE}};
  EXPECT_EQ(cam->iTXD_Ex(handle, b, 2, SimHvxCamera::kCommandOut), -1);
  EXPECT_EQ(cam->flagquit.load(), 0);
  camera.faults = {{.endpoint = SimHvxCamera::kCoolerIn, .short_by = 2}};
  // Unlike a control transfer, a bulk read of 2 bytes out of 4 answers 0. The result says nothing
  // about how many bytes of the buffer are new.
  EXPECT_EQ(cam->iRXD_Ex(handle, b, 4, SimHvxCamera::kCoolerIn), 0) << "a short read is fine";
}

// The hook runs while a request is under way and tries the mutex. If the try fails, the transport
// holds it, so held must end equal to the number of requests.
TEST_F(Hvx_Transport, EveryTransferHoldsTheUsbLinkMutex) {
  int held = 0, requests = 0;
  // Asked from another thread: the transfer's own thread may not try a mutex it holds.
  camera.during_request = [&] {
    ++requests;
    // The thread is joined before the hook returns. The transfer is thus still in progress during
    // the try, and the plain int counters are not touched by two threads at once.
    std::thread([&] {
      if (!cam->usbLinkMutex.try_lock())
        ++held;
      else
        cam->usbLinkMutex.unlock();
    }).join();
  };
  uint8_t b[64] = {};
  cam->vendRXD(handle, 0xC2, b, 10);
  cam->vendTXD(handle, 0xD0, b, 1);
  cam->iTXD_Ex(handle, b, 3, SimHvxCamera::kCommandOut);
  cam->iRXD_Ex(handle, b, 4, SimHvxCamera::kCoolerIn);
  std::atomic<uint32_t> index{0};
  std::vector<uint8_t> frame(2 * 512);
  cam->readUSB2B(handle, frame.data(), 512, 2, &index, 0);
  // The hook refers to local variables of this test, so it has to be removed before they go out of
  // scope.
  camera.during_request = nullptr;
  // Four single transfers and two packets of the frame read make 6. The frame read is thus seen
  // once per packet, not once per frame.
  EXPECT_EQ(requests, 6);
  EXPECT_EQ(held, requests);
}

TEST_F(Hvx_Transport, InterruptCommandsGoOutOnTheCommandEndpoint) {
  // The first byte is the command code. In the cooler command, byte 2 carries two switches: 0x80
  // when the power is not 0, and 0x01 when the fan argument is not 0, so 200 with fan 1 gives 0x81
  // and 0 with fan 255 gives 0x01. The exposure has three bytes, so the top byte of 0x11223344 is
  // dropped.
  const struct {
    const char* name;
    std::function<int(HVXBASE&, hvxccd_handle*)> call;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"cooler on, fan on", [](HVXBASE& c, hvxccd_handle* h) { return c.sendCoolerCommand(h, 200, 1); }, v({1, 200, 0x81})},
      {"cooler off, fan on", [](HVXBASE& c, hvxccd_handle* h) { return c.sendCoolerCommand(h, 0, 255); }, v({1, 0, 0x01})},
      {"cooler on, fan off", [](HVXBASE& c, hvxccd_handle* h) { return c.sendCoolerCommand(h, 5, 0); }, v({1, 5, 0x80})},
      {"gain", [](HVXBASE& c, hvxccd_handle* h) { return c.setBioCCDGain_INT(h, 0x1234); }, v({2, 0x12, 0x34})},
      {"exposure", [](HVXBASE& c, hvxccd_handle* h) { return c.setBioCCDExp_INT(h, 0x11223344); }, v({4, 0x22, 0x33, 0x44})},
      {"live exposure", [](HVXBASE& c, hvxccd_handle* h) { return c.setBioCCDLiveExp_INT(h, 0xABCD); }, v({5, 0xAB, 0xCD})},
      {"digital gain", [](HVXBASE& c, hvxccd_handle* h) { return c.setBioCCDDigitalGain_INT(h, 9); }, v({6, 9})},
      {"guider off", [](HVXBASE& c, hvxccd_handle* h) { return c.setDisableGuider_INT(h); }, v({0xFD})},
      {"zero byte", [](HVXBASE& c, hvxccd_handle* h) { c.sendZeroByteOut(h); return 0; }, v({0})},
  };
  for (const auto& c : cases) {
    camera.clear_log();
    EXPECT_EQ(c.call(*cam, handle), 0) << c.name;
    const auto out = camera.bulk_of(SimHvxCamera::kCommandOut);
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(out[0].data, c.bytes) << c.name;
  }
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|setBioCCDGain_INT"));
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|setDisableGuider_INT"));
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|iTXD_Ex|EndPoint 1 Length 3"));
}

TEST_F(Hvx_Transport, TheCoolerReadTakesIntinlenBytesOfTheInterruptEndpoint) {
  // The reading is the signed word in bytes 1 and 2, high byte first: 0x01F4 = 500. The bytes
  // around it, 0xAA and 0x7F, must have no influence.
  camera.interrupt_reply = v({0xAA, 0x01, 0xF4, 0x7F});  // 500
  EXPECT_EQ(cam->readCoolerAdc(handle), 500);
  ASSERT_EQ(camera.bulk_of(SimHvxCamera::kCoolerIn).size(), 1u);
  // 500 x 1.024 = 512 mV.
  EXPECT_NEAR(cam->readChipTemperature(handle), HVXCAM::millivoltToCelsius(512), 1e-12);
  camera.interrupt_reply = v({0, 0xFF, 0x38, 0});  // -200 -> -204 mV
  // -200 x 1.024 is -204.8, and the millivolts are cut towards zero to -204, not rounded to -205.
  EXPECT_NEAR(cam->readChipTemperature(handle), HVXCAM::millivoltToCelsius(-204), 1e-12);

  // A length beyond the 64-byte buffer reads 64 bytes, not more.
  cam->intinlen = 100;
  // The reply has 80 bytes, more than the buffer, so the count of 64 checked below comes from the
  // transport's own limit and not from the camera running out of data.
  camera.interrupt_reply.assign(80, 1);
  cam->readCoolerAdc(handle);
  EXPECT_EQ(camera.bulk_of(SimHvxCamera::kCoolerIn).back().data.size(), 64u);
}

TEST_F(Hvx_Transport, AFrameIsReadPacketByPacketAndCountsItsProgress) {
  constexpr uint32_t kPacket = 4096, kCount = 3;
  std::vector<uint8_t> frame(kPacket * kCount, 0xEE);
  // The odd start value 99 shows that the read sets the index itself and does not count on from
  // what the caller left in it.
  std::atomic<uint32_t> index{99};
  // Rewinds the camera's data stream, so that byte i of the frame can be compared with
  // data_byte(i).
  camera.data_position = 0;
  EXPECT_EQ(cam->readUSB2B(handle, frame.data(), kPacket, kCount, &index, 1500), 0);
  EXPECT_EQ(index.load(), kCount);
  for (uint32_t i = 0; i < frame.size(); ++i)
    ASSERT_EQ(frame[i], SimHvxCamera::data_byte(i)) << i;
  EXPECT_EQ(camera.bulk_of(SimHvxCamera::kDataIn).size(), kCount);
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|readUSB2B|readUSB2B p_size=4096 p_num=3"));
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|readUSB2B|i=2"));
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|readUSB2B|Finished"));

  // A failing third packet: the index stays at the second, the call fails.
  camera.faults = {{.endpoint = SimHvxCamera::kDataIn, .skip = 2, .error = LIBUSB_ERROR_IO}};
  EXPECT_EQ(cam->readUSB2B(handle, frame.data(), kPacket, kCount, &index, 0), -1);
  // While reading, the index names the last finished packet, counted from 0: packets 0 and 1
  // arrived, so it stays at 1. A complete frame ends with the packet count instead, 3 in the read
  // above, which lets an observer tell the two apart.
  EXPECT_EQ(index.load(), 1u);
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|readUSB2B|ERROR libusb_bulk_transfer readUSB2B"));
}

TEST_F(Hvx_Transport, AFramePacketWaitsTheExposureAndFiveSecondsAtMost) {
  std::vector<uint8_t> frame(1024);
  std::atomic<uint32_t> index{0};
  camera.faults = {{.endpoint = SimHvxCamera::kDataIn, .silent = true}};
  const uint64_t before = clock.now_ms();
  EXPECT_EQ(cam->readUSB2B(handle, frame.data(), 1024, 1, &index, 2000), -1);
  // The exposure of 2000 ms is added to a fixed 5000 ms for the packet. Without that addition a
  // long exposure would time out before the camera had data to send.
  EXPECT_EQ(clock.now_ms() - before, 7000u);
}

// Fills the register block with distinct values, sends it in both forms and compares all 64 bytes.
// Bytes that no member owns must be 0, since the expected packet starts zeroed.
TEST_F(Hvx_Transport, RegisterPacketsCountPacketsAndPatchesAndCarryEveryMember) {
  CcdRegisterBlock r;
  r.gain = 11;
  r.offset = 12;
  r.exposure = 0x0A0B0C;
  r.HBIN = 2;
  r.VBIN = 3;
  r.LineSize = 100;
  r.VericalSize = 10;
  r.SKIP_TOP = 0x0102;
  r.SKIP_BOTTOM = 0x0304;
  r.reg15 = 0x0506;
  r.reg19 = 0x0708;
  r.reg22 = 22;
  r.reg29 = 0x1D1E;
  r.reg32 = 32;
  r.speed = 1;
  r.reg35 = 35;
  r.reg36 = 36;
  r.reg37 = 37;
  r.reg38 = 38;
  r.reg42 = 42;
  r.reg46 = 46;
  r.reg47 = 0;
  r.shuttermode = 1;
  r.reg52 = 52;
  // The two low nibbles share byte 53, with reg53hi in the upper half: 0x25 gives 5 and 0x13 gives
  // 3, so the byte is 0x53.
  r.reg53lo = 0x13;  // only the low nibbles count
  r.reg53hi = 0x25;
  r.reg57 = 57;
  r.reg58 = 58;
  r.reg63 = 63;
  std::vector<uint8_t> expected(64, 0);
  const int bytes[][2] = {{0, 11},  {1, 12},  {2, 0x0A}, {3, 0x0B}, {4, 0x0C}, {5, 2},   {6, 3},
                          {7, 0},   {8, 100}, {9, 0},    {10, 10},  {11, 1},   {12, 2},  {13, 3},
                          {14, 4},  {15, 5},  {16, 6},   {19, 7},   {20, 8},   {22, 22}, {29, 0x1D},
                          {30, 0x1E}, {32, 32}, {33, 1},  {35, 35},  {36, 36},  {37, 37}, {38, 38},
                          {42, 42}, {46, 46}, {51, 1},   {52, 52},  {53, 0x53}, {57, 57}, {58, 58},
                          {63, 63}};
  for (const auto& b : bytes) expected[b[0]] = static_cast<uint8_t>(b[1]);

  uint32_t total = 0, patch = 0;
  // A packet size of 0 selects 1024. The frame has 100 x 10 pixels of two bytes, 2000 bytes, which
  // need 2 packets. The old form's patch is the unused rest: 2 x 1024 - 2000 = 48.
  EXPECT_EQ(cam->sendRegisterHVXCCDOld(handle, r, 0, &total, &patch), 0);
  EXPECT_EQ(total, 2u);
  EXPECT_EQ(patch, 48u);
  auto sent = camera.requests_of(0xB5);
  ASSERT_EQ(sent.size(), 3u) << "the old form goes three times";
  auto old_packet = expected;
  old_packet[18] = 48;
  for (const auto& s : sent) EXPECT_EQ(s.data, old_packet);

  camera.clear_log();
  EXPECT_EQ(cam->sendRegisterHVXCCDNew(handle, r, 0, &total, &patch), 0);
  EXPECT_EQ(total, 2u);
  // The new form counts the patch differently. Both tested values fit half the rest plus 16: 48 /
  // 2 + 16 = 40 here, and 0 / 2 + 16 = 16 for a frame that fills its packets exactly.
  EXPECT_EQ(patch, 40u);
  sent = camera.requests_of(0xB5);
  ASSERT_EQ(sent.size(), 2u) << "the new form goes twice";
  auto new_packet = expected;
  // The two forms of this packet differ in byte 18 alone, which holds the low byte of the patch
  // number.
  new_packet[18] = 40;
  for (const auto& s : sent) EXPECT_EQ(s.data, new_packet);
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|sendRegisterHVXCCDNew|START|P_SIZE=1024 Total_P=2 PatchNumber=40"));
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|sendRegisterHVXCCDNew|END"));
}

TEST_F(Hvx_Transport, ExactPacketsPatchesAboveSixteenBitsAndAZeroExposure) {
  CcdRegisterBlock r;
  r.LineSize = 512;
  r.VericalSize = 2;  // 2048 bytes: exactly 2 packets of 1024
  uint32_t total = 0, patch = 0;
  cam->sendRegisterHVXCCDOld(handle, r, 1024, &total, &patch);
  // A frame of exactly 2048 bytes must not be rounded up to a third packet, and its patch in the
  // old form is then 0.
  EXPECT_EQ(total, 2u);
  EXPECT_EQ(patch, 0u);
  EXPECT_EQ(camera.requests_of(0xB5).back().data[4], 1) << "the old form sends 0 ms as 1";
  cam->sendRegisterHVXCCDNew(handle, r, 1024, &total, &patch);
  EXPECT_EQ(total, 2u);
  EXPECT_EQ(patch, 16u);
  EXPECT_EQ(camera.requests_of(0xB5).back().data[4], 0);
  // The old form's change from 0 to 1 is made in the packet, not in the caller's block. The later
  // call with the new form could otherwise not send its 0.
  EXPECT_EQ(r.exposure, 0u) << "the block itself is left as it was";

  r.LineSize = 1;
  r.VericalSize = 1;
  r.reg47 = 0;
  camera.clear_log();
  cam->sendRegisterHVXCCDOld(handle, r, 0x20000, &total, &patch);
  // One pixel has 2 bytes, so a packet of 0x20000 leaves 0x20000 - 2 = 0x1FFFE unused.
  EXPECT_EQ(patch, 0x1FFFEu);
  const std::vector<uint8_t> p = camera.requests_of(0xB5).back().data;
  // The patch number 0x0001FFFE is spread over four bytes that do not lie together: the low half
  // goes to bytes 17 and 18, the high half to bytes 59 and 60, high byte first in both.
  EXPECT_EQ(v({p[17], p[18], p[59], p[60]}), v({0xFF, 0xFE, 0x00, 0x01}));
}

TEST_F(Hvx_Transport, TheBioCcdPacketGoesOnce) {
  BioCcdRegisterBlock r;
  r.reg7 = 0x0708;
  r.reg17 = 0x1112;
  r.reg32 = 32;
  r.reg36 = 36;
  r.reg58 = 58;
  r.reg33 = 33;
  r.reg42 = 42;
  r.reg60 = 60;
  r.reg61 = 61;
  r.reg59 = 59;
  EXPECT_EQ(cam->sendRegisterBioCCD(handle, r), 0);
  const auto sent = camera.requests_of(0xB5);
  ASSERT_EQ(sent.size(), 1u);
  std::vector<uint8_t> expected(64, 0);
  expected[7] = 7, expected[8] = 8, expected[17] = 0x11, expected[18] = 0x12;
  // The test gives these one-byte members the number of their byte as value, so the expected
  // packet can be filled from one list of positions.
  for (int b : {32, 36, 58, 33, 42, 60, 61, 59}) expected[b] = static_cast<uint8_t>(b);
  EXPECT_EQ(sent[0].data, expected);
}

TEST(Hvx_Exposure_Split, LongAndLineCountsAreWorkedOutFromTheModeConstants) {
  Log_Lines log;
  HVXCAM t;
  // With s = c d + a, a time below s needs no long lines, and the line count is c - (time - a) /
  // d, cut to at most c. From s on there is at least one long line, and the lines make up the
  // rest: 1000 gives 964 longs and (1000 - 964 - 36.398) / -0.066 = 6.03, so 6. Both counts drop
  // their fraction.
  const struct {
    double time, a, b, c, d;
    uint32_t longs, lines;
  } cases[] = {
      // s = c d + a = 11.908; frame = b + s - a = 14.863.
      {5, 0.845, 3.8, 299, 0.037, 0, 186},    // 299 - 4.155 / 0.037 = 186.7
      {0, 0.845, 3.8, 299, 0.037, 0, 299},    // 321.8 is cut to c
      {12, 0.845, 3.8, 299, 0.037, 1, 104},   // (12 - 1 - 14.863) / -0.037 = 104.4
      {100, 0.845, 3.8, 299, 0.037, 86, 23},  // u = 85.137; (100 - 86 - 14.863) / -0.037 = 23.3
      // s = 503 x 0.066 + 0.23 = 33.428; frame = 36.398.
      {1000, 0.23, 3.2, 503, 0.066, 964, 6},  // u = 963.602; 0.602 / 0.066 ... = 6.03
  };
  for (const auto& c : cases) {
    // The start value 7777 lies outside all expected results, so an output that the routine forgot
    // to write would be noticed.
    uint32_t longs = 7777, lines = 7777;
    EXPECT_EQ(t.getExpSetting(c.time, c.a, c.b, c.c, c.d, &longs, &lines), 0);
    EXPECT_EQ(longs, c.longs) << c.time;
    EXPECT_EQ(lines, c.lines) << c.time;
  }
}

// The thermistor curve written out once more, independently.
double celsius_of(double r) {
  // The resistance is held between 1 and 400 before the logarithm, which also rules out log(0).
  // For r = 10 the sum is about 0.0033543, its inverse 298.13 kelvin, and so 24.98 degrees
  // Celsius.
  const double l = std::log(std::clamp(r, 1.0, 400.0));
  return 1 / (0.002679 + 0.000291 * l + 4.28e-7 * l * l * l) - 273.15;
}

TEST(Hvx_Temperatures, TheThermistorCurveAndItsInverse) {
  EXPECT_NEAR(HVXCAM::thermistorToCelsius(10), 24.98, 0.01);
  EXPECT_NEAR(HVXCAM::thermistorToCelsius(0.5), 100.12, 0.01);
  // Values outside 1 to 400 give the result of the nearer limit. At 1 the logarithm is 0, which
  // leaves 1 / 0.002679 - 273.15 = 100.12.
  EXPECT_DOUBLE_EQ(HVXCAM::thermistorToCelsius(0.5), HVXCAM::thermistorToCelsius(1));
  EXPECT_NEAR(HVXCAM::thermistorToCelsius(1000), -51.65, 0.01);
  EXPECT_DOUBLE_EQ(HVXCAM::thermistorToCelsius(1000), HVXCAM::thermistorToCelsius(400));
  EXPECT_NEAR(HVXCAM::celsiusToThermistor(25), 9.99, 0.01);
  EXPECT_NEAR(HVXCAM::celsiusToThermistor(-50), 362.3, 0.1);
  // The inverse holds its input between -50 and 50 degrees, a narrower range than the curve itself
  // covers. A target of -80 is thus treated as -50 without an error.
  EXPECT_DOUBLE_EQ(HVXCAM::celsiusToThermistor(-80), HVXCAM::celsiusToThermistor(-50));
  EXPECT_DOUBLE_EQ(HVXCAM::celsiusToThermistor(70), HVXCAM::celsiusToThermistor(50));
  EXPECT_NEAR(HVXCAM::millivoltToCelsius(0), 24.18, 0.01);
  for (double r = 1; r <= 400; r += 13.7) EXPECT_NEAR(HVXCAM::thermistorToCelsius(r), celsius_of(r), 1e-9);
  // The inverse undoes the curve, and millivolts round-trip through it.
  for (double t = -50; t <= 50; t += 2.5) {
    // The loop stays within -50 to 50, because outside this range the inverse is held at its limit
    // and the round trip could not give t back.
    EXPECT_NEAR(HVXCAM::thermistorToCelsius(HVXCAM::celsiusToThermistor(t)), t, 1e-6) << t;
    EXPECT_NEAR(HVXCAM::millivoltToCelsius(HVXCAM::celsiusToMillivolt(t)), t, 1e-6) << t;
  }
  // millivolts -> thermistor: 33 / (mV / 1000 + 1.625) - 10.
  EXPECT_NEAR(HVXCAM::millivoltToCelsius(375), celsius_of(33 / 2.0 - 10), 1e-9);
}

TEST(Hvx_Pixels, ConversionsWorkInPlace) {
  // The shifts take the first byte as the high one and move the sample to the top of 16 bits,
  // stored low byte first. For 12 bits, 0xAB 0x3C loses the 3 and becomes 0xABC0. For 14 bits, the
  // low six bits 0x3C move up by two and give 0xABF0.
  const struct {
    const char* name;
    void (*convert)(uint8_t*, uint32_t, uint32_t);
    std::vector<uint8_t> in, out;
  } cases[] = {
      {"swapBytes16", HVXCAM::swapBytes16, v({1, 2, 3, 4}), v({2, 1, 4, 3})},
      {"swapPixelBytesA", HVXCAM::swapPixelBytesA, v({1, 2, 3, 4}), v({2, 1, 4, 3})},
      {"swapPixelBytesB", HVXCAM::swapPixelBytesB, v({1, 2, 3, 4}), v({2, 1, 4, 3})},
      {"swapShift12To16", HVXCAM::swapShift12To16, v({0xAB, 0x3C, 0x01, 0xFF}), v({0xC0, 0xAB, 0xF0, 0x01})},
      {"swapShift14To16", HVXCAM::swapShift14To16, v({0xAB, 0x3C, 0x01, 0xFF}), v({0xF0, 0xAB, 0xFC, 0x01})},
  };
  for (const auto& c : cases) {
    auto buffer = c.in;
    c.convert(buffer.data(), 2, 1);
    EXPECT_EQ(buffer, c.out) << c.name;
  }
  auto same = v({1, 2, 0, 0});
  // Source and target are the same buffer, so the conversion has to run from the last pixel back.
  // Going forward, pixel 0 would write bytes 0 and 1 and wipe out the 2 before it was read.
  HVXCAM::expand8To16(same.data(), same.data(), 2, 1);
  EXPECT_EQ(same, v({0, 1, 0, 2}));
  const auto source = v({7, 8, 9});
  std::vector<uint8_t> wide(6, 0xEE);
  HVXCAM::expand8To16(wide.data(), source.data(), 3, 1);
  // The sample becomes the high byte of a word stored low byte first: 7 turns into 0x0700, that is
  // 7 x 256.
  EXPECT_EQ(wide, v({0, 7, 0, 8, 0, 9}));

  EXPECT_EQ(HVXCAM::highByte16(0xA1B2), 0xA1);
  EXPECT_EQ(HVXCAM::lowByte16(0xA1B2), 0xB2);
  EXPECT_EQ(HVXCAM::byte3Of32(0x11223344), 0x11);
  EXPECT_EQ(HVXCAM::byte2Of32(0x11223344), 0x22);
  EXPECT_EQ(HVXCAM::byte1Of32(0x11223344), 0x33);
  EXPECT_EQ(HVXCAM::byte0Of32(0x11223344), 0x44);
}

// Each image pixel becomes pixel - row mean + 10, held at 0 from below. A result above the
// threshold is set to 255. The mean is taken per row, so row 1 must use 12 and not the 40 of row
// 0.
TEST(Hvx_Pixels, RowsOf1312LoseTheMeanOfTheirOverscan) {
  constexpr uint32_t W = 1312;
  std::vector<uint8_t> frame(W * 2, 0);
  // Row 0: overscan 40 everywhere (mean 40); row 1: overscan mean (23 x 10 + 46) / 23 = 12.
  for (uint32_t x = 0; x < W; ++x) frame[x] = 40;
  frame[100] = 40;    // equal to the mean: 10
  frame[101] = 250;   // 220, above the threshold 200 of a high gain: 255
  frame[102] = 20;    // -10: 0
  frame[103] = 200;   // 170: kept
  // The overscan is 15 columns on the left and the 8 from 1304 on the right, 23 in all. The image
  // pixels of this row stay 0 and do not enter the mean.
  for (uint32_t x = 0; x < 15; ++x) frame[W + x] = 10;
  for (uint32_t x = 1304; x < W; ++x) frame[W + x] = 10;
  frame[W + 0] = 56;  // sum 276, mean 12
  frame[W + 500] = 100;
  // The routine works in place, so the input for the second gain has to be copied before the first
  // call changes it.
  auto low_gain = frame;
  HVXCAM::subtractRowOverscan1312(frame.data(), W, 2, 81);  // 810 > 800: threshold 200
  EXPECT_EQ(frame[100], 10);
  EXPECT_EQ(frame[101], 255);
  EXPECT_EQ(frame[102], 0);
  EXPECT_EQ(frame[103], 170);
  EXPECT_EQ(frame[14], 40) << "the left overscan stays";
  // 100 - 12 + 10 = 98, which proves that this row's own mean was used.
  EXPECT_EQ(frame[W + 500], 98);
  HVXCAM::subtractRowOverscan1312(low_gain.data(), W, 2, 80);  // threshold 245
  EXPECT_EQ(low_gain[101], 220);

  std::vector<uint8_t> other(1280 * 2, 77);
  const auto copy = other;
  // The routine applies to rows of 1312 pixels. A width of 1280 must come back unchanged, since it
  // has no overscan at the places the routine reads.
  HVXCAM::subtractRowOverscan1312(other.data(), 1280, 2, 1);
  EXPECT_EQ(other, copy);
}

TEST(Hvx_Transport_Kind, WithoutALinkNothingIsSentAndTheFrameReadGivesZeros) {
  Log_Lines log;
  Sim::Sim_Usb_Bus bus;
  Orvix::Usb_Library_Override seam(bus);
  HVXCAM t;  // usbtype 1
  // The handle is just a pointer that is not null and belongs to no device. It must not reach the
  // USB library, and the bus checks this at the end through its misuse list.
  auto* handle = reinterpret_cast<hvxccd_handle*>(&t);
  uint8_t b[16] = {1, 2, 3};
  EXPECT_EQ(t.vendTXD(handle, 0xD0, b, 1), -1);
  EXPECT_EQ(t.vendRXD(handle, 0xC2, b, 10), -1);
  EXPECT_EQ(t.iTXD_Ex(handle, b, 1, 1), -1);
  EXPECT_EQ(t.iRXD_Ex(handle, b, 1, 0x81), -1);
  // Without a link even a null device opens with 0, whereas an object with usbtype 3 refuses it
  // with -1, as the next test shows.
  EXPECT_EQ(t.openCamera(nullptr, nullptr), 0);
  t.closeCamera(handle);
  std::vector<uint8_t> frame(64, 0xAA);
  std::atomic<uint32_t> index{0};
  // The frame read behaves as if the frame had arrived: it answers 0, runs the index up to the
  // packet count and fills the buffer with zeros. The earlier 0xAA makes the overwriting visible.
  EXPECT_EQ(t.readUSB2B(handle, frame.data(), 32, 2, &index, 0), 0);
  EXPECT_EQ(frame, std::vector<uint8_t>(64, 0));
  EXPECT_EQ(index.load(), 2u);
  uint8_t status[64] = {};
  EXPECT_EQ(t.readStatusD5(handle, 2, status), 0);
  EXPECT_EQ(status[0], 0) << "no answer leaves the first byte at 0";
  EXPECT_EQ(t.HVX5IIIreadUSB2B(handle, frame.data(), 512), 0);
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|HVX5IIIreadUSB2B|HVX5IIIreadUSB2B p_size=512 usbep=0x82"));
  EXPECT_EQ(t.ReadData_PCIE(handle, b, 1, 0), -1);
  EXPECT_EQ(t.WriteData_PCIE(handle, b, 1, 0), -1);
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|ReadData_PCIE|Begin"));
  EXPECT_TRUE(log.has("HVXCCD|HVXCAM|WriteData_PCIE|Begin"));
  EXPECT_TRUE(bus.misuse().empty());
}

// Walks through a refused null device, a failing open, a successful open and the close, and
// watches the kernel driver and the claimed interface of the simulated camera. It sets up the bus
// and library by hand instead of using the slot fixture.
TEST(Hvx_Transport_Open, OpeningDetachesAKernelDriverAndClosingGivesItBack) {
  Log_Lines log;
  hvxccd_internalReset();
  gl_msgEnable = 0;
  Sim::Sim_Usb_Bus bus;
  Orvix::Usb_Library_Override seam(bus);
  Sim::SimHvxCamera camera;
  camera.kernel_driver_attached = true;
  bus.plug(camera);
  Orvix::Usb_Library& usb = Orvix::usb_library();
  libusb_context* context = nullptr;
  ASSERT_EQ(usb.init(&context), 0);
  libusb_device** list = nullptr;
  ASSERT_EQ(usb.get_device_list(context, &list), 1);
  {
    HVXBASE cam;
    cam.usbtype = 3;
    hvxccd_handle* handle = nullptr;
    EXPECT_EQ(cam.openCamera(nullptr, &handle), -1);
    EXPECT_TRUE(log.has("HVXCCD|HVXCAM|openCamera|hvxccd_device is illegal"));
    camera.open_error = LIBUSB_ERROR_ACCESS;
    EXPECT_EQ(cam.openCamera(list[0], &handle), -1);
    EXPECT_TRUE(log.has("HVXCCD|HVXCAM|openCamera|libusb_open failed LIBUSB_ERROR_ACCESS"));
    camera.open_error = 0;
    ASSERT_EQ(cam.openCamera(list[0], &handle), 0);
    EXPECT_FALSE(camera.kernel_driver_attached);
    EXPECT_TRUE(camera.interface_claimed);
    {
      std::scoped_lock lock(cydevMutex);
      // closeCamera acts on a handle whose slot is marked as opened, so the test enters it in the
      // shared table, under the mutex that guards it. The inner block lets the lock go before the
      // close.
      cydev[0].handle = handle;
      cydev[0].openState = kSlotOpened;
    }
    cam.closeCamera(handle);
    EXPECT_TRUE(camera.kernel_driver_attached);
    EXPECT_FALSE(camera.interface_claimed);
    EXPECT_EQ(bus.handles_open(), 0);
    std::scoped_lock lock(cydevMutex);
    cydev[0].handle = nullptr;
  }
  // Passing 1 also drops the list's references to the devices. The order matters: the camera
  // handle is closed first, then the list freed, and the context goes last.
  usb.free_device_list(list, 1);
  usb.exit(context);
  hvxccd_internalReset();
  EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
}

TEST_F(Hvx_Transport, AHandleThatIsNotOpenedSinceItsResetIsLeftAlone) {
  {
    std::scoped_lock lock(cydevMutex);
    // This state means that the slot was reset after its handle was opened. closeCamera must then
    // leave the handle open, or it would be closed a second time by the code that took it over.
    cydev[0].openState = kSlotNotOpenedSinceReset;
  }
  cam->closeCamera(handle);
  EXPECT_EQ(bus.handles_open(), 1) << "the plug handling owns it now";
  std::scoped_lock lock(cydevMutex);
  // Puts the slot back to opened, so that the handle counts as the fixture's own again after the
  // test.
  cydev[0].openState = kSlotOpened;
}

TEST_F(Hvx_Transport, TestModeDumpsFlashAndDebugBlocks) {
  // A global switch that adds hex dumps to the log. It outlives this test, so it is set back to 0
  // at the end and does not change the logs of later ones.
  is_test_sdk = 1;
  camera.debug_block.fill(0);
  camera.debug_block[0] = 'H';
  camera.debug_block[1] = 'V';
  camera.debug_block[2] = 0x07;
  uint8_t b[64] = {};
  cam->readDebugBlockD3(handle, b);
  // The dump shows eight bytes per line, first in hex and then as characters. H and V are 0x48 and
  // 0x56, and values that cannot be printed, such as 0x07 and 0x00, appear as dots.
  EXPECT_TRUE(log.has("HVXCCD|DebugBufferInLine8| 48 56 07 00 00 00 00 00    HV...... "));
  cam->readFlashPage(handle, b, 1);
  EXPECT_TRUE(log.has("HVXCCD|read from <<"));
  EXPECT_TRUE(log.has("HVXCCD|read end"));
  cam->writeFlashPage(handle, b, 1);
  EXPECT_TRUE(log.has("HVXCCD|write to >>"));
  EXPECT_TRUE(log.has("HVXCCD|write end"));
  is_test_sdk = 0;
}

TEST_F(Hvx_Transport, TheFpgaStartSequenceWritesItsPairsInOrder) {
  cam->initTitanFPGARegisters(handle);
  std::vector<std::pair<int, int>> writes;
  // An FPGA write carries the register in the index field and its new value in the value field, so
  // the pairs read as register, value.
  for (const auto& r : camera.requests_of(0xB9)) writes.emplace_back(r.setup.index, r.setup.value);
  // The order is part of the check, because registers 119 and 116 are written twice: 119 goes to
  // 1, then 116 to 1 and back to 0, and 119 returns to 0 last. Comparing the final values alone
  // would miss these pulses.
  EXPECT_EQ(writes, (std::vector<std::pair<int, int>>{
                        {110, 255}, {105, 1}, {106, 255}, {107, 0}, {108, 0}, {119, 1}, {116, 1}, {116, 0}, {119, 0}}));
  EXPECT_EQ(clock.slept(), 500u);
}

}  // namespace
