// The model factory on every row of its table (class and family base, id prefix, the
// construction step, the USB 3 controller flag, the firmware read, the frame queue), and the
// constructor defaults of the family bases.

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <typeinfo>

#include "Hvx_Test_Support.h"
#include "sdk/hvxccd/src/DAD5OZEBASE.h"
#include "sdk/hvxccd/src/DEDAVUZ5BASE.h"
#include "sdk/hvxccd/src/DUZ5IDI290BASE.h"
#include "sdk/hvxccd/src/DUZ5IDI290COOLBASE.h"
#include "sdk/hvxccd/src/DUZ5IVO224BASE.h"
#include "sdk/hvxccd/src/DUZ5IVO224COOLBASE.h"
#include "sdk/hvxccd/src/HVX5IIBASE.h"
#include "sdk/hvxccd/src/HVX5IIIBASE.h"
#include "sdk/hvxccd/src/HVX5IIICOMMON.h"
#include "sdk/hvxccd/src/HVXABASE.h"
#include "sdk/hvxccd/src/HVXOLDBASE.h"
#include "sdk/hvxccd/src/VED5AZODAZIZIVOVAR.h"
#include "sdk/hvxccd/src/VID5EVI178BASE.h"
#include "sdk/hvxccd/src/VID5EVI178COOLBASE.h"
#include "sdk/hvxccd/src/REZ294IVO.h"
#include "sdk/hvxccd/src/RIV4040EZE.h"
#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"

namespace {

// Gives the readable name of the object's dynamic type. typeid looks at the real class because
// HVXBASE is polymorphic and the object is passed by reference. If demangling fails, the raw type
// name is returned instead.
std::string class_of(const HVXBASE& object) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
  std::string text = status == 0 && name ? name : typeid(object).name();
  // __cxa_demangle allocates the name with malloc, so it is freed here, after text has taken its
  // copy. If demangling failed the pointer is null, which free accepts.
  std::free(name);
  return text;
}

// The deepest family base the object derives from.
std::string family_of(HVXBASE* o) {
  // The order decides the answer, since a cast to a base succeeds for everything derived from it.
  // RUD224C is also an HVX5IIIBASE, so testing that base first would hide its VED5AZODAZIZIVOVAR
  // family. DAD5OZEBASE has to come before HVX5IIBASE for the same reason.
  if (dynamic_cast<VED5AZODAZIZIVOVAR*>(o)) return "VED5AZODAZIZIVOVAR";
  if (dynamic_cast<VIR5AZIRADEZOZU*>(o)) return "VIR5AZIRADEZOZU";
  if (dynamic_cast<HVX5IIICOMMON*>(o)) return "HVX5IIICOMMON";
  if (dynamic_cast<HVX5IIIBASE*>(o)) return "HVX5IIIBASE";
  if (dynamic_cast<DEDAVUZ5BASE*>(o)) return "DEDAVUZ5BASE";
  if (dynamic_cast<DAD5OZEBASE*>(o)) return "DAD5OZEBASE";
  if (dynamic_cast<HVX5IIBASE*>(o)) return "HVX5IIBASE";
  if (dynamic_cast<HVXABASE*>(o)) return "HVXABASE";
  if (dynamic_cast<HVXOLDBASE*>(o)) return "HVXOLDBASE";
  // Reached by models that derive from the common base directly, such as RIR6 with code 60.
  return "HVXBASE";
}

// What the factory must produce for one type code. The family is the first match in family_of, and
// construct_param tells whether the construction step must show up in the log.
struct Row {
  uint32_t code;
  const char* cls;
  const char* family;
  const char* prefix;
  bool construct_param;
  bool fx3;
  // Names the controller layout in which the firmware version must be read, or is empty if no read
  // may happen. It is kept apart from fx3 because many rows with the flag set, such as 4031,
  // expect no read.
  std::string check;  // "", "FX2" or "FX3"
};

// A class can serve several codes with different prefixes: 4043 and 4068 both build DOD367E, as
// DOD367E- and REV367PROC-. A prefix need not resemble its class either, as 4036 shows. A new
// model in the factory needs a row here, as the tests walk this list and cannot notice a code that
// is absent from it.
const std::vector<Row> kRows = {
    {16, "DOR16", "HVXOLDBASE", "DOR16-M-", true, false, ""},
    {60, "RIR6", "HVXBASE", "RIR6-M-", true, false, ""},
    {70, "RID7", "HVXOLDBASE", "RID7-M-", true, false, ""},
    {220, "ZAD2E", "HVXOLDBASE", "ZAD2E-M-", false, false, ""},
    {221, "VUV2UVO", "HVXOLDBASE", "VUV2UVO-M-", true, false, ""},
    {361, "VUD16000", "HVXBASE", "VUD16000-M-", true, false, ""},
    {400, "DAV8", "HVXBASE", "DAV8-C-", true, false, ""},
    {453, "DAV8PRO", "HVXOLDBASE", "DAV8PRO-C-", true, false, ""},
    {613, "ZAZ12", "HVXOLDBASE", "ZAZ12-C-", true, false, ""},
    {890, "DU8300", "HVXABASE", "DU8300-M-", false, false, "FX2"},
    {891, "DAV8L", "HVXOLDBASE", "DAV8L-C-", true, false, ""},
    {892, "VOR9A", "HVXOLDBASE", "VOR9A-M-", true, false, ""},
    {893, "RIR10", "HVXOLDBASE", "RIR10-C-", true, false, ""},
    {894, "RUZ11", "HVXOLDBASE", "RUZ11-M-", true, false, ""},
    {895, "RIV21", "HVXOLDBASE", "RIV21-M-", true, false, ""},
    {896, "ZUD22", "HVXOLDBASE", "ZUD22-M-", true, false, ""},
    {897, "DUR23", "HVXOLDBASE", "DUR23-M-", true, false, ""},
    {898, "DED15", "HVXOLDBASE", "DED15-M-", true, false, ""},
    {899, "ROZ27", "HVXABASE", "ROZ27-M-", true, false, ""},
    {900, "RIR90O", "HVXABASE", "90A-Series-M-", true, false, "FX2"},
    {901, "ZAD16200O", "HVXABASE", "16200A-M-", true, false, "FX2"},
    {902, "RID28", "HVXABASE", "RID28-M-", true, false, ""},
    {903, "DOR814A", "HVXABASE", "814A-Series-M-", true, false, "FX2"},
    {905, "DAZ9U", "HVXOLDBASE", "DAZ9U-M-", true, false, ""},
    {906, "ZAZ16803U", "HVXABASE", "16803-M-", true, false, ""},
    {907, "DUZ29", "HVXABASE", "DUZ29M-", true, false, "FX2"},
    {908, "RARAZ1600", "HVXBASE", "RARAZ1600-M-", false, false, ""},
    {916, "DER695U", "HVXABASE", "695A-M-", true, false, "FX2"},
    {930, "DAZ09000I", "HVXABASE", "09000-M-", true, false, ""},
    {1001, "RAR0I", "HVXOLDBASE", "RAR0I-M-", false, false, ""},
    {1006, "REZ132O", "HVXBASE", "REZ132O-C-", false, false, ""},
    {2001, "HVX5", "HVXOLDBASE", "HVX5-M-", true, false, ""},
    {3001, "HVX5II", "HVX5IIBASE", "HVX5II-M-", true, false, ""},
    {3002, "DAD5OZE_M", "DAD5OZEBASE", "DAD5OZE-M-", true, false, ""},
    {3003, "DAD5OZE_C", "DAD5OZEBASE", "DAD5OZE-C-", true, false, ""},
    {3008, "DAV5IZO", "HVX5IIBASE", "DAV5IZO-", true, false, ""},
    {3009, "DEDAVUZ5S_M", "DEDAVUZ5BASE", "DEDAVUZ5S-M-", false, false, "FX2"},
    {3010, "DEDAVUZ5S_C", "DEDAVUZ5BASE", "DEDAVUZ5S-C-", false, false, "FX2"},
    {3011, "ZED5OZU_C", "HVX5IIBASE", "ZED5OZU-C-", true, false, ""},
    {3012, "DOV5AVA_C", "HVX5IIBASE", "DOV5AVA-C-", true, false, ""},
    {3013, "DEDAVUZ5F_M", "DEDAVUZ5BASE", "DEDAVUZ5F-M-", false, false, "FX2"},
    {3014, "ZED5OZU_M", "HVX5IIBASE", "ZED5OZU-M-", true, false, ""},
    {3015, "DOR5AZE_C", "HVX5IIBASE", "DOR5AZE-C-", true, false, ""},
    {3016, "VUVUVOZURO", "DAD5OZEBASE", "VUVUVOZURO-", false, false, ""},
    {4001, "VAD5IVA174M", "VIR5AZIRADEZOZU", "VAD5IVA174M-", true, true, "FX3"},
    {4002, "VAD5IVA174C", "VIR5AZIRADEZOZU", "VAD5IVA174C-", true, true, "FX3"},
    {4004, "DED174M", "VIR5AZIRADEZOZU", "DED174M-", true, true, "FX3"},
    {4005, "DED174C", "VIR5AZIRADEZOZU", "DED174C-", true, true, "FX3"},
    {4007, "VID5EVI178BASE", "HVX5IIIBASE", "VID5EVI178C-", true, true, "FX3"},
    {4008, "VID5EVI178BASE", "HVX5IIIBASE", "VID5EVI178M-", true, true, "FX3"},
    {4010, "REV178M", "VED5AZODAZIZIVOVAR", "REV178M-", true, true, "FX3"},
    {4011, "REV178C", "VED5AZODAZIZIVOVAR", "REV178C-", true, true, "FX3"},
    {4013, "ZOZ5AZE185C", "HVX5IIIBASE", "ZOZ5AZE185C-", true, true, "FX3"},
    {4019, "DUZ5IVO224C", "HVX5IIIBASE", "DUZ5IVO224C-", true, true, "FX3"},
    {4023, "RUD224C", "VED5AZODAZIZIVOVAR", "RUD224C-", true, true, "FX3"},
    {4025, "DUZ5IDI290C", "HVX5IIIBASE", "DUZ5IDI290C-", true, true, "FX3"},
    {4026, "RER5IRU290Z", "HVX5IIIBASE", "RER5IRU290Z-", true, true, "FX3"},
    {4028, "ROV290E", "VED5AZODAZIZIVOVAR", "ROV290E-", true, true, "FX3"},
    {4029, "RIZ290C", "VED5AZODAZIZIVOVAR", "RIZ290C-", true, true, "FX3"},
    {4031, "DOZ5ODA236R", "HVXBASE", "DOZ5ODA236R-", true, true, ""},
    {4036, "ROD5AZIZ400O", "VIR5AZIRADEZOZU", "DOD42-", true, true, "FX3"},
    {4038, "DUD163M", "VED5AZODAZIZIVOVAR", "DUD163M-", true, true, "FX3"},
    {4039, "DUD163C", "VED5AZODAZIZIVOVAR", "DUD163C-", true, true, "FX3"},
    {4041, "DEV165I", "VIR5AZIRADEZOZU", "DEV165I-", true, true, ""},
    {4043, "DOD367E", "VIR5AZIRADEZOZU", "DOD367E-", true, true, "FX3"},
    {4044, "VEZ183", "VIR5AZIRADEZOZU", "VEZ183M-", true, true, "FX3"},
    {4045, "VEZ183C", "VIR5AZIRADEZOZU", "VEZ183C-", true, true, "FX3"},
    {4046, "HVX5IIICOMMON", "HVX5IIICOMMON", "VERUdaruziVid-", true, true, ""},
    {4048, "ZOV247A", "VIR5AZIRADEZOZU", "ZOV247A-", true, true, "FX3"},
    {4049, "VIRAREZ6A", "VED5AZODAZIZIVOVAR", "VIRAREZ6A-", false, true, ""},
    {4051, "REV168E", "VIR5AZIRADEZOZU", "REV168E-", true, true, "FX3"},
    {4053, "ZIV128O", "VIR5AZIRADEZOZU", "ZIV128O-", true, true, "FX3"},
    {4054, "REZ294IVO", "VIR5AZIRADEZOZU", "RID294-", true, true, "FX3"},
    {4055, "ZIZ2020", "VIR5AZIRADEZOZU", "ZIZ2020-", true, true, ""},
    {4056, "RIV4040", "VIR5AZIRADEZOZU", "RIV4040-", true, true, ""},
    {4058, "ZAD42IRI", "VIR5AZIRADEZOZU", "ZAD42IRI-", true, true, ""},
    {4059, "DEV6060", "VIR5AZIRADEZOZU", "DEV6060-", true, true, ""},
    {4060, "VOR411", "VIR5AZIRADEZOZU", "VOR411-", true, true, ""},
    {4062, "VAD600O", "VIR5AZIRADEZOZU", "VAD600O-", true, true, "FX3"},
    {4063, "REV600E", "VIR5AZIRADEZOZU", "REV600E-", true, true, "FX3"},
    {4064, "RIV0204", "VIR5AZIRADEZOZU", "HVX5III0204-", true, true, ""},
    {4066, "VOR411MERIS", "VIR5AZIRADEZOZU", "VOR411M-", true, true, ""},
    {4067, "VOR411CERIS", "VIR5AZIRADEZOZU", "VOR411C-", true, true, ""},
    {4068, "DOD367E", "VIR5AZIRADEZOZU", "REV367PROC-", true, true, "FX3"},
    {4069, "DOR268I", "VIR5AZIRADEZOZU", "DOR268I-", true, true, "FX3"},
    {4070, "DUR410E", "VIR5AZIRADEZOZU", "DUR410E-", true, true, ""},
    {4071, "DED432", "VIR5AZIRADEZOZU", "DED432-", true, true, ""},
    {4072, "VOR342", "VIR5AZIRADEZOZU", "VOR342-", true, true, ""},
    {4074, "ZIV128O", "VIR5AZIRADEZOZU", "ZOD128PROC-", true, true, "FX3"},
    {4076, "DUZ5IDI290C", "HVX5IIIBASE", "VOZ5IRE462C-", true, true, ""},
    {4078, "ROV533O", "VIR5AZIRADEZOZU", "ROV533O-", true, true, ""},
    {4079, "RID492U", "VIR5AZIRADEZOZU", "RID492U-", true, true, ""},
    {4081, "DIR461M", "VIR5AZIRADEZOZU", "DIR461M-", true, true, ""},
    {4082, "DIR461C", "VIR5AZIRADEZOZU", "DIR461C-", true, true, ""},
    {4083, "RID492UT", "VIR5AZIRADEZOZU", "RID492UT-", true, true, ""},
    {4084, "HVX5III485", "HVX5IIIBASE", "HVX5III485C-", true, true, ""},
    {4086, "REZ294IVO", "VIR5AZIRADEZOZU", "REZ294IVOM-", true, true, "FX3"},
    {4087, "REZ294IVO", "VIR5AZIRADEZOZU", "REZ294IVOC-", true, true, "FX3"},
    {4088, "RIV4040EZE", "VIR5AZIRADEZOZU", "RIV4040EZEF-", true, true, ""},
    {4089, "RIV4040EZE", "VIR5AZIRADEZOZU", "RIV4040EZEB-", true, true, ""},
    {4090, "DOR268I", "VIR5AZIRADEZOZU", "VIZ268M-", true, true, "FX3"},
    {4091, "RIV4040EZE", "VIR5AZIRADEZOZU", "RIV4040EZEFN-", true, true, ""},
    {4092, "RIV4040EZE", "VIR5AZIRADEZOZU", "RIV4040EZEBN-", true, true, ""},
    {4093, "VUV990", "VIR5AZIRADEZOZU", "VUV990-", true, true, ""},
    {4094, "VID5EVI178BASE", "HVX5IIIBASE", "Zozadu178-", true, true, "FX3"},
    {4095, "DAD5OZE_C", "DAD5OZEBASE", "RevEvIre-", true, false, ""},
    {4096, "DAD5OZE_M", "DAD5OZEBASE", "ZIRORer-", true, false, ""},
    {4097, "DAZ550", "VIR5AZIRADEZOZU", "DAZ550PM-", true, true, "FX3"},
    {4098, "DAZ550", "VIR5AZIRADEZOZU", "DAZ550PC-", true, true, "FX3"},
    {4099, "DAZ550", "VIR5AZIRADEZOZU", "DAZ550M-", true, true, "FX3"},
    {4100, "DAZ550", "VIR5AZIRADEZOZU", "DAZ550C-", true, true, "FX3"},
    {4101, "HVX5III482C", "HVX5IIIBASE", "HVX5III482C-", true, true, ""},
    {4102, "VIZ5ODA464", "HVX5IIIBASE", "VIZ5ODA464-", true, true, ""},
    {4106, "VEZ183A", "VIR5AZIRADEZOZU", "VEZ183AM-", true, true, ""},
    {4107, "VEZ183A", "VIR5AZIRADEZOZU", "VEZ183AC-", true, true, ""},
    {4109, "ZUD5UDE334", "HVX5IIIBASE", "ZUD5UDE334M-", true, true, ""},
    {4110, "ZUD5UDE334", "HVX5IIIBASE", "ZUD5UDE334C-", true, true, ""},
    {4111, "VID991", "VIR5AZIRADEZOZU", "VID991-", true, true, ""},
    {4112, "ZOZ1253", "VIR5AZIRADEZOZU", "ZOZ1253-", true, true, ""},
    {4113, "ROD5ORI415", "HVX5IIIBASE", "ROD5ORI415-", true, true, ""},
    {9001, "DEDUZ800I", "HVXBASE", "DEDUZ800I-M-", false, false, ""},
    {9004, "REZ08050U", "HVXBASE", "REZ08050U-M-", true, false, ""},
    {9008, "VUZ16000O", "HVXBASE", "VUZ16000O-M-", true, false, ""},
    {9009, "ZED160002UR", "HVXBASE", "ZED160002UR-M-", true, false, ""},
    {9010, "VOR814O", "HVXBASE", "VOR814O-", true, false, ""},
    {9011, "ROV45ER", "HVXBASE", "ROV45ER-", true, false, ""},
    {9013, "VEZ50UR", "HVXBASE", "VEZ50UR-", true, false, ""},
};

// The factory builds into slot 1; slot 0 holds the simulated camera's open handle, which
// slot 1 borrows so that the firmware check has a device to read from.
class Hvx_Factory : public Hvx_Slot_Test<> {
 protected:
  void SetUp() override {
    Hvx_Slot_Test<>::SetUp();
    borrow_handle();
  }
  // Moves the open handle from slot 0 to slot 1 under the lock that guards the slots, together
  // with the vendor and product ids of the simulated camera.
  void borrow_handle() {
    std::scoped_lock lock(cydevMutex);
    cydev[1].handle = handle;
    cydev[1].vid = camera.vendor_id;
    cydev[1].pid = camera.product_id;
    // Slot 0 keeps a non-null value that differs from the real handle, its own address, so that a
    // search by handle finds slot 1 and no other.
    cydev[0].handle = reinterpret_cast<hvxccd_handle*>(&cydev[0]);  // one slot per handle
  }
  // Undoes the set-up in reverse. The model is destroyed while slot 1 still has the device, then
  // the handle returns to slot 0, and only then does the base fixture close down with the slots as
  // it left them.
  void TearDown() override {
    give_back();
    {
      std::scoped_lock lock(cydevMutex);
      cydev[0].handle = handle;
      cydev[1].handle = nullptr;
    }
    Hvx_Slot_Test<>::TearDown();
  }
  // Empties slot 1 so that the next model starts fresh. The object is moved out under the lock but
  // destroyed after it is released, so no destructor runs with cydevMutex held.
  void give_back() {
    std::unique_ptr<HVXBASE> object;
    {
      std::scoped_lock lock(cydevMutex);
      object = std::move(cydev[1].qcam);
      // The size must go back to 0. The factory keeps a queue that is already large enough, so a
      // later, smaller model would otherwise report the length of the earlier one.
      cydev[1].queueSize = 0;
      std::memset(cydev[1].id, 0, sizeof cydev[1].id);
    }
    object.reset();
    // Hands back the queue's memory as well, which keeps the loop over the whole table from
    // carrying the largest queue along.
    cydev[1].frameQueue.ReleaseStorage();
  }
};

// Every row's frame queue is made in turn, the largest of them 256 MB.
using Hvx_Factory_Big_Buffers = Hvx_Factory;

// The alias gives this test a suite name of its own with the same fixture, so it can be selected
// or left out by a filter apart from the other factory tests.
TEST_F(Hvx_Factory_Big_Buffers, EveryRowBuildsItsClassWithItsPrefixAndFlags) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.code);
    // Cleared for each row, because the log checks below would otherwise be satisfied by lines
    // from an earlier model.
    log.clear();
    ASSERT_EQ(InitHVXCCDClass(row.code, 1), 0u);
    HVXBASE* object = cydev[1].qcam.get();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(class_of(*object), row.cls);
    EXPECT_EQ(family_of(object), row.family);
    EXPECT_STREQ(cydev[1].id, row.prefix);
    EXPECT_EQ(object->camtype, row.code);
    EXPECT_EQ(object->isFX3, row.fx3 ? 1 : 0);
    EXPECT_EQ(object->vrreadstatus.load(), 0);
    // The base's body, or the defaults of a family that has its own.
    EXPECT_EQ(log.has("HVXCCD|HVXBASE|InitCameraConstructParam") ||
                  log.has("HVXCCD|DAD5OZEBASE|InitCameraBeforeChipRegs"),
              row.construct_param);
    // The firmware version is read in the layout of the controller.
    bool fx3_read = false, fx2_read = false;
    // The date in the message depends on the firmware bytes, so just the start of the line is
    // compared; rfind with position 0 is a test for a prefix. Both layouts are looked for, so
    // reading in the wrong one fails as surely as not reading.
    for (const auto& line : log.lines()) {
      fx3_read |= line.rfind("HVXCCD|HVXBASE|GetFWVersion|FX3: Year Month Day", 0) == 0;
      fx2_read |= line.rfind("HVXCCD|HVXBASE|GetFWVersion|FX2: Year Month Day", 0) == 0;
    }
    EXPECT_EQ(fx3_read, row.check == "FX3");
    EXPECT_EQ(fx2_read, row.check == "FX2");
    // The queue takes four bytes a pixel with a margin of 100 in both directions, so 4144 x 3064
    // gives 4244 * 3164 * 4 = 53712064 bytes. Codes 4086 and 4087 have a fixed 200000000 instead.
    const uint32_t frame = (object->ccdimagew + 100) * (object->ccdimageh + 100) * 4;
    const uint32_t expected = row.code == 4086 || row.code == 4087 ? 200000000 : frame;
    EXPECT_EQ(cydev[1].queueSize, expected);
    // The storage may be larger than the size asked for, so this is a lower bound and not an
    // equality.
    EXPECT_GE(cydev[1].frameQueue.capacity(), expected);
    EXPECT_TRUE(log.has("HVXCCDRD|HVXCCD|InitHVXCCDClass|index = 1 cydev[index].id = " +
                        std::string(row.prefix)));
    // Releasing the model inside the loop means that one queue exists at a time and that the next
    // row does not inherit its size.
    give_back();
  }
}

TEST_F(Hvx_Factory, TheUsb2ModelsHaveTheirSensorGeometryAndColour) {
  struct Model {
    uint32_t code;
    const char* cls;
    uint32_t width, height;
    double chip_w, chip_h, pixel;
    uint32_t bayer;
  };
  // The chip sizes are listed figures and not products of the pixel size: 2592 * 2.2 / 1000 would
  // be 5.7024, while the model says 5.7, and EXPECT_DOUBLE_EQ would tell them apart. The last
  // column is 0 for the monochrome models and 2 or 4 for the colour ones. Codes 4095 and 4096
  // repeat the classes of 3003 and 3002 and must give the same numbers.
  const Model models[] = {
      {3001, "HVX5II", 1280, 1024, 6.66, 5.32, 5.2, 0},       {3002, "DAD5OZE_M", 1280, 960, 4.8, 3.6, 3.75, 0},
      {3003, "DAD5OZE_C", 1280, 960, 4.8, 3.6, 3.75, 2},      {3008, "DAV5IZO", 1280, 960, 4.8, 3.6, 3.75, 2},
      {3009, "DEDAVUZ5S_M", 1280, 960, 4.8, 3.6, 3.75, 0},    {3010, "DEDAVUZ5S_C", 1280, 960, 4.8, 3.6, 3.75, 2},
      {3011, "ZED5OZU_C", 2592, 1944, 5.7, 4.28, 2.2, 4},     {3012, "DOV5AVA_C", 728, 512, 4.077, 3.136, 5.6, 2},
      {3013, "DEDAVUZ5F_M", 1280, 960, 4.8, 3.6, 3.75, 0},    {3014, "ZED5OZU_M", 2592, 1944, 5.7, 4.28, 2.2, 0},
      {3015, "DOR5AZE_C", 2048, 1536, 6.55, 4.92, 3.2, 4},    {3016, "VUVUVOZURO", 1280, 960, 4.8, 3.6, 3.75, 0},
      {4095, "DAD5OZE_C", 1280, 960, 4.8, 3.6, 3.75, 2},      {4096, "DAD5OZE_M", 1280, 960, 4.8, 3.6, 3.75, 0},
  };
  for (const Model& m : models) {
    SCOPED_TRACE(m.code);
    ASSERT_EQ(InitHVXCCDClass(m.code, 1), 0u);
    HVXBASE* object = cydev[1].qcam.get();
    EXPECT_EQ(class_of(*object), m.cls);
    EXPECT_EQ(object->ccdimagew, m.width);
    EXPECT_EQ(object->ccdimageh, m.height);
    // A new model starts with its whole sensor as the image, so camx and camy equal the sensor
    // size.
    EXPECT_EQ(object->camx, m.width);
    EXPECT_EQ(object->camy, m.height);
    EXPECT_DOUBLE_EQ(object->ccdchipw, m.chip_w);
    EXPECT_DOUBLE_EQ(object->ccdchiph, m.chip_h);
    // The pixels are square in all these models, so one number serves both directions.
    EXPECT_DOUBLE_EQ(object->ccdpixelw, m.pixel);
    EXPECT_DOUBLE_EQ(object->ccdpixelh, m.pixel);
    EXPECT_EQ(object->debayerformat, m.bayer);
    // This endpoint is shared by the whole USB 2 list; the USB 3 bases in the constructor tests
    // below use 0x81.
    EXPECT_EQ(object->usbep, 0x82);
    give_back();
  }
}

TEST_F(Hvx_Factory, TheGenericCameraAndTheModelsWithArguments) {
  ASSERT_EQ(InitHVXCCDClass(4046, 1), 0u);
  // The pointer belongs to the slot and is dead after give_back(), so all checks through it come
  // first.
  auto* common = dynamic_cast<HVX5IIICOMMON*>(cydev[1].qcam.get());
  ASSERT_NE(common, nullptr);
  EXPECT_STREQ(cydev[1].id, "VERUdaruziVid-");
  EXPECT_EQ(common->isFX3, 1);
  EXPECT_EQ(cydev[1].queueSize, (4144u + 100) * (3064 + 100) * 4);
  give_back();

  log.clear();
  // Codes 4086, 4087 and 4054 build the same class with different constructor arguments. 4087 is
  // the colour model and 4086 the monochrome one, both with the fixed queue, while 4054 is in
  // colour with a queue worked out from its sensor: 4312 * 2950 * 4 = 50881600 bytes.
  ASSERT_EQ(InitHVXCCDClass(4087, 1), 0u);
  EXPECT_EQ(cydev[1].qcam->IsColor, 1);
  EXPECT_TRUE(log.has("HVXCCD|REZ294IVO|REZ294IVO|CLASS BUILD color = 1"));
  EXPECT_EQ(cydev[1].queueSize, 200000000u) << "whatever the sensor size says";
  give_back();
  ASSERT_EQ(InitHVXCCDClass(4086, 1), 0u);
  EXPECT_EQ(cydev[1].qcam->IsColor, 0);
  give_back();
  ASSERT_EQ(InitHVXCCDClass(4054, 1), 0u);
  EXPECT_EQ(cydev[1].queueSize, (4212u + 100) * (2850 + 100) * 4) << "the same class without the PRO size";
  {
    // The inner block ends the pointer's life before give_back() destroys the object it points to.
    auto* plain = dynamic_cast<REZ294IVO*>(cydev[1].qcam.get());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Is_Pro_Cam, 0);
    EXPECT_EQ(plain->IsColor, 1);
  }
  give_back();

  // Here too one class, DOR268I, stands behind two codes, and the colour flag tells them apart.
  ASSERT_EQ(InitHVXCCDClass(4090, 1), 0u);
  EXPECT_EQ(cydev[1].qcam->IsColor, 0);
  give_back();
  ASSERT_EQ(InitHVXCCDClass(4069, 1), 0u);
  EXPECT_EQ(cydev[1].qcam->IsColor, 1);
  give_back();

  log.clear();
  ASSERT_EQ(InitHVXCCDClass(2001, 1), 0u);
  EXPECT_GT(log.find("HVXCCD|HVXCCD|InitHVXCCDClass|NEW HVX5() CLASS SUCCESS"),
            log.find("HVXCCD|HVXCCD|InitHVXCCDClass|NEW HVX5() CLASS BEGIN"));
  // The comparison above would also hold if the BEGIN line were absent and only SUCCESS were
  // found, since a missing line gives a negative position. This check rules that out.
  EXPECT_GE(log.find("HVXCCD|HVXCCD|InitHVXCCDClass|NEW HVX5() CLASS BEGIN"), 0);
}

TEST_F(Hvx_Factory, TheSensorBasesStandBehindTheirTypes) {
  // The 178 of the first generation is built without a model, with or without its cooler.
  for (const auto& [code, cooler] : {std::pair{4007u, 0u}, std::pair{4008u, 0u}, std::pair{4094u, 1u}}) {
    SCOPED_TRACE(code);
    ASSERT_EQ(InitHVXCCDClass(code, 1), 0u);
    auto* base = dynamic_cast<VID5EVI178BASE*>(cydev[1].qcam.get());
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->hasCooler, cooler);
    give_back();
  }
  // The models derive from the real bases.
  const auto check = [this](std::initializer_list<uint32_t> codes, auto is_base) {
    // Builds each code in turn and hands the object to the given test. The name check in the table
    // cannot show this, since a class may have the right name and family and still not derive from
    // its sensor's base.
    for (uint32_t code : codes) {
      // A failed ASSERT leaves the lambda but not the test, so the remaining groups are still
      // checked. The object left in the slot is then replaced by the next build or removed in
      // TearDown.
      ASSERT_EQ(InitHVXCCDClass(code, 1), 0u) << code;
      EXPECT_TRUE(is_base(cydev[1].qcam.get())) << code;
      give_back();
    }
  };
  check({4010, 4011, 4049}, [](HVXBASE* b) { return dynamic_cast<VID5EVI178COOLBASE*>(b) != nullptr; });
  check({4019}, [](HVXBASE* b) { return dynamic_cast<DUZ5IVO224BASE*>(b) != nullptr; });
  check({4023}, [](HVXBASE* b) { return dynamic_cast<DUZ5IVO224COOLBASE*>(b) != nullptr; });
  check({4025, 4076, 4026}, [](HVXBASE* b) { return dynamic_cast<DUZ5IDI290BASE*>(b) != nullptr; });
  check({4028, 4029}, [](HVXBASE* b) { return dynamic_cast<DUZ5IDI290COOLBASE*>(b) != nullptr; });
}

TEST_F(Hvx_Factory, UnknownTypesBuildNothing) {
  // 4047 lies in a gap between two known codes, so a plain range test would let it through. The
  // last value is a large one, which goes down the path for PCIe ids.
  for (uint32_t code : {0u, 4047u, 5000u, 0x6618C604u}) {
    log.clear();
    EXPECT_EQ(InitHVXCCDClass(code, 1), 0xFFFFFFFFu) << code;
    EXPECT_TRUE(log.has("HVXCCDRD|HVXCCD|InitHVXCCDClass|Camera Type is not correct " +
                        std::to_string(static_cast<int>(code))));
    // A refused code must leave the slot without an object and without an id, so that nothing
    // takes it for a camera.
    EXPECT_EQ(cydev[1].qcam, nullptr);
    EXPECT_EQ(cydev[1].id[0], '\0');
  }
  // The log is cleared at the start of each pass, so after the loop it holds the lines of the last
  // code only, 0x6618C604 = 1712899588 in decimal.
  EXPECT_TRUE(
      log.has("HVXCCD|HVXCCD|InitHVXCCDClass|InitHVXCCDClass(camType,index):  "
              "1712899588 1"))
      << "a PCIe device id outside the PCIe table";
  // 4046 is a valid code, so the refusal can come only from the slot number.
  EXPECT_EQ(InitHVXCCDClass(4046, 10), 0xFFFFFFFFu) << "no such slot";
}

TEST_F(Hvx_Factory, ASmallerSecondModelKeepsTheLargerQueue) {
  ASSERT_EQ(InitHVXCCDClass(4046, 1), 0u);
  // Taken now because the second call works on the same slot. give_back() is left out between the
  // two calls on purpose, as it would reset this size.
  const uint32_t large = cydev[1].queueSize;
  // A model without a sensor size: 40000 bytes.
  Hvxccd::Model_Factory_Override small([](uint32_t) { return std::make_unique<HVXBASE>(); });
  log.clear();
  ASSERT_EQ(InitHVXCCDClass(16, 1), 0u);
  // The call succeeds and the queue stays at 53712064 bytes. The message about the length is a
  // notice and does not fail the call.
  EXPECT_EQ(cydev[1].queueSize, large);
  EXPECT_TRUE(
      log.has("HVXCCD|HVXCCD|InitHVXCCDClass|set imagequeue Length Error imagequeuelength " +
              std::to_string(large) + " framelength 40000"));
  // The prefix follows from the code 16 and not from the object, which is a plain HVXBASE here.
  EXPECT_STREQ(cydev[1].id, "DOR16-M-");
  EXPECT_EQ(class_of(*cydev[1].qcam), "HVXBASE") << "the first object is replaced";
}

TEST_F(Hvx_Factory, AQueueThatCannotBeHadFailsTheCallButKeepsTheObject) {
  // A sensor so large that the queue cannot count it.
  Hvxccd::Model_Factory_Override big([](uint32_t) {
    // 30100 * 30100 * 4 = 3624040000 bytes still fits in 32 unsigned bits but is above 2147483647,
    // the largest signed 32-bit number.
    auto o = std::make_unique<HVXBASE>();
    o->ccdimagew = 30000;
    o->ccdimageh = 30000;
    return o;
  });
  log.clear();
  // The queue comes last, after the object has been stored and its type and prefix set. A caller
  // that sees the failure therefore still has a model in the slot, which a later build or
  // give_back() has to remove.
  EXPECT_EQ(InitHVXCCDClass(60, 1), 0xFFFFFFFFu);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|InitHVXCCDClass|ERROR"));
  ASSERT_NE(cydev[1].qcam, nullptr);
  EXPECT_EQ(cydev[1].qcam->camtype, 60u);
  EXPECT_STREQ(cydev[1].id, "RIR6-M-");
}

// Each family base is built directly, without factory or device, and checked for the values that
// its models inherit. The inner blocks end each object's life early, so that the destructor's
// message can be checked after the block.
TEST(Hvx_Family_Bases, ConstructorDefaults) {
  Log_Lines log;
  {
    // The flag flagquit starts at 1 here and in several other bases, which means that a new object
    // counts as stopped. HVX5IIIBASE below is the exception with 0.
    HVX5IIBASE b;
    EXPECT_EQ(b.islive, 0);
    EXPECT_EQ(b.updateskipframes, 0);
    EXPECT_EQ(b.emulate16bit, 1);
    EXPECT_EQ(b.badframenum, 0);
    EXPECT_EQ(b.flagquit.load(), 1);
    EXPECT_EQ(b.hvx5iiguideportonoff, 1);
    EXPECT_EQ(b.tempcontrolbusy.load(), 0);
  }
  // Reads the log after the block has closed, so that the destructor has run. Its line must come
  // after the constructor's.
  EXPECT_GT(log.find("HVXCCD|HVX5IIBASE|~HVX5IIBASE|~HVX5IIBASE"),
            log.find("HVXCCD|HVX5IIBASE|HVX5IIBASE|HVX5IIBASE"));
  {
    HVX5IIIBASE b;
    EXPECT_EQ(b.updateskipframes, 1);
    EXPECT_EQ(b.skipframecount, 0);
    EXPECT_EQ(b.flagquit.load(), 0) << "only the sensor bases count a new object as stopped";
    log.clear();
    // Two pixels of 16 bits in one row take four bytes. The base version logs the call and leaves
    // the last byte as it was, and it does so without a device handle.
    uint8_t frame[4] = {1, 2, 3, 4};
    b.PixelReAlignment(nullptr, frame, 2, 1, 16, 0);
    EXPECT_EQ(frame[3], 4);
    EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE.H|PixelReAlignment"));
  }
  {
    // Both cooled USB 3 families, this one and the next, report a cooler from the start, so their
    // models do not have to set it.
    VIR5AZIRADEZOZU b;
    EXPECT_EQ(b.hasCooler, 1);
    EXPECT_EQ(b.flagtempauto, 0);
    EXPECT_EQ(b.updateskipframes, 1);
  }
  {
    log.clear();
    VED5AZODAZIZIVOVAR b;
    EXPECT_TRUE(log.has("HVXCCD|VED5AZODAZIZIVOVAR|VED5AZODAZIZIVOVAR|VED5AZODAZIZIVOVAR"));
    EXPECT_EQ(b.usbep, 0x81);
    EXPECT_EQ(b.intinlen, 64u);
    // 8000 is the general start value of the cooled family. The cooled 224 base replaces it in its
    // own constructor, where its test expects 1884.
    EXPECT_EQ(b.reg43_44Value, 8000u);
    EXPECT_EQ(b.hasCooler, 1);
  }
  {
    HVX5IIICOMMON b;
    EXPECT_EQ(b.usbep, 0x81);
    EXPECT_EQ(b.camx, 4144u);
    EXPECT_EQ(b.camy, 3064u);
    EXPECT_EQ(b.ccdimagew, 4144u);
    EXPECT_EQ(b.ccdimageh, 3064u);
    EXPECT_EQ(b.usbtraffic, 50u);
    EXPECT_EQ(b.camtime, 20000);
    EXPECT_EQ(b.camgain, 30);
    EXPECT_EQ(b.camoffset, 255);
    // The chip size is worked out from a pixel of 3.8: 4144 * 3.8 / 1000 = 15.7472 and 3064 * 3.8
    // / 1000 = 11.6432.
    EXPECT_DOUBLE_EQ(b.ccdchipw, 4144 * 3.8 / 1000);
    EXPECT_DOUBLE_EQ(b.ccdchiph, 3064 * 3.8 / 1000);
    EXPECT_EQ(b.debayerformat, 4u);
    EXPECT_EQ(b.flagquit.load(), 1);
  }
  {
    log.clear();
    HVXOLDBASE b;
    EXPECT_TRUE(log.has("HVXCCD|HVXOLDBASE|HVXOLDBASE|HVXOLDBASE"));
    // The start value is the character '0' and not the number zero, so code that compares or sends
    // it must treat it as a character.
    EXPECT_EQ(b.curfilterWheelOrder, '0');
  }
  {
    log.clear();
    HVXABASE b;
    EXPECT_TRUE(log.has("HVXCCD|HVXABASE|HVXABASE|HVXABASE()"));
    EXPECT_EQ(b.intinlen, 64u);
    EXPECT_EQ(b.camx, 5120u);
    EXPECT_EQ(b.camy, 3696u);
    EXPECT_EQ(b.usbspeed, 1u);
    EXPECT_EQ(b.camtime, 1000) << "milliseconds in this family";
    EXPECT_EQ(b.camoffset, 140);
    EXPECT_DOUBLE_EQ(b.currentPWM, 25.5);
    // These registers are set in the constructor, so an object that has never been configured
    // already holds usable numbers in them and not zeros.
    EXPECT_EQ(b.ccdreg.reg32, 1);
    EXPECT_EQ(b.ccdreg.reg46, 30);
    EXPECT_EQ(b.ccdreg.reg58, 100);
    EXPECT_DOUBLE_EQ(b.Proportion, 0.4);
    EXPECT_DOUBLE_EQ(b.Integral, 90);
    // The image area and the overscan area are separate rectangles within the 5120 columns: the
    // overscan begins at 4656 and its 30 columns end at 4686.
    EXPECT_EQ(b.onlyStartX, 72u);
    EXPECT_EQ(b.onlySizeY, 3616u);
    EXPECT_EQ(b.overScanStartX, 4656u);
    EXPECT_EQ(b.overScanSizeX, 30u);
    EXPECT_EQ(b.dfccount, 0);
    EXPECT_EQ(b.chipoutputbits, 16u);
    EXPECT_EQ(b.flagquit.load(), 1);
  }
  EXPECT_TRUE(log.has("HVXCCD|HVXABASE|~HVXABASE|~HVXABASE()"));
  {
    log.clear();
    DAD5OZEBASE b;
    // DAD5OZEBASE is built on HVX5IIBASE, so the base's line has to be logged first. The
    // comparison of positions checks that order.
    EXPECT_GT(log.find("HVXCCD|DAD5OZEBASE|DAD5OZEBASE()"),
              log.find("HVXCCD|HVX5IIBASE|HVX5IIBASE|HVX5IIBASE"));
    EXPECT_DOUBLE_EQ(b.pllratio, 1.0);
    // No real link speed is -1, so the first comparison with it always finds a change.
    EXPECT_EQ(b.lastusbspeed, -1);
    EXPECT_EQ(b.reg3012.last, -1) << "every register counts as changed";
  }
  EXPECT_TRUE(log.has("HVXCCD|DAD5OZEBASE|~DAD5OZEBASE|~DAD5OZEBASE"));
  {
    DEDAVUZ5BASE b;
    // The object starts in its deep mode, 16 bits to the caller from 12 bits of the sensor, where
    // the sensor bases with USB 3 above start with 8.
    EXPECT_EQ(b.cambits, 16u);
    EXPECT_EQ(b.chipoutputbits, 12u);
    EXPECT_EQ(b.ccdimagew, 1280u);
    EXPECT_EQ(b.ccdimageh, 960u);
    EXPECT_DOUBLE_EQ(b.Proportion, 0.1);
    EXPECT_DOUBLE_EQ(b.Integral, 12.0);
    EXPECT_DOUBLE_EQ(b.Derivative, 3.0);
    // -100 is far from any usual target or power value, so the first setting differs from the
    // remembered one.
    EXPECT_DOUBLE_EQ(b.lastTargetTEMP, -100);
    EXPECT_DOUBLE_EQ(b.lastPWM, -100);
    EXPECT_EQ(b.streammode, 0);
  }
}

// These classes set their own values over those of their family, so the test checks mainly what
// differs from the bases above. A single log covers all the blocks, and its lines add up from one
// to the next.
TEST(Hvx_Family_Bases, ModelsWithTheirOwnConstructors) {
  const Log_Lines log;
  {
    DAD5OZE_C m;
    EXPECT_EQ(m.debayerformat, 2u);
    EXPECT_EQ(m.ccdimagew, 1280u);
    EXPECT_EQ(m.cambits, 8u);
    // This model starts in live mode, where DEDAVUZ5BASE above starts with single frames.
    EXPECT_EQ(m.streammode, 1);
    EXPECT_EQ(m.longexposure, 0u);
  }
  {
    ZED5OZU_M m;
    EXPECT_EQ(m.ccdimagew, 2592u);
    EXPECT_EQ(m.ccdimageh, 1944u);
    // The constructor raises the 0 of its base, HVX5IIBASE, to 2.
    EXPECT_EQ(m.updateskipframes, 2);
    EXPECT_DOUBLE_EQ(m.ccdpixelw, 2.2);
  }
  {
    VOR411 m;
    EXPECT_EQ(m.ccdimagew, 14304u);
    EXPECT_EQ(m.onlySizeX, 14304u);
    EXPECT_EQ(m.onlySizeY, 10748u);
    // 14304 * 3.76 / 1000 = 53.78304, worked out from the pixel size as in the generic camera.
    EXPECT_DOUBLE_EQ(m.ccdchipw, 14304 * 3.76 / 1000);
  }
  {
    RIV4040EZE m;
    // This class writes spaces around the bars, unlike the other messages, and the text has to
    // match exactly.
    EXPECT_TRUE(log.has("HVXCCD | RIV4040EZE | RIV4040EZE() | RIV4040EZE CLASS is generated "));
    EXPECT_EQ(m.ccdimageh, 4118u);
    EXPECT_EQ(m.camoffset, 22);
    EXPECT_EQ(m.debayerformat, 4u);
  }
}

}  // namespace
