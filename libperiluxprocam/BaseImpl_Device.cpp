// The device settings of the handle: speed, mains frequency, mode and real time; cooling, fan
// and temperature; camera memory, pipes, UART, LED and guide port; version texts, serial
// number and model data; frame-rate statistics; process flags; and the internal requests that
// no exported function reaches. Operations that talk to the device first make sure it is open
// (the control layer's CheckInitUSB, which answers S_FALSE when it already was) and stop at its
// failure before any transfer.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/Model_Registry.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/Zelcam_Log.h"
#include "libperiluxprocam/Zelcam_Result.h"
#include "sdk/usb/Usb_Library.h"

namespace zel {
namespace {

constexpr uint64_t kFlagModeSwitch = 0x20;
constexpr uint64_t kFlagCooler = 0x80;
constexpr uint64_t kFlagTemperature = 0x400;
constexpr uint64_t kFlagFan = 0x10000;
constexpr uint64_t kFlagTecControl = 0x20000;
constexpr uint64_t kFlagAutoFocus = 0x2000000000;
// The camera's user area starts behind the stored camera name.
constexpr uint32_t kUserAreaOffset = 192;
constexpr uint32_t kVersionBytes = 16;

}  // namespace

bool BaseImpl::has_flag(uint64_t flag) const { return model_ && (model_->flag & flag); }

HRESULT BaseImpl::CheckInitUSB() {
  if (!control_) return E_UNEXPECTED;
  return control_->CheckInitUSB();
}

HRESULT BaseImpl::request(uint8_t direction, uint8_t code, uint16_t value, uint16_t index,
                          void* data, int length, int* transferred) {
  if (!transport_) return E_UNEXPECTED;
  return transport_->VenReq(VenReqHeader{direction, code, value, index}, data, length,
                            transferred);
}

// ---------------------------------------------------------------- speed, mode, real time

HRESULT BaseImpl::get_MaxSpeed() { return model_ ? static_cast<HRESULT>(model_->maxspeed) : 0; }

HRESULT BaseImpl::get_Speed(unsigned short* speed) {
  if (get_MaxSpeed() < 1) return E_UNEXPECTED;
  if (!speed) return E_POINTER;
  *speed = control_ ? control_->speed.load() : 0;
  return S_OK;
}

HRESULT BaseImpl::put_Speed(unsigned short speed) { return ApplySpeed(speed, false); }

HRESULT BaseImpl::ApplySpeed(uint32_t speed, bool force) {
  const HRESULT max = get_MaxSpeed();
  if (max < 1) return E_UNEXPECTED;
  if (!control_) return E_UNEXPECTED;
  speed = std::min(speed, static_cast<uint32_t>(max));
  const auto level = static_cast<uint16_t>(speed);
  if (!streaming || !transport_ || !transport_->DefersSpeedChange()) {
    control_->SetSpeed(level, false);
    return S_OK;
  }
  // This camera changes its speed only between frames of a restarted stream.
  if (force || level != control_->speed) {
    stop_step();
    ResetSensor();
    control_->SetSpeed(level, false);
    start_step(true, false);
  }
  return S_OK;
}

HRESULT BaseImpl::put_HZ(int frequency) {
  if (!control_) return E_UNEXPECTED;
  if (frequency < 0) return E_INVALIDARG;
  return control_->PL_SetLightFrquency(static_cast<uint32_t>(frequency));
}

HRESULT BaseImpl::get_HZ(int* frequency) {
  if (!frequency) return E_POINTER;
  *frequency = 0;
  if (!control_) return S_OK;
  if (control_->pipe8)
    *frequency = control_->pipe8->lightFrequencyOn ? control_->pipe8->settings.lightFrequency : 2;
  else if (control_->pipe16)
    *frequency =
        control_->pipe16->lightFrequencyOn ? control_->pipe16->settings.lightFrequency : 2;
  return S_OK;
}

HRESULT BaseImpl::put_Mode(int skip) {
  if (!has_flag(kFlagModeSwitch)) return E_NOTIMPL;
  if (control_) control_->SetMode(static_cast<uint32_t>(skip));
  return S_OK;
}

HRESULT BaseImpl::get_Mode(int* skip) {
  if (!has_flag(kFlagModeSwitch)) return E_NOTIMPL;
  if (!skip) return E_POINTER;
  *skip = control_ ? static_cast<int>(control_->mode) : 0;
  return S_OK;
}

HRESULT BaseImpl::put_RealTime(int value) {
  if (value < 0 || value > 2) return E_INVALIDARG;
  real_time = static_cast<uint32_t>(value);
  if (has_flag(kFlagDdr)) UpdateDdrRealtime();
  return S_OK;
}

HRESULT BaseImpl::get_RealTime(int* value) {
  if (!value) return E_POINTER;
  *value = static_cast<int>(real_time);
  return S_OK;
}

void BaseImpl::UpdateDdrRealtime() {
  bool on = real_time == 1 || option28 == 1;
  if (!on) {
    int ae = 0;
    on = trigger_count == 0 && transport_ && transport_->trigger_mode() == 0 &&
         get_AutoExpoEnable(&ae) >= 0 && ae != 0;
  }
  ZEL_LOG_TRACE("DdrRealtime: %s", on ? "true" : "false");
  if (transport_) transport_->WriteFpgaB000(on ? 1 : 0);
}

// ---------------------------------------------------------------- cooling, fan, temperature

HRESULT BaseImpl::get_Temperature(short* temperature) {
  if (!has_flag(kFlagTemperature)) return E_NOTIMPL;
  if (!temperature) return E_POINTER;
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  // Each model reads its own sensor or FPGA; the output is written only with a reading.
  int16_t tenths = 0;
  const HRESULT hr = transport_->GetTemperature(&tenths);
  if (hr < 0) return hr;
  *temperature = tenths;
  return S_OK;
}

HRESULT BaseImpl::put_Temperature(short temperature) { return put_TecTarget(temperature); }

HRESULT BaseImpl::put_TecTarget(int target) {
  if (!has_flag(kFlagTecControl)) return E_NOTIMPL;
  if (!control_) return E_UNEXPECTED;
  if (target == control_->tec_target) return S_FALSE;
  const HRESULT hr = control_->SetTecTarget(target);
  if (hr < 0) return hr;
  return CheckInitUSB();
}

HRESULT BaseImpl::get_TecTarget(int* target) {
  if (!has_flag(kFlagTecControl)) return E_NOTIMPL;
  if (!target) return E_POINTER;
  *target = control_ ? control_->tec_target : 0;
  return S_OK;
}

HRESULT BaseImpl::put_TecEnable(int on) {
  if (!has_flag(kFlagTecControl)) return E_NOTIMPL;
  if (!control_) return E_UNEXPECTED;
  if ((on != 0) == (control_->tec_on != 0)) return S_FALSE;
  const HRESULT hr = control_->SetTecEnable(on != 0);
  if (hr < 0) return hr;
  return CheckInitUSB();
}

HRESULT BaseImpl::get_TecEnable(int* on) {
  if (!has_flag(kFlagTecControl)) return E_NOTIMPL;
  if (!on) return E_POINTER;
  if (!has_flag(kFlagCooler))
    *on = 0;
  else
    *on = control_ ? static_cast<int>(control_->tec_on) : 0;
  return S_OK;
}

HRESULT BaseImpl::put_FanSpeed(int speed) {
  if (!has_flag(kFlagFan)) return E_NOTIMPL;
  if (!control_) return E_UNEXPECTED;
  if (speed < 0) return E_INVALIDARG;
  if (static_cast<uint16_t>(speed) == control_->fan_speed) return S_FALSE;
  if (speed > 0xFFFF) return E_INVALIDARG;
  const HRESULT hr = control_->SetFanSpeed(static_cast<uint16_t>(speed));
  if (hr < 0) return hr;
  return CheckInitUSB();
}

HRESULT BaseImpl::get_FanSpeed(short* speed) {
  if (!has_flag(kFlagFan)) return E_NOTIMPL;
  if (!speed) return E_POINTER;
  *speed = control_ ? static_cast<short>(control_->fan_speed) : 0;
  return S_OK;
}

HRESULT BaseImpl::get_FanMaxSpeed() {
  if (!has_flag(kFlagFan)) return E_NOTIMPL;
  return static_cast<HRESULT>(model_->maxfanspeed);
}

// ---------------------------------------------------------------- memory, pipes, UART, LED

HRESULT BaseImpl::user_area_range(unsigned address, unsigned length, uint16_t* start) const {
  // The user area is addressed in 16 bits: a range that runs past it is refused rather than
  // wrapped onto the stored camera name.
  const uint64_t first = uint64_t{address} + kUserAreaOffset;
  if (first + length > 0x10000) return E_INVALIDARG;
  *start = static_cast<uint16_t>(first);
  return S_OK;
}

HRESULT BaseImpl::read_EEPROM(unsigned address, unsigned char* buffer, unsigned length) {
  if (!buffer) return E_POINTER;
  if (length == 0) return E_INVALIDARG;
  uint16_t start = 0;
  if (user_area_range(address, length, &start) < 0) return E_INVALIDARG;
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  return transport_->ReadUserArea(start, buffer, static_cast<uint16_t>(length));
}

HRESULT BaseImpl::write_EEPROM(unsigned address, const unsigned char* buffer, unsigned length) {
  if (!buffer) return E_POINTER;
  if (length == 0) return E_INVALIDARG;
  uint16_t start = 0;
  if (user_area_range(address, length, &start) < 0) return E_INVALIDARG;
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  return transport_->WriteUserArea(start, buffer, static_cast<uint16_t>(length));
}

HRESULT BaseImpl::pipe_transfer(unsigned char endpoint, void* buffer, unsigned length) {
  if (!buffer) return E_POINTER;
  if (length == 0) return E_INVALIDARG;
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  if (!transport_ || !transport_->device_handle()) return E_UNEXPECTED;
  int moved = 0;
  const int rc = Orvix::usb_library().bulk_transfer(
      transport_->device_handle(), endpoint, static_cast<unsigned char*>(buffer),
      static_cast<int>(std::min<unsigned>(length, 0x7FFFFFFF)), &moved, 1000);
  if (rc < 0) {
    const HRESULT mapped = UsbErrorMap(rc);
    return mapped < 0 ? mapped : E_FAIL;
  }
  return static_cast<HRESULT>(moved);
}

HRESULT BaseImpl::read_Pipe(unsigned pipe, void* buffer, unsigned length) {
  return pipe_transfer(static_cast<unsigned char>(pipe | 0x80), buffer, length);
}

HRESULT BaseImpl::write_Pipe(unsigned pipe, const void* buffer, unsigned length) {
  // An OUT transfer only reads the buffer.
  return pipe_transfer(static_cast<unsigned char>(pipe & 0x7F), const_cast<void*>(buffer), length);
}

HRESULT BaseImpl::feed_Pipe(unsigned pipe) {
  return request(0, 0x36, static_cast<uint16_t>(pipe), 0, nullptr, 0, nullptr);
}

HRESULT BaseImpl::read_UART(unsigned char* buffer, unsigned length) {
  if (!buffer) return E_POINTER;
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  if (model_ && model_->ioctrol != 0) return E_NOTIMPL;  // no model has the I/O part
  return transport_->ReadBlockEB(buffer, static_cast<uint16_t>(std::min(length, 0xFFFFu)));
}

HRESULT BaseImpl::write_UART(const unsigned char* buffer, unsigned length) {
  if (!buffer) return E_POINTER;
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  if (model_ && model_->ioctrol != 0) return E_NOTIMPL;
  return transport_->WriteBlockEC(buffer, static_cast<uint16_t>(std::min(length, 0xFFFFu)));
}

HRESULT BaseImpl::put_LEDState(unsigned short led, unsigned short state, unsigned short period) {
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  const auto index = static_cast<uint16_t>(led * 256 + (state & 0xFF));
  return request(0, 0xED, period, index, nullptr, 0, nullptr);
}

HRESULT BaseImpl::ST4PlusGuide(unsigned direction, unsigned duration) {
  if (direction > 4 || (direction < 4 && duration == 0)) return E_INVALIDARG;
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  return transport_->ST4PlusGuide(direction, duration);
}

HRESULT BaseImpl::ST4PlusGuideState() {
  if (CheckInitUSB() < 0) return 0;
  uint8_t running = 0;
  int moved = 0;
  const HRESULT hr = request(1, 0x81, 0, 0, &running, 1, &moved);
  return hr >= 0 && moved == 1 && running != 0 ? 1 : 0;
}

HRESULT BaseImpl::ST4PlusGuideDirect(unsigned direction, unsigned duration) {
  if (!transport_) return E_UNEXPECTED;
  return transport_->ST4PlusGuide(direction, duration);
}

HRESULT BaseImpl::ST4PlusGuideStateDirect() {
  uint8_t running = 0;
  int moved = 0;
  const HRESULT hr = request(1, 0x81, 0, 0, &running, 1, &moved);
  return hr >= 0 && moved == 1 && running != 0 ? S_OK : S_FALSE;
}

HRESULT BaseImpl::get_AfParam(ZelcamAfParam* param) {
  if (!has_flag(kFlagAutoFocus)) return E_NOTIMPL;
  if (!param) return E_POINTER;
  if (control_) control_->GetAfParam(param);
  return S_OK;
}

HRESULT BaseImpl::IoControl(unsigned index, unsigned type, int value, int* in_value) {
  // No model has the I/O part: the checks end here.
  if (!model_ || model_->ioctrol == 0) return E_NOTIMPL;
  if (index >= model_->ioctrol) return E_INVALIDARG;
  if ((type & 1) && !in_value) return E_POINTER;
  if (!(type & 1))
    ZEL_LOG_TRACE("%s: index = %u, nType = %u, outVal = %d", "IoControl", index, type, value);
  return E_NOTIMPL;
}

// ---------------------------------------------------------------- versions, serial, model

HRESULT BaseImpl::version_text(uint8_t code, char* text) {
  if (!text) return E_POINTER;
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  uint8_t reply[kVersionBytes] = {};
  int moved = 0;
  const HRESULT hr = request(1, code, 0, 0, reply, kVersionBytes, &moved);
  if (hr < 0) return hr;
  if (moved <= 0) return E_FAIL;
  // At most 15 characters, always terminated within the caller's 16 bytes.
  const auto n = static_cast<size_t>(std::min<int>(moved, kVersionBytes - 1));
  std::memcpy(text, reply, n);
  text[n] = '\0';
  return S_OK;
}

HRESULT BaseImpl::get_FwVersion(char* text) { return version_text(0x1E, text); }
HRESULT BaseImpl::get_HwVersion(char* text) { return version_text(0x1F, text); }

HRESULT BaseImpl::get_FpgaVersion(char* text) {
  if (!text) return E_POINTER;
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  uint16_t version = 0;
  const HRESULT hr = transport_->GetFpgaVersion(&version);
  if (hr < 0) return hr;
  // Major and minor, within the caller's 16 bytes.
  std::snprintf(text, kVersionBytes, "%hu.%hu", static_cast<unsigned short>(version >> 8),
                static_cast<unsigned short>(version & 0xFF));
  return S_OK;
}

HRESULT BaseImpl::get_Revision(unsigned short* revision) {
  if (!revision) return E_POINTER;
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  *revision = transport_->revision();
  return S_OK;
}

HRESULT BaseImpl::get_ProductionDate(char* text) {
  if (!text) return E_POINTER;
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  if (!control_->data_block_loaded) return E_FAIL;
  text[0] = '2';
  text[1] = '0';
  std::memcpy(text + 2, control_->serial_number + 2, 6);
  text[8] = '\0';
  return S_OK;
}

HRESULT BaseImpl::get_SerialNumber(char* text) {
  if (!text) return E_POINTER;
  if (!control_ || !control_->data_block_loaded) return E_FAIL;
  std::memcpy(text, control_->serial_number, sizeof control_->serial_number);
  return S_OK;
}

HRESULT BaseImpl::get_ModelName(char* name) {
  if (!name) return E_POINTER;
  const char* text = model_ && model_->name ? model_->name : "";
  std::snprintf(name, 64, "%s", text);
  return S_OK;
}

HRESULT BaseImpl::get_ModelRecord(const PublicModelInfo** model) {
  if (!model) return E_POINTER;
  // The shorter public record of the same registry row.
  const ModelRegistryRow* row = model_ ? model_registry().FindByModel(model_) : nullptr;
  *model = row ? row->public_model : nullptr;
  return S_OK;
}

HRESULT BaseImpl::get_MaxBitDepth() {
  if (has_flag(0x1000)) return 10;
  if (has_flag(0x200002000)) return 12;
  if (has_flag(0x4000)) return 14;
  if (has_flag(0x8000)) return 16;
  return 8;
}

uint32_t BaseImpl::raw_fourcc(uint32_t x, uint32_t y) const {
  if (!control_) return 0;
  switch (control_->pixel_format) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
      if (control_->mosaic_code == 4) return 0;
      return GetRawFourCC(BayerPhaseAfterCrop(control_->mosaic_code, x, y));
    case 5:
      return MakeFourCC('Y', '4', '1', '1');
    case 6:
      return MakeFourCC('V', 'U', 'Y', 'Y');
    case 7:
      return MakeFourCC('Y', '4', '4', '4');
    case 8:
      return MakeFourCC('R', 'G', 'B', '8');
    case 9:
    case 10:
      return MakeFourCC('R', 'G', 'G', 'B');
    case 11:
      return MakeFourCC('U', 'Y', 'V', 'Y');
    default:
      return 0;
  }
}

HRESULT BaseImpl::get_RawFormat(unsigned* fourcc, unsigned* bits) {
  if (still_table_differs()) return E_NOTIMPL;
  if (!control_) return E_UNEXPECTED;
  if (fourcc) {
    // The raw frame starts at the region's origin, which moves the mosaic's phase.
    const Roi roi = transport_ ? transport_->GetRequestedRoi() : Roi{};
    const uint32_t code = is_mono() ? MakeFourCC('Y', 'Y', 'Y', 'Y') : raw_fourcc(roi.x0, roi.y0);
    if (code == 0) return E_UNEXPECTED;
    *fourcc = code;
  }
  if (bits) *bits = control_->BitDepthOfFormat();
  return S_OK;
}

HRESULT BaseImpl::get_HighBitDepth(int* value) {
  if (!value) return E_POINTER;
  *value = control_ && control_->BitDepthOfFormat() > 8 ? 1 : 0;
  return S_OK;
}

HRESULT BaseImpl::put_ReservedMode(int) { return S_FALSE; }

HRESULT BaseImpl::get_ReservedMode(int* value) {
  if (value) *value = 0;
  return S_OK;
}

// ---------------------------------------------------------------- frame rate and counters

HRESULT BaseImpl::get_FrameRate(unsigned* frames, unsigned* ms, unsigned* total) {
  if (!frames && !ms && !total) return E_POINTER;
  std::scoped_lock lock(rate_lock);
  const auto count = static_cast<uint32_t>(counters[1]);
  if (total) *total = count;
  uint32_t f = 0, t = 0;
  if (ring_used < 2) {
    f = count;
    // The start time is kept in 32 bits of the monotonic milliseconds.
    t = counters[0] ? static_cast<uint32_t>(MonotonicMs()) - static_cast<uint32_t>(counters[0])
                    : 0;
  } else {
    // The newest sample is the one before the head.
    const FrameRateSample* newest = ring_head == ring_begin ? ring_end - 1 : ring_head - 1;
    f = newest->frames - ring_tail->frames;
    t = newest->time_ms - ring_tail->time_ms;
  }
  if (frames) *frames = f;
  if (ms) *ms = t;
  return S_OK;
}

HRESULT BaseImpl::get_FrameCounter(unsigned* counter) {
  if (counter) *counter = frame_counter;
  return static_cast<HRESULT>(frame_counter);
}

HRESULT BaseImpl::get_FrameCounters(int* a, int* b, int* c) {
  if (a) *a = counters_valid ? counters[2] : 0;
  if (b) *b = static_cast<int>(frame_counter);
  if (c) *c = static_cast<int>(processed_counter);
  return S_OK;
}

HRESULT BaseImpl::put_RateFlag(int value) {
  rate_flag = static_cast<uint8_t>(value & 0xFF);
  return S_OK;
}

// ---------------------------------------------------------------- process flags, internals

HRESULT BaseImpl::put_ProcessFlag(unsigned flags) {
  auto apply = [&](auto& p) {
    p.settings.processFlags = static_cast<uint8_t>(
        (p.settings.processFlags & 0x40) ? ((flags | 0x40) & 0xFF) : (flags & 0x3F));
    p.RebuildToneCurve();
    return S_OK;
  };
  if (control_ && control_->pipe8) return apply(*control_->pipe8);
  if (control_ && control_->pipe16 && control_->HasWideRawFlag()) return apply(*control_->pipe16);
  return E_UNEXPECTED;
}

HRESULT BaseImpl::get_ProcessFlag(int* flags) {
  if (!flags) return E_POINTER;
  *flags = control_ ? (control_->GetProcessFlags() & 0xFF) : 0;
  return S_OK;
}

HRESULT BaseImpl::put_InternalCallback(PZELCAM_EVENT_CALLBACK fn, void* context) {
  internal_callback = fn;
  internal_context = context;
  return S_OK;
}

HRESULT BaseImpl::put_TransportFlag(int key) {
  if (key != -4) return E_INVALIDARG;
  transport_flag = true;
  return S_OK;
}

HRESULT BaseImpl::clear_TransportFlag(int key) {
  if (key != -4) return E_INVALIDARG;
  transport_flag = false;
  return S_OK;
}

HRESULT BaseImpl::put_TransportHook(int, int, int, int) {
  // No model overrides the transport's hook behind this.
  if (transport_) transport_->ModelHook06();
  return S_OK;
}

HRESULT BaseImpl::SyncTransportResolution() {
  return transport_ ? transport_->GetResolutionRate(transport_->resolution_index()) : 1;
}

HRESULT BaseImpl::put_TransportResolution(unsigned index) {
  return transport_ ? transport_->GetResolutionRate(static_cast<uint8_t>(index)) : 1;
}

HRESULT BaseImpl::put_AuxCallback(void* a, void* b) {
  aux_callback[0] = a;
  aux_callback[1] = b;
  return S_OK;
}

HRESULT BaseImpl::put_ProcessCallback(PZELCAM_PROCESS_CALLBACK fn, void* context) {
  if (!control_) return E_UNEXPECTED;
  // The control layer keeps it for the pipelines it builds later; the active one gets it now.
  control_->pipeline_callback[0] = fn;
  control_->pipeline_context[0] = context;
  if (control_->pipe8) {
    control_->pipe8->frameCallback = fn;
    control_->pipe8->frameContext = context;
  } else if (control_->pipe16) {
    control_->pipe16->frameCallback = fn;
    control_->pipe16->frameContext = context;
  }
  return S_OK;
}

HRESULT BaseImpl::put_Demosaic(PZELCAM_DEMOSAIC_CALLBACK fn, void* context) {
  if (!control_) return E_UNEXPECTED;
  control_->demosaic_callback = fn;
  control_->demosaic_context = context;
  if (control_->pipe8) {
    control_->pipe8->demosaicCallback = fn;
    control_->pipe8->demosaicContext = context;
  } else if (control_->pipe16) {
    control_->pipe16->demosaicCallback = fn;
    control_->pipe16->demosaicContext = context;
  }
  return S_OK;
}

HRESULT BaseImpl::get_SpecConstants(int* a, int* b, int* c) {
  if (control_) control_->GetInternalLimits(a, b, c);
  return S_OK;
}

HRESULT BaseImpl::WriteRequest31(unsigned char* data, unsigned length, unsigned index) {
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  return request(0, 0x31, 0, static_cast<uint16_t>(index), data,
                 static_cast<int>(std::min(length, 0xFFFFu)), nullptr);
}

HRESULT BaseImpl::ReadRequest34() {
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  uint8_t busy = 0xFF;
  const HRESULT hr = request(1, 0x34, 0, 0, &busy, 1, nullptr);
  if (hr < 0) return hr;
  return busy ? E_PENDING : S_OK;
}

HRESULT BaseImpl::WriteRequest35(unsigned index) {
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  const HRESULT hr =
      request(0, 0x35, 0, static_cast<uint16_t>(index & 0xFF), nullptr, 0, nullptr);
  return hr < 0 ? hr : S_OK;
}

HRESULT BaseImpl::ResetDevice() {
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  return request(0, 0x30, 0, 0, nullptr, 0, nullptr);
}

HRESULT BaseImpl::ReadRequest32(unsigned char* data, unsigned length, unsigned index) {
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  int moved = 0;
  const HRESULT hr = request(1, 0x32, 0, static_cast<uint16_t>(index), data,
                             static_cast<int>(std::min(length, 0xFFFFu)), &moved);
  if (hr < 0 || moved < 0 || static_cast<unsigned>(moved) > length) return 0;
  return static_cast<HRESULT>(moved);
}

HRESULT BaseImpl::ReadRequest33(unsigned index) {
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  uint8_t reply = 0;
  return request(1, 0x33, 0, static_cast<uint16_t>(index & 0xFF), &reply, 1, nullptr);
}

HRESULT BaseImpl::VendorRequest(unsigned char masked, unsigned char code, unsigned char in,
                                unsigned short index, unsigned short value, unsigned char* data,
                                int length, unsigned* transferred) {
  if (!transport_) return E_UNEXPECTED;
  if (masked) {
    index = transport_->Masked(index);
    value = transport_->Masked(value);
  }
  int moved = 0;
  const HRESULT hr = request(in ? 1 : 0, code, value, index, data, length, &moved);
  if (transferred) *transferred = static_cast<unsigned>(moved);
  return hr;
}

HRESULT BaseImpl::WriteRequestFE() {
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  SleepMs(30);
  return request(0, 0xFE, 0, 0, nullptr, 0, nullptr);
}

HRESULT BaseImpl::QueryTransportReady() {
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  // No model overrides the readiness hook: the transport is always ready.
  return 1;
}

HRESULT BaseImpl::put_StartMode(unsigned char mode) {
  start_mode = mode;
  return S_OK;
}

}  // namespace zel
