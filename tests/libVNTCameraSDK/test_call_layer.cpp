// The call layer's session functions: every one answers -6 for a null handle without
// touching what its pointers point at, and the functions that differ from plain forwarding.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Vnt_Session_Rig.h"
#include "libVNTCameraSDK/src/CameraApi_Session.h"

using namespace vnt;

namespace {

// Every output of the calls points into these bytes.
alignas(16) uint8_t sentinel[sizeof(CameraCapability) + sizeof(tCameraExtendedInfo) + 8192];

template <typename T>
T* out() {
  return reinterpret_cast<T*>(sentinel);
}

bool sentinel_untouched() {
  for (const uint8_t b : sentinel)
    if (b != 0x5A) return false;
  return true;
}

struct Call {
  const char* name;
  std::function<int()> run;
};

}  // namespace

TEST(Vnt_Call_Layer, every_session_function_refuses_a_null_handle) {
  const std::vector<Call> calls = {
      {"CameraPlay", [&] { return CameraPlay(nullptr); }},
      {"CameraPause", [&] { return CameraPause(nullptr); }},
      {"CameraGetRawImageBuffer",
       [&] { return CameraGetRawImageBuffer(nullptr, out<CFrameBuffer*>(), 1); }},
      {"CameraImageProcess",
       [&] {
         return CameraImageProcess(nullptr, out<stImageInfo>(), out<const uint8_t>(),
                                   out<uint8_t>());
       }},
      {"CameraImageProcessBounded",
       [&] {
         return CameraImageProcessBounded(nullptr, out<stImageInfo>(), out<const uint8_t>(),
                                          out<uint8_t>(), 1, out<bool>());
       }},
      {"CameraReleaseImageBuffer",
       [&] { return CameraReleaseImageBuffer(nullptr, out<CFrameBuffer>()); }},
      {"CameraSoftTrigger", [&] { return CameraSoftTrigger(nullptr); }},
      {"CameraGetFrameTimestamp",
       [&] { return CameraGetFrameTimestamp(nullptr, out<CFrameBuffer>(), out<uint64_t>()); }},
      {"CameraGetImageToBuffer",
       [&] { return CameraGetImageToBuffer(nullptr, out<uint8_t>(), out<stImageInfo>(), 1); }},
      {"CameraGetImageToBufferEx",
       [&] {
         return CameraGetImageToBufferEx(nullptr, out<uint8_t>(), out<stImageInfo>(),
                                         out<uint64_t>(), 1);
       }},
      {"CameraSnapToBuffer",
       [&] {
         return CameraSnapToBuffer(nullptr, out<CFrameBuffer*>(), out<stImageInfo>(),
                                   out<uint8_t*>(), 1);
       }},
      {"CameraSetSnapResolution",
       [&] { return CameraSetSnapResolution(nullptr, out<const ResolutionDesc>()); }},
      {"CameraGetSnapResolution",
       [&] { return CameraGetSnapResolution(nullptr, out<ResolutionDesc>()); }},
      {"CameraSetCallbackFunction",
       [&] {
         return CameraSetCallbackFunction(nullptr, nullptr, out<void>(), out<Frame_Callback>());
       }},
      {"CameraSendDeviceCommand", [&] { return CameraSendDeviceCommand(nullptr); }},
      {"CameraSendStreamCommand", [&] { return CameraSendStreamCommand(nullptr); }},
      {"CameraDisplayInit", [&] { return CameraDisplayInit(nullptr, out<void>()); }},
      {"CameraDisplay",
       [&] { return CameraDisplay(nullptr, out<const uint8_t>(), out<const stImageInfo>()); }},
      {"CameraSetDisplayCallback",
       [&] {
         return CameraSetDisplayCallback(nullptr, nullptr, out<void>(), out<Display_Callback>());
       }},
      {"CameraSetResolutionEx",
       [&] { return CameraSetResolutionEx(nullptr, out<const ResolutionDesc>()); }},
      {"CameraSetFrameSpeed", [&] { return CameraSetFrameSpeed(nullptr, 1); }},
      {"CameraSetMediaType", [&] { return CameraSetMediaType(nullptr, 1); }},
      {"CameraSetTriggerMode", [&] { return CameraSetTriggerMode(nullptr, 1); }},
      {"CameraPulseGuide", [&] { return CameraPulseGuide(nullptr, 1, 1); }},
      {"CameraSetAutoSaveParam", [&] { return CameraSetAutoSaveParam(nullptr, true); }},
      {"CameraSetCooler", [&] { return CameraSetCooler(nullptr, true); }},
      {"CameraSetTargetTemperature", [&] { return CameraSetTargetTemperature(nullptr, 1); }},
      {"CameraGetTargetTemperature",
       [&] { return CameraGetTargetTemperature(nullptr, out<float>()); }},
      {"CameraGetTemperature", [&] { return CameraGetTemperature(nullptr, out<float>()); }},
      {"CameraGetCoolerPower", [&] { return CameraGetCoolerPower(nullptr, out<int32_t>()); }},
      {"CameraSetResolution", [&] { return CameraSetResolution(nullptr, 1); }},
      {"CameraSetStreamMode", [&] { return CameraSetStreamMode(nullptr, 1); }},
      {"CameraGetStreamMode", [&] { return CameraGetStreamMode(nullptr, out<int32_t>()); }},
      {"CameraSetPacketSize", [&] { return CameraSetPacketSize(nullptr, 1); }},
      {"CameraSetStreamValue", [&] { return CameraSetStreamValue(nullptr, 1, 1); }},
      {"CameraGetStreamValue", [&] { return CameraGetStreamValue(nullptr, 1, out<int32_t>()); }},
      {"CameraReadParameterFromFile",
       [&] { return CameraReadParameterFromFile(nullptr, out<char>()); }},
      {"CameraLoadParameter", [&] { return CameraLoadParameter(nullptr, 1); }},
      {"CameraUpgradeFirmware",
       [&] { return CameraUpgradeFirmware(nullptr, out<char>(), nullptr, out<void>()); }},
      {"CameraSetAeState", [&] { return CameraSetAeState(nullptr, 1); }},
      {"CameraSetAeTarget", [&] { return CameraSetAeTarget(nullptr, 1); }},
      {"CameraGetAeTarget", [&] { return CameraGetAeTarget(nullptr, out<uint16_t>()); }},
      {"CameraSetAnalogGain", [&] { return CameraSetAnalogGain(nullptr, 1); }},
      {"CameraGetAnalogGain", [&] { return CameraGetAnalogGain(nullptr, out<int32_t>()); }},
      {"CameraSetExposureTime", [&] { return CameraSetExposureTime(nullptr, 1); }},
      {"CameraGetExposureTime", [&] { return CameraGetExposureTime(nullptr, out<double>()); }},
      {"CameraGetLineTime", [&] { return CameraGetLineTime(nullptr, out<double>()); }},
      {"CameraSetAeWindow", [&] { return CameraSetAeWindow(nullptr, 1, 1, 1, 1); }},
      {"CameraGetAeWindow",
       [&] {
         return CameraGetAeWindow(nullptr, out<int32_t>(), out<int32_t>(), out<int32_t>(),
                                  out<int32_t>());
       }},
      {"CameraSetAeWinVisible", [&] { return CameraSetAeWinVisible(nullptr, 1); }},
      {"CameraSetAntiFlicker", [&] { return CameraSetAntiFlicker(nullptr, 1); }},
      {"CameraSetLightFrequency", [&] { return CameraSetLightFrequency(nullptr, 1); }},
      {"CameraGetLightFrequency", [&] { return CameraGetLightFrequency(nullptr, out<int32_t>()); }},
      {"CameraSetAeExposureMode", [&] { return CameraSetAeExposureMode(nullptr, 1); }},
      {"CameraGetAeExposureMode", [&] { return CameraGetAeExposureMode(nullptr, out<int32_t>()); }},
      {"CameraSetAeExposureRange", [&] { return CameraSetAeExposureRange(nullptr, 1, 1); }},
      {"CameraGetAeExposureRange",
       [&] { return CameraGetAeExposureRange(nullptr, out<double>(), out<double>()); }},
      {"CameraSetAeAnalogGainRange", [&] { return CameraSetAeAnalogGainRange(nullptr, 1, 1); }},
      {"CameraGetAeAnalogGainRange",
       [&] { return CameraGetAeAnalogGainRange(nullptr, out<int32_t>(), out<int32_t>()); }},
      {"CameraGetFrame", [&] { return CameraGetFrame(nullptr, out<double>()); }},
      {"CameraSetWbMode", [&] { return CameraSetWbMode(nullptr, 1); }},
      {"CameraSetWbGain", [&] { return CameraSetWbGain(nullptr, 1, 1, 1); }},
      {"CameraGetWbGain",
       [&] { return CameraGetWbGain(nullptr, out<uint16_t>(), out<uint16_t>(), out<uint16_t>()); }},
      {"CameraSetOnceWb", [&] { return CameraSetOnceWb(nullptr); }},
      {"CameraSetWbWindow", [&] { return CameraSetWbWindow(nullptr, 1, 1, 1, 1); }},
      {"CameraGetWbWindow",
       [&] {
         return CameraGetWbWindow(nullptr, out<int32_t>(), out<int32_t>(), out<int32_t>(),
                                  out<int32_t>());
       }},
      {"CameraSetWbWinVisible", [&] { return CameraSetWbWinVisible(nullptr, 1); }},
      {"CameraSetGamma", [&] { return CameraSetGamma(nullptr, 1); }},
      {"CameraGetGamma", [&] { return CameraGetGamma(nullptr, out<int32_t>()); }},
      {"CameraSetLutContrast", [&] { return CameraSetLutContrast(nullptr, 1); }},
      {"CameraGetLutContrast", [&] { return CameraGetLutContrast(nullptr, out<int32_t>()); }},
      {"CameraSetSharpness", [&] { return CameraSetSharpness(nullptr, 1); }},
      {"CameraGetSharpness", [&] { return CameraGetSharpness(nullptr, out<int32_t>()); }},
      {"CameraSetSaturation", [&] { return CameraSetSaturation(nullptr, 1); }},
      {"CameraGetSaturation", [&] { return CameraGetSaturation(nullptr, out<int32_t>()); }},
      {"CameraSetContrast", [&] { return CameraSetContrast(nullptr, 1); }},
      {"CameraGetContrast", [&] { return CameraGetContrast(nullptr, out<int32_t>()); }},
      {"CameraSetIspOutFormat", [&] { return CameraSetIspOutFormat(nullptr, 1); }},
      {"CameraGetIspOutFormat", [&] { return CameraGetIspOutFormat(nullptr, out<uint32_t>()); }},
      {"CameraSetMirror", [&] { return CameraSetMirror(nullptr, 1, 1); }},
      {"CameraSetBlackLevel", [&] { return CameraSetBlackLevel(nullptr, 1); }},
      {"CameraGetBlackLevel", [&] { return CameraGetBlackLevel(nullptr, out<int32_t>()); }},
      {"CameraSetLutMode", [&] { return CameraSetLutMode(nullptr, 1); }},
      {"CameraGetLutMode", [&] { return CameraGetLutMode(nullptr, out<int32_t>()); }},
      {"CameraSelectLutPreset", [&] { return CameraSelectLutPreset(nullptr, 1); }},
      {"CameraGetLutPreset", [&] { return CameraGetLutPreset(nullptr, out<int32_t>()); }},
      {"CameraSetCustomLut", [&] { return CameraSetCustomLut(nullptr, 1, out<const uint16_t>()); }},
      {"CameraGetCustomLut", [&] { return CameraGetCustomLut(nullptr, 1, out<uint16_t>()); }},
      {"CameraGetCurrentLut", [&] { return CameraGetCurrentLut(nullptr, 1, out<uint16_t>()); }},
      {"CameraSetIspParam1", [&] { return CameraSetIspParam1(nullptr, 1); }},
      {"CameraSetIspParam2", [&] { return CameraSetIspParam2(nullptr, 1); }},
      {"CameraGetIspParam1", [&] { return CameraGetIspParam1(nullptr, out<int32_t>()); }},
      {"CameraSetMonochrome", [&] { return CameraSetMonochrome(nullptr, 1); }},
      {"CameraSetDemosaicRefine", [&] { return CameraSetDemosaicRefine(nullptr, 1); }},
      {"CameraSetDisplayMode", [&] { return CameraSetDisplayMode(nullptr, 1); }},
      {"CameraDisplayStateA", [&] { return CameraDisplayStateA(nullptr); }},
      {"CameraDisplayStateB", [&] { return CameraDisplayStateB(nullptr); }},
      {"CameraSetDisplayValue", [&] { return CameraSetDisplayValue(nullptr, 1); }},
      {"CameraSetCrossLine", [&] { return CameraSetCrossLine(nullptr, 1, 1, 1, 1, 1); }},
      {"CameraImageOverlay",
       [&] { return CameraImageOverlay(nullptr, out<uint8_t>(), out<const stImageInfo>()); }},
      {"CameraGetTriggerMode", [&] { return CameraGetTriggerMode(nullptr, out<int32_t>()); }},
      {"CameraSetInputLineType", [&] { return CameraSetInputLineType(nullptr, 1, 1); }},
      {"CameraGetInputLineType",
       [&] { return CameraGetInputLineType(nullptr, 1, out<int32_t>()); }},
      {"CameraSetInputLineUse", [&] { return CameraSetInputLineUse(nullptr, 1, 1); }},
      {"CameraGetInputLineUse", [&] { return CameraGetInputLineUse(nullptr, 1, out<int32_t>()); }},
      {"CameraSetOutputLineMode", [&] { return CameraSetOutputLineMode(nullptr, 1, 1); }},
      {"CameraGetOutputLineMode",
       [&] { return CameraGetOutputLineMode(nullptr, 1, out<int32_t>()); }},
      {"CameraSetOutputLineSelect", [&] { return CameraSetOutputLineSelect(nullptr, 1, 1); }},
      {"CameraGetOutputLineSelect",
       [&] { return CameraGetOutputLineSelect(nullptr, 1, out<int32_t>()); }},
      {"CameraSetOutputLineLevel", [&] { return CameraSetOutputLineLevel(nullptr, 1, 1); }},
      {"CameraGetOutputLineLevel",
       [&] { return CameraGetOutputLineLevel(nullptr, 1, out<int32_t>()); }},
      {"CameraSetOutputLineDelay", [&] { return CameraSetOutputLineDelay(nullptr, 1, 1); }},
      {"CameraGetOutputLineDelay",
       [&] { return CameraGetOutputLineDelay(nullptr, 1, out<int32_t>()); }},
      {"CameraSetOutputLineWidth", [&] { return CameraSetOutputLineWidth(nullptr, 1, 1); }},
      {"CameraGetOutputLineWidth",
       [&] { return CameraGetOutputLineWidth(nullptr, 1, out<int32_t>()); }},
      {"CameraSetOutputLineValue", [&] { return CameraSetOutputLineValue(nullptr, 1, 1); }},
      {"CameraGetOutputLineValue",
       [&] { return CameraGetOutputLineValue(nullptr, 1, out<int32_t>()); }},
      {"CameraSetOutputLinePulse", [&] { return CameraSetOutputLinePulse(nullptr, 1, 1, 1); }},
      {"CameraGetOutputLinePulse",
       [&] { return CameraGetOutputLinePulse(nullptr, 1, out<int32_t>(), out<int32_t>()); }},
      {"CameraSetTriggerFrameCount", [&] { return CameraSetTriggerFrameCount(nullptr, 1); }},
      {"CameraGetTriggerFrameCount",
       [&] { return CameraGetTriggerFrameCount(nullptr, out<int32_t>()); }},
      {"CameraSetTriggerTiming", [&] { return CameraSetTriggerTiming(nullptr, 1); }},
      {"CameraGetTriggerTiming", [&] { return CameraGetTriggerTiming(nullptr, out<int32_t>()); }},
      {"CameraSetInputLineTiming", [&] { return CameraSetInputLineTiming(nullptr, 1, 1); }},
      {"CameraGetInputLineTiming",
       [&] { return CameraGetInputLineTiming(nullptr, 1, out<int32_t>()); }},
      {"CameraGetInputLineState",
       [&] { return CameraGetInputLineState(nullptr, 1, out<int32_t>()); }},
      {"CameraGetPacketSize", [&] { return CameraGetPacketSize(nullptr, out<uint32_t>()); }},
      {"CameraSetPacketDelay", [&] { return CameraSetPacketDelay(nullptr, 1); }},
      {"CameraGetPacketDelay", [&] { return CameraGetPacketDelay(nullptr, out<uint32_t>()); }},
      {"CameraGetCapability",
       [&] { return CameraGetCapability(nullptr, out<CameraCapability>()); }},
      {"CameraGetFrameSpeed", [&] { return CameraGetFrameSpeed(nullptr, out<int32_t>()); }},
      {"CameraGetResolutionDesc",
       [&] { return CameraGetResolutionDesc(nullptr, 1, out<ResolutionDesc>()); }},
      {"CameraGetFrameStatistics",
       [&] { return CameraGetFrameStatistics(nullptr, out<tFrameStatistics>()); }},
      {"CameraReadSN", [&] { return CameraReadSN(nullptr, out<uint8_t>(), 1); }},
      {"CameraGetExtendedInfo",
       [&] { return CameraGetExtendedInfo(nullptr, out<tCameraExtendedInfo>()); }},
      {"CameraGetResolutionIndex",
       [&] { return CameraGetResolutionIndex(nullptr, out<int32_t>()); }},
      {"CameraGetCurrentResolution",
       [&] { return CameraGetCurrentResolution(nullptr, out<ResolutionDesc>()); }},
      {"CameraGetOutputSize",
       [&] { return CameraGetOutputSize(nullptr, out<int32_t>(), out<int32_t>()); }},
      {"CameraGetMediaType", [&] { return CameraGetMediaType(nullptr, out<uint32_t>()); }},
      {"CameraSetParameterMode", [&] { return CameraSetParameterMode(nullptr, 1); }},
      {"CameraGetParameterMode", [&] { return CameraGetParameterMode(nullptr, out<int32_t>()); }},
      {"CameraSaveParameter", [&] { return CameraSaveParameter(nullptr, 1); }},
      {"CameraSaveParameterToFile",
       [&] { return CameraSaveParameterToFile(nullptr, out<char>()); }},
      {"CameraGetParameterGroup", [&] { return CameraGetParameterGroup(nullptr, out<int32_t>()); }},
      {"CameraSaveUserData", [&] { return CameraSaveUserData(nullptr, 1, out<uint8_t>(), 1); }},
      {"CameraLoadUserData", [&] { return CameraLoadUserData(nullptr, 1, out<uint8_t>(), 1); }},
      {"CameraGetFriendlyName", [&] { return CameraGetFriendlyName(nullptr, out<char>()); }},
      {"CameraSetFriendlyName", [&] { return CameraSetFriendlyName(nullptr, out<char>()); }},
      {"CameraGetFpgaVersionText", [&] { return CameraGetFpgaVersionText(nullptr, out<char>()); }},
      {"CameraGetProductCode", [&] { return CameraGetProductCode(nullptr, out<int32_t>()); }},
      {"CameraGetParamVersionText",
       [&] { return CameraGetParamVersionText(nullptr, out<char>()); }},
      {"CameraGetAeState", [&] { return CameraGetAeState(nullptr, out<int32_t>()); }},
      {"CameraGetAeWinVisible", [&] { return CameraGetAeWinVisible(nullptr, out<int32_t>()); }},
      {"CameraGetAntiFlicker", [&] { return CameraGetAntiFlicker(nullptr, out<int32_t>()); }},
      {"CameraGetWbMode", [&] { return CameraGetWbMode(nullptr, out<int32_t>()); }},
      {"CameraGetWbWinVisible", [&] { return CameraGetWbWinVisible(nullptr, out<int32_t>()); }},
      {"CameraGetMirror", [&] { return CameraGetMirror(nullptr, 0, out<int32_t>()); }},
      {"CameraGetMonochrome", [&] { return CameraGetMonochrome(nullptr, out<int32_t>()); }},
      {"CameraGetDemosaicRefine", [&] { return CameraGetDemosaicRefine(nullptr, out<int32_t>()); }},
      {"CameraGetCooler", [&] { return CameraGetCooler(nullptr, out<int32_t>()); }},
      {"CameraGetCrossLine",
       [&] {
         return CameraGetCrossLine(nullptr, 0, out<int32_t>(), out<int32_t>(), out<uint32_t>(),
                                   out<int32_t>());
       }},
      {"CameraWriteSN", [&] { return CameraWriteSN(nullptr, out<uint8_t>(), 1); }},
      {"CameraGetLostCount", [&] { return CameraGetLostCount(nullptr, out<int32_t>()); }},
      {"CameraResetDevice", [&] { return CameraResetDevice(nullptr); }},
      {"CameraGetZeroFlag", [&] { return CameraGetZeroFlag(nullptr, out<int32_t>()); }},
      {"CameraStartRecord", [&] { return CameraStartRecord(nullptr, out<char>(), 0, 0, 15); }},
      {"CameraPushOneFrame",
       [&] { return CameraPushOneFrame(nullptr, out<uint8_t>(), out<stImageInfo>()); }},
      {"CameraStopRecord", [&] { return CameraStopRecord(nullptr); }},
      {"CameraSaveImage",
       [&] { return CameraSaveImage(0, out<char>(), out<uint8_t>(), out<stImageInfo>(), 2, 90); }},
  };
  EXPECT_GE(calls.size(), 160u);
  for (const Call& call : calls) {
    std::memset(sentinel, 0x5A, sizeof sentinel);
    EXPECT_EQ(call.run(), -6) << call.name;
    EXPECT_TRUE(sentinel_untouched()) << call.name;
  }
  std::memset(sentinel, 0x5A, sizeof sentinel);
  EXPECT_EQ(CameraGetImageBuffer(nullptr, out<stImageInfo>(), 10), nullptr);
  EXPECT_EQ(CameraConvertFrame(nullptr, out<CFrameBuffer>(), out<stImageInfo>()), nullptr);
  EXPECT_TRUE(sentinel_untouched());
}

TEST(Vnt_Call_Layer, functions_that_differ_from_plain_forwarding) {
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl* h = rig.session;
  // Only the kinds 1 and 2 of serial number are written.
  uint8_t text[32] = "NEWSN";
  EXPECT_EQ(CameraWriteSN(h, text, 0), -6);
  EXPECT_EQ(CameraWriteSN(h, text, 3), -6);
  EXPECT_EQ(CameraWriteSN(h, text, 1), 0);
  uint8_t back[32] = {};
  ASSERT_EQ(CameraReadSN(h, back, 1), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(back), "NEWSN");

  // Eight-bit getters widened.
  int32_t wide = -1;
  CameraSetMonochrome(h, 7);
  ASSERT_EQ(CameraGetMonochrome(h, &wide), 0);
  EXPECT_EQ(wide, 1);
  EXPECT_EQ(CameraGetMonochrome(h, nullptr), -6);
  CameraSetCrossLine(h, 4, 10, 20, 0x123456, 3);
  int32_t x = 0, y = 0, shown = 0;
  uint32_t colour = 0;
  ASSERT_EQ(CameraGetCrossLine(h, 4, &x, &y, &colour, &shown), 0);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(colour, 0x123456u);

  int32_t value = -1;
  EXPECT_EQ(CameraGetLostCount(h, &value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(CameraGetZeroFlag(h, &value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(CameraResetDevice(h), 0);
  EXPECT_EQ(rig.hw().count("ResetDevice()"), 1);
  EXPECT_EQ(CameraGetTriggerMode(h, &value), 0);
  EXPECT_EQ(value, 0);
  stImageInfo info{};
  EXPECT_EQ(CameraGetImageBuffer(h, &info, 10), nullptr);  // not playing: no frame
  EXPECT_EQ(CameraSendStreamCommand(h), -1);               // not playing
  EXPECT_EQ(CameraSendDeviceCommand(h), 0);
  EXPECT_EQ(rig.hw().count("DeviceActionA()"), 1);
}
