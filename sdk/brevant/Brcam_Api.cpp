// The flat interface: cameras and errors, properties, formats and video, still frames,
// frame callbacks and the thin entries onto the device layer.

#include "sdk/brevant/Brcam_Api.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/Brcam_Requests.h"
#include "sdk/brevant/Brcam_Session.h"

namespace {

// The camera table of the last scan; enumeration and opening happen on one thread at a time,
// the lock only keeps the table whole.
std::mutex table_mutex;
// The first camera_count entries are valid. Entry n - 1 belongs to the camera that
// BrcamOpenCamera() knows as n.
BrcamCameraTableEntry camera_table[brcam_max_nodes];
// 0 also stands for "not scanned yet", so a listing that finds 0 here runs a discovery.
int camera_count = 0;

// Turns the device layer's convention, negative for failure, into the 1 or 0 of the flat
// interface.
int truth(int result) { return result >= 0 ? 1 : 0; }

// The caller must hold table_mutex, which is not recursive. The result is the number of cameras in
// the table, not of records written: with 3 cameras and a maximum of 2, two records are filled and
// 3 is returned. A failed discovery gives -1.
int scan_locked(BrcamCameraRecord* records, int maximum, bool rescan) {
  if (!records) maximum = 0;
  if (rescan || camera_count == 0) {
    // Emptied before the discovery, so that a failure leaves no entries of an earlier scan in use.
    camera_count = 0;
    // Goes in as the room in the table and comes back as the number found, which is clamped again
    // before it is used as a bound.
    int found = brcam_max_nodes;
    if (BrcamDevDiscover(camera_table, &found) < 0) return -1;
    camera_count = std::min(found, brcam_max_nodes);
  }
  const int written = std::min(std::max(maximum, 0), camera_count);
  for (int i = 0; i < written; ++i) {
    const BrcamCameraTableEntry& entry = camera_table[i];
    records[i].words[0] = entry.info[4] >> 16;
    records[i].words[1] = entry.info[4] & 0xFFFF;
    records[i].words[2] = 0x0200002C;
    records[i].words[3] = entry.info[3];
    records[i].words[4] = entry.info[1];
    records[i].words[5] = entry.info[0];
  }
  return camera_count;
}

// Entries that need a session return 0, -1 or null-like failure values when this finds none,
// before they touch any stream.
BrcamSession* session_of(BrcamDevice* device) { return BrcamSessionForDevice(device); }

// Gives the software trigger the form of a BrcamTriggerStep, so that take_still() can pass it as a
// function pointer, or null for no trigger.
int still_trigger(BrcamSession* session) { return BrcamSessionSoftwareTrigger(session); }

// The lock ends with this call, so callers run BrcamSequenceRefresh() without holding
// sequence_mutex.
bool sequencing_active(BrcamSession* session) {
  std::scoped_lock lock(session->sequence_mutex);
  return session->sequence.flags & 2;
}

// Bytes of one frame of a stream, the most a take may copy.
uint32_t frame_bytes(BrcamDevice* device, bool still) {
  return still ? BrcamDevStillPixelCount(device) : BrcamDevVideoPixelCount(device);
}

// One take bounded by the stream's frame size; a longer frame is refused.
int bounded_take(BrcamStreamChannel* channel, bool still, uint8_t* buffer, uint32_t* taken,
                 BrcamTriggerStep trigger) {
  BrcamDevice* device = channel->session->device;
  const uint32_t capacity = frame_bytes(device, still);
  // Carries the capacity into the take and the frame's length out of it. `taken` is written on
  // success and left alone otherwise.
  uint32_t length = capacity;
  if (!BrcamChannelTakeFrame(channel, buffer, &length, trigger)) return 0;
  if (length > capacity) {
    BrcamSetError(device, BrcamInvalidParameter);
    return 0;
  }
  if (taken) *taken = length;
  return 1;
}

int take_still(BrcamDevice* device, void* buffer, int trigger_rule) {
  BrcamSession* session = session_of(device);
  if (!session) return 0;
  // A positive rule fires the software trigger and a negative one doesn't. Rule 0 fires it unless
  // the hardware trigger is set, in which case the exposure is left to the external signal.
  bool trigger = trigger_rule > 0 || (trigger_rule == 0 && !session->hardware_trigger);
  return bounded_take(&session->still, true, static_cast<uint8_t*>(buffer), nullptr,
                      trigger ? still_trigger : nullptr);
}

// Returns the slot that the caller needs for removal, or a negative number when the table is full.
// That error is recorded without a device, since the table doesn't know its own.
template <typename F>
int add_callback(BrcamCallbackTable<F>& table, F function, void* context) {
  const int slot = table.add(function, context);
  if (slot < 0) BrcamSetError(nullptr, BrcamCallbackTableFull);
  return slot;
}

// A result of 1 says that the slot number was in range, not that a callback was registered there.
template <typename F>
int remove_callback(BrcamCallbackTable<F>& table, int slot) {
  if (slot < 0 || slot >= table.size) return 0;
  table.remove(slot);
  return 1;
}

}  // namespace

// --- cameras and errors -------------------------------------------------------------------

int BrcamScanCameras(BrcamCameraRecord* records, int maximum, int rescan) {
  std::scoped_lock lock(table_mutex);
  return scan_locked(records, maximum, rescan != 0);
}

// Forces a new discovery; the null array means that no record is written.
int BrcamCountCameras() { return BrcamScanCameras(nullptr, 0, 1); }

// Serves the table of the last scan and discovers again when that table is empty, so a newly
// plugged camera may not appear until a rescan.
int BrcamListCameras(BrcamCameraRecord* records, int maximum) {
  return BrcamScanCameras(records, maximum, 0);
}

// Indexes count from 1 and the sign picks the way of opening: 2 and -2 both mean camera_table[1],
// the first through BrcamDevOpen(), the second through BrcamDevOpenControl(). 0 names no camera.
BrcamDevice* BrcamOpenCamera(int index) {
  // Widened before the negation, because the smallest int has no positive counterpart in 32 bits.
  const int64_t magnitude = index < 0 ? -int64_t(index) : index;
  if (magnitude == 0) {
    BrcamSetError(nullptr, BrcamNoSuchIndex);
    return nullptr;
  }
  uint32_t node;
  {
    std::scoped_lock lock(table_mutex);
    // A rescan happens when the table is too short for the index; otherwise the node of the last
    // scan is used. The count is tested again afterwards, as the scan may fail or find too few
    // cameras.
    if (camera_count < magnitude) scan_locked(nullptr, 0, true);
    if (camera_count < magnitude) {
      BrcamSetError(nullptr, BrcamCameraNotFound);
      return nullptr;
    }
    // The node is copied under the lock, so that the opening itself can run without holding up
    // other users of the table.
    node = camera_table[magnitude - 1].node;
  }
  return index > 0 ? BrcamDevOpen(node) : BrcamDevOpenControl(node);
}

int BrcamCloseCamera(BrcamDevice* device) {
  if (!device) return 0;
  // A device that has a session is closed through it; one without a session is freed directly. The
  // handle must not be used after this call.
  if (device->session) BrcamSessionFree(device->session.get());
  else BrcamDevFree(device);
  return 1;
}

uint32_t BrcamLastError() { return BrcamGetGlobalError(); }

uint32_t BrcamDeviceLastError(BrcamDevice* device) {
  return device ? device->last_error.load() : 0;
}

int BrcamReadCameraRecord(BrcamDevice* device, BrcamCameraRecord* record) {
  if (!session_of(device)) return 0;
  BrcamCameraInfo info;
  if (BrcamDevReadCameraInfo(device, &info) < 0) return 0;
  // The record is optional: with null the call still shows whether the camera information can be
  // read.
  if (record) {
    record->words[0] = info.info[4] & 0xFFFF;
    record->words[1] = info.info[4] >> 16;
    record->words[2] = 0x0200002C;
    record->words[3] = info.info[3];
    record->words[4] = info.info[1];
    record->words[5] = info.info[0];
  }
  return 1;
}

namespace {
// Reads the camera information anew on each call and picks one word of it. `out` may be null, and
// it stays unchanged on failure.
int info_word(BrcamDevice* device, int word, int* out) {
  if (!session_of(device)) return 0;
  BrcamCameraInfo info;
  if (BrcamDevReadCameraInfo(device, &info) < 0) return 0;
  if (out) *out = int(info.info[word]);
  return 1;
}
}  // namespace

int BrcamUsbSpeedClass(BrcamDevice* device, int* speed) {
  int kind = 0;
  if (!info_word(device, 5, &kind)) return 0;
  // A word of 5 gives class 3 and a word of 3 gives class 2; any other value, such as 4, falls
  // back to class 1.
  if (speed) *speed = kind == 5 ? 3 : kind == 3 ? 2 : 1;
  return 1;
}

int BrcamReadModelId(BrcamDevice* device, int* model) { return info_word(device, 0, model); }
int BrcamReadInfoWord2(BrcamDevice* device, int* word) { return info_word(device, 2, word); }

int BrcamReadStreamStatistics(BrcamDevice* device, uint32_t size, BrcamStatistics* record) {
  if (!device) return 0;
  // A null record asks for the size needed, so a caller can learn the 120 bytes first and then
  // pass exactly that size; any other size is refused.
  if (!record) return 120;
  if (size != 120) {
    BrcamSetError(device, BrcamInvalidParameter);
    return 0;
  }
  uint32_t word = size;
  if (BrcamDevReadStatistics(device, &word, record) < 0) return 0;
  return 120;
}

int BrcamResetDevice(BrcamDevice* device) {
  if (!session_of(device)) return 0;
  if (BrcamDevReset(device) < 0) {
    BrcamSetError(device, BrcamDriverFailed);
    return 0;
  }
  return 1;
}

// --- properties ---------------------------------------------------------------------------

int BrcamReadProperty(BrcamDevice* device, uint32_t id, float* value, int* flags) {
  if (!device) return 0;
  // Property 184 has no raw value of its own: it is computed from property 178, so a stored period
  // of 40 reads as 1000 / 40 = 25.
  const bool period = id == 184;
  const uint32_t raw_id = period ? 178 : id;
  int32_t raw = 0;
  uint32_t raw_flags = 0;
  if (BrcamDevGetProperty(device, raw_id, &raw, &raw_flags) < 0) return 0;
  float converted = BrcamPropertyRawToValue(raw_id, raw);
  if (period) {
    // Frames per second from the frame period; a period of 0 has none.
    if (converted == 0) {
      BrcamSetError(device, BrcamInvalidParameter);
      return 0;
    }
    converted = 1000 / converted;
  }
  if (value) *value = converted;
  // The flags sit in the upper 16 bits here and BrcamWriteProperty() shifts them down again, so
  // flags read can be handed back in a write: raw 1 becomes 65536 and returns to 1.
  if (flags) *flags = int(raw_flags << 16);
  return 1;
}

int BrcamWriteProperty(BrcamDevice* device, uint32_t id, int flags, float value) {
  if (!device) return 0;
  if (id == 184) {
    // Refused because the reciprocal below would be infinite.
    if (value == 0) {
      BrcamSetError(device, BrcamInvalidParameter);
      return 0;
    }
    // Both the id and the value are replaced before the conversion, so that the raw value is made
    // by the rules of property 178. A rate of 25 is written as a period of 40.
    id = 178;
    value = 1000 / value;
  }
  const int32_t raw = BrcamPropertyValueToRaw(id, value);
  return truth(BrcamDevSetProperty(device, id, raw, uint32_t(flags >> 16)));
}

int BrcamQueryPropertyRange(BrcamDevice* device, uint32_t id, float* minimum, float* maximum,
                            float* default_value, int* flags) {
  if (!device) return 0;
  const bool period = id == 184;
  const uint32_t raw_id = period ? 178 : id;
  int32_t raw_minimum = 0, raw_maximum = 0, raw_value = 0;
  uint32_t raw_flags = 0;
  // This device call reports failure as 0, unlike its neighbours, which use a negative result.
  if (!BrcamDevQueryPropertyBool(device, raw_id, &raw_minimum, &raw_maximum, &raw_value,
                                 &raw_flags))
    return 0;
  float low = BrcamPropertyRawToValue(raw_id, raw_minimum);
  float high = BrcamPropertyRawToValue(raw_id, raw_maximum);
  float current = BrcamPropertyRawToValue(raw_id, raw_value);
  if (period) {
    // The reciprocal turns the range round: the longest period gives the lowest rate. With periods
    // from 10.5 to 200.7 the ends are cut to 10 and 200, so the rates run from 5 to 100. A
    // shortest period below 1 is cut to 0 and refused before the division.
    const float slowest = std::trunc(high), fastest = std::trunc(low);
    if (slowest == 0 || fastest == 0 || current == 0) {
      BrcamSetError(device, BrcamInvalidParameter);
      return 0;
    }
    low = 1000 / slowest;
    high = 1000 / fastest;
    current = 1000 / current;
  }
  if (minimum) *minimum = low;
  if (maximum) *maximum = high;
  if (default_value) *default_value = current;
  if (flags) *flags = int(raw_flags);
  return 1;
}

// --- formats and video --------------------------------------------------------------------

int BrcamApplyFormat(BrcamDevice* device, const BrcamFormat* format, float rate) {
  BrcamSession* session = session_of(device);
  if (!session) return 0;
  // Any stream mode other than 0 selects the still stream, which gets a rate of 0 because the
  // caller's rate applies to video alone.
  const bool still = device->stream_mode != 0;
  return BrcamSessionApplyFormat(session, still, format, still ? 0 : rate);
}

int BrcamReadFormat(BrcamDevice* device, BrcamFormat* format, float* rate) {
  BrcamSession* session = session_of(device);
  if (!session) return 0;
  const bool still = device->stream_mode != 0;
  // For the still stream the rate pointer is withheld, so the caller's variable keeps its old
  // value.
  return BrcamSessionReadFormat(session, still, format, still ? nullptr : rate);
}

int BrcamListFrameRates(BrcamDevice* device, int count, float* rates) {
  BrcamSession* session = session_of(device);
  // -1 rather than 0, so that a missing session can be told from an empty list.
  if (!session) return -1;
  if (count == 0 || !rates) return BrcamSessionFrameRates(session, 0, nullptr);
  return BrcamSessionFrameRates(session, count, rates);
}

int BrcamControlVideoStream(BrcamDevice* device, int mode) {
  BrcamSession* session = session_of(device);
  if (!session) return 0;
  // Modes outside this set are turned away before they reach the session.
  if (mode != 0 && mode != 1 && mode != 4 && mode != 6) return 0;
  return BrcamSessionVideoControl(session, uint32_t(mode));
}

int BrcamGrabVideoFrames(BrcamDevice* device, int count, void* buffer) {
  BrcamSession* session = session_of(device);
  if (!session) return 0;
  if (count < 0) {
    BrcamSetError(device, BrcamInvalidParameter);
    return 0;
  }
  // Frames are packed one after another, each starting where the last one ended: with 1000 bytes
  // per frame they begin at 0, 1000 and 2000. The buffer must have room for `count` full frames.
  // If a later grab fails the result is 0, though earlier frames are already in the buffer. A
  // count of 0 succeeds without a grab.
  auto* out = static_cast<uint8_t*>(buffer);
  for (int i = 0; i < count; ++i) {
    uint32_t taken = 0;
    if (!bounded_take(&session->video, false, out, &taken, nullptr)) return 0;
    if (out) out += taken;
  }
  return 1;
}

int BrcamGrabVideoFrameTimed(BrcamDevice* device, void* buffer, uint32_t* length,
                             int timeout_ms) {
  BrcamSession* session = session_of(device);
  if (!session) return 0;
  if (!buffer || !length) {
    BrcamSetError(device, BrcamInvalidParameter);
    return 0;
  }
  // The timeout is stored in the channel, so it also holds for later video grabs until it is set
  // again, here or by BrcamSetGrabTimeout().
  session->video.timeout_ms = timeout_ms;
  // The caller's own length is passed on as the limit here, in place of the stream's frame size
  // that bounded_take() uses.
  return BrcamChannelTakeFrame(&session->video, buffer, length, nullptr);
}

int BrcamCancelVideoGrab(BrcamDevice* device) {
  BrcamSession* session = session_of(device);
  return session ? BrcamSessionCancel(session, false) : 0;
}

// Fractions of a millisecond are dropped: 1500.7 is stored as 1500. `still` chooses the channel,
// and the other one keeps its timeout.
int BrcamSetGrabTimeout(BrcamDevice* device, int still, float milliseconds) {
  BrcamSession* session = session_of(device);
  if (!session) return 0;
  (still ? session->still : session->video).timeout_ms = int32_t(milliseconds);
  return 1;
}

// --- still frames -------------------------------------------------------------------------

int BrcamSnapshot(BrcamDevice* device, const BrcamSnapshotSettings* settings, void* buffer) {
  if (!BrcamStillModeOn(device, settings)) return 0;
  const int result = BrcamTakeStill(device, buffer);
  // Still mode is switched off whether or not the take succeeded, and the result returned is that
  // of the take.
  BrcamStillModeOff(device);
  return result;
}

int BrcamStillModeOn(BrcamDevice* device, const BrcamSnapshotSettings* settings) {
  BrcamSession* session = session_of(device);
  if (!session) return 0;
  if (!settings) {
    BrcamSetError(device, BrcamInvalidParameter);
    return 0;
  }
  // The settings go in before the stream starts, and a failure here leaves the stream unstarted.
  if (!BrcamSessionApplySnapshot(session, *settings)) return 0;
  const int result = BrcamSessionStillControl(session, settings->buffer_last_frame ? 4 : 1);
  // With sequencing active, the sequence is refreshed after the change of stream state, even when
  // that change failed; the result still reports the change itself.
  if (sequencing_active(session)) BrcamSequenceRefresh(session, nullptr);
  return result;
}

// Rule 0: the software trigger is fired unless the hardware trigger is set. The two entries below
// override that choice either way.
int BrcamTakeStill(BrcamDevice* device, void* buffer) { return take_still(device, buffer, 0); }
int BrcamTakeStillTriggered(BrcamDevice* device, void* buffer) {
  return take_still(device, buffer, 1);
}
int BrcamTakeStillUntriggered(BrcamDevice* device, void* buffer) {
  return take_still(device, buffer, -1);
}

int BrcamStillModeOff(BrcamDevice* device) {
  BrcamSession* session = session_of(device);
  if (!session) return 0;
  const int result = BrcamSessionStillControl(session, 0);
  if (sequencing_active(session)) BrcamSequenceRefresh(session, nullptr);
  return result;
}

// Takes the same mode numbers as BrcamControlVideoStream() but also refreshes an active sequence,
// as the still mode entries do.
int BrcamStillControl(BrcamDevice* device, int mode) {
  BrcamSession* session = session_of(device);
  if (!session) return 0;
  if (mode != 0 && mode != 1 && mode != 4 && mode != 6) return 0;
  const int result = BrcamSessionStillControl(session, uint32_t(mode));
  if (sequencing_active(session)) BrcamSequenceRefresh(session, nullptr);
  return result;
}

// Addresses the still stream whatever the current stream mode is, unlike BrcamApplyFormat().
int BrcamApplyStillFormat(BrcamDevice* device, const BrcamFormat* format) {
  BrcamSession* session = session_of(device);
  if (!session) return 0;
  return BrcamSessionApplyFormat(session, true, format, 0);
}

// Applies the settings without starting the still stream, which is what separates it from
// BrcamStillModeOn().
int BrcamApplySnapshotSettings(BrcamDevice* device, const BrcamSnapshotSettings* settings) {
  BrcamSession* session = session_of(device);
  if (!session) return 0;
  if (!settings) {
    BrcamSetError(device, BrcamInvalidParameter);
    return 0;
  }
  return BrcamSessionApplySnapshot(session, *settings);
}

int BrcamSoftwareTrigger(BrcamDevice* device) {
  BrcamSession* session = session_of(device);
  return session ? BrcamSessionSoftwareTrigger(session) : 0;
}

int BrcamSetHardwareTrigger(BrcamDevice* device, int flag) {
  BrcamSession* session = session_of(device);
  if (!session) return 0;
  const int32_t wanted = flag ? 1 : 0;
  // exchange() gives back the old value in one atomic step, so setting the flag to what it already
  // was sends no request. With the still stream stopped the flag is just stored, and take_still()
  // consults it later.
  const int32_t before = session->hardware_trigger.exchange(wanted);
  if (before != wanted && session->still.running) {
    // The still stream runs, so the mode goes straight to the driver.
    uint32_t mode = wanted ? 1 : 2;
    // Both values differ from 0, so BrcamApplyFormat() and BrcamReadFormat() go on treating the
    // device as being in still mode.
    device->stream_mode = mode;
    if (BrcamDevRequest(device, brcam_request::set_stream_mode, &mode) < 0) {
      BrcamSetError(device, BrcamDriverFailed);
      return 0;
    }
  }
  return 1;
}

int BrcamCancelStillGrab(BrcamDevice* device) {
  BrcamSession* session = session_of(device);
  return session ? BrcamSessionCancel(session, true) : 0;
}

// --- callbacks ----------------------------------------------------------------------------

int BrcamAddVideoCallback(BrcamDevice* device, BrcamFrameCallback function, void* context) {
  // Failure is -1 in the functions that add callbacks, because 0 is a valid slot.
  if (!function) return -1;
  BrcamSession* session = session_of(device);
  if (!session) return -1;
  return add_callback(session->video.raw, function, context);
}

int BrcamRemoveVideoCallback(BrcamDevice* device, int slot) {
  BrcamSession* session = session_of(device);
  return session ? remove_callback(session->video.raw, slot) : 0;
}

int BrcamAddRgbVideoCallback(BrcamDevice* device, BrcamRgbCallback function, void* context,
                             int pixel_format) {
  // 2 is the one pixel format accepted, the same number that BrcamRgbCallbackFormat() reports.
  if (pixel_format != 2 || !function) return -1;
  BrcamSession* session = session_of(device);
  if (!session) return -1;
  return add_callback(session->video.rgb, function, context);
}

int BrcamRemoveRgbVideoCallback(BrcamDevice* device, int slot) {
  BrcamSession* session = session_of(device);
  return session ? remove_callback(session->video.rgb, slot) : 0;
}

// The answer is fixed, so the device isn't consulted and may be null.
int BrcamRgbCallbackFormat(BrcamDevice*, int* format) {
  if (format) *format = 2;
  return 1;
}

// Still callbacks have a table of their own, so a slot from here must be given back to
// BrcamRemoveStillCallback() and not to the video function.
int BrcamAddStillCallback(BrcamDevice* device, BrcamFrameCallback function, void* context) {
  if (!function) return -1;
  BrcamSession* session = session_of(device);
  if (!session) return -1;
  return add_callback(session->still.raw, function, context);
}

int BrcamRemoveStillCallback(BrcamDevice* device, int slot) {
  BrcamSession* session = session_of(device);
  return session ? remove_callback(session->still.raw, slot) : 0;
}

// --- device-layer entries -----------------------------------------------------------------

int BrcamVendorRead(BrcamDevice* device, uint16_t code, uint16_t value, uint32_t length,
                    void* destination) {
  // A null device gives 0 without a transfer, as in the other vendor entries below; otherwise any
  // result that isn't negative becomes 1, so a byte count would not reach the caller.
  return device ? truth(BrcamDevVendorRead(device, code, value, length, destination)) : 0;
}
int BrcamVendorWrite(BrcamDevice* device, uint16_t code, uint16_t value, uint32_t length,
                     const void* source) {
  return device ? truth(BrcamDevVendorWrite(device, code, value, length, source)) : 0;
}
int BrcamVendorReadIndexed(BrcamDevice* device, uint16_t code, uint16_t value, uint32_t length,
                           void* destination) {
  return device ? truth(BrcamDevVendorReadIndexed(device, code, value, length, destination)) : 0;
}
int BrcamVendorWriteIndexed(BrcamDevice* device, uint16_t code, uint16_t value,
                            uint32_t length, const void* source) {
  return device ? truth(BrcamDevVendorWriteIndexed(device, code, value, length, source)) : 0;
}
int BrcamVendorReadEx(BrcamDevice* device, uint16_t code, uint16_t value, uint16_t index,
                      uint32_t length, void* destination) {
  return device ? truth(BrcamDevVendorReadEx(device, code, value, index, length, destination)) : 0;
}
int BrcamVendorWriteEx(BrcamDevice* device, uint16_t code, uint16_t value, uint16_t index,
                       uint32_t length, const void* source) {
  return device ? truth(BrcamDevVendorWriteEx(device, code, value, index, length, source)) : 0;
}
int BrcamFlashWrite(BrcamDevice* device, const void* source, uint32_t address, uint32_t length) {
  // The device layer expects the address ahead of the buffer, so the arguments change places here
  // and in the read and update entries.
  return truth(BrcamDevFlashWriteRange(device, address, source, length));
}
int BrcamFlashRead(BrcamDevice* device, void* destination, uint32_t address, uint32_t length) {
  return truth(BrcamDevFlashReadRange(device, address, destination, length));
}
int BrcamFlashErase(BrcamDevice* device, uint32_t address, uint32_t length) {
  return truth(BrcamDevFlashEraseRange(device, address, length));
}
int BrcamFlashUpdate(BrcamDevice* device, const void* source, uint32_t address,
                     uint32_t length) {
  return truth(BrcamDevFlashUpdate(device, address, source, length));
}
int BrcamFlashUpdate2(BrcamDevice* device, const void* source, uint32_t address,
                      uint32_t length) {
  // Makes the same device call as BrcamFlashUpdate(), so a change to one entry has to be weighed
  // for the other.
  return truth(BrcamDevFlashUpdate(device, address, source, length));
}
int BrcamFindCalibration(BrcamDevice* device, void* destination, uint32_t* length,
                         uint32_t tag) {
  // As with the vendor entries, a null device gives 0 and the device layer's exact result is
  // reduced to 1 or 0.
  return device ? truth(BrcamDevFindCalibrationRecord(device, destination, length, tag)) : 0;
}
