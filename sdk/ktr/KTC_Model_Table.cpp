// The model dispatch table, the supported product IDs, and the makers bound to the rows.

#include "sdk/ktr/KTC_Model_Table.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "sdk/ktr/CCameraBase.h"
#include "sdk/ktr/DbgPrint.h"

const std::array<int, 102> SupportedProductIds = {
    0x130A, 0x120A, 0x120B, 0x035B, 0x035A, 0x030A, 0x034B, 0x031B, 0x031A, 0x071A,
    0x071B, 0x094B, 0x120D, 0x120E, 0x120C, 0x120F, 0x128F, 0x136A, 0x174B, 0x174A,
    0x174D, 0x174C, 0x174F, 0x174E, 0x1749, 0x178C, 0x178A, 0x178D, 0x178B, 0x178E,
    0x178F, 0x183A, 0x183B, 0x183E, 0x183F, 0x183C, 0x185A, 0x185B, 0x1602, 0x1600,
    0x1603, 0x1601, 0x1604, 0x1605, 0x1606, 0x224A, 0x224B, 0x226A, 0x252B, 0x269B,
    0x269F, 0x271B, 0x271F, 0x273A, 0x273E, 0x290B, 0x290A, 0x290D, 0x290C, 0x291A,
    0x291B, 0x290F, 0x294A, 0x294B, 0x294E, 0x294F, 0x2979, 0x2405, 0x260E, 0x260A,
    0x2210, 0x334B, 0x334F, 0x335B, 0x335F, 0x385B, 0x385D, 0x385F, 0x411E, 0x432A,
    0x432E, 0x433E, 0x461E, 0x462B, 0x462F, 0x464B, 0x464F, 0x482B, 0x482F, 0x485B,
    0x485F, 0x492A, 0x492E, 0x430A, 0x533A, 0x533B, 0x533F, 0x585B, 0x585F, 0x620A,
    0x620B, 0x991E,
};

const std::array<KTCModelRow, 101> KTCModelTable = {{
    {0x030A, "CCameraS030MC", "KTR KTC030MC"},
    {0x031A, "CCameraS031MC", "KTR VOV031MC"},
    {0x031B, "CCameraS031MM", "KTR VOV031MM"},
    {0x034B, "CCameraS034MC", "KTR KTC034MC"},
    {0x035A, "CCameraS035MM", "KTR KTC035MM"},
    {0x035B, "CCameraS035MC", "KTR KTC035MC"},
    {0x071A, "CCameraS071MC", "KTR RUR071MC-Cool"},
    {0x071B, "CCameraS071MC_Pro", "KTR RUR071MC Pro"},
    {0x094B, "CCameraS094MC_Pro", "VIR UDU094DE Diz"},
    {0x120A, "CCameraS120MM", "KTR RUR120MM"},
    {0x120B, "CCameraS120MC", "KTR RUR120MC"},
    {0x120C, "CCameraS120MM_Mini", "KTR RUR120MM Mini"},
    {0x120D, "CCameraS120MM_S", "KTR RUR120MM-S"},
    {0x120E, "CCameraS120MC_S", "KTR RUR120MC-S"},
    {0x120F, "CCameraS120MC_Mini", "KTR RUR120MC Mini"},
    {0x128F, "CCameraS128MC_Pro", "KTR DED128MC Pro"},
    {0x130A, "CCameraS130MM", "KTR KTC130MM"},
    {0x136A, "CCameraS136MC", "DOZ IZI136RO"},
    {0x1600, "CCameraS1600MC", "KTR KTC1600MC"},
    {0x1601, "CCameraS1600MC_C", "KTR KTC1600MC-Cool"},
    {0x1602, "CCameraS1600MM", "KTR KTC1600MM"},
    {0x1603, "CCameraS1600MM_C", "KTR KTC1600MM-Cool"},
    {0x1604, "CCameraS1600MM_Pro", "KTR KTC1600MM Pro"},
    {0x1605, "CCameraS1600MC_Pro", "KTR KTC1600MC Pro"},
    {0x1606, "CCameraS1600GT", "KTR KTC1600GT"},
    {0x1749, "CCameraS174MM_Mini", "KTR VIR174MM Mini"},
    {0x174A, "CCameraS174MC", "KTR VIR174MC"},
    {0x174B, "CCameraS174MM", "KTR VIR174MM"},
    {0x174C, "CCameraS174MC_C", "KTR VIR174MC-Cool"},
    {0x174D, "CCameraS174MM_C", "KTR VIR174MM-Cool"},
    {0x174E, "CCameraS174MC_Pro", "KTR VIR174MC-Pro"},
    {0x174F, "CCameraS174MM_Pro", "KTR VIR174MM-Pro"},
    {0x178A, "CCameraS178MC", "KTR VOZ178MC"},
    {0x178B, "CCameraS178MC_C", "KTR VOZ178MC-Cool"},
    {0x178C, "CCameraS178MM", "KTR VOZ178MM"},
    {0x178D, "CCameraS178MM_C", "KTR VOZ178MM-Cool"},
    {0x178E, "CCameraS178MM_Pro", "KTR VOZ178MM-Pro"},
    {0x178F, "CCameraS178MC_Pro", "KTR VOZ178MC-Pro"},
    {0x183A, "CCameraS183MM", "KTR KTC183MM"},
    {0x183B, "CCameraS183MC", "KTR KTC183MC"},
    {0x183C, "CCameraS183GT", "KTR KTC183GT"},
    {0x183E, "CCameraS183MM_Pro", "KTR KTC183MM Pro"},
    {0x183F, "CCameraS183MC_Pro", "KTR VAV183UZ Oze"},
    {0x185A, "CCameraS185MC", "KTR RAD185MC"},
    {0x185B, "CCameraS185MC_C", "KTR RAD185MC-Cool"},
    {0x2210, "CCameraS2210MC", "ROZ ARA2210VU"},
    {0x224A, "CCameraS224MC", "KTR VID224MC"},
    {0x224B, "CCameraS224MC_C", "KTR VID224MC-Cool"},
    {0x226A, "CCameraS226MC", "KTR ROZ226MC"},
    {0x2405, "CCameraS2400MC_Pro", "KTR RED2400IV Eve"},
    {0x252B, "CCameraS252MC", "KTR DIZ252MC"},
    {0x260A, "CCameraS2600MC_Pro", "KTR RUV2600MC Pro"},
    {0x260E, "CCameraS2600MM_Pro", "KTR RUV2600MM Pro"},
    {0x269B, "CCameraS269MC", "KTR ZUZ269MC"},
    {0x269F, "CCameraS269MC_Pro", "KTR ZUZ269MC Pro"},
    {0x271B, "CCameraS271MC", "KTR VER271IV"},
    {0x271F, "CCameraS271MC_Pro", "KTR VER271IV Pro"},
    {0x273A, "CCameraS273MC", "KTR DID273ED"},
    {0x273E, "CCameraS273MC_Pro", "KTR DID273ED Pro"},
    {0x290A, "CCameraS290MC", "KTR ZEZ290AD"},
    {0x290B, "CCameraS290MM", "KTR ZED290IR"},
    {0x290C, "CCameraS290MC_C", "KTR ZEZ290AD-Cool"},
    {0x290D, "CCameraS290MM_C", "KTR ZED290IR-Cool"},
    {0x290F, "CCameraS290MM_Mini", "KTR ZED290IR Mini"},
    {0x291A, "CCameraS290MM_Pro", "KTR ZED290IR-Pro"},
    {0x291B, "CCameraS290MC_Pro", "KTR ZEZ290AD-Pro"},
    {0x294A, "CCameraD492MM", "KTR DOD294MM"},
    {0x294B, "CCameraS294MC", "KTR DOD294MC"},
    {0x294E, "CCameraD492MM_Pro", "KTR DOD294MM Pro"},
    {0x294F, "CCameraS294MC_Pro", "KTR DOD294MC Pro"},
    {0x2979, "CCameraS297MM_Mini", "KTR RED297MM Mini"},
    {0x334B, "CCameraS334MC", "KTR DAR334MC"},
    {0x334F, "CCameraS334MC_Pro", "KTR DAR334MC Pro"},
    {0x335B, "CCameraS335MC", "KTR ZUR335MC"},
    {0x335F, "CCameraS335MC_Pro", "KTR ZUR335MC Pro"},
    {0x385B, "CCameraS385MC", "KTR KTC385MC"},
    {0x385D, "CCameraS385MC_C", "KTR KTC385MC-Cool"},
    {0x385F, "CCameraS385MC_Pro", "KTR KTC385MC-Pro"},
    {0x411E, "CCameraS411MM_Pro", "ZER ORE411VO Rur"},
    {0x430A, "CCameraS4300MM", "VEZ EDE4300ZE"},
    {0x432A, "CCameraS432MM", "KTR ZUD432AR"},
    {0x432E, "CCameraS432MM_Pro", "KTR ZUD432AR Pro"},
    {0x433E, "CCameraS433MM_Pro", "KTR KTC433MM Pro"},
    {0x461E, "CCameraS461MM_Pro", "DOD UZI461VE Riz"},
    {0x462B, "CCameraS462MC", "KTR ROD462OV"},
    {0x462F, "CCameraS462MC_Pro", "KTR DED462IZ Ezi"},
    {0x464B, "CCameraS464MC", "VEZ ADO464DO"},
    {0x464F, "CCameraS464MC_Pro", "RUD EDA464DA Rer"},
    {0x482B, "CCameraS482MC", "VIR OZO482ZU"},
    {0x482F, "CCameraS482MC_Pro", "ZAR OVI482DI Dod"},
    {0x485B, "CCameraS485MC", "KTR DAD485MC"},
    {0x485F, "CCameraS485MC_Pro", "KTR DAD485MC Pro"},
    {0x492E, "CCameraD492MM_Pro", "KTR DOD294MM Pro"},
    {0x533A, "CCameraS533MM", "KTR VOZ533OR"},
    {0x533B, "CCameraS533MC", "KTR RIZ533UD"},
    {0x533F, "CCameraS533MC_Pro", "KTR RIZ533UD Pro"},
    {0x585B, "CCameraS585MC", "REV EDA585VI"},
    {0x585F, "CCameraS585MC_Pro", "VAR EZI585ZU Dar"},
    {0x620A, "CCameraS6200MC_Pro", "RIZ UZA6200VE Vod"},
    {0x620B, "CCameraS6200MM_Pro", "VIV UVO6200VO Vor"},
    {0x991E, "CCameraS991MM_Pro", "DOV IVE991RI Duv"},
}};

namespace {

// The makers by row, and the tests' factory. Changed by registrations and overrides, read by
// KTCOpenCamera.
struct Maker_Registry {
  std::mutex mutex;
  std::array<KTCModelMaker, KTCModelTable.size()> makers{};
  KTCModelFactory factory;
};

Maker_Registry& registry() {
  static Maker_Registry instance;
  return instance;
}

void bind_built_makers() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterBuiltModelMakers(); });
}

}  // namespace

bool IsSupportedProductId(int product_id) {
  return std::find(SupportedProductIds.begin(), SupportedProductIds.end(), product_id) !=
         SupportedProductIds.end();
}

const KTCModelRow* FindModelRow(int product_id) {
  const auto it = std::find_if(KTCModelTable.begin(), KTCModelTable.end(),
                               [product_id](const KTCModelRow& row) { return row.iProductId == product_id; });
  return it == KTCModelTable.end() ? nullptr : &*it;
}

bool RegisterModelMaker(const char* class_name, KTCModelMaker maker) {
  if (!class_name) return false;
  Maker_Registry& r = registry();
  std::scoped_lock lock(r.mutex);
  bool found = false;
  for (size_t i = 0; i < KTCModelTable.size(); ++i) {
    if (std::strcmp(KTCModelTable[i].pszClassName, class_name) != 0) continue;
    r.makers[i] = maker;
    found = true;
  }
  return found;
}

KTCModelMaker FindModelMaker(int product_id) {
  bind_built_makers();
  const KTCModelRow* row = FindModelRow(product_id);
  if (!row) return nullptr;
  Maker_Registry& r = registry();
  std::scoped_lock lock(r.mutex);
  return r.makers[static_cast<size_t>(row - KTCModelTable.data())];
}

std::unique_ptr<CCameraBase> mallocCamera(int product_id) {
  DbgPrint("mallocCamera", "Ver: %s, build: %s\n", "1, 20, 3", "11.16");
  KTCModelFactory factory;
  {
    Maker_Registry& r = registry();
    std::scoped_lock lock(r.mutex);
    factory = r.factory;
  }
  if (factory)
    if (std::unique_ptr<CCameraBase> camera = factory(product_id)) return camera;
  const KTCModelMaker maker = FindModelMaker(product_id);
  if (!maker) return nullptr;
  // A class may serve more than one row: the object opens the device of the row it was made
  // for, not the product ID its constructor knows.
  std::unique_ptr<CCameraBase> camera = maker();
  if (camera) camera->iPID = product_id;
  return camera;
}

KTC_Model_Factory_Override::KTC_Model_Factory_Override(KTCModelFactory factory) {
  Maker_Registry& r = registry();
  std::scoped_lock lock(r.mutex);
  previous_ = std::exchange(r.factory, std::move(factory));
}

KTC_Model_Factory_Override::~KTC_Model_Factory_Override() {
  Maker_Registry& r = registry();
  std::scoped_lock lock(r.mutex);
  r.factory = std::move(previous_);
}
