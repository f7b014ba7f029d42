// The stand-in camera's operations: each one reports that it is not there yet.

#include "libperiluxprocam/Stand_In_Camera.h"
#include "libperiluxprocam/Zelcam_Result.h"

namespace zel {

// Parameter names stay as comments: the arguments are not read, and naming them would draw
// unused-parameter warnings. No value is checked either, so a size of 0 x 0 gets the same answer
// as a valid one.
HRESULT Stand_In_Camera::put_Size(int /*nWidth*/, int /*nHeight*/) { return E_NOTIMPL; }
// The two out values are not written, not even with zero. A caller that reads them after the
// failure sees whatever it had put there before the call.
HRESULT Stand_In_Camera::get_Size(int* /*pWidth*/, int* /*pHeight*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_eSize(unsigned /*nResolutionIndex*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_eSize(unsigned* /*pnResolutionIndex*/) { return E_NOTIMPL; }
// Starts no measurement, so the level range does not change later on account of this call.
HRESULT Stand_In_Camera::LevelRangeAuto() { return E_NOTIMPL; }
// The callback is neither called nor kept. A caller that waits for the histogram must look at the
// result first, or it will wait for a call that does not come.
HRESULT Stand_In_Camera::GetHistogram(PZELCAM_HISTOGRAM_CALLBACK /*funHistogram*/,
                                      void* /*ctxHistogram*/) {
  return E_NOTIMPL;
}
// Nothing is registered, so there is nothing to unregister, and the context may be released once
// the call returns.
HRESULT Stand_In_Camera::put_ExpoCallback(PZELCAM_EXPOSURE_CALLBACK /*funExpo*/,
                                          void* /*ctxExpo*/) {
  return E_NOTIMPL;
}
// Does not fall back on the open option: auto_exposure_option() can be true while this call fails
// and leaves the out value alone.
HRESULT Stand_In_Camera::get_AutoExpoEnable(int* /*bAutoExposure*/) { return E_NOTIMPL; }
// Leaves auto_exposure_ as the constructor set it.
HRESULT Stand_In_Camera::put_AutoExpoEnable(int /*bAutoExposure*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_AutoExpoTarget(unsigned short* /*Target*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_AutoExpoTarget(unsigned short /*Target*/) { return E_NOTIMPL; }
// Neither requests a balance nor keeps the callback; the failure is known at once, from the return
// value.
HRESULT Stand_In_Camera::AwbInit(PZELCAM_WHITEBALANCE_CALLBACK /*funWB*/, void* /*ctxWB*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::put_VignetEnable(int /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_VignetEnable(int* /*val*/) { return E_NOTIMPL; }
// The gain array is not read, so its length does not matter here.
HRESULT Stand_In_Camera::put_WhiteBalanceGain(int* /*aGain*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_WhiteBalanceGain(int* /*aGain*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_Hue(int /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_Hue(int* /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_Saturation(int /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_Saturation(int* /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_Brightness(int /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_Brightness(int* /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_ExpoTime(unsigned* /*Time*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_ExpoTime(unsigned /*Time*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_ExpoAGain(unsigned short* /*AGain*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_ExpoAGain(unsigned short /*AGain*/) { return E_NOTIMPL; }
// Both arrays are parameters for input, yet they are not const in the interface; their contents
// stay as they are.
HRESULT Stand_In_Camera::put_LevelRange(unsigned short* /*aLow*/, unsigned short* /*aHigh*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::get_LevelRange(unsigned short* /*aLow*/, unsigned short* /*aHigh*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::get_Contrast(int* /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_Contrast(int /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_Gamma(int* /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_Gamma(int /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_Chrome(int* /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_Chrome(int /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_VFlip(int* /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_VFlip(int /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_HFlip(int* /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_HFlip(int /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_Speed(unsigned short /*nSpeed*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_Speed(unsigned short* /*pSpeed*/) { return E_NOTIMPL; }
// The result carries the answer itself. E_NOTIMPL is 0x80004001, which is -2147467263 as a signed
// 32-bit number, so a test for below zero tells the failure from a speed.
HRESULT Stand_In_Camera::get_MaxSpeed() { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_HZ(int /*nHZ*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_HZ(int* /*nHZ*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_Mode(int /*bSkip*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_Mode(int* /*bSkip*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_ChromeCallback(PZELCAM_CHROME_CALLBACK /*funChrome*/,
                                            void* /*ctxChrome*/) {
  return E_NOTIMPL;
}
// Minimum, maximum and default stay unwritten together, so a caller should not clamp an exposure
// time to them after this failure.
HRESULT Stand_In_Camera::get_ExpTimeRange(unsigned* /*nMin*/, unsigned* /*nMax*/,
                                          unsigned* /*nDef*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::get_ExpoAGainRange(unsigned short* /*nMin*/, unsigned short* /*nMax*/,
                                            unsigned short* /*nDef*/) {
  return E_NOTIMPL;
}
// Used unchecked as a signed loop bound, the negative result gives no passes; converted to
// unsigned it becomes 2147500033, so test it before any conversion.
HRESULT Stand_In_Camera::get_ResolutionNumber() { return E_NOTIMPL; }
// The index is not compared with a count: index 0 and an index far out of range get the same
// answer, which therefore says nothing about whether a resolution exists.
HRESULT Stand_In_Camera::get_Resolution(unsigned /*nResolutionIndex*/, int* /*pWidth*/,
                                        int* /*pHeight*/) {
  return E_NOTIMPL;
}
// Leaves temp_tint_ alone; that option is set by the constructor and by nothing else.
HRESULT Stand_In_Camera::put_TempTint(int /*nTemp*/, int /*nTint*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_TempTint(int* /*nTemp*/, int* /*nTint*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_VignetAmountInt(int /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_VignetAmountInt(int* /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_VignetMidPointInt(int /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_VignetMidPointInt(int* /*val*/) { return E_NOTIMPL; }
// The callback is dropped, as in AwbInit, so no temperature or tint is reported later.
HRESULT Stand_In_Camera::AwbOnce(PZELCAM_TEMPTINT_CALLBACK /*funTT*/, void* /*ctxTT*/) {
  return E_NOTIMPL;
}
// The rectangle is not copied, and a null pointer is not told apart from a real one.
HRESULT Stand_In_Camera::put_AWBAuxRect(const RECT* /*pAuxRect*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_AWBAuxRect(RECT* /*pAuxRect*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_AEAuxRect(const RECT* /*pAuxRect*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_AEAuxRect(RECT* /*pAuxRect*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_MonoMode() { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_MaxAutoExpoTimeAGain(unsigned /*maxTime*/,
                                                  unsigned short /*maxAGain*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::get_RealExpoTime(unsigned* /*Time*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_MaxBitDepth() { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_Temperature(short* /*pTemperature*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_Temperature(short /*nTemperature*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_Roi(unsigned /*xOffset*/, unsigned /*yOffset*/, unsigned /*xWidth*/,
                                 unsigned /*yHeight*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::get_Roi(unsigned* /*pxOffset*/, unsigned* /*pyOffset*/,
                                 unsigned* /*pxWidth*/, unsigned* /*pyHeight*/) {
  return E_NOTIMPL;
}
// Numerator and denominator stay unwritten; dividing by a denominator that the caller had set to 0
// is the caller's risk if it skips the result.
HRESULT Stand_In_Camera::get_ResolutionRatio(unsigned /*nResolutionIndex*/, int* /*pNumerator*/,
                                             int* /*pDenominator*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::get_Field() { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_PixelSize(unsigned /*nResolutionIndex*/, float* /*x*/, float* /*y*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::get_FanMaxSpeed() { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_FrameRate(unsigned* /*nFrame*/, unsigned* /*nTime*/,
                                       unsigned* /*nTotalFrame*/) {
  return E_NOTIMPL;
}
// The same answer for each option number, so it cannot be used to find out which options exist.
HRESULT Stand_In_Camera::put_Option(unsigned /*iOption*/, int /*iValue*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_Option(unsigned /*iOption*/, int* /*piValue*/) { return E_NOTIMPL; }
// Neither table is read or copied; the caller may free both as soon as the call returns.
HRESULT Stand_In_Camera::put_Linear(const unsigned char* /*v8*/, const unsigned short* /*v16*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::put_Curve(const unsigned char* /*v8*/, const unsigned short* /*v16*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::put_ColorMatrix(const double* /*v*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_InitWBGain(const unsigned short* /*aGain*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_BlackBalance(unsigned short* /*aSub*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_BlackBalance(unsigned short* /*aSub*/) { return E_NOTIMPL; }
// No black balance is requested and the callback is not kept.
HRESULT Stand_In_Camera::AbbOnce(PZELCAM_BLACKBALANCE_CALLBACK /*funBB*/, void* /*ctxBB*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::put_ABBAuxRect(const RECT* /*pAuxRect*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_ABBAuxRect(RECT* /*pAuxRect*/) { return E_NOTIMPL; }
// Starts no capture, so there is no calibration frame to wait for.
HRESULT Stand_In_Camera::FfcOnce() { return E_NOTIMPL; }
HRESULT Stand_In_Camera::IoControl(unsigned /*index*/, unsigned /*nType*/, int /*outVal*/,
                                   int* /*inVal*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::DfcOnce() { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_RealTime(int /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_RealTime(int* /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::Flush() { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_Negative(int /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_Negative(int* /*val*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_LEDState(unsigned short /*iLed*/, unsigned short /*iState*/,
                                      unsigned short /*iPeriod*/) {
  return E_NOTIMPL;
}
// Does not go to the USB connection, and the buffer keeps its old bytes, which must not be taken
// for memory contents.
HRESULT Stand_In_Camera::read_EEPROM(unsigned /*addr*/, unsigned char* /*pBuffer*/,
                                     unsigned /*nBufferLen*/) {
  return E_NOTIMPL;
}
// Nothing is sent to the device, so its memory is as it was before the call.
HRESULT Stand_In_Camera::write_EEPROM(unsigned /*addr*/, const unsigned char* /*pBuffer*/,
                                      unsigned /*nBufferLen*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::read_UART(unsigned char* /*pBuffer*/, unsigned /*nBufferLen*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::write_UART(const unsigned char* /*pBuffer*/, unsigned /*nBufferLen*/) {
  return E_NOTIMPL;
}
// The path is not opened: no file is created, and an existing one is not overwritten.
HRESULT Stand_In_Camera::DfcExport(const char* /*filepath*/) { return E_NOTIMPL; }
// The file is not looked for, so the failure does not mean that the path is wrong.
HRESULT Stand_In_Camera::DfcImport(const char* /*filepath*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::FfcExport(const char* /*filepath*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::FfcImport(const char* /*filepath*/) { return E_NOTIMPL; }
// No transfer is attempted, so the call returns at once and does not wait for data.
HRESULT Stand_In_Camera::read_Pipe(unsigned /*pipeNum*/, void* /*pBuffer*/,
                                   unsigned /*nBufferLen*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::write_Pipe(unsigned /*pipeNum*/, const void* /*pBuffer*/,
                                    unsigned /*nBufferLen*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::feed_Pipe(unsigned /*pipeNum*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_MaxAutoExpoTimeAGain(unsigned* /*maxTime*/,
                                                  unsigned short* /*maxAGain*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::put_MinAutoExpoTimeAGain(unsigned /*minTime*/,
                                                  unsigned short /*minAGain*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::get_MinAutoExpoTimeAGain(unsigned* /*minTime*/,
                                                  unsigned short* /*minAGain*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::get_AfParam(ZelcamAfParam* /*pAfParam*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::get_FinalSize(int* /*pWidth*/, int* /*pHeight*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::put_LevelRangeV2(unsigned short /*mode*/, const RECT* /*pRoiRect*/,
                                          unsigned short* /*aLow*/, unsigned short* /*aHigh*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::get_LevelRangeV2(unsigned short* /*pMode*/, RECT* /*pRoiRect*/,
                                          unsigned short* /*aLow*/, unsigned short* /*aHigh*/) {
  return E_NOTIMPL;
}
// No thread is started and none of the callbacks is called or kept, the buffer supplier included.
// Both contexts stay with the caller, which can release them after the failure. The paused flag
// has no effect.
HRESULT Stand_In_Camera::start(PZELCAM_DATA_CALLBACK /*funDataV1*/,
                               PZELCAM_DATA_CALLBACK_V2 /*funDataV2*/,
                               PZELCAM_DATA_CALLBACK_EXT /*funDataExt*/,
                               PZELCAM_BUFFER_SUPPLIER /*funBuffer*/, void* /*ctxData*/,
                               PZELCAM_EVENT_CALLBACK /*funEvent*/, void* /*ctxEvent*/,
                               int /*bPaused*/) {
  return E_NOTIMPL;
}
// Has nothing to end, since start() sets nothing going. It can be called without a start, or
// several times, with no change to the object; it does not replace close(), which frees the
// object.
void Stand_In_Camera::stop() {}
// Queues no still image, so no event follows for it.
HRESULT Stand_In_Camera::SnapN(unsigned /*nResolutionIndex*/, unsigned /*nNumber*/,
                               unsigned /*nFlags*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::trigger(unsigned short /*nNumber*/) { return E_NOTIMPL; }
HRESULT Stand_In_Camera::Pause(int /*bPause*/) { return E_NOTIMPL; }
// Neither the pixels nor the frame information is written. With the buffer untouched, its contents
// are those of the caller's last use and not a new frame.
HRESULT Stand_In_Camera::PullImageWithRowPitchV2(void* /*pImageData*/, int /*bits*/,
                                                 int /*rowPitch*/, ZelcamFrameInfoV2* /*pInfo*/) {
  return E_NOTIMPL;
}
// Gives the same failure as the pull of a video frame, so the two cannot be told apart by the
// result.
HRESULT Stand_In_Camera::PullStillImageWithRowPitchV2(void* /*pImageData*/, int /*bits*/,
                                                      int /*rowPitch*/,
                                                      ZelcamFrameInfoV2* /*pInfo*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::put_RoiMode(int /*bRoiMode*/, int /*xOffset*/, int /*yOffset*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::get_RoiMode(int* /*pbRoiMode*/, int* /*pxOffset*/, int* /*pyOffset*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::get_RawFormat(unsigned* /*nFourCC*/, unsigned* /*bitsperpixel*/) {
  return E_NOTIMPL;
}
// The callback is not kept, so it is not asked to convert a frame.
HRESULT Stand_In_Camera::put_Demosaic(PZELCAM_DEMOSAIC_CALLBACK /*funDemosaic*/,
                                      void* /*ctxDemosaic*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::ST4PlusGuide(unsigned /*nDirect*/, unsigned /*nDuration*/) {
  return E_NOTIMPL;
}
HRESULT Stand_In_Camera::ST4PlusGuideState() { return E_NOTIMPL; }
// The count of transferred bytes is not set to 0 on this failure. A caller that adds it up should
// start it at 0 itself or test the result first. The data buffer is neither read nor filled,
// whichever direction is asked for.
HRESULT Stand_In_Camera::VendorRequest(unsigned char /*masked*/, unsigned char /*request*/,
                                       unsigned char /*in*/, unsigned short /*index*/,
                                       unsigned short /*value*/, unsigned char* /*data*/,
                                       int /*length*/, unsigned* /*transferred*/) {
  return E_NOTIMPL;
}

}  // namespace zel
