/*
 * Fixes the binary shape of the camera object: abstract classes whose declaration order decides
 * which table entry a call goes through, and the identifiers by which QueryInterface is asked for
 * them. A caller's opaque handle is cast to the main interface and each call is dispatched from
 * there. The secondary interfaces have short tables of their own, and the numbers beside their
 * methods tell where the same operation stands in the handle's main table. Together they account
 * for its 42 entries from 172 to 213. Reordering, inserting or removing a virtual method changes
 * this contract even where the source still compiles.
 */
#pragma once
// The camera handle's operation interfaces. Every exported handle function is a null check
// followed by one call through these tables, almost always the main one. IZelcam carries the
// main table's slots 3 to 169 in slot order and its destructor in 170 and 171; the handle
// (BaseImpl) adds 172 to 213, which implement the secondary interfaces, and the per-model
// slots 214 to 219. The comment before each operation gives its slot.

#include <cstdint>

#include "libperiluxprocam/periluxprocam.h"

namespace zel {

// A 16-byte interface identifier; the first three groups are little-endian in memory.
struct InterfaceId {
  // Stored as a native integer, so on a little-endian machine the value 0x66b8eab5 lies in memory
  // as b5 ea b8 66. An identifier that arrives as text must be converted group by group, not
  // copied byte for byte.
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  // Kept as single bytes, so this half has the same order in memory as in the written form on
  // every machine: IID_IUnknown has C0 first and 46 last.
  uint8_t data4[8];
};
// The fields add up to 4 + 2 + 2 + 8 = 16 bytes with no padding. The build stops if a changed
// field type or alignment breaks the size that both sides of the interface rely on.
static_assert(sizeof(InterfaceId) == 16);

// Compares the identifiers themselves. QueryInterface receives a pointer, so it has to be
// dereferenced first; comparing two pointers would only tell whether they point to the same
// object.
bool operator==(const InterfaceId& a, const InterfaceId& b);

// The standard COM identifier of the base interface. By COM's rules, asking one object for it must
// give the same pointer each time, whichever of its interfaces is asked, so that callers can
// compare objects by identity.
inline constexpr InterfaceId IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Nothing ties an identifier to its class except the code that answers QueryInterface. A new value
// makes callers built with the old one fail to find the interface, and a changed table under an
// unchanged value makes them call the wrong entry.
inline constexpr InterfaceId IID_IZelcam = {
    0x66b8eab5, 0xb594, 0x4141, {0x95, 0xfc, 0x69, 0x1a, 0x81, 0xb4, 0x45, 0xf6}};
inline constexpr InterfaceId IID_IZelcamStillImage = {
    0xe978eea0, 0xa0ff, 0x465f, {0xab, 0x35, 0x65, 0x90, 0x7b, 0x8c, 0x62, 0xac}};
inline constexpr InterfaceId IID_IZelcamSerialNumber = {
    0xe12d4b13, 0x333f, 0x4eae, {0xbc, 0x89, 0x04, 0x46, 0xd1, 0xfc, 0x63, 0x4d}};
inline constexpr InterfaceId IID_IZelcamInternal = {
    0xf58a8e13, 0x175a, 0x40db, {0xa2, 0xb2, 0x41, 0xca, 0x34, 0x07, 0xcb, 0x96}};
inline constexpr InterfaceId IID_IZelcamProcessFlag = {
    0x2f2322c1, 0xc92e, 0x4f50, {0xb6, 0x27, 0x40, 0x41, 0x2e, 0x45, 0xcb, 0xfe}};
inline constexpr InterfaceId IID_IZelcamPreset = {
    0x6462e923, 0x5fb3, 0x449b, {0xba, 0x1b, 0x48, 0xa7, 0x9f, 0xb8, 0x0a, 0x8a}};
inline constexpr InterfaceId IID_IZelcamInternalInternal = {
    0x05b1fc36, 0xd1ab, 0x4624, {0x9f, 0xee, 0xd3, 0x6a, 0x47, 0x25, 0x4f, 0xf1}};
inline constexpr InterfaceId IID_IZelcamVersion = {
    0xfc69b0c7, 0x6140, 0x4fe7, {0xb3, 0x85, 0x47, 0x3e, 0x5e, 0xa8, 0x78, 0x87}};
// ZelcamImplCallback has no identifier in this list, which fits its lack of an IUnknown part: it
// can't be asked for through QueryInterface and has to be reached by a C++ conversion from the
// handle's class.
inline constexpr InterfaceId IID_IZelcamST4 = {
    0x29867037, 0x78a9, 0x432f, {0xbf, 0x33, 0xa3, 0xcf, 0xe0, 0xd6, 0xc9, 0xb3}};

// Callbacks the exported API never passes to `start` (they stay null).
using PZELCAM_DATA_CALLBACK_EXT = void (*)(void);
using PZELCAM_BUFFER_SUPPLIER = void (*)(void);
// The per-frame processing callback: the work image, its size and the monochrome flag.
using PZELCAM_PROCESS_CALLBACK = void (*)(void* image, int width, int height, int mono, void* ctx);

// The first three entries are shared by every interface derived from it, so any such pointer can
// be used to ask for another interface or to manage the object's lifetime. In COM's convention a
// successful QueryInterface adds a reference, which the caller gives back with Release.
class IUnknown {
 public:
  // Slots 0 to 2 of every interface.
  virtual HRESULT QueryInterface(const InterfaceId* iid, void** object) = 0;
  // In COM's convention one call is made for each extra copy of the pointer that is kept, and each
  // must be matched by one Release. The returned count is meant for diagnosis, not for decisions.
  virtual uint32_t AddRef() = 0;
  // After its own Release a holder must not use the pointer again, since that call may have given
  // up the last reference.
  virtual uint32_t Release() = 0;

 protected:
  // Protected, so that nobody can delete an object through a base pointer, and not virtual, so
  // that it takes no table entries. A virtual one here would add two entries under the common
  // Itanium C++ ABI and move put_Size from slot 3 to slot 5.
  ~IUnknown() = default;
};

// A new operation can't go between existing ones: one placed before get_Size would move it from
// slot 4 to 5 and shift all that follow, the destructor too. Even at the end it would displace
// slot 170, where the handle's own entries follow. Operations such as get_MaxSpeed and
// get_ResolutionNumber have no output parameter, so the return value is their one way to hand back
// a result and should not be compared with S_OK. By contrast, stop, close and get_StateEx return
// nothing, so a caller learns of no failure from them.
class IZelcam : public IUnknown {
 public:
  // 3
  virtual HRESULT put_Size(int nWidth, int nHeight) = 0;
  // 4
  virtual HRESULT get_Size(int* pWidth, int* pHeight) = 0;
  // 5
  virtual HRESULT put_eSize(unsigned nResolutionIndex) = 0;
  // 6
  virtual HRESULT get_eSize(unsigned* pnResolutionIndex) = 0;
  // 7
  virtual HRESULT LevelRangeAuto() = 0;
  // 8
  virtual HRESULT GetHistogram(PZELCAM_HISTOGRAM_CALLBACK funHistogram, void* ctxHistogram) = 0;
  // 9
  virtual HRESULT put_ExpoCallback(PZELCAM_EXPOSURE_CALLBACK funExpo, void* ctxExpo) = 0;
  // 10
  virtual HRESULT get_AutoExpoEnable(int* bAutoExposure) = 0;
  // 11
  virtual HRESULT put_AutoExpoEnable(int bAutoExposure) = 0;
  // 12
  virtual HRESULT get_AutoExpoTarget(unsigned short* Target) = 0;
  // 13
  virtual HRESULT put_AutoExpoTarget(unsigned short Target) = 0;
  // 14
  virtual HRESULT AwbInit(PZELCAM_WHITEBALANCE_CALLBACK funWB, void* ctxWB) = 0;
  // 15
  virtual HRESULT put_AuxRect(const RECT* pAuxRect) = 0;
  // 16
  virtual HRESULT get_AuxRect(RECT* pAuxRect) = 0;
  // 17
  virtual HRESULT put_AeRectHighlight(int val) = 0;
  // 18
  virtual HRESULT get_AeRectHighlight(int* val) = 0;
  // 19
  virtual HRESULT put_VignetEnable(int val) = 0;
  // 20
  virtual HRESULT get_VignetEnable(int* val) = 0;
  // 21
  virtual HRESULT put_VignetAmount(double val) = 0;
  // 22
  virtual HRESULT get_VignetAmount(double* val) = 0;
  // 23
  virtual HRESULT put_VignetMidPoint(double val) = 0;
  // 24
  virtual HRESULT get_VignetMidPoint(double* val) = 0;
  // 25
  virtual HRESULT put_WhiteBalanceGain(int* aGain) = 0;
  // 26
  virtual HRESULT get_WhiteBalanceGain(int* aGain) = 0;
  // 27
  virtual HRESULT put_Hue(int val) = 0;
  // 28
  virtual HRESULT get_Hue(int* val) = 0;
  // 29
  virtual HRESULT put_Saturation(int val) = 0;
  // 30
  virtual HRESULT get_Saturation(int* val) = 0;
  // 31
  virtual HRESULT put_Brightness(int val) = 0;
  // 32
  virtual HRESULT get_Brightness(int* val) = 0;
  // 33
  virtual HRESULT get_ExpoTime(unsigned* Time) = 0;
  // 34
  virtual HRESULT put_ExpoTime(unsigned Time) = 0;
  // 35
  virtual HRESULT get_ExpoAGain(unsigned short* AGain) = 0;
  // 36
  virtual HRESULT put_ExpoAGain(unsigned short AGain) = 0;
  // 37
  virtual HRESULT put_LevelRange(unsigned short* aLow, unsigned short* aHigh) = 0;
  // 38
  virtual HRESULT get_LevelRange(unsigned short* aLow, unsigned short* aHigh) = 0;
  // 39
  virtual HRESULT get_Contrast(int* val) = 0;
  // 40
  virtual HRESULT put_Contrast(int val) = 0;
  // 41
  virtual HRESULT get_Gamma(int* val) = 0;
  // 42
  virtual HRESULT put_Gamma(int val) = 0;
  // 43
  virtual HRESULT get_Chrome(int* val) = 0;
  // 44
  virtual HRESULT put_Chrome(int val) = 0;
  // 45
  virtual HRESULT get_VFlip(int* val) = 0;
  // 46
  virtual HRESULT put_VFlip(int val) = 0;
  // 47
  virtual HRESULT get_HFlip(int* val) = 0;
  // 48
  virtual HRESULT put_HFlip(int val) = 0;
  // 49
  virtual HRESULT put_Speed(unsigned short nSpeed) = 0;
  // 50
  virtual HRESULT get_Speed(unsigned short* pSpeed) = 0;
  // 51
  virtual HRESULT get_MaxSpeed() = 0;
  // 52
  virtual HRESULT put_HZ(int nHZ) = 0;
  // 53
  virtual HRESULT get_HZ(int* nHZ) = 0;
  // 54
  virtual HRESULT put_Mode(int bSkip) = 0;
  // 55
  virtual HRESULT get_Mode(int* bSkip) = 0;
  // 56
  virtual HRESULT put_ChromeCallback(PZELCAM_CHROME_CALLBACK funChrome, void* ctxChrome) = 0;
  // 57
  virtual HRESULT get_ExpTimeRange(unsigned* nMin, unsigned* nMax, unsigned* nDef) = 0;
  // 58
  virtual HRESULT get_ExpoAGainRange(unsigned short* nMin, unsigned short* nMax,
                                     unsigned short* nDef) = 0;
  // 59
  virtual HRESULT get_ResolutionNumber() = 0;
  // 60
  virtual HRESULT get_Resolution(unsigned nResolutionIndex, int* pWidth, int* pHeight) = 0;
  // 61
  virtual HRESULT put_TempTint(int nTemp, int nTint) = 0;
  // 62
  virtual HRESULT get_TempTint(int* nTemp, int* nTint) = 0;
  // 63
  virtual HRESULT put_VignetAmountInt(int val) = 0;
  // 64
  virtual HRESULT get_VignetAmountInt(int* val) = 0;
  // 65
  virtual HRESULT put_VignetMidPointInt(int val) = 0;
  // 66
  virtual HRESULT get_VignetMidPointInt(int* val) = 0;
  // 67
  virtual HRESULT AwbOnce(PZELCAM_TEMPTINT_CALLBACK funTT, void* ctxTT) = 0;
  // 68
  virtual HRESULT put_AWBAuxRect(const RECT* pAuxRect) = 0;
  // 69
  virtual HRESULT get_AWBAuxRect(RECT* pAuxRect) = 0;
  // 70
  virtual HRESULT put_AEAuxRect(const RECT* pAuxRect) = 0;
  // 71
  virtual HRESULT get_AEAuxRect(RECT* pAuxRect) = 0;
  // 72
  virtual HRESULT get_MonoMode() = 0;
  // 73
  virtual HRESULT put_MaxAutoExpoTimeAGain(unsigned maxTime, unsigned short maxAGain) = 0;
  // 74
  virtual HRESULT get_RealExpoTime(unsigned* Time) = 0;
  // 75
  virtual HRESULT get_MaxBitDepth() = 0;
  // 76
  virtual HRESULT get_HighBitDepth(int* val) = 0;
  // 77
  virtual HRESULT put_HighBitDepth(int val) = 0;
  // 78
  virtual HRESULT get_Temperature(short* pTemperature) = 0;
  // 79
  virtual HRESULT put_Temperature(short nTemperature) = 0;
  // 80
  virtual HRESULT put_Roi(unsigned xOffset, unsigned yOffset, unsigned xWidth,
                          unsigned yHeight) = 0;
  // 81
  virtual HRESULT get_Roi(unsigned* pxOffset, unsigned* pyOffset, unsigned* pxWidth,
                          unsigned* pyHeight) = 0;
  // 82
  virtual HRESULT get_FanSpeed(short* val) = 0;
  // 83
  virtual HRESULT put_FanSpeed(int val) = 0;
  // 84
  virtual HRESULT get_TecEnable(int* val) = 0;
  // 85
  virtual HRESULT put_TecEnable(int val) = 0;
  // 86
  virtual HRESULT get_ResolutionRatio(unsigned nResolutionIndex, int* pNumerator,
                                      int* pDenominator) = 0;
  // 87
  virtual HRESULT get_TecTarget(int* val) = 0;
  // 88
  virtual HRESULT put_TecTarget(int val) = 0;
  // 89
  virtual HRESULT get_Field() = 0;
  // 90
  virtual HRESULT get_PixelSize(unsigned nResolutionIndex, float* x, float* y) = 0;
  // 91
  virtual HRESULT get_FanMaxSpeed() = 0;
  // 92
  virtual HRESULT get_FrameRate(unsigned* nFrame, unsigned* nTime, unsigned* nTotalFrame) = 0;
  // 93
  virtual HRESULT put_Option(unsigned iOption, int iValue) = 0;
  // 94
  virtual HRESULT get_Option(unsigned iOption, int* piValue) = 0;
  // 95
  virtual HRESULT put_Linear(const unsigned char* v8, const unsigned short* v16) = 0;
  // 96
  virtual HRESULT put_Curve(const unsigned char* v8, const unsigned short* v16) = 0;
  // 97
  virtual HRESULT put_ColorMatrix(const double* v) = 0;
  // 98
  virtual HRESULT put_InitWBGain(const unsigned short* aGain) = 0;
  // 99
  virtual HRESULT put_BlackBalance(unsigned short* aSub) = 0;
  // 100
  virtual HRESULT get_BlackBalance(unsigned short* aSub) = 0;
  // 101
  virtual HRESULT AbbOnce(PZELCAM_BLACKBALANCE_CALLBACK funBB, void* ctxBB) = 0;
  // 102
  virtual HRESULT put_ABBAuxRect(const RECT* pAuxRect) = 0;
  // 103
  virtual HRESULT get_ABBAuxRect(RECT* pAuxRect) = 0;
  // 104
  virtual HRESULT get_PixelFormat(int* val) = 0;
  // 105
  virtual HRESULT put_PixelFormat(int val) = 0;
  // 106
  virtual HRESULT FfcOnce() = 0;
  // 107
  virtual HRESULT get_FfcState(int* val) = 0;
  // 108
  virtual HRESULT put_FfcState(int val) = 0;
  // 109
  virtual HRESULT IoControl(unsigned index, unsigned nType, int outVal, int* inVal) = 0;
  // 110
  virtual HRESULT DfcOnce() = 0;
  // 111
  virtual HRESULT get_DfcState(int* val) = 0;
  // 112
  virtual HRESULT put_DfcState(int val) = 0;
  // 113
  virtual HRESULT put_RealTime(int val) = 0;
  // 114
  virtual HRESULT get_RealTime(int* val) = 0;
  // 115
  virtual HRESULT Flush() = 0;
  // 116
  virtual HRESULT put_Negative(int val) = 0;
  // 117
  virtual HRESULT get_Negative(int* val) = 0;
  // 118
  virtual HRESULT put_LEDState(unsigned short iLed, unsigned short iState,
                               unsigned short iPeriod) = 0;
  // 119
  virtual HRESULT read_EEPROM(unsigned addr, unsigned char* pBuffer, unsigned nBufferLen) = 0;
  // 120
  virtual HRESULT write_EEPROM(unsigned addr, const unsigned char* pBuffer,
                               unsigned nBufferLen) = 0;
  // 121
  virtual HRESULT read_UART(unsigned char* pBuffer, unsigned nBufferLen) = 0;
  // 122
  virtual HRESULT write_UART(const unsigned char* pBuffer, unsigned nBufferLen) = 0;
  // 123
  virtual HRESULT DfcExport(const char* filepath) = 0;
  // 124
  virtual HRESULT DfcImport(const char* filepath) = 0;
  // 125
  virtual HRESULT FfcExport(const char* filepath) = 0;
  // 126
  virtual HRESULT FfcImport(const char* filepath) = 0;
  // 127
  virtual HRESULT read_Pipe(unsigned pipeNum, void* pBuffer, unsigned nBufferLen) = 0;
  // 128
  virtual HRESULT write_Pipe(unsigned pipeNum, const void* pBuffer, unsigned nBufferLen) = 0;
  // 129
  virtual HRESULT feed_Pipe(unsigned pipeNum) = 0;
  // 130
  virtual HRESULT get_MaxAutoExpoTimeAGain(unsigned* maxTime, unsigned short* maxAGain) = 0;
  // 131
  virtual HRESULT put_MinAutoExpoTimeAGain(unsigned minTime, unsigned short minAGain) = 0;
  // 132
  virtual HRESULT get_MinAutoExpoTimeAGain(unsigned* minTime, unsigned short* minAGain) = 0;
  // 133
  virtual HRESULT get_AfParam(ZelcamAfParam* pAfParam) = 0;
  // 134
  virtual HRESULT get_FinalSize(int* pWidth, int* pHeight) = 0;
  // 135
  virtual HRESULT put_LevelRangeV2(unsigned short mode, const RECT* pRoiRect, unsigned short* aLow,
                                   unsigned short* aHigh) = 0;
  // 136
  virtual HRESULT get_LevelRangeV2(unsigned short* pMode, RECT* pRoiRect, unsigned short* aLow,
                                   unsigned short* aHigh) = 0;
  // 137
  virtual HRESULT start(PZELCAM_DATA_CALLBACK funDataV1, PZELCAM_DATA_CALLBACK_V2 funDataV2,
                        PZELCAM_DATA_CALLBACK_EXT funDataExt, PZELCAM_BUFFER_SUPPLIER funBuffer,
                        void* ctxData, PZELCAM_EVENT_CALLBACK funEvent, void* ctxEvent,
                        int bPaused) = 0;
  // 138
  virtual void stop() = 0;
  // 139
  virtual void close() = 0;
  // 140
  virtual HRESULT SnapN(unsigned nResolutionIndex, unsigned nNumber, unsigned nFlags) = 0;
  // 141
  virtual HRESULT trigger(unsigned short nNumber) = 0;
  // 142
  virtual HRESULT Pause(int bPause) = 0;
  // 143
  virtual HRESULT PullImageWithRowPitchV2(void* pImageData, int bits, int rowPitch,
                                          ZelcamFrameInfoV2* pInfo) = 0;
  // 144
  virtual HRESULT PullStillImageWithRowPitchV2(void* pImageData, int bits, int rowPitch,
                                               ZelcamFrameInfoV2* pInfo) = 0;
  // 145
  virtual HRESULT put_ReservedMode(int val) = 0;
  // 146
  virtual HRESULT get_ReservedMode(int* val) = 0;
  // 147
  virtual HRESULT put_RoiMode(int bRoiMode, int xOffset, int yOffset) = 0;
  // 148
  virtual HRESULT get_RoiMode(int* pbRoiMode, int* pxOffset, int* pyOffset) = 0;
  // 149
  virtual HRESULT get_RawFormat(unsigned* nFourCC, unsigned* bitsperpixel) = 0;
  // 150
  virtual HRESULT get_InfoEx(void* record) = 0;
  // 151
  virtual void get_StateEx(void* record) = 0;
  // 152
  virtual HRESULT put_AuxCallback(void* a, void* b) = 0;
  // 153
  virtual HRESULT put_ProcessCallback(PZELCAM_PROCESS_CALLBACK funProcess, void* ctxProcess) = 0;
  // 154
  virtual HRESULT put_Demosaic(PZELCAM_DEMOSAIC_CALLBACK funDemosaic, void* ctxDemosaic) = 0;
  // 155
  virtual HRESULT ST4PlusGuide(unsigned nDirect, unsigned nDuration) = 0;
  // 156
  virtual HRESULT ST4PlusGuideState() = 0;
  // 157
  virtual HRESULT put_RateFlag(int val) = 0;
  // 158
  virtual HRESULT get_FrameCounters(int* a, int* b, int* c) = 0;
  // 159
  virtual HRESULT get_SpecConstants(int* a, int* b, int* c) = 0;
  // 160
  virtual HRESULT WriteRequest31(unsigned char* data, unsigned length, unsigned index) = 0;
  // 161
  virtual HRESULT ReadRequest34() = 0;
  // 162
  virtual HRESULT WriteRequest35(unsigned index) = 0;
  // 163
  virtual HRESULT ResetDevice() = 0;
  // 164
  virtual HRESULT ReadRequest32(unsigned char* data, unsigned length, unsigned index) = 0;
  // 165
  virtual HRESULT ReadRequest33(unsigned index) = 0;
  // 166
  virtual HRESULT VendorRequest(unsigned char masked, unsigned char request, unsigned char in,
                                unsigned short index, unsigned short value, unsigned char* data,
                                int length, unsigned* transferred) = 0;
  // 167
  virtual HRESULT WriteRequestFE() = 0;
  // 168
  virtual HRESULT QueryTransportReady() = 0;
  // 169
  virtual HRESULT put_StartMode(unsigned char mode) = 0;

  // 170 and 171: the destructor sits behind `close`, which ends the handle.
  virtual ~IZelcam() = default;
};

// The order here is not that of the main table: methods 3 and 4 are slots 187 and 188, 5 and 6 are
// 185 and 186, and 7 and 8 are 183 and 184. A position in one table can't be turned into the other
// by adding a constant. The pointer must come from a proper conversion or QueryInterface, since a
// reinterpreted main pointer would reach put_Size at entry 3.
class IZelcamStillImage : public IUnknown {
 public:
  // method 3 (main table slot 187)
  virtual HRESULT put_StillSize(int nWidth, int nHeight) = 0;
  // method 4 (main table slot 188)
  virtual HRESULT get_StillSize(int* pWidth, int* pHeight) = 0;
  // method 5 (main table slot 185)
  virtual HRESULT put_eStillSize(unsigned nResolutionIndex) = 0;
  // method 6 (main table slot 186)
  virtual HRESULT get_eStillSize(unsigned* pnResolutionIndex) = 0;
  // method 7 (main table slot 183)
  virtual HRESULT get_StillResolutionNumber() = 0;
  // method 8 (main table slot 184)
  virtual HRESULT get_StillResolution(unsigned nResolutionIndex, int* pWidth, int* pHeight) = 0;

 protected:
  // With no destructor entry the table ends at method 8, nine entries in all, counting the three
  // inherited ones. Users let go of the interface with Release, not with delete.
  ~IZelcamStillImage() = default;
};

// Both methods write text through a bare pointer and are given no size, so the room needed is an
// agreement outside the signature. A caller must have the full buffer ready, and an implementation
// can't detect a short one.
class IZelcamSerialNumber : public IUnknown {
 public:
  // method 3 (main table slot 191)
  virtual HRESULT get_SerialNumber(char* sn) = 0;
  // method 4 (main table slot 192)
  virtual HRESULT get_ModelName(char* name) = 0;

 protected:
  ~IZelcamSerialNumber() = default;
};

// The methods are scattered over the main table: 3 to 5 are slots 182, 180 and 181, 6 is slot 190,
// and 7 and 8 are slots 193 and 194. GetHistogramEx takes the same callback type as GetHistogram
// in slot 8 and adds a mode, so one callback function can be passed to either.
class IZelcamInternal : public IUnknown {
 public:
  // method 3 (main table slot 182)
  virtual HRESULT get_FrameCounter(unsigned* counter) = 0;
  // method 4 (main table slot 180)
  virtual HRESULT SyncTransportResolution() = 0;
  // method 5 (main table slot 181)
  virtual HRESULT put_TransportResolution(unsigned index) = 0;
  // method 6 (main table slot 190)
  virtual HRESULT GetHistogramEx(PZELCAM_HISTOGRAM_CALLBACK funHistogram, void* ctxHistogram,
                                 int mode) = 0;
  // method 7 (main table slot 193)
  virtual HRESULT put_ModeExpoTime(int trigger, int time) = 0;
  // method 8 (main table slot 194)
  virtual HRESULT get_ModeExpoTime(int trigger, int* time) = 0;

 protected:
  // Not being virtual, it would destroy only this base part if a derived class called it on such a
  // pointer. The access rule stops outside code from trying.
  ~IZelcamInternal() = default;
};

// The flags go in as an unsigned value but come back through a pointer to int. A caller that keeps
// them unsigned needs a separate int variable for reading, and should convert back before shifting
// or comparing, since a set top bit reads as a negative number.
class IZelcamProcessFlag : public IUnknown {
 public:
  // method 3 (main table slot 212)
  virtual HRESULT put_ProcessFlag(unsigned flags) = 0;
  // method 4 (main table slot 213)
  virtual HRESULT get_ProcessFlag(int* flags) = 0;

 protected:
  ~IZelcamProcessFlag() = default;
};

// Here the order does follow the main table, each slot being the method number plus 202: method 3
// is slot 205 and method 9 is slot 211. The index is unsigned in get_Preset and UpdatePreset but
// signed in ApplyPreset, so -1 reaches ApplyPreset unchanged and the other two as 4294967295.
// Records pass as untyped pointers, so the compiler can't catch a wrong record type.
class IZelcamPreset : public IUnknown {
 public:
  // method 3 (main table slot 205)
  virtual HRESULT get_PresetCount() = 0;
  // method 4 (main table slot 206)
  virtual HRESULT get_CurrentPresetName(char* name) = 0;
  // method 5 (main table slot 207)
  virtual HRESULT get_Preset(unsigned index, void* record) = 0;
  // method 6 (main table slot 208)
  virtual HRESULT AddPreset(const char* name) = 0;
  // method 7 (main table slot 209)
  virtual HRESULT ApplyPreset(int index) = 0;
  // method 8 (main table slot 210)
  virtual HRESULT UpdatePreset(unsigned index) = 0;
  // method 9 (main table slot 211)
  virtual HRESULT ImportPresets(const void* records, unsigned count) = 0;

 protected:
  ~IZelcamPreset() = default;
};

// Methods 3 to 6 are slots 201 to 204, but method 7 is slot 189, well before them. The callback
// has the same type as the event callback of start, though it is handed over by a separate call
// with its own context pointer. get_ModelRecord gives back a pointer to a constant record, which
// the caller may read but not change.
class IZelcamInternalInternal : public IUnknown {
 public:
  // method 3 (main table slot 201)
  virtual HRESULT put_InternalCallback(PZELCAM_EVENT_CALLBACK funInternal, void* ctxInternal) = 0;
  // method 4 (main table slot 202)
  virtual HRESULT put_TransportFlag(int key) = 0;
  // method 5 (main table slot 203)
  virtual HRESULT clear_TransportFlag(int key) = 0;
  // method 6 (main table slot 204)
  virtual HRESULT put_TransportHook(int a, int b, int c, int d) = 0;
  // method 7 (main table slot 189)
  virtual HRESULT get_ModelRecord(const PublicModelInfo** model) = 0;

 protected:
  ~IZelcamInternalInternal() = default;
};

// The handle's callback interface (no IUnknown part): methods 0 to 6.
class ZelcamImplCallback {
 public:
  // method 0 (main table slot 172)
  virtual void OnExposureChanged() = 0;
  // method 1 (main table slot 173)
  virtual void OnAwbTempTint(int nTemp, int nTint) = 0;
  // method 2 (main table slot 174)
  virtual void OnAwbGains(const int* aGain) = 0;
  // method 3 (main table slot 175)
  virtual void OnChromeChanged() = 0;
  // method 4 (main table slot 176)
  virtual void OnAbbDone(const unsigned short* aSub) = 0;
  // method 5 (main table slot 177)
  virtual void OnFfcChanged() = 0;
  // method 6 (main table slot 178)
  virtual void OnDfcChanged() = 0;

 protected:
  // Whoever holds this pointer can report events but can neither delete the handle nor add a
  // reference to it, so the holder must not outlive the handle. As there are no inherited entries,
  // the main slot is simply the method number plus 172, and method 6 ends at 178.
  ~ZelcamImplCallback() = default;
};

// The order differs from the main table once more: methods 3 to 7 are slots 197, 198, 196, 179 and
// 195. Four of the methods write text into a buffer whose size is not passed, while get_Revision
// writes a single 16-bit number.
class IZelcamVersion : public IUnknown {
 public:
  // method 3 (main table slot 197)
  virtual HRESULT get_FwVersion(char* text) = 0;
  // method 4 (main table slot 198)
  virtual HRESULT get_HwVersion(char* text) = 0;
  // method 5 (main table slot 196)
  virtual HRESULT get_ProductionDate(char* text) = 0;
  // method 6 (main table slot 179)
  virtual HRESULT get_FpgaVersion(char* text) = 0;
  // method 7 (main table slot 195)
  virtual HRESULT get_Revision(unsigned short* pRevision) = 0;

 protected:
  ~IZelcamVersion() = default;
};

// These take the same parameters as ST4PlusGuide and ST4PlusGuideState in main slots 155 and 156,
// but under names of their own. In C++ that matters: with equal names and signatures, a single
// override in the handle would serve both interfaces, and the two pairs could not behave
// differently.
class IZelcamST4 : public IUnknown {
 public:
  // method 3 (main table slot 199)
  virtual HRESULT ST4PlusGuideDirect(unsigned nDirect, unsigned nDuration) = 0;
  // method 4 (main table slot 200)
  virtual HRESULT ST4PlusGuideStateDirect() = 0;

 protected:
  ~IZelcamST4() = default;
};

// The handle given to the caller is the main interface of the camera object.
inline IZelcam* operations(ZelcamT* handle) { return reinterpret_cast<IZelcam*>(handle); }
// The reverse of operations. The cast leaves the address as it is, so the pointer has to be the
// IZelcam part of the object itself. Taking an IZelcam pointer as the parameter ensures this,
// because the compiler adjusts a pointer to a derived class before the cast. Casting a secondary
// interface pointer to a handle directly would send later calls through the wrong table.
inline ZelcamT* handle_of(IZelcam* camera) { return reinterpret_cast<ZelcamT*>(camera); }

}  // namespace zel
