/*
 * Gives the CMOS models their own answers to capability queries and DDR state, and lets the
 * factory create them. A query goes through a model's fixed control list, either by the shared
 * helper here or, for DEV165I, by its own code. VEZ183 also replaces the single-frame path: the
 * start resets state, restarts the sequencer, arms the shot and then launches the count thread,
 * and the read pulls the frame out of DDR memory before delivering it. The start must come before
 * the read, and the exposure time is copied when the thread is launched.
 */
#include "sdk/hvxccd/src/HVX5III_Cmos_Models.h"

#include <memory>
#include <span>

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

// Control 20 is missing from this list and from those below, because colour models answer it with
// their Bayer code before the list is searched.
constexpr uint32_t kRer5iru290zControls[] = {0, 1, 5, 6, 7, 8, 10, 12, 19, 21, 22, 34, 35, 41, 42, 57, 58};
constexpr uint32_t kDev165iControls[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 15, 16, 18,
                                         21, 22, 34, 35, 37, 41, 42, 48, 51, 52, 57, 58, 59};
// ZOV247A and REV168E.
constexpr uint32_t kDdrSensorControls[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 15, 16,
                                           18, 21, 22, 34, 35, 37, 42, 48, 51, 52, 57, 58, 59};
constexpr uint32_t kVez183cControls[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 15, 16,
                                         17, 18, 19, 21, 22, 34, 35, 42, 44, 48, 57, 58, 59};
constexpr uint32_t kVez183Controls[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 15, 16, 17,
                                        18, 19, 21, 22, 23, 24, 34, 35, 42, 44, 48, 57, 58};

// A model's own control list: 0 for a listed control, the Bayer code for control 20 on a
// colour model, -1 otherwise; the unavailable ones logged under the model's unit.
uint32_t answer(const char* unit, std::span<const uint32_t> controls, bool colour, uint32_t bayer, CONTROL_ID id) {
  // This test comes first, since the lists do not hold control 20. With `colour` false the query
  // falls through to the search and ends at kFail, which is how a monochrome model reports no
  // Bayer pattern.
  if (colour && id == CAM_COLOR) return bayer;
  for (const uint32_t c : controls)
    if (c == static_cast<uint32_t>(id)) return 0;
  hvxccd_log(4, "HVXCCD|%s|IsChipHasFunction|IsChipHasFunction", unit);
  return kFail;
}

// Reports the switch as this object holds it, without a request to the camera; unit and word only
// shape the log line.
uint32_t ddr_switch(const char* unit, const char* word, uint16_t ddronoff) {
  hvxccd_log(4, "HVXCCD|%s|GetDDR|%s %d", unit, word, ddronoff);
  return ddronoff;
}

// Temperature reads pause while a frame is read; the flag falls however the read ends.
class Reading_Frame {
 public:
  explicit Reading_Frame(HVXBASE& cam) : cam_(cam) { cam_.vrreadstatus = 1; }
  ~Reading_Frame() { cam_.vrreadstatus = 0; }
  // A copy's destructor would clear vrreadstatus while the original read was still going on, so
  // copying is ruled out.
  Reading_Frame(const Reading_Frame&) = delete;
  Reading_Frame& operator=(const Reading_Frame&) = delete;

 private:
  HVXBASE& cam_;
};

}  // namespace

uint32_t RER5IRU290Z::IsChipHasFunction(CONTROL_ID id) {
  return answer("RER5IRU290Z", kRer5iru290zControls, false, 0, id);
}

uint32_t DEV165I::IsChipHasFunction(CONTROL_ID id) {
  if (id == CAM_COLOR) return debayerformat;
  // Unlike the shared helper, this logs the result of listed controls too, so a successful query
  // also leaves a line with ret:0.
  const uint32_t r = listed(kDev165iControls, id) ? 0 : kFail;
  hvxccd_log(4, "HVXCCD|DEV165I|IsChipHasFunction|IsChipHasFunction|ret:%d", static_cast<int>(r));
  return r;
}

uint32_t DEV165I::GetDDR(hvxccd_handle*) { return ddr_switch("DEV165I", "camddr", ddronoff); }

double DEV165I::GetDDRBufferValue(hvxccd_handle* handle) { return liveDdrLevel(handle, "DEV165I"); }

uint32_t VEZ183::IsChipHasFunction(CONTROL_ID id) { return answer("VEZ183", kVez183Controls, false, 0, id); }

uint32_t VEZ183::BeginSingleExposure(hvxccd_handle* handle) {
  HVXCCDCameraSlot* s = hvxccd_slotOf(handle);
  flagquit = 0;
  ddronoff = 1;
  singleframemode = 1;
  isexposureupdate = 1;
  updateskipframes = 1;
  hvxccd_log(4, "HVXCCD|VEZ183|BeginSingleExposure| BeginSingleExposure");
  // Register 0 is raised for 1 ms and dropped again before the shot is armed, so the exposure
  // begins from a restarted sequencer.
  writeCmosRegister8(handle, 0, 1);
  hvxccd_sleepMs(1);
  writeCmosRegister8(handle, 0, 0);
  clearFPGAReg35(handle);
  pulseFPGAReg1(handle);
  // The byte count of the previous frame is cleared before arming, so it cannot be taken for data
  // of this shot. A handle without a slot skips only this reset.
  if (s) s->RawDataLen = 0;
  armSingleShot(handle);
  // The count thread takes this exposure's time now; later settings may change it.
  const double exposure = camtime;
  // The lambda holds `exposure` by value but `this` and `handle` as pointers, so both must stay
  // valid until the count thread has ended.
  startCountingThread(handle, "VEZ183", [this, handle, exposure] { ThreadCountExposureTime(handle, exposure); });
  return 0;
}

uint32_t VEZ183::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                uint32_t* channels, uint8_t* frame) {
  hvxccd_log(4, "HVXCCD|VEZ183|GetSingleFrame|-------------------GetSingleFrame-------------------");
  if (!singleFrameOutputs("VEZ183", width, height, bpp, channels)) return kFail;
  badframenum = 0;
  if (!frame) return kFail;
  bool whole = false;
  {
    // The inner block ends the guard right after the DDR read. Temperature reads can resume before
    // the slower delivery, and also when the read fails.
    const Reading_Frame reading(*this);
    whole = readFrameFromDDR(handle, 2, 1, 1);
  }
  if (!whole) {
    hvxccd_log(4, "HVXCCD|VEZ183|GetSingleFrame|no whole frame in the DDR read");
    return kFail;
  }
  hvxccd_log(4, "HVXCCD|VEZ183|GetSingleFrame|chipoutputsizex %d chipoutputsizey %d roixstart %d roiystart %d "
                "roixsize %d roiysize %d",
             chipoutputsizex, chipoutputsizey, roixstart, roiystart, roixsize, roiysize);
  // `frame` is written only from here on, after a whole read. If the step refuses the region,
  // singleframestate keeps its earlier value; 5 marks a frame that was fully delivered.
  if (deliverFrame(chipFrameStep(), frame) != 0) return kFail;
  singleframestate = 5;
  hvxccd_log(4, "HVXCCD|VEZ183|GetSingleFrame|end of GetSingleFrame %d", 0);
  return 0;
}

uint32_t VEZ183::GetDDR(hvxccd_handle*) { return ddr_switch("VEZ183", "GetDDR", ddronoff); }

double VEZ183::GetDDRBufferValue(hvxccd_handle* handle) { return liveDdrLevel(handle, "VEZ183"); }

uint32_t VEZ183C::IsChipHasFunction(CONTROL_ID id) {
  return answer("VEZ183C", kVez183cControls, true, debayerformat, id);
}

uint32_t VEZ183C::GetDDR(hvxccd_handle*) { return ddr_switch("VEZ183C", "GetDDR", ddronoff); }

double VEZ183C::GetDDRBufferValue(hvxccd_handle* handle) { return liveDdrLevel(handle, "VEZ183C"); }

uint32_t ZOV247A::IsChipHasFunction(CONTROL_ID id) {
  return answer("ZOV247A", kDdrSensorControls, true, debayerformat, id);
}

uint32_t ZOV247A::GetDDR(hvxccd_handle*) { return ddr_switch("ZOV247A", "GetDDR", ddronoff); }

double ZOV247A::GetDDRBufferValue(hvxccd_handle* handle) { return liveDdrLevel(handle, "ZOV247A"); }

uint32_t REV168E::IsChipHasFunction(CONTROL_ID id) {
  return answer("REV168E", kDdrSensorControls, true, debayerformat, id);
}

uint32_t REV168E::GetDDR(hvxccd_handle*) { return ddr_switch("REV168E", "GetDDR", ddronoff); }

double REV168E::GetDDRBufferValue(hvxccd_handle* handle) { return liveDdrLevel(handle, "REV168E"); }

// Each factory function hands sole ownership to the caller through the HVXBASE pointer. The models
// take no constructor arguments, so the handle arrives later with each call.
std::unique_ptr<HVXBASE> new_RER5IRU290Z() { return std::make_unique<RER5IRU290Z>(); }
std::unique_ptr<HVXBASE> new_ROV290E() { return std::make_unique<ROV290E>(); }
std::unique_ptr<HVXBASE> new_DUD163M() { return std::make_unique<DUD163M>(); }
std::unique_ptr<HVXBASE> new_DUD163C() { return std::make_unique<DUD163C>(); }
std::unique_ptr<HVXBASE> new_DEV165I() { return std::make_unique<DEV165I>(); }
std::unique_ptr<HVXBASE> new_VEZ183() { return std::make_unique<VEZ183>(); }
std::unique_ptr<HVXBASE> new_VEZ183C() { return std::make_unique<VEZ183C>(); }
std::unique_ptr<HVXBASE> new_ZOV247A() { return std::make_unique<ZOV247A>(); }
std::unique_ptr<HVXBASE> new_VIRAREZ6A() { return std::make_unique<VIRAREZ6A>(); }
std::unique_ptr<HVXBASE> new_REV168E() { return std::make_unique<REV168E>(); }
std::unique_ptr<HVXBASE> new_ZIV128O() { return std::make_unique<ZIV128O>(); }
