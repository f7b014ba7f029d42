/*
 * Supplies the default behaviour of a camera object: stored settings, region arithmetic, the order
 * of exposure and live start and stop, frame buffer allocation and stubs that log and usually
 * fail. A camera class overrides the operations its hardware has; the shared sequences here call
 * those overrides and ask IsChipHasFunction, where 0 means supported, before most settings.
 * Starting an exposure clears `flagquit`, sends the start request and starts the live engine;
 * stopping goes through StopAsyncLive and sets `flagquit` to 1 again, which lets the next single
 * exposure start. Buffers are sized from the sensor geometry and live until disconnect.
 */
#include "sdk/hvxccd/src/HVXBASE.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/PCIE.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

namespace {

// `usbtype` is compared with these two values to choose the transport. Any other value opens
// nothing in ConnectCamera, which then still returns 0.
constexpr uint8_t kUsb = 3;
constexpr uint8_t kPcie = 5;

// The firmware of these devices has no version request.
bool skips_version_request(uint16_t vid, uint16_t pid) { return pid == 0x296D || vid == 0x16C0; }

}  // namespace

HVXBASE::HVXBASE() { hvxccd_log(4, "HVXCCD|HVXBASE|HVXBASE()"); }

// Destroying a joinable std::thread ends the program, so the thread is joined here. This join does
// not raise the stop request as joinCountingThread does. A derived class whose thread uses its own
// members must join in its own destructor, because those members are gone by now.
HVXBASE::~HVXBASE() {
  if (exposurethread.joinable()) exposurethread.join();
}

// A flag counts as pending when it equals exactly 1. A new kind of deferred setting needs its flag
// added here, or a change to it would not be seen as pending.
bool HVXBASE::updatePending() const {
  return isexposureupdate == 1 || isgainupdate == 1 || iscolorgainupdate == 1 ||
         isoffsetupdate == 1 || isdepthupdate == 1 || isspeedupdate == 1 ||
         isresolutionupdate == 1 || isusbtrafficupdate == 1;
}

// Checks the region against the chip output. The sums are made in 64 bits: a start of 0xFFFFFFF0
// with a size of 0x20 would wrap to 0x10 in 32 bits and seem to fit. A region that ends exactly on
// the edge fits.
bool HVXBASE::regionFits() const {
  return uint64_t{roixstart} + roixsize <= chipoutputsizex &&
         uint64_t{roiystart} + roiysize <= chipoutputsizey;
}

// Linear search in which the first entry with the id wins. Null output pointers are skipped, so a
// caller may ask for just one of the values. When the id is missing the outputs stay untouched and
// the failure code is returned.
uint32_t HVXBASE::rangeFromTable(std::span<const Control_Range> table, CONTROL_ID id, double* min,
                                 double* max, double* step) {
  for (const Control_Range& r : table) {
    if (r.id != id) continue;
    if (min) *min = r.min;
    if (max) *max = r.max;
    if (step) *step = r.step;
    return 0;
  }
  return 0xFFFFFFFF;
}

// Gives a plain true for a match, the reverse of IsChipHasFunction, where 0 is the yes.
bool HVXBASE::listed(std::span<const uint32_t> controls, CONTROL_ID id) {
  return std::find(controls.begin(), controls.end(), id) != controls.end();
}

// The region is given in binned pixels and the limits in sensor pixels, so each end is multiplied
// by its bin first. With x = 100, xsize = 1000 and xbin = 2 the region ends at sensor column 2200,
// which passes for a width of 2200 and fails for 2199.
bool HVXBASE::regionWithin(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize, uint32_t xbin,
                           uint32_t ybin, uint32_t width, uint32_t height) {
  return (uint64_t{x} + xsize) * xbin <= width && (uint64_t{y} + ysize) * ybin <= height;
}

// Uses the bins in force now, so a new bin mode must be set before a region is tested for it.
bool HVXBASE::regionFitsSensor(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) const {
  return regionWithin(x, y, xsize, ysize, camxbin, camybin, ccdimagew, ccdimageh);
}

// Treats the two axes separately. An axis that does not fit is not trimmed but reset to the whole
// chip output: start 3000 with size 2000 in an output of 4096 becomes start 0 with size 4096,
// while the other axis keeps its values. `unit` goes into the log text alone.
void HVXBASE::clampRegionToReadout(const char* unit) {
  hvxccd_log(4,
             "HVXCCD|%s|SetChipResolution|chipoutputx=%d chipoutputy=%d chipoutputsizex=%d chipoutputsizey=%d",
             unit, chipoutputx, chipoutputy, chipoutputsizex, chipoutputsizey);
  hvxccd_log(4, "HVXCCD|%s|SetChipResolution|roixstart=%d roiystart=%d roixsize=%d roiysize=%d", unit, roixstart,
             roiystart, roixsize, roiysize);
  // Widened to 64 bits for the same reason as in regionFits: a wrapped sum would let an oversized
  // region through.
  if (uint64_t{roixstart} + roixsize > chipoutputsizex) {
    hvxccd_log(4, "HVXCCD|%s|SetChipResolution|roixstart %d + roixsize %d > chipoutputsizex %d", unit, roixstart,
               roixsize, chipoutputsizex);
    roixstart = 0;
    roixsize = chipoutputsizex;
  }
  if (uint64_t{roiystart} + roiysize > chipoutputsizey) {
    hvxccd_log(4, "HVXCCD|%s|SetChipResolution|roiystart %d + roiysize %d > chipoutputsizey %d", unit, roiystart,
               roiysize, chipoutputsizey);
    roiystart = 0;
    roiysize = chipoutputsizey;
  }
}

// Both pointers must be valid. The division drops the remainder, so a region 1001 wide at bin 2 is
// reported as 500.
void HVXBASE::reportSize(uint32_t* width, uint32_t* height) const {
  // A bin of 0 in either direction would divide by zero; the unbinned size is reported then.
  const bool binned = camxbin != 0 && camybin != 0;
  *width = binned ? roixsize / camxbin : roixsize;
  *height = binned ? roiysize / camybin : roiysize;
}

// Returns at once when no thread was started or the earlier one has been joined. The id comparison
// matters because a thread that joins itself gets an exception instead of ending.
void HVXBASE::joinCountingThread() {
  if (!exposurethread.joinable() || exposurethread.get_id() == std::this_thread::get_id()) return;
  // The request must come before the join, which otherwise would wait for the counted exposure to
  // run out. It also leaves the object in the stopped state that BeginSingleExposure looks for.
  flagquit = 1;
  exposurethread.join();
}

// Writes the log line and nothing else; each stub picks its own answer. Usually that is
// 0xFFFFFFFF, but a few return 0, so a 0 from the base is no proof that something was done.
void HVXBASE::notImplemented(const char* operation) {
  hvxccd_log(4, "HVXCCD|HVXBASE|%s|Not implemented", operation);
}

void HVXBASE::InitCmos(hvxccd_handle*) { notImplemented("InitCmos"); }

// `connected` becomes 1 here just for a USB camera that openCamera accepted. A failing open hands
// its code back and leaves the flag as it was.
uint32_t HVXBASE::ConnectCamera(libusb_device* device, hvxccd_handle** handle) {
  hvxccd_log(4, "HVXCCD|HVXBASE|ConnectCamera");
  uint32_t result = 0;
  if (usbtype == kUsb) {
    result = static_cast<uint32_t>(openCamera(device, handle));
    hvxccd_log(4, "HVXCCD|HVXBASE|ConnectCamera");
    if (result == 0) connected = 1;
  }
  if (usbtype == kPcie) {
    // The PCIe channel was set up by the scan.
    hvxccd_log(4, "HVXCCD|HVXBASE|ConnectCamera|PCIE");
    // The log shows whatever the scan left in `connected`; the answer is 0 without looking at it.
    hvxccd_log(4, "HVXCCD|HVXBASE|ConnectCamera|PCIE connected %d", connected);
    return 0;
  }
  return result;
}

// The order matters: the live engine is stopped while the handle is still open, since
// StopAsyncLive talks to the camera, and the buffers are released after that.
uint32_t HVXBASE::DisConnectCamera(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVXBASE|DisConnectCamera|DisConnectCamera");
  if (liverunning == 1) StopAsyncLive(handle);
  closeCamera(handle);
  // Resetting the pointers also lets the next InitImageBuffers allocate afresh, because it keeps a
  // buffer that exists.
  if (rawarray) {
    hvxccd_log(4, "free rawarray");
    rawarray.reset();
  }
  if (roiarray) {
    hvxccd_log(4, "free roiarray");
    roiarray.reset();
  }
  hvxccd_log(4, "HVXCCD|HVXBASE|DisConnectCamera|DisConnectCamera");
  return 0;
}

// The size argument is ignored; the length comes from GetChipMemoryLength, so the sensor size,
// `debayerformat` and `usbtype` must be set before the call.
uint32_t HVXBASE::InitImageBuffers(uint32_t) {
  const uint32_t length = GetChipMemoryLength();
  // Buffers that exist stay as they are, whatever their length.
  if (!rawarray) {
    // The nothrow form gives null instead of an exception, which is turned into the failure code.
    // If the second buffer fails, the first one stays allocated and a later call reuses it.
    rawarray.reset(new (std::nothrow) uint8_t[length]);
    if (!rawarray) return 0xFFFFFFFF;
    hvxccd_log(4, "HVXCCD|===============> rawarray len =  %d", static_cast<int>(length));
  }
  if (!roiarray) {
    roiarray.reset(new (std::nothrow) uint8_t[length]);
    if (!roiarray) return 0xFFFFFFFF;
  }
  rawarray_mem_len = length;
  return 0;
}

void HVXBASE::InitCameraConstructParam() { hvxccd_log(4, "HVXCCD|HVXBASE|InitCameraConstructParam"); }

// Sends the stored settings to the camera in a fixed order and stops at the first failure with
// that code, leaving the later settings unsent. A setting the camera does not list is skipped
// without an error.
uint32_t HVXBASE::InitChipRegs(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVXBASE|InitChipRegs|InitChipRegs");
  hvxccd_log(4, "HVXCCD|HVXBASE|InitChipRegs|InitChipoRegs");
  // Live mode starts with 8 bits, single frames with 16. SetStreamMode therefore has to run before
  // this call, and a depth chosen earlier is overwritten.
  cambits = streammode != 0 ? 8 : 16;
  uint32_t r = 0;
  if (IsChipHasFunction(CONTROL_SPEED) == 0 && (r = SetChipSpeed(handle, usbspeed)) != 0) return r;
  // The region is set without a support check, so a class that uses this sequence must override
  // SetChipResolution; the base version fails and would end the call here.
  if ((r = SetChipResolution(handle, 0, 0, camx, camy)) != 0) return r;
  if (IsChipHasFunction(CONTROL_USBTRAFFIC) == 0 &&
      (r = SetChipUSBTraffic(handle, usbtraffic)) != 0)
    return r;
  if (IsChipHasFunction(CONTROL_GAIN) == 0 && (r = SetChipGain(handle, camgain)) != 0) return r;
  if (IsChipHasFunction(CONTROL_OFFSET) == 0 && (r = SetChipOffset(handle, camoffset)) != 0)
    return r;
  if (IsChipHasFunction(CONTROL_BITSMODE) == 0 && (r = SetChipBitsMode(handle, cambits)) != 0)
    return r;
  if (IsChipHasFunction(CONTROL_EXPOSETIME) == 0) {
    r = SetChipExposeTime(handle, camtime);
    hvxccd_log(4, "HVXCCD|HVXBASE|InitChipRegs|SetChipExposeTime time = %f", camtime);
    if (r != 0) return r;
  }
  // The device's own setup bytes; their results do not decide the call.
  const uint8_t setup = 0x40;
  for (uint8_t request : {0xF5, 0xF6, 0xF7, 0xF8}) vendTXD_Ex(handle, request, 0, 0, &setup, 1);
  if (usbtype == kPcie) {
    hvxccd_log(4, "HVXCCD|HVXBASE|InitChipRegs|PCIE");
    // On this transport the handle really points to a PcieCameraLink, so the cast holds only
    // inside the PCIe branch. The reset comes last, after the settings have been sent.
    PcieResetPulse(reinterpret_cast<PcieCameraLink*>(handle));
    hvxccd_log(4, "HVXCCD|HVXBASE|InitChipRegs|PCIE Reset DDR");
  }
  return 0;
}

// Sends the stored values again without changing them. Region, bit depth and bin mode are not part
// of it, and the order differs from InitChipRegs: traffic goes before speed.
uint32_t HVXBASE::ReSetParams2cam(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVXBASE|ReSetParams2cam|ReSetParams2cam");
  uint32_t r = 0;
  if (IsChipHasFunction(CONTROL_USBTRAFFIC) == 0 &&
      (r = SetChipUSBTraffic(handle, usbtraffic)) != 0)
    return r;
  if (IsChipHasFunction(CONTROL_SPEED) == 0 && (r = SetChipSpeed(handle, usbspeed)) != 0) return r;
  if (IsChipHasFunction(CONTROL_GAIN) == 0 && (r = SetChipGain(handle, camgain)) != 0) return r;
  if (IsChipHasFunction(CONTROL_OFFSET) == 0 && (r = SetChipOffset(handle, camoffset)) != 0)
    return r;
  // Exposure time is treated unlike the other settings: a camera without this control makes the
  // whole call return the non-zero answer instead of skipping the step.
  r = IsChipHasFunction(CONTROL_EXPOSETIME);
  if (r != 0) return r;
  r = SetChipExposeTime(handle, camtime);
  hvxccd_log(4, "HVXCCD|HVXBASE|ReSetParams2cam|SetChipExposeTime cam = %f", camtime);
  return r;
}

uint32_t HVXBASE::SetChipOffset(hvxccd_handle*, double) {
  notImplemented("SetChipOffset");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetChipExposeTime(hvxccd_handle*, double) {
  notImplemented("SetChipExposeTime");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetChipGain(hvxccd_handle*, double) {
  notImplemented("SetChipGain");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetChipWBRed(hvxccd_handle*, double) {
  notImplemented("SetChipWBRed");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetChipWBGreen(hvxccd_handle*, double) {
  notImplemented("SetChipWBGreen");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetChipWBBlue(hvxccd_handle*, double) {
  notImplemented("SetChipWBBlue");
  return 0xFFFFFFFF;
}

// The getters from here on return the stored value and do not ask the camera, so they tell what
// was last stored, not what the hardware confirmed.
double HVXBASE::GetChipWBRed() { return camred2green; }
double HVXBASE::GetChipWBBlue() { return camblue2green; }
double HVXBASE::GetChipWBGreen() { return camgreen; }

// The value comes in the unit the class keeps in `camtime`. For the HVXABASE family that is
// milliseconds, although its setter takes microseconds.
double HVXBASE::GetChipExposeTime() {
  hvxccd_log(4, "HVXCCD|HVXBASE|GetChipExposeTime|GetChipExposeTime %f", camtime);
  return camtime;
}
double HVXBASE::GetChipGain() {
  hvxccd_log(4, "HVXCCD|HVXBASE|GetChipGain|GetChipGain %f", camgain);
  return camgain;
}
double HVXBASE::GetChipOffset() {
  hvxccd_log(4, "HVXCCD|HVXBASE|GetChipOffset|GetChipOffset %f", camoffset);
  return camoffset;
}
double HVXBASE::GetChipSpeed() {
  hvxccd_log(4, "HVXCCD|HVXBASE|GetChipSpeed|GetChipSpeed %d", usbspeed);
  return usbspeed;
}
double HVXBASE::GetChipUSBTraffic() {
  hvxccd_log(4, "HVXCCD|HVXBASE|GetChipUSBTraffic|GetChipUSBTraffic %d", usbtraffic);
  return usbtraffic;
}
double HVXBASE::GetVacuumPump() {
  hvxccd_log(4, "HVXCCD|HVXBASE|GetVacuumPump  Not implement!");
  return 0;
}
double HVXBASE::GetSensorChamberCyclePump() {
  hvxccd_log(4, "HVXCCD|HVXBASE|GetSensorChamberCyclePump  Not implement!");
  return 0;
}
double HVXBASE::GetChipBitsMode() {
  hvxccd_log(4, "HVXCCD|HVXBASE|GetChipBitsMode|GetChipBitsMode %d", cambits);
  return cambits;
}
double HVXBASE::GetChipCoolDefault() { return 1.0; }
// Ignores the handle and returns the last stored reading; a class that can measure overrides it.
double HVXBASE::GetChipCoolTemp(hvxccd_handle*) { return currentTEMP; }
double HVXBASE::GetChipCoolPWM() { return currentPWM; }
double HVXBASE::GetChipCoolTargetTemp() { return targetTEMP; }

uint32_t HVXBASE::GetControlMinMaxStepValue(CONTROL_ID, double*, double*, double*) {
  notImplemented("GetControlMinMaxStepValue");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::CorrectWH(uint32_t*, uint32_t*) {
  notImplemented("CorrectWH");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetChipResolution(hvxccd_handle*, uint32_t, uint32_t, uint32_t, uint32_t) {
  notImplemented("SetChipResolution");
  return 0xFFFFFFFF;
}

// Drops old frames, sends the start request and starts the live engine. A good start is reported
// as HVXCCD_READ_DIRECTLY, not 0, so callers must not take a non-zero answer for a failure.
uint32_t HVXBASE::BeginSingleExposure(hvxccd_handle* handle) {
  UnlockImageQueue* queue = nullptr;
  {
    // The lock covers finding the slot and resetting `streamInfo`. It ends with this block, before
    // the queue is cleared and the camera is spoken to, so other users of the slot table do not
    // wait for a USB transfer.
    std::scoped_lock lock(cydevMutex);
    const uint32_t index = hvxccd_handle2index_locked(handle);
    // A handle without a slot leaves `queue` null; the exposure goes on without clearing anything.
    if (index != kNoSlot) {
      cydev[index].streamInfo = 0;
      queue = &cydev[index].frameQueue;
    }
  }
  hvxccd_log(4, "HVXCCD|HVXBASE|BeginSingleExposure|BeginSingleExposure");
  // This comes before the running check, so frames already queued are dropped even when an
  // exposure is under way.
  if (queue) queue->Clear();
  // Here `flagquit` serves as the idle mark: 1 means stopped, anything else means an exposure is
  // running. A path that ends an exposure without setting it to 1 would keep the next one from
  // being started.
  if (flagquit != 1) {
    // An exposure runs already: its frame is read directly.
    hvxccd_log(4, "HVXCCD|HVXBASE|BeginSingleExposure|HVXCCD_READ_DIRECTLY");
    return HVXCCD_READ_DIRECTLY;
  }
  flagquit = 0;
  const uint8_t start = 1;
  int result = vendTXD(handle, 0xD0, &start, 1);
  // A transfer result of 0 becomes HVXCCD_READ_DIRECTLY; a negative one such as -1 is passed on as
  // 0xFFFFFFFF.
  const uint32_t answer = result == 0 ? HVXCCD_READ_DIRECTLY : static_cast<uint32_t>(result);
  hvxccd_log(4, "HVXCCD|HVXBASE|BeginSingleExposure|BeginLiveExposure");
  // The engine starts whatever the request returned, so after an error answer the caller still has
  // to cancel to get back to the stopped state.
  BeginAsyQCamLive(handle);
  liverunning = 1;
  return answer;
}

// Stops the engine first and marks the object idle afterwards, so BeginSingleExposure sees the
// idle mark once the stop has been carried out. It does not check `liverunning` and always returns
// 0.
uint32_t HVXBASE::CancelExposing(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVXBASE|CancelExposing|StopLiveExposure");
  hvxccd_log(4, "HVXCCD|HVXBASE|CancelExposing|CancelExposing");
  StopAsyncLive(handle);
  flagquit = 1;
  liverunning = 0;
  return 0;
}

// In the base this takes the same steps as CancelExposing. The two are separate so that a class
// can treat a running readout differently, as HVXABASE does with its bounded wait.
uint32_t HVXBASE::CancelExposingAndReadout(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVXBASE|CancelExposingAndReadout|StopLiveExposure");
  hvxccd_log(4, "HVXCCD|HVXBASE|CancelExposingAndReadout|CancelExposingAndReadout");
  StopAsyncLive(handle);
  flagquit = 1;
  liverunning = 0;
  return 0;
}

// Unlike BeginSingleExposure it neither checks for a running exposure nor clears the frame queue,
// and it returns the plain transfer result, so success is 0 here.
uint32_t HVXBASE::BeginLiveExposure(hvxccd_handle* handle) {
  flagquit = 0;
  hvxccd_log(4, "HVXCCD|HVXBASE|BeginLiveExposure|BeginLiveExposure");
  const uint8_t start = 1;
  const int result = vendTXD(handle, 0xD0, &start, 1);
  BeginAsyQCamLive(handle);
  liverunning = 1;
  return static_cast<uint32_t>(result);
}

// The same sequence as the cancel calls: once it returns, `flagquit` is 1 and `liverunning` is 0.
uint32_t HVXBASE::StopLiveExposure(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVXBASE|StopLiveExposure|StopLiveExposure");
  StopAsyncLive(handle);
  flagquit = 1;
  liverunning = 0;
  return 0;
}

uint32_t HVXBASE::PcieRecv(hvxccd_handle*, uint8_t*, uint32_t, uint32_t*) {
  notImplemented("PcieRecv");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::PcieSend(hvxccd_handle*) {
  notImplemented("PcieSend");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetChipUSBTraffic(hvxccd_handle*, uint32_t) {
  notImplemented("SetChipUSBTraffic");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetVacuumPump(hvxccd_handle*, uint8_t) {
  notImplemented("SetVacuumPump");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetChamberCyclePump(hvxccd_handle*, uint8_t) {
  notImplemented("SetChamberCyclePump");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::DeChipRowNoise(hvxccd_handle*, uint32_t) {
  notImplemented("DeChipRowNoise");
  return 0xFFFFFFFF;
}

uint32_t HVXBASE::GetChipMemoryLength() {
  // Room for the full frame with a margin, four bytes a pixel, colour or not; a camera that
  // debayers delivers up to three 16-bit samples a pixel, which the margin does not cover on
  // a large sensor.
  uint64_t length = (uint64_t{ccdimagew} + 100) * (uint64_t{ccdimageh} + 100) * 4;
  // Six bytes a pixel are three 16-bit samples. For a 1000 x 1000 sensor the first formula gives
  // 1100 x 1100 x 4 = 4,840,000 bytes and this one 6,000,000, so the larger is taken. At 100 x 100
  // the margin wins with 160,000 against 60,000.
  if (debayerformat != 0) length = std::max(length, uint64_t{ccdimagew} * ccdimageh * 6);
  hvxccd_log(4,
             "HVXCCD|HVXBASE|GetChipMemoryLength|GetChipMemoryLength ccdIW:%d * ccdIH:%d %d "
             "IsColor %d",
             ccdimagew, ccdimageh, static_cast<int>(length), IsColor);
  // PCIe buffers get another 15 MiB on top. It is added after the log line, so the logged length
  // does not contain it, and before the limit to 32 bits, so the limit covers it.
  if (usbtype == kPcie) length += 15728640;
  // A length past 32 bits cannot be told: the answer is then the failure code.
  return static_cast<uint32_t>(std::min<uint64_t>(length, 0xFFFFFFFF));
}

// The 0 here means no, in contrast to IsChipHasFunction, where 0 means yes.
uint32_t HVXBASE::IsSupportHighSpeed() {
  notImplemented("IsSupportHighSpeed");
  return 0;
}
// 0 means the control exists. The base claims none, so in a class that does not override this the
// guarded steps of InitChipRegs are skipped and SetChipBinMode changes nothing.
uint32_t HVXBASE::IsChipHasFunction(CONTROL_ID) {
  notImplemented("IsChipHasFunction");
  return 0xFFFFFFFF;
}
// Fails like the other stubs but has a side effect: the target becomes -100, and
// GetChipCoolTargetTemp reports that value afterwards.
uint32_t HVXBASE::SetChipCoolPWM(hvxccd_handle*, double) {
  notImplemented("SetChipCoolPWM");
  targetTEMP = -100;
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::AutoTempControl(hvxccd_handle*, double) {
  notImplemented("AutoTempControl");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetChipSpeed(hvxccd_handle*, uint32_t) {
  notImplemented("SetChipSpeed");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetChipBitsMode(hvxccd_handle*, uint32_t) {
  notImplemented("SetChipBitsMode");
  return 0xFFFFFFFF;
}
// Returns 0 although nothing is set, so a caller that checks the result carries on.
uint32_t HVXBASE::SetChipChannels(hvxccd_handle*, uint32_t) {
  notImplemented("SetChipChannels");
  return 0;
}

// Stores the new bins and sends nothing to the camera. They change only if the support check
// answers 0; otherwise the old bins stay and the check's code is returned.
uint32_t HVXBASE::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  hvxccd_log(4, "HVXCCD|HVXBASE|SetChipBinMode|SetChipBinMode BIN%d%d", xbin, ybin);
  // Folds both bins into one number, one decimal digit each: 2 x 2 gives 22, 1 x 2 gives 12. This
  // is unambiguous as long as both bins are below 10; 1 and 12 would also give 22.
  const uint32_t key = xbin * 10 + ybin;
  uint32_t result;
  if (key == 11) {
    result = IsChipHasFunction(CAM_BIN1X1MODE);
    if (result == 0)
      camxbin = camybin = 1;
    else
      hvxccd_log(4, "HVXCCD|HVXBASE|SetChipBinMode|IsChipHasFunction(CAM_BIN1X1MODE) ?");
  } else if (key == 22) {
    result = IsChipHasFunction(CAM_BIN2X2MODE);
    if (result == 0)
      camxbin = camybin = 2;
    else
      hvxccd_log(4, "HVXCCD|HVXBASE|SetChipBinMode|IsChipHasFunction(CAM_BIN2X2MODE) ?");
  } else {
    // Bins the base does not know fall back to 1x1.
    result = IsChipHasFunction(CAM_BIN1X1MODE);
    // A request for 3 x 3 gives key 33, lands here and returns 0 with the bins at 1 x 1. Success
    // therefore does not mean the requested bins are in force; read `camxbin` and `camybin`.
    if (result == 0)
      camxbin = camybin = 1;
    else
      hvxccd_log(4,
                 "HVXCCD|HVXBASE|SetChipBinMode|the settings not support,using the defaut "
                 "binmode %d%d",
                 xbin, ybin);
  }
  return result;
}

void HVXBASE::ConvertDataBIN11(uint8_t*, uint32_t, uint32_t, uint16_t) {
  notImplemented("ConvertDataBIN11");
}
void HVXBASE::ConvertDataBIN22(uint8_t*, uint32_t, uint32_t, uint16_t) {
  notImplemented("ConvertDataBIN22");
}
void HVXBASE::ConvertDataBIN33(uint8_t*, uint32_t, uint32_t, uint16_t) {
  notImplemented("ConvertDataBIN33");
}
void HVXBASE::ConvertDataBIN44(uint8_t*, uint32_t, uint32_t, uint16_t) {
  notImplemented("ConvertDataBIN44");
}
uint32_t HVXBASE::Send2GuiderPort(hvxccd_handle*, uint32_t, uint16_t) {
  notImplemented("Send2GuiderPort");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetFocusSetting(hvxccd_handle*, uint32_t, uint32_t) {
  notImplemented("SetFocusSetting");
  return 0xFFFFFFFF;
}

// Clears just the running flag. The length and start time stay, but GetRemainingExposePercent
// answers 0 from then on.
uint32_t HVXBASE::StopRemainingTimesCount(hvxccd_handle*) {
  hvxccd_log(4, "HVXCCD|HVXBASE|StopRemainingTimesCount");
  IsStartExposure = 0;
  return 0;
}

// Percentage of the exposure still to run, rounded down. It is 0 when nothing is counted and also
// during the last part of a long exposure, so 0 alone does not prove that the count was stopped.
uint32_t HVXBASE::GetRemainingExposePercent(hvxccd_handle* handle) {
  if (IsStartExposure == 0 || EXPcamtime < 3000) return 0;
  // The clock wraps: the elapsed time is the unsigned difference of two readings.
  const uint32_t elapsed = hvxccd_getTimeMs() - static_cast<uint32_t>(BeginEXPtime);
  const double remaining = EXPcamtime - elapsed;
  // For 10000 ms with 2500 ms gone, 7500 remain and the answer is 75. At 1 ms or less, or past the
  // end, the count is stopped below, which also keeps a negative value out of the unsigned cast.
  if (remaining > 1) return static_cast<uint32_t>(100 * remaining / EXPcamtime);
  StopRemainingTimesCount(handle);
  return 0;
}

// Converts to milliseconds, the unit of the clock: 5,000,000 becomes 5000. It must run before
// StartRemainingTimesCount, which decides by this value whether to count.
uint32_t HVXBASE::SetRemainingExposeTime(hvxccd_handle*, double microseconds) {
  hvxccd_log(4, "HVXCCD|HVXBASE|SetRemainingExposeTime");
  EXPcamtime = microseconds / 1000;
  return 0;
}

uint32_t HVXBASE::StartRemainingTimesCount(hvxccd_handle*) {
  hvxccd_log(4, "HVXCCD|HVXBASE|StartRemainingTimesCount");
  // Exposures shorter than 3 s are not counted.
  if (EXPcamtime >= 3000) {
    BeginEXPtime = hvxccd_getTimeMs();
    IsStartExposure = 1;
  }
  return 0;
}

// Any value other than 1 selects single frames. Nothing is sent; InitChipRegs reads the mode when
// it chooses the bit depth.
uint32_t HVXBASE::SetStreamMode(hvxccd_handle*, uint8_t mode) {
  hvxccd_log(4, "HVXCCD|HVXBASE|SetStreamMode|SetStreamMode %d", mode);
  streammode = mode == 1 ? 1 : 0;
  return 0;
}

uint32_t HVXBASE::SetZorovUroSerialParam(hvxccd_handle*, uint32_t) {
  notImplemented("SetZorovUroSerialParam");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::ZorovUroSerialTX(hvxccd_handle*, const char*, uint32_t) {
  notImplemented("ZorovUroSerialTX");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::ZorovUroSerialRX(hvxccd_handle*, char*) {
  notImplemented("ZorovUroSerialRX");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::Send2OledFast(hvxccd_handle*, uint8_t*) {
  notImplemented("Send2OledFast");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::ZorovUroOledOnOff(hvxccd_handle*, uint8_t) {
  notImplemented("ZorovUroOledOnOff");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetZorovUroOledBrightness(hvxccd_handle*, uint8_t) {
  notImplemented("SetZorovUroOledBrightness");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SendFourLine2ZorovUroOled(hvxccd_handle*, char*, char*, char*, char*) {
  notImplemented("SendFourLine2ZorovUroOled");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SendTwoLine2ZorovUroOled(hvxccd_handle*, char*, char*) {
  notImplemented("SendTwoLine2ZorovUroOled");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SendOneLine2ZorovUroOled(hvxccd_handle*, char*) {
  notImplemented("SendOneLine2ZorovUroOled");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::GetCameraStatus(hvxccd_handle*, uint8_t*) {
  notImplemented("GetCameraStatus");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SendOrder2CFW(hvxccd_handle*, char*, uint32_t) {
  notImplemented("SendOrder2CFW");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::GetCFWStatus(hvxccd_handle*, char*) {
  notImplemented("GetCFWStatus");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::GetCFWSlotsNum(hvxccd_handle*) { return 0; }
uint32_t HVXBASE::IsCFWPlugged(hvxccd_handle*) {
  notImplemented("IsCFWPlugged");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::ControlShutter(hvxccd_handle*, uint8_t) {
  notImplemented("ControlShutter");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::GetShutterStatus(hvxccd_handle*) {
  notImplemented("GetShutterStatus");
  return 0xFFFFFFFF;
}
// Besides logging, it clears the flag, so a class without this sensor is marked as having none.
// InitHumiditySensor does the same with its own flag.
void HVXBASE::InitPressureSensor(hvxccd_handle*) {
  notImplemented("InitPressureSensor");
  hasPressureSensor_base = 0;
}
void HVXBASE::InitHumiditySensor(hvxccd_handle*) {
  notImplemented("InitHumiditySensor");
  hasHumiditySensor_base = 0;
}
// A non-null output is set to 0.0 even though the call fails, so a caller that ignores the result
// does not read an uninitialised value. GetPressure follows the same pattern.
uint32_t HVXBASE::GetHumidity(hvxccd_handle*, double* humidity) {
  notImplemented("GetHumidity");
  if (humidity) *humidity = 0.0;
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::GetPressure(hvxccd_handle*, double* pressure) {
  hvxccd_log(4, "HVXCCD|HVXBASE|GetChipHumidity|Not implemented");
  if (pressure) *pressure = 0.0;
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::GetTrigerModeNumber(hvxccd_handle*, uint32_t*) {
  notImplemented("GetTrigerModeNumber");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::GetTrigerModeName(hvxccd_handle*, uint32_t, char*) {
  notImplemented("GetTrigerModeName");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetTrigerInterface(hvxccd_handle*, uint32_t) {
  notImplemented("SetTrigerInterface");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetTrigerMode(hvxccd_handle*, uint32_t) {
  notImplemented("SetTrigerMode");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetTrigerFunction(hvxccd_handle*, uint8_t) {
  notImplemented("SetTrigerFunction");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::EnableTrigerOut(hvxccd_handle*) {
  notImplemented("EnableTrigerOut");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SendSoftTriger2Cam(hvxccd_handle*) {
  notImplemented("SendSoftTriger2Cam");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetTrigerFilterOnOff(hvxccd_handle*, uint8_t) {
  notImplemented("SetTrigerFilterOnOff");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetTrigerFilterExposure(hvxccd_handle*, uint32_t) {
  notImplemented("SetTrigerFilterExposure");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::I2C_Write(hvxccd_handle*, uint8_t, uint16_t, uint16_t, uint8_t*, uint16_t) {
  notImplemented("I2C_Write");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::I2C_Read(hvxccd_handle*, uint8_t, uint16_t, uint16_t, uint8_t*, uint16_t) {
  notImplemented("I2C_Read");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetFineTone(hvxccd_handle*, uint8_t, uint8_t, uint8_t, uint8_t) {
  notImplemented("SetFineTone");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::IsBlankFrame(uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*) { return 0; }
uint32_t HVXBASE::GetExtraStatus() { return 0; }
void HVXBASE::UpdateParameters(hvxccd_handle*) {}

// `buffer` must hold at least 10 bytes, the length of the request. Whatever the chip, byte 0
// leaves with year and month in its nibbles and byte 1 with the day.
uint32_t HVXBASE::GetFWVersion(hvxccd_handle* handle, uint8_t* buffer) {
  if (!buffer) return 0xFFFFFFFF;
  const std::optional<Slot_View> slot = hvxccd_viewSlot(handle);
  uint32_t result = 0;
  // An unknown slot still gets the request. For a device that skips it the result is 0 and the
  // buffer keeps the caller's bytes, so fill it beforehand, as CheckLinkAfterStop does.
  if (!slot || !skips_version_request(slot->vid, slot->pid))
    result = static_cast<uint32_t>(vendRXD(handle, 0xC2, buffer, 10));
  // The FX3 answer uses whole bytes for year, month and day. Year 23 and month 5 become 23 x 16 +
  // 5 = 373, cut to 117 or 0x75: month 5 survives and the year keeps its low four bits, 7.
  if (isFX3) {
    hvxccd_log(4, "HVXCCD|HVXBASE|GetFWVersion|FX3: Year Month Day %d %d %d", buffer[0],
               buffer[1], buffer[2]);
    hvxccd_log(4, "HVXCCD|HVXBASE|GetFWVersion|FX3-compiler-version: [1.%d.%d]", buffer[4],
               buffer[5]);
    // Callers read the FX2 layout: year and month in byte 0's nibbles, day in byte 1.
    buffer[0] = static_cast<uint8_t>(buffer[0] * 16 + buffer[1]);
    // Byte 1 held the month until now, so it may be overwritten only after byte 0 has been built
    // from it.
    buffer[1] = buffer[2];
  } else {
    hvxccd_log(4, "HVXCCD|HVXBASE|GetFWVersion|FX2: Year Month Day %d %d %d", buffer[0] >> 4,
               buffer[0] & 15, buffer[1]);
  }
  return result;
}

// Makes one version read after a stop and drops its outcome; the result is 0 even when the read
// fails. The log lines before and after it show whether the read returned.
uint32_t HVXBASE::CheckLinkAfterStop(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|cmosdll|---------------->libusb error test A");
  // Ten bytes, as GetFWVersion reads that many, and zeroed for devices whose read is skipped.
  uint8_t scratch[10] = {};
  GetFWVersion(handle, scratch);
  hvxccd_log(4, "HVXCCD|cmosdll|---------------->libusb error test B");
  return 0;
}

// Both cancel calls, StopLiveExposure and DisConnectCamera stop through here, so the link read
// follows each stop. The handle must still be open, because that read uses it.
void HVXBASE::StopAsyncLive(hvxccd_handle* handle) {
  StopAsyQCamLive(handle);
  CheckLinkAfterStop(handle);
}

// Needs room for four bytes. They are cleared so that a caller who ignores the failure sees
// version 0 instead of stale data.
uint32_t HVXBASE::GetFPGAVersion(hvxccd_handle*, uint8_t, uint8_t* buffer) {
  if (buffer) std::memset(buffer, 0, 4);
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetGuideModeOnOff(hvxccd_handle*, double) {
  notImplemented("SetGuideModeOnOff");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::GetExtraControlValue() { return 0; }
// Only exactly 1.0 switches it on; 0.5 or 2.0 counts as off. SetDDR reads its value the other way
// round, with anything but 0 as on.
uint32_t HVXBASE::SetDarkGenOn(hvxccd_handle*, double on) {
  darkgen_on = on == 1.0 ? 1 : 0;
  return 0;
}

// The base has a single read mode with number 0, and the four calls below keep to that: 0 is
// accepted and other numbers fail.
uint32_t HVXBASE::GetHVXCCDNumberOfReadModes(hvxccd_handle*, uint32_t* number) {
  if (!number) return 0xFFFFFFFF;
  *number = 1;
  hvxccd_log(4, "HVXCCD|HVXBASE|GetHVXCCDNumberOfReadModes|Total Support Modes %d", *number);
  return 0;
}

// Reports the full sensor size in unbinned pixels. On failure neither output is written.
uint32_t HVXBASE::GetHVXCCDReadModeResolution(hvxccd_handle*, uint32_t mode, uint32_t* width,
                                              uint32_t* height) {
  if (mode != 0 || !width || !height) return 0xFFFFFFFF;
  *width = ccdimagew;
  *height = ccdimageh;
  return 0;
}

// `name` must hold at least 14 bytes: 13 characters and the closing zero, which the copy includes.
// An unknown mode also writes a text, 10 bytes long, but still returns the failure code.
uint32_t HVXBASE::GetHVXCCDReadModeName(hvxccd_handle*, uint32_t mode, char* name) {
  if (!name) return 0xFFFFFFFF;
  if (mode == 0) {
    std::memcpy(name, "STANDARD MODE", 14);
    return 0;
  }
  std::memcpy(name, "NON-EXIST", 10);
  return 0xFFFFFFFF;
}

// Nothing is stored, as there is no choice to remember; GetHVXCCDReadMode can therefore answer
// with a constant 0.
uint32_t HVXBASE::SetHVXCCDReadMode(hvxccd_handle*, uint32_t mode) {
  return mode == 0 ? 0 : 0xFFFFFFFF;
}

uint32_t HVXBASE::GetHVXCCDReadMode(hvxccd_handle*, uint32_t* mode) {
  if (!mode) return 0xFFFFFFFF;
  *mode = 0;
  return 0;
}

// Logs the state field by field without a lock. While other threads run, the values can come from
// slightly different moments.
void HVXBASE::DumpMembers() {
  // The format prints an int, so a pointer is cut to its low 32 bits. That is enough to tell null
  // or changed buffers apart in most cases, not to give a full address.
  const auto address = [](const void* p) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
  };
  const char* rule = "=========================================================";
  hvxccd_log(4, "%s", rule);
  hvxccd_log(4, "%s", "");
  hvxccd_log(4, "IsColor=%d", IsColor);
  hvxccd_log(4, "IsStartExposure=%d", IsStartExposure);
  // `isReadoutData` and `flagquit` are read with load() because an atomic object itself cannot be
  // passed to a variadic log call.
  hvxccd_log(4, "isReadoutData=%d", isReadoutData.load());
  hvxccd_log(4, "debayeronoff=%d", debayeronoff);
  hvxccd_log(4, "flag_timer=%d", flag_timer);
  hvxccd_log(4, "flag_timer_2=%d", flag_timer_2);
  hvxccd_log(4, "flagtempauto=%d", flagtempauto);
  hvxccd_log(4, "flagquit=%d", flagquit.load());
  hvxccd_log(4, "humidityvalue=%f", humidityvalue);
  hvxccd_log(4, "EXPcamtime=%f", EXPcamtime);
  hvxccd_log(4, "BeginEXPtime=%f", BeginEXPtime);
  hvxccd_log(4, "camtime=%f", camtime);
  hvxccd_log(4, "camgain=%f", camgain);
  hvxccd_log(4, "camoffset=%f", camoffset);
  hvxccd_log(4, "camred2green=%f", camred2green);
  hvxccd_log(4, "camblue2green=%f", camblue2green);
  hvxccd_log(4, "camgreen=%f", camgreen);
  hvxccd_log(4, "NowErr0r=%f", NowErr0r);
  hvxccd_log(4, "PrevErr0r=%f", PrevErr0r);
  hvxccd_log(4, "LastErr0r=%f", LastErr0r);
  hvxccd_log(4, "Proportion=%f", Proportion);
  hvxccd_log(4, "Integral=%f", Integral);
  hvxccd_log(4, "Derivative=%f", Derivative);
  hvxccd_log(4, "readprogress=%f", readprogress);
  hvxccd_log(4, "targetTEMP=%f", targetTEMP);
  hvxccd_log(4, "currentTEMP=%f", currentTEMP);
  hvxccd_log(4, "currentPWM=%f", currentPWM);
  hvxccd_log(4, "nowVoltage=%f", nowVoltage);
  hvxccd_log(4, "ccdchipw=%f", ccdchipw);
  hvxccd_log(4, "ccdchiph=%f", ccdchiph);
  hvxccd_log(4, "ccdpixelw=%f", ccdpixelw);
  hvxccd_log(4, "ccdpixelh=%f", ccdpixelh);
  hvxccd_log(4, "ccdimagew=%d", ccdimagew);
  hvxccd_log(4, "ccdimageh=%d", ccdimageh);
  hvxccd_log(4, "camtype=%d", camtype);
  hvxccd_log(4, "camx=%d", camx);
  hvxccd_log(4, "camy=%d", camy);
  hvxccd_log(4, "camxbin=%d", camxbin);
  hvxccd_log(4, "camybin=%d", camybin);
  hvxccd_log(4, "cambits=%d", cambits);
  hvxccd_log(4, "camchannels=%d", camchannels);
  hvxccd_log(4, "usbtraffic=%d", usbtraffic);
  hvxccd_log(4, "usbspeed=%d", usbspeed);
  hvxccd_log(4, "rawarray=%d", address(rawarray.get()));
  hvxccd_log(4, "rawarray_mem_len=%d", rawarray_mem_len);
  hvxccd_log(4, "roiarray=%d", address(roiarray.get()));
  hvxccd_log(4, "roixstart=%d", roixstart);
  hvxccd_log(4, "roiystart=%d", roiystart);
  hvxccd_log(4, "roixsize=%d", roixsize);
  hvxccd_log(4, "roiysize=%d", roiysize);
  hvxccd_log(4, "unbinningx=%d", unbinningx);
  hvxccd_log(4, "unbinningy=%d", unbinningy);
  hvxccd_log(4, "unbinningxsize=%d", unbinningxsize);
  hvxccd_log(4, "unbinningysize=%d", unbinningysize);
  hvxccd_log(4, "overScanStartX=%d", overScanStartX);
  hvxccd_log(4, "overScanStartY=%d", overScanStartY);
  hvxccd_log(4, "overScanSizeX=%d", overScanSizeX);
  hvxccd_log(4, "overScanSizeY=%d", overScanSizeY);
  hvxccd_log(4, "onlyStartX=%d", onlyStartX);
  hvxccd_log(4, "onlyStartY=%d", onlyStartY);
  hvxccd_log(4, "onlySizeX=%d", onlySizeX);
  hvxccd_log(4, "onlySizeY=%d", onlySizeY);
  hvxccd_log(4, "lastx=%d", lastx);
  hvxccd_log(4, "lasty=%d", lasty);
  hvxccd_log(4, "lastxsize=%d", lastxsize);
  hvxccd_log(4, "lastysize=%d", lastysize);
  hvxccd_log(4, "lastcambits=%d", lastcambits);
  hvxccd_log(4, "lastcamxbin=%d", lastcamxbin);
  hvxccd_log(4, "lastcamybin=%d", lastcamybin);
  hvxccd_log(4, "chipoutputx=%d", chipoutputx);
  hvxccd_log(4, "chipoutputy=%d", chipoutputy);
  hvxccd_log(4, "chipoutputsizex=%d", chipoutputsizex);
  hvxccd_log(4, "chipoutputsizey=%d", chipoutputsizey);
  hvxccd_log(4, "chipoutputbits=%d", chipoutputbits);
  hvxccd_log(4, "debayerformat=%d", debayerformat);
  hvxccd_log(4, "initdone=%d", initdone);
  hvxccd_log(4, "connected=%d", connected);
  hvxccd_log(4, "resolutionmode=%d", resolutionmode);
  hvxccd_log(4, "darkgen_on=%d", darkgen_on);
  hvxccd_log(4, "uselessstartx=%d", uselessstartx);
  hvxccd_log(4, "uselessstarty=%d", uselessstarty);
  hvxccd_log(4, "uselesssizex=%d", uselesssizex);
  hvxccd_log(4, "uselesssizey=%d", uselesssizey);
  hvxccd_log(4, "isbadframe=%d", isbadframe);
  hvxccd_log(4, "badframenum=%d", badframenum);
  hvxccd_log(4, "isexposureupdate=%d", isexposureupdate);
  hvxccd_log(4, "isgainupdate=%d", isgainupdate);
  hvxccd_log(4, "iscolorgainupdate=%d", iscolorgainupdate);
  hvxccd_log(4, "isoffsetupdate=%d", isoffsetupdate);
  hvxccd_log(4, "isdepthupdate=%d", isdepthupdate);
  hvxccd_log(4, "isspeedupdate=%d", isspeedupdate);
  hvxccd_log(4, "isresolutionupdate=%d", isresolutionupdate);
  hvxccd_log(4, "isusbtrafficupdate=%d", isusbtrafficupdate);
  hvxccd_log(4, "streammode=%d", streammode);
  hvxccd_log(4, "curfilterWheelOrder=%d", curfilterWheelOrder);
  hvxccd_log(4, "prefilterWheelOrder=%d", prefilterWheelOrder);
  hvxccd_log(4, "frameflag=%d", frameflag);
  hvxccd_log(4, "%s", rule);
}

void HVXBASE::GetSensorWorkingStatus(hvxccd_handle*) { notImplemented("GetSensorWorkingStatus"); }
void HVXBASE::SensorPhaseReTrain(hvxccd_handle*) { notImplemented("SensorPhaseReTrain"); }

double HVXBASE::GetReadingProgress(hvxccd_handle*) {
  // Copied once so that the zero test and the division use the same number even if the count
  // changes in between. The division is done in integers: 37 of 200 packets give 3700 / 200 = 18,
  // not 18.5.
  const uint32_t packets = totalp;
  // No frame read yet: nothing to report.
  readprogress = packets == 0 ? 0 : static_cast<double>((readp.load() * 100u) / packets);
  return readprogress;
}

// Any value other than 1 turns it off. This stores the switch and sends nothing.
uint32_t HVXBASE::SetGPSOn(hvxccd_handle*, uint8_t on) {
  hvxccd_log(4, "HVXCCD|HVXBASE|SetGPSOn|SetGPSOn %d", on);
  isGPSOn = on == 1 ? 1 : 0;
  return 0;
}

// Keeps the value twice: `camgain` as asked for, the register limited to what its single byte can
// hold. A gain of 300 is thus reported as 300 while the register gets 255. Nothing is sent here;
// the register block has to be uploaded for it to take effect.
uint32_t HVXBASE::storeCcdGain(double gain) {
  camgain = gain;
  ccdreg.gain = static_cast<uint8_t>(hvxccd_saturate(gain, 0, 255));
  return 0;
}

// Works like storeCcdGain: the stored offset is not limited, the register byte is.
uint32_t HVXBASE::storeCcdOffset(double offset) {
  camoffset = offset;
  ccdreg.offset = static_cast<uint8_t>(hvxccd_saturate(offset, 0, 255));
  return 0;
}

// Here a value out of range is refused, not limited, and both the stored speed and the register
// keep their old values.
uint32_t HVXBASE::storeCcdSpeed(uint32_t speed) {
  if (speed > 1) return 0xFFFFFFFF;
  usbspeed = speed;
  ccdreg.speed = static_cast<uint8_t>(speed);
  return 0;
}

// Describes the whole chip output, not the region of interest, at the current depth and bins.
// Fields not set here keep the defaults of Frame_Step, so call it after the resolution and bin
// mode are final.
HVXBASE::Frame_Step HVXBASE::chipFrameStep() const {
  Frame_Step step;
  step.width = chipoutputsizex;
  step.height = chipoutputsizey;
  step.bits = cambits;
  step.xbin = camxbin;
  step.ybin = camybin;
  return step;
}

// Setting the flag also returns the object to the idle state, so the next BeginSingleExposure
// starts a new exposure instead of reporting a running one.
uint32_t HVXBASE::noFrame() {
  // The stop request ends the API's wait for a frame that will not come.
  flagquit = 1;
  return 0xFFFFFFFF;
}

// Fails without touching `flagquit`: a live stream goes on when one read brings no frame.
// GetSingleFrame below goes through noFrame and does end the exposure.
uint32_t HVXBASE::GetLiveFrame(hvxccd_handle*, uint32_t*, uint32_t*, uint32_t*, uint32_t*,
                               uint8_t*) {
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::GetSingleFrame(hvxccd_handle*, uint32_t*, uint32_t*, uint32_t*, uint32_t*,
                                 uint8_t*) {
  return noFrame();
}
uint32_t HVXBASE::GetFrameSize(uint32_t*, uint32_t*) { return 0xFFFFFFFF; }
uint32_t HVXBASE::writeFPGA1(hvxccd_handle*, uint16_t) {
  notImplemented("writeFPGA1");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::BurstModeEnd(hvxccd_handle*, uint16_t) {
  notImplemented("BurstModeEnd");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::EnableBurstCountFun(hvxccd_handle*, uint8_t) {
  notImplemented("EnableBurstCountFun");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::EnableBurstMode(hvxccd_handle*, uint8_t) {
  notImplemented("EnableBurstMode");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::ResetFrameCounter(hvxccd_handle*) {
  notImplemented("ResetFrameCounter");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetBurstIDLE(hvxccd_handle*) {
  notImplemented("EnableBurstMode");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::ReleaseBurstIDLE(hvxccd_handle*) {
  notImplemented("EnableBurstMode");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetBurstModePatchNumber(hvxccd_handle*, uint32_t) {
  notImplemented("SetBurstModePatchNumber");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetEnableLiveModeAntiRBI(hvxccd_handle*, uint32_t) {
  notImplemented("SetEnableLiveModeAntiRBI");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetWriteFPGA(hvxccd_handle*, uint8_t, uint8_t, uint8_t) {
  notImplemented("SetWriteFPGA");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetWriteCMOS(hvxccd_handle*, uint8_t, uint16_t, uint16_t) {
  notImplemented("SetWriteCMOS");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetHVXCCDTwoChannelCombineParameter(hvxccd_handle*, double, double, double,
                                                      double, double) {
  notImplemented("SetHVXCCDTwoChannelCombineParameter");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::SetHVXCCDAdvancedCommand(hvxccd_handle*, uint32_t, uint32_t*, uint32_t*,
                                           uint32_t*) {
  notImplemented("SetHVXCCDAdvancedCommand");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::EnableImageOSD(hvxccd_handle*, uint32_t) {
  notImplemented("EnableImageOSD");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::GetPreciseExposureInfo(hvxccd_handle*, uint32_t*, uint32_t*, uint32_t*,
                                         uint32_t*, uint32_t*, uint32_t*, uint8_t*) {
  notImplemented("GetPreciseExposureInfo");
  return 0xFFFFFFFF;
}
uint32_t HVXBASE::GetRollingShutterEndOffset(hvxccd_handle*, uint32_t, double*) {
  notImplemented("uint32_tGetRollingShutterEndOffset");
  return 0xFFFFFFFF;
}

// Returns the switch itself, 0 or 1, not a result code, so 0 means off here.
uint32_t HVXBASE::GetDDR(hvxccd_handle*) {
  hvxccd_log(4, "HVXCCD|HVXBASE|GetDDR|GetDDR %d", ddronoff);
  return ddronoff;
}

// The log line carries the switch, while the answer is a fixed 0 that a class with a fill level to
// report must replace.
double HVXBASE::GetDDRBufferValue(hvxccd_handle*) {
  hvxccd_log(4, "HVXCCD|HVXBASE|GetDDRBufferValue|GetDDRBufferValue %d", ddronoff);
  return 0;
}

// Only remembers the value; applying it is left to the camera class.
uint32_t HVXBASE::SetAMPV(hvxccd_handle*, double value) {
  camampv = value;
  hvxccd_log(4, "HVXCCD|HVXBASE|SetAMPV|camampv = %f", camampv);
  return 0;
}

// Any value but 0.0 means on. The switch is stored before the transfer, so GetDDR reports the
// requested state even when the request fails.
uint32_t HVXBASE::SetDDR(hvxccd_handle* handle, double value) {
  hvxccd_log(4, "HVXCCD|HVXBASE|SetDDR|SetDDR %f", value);
  ddronoff = value == 0.0 ? 0 : 1;
  const uint8_t data = 1;
  // The switch travels as the argument after the request code; the data byte is 1 for on and off
  // alike. A negative transfer result comes back as a large unsigned number.
  return static_cast<uint32_t>(vendTXD_Ex(handle, 0xB9, ddronoff, 30, &data, 1));
}
