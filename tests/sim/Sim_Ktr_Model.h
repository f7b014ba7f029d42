#pragma once
// The tests' own KTR camera model: a small model class over CCameraBase, built the way every
// model is (base constructor, model constants, LoadSetting last; CloseCamera in the
// destructor), with the pure operations and a capture thread that receives SimKtrCamera's
// frames through the real bulk transfers into the real ring buffer.
//
// The capture thread (thrWorking in camera mode 0, thrTrigger in the trigger modes) streams
// whole frames of iRoiWidth x iRoiHeight bytes (x 2 for 16-bit output) in one transfer each,
// checks them by their marker words as it offers them, counts refused frames as dropped,
// ends a single exposure after one frame or one silent wait, and after three empty frames in
// a row looks for the camera again with ReConnectCamera; when that fails it ends. Its last
// act sets the exposure status from its own result. With `auto_steps` set it also runs the
// automatic steps as models do: thrGainExp for the length of a video capture, and
// AutoExpGain and RunAutoWB after each frame of an exposure above 99,999 microseconds.
//
// Like every model, InitCamera loads the hot-pixel table (SetHPCStates), SetStartPos maps the
// hot pixels and the dark frame onto the new window, and GetImage runs the dark frame, gamma,
// hot-pixel repair and time stamp over each frame. The model records each SetExp, SetGain and
// SetWB it is handed.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "sdk/ktr/CCameraBase.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace Sim {

struct Sim_Ktr_Model_Setup {
  int product_id = 0x120A;
  const char* model_name = "KTR KTCSIM64MM";
  const char* short_name = "KTCSIM64MM";
  bool colour = false;
  int width = 64;
  int height = 48;
  int temp_source = 0;
  float electrons_per_adu = 4.0f;
  int exposure_max_us = 2000000000;
  int64_t default_exposure_us = 10000;
  int default_gain = 100;
  float default_cooler_power = 0;
};

class CCameraSimModel final : public CCameraBase {
 public:
  static constexpr uint16_t kHeadMarker = 0x5A7E;
  static constexpr uint16_t kTailMarker = 0x3CF0;

  explicit CCameraSimModel(const Sim_Ktr_Model_Setup& setup = {}) {
    iPID = setup.product_id;
    iVID = 0x03C3;
    pszModelName = setup.model_name;
    pszShortName = setup.short_name;
    iMaxWidth = setup.width;
    iMaxHeight = setup.height;
    dPixelSizeUm = 2.9;
    iADCBitDepth = 12;
    iBayerPattern = KTC_BAYER_RG;
    abySupportedBins[0] = 1;
    abySupportedBins[1] = 2;
    bIsColor = setup.colour;
    bHasGain = bHasExposure = true;
    bHasWB_R = bHasWB_B = setup.colour;
    bSupportRAW8 = bSupportRAW16 = true;
    bSupportRGB24 = bSupportY8 = setup.colour;
    bUSB3Camera = true;
    bHasST4 = true;
    fElecPerADU = setup.electrons_per_adu;
    iTempSource = setup.temp_source;
    iBandwidthUSB3 = 100;
    ControlRanges.iGainDefault = 100;
    ControlRanges.iGainMax = 600;
    ControlRanges.iGainMin = 0;
    ControlRanges.iExpDefault = 10000;
    ControlRanges.iExpMax = setup.exposure_max_us;
    ControlRanges.iExpMin = 32;
    ControlRanges.iGammaDefault = 50;
    ControlRanges.iGammaMax = 100;
    ControlRanges.iGammaMin = 1;
    ControlRanges.iWB_RDefault = 52;
    ControlRanges.iWB_BDefault = 95;
    ControlRanges.iWBMax = 99;
    ControlRanges.iWBMin = 1;
    ControlRanges.iOffsetDefault = 8;
    ControlRanges.iOffsetMax = 80;
    ControlRanges.iOffsetMin = 0;
    ControlRanges.iBandwidthMin = 40;
    ControlRanges.iBandwidthMax = 100;
    ControlRanges.iPatternAdjustMax = 10;
    ControlRanges.iPatternAdjustMin = -10;
    lExpTimeUs = setup.default_exposure_us;
    iGain = setup.default_gain;
    iWB_R = 52;
    iWB_B = 95;
    fCoolerPowerPerc = setup.default_cooler_power;
    iRoiWidth = iMaxWidth;
    iRoiHeight = iMaxHeight;
    LoadSetting();
  }

  ~CCameraSimModel() override { CloseCamera(); }

  bool InitCamera() override {
    if (!IsOpened()) return false;
    thrWorking.SetFunc(&WorkingFunc);
    thrTrigger.SetFunc(&TriggerFunc);
    InitBuffers();
    SetHPCStates(true);
    RunFPGA();
    SetGamma(iGamma);
    SetWB(iWB_R, iWB_B, bAutoWB);
    SetGain(iGain, bAutoGain);
    SetExp(lExpTimeUs, bAutoExp);
    return true;
  }

  bool SetResolution(int width, int height, int bin, int output_mode) override {
    const bool bin_ok = std::find(std::begin(abySupportedBins), std::end(abySupportedBins),
                                  static_cast<uint8_t>(bin)) != std::end(abySupportedBins);
    if (bin <= 0 || !bin_ok || width <= 0 || height <= 0 || width * bin > iMaxWidth ||
        height * bin > iMaxHeight)
      return false;
    iRoiWidth = width;
    iRoiHeight = height;
    iBin = bin;
    iOutputMode = output_mode;
    b16BitOutput = output_mode == 4;
    SetFPGAWidth(width * bin);
    SetFPGAHeight(height * bin);
    return true;
  }

  bool SetStartPos(int start_x, int start_y) override {
    if (start_x < 0 || start_y < 0 || start_x + iRoiWidth * iBin > iMaxWidth ||
        start_y + iRoiHeight * iBin > iMaxHeight)
      return false;
    iStartX = start_x;
    iStartY = start_y;
    SetFPGAHStart(start_x);
    SetFPGAVStart(start_y);
    AdjustHPCTable();
    AdjustDarkBuff();
    return true;
  }

  bool SetGain(int gain, bool auto_gain) override {
    ++gain_calls;
    record(gain_log, Call{gain, auto_gain});
    if (!WriteSensorReg16(0x3060, static_cast<uint16_t>(gain))) return false;
    iGain = gain;
    bAutoGain = auto_gain;
    return true;
  }

  bool SetWB(int red, int blue, bool auto_wb) override {
    ++wb_calls;
    record(wb_log, Call{red, auto_wb, blue});
    iWB_R = red;
    iWB_B = blue;
    bAutoWB = auto_wb;
    return SetFPGAWBGain(red, 64, 64, blue);
  }

  bool SetExp(int64_t exposure_us, bool auto_exp) override {
    ++exp_calls;
    record(exp_log, Call{exposure_us, auto_exp});
    if (refuse_exposure) return false;
    lExpTimeUs = exposure_us;
    bAutoExp = auto_exp;
    return SetFPGAExpTime(static_cast<uint32_t>(std::clamp<int64_t>(exposure_us, 0, 2000000000)));
  }

  bool GetImage(uint8_t* buffer, int length, int wait_ms) override {
    const int frame = FrameBytes();
    if (!buffer || !pCirBuff || !pCirBuff->ReadBuff(pImgBuf.get(), frame, wait_ms)) return false;
    if (!b16BitOutput) {
      AccumulateDarkFrame();
      ApplyDarkSubtract();
    }
    if (!b16BitOutput && iGamma != 50)
      imgProc.ApplyLUT8(pImgBuf.get(), abyGammaLUT8, iRoiWidth, iRoiHeight);
    ApplyHPC();
    if (bTimeStamp) AddTimeStamp(pImgBuf.get(), iRoiWidth, iOutputMode);
    std::memcpy(buffer, pImgBuf.get(), static_cast<size_t>(std::clamp(length, 0, frame)));
    return true;
  }

  float GetSensorTempInside() override { return inside_temperature; }

  int FrameBytes() const { return iRoiWidth * iRoiHeight * (b16BitOutput ? 2 : 1); }

  static void WorkingFunc(std::atomic<bool>* running, void* camera) {
    static_cast<CCameraSimModel*>(camera)->Capture(running);
  }
  static void TriggerFunc(std::atomic<bool>* running, void* camera) {
    auto* self = static_cast<CCameraSimModel*>(camera);
    self->trigger_thread_ran = true;
    self->Capture(running);
  }

  // One call of SetExp, SetGain or SetWB: the value (red for SetWB), its auto flag, blue.
  struct Call {
    int64_t value = 0;
    bool automatic = false;
    int blue = 0;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> exposures() const { return copy(exp_log); }
  std::vector<Call> gains() const { return copy(gain_log); }
  std::vector<Call> white_balances() const { return copy(wb_log); }
  void clear_calls() {
    std::scoped_lock lock(calls_mutex_);
    exp_log.clear();
    gain_log.clear();
    wb_log.clear();
  }

  // Observed and steered by tests.
  std::atomic<int> exp_calls{0};
  std::atomic<int> gain_calls{0};
  std::atomic<int> wb_calls{0};
  bool auto_steps = false;
  std::atomic<int> frames_offered{0};
  std::atomic<int> frames_rejected{0};
  std::atomic<int> reconnects{0};
  std::atomic<bool> trigger_thread_ran{false};
  std::atomic<bool> thread_ended{false};
  bool refuse_exposure = false;
  float inside_temperature = 0.0f;
  unsigned int first_wait_ms = 200;  // the wait for a frame's first bytes
  unsigned int pace_ms = 2;          // time between frames, as a sensor's frame time

 private:
  void record(std::vector<Call>& log, const Call& call) {
    std::scoped_lock lock(calls_mutex_);
    log.push_back(call);
  }
  std::vector<Call> copy(const std::vector<Call>& log) const {
    std::scoped_lock lock(calls_mutex_);
    return log;
  }

  mutable std::mutex calls_mutex_;
  std::vector<Call> exp_log, gain_log, wb_log;

  void Capture(std::atomic<bool>* running) {
    const bool single = bSnapMode;
    const int frame = FrameBytes();
    const int words = frame / 2;
    pCirBuff->ResetCirBuff();
    iDroppedFrames = 0;
    if (!single) iAutoMinFrameUs = 100000;
    if (!single && auto_steps) StartSetGainExpThr();
    SendVendorCmd(0xA9);  // the camera streams
    initAsyncXfer(frame, 1, frame, kBulkInEndpoint, pImgBuf2.get());

    int empty_frames = 0;
    while (running->load()) {
      int received = 0;
      startAsyncXfer(first_wait_ms, 100, &received, nullptr, frame);
      if (received == frame) {
        empty_frames = 0;
        ++frames_offered;
        const int taken = pCirBuff->InsertBuff(pImgBuf2.get(), frame, kHeadMarker, 0, kTailMarker,
                                               words - 1, 1, words - 2);
        if (taken == 1) ++iDroppedFrames;
        if (taken == 2) ++frames_rejected;
        if (auto_steps && lExpTimeUs.load() > 99999) {
          if (bAutoExp || bAutoGain) AutoExpGain(pImgBuf2.get());
          if (bAutoWB) RunAutoWB(pImgBuf2.get());
        }
        // Stale markers never pass again.
        for (const int w : {0, 1, words - 2, words - 1})
          std::memset(pImgBuf2.get() + static_cast<size_t>(w) * 2, 0, 2);
        if (single) {
          iThreadExpStatus = KTC_EXP_SUCCESS;
          break;
        }
      } else {
        if (single) {
          iThreadExpStatus = KTC_EXP_FAILED;
          break;
        }
        if (++empty_frames >= 3) {
          releaseAsyncXfer();
          ++reconnects;
          if (!ReConnectCamera()) break;
          SendVendorCmd(0xA9);
          initAsyncXfer(frame, 1, frame, kBulkInEndpoint, pImgBuf2.get());
          empty_frames = 0;
        }
      }
      if (pace_ms) SleepMs(pace_ms);
    }
    releaseAsyncXfer();
    SendVendorCmd(0xAA);
    if (!single && auto_steps) StopSetGainExpThr();
    if (!single) pCirBuff->ResetCirBuff();  // a single exposure's frame waits for its reader
    thread_ended = true;
    const int result = iThreadExpStatus;
    iExpStatus = result == KTC_EXP_WORKING ? KTC_EXP_FAILED : result;
  }
};

}  // namespace Sim
