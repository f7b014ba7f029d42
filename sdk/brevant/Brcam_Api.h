#pragma once
// The flat function interface through which the program drives Brevant cameras. Functions
// return 1 for success and 0 for failure (or a count, a slot or -1 where noted); a failing
// call records a positive error code in the camera handle and in the process-wide last
// error, which successful calls leave as they were.

#include <cstdint>

#include "sdk/brevant/Brcam_Types.h"

struct BrcamDevice;

// --- cameras and errors -------------------------------------------------------------------
int BrcamScanCameras(BrcamCameraRecord* records, int maximum, int rescan);
int BrcamCountCameras();
int BrcamListCameras(BrcamCameraRecord* records, int maximum);
BrcamDevice* BrcamOpenCamera(int index);
int BrcamCloseCamera(BrcamDevice* device);
uint32_t BrcamLastError();
uint32_t BrcamDeviceLastError(BrcamDevice* device);
int BrcamReadCameraRecord(BrcamDevice* device, BrcamCameraRecord* record);
int BrcamUsbSpeedClass(BrcamDevice* device, int* speed);
int BrcamReadModelId(BrcamDevice* device, int* model);
int BrcamReadInfoWord2(BrcamDevice* device, int* word);
int BrcamReadStreamStatistics(BrcamDevice* device, uint32_t size, BrcamStatistics* record);
int BrcamResetDevice(BrcamDevice* device);

// --- properties ---------------------------------------------------------------------------
int BrcamReadProperty(BrcamDevice* device, uint32_t id, float* value, int* flags);
int BrcamWriteProperty(BrcamDevice* device, uint32_t id, int flags, float value);
int BrcamQueryPropertyRange(BrcamDevice* device, uint32_t id, float* minimum, float* maximum,
                            float* default_value, int* flags);

// --- formats and video --------------------------------------------------------------------
int BrcamApplyFormat(BrcamDevice* device, const BrcamFormat* format, float rate);
int BrcamReadFormat(BrcamDevice* device, BrcamFormat* format, float* rate);
int BrcamListFrameRates(BrcamDevice* device, int count, float* rates);
int BrcamControlVideoStream(BrcamDevice* device, int mode);
int BrcamGrabVideoFrames(BrcamDevice* device, int count, void* buffer);
int BrcamGrabVideoFrameTimed(BrcamDevice* device, void* buffer, uint32_t* length, int timeout_ms);
int BrcamCancelVideoGrab(BrcamDevice* device);
int BrcamSetGrabTimeout(BrcamDevice* device, int still, float milliseconds);

// --- still frames -------------------------------------------------------------------------
int BrcamSnapshot(BrcamDevice* device, const BrcamSnapshotSettings* settings, void* buffer);
int BrcamStillModeOn(BrcamDevice* device, const BrcamSnapshotSettings* settings);
int BrcamTakeStill(BrcamDevice* device, void* buffer);
int BrcamTakeStillTriggered(BrcamDevice* device, void* buffer);
int BrcamTakeStillUntriggered(BrcamDevice* device, void* buffer);
int BrcamStillModeOff(BrcamDevice* device);
int BrcamStillControl(BrcamDevice* device, int mode);
int BrcamApplyStillFormat(BrcamDevice* device, const BrcamFormat* format);
int BrcamApplySnapshotSettings(BrcamDevice* device, const BrcamSnapshotSettings* settings);
int BrcamSoftwareTrigger(BrcamDevice* device);
int BrcamSetHardwareTrigger(BrcamDevice* device, int flag);
int BrcamCancelStillGrab(BrcamDevice* device);

// --- callbacks ----------------------------------------------------------------------------
int BrcamAddVideoCallback(BrcamDevice* device, BrcamFrameCallback function, void* context);
int BrcamRemoveVideoCallback(BrcamDevice* device, int slot);
int BrcamAddRgbVideoCallback(BrcamDevice* device, BrcamRgbCallback function, void* context,
                             int pixel_format);
int BrcamRemoveRgbVideoCallback(BrcamDevice* device, int slot);
int BrcamRgbCallbackFormat(BrcamDevice* device, int* format);
int BrcamAddStillCallback(BrcamDevice* device, BrcamFrameCallback function, void* context);
int BrcamRemoveStillCallback(BrcamDevice* device, int slot);

// --- image files --------------------------------------------------------------------------
int BrcamStoreImage(BrcamDevice* device, uint32_t width, uint32_t height, int pixel_format,
                    const void* data, const char* path);
int BrcamStoreImagePlain(uint32_t width, uint32_t height, int pixel_format, const void* data,
                         const char* path);
int BrcamStoreImageWide(BrcamDevice* device, uint32_t width, uint32_t height, int pixel_format,
                        const void* data, const wchar_t* path);
int BrcamStoreImageWidePlain(uint32_t width, uint32_t height, int pixel_format,
                             const void* data, const wchar_t* path);

// --- device-layer entries -----------------------------------------------------------------
int BrcamVendorRead(BrcamDevice* device, uint16_t code, uint16_t value, uint32_t length,
                    void* destination);
int BrcamVendorWrite(BrcamDevice* device, uint16_t code, uint16_t value, uint32_t length,
                     const void* source);
int BrcamVendorReadIndexed(BrcamDevice* device, uint16_t code, uint16_t value, uint32_t length,
                           void* destination);
int BrcamVendorWriteIndexed(BrcamDevice* device, uint16_t code, uint16_t value,
                            uint32_t length, const void* source);
int BrcamVendorReadEx(BrcamDevice* device, uint16_t code, uint16_t value, uint16_t index,
                      uint32_t length, void* destination);
int BrcamVendorWriteEx(BrcamDevice* device, uint16_t code, uint16_t value, uint16_t index,
                       uint32_t length, const void* source);
int BrcamFlashWrite(BrcamDevice* device, const void* source, uint32_t address, uint32_t length);
int BrcamFlashRead(BrcamDevice* device, void* destination, uint32_t address, uint32_t length);
int BrcamFlashErase(BrcamDevice* device, uint32_t address, uint32_t length);
int BrcamFlashUpdate(BrcamDevice* device, const void* source, uint32_t address,
                     uint32_t length);
int BrcamFlashUpdate2(BrcamDevice* device, const void* source, uint32_t address,
                      uint32_t length);
int BrcamFindCalibration(BrcamDevice* device, void* destination, uint32_t* length,
                         uint32_t tag);

// --- one-shot functions, auto focus and lens calibration ----------------------------------
int BrcamAutoExposureOnce(BrcamDevice* device, uint8_t target, int x, int y, int width,
                          int height);
int BrcamAutoGainOnce(BrcamDevice* device, uint8_t target, int x, int y, int width, int height);
int BrcamAutoWhiteBalanceOnce(BrcamDevice* device, int x, int y, int width, int height);
int BrcamDigitalWhiteBalanceOnce(BrcamDevice* device, int x, int y, int width, int height);
int BrcamWhiteBalanceFromImage(BrcamDevice* device, BrcamSnapshotSettings* settings,
                               const void* frame, int x, int y, int width, int height,
                               float ratio_1, float ratio_2);
int BrcamFocusRunStart(BrcamDevice* device, int x, int y, int width, int height,
                       BrcamProgressCallback callback, float parameter_1, float parameter_2,
                       float parameter_3, void* context);
int BrcamFocusRunWait(BrcamDevice* device, int limit_ms);
int BrcamFocusRunStop(BrcamDevice* device);
int BrcamFocusRunProgress(BrcamDevice* device, float* percent);
int BrcamCalibrateLens(BrcamDevice* device, int force);

// --- conversion, timestamps and extras ----------------------------------------------------
int BrcamReadVideoImageFormat(BrcamDevice* device, BrcamImageFormat* format);
int BrcamReadStillImageFormat(BrcamDevice* device, BrcamImageFormat* format);
int BrcamConvertRgb24(BrcamDevice* device, void* destination, const void* frame,
                      const BrcamImageFormat* format, const void* parameters);
int BrcamConvertRgb32(BrcamDevice* device, void* destination, const void* frame,
                      const BrcamImageFormat* format, const void* parameters);
int BrcamConvertRgb48(BrcamDevice* device, void* destination, const void* frame,
                      const BrcamImageFormat* format, const void* parameters);
int BrcamConvertRgb24BySize(BrcamDevice* device, void* destination, const void* frame,
                            uint32_t width, uint32_t height, uint32_t pixel_format,
                            const uint32_t* parameter_pair);
int BrcamConvertRgb32BySize(BrcamDevice* device, void* destination, const void* frame,
                            uint32_t width, uint32_t height, uint32_t pixel_format,
                            const uint32_t* parameter_pair);
int BrcamConvertRgb48BySize(BrcamDevice* device, void* destination, const void* frame,
                            uint32_t width, uint32_t height, uint32_t pixel_format,
                            const uint32_t* parameter_pair);
int BrcamConvertRgb24Detached(void* destination, const void* frame,
                              const BrcamConversionSettings* settings);
int BrcamConvertRgb32Detached(void* destination, const void* frame,
                              const BrcamConversionSettings* settings);
int BrcamConvertRgb48Detached(void* destination, const void* frame,
                              const BrcamConversionSettings* settings);
// Grey pictures, filled from the last row up: 8-bit rows of the width rounded up to a
// multiple of four bytes (the bytes past the width left as they were), 16-bit rows of
// exactly the pixels.
int BrcamConvertGrey8(BrcamDevice* device, void* destination, const void* frame,
                      const BrcamImageFormat* format, const void* parameters);
int BrcamConvertGrey16(BrcamDevice* device, void* destination, const void* frame,
                       const BrcamImageFormat* format, const void* parameters);
int BrcamExportConversionSettings(BrcamDevice* device, BrcamConversionSettings* record,
                                  uint32_t size, const BrcamImageFormat* format,
                                  const void* parameters);
int BrcamLoadCustomMatrix(BrcamDevice* device, const float matrix[9]);
int BrcamReadColourMatrix(BrcamDevice* device, float matrix[9]);
int BrcamLoadLut(BrcamDevice* device, const uint8_t* table, uint32_t count);
int BrcamLoadLutForChannels(BrcamDevice* device, const uint8_t* table, uint32_t count, int f1,
                            int f2, int f3, int f4);
int BrcamTimestampFrequency(BrcamDevice* device, uint64_t* frequency);
int BrcamReadTimestamp(BrcamDevice* device, uint64_t* timestamp);
int BrcamClearTimestamp(BrcamDevice* device, uint64_t value);
int BrcamEnableTimestamps(BrcamDevice* device, int flag);
int BrcamTimestampsEnabled(BrcamDevice* device, int* enabled);
int BrcamFrameMetadata(BrcamDevice* device, const void* frame, const BrcamImageFormat* format,
                       int kind, uint64_t* value);
int BrcamEnhanceFrame(BrcamDevice* device, void* frame, const BrcamImageFormat* format);
int BrcamEnhanceFrame2(BrcamDevice* device, void* frame, const BrcamImageFormat* format);
int BrcamReadUserMemory(BrcamDevice* device, void* data, uint32_t offset, uint32_t length);
int BrcamWriteUserMemory(BrcamDevice* device, const void* data, uint32_t offset,
                         uint32_t length);
int BrcamSensorBitDepth(BrcamDevice* device, int* depth);
int BrcamReadIoPort(BrcamDevice* device, uint8_t* low, uint8_t* high);
int BrcamWriteIoPort(BrcamDevice* device, uint32_t value);
int BrcamWriteIoSelect(BrcamDevice* device, uint32_t value);
int BrcamWriteIoConfig(BrcamDevice* device, uint32_t value);
int BrcamWriteControl15(BrcamDevice* device, uint32_t value);
int BrcamReadBinningCaps(BrcamDevice* device, BrcamBinningCaps* caps);
int BrcamReadControl128(BrcamDevice* device, uint8_t* value);
int BrcamReadControl129(BrcamDevice* device, uint8_t* value);
int BrcamWriteControl128(BrcamDevice* device, uint32_t value);
int BrcamWriteControl129(BrcamDevice* device, uint32_t value);
int BrcamUnsupported(BrcamDevice* device);

// --- conversion without a camera ----------------------------------------------------------
// 0 or an error code; nothing is recorded.
int BrcamConvertDetached(void* destination, const void* frame, uint32_t output_format,
                         const BrcamImageFormat* format, const void* parameters,
                         const float* matrix);
uint16_t BrcamConversionCrc(const uint8_t* record, uint32_t length);
bool BrcamConvertWithSettings(void* destination, const void* frame,
                              const BrcamConversionSettings* settings, uint32_t output_format);
