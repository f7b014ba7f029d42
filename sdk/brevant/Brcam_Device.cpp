// Discovery of Brevant cameras, the camera handle and the error record.

#include "sdk/brevant/Brcam_Device.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include "sdk/brevant/Brcam_Driver.h"
#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/Brcam_Requests.h"
#include "sdk/brevant/Brcam_Session.h"

namespace {

// The latest code from every handle and from calls without one. It is shared by the process, not
// kept per thread, so a failure elsewhere can replace a code before it is read.
std::atomic<uint32_t> global_error{0};

std::string node_path(uint32_t node) {
  char path[32];
  std::snprintf(path, sizeof path, "/dev/video%u", node);
  return path;
}

bool in(uint32_t value, std::initializer_list<uint32_t> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Both ends of a pair count as inside it.
bool in_ranges(uint32_t value, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
  for (const auto& [low, high] : ranges)
    if (value >= low && value <= high) return true;
  return false;
}

// Sensor bit depth by the low byte of the model id, for drivers that do not answer it.
int model_bit_depth(uint32_t model_id) {
  // Only the low byte selects the depth, so models that differ in higher bytes share an entry. A
  // low byte of 134 lies in 133 to 135 and gives 10; one in no list gives 16.
  const uint32_t low = model_id & 0xFF;
  if (low == 109) return 8;
  if (in(low, {18, 23, 27, 30, 32, 64, 94, 110, 114, 123, 125, 126, 130, 131, 139, 163, 166,
               176, 177, 179, 224, 225, 227}) ||
      in_ranges(low, {{133, 135}, {141, 152}, {157, 161}}))
    return 10;
  if (in(low, {10, 16, 26, 68, 89, 90, 108, 124, 128, 137, 138, 140, 154, 155, 162, 164, 165,
               171, 172, 178, 180, 181, 183, 186, 205, 208, 218, 220, 229}) ||
      in_ranges(low, {{167, 169}, {197, 200}}))
    return 12;
  return 16;
}

}  // namespace

BrcamDevice::BrcamDevice() = default;
BrcamDevice::~BrcamDevice() = default;

// A null device leaves only the process-wide record. Relaxed order is enough because no other data
// is published through these codes.
void BrcamSetError(BrcamDevice* device, uint32_t code) {
  if (device) device->last_error.store(code, std::memory_order_relaxed);
  global_error.store(code, std::memory_order_relaxed);
}

uint32_t BrcamGetGlobalError() { return global_error.load(std::memory_order_relaxed); }

int BrcamDevRequest(BrcamDevice* device, unsigned long request, void* argument) {
  if (!device || !device->driver || device->descriptor < 0) return -EBADF;
  // Cleared first so that a driver that fails without setting errno yields -EIO and not a stale
  // code from an earlier call.
  errno = 0;
  const int result = device->driver->ioctl(device->descriptor, request, argument);
  if (result >= 0) return result;
  return errno > 0 ? -errno : -EIO;
}

// `count` carries the table's capacity in and the number of cameras found out, which may be
// larger: with room for 2 and 3 cameras present, two entries are written and the count becomes 3.
// A null table only counts.
int BrcamDevDiscover(BrcamCameraTableEntry* table, int* count) {
  if (!count) {
    BrcamSetError(nullptr, BrcamInvalidParameter);
    return -22;
  }
  const int capacity = table ? std::max(*count, 0) : 0;
  BrcamDriver& driver = BrcamActiveDriver();
  int found = 0;
  for (uint32_t node = 0; node < brcam_max_nodes; ++node) {
    // Passes the O_TRUNC flag that a control-only open also uses and a full open leaves out.
    const int fd = driver.open(node_path(node).c_str(), O_RDWR | O_TRUNC);
    if (fd < 0) continue;
    uint32_t info[6] = {};
    // A node that opens but does not answer this request is not counted; it is closed like the
    // others.
    if (driver.ioctl(fd, brcam_request::camera_info, info) == 0) {
      ++found;
      if (found <= capacity) {
        BrcamCameraTableEntry& entry = table[found - 1];
        entry.node = node;
        std::copy(std::begin(info), std::end(info), entry.info);
      }
    }
    driver.close(fd);
  }
  *count = found;
  // Ascending by model id, then by the second sort key; equal entries keep their order.
  const int written = std::min(found, capacity);
  // Only the entries written are sorted. When the table is too small it therefore holds the
  // cameras on the lowest nodes, not those with the lowest model ids.
  for (int pass = 1; pass < written; ++pass)
    for (int k = 0; k < written - pass; ++k) {
      const BrcamCameraTableEntry& a = table[k];
      const BrcamCameraTableEntry& b = table[k + 1];
      if (a.info[0] > b.info[0] || (a.info[0] == b.info[0] && a.info[1] > b.info[1]))
        std::swap(table[k], table[k + 1]);
    }
  return 0;
}

BrcamDevice* BrcamDevOpen(uint32_t node) { return BrcamDevOpenNode(node, false); }
BrcamDevice* BrcamDevOpenControl(uint32_t node) { return BrcamDevOpenNode(node, true); }

// Returns a handle that the caller must give back through BrcamDevFree, or null with the reason in
// the process-wide record. Each step after the allocation leaves through `fail`, which undoes
// whatever was set up so far.
BrcamDevice* BrcamDevOpenNode(uint32_t node, bool control_only) {
  BrcamDevice* device = nullptr;
  try {
    device = std::make_unique<BrcamDevice>().release();
  } catch (const std::bad_alloc&) {
    BrcamSetError(nullptr, BrcamNotEnoughResources);
    return nullptr;
  }
  device->driver = &BrcamActiveDriver();
  // The field's default of 0 is a valid descriptor; without this, a failed open would make
  // BrcamDevFree close descriptor 0.
  device->descriptor = -1;
  // The handle does not survive a failed open, so its codes are recorded process-wide only.
  const auto fail = [&](uint32_t code) -> BrcamDevice* {
    // Freeing comes first so that a code recorded during the cleanup does not replace the one that
    // explains the failure.
    BrcamDevFree(device);
    BrcamSetError(nullptr, code);
    return nullptr;
  };
  const int fd = device->driver->open(node_path(node).c_str(),
                                      O_RDWR | (control_only ? O_TRUNC : 0));
  if (fd < 0) return fail(BrcamNodeOpenFailed);
  device->descriptor = fd;
  // Set before the camera info is read, because that function copies the node from the handle.
  device->node = node;
  device->control_only = control_only ? 1 : 0;

  BrcamCameraInfo info;
  if (BrcamDevReadCameraInfo(device, &info) < 0) return fail(BrcamInfoReadFailed);
  device->model_id = info.info[0];
  // A reduced handle is returned here with no formats, buffers or calibration loaded; its bit
  // depth, processing flags and table form keep their zero defaults.
  if (info.info[4] <= 255) {
    device->reduced = true;
    return device;
  }

  uint32_t mode = 0;
  if (BrcamDevRequest(device, brcam_request::get_stream_mode, &mode) < 0)
    return fail(BrcamDriverFailed);
  // A full open puts the camera into stream mode 0, while a control-only open keeps the mode it
  // finds.
  if (!control_only && mode != 0) {
    uint32_t video = 0;
    if (BrcamDevRequest(device, brcam_request::set_stream_mode, &video) < 0)
      return fail(BrcamDriverFailed);
    mode = 0;
  }
  device->stream_mode = mode;

  uint32_t native[2] = {0, 0};
  // The pair request also delivers the enhancement capabilities. If it fails, the single-word
  // request supplies the format alone and the capabilities stay 0.
  if (BrcamDevRequest(device, brcam_request::native_format_pair, native) >= 0) {
    device->native_format_word = native[0];
    device->enhancement_caps = native[1];
  } else {
    uint32_t word = 0;
    if (BrcamDevRequest(device, brcam_request::native_format, &word) < 0)
      return fail(BrcamDriverFailed);
    device->native_format_word = word;
    device->enhancement_caps = 0;
  }

  if (!control_only) {
    if (BrcamDevAllocBuffers(device) < 0) return fail(BrcamBufferSetupFailed);
    if (BrcamDevRequest(device, VIDIOC_QUERYCAP, &device->capability) < 0)
      return fail(BrcamDriverFailed);
    device->crop = {};
    device->crop.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (BrcamDevRequest(device, VIDIOC_CROPCAP, &device->crop) < 0)
      return fail(BrcamDriverFailed);
  }
  if (BrcamDevLoadVideoFormat(device) < 0) {
    // Copied out before `fail` frees the handle that holds it; 0 means that no specific code was
    // recorded.
    const uint32_t code = device->last_error.load();
    return fail(code ? code : BrcamDriverFailed);
  }
  device->streaming = 0;

  // From here on a failed request no longer fails the open; the field concerned falls back to a
  // default.
  if (BrcamDevReadCapabilities(device) < 0) device->capability_flags = 0;
  device->bit_depth = BrcamDevDetectBitDepth(device);

  const uint8_t* data = nullptr;
  uint32_t length = 0;
  // Only a descriptor of exactly four bytes is taken, lowest byte first: 04 00 00 00 gives 0x4,
  // the bit tested below for frame enhancement. Otherwise the flags stay 0.
  if (BrcamDevFindDescriptor(device, 2, &data, &length) == 0 && length == 4) {
    device->descriptor_flags = uint32_t(data[0]) | uint32_t(data[1]) << 8 |
                               uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  }
  BrcamDevLoadCalibration(device);

  // With the enhancement bit added, the value becomes 0xD840.
  device->processing_flags = 0xD040;
  if ((device->descriptor_flags & 0x4) || BrcamModelSupportsFrameEnhance(device->model_id))
    device->processing_flags |= 0x800;

  // The plain form is probed first, so a driver that accepts both probes is used with plain
  // tables.
  if (BrcamDevRequest(device, brcam_request::plain_lut_probe, nullptr) >= 0)
    device->lut_form = 128;
  else if (BrcamDevRequest(device, brcam_request::packed_lut_probe, nullptr) >= 0)
    device->lut_form = 130;
  else
    device->lut_form = 0;

  // A camera without per-channel tables leaves code 21 recorded here; the open still works.
  int32_t value = 0;
  // Starts at 0 so that a read that leaves it untouched does not switch on the per-channel tables.
  uint32_t flags = 0;
  BrcamDevGetProperty(device, 117, &value, &flags);
  if (flags & 0x80000000u) device->lut_channels = 1;
  return device;
}

void BrcamDevFree(BrcamDevice* device) {
  if (!device) return;
  if (device->session) {
    // The session stops its channels first and then frees this record.
    BrcamSessionFree(device->session.get());
    return;
  }
  // Declared ahead of the cleanup so that the record is deleted last, after every step below has
  // used it.
  std::unique_ptr<BrcamDevice> owned(device);
  if (device->pipeline) {
    BrcamColourPipelineFree(device->pipeline.get());
    device->pipeline.reset();
  }
  device->blob.clear();
  device->blob.shrink_to_fit();
  device->blob_cached = false;
  BrcamDevFreeCalibration(device);
  // The event thread ends before the descriptor is closed, and the buffers are released while it
  // is still open, since BrcamDevRequest refuses a negative descriptor.
  BrcamDevStopEventThread(device);
  if (device->descriptor >= 0) {
    BrcamDevFreeBuffers(device);
    device->driver->close(device->descriptor);
    device->descriptor = -1;
  }
}

int BrcamDevReadCameraInfo(BrcamDevice* device, BrcamCameraInfo* info) {
  // Read into a local array so that `info` is left unchanged when the request fails; `info` may be
  // null.
  uint32_t words[6] = {};
  const int result = BrcamDevRequest(device, brcam_request::camera_info, words);
  if (result < 0) {
    BrcamSetError(device, BrcamDriverFailed);
    return result;
  }
  if (info) {
    info->node = device->node;
    std::copy(std::begin(words), std::end(words), info->info);
  }
  return result;
}

int BrcamDevGetBitDepth(BrcamDevice* device, int* depth) {
  if (depth) *depth = device->bit_depth;
  return 0;
}

// The driver's answer counts only from 9 to 16. An answer of 12 is returned as it is; 0 or 8 is
// ignored and the model table decides.
int BrcamDevDetectBitDepth(BrcamDevice* device) {
  uint32_t depth = 0;
  if (BrcamDevRequest(device, brcam_request::bit_depth, &depth) >= 0 && depth >= 9 &&
      depth <= 16)
    return int(depth);
  return model_bit_depth(device->model_id);
}

int BrcamDevReadCapabilities(BrcamDevice* device) {
  uint32_t flags = 0;
  const int result = BrcamDevRequest(device, brcam_request::capabilities, &flags);
  if (result < 0) {
    BrcamSetError(device, BrcamDriverFailed);
    device->capability_flags = 0;
    return result;
  }
  device->capability_flags = flags;
  return result;
}

// The low byte of the native format word decides: 5 and 12 to 15 are big-endian, so a low byte of
// 13 gives true.
bool BrcamDevIsBigEndian16(const BrcamDevice* device) {
  if (!device) return false;
  const uint32_t code = device->native_format_word & 0xFF;
  return code == 5 || (code >= 12 && code <= 15);
}

bool BrcamDevIsLittleEndian16(const BrcamDevice* device) {
  // The plain complement for a non-null device, not a test that samples are 16 bits wide. For
  // null, both functions return false.
  return device && !BrcamDevIsBigEndian16(device);
}
