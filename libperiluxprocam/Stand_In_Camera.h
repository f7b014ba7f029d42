/*
 * Declares a camera handle whose constructor fills five private members that no later method
 * replaces. The plain accessors hand those members out, while the camera operations behind the
 * IZelcam interface neither read nor change them. AddRef and Release keep no count, so the life of
 * an object runs from its construction to close(), which deletes it; it must therefore have been
 * made with new. What id() and usb() returned is dangling after that call.
 */
#pragma once
// What a model factory builds until the camera handle and the model classes exist: it keeps
// the id text, the two open options, the model record and the model's USB connection (not
// opened), answers every operation with E_NOTIMPL, and ends with `close`.

#include <memory>
#include <string>

#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/IZelcam.h"
#include "libperiluxprocam/Model_Registry.h"

namespace zel {

// The unique_ptr member rules out copying, so each USB connection has one owning handle. The
// override on each interface method makes the compiler reject a signature that no longer matches
// IZelcam, instead of quietly adding a new method beside it.
class Stand_In_Camera : public IZelcam {
 public:
  // A null id is kept as an empty string, but the connection is given the id pointer just as it
  // was passed, null included. The model record is kept by pointer and not copied, so it must
  // outlive the object. The transfer size and the endpoint go straight to the connection and are
  // not kept here.
  Stand_In_Camera(const char* id, bool temp_tint, bool auto_exposure, const ModelInfo* model,
                  uint32_t transfer_size, uint8_t bulk_endpoint);

  // A reference into the object: copy the string if it is needed after close().
  const std::string& id() const { return id_; }
  // The value given at construction. put_TempTint and get_TempTint have no link to it.
  bool temp_tint_option() const { return temp_tint_; }
  // Also fixed at construction: put_AutoExpoEnable does not change it, and get_AutoExpoEnable does
  // not report it.
  bool auto_exposure_option() const { return auto_exposure_; }
  // The pointer as the constructor received it; the constructor does not test it for null, and the
  // object does not own the record.
  const ModelInfo* model() const { return model_; }
  // Needs no null test: make_unique either yields an object or throws, and nothing resets the
  // pointer later. It is not const because the caller can change the connection through the
  // reference.
  CUsb& usb() { return *usb_; }

  // Succeeds for IID_IZelcam and IID_IUnknown. A null object gives E_POINTER; a null or different
  // iid gives E_NOINTERFACE.
  HRESULT QueryInterface(const InterfaceId* iid, void** object) override;
  // A constant and not a count: AddRef, AddRef, Release answers 2, 2, 2, and the object is the
  // same afterwards.
  uint32_t AddRef() override { return 2; }
  // Does not delete the object, whatever the number of calls. As the answer does not fall to 0, a
  // loop that releases until it sees 0 would not end.
  uint32_t Release() override { return 2; }
  // A put stores nothing, so a later get cannot be used to confirm it; the returned HRESULT is the
  // one thing to test.
  HRESULT put_Size(int nWidth, int nHeight) override;
  HRESULT get_Size(int* pWidth, int* pHeight) override;
  HRESULT put_eSize(unsigned nResolutionIndex) override;
  HRESULT get_eSize(unsigned* pnResolutionIndex) override;
  HRESULT LevelRangeAuto() override;
  HRESULT GetHistogram(PZELCAM_HISTOGRAM_CALLBACK funHistogram, void* ctxHistogram) override;
  HRESULT put_ExpoCallback(PZELCAM_EXPOSURE_CALLBACK funExpo, void* ctxExpo) override;
  HRESULT get_AutoExpoEnable(int* bAutoExposure) override;
  HRESULT put_AutoExpoEnable(int bAutoExposure) override;
  HRESULT get_AutoExpoTarget(unsigned short* Target) override;
  HRESULT put_AutoExpoTarget(unsigned short Target) override;
  HRESULT AwbInit(PZELCAM_WHITEBALANCE_CALLBACK funWB, void* ctxWB) override;
  HRESULT put_VignetEnable(int val) override;
  HRESULT get_VignetEnable(int* val) override;
  HRESULT put_WhiteBalanceGain(int* aGain) override;
  HRESULT get_WhiteBalanceGain(int* aGain) override;
  HRESULT put_Hue(int val) override;
  HRESULT get_Hue(int* val) override;
  HRESULT put_Saturation(int val) override;
  HRESULT get_Saturation(int* val) override;
  HRESULT put_Brightness(int val) override;
  HRESULT get_Brightness(int* val) override;
  HRESULT get_ExpoTime(unsigned* Time) override;
  HRESULT put_ExpoTime(unsigned Time) override;
  HRESULT get_ExpoAGain(unsigned short* AGain) override;
  HRESULT put_ExpoAGain(unsigned short AGain) override;
  HRESULT put_LevelRange(unsigned short* aLow, unsigned short* aHigh) override;
  HRESULT get_LevelRange(unsigned short* aLow, unsigned short* aHigh) override;
  HRESULT get_Contrast(int* val) override;
  HRESULT put_Contrast(int val) override;
  HRESULT get_Gamma(int* val) override;
  HRESULT put_Gamma(int val) override;
  HRESULT get_Chrome(int* val) override;
  HRESULT put_Chrome(int val) override;
  HRESULT get_VFlip(int* val) override;
  HRESULT put_VFlip(int val) override;
  HRESULT get_HFlip(int* val) override;
  HRESULT put_HFlip(int val) override;
  HRESULT put_Speed(unsigned short nSpeed) override;
  HRESULT get_Speed(unsigned short* pSpeed) override;
  // No out pointer: the return value is the one channel for an answer, so test it for failure
  // before using it as a number. The same holds for the other get methods without parameters.
  HRESULT get_MaxSpeed() override;
  HRESULT put_HZ(int nHZ) override;
  HRESULT get_HZ(int* nHZ) override;
  HRESULT put_Mode(int bSkip) override;
  HRESULT get_Mode(int* bSkip) override;
  HRESULT put_ChromeCallback(PZELCAM_CHROME_CALLBACK funChrome, void* ctxChrome) override;
  HRESULT get_ExpTimeRange(unsigned* nMin, unsigned* nMax, unsigned* nDef) override;
  HRESULT get_ExpoAGainRange(unsigned short* nMin, unsigned short* nMax,
                             unsigned short* nDef) override;
  HRESULT get_ResolutionNumber() override;
  HRESULT get_Resolution(unsigned nResolutionIndex, int* pWidth, int* pHeight) override;
  HRESULT put_TempTint(int nTemp, int nTint) override;
  HRESULT get_TempTint(int* nTemp, int* nTint) override;
  HRESULT put_VignetAmountInt(int val) override;
  HRESULT get_VignetAmountInt(int* val) override;
  HRESULT put_VignetMidPointInt(int val) override;
  HRESULT get_VignetMidPointInt(int* val) override;
  HRESULT AwbOnce(PZELCAM_TEMPTINT_CALLBACK funTT, void* ctxTT) override;
  HRESULT put_AWBAuxRect(const RECT* pAuxRect) override;
  HRESULT get_AWBAuxRect(RECT* pAuxRect) override;
  HRESULT put_AEAuxRect(const RECT* pAuxRect) override;
  HRESULT get_AEAuxRect(RECT* pAuxRect) override;
  HRESULT get_MonoMode() override;
  HRESULT put_MaxAutoExpoTimeAGain(unsigned maxTime, unsigned short maxAGain) override;
  HRESULT get_RealExpoTime(unsigned* Time) override;
  HRESULT get_MaxBitDepth() override;
  HRESULT get_Temperature(short* pTemperature) override;
  HRESULT put_Temperature(short nTemperature) override;
  HRESULT put_Roi(unsigned xOffset, unsigned yOffset, unsigned xWidth, unsigned yHeight) override;
  HRESULT get_Roi(unsigned* pxOffset, unsigned* pyOffset, unsigned* pxWidth,
                  unsigned* pyHeight) override;
  HRESULT get_ResolutionRatio(unsigned nResolutionIndex, int* pNumerator,
                              int* pDenominator) override;
  HRESULT get_Field() override;
  HRESULT get_PixelSize(unsigned nResolutionIndex, float* x, float* y) override;
  HRESULT get_FanMaxSpeed() override;
  HRESULT get_FrameRate(unsigned* nFrame, unsigned* nTime, unsigned* nTotalFrame) override;
  HRESULT put_Option(unsigned iOption, int iValue) override;
  HRESULT get_Option(unsigned iOption, int* piValue) override;
  HRESULT put_Linear(const unsigned char* v8, const unsigned short* v16) override;
  HRESULT put_Curve(const unsigned char* v8, const unsigned short* v16) override;
  HRESULT put_ColorMatrix(const double* v) override;
  HRESULT put_InitWBGain(const unsigned short* aGain) override;
  HRESULT put_BlackBalance(unsigned short* aSub) override;
  HRESULT get_BlackBalance(unsigned short* aSub) override;
  HRESULT AbbOnce(PZELCAM_BLACKBALANCE_CALLBACK funBB, void* ctxBB) override;
  HRESULT put_ABBAuxRect(const RECT* pAuxRect) override;
  HRESULT get_ABBAuxRect(RECT* pAuxRect) override;
  HRESULT FfcOnce() override;
  HRESULT IoControl(unsigned index, unsigned nType, int outVal, int* inVal) override;
  HRESULT DfcOnce() override;
  HRESULT put_RealTime(int val) override;
  HRESULT get_RealTime(int* val) override;
  HRESULT Flush() override;
  HRESULT put_Negative(int val) override;
  HRESULT get_Negative(int* val) override;
  HRESULT put_LEDState(unsigned short iLed, unsigned short iState, unsigned short iPeriod) override;
  HRESULT read_EEPROM(unsigned addr, unsigned char* pBuffer, unsigned nBufferLen) override;
  HRESULT write_EEPROM(unsigned addr, const unsigned char* pBuffer, unsigned nBufferLen) override;
  HRESULT read_UART(unsigned char* pBuffer, unsigned nBufferLen) override;
  HRESULT write_UART(const unsigned char* pBuffer, unsigned nBufferLen) override;
  HRESULT DfcExport(const char* filepath) override;
  HRESULT DfcImport(const char* filepath) override;
  HRESULT FfcExport(const char* filepath) override;
  HRESULT FfcImport(const char* filepath) override;
  HRESULT read_Pipe(unsigned pipeNum, void* pBuffer, unsigned nBufferLen) override;
  HRESULT write_Pipe(unsigned pipeNum, const void* pBuffer, unsigned nBufferLen) override;
  HRESULT feed_Pipe(unsigned pipeNum) override;
  HRESULT get_MaxAutoExpoTimeAGain(unsigned* maxTime, unsigned short* maxAGain) override;
  HRESULT put_MinAutoExpoTimeAGain(unsigned minTime, unsigned short minAGain) override;
  HRESULT get_MinAutoExpoTimeAGain(unsigned* minTime, unsigned short* minAGain) override;
  HRESULT get_AfParam(ZelcamAfParam* pAfParam) override;
  HRESULT get_FinalSize(int* pWidth, int* pHeight) override;
  HRESULT put_LevelRangeV2(unsigned short mode, const RECT* pRoiRect, unsigned short* aLow,
                           unsigned short* aHigh) override;
  HRESULT get_LevelRangeV2(unsigned short* pMode, RECT* pRoiRect, unsigned short* aLow,
                           unsigned short* aHigh) override;
  // Takes three forms of data callback with one shared context, and an event callback with a
  // context of its own. None of these pointers is kept.
  HRESULT start(PZELCAM_DATA_CALLBACK funDataV1, PZELCAM_DATA_CALLBACK_V2 funDataV2,
                PZELCAM_DATA_CALLBACK_EXT funDataExt, PZELCAM_BUFFER_SUPPLIER funBuffer,
                void* ctxData, PZELCAM_EVENT_CALLBACK funEvent, void* ctxEvent,
                int bPaused) override;
  // Returns void, so unlike the other operations it cannot report that it did nothing.
  void stop() override;
  // Deletes the object, so it must be the last call on the pointer and must be made once. The
  // deletion goes through this class and not through IZelcam, so it does not depend on a virtual
  // destructor in the interface.
  void close() override;
  HRESULT SnapN(unsigned nResolutionIndex, unsigned nNumber, unsigned nFlags) override;
  HRESULT trigger(unsigned short nNumber) override;
  HRESULT Pause(int bPause) override;
  HRESULT PullImageWithRowPitchV2(void* pImageData, int bits, int rowPitch,
                                  ZelcamFrameInfoV2* pInfo) override;
  HRESULT PullStillImageWithRowPitchV2(void* pImageData, int bits, int rowPitch,
                                       ZelcamFrameInfoV2* pInfo) override;
  HRESULT put_RoiMode(int bRoiMode, int xOffset, int yOffset) override;
  HRESULT get_RoiMode(int* pbRoiMode, int* pxOffset, int* pyOffset) override;
  HRESULT get_RawFormat(unsigned* nFourCC, unsigned* bitsperpixel) override;
  HRESULT put_Demosaic(PZELCAM_DEMOSAIC_CALLBACK funDemosaic, void* ctxDemosaic) override;
  HRESULT ST4PlusGuide(unsigned nDirect, unsigned nDuration) override;
  HRESULT ST4PlusGuideState() override;
  HRESULT VendorRequest(unsigned char masked, unsigned char request, unsigned char in,
                        unsigned short index, unsigned short value, unsigned char* data, int length,
                        unsigned* transferred) override;

 private:
  // An own copy of the text, so id() does not depend on the caller's buffer after construction.
  std::string id_;
  bool temp_tint_;
  bool auto_exposure_;
  // Not owned: the destructor leaves the record alone.
  const ModelInfo* model_;
  // The last member, so it is built after the others and destroyed before them.
  std::unique_ptr<CUsb> usb_;
};

}  // namespace zel
