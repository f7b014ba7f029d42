// The model factory: a camera type code becomes the camera object of a slot, with the
// model's id prefix, the members only the factory knows and a frame queue sized for the
// model's sensor.

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "sdk/hvxccd/src/DAD5OZEBASE.h"
#include "sdk/hvxccd/src/HVX5IIBASE.h"
#include "sdk/hvxccd/src/HVX5IIICOMMON.h"
#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/RIV4040EZE.h"
#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

namespace {

enum class Check : uint8_t { none, fx2, fx3 };

struct Factory_Row {
  uint32_t code;
  std::unique_ptr<HVXBASE> (*make)();
  const char* prefix;    // at most 14 characters
  bool construct_param;  // InitCameraConstructParam right after construction
  bool fx3;
  Check check;  // the firmware version read last, with its minimum date
  uint32_t year, month, day;
};

template <typename T>
std::unique_ptr<HVXBASE> make() {
  return std::make_unique<T>();
}

const Factory_Row kRows[] = {
    {16, [] { return new_DOR16(); }, "DOR16-M-", true, false, Check::none, 0, 0, 0},
    {60, [] { return new_RIR6(); }, "RIR6-M-", true, false, Check::none, 0, 0, 0},
    {70, [] { return new_RID7(); }, "RID7-M-", true, false, Check::none, 0, 0, 0},
    {220, [] { return new_ZAD2E(); }, "ZAD2E-M-", false, false, Check::none, 0, 0, 0},
    {221, [] { return new_VUV2UVO(); }, "VUV2UVO-M-", true, false, Check::none, 0, 0, 0},
    {361, [] { return new_VUD16000(); }, "VUD16000-M-", true, false, Check::none, 0, 0, 0},
    {400, [] { return new_DAV8(); }, "DAV8-C-", true, false, Check::none, 0, 0, 0},
    {453, [] { return new_DAV8PRO(); }, "DAV8PRO-C-", true, false, Check::none, 0, 0, 0},
    {613, [] { return new_ZAZ12(); }, "ZAZ12-C-", true, false, Check::none, 0, 0, 0},
    {890, [] { return new_DU8300(); }, "DU8300-M-", false, false, Check::fx2, 16, 7, 5},
    {891, [] { return new_DAV8L(); }, "DAV8L-C-", true, false, Check::none, 0, 0, 0},
    {892, [] { return new_VOR9A(); }, "VOR9A-M-", true, false, Check::none, 0, 0, 0},
    {893, [] { return new_RIR10(); }, "RIR10-C-", true, false, Check::none, 0, 0, 0},
    {894, [] { return new_RUZ11(); }, "RUZ11-M-", true, false, Check::none, 0, 0, 0},
    {895, [] { return new_RIV21(); }, "RIV21-M-", true, false, Check::none, 0, 0, 0},
    {896, [] { return new_ZUD22(); }, "ZUD22-M-", true, false, Check::none, 0, 0, 0},
    {897, [] { return new_DUR23(); }, "DUR23-M-", true, false, Check::none, 0, 0, 0},
    {898, [] { return new_DED15(); }, "DED15-M-", true, false, Check::none, 0, 0, 0},
    {899, [] { return new_ROZ27(); }, "ROZ27-M-", true, false, Check::none, 0, 0, 0},
    {900, [] { return new_RIR90O(); }, "90A-Series-M-", true, false, Check::fx2, 20, 1, 7},
    {901, [] { return new_ZAD16200O(); }, "16200A-M-", true, false, Check::fx2, 16, 9, 20},
    {902, [] { return new_RID28(); }, "RID28-M-", true, false, Check::none, 0, 0, 0},
    {903, [] { return new_DOR814A(); }, "814A-Series-M-", true, false, Check::fx2, 16, 9, 20},
    {905, [] { return new_DAZ9U(); }, "DAZ9U-M-", true, false, Check::none, 0, 0, 0},
    {906, [] { return new_ZAZ16803U(); }, "16803-M-", true, false, Check::none, 0, 0, 0},
    {907, [] { return new_DUZ29(); }, "DUZ29M-", true, false, Check::fx2, 16, 6, 2},
    {908, [] { return new_RARAZ1600(); }, "RARAZ1600-M-", false, false, Check::none, 0, 0, 0},
    {916, [] { return new_DER695U(); }, "695A-M-", true, false, Check::fx2, 16, 9, 19},
    {930, [] { return new_DAZ09000I(); }, "09000-M-", true, false, Check::none, 0, 0, 0},
    {1001, [] { return new_RAR0I(); }, "RAR0I-M-", false, false, Check::none, 0, 0, 0},
    {1006, [] { return new_REZ132O(); }, "REZ132O-C-", false, false, Check::none, 0, 0, 0},
    {2001, [] { return new_HVX5(); }, "HVX5-M-", true, false, Check::none, 0, 0, 0},
    {3001, [] { return new_HVX5II(); }, "HVX5II-M-", true, false, Check::none, 0, 0, 0},
    {3002, [] { return new_DAD5OZE_M(); }, "DAD5OZE-M-", true, false, Check::none, 0, 0, 0},
    {3003, [] { return make<DAD5OZE_C>(); }, "DAD5OZE-C-", true, false, Check::none, 0, 0, 0},
    {3008, [] { return new_DAV5IZO(); }, "DAV5IZO-", true, false, Check::none, 0, 0, 0},
    {3009, [] { return new_DEDAVUZ5S_M(); }, "DEDAVUZ5S-M-", false, false, Check::fx2, 17, 1, 3},
    {3010, [] { return new_DEDAVUZ5S_C(); }, "DEDAVUZ5S-C-", false, false, Check::fx2, 17, 1, 3},
    {3011, [] { return new_ZED5OZU_C(); }, "ZED5OZU-C-", true, false, Check::none, 0, 0, 0},
    {3012, [] { return new_DOV5AVA_C(); }, "DOV5AVA-C-", true, false, Check::none, 0, 0, 0},
    {3013, [] { return new_DEDAVUZ5F_M(); }, "DEDAVUZ5F-M-", false, false, Check::fx2, 17, 1, 3},
    {3014, [] { return make<ZED5OZU_M>(); }, "ZED5OZU-M-", true, false, Check::none, 0, 0, 0},
    {3015, [] { return new_DOR5AZE_C(); }, "DOR5AZE-C-", true, false, Check::none, 0, 0, 0},
    {3016, [] { return new_VUVUVOZURO(); }, "VUVUVOZURO-", false, false, Check::none, 0, 0, 0},
    {4001, [] { return new_VAD5IVA174M(); }, "VAD5IVA174M-", true, true, Check::fx3, 16, 1, 28},
    {4002, [] { return new_VAD5IVA174C(); }, "VAD5IVA174C-", true, true, Check::fx3, 16, 1, 28},
    {4004, [] { return new_DED174M(); }, "DED174M-", true, true, Check::fx3, 18, 3, 30},
    {4005, [] { return new_DED174C(); }, "DED174C-", true, true, Check::fx3, 18, 3, 30},
    {4007, [] { return new_VID5EVI178BASE(0); }, "VID5EVI178C-", true, true, Check::fx3, 15, 12,
     29},
    {4008, [] { return new_VID5EVI178BASE(0); }, "VID5EVI178M-", true, true, Check::fx3, 15, 12,
     29},
    {4010, [] { return new_REV178M(); }, "REV178M-", true, true, Check::fx3, 18, 3, 30},
    {4011, [] { return new_REV178C(); }, "REV178C-", true, true, Check::fx3, 18, 3, 30},
    {4013, [] { return new_ZOZ5AZE185C(); }, "ZOZ5AZE185C-", true, true, Check::fx3, 16, 1, 10},
    {4019, [] { return new_DUZ5IVO224C(); }, "DUZ5IVO224C-", true, true, Check::fx3, 15, 12, 23},
    {4023, [] { return new_RUD224C(); }, "RUD224C-", true, true, Check::fx3, 18, 3, 30},
    {4025, [] { return new_DUZ5IDI290C(); }, "DUZ5IDI290C-", true, true, Check::fx3, 16, 1, 27},
    {4026, [] { return new_RER5IRU290Z(); }, "RER5IRU290Z-", true, true, Check::fx3, 16, 1, 27},
    {4028, [] { return new_ROV290E(); }, "ROV290E-", true, true, Check::fx3, 18, 3, 30},
    {4029, [] { return new_RIZ290C(); }, "RIZ290C-", true, true, Check::fx3, 18, 3, 30},
    {4031, [] { return new_DOZ5ODA236R(); }, "DOZ5ODA236R-", true, true, Check::none, 0, 0, 0},
    {4036, [] { return new_ROD5AZIZ400O(); }, "DOD42-", true, true, Check::fx3, 18, 3, 12},
    {4038, [] { return new_DUD163M(); }, "DUD163M-", true, true, Check::fx3, 18, 3, 30},
    {4039, [] { return new_DUD163C(); }, "DUD163C-", true, true, Check::fx3, 18, 3, 30},
    {4041, [] { return new_DEV165I(); }, "DEV165I-", true, true, Check::none, 0, 0, 0},
    {4043, [] { return new_DOD367E(); }, "DOD367E-", true, true, Check::fx3, 18, 3, 30},
    {4044, [] { return new_VEZ183(); }, "VEZ183M-", true, true, Check::fx3, 18, 3, 30},
    {4045, [] { return new_VEZ183C(); }, "VEZ183C-", true, true, Check::fx3, 18, 3, 30},
    {4046, [] { return make<HVX5IIICOMMON>(); }, "VERUdaruziVid-", true, true, Check::none, 0, 0,
     0},
    {4048, [] { return new_ZOV247A(); }, "ZOV247A-", true, true, Check::fx3, 19, 10, 3},
    {4049, [] { return new_VIRAREZ6A(); }, "VIRAREZ6A-", false, true, Check::none, 0, 0, 0},
    {4051, [] { return new_REV168E(); }, "REV168E-", true, true, Check::fx3, 18, 3, 30},
    {4053, [] { return new_ZIV128O(); }, "ZIV128O-", true, true, Check::fx3, 18, 3, 30},
    {4054, [] { return new_REZ294IVO(1, 0); }, "RID294-", true, true, Check::fx3, 18, 3, 30},
    {4055, [] { return new_ZIZ2020(); }, "ZIZ2020-", true, true, Check::none, 0, 0, 0},
    {4056, [] { return new_RIV4040(); }, "RIV4040-", true, true, Check::none, 0, 0, 0},
    {4058, [] { return new_ZAD42IRI(); }, "ZAD42IRI-", true, true, Check::none, 0, 0, 0},
    {4059, [] { return new_DEV6060(); }, "DEV6060-", true, true, Check::none, 0, 0, 0},
    {4060, [] { return make<VOR411>(); }, "VOR411-", true, true, Check::none, 0, 0, 0},
    {4062, [] { return new_VAD600O(); }, "VAD600O-", true, true, Check::fx3, 19, 12, 3},
    {4063, [] { return new_REV600E(); }, "REV600E-", true, true, Check::fx3, 19, 12, 3},
    {4064, [] { return new_RIV0204(); }, "HVX5III0204-", true, true, Check::none, 0, 0, 0},
    {4066, [] { return new_VOR411MERIS(); }, "VOR411M-", true, true, Check::none, 0, 0, 0},
    {4067, [] { return new_VOR411CERIS(); }, "VOR411C-", true, true, Check::none, 0, 0, 0},
    {4068, [] { return new_DOD367E(); }, "REV367PROC-", true, true, Check::fx3, 19, 10, 21},
    {4069, [] { return new_DOR268I(1); }, "DOR268I-", true, true, Check::fx3, 19, 11, 11},
    {4070, [] { return new_DUR410E(); }, "DUR410E-", true, true, Check::none, 0, 0, 0},
    {4071, [] { return new_DED432(); }, "DED432-", true, true, Check::none, 0, 0, 0},
    {4072, [] { return new_VOR342(); }, "VOR342-", true, true, Check::none, 0, 0, 0},
    {4074, [] { return new_ZIV128O(); }, "ZOD128PROC-", true, true, Check::fx3, 18, 3, 30},
    {4076, [] { return new_DUZ5IDI290C(); }, "VOZ5IRE462C-", true, true, Check::none, 0, 0, 0},
    {4078, [] { return new_ROV533O(); }, "ROV533O-", true, true, Check::none, 0, 0, 0},
    {4079, [] { return new_RID492U(); }, "RID492U-", true, true, Check::none, 0, 0, 0},
    {4081, [] { return new_DIR461M(); }, "DIR461M-", true, true, Check::none, 0, 0, 0},
    {4082, [] { return new_DIR461C(); }, "DIR461C-", true, true, Check::none, 0, 0, 0},
    {4083, [] { return new_RID492UT(); }, "RID492UT-", true, true, Check::none, 0, 0, 0},
    {4084, [] { return new_HVX5III485(); }, "HVX5III485C-", true, true, Check::none, 0, 0, 0},
    {4086, [] { return new_REZ294IVO(0, 1); }, "REZ294IVOM-", true, true, Check::fx3, 18, 3, 30},
    {4087, [] { return new_REZ294IVO(1, 1); }, "REZ294IVOC-", true, true, Check::fx3, 18, 3, 30},
    {4088, [] { return make<RIV4040EZE>(); }, "RIV4040EZEF-", true, true, Check::none, 0, 0, 0},
    {4089, [] { return make<RIV4040EZE>(); }, "RIV4040EZEB-", true, true, Check::none, 0, 0, 0},
    {4090, [] { return new_DOR268I(0); }, "VIZ268M-", true, true, Check::fx3, 19, 11, 11},
    {4091, [] { return make<RIV4040EZE>(); }, "RIV4040EZEFN-", true, true, Check::none, 0, 0, 0},
    {4092, [] { return make<RIV4040EZE>(); }, "RIV4040EZEBN-", true, true, Check::none, 0, 0, 0},
    {4093, [] { return new_VUV990(); }, "VUV990-", true, true, Check::none, 0, 0, 0},
    {4094, [] { return new_VID5EVI178BASE(1); }, "Zozadu178-", true, true, Check::fx3, 15, 12, 29},
    {4095, [] { return make<DAD5OZE_C>(); }, "RevEvIre-", true, false, Check::none, 0, 0, 0},
    {4096, [] { return new_DAD5OZE_M(); }, "ZIRORer-", true, false, Check::none, 0, 0, 0},
    {4097, [] { return new_DAZ550(); }, "DAZ550PM-", true, true, Check::fx3, 20, 7, 26},
    {4098, [] { return new_DAZ550(); }, "DAZ550PC-", true, true, Check::fx3, 20, 7, 26},
    {4099, [] { return new_DAZ550(); }, "DAZ550M-", true, true, Check::fx3, 20, 7, 26},
    {4100, [] { return new_DAZ550(); }, "DAZ550C-", true, true, Check::fx3, 20, 7, 26},
    {4101, [] { return new_HVX5III482C(); }, "HVX5III482C-", true, true, Check::none, 0, 0, 0},
    {4102, [] { return new_VIZ5ODA464(); }, "VIZ5ODA464-", true, true, Check::none, 0, 0, 0},
    {4106, [] { return new_VEZ183A(0); }, "VEZ183AM-", true, true, Check::none, 0, 0, 0},
    {4107, [] { return new_VEZ183A(1); }, "VEZ183AC-", true, true, Check::none, 0, 0, 0},
    {4109, [] { return new_ZUD5UDE334(0); }, "ZUD5UDE334M-", true, true, Check::none, 0, 0, 0},
    {4110, [] { return new_ZUD5UDE334(1); }, "ZUD5UDE334C-", true, true, Check::none, 0, 0, 0},
    {4111, [] { return new_VID991(); }, "VID991-", true, true, Check::none, 0, 0, 0},
    {4112, [] { return new_ZOZ1253(); }, "ZOZ1253-", true, true, Check::none, 0, 0, 0},
    {4113, [] { return new_ROD5ORI415(); }, "ROD5ORI415-", true, true, Check::none, 0, 0, 0},
    {9001, [] { return new_DEDUZ800I(); }, "DEDUZ800I-M-", false, false, Check::none, 0, 0, 0},
    {9004, [] { return new_REZ08050U(); }, "REZ08050U-M-", true, false, Check::none, 0, 0, 0},
    {9008, [] { return new_VUZ16000O(); }, "VUZ16000O-M-", true, false, Check::none, 0, 0, 0},
    {9009, [] { return new_ZED160002UR(); }, "ZED160002UR-M-", true, false, Check::none, 0, 0, 0},
    {9010, [] { return new_VOR814O(); }, "VOR814O-", true, false, Check::none, 0, 0, 0},
    {9011, [] { return new_ROV45ER(); }, "ROV45ER-", true, false, Check::none, 0, 0, 0},
    {9013, [] { return new_VEZ50UR(); }, "VEZ50UR-", true, false, Check::none, 0, 0, 0},
};

// PCIe cameras: the colour flag of the camera's link picks the class or the prefix.
struct Pcie_Row {
  Factory_Row colour;
  Factory_Row mono;
};
const Pcie_Row kPcieRows[] = {
    {{0x66184043, [] { return make<RIV4040EZE>(); }, "RIV4040PPCIE-", true, false, Check::none, 0, 0, 0},
     {0x66184043, [] { return make<RIV4040EZE>(); }, "RIV4040PPCIE-", true, false, Check::none, 0, 0, 0}},
    {{0x6618C269, [] { return new_DOR268I(0); }, "DOR268IPCIE-", true, false, Check::none, 0, 0, 0},
     {0x6618C269, [] { return new_DOR268I(0); }, "VIZ268MPCIE-", true, false, Check::none, 0, 0, 0}},
    {{0x6618C414, [] { return new_VOR411CERIS(); }, "VOR411CERIS-", true, false, Check::none, 0, 0, 0},
     {0x6618C414, [] { return new_VOR411MERIS(); }, "VOR411MERIS-", true, false, Check::none, 0, 0, 0}},
    {{0x6618C462, [] { return new_DIR461C(); }, "DIR461CPCIE-", true, false, Check::none, 0, 0, 0},
     {0x6618C462, [] { return new_DIR461M(); }, "DIR461MPCIE-", true, false, Check::none, 0, 0, 0}},
    {{0x6618C603, [] { return new_VAD600O(); }, "VAD600OPCIE-", true, false, Check::none, 0, 0, 0},
     {0x6618C603, [] { return new_REV600E(); }, "REV600EPCIE-", true, false, Check::none, 0, 0, 0}},
};

// The row of a camera type; for a PCIe type the one its colour flag chooses.
const Factory_Row* find_row(uint32_t code, uint32_t index) {
  for (const Factory_Row& r : kRows)
    if (r.code == code) return &r;
  for (const Pcie_Row& r : kPcieRows) {
    if (r.colour.code != code) continue;
    uint8_t colour = 0;
    std::scoped_lock lock(cydevMutex);
    if (const PcieCameraLink* link = cydev[index].pcieLink.get()) colour = link->linkFlag;
    return colour == 1 ? &r.colour : &r.mono;
  }
  return nullptr;
}

std::mutex override_mutex;
Hvxccd::Model_Maker model_override;

std::unique_ptr<HVXBASE> make_object(const Factory_Row& row) {
  Hvxccd::Model_Maker maker;
  {
    std::scoped_lock lock(override_mutex);
    maker = model_override;
  }
  if (maker)
    if (std::unique_ptr<HVXBASE> object = maker(row.code)) return object;
  return row.make();
}

}  // namespace

namespace Hvxccd {

Model_Factory_Override::Model_Factory_Override(Model_Maker maker) {
  std::scoped_lock lock(override_mutex);
  previous_ = std::exchange(model_override, std::move(maker));
}

Model_Factory_Override::~Model_Factory_Override() {
  std::scoped_lock lock(override_mutex);
  model_override = std::move(previous_);
}

}  // namespace Hvxccd

uint32_t InitHVXCCDClass(uint32_t camera_type, uint32_t index) {
  hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCDClass|InitHVXCCDClass(camType,index):  %d %d",
             static_cast<int>(camera_type), static_cast<int>(index));
  if (index >= kSlotCount) return 0xFFFFFFFF;
  {
    std::scoped_lock lock(cydevMutex);
    std::memset(cydev[index].id, 0, sizeof cydev[index].id);
  }
  const Factory_Row* row = find_row(camera_type, index);
  if (!row) {
    hvxccd_log(4, "HVXCCDRD|HVXCCD|InitHVXCCDClass|Camera Type is not correct %d",
               static_cast<int>(camera_type));
    return 0xFFFFFFFF;
  }
  if (camera_type == 2001) hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCDClass|NEW HVX5() CLASS BEGIN");
  std::unique_ptr<HVXBASE> object = make_object(*row);
  HVXBASE* camera = object.get();
  std::unique_ptr<HVXBASE> replaced;
  {
    std::scoped_lock lock(cydevMutex);
    replaced = std::exchange(cydev[index].qcam, std::move(object));
  }
  // The object of an earlier call for this slot goes outside the lock: its destructor joins.
  replaced.reset();
  if (row->construct_param) camera->InitCameraConstructParam();
  if (camera_type == 2001) hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCDClass|NEW HVX5() CLASS SUCCESS");
  char id[64] = {};
  {
    std::scoped_lock lock(cydevMutex);
    std::snprintf(cydev[index].id, sizeof cydev[index].id, "%s", row->prefix);
    std::memcpy(id, cydev[index].id, sizeof id);
  }
  if (row->fx3) camera->isFX3 = 1;
  // The version is only read (and logged); an old firmware is not refused.
  if (row->check == Check::fx3) CheckFX3FWVersion(index, row->year, row->month, row->day);
  if (row->check == Check::fx2) CheckFX2FWVersion(index, row->year, row->month, row->day);
  hvxccd_log(4, "HVXCCDRD|HVXCCD|InitHVXCCDClass|index = %d cydev[index].id = %s",
             static_cast<int>(index), id);
  hvxccd_log(4, "HVXCCDRD|HVXCCD|InitHVXCCDClass|nSize ccdimagew ccdimageh %d %d",
             static_cast<int>(camera->ccdimagew), static_cast<int>(camera->ccdimageh));
  // Four bytes for each pixel of an image 100 pixels wider and taller than the sensor's.
  const uint32_t frame_length = (camera->ccdimagew + 100) * (camera->ccdimageh + 100) * 4;
  uint32_t queue_size = 0;
  {
    std::scoped_lock lock(cydevMutex);
    HVXCCDCameraSlot& s = cydev[index];
    if (s.queueSize < frame_length) {
      s.queueSize = frame_length;
      hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCDClass|imagequeuelength %d framelength %d",
                 static_cast<int>(s.queueSize), static_cast<int>(frame_length));
    } else {
      hvxccd_log(4,
                 "HVXCCD|HVXCCD|InitHVXCCDClass|set imagequeue Length Error imagequeuelength %d "
                 "framelength %d",
                 static_cast<int>(s.queueSize), static_cast<int>(frame_length));
    }
    // The PRO variants of the REZ294IVO stream more than their sensor size says.
    if (camera_type == 4086 || camera_type == 4087) s.queueSize = 200000000;
    queue_size = s.queueSize;
  }
  uint32_t result = 0;
  // A size beyond what the queue can count is refused like a failed allocation.
  if (!cydev[index].frameQueue.Initialize(
          queue_size > 0x7FFFFFFF ? -1 : static_cast<int32_t>(queue_size))) {
    hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCDClass|ERROR");
    result = 0xFFFFFFFF;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCDClass|END");
  camera->camtype = camera_type;
  camera->vrreadstatus = 0;
  return result;
}
