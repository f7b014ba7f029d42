#pragma once
// The abstract KTR camera. One object per open camera, made by the API for the USB product
// ID: the USB transport (its CCameraFX3 part), the store of every setting and capability that
// the API and the model code share, the owner of the frame buffers, the ring buffer and the
// worker threads, and the dispatcher of the virtual operations each model implements or
// inherits.
//
// A model constructor sets the model constants after this constructor and ends with
// LoadSetting; its InitCamera sets the thread bodies, calls InitBuffers and programs sensor
// and FPGA. Its destructor calls CloseCamera.
//
// Threads: API callers (any thread), the capture thread (thrWorking or thrTrigger),
// thrGainExp, the ring buffer's filler. Vendor requests are serialised by the transport's
// device lock. The API does each call's work on the object under the recursive camera lock
// csCamera, so calls on one camera never meet halfway through a change (a frame reader waits
// for its frame without it). Worker threads never wait for that lock, because a call that
// holds it may be stopping them: the automatic steps take it only when it is free and
// otherwise leave the step to the next frame, and a capture thread that reads the format as
// it starts tries for it until it is free or the thread is stopped. Settings fields are
// plain fields that the capture threads only read while capture runs; the fields both sides
// write while a capture runs are atomic.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>

#include "sdk/ktr/CCameraFX3.h"
#include "sdk/ktr/CCirBuff.h"
#include "sdk/ktr/CImgProc.h"
#include "sdk/ktr/CThreadCtrl.h"
#include "sdk/ktr/CriticalSection.h"
#include "sdk/ktr/KTCCamera.h"

// The model constants that bound the controls (read by the control-caps records).
struct KTCControlRanges {
  int iGainDefault = 0, iGainMax = 0, iGainMin = 0;
  int iExpDefault = 0, iExpMax = 0, iExpMin = 0;  // microseconds
  int iGammaDefault = 0, iGammaMax = 0, iGammaMin = 0;
  int iWB_RDefault = 0;
  int iWB_BDefault = 0;
  int iWBMax = 0, iWBMin = 0;  // shared by red and blue
  int iOffsetDefault = 0, iOffsetMax = 0, iOffsetMin = 0;
  int iBandwidthMin = 0;
  int iBandwidthMax = 0;
  int iPatternAdjustMax = 0;
  int iPatternAdjustMin = 0;
};

class CCameraBase : public CCameraFX3 {
 public:
  CCameraBase();
  // Stops every thread the object owns before any buffer is freed.
  virtual ~CCameraBase();
  CCameraBase(const CCameraBase&) = delete;
  CCameraBase& operator=(const CCameraBase&) = delete;

  // ---- Virtual operations, in slot order.
  // 0: opens the index-th device (counted from 1) of iVID/iPID. True at once when open.
  virtual bool OpenCamera(int device_index);
  // 1: sensor and FPGA start-up; sets the thread bodies and calls InitBuffers.
  virtual bool InitCamera() = 0;
  // 2: stops every thread (also when closed); when open saves the settings after a single
  // exposure and closes the device.
  virtual void CloseCamera();
  virtual bool SetResolution(int width, int height, int bin, int output_mode) = 0;
  virtual bool SetStartPos(int start_x, int start_y) = 0;
  virtual bool SetGain(int gain, bool auto_gain) = 0;
  virtual int GetGain(bool* auto_gain);
  // Rebuilds both gamma tables; false before InitBuffers.
  virtual bool SetGamma(int gamma);
  virtual int GetGamma();
  virtual bool SetOffset(int offset);
  virtual bool SetHighSpeedMode(bool on);
  virtual bool SetHardwareBin(bool on);
  virtual bool EnableDDRBuffer(bool on);
  virtual bool SetFPSPerc(int percentage, bool auto_bandwidth);
  virtual bool SetOverCLK(int percentage);
  virtual bool SetWB(int red, int blue, bool auto_wb) = 0;
  virtual void SetPatternAdjust(int value);
  virtual bool SetExp(int64_t exposure_us, bool auto_exp) = 0;
  // Takes the next frame from pCirBuff, post-processes it into the buffer.
  virtual bool GetImage(uint8_t* buffer, int length, int wait_ms) = 0;
  virtual float GetSensorTempInside();
  virtual bool IsHardwareBinActive();
  virtual int SetControlValue(int kind, int64_t value, bool auto_flag);
  virtual int GetControlValue(int kind, int64_t* value, int* auto_flag);
  virtual float GetTemperature();

  // ---- Object, buffers, device.
  // Once per object: the gamma, hot-pixel and frame buffers and the ring buffer with its
  // filler. A later call (after a reopen) keeps them and restarts the filler.
  void InitBuffers();
  // Closes and reopens the device by iDeviceIndex after a capture-path error.
  bool ReConnectCamera();
  void InitRegKeyPath();
  bool GetSerialNumber(uint8_t serial[8]);

  // ---- Capture, exposure status, camera modes.
  bool StartCapture(bool single);
  bool StartExposure();
  // Stops the capture threads, thrGainExp and the filler, also on a closed device (then
  // false, nothing saved); after a video capture saves the settings.
  bool StopCapture();
  // The frame of a successful single exposure, waited for up to `wait_ms`.
  bool GetDataAfterExp(uint8_t* buffer, int length, int wait_ms = 10000);
  void DetectFPGACaps();
  bool GetCameraSupportMode(int modes[8]);
  int SetCameraMode(int mode);
  bool ApplyCameraMode(int mode);
  int SetTriggerOutputIOConf(int pin, bool active_high, int64_t delay_us, int64_t duration_us);
  int GetTriggerOutputIOConf(int pin, int* active_high, int64_t* delay_us, int64_t* duration_us);
  bool PulseGuideOn(int direction);
  bool PulseGuideOff(int direction);
  bool pulseGuide(int direction, int duration_ms);
  bool StartLongExpCmd();
  bool StopLongExpCmd();
  void SetFX3TransferSize(int frame_bytes);
  // A capture thread runs (thrWorking or thrTrigger).
  bool IsCapturing() const { return thrWorking.IsRunning() || thrTrigger.IsRunning(); }
  // Before the object goes: every reader waiting on the ring buffer, and every later one,
  // returns at once without a frame; also a ring buffer made after this call.
  void ReleaseImageReaders();
  // Waits up to `wait_ms` (-1 without limit) until the ring buffer holds a frame, leaving it
  // there; false on time-out, before InitBuffers and once the readers are released. Called
  // without the camera lock; the ring buffer, once made, lives as long as the object.
  bool WaitForFrame(int wait_ms);

  // ---- Controls and properties.
  bool GetControlCapsByID(int kind, KTCControlCaps* caps);
  bool GetControlCaps(int index, KTCControlCaps* caps);
  int BuildControlList();
  void GetCameraProperty(KTCCameraInfo* info);
  bool IsImgTypeSupported(int image_type);
  void SetMonoBin(bool on);
  bool GetMonoBin();
  void SetAutoExpParams(int max_gain, int max_exp_ms, int target_brightness);
  void GetAutoExpParams(int* max_gain, int* max_exp_ms, int* target_brightness);
  // The older numbering of controls: indices 0-17 to kinds; above 17 kind 0. No call of the
  // API uses it; each operation answers for the kind the index maps to.
  static int LegacyControlKind(int index);
  bool IsControlSupported(int legacy_index);
  // The record of the mapped kind, with its Kind.
  bool GetControlCapsByIndex(int legacy_index, KTCControlCaps* caps);
  // The value through GetControlValue, cut to 32 bits; `auto_flag` (when given) tells whether
  // the control runs automatically. A kind the camera cannot read gives 0, not automatic.
  int GetControlValueByIndex(int legacy_index, bool* auto_flag);
  // CanAuto, Min and Max of the record, each cut to 32 bits.
  int GetControlCanAutoByIndex(int legacy_index);
  int GetControlMinByIndex(int legacy_index);
  int GetControlMaxByIndex(int legacy_index);
  // Electrons per ADU at the current gain.
  float ElectronsPerADU();

  // ---- Temperature.
  float ReadTemperature();
  float GetTMP451Temp();

  // ---- Settings store.
  void SaveSetting();
  // Ends, when dark subtraction is stored as on, by loading the stored dark frame over the
  // full sensor.
  void LoadSetting();

  // ---- Automatic exposure, gain and white balance.
  // One exposure or gain step from the sampled mean of a frame as the capture thread receives
  // it (see AutoFrameSize), through the model's SetExp and SetGain.
  void AutoExpGain(const uint8_t* frame);
  // One white-balance step from the block statistics of a raw frame, through SetWB.
  void AutoWB_RAW(const uint8_t* frame);
  // AutoWB_RAW on colour cameras.
  void RunAutoWB(const uint8_t* frame);
  // Body of thrGainExp: the steps on pImgBuf2 about ten times a second while frames are fast;
  // white balance on every fourth pass.
  static void SetGainExpFunc(std::atomic<bool>* running, void* camera);
  bool StartSetGainExpThr();
  void StopSetGainExpThr();
  // The frame the automatic steps analyse: the ROI before software binning, or the hardware
  // binned frame; 1 or 2 bytes per pixel by b16BitOutput.
  void AutoFrameSize(int* width, int* height);

  // ---- Hot-pixel table and the camera's flash records.
  // The ID page at 0x70000: `length` bytes at `offset`.
  bool ReadFlashBlock(uint8_t* destination, int offset, int length);
  // Read-modify-write of the ID page with three verified attempts; the rest of the page stays.
  bool WriteSPI(const uint8_t* source, int offset, int length);
  bool GetCameraID(uint8_t id[8]);
  bool SetCameraID(uint64_t id);
  // The record of a bitmap (sparse pairs or raw). A sparse record never grows beyond the
  // bitmap's length; `complete` tells whether every non-zero byte made it in.
  static std::unique_ptr<uint8_t[]> PackHPCRecord(const uint8_t* bitmap, int length,
                                                  int* record_length, bool sparse,
                                                  bool* complete = nullptr);
  // The bitmap of a record; null when a sparse entry points past the sensor's bitmap.
  std::unique_ptr<uint8_t[]> Uncompress(const uint8_t* record, int length, bool sparse,
                                        int* bitmap_length);
  bool ReadFromFLAHAndUnCompress(uint8_t* destination, int length, bool sparse);
  bool CompressAndWriteIntoFLASH(const uint8_t* bitmap, int length, bool sparse);
  bool LoadHPC();
  bool SetHPCStates(bool on);
  // Maps the sensor's hot pixels onto the frame ApplyHPC repairs (ROI, bin, hardware bin).
  void AdjustHPCTable();
  // Repairs the listed pixels, bad rows and columns and the dark frame's dead pixels in
  // pImgBuf.
  void ApplyHPC();
  // What ReceiveFrame does beyond the corrections every frame gets.
  struct Frame_Receipt {
    // Bytes of one row of the received frame. When set, the camera's marker words are mended
    // first: the first four bytes of the frame become the four bytes iMarkerRows rows further
    // on, and the last four the four bytes as many rows before them. A frame too short for
    // that (those rows and four bytes) keeps them.
    int iMarkerRowBytes = 0;
    // Two rows keep a Bayer frame's colour; a mono frame takes the next row.
    int iMarkerRows = 2;
    // 16-bit frames go through pGammaLUT16 when iGamma is not 50.
    bool bGamma16 = false;
    // The first row becomes a copy of the row the marker words come from (iMarkerRows rows
    // on) before anything else touches the frame: the sensor's first row is not image. A
    // frame of no more rows keeps it.
    bool bFirstRowFromMarkerRow = false;
    // 16-bit frames come packed: each word is unpacked (CImgProc::Unpack12) as it is taken
    // from the ring buffer, before everything else (the marker words move whole words, so
    // mending them after is the same as before).
    bool bUnpack12 = false;
    // The marker bytes at the head that are mended (a 32-bit head and a second word: 8).
    int iHeadMarkerBytes = 4;
    // The frame ends in a tail marker that is mended too.
    bool bTailMarker = true;
    // 16-bit frames come big-endian: each sample is byte-swapped as it is taken, then shifted
    // right by iSwapShift bits.
    bool bSwap16 = false;
    int iSwapShift = 0;
  };
  // The first steps of a model's GetImage in one pass: takes the next frame (at most `length`
  // bytes) from pCirBuff into pImgBuf, replaces its first row and mends its marker words when
  // asked, then on 8-bit frames AccumulateDarkFrame, ApplyDarkSubtract and the gamma table when
  // iGamma is not 50 (16-bit frames: their table, when asked), then ApplyHPC. Results as those
  // calls in turn give, but each band of the frame is corrected while it is still in cache.
  // The gamma table covers the whole frame received, at least the ROI. False when no frame
  // arrived within `wait_ms`.
  bool ReceiveFrame(int length, int wait_ms, const Frame_Receipt& receipt);
  bool ReceiveFrame(int length, int wait_ms) { return ReceiveFrame(length, wait_ms, Frame_Receipt{}); }
  // A caller's buffer that a frame going out as received may be copied into directly, flipped
  // on the way as CImgProc::FlipCopy flips, instead of into pImgBuf: one pass instead of two.
  struct Direct_Output {
    uint8_t* pBuffer = nullptr;
    int iWidth = 0, iHeight = 0;  // the frame's layout (its bytes are iWidth x iHeight pixels)
    bool bColumnFlip = false, bRowFlip = false;
    // Set when the frame went to pBuffer (pImgBuf then keeps the frame before); otherwise
    // it is in pImgBuf as ReceiveFrame leaves it.
    bool bTaken = false;
  };
  // ReceiveFrame, straight into `direct` when no step touches the frame after the copy apart
  // from the marker words (no dark frame, gamma table, hot-pixel repair, first-row
  // replacement, byte swap; the whole frame of `direct`'s size received). That is decided
  // once the frame has been chosen, under the locks the corrections are taken under.
  bool ReceiveFrame(int length, int wait_ms, const Frame_Receipt& receipt, Direct_Output* direct);
  // The pixel at (x, y), index p, from its neighbours at the repair distance.
  bool FixBadPixels(int x, int y, int index);

  // ---- Dark frame.
  // 1 loaded, 6 cannot open, 7 wrong width or height or too few pixels, 0 other format errors.
  int LoadBMPFromFile(const char* path);
  // Sets bCutDark; off also frees the dark frame.
  void DisableDarkSubtract(bool on);
  void ApplyDarkSubtract();
  // Cuts the full dark frame to the frame before software binning; mean and dead pixels.
  void AdjustDarkBuff();
  void AccumulateDarkFrame();
  int StartDarkCollection(bool on);
  bool SaveBMPToFile(const char* path);
  // An 8-bit grey BMP of the rows in memory order, first row first.
  static bool WriteGreyBMP(int width, int height, const uint8_t* pixels, const char* path);

  // ---- Time stamp.
  // Burns the local date and time into the top-right corner of an 8-bit (mode 0) or RGB24
  // (mode 1) frame `width` pixels wide and iRoiHeight rows high.
  void AddTimeStamp(uint8_t* frame, int width, int mode);
  // The local time for the stamp; null uses the system clock (tests inject a clock).
  using Local_Time_Source = bool (*)(std::tm* local);
  Local_Time_Source pLocalTime = nullptr;

  // ---- Fields. Identity, geometry and exposure.
  std::unique_ptr<char[]> pDevicePath;  // 512 bytes: the USB path of the slot's device
  int iRoiWidth = 0;
  int iMaxWidth = 0;
  int iRoiHeight = 0;
  int iMaxHeight = 0;
  // Rows of the hot-pixel record's layout in the flash where it differs from iMaxHeight (a
  // camera that does not serve its sensor's last row); 0: iMaxHeight. Rows beyond iMaxHeight
  // are dropped on loading.
  int iHPCRecordHeight = 0;
  int iBin = 1;
  std::atomic<int64_t> lExpTimeUs{0};
  int iExpReg = 0;
  bool bLongExpMode = false;
  std::atomic<bool> bSnapMode{false};
  bool bLongExpCmd = false;
  bool bHardwareBin = false;
  int iGain = 0;
  int iGamma = 50;  // 1-100, 50 linear
  int iOffset = 0;
  int iDeviceIndex = 0;
  int iFclk = 0;
  bool b16BitOutput = false;
  bool b12BitADC = false;
  bool bHighSpeed = false;
  bool bRawOutput = false;
  uint16_t usHMAX = 0;
  int iFrameTimeUs = 0;
  int iXferTimeUs = 0;
  int iBandwidthPerc = 0;
  bool bAutoBandwidth = false;
  bool bFlipRow = false;
  bool bFlipColumn = false;
  int iWB_R = 0;
  int iWB_B = 0;
  int iPatternAdjust = 0;
  bool bAutoExp = false;
  bool bAutoGain = false;
  bool bAutoWB = false;
  bool bTimeStamp = false;
  int iStartX = 0;
  int iStartY = 0;
  int iBLFrameCount = 0;
  bool bAutoBL = false;
  bool bBLPending = false;
  uint8_t byBL_EE = 0, byBL_OO = 0, byBL_EO = 0, byBL_OE = 0;
  int iOutputMode = 0;  // 0 8-bit, 1 RGB24, 4 16-bit
  int iAutoMaxGain = 50;
  int iAutoMaxExpMs = 30000;
  int iAutoTargetBrightness = 100;
  bool bUSB3Host = false;
  bool bHPC = false;
  bool bCutDark = false;
  char szDarkBMPPath[256] = {};

  // Status, temperature, timing and references.
  std::atomic<int> iExpStatus{KTC_EXP_IDLE};
  std::atomic<int> iThreadExpStatus{0};
  // The cooler fields are written by the cooled camera's regulation thread and by API callers.
  std::atomic<float> fCoolerPowerPerc{0};
  std::atomic<bool> bCoolerOn{false};
  std::atomic<float> fTemperature{0};
  int iCoolerPowerRead = 0;
  std::atomic<int> iTargetTemp{0};
  int iOverCLKPerc = 0;
  float fMaxFPS = 0;
  float fSensorFPS = 0;
  bool bUSB3Camera = false;
  float fElecPerADU = 0;
  int aiGainOffsetRef[4] = {-1, -1, -1, -1};
  bool bDarkBinSum = false;
  bool bMonoBin = false;
  bool bDebugPrint = false;
  bool bDDRBuffer = false;
  int iTempSource = 0;
  int iCoolerDACKind = 0;
  bool bFPGAMonoBin = false;
  int iCameraMode = 0;
  bool abTrigOutHigh[2] = {true, true};
  int aiTrigOutDelay[2] = {};     // microseconds, pin 0 and pin 1
  int aiTrigOutDuration[2] = {};  // microseconds
  int8_t byLibusbLogLevel = 0;
  int iPID = 0;
  int iVID = 0;
  const char* pszModelName = nullptr;
  const char* pszShortName = nullptr;
  double dPixelSizeUm = 0;
  int iADCBitDepth = 0;
  int iBayerPattern = 0;
  uint8_t abySupportedBins[16] = {1};

  // Capability flags.
  bool bHasGain = false;
  bool bHasExposure = false;
  bool bHasGamma = false;
  bool bHasOffset = false;
  bool bHasBandwidth = false;
  bool bHasWB_R = false;
  bool bHasWB_B = false;
  bool bSupportRAW8 = false;
  bool bSupportRGB24 = false;
  bool bSupportY8 = false;
  bool bSupportRAW16 = false;
  bool bBandwidthAuto = false;
  bool bIsColor = false;
  bool bHasOverCLK = false;
  bool bHasTemperature = false;
  bool bHasHardwareBin = false;
  bool bHasHighSpeed = false;
  bool bIsCooler = false;
  bool bHasPatternAdjust = false;
  bool bHasAntiDewHeater = false;
  bool bHasST4 = false;
  bool bTriggerCam = false;
  bool bTrigModes1to3 = false;
  bool bTrigModes4to6 = false;

  KTCControlRanges ControlRanges;
  int iHeaterLevels = 0;

  // Tables, buffers and calibration data.
  uint8_t abyGammaLUT8[256] = {};
  std::unique_ptr<uint16_t[]> pGammaLUT16;  // 65536 entries
  // The same table by packed 12-bit word (CImgProc::PackedWordTable), built with it.
  std::unique_ptr<uint16_t[]> pGammaLUT16Packed;
  int iHPCCount = 0;
  std::unique_ptr<int[]> pHPCList;
  // One repair plan per listed pixel, built with the list: how ApplyHPC repairs it and which
  // neighbours count, so that the per-frame pass reads neither the map nor divides.
  std::unique_ptr<uint8_t[]> pHPCPlan;
  CriticalSection csDeadList, csHPCList, csDarkRoi, csDarkBuf;
  std::unique_ptr<uint8_t[]> pHPCMap;     // one byte per sensor pixel
  std::unique_ptr<uint8_t[]> pHPCRoiMap;  // the same over the output pixels
  std::unique_ptr<int[]> pHPCBadRows, pHPCBadCols;
  bool bHPCLastHwBin = false;
  bool bHPCChanged = true;
  int iHPCLastBin = 0, iHPCLastWidth = 0, iHPCLastHeight = 0;
  int iHPCLastStartX = -1, iHPCLastStartY = -1;
  std::unique_ptr<uint8_t[]> pDarkBuf;
  std::unique_ptr<uint8_t[]> pDarkRoi;
  int iDarkRoiWidth = 0, iDarkRoiHeight = 0;
  int iHPCRoiWidth = 0, iHPCRoiHeight = 0;
  std::atomic<float> fThermistorTemp{0};
  bool bDarkCollect = false;
  int iDarkFrames = 1;
  int iDarkFrameCount = 0;
  int iDarkAverage = 0;
  int iDeadCount = 0;
  std::unique_ptr<int[]> pDeadList;
  std::atomic<int> iDroppedFrames{0};
  // Frame work buffer, transfer buffer, models' own buffer: iMaxWidth x iMaxHeight x 2 each.
  // The transfer buffer pImgBuf2 is the frame thrGainExp measures; the model classes receive
  // their transfers into pImgBuf3 and copy each accepted frame into pImgBuf2 (under the
  // camera lock) while those steps run, so that they never measure a frame being received.
  // The work buffer is backed by large pages where the system has them: the per-frame
  // repairs reach rows scattered over the whole frame, and small pages made each a
  // translation miss.
  struct Page_Buffer_Free {
    void operator()(uint8_t* p) const noexcept;
  };
  std::unique_ptr<uint8_t[], Page_Buffer_Free> pImgBuf;
  std::unique_ptr<CCirBuff> pCirBuff;
  std::unique_ptr<uint8_t[]> pImgBuf2;
  std::unique_ptr<uint8_t[]> pImgBuf3;
  int iBandwidthUSB3 = 0;
  int aiControlList[64] = {};
  int iControlCount = 0;
  int aiRegCache[6] = {-1, -1, -1, -1, -1, -1};
  // The exposure skip of SetControlValue; -1 when none holds. Automatic exposure clears it
  // from its own thread.
  std::atomic<int64_t> lLastExpSet{-1};
  bool bLastAutoExpSet = false;
  int iFPGAReg0Base = 0x21;  // 0x21 on a USB 3 link, 0x61 on USB 2
  CThreadCtrl thrWorking;
  CThreadCtrl thrTrigger;
  std::unique_ptr<char[]> pszRegKey;       // "software\<short name>", 256 bytes
  std::unique_ptr<int8_t[]> pBinOffsets;   // 80 bytes: (dx, dy) pairs by bin, 127 none
  CImgProc imgProc;
  int iTempTableMax = 0, iTempTableMin = 0;
  int iAutoMinFrameUs = 0;
  CThreadCtrl thrGainExp;
  std::atomic<bool> bReadersReleased{false};  // ReleaseImageReaders was called
  // Held by the API for each call's work on the object (see the top of this file).
  CriticalSection csCamera;

 protected:
  // Stops the capture threads, thrGainExp and the filler, in that order.
  void StopOwnThreads();
  float ThermistorTemp(int full_scale);
};
