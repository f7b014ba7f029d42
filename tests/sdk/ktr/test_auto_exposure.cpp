// Automatic exposure, gain and white balance over the tests' model on the simulated camera:
// the steps each measured frame makes through the model's SetExp, SetGain and SetWB, the
// frame size and sample bytes the measurement uses, the white-balance levels and stop rules,
// and the thread that makes the steps while frames are fast.

#include <algorithm>
#include <cstring>
#include <ostream>
#include <vector>

#include "Ktr_Model_Test.h"

namespace Sim {
void PrintTo(const CCameraSimModel::Call& call, std::ostream* os) {
  *os << "{" << call.value << ", " << (call.automatic ? "auto" : "manual") << ", " << call.blue << "}";
}
}  // namespace Sim

namespace {

using Call = Sim::CCameraSimModel::Call;

class Ktr_Auto_Test : public Ktr_Model_Test {
 protected:
  // A 64 x 48 mono camera: gain 0-600, so the span S is 600; target 100.
  void open_auto_model(const Sim::Sim_Ktr_Model_Setup& setup = {}) {
    open_model(setup);
    model->iAutoTargetBrightness = 100;
    model->iAutoMaxGain = 50;
    model->iAutoMaxExpMs = 30000;
    model->iGain = 20;
    model->lExpTimeUs = 10000;
    model->iExpReg = 10;  // far from filling the frame period: no hold
    model->clear_calls();
  }

  // A frame of `w` x `h` 8-bit pixels of `value`; the rest of the buffer is white, so a
  // measurement over the wrong size shows.
  std::vector<uint8_t> frame8(int w, int h, uint8_t value) {
    std::vector<uint8_t> f(static_cast<size_t>(model->iMaxWidth) * model->iMaxHeight * 2, 255);
    std::fill_n(f.begin(), static_cast<size_t>(w) * h, value);
    return f;
  }
  // The mean a uniform 8-bit frame measures is its value + 1.
  std::vector<uint8_t> frame_measuring(int mean) {
    return frame8(model->iRoiWidth * model->iBin, model->iRoiHeight * model->iBin,
                  static_cast<uint8_t>(mean - 1));
  }
};

TEST_F(Ktr_Auto_Test, AutomaticExposureStepsOutsideTheFifteenPercentBand) {
  open_auto_model();
  model->bAutoExp = true;
  struct Case {
    int mean;
    int exp_reg;
    std::vector<Call> exposures;
  };
  const Case cases[] = {
      {84, 10, {{10000 + 16 * 10000 / 200, true}}},  // lo(15) = 85: a raising step
      {85, 10, {}},
      {100, 10, {}},
      {115, 10, {}},
      {116, 10, {{10000 - 16 * 10000 / 400, true}}},  // hi(15) = 115: a lowering step
      // Register 2: dark frames above lo(30) = 70 and bright ones below hi(30) = 130 hold.
      {75, 2, {}},
      {70, 2, {{10000 + 30 * 10000 / 200, true}}},  // the hold is strictly above lo(30)
      {69, 2, {{10000 + 31 * 10000 / 200, true}}},
      {125, 2, {}},
      {131, 2, {{10000 - 31 * 10000 / 400, true}}},
      // Register 1 holds down to lo(45) = 55 and up to hi(45) = 145.
      {56, 1, {}},
      {55, 1, {{10000 + 45 * 10000 / 200, true}}},
      {144, 1, {}},
      {146, 1, {{10000 - 46 * 10000 / 400, true}}},
  };
  for (const Case& c : cases) {
    model->lExpTimeUs = 10000;
    model->iExpReg = c.exp_reg;
    model->clear_calls();
    model->AutoExpGain(frame_measuring(c.mean).data());
    EXPECT_EQ(model->exposures(), c.exposures) << "mean " << c.mean << " reg " << c.exp_reg;
    EXPECT_TRUE(model->gains().empty());
  }
}

TEST_F(Ktr_Auto_Test, GainAndExposureTogether) {
  open_auto_model();
  struct Case {
    const char* what;
    bool exp, gain;
    int64_t exposure_us;
    int exp_reg;
    int start_gain;
    int mean;
    std::vector<Call> exposures;
    std::vector<int> gains;
  };
  const Case cases[] = {
      // Gain alone: S/50 up, S/100 down (no floor here; the model clamps).
      {"gain dark", false, true, 10000, 10, 20, 50, {}, {32}},
      {"gain dark at the ceiling", false, true, 10000, 10, 45, 50, {}, {50}},
      {"gain bright", false, true, 10000, 10, 3, 150, {}, {-3}},
      // Both, short exposure: gain, exposure, gain again.
      {"both dark short", true, true, 10000, 10, 20, 50, {{10000 + 50 * 10000 / 200, true}}, {26, 32}},
      {"both dark short, held", true, true, 10000, 2, 20, 75, {}, {26, 32}},
      // Both, long exposure: gain first; the exposure only once the gain is at its ceiling.
      {"both dark long", true, true, 200000, 10, 20, 50, {}, {26, 38}},
      {"both dark long at the ceiling", true, true, 200000, 10, 50, 50,
       {{200000 + 50 * 200000 / 200, true}}, {50}},
      // Bright: a long exposure only shortens; a short one shortens and lowers the gain, twice
      // when the register is small.
      {"both bright long", true, true, 200000, 10, 20, 150, {{200000 - 50 * 200000 / 400, true}}, {}},
      {"both bright short", true, true, 10000, 10, 20, 150, {{10000 - 50 * 10000 / 400, true}}, {14}},
      {"both bright short, small register", true, true, 10000, 2, 20, 150,
       {{10000 - 50 * 10000 / 400, true}}, {14, 8}},
      {"both bright, gain floor", true, true, 10000, 2, 4, 150, {{10000 - 50 * 10000 / 400, true}}, {1, 1}},
  };
  for (const Case& c : cases) {
    model->bAutoExp = c.exp;
    model->bAutoGain = c.gain;
    model->lExpTimeUs = c.exposure_us;
    model->iExpReg = c.exp_reg;
    model->iGain = c.start_gain;
    model->clear_calls();
    model->AutoExpGain(frame_measuring(c.mean).data());
    EXPECT_EQ(model->exposures(), c.exposures) << c.what;
    std::vector<int> gains;
    for (const Call& call : model->gains()) {
      gains.push_back(static_cast<int>(call.value));
      EXPECT_TRUE(call.automatic) << c.what;
    }
    EXPECT_EQ(gains, c.gains) << c.what;
  }
}

TEST_F(Ktr_Auto_Test, TheExposureCeilingIsTheMaximumInMilliseconds) {
  open_auto_model();
  model->bAutoExp = model->bAutoGain = true;
  model->iGain = model->iAutoMaxGain;
  model->lExpTimeUs = 200000;
  model->iAutoMaxExpMs = 250;
  model->AutoExpGain(frame_measuring(20).data());
  // 200 ms + 80 x 200 ms / 200 would be 280 ms.
  EXPECT_EQ(model->exposures(), (std::vector<Call>{{250000, true}}));
  model->clear_calls();
  model->lExpTimeUs = 200000;
  model->iAutoMaxExpMs = 300;
  model->AutoExpGain(frame_measuring(20).data());
  EXPECT_EQ(model->exposures(), (std::vector<Call>{{280000, true}}));
}

TEST_F(Ktr_Auto_Test, TheMeasuredFrameAndItsBinMultipliers) {
  open_auto_model();
  model->bAutoExp = true;
  ASSERT_TRUE(model->SetResolution(16, 12, 2, 0));
  struct Case {
    const char* what;
    bool hardware_bin;
    int bin;
    int frame_w, frame_h;  // the frame the camera delivers before software binning
    int value;
    bool steps;
  };
  const Case cases[] = {
      // Software bin 2: the 32 x 24 frame, its mean x 4 (25 x 4 = 100: in range).
      {"software bin 2", false, 2, 32, 24, 24, false},
      {"software bin 2, darker", false, 2, 32, 24, 19, true},
      // Hardware bin 2: the 16 x 12 binned frame as it is (25: dark).
      {"hardware bin 2", true, 2, 16, 12, 24, true},
      {"hardware bin 2, bright enough", true, 2, 16, 12, 99, false},
      // Hardware bin 4: twice the ROI each way, its mean x 4.
      {"hardware bin 4", true, 4, 32, 24, 24, false},
  };
  for (const Case& c : cases) {
    model->bHardwareBin = c.hardware_bin;
    model->iBin = c.bin;
    model->iRoiWidth = 16;
    model->iRoiHeight = 12;
    model->lExpTimeUs = 10000;
    model->clear_calls();
    model->AutoExpGain(frame8(c.frame_w, c.frame_h, static_cast<uint8_t>(c.value)).data());
    EXPECT_EQ(model->exposures().size(), c.steps ? 1u : 0u) << c.what;
  }
}

TEST_F(Ktr_Auto_Test, SixteenBitFramesAreSampledOnTheirEvenOrOddBytesByModel) {
  for (const char* name : {"KTR RUR120MM", "KTR RUR120MC-SC", "KTR KTC130MM", "KTR KTCSIM64MM"}) {
    open_auto_model({.model_name = name});
    model->bAutoExp = true;
    model->b16BitOutput = true;
    // Low bytes 20 (dark), high bytes 100 (on target).
    std::vector<uint8_t> f(static_cast<size_t>(64 * 48 * 2));
    for (size_t i = 0; i < f.size(); ++i) f[i] = i % 2 == 0 ? 20 : 99;
    model->AutoExpGain(f.data());
    const bool low_byte_model = std::strcmp(name, "KTR KTCSIM64MM") != 0;
    EXPECT_EQ(model->exposures().size(), low_byte_model ? 1u : 0u) << name;
    model.reset();
  }
}

TEST_F(Ktr_Auto_Test, EachStepLogsTheTargetMeanAndTheNewValues) {
  open_auto_model();
  model->bAutoExp = true;
  Dbg_Capture log;
  model->AutoExpGain(frame_measuring(84).data());
  EXPECT_NE(log.take().find("[AutoExpGain]: Dest:100 Mean:84  gain:20 exp:10800 reg:0xa\n"),
            std::string::npos);
}

TEST_F(Ktr_Auto_Test, AnAutomaticStepEndsTheControlsExposureSkip) {
  open_auto_model();
  ASSERT_EQ(model->SetControlValue(KTC_EXPOSURE, 10000, true), Success);
  const int calls = model->exp_calls;
  model->AutoExpGain(frame_measuring(50).data());
  ASSERT_NE(model->lExpTimeUs, 10000);
  // The same control value again reaches the camera, which no longer has it.
  ASSERT_EQ(model->SetControlValue(KTC_EXPOSURE, 10000, true), Success);
  EXPECT_EQ(model->exp_calls, calls + 2);
  EXPECT_EQ(model->lExpTimeUs, 10000);
}

TEST_F(Ktr_Auto_Test, TinyFramesNeverDivideByZero) {
  open_auto_model();
  model->bAutoExp = true;
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 48}, std::pair{64, 1}, std::pair{0, 0}}) {
    model->iRoiWidth = w;
    model->iRoiHeight = h;
    model->AutoExpGain(frame8(w, h, 100).data());
    model->AutoWB_RAW(frame8(w, h, 100).data());
  }
}

// ---- White balance.

class Ktr_White_Balance_Test : public Ktr_Auto_Test {
 protected:
  static constexpr int W = 160, H = 120;

  void SetUp() override {
    open_auto_model({.colour = true, .width = W, .height = H});
    model->bAutoWB = true;
    model->iWB_R = model->iWB_B = 50;
  }

  // An RGGB mosaic of one value per colour.
  static std::vector<uint8_t> mosaic(int r, int g, int b) {
    std::vector<uint8_t> f(static_cast<size_t>(W) * H * 2);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        f[static_cast<size_t>(y) * W + x] =
            static_cast<uint8_t>(y % 2 == 0 ? (x % 2 == 0 ? r : g) : (x % 2 == 0 ? g : b));
    return f;
  }

  // The level of one colour: the mean of the 256 blocks, each weighed by its deviation.
  static int level(const std::vector<uint8_t>& frame, int channel) {
    CImgProc proc;
    proc.SetBayerMode(KTC_BAYER_RG);
    int means[256], devs[256];
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) {
        int d[3], m[3];
        proc.GetRegionColorStats(frame.data(), c * W / 16, r * H / 16, W / 16, H / 16, W, H, d, m, false);
        devs[r * 16 + c] = d[channel];
        means[r * 16 + c] = m[channel];
      }
    long total = 0;
    for (const int d : devs) total += d;
    if (total == 0) return means[0];
    float sum = 0;
    for (int k = 0; k < 256; ++k)
      sum += static_cast<float>(means[k]) * static_cast<float>(devs[k]) / static_cast<float>(total + 1);
    return static_cast<int>(sum);
  }

  // A mosaic whose colours measure exactly these levels.
  static std::vector<uint8_t> measuring(int R, int G, int B) {
    const int wanted[3] = {R, G, B};
    int value[3] = {-1, -1, -1};
    // A level is a little below the value that makes it.
    for (int ch = 0; ch < 3; ++ch)
      for (int v = std::max(0, wanted[ch] - 4); v < 256 && v < wanted[ch] + 12 && value[ch] < 0; ++v) {
        const auto f = mosaic(ch == 0 ? v : 0, ch == 1 ? v : 0, ch == 2 ? v : 0);
        if (level(f, ch) == wanted[ch]) value[ch] = v;
      }
    EXPECT_TRUE(value[0] >= 0 && value[1] >= 0 && value[2] >= 0) << R << " " << G << " " << B;
    const auto f = mosaic(value[0], value[1], value[2]);
    EXPECT_EQ(level(f, 0), R);
    EXPECT_EQ(level(f, 1), G);
    EXPECT_EQ(level(f, 2), B);
    return f;
  }
};

TEST_F(Ktr_White_Balance_Test, TheStopRulesAndTheGainStep) {
  struct Case {
    const char* what;
    int R, G, B;
    bool auto_exp;
    int wb_r, wb_b;
    std::vector<Call> steps;  // red in value, blue in blue
  };
  const Case cases[] = {
      {"too dark to judge", 5, 9, 7, false, 50, 50, {}},
      {"balanced", 100, 100, 100, false, 50, 50, {}},
      {"within 4 %", 97, 100, 104, false, 50, 50, {}},
      {"red low, blue high", 80, 100, 120, false, 50, 50, {{61, true, 41}}},
      // Within 10 %: enough while automatic exposure works on the same frames.
      {"within 10 %, automatic exposure", 93, 100, 100, true, 50, 50, {}},
      {"within 10 %, no automatic exposure", 93, 100, 100, false, 50, 50, {{53, true, 49}}},
      // Small gains still move upward.
      {"small gains", 99, 100, 80, false, 3, 4, {{4, true, 5}}},
  };
  for (const Case& c : cases) {
    const auto frame = measuring(c.R, c.G, c.B);
    model->bAutoExp = c.auto_exp;
    model->iWB_R = c.wb_r;
    model->iWB_B = c.wb_b;
    model->clear_calls();
    model->RunAutoWB(frame.data());
    EXPECT_EQ(model->white_balances(), c.steps) << c.what;
  }
}

TEST_F(Ktr_White_Balance_Test, MonoCamerasAreNotBalancedAndTheStepIsLogged) {
  const auto frame = measuring(80, 100, 120);
  {
    Dbg_Capture log;
    model->RunAutoWB(frame.data());
    EXPECT_NE(log.take().find("[AutoWB_RAW]:  IR:61 IB:41\n"), std::string::npos);
  }
  model->bIsColor = false;
  model->clear_calls();
  model->RunAutoWB(frame.data());
  EXPECT_TRUE(model->white_balances().empty());
}

// ---- The thread of fast frames.

// A clock whose sleeps clear the run flag once `stop_after_ms` have passed, and that counts
// the sleeps made after that.
class Stopping_Clock final : public Ktr::Tick_Source {
 public:
  Stopping_Clock(std::atomic<bool>& running, uint64_t stop_after_ms)
      : running_(running), stop_after_ms_(stop_after_ms) {}
  uint64_t monotonic_ms() override { return now_; }
  void sleep_ms(unsigned int ms) override {
    if (!running_) ++sleeps_after_stop;
    now_ += ms;
    if (now_ >= stop_after_ms_) running_ = false;
  }
  int sleeps_after_stop = 0;

 private:
  std::atomic<bool>& running_;
  uint64_t stop_after_ms_;
  uint64_t now_ = 0;
};

TEST_F(Ktr_White_Balance_Test, FastFramesAreSteppedEachPassAndBalancedEveryFourth) {
  model->bAutoExp = true;
  model->iAutoMinFrameUs = 10000000;
  model->iXferTimeUs = 30000;
  model->iFrameTimeUs = 20000;
  const auto frame = measuring(40, 50, 60);  // dark for the exposure, off for the balance
  std::memcpy(model->pImgBuf2.get(), frame.data(), frame.size());

  // 200 ms at the start, then passes of 100 ms: stopped 5 ms into the twelfth pass's wait.
  std::atomic<bool> running{true};
  Stopping_Clock clock(running, 200 + 11 * 100 + 5);
  {
    Ktr::Tick_Source_Override tick(clock);
    Dbg_Capture log;
    CCameraBase::SetGainExpFunc(&running, model.get());
    EXPECT_NE(log.take().find("[SetGainExpFunc]: Thread SetGainExpFunc Exit!\n"), std::string::npos);
  }
  EXPECT_EQ(clock.sleeps_after_stop, 0);  // out within the 10 ms slice that saw the stop
  EXPECT_EQ(model->exposures().size(), 12u);
  EXPECT_EQ(model->white_balances().size(), 3u);  // passes 4, 8 and 12
}

TEST_F(Ktr_White_Balance_Test, SlowFramesAreLeftToTheCaptureThread) {
  model->bAutoExp = true;
  model->iAutoMinFrameUs = 100000;
  const auto frame = measuring(80, 100, 120);
  std::memcpy(model->pImgBuf2.get(), frame.data(), frame.size());
  for (const auto& [exposure, frame_time] : {std::pair{100000, 0}, std::pair{1000, 100000}}) {
    model->lExpTimeUs = exposure;
    model->iFrameTimeUs = frame_time;
    model->clear_calls();
    std::atomic<bool> running{true};
    Stopping_Clock clock(running, 1000);
    Ktr::Tick_Source_Override tick(clock);
    CCameraBase::SetGainExpFunc(&running, model.get());
    EXPECT_TRUE(model->exposures().empty());
    EXPECT_TRUE(model->white_balances().empty());
  }
}

TEST_F(Ktr_White_Balance_Test, TheThreadStartsAndStops) {
  model->bAutoExp = true;
  model->iAutoMinFrameUs = 100000;
  const auto frame = measuring(80, 100, 120);
  std::memcpy(model->pImgBuf2.get(), frame.data(), frame.size());
  ASSERT_TRUE(model->StartSetGainExpThr());
  EXPECT_TRUE(eventually([&] { return model->exp_calls > 0; }));
  model->StopSetGainExpThr();
  EXPECT_FALSE(model->thrGainExp.IsRunning());
}

// ---- On the capture thread.

TEST_F(Ktr_Auto_Test, SlowFramesAreMeasuredOnTheCaptureThread) {
  open_auto_model();
  model->auto_steps = true;
  model->bAutoExp = true;
  model->lExpTimeUs = 200000;
  camera.frame_level = 20;
  ASSERT_TRUE(model->StartCapture(false));
  EXPECT_TRUE(eventually([&] { return model->exposures().size() >= 2; }));
  EXPECT_TRUE(model->thrGainExp.IsRunning());
  model->StopCapture();
  EXPECT_FALSE(model->thrGainExp.IsRunning());
  const auto steps = model->exposures();
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps[0], (Call{200000 + 79 * 200000 / 200, true}));  // mean 21
  EXPECT_GT(steps[1].value, steps[0].value);
}

}  // namespace
