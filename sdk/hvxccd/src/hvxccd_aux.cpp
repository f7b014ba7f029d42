// The rest of the flat API: cooler step, guide port, filter wheel, shutter, sensors, OLED and
// serial port, focus, trigger, I2C, raw vendor requests and bulk transfers, PCIe
// pass-throughs, read modes (by handle and, before the open, by id), burst mode, raw
// register writes, advanced commands, the GPS timing unit, the camera type, reset and
// restart, sensor phase re-training, and the init-config flash page and debug block.
//
// Most forward to one operation of the camera object behind the slot guard: a handle no slot
// holds answers 0xFFFFFFFF, a reset or closed slot the value the function names. Narrowed
// results are the operation's result cut to 16 bits. None takes the camera's API lock.

#include <libusb.h>

#include <cstdio>
#include <cstring>

#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"
#include "sdk/usb/Usb_Library.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint8_t kUsb = 3;

enum class Closed { fail, zero };

// The slot guard around one camera operation.
template <typename F>
uint32_t guarded(hvxccd_handle* handle, Closed closed, F&& operation) {
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (call.index() == kNoSlot) return kFail;
  if (!call.camera()) return closed == Closed::fail ? kFail : 0;
  return operation(*call.camera());
}

uint32_t narrow(uint32_t result) { return static_cast<uint16_t>(result); }

void put_be32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace

uint32_t ControlHVXCCDTemp(hvxccd_handle* handle, double target) {
  hvxccd_entry("ControlHVXCCDTemp");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.AutoTempControl(handle, target); });
}

uint32_t ControlHVXCCDGuide(hvxccd_handle* handle, uint32_t direction, uint16_t duration) {
  hvxccd_entry("ControlHVXCCDGuide");
  hvxccd_log(4, "HVXCCD|HVXCCD|ControlHVXCCDGuide|direction,duration %d %d", direction, duration);
  return guarded(handle, Closed::fail,
                 [&](HVXBASE& c) { return c.Send2GuiderPort(handle, direction, duration); });
}

uint32_t GetHVXCCDCFWStatus(hvxccd_handle* handle, char* status) {
  hvxccd_entry("GetHVXCCDCFWStatus");
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (call.index() == kNoSlot) return kFail;
  uint32_t result = kFail;
  if (call.camera() && status) result = call.camera()->GetCFWStatus(handle, status);
  hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDCFWStatus|status[0] %c", status ? status[0] : ' ');
  return result;
}

uint32_t IsHVXCCDCFWPlugged(hvxccd_handle* handle) {
  hvxccd_entry("IsHVXCCDCFWPlugged");
  const uint32_t result =
      guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.IsCFWPlugged(handle); });
  hvxccd_log(4, "HVXCCD|HVXCCD|IsHVXCCDCFWPlugged|ret %d", static_cast<int>(result));
  return result;
}

uint32_t SendOrder2HVXCCDCFW(hvxccd_handle* handle, char* order, uint32_t length) {
  hvxccd_entry("SendOrder2HVXCCDCFW");
  hvxccd_log(4, "HVXCCD|HVXCCD|SendOrder2HVXCCDCFW|order[0] %c length %d",
             order && length > 0 ? order[0] : ' ', length);
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.SendOrder2CFW(handle, order, length); });
}

// Trigger control (no log lines).
uint32_t GetHVXCCDTrigerModeNumber(hvxccd_handle* handle, uint32_t* number) {
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.GetTrigerModeNumber(handle, number); });
}
uint32_t GetHVXCCDTrigerModeName(hvxccd_handle* handle, uint32_t index, char* name) {
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.GetTrigerModeName(handle, index, name); });
}
uint32_t SetHVXCCDTrigerInterface(hvxccd_handle* handle, uint32_t interface) {
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.SetTrigerInterface(handle, interface); });
}
uint32_t SetHVXCCDTrigerMode(hvxccd_handle* handle, uint32_t mode) {
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.SetTrigerMode(handle, mode); });
}
uint32_t SetHVXCCDTrigerFunction(hvxccd_handle* handle, uint8_t on) {
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.SetTrigerFunction(handle, on); });
}
uint32_t EnableHVXCCDTrigerOut(hvxccd_handle* handle) {
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.EnableTrigerOut(handle); });
}
uint32_t SendSoftTriger2HVXCCDCam(hvxccd_handle* handle) {
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.SendSoftTriger2Cam(handle); });
}
uint32_t SetHVXCCDTrigerFilterOnOff(hvxccd_handle* handle, uint8_t on) {
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.SetTrigerFilterOnOff(handle, on); });
}
uint32_t SetHVXCCDTrigerFilterExposure(hvxccd_handle* handle, uint32_t time) {
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.SetTrigerFilterExposure(handle, time); });
}

uint32_t SetHVXCCDTwoChannelCombineParameter(hvxccd_handle* handle, double x, double ah,
                                             double bh, double al, double bl) {
  hvxccd_entry("SetHVXCCDTwoChannelCombineParameter");
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (call.index() == kNoSlot) return kFail;
  hvxccd_log(4, "HVXCCD|HVXCCD|SetHVXCCDTwoChannelCombineParameter|x ah bh al bl %f %f %f %f %f", x,
             ah, bh, al, bl);
  if (!call.camera()) return kFail;
  return call.camera()->SetHVXCCDTwoChannelCombineParameter(handle, x, ah, bh, al, bl);
}

uint32_t GetHVXCCDFocusArea(hvxccd_handle* handle, uint32_t* x, uint32_t* y, uint32_t* w,
                            uint32_t* h) {
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.GetFocusArea(x, y, w, h); });
}

uint32_t SetHVXCCDFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) {
  hvxccd_entry("SetHVXCCDFocusSetting");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.SetFocusSetting(handle, x, y); });
}

// OLED display and serial port.
uint32_t SetHVXCCDZorovUroSerialParam(hvxccd_handle* handle, uint32_t option) {
  hvxccd_entry("SetHVXCCDZorovUroSerialParam");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.SetZorovUroSerialParam(handle, option); });
}
uint32_t HVXCCDZorovUroSerialTX(hvxccd_handle* handle, const char* bytes, uint32_t length) {
  hvxccd_entry("HVXCCDZorovUroSerialTX");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.ZorovUroSerialTX(handle, bytes, length); });
}
uint32_t HVXCCDZorovUroSerialRX(hvxccd_handle* handle, char* buffer) {
  hvxccd_entry("HVXCCDZorovUroSerialRX");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.ZorovUroSerialRX(handle, buffer); });
}
uint32_t HVXCCDZorovUroOledOnOff(hvxccd_handle* handle, uint8_t on) {
  hvxccd_entry("HVXCCDZorovUroOledOnOff");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.ZorovUroOledOnOff(handle, on); });
}
uint32_t SetHVXCCDZorovUroOledBrightness(hvxccd_handle* handle, uint8_t brightness) {
  hvxccd_entry("SetHVXCCDZorovUroOledBrightness");
  return guarded(handle, Closed::fail,
                 [&](HVXBASE& c) { return c.SetZorovUroOledBrightness(handle, brightness); });
}
uint32_t SendFourLine2HVXCCDZorovUroOled(hvxccd_handle* handle, char* line1, char* line2,
                                         char* line3, char* line4) {
  hvxccd_entry("SendFourLine2HVXCCDZorovUroOled");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) {
    return c.SendFourLine2ZorovUroOled(handle, line1, line2, line3, line4);
  });
}
uint32_t SendTwoLine2HVXCCDZorovUroOled(hvxccd_handle* handle, char* line1, char* line2) {
  hvxccd_entry("SendTwoLine2HVXCCDZorovUroOled");
  return guarded(handle, Closed::fail,
                 [&](HVXBASE& c) { return c.SendTwoLine2ZorovUroOled(handle, line1, line2); });
}
uint32_t SendOneLine2HVXCCDZorovUroOled(hvxccd_handle* handle, char* line) {
  hvxccd_entry("SendOneLine2HVXCCDZorovUroOled");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.SendOneLine2ZorovUroOled(handle, line); });
}

// Status, shutter, sensors.
uint32_t GetHVXCCDCameraStatus(hvxccd_handle* handle, uint8_t* status) {
  hvxccd_entry("GetHVXCCDCameraStatus");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.GetCameraStatus(handle, status); });
}
uint32_t GetHVXCCDShutterStatus(hvxccd_handle* handle) {
  hvxccd_entry("GetHVXCCDShutterStatus");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.GetShutterStatus(handle); });
}
uint32_t ControlHVXCCDShutter(hvxccd_handle* handle, uint8_t state) {
  hvxccd_entry("ControlHVXCCDShutter");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.ControlShutter(handle, state); });
}
uint32_t GetHVXCCDHumidity(hvxccd_handle* handle, double* humidity) {
  hvxccd_entry("GetHVXCCDHumidity");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.GetHumidity(handle, humidity); });
}
uint32_t GetHVXCCDPressure(hvxccd_handle* handle, double* pressure) {
  hvxccd_entry("GetHVXCCDPressure");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.GetPressure(handle, pressure); });
}

// I2C and fine tone.
uint32_t HVXCCDI2CTwoWrite(hvxccd_handle* handle, uint16_t reg, uint16_t value) {
  hvxccd_entry("HVXCCDI2CTwoWrite");
  return guarded(handle, Closed::fail,
                 [&](HVXBASE& c) { return static_cast<uint32_t>(c.i2cWrite16(handle, reg, value)); });
}
uint32_t HVXCCDI2CTwoRead(hvxccd_handle* handle, uint16_t reg) {
  hvxccd_entry("HVXCCDI2CTwoRead");
  const uint32_t result = guarded(handle, Closed::zero, [&](HVXBASE& c) {
    return narrow(static_cast<uint32_t>(c.i2cRead16(handle, reg)));
  });
  return result == kFail ? 0 : result;
}
uint32_t HVXCCDI2C_Write(hvxccd_handle* handle, uint8_t request, uint16_t value, uint16_t index,
                         uint8_t* data, uint16_t length) {
  hvxccd_entry("HVXCCDI2C_Write");
  return guarded(handle, Closed::fail,
                 [&](HVXBASE& c) { return c.I2C_Write(handle, request, value, index, data, length); });
}
uint32_t HVXCCDI2C_Read(hvxccd_handle* handle, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t* data, uint16_t length) {
  hvxccd_entry("HVXCCDI2C_Read");
  return guarded(handle, Closed::zero, [&](HVXBASE& c) {
    return narrow(c.I2C_Read(handle, request, value, index, data, length));
  });
}
uint32_t SetHVXCCDFineTone(hvxccd_handle* handle, uint8_t a, uint8_t b, uint8_t c2, uint8_t d) {
  hvxccd_entry("SetHVXCCDFineTone");
  return guarded(handle, Closed::zero,
                 [&](HVXBASE& c) { return narrow(c.SetFineTone(handle, a, b, c2, d)); });
}
uint32_t TestHVXCCDPIDParas(hvxccd_handle* handle, double proportion, double integral,
                            double derivative) {
  hvxccd_entry("TestHVXCCDPIDParas");
  const uint32_t result = guarded(handle, Closed::zero, [&](HVXBASE& c) {
    return narrow(c.SetPIDParas(proportion, integral, derivative));
  });
  return result == kFail ? 0 : result;
}

// PCIe pass-throughs.
uint32_t HVXCCDPcieRecv(hvxccd_handle* handle, uint8_t* buffer, uint32_t length,
                        uint32_t* received) {
  hvxccd_entry("HVXCCDPcieRecv");
  hvxccd_log(4, "HVXCCD|HVXCCD|HVXCCDPcieRecv|START");
  const uint32_t result = guarded(handle, Closed::fail,
                                  [&](HVXBASE& c) { return c.PcieRecv(handle, buffer, length, received); });
  hvxccd_log(4, "HVXCCD|HVXCCD|HVXCCDPcieRecv|END   ret = %d", static_cast<int>(result));
  return result;
}
uint32_t GetHVXCCDPcieDDRNum(hvxccd_handle* handle) {
  hvxccd_entry("GetHVXCCDPcieDDRNum");
  hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDPcieDDRNum|START");
  const uint32_t result = guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.PcieSend(handle); });
  hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDPcieDDRNum|END   ret = %u", result);
  return result;
}

// Read modes by handle.
uint32_t GetHVXCCDNumberOfReadModes(hvxccd_handle* handle, uint32_t* number) {
  hvxccd_log(4, "HVXCCD | HVXCCD | GetHVXCCDNumberOfReadModes | START");
  const uint32_t result = guarded(handle, Closed::zero,
                                  [&](HVXBASE& c) { return narrow(c.GetHVXCCDNumberOfReadModes(handle, number)); });
  hvxccd_log(4, "HVXCCD | HVXCCD | GetHVXCCDNumberOfReadModes | END | numModes = %d",
             number ? static_cast<int>(*number) : 0);
  return result;
}
uint32_t GetHVXCCDReadModeResolution(hvxccd_handle* handle, uint32_t mode, uint32_t* width,
                                     uint32_t* height) {
  hvxccd_log(4, "HVXCCD | HVXCCD | GetHVXCCDReadModeResolution | START");
  const uint32_t result = guarded(handle, Closed::zero, [&](HVXBASE& c) {
    return narrow(c.GetHVXCCDReadModeResolution(handle, mode, width, height));
  });
  hvxccd_log(4,
             "HVXCCD | HVXCCD | GetHVXCCDReadModeResolution | END | modeNumber = %d width = %d height = %d",
             static_cast<int>(mode), width ? static_cast<int>(*width) : 0,
             height ? static_cast<int>(*height) : 0);
  return result;
}
uint32_t GetHVXCCDReadModeName(hvxccd_handle* handle, uint32_t mode, char* name) {
  hvxccd_log(4, "HVXCCD | HVXCCD | GetHVXCCDReadModeName | START");
  const uint32_t result = guarded(handle, Closed::zero,
                                  [&](HVXBASE& c) { return narrow(c.GetHVXCCDReadModeName(handle, mode, name)); });
  hvxccd_log(4, "HVXCCD | HVXCCD | GetHVXCCDReadModeName | END | modeNumber = %d name = %s",
             static_cast<int>(mode), name ? name : "");
  return result;
}
uint32_t SetHVXCCDReadMode(hvxccd_handle* handle, uint32_t mode) {
  hvxccd_log(4, "HVXCCD | HVXCCD | SetHVXCCDReadMode | START | modeNumber = %d", static_cast<int>(mode));
  const uint32_t result =
      guarded(handle, Closed::zero, [&](HVXBASE& c) { return narrow(c.SetHVXCCDReadMode(handle, mode)); });
  hvxccd_log(4, "HVXCCD | HVXCCD | SetHVXCCDReadMode | END");
  return result;
}
uint32_t GetHVXCCDReadMode(hvxccd_handle* handle, uint32_t* mode) {
  hvxccd_log(4, "HVXCCD | HVXCCD | GetHVXCCDReadMode | START");
  const uint32_t result =
      guarded(handle, Closed::zero, [&](HVXBASE& c) { return narrow(c.GetHVXCCDReadMode(handle, mode)); });
  hvxccd_log(4, "HVXCCD | HVXCCD | GetHVXCCDReadMode | END | numModes = %d", mode ? static_cast<int>(*mode) : 0);
  return result;
}

// Burst mode and raw writes.
uint32_t SetHVXCCDBurstModeStartEnd(hvxccd_handle* handle, uint16_t start, uint16_t end) {
  hvxccd_entry("SetHVXCCDBurstModeStartEnd");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) {
    c.writeFPGA1(handle, start);
    return c.BurstModeEnd(handle, end);
  });
}
uint32_t EnableHVXCCDBurstCountFun(hvxccd_handle* handle, uint8_t on) {
  hvxccd_entry("EnableHVXCCDBurstCountFun");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.EnableBurstCountFun(handle, on); });
}
uint32_t EnableHVXCCDBurstMode(hvxccd_handle* handle, uint8_t on) {
  hvxccd_entry("EnableHVXCCDBurstMode");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.EnableBurstMode(handle, on); });
}
uint32_t ResetHVXCCDFrameCounter(hvxccd_handle* handle) {
  hvxccd_entry("ResetHVXCCDFrameCounter");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.ResetFrameCounter(handle); });
}
uint32_t SetHVXCCDBurstIDLE(hvxccd_handle* handle) {
  hvxccd_entry("SetHVXCCDBurstIDLE");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.SetBurstIDLE(handle); });
}
uint32_t ReleaseHVXCCDBurstIDLE(hvxccd_handle* handle) {
  hvxccd_entry("ReleaseHVXCCDBurstIDLE");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.ReleaseBurstIDLE(handle); });
}
uint32_t SetHVXCCDBurstModePatchNumber(hvxccd_handle* handle, uint32_t number) {
  hvxccd_entry("SetHVXCCDBurstModePatchNumber");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.SetBurstModePatchNumber(handle, number); });
}
uint32_t SetHVXCCDEnableLiveModeAntiRBI(hvxccd_handle* handle, uint32_t on) {
  hvxccd_entry("SetHVXCCDEnableLiveModeAntiRBI");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.SetEnableLiveModeAntiRBI(handle, on); });
}
uint32_t SetHVXCCDWriteFPGA(hvxccd_handle* handle, uint8_t number, uint8_t reg, uint8_t value) {
  hvxccd_entry("SetHVXCCDWriteFPGA");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.SetWriteFPGA(handle, number, reg, value); });
}
uint32_t SetHVXCCDWriteCMOS(hvxccd_handle* handle, uint8_t number, uint16_t reg, uint16_t value) {
  hvxccd_entry("SetHVXCCDWriteCMOS");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.SetWriteCMOS(handle, number, reg, value); });
}
uint32_t SetHVXCCDAdvancedCommand(hvxccd_handle* handle, uint32_t command, uint32_t* p1,
                                  uint32_t* p2, uint32_t* p3) {
  hvxccd_entry("SetHVXCCDAdvancedCommand");
  return guarded(handle, Closed::fail,
                 [&](HVXBASE& c) { return c.SetHVXCCDAdvancedCommand(handle, command, p1, p2, p3); });
}
uint32_t EnableHVXCCDImageOSD(hvxccd_handle* handle, uint32_t on) {
  hvxccd_entry("EnableHVXCCDImageOSD");
  return guarded(handle, Closed::fail, [&](HVXBASE& c) { return c.EnableImageOSD(handle, on); });
}
uint32_t GetHVXCCDPreciseExposureInfo(hvxccd_handle* handle, uint32_t* a, uint32_t* b,
                                      uint32_t* c3, uint32_t* d) {
  hvxccd_entry("GetHVXCCDPreciseExposureInfo");
  // The call hands out the record's first four words; the rest stays here.
  uint32_t e = 0, f = 0;
  uint8_t flag = 0;
  return guarded(handle, Closed::fail, [&](HVXBASE& c) {
    return c.GetPreciseExposureInfo(handle, a, b, c3, d, &e, &f, &flag);
  });
}
uint32_t GetHVXCCDRollingShutterEndOffset(hvxccd_handle* handle, uint32_t row, double* offset) {
  hvxccd_entry("GetHVXCCDRollingShutterEndOffset");
  return guarded(handle, Closed::fail,
                 [&](HVXBASE& c) { return c.GetRollingShutterEndOffset(handle, row, offset); });
}

uint32_t GetHVXCCDType(hvxccd_handle* handle) {
  hvxccd_entry("GetHVXCCDType");
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (call.index() == kNoSlot) return kFail;
  if (!call.camera()) return 0;
  // A PCIe camera's handle is its link, not a bus device: its type is what the card reported.
  if (call.camera()->usbtype == 5) return narrow(HVXCCDPCIESeriesMatch(call.index(), pcie_link_of(handle)));
  return narrow(HVXCCDSeriesMatch(call.index(), handle));
}

uint32_t DownloadFX3FirmWare(uint16_t, uint16_t, const char*) {
  hvxccd_entry("DownloadFX3FirmWare");
  return 0;
}

// Raw vendor requests.
uint32_t HVXCCDVendRequestWrite(hvxccd_handle* handle, uint8_t request, uint16_t value,
                                uint16_t index, uint32_t length, uint8_t* data) {
  // Only the data bytes given are printed.
  char bytes[48] = "";
  if (data && length >= 2)
    std::snprintf(bytes, sizeof bytes, " data[0] = %x data[1] = %x", data[0], data[1]);
  else if (data && length == 1)
    std::snprintf(bytes, sizeof bytes, " data[0] = %x", data[0]);
  hvxccd_log(4,
             "HVXCCD|HVXCCD|HVXCCDVendRequestWrite|  HVXCCDVendRequestWrite   req = %x value = %x index1 "
             "= %x length = %d%s",
             request, value, index, static_cast<int>(length), bytes);
  return guarded(handle, Closed::zero, [&](HVXBASE& c) {
    return narrow(static_cast<uint32_t>(c.VendRequestWrite(handle, request, value, index, length, data)));
  });
}

uint32_t HVXCCDVendRequestRead(hvxccd_handle* handle, uint8_t request, uint16_t value,
                               uint16_t index, uint32_t length, uint8_t* data) {
  hvxccd_entry("HVXCCDVendRequestRead");
  return guarded(handle, Closed::zero, [&](HVXBASE& c) {
    return narrow(static_cast<uint32_t>(c.VendRequestRead(handle, request, value, index, length, data)));
  });
}

// Bulk transfers.
uint32_t HVXCCDReadUSB_SYNC(hvxccd_handle* handle, uint8_t endpoint, uint32_t length,
                            uint8_t* buffer, uint32_t timeout_ms) {
  hvxccd_entry("HVXCCDReadUSB_SYNC");
  const Camera_Call call(handle, Camera_Call::Check::slot_only);
  if (!call.passed()) return kFail;
  if (!call.camera() || call.camera()->usbtype != kUsb) return 0;
  if (length > 0x7FFFFFFF || (length > 0 && !buffer)) return kFail;
  int moved = 0;
  const int result = Orvix::usb_library().bulk_transfer(handle, endpoint, buffer,
                                                        static_cast<int>(length), &moved, timeout_ms);
  if (result != 0 || static_cast<uint32_t>(moved) < length)
    hvxccd_log(4,
               "HVXCCD|HVXCCD|HVXCCDReadUSB_SYNC|HVXCCDReadUSB_SYNC: retVal: %d, requested/transferred "
               "bytes: %d / %d \n",
               result, static_cast<int>(length), moved);
  return static_cast<uint32_t>(result);
}

uint32_t HVXCCDLibusbBulkTransfer(hvxccd_handle* handle, uint8_t endpoint, uint8_t* buffer,
                                  uint32_t length, uint32_t* transferred, uint32_t timeout_ms) {
  hvxccd_entry("HVXCCDLibusbBulkTransfer");
  hvxccd_log(4, "HVXCCD|HVXCCD|HVXCCDLibusbBulkTransfer|endpoint 0x%x length %d timeout %d", endpoint,
             static_cast<int>(length), static_cast<int>(timeout_ms));
  if (!handle || length > 0x7FFFFFFF || (length > 0 && !buffer)) return kFail;
  {
    // The handle of a PCIe camera is its link, which no bus transfer can take.
    const Camera_Call call(handle, Camera_Call::Check::slot_only);
    if (call.camera() && call.camera()->usbtype == 5) return kFail;
  }
  Orvix::Usb_Library& usb = Orvix::usb_library();
  int moved = 0;
  const int result = usb.bulk_transfer(handle, endpoint, buffer, static_cast<int>(length), &moved,
                                       timeout_ms);
  if (transferred) *transferred = static_cast<uint32_t>(moved);
  if (result == 0) return 0;
  libusb_device_descriptor descriptor{};
  libusb_device* device = usb.get_device(handle);
  if (!device || usb.get_device_descriptor(device, &descriptor) != 0 ||
      !hvxccd_isRecoveredProduct(descriptor.idVendor, descriptor.idProduct))
    return static_cast<uint32_t>(result);
  hvxccd_log(4, "HVXCCD|HVXCCD|HVXCCDLibusbBulkTransfer|Error CODE %d", result);
  const int halt = usb.clear_halt(handle, 0x81);
  hvxccd_log(4, "HVXCCD|HVXCAM| is_test_sdk warning  skip Device Reset");
  // A camera gone from the bus: every reading loop stops and the host hears of it.
  if (halt == LIBUSB_ERROR_NO_DEVICE || halt == LIBUSB_ERROR_NOT_FOUND) hvxccd_flagCameraLost(handle);
  return static_cast<uint32_t>(result);
}

// The GPS timing unit; multi-byte numbers go most significant byte first.
uint32_t SetHVXCCDGPSVCOXFreq(hvxccd_handle* handle, uint16_t frequency) {
  hvxccd_entry("SetHVXCCDGPSVCOXFreq");
  const uint16_t f = frequency & 0xFFF;
  uint8_t data[2] = {static_cast<uint8_t>(f >> 8), static_cast<uint8_t>(f)};
  return HVXCCDVendRequestWrite(handle, 0xDD, 0, 0, 2, data);
}

void SetHVXCCDGPSLedCalMode(hvxccd_handle* handle, uint8_t mode) {
  hvxccd_entry("SetHVXCCDGPSLedCalMode");
  uint8_t data[1] = {0};
  HVXCCDVendRequestWrite(handle, 0xD9, mode, 0, 1, data);
}

void SetHVXCCDGPSLedCal(hvxccd_handle* handle, uint32_t position, uint8_t width) {
  hvxccd_entry("SetHVXCCDGPSLedCal");
  uint8_t data[8] = {};
  put_be32(data + 4, position);
  HVXCCDVendRequestWrite(handle, 0xDA, width, 0, 8, data);
}

namespace {

void gps_position(hvxccd_handle* handle, uint8_t edge, uint32_t position, uint8_t width,
                  uint8_t rising_mode, uint8_t falling_mode) {
  if (edge > 1) return;
  SetHVXCCDGPSLedCalMode(handle, edge == 0 ? rising_mode : falling_mode);
  SetHVXCCDGPSLedCal(handle, position, width);
}

}  // namespace

void SetHVXCCDGPSPOSA(hvxccd_handle* handle, uint8_t edge, uint32_t position, uint8_t width) {
  hvxccd_entry("SetHVXCCDGPSPOSA");
  gps_position(handle, edge, position, width, 2, 1);
}

void SetHVXCCDGPSPOSB(hvxccd_handle* handle, uint8_t edge, uint32_t position, uint8_t width) {
  hvxccd_entry("SetHVXCCDGPSPOSB");
  gps_position(handle, edge, position, width, 1, 2);
}

uint32_t SetHVXCCDGPSMasterSlave(hvxccd_handle* handle, uint8_t mode) {
  hvxccd_entry("SetHVXCCDGPSMasterSlave");
  uint8_t data[1] = {0};
  return HVXCCDVendRequestWrite(handle, 0xD8, mode, 0, 1, data);
}

void SetHVXCCDGPSSlaveModeParameter(hvxccd_handle* handle, uint32_t a, uint32_t b, uint32_t c,
                                    uint32_t d, uint32_t e) {
  hvxccd_entry("SetHVXCCDGPSSlaveModeParameter");
  uint8_t first[13] = {};
  put_be32(first, a);
  uint8_t word[4];
  for (int i = 0; i < 3; ++i) {
    put_be32(word, i == 0 ? b : i == 1 ? c : d);
    std::memcpy(first + 4 + 3 * i, word + 1, 3);
  }
  HVXCCDVendRequestWrite(handle, 0xDC, 0, 0, sizeof first, first);
  uint8_t second[8] = {};
  put_be32(second, 100);
  put_be32(second + 4, e);
  HVXCCDVendRequestWrite(handle, 0xDB, 0, 0, sizeof second, second);
}

// Read modes by camera id, usable before the open.
uint32_t GetReadModesNumber(const char* id, uint32_t* count) {
  hvxccd_entry("GetReadModesNumber");
  const uint32_t index = hvxccd_camID2index(id);
  if (index == kNoSlot) return kFail;
  const Camera_Call call(index);
  if (!call.camera()) return kFail;
  return call.camera()->GetHVXCCDNumberOfReadModes(nullptr, count);
}

namespace {

// The mode is one of the camera's: a camera that reports no modes takes none.
bool mode_exists(const char* id, uint32_t mode) {
  uint32_t count = 0;
  GetReadModesNumber(id, &count);
  return count != 0 && mode <= count - 1;
}

}  // namespace

uint32_t GetReadModeName(const char* id, uint32_t mode, char* name) {
  static const char* const kFunction = "GetReadModeName";
  hvxccd_entry(kFunction);
  if (!id) {
    hvxccd_log(4, "|HVXCCD|%s Param deviceId Error", kFunction);
    return kFail;
  }
  if (!name) {
    hvxccd_log(4, "|HVXCCD|%s Param modeName Error", kFunction);
    return kFail;
  }
  const uint32_t index = hvxccd_camID2index(id);
  if (index == kNoSlot) return kFail;
  if (!mode_exists(id, mode)) {
    hvxccd_log(4, "|HVXCCD|%s Param modeIndex Error", kFunction);
    return kFail;
  }
  const Camera_Call call(index);
  if (!call.camera()) return kFail;
  hvxccd_log(4, "|HVXCCD|  %s              -->  1  , %p", kFunction, static_cast<void*>(call.camera()));
  const uint32_t result = call.camera()->GetHVXCCDReadModeName(nullptr, mode, name);
  hvxccd_log(4, "|HVXCCD|  %s              -->  2", kFunction);
  hvxccd_log(4, "HVXCCD | HVXCCD | GetHVXCCDReadModeName | END | modeIndex = %d modeName = %s",
             static_cast<int>(mode), name);
  return result;
}

uint32_t resetDev(const char* id, uint32_t read_mode, uint8_t stream_mode, hvxccd_handle*,
                  uint32_t* width, uint32_t* height, uint32_t bit_depth) {
  static const char* const kFunction = "resetDev";
  hvxccd_entry(kFunction);
  if (hvxccd_camID2index(id) == kNoSlot) {
    hvxccd_log(4, "|HVXCCD| error %s", kFunction);
    return kFail;
  }
  hvxccd_entry(kFunction);
  if (!mode_exists(id, read_mode)) {
    hvxccd_log(4, "|HVXCCD|%s Param readModeIndex Error", kFunction);
    return kFail;
  }
  hvxccd_log(4, "|HVXCCD|%s param [%s]  readMode[%d]  streamMode[%d] bitDepth[%d]", kFunction, id,
             static_cast<int>(read_mode), stream_mode, static_cast<int>(bit_depth));
  hvxccd_handle* handle = OpenHVXCCD(id);
  SetHVXCCDStreamMode(handle, stream_mode);
  SetHVXCCDReadMode(handle, read_mode);
  InitHVXCCD(handle);
  SetHVXCCDBitsMode(handle, bit_depth);
  double chip_width = 0, chip_height = 0, pixel_width = 0, pixel_height = 0;
  uint32_t bits = 0;
  GetHVXCCDChipInfo(handle, &chip_width, &chip_height, width, height, &pixel_width, &pixel_height, &bits);
  if (stream_mode == 0) return 0;
  if (stream_mode == 1) {
    const Camera_Call call(handle, Camera_Call::Check::slot_only);
    if (call.camera()) call.camera()->BeginLiveExposure(handle);
    return 0;
  }
  hvxccd_log(4, "|HVXCCD|%s Param streamMode Error", kFunction);
  return kFail;
}

void HVXCCDSensorPhaseReTrain(hvxccd_handle* handle) {
  hvxccd_entry("HVXCCDSensorPhaseReTrain");
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (call.index() == kNoSlot) {
    hvxccd_log(4, "|HVXCCD|HVXCCDSensorPhaseReTrain|error: invalid handle");
    return;
  }
  if (!call.camera()) return;
  if (IsHVXCCDControlAvailable(handle, CAM_SENSORPHASERETRAIN) != 0) {
    hvxccd_log(4, "|HVXCCD|HVXCCDSensorPhaseReTrain|error: IsHVXCCDControlAvailable return Error");
    return;
  }
  call.camera()->SensorPhaseReTrain(handle);
}

namespace {

// The init-config flash functions' common guard: the camera, or null after the log line.
template <typename F>
void with_flash_camera(hvxccd_handle* handle, const char* function, F&& work) {
  hvxccd_entry(function);
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (call.index() == kNoSlot) {
    hvxccd_log(4, "|HVXCCD|%s|error: invalid handle", function);
    return;
  }
  if (!call.camera()) return;
  if (IsHVXCCDControlAvailable(handle, CAM_INITCONFIGFLASH) != 0) {
    hvxccd_log(4, "|HVXCCD|%s|error: IsHVXCCDControlAvailable return Error", function);
    return;
  }
  work(*call.camera());
}

bool tagged(const uint8_t* page, size_t at, const char* tag) { return std::memcmp(page + at, tag, 3) == 0; }

}  // namespace

void HVXCCDReadInitConfigFlash(hvxccd_handle* handle, uint8_t* buffer) {
  with_flash_camera(handle, "HVXCCDReadInitConfigFlash", [&](HVXBASE& c) {
    uint8_t page[64] = {};
    c.readFlashPage(handle, page, 1);
    if (buffer) std::memcpy(buffer, page, sizeof page);
  });
}

void HVXCCDEraseInitConfigFlash(hvxccd_handle* handle) {
  with_flash_camera(handle, "HVXCCDEraseInitConfigFlash",
                    [&](HVXBASE& c) { c.initTitanFPGARegisters(handle); });
}

void HVXCCDResetFlashULVOError(hvxccd_handle* handle) {
  with_flash_camera(handle, "HVXCCDResetFlashULVOError", [&](HVXBASE& c) {
    uint8_t page[64] = {};
    c.readFlashPage(handle, page, 1);
    if (!tagged(page, 0, "cfg") || !tagged(page, 8, "err")) {
      hvxccd_log(4, "|HVXCCD|HVXCCDResetFlashULVOError|error: check config header  Error");
      return;
    }
    page[15] = 0;
    c.writeFlashPage(handle, page, 1);
  });
}

void HVXCCDTestFlashULVOError(hvxccd_handle* handle) {
  with_flash_camera(handle, "HVXCCDTestFlashULVOError", [&](HVXBASE& c) {
    hvxccd_log(4, "|HVXCCD|HVXCCDTestFlashULVOError|Warning: This function is for testing ");
    hvxccd_log(4,
               "|HVXCCD|HVXCCDTestFlashULVOError|Warning: Have to Erase flash and init config flash by "
               "camera before test ");
    uint8_t page[64] = {};
    c.readFlashPage(handle, page, 1);
    if (!tagged(page, 0, "cfg") || !tagged(page, 8, "err")) {
      hvxccd_log(4, "|HVXCCD|HVXCCDTestFlashULVOError|error: check config header  Error");
      return;
    }
    c.initTitanFPGARegisters(handle);
    page[15] = 1;
    c.writeFlashPage(handle, page, 1);
  });
}

void HVXCCDSetFlashInitPWM(hvxccd_handle* handle, uint8_t pwm) {
  with_flash_camera(handle, "HVXCCDSetFlashInitPWM", [&](HVXBASE& c) {
    uint8_t page[64] = {};
    c.readFlashPage(handle, page, 1);
    if (!tagged(page, 0, "cfg")) {
      hvxccd_log(4, "|HVXCCD|HVXCCDSetFlashInitPWM|error: check config header  Error");
      return;
    }
    if (!tagged(page, 16, "pwm")) {
      hvxccd_log(4, "|HVXCCD|HVXCCDSetFlashInitPWM|error: check pwm header  Error");
      return;
    }
    page[19] = '+';
    page[23] = pwm;
    c.writeFlashPage(handle, page, 1);
  });
}

void HVXCCDGetDebugDataD3(hvxccd_handle* handle, uint8_t* buffer) {
  with_flash_camera(handle, "HVXCCDGetDebugDataD3", [&](HVXBASE& c) {
    uint8_t block[64] = {};
    c.readDebugBlockD3(handle, block);
    if (buffer) std::memcpy(buffer, block, sizeof block);
  });
}
