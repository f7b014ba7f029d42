#pragma once
// Records exchanged with callers of the Brevant camera API and with the kernel driver, and
// the error codes the API records. The exchanged records have fixed layouts; their sizes are
// checked at compile time.

#include <cstdint>

// Error codes recorded by `BrcamSetError`. Codes without a name in the interface carry a
// descriptive one here.
enum BrcamError : uint32_t {
  BrcamNoSuchIndex = 1,
  BrcamInvalidPixelFormat = 3,
  BrcamSubsamplingZero = 4,
  BrcamBusy = 5,
  BrcamPixelFormatNotSupported = 8,
  BrcamInvalidFrameFormat = 9,
  BrcamNotStreaming = 14,
  BrcamCannotSetupFrameFormat = 16,
  BrcamCameraNotFound = 18,
  BrcamTimeout = 19,
  BrcamPropertyUnsupported = 21,
  BrcamDriverFailed = 22,
  BrcamCallbackTableFull = 27,
  BrcamInvalidParameter = 29,
  BrcamNotEnoughResources = 30,
  BrcamFormatNotConvertible = 31,
  BrcamBadMatrixOrRecordSize = 32,
  BrcamFileNotWritten = 33,
  BrcamRegionOutsideFrame = 45,
  BrcamRegionTooDark = 46,
  BrcamSequenceCancelled = 48,
  BrcamNoMemoryArea = 60,
  BrcamMemoryAreaTooSmall = 65,
  BrcamRegionTooBright = 66,
  BrcamNoMemoryMap = 69,
  BrcamBadExtension = 62,
  BrcamUnknownCameraModel = 68,
  BrcamLutChannelsUnavailable = 78,
  BrcamUnexpectedError = 79,
  BrcamStreamingStopped = 80,
  BrcamLensCalibrationFailed = 84,
  BrcamNoColourMatrixOrRun = 85,
  BrcamNoFocusThread = 86,
  BrcamNotAvailable = 98,
  BrcamEnhanceModeMissing = 113,
  BrcamEnhanceModeUnknown = 114,
  BrcamTimestampsDisabled = 118,
  BrcamFrameCounterDisabled = 119,
  BrcamNotInSequence = 122,
  BrcamNotSequenceable = 123,
  BrcamSequenceEntryKind = 124,
  BrcamSequenceOutOfOrder = 125,
  BrcamSequenceFrameOutside = 126,
  BrcamNoBinningDescription = 127,
  BrcamSequenceEntrySize = 128,
  BrcamNodeOpenFailed = 1121,
  BrcamInfoReadFailed = 1122,
  BrcamBufferSetupFailed = 1123,
  BrcamChangeWhileStreaming = 1124,
  BrcamControlOnlyHandle = 1125,
  BrcamUnknownDriverFormat = 1127,
  BrcamBufferLockTaken = 1129,
};

// Camera window and sample width, as the caller asks for it.
struct BrcamFormat {
  uint32_t x_offset = 0;
  uint32_t y_offset = 0;
  uint32_t width = 0;   // sensor pixels, before subsampling
  uint32_t height = 0;
  uint32_t pixel_format = 0;  // 0 8-bit samples, 1 16-bit samples
  uint16_t subsample_x = 1;
  uint16_t flags_x = 0;
  uint16_t subsample_y = 1;
  uint16_t flags_y = 0;
};
static_assert(sizeof(BrcamFormat) == 28);

// Description of a frame or of a conversion output.
struct BrcamImageFormat {
  uint32_t size = 52;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pixel_format = 0;  // 0 8-bit, 1 16-bit, 2 24-bit, 6 32-bit, 7 48-bit, 8 byte per pixel
  uint32_t image_size = 0;
  uint32_t flags = 0;  // bit 0 mono, bit 1 16-bit LSB first, bits 2-3 Bayer phase
  uint32_t model_id = 0;
  uint32_t reserved_28[2] = {0, 0};
  uint32_t bits = 0;  // bits 16-23 sensor bit depth, bits 24-31 enhancement mode
  uint32_t reserved_40[3] = {0, 0, 0};
};
static_assert(sizeof(BrcamImageFormat) == 52);

// Settings of one still frame.
struct BrcamSnapshotSettings {
  float exposure = 0;
  float gain = 0;
  float colour_gain_1 = 0;
  float colour_gain_2 = 0;
  float colour_gain_3 = 0;
  float colour_gain_4 = 0;
  uint32_t strobe_flags = 0;
  float strobe_delay = 0;
  uint32_t hardware_trigger = 0;
  float timeout_ms = 1000;
  BrcamFormat still_format;
  uint32_t shutter_value = 0;
  float delay = 0;
  uint32_t buffer_last_frame = 0;
};
static_assert(sizeof(BrcamSnapshotSettings) == 80);

// Six words describing one camera.
struct BrcamCameraRecord {
  uint32_t words[6] = {};
};

// Node number and the six camera-information words of the driver.
struct BrcamCameraInfo {
  uint32_t node = 0;
  uint32_t info[6] = {};
};
using BrcamCameraTableEntry = BrcamCameraInfo;

// Subsampling factors the camera offers.
struct BrcamBinningCaps {
  uint8_t bytes[20] = {};
};

// A self-contained record for converting frames later without the camera.
struct BrcamConversionSettings {
  uint8_t bytes[140] = {};
};

// Streaming statistics handed to callers: ten words.
struct BrcamStatistics {
  uint32_t words[10] = {};
};

// Callback forms.
using BrcamEventCallback = int (*)(void* context, int event_bit);
using BrcamFrameCallback = void (*)(void* context, const void* frame, uint32_t length);
using BrcamRgbCallback = void (*)(void* context, const void* rgb, uint32_t size, int zero);
using BrcamProgressCallback = void (*)(void* context, float percent);
