#pragma once
// The device layer of the Brevant camera API: one `BrcamDevice` per open video node, the
// driver's private requests, frame formats and rates, properties, memory-mapped streaming
// buffers and the driver event thread. Operations return 0 or more on success and a negative
// errno-style value on failure (-22 invalid, -16 busy, -14 flash or descriptor failure,
// -12 no memory); every failure records a positive code through `BrcamSetError`.

#include <linux/videodev2.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "sdk/brevant/Brcam_Callbacks.h"
#include "sdk/brevant/Brcam_Types.h"
#include "sdk/brevant/pipeline/Brcam_Region.h"

class BrcamDriver;
struct BrcamColourPipeline;
struct BrcamSession;

// State of one stream (video or still) as the device layer keeps it.
struct BrcamStreamFormat {
  uint32_t x_offset = 0;
  uint32_t y_offset = 0;
  int32_t width = 0;   // after subsampling
  int32_t height = 0;
  uint32_t valid = 0;
  uint32_t wide = 0;  // 16-bit samples
  int32_t driver_word = -1;  // -1 until the driver confirmed it
  uint32_t enhancement = 0;  // on-host enhancement mode: 0, 1, 2 or 4
  uint32_t selector = 0;     // 0 video, 1 still
  uint32_t pending = 0;      // differs from what the driver holds
  uint16_t subsampling_x = 1;  // (flag byte << 8) | factor
  uint16_t subsampling_y = 1;
};

struct BrcamMappedBuffer {
  void* address = nullptr;  // null when unmapped
  size_t length = 0;
};

// The calibration records read from the camera's calibration map at open: the store from
// its first record up to and including the end header, and the defect lists inside it.
struct BrcamCalibrationCache {
  std::unique_ptr<uint8_t[]> calib_store;  // null: no cache
  uint32_t calib_store_len = 0;
  const uint8_t* defect_list = nullptr;  // tag 1
  uint32_t defect_list_len = 0;
  const uint8_t* extra_defect_list = nullptr;  // tag 9
  uint32_t extra_defect_list_len = 0;
  const uint8_t* column_defects = nullptr;  // tag 5
  uint32_t column_defects_len = 0;
  const uint8_t* cluster_defects = nullptr;  // tag 7, only when well formed
  uint32_t cluster_defects_len = 0;
  uint32_t calib_options = 0;  // tag 8
};

// State of the auto-focus search: one search per camera, driven frame by frame from the
// API's auto-focus thread.
struct BrcamFocusSearch {
  BrcamRegion af_region;
  uint32_t af_state = 0;    // 0 to 9; 9 ended
  int32_t af_dir = 0;       // +af_step upward, -af_step downward
  int32_t af_step = 0;      // raw focus units, at least 1
  int32_t af_start_pos = 0;
  int32_t af_last_pos = 0;  // position read at the previous step
  int32_t af_prev_pos = 0;  // and at the step before
  int32_t af_target = 0;    // position last commanded
  int32_t af_best_pos = 0;
  uint32_t af_settled = 0;  // the lens had reached its target when it came to rest
  uint32_t af_steps = 0;    // measurements taken
  uint32_t af_expected_steps = 0;
  double af_measure = 0;       // the last measurement
  double af_prev_measure = 0;  // and the one before
  double af_ref_measure = 0;   // at the start position
  int32_t af_peak_pos = 0;
  double af_peak_measure = 0;  // 0: no peak found yet
};

// One frame as the driver handed it back.
struct BrcamDequeued {
  uint32_t index = 0;
  uint32_t bytes = 0;  // within the mapped length
  bool returned = false;  // the driver handed a buffer back
};

struct BrcamDevice {
  BrcamDevice();
  BrcamDevice(const BrcamDevice&) = delete;
  BrcamDevice& operator=(const BrcamDevice&) = delete;
  ~BrcamDevice();

  BrcamDriver* driver = nullptr;
  int descriptor = 0;
  uint32_t node = 0;
  uint32_t native_format_word = 0;
  uint32_t enhancement_caps = 0;
  BrcamStreamFormat video;
  BrcamStreamFormat still;
  std::atomic<uint32_t> stream_mode{0};
  v4l2_requestbuffers buffer_request{};
  std::vector<BrcamMappedBuffer> buffers;
  v4l2_capability capability{};
  v4l2_cropcap crop{};
  std::binary_semaphore buffer_lock{1};
  std::atomic<uint32_t> streaming{0};
  uint32_t control_only = 0;
  bool reduced = false;  // opened without formats and buffers
  BrcamFocusSearch focus;
  // Creation of the colour pipeline, which concurrent first uses on a fresh handle share.
  std::mutex pipeline_mutex;
  std::unique_ptr<BrcamColourPipeline> pipeline;
  std::vector<uint8_t> blob;
  bool blob_cached = false;
  BrcamCallbackTable<BrcamEventCallback> events;
  // Starting and stopping the event thread; the thread itself never takes it.
  std::mutex event_mutex;
  std::jthread event_thread;
  std::atomic<bool> event_running{false};  // started (under the event lock)
  // Creation of the session, which concurrent first calls on a fresh handle share.
  std::mutex session_mutex;
  std::unique_ptr<BrcamSession> session;
  BrcamCalibrationCache calibration;
  uint32_t processing_flags = 0;
  uint32_t capability_flags = 0;
  uint32_t descriptor_flags = 0;
  // The driver's options word. Bit 0: subsampling keeps 2 x 2 cells in monochrome formats
  // too. No request of the driver is known to report it, so an open leaves it 0.
  uint32_t driver_options = 0;
  int bit_depth = 0;
  uint32_t model_id = 0;
  std::atomic<uint32_t> last_error{0};
  uint32_t extended_format = 0;
  uint32_t lut_channels = 0;
  uint32_t lut_form = 0;  // 0 none, 128 plain table, 130 packed wide table
  // The host table's parameters live on the camera. A change of one reads them, replaces it
  // and uploads the table; this keeps each such change and every upload of the parameters
  // whole, so that two of them on different threads never undo one another.
  std::mutex lut_mutex;
  std::atomic<uint32_t> queue_word{0};
};

// --- errors -----------------------------------------------------------------------------
void BrcamSetError(BrcamDevice* device, uint32_t code);
uint32_t BrcamGetGlobalError();

// One private or V4L2 request on the device's descriptor: the driver's non-negative result,
// or -errno.
int BrcamDevRequest(BrcamDevice* device, unsigned long request, void* argument);

// --- discovery, open and free -------------------------------------------------------------
constexpr int brcam_max_nodes = 17;
int BrcamDevDiscover(BrcamCameraTableEntry* table, int* count);
BrcamDevice* BrcamDevOpen(uint32_t node);
BrcamDevice* BrcamDevOpenControl(uint32_t node);
BrcamDevice* BrcamDevOpenNode(uint32_t node, bool control_only);
void BrcamDevFree(BrcamDevice* device);
int BrcamDevReadCameraInfo(BrcamDevice* device, BrcamCameraInfo* info);
int BrcamDevGetBitDepth(BrcamDevice* device, int* depth);
int BrcamDevDetectBitDepth(BrcamDevice* device);
int BrcamDevReadCapabilities(BrcamDevice* device);
bool BrcamDevIsBigEndian16(const BrcamDevice* device);
bool BrcamDevIsLittleEndian16(const BrcamDevice* device);

// --- formats and rates --------------------------------------------------------------------
int BrcamDevLoadVideoFormat(BrcamDevice* device);
int BrcamDevGetVideoFormat(BrcamDevice* device, BrcamFormat* format);
int BrcamDevGetStillFormat(BrcamDevice* device, BrcamFormat* format);
int BrcamDevSetVideoFormat(BrcamDevice* device, const BrcamFormat& format);
int BrcamDevSetStillFormat(BrcamDevice* device, const BrcamFormat& format);
int BrcamDevProgramFormat(BrcamDevice* device, BrcamStreamFormat& state);
uint32_t BrcamStreamPixelCount(const BrcamStreamFormat& state);
uint32_t BrcamDevVideoPixelCount(const BrcamDevice* device);
uint32_t BrcamDevStillPixelCount(const BrcamDevice* device);
int BrcamDevGetStreamMode(BrcamDevice* device, uint32_t* mode);
int BrcamDevSetStreamMode(BrcamDevice* device, uint32_t mode);
int BrcamDevFrameRateCount(BrcamDevice* device);
int BrcamDevListFrameRates(BrcamDevice* device, int count, uint32_t* rates);
int BrcamDevGetFrameRate(BrcamDevice* device, uint32_t* rate);
int BrcamDevSetFrameRate(BrcamDevice* device, uint32_t rate);
int BrcamDevGetImageFormat(BrcamDevice* device, int stream, BrcamImageFormat* format);
int32_t BrcamDevVideoPixelFormat(const BrcamDevice* device);
int32_t BrcamDevStillPixelFormat(const BrcamDevice* device);
bool BrcamDevOutputImageFormat(BrcamDevice* device, int stream, uint32_t width,
                               uint32_t height, uint32_t pixel_format, BrcamImageFormat* out);
int BrcamDevGetBinningCaps(BrcamDevice* device, BrcamBinningCaps* caps);
// Image-format flags of a driver pixel-format word; false for a word without an entry.
bool BrcamImageFormatFlags(uint32_t driver_word, uint32_t* flags);

// --- properties ---------------------------------------------------------------------------
int BrcamDevQueryProperty(BrcamDevice* device, uint32_t id, int32_t* minimum, int32_t* maximum,
                          int32_t* value, uint32_t* flags);
int BrcamDevGetProperty(BrcamDevice* device, uint32_t id, int32_t* value, uint32_t* flags);
int BrcamDevSetProperty(BrcamDevice* device, uint32_t id, int32_t value, uint32_t flags);
bool BrcamDevGetPropertyBool(BrcamDevice* device, uint32_t id, int32_t* value, uint32_t* flags);
bool BrcamDevSetPropertyBool(BrcamDevice* device, uint32_t id, int32_t value, uint32_t flags);
bool BrcamDevQueryPropertyBool(BrcamDevice* device, uint32_t id, int32_t* minimum,
                               int32_t* maximum, int32_t* value, uint32_t* flags);
int BrcamDevGetLutParameters(BrcamDevice* device, int64_t* gamma, int64_t* contrast,
                             int64_t* brightness);
int BrcamDevSetLutParameters(BrcamDevice* device, int64_t gamma, int64_t contrast,
                             int64_t brightness);
int BrcamDevUploadPackedLut(BrcamDevice* device, const uint16_t* table, uint32_t table_bytes,
                            const void* header, uint32_t header_bytes);
int BrcamDevUploadLut(BrcamDevice* device, const uint8_t* table);
int BrcamDevReset(BrcamDevice* device);
// The packed lookup-table stream, as it is sent (without the request); exposed for tests.
std::vector<uint8_t> BrcamBuildPackedLutStream(const uint16_t* table, uint32_t entries,
                                               const void* header, uint32_t header_bytes);

// --- driver control channel ---------------------------------------------------------------
int BrcamDevVendorRead(BrcamDevice* device, uint16_t code, uint16_t value, uint32_t length,
                       void* destination);
int BrcamDevVendorWrite(BrcamDevice* device, uint16_t code, uint16_t value, uint32_t length,
                        const void* source);
int BrcamDevVendorReadEx(BrcamDevice* device, uint16_t code, uint16_t value, uint16_t index,
                         uint32_t length, void* buffer);
int BrcamDevVendorWriteEx(BrcamDevice* device, uint16_t code, uint16_t value, uint16_t index,
                          uint32_t length, const void* buffer);
int BrcamDevVendorReadIndexed(BrcamDevice* device, uint16_t code, uint16_t value,
                              uint32_t length, void* buffer);
int BrcamDevVendorWriteIndexed(BrcamDevice* device, uint16_t code, uint16_t value,
                               uint32_t length, const void* buffer);
bool BrcamDevI2cRead(BrcamDevice* device, uint8_t bus_address, void* destination,
                     uint32_t length, uint16_t register_address);
bool BrcamDevI2cWrite(BrcamDevice* device, uint8_t bus_address, const void* source,
                      uint32_t length, uint16_t register_address);
bool BrcamDevEepromWriteVerified(BrcamDevice* device, uint8_t bus_address, const void* source,
                                 uint32_t length, uint16_t register_address);
bool BrcamDevEepromWrite(BrcamDevice* device, const void* source, uint32_t length,
                         uint16_t register_address);

struct BrcamFlashRegion {
  uint32_t sectors;
  uint32_t sector_size;
  uint32_t sub_sector_size;  // 0 when the region has none
  int32_t sector_erase_ms;
  int32_t region_erase_ms;
  int32_t sub_sector_erase_ms;
};
const BrcamFlashRegion* BrcamFlashLayoutRegion(uint32_t row, uint32_t region);
int BrcamDevFlashCheckRange(BrcamDevice* device, uint32_t* address, uint32_t* length,
                            uint32_t* regions, bool align, uint32_t* row, bool* sub_sectors);
int BrcamDevFlashEraseRange(BrcamDevice* device, uint32_t address, uint32_t length);
int BrcamDevFlashWriteRange(BrcamDevice* device, uint32_t address, const void* source,
                            uint32_t length);
int BrcamDevFlashReadRange(BrcamDevice* device, uint32_t address, void* destination,
                           uint32_t length);
int BrcamDevFlashUpdate(BrcamDevice* device, uint32_t address, const void* source,
                        uint32_t length);
bool BrcamDevFlashErase(BrcamDevice* device, uint32_t address, uint32_t length);
bool BrcamDevFlashWrite(BrcamDevice* device, uint32_t address, const void* source,
                        uint32_t length);
bool BrcamDevFlashRead(BrcamDevice* device, uint32_t address, void* destination,
                       uint32_t length);
int BrcamDevFindDescriptor(BrcamDevice* device, uint32_t tag, const uint8_t** data,
                           uint32_t* length);
int BrcamDevReadDescriptorChain(BrcamDevice* device);
int BrcamDevReadStatistics(BrcamDevice* device, uint32_t* size, BrcamStatistics* record);
int BrcamDevWriteRegisters(BrcamDevice* device, uint32_t first, uint32_t count,
                           const uint32_t* words);
int BrcamDevSoftwareTrigger(BrcamDevice* device);
int BrcamDevReadIoPort(BrcamDevice* device, uint8_t* low, uint8_t* high);
int BrcamDevWriteIoPort(BrcamDevice* device, uint16_t value);
int BrcamDevWriteIoSelect(BrcamDevice* device, uint16_t value);
int BrcamDevWriteIoConfig(BrcamDevice* device, uint16_t value);
int BrcamDevWriteControl15(BrcamDevice* device, uint8_t value);
bool BrcamDevReadControl128(BrcamDevice* device, uint8_t* value);
bool BrcamDevReadControl129(BrcamDevice* device, uint8_t* value);
bool BrcamDevWriteControl128(BrcamDevice* device, uint8_t value);
bool BrcamDevWriteControl129(BrcamDevice* device, uint8_t value);

// --- streaming buffers and events ---------------------------------------------------------
int BrcamDevAllocBuffers(BrcamDevice* device);
void BrcamDevFreeBuffers(BrcamDevice* device);
int BrcamDevBufferCount(BrcamDevice* device);
void* BrcamDevBufferAddress(BrcamDevice* device, uint32_t index);
size_t BrcamDevBufferLength(const BrcamDevice* device, uint32_t index);
uint32_t BrcamDevBufferBytesUsed(BrcamDevice* device, uint32_t index);
int BrcamDevBufferDone(BrcamDevice* device, uint32_t index);
int BrcamDevQueueBuffer(BrcamDevice* device, uint32_t index, uint32_t word);
// Takes the next filled buffer; `frame` (may be null) receives the index the driver answered
// and the bytes it filled, limited to the mapped length.
int BrcamDevDequeueBuffer(BrcamDevice* device, uint32_t index, BrcamDequeued* frame = nullptr);
int BrcamDevStreamOn(BrcamDevice* device);
int BrcamDevStreamOff(BrcamDevice* device);
int BrcamDevStreamStartHook(BrcamDevice* device);
int BrcamDevStreamStopHook(BrcamDevice* device);
int BrcamDevAddEventCallback(BrcamDevice* device, int event_bit, BrcamEventCallback function,
                             void* context);
int BrcamDevRemoveEventCallback(BrcamDevice* device, int slot);
int BrcamDevStartEventThread(BrcamDevice* device);
int BrcamDevStopEventThread(BrcamDevice* device);

// Hook for tests: when set, the next event-thread creation fails with this errno.
void BrcamDevFailNextEventThread(int error);
