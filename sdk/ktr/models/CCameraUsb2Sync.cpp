// The synchronous USB2-generation models: their records and the capture worker they share.

#include "sdk/ktr/models/CCameraUsb2Sync.h"

#include <algorithm>
#include <mutex>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/usb/Usb_Library.h"

namespace Ktr {

Model_Record Usb2_Sync_Record(const char* class_name, int product_id, const char* name, const char* key, int width,
                              int height, double pixel_um, bool colour, int bayer) {
  Model_Record s;
  s.pszClassName = class_name;
  s.iProductId = product_id;
  s.pszModelName = name;
  s.pszShortName = key;
  s.iMaxWidth = width;
  s.iMaxHeight = height;
  s.dPixelSizeUm = pixel_um;
  s.iADCBitDepth = 12;
  s.iBayerPattern = bayer;
  s.bIsColor = colour;
  s.bHasST4 = true;
  s.Ranges.iGainMin = 1;
  s.Ranges.iGainMax = 100;
  s.Ranges.iGainDefault = 50;
  s.Ranges.iExpMin = 32;
  s.Ranges.iExpMax = 1000000000;
  s.Ranges.iExpDefault = 33000;
  s.Ranges.iGammaMin = 1;
  s.Ranges.iGammaMax = 100;
  s.Ranges.iGammaDefault = 50;
  s.Ranges.iBandwidthMin = 1;
  s.Ranges.iBandwidthMax = 2;
  s.iGain = 50;
  s.lExposureUs = 33000;
  s.iGamma = 50;
  s.iAutoMaxGain = 50;
  s.iHeaterLevels = 1;
  s.iBandwidthPerc = 2;
  s.bHasGain = s.bHasExposure = true;
  s.bSupportRAW8 = true;
  s.eBinRule = Bin_Rule::kSoftwareOnly;
  s.bMonoAsGrey = true;
  s.bLogsDestructor = true;
  s.bTailMarker = false;
  if (colour) {
    s.Ranges.iWBMin = 1;
    s.Ranges.iWBMax = 100;
    s.bHasWB = s.bSupportRGB24 = s.bSupportY8 = true;
  }
  return s;
}

namespace {

Model_Record Ktc034_Record() {
  Model_Record s = Usb2_Sync_Record("CCameraS034MC", 0x034B, "KTR KTC034MC", "KTC034MC", 728, 512, 5.6, true,
                                    KTC_BAYER_GR);
  s.abyFurtherBins = {2};
  s.Ranges.iGainMin = 0;
  s.Ranges.iExpMin = 64;
  s.Ranges.iExpMax = 60000000;
  s.Ranges.iWB_RDefault = 41;
  s.Ranges.iWB_BDefault = 94;
  s.Ranges.iOffsetMin = 0;
  s.Ranges.iOffsetMax = 20;
  s.Ranges.iBandwidthMin = 50;
  s.Ranges.iBandwidthMax = 100;
  s.iWB_R = 41;
  s.iWB_B = 94;
  s.iCMOSClk = 48;
  s.usHMAX = 938;
  s.iBandwidthPerc = 80;
  s.bHasOffset = s.bHasBandwidth = true;
  s.bPacked12 = true;
  s.iHeadMarkerBytes = 8;
  return s;
}

Model_Record Ktc035_Record(const char* class_name, int product_id, const char* name, const char* key, bool colour,
                           bool ktc030) {
  Model_Record s = Usb2_Sync_Record(class_name, product_id, name, key, ktc030 ? 640 : 752, 480, 6.0, colour,
                                    KTC_BAYER_BG);
  s.iCMOSClk = ktc030 ? 24 : 30;
  // The head word is replaced by the word one 32-bit word per column further on.
  s.iHeadReachPerColumn = 4;
  // The mono model's 16-bit samples come big-endian, 10 bits left-aligned.
  s.bSwap16 = !colour;
  s.iSwapShift = colour ? 0 : 6;
  if (ktc030) s.Ranges.iExpMax = 4000000;
  if (colour) {
    s.Ranges.iWBMax = ktc030 ? 99 : 100;
    s.Ranges.iWB_RDefault = 45;
    s.Ranges.iWB_BDefault = 70;
    s.iWB_R = 45;
    s.iWB_B = 70;
  }
  return s;
}

Model_Record Ktc130_Record() {
  Model_Record s = Usb2_Sync_Record("CCameraS130MM", 0x130A, "KTR KTC130MM", "KTC130MM", 1280, 1024, 5.2, false,
                                    KTC_BAYER_RG);
  s.abyFurtherBins = {2};
  s.Ranges.iGainMin = 0;
  s.Ranges.iExpMax = 2000000000;
  s.iCMOSClk = 48;
  s.bHasHighSpeed = true;
  s.bSupportRAW16 = true;
  s.iHeadMarkerBytes = 8;
  s.bSwap16 = true;
  return s;
}

}  // namespace

const Model_Record kKtc034MCModel = Ktc034_Record();
const Model_Record kKtc035MMModel = Ktc035_Record("CCameraS035MM", 0x035A, "KTR KTC035MM", "KTC035MM", false, false);
const Model_Record kKtc035MCModel = Ktc035_Record("CCameraS035MC", 0x035B, "KTR KTC035MC", "KTC035MC", true, false);
const Model_Record kKtc030MCModel = Ktc035_Record("CCameraS030MC", 0x030A, "KTR KTC030MC", "KTC030MC", true, true);
const Model_Record kKtc130MMModel = Ktc130_Record();

}  // namespace Ktr

CCameraUsb2Sync::CCameraUsb2Sync(const Ktr::Usb2_Open_Rule& rule, const Ktr::Model_Record& record)
    : CCameraUsb2<CCameraModelFrame<CCameraBase>>(rule, record) {
  iAutoMaxExpMs = std::min(30000, record.Ranges.iExpMax / 1000);
}

CCameraUsb2Sync::~CCameraUsb2Sync() { thrCompanion.Stop(); }

int CCameraUsb2Sync::ReadFrame(uint8_t* buffer, int length, unsigned int timeout_ms) {
  libusb_device_handle* handle = nullptr;
  {
    std::scoped_lock lock(csDevice);
    if (!bOpened) return 0;
    handle = pUsbHandle;
  }
  int moved = 0;
  const int result = Orvix::usb_library().bulk_transfer(handle, kEndpoint, buffer, length, &moved, timeout_ms);
  if (result < 0 && result != LIBUSB_ERROR_TIMEOUT) DbgPrint("WorkingFunc", "transfer error:%d\n", result);
  return moved;
}

void CCameraUsb2Sync::ClampStart(int& x, int& y) const {
  x = std::max(x, 0);
  y = std::max(y, 0);
  x -= x % 2;
  y -= y % 2;
  const int columns = iBin * iRoiWidth, rows = iBin * iRoiHeight;
  // Compared without the sum, which a start near the int range would overflow.
  if (x > iMaxWidth - columns) x = iMaxWidth - columns;
  if (y > iMaxHeight - rows) y = iMaxHeight - rows;
}

bool CCameraUsb2Sync::StoreStart(int start_x, int start_y) {
  if (iBin * iRoiWidth == iMaxWidth && iBin * iRoiHeight == iMaxHeight) return false;
  int x = start_x, y = start_y;
  ClampStart(x, y);
  iStartX = x;
  iStartY = y;
  if (bCutDark) AdjustDarkBuff();
  return true;
}

bool CCameraUsb2Sync::SetCMOSClk(int clock) {
  if (clock == 24)
    SendVendorCmd(0xA3);
  else if (clock == 48)
    SendVendorCmd(0xA4);
  else
    return false;
  iFclk = clock;
  SetExp(lExpTimeUs, bAutoExp);
  return true;
}

void CCameraUsb2Sync::CountBadHead(int& drop, uint16_t restart_register) {
  DbgPrint("WorkingFunc", "bad frame\n");
  if (drop > 20) {
    DbgPrint("WorkingFunc", "bad frame than 20, reset!\n");
    WriteSensorReg16(restart_register, 1);
    ClearHalt(kEndpoint);
    drop = 0;
  } else {
    ++drop;
  }
}

bool CCameraUsb2Sync::SetResolution(int width, int height, int bin, int image_type) {
  if (!WindowAllowed(width, height, bin, image_type, WindowsIn1024s())) return false;
  const bool wide = image_type == 3 || image_type == 4;
  RestartingWhenResized(ReadoutBytes(width, height, bin, wide), [&] {
    iRoiHeight = height;
    iRoiWidth = width;
    iOutputMode = image_type;
    iBin = bin;
    iStartX = (iMaxWidth - width * bin) / 2;
    iStartY = (iMaxHeight - height * bin) / 2;
    if (bCutDark) AdjustDarkBuff();
    SetOutput16Bits(wide);
    if (bLongExpMode) {
      bLongExpMode = false;
      SendVendorCmd(0xAF);
      SleepMs(500);
      LongExposureWindowSteps();
      Cam_SetResolution();
      bLongExpMode = true;
    } else {
      Cam_SetResolution();
    }
  });
  return true;
}

void CCameraUsb2Sync::SleepExposure(const std::atomic<bool>& running, int64_t exposure_us, int64_t slices) {
  if (exposure_us <= 1001000) {
    SleepMs(static_cast<unsigned int>(exposure_us / 1000));
    return;
  }
  for (int64_t k = 0; k < slices && running.load() && lExpTimeUs.load() == exposure_us; ++k) SleepMs(500);
}

void CCameraUsb2Sync::SyncWorkingFunc(std::atomic<bool>* running, void* camera) {
  static_cast<CCameraUsb2Sync*>(static_cast<CCameraBase*>(camera))->RunSyncWorker(running);
}

void CCameraUsb2Sync::CompanionFunc(std::atomic<bool>* running, void* camera) {
  static_cast<CCameraUsb2Sync*>(camera)->CompanionPass(*running);
}

void CCameraUsb2Sync::RunSyncWorker(std::atomic<bool>* running) {
  CriticalSection& camera_lock = csCamera;
  const bool snap = bSnapMode;
  uint8_t* received = pImgBuf3.get();
  int S = 0;
  thrCompanion.SetFunc(&CompanionFunc);
  {
    Ktr::Worker_Lock lock(camera_lock, *running);
    WorkerBegin();
    DbgPrint("WorkingFunc", "working thread begin!\n");
    SendVendorCmd(0xAF);
    S = CalcFrameSize();
    iDroppedFrames = 0;
    pCirBuff->ResetCirBuff();
    BeforeStreamStart();
    SendVendorCmd(0xA9);
  }
  // The mode and frame time the worker goes by, looked at again each pass while the camera
  // lock is free.
  bool long_mode = false;
  int64_t T = 0;
  const auto look = [&] {
    long_mode = bLongExpMode;
    T = SyncFrameTimeUs();
  };
  {
    Ktr::Worker_Lock lock(camera_lock, *running);
    look();
  }
  if (!snap && RunsCompanion()) thrCompanion.Start(static_cast<CCameraUsb2Sync*>(this));
  const unsigned int snap_start = GetTickCount();
  int drop = 0;

  for (;;) {
    if (snap && GetTickCount() - snap_start > 1000) {
      DbgPrint("WorkingFunc", "snap Exp: EXP_FAILED:%d\n", drop);
      iThreadExpStatus = KTC_EXP_FAILED;
      break;
    }
    if (!running->load()) break;
    {
      std::unique_lock lock(camera_lock, std::try_to_lock);
      if (lock) look();
    }
    const int64_t t = lExpTimeUs.load();
    unsigned int W = 0;
    int n = 0;
    if (long_mode) {
      W = LongExposureFrame(*running, received, S, &n);
      if (!running->load()) break;
    } else {
      W = NormalTimeoutMs(t, T);
      n = ReadFrame(received, S, W + TimeoutMarginMs());
    }
    if (n < S) {
      Ktr::Worker_Lock lock(camera_lock, *running);
      OnShortFrame(drop, n);
      continue;
    }
    if (Head_Word(received) != kFrameHead) {
      // A frame out of step is dropped: the ring buffer does not re-align frames.
      DbgPrint("WorkingFunc", "bad frame head:0x%x\n", Head_Word(received));
      ++iDroppedFrames;
      Ktr::Worker_Lock lock(camera_lock, *running);
      OnBadHead(drop);
      continue;
    }
    if (pCirBuff->InsertBuff(received, S, 0, 0, 0, 0, 0, 0) == 1) ++iDroppedFrames;
    if (snap) {
      DbgPrint("WorkingFunc", "snap: EXP_SUCCESS\n");
      iThreadExpStatus = KTC_EXP_SUCCESS;
      break;
    }
    AfterGoodFrame(*running, received, W, t, T);
    drop = 0;
  }

  thrCompanion.Stop();
  {
    Ktr::Worker_Lock lock(camera_lock, *running);
    iDroppedFrames = 0;
    SendVendorCmd(0xAA);
  }
  if (!snap) pCirBuff->ResetCirBuff();
  DbgPrint("WorkingFunc", "working thread exit!\n");
  const int result = iThreadExpStatus;
  iExpStatus = result == KTC_EXP_WORKING ? KTC_EXP_FAILED : result;
}
