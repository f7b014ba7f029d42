/*
 * Programs a camera model's settings as 16-bit register values, with write() as the one path to
 * the FPGA for the setters, the resolution and the reset. Setters for optional hardware test
 * model_flags first and return before any register is touched when the model lacks the feature.
 * Frame reading takes no register path: GrabFrame only describes the block layout and leaves the
 * work to GrabWith.
 */
#include "libperiluxprocam/Stand_In_Sensor.h"

namespace zel {
namespace reg = stand_in_reg;

template <int NN>
HRESULT Stand_In_Sensor<NN>::write(uint16_t r, uint16_t value) {
  // A closed device counts as success here, so WriteBlackLevel and SetCG test device_open()
  // themselves to answer S_FALSE instead.
  if (!this->device_open()) return S_OK;
  const HRESULT hr = this->bWriteFPGAV2(r, value);
  return hr < 0 ? hr : S_OK;
}

template <int NN>
int Stand_In_Sensor<NN>::GrabFrame(Frame_Record& frame, uint32_t w, uint32_t h, const Roi* roi,
                                   const std::atomic<uint8_t>* running) {
  // These cameras send their frames in blocks of 262144 bytes with four bytes behind them.
  return this->GrabWith(Grab_Form{262144, 4, true, false, false}, frame, w, h, roi, running);
}

template <int NN>
HRESULT Stand_In_Sensor<NN>::SetBitDepth(bool wide) {
  return write(reg::kBitDepth, wide ? 1 : 0);
}

template <int NN>
HRESULT Stand_In_Sensor<NN>::SetMode(uint32_t value) {
  if (!(this->model_flags & 0x20)) return S_OK;  // the mode does not exist on this model
  // Setting the mode already held writes no register and leaves the resolution alone.
  if (value == this->mode) return S_OK;
  this->mode = value;
  const HRESULT hr = write(reg::kMode, static_cast<uint16_t>(value));
  this->UpdateResolution();
  return hr;
}

template <int NN>
HRESULT Stand_In_Sensor<NN>::WriteBlackLevel(uint16_t value) {
  if (!this->device_open()) return S_FALSE;
  return write(reg::kBlackLevel, value);
}

template <int NN>
HRESULT Stand_In_Sensor<NN>::SetCG(uint8_t value) {
  if (!(this->model_flags & 0x4000000)) return E_NOTIMPL;
  if (!this->device_open()) return S_FALSE;
  return write(reg::kCg, value);
}

template <int NN>
HRESULT Stand_In_Sensor<NN>::SetExpoTime(uint32_t us) {
  ZEL_LOG_TRACE("%s: %u", "PLHlperSetExpoTime", us);
  // The 32-bit time is split over two registers, high word first: 100000 us goes out as 1 and then
  // 34464. A failed high word ends the call before the low one.
  const HRESULT hr = write(reg::kExposureHigh, static_cast<uint16_t>(us >> 16));
  if (hr < 0) return hr;
  return write(reg::kExposureLow, static_cast<uint16_t>(us & 0xFFFF));
}

template <int NN>
HRESULT Stand_In_Sensor<NN>::SetExpoAGain(uint16_t percent) {
  ZEL_LOG_TRACE("%s: %hu", "PLHlperSetExpoAGain", percent);
  return write(reg::kGain, percent);
}

template <int NN>
HRESULT Stand_In_Sensor<NN>::WriteFanSpeed(uint16_t level) {
  if (!(this->model_flags & 0x10000)) return E_NOTIMPL;
  return write(reg::kFan, level);
}

template <int NN>
HRESULT Stand_In_Sensor<NN>::WriteTecEnable(bool on) {
  // Both bits, 0x20000 and 0x80, must be set; comparing with the whole mask rejects a model that
  // has just one.
  if ((this->model_flags & 0x20080) != 0x20080) return E_NOTIMPL;
  return write(reg::kTecEnable, on ? 1 : 0);
}

template <int NN>
HRESULT Stand_In_Sensor<NN>::WriteTecTarget(int32_t tenths) {
  if ((this->model_flags & 0x20080) != 0x20080) return E_NOTIMPL;
  // A negative target travels as its 16-bit two's complement, so -100 is sent as 0xFF9C.
  return write(reg::kTecTarget, static_cast<uint16_t>(static_cast<int16_t>(tenths)));
}

template <int NN>
HRESULT Stand_In_Sensor<NN>::setup_resolution(unsigned index) {
  write(reg::kResolution, static_cast<uint16_t>(index));
  // The window (with its level-range list where the model has one) goes out once here, and
  // again only when it changes.
  if (this->device_open()) this->ApplyRoi();
  return S_OK;
}

template <int NN>
void Stand_In_Sensor<NN>::reset_sensor() {
  write(reg::kReset, 1);
  SleepMs(100);
  write(reg::kReset, 0);
  this->bFiniUSB();
}

// The member bodies are visible only in this source file, so each model number the class accepts
// is instantiated here for other units to link against.
template class Stand_In_Sensor<10>;
template class Stand_In_Sensor<11>;
template class Stand_In_Sensor<12>;
template class Stand_In_Sensor<13>;
template class Stand_In_Sensor<14>;
template class Stand_In_Sensor<15>;
template class Stand_In_Sensor<16>;
template class Stand_In_Sensor<17>;
template class Stand_In_Sensor<18>;
template class Stand_In_Sensor<19>;
template class Stand_In_Sensor<20>;
template class Stand_In_Sensor<21>;
template class Stand_In_Sensor<22>;
template class Stand_In_Sensor<23>;
template class Stand_In_Sensor<24>;
template class Stand_In_Sensor<25>;

}  // namespace zel
