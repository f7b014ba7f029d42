#pragma once
// The session functions of the call layer: each takes the camera handle (the session
// itself) and the arguments of the session operation of the same name, and answers -6
// without a call for a null handle, touching none of its outputs.

#include <cstdint>

#include "libVNTCameraSDK/src/CameraControl.h"

namespace vnt {

#define VNT_UNPACK(...) __VA_ARGS__

// X(name, (parameters), (arguments)) for operations with arguments, X0(name) for those
// without; each returns the session's result.
#define VNT_SESSION_CALLS(X, X0)                                                                   \
  X0(CameraPlay)                                                                                   \
  X0(CameraPause)                                                                                  \
  X(CameraGetRawImageBuffer, (CFrameBuffer * *out, int32_t wait_ms), (out, wait_ms))               \
  X(CameraImageProcess, (stImageInfo * info, const uint8_t* raw, uint8_t* out), (info, raw, out))  \
  X(CameraImageProcessBounded,                                                                     \
    (stImageInfo * info, const uint8_t* raw, uint8_t* out, uint64_t capacity, bool* too_small),    \
    (info, raw, out, capacity, too_small))                                                         \
  X(CameraReleaseImageBuffer, (CFrameBuffer * frame), (frame))                                     \
  X0(CameraSoftTrigger)                                                                            \
  X(CameraGetFrameTimestamp, (CFrameBuffer * frame, uint64_t * out), (frame, out))                 \
  X(CameraGetImageToBuffer, (uint8_t * out, stImageInfo * info, int32_t wait_ms),                  \
    (out, info, wait_ms))                                                                          \
  X(CameraGetImageToBufferEx,                                                                      \
    (uint8_t * out, stImageInfo * info, uint64_t * timestamp, int32_t wait_ms),                    \
    (out, info, timestamp, wait_ms))                                                               \
  X(CameraSnapToBuffer,                                                                            \
    (CFrameBuffer * *frame, stImageInfo * info, uint8_t * *image, uint32_t wait_ms),               \
    (frame, info, image, wait_ms))                                                                 \
  X(CameraSetSnapResolution, (const ResolutionDesc* desc), (desc))                                 \
  X(CameraGetSnapResolution, (ResolutionDesc * out), (out))                                        \
  X(CameraSetCallbackFunction, (Frame_Callback callback, void* context, Frame_Callback* previous), \
    (callback, context, previous))                                                                 \
  X0(CameraSendDeviceCommand)                                                                      \
  X0(CameraSendStreamCommand)                                                                      \
  X(CameraDisplayInit, (void* window), (window))                                                   \
  X(CameraDisplay, (const uint8_t* image, const stImageInfo* info), (image, info))                 \
  X(CameraSetDisplayCallback,                                                                      \
    (Display_Callback callback, void* context, Display_Callback* previous),                        \
    (callback, context, previous))                                                                 \
  X(CameraSetResolutionEx, (const ResolutionDesc* desc), (desc))                                   \
  X(CameraSetFrameSpeed, (int32_t speed), (speed))                                                 \
  X(CameraSetMediaType, (uint32_t code), (code))                                                   \
  X(CameraSetTriggerMode, (int32_t mode), (mode))                                                  \
  X(CameraPulseGuide, (int32_t direction, int32_t duration), (direction, duration))                \
  X(CameraSetAutoSaveParam, (bool on), (on))                                                       \
  X(CameraSetCooler, (bool on), (on))                                                              \
  X(CameraSetTargetTemperature, (float celsius), (celsius))                                        \
  X(CameraGetTargetTemperature, (float* celsius), (celsius))                                       \
  X(CameraGetTemperature, (float* celsius), (celsius))                                             \
  X(CameraGetCoolerPower, (int32_t * percent), (percent))                                          \
  X(CameraSetResolution, (int32_t index), (index))                                                 \
  X(CameraSetStreamMode, (int32_t mode), (mode))                                                   \
  X(CameraGetStreamMode, (int32_t * mode), (mode))                                                 \
  X(CameraSetPacketSize, (uint32_t size), (size))                                                  \
  X(CameraSetStreamValue, (int32_t kind, int32_t value), (kind, value))                            \
  X(CameraGetStreamValue, (int32_t kind, int32_t * value), (kind, value))                          \
  X(CameraReadParameterFromFile, (const char* path), (path))                                       \
  X(CameraLoadParameter, (int32_t group), (group))                                                 \
  X(CameraUpgradeFirmware, (const char* path, Upgrade_Progress progress, void* context),           \
    (path, progress, context))                                                                     \
  X(CameraSetAeState, (uint8_t on), (on))                                                          \
  X(CameraSetAeTarget, (uint32_t target), (target))                                                \
  X(CameraGetAeTarget, (uint16_t * target), (target))                                              \
  X(CameraSetAnalogGain, (int32_t gain), (gain))                                                   \
  X(CameraGetAnalogGain, (int32_t * gain), (gain))                                                 \
  X(CameraSetExposureTime, (double us), (us))                                                      \
  X(CameraGetExposureTime, (double* us), (us))                                                     \
  X(CameraGetLineTime, (double* us), (us))                                                         \
  X(CameraSetAeWindow, (int32_t left, int32_t top, int32_t width, int32_t height),                 \
    (left, top, width, height))                                                                    \
  X(CameraGetAeWindow, (int32_t * left, int32_t * top, int32_t * width, int32_t * height),         \
    (left, top, width, height))                                                                    \
  X(CameraSetAeWinVisible, (uint8_t on), (on))                                                     \
  X(CameraSetAntiFlicker, (uint8_t on), (on))                                                      \
  X(CameraSetLightFrequency, (int32_t selector), (selector))                                       \
  X(CameraGetLightFrequency, (int32_t * selector), (selector))                                     \
  X(CameraSetAeExposureMode, (int32_t mode), (mode))                                               \
  X(CameraGetAeExposureMode, (int32_t * mode), (mode))                                             \
  X(CameraSetAeExposureRange, (double min_us, double max_us), (min_us, max_us))                    \
  X(CameraGetAeExposureRange, (double* min_us, double* max_us), (min_us, max_us))                  \
  X(CameraSetAeAnalogGainRange, (int32_t min, int32_t max), (min, max))                            \
  X(CameraGetAeAnalogGainRange, (int32_t * min, int32_t * max), (min, max))                        \
  X(CameraGetFrame, (double* frame_time_us), (frame_time_us))                                      \
  X(CameraSetWbMode, (uint8_t mode), (mode))                                                       \
  X(CameraSetWbGain, (int32_t red, int32_t green, int32_t blue), (red, green, blue))               \
  X(CameraGetWbGain, (uint16_t * red, uint16_t * green, uint16_t * blue), (red, green, blue))      \
  X0(CameraSetOnceWb)                                                                              \
  X(CameraSetWbWindow, (int32_t left, int32_t top, int32_t width, int32_t height),                 \
    (left, top, width, height))                                                                    \
  X(CameraGetWbWindow, (int32_t * left, int32_t * top, int32_t * width, int32_t * height),         \
    (left, top, width, height))                                                                    \
  X(CameraSetWbWinVisible, (uint8_t on), (on))                                                     \
  X(CameraSetGamma, (int32_t value), (value))                                                      \
  X(CameraGetGamma, (int32_t * value), (value))                                                    \
  X(CameraSetLutContrast, (int32_t value), (value))                                                \
  X(CameraGetLutContrast, (int32_t * value), (value))                                              \
  X(CameraSetSharpness, (int32_t value), (value))                                                  \
  X(CameraGetSharpness, (int32_t * value), (value))                                                \
  X(CameraSetSaturation, (int32_t value), (value))                                                 \
  X(CameraGetSaturation, (int32_t * value), (value))                                               \
  X(CameraSetContrast, (int32_t value), (value))                                                   \
  X(CameraGetContrast, (int32_t * value), (value))                                                 \
  X(CameraSetIspOutFormat, (uint32_t code), (code))                                                \
  X(CameraGetIspOutFormat, (uint32_t * code), (code))                                              \
  X(CameraSetMirror, (int32_t direction, uint8_t on), (direction, on))                             \
  X(CameraSetBlackLevel, (int32_t level), (level))                                                 \
  X(CameraGetBlackLevel, (int32_t * level), (level))                                               \
  X(CameraSetLutMode, (int32_t mode), (mode))                                                      \
  X(CameraGetLutMode, (int32_t * mode), (mode))                                                    \
  X(CameraSelectLutPreset, (int32_t index), (index))                                               \
  X(CameraGetLutPreset, (int32_t * index), (index))                                                \
  X(CameraSetCustomLut, (int32_t channel, const uint16_t* table), (channel, table))                \
  X(CameraGetCustomLut, (int32_t channel, uint16_t * out), (channel, out))                         \
  X(CameraGetCurrentLut, (int32_t channel, uint16_t * out), (channel, out))                        \
  X(CameraSetIspParam1, (int32_t value), (value))                                                  \
  X(CameraSetIspParam2, (int32_t value), (value))                                                  \
  X(CameraGetIspParam1, (int32_t * value), (value))                                                \
  X(CameraSetMonochrome, (uint8_t on), (on))                                                       \
  X(CameraSetDemosaicRefine, (uint32_t on), (on))                                                  \
  X(CameraSetDisplayMode, (int32_t value), (value))                                                \
  X0(CameraDisplayStateA)                                                                          \
  X0(CameraDisplayStateB)                                                                          \
  X(CameraSetDisplayValue, (int32_t value), (value))                                               \
  X(CameraSetCrossLine, (int32_t index, int32_t x, int32_t y, uint32_t colour, int32_t shown),     \
    (index, x, y, colour, shown))                                                                  \
  X(CameraImageOverlay, (uint8_t * image, const stImageInfo* info), (image, info))                 \
  X(CameraGetTriggerMode, (int32_t * mode), (mode))                                                \
  X(CameraSetInputLineType, (int32_t line, int32_t type), (line, type))                            \
  X(CameraGetInputLineType, (int32_t line, int32_t * type), (line, type))                          \
  X(CameraSetInputLineUse, (int32_t line, int32_t use), (line, use))                               \
  X(CameraGetInputLineUse, (int32_t line, int32_t * use), (line, use))                             \
  X(CameraSetOutputLineMode, (int32_t line, int32_t mode), (line, mode))                           \
  X(CameraGetOutputLineMode, (int32_t line, int32_t * mode), (line, mode))                         \
  X(CameraSetOutputLineSelect, (int32_t line, int32_t value), (line, value))                       \
  X(CameraGetOutputLineSelect, (int32_t line, int32_t * value), (line, value))                     \
  X(CameraSetOutputLineLevel, (int32_t line, int32_t value), (line, value))                        \
  X(CameraGetOutputLineLevel, (int32_t line, int32_t * value), (line, value))                      \
  X(CameraSetOutputLineDelay, (int32_t line, int32_t value), (line, value))                        \
  X(CameraGetOutputLineDelay, (int32_t line, int32_t * value), (line, value))                      \
  X(CameraSetOutputLineWidth, (int32_t line, int32_t value), (line, value))                        \
  X(CameraGetOutputLineWidth, (int32_t line, int32_t * value), (line, value))                      \
  X(CameraSetOutputLineValue, (int32_t line, int32_t value), (line, value))                        \
  X(CameraGetOutputLineValue, (int32_t line, int32_t * value), (line, value))                      \
  X(CameraSetOutputLinePulse, (int32_t line, int32_t period, int32_t width),                       \
    (line, period, width))                                                                         \
  X(CameraGetOutputLinePulse, (int32_t line, int32_t * period, int32_t * width),                   \
    (line, period, width))                                                                         \
  X(CameraSetTriggerFrameCount, (int32_t count), (count))                                          \
  X(CameraGetTriggerFrameCount, (int32_t * count), (count))                                        \
  X(CameraSetTriggerTiming, (int32_t value), (value))                                              \
  X(CameraGetTriggerTiming, (int32_t * value), (value))                                            \
  X(CameraSetInputLineTiming, (int32_t line, int32_t value), (line, value))                        \
  X(CameraGetInputLineTiming, (int32_t line, int32_t * value), (line, value))                      \
  X(CameraGetInputLineState, (int32_t line, int32_t * state), (line, state))                       \
  X(CameraGetPacketSize, (uint32_t * value), (value))                                              \
  X(CameraSetPacketDelay, (uint32_t value), (value))                                               \
  X(CameraGetPacketDelay, (uint32_t * value), (value))                                             \
  X(CameraGetCapability, (CameraCapability * out), (out))                                          \
  X(CameraGetFrameSpeed, (int32_t * speed), (speed))                                               \
  X(CameraGetResolutionDesc, (int32_t index, ResolutionDesc * out), (index, out))                  \
  X(CameraGetFrameStatistics, (tFrameStatistics * out), (out))                                     \
  X(CameraReadSN, (uint8_t * out, int32_t kind), (out, kind))                                      \
  X(CameraGetExtendedInfo, (tCameraExtendedInfo * out), (out))                                     \
  X(CameraGetResolutionIndex, (int32_t * index), (index))                                          \
  X(CameraGetCurrentResolution, (ResolutionDesc * out), (out))                                     \
  X(CameraGetOutputSize, (int32_t * width, int32_t * height), (width, height))                     \
  X(CameraGetMediaType, (uint32_t * out), (out))                                                   \
  X(CameraSetParameterMode, (int32_t mode), (mode))                                                \
  X(CameraGetParameterMode, (int32_t * mode), (mode))                                              \
  X(CameraSaveParameter, (int32_t group), (group))                                                 \
  X(CameraSaveParameterToFile, (const char* path), (path))                                         \
  X(CameraGetParameterGroup, (int32_t * group), (group))                                           \
  X(CameraSaveUserData, (uint32_t offset, uint8_t * data, int32_t length), (offset, data, length)) \
  X(CameraLoadUserData, (uint32_t offset, uint8_t * out, int32_t length), (offset, out, length))   \
  X(CameraGetFriendlyName, (char* out), (out))                                                     \
  X(CameraSetFriendlyName, (const char* text), (text))                                             \
  X(CameraGetFpgaVersionText, (char* out), (out))                                                  \
  X(CameraGetProductCode, (int32_t * out), (out))                                                  \
  X(CameraGetParamVersionText, (char* out), (out))                                                \
  X(CameraStartRecord, (const char* path, int32_t param1, int32_t param2, int32_t frame_rate),     \
    (path, param1, param2, frame_rate))                                                            \
  X(CameraPushOneFrame, (const uint8_t* frame, const stImageInfo* info), (frame, info))            \
  X0(CameraStopRecord)

// Getters whose session operation reports an 8-bit value: W0(name) with the value as the
// only argument, W(name, (parameters), (arguments)) with arguments before it.
#define VNT_SESSION_WIDENED(W, W0)                     \
  W0(CameraGetAeState)                                 \
  W0(CameraGetAeWinVisible)                            \
  W0(CameraGetAntiFlicker)                             \
  W0(CameraGetWbMode)                                  \
  W0(CameraGetWbWinVisible)                            \
  W(CameraGetMirror, (int32_t direction), (direction)) \
  W0(CameraGetMonochrome)                              \
  W0(CameraGetDemosaicRefine)                          \
  W0(CameraGetCooler)

#define VNT_DECLARE_SESSION(name, params, args) int name(CameraControl* handle, VNT_UNPACK params);
#define VNT_DECLARE_SESSION0(name) int name(CameraControl* handle);
#define VNT_DECLARE_WIDENED(name, params, args) \
  int name(CameraControl* handle, VNT_UNPACK params, int32_t* value);
#define VNT_DECLARE_WIDENED0(name) int name(CameraControl* handle, int32_t* value);

VNT_SESSION_CALLS(VNT_DECLARE_SESSION, VNT_DECLARE_SESSION0)
VNT_SESSION_WIDENED(VNT_DECLARE_WIDENED, VNT_DECLARE_WIDENED0)

#undef VNT_DECLARE_SESSION
#undef VNT_DECLARE_SESSION0
#undef VNT_DECLARE_WIDENED
#undef VNT_DECLARE_WIDENED0

// Functions that differ from plain forwarding.
// The converted frame; null for a null handle.
uint8_t* CameraConvertFrame(CameraControl* handle, CFrameBuffer* frame, stImageInfo* info);
// The session's image pointer; null for a null handle.
uint8_t* CameraGetImageBuffer(CameraControl* handle, stImageInfo* info, int32_t wait_ms);
// The last of the four results is widened.
int CameraGetCrossLine(CameraControl* handle, int32_t index, int32_t* x, int32_t* y,
                       uint32_t* colour, int32_t* shown);
// Only the kinds 1 and 2 are written.
int CameraWriteSN(CameraControl* handle, uint8_t* text, int32_t kind);
int CameraGetLostCount(CameraControl* handle, int32_t* count);
int CameraResetDevice(CameraControl* handle);
// Stores 0: the session keeps no value behind it.
int CameraGetZeroFlag(CameraControl* handle, int32_t* value);
// The handle comes as an integer; 0 gives -6.
int CameraSaveImage(intptr_t handle, const char* base_name, const uint8_t* image,
                    const stImageInfo* info, int32_t type, int32_t quality);

}  // namespace vnt
