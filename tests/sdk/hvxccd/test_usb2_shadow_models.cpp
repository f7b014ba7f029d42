// The models on the register-shadow base over a simulated camera: the DAD5OZE-C's colour
// gain staged until the upload, the DEDAVUZ5S-C's start sequence and fitted gain, the
// VUVUVOZURO's identity check, fixed traffic and clock, and the start values and lists of the
// DEDAVUZ5 base.

#include <string>
#include <vector>

#include "Hvx_Family_Test.h"
#include "sdk/hvxccd/src/DAD5OZEBASE.h"
#include "sdk/hvxccd/src/DAD5OZE_Models.h"
#include "sdk/hvxccd/src/DEDAVUZ5_Models.h"

namespace {

using Sim::SimHvxCamera;

template <typename T>
class Shadow_Model : public Hvx_Family_Test<T> {
 protected:
  explicit Shadow_Model(uint32_t type) : Hvx_Family_Test<T>(0x0921), type_(type) {}
  // The construction values are loaded here, after camtype is set. They fill the register shadow
  // that the setters change and the tests read, so each test starts from the full table and not
  // from a bare object.
  void SetUp() override {
    Hvx_Family_Test<T>::SetUp();
    this->cam->camtype = type_;
    this->cam->InitCameraConstructParam();
    ASSERT_EQ(this->cam->InitImageBuffers(0), 0u);
    // The stream answers the engine's reads from the start, so that they are not logged while
    // the test reads the request log.
    this->stream(64, kUsb2Ending);
  }
  uint32_t type_;
};

class Dad5oze_C_Model : public Shadow_Model<DAD5OZE_C> {
 protected:
  Dad5oze_C_Model() : Shadow_Model(3003) {}
};

TEST_F(Dad5oze_C_Model, GainsStageTheColourGainsUntilTheUpload) {
  struct Case {
    double gain;
    int32_t bits, ee4, w;
  };
  // Three different values make a mix-up of channels visible. Each is added to the common word w:
  // 7 into reg3058, 5 into reg305a, 3 into reg305c and reg3056. Gain 8 thus gives 35 + 7 = 42 in
  // reg3058.
  cam->camred2green = 5;
  cam->camblue2green = 7;
  cam->camgreen = 3;
  // Above 7 the digital gain grows a tenth a unit (gain 8: 35.2) up to 128; below, whole
  // analog steps, a fraction counting as its whole part and anything below 1 as 1.
  for (const Case c : {Case{8, 3, 0xD308, 35}, Case{22, 3, 0xD308, 128}, Case{1, 0, 0xD208, 32},
                       Case{0.5, 0, 0xD208, 32}, Case{-3, 0, 0xD208, 32}, Case{3.7, 1, 0xD208, 32},
                       Case{6, 2, 0xD308, 32}, Case{7, 3, 0xD208, 32}}) {
    cam->camgain = 17;  // never the working value
    EXPECT_EQ(cam->SetChipGain(handle, c.gain), 0u);
    // Bits 4 and 5 of reg30b0 hold the analog step. The remaining bits must survive each gain
    // change, which the mask after the loop checks.
    EXPECT_EQ((cam->reg30b0.value >> 4) & 3, c.bits) << c.gain;
    EXPECT_EQ(cam->reg3ee4.value, c.ee4) << c.gain;
    EXPECT_EQ(cam->reg3058.value, c.w + 7) << c.gain;
    EXPECT_EQ(cam->reg305a.value, c.w + 5) << c.gain;
    EXPECT_EQ(cam->reg305c.value, c.w + 3) << c.gain;
    EXPECT_EQ(cam->reg3056.value, c.w + 3) << c.gain;
  }
  // The last case was gain 7 with w = 32, and the log line below shows the same sums: 32 + 3 = 35,
  // 32 + 7 = 39 and 32 + 5 = 37.
  EXPECT_EQ(cam->camgain, 7);
  EXPECT_EQ(cam->reg30b0.value & ~0x30, 0x5300) << "the other bits kept";
  EXPECT_TRUE(camera.requests_of(0xBB).empty()) << "nothing written before the upload";
  EXPECT_TRUE(log.has("HVXCCD|DAD5OZEC|SetChipGain|reg3056 = 35 reg3058 = 39 reg305a = 37 reg305c = 35"));

  cam->SetChipGain(handle, 8);
  // The upload is the step that carries the staged words to the camera. The four values are
  // searched for among its writes, so their position is left open.
  cam->UpdateParameters(handle);
  const auto writes = register_writes();
  for (const auto& [reg, value] : {std::pair<uint16_t, uint16_t>{0x3058, 42}, {0x305A, 40}, {0x305C, 38}, {0x3056, 38}})
    EXPECT_NE(std::find(writes.begin(), writes.end(), std::pair<uint16_t, uint16_t>{reg, value}), writes.end()) << reg;
  EXPECT_EQ(std::count_if(writes.begin(), writes.end(), [](const auto& w) { return w.first == 0x305E; }), 0)
      << "colour models write the colour gains instead of the global gain";
}

// A DEDAVUZ5S-C whose setters record their order.
class Recording_5S_C : public Recording_Setters<DEDAVUZ5S_C> {
 public:
  // -1 is not a gain that the start sets, so a start that skips the gain cannot pass for one that
  // set it.
  double gain_set = -1;
  // Notes the argument and passes the call on, so the base still records the name and can still
  // make the setter fail.
  uint32_t SetChipGain(hvxccd_handle* handle, double g) override {
    gain_set = g;
    return Recording_Setters::SetChipGain(handle, g);
  }
};

class Dedavuz5S_C_Start : public Shadow_Model<Recording_5S_C> {
 protected:
  Dedavuz5S_C_Start() : Shadow_Model(3010) {}
};

TEST_F(Dedavuz5S_C_Start, InitChipRegsRunsItsStepsInOrderAndStopsAtAFailure) {
  // Bytes 1 and 2 of the reply form a number, high byte first: 0x0200 = 512, and 512 x 1.024 =
  // 524.288 is the voltage expected after each start.
  camera.interrupt_reply = {0, 0x02, 0x00, 0};
  // Live mode starts at gain 30 and single-frame mode at gain 1; the order of the steps is the
  // same.
  for (const auto& [mode, gain] : {std::pair<uint8_t, double>{1, 30}, {0, 1}}) {
    cam->calls.clear();
    cam->streammode = mode;
    ASSERT_EQ(cam->InitChipRegs(handle), 0u);
    EXPECT_EQ(cam->calls, (std::vector<std::string>{"Speed", "InitCmos", "Resolution", "Traffic", "Exposure", "Bits",
                                                    "Red", "Green", "Blue", "Gain"}));
    EXPECT_EQ(cam->gain_set, gain);
    EXPECT_EQ(cam->initdone, 1u);
    EXPECT_DOUBLE_EQ(cam->nowVoltage, 0x0200 * 1.024);
  }
  // The runs above left initdone at 1. It is cleared by hand, so that the 0 checked below shows
  // that a failed start does not mark itself done.
  cam->initdone = 0;
  cam->calls.clear();
  // `failing` names the setter that reports an error. A step run after it would stand behind it in
  // calls, so back() shows that the start broke off there.
  cam->failing = "Exposure";
  EXPECT_EQ(cam->InitChipRegs(handle), 0xFFFFFFFFu);
  EXPECT_EQ(cam->calls.back(), "Exposure");
  EXPECT_EQ(cam->initdone, 0u);
  EXPECT_TRUE(log.has("HVXCCD|DEDAVUZ5S_C|InitChipRegs|InitChipRegs SetChipExposeTime error"));
  cam->calls.clear();
  cam->failing = "Speed";
  EXPECT_EQ(cam->InitChipRegs(handle), 0xFFFFFFFFu);
  EXPECT_EQ(cam->calls, std::vector<std::string>{"Speed"});
}

class Dedavuz5S_C_Model : public Shadow_Model<DEDAVUZ5S_C> {
 protected:
  Dedavuz5S_C_Model() : Shadow_Model(3010) {}
};

TEST_F(Dedavuz5S_C_Model, TheGainIsTheBestFitStageIntoTheShadow) {
  cam->camred2green = cam->camblue2green = 50;
  // The table starts with 0x5330, both analog bits set; gain 1 clears the two and touches nothing
  // else in the word.
  EXPECT_EQ(cam->SetChipGain(handle, 1), 0u);
  EXPECT_EQ(cam->reg30b0.value, 0x5300) << "analog 1x, the other bits kept";
  EXPECT_EQ(cam->reg3ee4.value, 0xD308);
  for (const HVXRegisterShadow* r : {&cam->reg3058, &cam->reg305a, &cam->reg305c, &cam->reg3056, &cam->reg305e})
    EXPECT_EQ(r->value, 36);
  // The white balance scales the colour words: blue at 150 gets 162, twice the 81 of red at 50.
  // 0x5320 is analog step 2 in bits 4 and 5.
  cam->camblue2green = 150;
  EXPECT_EQ(cam->SetChipGain(handle, 30), 0u);
  EXPECT_EQ(cam->reg30b0.value, 0x5320);
  EXPECT_EQ(cam->reg3058.value, 162);
  EXPECT_EQ(cam->reg305a.value, 81);
  EXPECT_EQ(cam->camtime, 20000);
  EXPECT_TRUE(camera.requests_of(0xBB).empty());
}

TEST_F(Dedavuz5S_C_Model, BaseListsRangesAndStartValues) {
  double lo = -7, hi = -7, st = -7;
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CONTROL_BITSMODE, &lo, &hi, &st), 0u);
  EXPECT_EQ(lo, 8);
  EXPECT_EQ(hi, 16);
  EXPECT_EQ(st, 8);
  // The range depends on camtype at the time of the call, so changing the type on the finished
  // object is enough to get the limit of 29.
  cam->camtype = 3013;
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CONTROL_GAIN, &lo, &hi, &st), 0u);
  EXPECT_EQ(hi, 29);
  // The register table the first upload starts from.
  EXPECT_EQ(cam->reg300c.value, 3150);
  EXPECT_EQ(cam->reg30b0.value, 0x5330);
  EXPECT_EQ(cam->reg305e.value, 32);
  EXPECT_EQ(cam->reg301a.value, 0x10DC);
  // No 16-bit register value equals -1, so at the first upload no register can pass for one that
  // was already sent.
  for (const HVXRegisterShadow* r : {&cam->reg3002, &cam->reg3004, &cam->reg3006, &cam->reg3008, &cam->reg300a,
                                     &cam->reg300c, &cam->reg3012, &cam->reg301a, &cam->reg301e, &cam->reg302a,
                                     &cam->reg302c, &cam->reg302e, &cam->reg3030, &cam->reg3056, &cam->reg3058,
                                     &cam->reg305a, &cam->reg305c, &cam->reg305e, &cam->reg3064, &cam->reg3082,
                                     &cam->reg30b0, &cam->reg3ee4})
    EXPECT_EQ(r->last, -1);
  EXPECT_EQ(cam->longexposure, 1u);
  EXPECT_EQ(cam->lastusbspeed, -1);
}

class Vuvuvozuro_Model : public Shadow_Model<VUVUVOZURO> {
 protected:
  Vuvuvozuro_Model() : Shadow_Model(3016) {}
  // ConnectCamera of a new object on the simulated device: its answer (the handle it opened
  // is closed again).
  uint32_t connect_new(const std::array<Maker_Row<uint8_t>, 16>& identity) {
    // The identity is put in before ConnectCamera, which is where it is compared. A handle that
    // was opened is closed before the device list and the context are released, as libusb
    // requires, and the count of open handles must return to 1, so neither a connect nor a refusal
    // may leak one.
    Orvix::Usb_Library& usb = Orvix::usb_library();
    libusb_context* context = nullptr;
    EXPECT_EQ(usb.init(&context), 0);
    libusb_device** list = nullptr;
    EXPECT_EQ(usb.get_device_list(context, &list), 1);
    VUVUVOZURO other;
    other.usbtype = 3;
    other.identity = identity;
    hvxccd_handle* h = nullptr;
    const uint32_t r = other.ConnectCamera(list[0], &h);
    if (r == 0) {
      EXPECT_EQ(other.connected, 1u);
      other.closeOpenedHandle(h);
    } else {
      EXPECT_EQ(h, nullptr);
    }
    usb.free_device_list(list, 1);
    usb.exit(context);
    EXPECT_EQ(bus.handles_open(), 1) << "only the fixture's own";
    return r;
  }
};

TEST_F(Vuvuvozuro_Model, TrafficFollowsTheStreamModeAndTheClockIsFixed) {
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1280, 960), 0u);
  const int32_t pending = cam->reg300c.value;
  // The traffic asked for has no effect: 0 and 255 both end as 100 in live mode and as 0 in
  // single-frame mode. The line length goes straight to the camera as 100 x 50 + 1650 = 6650, or
  // 1650.
  for (const auto& [mode, traffic] : {std::pair<uint8_t, uint32_t>{1, 0}, {1, 255}, {0, 0}, {0, 255}}) {
    camera.clear_log();
    cam->streammode = mode;
    EXPECT_EQ(cam->SetChipUSBTraffic(handle, traffic), 0u);
    const uint32_t expected = mode == 1 ? 100 : 0;
    EXPECT_EQ(cam->usbtraffic, expected);
    EXPECT_EQ(register_writes(), (std::vector<std::pair<uint16_t, uint16_t>>{
                                     {0x300C, static_cast<uint16_t>(expected * 50 + 1650)}}));
    EXPECT_EQ(cam->reg300c.value, pending) << "the shadow's line length stays";
  }
  camera.clear_log();
  // Speed 2 is accepted without an error, but the camera is still told 0.
  EXPECT_EQ(cam->SetChipSpeed(handle, 2), 0u);
  EXPECT_EQ(cam->usbspeed, 0u);
  ASSERT_EQ(camera.requests_of(0xC8).size(), 1u);
  EXPECT_EQ(camera.requests_of(0xC8)[0].data, std::vector<uint8_t>{0});
}

TEST_F(Vuvuvozuro_Model, TheIdentityBlockDecidesTheConnection) {
  camera.id_block = {0x50, 0x11, 0x22, 0x33, 0x44};
  // The device's own bytes are not known: none is compared, so a real camera is not refused.
  EXPECT_EQ(connect_new(kVuvuvozuroIdentity), 0u);
  // The fault is spent on this connect; the one after it succeeds without the list being cleared.
  camera.faults.push_back(SimHvxCamera::Fault{.request = 0xCA, .error = LIBUSB_ERROR_PIPE});
  EXPECT_EQ(connect_new(kVuvuvozuroIdentity), 0xFFFFFFFFu) << "no identity block";
  // With the bytes known, only the device that shows them connects.
  auto known = kVuvuvozuroIdentity;
  // Entries 1 to 4 are filled to match the simulated block, 0x11 x i giving 0x11 to 0x44. Entry 0
  // is left as it was.
  for (size_t i = 1; i <= 4; ++i) known[i] = given<uint8_t>(static_cast<uint8_t>(0x11 * i));
  EXPECT_EQ(connect_new(known), 0u);
  // One differing byte, 0x34 against the camera's 0x33, is enough for a refusal.
  known[3] = given<uint8_t>(0x34);
  EXPECT_EQ(connect_new(known), 0xFFFFFFFFu);
  EXPECT_TRUE(log.has("HVXCCD|VUVUVOZURO|ConnectCamera|not a VUVUVOZURO device"));
  const auto reads = camera.requests_of(0xCA);
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.back().setup.value, 0x10);
  EXPECT_EQ(reads.back().setup.index, 0);
}

}  // namespace
