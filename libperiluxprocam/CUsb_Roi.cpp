// The region of interest of CUsb: the requested, taken and applied regions, the sensor window
// and the level-range window written with it.

#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/Zelcam_Log.h"

namespace zel {

void CUsb::SetRequestedRoi(const Roi& roi) {
  std::scoped_lock lock(roi_lock_);
  requested_roi_ = roi;
  roi_pending_ = true;
}

bool CUsb::ChangeRequestedRoi(const Roi& roi) {
  std::scoped_lock lock(roi_lock_);
  if (roi == requested_roi_) return false;
  requested_roi_ = roi;
  roi_pending_ = true;
  return true;
}

void CUsb::ClearRoi() {
  std::scoped_lock lock(roi_lock_);
  requested_roi_ = current_roi_ = Roi{};
  roi_pending_ = false;
}

void CUsb::MarkRoiPending() {
  std::scoped_lock lock(roi_lock_);
  roi_pending_ = true;
}

bool CUsb::roi_pending() const {
  std::scoped_lock lock(roi_lock_);
  return roi_pending_;
}

Roi CUsb::GetRequestedRoi() const {
  std::scoped_lock lock(roi_lock_);
  return requested_roi_;
}

Roi CUsb::current_roi() const {
  std::scoped_lock lock(roi_lock_);
  return current_roi_;
}

Roi CUsb::applied_roi() const {
  std::scoped_lock lock(roi_lock_);
  return applied_roi_;
}

void CUsb::set_applied_roi(const Roi& roi) {
  std::scoped_lock lock(roi_lock_);
  applied_roi_ = roi;
}

std::pair<bool, Roi> CUsb::TakeRequestedRoi(bool force) {
  std::scoped_lock lock(roi_lock_);
  if (!force && !roi_pending_) return {false, current_roi_};
  roi_pending_ = false;
  current_roi_ = requested_roi_;
  return {true, current_roi_};
}

Roi CUsb::AlignRoi(const Roi& roi) {
  if (!model_ || !(model_->flag & kFlagRoiHardware)) return Roi{};
  return Roi{roi.x0 & ~1u, roi.y0 & ~1u, (roi.x1 + 1) & ~1u, (roi.y1 + 1) & ~1u};
}

HRESULT CUsb::ApplyRoi() {
  const Roi taken = TakeRequestedRoi(true).second;
  const Roi sensor = AlignRoi(taken);
  {
    std::scoped_lock lock(roi_lock_);
    applied_roi_ = sensor;
  }
  return bWriteRoi(sensor);
}

void CUsb::GetLevelRangeRegisters(uint16_t registers[17]) {
  static constexpr uint16_t kMono[17] = {0x4E00, 0x4A00, 0x4A00, 0x4A00, 0x4A00, 0x4C00,
                                         0x4C00, 0x4C00, 0x4C00, 0x3C00, 0x3E00, 0x3800,
                                         0x3A00, 0x4400, 0x4200, 0x4800, 0x4600};
  const bool mono = model_ && (model_->flag & kFlagMono);
  for (int i = 0; i < 17; ++i) registers[i] = mono ? kMono[i] : 0;
}

HRESULT CUsb::bEnableLevelRange(bool on) {
  ZEL_LOG_TRACE("%s: %d", "bEnableLevelRange", on ? 1 : 0);
  const RegisterPair pair{0x4000, static_cast<uint16_t>(on ? 1 : 0)};
  return WriteRegisterBlock(&pair, 1);
}

HRESULT CUsb::bWriteRoi(const Roi& roi) {
  ZEL_LOG_TRACE("%s: %d, %d, %d, %d", "bWriteRoi", static_cast<int>(roi.x0),
                static_cast<int>(roi.y0), static_cast<int>(roi.x1), static_cast<int>(roi.y1));
  const bool level_range = model_ && (model_->flag & kFlagLevelRangeHardware);
  if (level_range) bEnableLevelRange(false);
  WriteSensorWindow(roi);
  if (level_range) {
    uint16_t regs[17];
    GetLevelRangeRegisters(regs);
    RegisterPair list[17];
    for (int i = 0; i < 17; ++i) list[i] = RegisterPair{regs[i], 0};
    list[0].value = 0xFFFF;
    Roi window = GetRequestedRoi();
    if (window.whole() && model_) {
      const ZelcamResolution& res = model_->res[resolution_index_ < 16 ? resolution_index_ : 0];
      window = Roi{0, 0, res.width, res.height};
    }
    const auto g = static_cast<uint16_t>(GetRoiGranularity());
    if (g > 1) {
      window.x0 = (window.x0 + g - 1) / g * g;
      window.x1 = window.x1 / g * g;
    }
    list[9].value = static_cast<uint16_t>(window.x0);
    list[10].value = static_cast<uint16_t>(window.y0);
    list[11].value = static_cast<uint16_t>(window.x1 > window.x0 ? window.x1 - window.x0 : 0);
    list[12].value = static_cast<uint16_t>(window.y1 > window.y0 ? window.y1 - window.y0 : 0);
    uint32_t a = 0, b = 0;
    if (GetLevelRangeExtra(window, &a, &b)) {
      list[13].value = static_cast<uint16_t>(a >> 16);
      list[14].value = static_cast<uint16_t>(a & 0xFFFF);
      list[15].value = static_cast<uint16_t>(b >> 16);
      list[16].value = static_cast<uint16_t>(b & 0xFFFF);
    }
    if (log_trace_on())
      for (unsigned i = 0; i < 17; ++i)
        WriteLogLine("%s: arr[%u] = %04x, %hu", "bWriteLevelRange", i,
                     static_cast<unsigned>(list[i].reg), list[i].value);
    WriteRegisterBlock(list, 17);
    bEnableLevelRange(true);
  }
  if (event_callback_) event_callback_(11, event_context_);
  return S_OK;
}

}  // namespace zel
