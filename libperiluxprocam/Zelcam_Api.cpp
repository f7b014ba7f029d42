// The twins of the exported handle functions: the null-handle rule, the few checks made
// before the call, and one call of the camera's operation.

#include <cstring>

#include "libperiluxprocam/IZelcam.h"
#include "libperiluxprocam/Zelcam_Result.h"

using zel::operations;

namespace {

// The event callback of a pull-mode client that passes none: such a client polls.
void DefaultEventCallback(unsigned /*event*/, void* /*context*/) {}

// Asks the camera for an optional interface; the callers turn a null result into E_NOTIMPL. The
// type and the identifier must belong together, as the cast from void* cannot check them.
template <typename Interface>
Interface* query(ZelcamT* h, const zel::InterfaceId& iid) {
  void* object = nullptr;
  // A success code alone is not enough: the object must also have been set.
  if (operations(h)->QueryInterface(&iid, &object) < 0 || !object) return nullptr;
  return static_cast<Interface*>(object);
}

}  // namespace

// Leaves all the data callback slots null, so images are fetched with the pull functions. The
// empty default keeps the event slot filled even when the client passes no function.
HRESULT Zelcam_StartPullModeWithCallback(ZelcamT* h, PZELCAM_EVENT_CALLBACK funEvent,
                                         void* ctxEvent) {
  if (!h) return E_INVALIDARG;
  return operations(h)->start(nullptr, nullptr, nullptr, nullptr, nullptr,
                              funEvent ? funEvent : DefaultEventCallback, ctxEvent, 0);
}

// Push mode has no use without a data function, so a null one is refused here. The event function
// is optional and goes on as given, without the default of pull mode.
HRESULT Zelcam_StartPushModeV3(ZelcamT* h, PZELCAM_DATA_CALLBACK_V2 funData, void* ctxData,
                               PZELCAM_EVENT_CALLBACK funEvent, void* ctxEvent) {
  if (!h || !funData) return E_INVALIDARG;
  return operations(h)->start(nullptr, funData, nullptr, nullptr, ctxData, funEvent, ctxEvent, 0);
}

// The same start as V3 with no event function and no event context.
HRESULT Zelcam_StartPushModeV2(ZelcamT* h, PZELCAM_DATA_CALLBACK_V2 funData, void* ctxData) {
  if (!h || !funData) return E_INVALIDARG;
  return operations(h)->start(nullptr, funData, nullptr, nullptr, ctxData, nullptr, nullptr, 0);
}

// The older callback type has its own slot, the first of start, while the V2 type goes in the
// second. One of them is filled in each push start.
HRESULT Zelcam_StartPushMode(ZelcamT* h, PZELCAM_DATA_CALLBACK funData, void* ctxData) {
  if (!h || !funData) return E_INVALIDARG;
  return operations(h)->start(funData, nullptr, nullptr, nullptr, ctxData, nullptr, nullptr, 0);
}

// The operation gives no result, so S_OK tells only that the handle was not null.
HRESULT Zelcam_Stop(ZelcamT* h) {
  if (!h) return E_INVALIDARG;
  operations(h)->stop();
  return S_OK;
}

// The one function here without a result; a null handle is ignored, which lets clean-up code call
// it unconditionally.
void Zelcam_Close(ZelcamT* h) {
  if (h) operations(h)->close();
}

HRESULT Zelcam_Pause(ZelcamT* h, int bPause) {
  if (!h) return E_INVALIDARG;
  return operations(h)->Pause(bPause);
}

HRESULT Zelcam_Flush(ZelcamT* h) {
  if (!h) return E_INVALIDARG;
  return operations(h)->Flush();
}

// The same operation as Zelcam_SnapN, with the number fixed at 1.
HRESULT Zelcam_Snap(ZelcamT* h, unsigned nResolutionIndex) {
  if (!h) return E_INVALIDARG;
  return operations(h)->SnapN(nResolutionIndex, 1, 0);
}

HRESULT Zelcam_SnapN(ZelcamT* h, unsigned nResolutionIndex, unsigned nNumber) {
  if (!h) return E_INVALIDARG;
  return operations(h)->SnapN(nResolutionIndex, nNumber, 0);
}

// The number is passed on as given; its range and special values are for the operation to judge.
HRESULT Zelcam_Trigger(ZelcamT* h, unsigned short nNumber) {
  if (!h) return E_INVALIDARG;
  return operations(h)->trigger(nNumber);
}

// Either pointer may be null but not both, so a caller can ask for the frame information without
// giving a pixel buffer.
HRESULT Zelcam_PullImageWithRowPitchV2(ZelcamT* h, void* pImageData, int bits, int rowPitch,
                                       ZelcamFrameInfoV2* pInfo) {
  if (!h || (!pImageData && !pInfo)) return E_INVALIDARG;
  return operations(h)->PullImageWithRowPitchV2(pImageData, bits, rowPitch, pInfo);
}

// Passes a row pitch of 0 and leaves the pointer checks to the row-pitch function.
HRESULT Zelcam_PullImageV2(ZelcamT* h, void* pImageData, int bits, ZelcamFrameInfoV2* pInfo) {
  return Zelcam_PullImageWithRowPitchV2(h, pImageData, bits, 0, pInfo);
}

// The older form, which returns a size instead of the information record. Without a pixel buffer
// both size pointers are required; with one, either may be null.
HRESULT Zelcam_PullImageWithRowPitch(ZelcamT* h, void* pImageData, int bits, int rowPitch,
                                     unsigned* pnWidth, unsigned* pnHeight) {
  if (!h || (!pImageData && (!pnWidth || !pnHeight))) return E_INVALIDARG;
  ZelcamFrameInfoV2 info;
  // Cleared first, so the size read below is defined even if the operation leaves the record
  // alone.
  std::memset(&info, 0, sizeof info);
  const HRESULT hr = operations(h)->PullImageWithRowPitchV2(pImageData, bits, rowPitch, &info);
  // On failure the caller's width and height keep their old values. On success the operation's own
  // code is returned, not a fixed S_OK.
  if (hr < 0) return hr;
  if (pnWidth) *pnWidth = info.width;
  if (pnHeight) *pnHeight = info.height;
  return hr;
}

HRESULT Zelcam_PullImage(ZelcamT* h, void* pImageData, int bits, unsigned* pnWidth,
                         unsigned* pnHeight) {
  return Zelcam_PullImageWithRowPitch(h, pImageData, bits, 0, pnWidth, pnHeight);
}

// Still images have their own operation, separate from that of the video frames, but follow the
// same pointer rule as Zelcam_PullImageWithRowPitchV2.
HRESULT Zelcam_PullStillImageWithRowPitchV2(ZelcamT* h, void* pImageData, int bits, int rowPitch,
                                            ZelcamFrameInfoV2* pInfo) {
  if (!h || (!pImageData && !pInfo)) return E_INVALIDARG;
  return operations(h)->PullStillImageWithRowPitchV2(pImageData, bits, rowPitch, pInfo);
}

HRESULT Zelcam_PullStillImageV2(ZelcamT* h, void* pImageData, int bits, ZelcamFrameInfoV2* pInfo) {
  return Zelcam_PullStillImageWithRowPitchV2(h, pImageData, bits, 0, pInfo);
}

// Works as Zelcam_PullImageWithRowPitch does, through a local record, but on the still images.
HRESULT Zelcam_PullStillImageWithRowPitch(ZelcamT* h, void* pImageData, int bits, int rowPitch,
                                          unsigned* pnWidth, unsigned* pnHeight) {
  if (!h || (!pImageData && (!pnWidth || !pnHeight))) return E_INVALIDARG;
  ZelcamFrameInfoV2 info;
  std::memset(&info, 0, sizeof info);
  const HRESULT hr = operations(h)->PullStillImageWithRowPitchV2(pImageData, bits, rowPitch, &info);
  // The size is copied out only after success, so a failed pull leaves the caller's variables
  // unchanged.
  if (hr < 0) return hr;
  if (pnWidth) *pnWidth = info.width;
  if (pnHeight) *pnHeight = info.height;
  return hr;
}

HRESULT Zelcam_PullStillImage(ZelcamT* h, void* pImageData, int bits, unsigned* pnWidth,
                              unsigned* pnHeight) {
  return Zelcam_PullStillImageWithRowPitch(h, pImageData, bits, 0, pnWidth, pnHeight);
}

HRESULT Zelcam_put_RealTime(ZelcamT* h, int val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_RealTime(val);
}

// As in most getters here, the output pointer is not examined but handed to the operation, whose
// result decides.
HRESULT Zelcam_get_RealTime(ZelcamT* h, int* val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_RealTime(val);
}

// Three outputs are filled by one call, so the frame count and the time it refers to come from the
// same request.
HRESULT Zelcam_get_FrameRate(ZelcamT* h, unsigned* nFrame, unsigned* nTime, unsigned* nTotalFrame) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_FrameRate(nFrame, nTime, nTotalFrame);
}

HRESULT Zelcam_put_Size(ZelcamT* h, int nWidth, int nHeight) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_Size(nWidth, nHeight);
}

HRESULT Zelcam_get_Size(ZelcamT* h, int* pWidth, int* pHeight) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_Size(pWidth, pHeight);
}

// Chooses a resolution by index, where Zelcam_put_Size takes a width and height. The index is not
// compared with the number of resolutions here.
HRESULT Zelcam_put_eSize(ZelcamT* h, unsigned nResolutionIndex) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_eSize(nResolutionIndex);
}

HRESULT Zelcam_get_eSize(ZelcamT* h, unsigned* pnResolutionIndex) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_eSize(pnResolutionIndex);
}

HRESULT Zelcam_get_FinalSize(ZelcamT* h, int* pWidth, int* pHeight) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_FinalSize(pWidth, pHeight);
}

// The answer is the return value itself, so a caller must test for a negative code before using it
// as a count.
HRESULT Zelcam_get_ResolutionNumber(ZelcamT* h) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_ResolutionNumber();
}

HRESULT Zelcam_get_Resolution(ZelcamT* h, unsigned nResolutionIndex, int* pWidth, int* pHeight) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_Resolution(nResolutionIndex, pWidth, pHeight);
}

// Numerator and denominator come back separately, so the caller can keep the exact fraction.
HRESULT Zelcam_get_ResolutionRatio(ZelcamT* h, unsigned nResolutionIndex, int* pNumerator,
                                   int* pDenominator) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_ResolutionRatio(nResolutionIndex, pNumerator, pDenominator);
}

// In ZelcamImpl this multiplies the model's pixel size by the resolution's ratio: 2.4 at a ratio
// of 2 to 1 gives 4.8. An index past the model's list gives E_INVALIDARG; one of the two pointers
// may be null, but both null give E_POINTER.
HRESULT Zelcam_get_PixelSize(ZelcamT* h, unsigned nResolutionIndex, float* x, float* y) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_PixelSize(nResolutionIndex, x, y);
}

// Still resolutions belong to an interface that a camera may lack. E_NOTIMPL then tells the caller
// so, as distinct from a bad argument.
HRESULT Zelcam_get_StillResolutionNumber(ZelcamT* h) {
  if (!h) return E_INVALIDARG;
  auto* still = query<zel::IZelcamStillImage>(h, zel::IID_IZelcamStillImage);
  return still ? still->get_StillResolutionNumber() : E_NOTIMPL;
}

// The interface is asked for on each call and not kept, so the functions of this group can be
// called in any order.
HRESULT Zelcam_get_StillResolution(ZelcamT* h, unsigned nResolutionIndex, int* pWidth,
                                   int* pHeight) {
  if (!h) return E_INVALIDARG;
  auto* still = query<zel::IZelcamStillImage>(h, zel::IID_IZelcamStillImage);
  return still ? still->get_StillResolution(nResolutionIndex, pWidth, pHeight) : E_NOTIMPL;
}

// Offsets and sizes are unsigned here, while Zelcam_put_RoiMode takes signed offsets. No check
// against the frame size is made at this level.
HRESULT Zelcam_put_Roi(ZelcamT* h, unsigned xOffset, unsigned yOffset, unsigned xWidth,
                       unsigned yHeight) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_Roi(xOffset, yOffset, xWidth, yHeight);
}

HRESULT Zelcam_get_Roi(ZelcamT* h, unsigned* pxOffset, unsigned* pyOffset, unsigned* pxWidth,
                       unsigned* pyHeight) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_Roi(pxOffset, pyOffset, pxWidth, pyHeight);
}

HRESULT Zelcam_put_RoiMode(ZelcamT* h, int bRoiMode, int xOffset, int yOffset) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_RoiMode(bRoiMode, xOffset, yOffset);
}

HRESULT Zelcam_get_RoiMode(ZelcamT* h, int* pbRoiMode, int* pxOffset, int* pyOffset) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_RoiMode(pbRoiMode, pxOffset, pyOffset);
}

// No output pointer: the operation's return value is the answer, with negative values for errors.
HRESULT Zelcam_get_Field(ZelcamT* h) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_Field();
}

HRESULT Zelcam_put_AutoExpoEnable(ZelcamT* h, int bAutoExposure) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_AutoExpoEnable(bAutoExposure);
}

HRESULT Zelcam_get_AutoExpoEnable(ZelcamT* h, int* bAutoExposure) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_AutoExpoEnable(bAutoExposure);
}

// The target is 16 bits wide and is passed on without a range check.
HRESULT Zelcam_put_AutoExpoTarget(ZelcamT* h, unsigned short Target) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_AutoExpoTarget(Target);
}

HRESULT Zelcam_get_AutoExpoTarget(ZelcamT* h, unsigned short* Target) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_AutoExpoTarget(Target);
}

// The value is not compared here with the limits from Zelcam_get_ExpTimeRange.
HRESULT Zelcam_put_ExpoTime(ZelcamT* h, unsigned Time) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_ExpoTime(Time);
}

HRESULT Zelcam_get_ExpoTime(ZelcamT* h, unsigned* Time) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_ExpoTime(Time);
}

// A separate operation from Zelcam_get_ExpoTime, so the two answers need not be equal.
HRESULT Zelcam_get_RealExpoTime(ZelcamT* h, unsigned* Time) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_RealExpoTime(Time);
}

// ZelcamImpl answers from the sensor class's fixed values, so the range does not depend on the
// current settings. Each null pointer is skipped, and a caller can ask for one limit alone.
HRESULT Zelcam_get_ExpTimeRange(ZelcamT* h, unsigned* nMin, unsigned* nMax, unsigned* nDef) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_ExpTimeRange(nMin, nMax, nDef);
}

HRESULT Zelcam_put_ExpoAGain(ZelcamT* h, unsigned short AGain) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_ExpoAGain(AGain);
}

HRESULT Zelcam_get_ExpoAGain(ZelcamT* h, unsigned short* AGain) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_ExpoAGain(AGain);
}

// Answered like the exposure range: fixed values of the sensor class, with null pointers skipped.
HRESULT Zelcam_get_ExpoAGainRange(ZelcamT* h, unsigned short* nMin, unsigned short* nMax,
                                  unsigned short* nDef) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_ExpoAGainRange(nMin, nMax, nDef);
}

// Time and gain travel in one call, so a caller who wants to change one limit must supply the
// other as well, for example from the matching getter.
HRESULT Zelcam_put_MaxAutoExpoTimeAGain(ZelcamT* h, unsigned maxTime, unsigned short maxAGain) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_MaxAutoExpoTimeAGain(maxTime, maxAGain);
}

HRESULT Zelcam_get_MaxAutoExpoTimeAGain(ZelcamT* h, unsigned* maxTime, unsigned short* maxAGain) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_MaxAutoExpoTimeAGain(maxTime, maxAGain);
}

// The lower limits are set by their own call; nothing at this level compares them with the upper
// ones.
HRESULT Zelcam_put_MinAutoExpoTimeAGain(ZelcamT* h, unsigned minTime, unsigned short minAGain) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_MinAutoExpoTimeAGain(minTime, minAGain);
}

HRESULT Zelcam_get_MinAutoExpoTimeAGain(ZelcamT* h, unsigned* minTime, unsigned short* minAGain) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_MinAutoExpoTimeAGain(minTime, minAGain);
}

// A null function is passed on as it is; no default takes its place, unlike in
// Zelcam_StartPullModeWithCallback.
HRESULT Zelcam_put_ExpoCallback(ZelcamT* h, PZELCAM_EXPOSURE_CALLBACK funExpo, void* ctxExpo) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_ExpoCallback(funExpo, ctxExpo);
}

// Takes the callback for a temperature and tint pair, whereas Zelcam_AwbInit takes the one for
// gains. The pipeline's NotifyWhiteBalance likewise calls one or the other according to its mode.
HRESULT Zelcam_AwbOnce(ZelcamT* h, PZELCAM_TEMPTINT_CALLBACK funTT, void* ctxTT) {
  if (!h) return E_INVALIDARG;
  return operations(h)->AwbOnce(funTT, ctxTT);
}

// A second name for Zelcam_AwbOnce, which also makes the handle check.
HRESULT Zelcam_AwbOnePush(ZelcamT* h, PZELCAM_TEMPTINT_CALLBACK funTT, void* ctxTT) {
  return Zelcam_AwbOnce(h, funTT, ctxTT);
}

HRESULT Zelcam_AwbInit(ZelcamT* h, PZELCAM_WHITEBALANCE_CALLBACK funWB, void* ctxWB) {
  if (!h) return E_INVALIDARG;
  return operations(h)->AwbInit(funWB, ctxWB);
}

// The measured levels go to the callback; the return value carries only the operation's code.
HRESULT Zelcam_AbbOnce(ZelcamT* h, PZELCAM_BLACKBALANCE_CALLBACK funBB, void* ctxBB) {
  if (!h) return E_INVALIDARG;
  return operations(h)->AbbOnce(funBB, ctxBB);
}

// A second name for Zelcam_AbbOnce, which makes the handle check.
HRESULT Zelcam_AbbOnePush(ZelcamT* h, PZELCAM_BLACKBALANCE_CALLBACK funBB, void* ctxBB) {
  return Zelcam_AbbOnce(h, funBB, ctxBB);
}

HRESULT Zelcam_LevelRangeAuto(ZelcamT* h) {
  if (!h) return E_INVALIDARG;
  return operations(h)->LevelRangeAuto();
}

// The histogram is delivered through the callback, since the call itself has no output parameter
// for it.
HRESULT Zelcam_GetHistogram(ZelcamT* h, PZELCAM_HISTOGRAM_CALLBACK funHistogram,
                            void* ctxHistogram) {
  if (!h) return E_INVALIDARG;
  return operations(h)->GetHistogram(funHistogram, ctxHistogram);
}

HRESULT Zelcam_get_AfParam(ZelcamT* h, ZelcamAfParam* pAfParam) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_AfParam(pAfParam);
}

// No limits are applied here. When the pipeline turns the pair into gains, it clamps temperature
// to 2000..15000 and tint to 200..2500.
HRESULT Zelcam_put_TempTint(ZelcamT* h, int nTemp, int nTint) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_TempTint(nTemp, nTint);
}

HRESULT Zelcam_get_TempTint(ZelcamT* h, int* nTemp, int* nTint) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_TempTint(nTemp, nTint);
}

// The array is a bare pointer without a length, so the caller must provide an entry for each
// colour. The pipeline reports its gains on a scale where 0 leaves a colour unchanged.
HRESULT Zelcam_put_WhiteBalanceGain(ZelcamT* h, int* aGain) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_WhiteBalanceGain(aGain);
}

HRESULT Zelcam_get_WhiteBalanceGain(ZelcamT* h, int* aGain) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_WhiteBalanceGain(aGain);
}

HRESULT Zelcam_put_BlackBalance(ZelcamT* h, unsigned short* aSub) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_BlackBalance(aSub);
}

HRESULT Zelcam_get_BlackBalance(ZelcamT* h, unsigned short* aSub) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_BlackBalance(aSub);
}

// Separate from the user's gains: the pipeline multiplies its initial gains with the current ones
// when it builds the tables.
HRESULT Zelcam_put_InitWBGain(ZelcamT* h, const unsigned short* aGain) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_InitWBGain(aGain);
}

// The integer setters from here to Zelcam_put_Negative share one form: the value goes on as given,
// and a refusal can come only from the operation's result.
HRESULT Zelcam_put_Hue(ZelcamT* h, int val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_Hue(val);
}

HRESULT Zelcam_get_Hue(ZelcamT* h, int* val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_Hue(val);
}

HRESULT Zelcam_put_Saturation(ZelcamT* h, int val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_Saturation(val);
}

HRESULT Zelcam_get_Saturation(ZelcamT* h, int* val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_Saturation(val);
}

HRESULT Zelcam_put_Brightness(ZelcamT* h, int val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_Brightness(val);
}

HRESULT Zelcam_get_Brightness(ZelcamT* h, int* val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_Brightness(val);
}

HRESULT Zelcam_put_Contrast(ZelcamT* h, int val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_Contrast(val);
}

HRESULT Zelcam_get_Contrast(ZelcamT* h, int* val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_Contrast(val);
}

HRESULT Zelcam_put_Gamma(ZelcamT* h, int val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_Gamma(val);
}

HRESULT Zelcam_get_Gamma(ZelcamT* h, int* val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_Gamma(val);
}

HRESULT Zelcam_put_Chrome(ZelcamT* h, int val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_Chrome(val);
}

HRESULT Zelcam_get_Chrome(ZelcamT* h, int* val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_Chrome(val);
}

// The switch is a plain int, not reduced to 0 or 1 before it is passed on.
HRESULT Zelcam_put_VFlip(ZelcamT* h, int val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_VFlip(val);
}

HRESULT Zelcam_get_VFlip(ZelcamT* h, int* val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_VFlip(val);
}

HRESULT Zelcam_put_HFlip(ZelcamT* h, int val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_HFlip(val);
}

HRESULT Zelcam_get_HFlip(ZelcamT* h, int* val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_HFlip(val);
}

HRESULT Zelcam_put_Negative(ZelcamT* h, int val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_Negative(val);
}

HRESULT Zelcam_get_Negative(ZelcamT* h, int* val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_Negative(val);
}

// The two arrays come without lengths and are not const, so the signature does not promise that
// they stay unchanged.
HRESULT Zelcam_put_LevelRange(ZelcamT* h, unsigned short* aLow, unsigned short* aHigh) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_LevelRange(aLow, aHigh);
}

HRESULT Zelcam_get_LevelRange(ZelcamT* h, unsigned short* aLow, unsigned short* aHigh) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_LevelRange(aLow, aHigh);
}

// Adds a mode and a rectangle to the plain level range; both are passed on without checks, a null
// rectangle included.
HRESULT Zelcam_put_LevelRangeV2(ZelcamT* h, unsigned short mode, const RECT* pRoiRect,
                                unsigned short* aLow, unsigned short* aHigh) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_LevelRangeV2(mode, pRoiRect, aLow, aHigh);
}

HRESULT Zelcam_get_LevelRangeV2(ZelcamT* h, unsigned short* pMode, RECT* pRoiRect,
                                unsigned short* aLow, unsigned short* aHigh) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_LevelRangeV2(pMode, pRoiRect, aLow, aHigh);
}

// Exposure, white balance and black balance each have a rectangle of their own, set and read by
// separate operations, so changing one here makes no call for the others.
HRESULT Zelcam_put_AEAuxRect(ZelcamT* h, const RECT* pAuxRect) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_AEAuxRect(pAuxRect);
}

HRESULT Zelcam_get_AEAuxRect(ZelcamT* h, RECT* pAuxRect) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_AEAuxRect(pAuxRect);
}

HRESULT Zelcam_put_AWBAuxRect(ZelcamT* h, const RECT* pAuxRect) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_AWBAuxRect(pAuxRect);
}

HRESULT Zelcam_get_AWBAuxRect(ZelcamT* h, RECT* pAuxRect) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_AWBAuxRect(pAuxRect);
}

HRESULT Zelcam_put_ABBAuxRect(ZelcamT* h, const RECT* pAuxRect) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_ABBAuxRect(pAuxRect);
}

HRESULT Zelcam_get_ABBAuxRect(ZelcamT* h, RECT* pAuxRect) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_ABBAuxRect(pAuxRect);
}

HRESULT Zelcam_put_VignetEnable(ZelcamT* h, int val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_VignetEnable(val);
}

HRESULT Zelcam_get_VignetEnable(ZelcamT* h, int* val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_VignetEnable(val);
}

HRESULT Zelcam_put_VignetAmountInt(ZelcamT* h, int val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_VignetAmountInt(val);
}

HRESULT Zelcam_get_VignetAmountInt(ZelcamT* h, int* val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_VignetAmountInt(val);
}

HRESULT Zelcam_put_VignetMidPointInt(ZelcamT* h, int val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_VignetMidPointInt(val);
}

HRESULT Zelcam_get_VignetMidPointInt(ZelcamT* h, int* val) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_VignetMidPointInt(val);
}

// The matrix is a bare pointer without a size; the caller must supply as many doubles as the
// operation reads.
HRESULT Zelcam_put_ColorMatrix(ZelcamT* h, const double* v) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_ColorMatrix(v);
}

// Takes an 8-bit and a 16-bit table together. Null tables are not refused here, so what one or two
// nulls mean is settled by the operation.
HRESULT Zelcam_put_Curve(ZelcamT* h, const unsigned char* v8, const unsigned short* v16) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_Curve(v8, v16);
}

HRESULT Zelcam_put_Linear(ZelcamT* h, const unsigned char* v8, const unsigned short* v16) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_Linear(v8, v16);
}

// The operation returns nothing, so S_OK shows only that there was a handle.
// Zelcam_put_ChromeCallback, by contrast, returns its operation's code.
HRESULT Zelcam_put_Demosaic(ZelcamT* h, PZELCAM_DEMOSAIC_CALLBACK funDemosaic, void* ctxDemosaic) {
  if (!h) return E_INVALIDARG;
  operations(h)->put_Demosaic(funDemosaic, ctxDemosaic);
  return S_OK;
}

HRESULT Zelcam_put_ChromeCallback(ZelcamT* h, PZELCAM_CHROME_CALLBACK funChrome, void* ctxChrome) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_ChromeCallback(funChrome, ctxChrome);
}

HRESULT Zelcam_put_Mode(ZelcamT* h, int bSkip) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_Mode(bSkip);
}

HRESULT Zelcam_get_Mode(ZelcamT* h, int* bSkip) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_Mode(bSkip);
}

HRESULT Zelcam_put_HZ(ZelcamT* h, int nHZ) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_HZ(nHZ);
}

HRESULT Zelcam_get_HZ(ZelcamT* h, int* nHZ) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_HZ(nHZ);
}

// The answer is in the return code, so callers must keep errors, which are negative, apart from
// it.
HRESULT Zelcam_get_MonoMode(ZelcamT* h) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_MonoMode();
}

HRESULT Zelcam_get_MaxBitDepth(ZelcamT* h) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_MaxBitDepth();
}

// At least one output is needed; the other may be null, and the operation must accept that.
HRESULT Zelcam_get_RawFormat(ZelcamT* h, unsigned* nFourCC, unsigned* bitsperpixel) {
  if (!h || (!nFourCC && !bitsperpixel)) return E_INVALIDARG;
  return operations(h)->get_RawFormat(nFourCC, bitsperpixel);
}

// The speed is not compared here with Zelcam_get_MaxSpeed. A new camera object starts at the
// sensor class's own opening speed.
HRESULT Zelcam_put_Speed(ZelcamT* h, unsigned short nSpeed) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_Speed(nSpeed);
}

HRESULT Zelcam_get_Speed(ZelcamT* h, unsigned short* pSpeed) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_Speed(pSpeed);
}

HRESULT Zelcam_get_MaxSpeed(ZelcamT* h) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_MaxSpeed();
}

HRESULT Zelcam_get_FanMaxSpeed(ZelcamT* h) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_FanMaxSpeed();
}

// The type is signed, so values below zero can be passed.
HRESULT Zelcam_put_Temperature(ZelcamT* h, short nTemperature) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_Temperature(nTemperature);
}

HRESULT Zelcam_get_Temperature(ZelcamT* h, short* pTemperature) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_Temperature(pTemperature);
}

// Number and value go on unchecked. One pair of functions thus serves every option, and a new
// option needs no change here.
HRESULT Zelcam_put_Option(ZelcamT* h, unsigned iOption, int iValue) {
  if (!h) return E_INVALIDARG;
  return operations(h)->put_Option(iOption, iValue);
}

HRESULT Zelcam_get_Option(ZelcamT* h, unsigned iOption, int* piValue) {
  if (!h) return E_INVALIDARG;
  return operations(h)->get_Option(iOption, piValue);
}

// outVal is passed by value and inVal by pointer, so only inVal can bring a value back to the
// caller.
HRESULT Zelcam_IoControl(ZelcamT* h, unsigned index, unsigned nType, int outVal, int* inVal) {
  if (!h) return E_INVALIDARG;
  return operations(h)->IoControl(index, nType, outVal, inVal);
}

HRESULT Zelcam_put_LEDState(ZelcamT* h, unsigned short iLed, unsigned short iState,
                            unsigned short iPeriod) {
  if (!h) return E_INVALIDARG;
  // A blinking LED is not driven faster than twice a second.
  if (iState == 2 && iPeriod < 500) iPeriod = 500;
  // The limit applies to state 2 alone: a period of 200 becomes 500 there, while in state 1 it
  // stays 200. A period of 500 or more is left as it is.
  return operations(h)->put_LEDState(iLed, iState, iPeriod);
}

HRESULT Zelcam_ST4PlusGuide(ZelcamT* h, unsigned nDirect, unsigned nDuration) {
  if (!h) return E_INVALIDARG;
  return operations(h)->ST4PlusGuide(nDirect, nDuration);
}

HRESULT Zelcam_ST4PlusGuideState(ZelcamT* h) {
  if (!h) return E_INVALIDARG;
  // S_FALSE is a success code too, so a caller must compare with S_OK; a test for a negative value
  // cannot tell the two states apart.
  return operations(h)->ST4PlusGuideState() != 0 ? S_OK : S_FALSE;
}

// The return value is the operation's own, so a caller should not take every success to be exactly
// S_OK.
HRESULT Zelcam_read_EEPROM(ZelcamT* h, unsigned addr, unsigned char* pBuffer, unsigned nBufferLen) {
  if (!h) return E_INVALIDARG;
  return operations(h)->read_EEPROM(addr, pBuffer, nBufferLen);
}

HRESULT Zelcam_write_EEPROM(ZelcamT* h, unsigned addr, const unsigned char* pBuffer,
                            unsigned nBufferLen) {
  if (!h) return E_INVALIDARG;
  return operations(h)->write_EEPROM(addr, pBuffer, nBufferLen);
}

HRESULT Zelcam_read_UART(ZelcamT* h, unsigned char* pBuffer, unsigned nBufferLen) {
  if (!h) return E_INVALIDARG;
  return operations(h)->read_UART(pBuffer, nBufferLen);
}

HRESULT Zelcam_write_UART(ZelcamT* h, const unsigned char* pBuffer, unsigned nBufferLen) {
  if (!h) return E_INVALIDARG;
  return operations(h)->write_UART(pBuffer, nBufferLen);
}

// Like the UART functions but with a pipe number, which is not checked here.
HRESULT Zelcam_read_Pipe(ZelcamT* h, unsigned pipeNum, void* pBuffer, unsigned nBufferLen) {
  if (!h) return E_INVALIDARG;
  return operations(h)->read_Pipe(pipeNum, pBuffer, nBufferLen);
}

HRESULT Zelcam_write_Pipe(ZelcamT* h, unsigned pipeNum, const void* pBuffer, unsigned nBufferLen) {
  if (!h) return E_INVALIDARG;
  return operations(h)->write_Pipe(pipeNum, pBuffer, nBufferLen);
}

// Names only the pipe; no data passes through this call.
HRESULT Zelcam_feed_Pipe(ZelcamT* h, unsigned pipeNum) {
  if (!h) return E_INVALIDARG;
  return operations(h)->feed_Pipe(pipeNum);
}

// The text buffer comes without a length, so the caller must make it large enough for the whole
// serial number.
HRESULT Zelcam_get_SerialNumber(ZelcamT* h, char* sn) {
  if (!h) return E_INVALIDARG;
  auto* serial = query<zel::IZelcamSerialNumber>(h, zel::IID_IZelcamSerialNumber);
  return serial ? serial->get_SerialNumber(sn) : E_NOTIMPL;
}

// This and the four functions after it share one optional interface, so a camera without it
// answers E_NOTIMPL to all five.
HRESULT Zelcam_get_FwVersion(ZelcamT* h, char* text) {
  if (!h) return E_INVALIDARG;
  auto* version = query<zel::IZelcamVersion>(h, zel::IID_IZelcamVersion);
  return version ? version->get_FwVersion(text) : E_NOTIMPL;
}

HRESULT Zelcam_get_HwVersion(ZelcamT* h, char* text) {
  if (!h) return E_INVALIDARG;
  auto* version = query<zel::IZelcamVersion>(h, zel::IID_IZelcamVersion);
  return version ? version->get_HwVersion(text) : E_NOTIMPL;
}

HRESULT Zelcam_get_ProductionDate(ZelcamT* h, char* text) {
  if (!h) return E_INVALIDARG;
  auto* version = query<zel::IZelcamVersion>(h, zel::IID_IZelcamVersion);
  return version ? version->get_ProductionDate(text) : E_NOTIMPL;
}

HRESULT Zelcam_get_FpgaVersion(ZelcamT* h, char* text) {
  if (!h) return E_INVALIDARG;
  auto* version = query<zel::IZelcamVersion>(h, zel::IID_IZelcamVersion);
  return version ? version->get_FpgaVersion(text) : E_NOTIMPL;
}

// The one member of the version group that gives a number instead of text.
HRESULT Zelcam_get_Revision(ZelcamT* h, unsigned short* pRevision) {
  if (!h) return E_INVALIDARG;
  auto* version = query<zel::IZelcamVersion>(h, zel::IID_IZelcamVersion);
  return version ? version->get_Revision(pRevision) : E_NOTIMPL;
}

HRESULT Zelcam_DfcOnce(ZelcamT* h) {
  if (!h) return E_INVALIDARG;
  return operations(h)->DfcOnce();
}

// A second name for Zelcam_DfcOnce, which checks the handle.
HRESULT Zelcam_DfcOnePush(ZelcamT* h) { return Zelcam_DfcOnce(h); }

HRESULT Zelcam_FfcOnce(ZelcamT* h) {
  if (!h) return E_INVALIDARG;
  return operations(h)->FfcOnce();
}

HRESULT Zelcam_FfcOnePush(ZelcamT* h) { return Zelcam_FfcOnce(h); }

// The path is handed on untouched, without a null test; file errors can show only in the
// operation's result. The other three import and export functions do the same.
HRESULT Zelcam_DfcExport(ZelcamT* h, const char* filepath) {
  if (!h) return E_INVALIDARG;
  return operations(h)->DfcExport(filepath);
}

HRESULT Zelcam_DfcImport(ZelcamT* h, const char* filepath) {
  if (!h) return E_INVALIDARG;
  return operations(h)->DfcImport(filepath);
}

HRESULT Zelcam_FfcExport(ZelcamT* h, const char* filepath) {
  if (!h) return E_INVALIDARG;
  return operations(h)->FfcExport(filepath);
}

HRESULT Zelcam_FfcImport(ZelcamT* h, const char* filepath) {
  if (!h) return E_INVALIDARG;
  return operations(h)->FfcImport(filepath);
}

// Index comes before value in the parameter list. Both are unsigned short, so a swapped pair would
// compile without complaint. The length is a signed int and is passed on unchecked, as are the
// buffer and the pointer for the transferred count.
HRESULT DllVenReq(ZelcamT* h, unsigned char masked, unsigned char request,
                  unsigned char requestType, unsigned short index, unsigned short value,
                  void* buffer, int length, unsigned* transferred) {
  if (!h) return E_INVALIDARG;
  return operations(h)->VendorRequest(masked, request, requestType, index, value,
                                      static_cast<unsigned char*>(buffer), length, transferred);
}
