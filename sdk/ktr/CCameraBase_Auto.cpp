// Automatic exposure, gain and white balance: one step from a delivered frame through the
// model's SetExp, SetGain and SetWB, and the thread that makes these steps while frames are
// fast.
//
// The steps run on the capture thread (after slow frames) or on thrGainExp, and read the frame
// buffer while the next transfer may be arriving in it: a torn frame only disturbs one
// measurement. The results of the model's setters are not checked; a refused value leaves the
// camera where it was and the next step starts from the stored fields.
//
// A step reads and sets the fields the API's calls set, so it runs under the camera lock; it
// never waits for it, because the call holding it may be one that stops this thread: while a
// call holds it, the step is skipped and the next frame or pass makes it.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>

#include "sdk/ktr/CCameraBase.h"
#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace {

// Models whose 16-bit frames carry the sample in the low byte of each word.
constexpr const char* kLowByteModels[] = {
    "KTR RUR120MC",   "KTR RUR120MM",    "KTR RUR120MC-S",  "KTR RUR120MM-S",
    "KTR KTC130MM",   "KTR RUR120MC-SC", "KTR RUR120MM-SC",
};

bool samples_low_byte(const char* model_name) {
  if (!model_name) return false;
  return std::any_of(std::begin(kLowByteModels), std::end(kLowByteModels),
                     [model_name](const char* name) { return std::strcmp(name, model_name) == 0; });
}

// Frames above this exposure are steered by exposure before gain.
constexpr int64_t kLongExposureUs = 100000;

}  // namespace

void CCameraBase::AutoFrameSize(int* width, int* height) {
  int w = iRoiWidth;
  int h = iRoiHeight;
  if (!bFPGAMonoBin) {
    if (!IsHardwareBinActive()) {
      w = iBin * iRoiWidth;
      h = iBin * iRoiHeight;
    }
    if (bHardwareBin && iBin == 4) {
      w *= 2;
      h *= 2;
    }
  }
  *width = w;
  *height = h;
}

void CCameraBase::AutoExpGain(const uint8_t* frame) {
  if (!frame) return;
  std::unique_lock lock(csCamera, std::try_to_lock);
  if (!lock) return;
  int w = 0, h = 0;
  AutoFrameSize(&w, &h);
  if (w <= 0 || h <= 0) return;

  // Jitter of one pixel so that a fixed pattern is not sampled on the same columns each time.
  // The generator is this call's own, seeded with the time in seconds.
  std::minstd_rand jitter(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
  const auto coin = [&jitter] { return static_cast<int>(jitter() & 1u); };

  const bool wide = b16BitOutput;
  const bool low_byte = wide && samples_low_byte(pszModelName);
  const float step_x = static_cast<float>(w) * 0.015625f;
  const float step_y = static_cast<float>(h) / 48.0f;
  uint64_t sum = 0;
  uint64_t count = 0;
  for (int i = 0; i < 64; ++i) {
    const int x = static_cast<int>(static_cast<float>(i) * step_x) + coin();
    if (x < w / 5 || x > 4 * w / 5) continue;
    for (int j = 0; j < 48; ++j) {
      const int y = static_cast<int>(static_cast<float>(j) * step_y) + coin();
      if (y < h / 5 || y > 4 * h / 5) continue;
      // The window's upper edges are inside the frame unless it is a single row or column.
      if (x >= w || y >= h) continue;
      const size_t p = static_cast<size_t>(w) * static_cast<size_t>(y) + static_cast<size_t>(x);
      sum += wide ? frame[2 * p + (low_byte ? 0 : 1)] : frame[p];
      ++count;
    }
  }
  // A frame too small for any sample in the central window gives no measurement.
  if (count == 0) return;

  uint64_t mean = sum / count + 1;
  if (!IsHardwareBinActive() && !wide) mean *= static_cast<uint64_t>(iBin) * static_cast<uint64_t>(iBin);
  if (bHardwareBin && iBin == 4) mean *= 4;
  const int m = static_cast<int>(std::min<uint64_t>(mean, 255));

  const int T = iAutoTargetBrightness;
  const int S = ControlRanges.iGainMax - ControlRanges.iGainMin;
  const auto lo = [T](int p) { return T - (p * T) / 100; };
  const auto hi = [T](int p) { return T + (p * T) / 100; };
  // A small exposure register means the exposure already fills nearly the whole frame period.
  const auto hold_dark = [&] {
    return (iExpReg <= 2 && m > lo(30)) || (iExpReg <= 1 && m > lo(45));
  };
  const auto hold_bright = [&] {
    return (iExpReg <= 2 && m < hi(30)) || (iExpReg <= 1 && m < hi(45));
  };
  const uint64_t E = static_cast<uint64_t>(lExpTimeUs.load());
  const auto set_exposure = [this](int64_t exposure, bool automatic) {
    SetExp(exposure, automatic);
    lLastExpSet = -1;  // the control's exposure skip no longer matches the camera
  };
  const auto raise_exposure = [&](bool automatic) {
    const uint32_t longer =
        static_cast<uint32_t>(E + static_cast<uint64_t>(T - m) * E / 200u);  // cut to 32 bits
    const int64_t ceiling = static_cast<int64_t>(iAutoMaxExpMs) * 1000;
    set_exposure(std::min<int64_t>(ceiling, longer), automatic);
  };
  const auto lower_exposure = [&](bool automatic) {
    set_exposure(static_cast<int64_t>(E - static_cast<uint64_t>(m - T) * E / 400u), automatic);
  };

  if (m < lo(15)) {
    if (!bAutoExp && bAutoGain) {
      SetGain(std::min(iAutoMaxGain, iGain + S / 50), bAutoGain);
    } else if (bAutoExp && bAutoGain) {
      SetGain(std::min(iAutoMaxGain, iGain + S / 100), true);
      if (E > kLongExposureUs) {
        if (iGain == iAutoMaxGain)
          raise_exposure(bAutoExp);
        else
          SetGain(std::min(iAutoMaxGain, iGain + S / 50), bAutoGain);
      } else {
        if (!hold_dark()) raise_exposure(bAutoExp);
        SetGain(std::min(iAutoMaxGain, iGain + S / 100), bAutoGain);
      }
    } else if (bAutoExp) {
      if (!hold_dark()) raise_exposure(true);
    }
  } else if (m > hi(15)) {
    if (!bAutoExp && bAutoGain) {
      SetGain(iGain - S / 100, bAutoGain);  // the model clamps
    } else if (bAutoExp && E > kLongExposureUs) {
      lower_exposure(true);
    } else if (bAutoExp && !bAutoGain) {
      if (!hold_bright()) lower_exposure(true);
    } else if (bAutoExp && bAutoGain) {
      if (!hold_bright()) lower_exposure(true);
      SetGain(std::max(1, iGain - S / 100), bAutoGain);
      if (iExpReg <= 2) SetGain(std::max(1, iGain - S / 100), bAutoGain);
    }
  }
  DbgPrint("AutoExpGain", "Dest:%d Mean:%d  gain:%d exp:%llu reg:0x%x\n", T, m, iGain,
           static_cast<unsigned long long>(lExpTimeUs.load()), static_cast<unsigned int>(iExpReg));
}

void CCameraBase::AutoWB_RAW(const uint8_t* frame) {
  if (!frame) return;
  std::unique_lock lock(csCamera, std::try_to_lock);
  if (!lock) return;
  int w = 0, h = 0;
  AutoFrameSize(&w, &h);
  if (w <= 0 || h <= 0) return;

  constexpr int kBlocks = 256;
  // Per block and channel (red, green, blue): deviation x 10 and mean. On the stack: this
  // runs for every measured frame and allocates nothing.
  int deviations[3][kBlocks];
  int means[3][kBlocks];
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      const int block = r * 16 + c;
      int dev[3] = {}, mean[3] = {};
      imgProc.GetRegionColorStats(frame, (c * w) / 16, (r * h) / 16, w / 16, h / 16, w, h, dev,
                                  mean, b16BitOutput);
      for (int ch = 0; ch < 3; ++ch) {
        if (dev[ch] < 0) DbgPrint("AutoWB_RAW", "err0\n");
        deviations[ch][block] = dev[ch];
        means[ch][block] = mean[ch];
      }
    }
  }

  // Blocks with more structure weigh more; flat blocks almost nothing.
  int level[3];
  for (int ch = 0; ch < 3; ++ch) {
    int64_t D = 0;
    for (int b = 0; b < kBlocks; ++b) D += deviations[ch][b];
    float L = 0.0f;
    if (D == 0) {
      L = static_cast<float>(means[ch][0]);
    } else {
      for (int b = 0; b < kBlocks; ++b)
        L += static_cast<float>(means[ch][b]) * static_cast<float>(deviations[ch][b]) /
             static_cast<float>(D + 1);
    }
    if (L <= 0.0f) DbgPrint("AutoWB_RAW", "err1\n");
    level[ch] = static_cast<int>(L);
  }
  const int R = level[0], G = level[1], B = level[2];

  if (R <= 9 && G <= 9 && B <= 9) return;  // too dark to judge
  const auto within = [&](int percent) {
    return std::abs(G - R) * 100 <= percent * G && std::abs(G - B) * 100 <= percent * G;
  };
  if ((bAutoExp || bAutoGain) && within(10)) return;
  if (within(4)) return;

  int IR = iWB_R * G / (R + 1);
  if (iWB_R >= IR && G > R && iWB_R <= 4) ++IR;  // a small gain still moves upward
  int IB = iWB_B * G / (B + 1);
  if (iWB_B >= IB && B < G && iWB_B <= 4) ++IB;
  DbgPrint("AutoWB_RAW", " IR:%d IB:%d\n", IR, IB);
  SetWB(IR, IB, bAutoWB);
}

void CCameraBase::RunAutoWB(const uint8_t* frame) {
  if (bIsColor) AutoWB_RAW(frame);
}

void CCameraBase::SetGainExpFunc(std::atomic<bool>* running, void* camera) {
  auto* self = static_cast<CCameraBase*>(camera);
  const auto sleep_slices = [running](int slices) {
    for (int k = 0; k < slices; ++k) {
      SleepMs(10);
      if (!running->load()) return;
    }
  };
  std::optional<int64_t> frame_time;  // read once, on the first pass that has the lock
  sleep_slices(20);
  int wb_counter = 0;
  while (running->load()) {
    std::unique_lock lock(self->csCamera, std::try_to_lock);
    if (lock) {
      if (!frame_time) frame_time = static_cast<int64_t>(self->iXferTimeUs) + self->iFrameTimeUs;
      const int64_t fast_limit = self->iAutoMinFrameUs;
      if (self->lExpTimeUs.load() < fast_limit && *frame_time < fast_limit) {
        if (self->bAutoExp || self->bAutoGain) self->AutoExpGain(self->pImgBuf2.get());
        if (self->bIsColor && self->bAutoWB) {
          // White balance on every fourth pass.
          if (wb_counter <= 2) {
            ++wb_counter;
          } else {
            wb_counter = 0;
            self->RunAutoWB(self->pImgBuf2.get());
          }
        }
      }
      lock.unlock();
    }
    sleep_slices(10);
  }
  DbgPrint("SetGainExpFunc", "Thread SetGainExpFunc Exit!\n");
}

bool CCameraBase::StartSetGainExpThr() {
  thrGainExp.SetFunc(&CCameraBase::SetGainExpFunc);
  return thrGainExp.Start(this);
}

void CCameraBase::StopSetGainExpThr() { thrGainExp.Stop(); }
