// The shipped camera models, registered at load in this order; the order fixes the row
// index of each model and so the lookup order.

#include "libperiluxprocam/Model_Factories.h"
#include "libperiluxprocam/Model_Registry.h"

namespace zel {
namespace {

constexpr ResolutionSource kRes4640[] = {
    {4640, 3506, 1, 1}, {2304, 1750, 2, 1}, {1536, 1160, 3, 1}};
constexpr ResolutionSource kRes1600[] = {{1600, 1100, 1, 1}};
constexpr ResolutionSource kRes720[] = {{720, 540, 1, 1}};
constexpr ResolutionSource kRes1920[] = {{1920, 1080, 1, 1}};
constexpr ResolutionSource kRes3040[] = {{3040, 2048, 1, 1}, {1520, 1024, 2, 1}};
constexpr ResolutionSource kRes1280[] = {{1280, 960, 1, 1}, {640, 480, 2, 1}};

struct Model_Row {
  const char* name;
  const char* usb2_name;  // the USB 2.0 variant of a USB 3 model; null for a single row
  uint16_t product_id;
  uint16_t usb2_product_id;
  uint16_t second_product_id;
  ModelFactory factory;
  uint64_t flags;  // as registered for the USB 3 row (or the single row)
  uint32_t max_speed;
  const ResolutionSource* resolutions;
  uint32_t resolution_count;
  float pixel_um;
  uint32_t max_fan_speed;
};

#define ZEL_RES(table) table, static_cast<uint32_t>(sizeof table / sizeof table[0])

constexpr Model_Row kRows[] = {
    {"Zelcam Z16C Cool Pro", "Zelcam Z16C Cool Pro(USB2.0)", 0x11EA, 0x11EB, 0, CreateZelModel25,
     0x836B24C9, 3, ZEL_RES(kRes4640), 3.8f, 1},
    {"Zelcam Z16C Cool", "Zelcam Z16C Cool(USB2.0)", 0x106B, 0x1075, 0, CreateZelModel24,
     0x816B24C9, 3, ZEL_RES(kRes4640), 3.8f, 1},
    {"Zelcam Z17M Cool Pro", "Zelcam Z17M Cool Pro(USB2.0)", 0x124D, 0x124E, 0, CreateZelModel20,
     0x10876B24D9, 2, ZEL_RES(kRes1600), 9.0f, 1},
    {"Zelcam Z17C Cool Pro", "Zelcam Z17C Cool Pro(USB2.0)", 0x1249, 0x124A, 0, CreateZelModel21,
     0x10876B24C9, 2, ZEL_RES(kRes1600), 9.0f, 1},
    {"Zelcam Z16M Cool Pro", "Zelcam Z16M Cool Pro(USB2.0)", 0x11F6, 0x11F7, 0, CreateZelModel23,
     0x836B24D9, 3, ZEL_RES(kRes4640), 3.8f, 1},
    {"Zelcam Z16M Cool", "Zelcam Z16M Cool(USB2.0)", 0x106D, 0x1076, 0, CreateZelModel22,
     0x816B24D9, 3, ZEL_RES(kRes4640), 3.8f, 1},
    {"Zelcam Z04C", "Zelcam Z04C(USB2.0)", 0x1176, 0x1177, 0, CreateZelModel16, 0x1081482649, 2,
     ZEL_RES(kRes720), 6.9f, 0},
    {"Zelcam Z04M", "Zelcam Z04M(USB2.0)", 0x1178, 0x1179, 0, CreateZelModel15, 0x1081482659, 2,
     ZEL_RES(kRes720), 6.9f, 0},
    {"Zelcam Z21C", "Zelcam Z21C(USB2.0)", 0x115E, 0x115F, 0, CreateZelModel18, 0x85482649, 2,
     ZEL_RES(kRes1920), 2.9f, 0},
    {"Zelcam Z21M", "Zelcam Z21M(USB2.0)", 0x1160, 0x1161, 0, CreateZelModel17, 0x85482659, 2,
     ZEL_RES(kRes1920), 2.9f, 0},
    {"Zelcam Z62C Pro", "Zelcam Z62C Pro(USB2.0)", 0x11CA, 0x11CB, 0, CreateZelModel13, 0x81484649,
     2, ZEL_RES(kRes3040), 2.4f, 0},
    {"Zelcam Z62C", "Zelcam Z62C(USB2.0)", 0x115A, 0x115B, 0, CreateZelModel12, 0x81484249, 2,
     ZEL_RES(kRes3040), 2.4f, 0},
    {"Zelcam Z62M Pro", "Zelcam Z62M Pro(USB2.0)", 0x11CC, 0x11CD, 0, CreateZelModel11, 0x81484659,
     2, ZEL_RES(kRes3040), 2.4f, 0},
    {"Zelcam Z62M", "Zelcam Z62M(USB2.0)", 0x115C, 0x115D, 0, CreateZelModel10, 0x81484259, 2,
     ZEL_RES(kRes3040), 2.4f, 0},
    {"Zelcam Z22C", "Zelcam Z22C(USB2.0)", 0x117A, 0x117B, 0, CreateZelModel19, 0x85482649, 2,
     ZEL_RES(kRes1920), 3.75f, 0},
    {"Zelcam Z12C", "Zelcam Z12C(USB2.0)", 0x1162, 0x1163, 0, CreateZelModel14, 0x85482669, 2,
     ZEL_RES(kRes1280), 3.75f, 0},
    {"Zelcam G12C Plus", nullptr, 0x1003, 0, 0, CreateZelModel07, 0x80682209, 4, ZEL_RES(kRes1280),
     3.75f, 0},
    {"Zelcam G12M Plus", nullptr, 0x1004, 0, 0, CreateZelModel06, 0x80682219, 4, ZEL_RES(kRes1280),
     3.75f, 0},
    {"Zelcam G21C", nullptr, 0x10FE, 0, 0, CreateZelModel09, 0x85482209, 2, ZEL_RES(kRes1920), 2.9f,
     0},
    {"Zelcam G21M", nullptr, 0x10FF, 0, 0, CreateZelModel08, 0x85482219, 2, ZEL_RES(kRes1920), 2.9f,
     0},
    {"Zelcam G12C Classic", nullptr, 0xB133, 0, 0, CreateZelModel05, 0x80682209, 4,
     ZEL_RES(kRes1280), 3.75f, 0},
    {"Zelcam G12C Basic", nullptr, 0xB123, 0, 0, CreateZelModel04, 0x80402209, 4, ZEL_RES(kRes1280),
     3.75f, 0},
    {"Zelcam G12C Lite", nullptr, 0xB122, 0, 0, CreateZelModel03, 0x80400209, 4, ZEL_RES(kRes1280),
     3.75f, 0},
    {"Zelcam G12M Classic", nullptr, 0xB134, 0, 0xB136, CreateZelModel02, 0x80682219, 4,
     ZEL_RES(kRes1280), 3.75f, 0},
    {"Zelcam G12M Basic", nullptr, 0xB124, 0, 0, CreateZelModel01, 0x80402219, 4, ZEL_RES(kRes1280),
     3.75f, 0},
};

#undef ZEL_RES

void fill(Model_Registry& registry, int i, const Model_Row& m, uint16_t product_id,
          uint16_t second_product_id) {
  ModelRegistryRow& row = registry.row(i);
  row.product_ids[0] = product_id;
  row.product_ids[1] = second_product_id;
  row.product_ids[2] = 0;
  ModelInfo& info = registry.info(i);
  info.maxspeed = m.max_speed;
  info.still = 0;
  info.maxfanspeed = m.max_fan_speed;
  info.ioctrol = 0;
  info.xpixsz = m.pixel_um;
  info.ypixsz = m.pixel_um;
  row.factory = m.factory;
  registry.PublishModel(i);
}

}  // namespace

const ResolutionSource* sensor_resolutions(int sensor_class, uint32_t* count) {
  auto give = [count](const auto& table) {
    if (count) *count = static_cast<uint32_t>(sizeof table / sizeof table[0]);
    return &table[0];
  };
  switch (sensor_class) {
    case 8:
    case 9:
    case 17:
    case 18:
    case 19:
      return give(kRes1920);
    case 10:
    case 11:
    case 12:
    case 13:
      return give(kRes3040);
    case 15:
    case 16:
      return give(kRes720);
    case 20:
    case 21:
      return give(kRes1600);
    case 22:
    case 23:
    case 24:
    case 25:
      return give(kRes4640);
    default:
      return give(kRes1280);
  }
}

void RegisterShippedModels(Model_Registry& registry) {
  for (const Model_Row& m : kRows) {
    // The pairs register the USB 3 row first; the single rows register as variants whose
    // flags lack the USB 3 bit, so their flags stay as given.
    const int first = registry.RegisterModel(m.name, m.usb2_name == nullptr, m.flags,
                                             m.resolution_count, m.resolutions);
    if (first < 0) return;
    fill(registry, first, m, m.product_id, m.second_product_id);
    if (!m.usb2_name) continue;
    const int second =
        registry.RegisterModel(m.usb2_name, true, m.flags, m.resolution_count, m.resolutions);
    if (second < 0) return;
    fill(registry, second, m, m.usb2_product_id, 0);
  }
}

}  // namespace zel
