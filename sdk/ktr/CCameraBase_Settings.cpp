// The camera's settings in the settings store: SaveSetting writes every stored member under
// the camera's key, LoadSetting reads them back over the model's defaults, each value of a
// control the camera offers within that control's range.
//
// Integers are stored as their four little-endian bytes, flags as one byte 00 or 01, the
// dark-frame path as its characters. On load the stored bytes replace the member's low bytes,
// never more than the member holds.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "sdk/ktr/CCameraBase.h"
#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Settings_Store.h"

namespace {

constexpr char kConfigFile[] = "KTCconfig.xml";
constexpr int64_t kMaxLoadedExposureUs = 100000;

class Value_Writer {
 public:
  explicit Value_Writer(XMLKeyHandle& key) : key_(key) {}
  void integer(const char* name, int32_t value) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    XMLSetValueEx(key_.pDoc.get(), key_.pKey, name, nullptr, kTypeInt32, bytes, 4);
  }
  void byte(const char* name, uint8_t value) {
    XMLSetValueEx(key_.pDoc.get(), key_.pKey, name, nullptr, kTypeBytes, &value, 1);
  }
  void flag(const char* name, bool value) { byte(name, value ? 1 : 0); }
  void text(const char* name, const char* value, size_t capacity) {
    const size_t length = strnlen(value, capacity);
    if (length == 0) return;  // an empty text leaves what is stored
    XMLSetValueEx(key_.pDoc.get(), key_.pKey, name, nullptr, kTypeBytes,
                  reinterpret_cast<const uint8_t*>(value), static_cast<int>(length));
  }

 private:
  XMLKeyHandle& key_;
};

class Value_Reader {
 public:
  explicit Value_Reader(XMLKeyHandle& key) : key_(key) {}
  // The stored bytes (at most `capacity`) over the low bytes of `bytes`; the stored count, or
  // -1 when the value is missing.
  int raw(const char* name, uint8_t* bytes, int capacity) {
    int type = 0;
    int length = capacity;
    if (!XMLQueryValueEx(key_.pDoc.get(), key_.pKey, name, nullptr, &type, bytes, &length))
      return -1;
    return length;
  }
  bool integer(const char* name, int* member) {
    uint8_t bytes[4];
    std::memcpy(bytes, member, 4);  // little-endian host
    if (raw(name, bytes, 4) < 0) return false;
    std::memcpy(member, bytes, 4);
    return true;
  }
  bool byte(const char* name, uint8_t* member) { return raw(name, member, 1) >= 0; }
  bool flag(const char* name, bool* member) {
    uint8_t b = *member ? 1 : 0;
    if (!byte(name, &b)) return false;
    *member = b != 0;
    return true;
  }

 private:
  XMLKeyHandle& key_;
};

int truncated_int(float value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::clamp(std::trunc(static_cast<double>(value)),
                                     static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

}  // namespace

void CCameraBase::SaveSetting() {
  InitRegKeyPath();
  XMLKeyHandle key;
  if (!XMLOpenKey(kConfigFile, pszRegKey.get(), &key) &&
      !XMLCreateKey(kConfigFile, pszRegKey.get(), &key, nullptr))
    return;

  Value_Writer put(key);
  put.integer("Exposure", static_cast<int32_t>(static_cast<uint32_t>(lExpTimeUs.load() & 0xFFFFFFFF)));
  put.integer("Gain", iGain);
  put.integer("Brightness", iOffset);
  put.integer("Fclk", iFclk);
  put.integer(bUSB3Host ? "FPSPercentageUSB3" : "FPSPercentageUSB2", iBandwidthPerc);
  put.integer("CoolPowerPctg", truncated_int(fCoolerPowerPerc));
  put.integer("TargetTemp", iTargetTemp);
  put.integer("OverCLKPerc", iOverCLKPerc);
  put.integer("Pattern", iPatternAdjust);
  put.byte("LibusbLogLever", static_cast<uint8_t>(byLibusbLogLevel));
  put.flag("AutoBL", bAutoBL);
  put.byte("OO", byBL_OO);
  put.byte("EE", byBL_EE);
  put.byte("OE", byBL_OE);
  put.byte("EO", byBL_EO);
  put.flag("DebugPrint", bDebugPrint);
  put.integer("AutoGainMax", iAutoMaxGain);
  put.integer("AutoExpMaxMs", iAutoMaxExpMs);
  put.integer("DestBrightness", iAutoTargetBrightness);
  put.flag("FlipRow", bFlipRow);
  put.flag("FlipColumn", bFlipColumn);
  put.integer("WB_Red", iWB_R);
  put.integer("WB_Blue", iWB_B);
  put.flag("AutoExp", bAutoExp);
  put.flag("AutoGain", bAutoGain);
  put.flag("AutoFPS", bAutoBandwidth);
  put.flag("RawOutput", bRawOutput);
  put.flag("HighSpeed", bHighSpeed);
  put.flag("AutoWB", bAutoWB);
  put.flag("HPC", bHPC);
  put.flag("HardwareBin", bHardwareBin);
  put.flag("CutDark", bCutDark);
  put.text("BMPPATH", szDarkBMPPath, sizeof szDarkBMPPath - 1);

  XMLCloseKey(&key);
  DbgPrint("SaveSetting", "save REG\n");
}

void CCameraBase::LoadSetting() {
  InitRegKeyPath();
  XMLKeyHandle key;
  if (!XMLOpenKey(kConfigFile, pszRegKey.get(), &key)) return;  // the model's defaults stay

  // A stored value of a control the camera offers (a file edited by hand, or written by
  // another version) loads as the nearest value within the control's range, as a value set
  // through the control would; what the camera does not offer loads as stored.
  const int control_count = BuildControlList();
  const auto within_range = [this, control_count](int kind, const char* name, int64_t value) {
    KTCControlCaps caps{};
    if (std::find(aiControlList, aiControlList + control_count, kind) == aiControlList + control_count ||
        !GetControlCapsByID(kind, &caps))
      return value;
    const int64_t bounded = std::clamp(value, std::min(caps.Min, caps.Max), caps.Max);
    if (bounded != value)
      DbgPrint("LoadSetting", "%s %lld out of range, %lld loaded\n", name, static_cast<long long>(value),
               static_cast<long long>(bounded));
    return bounded;
  };
  const auto int_within_range = [&within_range](int kind, const char* name, int value) {
    return static_cast<int>(within_range(kind, name, value));
  };

  Value_Reader get(key);
  // Each value that the file holds, within its control's range.
  const auto get_bounded = [&](const char* name, int* member, int kind) {
    if (get.integer(name, member)) *member = int_within_range(kind, name, *member);
  };
  {
    uint8_t bytes[8];
    int64_t exposure = lExpTimeUs;
    std::memcpy(bytes, &exposure, 8);  // little-endian host
    if (get.raw("Exposure", bytes, 8) >= 0) {
      std::memcpy(&exposure, bytes, 8);
      lExpTimeUs = std::min(within_range(KTC_EXPOSURE, "Exposure", exposure), kMaxLoadedExposureUs);
    }
  }
  get_bounded("Gain", &iGain, KTC_GAIN);
  get_bounded("Brightness", &iOffset, KTC_OFFSET);
  get.integer("Fclk", &iFclk);
  get_bounded("FPSPercentageUSB3", &iBandwidthUSB3, KTC_BANDWIDTH);
  get_bounded("FPSPercentageUSB2", &iBandwidthPerc, KTC_BANDWIDTH);
  {
    int power = 0;  // a missing value is no cooler power
    get_bounded("CoolPowerPctg", &power, KTC_COOLER_POWER_PERC);
    fCoolerPowerPerc = static_cast<float>(power);
  }
  {
    int target = iTargetTemp;
    get_bounded("TargetTemp", &target, KTC_TARGET_TEMP);
    iTargetTemp = target;
  }
  get_bounded("OverCLKPerc", &iOverCLKPerc, KTC_OVERCLK);
  get_bounded("Pattern", &iPatternAdjust, KTC_PATTERN_ADJUST);
  {
    auto level = static_cast<uint8_t>(byLibusbLogLevel);
    if (get.byte("LibusbLogLever", &level)) byLibusbLogLevel = static_cast<int8_t>(level);
  }
  get.flag("AutoBL", &bAutoBL);
  get.byte("OO", &byBL_OO);
  get.byte("EE", &byBL_EE);
  get.byte("OE", &byBL_OE);
  get.byte("EO", &byBL_EO);
  if (get.flag("DebugPrint", &bDebugPrint) && bDebugPrint && !g_bDebugPrint) g_bDebugPrint = true;
  get_bounded("AutoGainMax", &iAutoMaxGain, KTC_AUTO_EXP_MAX_GAIN);
  if (get.integer("AutoExpMaxMs", &iAutoMaxExpMs)) {
    iAutoMaxExpMs = int_within_range(KTC_AUTO_EXP_MAX_EXP_MS, "AutoExpMaxMs", iAutoMaxExpMs);
  } else {
    // The older name held seconds.
    int seconds = iAutoMaxExpMs;
    if (get.integer("AutoExpMax", &seconds))
      iAutoMaxExpMs = static_cast<int>(
          within_range(KTC_AUTO_EXP_MAX_EXP_MS, "AutoExpMax", static_cast<int64_t>(seconds) * 1000));
  }
  get_bounded("DestBrightness", &iAutoTargetBrightness, KTC_AUTO_EXP_TARGET_BRIGHTNESS);
  get.flag("FlipRow", &bFlipRow);
  get.flag("FlipColumn", &bFlipColumn);
  get_bounded("WB_Red", &iWB_R, KTC_WB_R);
  get_bounded("WB_Blue", &iWB_B, KTC_WB_B);
  get.flag("AutoExp", &bAutoExp);
  get.flag("AutoGain", &bAutoGain);
  get.flag("AutoFPS", &bAutoBandwidth);
  get.flag("RawOutput", &bRawOutput);
  get.flag("HighSpeed", &bHighSpeed);
  get.flag("AutoWB", &bAutoWB);
  get.flag("HPC", &bHPC);
  get.flag("HardwareBin", &bHardwareBin);
  get.flag("CutDark", &bCutDark);
  {
    constexpr int kPathCapacity = static_cast<int>(sizeof szDarkBMPPath) - 1;
    char path[sizeof szDarkBMPPath] = {};
    const int stored = get.raw("BMPPATH", reinterpret_cast<uint8_t*>(path), kPathCapacity);
    if (stored >= 0) {
      path[std::min(stored, kPathCapacity)] = '\0';
      std::memcpy(szDarkBMPPath, path, sizeof szDarkBMPPath);
    }
  }

  XMLCloseKey(&key);
  DbgPrint("LoadSetting", "LoadSetting\n");

  // The stored dark frame covers the whole sensor; a file that cannot be opened switches the
  // subtraction off again.
  if (bCutDark) {
    iRoiWidth = iMaxWidth;
    iRoiHeight = iMaxHeight;
    iBin = 1;
    LoadBMPFromFile(szDarkBMPPath);
  }
}
