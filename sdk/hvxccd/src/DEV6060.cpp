/*
 * Controls a camera whose lines arrive as interleaved groups of eight pixels, and exposes its
 * sensors, trigger and burst registers. Start-up runs the common pattern first and then asks the
 * camera which chamber sensors it has; the humidity and pressure queries depend on those flags.
 * The frame path reorders each line in place and preserves the frame number at its start. Most
 * burst methods are single register writes through one helper, so their effect stays in the camera
 * until the opposite call is made.
 */
#include "sdk/hvxccd/src/DEV6060.h"

#include <cstring>
#include <memory>
#include <vector>

#include "sdk/hvxccd/src/hvxccd_fpga_programs.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

constexpr uint32_t kControls[] = {
    CONTROL_BRIGHTNESS, CONTROL_CONTRAST,      CONTROL_GAMMA,          CONTROL_GAIN,          CONTROL_OFFSET,
    CONTROL_EXPOSETIME, CONTROL_SPEED,         CONTROL_BITSMODE,       CONTROL_COOLTEMP,      CONTROL_COOLPWM,
    CONTROL_SETCOOLPWM, CONTROL_COOLTARGETTEMP, CAM_BIN1X1MODE,        CAM_BIN2X2MODE,        CAM_FEATURE26,
    CAM_FEATURE34,      CAM_FEATURE35,         CONTROL_VCAM,           CONTROL_DDR,           CAM_FEATURE57,
    CAM_LIVEMODE,       CAM_FEATURE60,         CONTROL_HUMIDITY,       CONTROL_PRESSURE,      CONTROL_CHAMBERCYCLEPUMP,
    CAM_SENSORPHASERETRAIN, CAM_FEATURE70,     CAM_FEATURE71,          CAM_FEATURE72,
};

constexpr Dev6060_Profile kProfile{
    .unit = "DEV6060",
    .width = 7936,
    .height = 6134,
    .endpoint = 0x82,
    .exposure_us = 20000,
    .pixel_um = 10.0,
    .reference = true,
    .controls = kControls,
};

// Block b of a rebuilt line collects pixel kOrder[b] of each group, so block 0 takes input pixels
// 4, 12, 20 and so on. The table has to stay a permutation of 0 to 7, or some pixels would be lost
// and others doubled.
constexpr uint8_t kOrder[8] = {4, 7, 3, 2, 5, 6, 1, 0};

// The burst registers take the value in the request's value field; the data byte means nothing.
void burst_write(HVXBASE& cam, hvxccd_handle* handle, uint8_t request, uint16_t reg, uint16_t value) {
  uint8_t data = 0;
  // VendRequestWrite takes the value before the register, the reverse of this helper's own
  // parameter order.
  cam.VendRequestWrite(handle, request, value, reg, 1, &data);
}

}  // namespace

DEV6060::DEV6060() : Dev6060_Pattern(kProfile) {}

uint32_t DEV6060::InitChipRegs(hvxccd_handle* handle) {
  Dev6060_Pattern::InitChipRegs(handle);
  // Single-frame mode forces speed 0 after the pattern's start-up, so a speed chosen earlier does
  // not survive this call. Live mode keeps its speed.
  if (streammode == 0) {
    LowLevelA1(handle, 0);
    usbspeed = 0;
    pulseFPGAReg1(handle);
  }
  uint8_t block[64] = {};
  readStatusD5(handle, 6, block);
  version = block[0] == 1 ? 1 : 0;
  hvxccd_log(4, "HVXCCD|DEV6060|InitChipRegs|version=%d", version);
  // The same buffer serves three reads. Clearing it between them means that a read which delivers
  // nothing counts as sensor absent, and does not pick up the byte of the block before.
  std::memset(block, 0, sizeof block);
  readStatusD5(handle, 2, block);
  hasHumiditySensor = block[0] != 0 ? 1 : 0;
  std::memset(block, 0, sizeof block);
  readStatusD5(handle, 7, block);
  hasPressureSensor = block[0] != 0 ? 1 : 0;
  hvxccd_log(4, "HVXCCD|DEV6060|InitChipRegs|hasHumiditySensor = %d", hasHumiditySensor);
  hvxccd_log(4, "HVXCCD|DEV6060|InitChipRegs|hasPressureSensor = %d", hasPressureSensor);
  return 0;
}

void DEV6060::PixelReAlignment(hvxccd_handle*, uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                               uint32_t) {
  // A null frame, an empty one or one narrower than a single group is left as it came.
  if (!frame || width < 8 || height == 0) return;
  // Depths above 8 bits take two bytes a pixel, so a full line of 7936 pixels is 15872 bytes and
  // holds 7936 / 8 = 992 groups.
  const uint32_t pixel = bits > 8 ? 2 : 1;
  const size_t line = size_t{width} * pixel;
  uint8_t number[4];
  // The first four bytes carry the frame number, which regrouping the first line would scatter.
  // They are saved here and written back after the loop, over the first two rebuilt pixels at 16
  // bits or the first four at 8 bits.
  std::memcpy(number, frame, sizeof number);
  hvxccd_log(4, "HVXCCD|DEV6060|PixelReAlignment|frame number %d %d %d %d", number[0], number[1], number[2],
             number[3]);
  // One line of scratch space is enough because rows are regrouped independently, and it is
  // allocated once for the whole frame.
  std::vector<uint8_t> scratch(line);
  for (uint32_t r = 0; r < height; ++r) hvxccd_regroupPixels(frame + r * line, width / 8, pixel, kOrder, scratch.data());
  std::memcpy(frame, number, sizeof number);
}

uint32_t DEV6060::GetHumidity(hvxccd_handle* handle, double* humidity) {
  return readChamberSensor(handle, hasHumiditySensor != 0, 1, 100.0, "DEV6060", "Humidity", "Humidity", "humidity",
                           humidity);
}

uint32_t DEV6060::GetPressure(hvxccd_handle* handle, double* pressure) {
  return readChamberSensor(handle, hasPressureSensor != 0, 8, 10.0, "DEV6060", "Pressure", "Pressure", "pressure",
                           pressure);
}

uint32_t DEV6060::SetGPSOn(hvxccd_handle* handle, uint8_t on) {
  hvxccd_log(4, "HVXCCD|DEV6060|SetGPSOn|SetGPSOn %d", on);
  hvxccd_setGps(*this, handle, on);
  return 0;
}

uint32_t DEV6060::SetChamberCyclePump(hvxccd_handle* handle, uint8_t mode) {
  hvxccd_log(4, "HVXCCD|DEV6060|SetChamberCyclePump|SetChamberCyclePump %d", mode);
  return static_cast<uint32_t>(LowLevelAE(handle, mode));
}

uint32_t DEV6060::SetTrigerMode(hvxccd_handle* handle, uint32_t mode) {
  hvxccd_log(4, "HVXCCD|DEV6060|SetTrigerMode|SetTrigerMode %d", mode);
  // The flag follows what the camera is told: a mode whose low byte is 0 turns it off.
  const auto sent = static_cast<uint8_t>(mode);
  // Mode 256 has a low byte of 0, so it sends 0 and clears the flag, while 257 sends 1 and sets
  // it.
  trigermodeon = sent != 0 ? 1 : 0;
  LowLevelAC(handle, sent, 0);
  return 0;
}

// Uses the same command and flag as SetTrigerMode, so whichever of the two is called last decides
// the trigger state. Any nonzero argument is sent as 1.
uint32_t DEV6060::SetTrigerFunction(hvxccd_handle* handle, uint8_t on) {
  hvxccd_log(4, "HVXCCD|DEV6060|SetTrigerFunction|SetTrigerFunction %d", on);
  LowLevelAC(handle, on != 0 ? 1 : 0, 0);
  trigermodeon = on != 0 ? 1 : 0;
  return 0;
}

uint32_t DEV6060::writeFPGA1(hvxccd_handle* handle, uint16_t value) {
  burst_write(*this, handle, 0xBD, 131, value);
  return 0;
}

// The 16-bit frame value is split over two registers, high byte first: 300 is 0x012C, so 132
// receives 1 and 133 receives 0x2C.
uint32_t DEV6060::BurstModeEnd(hvxccd_handle* handle, uint16_t value) {
  burst_write(*this, handle, 0xBD, 132, static_cast<uint16_t>(value >> 8));
  burst_write(*this, handle, 0xBD, 133, static_cast<uint16_t>(value & 0xFF));
  return 0;
}

uint32_t DEV6060::EnableBurstCountFun(hvxccd_handle* handle, uint8_t on) {
  burst_write(*this, handle, 0xB9, 141, on != 0 ? 1 : 0);
  return 0;
}

uint32_t DEV6060::EnableBurstMode(hvxccd_handle* handle, uint8_t on) {
  burst_write(*this, handle, 0xBD, 130, on != 0 ? 1 : 0);
  // The skip flag is the inverse of the burst switch, so both must change together.
  updateskipframes = on != 0 ? 0 : 1;
  return 0;
}

// The two writes form a pulse on register 35, 0 and then 1. The order matters, because it leaves
// the register at 1 when the method returns.
uint32_t DEV6060::ResetFrameCounter(hvxccd_handle* handle) {
  burst_write(*this, handle, 0xB9, 35, 0);
  burst_write(*this, handle, 0xB9, 35, 1);
  return 0;
}

// Register 8 stays at 0 after this call; ReleaseBurstIDLE is the counterpart that puts it back to
// 1.
uint32_t DEV6060::SetBurstIDLE(hvxccd_handle* handle) {
  burst_write(*this, handle, 0xBD, 8, 0);
  return 0;
}

uint32_t DEV6060::ReleaseBurstIDLE(hvxccd_handle* handle) {
  burst_write(*this, handle, 0xBD, 8, 1);
  return 0;
}

uint32_t DEV6060::SetBurstModePatchNumber(hvxccd_handle* handle, uint32_t number) {
  hvxccd_burstPatchNumber(*this, handle, number);
  return 0;
}

uint32_t DEV6060::SetWriteFPGA(hvxccd_handle* handle, uint8_t number, uint8_t reg, uint8_t value) {
  if (number != 0) return kFail;
  WriteTitanFPGA(handle, reg, value);
  return 0;
}

uint32_t DEV6060::SetWriteCMOS(hvxccd_handle*, uint8_t, uint16_t, uint16_t) { return kFail; }

std::unique_ptr<HVXBASE> new_DEV6060() { return std::make_unique<DEV6060>(); }
