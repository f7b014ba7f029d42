/*
 * Maps a sensor type code to a driver object, a presence check and a printable name, and supplies
 * the base routines that sensor drivers share. A request for a driver copies a maker out of a
 * table guarded by a mutex and runs it on the caller's device. Makers registered at run time
 * override the built-in ones, which are kept apart so that they can be restored. The base class
 * stores the chosen pixel format and its data width, then sizes the FPGA frame from them, so the
 * format has to be set before the frame. Its remaining methods hand register, clock, GPIO and
 * trigger calls to the device.
 */
#include "libVNTCameraSDK/src/SensorInf.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "libVNTCameraSDK/src/AR0130_C.h"
#include "libVNTCameraSDK/src/AR0134.h"
#include "libVNTCameraSDK/src/AR0144.h"
#include "libVNTCameraSDK/src/AR0234.h"
#include "libVNTCameraSDK/src/IMX178.h"
#include "libVNTCameraSDK/src/IMX183.h"
#include "libVNTCameraSDK/src/IMX206.h"
#include "libVNTCameraSDK/src/IMX225.h"
#include "libVNTCameraSDK/src/IMX226.h"
#include "libVNTCameraSDK/src/IMX264.h"
#include "libVNTCameraSDK/src/IMX265.h"
#include "libVNTCameraSDK/src/IMX287.h"
#include "libVNTCameraSDK/src/IMX290.h"
#include "libVNTCameraSDK/src/IMX294.h"
#include "libVNTCameraSDK/src/IMX296.h"
#include "libVNTCameraSDK/src/IMX297.h"
#include "libVNTCameraSDK/src/IMX335.h"
#include "libVNTCameraSDK/src/IMX533.h"
#include "libVNTCameraSDK/src/MT9J003.h"
#include "libVNTCameraSDK/src/MT9M001.h"
#include "libVNTCameraSDK/src/EV76C.h"
#include "libVNTCameraSDK/src/MT9P031.h"
#include "libVNTCameraSDK/src/MT9T001.h"
#include "libVNTCameraSDK/src/MT9V024.h"
#include "libVNTCameraSDK/src/OV5640.h"
#include "libVNTCameraSDK/src/OV7725.h"
#include "libVNTCameraSDK/src/PYTHON1300.h"
#include "libVNTCameraSDK/src/QSDevice.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

// ---------------------------------------------------------------------------------------
// Driver table

template <typename Driver>
Sensor_Driver_Maker maker_of(SensorTypeE type) {
  // The type is captured by value because the returned maker outlives this call. The query flag is
  // ignored: with no probe to skip, both kinds of request build the same driver.
  return [type](CQSDevice* device, bool) -> std::unique_ptr<SensorInf> {
    return std::make_unique<Driver>(type, device);
  };
}

// A driver whose chip is probed before a streaming driver is kept: null when the probe
// fails. A driver for a query never probes.
template <typename Driver>
Sensor_Driver_Maker probed_maker_of(SensorTypeE type) {
  // The probe runs before construction, so a chip that does not answer never gets a driver object.
  // For a query the left side of the && is already false and the device is not touched here.
  return [type](CQSDevice* device, bool for_query) -> std::unique_ptr<SensorInf> {
    if (!for_query && Driver::Probe(type, device) != CAMERA_STATUS_SUCCESS) return nullptr;
    return std::make_unique<Driver>(type, device);
  };
}

// The chip probes by sensor type; types without one (the Sony sensors) are always present.
using Chip_Probe = int (*)(SensorTypeE, imginf*);
// This switch and the probed entries of builtin_drivers must list the same types. A type probed
// there but left out here would be reported by SensorDetect as present without asking the chip.
Chip_Probe chip_probe_of(SensorTypeE type) {
  switch (type) {
    case 1: return &CMT9T001::Probe;
    case 2: return &CAR0130C::Probe;
    case 3: case 4: return &CMT9P031::Probe;
    case 5: case 6: return &CMT9V024::Probe;
    case 7: case 12: return &CMT9M001::Probe;
    case 8: case 9: return &CMT9J003::Probe;
    case 15: return &COV5640::Probe;
    case 18: return &COV7725::Probe;
    case 10: case 11: return &CAR0134::Probe;
    case 19: case 20: return &CAR0234::Probe;
    case 52: return &CAR0144::Probe;
    case 24: case 25: return &CEV76C560::Probe;
    case 26: case 27: return &CEV76C570::Probe;
    case 28: case 29: return &CPYTHON1300::Probe;
    // Null means "nothing to probe" and also covers codes that have no driver at all, so
    // SensorDetect has to look the type up in the built-in table before it trusts a null from
    // here.
    default: return nullptr;
  }
}

// The drivers the library carries, by sensor type.
std::map<SensorTypeE, Sensor_Driver_Maker> builtin_drivers() {
  // Each code is written twice, as the key and as the argument the driver receives as its own
  // type; the two must agree, or a driver would run as a different variant from the one requested.
  // Codes 44 and 45 have no entry, so a request for them gives null unless a maker is registered.
  return {
      // The onsemi and OmniVision drivers probe their chip first.
      {1, probed_maker_of<CMT9T001>(1)},  {2, probed_maker_of<CAR0130C>(2)},
      {3, probed_maker_of<CMT9P031>(3)},  {4, probed_maker_of<CMT9P031>(4)},
      {5, probed_maker_of<CMT9V024>(5)},  {6, probed_maker_of<CMT9V024>(6)},
      {7, probed_maker_of<CMT9M001>(7)},  {12, probed_maker_of<CMT9M001>(12)},
      {8, probed_maker_of<CMT9J003>(8)},  {9, probed_maker_of<CMT9J003>(9)},
      {15, probed_maker_of<COV5640>(15)}, {18, probed_maker_of<COV7725>(18)},
      {10, probed_maker_of<CAR0134>(10)}, {11, probed_maker_of<CAR0134>(11)},
      {19, probed_maker_of<CAR0234>(19)}, {20, probed_maker_of<CAR0234>(20)},
      {52, probed_maker_of<CAR0144>(52)},
      {24, probed_maker_of<CEV76C560>(24)}, {25, probed_maker_of<CEV76C560>(25)},
      {26, probed_maker_of<CEV76C570>(26)}, {27, probed_maker_of<CEV76C570>(27)},
      {28, probed_maker_of<CPYTHON1300>(28)}, {29, probed_maker_of<CPYTHON1300>(29)},
      // The Sony drivers need no probe.
      {13, maker_of<CIMX290>(13)},     {14, maker_of<CIMX290>(14)},
      {36, maker_of<CIMX290>(36)},     {37, maker_of<CIMX290>(37)},
      {50, maker_of<CIMX290_WDR>(50)}, {16, maker_of<CIMX206>(16)},
      {17, maker_of<CIMX178>(17)},     {21, maker_of<CIMX178>(21)},
      {22, maker_of<CIMX183>(22)},     {23, maker_of<CIMX183>(23)},
      {30, maker_of<CIMX226>(30)},     {31, maker_of<CIMX226>(31)},
      {32, maker_of<CIMX264>(32)},     {33, maker_of<CIMX264>(33)},
      {34, maker_of<CIMX265>(34)},     {35, maker_of<CIMX265>(35)},
      {38, maker_of<CIMX533>(38)},     {39, maker_of<CIMX294>(39)},
      {40, maker_of<CIMX335>(40)},     {41, maker_of<CIMX335>(41)},
      {42, maker_of<CIMX297>(42)},     {43, maker_of<CIMX297>(43)},
      {46, maker_of<CIMX287>(46)},     {47, maker_of<CIMX287>(47)},
      {48, maker_of<CIMX296>(48)},     {49, maker_of<CIMX296>(49)},
      {51, maker_of<CIMX225>(51)},
  };
}

// The declaration order matters: makers is initialised as a copy of builtins, so builtins has to
// be constructed first. Being const, builtins may be read without the lock, while every access to
// makers after construction holds it.
struct Driver_Table {
  std::mutex lock;
  const std::map<SensorTypeE, Sensor_Driver_Maker> builtins = builtin_drivers();
  std::map<SensorTypeE, Sensor_Driver_Maker> makers = builtins;
};

Driver_Table& driver_table() {
  // A function-local static is built on first use and its initialisation is thread-safe, so a
  // driver may be registered even from another file's static initialiser.
  static Driver_Table table;
  return table;
}

// The maker is copied under the lock and called after it is released. A probe can then take its
// time without blocking other threads, and a maker may itself use the table, which would deadlock
// on this non-recursive mutex otherwise. The copy also stays valid if the entry is replaced
// meanwhile.
std::unique_ptr<SensorInf> make_driver(SensorTypeE type, CQSDevice* device, bool for_query) {
  Sensor_Driver_Maker maker;
  {
    auto& table = driver_table();
    std::scoped_lock hold(table.lock);
    const auto it = table.makers.find(type);
    if (it == table.makers.end()) return nullptr;
    maker = it->second;
  }
  return maker(device, for_query);
}

// ---------------------------------------------------------------------------------------
// Sensor names

struct Name_Row {
  // The code is the search key, while the type is what callers get back. They differ for five
  // rows, 29, 33, 35, 41 and 43, which report the code of the variant before them: 33 gives type
  // 32 with the name "IMX264M". The name, not the type, tells such a pair apart.
  SensorTypeE code;
  SensorTypeE type;  // the type the record carries
  const char* name;
  const char* label;
};

// Every sensor type the cameras store. Code 12 (the colour variant of the MT9M001, which its
// driver recognises by the chip) has no name of its own.
constexpr Name_Row kSensorNames[] = {
    {1, 1, "MT9T001", "CMOS_3M"},
    {2, 2, "AR0130", "CMOS_1.2M"},
    {3, 3, "MT9P031C", "CMOS_5M"},
    {4, 4, "MT9P031M", "CMOS_5M"},
    {5, 5, "MT9V024C", "CMOS_0.36M"},
    {6, 6, "MT9V024M", "CMOS_0.36M"},
    {7, 7, "MT9M001", "CMOS_1.3M"},
    {8, 8, "MT9J003C", "CMOS_10M"},
    {9, 9, "MT9J003M", "CMOS_10M"},
    {10, 10, "AR0134M", "CMOS_1.2M"},
    {11, 11, "AR0134C", "CMOS_1.2M"},
    {13, 13, "IMX290C_LE", "CMOS_2M"},  // the long-exposure product line
    {14, 14, "IMX290C", "CMOS_2M"},
    {15, 15, "OV5640", "CMOS_5M"},
    {16, 16, "IMX206", "CMOS_16M"},
    {17, 17, "IMX178C", "CMOS_6M"},
    {18, 18, "OV7725", "CMOS_36W"},
    {19, 19, "AR0234M", "CMOS_2M10B"},
    {20, 20, "AR0234C", "CMOS_2M10B"},
    {21, 21, "IMX178M", "CMOS_6M"},
    {22, 22, "IMX183C", "CMOS_20M"},
    {23, 23, "IMX183M", "CMOS_20M"},
    {24, 24, "EV76C560C", "CMOS_1.3M10B"},
    {25, 25, "EV76C560M", "CMOS_1.3M10B"},
    {26, 26, "EV76C570C", "CMOS_2M10B"},
    {27, 27, "EV76C570M", "CMOS_2M10B"},
    {28, 28, "PYTHON1300C", "CMOS_1.2M"},
    {29, 28, "PYTHON1300M", "CMOS_1.2M"},
    {30, 30, "IMX226C", "CMOS_12M"},
    {31, 31, "IMX226M", "CMOS_12M"},
    {32, 32, "IMX264C", "CMOS_5M"},
    {33, 32, "IMX264M", "CMOS_5M"},
    {34, 34, "IMX265C", "CMOS_3M"},
    {35, 34, "IMX265M", "CMOS_3M"},
    {36, 36, "IMX290M_LE", "CMOS_2M"},  // the long-exposure product line
    {37, 37, "IMX290M", "CMOS_2M"},
    {38, 38, "IMX533C", "CMOS_9M"},
    {39, 39, "IMX294C", "CMOS_10M"},
    {40, 40, "IMX335C", "CMOS_5M"},
    {41, 40, "IMX335M", "CMOS_5M"},
    {42, 42, "IMX297C", "CMOS_0.4M"},
    {43, 42, "IMX297M", "CMOS_0.4M"},
    {46, 46, "IMX287C", "CMOS_0.4M"},
    {47, 47, "IMX287M", "CMOS_0.4M"},
    {48, 48, "IMX296C", "CMOS_160M"},
    {49, 49, "IMX296M", "CMOS_160M"},
    {50, 50, "IMX290C WDR", "CMOS_2M"},
    {51, 51, "IMX225C", "CMOS_1.2M"},
    {52, 52, "AR0144", "CMOS_1M"},
};

// Taking the array by reference keeps sizeof at 32; with a char pointer it would be the pointer's
// size. The limit of 31 characters leaves one byte for the terminator.
void set_field(char (&field)[32], const char* text) {
  copy_text(field, sizeof field, text, sizeof field - 1);
}

// ---------------------------------------------------------------------------------------
// Pixel formats

struct Format_Width {
  // Both ends are inclusive, and a single format has first equal to last. The ranges must not
  // overlap, since the first match wins in DataWidthOf.
  uint32_t first, last;
  uint16_t width;
};

// The FPGA data-path width code of each pixel format the sensors deliver.
constexpr Format_Width kDataWidths[] = {
    {0x01080000, 0x01080000, 0x00},  // Mono8
    {0x01080002, 0x01080002, 0x00},  // Mono8 Signed
    {0x01080008, 0x0108000B, 0x00},  // Bayer GRBG8 .. BGGR8
    {0x010C0006, 0x010C0006, 0x20},  // Mono12 Packed
    {0x01100005, 0x01100005, 0x20},  // Mono12
    {0x01100010, 0x01100013, 0x20},  // Bayer GRBG12 .. BGGR12
    {0x01100007, 0x01100007, 0x30},  // Mono16
    {0x0110002E, 0x01100031, 0x30},  // Bayer GRBG16 .. BGGR16
    {0x0210001F, 0x0210001F, 0x30},  // YUV 4:2:2 packed
};

// The ranges are inclusive and have gaps, for instance 303. For a device type outside them
// SetupFpgaFrame reports success without programming anything.
bool on_fpga_board(int type) {
  return (type >= 1 && type <= 9) || (type >= 100 && type <= 107) ||
         (type >= 200 && type <= 204) || (type >= 300 && type <= 302) ||
         (type >= 304 && type <= 306);
}

}  // namespace

// For the probed built-in drivers null can also mean that the chip did not answer, so the result
// alone does not tell that case from an unknown type.
std::unique_ptr<SensorInf> CreateSensor(SensorTypeE type, CQSDevice* device) {
  return make_driver(type, device, false);
}

// Built-in drivers skip their probe here, so a non-null result does not show that the sensor is
// connected; SensorDetect answers that.
std::unique_ptr<SensorInf> CreateSensorForQuery(SensorTypeE type, CQSDevice* device) {
  return make_driver(type, device, true);
}

// Only the built-in table counts: a type known solely through RegisterSensorDriver gives false,
// and replacing a built-in driver does not change which probe runs. Type 17 has no probe and gives
// true for any non-null device, type 44 gives false.
bool SensorDetect(SensorTypeE type, CQSDevice* device) {
  if (!device || !driver_table().builtins.contains(type)) return false;
  const Chip_Probe probe = chip_probe_of(type);
  return !probe || probe(type, device) == CAMERA_STATUS_SUCCESS;
}

void RegisterSensorDriver(SensorTypeE type, Sensor_Driver_Maker maker) {
  auto& table = driver_table();
  std::scoped_lock hold(table.lock);
  // Indexing adds the entry or overwrites the present one. Drivers already created keep running;
  // only later requests use the new maker.
  table.makers[type] = std::move(maker);
}

// Calling this for a type that was never registered changes nothing in effect: a built-in maker is
// assigned again, and erasing an absent key does nothing.
void UnregisterSensorDriver(SensorTypeE type) {
  auto& table = driver_table();
  std::scoped_lock hold(table.lock);
  const auto builtin = table.builtins.find(type);
  if (builtin != table.builtins.end())
    table.makers[type] = builtin->second;
  else
    table.makers.erase(type);
}

int GetSensorName(SensorTypeE type, SensorInfo* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  std::memset(out, 0, sizeof *out);
  const auto row = std::find_if(std::begin(kSensorNames), std::end(kSensorNames),
                                [type](const Name_Row& r) { return r.code == type; });
  // Type 12 ends here although it has a driver, so this status does not prove that CreateSensor
  // would fail.
  if (row == std::end(kSensorNames)) return CAMERA_STATUS_NO_SENSOR_DRIVER;
  out->type = row->type;
  set_field(out->name, row->name);
  set_field(out->label, row->label);
  return CAMERA_STATUS_SUCCESS;
}

void TranslateSensorConfig(const tSensorCfg& cfg, const ResolutionDesc& window,
                           SensorConfig* out) {
  // The record is cleared before the window is copied in, so window must not refer to a part of
  // *out.
  std::memset(out, 0, sizeof *out);
  out->aeTargetMin = cfg.aeTargetMin;
  out->aeTargetMax = cfg.aeTargetMax;
  out->analogGainMin = cfg.gainMin;
  out->analogGainMax = cfg.gainMax;
  out->exposureLinesMin = cfg.expLinesMin;
  out->exposureLinesMax = cfg.expLinesMax;
  const tSensorResolutionRange& r = cfg.sResolutionRange;
  out->maxHeight = r.maxHeight;
  out->maxWidth = r.maxWidth;
  // The driver's bin mask feeds the skip mask, not the field of the same name below. A sensor that
  // bins by 1, 2 and 4 has 0b1011, which becomes 0b101: bit 0 for factor 2 and bit 2 for factor 4.
  // Shifting as unsigned keeps a set top bit from being copied downwards.
  out->skipModeMask = static_cast<int32_t>(static_cast<uint32_t>(r.binModeMask) >> 1);
  out->binModeMask = 7;
  out->minWidth = r.minWidth;
  out->minHeight = r.minHeight;
  out->resolution = window;
}

// ---------------------------------------------------------------------------------------
// Driver base

CSensorBase::CSensorBase(SensorTypeE type, imginf* device) : m_pDevice(device), m_sensorType(type) {
  // The methods below use the pointer unchecked. With NDEBUG defined this check disappears and the
  // caller alone upholds the rule. The base never deletes the device, which must therefore outlive
  // the driver.
  assert(device != nullptr && "inf != NULL");
}

int CSensorBase::GetSensorInfo(tSensorInfo* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  std::memset(out, 0, sizeof *out);
  out->sensorType = m_sensorInfo.type;
  // The length is that of the destination, so tSensorInfo::name must not be larger than the
  // 32-byte source. The record stays zero and the name empty until a driver fills m_sensorInfo.
  std::memcpy(out->name, m_sensorInfo.name, sizeof out->name);
  return CAMERA_STATUS_SUCCESS;
}

int CSensorBase::GetSensorConfig(SensorConfig* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  // CurrentWindow is virtual; a driver that does not override it reports a value-initialised
  // window.
  TranslateSensorConfig(mSensorCfg, CurrentWindow(), out);
  return CAMERA_STATUS_SUCCESS;
}

// Zero is also the valid code of the 8-bit formats, so only the known flag tells a match from a
// failure. For example 0x01080009 falls in the 8-bit Bayer range and gives 0 with known true,
// while 0x01100012 gives 0x20.
uint16_t CSensorBase::DataWidthOf(uint32_t format, bool* known) {
  for (const Format_Width& f : kDataWidths) {
    if (format >= f.first && format <= f.last) {
      if (known) *known = true;
      return f.width;
    }
  }
  if (known) *known = false;
  return 0;
}

// Nothing is sent to the device here: the format and width are only stored, and SetupFpgaFrame
// uses them later. Success is returned even when another format was substituted, so a caller who
// needs to know must compare OutFormat with its request.
int CSensorBase::SetOutPixelFormat(uint32_t format) {
  SensorCapability capability;
  GetCapability(capability);
  const auto& formats = capability.mediaTypes;
  if (std::find(formats.begin(), formats.end(), format) == formats.end()) {
    VNT_LOG("Set the pixel format %u current sensor don't support, use the default format",
            format);
    // An empty list offers no substitute, so the requested format is kept and front() is not
    // called on an empty container.
    format = formats.empty() ? format : formats.front();
  }
  bool known = false;
  m_dataWidth = DataWidthOf(format, &known);
  // An unknown format is still stored, with width 0, and SetupFpgaFrame then sizes it as one byte
  // per pixel.
  if (!known) VNT_LOG("The bayer format we don't recognize, format 0x%x", format);
  m_outFormat = format;
  return CAMERA_STATUS_SUCCESS;
}

int CSensorBase::SetupFpgaFrame(uint16_t x, uint16_t y, int width, int height, int window_width,
                                int window_height, uint32_t memory_bytes, uint8_t bin_code) {
  // This test comes first so that other boards receive none of the FPGA calls below.
  if (!on_fpga_board(GetDeviceType())) return CAMERA_STATUS_SUCCESS;
  const bool eight_bit = m_dataWidth == 0;
  // Negative sizes count as 0, since the conversion to unsigned would turn them into huge values.
  // The product is formed in 64 bits so that it cannot overflow an int.
  const uint64_t pixels = static_cast<uint64_t>(std::max(width, 0)) *
                          static_cast<uint64_t>(std::max(height, 0));
  // Every width code other than 0 takes two bytes per pixel, including 12-bit packed formats.
  uint64_t frame_bytes = (eight_bit ? pixels : 2 * pixels) + 256;
  int status = m_pDevice->SetFpgaRoi(x, y, static_cast<uint16_t>(width),
                                     static_cast<uint16_t>(height),
                                     static_cast<uint16_t>(window_width),
                                     static_cast<uint16_t>(window_height), eight_bit ? 8 : 16);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  constexpr uint64_t kUnit = 0x100000;
  // Rounds up to whole units of 0x100000 bytes. A 1920 x 1080 frame in 8 bits needs 2073600 + 256
  // = 2073856 bytes and becomes 2 units, 2097152 bytes. The result is at least one unit, so the
  // division below never divides by zero.
  frame_bytes = (frame_bytes + kUnit - 1) / kUnit * kUnit;
  // The division drops any partial frame: 134217728 bytes of memory hold 64 frames of 2097152
  // bytes. Memory smaller than one frame gives 0 frames, and a total size of 0 is passed on.
  const uint64_t frames = memory_bytes / frame_bytes;
  status = m_pDevice->SetFrameBuffer(0, static_cast<uint32_t>(frame_bytes * frames),
                                     static_cast<uint32_t>(frame_bytes), bin_code);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  return m_pDevice->SetStreamPixelFormat(m_outFormat);
}

uint8_t CSensorBase::BinModeCode(int mode) { return mode == 1 || mode == 2 ? mode : 0; }

// The header only forward-declares imginf, so these forwarding bodies have to stay here, where the
// full type is visible. The status of the device call goes back to the driver as it is.
int CSensorBase::GetDeviceType() const { return m_pDevice->GetDeviceType(); }
int CSensorBase::WriteSensorReg8(uint8_t address, uint8_t format) {
  return m_pDevice->WriteSensorReg8(address, format);
}
int CSensorBase::WriteSensorReg(uint16_t reg, uint16_t value) {
  return m_pDevice->WriteSensorReg(reg, value);
}
int CSensorBase::WriteSensorRegs(std::initializer_list<uint16_t> pairs) {
  // The device is given the number of pairs, not of words: four words are passed as a count of 2.
  assert(pairs.size() > 0 && pairs.size() % 2 == 0 &&
         "regAndVal.size() > 0 && (regAndVal.size() % 2) == 0");
  return m_pDevice->WriteSensorRegs(pairs.begin(), static_cast<int>(pairs.size() / 2));
}
// Filters the table into one flat list and sends it in a single call, keeping the order. Rows
// reg(0x10, 1), kUnknownRow, wait_ms(5) become 0x10, 1, 0xFFFF, 5 with a count of 2; the pause is
// marked known and so keeps its place in the sequence.
int CSensorBase::WriteRegTable(std::span<const Reg_Row> rows) {
  std::vector<uint16_t> pairs;
  pairs.reserve(2 * rows.size());
  for (const Reg_Row& row : rows) {
    // The flag decides, not the register number: a row from open_value names a real register, and
    // sending it would write its placeholder 0.
    if (!row.known) continue;
    pairs.push_back(row.reg);
    pairs.push_back(row.value);
  }
  // A table may consist of open rows alone; that counts as success and the device is not called.
  if (pairs.empty()) return CAMERA_STATUS_SUCCESS;
  return m_pDevice->WriteSensorRegs(pairs.data(), static_cast<int>(pairs.size() / 2));
}
int CSensorBase::ReadSensorReg(uint16_t reg, uint16_t* value) {
  return m_pDevice->ReadSensorReg(reg, value);
}
int CSensorBase::WriteFpgaReg(uint16_t reg, uint32_t value) {
  return m_pDevice->WriteFpgaReg(reg, value);
}
int CSensorBase::ReadFpgaReg(uint16_t reg, uint32_t* value) {
  return m_pDevice->ReadFpgaReg(reg, value);
}
int CSensorBase::SetGpioDirection(int pin, int direction) {
  return m_pDevice->SetGpioDirection(pin, direction);
}
int CSensorBase::SetGpio(int pin, int level) { return m_pDevice->SetGpio(pin, level); }
int CSensorBase::SetupClock(uint8_t m, uint8_t d, uint8_t o0, uint8_t o1, uint8_t o2,
                            uint8_t o3, uint8_t o4, uint8_t o5) {
  return m_pDevice->SetupClock(m, d, o0, o1, o2, o3, o4, o5);
}
int CSensorBase::SetClockEnable(uint8_t enable) { return m_pDevice->SetClockEnable(enable); }
int CSensorBase::SetFpgaControl(uint16_t word) { return m_pDevice->SetFpgaControl(word); }
int CSensorBase::SetFpgaLineTiming(uint16_t frame_length, uint16_t line_length,
                                   uint8_t sync_width) {
  return m_pDevice->SetFpgaLineTiming(frame_length, line_length, sync_width);
}
int CSensorBase::SetTriggerTiming(uint16_t first, uint16_t second) {
  return m_pDevice->SetTriggerTiming(first, second);
}
int CSensorBase::SetTriggerConfig(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  return m_pDevice->SetTriggerConfig(a, b, c, d);
}
int CSensorBase::GetTriggerConfig(uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d) {
  return m_pDevice->GetTriggerConfig(a, b, c, d);
}
int CSensorBase::SoftTriggerPulse() { return m_pDevice->SoftTriggerPulse(); }
// Inside a driver the name Sleep finds this member before any global function of that name, so its
// pauses go through the device.
void CSensorBase::Sleep(uint32_t ms) { m_pDevice->Sleep(ms); }

}  // namespace vnt
