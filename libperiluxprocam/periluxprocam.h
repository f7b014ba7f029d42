/*
 * Fixes the binary interface between client programs and the library: handle, records, callback
 * types and exported functions. A client enumerates devices into an array of its own, opens one to
 * get a handle, starts it in pull or push mode, and passes the handle to the calls that set, query
 * and fetch until it closes it. Pull mode reports events and leaves fetching to the client, while
 * push mode hands frames to a data callback. Records cross the boundary by pointer and carry no
 * size or version field, so their layout must be the same on both sides.
 */
#pragma once
// Exported API of the Zelcam camera SDK library.
//
// Three groups of functions: the Periluxprocam_ functions (plain C names), each of which only
// calls its Zelcam_ twin (C++ names, declared at the end for C++ callers), and the Dll
// helpers. A camera is an opaque ZelcamT handle from Zelcam_Open or Zelcam_OpenByIndex,
// given back to Zelcam_Close. Results are 32-bit codes: negative is a failure, zero or
// positive a success (1: nothing done, the value was already in force); several queries
// return a count or a value instead.

#include <stdint.h>

// Keeps a function visible outside the shared library even when the build hides symbols by
// default. A declaration without it may link inside the library and still be missing for clients.
#define ZELCAM_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Fixed at 32 bits, also on platforms where long has 64. Callers test the sign: a comparison with
// zero would take the positive success code 1 for a failure.
typedef int32_t HRESULT;

// An incomplete type for clients, who can hold and pass the pointer but neither look inside nor
// copy the object. The library can therefore change the structure behind it without breaking
// compiled clients.
typedef struct ZelcamT ZelcamT;

// Stored by value in the arrays of both model records, so another field here would move the end of
// each record and change its size.
typedef struct ZelcamResolution {
  uint32_t width;
  uint32_t height;
} ZelcamResolution;

// The full model record: what a camera model is and can do (flags below). Owned by the
// library and valid while it is loaded.
typedef struct ModelInfo {
  // The limit of 63 characters leaves room for the terminator in the 64-byte displayname of the
  // device records.
  const char* name;          // display name, at most 63 characters
  // Needs 64 bits because ZELCAM_FLAG_HEAT is bit 39. Copying it into a 32-bit variable loses that
  // bit without a warning in many builds.
  uint64_t flag;             // ZELCAM_FLAG_ bits
  uint32_t maxspeed;         // highest speed level
  // The number of entries in `res` that count; a loop over the array ends here and not at 16.
  uint32_t preview;          // number of preview resolutions (1 to 16)
  uint32_t still;            // number of still resolutions
  uint32_t maxfanspeed;      // highest fan speed, 0 without a fan
  uint32_t ioctrol;          // number of I/O lines
  float xpixsz;              // pixel width in micrometres
  float ypixsz;              // pixel height in micrometres
  // The array has its full 128 bytes in every record, however few resolutions the model has, which
  // keeps the record at one fixed size.
  ZelcamResolution res[16];  // preview resolutions, largest first
} ModelInfo;

// The shorter record that Zelcam_Enum's devices point to: the low 32 bits of the flags.
typedef struct PublicModelInfo {
  // This record is no prefix of ModelInfo. With 64-bit pointers maxspeed lies at offset 12 here
  // and at 16 there, and `res` at 24 instead of 44, so a pointer to one must not be cast to the
  // other.
  const char* name;
  // Tests against ZELCAM_FLAG_HEAT are always false here, since bit 39 lies outside the field. The
  // other flags defined below end at bit 19 and fit.
  uint32_t flag;
  uint32_t maxspeed;
  uint32_t preview;
  uint32_t still;
  ZelcamResolution res[16];
} PublicModelInfo;

// The element type of the arrays given to the V2 enumeration. Its size is the stride of that
// array, so client and library must agree on it to the byte.
typedef struct ZelcamDeviceV2 {
  char displayname[64];  // model name, or the name stored in the camera
  char id[64];           // "zt-<bus>-<address>-<vendor>-<product>"
  // Copying a device record copies this pointer and not the model behind it. The caller must not
  // free it, and a saved copy is no longer valid after the library is unloaded.
  const ModelInfo* model;
} ZelcamDeviceV2;

// Has the same size and field offsets as ZelcamDeviceV2 and differs in what `model` points to. A
// cast between the two would therefore read plausible strings but wrong model numbers.
typedef struct ZelcamDevice {
  char displayname[64];
  char id[64];
  const PublicModelInfo* model;
} ZelcamDevice;

// Four 32-bit fields put the timestamp at offset 16, so the record is 24 bytes without padding on
// 64-bit platforms.
typedef struct ZelcamFrameInfoV2 {
  uint32_t width;
  uint32_t height;
  // Test bit 0 before using seq to find lost frames; without it the number in seq means nothing.
  uint32_t flag;  // bit 0: seq is valid
  uint32_t seq;
  uint64_t timestamp;
} ZelcamFrameInfoV2;

typedef struct ZelcamAfParam {
  int imax;
  int imin;
  int idef;
  int imaxabs;
  int iminabs;
} ZelcamAfParam;

// Holds edges and not a width and height, unlike put_Roi, which takes an offset and an extent. A
// window at 100 that is 200 wide is left 100 and right 300 when the right edge is taken as
// exclusive.
typedef struct RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} RECT;

// Field order and widths are those of the Windows bitmap header, 40 bytes in all. The two 16-bit
// fields share one 32-bit slot, so no padding arises and the header can go into a bitmap file as
// it stands.
typedef struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
} BITMAPINFOHEADER;

// Model flag bits that clients test.
#define ZELCAM_FLAG_MONO 0x00000010ull
#define ZELCAM_FLAG_USB30 0x00000040ull
#define ZELCAM_FLAG_TEC 0x00000080ull
#define ZELCAM_FLAG_GETTEMPERATURE 0x00000400ull
#define ZELCAM_FLAG_FAN 0x00010000ull
#define ZELCAM_FLAG_TEC_ONOFF 0x00020000ull
#define ZELCAM_FLAG_TRIGGER_SOFTWARE 0x00080000ull
// The only flag here above bit 31, and the reason the constants need the 64-bit suffix: a mask
// held in an unsigned int would become zero.
#define ZELCAM_FLAG_HEAT 0x8000000000ull

// Every callback gets back the context given with it as its last argument.
typedef void (*PZELCAM_HOTPLUG)(void* ctx);
// A plain function pointer cannot carry an object, so a C++ client passes its object as the
// context and casts it back inside a static or free function.
typedef void (*PZELCAM_EVENT_CALLBACK)(unsigned nEvent, void* ctx);
// bSnap is an int used as a truth value, which keeps the type usable from C. pData and pInfo are
// const: the receiver reads them and copies what it wants to keep.
typedef void (*PZELCAM_DATA_CALLBACK_V2)(const void* pData, const ZelcamFrameInfoV2* pInfo,
                                         int bSnap, void* ctx);
// The older form of the data callback. A bitmap header describes the image, so there is no
// sequence number or timestamp; a client that needs those takes the V2 form.
typedef void (*PZELCAM_DATA_CALLBACK)(const void* pData, const BITMAPINFOHEADER* pHeader, int bSnap,
                                      void* ctx);
typedef void (*PZELCAM_EXPOSURE_CALLBACK)(void* ctx);
typedef void (*PZELCAM_CHROME_CALLBACK)(void* ctx);
// Four separate arrays come in with no length among the arguments, so the receiver has to know the
// number of bins from elsewhere.
typedef void (*PZELCAM_HISTOGRAM_CALLBACK)(const float* aHistY, const float* aHistR,
                                           const float* aHistG, const float* aHistB, void* ctx);
typedef void (*PZELCAM_WHITEBALANCE_CALLBACK)(const int* aGain, void* ctx);
typedef void (*PZELCAM_TEMPTINT_CALLBACK)(int nTemp, int nTint, void* ctx);
typedef void (*PZELCAM_BLACKBALANCE_CALLBACK)(const unsigned short* aSub, void* ctx);
// The one callback here that hands data back, through `output`. Its arguments are those of
// Periluxprocam_deBayer plus the context, so an implementation can fall back on that function by
// dropping the last one.
typedef void (*PZELCAM_DEMOSAIC_CALLBACK)(unsigned nFourCC, int nW, int nH, const void* input,
                                          void* output, unsigned char nBitDepth, void* ctx);

// Has no data callback: frames are collected with the PullImage functions, and the event callback
// is where the client learns when to do so.
ZELCAM_API HRESULT Periluxprocam_StartPullModeWithCallback(ZelcamT* h,
                                                           PZELCAM_EVENT_CALLBACK funEvent,
                                                           void* ctxEvent);
// The widest of the three push forms. Data and event callbacks each have their own context, so
// they can belong to different objects.
ZELCAM_API HRESULT Periluxprocam_StartPushModeV3(ZelcamT* h, PZELCAM_DATA_CALLBACK_V2 funData,
                                                 void* ctxData, PZELCAM_EVENT_CALLBACK funEvent,
                                                 void* ctxEvent);
ZELCAM_API HRESULT Periluxprocam_StartPushModeV2(ZelcamT* h, PZELCAM_DATA_CALLBACK_V2 funData,
                                                 void* ctxData);
// Takes the data callback with a bitmap header, so its function type differs from V2 and V3 and a
// handler cannot be shared between them.
ZELCAM_API HRESULT Periluxprocam_StartPushMode(ZelcamT* h, PZELCAM_DATA_CALLBACK funData,
                                               void* ctxData);
ZELCAM_API HRESULT Periluxprocam_Stop(ZelcamT* h);
// Returns nothing, so a caller cannot learn of a failure. The handle must not be used afterwards,
// and other threads have to be finished with it before the call.
ZELCAM_API void Periluxprocam_Close(ZelcamT* h);
ZELCAM_API HRESULT Periluxprocam_Pause(ZelcamT* h, int bPause);
ZELCAM_API HRESULT Periluxprocam_Flush(ZelcamT* h);
ZELCAM_API HRESULT Periluxprocam_Snap(ZelcamT* h, unsigned nResolutionIndex);
ZELCAM_API HRESULT Periluxprocam_SnapN(ZelcamT* h, unsigned nResolutionIndex, unsigned nNumber);
ZELCAM_API HRESULT Periluxprocam_Trigger(ZelcamT* h, unsigned short nNumber);
// The form with all the arguments: row pitch and full frame information. The variants below leave
// out the pitch, the sequence number and timestamp, or both.
ZELCAM_API HRESULT Periluxprocam_PullImageWithRowPitchV2(ZelcamT* h, void* pImageData, int bits,
                                                         int rowPitch, ZelcamFrameInfoV2* pInfo);
ZELCAM_API HRESULT Periluxprocam_PullImageV2(ZelcamT* h, void* pImageData, int bits,
                                             ZelcamFrameInfoV2* pInfo);
ZELCAM_API HRESULT Periluxprocam_PullImageWithRowPitch(ZelcamT* h, void* pImageData, int bits,
                                                       int rowPitch, unsigned* pnWidth,
                                                       unsigned* pnHeight);
ZELCAM_API HRESULT Periluxprocam_PullImage(ZelcamT* h, void* pImageData, int bits,
                                           unsigned* pnWidth, unsigned* pnHeight);
// The still-image functions mirror the four preview ones argument for argument, so a mix-up of the
// two families compiles without complaint.
ZELCAM_API HRESULT Periluxprocam_PullStillImageWithRowPitchV2(ZelcamT* h, void* pImageData,
                                                              int bits, int rowPitch,
                                                              ZelcamFrameInfoV2* pInfo);
ZELCAM_API HRESULT Periluxprocam_PullStillImageV2(ZelcamT* h, void* pImageData, int bits,
                                                  ZelcamFrameInfoV2* pInfo);
ZELCAM_API HRESULT Periluxprocam_PullStillImageWithRowPitch(ZelcamT* h, void* pImageData, int bits,
                                                            int rowPitch, unsigned* pnWidth,
                                                            unsigned* pnHeight);
ZELCAM_API HRESULT Periluxprocam_PullStillImage(ZelcamT* h, void* pImageData, int bits,
                                                unsigned* pnWidth, unsigned* pnHeight);
ZELCAM_API HRESULT Periluxprocam_put_RealTime(ZelcamT* h, int val);
ZELCAM_API HRESULT Periluxprocam_get_RealTime(ZelcamT* h, int* val);
// Gives three numbers and no finished rate. A caller that divides nFrame by nTime has to allow for
// an nTime of zero.
ZELCAM_API HRESULT Periluxprocam_get_FrameRate(ZelcamT* h, unsigned* nFrame, unsigned* nTime,
                                               unsigned* nTotalFrame);
ZELCAM_API HRESULT Periluxprocam_put_Size(ZelcamT* h, int nWidth, int nHeight);
ZELCAM_API HRESULT Periluxprocam_get_Size(ZelcamT* h, int* pWidth, int* pHeight);
ZELCAM_API HRESULT Periluxprocam_put_eSize(ZelcamT* h, unsigned nResolutionIndex);
ZELCAM_API HRESULT Periluxprocam_get_eSize(ZelcamT* h, unsigned* pnResolutionIndex);
ZELCAM_API HRESULT Periluxprocam_get_FinalSize(ZelcamT* h, int* pWidth, int* pHeight);
// Without an output argument the answer can only be the return value: negative is a failure and
// anything else the count, so 1 here means one resolution and not "nothing done".
ZELCAM_API HRESULT Periluxprocam_get_ResolutionNumber(ZelcamT* h);
ZELCAM_API HRESULT Periluxprocam_get_Resolution(ZelcamT* h, unsigned nResolutionIndex, int* pWidth,
                                                int* pHeight);
// A pair of integers keeps the ratio exact, where a float would round a third.
ZELCAM_API HRESULT Periluxprocam_get_ResolutionRatio(ZelcamT* h, unsigned nResolutionIndex,
                                                     int* pNumerator, int* pDenominator);
ZELCAM_API HRESULT Periluxprocam_get_PixelSize(ZelcamT* h, unsigned nResolutionIndex, float* x,
                                               float* y);
ZELCAM_API HRESULT Periluxprocam_get_StillResolutionNumber(ZelcamT* h);
ZELCAM_API HRESULT Periluxprocam_get_StillResolution(ZelcamT* h, unsigned nResolutionIndex,
                                                     int* pWidth, int* pHeight);
// Offset and extent are unsigned, so a negative value computed by the caller arrives as a huge
// one. On the Sony-bus models AlignWindow rounds the left and top edges down and the right and
// bottom edges up to the FPGA's steps, so the window in force can be larger than the one asked
// for.
ZELCAM_API HRESULT Periluxprocam_put_Roi(ZelcamT* h, unsigned xOffset, unsigned yOffset,
                                         unsigned xWidth, unsigned yHeight);
ZELCAM_API HRESULT Periluxprocam_get_Roi(ZelcamT* h, unsigned* pxOffset, unsigned* pyOffset,
                                         unsigned* pxWidth, unsigned* pyHeight);
ZELCAM_API HRESULT Periluxprocam_put_RoiMode(ZelcamT* h, int bRoiMode, int xOffset, int yOffset);
ZELCAM_API HRESULT Periluxprocam_get_RoiMode(ZelcamT* h, int* pbRoiMode, int* pxOffset,
                                             int* pyOffset);
ZELCAM_API HRESULT Periluxprocam_get_Field(ZelcamT* h);
ZELCAM_API HRESULT Periluxprocam_put_AutoExpoEnable(ZelcamT* h, int bAutoExposure);
ZELCAM_API HRESULT Periluxprocam_get_AutoExpoEnable(ZelcamT* h, int* bAutoExposure);
ZELCAM_API HRESULT Periluxprocam_put_AutoExpoTarget(ZelcamT* h, unsigned short Target);
ZELCAM_API HRESULT Periluxprocam_get_AutoExpoTarget(ZelcamT* h, unsigned short* Target);
// The sensor classes take the exposure as a 32-bit number of microseconds, which ends at about
// 4295 s, or 71 minutes.
ZELCAM_API HRESULT Periluxprocam_put_ExpoTime(ZelcamT* h, unsigned Time);
ZELCAM_API HRESULT Periluxprocam_get_ExpoTime(ZelcamT* h, unsigned* Time);
// The sensors expose whole lines, so the time in effect can differ from the one asked for: 1000 us
// at 27 MHz and line length 490 become 55 lines, which last 998.1 us.
ZELCAM_API HRESULT Periluxprocam_get_RealExpoTime(ZelcamT* h, unsigned* Time);
ZELCAM_API HRESULT Periluxprocam_get_ExpTimeRange(ZelcamT* h, unsigned* nMin, unsigned* nMax,
                                                  unsigned* nDef);
// The gain codes of the Sony-bus models take the gain in percent, with 100 as unity. 500 is a
// factor of 5, or code 139 in steps of 0.1 dB.
ZELCAM_API HRESULT Periluxprocam_put_ExpoAGain(ZelcamT* h, unsigned short AGain);
ZELCAM_API HRESULT Periluxprocam_get_ExpoAGain(ZelcamT* h, unsigned short* AGain);
ZELCAM_API HRESULT Periluxprocam_get_ExpoAGainRange(ZelcamT* h, unsigned short* nMin,
                                                    unsigned short* nMax, unsigned short* nDef);
// Time and gain limits travel in one call, so neither can be changed without stating the other. A
// client that wants to move one reads both with the getter first.
ZELCAM_API HRESULT Periluxprocam_put_MaxAutoExpoTimeAGain(ZelcamT* h, unsigned maxTime,
                                                          unsigned short maxAGain);
ZELCAM_API HRESULT Periluxprocam_get_MaxAutoExpoTimeAGain(ZelcamT* h, unsigned* maxTime,
                                                          unsigned short* maxAGain);
ZELCAM_API HRESULT Periluxprocam_put_MinAutoExpoTimeAGain(ZelcamT* h, unsigned minTime,
                                                          unsigned short minAGain);
ZELCAM_API HRESULT Periluxprocam_get_MinAutoExpoTimeAGain(ZelcamT* h, unsigned* minTime,
                                                          unsigned short* minAGain);
// The callback brings nothing but its context, so the receiver has to query exposure time and gain
// itself.
ZELCAM_API HRESULT Periluxprocam_put_ExpoCallback(ZelcamT* h, PZELCAM_EXPOSURE_CALLBACK funExpo,
                                                  void* ctxExpo);
ZELCAM_API HRESULT Periluxprocam_AwbOnce(ZelcamT* h, PZELCAM_TEMPTINT_CALLBACK funTT, void* ctxTT);
ZELCAM_API HRESULT Periluxprocam_AwbOnePush(ZelcamT* h, PZELCAM_TEMPTINT_CALLBACK funTT,
                                            void* ctxTT);
// Differs from AwbOnce in the callback type: this one reports gains as an array, the other a
// temperature and a tint.
ZELCAM_API HRESULT Periluxprocam_AwbInit(ZelcamT* h, PZELCAM_WHITEBALANCE_CALLBACK funWB,
                                         void* ctxWB);
ZELCAM_API HRESULT Periluxprocam_AbbOnce(ZelcamT* h, PZELCAM_BLACKBALANCE_CALLBACK funBB,
                                         void* ctxBB);
ZELCAM_API HRESULT Periluxprocam_AbbOnePush(ZelcamT* h, PZELCAM_BLACKBALANCE_CALLBACK funBB,
                                            void* ctxBB);
ZELCAM_API HRESULT Periluxprocam_LevelRangeAuto(ZelcamT* h);
ZELCAM_API HRESULT Periluxprocam_GetHistogram(ZelcamT* h, PZELCAM_HISTOGRAM_CALLBACK funHistogram,
                                              void* ctxHistogram);
ZELCAM_API HRESULT Periluxprocam_get_AfParam(ZelcamT* h, ZelcamAfParam* pAfParam);
ZELCAM_API HRESULT Periluxprocam_put_TempTint(ZelcamT* h, int nTemp, int nTint);
ZELCAM_API HRESULT Periluxprocam_get_TempTint(ZelcamT* h, int* nTemp, int* nTint);
// The argument is a bare pointer without an element count, so both sides must agree on the length.
// It is not const although this is a setter, so a constant array cannot be passed from C++ without
// a cast.
ZELCAM_API HRESULT Periluxprocam_put_WhiteBalanceGain(ZelcamT* h, int* aGain);
ZELCAM_API HRESULT Periluxprocam_get_WhiteBalanceGain(ZelcamT* h, int* aGain);
ZELCAM_API HRESULT Periluxprocam_put_BlackBalance(ZelcamT* h, unsigned short* aSub);
ZELCAM_API HRESULT Periluxprocam_get_BlackBalance(ZelcamT* h, unsigned short* aSub);
ZELCAM_API HRESULT Periluxprocam_put_InitWBGain(ZelcamT* h, const unsigned short* aGain);
// From here to Negative the settings follow one pattern: the setter takes an int and the getter
// writes one through its pointer. The getter's return value is the result code and never the
// setting.
ZELCAM_API HRESULT Periluxprocam_put_Hue(ZelcamT* h, int val);
ZELCAM_API HRESULT Periluxprocam_get_Hue(ZelcamT* h, int* val);
ZELCAM_API HRESULT Periluxprocam_put_Saturation(ZelcamT* h, int val);
ZELCAM_API HRESULT Periluxprocam_get_Saturation(ZelcamT* h, int* val);
ZELCAM_API HRESULT Periluxprocam_put_Brightness(ZelcamT* h, int val);
ZELCAM_API HRESULT Periluxprocam_get_Brightness(ZelcamT* h, int* val);
ZELCAM_API HRESULT Periluxprocam_put_Contrast(ZelcamT* h, int val);
ZELCAM_API HRESULT Periluxprocam_get_Contrast(ZelcamT* h, int* val);
ZELCAM_API HRESULT Periluxprocam_put_Gamma(ZelcamT* h, int val);
ZELCAM_API HRESULT Periluxprocam_get_Gamma(ZelcamT* h, int* val);
ZELCAM_API HRESULT Periluxprocam_put_Chrome(ZelcamT* h, int val);
ZELCAM_API HRESULT Periluxprocam_get_Chrome(ZelcamT* h, int* val);
ZELCAM_API HRESULT Periluxprocam_put_VFlip(ZelcamT* h, int val);
ZELCAM_API HRESULT Periluxprocam_get_VFlip(ZelcamT* h, int* val);
ZELCAM_API HRESULT Periluxprocam_put_HFlip(ZelcamT* h, int val);
ZELCAM_API HRESULT Periluxprocam_get_HFlip(ZelcamT* h, int* val);
ZELCAM_API HRESULT Periluxprocam_put_Negative(ZelcamT* h, int val);
ZELCAM_API HRESULT Periluxprocam_get_Negative(ZelcamT* h, int* val);
// Both arrays are non-const in the setter as well as in the getter, so the two have identical
// signatures and the compiler cannot notice one used for the other.
ZELCAM_API HRESULT Periluxprocam_put_LevelRange(ZelcamT* h, unsigned short* aLow,
                                                unsigned short* aHigh);
ZELCAM_API HRESULT Periluxprocam_get_LevelRange(ZelcamT* h, unsigned short* aLow,
                                                unsigned short* aHigh);
ZELCAM_API HRESULT Periluxprocam_put_LevelRangeV2(ZelcamT* h, unsigned short mode,
                                                  const RECT* pRoiRect, unsigned short* aLow,
                                                  unsigned short* aHigh);
ZELCAM_API HRESULT Periluxprocam_get_LevelRangeV2(ZelcamT* h, unsigned short* pMode, RECT* pRoiRect,
                                                  unsigned short* aLow, unsigned short* aHigh);
// The exposure, white balance and black balance rectangles have setters and getters of the same
// shape. The setter's rectangle is const, the getter's is filled in.
ZELCAM_API HRESULT Periluxprocam_put_AEAuxRect(ZelcamT* h, const RECT* pAuxRect);
ZELCAM_API HRESULT Periluxprocam_get_AEAuxRect(ZelcamT* h, RECT* pAuxRect);
ZELCAM_API HRESULT Periluxprocam_put_AWBAuxRect(ZelcamT* h, const RECT* pAuxRect);
ZELCAM_API HRESULT Periluxprocam_get_AWBAuxRect(ZelcamT* h, RECT* pAuxRect);
ZELCAM_API HRESULT Periluxprocam_put_ABBAuxRect(ZelcamT* h, const RECT* pAuxRect);
ZELCAM_API HRESULT Periluxprocam_get_ABBAuxRect(ZelcamT* h, RECT* pAuxRect);
ZELCAM_API HRESULT Periluxprocam_put_VignetEnable(ZelcamT* h, int val);
ZELCAM_API HRESULT Periluxprocam_get_VignetEnable(ZelcamT* h, int* val);
ZELCAM_API HRESULT Periluxprocam_put_VignetAmountInt(ZelcamT* h, int val);
ZELCAM_API HRESULT Periluxprocam_get_VignetAmountInt(ZelcamT* h, int* val);
ZELCAM_API HRESULT Periluxprocam_put_VignetMidPointInt(ZelcamT* h, int val);
ZELCAM_API HRESULT Periluxprocam_get_VignetMidPointInt(ZelcamT* h, int* val);
// No getter is declared for the matrix, so a client that wants to restore it later has to keep its
// own copy.
ZELCAM_API HRESULT Periluxprocam_put_ColorMatrix(ZelcamT* h, const double* v);
// Two tables with different element widths and no length arguments. The caller must supply as many
// entries as the library reads, since the signature cannot express a shorter table.
ZELCAM_API HRESULT Periluxprocam_put_Curve(ZelcamT* h, const unsigned char* v8,
                                           const unsigned short* v16);
ZELCAM_API HRESULT Periluxprocam_put_Linear(ZelcamT* h, const unsigned char* v8,
                                            const unsigned short* v16);
ZELCAM_API HRESULT Periluxprocam_put_Demosaic(ZelcamT* h, PZELCAM_DEMOSAIC_CALLBACK funDemosaic,
                                              void* ctxDemosaic);
ZELCAM_API HRESULT Periluxprocam_put_ChromeCallback(ZelcamT* h, PZELCAM_CHROME_CALLBACK funChrome,
                                                    void* ctxChrome);
ZELCAM_API HRESULT Periluxprocam_put_Mode(ZelcamT* h, int bSkip);
ZELCAM_API HRESULT Periluxprocam_get_Mode(ZelcamT* h, int* bSkip);
ZELCAM_API HRESULT Periluxprocam_put_HZ(ZelcamT* h, int nHZ);
ZELCAM_API HRESULT Periluxprocam_get_HZ(ZelcamT* h, int* nHZ);
ZELCAM_API HRESULT Periluxprocam_get_MonoMode(ZelcamT* h);
ZELCAM_API HRESULT Periluxprocam_get_MaxBitDepth(ZelcamT* h);
ZELCAM_API HRESULT Periluxprocam_get_RawFormat(ZelcamT* h, unsigned* nFourCC,
                                               unsigned* bitsperpixel);
// On the Sony-bus models a new level changes the line length and with it the number of lines in an
// exposure, so the sensor class writes the exposure again right after it. Their line tables have
// three levels, those of the 4640 sensor four.
ZELCAM_API HRESULT Periluxprocam_put_Speed(ZelcamT* h, unsigned short nSpeed);
ZELCAM_API HRESULT Periluxprocam_get_Speed(ZelcamT* h, unsigned short* pSpeed);
ZELCAM_API HRESULT Periluxprocam_get_MaxSpeed(ZelcamT* h);
ZELCAM_API HRESULT Periluxprocam_get_FanMaxSpeed(ZelcamT* h);
// The sensor classes exchange temperatures as tenths of a degree in a 16-bit signed integer: -105
// stands for -10.5 degrees.
ZELCAM_API HRESULT Periluxprocam_put_Temperature(ZelcamT* h, short nTemperature);
ZELCAM_API HRESULT Periluxprocam_get_Temperature(ZelcamT* h, short* pTemperature);
ZELCAM_API HRESULT Periluxprocam_put_Option(ZelcamT* h, unsigned iOption, int iValue);
ZELCAM_API HRESULT Periluxprocam_get_Option(ZelcamT* h, unsigned iOption, int* piValue);
// One signature serves both directions: outVal is passed in and inVal is written back. `index`
// selects a line, and ModelInfo.ioctrol gives how many there are.
ZELCAM_API HRESULT Periluxprocam_IoControl(ZelcamT* h, unsigned index, unsigned nType, int outVal,
                                           int* inVal);
ZELCAM_API HRESULT Periluxprocam_put_LEDState(ZelcamT* h, unsigned short iLed,
                                              unsigned short iState, unsigned short iPeriod);
ZELCAM_API HRESULT Periluxprocam_ST4PlusGuide(ZelcamT* h, unsigned nDirect, unsigned nDuration);
ZELCAM_API HRESULT Periluxprocam_ST4PlusGuideState(ZelcamT* h);
// The buffer comes with its length, unlike those of the image and text functions, so the transfer
// is bounded by nBufferLen.
ZELCAM_API HRESULT Periluxprocam_read_EEPROM(ZelcamT* h, unsigned addr, unsigned char* pBuffer,
                                             unsigned nBufferLen);
ZELCAM_API HRESULT Periluxprocam_write_EEPROM(ZelcamT* h, unsigned addr,
                                              const unsigned char* pBuffer, unsigned nBufferLen);
ZELCAM_API HRESULT Periluxprocam_read_UART(ZelcamT* h, unsigned char* pBuffer, unsigned nBufferLen);
ZELCAM_API HRESULT Periluxprocam_write_UART(ZelcamT* h, const unsigned char* pBuffer,
                                            unsigned nBufferLen);
ZELCAM_API HRESULT Periluxprocam_read_Pipe(ZelcamT* h, unsigned pipeNum, void* pBuffer,
                                           unsigned nBufferLen);
ZELCAM_API HRESULT Periluxprocam_write_Pipe(ZelcamT* h, unsigned pipeNum, const void* pBuffer,
                                            unsigned nBufferLen);
ZELCAM_API HRESULT Periluxprocam_feed_Pipe(ZelcamT* h, unsigned pipeNum);
// The text buffer has no size argument, here and in the four text queries that follow. The caller
// has to provide enough room for the text and its terminator.
ZELCAM_API HRESULT Periluxprocam_get_SerialNumber(ZelcamT* h, char* sn);
ZELCAM_API HRESULT Periluxprocam_get_FwVersion(ZelcamT* h, char* text);
ZELCAM_API HRESULT Periluxprocam_get_HwVersion(ZelcamT* h, char* text);
ZELCAM_API HRESULT Periluxprocam_get_ProductionDate(ZelcamT* h, char* text);
ZELCAM_API HRESULT Periluxprocam_get_FpgaVersion(ZelcamT* h, char* text);
ZELCAM_API HRESULT Periluxprocam_get_Revision(ZelcamT* h, unsigned short* pRevision);
ZELCAM_API HRESULT Periluxprocam_DfcOnce(ZelcamT* h);
ZELCAM_API HRESULT Periluxprocam_DfcOnePush(ZelcamT* h);
ZELCAM_API HRESULT Periluxprocam_FfcOnce(ZelcamT* h);
ZELCAM_API HRESULT Periluxprocam_FfcOnePush(ZelcamT* h);
ZELCAM_API HRESULT Periluxprocam_DfcExport(ZelcamT* h, const char* filepath);
ZELCAM_API HRESULT Periluxprocam_DfcImport(ZelcamT* h, const char* filepath);
ZELCAM_API HRESULT Periluxprocam_FfcExport(ZelcamT* h, const char* filepath);
ZELCAM_API HRESULT Periluxprocam_FfcImport(ZelcamT* h, const char* filepath);
ZELCAM_API const char* Periluxprocam_Version(void);
// The array's capacity is not passed, so the caller must size it for the largest number of devices
// the library can report. The result is unsigned and cannot carry a negative failure code.
ZELCAM_API unsigned Periluxprocam_EnumV2(ZelcamDeviceV2* arr);
ZELCAM_API unsigned Periluxprocam_EnumWithName(ZelcamDeviceV2* arr);
// Fills the older ZelcamDevice records. An array from this call cannot be passed on as V2 devices,
// because its model pointers lead to the shorter record.
ZELCAM_API unsigned Periluxprocam_Enum(ZelcamDevice* arr);
// Returns a pointer and no result code, so the caller tests the handle itself before using it.
ZELCAM_API ZelcamT* Periluxprocam_Open(const char* camId);
ZELCAM_API ZelcamT* Periluxprocam_OpenByIndex(unsigned index);
// Takes no camera handle, so the registration is not tied to one open camera. The callback does
// not say which device came or went; the receiver enumerates again to find out.
ZELCAM_API void Periluxprocam_HotPlug(PZELCAM_HOTPLUG funHotPlug, void* ctxHotPlug);
ZELCAM_API HRESULT Periluxprocam_Replug(const char* camId);
ZELCAM_API HRESULT Periluxprocam_get_Name(const char* camId, char* name);
ZELCAM_API HRESULT Periluxprocam_put_Name(const char* camId, const char* name);
ZELCAM_API void Periluxprocam_deBayer(unsigned nFourCC, int nW, int nH, const void* input,
                                      void* output, unsigned char nBitDepth);
// Adds nBitCount as a separate function, since functions with C linkage cannot be overloaded.
// Existing clients of the shorter form keep their symbol.
ZELCAM_API void Periluxprocam_deBayerV2(unsigned nFourCC, int nW, int nH, const void* input,
                                        void* output, unsigned char nBitDepth,
                                        unsigned char nBitCount);
ZELCAM_API double Periluxprocam_calc_ClarityFactor(const void* pImageData, int bits,
                                                   unsigned nImgWidth, unsigned nImgHeight);

// This helper and the six declared after it have the same signatures as the Periluxprocam_
// functions of the corresponding names. They have no Zelcam_ twin under their own names.
ZELCAM_API ZelcamT* DllOpen(const char* camId);
ZELCAM_API unsigned DllEnumV2(ZelcamDeviceV2* arr);
ZELCAM_API HRESULT DllgetName(const char* camId, char* name);
ZELCAM_API HRESULT DllputName(const char* camId, const char* name);
ZELCAM_API HRESULT DllReplug(const char* camId);
ZELCAM_API HRESULT DllPullImageWithRowPitchV2(ZelcamT* h, void* pImageData, int bits, int rowPitch,
                                              ZelcamFrameInfoV2* pInfo);
ZELCAM_API HRESULT DllStartPullModeWithCallback(ZelcamT* h, PZELCAM_EVENT_CALLBACK funEvent,
                                                void* ctxEvent);
// Writes the default automatic-exposure limits (350000 us, gain 500) where given.
ZELCAM_API HRESULT DllGetDefAE(unsigned* time, unsigned short* gain);
// One raw vendor request; a nonzero `masked` applies the handle's request mask.
ZELCAM_API HRESULT DllVenReq(ZelcamT* h, unsigned char masked, unsigned char request,
                             unsigned char requestType, unsigned short index, unsigned short value,
                             void* buffer, int length, unsigned* transferred);
// The private flag word: 0x100 error log lines, 0x200 trace lines, 0x400 flush every line.
ZELCAM_API unsigned DllgetPrivateFlag(void);
// Two masks let a caller change some bits and leave the rest alone: set 0x200 with clear 0x100
// asks for trace lines without error lines.
ZELCAM_API HRESULT DllputPrivateFlag(unsigned set, unsigned clear);
// Works on a client's image without a camera handle. The window comes as four integers in the
// field order of RECT, and no row pitch is passed. The image pointer is not const, so the caller
// must expect the pixels to be written.
ZELCAM_API int DllAwbOnce(void* image, int width, int height, int left, int top, int right,
                          int bottom, int bits);

#ifdef __cplusplus
}  // extern "C"

// From here on the functions have C++ linkage, so the parameter types are part of the exported
// symbol. Changing a type gives a new symbol and a link or load error in old clients. In the C
// group above the symbol would stay the same and the arguments would be misread.
ZELCAM_API HRESULT Zelcam_StartPullModeWithCallback(ZelcamT* h, PZELCAM_EVENT_CALLBACK funEvent,
                                                    void* ctxEvent);
ZELCAM_API HRESULT Zelcam_StartPushModeV3(ZelcamT* h, PZELCAM_DATA_CALLBACK_V2 funData,
                                          void* ctxData, PZELCAM_EVENT_CALLBACK funEvent,
                                          void* ctxEvent);
ZELCAM_API HRESULT Zelcam_StartPushModeV2(ZelcamT* h, PZELCAM_DATA_CALLBACK_V2 funData,
                                          void* ctxData);
ZELCAM_API HRESULT Zelcam_StartPushMode(ZelcamT* h, PZELCAM_DATA_CALLBACK funData, void* ctxData);
ZELCAM_API HRESULT Zelcam_Stop(ZelcamT* h);
// A handle from either family's open function can be closed here, since both use the same type and
// the plain C functions only forward.
ZELCAM_API void Zelcam_Close(ZelcamT* h);
ZELCAM_API HRESULT Zelcam_Pause(ZelcamT* h, int bPause);
ZELCAM_API HRESULT Zelcam_Flush(ZelcamT* h);
ZELCAM_API HRESULT Zelcam_Snap(ZelcamT* h, unsigned nResolutionIndex);
ZELCAM_API HRESULT Zelcam_SnapN(ZelcamT* h, unsigned nResolutionIndex, unsigned nNumber);
// The count is as wide as the one in the sensor classes' Trigger, where the Sony-bus models stop
// at 0, run continuously at 0xFFFF and deliver n frames for any n between.
ZELCAM_API HRESULT Zelcam_Trigger(ZelcamT* h, unsigned short nNumber);
// The buffer's size is not passed, so nothing in the call can detect one that is too small. It
// must hold every row at the requested depth and pitch, and a resolution change between allocation
// and pull changes that need.
ZELCAM_API HRESULT Zelcam_PullImageWithRowPitchV2(ZelcamT* h, void* pImageData, int bits,
                                                  int rowPitch, ZelcamFrameInfoV2* pInfo);
ZELCAM_API HRESULT Zelcam_PullImageV2(ZelcamT* h, void* pImageData, int bits,
                                      ZelcamFrameInfoV2* pInfo);
ZELCAM_API HRESULT Zelcam_PullImageWithRowPitch(ZelcamT* h, void* pImageData, int bits,
                                                int rowPitch, unsigned* pnWidth,
                                                unsigned* pnHeight);
ZELCAM_API HRESULT Zelcam_PullImage(ZelcamT* h, void* pImageData, int bits, unsigned* pnWidth,
                                    unsigned* pnHeight);
ZELCAM_API HRESULT Zelcam_PullStillImageWithRowPitchV2(ZelcamT* h, void* pImageData, int bits,
                                                       int rowPitch, ZelcamFrameInfoV2* pInfo);
// Without a pitch argument the caller cannot state how far apart its rows are; a buffer with its
// own row spacing needs the WithRowPitch form.
ZELCAM_API HRESULT Zelcam_PullStillImageV2(ZelcamT* h, void* pImageData, int bits,
                                           ZelcamFrameInfoV2* pInfo);
ZELCAM_API HRESULT Zelcam_PullStillImageWithRowPitch(ZelcamT* h, void* pImageData, int bits,
                                                     int rowPitch, unsigned* pnWidth,
                                                     unsigned* pnHeight);
ZELCAM_API HRESULT Zelcam_PullStillImage(ZelcamT* h, void* pImageData, int bits, unsigned* pnWidth,
                                         unsigned* pnHeight);
ZELCAM_API HRESULT Zelcam_put_RealTime(ZelcamT* h, int val);
ZELCAM_API HRESULT Zelcam_get_RealTime(ZelcamT* h, int* val);
ZELCAM_API HRESULT Zelcam_get_FrameRate(ZelcamT* h, unsigned* nFrame, unsigned* nTime,
                                        unsigned* nTotalFrame);
// Selects by width and height, put_eSize by index. The index form cannot fail to match through a
// wrong dimension.
ZELCAM_API HRESULT Zelcam_put_Size(ZelcamT* h, int nWidth, int nHeight);
ZELCAM_API HRESULT Zelcam_get_Size(ZelcamT* h, int* pWidth, int* pHeight);
ZELCAM_API HRESULT Zelcam_put_eSize(ZelcamT* h, unsigned nResolutionIndex);
ZELCAM_API HRESULT Zelcam_get_eSize(ZelcamT* h, unsigned* pnResolutionIndex);
ZELCAM_API HRESULT Zelcam_get_FinalSize(ZelcamT* h, int* pWidth, int* pHeight);
ZELCAM_API HRESULT Zelcam_get_ResolutionNumber(ZelcamT* h);
ZELCAM_API HRESULT Zelcam_get_Resolution(ZelcamT* h, unsigned nResolutionIndex, int* pWidth,
                                         int* pHeight);
ZELCAM_API HRESULT Zelcam_get_ResolutionRatio(ZelcamT* h, unsigned nResolutionIndex,
                                              int* pNumerator, int* pDenominator);
// Takes a resolution index, while ModelInfo holds a single pixel size for the model. Code that
// measures in an image should ask here for the resolution in use.
ZELCAM_API HRESULT Zelcam_get_PixelSize(ZelcamT* h, unsigned nResolutionIndex, float* x, float* y);
ZELCAM_API HRESULT Zelcam_get_StillResolutionNumber(ZelcamT* h);
ZELCAM_API HRESULT Zelcam_get_StillResolution(ZelcamT* h, unsigned nResolutionIndex, int* pWidth,
                                              int* pHeight);
ZELCAM_API HRESULT Zelcam_put_Roi(ZelcamT* h, unsigned xOffset, unsigned yOffset, unsigned xWidth,
                                  unsigned yHeight);
ZELCAM_API HRESULT Zelcam_get_Roi(ZelcamT* h, unsigned* pxOffset, unsigned* pyOffset,
                                  unsigned* pxWidth, unsigned* pyHeight);
// The offsets are signed here and unsigned in put_Roi, so values must not be moved between the two
// without a range check.
ZELCAM_API HRESULT Zelcam_put_RoiMode(ZelcamT* h, int bRoiMode, int xOffset, int yOffset);
ZELCAM_API HRESULT Zelcam_get_RoiMode(ZelcamT* h, int* pbRoiMode, int* pxOffset, int* pyOffset);
ZELCAM_API HRESULT Zelcam_get_Field(ZelcamT* h);
ZELCAM_API HRESULT Zelcam_put_AutoExpoEnable(ZelcamT* h, int bAutoExposure);
ZELCAM_API HRESULT Zelcam_get_AutoExpoEnable(ZelcamT* h, int* bAutoExposure);
ZELCAM_API HRESULT Zelcam_put_AutoExpoTarget(ZelcamT* h, unsigned short Target);
ZELCAM_API HRESULT Zelcam_get_AutoExpoTarget(ZelcamT* h, unsigned short* Target);
ZELCAM_API HRESULT Zelcam_put_ExpoTime(ZelcamT* h, unsigned Time);
ZELCAM_API HRESULT Zelcam_get_ExpoTime(ZelcamT* h, unsigned* Time);
ZELCAM_API HRESULT Zelcam_get_RealExpoTime(ZelcamT* h, unsigned* Time);
// The three results are minimum, maximum and default, in that order. The gain range below uses the
// same order with 16-bit values.
ZELCAM_API HRESULT Zelcam_get_ExpTimeRange(ZelcamT* h, unsigned* nMin, unsigned* nMax,
                                           unsigned* nDef);
ZELCAM_API HRESULT Zelcam_put_ExpoAGain(ZelcamT* h, unsigned short AGain);
ZELCAM_API HRESULT Zelcam_get_ExpoAGain(ZelcamT* h, unsigned short* AGain);
ZELCAM_API HRESULT Zelcam_get_ExpoAGainRange(ZelcamT* h, unsigned short* nMin, unsigned short* nMax,
                                             unsigned short* nDef);
// DllGetDefAE writes its defaults into variables of exactly these types, so its two results can be
// passed on here unchanged.
ZELCAM_API HRESULT Zelcam_put_MaxAutoExpoTimeAGain(ZelcamT* h, unsigned maxTime,
                                                   unsigned short maxAGain);
ZELCAM_API HRESULT Zelcam_get_MaxAutoExpoTimeAGain(ZelcamT* h, unsigned* maxTime,
                                                   unsigned short* maxAGain);
ZELCAM_API HRESULT Zelcam_put_MinAutoExpoTimeAGain(ZelcamT* h, unsigned minTime,
                                                   unsigned short minAGain);
ZELCAM_API HRESULT Zelcam_get_MinAutoExpoTimeAGain(ZelcamT* h, unsigned* minTime,
                                                   unsigned short* minAGain);
ZELCAM_API HRESULT Zelcam_put_ExpoCallback(ZelcamT* h, PZELCAM_EXPOSURE_CALLBACK funExpo,
                                           void* ctxExpo);
// The callback is where temperature and tint arrive; the return value is a result code. The
// context must stay valid until the callback can no longer come.
ZELCAM_API HRESULT Zelcam_AwbOnce(ZelcamT* h, PZELCAM_TEMPTINT_CALLBACK funTT, void* ctxTT);
ZELCAM_API HRESULT Zelcam_AwbOnePush(ZelcamT* h, PZELCAM_TEMPTINT_CALLBACK funTT, void* ctxTT);
ZELCAM_API HRESULT Zelcam_AwbInit(ZelcamT* h, PZELCAM_WHITEBALANCE_CALLBACK funWB, void* ctxWB);
ZELCAM_API HRESULT Zelcam_AbbOnce(ZelcamT* h, PZELCAM_BLACKBALANCE_CALLBACK funBB, void* ctxBB);
ZELCAM_API HRESULT Zelcam_AbbOnePush(ZelcamT* h, PZELCAM_BLACKBALANCE_CALLBACK funBB, void* ctxBB);
// Has no output, so the levels it arrives at are read with one of the level-range getters.
ZELCAM_API HRESULT Zelcam_LevelRangeAuto(ZelcamT* h);
ZELCAM_API HRESULT Zelcam_GetHistogram(ZelcamT* h, PZELCAM_HISTOGRAM_CALLBACK funHistogram,
                                       void* ctxHistogram);
ZELCAM_API HRESULT Zelcam_get_AfParam(ZelcamT* h, ZelcamAfParam* pAfParam);
ZELCAM_API HRESULT Zelcam_put_TempTint(ZelcamT* h, int nTemp, int nTint);
ZELCAM_API HRESULT Zelcam_get_TempTint(ZelcamT* h, int* nTemp, int* nTint);
ZELCAM_API HRESULT Zelcam_put_WhiteBalanceGain(ZelcamT* h, int* aGain);
ZELCAM_API HRESULT Zelcam_get_WhiteBalanceGain(ZelcamT* h, int* aGain);
ZELCAM_API HRESULT Zelcam_put_BlackBalance(ZelcamT* h, unsigned short* aSub);
ZELCAM_API HRESULT Zelcam_get_BlackBalance(ZelcamT* h, unsigned short* aSub);
ZELCAM_API HRESULT Zelcam_put_InitWBGain(ZelcamT* h, const unsigned short* aGain);
ZELCAM_API HRESULT Zelcam_put_Hue(ZelcamT* h, int val);
ZELCAM_API HRESULT Zelcam_get_Hue(ZelcamT* h, int* val);
ZELCAM_API HRESULT Zelcam_put_Saturation(ZelcamT* h, int val);
ZELCAM_API HRESULT Zelcam_get_Saturation(ZelcamT* h, int* val);
ZELCAM_API HRESULT Zelcam_put_Brightness(ZelcamT* h, int val);
ZELCAM_API HRESULT Zelcam_get_Brightness(ZelcamT* h, int* val);
ZELCAM_API HRESULT Zelcam_put_Contrast(ZelcamT* h, int val);
ZELCAM_API HRESULT Zelcam_get_Contrast(ZelcamT* h, int* val);
ZELCAM_API HRESULT Zelcam_put_Gamma(ZelcamT* h, int val);
ZELCAM_API HRESULT Zelcam_get_Gamma(ZelcamT* h, int* val);
ZELCAM_API HRESULT Zelcam_put_Chrome(ZelcamT* h, int val);
ZELCAM_API HRESULT Zelcam_get_Chrome(ZelcamT* h, int* val);
ZELCAM_API HRESULT Zelcam_put_VFlip(ZelcamT* h, int val);
ZELCAM_API HRESULT Zelcam_get_VFlip(ZelcamT* h, int* val);
ZELCAM_API HRESULT Zelcam_put_HFlip(ZelcamT* h, int val);
ZELCAM_API HRESULT Zelcam_get_HFlip(ZelcamT* h, int* val);
ZELCAM_API HRESULT Zelcam_put_Negative(ZelcamT* h, int val);
ZELCAM_API HRESULT Zelcam_get_Negative(ZelcamT* h, int* val);
ZELCAM_API HRESULT Zelcam_put_LevelRange(ZelcamT* h, unsigned short* aLow, unsigned short* aHigh);
ZELCAM_API HRESULT Zelcam_get_LevelRange(ZelcamT* h, unsigned short* aLow, unsigned short* aHigh);
// Extends put_LevelRange with a mode and a rectangle placed before the arrays. The rectangle is
// const, the arrays are not.
ZELCAM_API HRESULT Zelcam_put_LevelRangeV2(ZelcamT* h, unsigned short mode, const RECT* pRoiRect,
                                           unsigned short* aLow, unsigned short* aHigh);
ZELCAM_API HRESULT Zelcam_get_LevelRangeV2(ZelcamT* h, unsigned short* pMode, RECT* pRoiRect,
                                           unsigned short* aLow, unsigned short* aHigh);
ZELCAM_API HRESULT Zelcam_put_AEAuxRect(ZelcamT* h, const RECT* pAuxRect);
ZELCAM_API HRESULT Zelcam_get_AEAuxRect(ZelcamT* h, RECT* pAuxRect);
ZELCAM_API HRESULT Zelcam_put_AWBAuxRect(ZelcamT* h, const RECT* pAuxRect);
ZELCAM_API HRESULT Zelcam_get_AWBAuxRect(ZelcamT* h, RECT* pAuxRect);
ZELCAM_API HRESULT Zelcam_put_ABBAuxRect(ZelcamT* h, const RECT* pAuxRect);
ZELCAM_API HRESULT Zelcam_get_ABBAuxRect(ZelcamT* h, RECT* pAuxRect);
ZELCAM_API HRESULT Zelcam_put_VignetEnable(ZelcamT* h, int val);
ZELCAM_API HRESULT Zelcam_get_VignetEnable(ZelcamT* h, int* val);
ZELCAM_API HRESULT Zelcam_put_VignetAmountInt(ZelcamT* h, int val);
ZELCAM_API HRESULT Zelcam_get_VignetAmountInt(ZelcamT* h, int* val);
ZELCAM_API HRESULT Zelcam_put_VignetMidPointInt(ZelcamT* h, int val);
ZELCAM_API HRESULT Zelcam_get_VignetMidPointInt(ZelcamT* h, int* val);
ZELCAM_API HRESULT Zelcam_put_ColorMatrix(ZelcamT* h, const double* v);
ZELCAM_API HRESULT Zelcam_put_Curve(ZelcamT* h, const unsigned char* v8, const unsigned short* v16);
ZELCAM_API HRESULT Zelcam_put_Linear(ZelcamT* h, const unsigned char* v8,
                                     const unsigned short* v16);
// The callback writes its result into a buffer it is given. It has to stay callable, with its
// context alive, for as long as it is installed.
ZELCAM_API HRESULT Zelcam_put_Demosaic(ZelcamT* h, PZELCAM_DEMOSAIC_CALLBACK funDemosaic,
                                       void* ctxDemosaic);
// The callback has no value argument, so the receiver calls get_Chrome to learn the state.
ZELCAM_API HRESULT Zelcam_put_ChromeCallback(ZelcamT* h, PZELCAM_CHROME_CALLBACK funChrome,
                                             void* ctxChrome);
ZELCAM_API HRESULT Zelcam_put_Mode(ZelcamT* h, int bSkip);
ZELCAM_API HRESULT Zelcam_get_Mode(ZelcamT* h, int* bSkip);
ZELCAM_API HRESULT Zelcam_put_HZ(ZelcamT* h, int nHZ);
ZELCAM_API HRESULT Zelcam_get_HZ(ZelcamT* h, int* nHZ);
ZELCAM_API HRESULT Zelcam_get_MonoMode(ZelcamT* h);
ZELCAM_API HRESULT Zelcam_get_MaxBitDepth(ZelcamT* h);
// Delivers format code and bit depth in the form the deBayer functions take, except that their
// nBitDepth is an unsigned char and the value has to be narrowed.
ZELCAM_API HRESULT Zelcam_get_RawFormat(ZelcamT* h, unsigned* nFourCC, unsigned* bitsperpixel);
ZELCAM_API HRESULT Zelcam_put_Speed(ZelcamT* h, unsigned short nSpeed);
ZELCAM_API HRESULT Zelcam_get_Speed(ZelcamT* h, unsigned short* pSpeed);
// The limit comes back as the return value, so a negative result must be ruled out before it is
// used as a loop bound or converted to unsigned.
ZELCAM_API HRESULT Zelcam_get_MaxSpeed(ZelcamT* h);
ZELCAM_API HRESULT Zelcam_get_FanMaxSpeed(ZelcamT* h);
ZELCAM_API HRESULT Zelcam_put_Temperature(ZelcamT* h, short nTemperature);
// A reading below zero is a valid temperature, so failure shows only in the return value and never
// in the number written. The cooled models, for instance, fail when the FPGA has no reading.
ZELCAM_API HRESULT Zelcam_get_Temperature(ZelcamT* h, short* pTemperature);
// Settings are chosen by number and share one int value, so the compiler cannot catch a value
// meant for another option.
ZELCAM_API HRESULT Zelcam_put_Option(ZelcamT* h, unsigned iOption, int iValue);
ZELCAM_API HRESULT Zelcam_get_Option(ZelcamT* h, unsigned iOption, int* piValue);
ZELCAM_API HRESULT Zelcam_IoControl(ZelcamT* h, unsigned index, unsigned nType, int outVal,
                                    int* inVal);
ZELCAM_API HRESULT Zelcam_put_LEDState(ZelcamT* h, unsigned short iLed, unsigned short iState,
                                       unsigned short iPeriod);
ZELCAM_API HRESULT Zelcam_ST4PlusGuide(ZelcamT* h, unsigned nDirect, unsigned nDuration);
// The state is polled through the return value; no callback or output argument is involved.
ZELCAM_API HRESULT Zelcam_ST4PlusGuideState(ZelcamT* h);
ZELCAM_API HRESULT Zelcam_read_EEPROM(ZelcamT* h, unsigned addr, unsigned char* pBuffer,
                                      unsigned nBufferLen);
ZELCAM_API HRESULT Zelcam_write_EEPROM(ZelcamT* h, unsigned addr, const unsigned char* pBuffer,
                                       unsigned nBufferLen);
ZELCAM_API HRESULT Zelcam_read_UART(ZelcamT* h, unsigned char* pBuffer, unsigned nBufferLen);
ZELCAM_API HRESULT Zelcam_write_UART(ZelcamT* h, const unsigned char* pBuffer, unsigned nBufferLen);
// The pipe functions take the pipe number before the buffer and a void pointer, where the UART
// functions have a byte pointer and no selector.
ZELCAM_API HRESULT Zelcam_read_Pipe(ZelcamT* h, unsigned pipeNum, void* pBuffer,
                                    unsigned nBufferLen);
ZELCAM_API HRESULT Zelcam_write_Pipe(ZelcamT* h, unsigned pipeNum, const void* pBuffer,
                                     unsigned nBufferLen);
ZELCAM_API HRESULT Zelcam_feed_Pipe(ZelcamT* h, unsigned pipeNum);
ZELCAM_API HRESULT Zelcam_get_SerialNumber(ZelcamT* h, char* sn);
ZELCAM_API HRESULT Zelcam_get_FwVersion(ZelcamT* h, char* text);
ZELCAM_API HRESULT Zelcam_get_HwVersion(ZelcamT* h, char* text);
ZELCAM_API HRESULT Zelcam_get_ProductionDate(ZelcamT* h, char* text);
// Text is returned here. On the Sony-bus models the version underneath is one 16-bit word, read
// from FPGA register 0xFEFF.
ZELCAM_API HRESULT Zelcam_get_FpgaVersion(ZelcamT* h, char* text);
ZELCAM_API HRESULT Zelcam_get_Revision(ZelcamT* h, unsigned short* pRevision);
ZELCAM_API HRESULT Zelcam_DfcOnce(ZelcamT* h);
ZELCAM_API HRESULT Zelcam_DfcOnePush(ZelcamT* h);
ZELCAM_API HRESULT Zelcam_FfcOnce(ZelcamT* h);
ZELCAM_API HRESULT Zelcam_FfcOnePush(ZelcamT* h);
ZELCAM_API HRESULT Zelcam_DfcExport(ZelcamT* h, const char* filepath);
ZELCAM_API HRESULT Zelcam_DfcImport(ZelcamT* h, const char* filepath);
ZELCAM_API HRESULT Zelcam_FfcExport(ZelcamT* h, const char* filepath);
ZELCAM_API HRESULT Zelcam_FfcImport(ZelcamT* h, const char* filepath);
// Returns a pointer and not text copied into a caller's buffer. The characters are const and must
// not be changed or freed.
ZELCAM_API const char* Zelcam_Version(void);
ZELCAM_API unsigned Zelcam_EnumV2(ZelcamDeviceV2* arr);
ZELCAM_API unsigned Zelcam_EnumWithName(ZelcamDeviceV2* arr);
ZELCAM_API unsigned Zelcam_Enum(ZelcamDevice* arr);
ZELCAM_API ZelcamT* Zelcam_Open(const char* camId);
ZELCAM_API ZelcamT* Zelcam_OpenByIndex(unsigned index);
ZELCAM_API void Zelcam_HotPlug(PZELCAM_HOTPLUG funHotPlug, void* ctxHotPlug);
// Names the camera by its id string and not by a handle, like the two name functions below, so no
// open handle is needed to call it.
ZELCAM_API HRESULT Zelcam_Replug(const char* camId);
// The buffer length is not passed. For comparison, the displayname field, which can hold the name
// stored in a camera, has 64 bytes including the terminator.
ZELCAM_API HRESULT Zelcam_get_Name(const char* camId, char* name);
ZELCAM_API HRESULT Zelcam_put_Name(const char* camId, const char* name);
ZELCAM_API void Zelcam_deBayer(unsigned nFourCC, int nW, int nH, const void* input, void* output,
                               unsigned char nBitDepth);
ZELCAM_API void Zelcam_deBayerV2(unsigned nFourCC, int nW, int nH, const void* input, void* output,
                                 unsigned char nBitDepth, unsigned char nBitCount);
// Needs no handle and returns the factor directly as a double, so there is no result code to test.
// The image is const and is left unchanged.
ZELCAM_API double Zelcam_calc_ClarityFactor(const void* pImageData, int bits, unsigned nImgWidth,
                                            unsigned nImgHeight);

// Has the same signature as Zelcam_ST4PlusGuide but stands outside both prefix families. It is
// declared in the C++ part alone, so C clients do not see it.
ZELCAM_API HRESULT HandleST4PlusGuide(ZelcamT* h, unsigned nDirect, unsigned nDuration);
ZELCAM_API HRESULT HandleST4PlusGuideState(ZelcamT* h);

#endif  // __cplusplus
