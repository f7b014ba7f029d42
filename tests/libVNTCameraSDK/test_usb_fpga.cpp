// FPGA configuration of the USB boards and the sensor clock, over the simulated camera: when
// a design is kept and when it is loaded (and what is sent), the self-booting boards'
// identity check, board 7's configuration flash, the missing images of this build, and the
// PLL's counter words, register image, read-back and lock.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Vnt_Usb_Rig.h"
#include "libVNTCameraSDK/src/FpgaImages.h"

using namespace vnt;
using Sim::Vnt_Request_Fault;

namespace {

// A stand-in bitstream of the image's inflated size, and its zlib stream.
struct Synthetic_Image {
  // The uncompressed pattern. Tests compare it with what the simulated board received, while the
  // device is handed only the compressed stream below.
  std::vector<uint8_t> bits;
  std::vector<uint8_t> stream;
};

// The low byte of compressed_bytes varies the pattern between images. The shift by 9 varies it
// along the image: i * 131 repeats every 256 bytes, so without the shift the 1024-byte chunks
// would be alike and a swapped or repeated one would go unnoticed. With it, byte 0 of the first
// chunk is mixed with 0 and byte 0 of the second (i = 1024) with 2.
Synthetic_Image synthetic(const Fpga_Image& image) {
  Synthetic_Image s;
  s.bits.resize(image.inflated_bytes);
  for (size_t i = 0; i < s.bits.size(); ++i)
    s.bits[i] = static_cast<uint8_t>((i * 131) ^ (i >> 9) ^ image.compressed_bytes);
  // compressBound gives the largest size the stream can need. compress2 then overwrites length
  // with the size it used.
  uLongf length = compressBound(static_cast<uLong>(s.bits.size()));
  s.stream.resize(length);
  EXPECT_EQ(compress2(s.stream.data(), &length, s.bits.data(), static_cast<uLong>(s.bits.size()), 6),
            Z_OK);
  // Cuts the buffer to the real stream; otherwise unused zero bytes would follow the end of the
  // zlib data.
  s.stream.resize(length);
  return s;
}

// Installs synthetic images of every table entry on the device.
struct Installed_Images {
  // The callback captures this and returns views into the map, so the object must stay in place
  // and alive for as long as the device may ask for an image.
  explicit Installed_Images(CLibUsbCamera& device) {
    for (const Fpga_Image& image : FpgaImageTable()) images[image.name] = synthetic(image);
    // The stream is looked up at the time of the call, so a test can alter images after installing
    // them. A name outside the table makes at() throw.
    device.SetFpgaImages([this](const Fpga_Image& image) -> std::span<const uint8_t> {
      return images.at(image.name).stream;
    });
  }
  // Goes through the same selection table as a caller asking for this board and sensor. The image
  // pointer is used unchecked, so the pair must be one that has an image.
  const std::vector<uint8_t>& bits(int kind, SensorTypeE sensor) {
    return images.at(FpgaImageFor(kind, sensor).image->name).bits;
  }
  std::map<std::string, Synthetic_Image> images;
};

// A negative index matches requests with any index.
int count_of(const std::vector<Sim::Vnt_Usb_Request>& requests, uint8_t request, int index = -1) {
  int n = 0;
  for (const auto& r : requests)
    if (r.request == request && (index < 0 || r.index == index)) ++n;
  return n;
}

}  // namespace

// Each row pairs a board and sensor with an identity word that LoadFpga accepts as already right.
// Success must then come without a begin, data or end request and without a PROGRAM pulse, which
// would wipe the running design.
TEST(Vnt_Usb_Fpga, a_design_with_an_accepted_identity_is_kept) {
  struct Case {
    int kind;
    SensorTypeE sensor;
    uint16_t identity;
  };
  // The accepted word depends on the sensor as well as the board: board 107 takes 0x1202 for
  // sensor 38 but 0x1203 for sensor 39.
  const Case cases[] = {{104, 17, 0x1301}, {100, 22, 0x1301}, {100, 24, 0x1306}, {106, 19, 0x1300},
                        {107, 38, 0x1202}, {107, 39, 0x1203}, {4, 1, 0x1408},   {7, 1, 0x120A}};
  for (const Case& c : cases) {
    Usb_Rig rig;
    Sim::Vnt_Usb_Setup setup;
    setup.identity_word = c.identity;
    auto& camera = rig.plug(c.kind, setup);
    auto device = rig.open(camera);
    ASSERT_NE(device, nullptr);
    // Opening the camera sends requests of its own; they are dropped so that the counts cover
    // LoadFpga alone.
    camera.clear_requests();
    EXPECT_EQ(device->LoadFpga(c.sensor, true), 0) << c.kind << "/" << c.sensor;
    const auto requests = camera.requests();
    EXPECT_EQ(count_of(requests, 0xE3) + count_of(requests, 0xE4), 0) << c.kind;
    EXPECT_EQ(camera.program_pulses(), 0) << c.kind;
    device.reset();
  }
}

// The lookup has to fail before the board is touched. A PROGRAM pulse sent first would leave a
// camera that had a working design with none.
TEST(Vnt_Usb_Fpga, a_needed_design_that_this_build_lacks_gives_59_and_sends_nothing) {
  struct Case {
    int kind;
    SensorTypeE sensor;
    bool configured;
    uint16_t identity;
  };
  const Case cases[] = {{104, 17, true, 0x1302},  // another design
                        {104, 17, false, 0},      // none
                        {101, 1, true, 0x1207},   // always reloaded
                        {100, 40, true, 0x1305},  // kept only for sensors 24 to 35
                        {107, 38, true, 0x1203}};
  for (const Case& c : cases) {
    Usb_Rig rig;
    Sim::Vnt_Usb_Setup setup;
    setup.configured = c.configured;
    setup.identity_word = c.identity;
    auto& camera = rig.plug(c.kind, setup);
    auto device = rig.open(camera);
    ASSERT_NE(device, nullptr);
    camera.clear_requests();
    Vnt_Log_Capture log;
    EXPECT_EQ(device->LoadFpga(c.sensor, true), -59) << c.kind;
    // The log has to name the pair that lacks an image, for example "for kind 104, sensor 17".
    const std::string needed = "for kind " + std::to_string(c.kind) + ", sensor " +
                               std::to_string(c.sensor);
    EXPECT_EQ(log.count(needed), 1u) << c.kind;
    EXPECT_EQ(camera.program_pulses(), 0) << c.kind;
    EXPECT_EQ(count_of(camera.requests(), 0xE3) + count_of(camera.requests(), 0xE4), 0) << c.kind;
    // The board ends as it began: a design that was running still runs, and an empty board is
    // still empty.
    EXPECT_EQ(camera.configured(), c.configured) << c.kind;
    device.reset();
  }
  // Every stored image of this build is a placeholder.
  for (const Fpga_Image& image : FpgaImageTable()) {
    EXPECT_FALSE(image.shipped) << image.name;
    EXPECT_TRUE(image.stream.empty()) << image.name;
  }
  EXPECT_EQ(FpgaImageTable().size(), 20u);
}

// The installed synthetic images let the load run to its end, so the bytes received and the order
// of the requests can both be checked.
TEST(Vnt_Usb_Fpga, a_load_sends_the_inflated_image_in_chunks_between_begin_and_end) {
  struct Case {
    int kind;
    SensorTypeE sensor;
    uint8_t program, init;
  };
  const Case cases[] = {{104, 17, 64, 67}, {100, 30, 25, 23}, {106, 14, 64, 67}, {101, 5, 25, 23}};
  for (const Case& c : cases) {
    Usb_Rig rig;
    Sim::Vnt_Usb_Setup setup;
    setup.configured = false;
    auto& camera = rig.plug(c.kind, setup);
    // INIT comes up late, which forces the load to poll for it; the count of 0xE1 requests below
    // relies on this.
    camera.set_init_after(3);
    camera.set_loaded_identity(0x1301);
    auto device = rig.open(camera);
    ASSERT_NE(device, nullptr);
    Installed_Images images(*device);
    camera.clear_requests();
    ASSERT_EQ(device->LoadFpga(c.sensor, true), 0) << c.kind;

    const std::vector<uint8_t>& bits = images.bits(c.kind, c.sensor);
    // Equality of the whole buffer shows that no byte was lost, repeated or reordered between
    // inflating and sending.
    EXPECT_EQ(camera.configuration_bytes(), bits) << c.kind;
    EXPECT_EQ(camera.program_pulses(), 1);
    const auto requests = camera.requests();
    // PROGRAM pulsed low, INIT polled, begin, the data, end, the register bus.
    size_t begin = 0, end = 0, chunks = 0;
    // An index of 0 doubles as "not seen yet" for begin and end. That works because the PROGRAM
    // pulse comes before the begin request, so begin cannot be request 0.
    bool in_order = true;
    for (size_t i = 0; i < requests.size(); ++i) {
      const auto& r = requests[i];
      if (r.request == 0xE3 && r.index == 0xA0) begin = i;
      if (r.request == 0xE3 && r.index == 0xA1) end = i;
      if (r.request == 0xE4) {
        ++chunks;
        // A chunk counts as in order only after begin, before end and with at most 1024 bytes. One
        // misplaced chunk keeps the flag false for the rest of the loop.
        in_order = in_order && begin > 0 && end == 0 && r.data.size() <= 1024;
      }
    }
    EXPECT_TRUE(in_order) << c.kind;
    // Rounds up, so a partial last chunk counts as one: 2049 bytes would need (2049 + 1023) / 1024
    // = 3 chunks.
    EXPECT_EQ(chunks, (bits.size() + 1023) / 1024) << c.kind;
    EXPECT_GT(end, begin);
    EXPECT_EQ(requests.back().request, 0xD8);
    EXPECT_EQ(requests.back().value, 0x21D8);
    // PROGRAM went low then high before the INIT polls.
    bool low = false, high = false;
    for (const auto& r : requests) {
      // A 0xE0 value has the pin in its low byte and the level in its high byte: for pin 64,
      // 0x0040 drives it low and 0x0140 high.
      if (r.request != 0xE0 || (r.value & 0xFF) != c.program) continue;
      (r.value >> 8 ? high : low) = true;
    }
    EXPECT_TRUE(low && high) << c.kind;
    EXPECT_GE(count_of(requests, 0xE1), 4) << c.kind;
    // The images were declared after the device and would be destroyed before it. Releasing the
    // device here keeps its callback from outliving the map it points into.
    device.reset();
  }
}

TEST(Vnt_Usb_Fpga, configuration_failures_give_59) {
  struct Case {
    const char* name;
    std::function<void(Sim::Sim_Vnt_Usb_Camera&)> fault;
  };
  // The third argument of fault is how many matching requests succeed first. With 7, the eighth
  // data chunk fails; with 1 on 0xE3, the begin request passes and the end request fails.
  const std::vector<Case> cases = {
      {"INIT never rises", [](auto& c) { c.set_init_after(-1); }},
      {"INIT falls during the configuration", [](auto& c) { c.set_configuration_error(true); }},
      {"the begin request", [](auto& c) { c.fault(0xE3, Vnt_Request_Fault::bad_status); }},
      {"a data chunk", [](auto& c) { c.fault(0xE4, Vnt_Request_Fault::error, 7); }},
      {"the end request", [](auto& c) { c.fault(0xE3, Vnt_Request_Fault::error, 1); }},
      {"DONE unreadable", [](auto& c) { c.fault(0xE1, Vnt_Request_Fault::error); }},
  };
  for (const Case& c : cases) {
    Usb_Rig rig;
    Sim::Vnt_Usb_Setup setup;
    setup.configured = false;
    auto& camera = rig.plug(104, setup);
    auto device = rig.open(camera);
    ASSERT_NE(device, nullptr);
    Installed_Images images(*device);
    // The fault is set after the camera has been opened, so it can strike only the load. A new rig
    // for each case keeps faults from carrying over.
    c.fault(camera);
    EXPECT_EQ(device->LoadFpga(17, true), -59) << c.name;
    device.reset();
  }

  // A stream that does not inflate sends nothing.
  Usb_Rig rig;
  Sim::Vnt_Usb_Setup setup;
  setup.configured = false;
  auto& camera = rig.plug(104, setup);
  auto device = rig.open(camera);
  ASSERT_NE(device, nullptr);
  Installed_Images images(*device);
  // Half a zlib stream has no proper end, so inflating it fails. The device sees the shortened
  // data because the callback reads the map on each call.
  for (auto& [name, image] : images.images) image.stream.resize(image.stream.size() / 2);
  camera.clear_requests();
  Vnt_Log_Capture log;
  EXPECT_EQ(device->LoadFpga(17, true), -59);
  EXPECT_EQ(log.count("does not inflate"), 1u);
  // Inflating comes before the PROGRAM pulse, so a bad image does not cost the board the state it
  // had.
  EXPECT_EQ(camera.program_pulses(), 0);
  EXPECT_EQ(count_of(camera.requests(), 0xE4), 0);
  EXPECT_EQ(device->FpgaConfigWrite(nullptr, 0), -1);
  device.reset();
}

// Board 7 needs two images: one configures the FPGA as a loader, and the other goes through it
// into the configuration flash, from which the board then boots.
TEST(Vnt_Usb_Fpga, board_7_programs_its_configuration_flash_and_boots_from_it) {
  Usb_Rig rig;
  Sim::Vnt_Usb_Setup setup;
  setup.configured = false;
  auto& camera = rig.plug(7, setup);
  camera.set_loaded_identity(0x120A);
  auto device = rig.open(camera);
  ASSERT_NE(device, nullptr);
  Installed_Images images(*device);
  camera.clear_requests();
  // Drops the waits of the opening, so the pause looked for below must come from the load.
  rig.waits.clear();
  ASSERT_EQ(device->LoadFpga(1, true), 0);

  const Fpga_Load load = FpgaImageFor(7, 1);
  // The FPGA must have received the loader image and the flash the other one; comparing both
  // catches a swap.
  EXPECT_EQ(camera.configuration_bytes(), images.images.at(load.image->name).bits);
  EXPECT_EQ(camera.configuration_flash(), images.images.at(load.flash_image->name).bits);
  EXPECT_TRUE(camera.configured());
  EXPECT_EQ(camera.program_pulses(), 2);  // the loader design, then the boot from flash
  const auto requests = camera.requests();
  std::vector<uint16_t> flash_commands;
  for (const auto& r : requests)
    if (r.request == 0xBC) flash_commands.push_back(r.index);
  // The whole list is compared, so a missing, extra or reordered flash command fails the test.
  EXPECT_EQ(flash_commands, (std::vector<uint16_t>{4, 3, 5}));
  const auto& flash = images.images.at(load.flash_image->name).bits;
  EXPECT_EQ(count_of(requests, 0xBE), static_cast<int>((flash.size() + 1023) / 1024));
  const auto pauses = rig.waits.pauses();
  // Only the presence of a 1000 pause is required; its place and the other pauses are left open.
  EXPECT_NE(std::find(pauses.begin(), pauses.end(), 1000u), pauses.end());

  // A failed flash chunk gives -13; a board that does not come up from the flash, -59.
  camera.set_configured(false, 0);
  // Three flash chunks pass and the fourth fails. The board was first set unconfigured because the
  // load above leaves it with 0x120A, an identity LoadFpga keeps without sending anything, so the
  // fault would never be reached.
  camera.fault(0xBE, Vnt_Request_Fault::error, 3);
  EXPECT_EQ(device->LoadFpga(1, true), -13);
  camera.set_configured(false, 0);
  camera.set_flash_boot_fails(true);
  EXPECT_EQ(device->LoadFpga(1, true), -59);
  device.reset();
}

// These boards load their own design, so LoadFpga only resets them, sets the register bus address
// and compares the identity. An identity other than 0x2201 gives -59, even 0x1301, which other
// boards accept.
TEST(Vnt_Usb_Fpga, self_booting_boards_are_reset_and_must_report_identity_2201) {
  struct Case {
    int kind;
    uint16_t identity;
    int status;
    uint16_t bus_address;
  };
  const Case cases[] = {{300, 0x2201, 0, 0x2182}, {306, 0x2201, 0, 0x21D8},
                        {8, 0x2200, -59, 0x2182}, {303, 0x1301, -59, 0x2182}};
  for (const Case& c : cases) {
    Usb_Rig rig;
    Sim::Vnt_Usb_Setup setup;
    setup.identity_word = c.identity;
    auto& camera = rig.plug(c.kind, setup);
    auto device = rig.open(camera);
    ASSERT_NE(device, nullptr);
    camera.clear_requests();
    rig.waits.clear();
    EXPECT_EQ(device->LoadFpga(17, true), c.status) << c.kind;
    const auto requests = camera.requests();
    // Stops the test here if too few requests were sent, since the checks below index into the
    // list.
    ASSERT_GE(requests.size(), 5u);
    EXPECT_EQ(requests[0].request, 0xE2);
    // The low byte 0x17 is pin 23. The direction is set first, then the two level writes form the
    // reset pulse.
    EXPECT_EQ(requests[0].value, 0x0017);  // pin 23 an output
    EXPECT_EQ(requests[1].value, 0x0017);  // low
    EXPECT_EQ(requests[2].value, 0x0117);  // high
    EXPECT_EQ(requests[3].request, 0xD8);
    EXPECT_EQ(requests[3].value, c.bus_address);
    // The exact list allows two pauses of 10 and no other wait in the whole check.
    EXPECT_EQ(rig.waits.pauses(), (std::vector<uint32_t>{10, 10}));
    device.reset();
  }

  // The reset pulse's failure ends the check at once; the sensor then has no driver.
  Usb_Rig rig;
  Sim::Vnt_Usb_Setup setup;
  setup.identity_word = 0x2200;
  auto& camera = rig.plug(300, setup);
  auto device = rig.open(camera);
  ASSERT_NE(device, nullptr);
  CameraInitParam param{};
  Vnt_Log_Capture log;
  // The identity 0x2200 is refused here too, but InitSensor reports its own code, -57, instead of
  // the -59 that LoadFpga gives.
  EXPECT_EQ(device->InitSensor(&param), -57);
  EXPECT_EQ(log.count("sensor manual set failed"), 1u);
  camera.fault(0xE0, Vnt_Request_Fault::error);
  // The result is the failed request's -13, not -59, which tells a transport failure from a wrong
  // identity.
  EXPECT_EQ(device->LoadFpga(17, true), -13);
  device.reset();
}

// ---------------------------------------------------------------------------------------
// Clock

TEST(Vnt_Usb_Clock, pll_counter_words_and_lookup_tables) {
  // The expected words split n into two counts, in bits 0 to 5 and 6 to 11. For 13 they are 7 and
  // 6, giving 0x187, and bit 13 marks the uneven split: 0x2187. For 10 they are 5 and 5, giving
  // 0x0145. A divider of 1 cannot be split and sets bit 12 instead.
  struct Divider {
    uint32_t n, word;
  };
  for (const Divider d : {Divider{1, 0x1041}, Divider{2, 0x0041}, Divider{3, 0x2042},
                          Divider{4, 0x0082}, Divider{10, 0x0145}, Divider{13, 0x2187}})
    EXPECT_EQ(CUsbCamera::pll_divider_word(d.n), d.word) << d.n;
  // The phase is in thousandths of a degree and becomes a delay of n * mdeg / 360000 cycles, whole
  // cycles in the low bits and eighths from bit 6. For n = 2, 180 degrees is one cycle, 0x001; for
  // n = 1 it is half a cycle, four eighths, 4 << 6 = 0x100. Negative angles wrap, so -90 and 270
  // degrees give the same word.
  struct Phase {
    uint32_t n;
    int32_t mdeg;
    uint32_t word;
  };
  for (const Phase p : {Phase{2, 180000, 0x001}, Phase{1, 180000, 0x100}, Phase{7, 0, 0},
                        Phase{4, -90000, 0x003}, Phase{4, 270000, 0x003}})
    EXPECT_EQ(CUsbCamera::pll_phase_word(p.n, p.mdeg), p.word) << p.n << " " << p.mdeg;
  // A counter word carries the phase word above the 14 bits of the divider word.
  EXPECT_EQ(CUsbCamera::pll_counter_word(2, 180000), 0x001u << 14 | 0x0041);

  struct Lock {
    uint8_t m;
    uint16_t words[3];
  };
  // The rows include both ends of the multiplier range, 1 and 64. Neighbouring multipliers may
  // share an entry, as 1 and 2 do, and so do 37 and 64.
  for (const Lock l : {Lock{1, {0x0049, 0xFE8F, 0xA401}}, Lock{2, {0x0049, 0xFE8F, 0xA401}},
                       Lock{7, {0x00FF, 0x7E8F, 0xA401}}, Lock{11, {0x00FF, 0x784F, 0xA401}},
                       Lock{37, {0x00FF, 0x4FAF, 0xA401}}, Lock{64, {0x00FF, 0x4FAF, 0xA401}}}) {
    uint16_t out[3] = {};
    CUsbCamera::s6_pll_lock_lookup(l.m, out);
    EXPECT_EQ(out[0], l.words[0]) << int(l.m);
    EXPECT_EQ(out[1], l.words[1]) << int(l.m);
    EXPECT_EQ(out[2], l.words[2]) << int(l.m);
  }
  // A null output must be tolerated; the call has nothing to check but that it returns.
  CUsbCamera::s6_pll_lock_lookup(5, nullptr);
  // Each multiplier has one 20-bit filter entry, and the flag selects its upper or lower ten bits:
  // 0xBCB71 gives 0x2F2 with true and 0x371 with false.
  EXPECT_EQ(CUsbCamera::s6_pll_filter_lookup(1, true), 0xBCB71 >> 10);
  EXPECT_EQ(CUsbCamera::s6_pll_filter_lookup(1, false), 0xBCB71 & 0x3FF);
  EXPECT_EQ(CUsbCamera::s6_pll_filter_lookup(27, true), 0xCFE31 >> 10);
  EXPECT_EQ(CUsbCamera::s6_pll_filter_lookup(64, true), 0x4CE32 >> 10);
}

TEST(Vnt_Usb_Clock, the_pll_is_written_read_back_and_locked) {
  Usb_Rig rig;
  auto& camera = rig.plug(104);
  camera.set_pll_lock_after(3);
  auto device = rig.open(camera);
  ASSERT_NE(device, nullptr);
  // The values before the set-up are needed later, because the register image merges new bits into
  // what was read.
  const std::vector<uint16_t> before = camera.pll_registers();
  camera.clear_requests();
  rig.waits.clear();
  ASSERT_EQ(device->SetupClock(27, 1, 1, 1, 10, 13, 13, 6), 0);

  uint16_t read[CUsbCamera::kPllRegisters], image[CUsbCamera::kPllRegisters];
  // The camera's list is indexed by PLL address, while the image uses the order of kPllAddresses;
  // this loop converts from one to the other.
  for (int r = 0; r < CUsbCamera::kPllRegisters; ++r) read[r] = before[CUsbCamera::kPllAddresses[r]];
  const uint8_t outs[6] = {1, 1, 10, 13, 13, 6};
  // The expected image comes from the library's own function, so this comparison proves only that
  // it was written to the right places. The values worked by hand below check the image itself.
  CUsbCamera::PllRegisterImage(27, 1, outs, read, image);
  const std::vector<uint16_t> after = camera.pll_registers();
  for (int r = 0; r < CUsbCamera::kPllRegisters; ++r)
    EXPECT_EQ(after[CUsbCamera::kPllAddresses[r]], image[r]) << r;
  // By hand: the input divider 1 (word 0x1041) in 0x13 and 0x15, the lock entry of 27
  // (LockRefDly 31, LockFBDly 29, LockSatHigh 1001, LockCnt 350) and its filter 0x33F.
  EXPECT_EQ(after[0x13], (before[0x13] & 0x5120) | 0x0200);
  // The mask selects the bits that must survive from the value read. In 0x15 the bits outside
  // 0xBFF4 are exactly 0x400B, so all of those must be set.
  EXPECT_EQ(after[0x15], (before[0x15] & 0xBFF4) | 0x400B);
  EXPECT_EQ(after[0x18], (before[0x18] & 0x1039) | 0x2FC6);
  EXPECT_EQ(after[0x00], before[0x00]);  // not a reconfiguration register

  // Reset held, 23 reads, 23 writes, 23 reads back, reset released, the lock polled.
  int read_strobes = 0, write_strobes = 0;
  // Register 6 starts a PLL access: 1 reads and 2 writes. The 46 reads are 23 to fetch the old
  // values and 23 to verify the new ones.
  for (const auto& [reg, value] : camera.fpga_writes()) {
    if (reg == 6 && value == 1) ++read_strobes;
    if (reg == 6 && value == 2) ++write_strobes;
  }
  EXPECT_EQ(read_strobes, 46);
  EXPECT_EQ(write_strobes, 23);
  EXPECT_EQ(camera.fpga_writes().front(), (std::pair<uint16_t, uint16_t>{7, 1}));
  EXPECT_EQ(camera.pll_resets_released(), 1);
  // The lock was set to come after three polls, and each poll costs one pause of 2.
  EXPECT_EQ(rig.waits.pauses(), (std::vector<uint32_t>{2, 2, 2}));
  device.reset();
}

TEST(Vnt_Usb_Clock, a_read_back_that_differs_retries_and_a_pll_that_never_locks_gives_1) {
  Usb_Rig rig;
  auto& camera = rig.plug(104);
  auto device = rig.open(camera);
  ASSERT_NE(device, nullptr);
  // Makes the PLL drop one write to address 0x10, so the first read-back differs and the second
  // attempt succeeds.
  camera.ignore_pll_writes(0x10, 1);
  ASSERT_EQ(device->SetupClock(27, 1, 1, 1, 10, 13, 13, 6), 0);
  EXPECT_EQ(camera.pll_resets_released(), 1);  // the first attempt ended at the read-back

  camera.set_pll_lock_after(-1);
  rig.waits.clear();
  Vnt_Log_Capture log;
  EXPECT_EQ(device->SetupClock(27, 1, 1, 1, 10, 13, 13, 6), -1);
  EXPECT_EQ(log.count("not locked after 10 attempts"), 1u);
  // One release is left from the successful set-up above, and the ten failed attempts add one
  // each.
  EXPECT_EQ(camera.pll_resets_released(), 11);
  // Ten attempts with ten polls each make 100 pauses. The parentheses matter: braces would make a
  // list of the two numbers 100 and 2.
  EXPECT_EQ(rig.waits.pauses(), std::vector<uint32_t>(100, 2));

  // Multipliers outside 1 to 64 are refused before anything is written; a failed read of
  // the PLL ends the set-up.
  camera.clear_requests();
  EXPECT_EQ(device->SetupClock(0, 1, 1, 1, 1, 1, 1, 1), -6);
  EXPECT_EQ(device->SetupClock(65, 1, 1, 1, 1, 1, 1, 1), -6);
  EXPECT_TRUE(camera.fpga_writes().empty());
  camera.fault(0xD7, Vnt_Request_Fault::error);
  EXPECT_EQ(device->SetupClock(27, 1, 1, 1, 10, 13, 13, 6), -1);
  device.reset();
}

TEST(Vnt_Usb_Clock, other_boards_set_their_clock_by_i2c_or_registers) {
  using Sent = std::vector<std::vector<uint8_t>>;
  struct Case {
    int kind;
    Sent i2c;
    std::vector<std::pair<uint16_t, uint16_t>> writes;
  };
  // The values 10, 20 and 30 passed below differ, so the bytes show which output went to which
  // chip register. Boards 300 and 305 send only the third, while 304 sends all three. Board 9
  // writes registers instead, the last write repeating 59 (0x3B) with bit 15 set. Boards 8 and 306
  // send nothing and still succeed.
  const Case cases[] = {
      {300, {{200, 30}}, {}},
      {305, {{200, 30}}, {}},
      {304, {{198, 10}, {199, 20}, {200, 30}}, {}},
      {9, {}, {{17, 59}, {16, 0x3E25}, {17, 0x803B}}},
      {8, {}, {}},
      {306, {}, {}},
  };
  for (const Case& c : cases) {
    Usb_Rig rig;
    auto& camera = rig.plug(c.kind);
    auto device = rig.open(camera);
    ASSERT_NE(device, nullptr);
    camera.clear_requests();
    EXPECT_EQ(device->SetupClock(27, 2, 10, 20, 30, 4, 5, 6), 0) << c.kind;
    Sent i2c;
    for (const auto& r : camera.requests()) {
      if (r.request != 0xD4) continue;
      EXPECT_EQ(r.value, 0x41);
      EXPECT_EQ(r.index, 1);
      i2c.push_back(r.data);
    }
    EXPECT_EQ(i2c, c.i2c) << c.kind;
    EXPECT_EQ(camera.fpga_writes(), c.writes) << c.kind;
    device.reset();
  }

  // The first failed write is the result: of the clock chip, or of board 9's registers.
  Usb_Rig rig;
  auto& chip = rig.plug(304);
  auto& nine = rig.plug(9);
  auto with_chip = rig.open(chip);
  auto board9 = rig.open(nine);
  ASSERT_NE(with_chip, nullptr);
  ASSERT_NE(board9, nullptr);
  // The first write to the clock chip passes and the second fails. The count of two below shows
  // that the third was not attempted.
  chip.fault(0xD4, Vnt_Request_Fault::error, 1);
  chip.clear_requests();
  EXPECT_EQ(with_chip->SetupClock(27, 2, 10, 20, 30, 4, 5, 6), -13);
  EXPECT_EQ(count_of(chip.requests(), 0xD4), 2);
  nine.fault(0xD6, Vnt_Request_Fault::bad_status, 1);
  nine.clear_requests();
  EXPECT_EQ(board9->SetupClock(27, 2, 10, 20, 30, 4, 5, 6), -13);
  // The refused second write is in the camera's record as well, so two entries mean that board 9's
  // third write was never sent.
  EXPECT_EQ(nine.fpga_writes().size(), 2u);
  with_chip.reset();
  board9.reset();
}
