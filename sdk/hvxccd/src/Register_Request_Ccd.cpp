/*
 * Turns exposure, gain and bin requests into register writes for two camera models that share a
 * base class. The base takes its fixed numbers from a Register_Request_Model, and its InitChipRegs
 * calls the virtual setters, so each model adds its own gain and bin steps. SetChipBinMode stores
 * the transfer size in psize and totalp, which VUD16000::GetSingleFrame later relies on, so a bin
 * mode must be set before a frame is read. The stored camtime serves both the exposure registers
 * and the timing value given to the frame read.
 */
#include "sdk/hvxccd/src/Register_Request_Ccd.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

// The unsigned form of -1, the failure answer of these methods.
constexpr uint32_t kFail = 0xFFFFFFFF;
// The largest value two exposure registers can hold. The control range, the register write and the
// frame read share it, so that they agree on the limit.
constexpr double kLongestMs = 65535;

// Exposure is in microseconds here, up to 65535000. The step of 1000 matches registers that count
// whole milliseconds.
constexpr Control_Range kRanges[] = {
    {CONTROL_GAIN, 0, 511, 1},
    {CONTROL_EXPOSETIME, 1000, kLongestMs * 1000, 1000},
};

constexpr uint32_t kVud16000Controls[] = {6, 8, 21, 24, 57};
constexpr uint32_t kZed160002urControls[] = {6, 8, 17, 21, 24, 29, 57};

// The camera object keeps a reference to its model, so these tables need static lifetime.
const Register_Request_Model kVud16000{
    .unit = "VUD16000.CPP",
    .cambits = 16,
    .width = 4960, .height = 3328,
    .image_width = 4960, .image_height = 3328,
    .exposure_low = 25, .exposure_high = 24,
    .start_register = 0,
    .controls = kVud16000Controls,
};

const Register_Request_Model kZed160002ur{
    .unit = "ZED160002UR.CPP",
    .cambits = 8,
    .width = 5120, .height = 3328,
    .image_width = 4980, .image_height = 3328,
    .exposure_low = 21, .exposure_high = 20,
    .start_register = 1,
    .controls = kZed160002urControls,
};

}  // namespace

Register_Request_Ccd::Register_Request_Ccd(const Register_Request_Model& model) : model_(model) {
  usbep = 0x86;
  cambits = model.cambits;
  camx = model.width;
  camy = model.height;
  ccdimagew = model.image_width;
  ccdimageh = model.image_height;
  camchannels = 1;
  usbspeed = 1;
  camtime = 1;
  camgain = 0;
  camxbin = camybin = 1;
  ccdchipw = 36.1;
  ccdchiph = 24.0;
  ccdpixelw = ccdpixelh = 7.4;
}

Register_Request_Ccd::~Register_Request_Ccd() = default;

void Register_Request_Ccd::writeRegister8(hvxccd_handle* handle, uint8_t reg, uint8_t value) {
  const uint8_t data[2] = {reg, value};
  vendTXD_Ex(handle, 0xB5, 2, 120, data, sizeof data);
}

// The high byte goes first: 1024 is sent as 4, then 0.
void Register_Request_Ccd::writeRegister16(hvxccd_handle* handle, uint8_t reg, uint16_t value) {
  const uint8_t data[3] = {reg, highByte16(value), lowByte16(value)};
  vendTXD_Ex(handle, 0xB6, 3, 120, data, sizeof data);
}

void Register_Request_Ccd::writeGainRegister(hvxccd_handle* handle, uint8_t reg, uint8_t value) {
  const uint8_t data[2] = {reg, value};
  vendTXD_Ex(handle, 0xB4, 0, 0, data, sizeof data);
}

// Saturating before the cast matters, because converting an out-of-range double to an integer is
// undefined. A negative gain keeps its two's complement bits, so -1 becomes 0xFFFFFFFF.
uint32_t Register_Request_Ccd::gainWord(double gain) {
  return static_cast<uint32_t>(static_cast<int32_t>(hvxccd_saturate(gain, INT32_MIN, INT32_MAX)));
}

// The start register is written last, and only once all three settings have returned 0.
uint32_t Register_Request_Ccd::InitChipRegs(hvxccd_handle* handle) {
  uint32_t r;
  if ((r = SetChipExposeTime(handle, camtime)) != 0) return r;
  if ((r = SetChipGain(handle, camgain)) != 0) return r;
  if ((r = SetChipBinMode(handle, camxbin, camybin)) != 0) return r;
  writeRegister8(handle, model_.start_register, 1);
  return 0;
}

// 300000 microseconds become 300 ms, sent as low byte 44 and high byte 1. A request of 70 seconds
// is sent as 65535 ms, while camtime keeps the full 70 seconds.
uint32_t Register_Request_Ccd::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  camtime = microseconds;
  const auto ms = static_cast<uint16_t>(hvxccd_saturate(microseconds / 1000, 0, static_cast<int64_t>(kLongestMs)));
  writeRegister8(handle, model_.exposure_low, lowByte16(ms));
  writeRegister8(handle, model_.exposure_high, highByte16(ms));
  return 0;
}

uint32_t Register_Request_Ccd::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  return rangeFromTable(kRanges, id, min, max, step);
}

uint32_t Register_Request_Ccd::IsChipHasFunction(CONTROL_ID id) { return listed(model_.controls, id) ? 0 : kFail; }

uint32_t Register_Request_Ccd::BeginLiveExposure(hvxccd_handle*) { return kFail; }
uint32_t Register_Request_Ccd::StopLiveExposure(hvxccd_handle*) { return kFail; }
uint32_t Register_Request_Ccd::GetLiveFrame(hvxccd_handle*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint8_t*) {
  return kFail;
}

// The geometry changes even though the answer is a failure. The psize of 7168 is one row of 3584
// samples at two bytes each.
uint32_t Register_Request_Ccd::SetFocusSetting(hvxccd_handle*, uint32_t, uint32_t) {
  camxbin = camybin = 1;
  camx = 3584;
  camy = 200;
  psize = 7168;
  setEffectiveArea({0, 0, 3584, 200});
  setOverscanArea({});
  return kFail;
}

// VUD16000.

VUD16000::VUD16000() : Register_Request_Ccd(kVud16000) {}

// The exposure is written first because it still needs the open handle. It also leaves camtime at
// 2000.
uint32_t VUD16000::DisConnectCamera(hvxccd_handle* handle) {
  SetChipExposeTime(handle, 2000);
  closeCamera(handle);
  initdone = 0;
  hvxccd_log(4, "HVXCCD|VUD16000.CPP|DisConnectCamera|DisConnectCamera");
  return 0;
}

// A gain of 511 puts 0, 0, 1 and 255 into registers 4 to 7.
uint32_t VUD16000::SetChipGain(hvxccd_handle* handle, double gain) {
  camgain = gain;
  const uint32_t v = gainWord(gain);
  writeGainRegister(handle, 4, byte3Of32(v));
  writeGainRegister(handle, 5, byte2Of32(v));
  writeGainRegister(handle, 6, byte1Of32(v));
  writeGainRegister(handle, 7, byte0Of32(v));
  return 0;
}

// Clearing flagquit first keeps a stop request from an earlier exposure from carrying over into
// this one.
uint32_t VUD16000::BeginSingleExposure(hvxccd_handle* handle) {
  flagquit = 0;
  beginVideo(handle);
  if (camxbin == 1 && camybin == 1)
    writeRegister8(handle, 0, 0);
  else if (camxbin == 4 && camybin == 4)
    writeRegister8(handle, 0, 1);
  return 0;
}

uint32_t VUD16000::SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) {
  writeRegister8(handle, 19, 0);
  writeRegister16(handle, 28, 0);
  writeRegister16(handle, 30, 1024);
  // Only two modes exist, so a (2, 2) request is stored as bins 4. BeginSingleExposure relies on
  // this when it picks the register value.
  const bool full = xbin == 1 && ybin == 1;
  camxbin = camybin = full ? 1 : 4;
  camx = 4960;
  camy = full ? 3328 : 560;
  // The last patch of either mode is 1024 bytes short of the frame.
  psize = full ? 27648 : 2776576;
  // The full frame comes as 597 patches of 27648 bytes, 16505856 in all against 4960 x 3328 =
  // 16506880 pixels. The other mode is a single transfer.
  totalp = full ? 597 : 1;
  setEffectiveArea({0, 0, camx, camy});
  setOverscanArea({});
  return 0;
}

uint32_t VUD16000::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                  uint32_t* channels, uint8_t* frame) {
  *width = camx;
  *height = camy;
  *bpp = cambits;
  *channels = camchannels;
  // The sizes above are filled in before any check, so the caller gets them even when no frame
  // follows.
  uint8_t* raw = rawarray.get();
  // Widened to 64 bits before multiplying, so that the products cannot wrap and slip past the size
  // check.
  const uint64_t transfer = uint64_t{psize} * totalp;
  const uint64_t image = uint64_t{camx} * camy;
  // The raw buffer must hold the whole image and not just the transfer, since the unsent tail is
  // zeroed in place.
  if (!raw || !frame || transfer > rawarray_mem_len || image > rawarray_mem_len) return noFrame();
  const auto ms = static_cast<uint32_t>(hvxccd_saturate(camtime / 1000, 0, static_cast<int64_t>(kLongestMs)));
  const int read = readUSB2B(handle, raw, psize, totalp, &readp, ms);
  if (read != 0) {
    hvxccd_log(4, "HVXCCD|VUD16000.CPP|GetSingleFrame|read usb failed\n");
    return noFrame();
  }
  // The camera sends fewer bytes than the frame has pixels: the rest are no light, not the
  // previous frame's.
  if (image > transfer) std::memset(raw + transfer, 0, static_cast<size_t>(image - transfer));
  // At 16 bits the caller's buffer needs two bytes per pixel, 33013760 for the full frame.
  if (cambits == 16)
    expand8To16(frame, raw, camx, camy);
  else
    std::memcpy(frame, raw, static_cast<size_t>(image * cambits / 8));
  return 0;
}

// ZED160002UR.

ZED160002UR::ZED160002UR() : Register_Request_Ccd(kZed160002ur) {}

// Sends the exposure and gain again from the stored values; the bin mode is not repeated.
uint32_t ZED160002UR::ReSetParams2cam(hvxccd_handle* handle) {
  const uint32_t r = SetChipExposeTime(handle, camtime);
  return r != 0 ? r : SetChipGain(handle, camgain);
}

// A gain of 300 is sent as 1 in register 9 and 44 in register 10.
uint32_t ZED160002UR::SetChipGain(hvxccd_handle* handle, double gain) {
  camgain = gain;
  const uint32_t v = gainWord(gain);
  writeGainRegister(handle, 7, 0);
  writeGainRegister(handle, 8, 0);
  writeGainRegister(handle, 9, static_cast<uint8_t>(static_cast<int32_t>(v) / 256));
  writeGainRegister(handle, 10, byte0Of32(v));
  return 0;
}

uint32_t ZED160002UR::SetChipResolution(hvxccd_handle*, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }

// The bin register is written before the start request, the reverse of the VUD16000 order.
uint32_t ZED160002UR::BeginSingleExposure(hvxccd_handle* handle) {
  flagquit = 0;
  if (camxbin == 1 && camybin == 1)
    writeRegister8(handle, 1, 1);
  else if (camxbin == 4 && camybin == 4)
    writeRegister8(handle, 1, 4);
  beginVideo(handle);
  writeRegister8(handle, 0, 1);
  return 0;
}

// In live mode this returns before flagquit is touched, so a refused cancel leaves the stream's
// state alone.
uint32_t ZED160002UR::cancel(hvxccd_handle* handle, const char* operation) {
  if (streammode != 0) return kFail;
  hvxccd_log(4, "HVXCCD|ZED160002UR.CPP|%s|%s", operation, operation);
  flagquit = 1;
  sendZeroByteOut(handle);
  const uint8_t stop = 0xFF;
  sendInterrupt(handle, 1, &stop);
  return 0;
}

uint32_t ZED160002UR::CancelExposing(hvxccd_handle* handle) { return cancel(handle, "CancelExposing"); }

uint32_t ZED160002UR::CancelExposingAndReadout(hvxccd_handle* handle) {
  return cancel(handle, "CancelExposingAndReadout");
}

uint32_t ZED160002UR::SetChipBitsMode(hvxccd_handle*, uint32_t) { return 0; }

// Nothing is sent here; BeginSingleExposure passes the mode on from camxbin and camybin. The full
// psize is 5120 x 3328 less one row of 5120 bytes, and the binned one is 5120 x 832 less 1024
// bytes.
uint32_t ZED160002UR::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  const bool full = xbin == 1 && ybin == 1;
  camxbin = camybin = full ? 1 : 4;
  chipoutputsizex = 5120;
  chipoutputsizey = full ? 3328 : 832;
  chipoutputbits = 8;
  psize = full ? 17034240 : 4258816;
  totalp = 1;
  setEffectiveArea({0, 0, 5120, chipoutputsizey});
  setUselessArea({2489, 0, full ? 141u : 144u, chipoutputsizey});
  setOverscanArea({});
  return 0;
}

// The fields are added, not masked, so a value of 64 or more in a or b carries into the next
// field. With a = 1, b = 2 and c = 3 the sum is 12417, or 0x3081, sent after the leading 15 as 0,
// 0, 0x30, 0x81.
uint32_t ZED160002UR::SetFineTone(hvxccd_handle* handle, uint8_t, uint8_t a, uint8_t b, uint8_t c) {
  const uint32_t d = a + b * 64u + c * 4096u;
  const uint8_t data[5] = {15, byte3Of32(d), byte2Of32(d), byte1Of32(d), byte0Of32(d)};
  return static_cast<uint32_t>(vendTXD_Ex(handle, 0x14, 0, 0, data, sizeof data));
}

uint32_t ZED160002UR::GetSingleFrame(hvxccd_handle*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint8_t*) {
  return noFrame();
}

std::unique_ptr<HVXBASE> new_VUD16000() { return std::make_unique<VUD16000>(); }
std::unique_ptr<HVXBASE> new_ZED160002UR() { return std::make_unique<ZED160002UR>(); }
