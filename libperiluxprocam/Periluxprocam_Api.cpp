// The exported C functions: each one calls its twin and does nothing else.

#include "libperiluxprocam/periluxprocam.h"

extern "C" {

HRESULT Periluxprocam_StartPullModeWithCallback(ZelcamT* h, PZELCAM_EVENT_CALLBACK funEvent,
                                                void* ctxEvent) {
  return Zelcam_StartPullModeWithCallback(h, funEvent, ctxEvent);
}
HRESULT Periluxprocam_StartPushModeV3(ZelcamT* h, PZELCAM_DATA_CALLBACK_V2 funData, void* ctxData,
                                      PZELCAM_EVENT_CALLBACK funEvent, void* ctxEvent) {
  return Zelcam_StartPushModeV3(h, funData, ctxData, funEvent, ctxEvent);
}
HRESULT Periluxprocam_StartPushModeV2(ZelcamT* h, PZELCAM_DATA_CALLBACK_V2 funData, void* ctxData) {
  return Zelcam_StartPushModeV2(h, funData, ctxData);
}
HRESULT Periluxprocam_StartPushMode(ZelcamT* h, PZELCAM_DATA_CALLBACK funData, void* ctxData) {
  return Zelcam_StartPushMode(h, funData, ctxData);
}
HRESULT Periluxprocam_Stop(ZelcamT* h) { return Zelcam_Stop(h); }
void Periluxprocam_Close(ZelcamT* h) { Zelcam_Close(h); }
HRESULT Periluxprocam_Pause(ZelcamT* h, int bPause) { return Zelcam_Pause(h, bPause); }
HRESULT Periluxprocam_Flush(ZelcamT* h) { return Zelcam_Flush(h); }
HRESULT Periluxprocam_Snap(ZelcamT* h, unsigned nResolutionIndex) {
  return Zelcam_Snap(h, nResolutionIndex);
}
HRESULT Periluxprocam_SnapN(ZelcamT* h, unsigned nResolutionIndex, unsigned nNumber) {
  return Zelcam_SnapN(h, nResolutionIndex, nNumber);
}
HRESULT Periluxprocam_Trigger(ZelcamT* h, unsigned short nNumber) {
  return Zelcam_Trigger(h, nNumber);
}
HRESULT Periluxprocam_PullImageWithRowPitchV2(ZelcamT* h, void* pImageData, int bits, int rowPitch,
                                              ZelcamFrameInfoV2* pInfo) {
  return Zelcam_PullImageWithRowPitchV2(h, pImageData, bits, rowPitch, pInfo);
}
HRESULT Periluxprocam_PullImageV2(ZelcamT* h, void* pImageData, int bits,
                                  ZelcamFrameInfoV2* pInfo) {
  return Zelcam_PullImageV2(h, pImageData, bits, pInfo);
}
HRESULT Periluxprocam_PullImageWithRowPitch(ZelcamT* h, void* pImageData, int bits, int rowPitch,
                                            unsigned* pnWidth, unsigned* pnHeight) {
  return Zelcam_PullImageWithRowPitch(h, pImageData, bits, rowPitch, pnWidth, pnHeight);
}
HRESULT Periluxprocam_PullImage(ZelcamT* h, void* pImageData, int bits, unsigned* pnWidth,
                                unsigned* pnHeight) {
  return Zelcam_PullImage(h, pImageData, bits, pnWidth, pnHeight);
}
HRESULT Periluxprocam_PullStillImageWithRowPitchV2(ZelcamT* h, void* pImageData, int bits,
                                                   int rowPitch, ZelcamFrameInfoV2* pInfo) {
  return Zelcam_PullStillImageWithRowPitchV2(h, pImageData, bits, rowPitch, pInfo);
}
HRESULT Periluxprocam_PullStillImageV2(ZelcamT* h, void* pImageData, int bits,
                                       ZelcamFrameInfoV2* pInfo) {
  return Zelcam_PullStillImageV2(h, pImageData, bits, pInfo);
}
HRESULT Periluxprocam_PullStillImageWithRowPitch(ZelcamT* h, void* pImageData, int bits,
                                                 int rowPitch, unsigned* pnWidth,
                                                 unsigned* pnHeight) {
  return Zelcam_PullStillImageWithRowPitch(h, pImageData, bits, rowPitch, pnWidth, pnHeight);
}
HRESULT Periluxprocam_PullStillImage(ZelcamT* h, void* pImageData, int bits, unsigned* pnWidth,
                                     unsigned* pnHeight) {
  return Zelcam_PullStillImage(h, pImageData, bits, pnWidth, pnHeight);
}
HRESULT Periluxprocam_put_RealTime(ZelcamT* h, int val) { return Zelcam_put_RealTime(h, val); }
HRESULT Periluxprocam_get_RealTime(ZelcamT* h, int* val) { return Zelcam_get_RealTime(h, val); }
HRESULT Periluxprocam_get_FrameRate(ZelcamT* h, unsigned* nFrame, unsigned* nTime,
                                    unsigned* nTotalFrame) {
  return Zelcam_get_FrameRate(h, nFrame, nTime, nTotalFrame);
}
HRESULT Periluxprocam_put_Size(ZelcamT* h, int nWidth, int nHeight) {
  return Zelcam_put_Size(h, nWidth, nHeight);
}
HRESULT Periluxprocam_get_Size(ZelcamT* h, int* pWidth, int* pHeight) {
  return Zelcam_get_Size(h, pWidth, pHeight);
}
HRESULT Periluxprocam_put_eSize(ZelcamT* h, unsigned nResolutionIndex) {
  return Zelcam_put_eSize(h, nResolutionIndex);
}
HRESULT Periluxprocam_get_eSize(ZelcamT* h, unsigned* pnResolutionIndex) {
  return Zelcam_get_eSize(h, pnResolutionIndex);
}
HRESULT Periluxprocam_get_FinalSize(ZelcamT* h, int* pWidth, int* pHeight) {
  return Zelcam_get_FinalSize(h, pWidth, pHeight);
}
HRESULT Periluxprocam_get_ResolutionNumber(ZelcamT* h) { return Zelcam_get_ResolutionNumber(h); }
HRESULT Periluxprocam_get_Resolution(ZelcamT* h, unsigned nResolutionIndex, int* pWidth,
                                     int* pHeight) {
  return Zelcam_get_Resolution(h, nResolutionIndex, pWidth, pHeight);
}
HRESULT Periluxprocam_get_ResolutionRatio(ZelcamT* h, unsigned nResolutionIndex, int* pNumerator,
                                          int* pDenominator) {
  return Zelcam_get_ResolutionRatio(h, nResolutionIndex, pNumerator, pDenominator);
}
HRESULT Periluxprocam_get_PixelSize(ZelcamT* h, unsigned nResolutionIndex, float* x, float* y) {
  return Zelcam_get_PixelSize(h, nResolutionIndex, x, y);
}
HRESULT Periluxprocam_get_StillResolutionNumber(ZelcamT* h) {
  return Zelcam_get_StillResolutionNumber(h);
}
HRESULT Periluxprocam_get_StillResolution(ZelcamT* h, unsigned nResolutionIndex, int* pWidth,
                                          int* pHeight) {
  return Zelcam_get_StillResolution(h, nResolutionIndex, pWidth, pHeight);
}
HRESULT Periluxprocam_put_Roi(ZelcamT* h, unsigned xOffset, unsigned yOffset, unsigned xWidth,
                              unsigned yHeight) {
  return Zelcam_put_Roi(h, xOffset, yOffset, xWidth, yHeight);
}
HRESULT Periluxprocam_get_Roi(ZelcamT* h, unsigned* pxOffset, unsigned* pyOffset, unsigned* pxWidth,
                              unsigned* pyHeight) {
  return Zelcam_get_Roi(h, pxOffset, pyOffset, pxWidth, pyHeight);
}
HRESULT Periluxprocam_put_RoiMode(ZelcamT* h, int bRoiMode, int xOffset, int yOffset) {
  return Zelcam_put_RoiMode(h, bRoiMode, xOffset, yOffset);
}
HRESULT Periluxprocam_get_RoiMode(ZelcamT* h, int* pbRoiMode, int* pxOffset, int* pyOffset) {
  return Zelcam_get_RoiMode(h, pbRoiMode, pxOffset, pyOffset);
}
HRESULT Periluxprocam_get_Field(ZelcamT* h) { return Zelcam_get_Field(h); }
HRESULT Periluxprocam_put_AutoExpoEnable(ZelcamT* h, int bAutoExposure) {
  return Zelcam_put_AutoExpoEnable(h, bAutoExposure);
}
HRESULT Periluxprocam_get_AutoExpoEnable(ZelcamT* h, int* bAutoExposure) {
  return Zelcam_get_AutoExpoEnable(h, bAutoExposure);
}
HRESULT Periluxprocam_put_AutoExpoTarget(ZelcamT* h, unsigned short Target) {
  return Zelcam_put_AutoExpoTarget(h, Target);
}
HRESULT Periluxprocam_get_AutoExpoTarget(ZelcamT* h, unsigned short* Target) {
  return Zelcam_get_AutoExpoTarget(h, Target);
}
HRESULT Periluxprocam_put_ExpoTime(ZelcamT* h, unsigned Time) {
  return Zelcam_put_ExpoTime(h, Time);
}
HRESULT Periluxprocam_get_ExpoTime(ZelcamT* h, unsigned* Time) {
  return Zelcam_get_ExpoTime(h, Time);
}
HRESULT Periluxprocam_get_RealExpoTime(ZelcamT* h, unsigned* Time) {
  return Zelcam_get_RealExpoTime(h, Time);
}
HRESULT Periluxprocam_get_ExpTimeRange(ZelcamT* h, unsigned* nMin, unsigned* nMax, unsigned* nDef) {
  return Zelcam_get_ExpTimeRange(h, nMin, nMax, nDef);
}
HRESULT Periluxprocam_put_ExpoAGain(ZelcamT* h, unsigned short AGain) {
  return Zelcam_put_ExpoAGain(h, AGain);
}
HRESULT Periluxprocam_get_ExpoAGain(ZelcamT* h, unsigned short* AGain) {
  return Zelcam_get_ExpoAGain(h, AGain);
}
HRESULT Periluxprocam_get_ExpoAGainRange(ZelcamT* h, unsigned short* nMin, unsigned short* nMax,
                                         unsigned short* nDef) {
  return Zelcam_get_ExpoAGainRange(h, nMin, nMax, nDef);
}
HRESULT Periluxprocam_put_MaxAutoExpoTimeAGain(ZelcamT* h, unsigned maxTime,
                                               unsigned short maxAGain) {
  return Zelcam_put_MaxAutoExpoTimeAGain(h, maxTime, maxAGain);
}
HRESULT Periluxprocam_get_MaxAutoExpoTimeAGain(ZelcamT* h, unsigned* maxTime,
                                               unsigned short* maxAGain) {
  return Zelcam_get_MaxAutoExpoTimeAGain(h, maxTime, maxAGain);
}
HRESULT Periluxprocam_put_MinAutoExpoTimeAGain(ZelcamT* h, unsigned minTime,
                                               unsigned short minAGain) {
  return Zelcam_put_MinAutoExpoTimeAGain(h, minTime, minAGain);
}
HRESULT Periluxprocam_get_MinAutoExpoTimeAGain(ZelcamT* h, unsigned* minTime,
                                               unsigned short* minAGain) {
  return Zelcam_get_MinAutoExpoTimeAGain(h, minTime, minAGain);
}
HRESULT Periluxprocam_put_ExpoCallback(ZelcamT* h, PZELCAM_EXPOSURE_CALLBACK funExpo,
                                       void* ctxExpo) {
  return Zelcam_put_ExpoCallback(h, funExpo, ctxExpo);
}
HRESULT Periluxprocam_AwbOnce(ZelcamT* h, PZELCAM_TEMPTINT_CALLBACK funTT, void* ctxTT) {
  return Zelcam_AwbOnce(h, funTT, ctxTT);
}
HRESULT Periluxprocam_AwbOnePush(ZelcamT* h, PZELCAM_TEMPTINT_CALLBACK funTT, void* ctxTT) {
  return Zelcam_AwbOnePush(h, funTT, ctxTT);
}
HRESULT Periluxprocam_AwbInit(ZelcamT* h, PZELCAM_WHITEBALANCE_CALLBACK funWB, void* ctxWB) {
  return Zelcam_AwbInit(h, funWB, ctxWB);
}
HRESULT Periluxprocam_AbbOnce(ZelcamT* h, PZELCAM_BLACKBALANCE_CALLBACK funBB, void* ctxBB) {
  return Zelcam_AbbOnce(h, funBB, ctxBB);
}
HRESULT Periluxprocam_AbbOnePush(ZelcamT* h, PZELCAM_BLACKBALANCE_CALLBACK funBB, void* ctxBB) {
  return Zelcam_AbbOnePush(h, funBB, ctxBB);
}
HRESULT Periluxprocam_LevelRangeAuto(ZelcamT* h) { return Zelcam_LevelRangeAuto(h); }
HRESULT Periluxprocam_GetHistogram(ZelcamT* h, PZELCAM_HISTOGRAM_CALLBACK funHistogram,
                                   void* ctxHistogram) {
  return Zelcam_GetHistogram(h, funHistogram, ctxHistogram);
}
HRESULT Periluxprocam_get_AfParam(ZelcamT* h, ZelcamAfParam* pAfParam) {
  return Zelcam_get_AfParam(h, pAfParam);
}
HRESULT Periluxprocam_put_TempTint(ZelcamT* h, int nTemp, int nTint) {
  return Zelcam_put_TempTint(h, nTemp, nTint);
}
HRESULT Periluxprocam_get_TempTint(ZelcamT* h, int* nTemp, int* nTint) {
  return Zelcam_get_TempTint(h, nTemp, nTint);
}
HRESULT Periluxprocam_put_WhiteBalanceGain(ZelcamT* h, int* aGain) {
  return Zelcam_put_WhiteBalanceGain(h, aGain);
}
HRESULT Periluxprocam_get_WhiteBalanceGain(ZelcamT* h, int* aGain) {
  return Zelcam_get_WhiteBalanceGain(h, aGain);
}
HRESULT Periluxprocam_put_BlackBalance(ZelcamT* h, unsigned short* aSub) {
  return Zelcam_put_BlackBalance(h, aSub);
}
HRESULT Periluxprocam_get_BlackBalance(ZelcamT* h, unsigned short* aSub) {
  return Zelcam_get_BlackBalance(h, aSub);
}
HRESULT Periluxprocam_put_InitWBGain(ZelcamT* h, const unsigned short* aGain) {
  return Zelcam_put_InitWBGain(h, aGain);
}
HRESULT Periluxprocam_put_Hue(ZelcamT* h, int val) { return Zelcam_put_Hue(h, val); }
HRESULT Periluxprocam_get_Hue(ZelcamT* h, int* val) { return Zelcam_get_Hue(h, val); }
HRESULT Periluxprocam_put_Saturation(ZelcamT* h, int val) { return Zelcam_put_Saturation(h, val); }
HRESULT Periluxprocam_get_Saturation(ZelcamT* h, int* val) { return Zelcam_get_Saturation(h, val); }
HRESULT Periluxprocam_put_Brightness(ZelcamT* h, int val) { return Zelcam_put_Brightness(h, val); }
HRESULT Periluxprocam_get_Brightness(ZelcamT* h, int* val) { return Zelcam_get_Brightness(h, val); }
HRESULT Periluxprocam_put_Contrast(ZelcamT* h, int val) { return Zelcam_put_Contrast(h, val); }
HRESULT Periluxprocam_get_Contrast(ZelcamT* h, int* val) { return Zelcam_get_Contrast(h, val); }
HRESULT Periluxprocam_put_Gamma(ZelcamT* h, int val) { return Zelcam_put_Gamma(h, val); }
HRESULT Periluxprocam_get_Gamma(ZelcamT* h, int* val) { return Zelcam_get_Gamma(h, val); }
HRESULT Periluxprocam_put_Chrome(ZelcamT* h, int val) { return Zelcam_put_Chrome(h, val); }
HRESULT Periluxprocam_get_Chrome(ZelcamT* h, int* val) { return Zelcam_get_Chrome(h, val); }
HRESULT Periluxprocam_put_VFlip(ZelcamT* h, int val) { return Zelcam_put_VFlip(h, val); }
HRESULT Periluxprocam_get_VFlip(ZelcamT* h, int* val) { return Zelcam_get_VFlip(h, val); }
HRESULT Periluxprocam_put_HFlip(ZelcamT* h, int val) { return Zelcam_put_HFlip(h, val); }
HRESULT Periluxprocam_get_HFlip(ZelcamT* h, int* val) { return Zelcam_get_HFlip(h, val); }
HRESULT Periluxprocam_put_Negative(ZelcamT* h, int val) { return Zelcam_put_Negative(h, val); }
HRESULT Periluxprocam_get_Negative(ZelcamT* h, int* val) { return Zelcam_get_Negative(h, val); }
HRESULT Periluxprocam_put_LevelRange(ZelcamT* h, unsigned short* aLow, unsigned short* aHigh) {
  return Zelcam_put_LevelRange(h, aLow, aHigh);
}
HRESULT Periluxprocam_get_LevelRange(ZelcamT* h, unsigned short* aLow, unsigned short* aHigh) {
  return Zelcam_get_LevelRange(h, aLow, aHigh);
}
HRESULT Periluxprocam_put_LevelRangeV2(ZelcamT* h, unsigned short mode, const RECT* pRoiRect,
                                       unsigned short* aLow, unsigned short* aHigh) {
  return Zelcam_put_LevelRangeV2(h, mode, pRoiRect, aLow, aHigh);
}
HRESULT Periluxprocam_get_LevelRangeV2(ZelcamT* h, unsigned short* pMode, RECT* pRoiRect,
                                       unsigned short* aLow, unsigned short* aHigh) {
  return Zelcam_get_LevelRangeV2(h, pMode, pRoiRect, aLow, aHigh);
}
HRESULT Periluxprocam_put_AEAuxRect(ZelcamT* h, const RECT* pAuxRect) {
  return Zelcam_put_AEAuxRect(h, pAuxRect);
}
HRESULT Periluxprocam_get_AEAuxRect(ZelcamT* h, RECT* pAuxRect) {
  return Zelcam_get_AEAuxRect(h, pAuxRect);
}
HRESULT Periluxprocam_put_AWBAuxRect(ZelcamT* h, const RECT* pAuxRect) {
  return Zelcam_put_AWBAuxRect(h, pAuxRect);
}
HRESULT Periluxprocam_get_AWBAuxRect(ZelcamT* h, RECT* pAuxRect) {
  return Zelcam_get_AWBAuxRect(h, pAuxRect);
}
HRESULT Periluxprocam_put_ABBAuxRect(ZelcamT* h, const RECT* pAuxRect) {
  return Zelcam_put_ABBAuxRect(h, pAuxRect);
}
HRESULT Periluxprocam_get_ABBAuxRect(ZelcamT* h, RECT* pAuxRect) {
  return Zelcam_get_ABBAuxRect(h, pAuxRect);
}
HRESULT Periluxprocam_put_VignetEnable(ZelcamT* h, int val) {
  return Zelcam_put_VignetEnable(h, val);
}
HRESULT Periluxprocam_get_VignetEnable(ZelcamT* h, int* val) {
  return Zelcam_get_VignetEnable(h, val);
}
HRESULT Periluxprocam_put_VignetAmountInt(ZelcamT* h, int val) {
  return Zelcam_put_VignetAmountInt(h, val);
}
HRESULT Periluxprocam_get_VignetAmountInt(ZelcamT* h, int* val) {
  return Zelcam_get_VignetAmountInt(h, val);
}
HRESULT Periluxprocam_put_VignetMidPointInt(ZelcamT* h, int val) {
  return Zelcam_put_VignetMidPointInt(h, val);
}
HRESULT Periluxprocam_get_VignetMidPointInt(ZelcamT* h, int* val) {
  return Zelcam_get_VignetMidPointInt(h, val);
}
HRESULT Periluxprocam_put_ColorMatrix(ZelcamT* h, const double* v) {
  return Zelcam_put_ColorMatrix(h, v);
}
HRESULT Periluxprocam_put_Curve(ZelcamT* h, const unsigned char* v8, const unsigned short* v16) {
  return Zelcam_put_Curve(h, v8, v16);
}
HRESULT Periluxprocam_put_Linear(ZelcamT* h, const unsigned char* v8, const unsigned short* v16) {
  return Zelcam_put_Linear(h, v8, v16);
}
HRESULT Periluxprocam_put_Demosaic(ZelcamT* h, PZELCAM_DEMOSAIC_CALLBACK funDemosaic,
                                   void* ctxDemosaic) {
  return Zelcam_put_Demosaic(h, funDemosaic, ctxDemosaic);
}
HRESULT Periluxprocam_put_ChromeCallback(ZelcamT* h, PZELCAM_CHROME_CALLBACK funChrome,
                                         void* ctxChrome) {
  return Zelcam_put_ChromeCallback(h, funChrome, ctxChrome);
}
HRESULT Periluxprocam_put_Mode(ZelcamT* h, int bSkip) { return Zelcam_put_Mode(h, bSkip); }
HRESULT Periluxprocam_get_Mode(ZelcamT* h, int* bSkip) { return Zelcam_get_Mode(h, bSkip); }
HRESULT Periluxprocam_put_HZ(ZelcamT* h, int nHZ) { return Zelcam_put_HZ(h, nHZ); }
HRESULT Periluxprocam_get_HZ(ZelcamT* h, int* nHZ) { return Zelcam_get_HZ(h, nHZ); }
HRESULT Periluxprocam_get_MonoMode(ZelcamT* h) { return Zelcam_get_MonoMode(h); }
HRESULT Periluxprocam_get_MaxBitDepth(ZelcamT* h) { return Zelcam_get_MaxBitDepth(h); }
HRESULT Periluxprocam_get_RawFormat(ZelcamT* h, unsigned* nFourCC, unsigned* bitsperpixel) {
  return Zelcam_get_RawFormat(h, nFourCC, bitsperpixel);
}
HRESULT Periluxprocam_put_Speed(ZelcamT* h, unsigned short nSpeed) {
  return Zelcam_put_Speed(h, nSpeed);
}
HRESULT Periluxprocam_get_Speed(ZelcamT* h, unsigned short* pSpeed) {
  return Zelcam_get_Speed(h, pSpeed);
}
HRESULT Periluxprocam_get_MaxSpeed(ZelcamT* h) { return Zelcam_get_MaxSpeed(h); }
HRESULT Periluxprocam_get_FanMaxSpeed(ZelcamT* h) { return Zelcam_get_FanMaxSpeed(h); }
HRESULT Periluxprocam_put_Temperature(ZelcamT* h, short nTemperature) {
  return Zelcam_put_Temperature(h, nTemperature);
}
HRESULT Periluxprocam_get_Temperature(ZelcamT* h, short* pTemperature) {
  return Zelcam_get_Temperature(h, pTemperature);
}
HRESULT Periluxprocam_put_Option(ZelcamT* h, unsigned iOption, int iValue) {
  return Zelcam_put_Option(h, iOption, iValue);
}
HRESULT Periluxprocam_get_Option(ZelcamT* h, unsigned iOption, int* piValue) {
  return Zelcam_get_Option(h, iOption, piValue);
}
HRESULT Periluxprocam_IoControl(ZelcamT* h, unsigned index, unsigned nType, int outVal,
                                int* inVal) {
  return Zelcam_IoControl(h, index, nType, outVal, inVal);
}
HRESULT Periluxprocam_put_LEDState(ZelcamT* h, unsigned short iLed, unsigned short iState,
                                   unsigned short iPeriod) {
  return Zelcam_put_LEDState(h, iLed, iState, iPeriod);
}
HRESULT Periluxprocam_ST4PlusGuide(ZelcamT* h, unsigned nDirect, unsigned nDuration) {
  return Zelcam_ST4PlusGuide(h, nDirect, nDuration);
}
HRESULT Periluxprocam_ST4PlusGuideState(ZelcamT* h) { return Zelcam_ST4PlusGuideState(h); }
HRESULT Periluxprocam_read_EEPROM(ZelcamT* h, unsigned addr, unsigned char* pBuffer,
                                  unsigned nBufferLen) {
  return Zelcam_read_EEPROM(h, addr, pBuffer, nBufferLen);
}
HRESULT Periluxprocam_write_EEPROM(ZelcamT* h, unsigned addr, const unsigned char* pBuffer,
                                   unsigned nBufferLen) {
  return Zelcam_write_EEPROM(h, addr, pBuffer, nBufferLen);
}
HRESULT Periluxprocam_read_UART(ZelcamT* h, unsigned char* pBuffer, unsigned nBufferLen) {
  return Zelcam_read_UART(h, pBuffer, nBufferLen);
}
HRESULT Periluxprocam_write_UART(ZelcamT* h, const unsigned char* pBuffer, unsigned nBufferLen) {
  return Zelcam_write_UART(h, pBuffer, nBufferLen);
}
HRESULT Periluxprocam_read_Pipe(ZelcamT* h, unsigned pipeNum, void* pBuffer, unsigned nBufferLen) {
  return Zelcam_read_Pipe(h, pipeNum, pBuffer, nBufferLen);
}
HRESULT Periluxprocam_write_Pipe(ZelcamT* h, unsigned pipeNum, const void* pBuffer,
                                 unsigned nBufferLen) {
  return Zelcam_write_Pipe(h, pipeNum, pBuffer, nBufferLen);
}
HRESULT Periluxprocam_feed_Pipe(ZelcamT* h, unsigned pipeNum) {
  return Zelcam_feed_Pipe(h, pipeNum);
}
HRESULT Periluxprocam_get_SerialNumber(ZelcamT* h, char* sn) {
  return Zelcam_get_SerialNumber(h, sn);
}
HRESULT Periluxprocam_get_FwVersion(ZelcamT* h, char* text) {
  return Zelcam_get_FwVersion(h, text);
}
HRESULT Periluxprocam_get_HwVersion(ZelcamT* h, char* text) {
  return Zelcam_get_HwVersion(h, text);
}
HRESULT Periluxprocam_get_ProductionDate(ZelcamT* h, char* text) {
  return Zelcam_get_ProductionDate(h, text);
}
HRESULT Periluxprocam_get_FpgaVersion(ZelcamT* h, char* text) {
  return Zelcam_get_FpgaVersion(h, text);
}
HRESULT Periluxprocam_get_Revision(ZelcamT* h, unsigned short* pRevision) {
  return Zelcam_get_Revision(h, pRevision);
}
HRESULT Periluxprocam_DfcOnce(ZelcamT* h) { return Zelcam_DfcOnce(h); }
HRESULT Periluxprocam_DfcOnePush(ZelcamT* h) { return Zelcam_DfcOnePush(h); }
HRESULT Periluxprocam_FfcOnce(ZelcamT* h) { return Zelcam_FfcOnce(h); }
HRESULT Periluxprocam_FfcOnePush(ZelcamT* h) { return Zelcam_FfcOnePush(h); }
HRESULT Periluxprocam_DfcExport(ZelcamT* h, const char* filepath) {
  return Zelcam_DfcExport(h, filepath);
}
HRESULT Periluxprocam_DfcImport(ZelcamT* h, const char* filepath) {
  return Zelcam_DfcImport(h, filepath);
}
HRESULT Periluxprocam_FfcExport(ZelcamT* h, const char* filepath) {
  return Zelcam_FfcExport(h, filepath);
}
HRESULT Periluxprocam_FfcImport(ZelcamT* h, const char* filepath) {
  return Zelcam_FfcImport(h, filepath);
}
const char* Periluxprocam_Version(void) { return Zelcam_Version(); }
unsigned Periluxprocam_EnumV2(ZelcamDeviceV2* arr) { return Zelcam_EnumV2(arr); }
unsigned Periluxprocam_EnumWithName(ZelcamDeviceV2* arr) { return Zelcam_EnumWithName(arr); }
unsigned Periluxprocam_Enum(ZelcamDevice* arr) { return Zelcam_Enum(arr); }
ZelcamT* Periluxprocam_Open(const char* camId) { return Zelcam_Open(camId); }
ZelcamT* Periluxprocam_OpenByIndex(unsigned index) { return Zelcam_OpenByIndex(index); }
void Periluxprocam_HotPlug(PZELCAM_HOTPLUG funHotPlug, void* ctxHotPlug) {
  Zelcam_HotPlug(funHotPlug, ctxHotPlug);
}
HRESULT Periluxprocam_Replug(const char* camId) { return Zelcam_Replug(camId); }
HRESULT Periluxprocam_get_Name(const char* camId, char* name) {
  return Zelcam_get_Name(camId, name);
}
HRESULT Periluxprocam_put_Name(const char* camId, const char* name) {
  return Zelcam_put_Name(camId, name);
}
void Periluxprocam_deBayer(unsigned nFourCC, int nW, int nH, const void* input, void* output,
                           unsigned char nBitDepth) {
  Zelcam_deBayer(nFourCC, nW, nH, input, output, nBitDepth);
}
void Periluxprocam_deBayerV2(unsigned nFourCC, int nW, int nH, const void* input, void* output,
                             unsigned char nBitDepth, unsigned char nBitCount) {
  Zelcam_deBayerV2(nFourCC, nW, nH, input, output, nBitDepth, nBitCount);
}
double Periluxprocam_calc_ClarityFactor(const void* pImageData, int bits, unsigned nImgWidth,
                                        unsigned nImgHeight) {
  return Zelcam_calc_ClarityFactor(pImageData, bits, nImgWidth, nImgHeight);
}

ZelcamT* DllOpen(const char* camId) { return Zelcam_Open(camId); }
unsigned DllEnumV2(ZelcamDeviceV2* arr) { return Zelcam_EnumV2(arr); }
HRESULT DllgetName(const char* camId, char* name) { return Zelcam_get_Name(camId, name); }
HRESULT DllputName(const char* camId, const char* name) { return Zelcam_put_Name(camId, name); }
HRESULT DllReplug(const char* camId) { return Zelcam_Replug(camId); }
HRESULT DllPullImageWithRowPitchV2(ZelcamT* h, void* pImageData, int bits, int rowPitch,
                                   ZelcamFrameInfoV2* pInfo) {
  return Zelcam_PullImageWithRowPitchV2(h, pImageData, bits, rowPitch, pInfo);
}
HRESULT DllStartPullModeWithCallback(ZelcamT* h, PZELCAM_EVENT_CALLBACK funEvent, void* ctxEvent) {
  return Zelcam_StartPullModeWithCallback(h, funEvent, ctxEvent);
}

}  // extern "C"

HRESULT HandleST4PlusGuide(ZelcamT* h, unsigned nDirect, unsigned nDuration) {
  return Zelcam_ST4PlusGuide(h, nDirect, nDuration);
}
HRESULT HandleST4PlusGuideState(ZelcamT* h) { return Zelcam_ST4PlusGuideState(h); }
