#pragma once
// The tests' own KTR camera model: a small model class over CCameraBase, or over the cooled or
// the PYTHON base (CCameraSimCoolModel, CCameraSimPythonModel), built the way every model is
// (base constructor, model constants, LoadSetting last; CloseCamera in the destructor), with
// the pure operations and a capture thread that receives SimKtrCamera's frames through the
// real bulk transfers into the real ring buffer. A cooled model's InitCamera starts the
// regulation thread with the cooler off, as cooled models do; a PYTHON model's brings the
// sensor up and uploads the normal sequencer, and its close powers the sensor down.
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
//
// CCameraSimFrameModelOn is the same tests' model as a model class of the common model frame
// (CCameraModelFrame): the record (sim_frame_record) comes from the setup with the model
// class pattern's defaults, and a test changes its columns; the sensor programming is a few
// registers of its own, and its long-exposure sequence the shortest there is (the trigger held
// for the exposure). The frame's own capture worker, trigger worker and GetImage run it.
// Cameras of the product IDs kSimFrameModelId and kSimFrameModelDDRId answer as it (the
// second with a DDR buffer).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "sdk/ktr/CCameraBase.h"
#include "sdk/ktr/CCameraCool.h"
#include "sdk/ktr/CCameraPython.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/CCameraModelFrame.h"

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
  // Offset, bandwidth, over-clock and pattern adjustment offered (their ranges are set always).
  bool optional_controls = false;
  // Cooled models only.
  int cooler_dac_kind = 0;
  int heater_levels = 0;
  int cooler_dac_floor = 40;
};

template <typename Base>
class CCameraSimModelOn final : public Base {
 public:
  static constexpr uint16_t kHeadMarker = 0x5A7E;
  static constexpr uint16_t kTailMarker = 0x3CF0;

  explicit CCameraSimModelOn(const Sim_Ktr_Model_Setup& setup = {}) {
    this->iPID = setup.product_id;
    this->iVID = 0x03C3;
    this->pszModelName = setup.model_name;
    this->pszShortName = setup.short_name;
    this->iMaxWidth = setup.width;
    this->iMaxHeight = setup.height;
    this->dPixelSizeUm = 2.9;
    this->iADCBitDepth = 12;
    this->iBayerPattern = KTC_BAYER_RG;
    this->abySupportedBins[0] = 1;
    this->abySupportedBins[1] = 2;
    this->bIsColor = setup.colour;
    this->bHasGain = this->bHasExposure = true;
    this->bHasWB_R = this->bHasWB_B = setup.colour;
    this->bHasOffset = this->bHasBandwidth = this->bHasOverCLK = this->bHasPatternAdjust =
        setup.optional_controls;
    this->bSupportRAW8 = this->bSupportRAW16 = true;
    this->bSupportRGB24 = this->bSupportY8 = setup.colour;
    this->bUSB3Camera = true;
    this->bHasST4 = true;
    this->fElecPerADU = setup.electrons_per_adu;
    this->iTempSource = setup.temp_source;
    this->iBandwidthUSB3 = 100;
    this->ControlRanges.iGainDefault = 100;
    this->ControlRanges.iGainMax = 600;
    this->ControlRanges.iGainMin = 0;
    this->ControlRanges.iExpDefault = 10000;
    this->ControlRanges.iExpMax = setup.exposure_max_us;
    this->ControlRanges.iExpMin = 32;
    this->ControlRanges.iGammaDefault = 50;
    this->ControlRanges.iGammaMax = 100;
    this->ControlRanges.iGammaMin = 1;
    this->ControlRanges.iWB_RDefault = 52;
    this->ControlRanges.iWB_BDefault = 95;
    this->ControlRanges.iWBMax = 99;
    this->ControlRanges.iWBMin = 1;
    this->ControlRanges.iOffsetDefault = 8;
    this->ControlRanges.iOffsetMax = 80;
    this->ControlRanges.iOffsetMin = 0;
    this->ControlRanges.iBandwidthMin = 40;
    this->ControlRanges.iBandwidthMax = 100;
    this->ControlRanges.iPatternAdjustMax = 10;
    this->ControlRanges.iPatternAdjustMin = -10;
    this->lExpTimeUs = setup.default_exposure_us;
    this->iGain = setup.default_gain;
    this->iWB_R = 52;
    this->iWB_B = 95;
    this->fCoolerPowerPerc = setup.default_cooler_power;
    this->iCoolerDACKind = setup.cooler_dac_kind;
    this->iHeaterLevels = setup.heater_levels;
    this->bHasAntiDewHeater = setup.heater_levels > 0;
    cooler_dac_floor = setup.cooler_dac_floor;
    this->iRoiWidth = this->iMaxWidth;
    this->iRoiHeight = this->iMaxHeight;
    this->LoadSetting();
  }

  ~CCameraSimModelOn() override { this->CloseCamera(); }

  void CloseCamera() override {
    if constexpr (std::is_base_of_v<CCameraPython, Base>) {
      if (this->IsOpened()) this->SoftPowerDown();
    }
    Base::CloseCamera();
  }

  bool InitCamera() override {
    if (!this->IsOpened()) return false;
    this->thrWorking.SetFunc(&WorkingFunc);
    this->thrTrigger.SetFunc(&TriggerFunc);
    this->InitBuffers();
    this->SetHPCStates(true);
    if constexpr (std::is_base_of_v<CCameraPython, Base>) {
      this->SetClockRegs();
      SleepMs(10);
      this->EnableClockMgmt1();
      this->EnableClockMgmt2();
      this->RequiredRegUpload();
      this->SoftPowerUp();
      this->UploadSequencer1();
    }
    this->RunFPGA();
    this->SetGamma(this->iGamma);
    SetWB(this->iWB_R, this->iWB_B, this->bAutoWB);
    SetGain(this->iGain, this->bAutoGain);
    SetExp(this->lExpTimeUs, this->bAutoExp);
    if constexpr (std::is_base_of_v<CCameraCool, Base>) {
      if (cooler_dac_floor != 40) this->InitCooling(cooler_dac_floor);
      this->StartAutoTempThr();
      this->SetCoolPower(0);
      this->Init(false, static_cast<float>(this->iTargetTemp.load()));
    }
    return true;
  }

  bool SetResolution(int width, int height, int bin, int output_mode) override {
    const bool bin_ok = std::find(std::begin(this->abySupportedBins), std::end(this->abySupportedBins),
                                  static_cast<uint8_t>(bin)) != std::end(this->abySupportedBins);
    if (bin <= 0 || !bin_ok || width <= 0 || height <= 0 || width * bin > this->iMaxWidth ||
        height * bin > this->iMaxHeight)
      return false;
    this->iRoiWidth = width;
    this->iRoiHeight = height;
    this->iBin = bin;
    this->iOutputMode = output_mode;
    this->b16BitOutput = output_mode == 4;
    this->SetFPGAWidth(width * bin);
    this->SetFPGAHeight(height * bin);
    return true;
  }

  bool SetStartPos(int start_x, int start_y) override {
    if (start_x < 0 || start_y < 0 || start_x + this->iRoiWidth * this->iBin > this->iMaxWidth ||
        start_y + this->iRoiHeight * this->iBin > this->iMaxHeight)
      return false;
    this->iStartX = start_x;
    this->iStartY = start_y;
    this->SetFPGAHStart(start_x);
    this->SetFPGAVStart(start_y);
    this->AdjustHPCTable();
    this->AdjustDarkBuff();
    return true;
  }

  bool SetGain(int gain, bool auto_gain) override {
    ++gain_calls;
    record(gain_log, Call{gain, auto_gain});
    if (!this->WriteSensorReg16(0x3060, static_cast<uint16_t>(gain))) return false;
    this->iGain = gain;
    this->bAutoGain = auto_gain;
    return true;
  }

  bool SetWB(int red, int blue, bool auto_wb) override {
    ++wb_calls;
    record(wb_log, Call{red, auto_wb, blue});
    this->iWB_R = red;
    this->iWB_B = blue;
    this->bAutoWB = auto_wb;
    return this->SetFPGAWBGain(red, 64, 64, blue);
  }

  bool SetExp(int64_t exposure_us, bool auto_exp) override {
    ++exp_calls;
    record(exp_log, Call{exposure_us, auto_exp});
    if (refuse_exposure) return false;
    this->lExpTimeUs = exposure_us;
    this->bAutoExp = auto_exp;
    return this->SetFPGAExpTime(static_cast<uint32_t>(std::clamp<int64_t>(exposure_us, 0, 2000000000)));
  }

  bool GetImage(uint8_t* buffer, int length, int wait_ms) override {
    const int frame = FrameBytes();
    // Dark frame, gamma table and hot-pixel repair as the frame comes out of the ring.
    if (!buffer || !this->ReceiveFrame(frame, wait_ms)) return false;
    if (this->bTimeStamp) this->AddTimeStamp(this->pImgBuf.get(), this->iRoiWidth, this->iOutputMode);
    std::memcpy(buffer, this->pImgBuf.get(), static_cast<size_t>(std::clamp(length, 0, frame)));
    return true;
  }

  float GetSensorTempInside() override { return inside_temperature; }

  int FrameBytes() const { return this->iRoiWidth * this->iRoiHeight * (this->b16BitOutput ? 2 : 1); }

  static void WorkingFunc(std::atomic<bool>* running, void* camera) {
    static_cast<CCameraSimModelOn*>(camera)->Capture(running);
  }
  static void TriggerFunc(std::atomic<bool>* running, void* camera) {
    auto* self = static_cast<CCameraSimModelOn*>(camera);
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
  int cooler_dac_floor = 40;         // a cooled model's DAC floor (InitCooling in InitCamera)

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

  // The frame size of the current format, read under the camera lock the API's calls change
  // it under; taken only when free, as a call holding it may be stopping this thread. 0 when
  // the thread is stopped first.
  int StartingFrameBytes(std::atomic<bool>* running) {
    std::unique_lock lock(this->csCamera, std::defer_lock);
    while (!lock.try_lock()) {
      if (!running->load()) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return FrameBytes();
  }

  void Capture(std::atomic<bool>* running) {
    const bool single = this->bSnapMode;
    const int frame = StartingFrameBytes(running);
    const int words = frame / 2;
    this->pCirBuff->ResetCirBuff();
    this->iDroppedFrames = 0;
    if (!single) this->iAutoMinFrameUs = 100000;
    if (!single && auto_steps) this->StartSetGainExpThr();
    this->SendVendorCmd(0xA9);  // the camera streams
    this->initAsyncXfer(frame, 1, frame, this->kBulkInEndpoint, this->pImgBuf2.get());

    int empty_frames = 0;
    while (running->load()) {
      int received = 0;
      this->startAsyncXfer(first_wait_ms, 100, &received, nullptr, frame);
      if (received == frame) {
        empty_frames = 0;
        ++frames_offered;
        const int taken = this->pCirBuff->InsertBuff(this->pImgBuf2.get(), frame, kHeadMarker, 0, kTailMarker,
                                               words - 1, 1, words - 2);
        if (taken == 1) ++this->iDroppedFrames;
        if (taken == 2) ++frames_rejected;
        if (auto_steps && this->lExpTimeUs.load() > 99999) {
          // Left to the next frame while a call holds the camera lock.
          std::unique_lock lock(this->csCamera, std::try_to_lock);
          if (lock && (this->bAutoExp || this->bAutoGain)) this->AutoExpGain(this->pImgBuf2.get());
          if (lock && this->bAutoWB) this->RunAutoWB(this->pImgBuf2.get());
        }
        // Stale markers never pass again.
        for (const int w : {0, 1, words - 2, words - 1})
          std::memset(this->pImgBuf2.get() + static_cast<size_t>(w) * 2, 0, 2);
        if (single) {
          // A frame the ring buffer did not take is no exposure.
          this->iThreadExpStatus = taken == 0 ? KTC_EXP_SUCCESS : KTC_EXP_FAILED;
          break;
        }
      } else {
        if (single) {
          this->iThreadExpStatus = KTC_EXP_FAILED;
          break;
        }
        if (++empty_frames >= 3) {
          this->releaseAsyncXfer();
          ++reconnects;
          if (!this->ReConnectCamera()) break;
          this->SendVendorCmd(0xA9);
          this->initAsyncXfer(frame, 1, frame, this->kBulkInEndpoint, this->pImgBuf2.get());
          empty_frames = 0;
        }
      }
      if (pace_ms) SleepMs(pace_ms);
    }
    this->releaseAsyncXfer();
    this->SendVendorCmd(0xAA);
    if (!single && auto_steps) this->StopSetGainExpThr();
    if (!single) this->pCirBuff->ResetCirBuff();  // a single exposure's frame waits for its reader
    thread_ended = true;
    const int result = this->iThreadExpStatus;
    this->iExpStatus = result == KTC_EXP_WORKING ? KTC_EXP_FAILED : result;
  }
};

using CCameraSimModel = CCameraSimModelOn<CCameraBase>;
using CCameraSimCoolModel = CCameraSimModelOn<CCameraCool>;
using CCameraSimPythonModel = CCameraSimModelOn<CCameraPython>;

// ---- The tests' model on the common model frame.

// Product IDs without a row in the dispatch table whose simulated cameras answer as the
// frame model: without and with a DDR buffer. Both report trigger modes 1-3.
inline constexpr uint16_t kSimFrameModelId = 0x7E50;
inline constexpr uint16_t kSimFrameModelDDRId = 0x7E5F;

// The frame model's setup: the tests' model's, on the frame model's product ID and names.
inline Sim_Ktr_Model_Setup sim_frame_setup(bool colour = false) {
  Sim_Ktr_Model_Setup setup;
  setup.product_id = kSimFrameModelId;
  setup.model_name = "KTR KTCSIMFRAME";
  setup.short_name = "KTCSIMFRAME";
  setup.colour = colour;
  return setup;
}

// The frame model's record for a setup: bins 1 to 4, RAW8 and RAW16 (with Y8 and RGB24 in
// colour), a 20 MHz clock, one readout timing for every mode, the model class pattern's
// defaults.
inline Ktr::Model_Record sim_frame_record(const Sim_Ktr_Model_Setup& setup = sim_frame_setup(),
                                          const char* class_name = "CCameraSimFrame") {
  Ktr::Model_Record r = Ktr::Class_Pattern_Record();
  r.pszClassName = class_name;
  r.iProductId = setup.product_id;
  r.pszModelName = setup.model_name;
  r.pszShortName = setup.short_name;
  r.iMaxWidth = setup.width;
  r.iMaxHeight = setup.height;
  r.dPixelSizeUm = 2.9;
  r.iADCBitDepth = 12;
  r.iBayerPattern = setup.colour ? KTC_BAYER_RG : 0;
  r.abyFurtherBins = {2, 3, 4};
  r.bIsColor = setup.colour;
  r.bUSB3Camera = true;
  r.fElecPerADU = setup.electrons_per_adu;
  r.Ranges = {.iGainDefault = setup.default_gain, .iGainMax = 600, .iGainMin = 0,
              .iExpDefault = 10000, .iExpMax = setup.exposure_max_us, .iExpMin = 32,
              .iGammaDefault = 50, .iGammaMax = 100, .iGammaMin = 1,
              .iWB_RDefault = 52, .iWB_BDefault = 95, .iWBMax = 99, .iWBMin = 1,
              .iOffsetDefault = 8, .iOffsetMax = 80, .iOffsetMin = 0,
              .iBandwidthMin = 40, .iBandwidthMax = 100};
  r.iGain = setup.default_gain;
  r.lExposureUs = setup.default_exposure_us;
  r.iWB_R = 52;
  r.iWB_B = 95;
  r.iOffset = 8;
  r.iBandwidthPerc = 80;
  r.bAutoBandwidth = true;
  r.iBandwidthUSB3 = 100;
  r.iAutoMaxGain = 300;
  r.iCMOSClk = 20000;
  r.usHMAX = 100;
  r.iTempSource = setup.temp_source;
  r.bHasGain = r.bHasExposure = r.bHasOffset = r.bHasBandwidth = r.bBandwidthAuto = true;
  r.bHasWB = r.bHasHardwareBin = r.bHasHighSpeed = true;
  r.bSupportRAW8 = r.bSupportRAW16 = r.bSupportRGB24 = r.bSupportY8 = true;
  r.iLinkRateUSB3 = 381000;
  r.iLinkRateUSB2 = 43272;
  r.Modes = {{{100, 20, 0, 0}, {100, 20, 0, 0}, {100, 20, 0, 0}}};
  r.iMinShutter = 1;
  r.iMinShutterHardwareBin = 1;
  r.bStoresHardwareBin = true;
  return r;
}

// Keeps the record of one frame model object; it is made before the frame that refers to it.
struct Sim_Frame_Record_Holder {
  Ktr::Model_Record record_;
};

template <typename Base>
class CCameraSimFrameModelOn : private Sim_Frame_Record_Holder, public CCameraModelFrame<Base> {
 public:
  explicit CCameraSimFrameModelOn(const Ktr::Model_Record& record = sim_frame_record())
      : Sim_Frame_Record_Holder{record}, CCameraModelFrame<Base>(record_) {}

  // Steered by tests.
  std::function<bool(const CCameraBase&)> hardware_bin_answer;  // slot 20; null: the base's
  // The class's own readout size (columns, rows) for the output; null: the bin rule's.
  std::function<std::pair<int, int>(int width, int height, int bin)> readout;
  std::function<int64_t(const CCameraBase&)> frame_time_us;  // the worker's frame time
  bool sync_fails = false;     // the long-exposure sequence cannot bring the FPGA in step
  bool leaves_long_mode = false;  // the class leaves long-exposure mode after its transfer
  std::atomic<int> long_exposures{0};

  bool IsHardwareBinActive() override {
    return hardware_bin_answer ? hardware_bin_answer(*this) : CCameraBase::IsHardwareBinActive();
  }

 protected:
  void StartSensor() override { this->WriteSensorReg8(0x3000, 1); }
  void ProgramReadoutMode(Ktr::Readout_Mode /*mode*/, bool output_16bit) override {
    this->SetFPGAPixelMode(1, output_16bit);
  }
  void ProgramWindowStart() override {
    this->SetFPGAHStart(this->iStartX);
    this->SetFPGAVStart(this->iStartY);
  }
  bool Cam_SetResolution() override {
    int columns = 0, rows = 0;
    this->ReadoutSize(this->iRoiWidth, this->iRoiHeight, this->iBin, &columns, &rows);
    this->SetFPGAWidth(columns);
    this->SetFPGAHeight(rows);
    return true;
  }
  void WriteLineLength() override {
    this->WriteSensorReg8(0x0200, this->usHMAX & 0xFF);
    this->WriteSensorReg8(0x0201, this->usHMAX >> 8);
  }
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override {
    for (int i = 0; i < 3; ++i) this->WriteSensorReg8(static_cast<uint16_t>(0x0210 + i), (vmax >> (8 * i)) & 0xFF);
    return this->WriteSensorReg8(0x0213, shutter & 0xFF);
  }
  bool WriteGain(int gain) override {
    this->WriteSensorReg8(0x0204, gain & 0xFF);
    return this->WriteSensorReg8(0x0205, (gain >> 8) & 0xFF);
  }
  bool WriteOffset(int offset) override { return this->WriteSensorReg8(0x0206, offset & 0xFF); }
  void StartSensorStreaming() override {
    this->WriteSensorReg8(0x3000, 0);
    this->RunFPGA();
  }
  void StopSensorStreaming() override {
    this->StopFPGA();
    this->WriteSensorReg8(0x3000, 1);
  }
  void ReadoutSize(int width, int height, int bin, int* columns, int* rows) const override {
    if (!readout) return CCameraModelFrame<Base>::ReadoutSize(width, height, bin, columns, rows);
    std::tie(*columns, *rows) = readout(width, height, bin);
  }
  int64_t WorkerFrameTimeUs() const override {
    return frame_time_us ? frame_time_us(*this) : CCameraModelFrame<Base>::WorkerFrameTimeUs();
  }
  // The trigger held for the exposure in one sleep.
  void LongExposure(Ktr::Long_Exposure_Pass& pass) override {
    ++long_exposures;
    if (sync_fails) {
      pass.bEndWorker = true;
      return;
    }
    this->LogLongExposureBegin(pass.lExposureUs);
    {
      Ktr::Worker_Lock lock(this->csCamera, pass.running);
      this->SetFPGATrigger(true);
    }
    SleepMs(static_cast<unsigned int>(pass.lExposureUs / 1000));
    Ktr::Worker_Lock lock(this->csCamera, pass.running);
    this->SetFPGATrigger(false);
  }
  void AfterLongExposureTransfer(const std::atomic<bool>& running) override {
    if (!leaves_long_mode) return;
    Ktr::Worker_Lock lock(this->csCamera, running);
    this->bLongExpMode = false;
  }
};

using CCameraSimFrameModel = CCameraSimFrameModelOn<CCameraBase>;
using CCameraSimFrameCoolModel = CCameraSimFrameModelOn<CCameraCool>;

}  // namespace Sim
