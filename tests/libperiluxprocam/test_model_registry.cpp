// The model table as the load step builds it, the registration rules on a table of the
// test's own, the tables filled at load, and what each model's factory builds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/Model_Factories.h"
#include "libperiluxprocam/Model_Registry.h"
#include "libperiluxprocam/PLHlperBase.h"

namespace {

// What the tests expect of one registry row. Width and height are those of the first resolution
// only, and pixel stands for both the x and the y size.
struct Expected_Row {
  uint16_t product;
  bool usb2;
  // Picks the transfer size, the endpoint and the model_values entry in the factory test. A USB
  // 2.0 row has the same number as its base row.
  int sensor_class;
  // Needs 64 bits because some rows set bit 36, as 0x10876B24D9 does.
  uint64_t flags;
  uint32_t max_speed;
  uint32_t resolutions;
  uint32_t width, height;
  float pixel;
  uint32_t fan;
};

// The index here is the registry's row number, so the order must match the order of registration.
// A USB 2.0 row comes directly after its base row, and its flags are the base's with 0x40 replaced
// by 0x100: 0x836B24C9 becomes 0x836B2589. The tests also name rows by number (4, 20 to 27, 28,
// 38, 39), so inserting a row means shifting those numbers and the count of 41.
const Expected_Row kRows[41] = {
    {0x11EA, false, 25, 0x836B24C9, 3, 3, 4640, 3506, 3.8f, 1},
    {0x11EB, true, 25, 0x836B2589, 3, 3, 4640, 3506, 3.8f, 1},
    {0x106B, false, 24, 0x816B24C9, 3, 3, 4640, 3506, 3.8f, 1},
    {0x1075, true, 24, 0x816B2589, 3, 3, 4640, 3506, 3.8f, 1},
    {0x124D, false, 20, 0x10876B24D9, 2, 1, 1600, 1100, 9.0f, 1},
    {0x124E, true, 20, 0x10876B2599, 2, 1, 1600, 1100, 9.0f, 1},
    {0x1249, false, 21, 0x10876B24C9, 2, 1, 1600, 1100, 9.0f, 1},
    {0x124A, true, 21, 0x10876B2589, 2, 1, 1600, 1100, 9.0f, 1},
    {0x11F6, false, 23, 0x836B24D9, 3, 3, 4640, 3506, 3.8f, 1},
    {0x11F7, true, 23, 0x836B2599, 3, 3, 4640, 3506, 3.8f, 1},
    {0x106D, false, 22, 0x816B24D9, 3, 3, 4640, 3506, 3.8f, 1},
    {0x1076, true, 22, 0x816B2599, 3, 3, 4640, 3506, 3.8f, 1},
    {0x1176, false, 16, 0x1081482649, 2, 1, 720, 540, 6.9f, 0},
    {0x1177, true, 16, 0x1081482709, 2, 1, 720, 540, 6.9f, 0},
    {0x1178, false, 15, 0x1081482659, 2, 1, 720, 540, 6.9f, 0},
    {0x1179, true, 15, 0x1081482719, 2, 1, 720, 540, 6.9f, 0},
    {0x115E, false, 18, 0x85482649, 2, 1, 1920, 1080, 2.9f, 0},
    {0x115F, true, 18, 0x85482709, 2, 1, 1920, 1080, 2.9f, 0},
    {0x1160, false, 17, 0x85482659, 2, 1, 1920, 1080, 2.9f, 0},
    {0x1161, true, 17, 0x85482719, 2, 1, 1920, 1080, 2.9f, 0},
    {0x11CA, false, 13, 0x81484649, 2, 2, 3040, 2048, 2.4f, 0},
    {0x11CB, true, 13, 0x81484709, 2, 2, 3040, 2048, 2.4f, 0},
    {0x115A, false, 12, 0x81484249, 2, 2, 3040, 2048, 2.4f, 0},
    {0x115B, true, 12, 0x81484309, 2, 2, 3040, 2048, 2.4f, 0},
    {0x11CC, false, 11, 0x81484659, 2, 2, 3040, 2048, 2.4f, 0},
    {0x11CD, true, 11, 0x81484719, 2, 2, 3040, 2048, 2.4f, 0},
    {0x115C, false, 10, 0x81484259, 2, 2, 3040, 2048, 2.4f, 0},
    {0x115D, true, 10, 0x81484319, 2, 2, 3040, 2048, 2.4f, 0},
    {0x117A, false, 19, 0x85482649, 2, 1, 1920, 1080, 3.75f, 0},
    {0x117B, true, 19, 0x85482709, 2, 1, 1920, 1080, 3.75f, 0},
    {0x1162, false, 14, 0x85482669, 2, 2, 1280, 960, 3.75f, 0},
    {0x1163, true, 14, 0x85482729, 2, 2, 1280, 960, 3.75f, 0},
    {0x1003, false, 7, 0x80682209, 4, 2, 1280, 960, 3.75f, 0},
    {0x1004, false, 6, 0x80682219, 4, 2, 1280, 960, 3.75f, 0},
    {0x10FE, false, 9, 0x85482209, 2, 1, 1920, 1080, 2.9f, 0},
    {0x10FF, false, 8, 0x85482219, 2, 1, 1920, 1080, 2.9f, 0},
    {0xB133, false, 5, 0x80682209, 4, 2, 1280, 960, 3.75f, 0},
    {0xB123, false, 4, 0x80402209, 4, 2, 1280, 960, 3.75f, 0},
    {0xB122, false, 3, 0x80400209, 4, 2, 1280, 960, 3.75f, 0},
    {0xB134, false, 2, 0x80682219, 4, 2, 1280, 960, 3.75f, 0},
    {0xB124, false, 1, 0x80402219, 4, 2, 1280, 960, 3.75f, 0},
};

// The depth a model's flags stand for: the first of 10, 12, 14, 16 bits that applies.
int max_bit_depth(uint64_t flags) {
  // The lowest depth wins, so the order of these checks matters: 0x2000 together with 0x4000 gives
  // 12, not 14. Row 20's 0x81484649 has only 0x4000 of the tested bits and gives 14; row 38's
  // 0x80400209 has none of them and falls through to 8.
  if (flags & 0x1000) return 10;
  if (flags & (0x2000 | 0x200000000)) return 12;
  if (flags & 0x4000) return 14;
  if (flags & 0x8000) return 16;
  return 8;
}

}  // namespace

TEST(Zelcam_Models, the_table_after_load) {
  const zel::Model_Registry& registry = zel::model_registry();
  EXPECT_EQ(registry.used_rows(), 41);
  // The first row past the used ones must still be empty.
  EXPECT_EQ(registry.row(41).model, nullptr);
  for (int i = 0; i < 41; ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const Expected_Row& e = kRows[i];
    const zel::ModelRegistryRow& row = registry.row(i);
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(row.model, nullptr);
    const ModelInfo& m = *row.model;
    EXPECT_EQ(row.product_ids[0], e.product);
    // Row 39 (0xB134) is the one row that answers to a second product id; an unused id slot holds
    // 0.
    EXPECT_EQ(row.product_ids[1], i == 39 ? 0xB136 : 0);
    EXPECT_EQ(row.product_ids[2], 0);
    EXPECT_EQ(m.flag, e.flags);
    EXPECT_EQ(m.maxspeed, e.max_speed);
    EXPECT_EQ(m.preview, e.resolutions);
    EXPECT_EQ(m.still, 0u);
    EXPECT_EQ(m.maxfanspeed, e.fan);
    EXPECT_EQ(m.ioctrol, 0u);
    EXPECT_FLOAT_EQ(m.xpixsz, e.pixel);
    EXPECT_FLOAT_EQ(m.ypixsz, e.pixel);
    EXPECT_EQ(m.res[0].width, e.width);
    EXPECT_EQ(m.res[0].height, e.height);
    // Entries past the count must stay zero, up to the end of the 16-entry list.
    for (uint32_t k = m.preview; k < 16; ++k) EXPECT_EQ(m.res[k].width, 0u);
    // The name: at most 63 characters; a USB 2.0 variant is its base row's name and "(USB2.0)".
    ASSERT_NE(m.name, nullptr);
    EXPECT_LE(std::strlen(m.name), 63u);
    if (e.usb2) {
      // Relies on the base row standing just before; the first USB 2.0 row is 1, so the index
      // never drops below 0.
      EXPECT_EQ(std::string(m.name), std::string(registry.row(i - 1).model->name) + "(USB2.0)");
      EXPECT_EQ(registry.row(i - 1).factory, row.factory);
    } else {
      EXPECT_EQ(std::string(m.name).find("(USB2.0)"), std::string::npos);
    }
    const int depth = max_bit_depth(m.flag);
    // Rows 20 to 27 carry 0x4000 without a lower depth bit, and row 38 carries no depth bit at
    // all.
    EXPECT_EQ(depth, (i >= 20 && i <= 27) ? 14 : i == 38 ? 8 : 12);

    // The public copy carries what was stored before it was made.
    ASSERT_NE(row.public_model, nullptr);
    const PublicModelInfo& p = *row.public_model;
    // Compares the addresses, not the text: both records must point to the same string.
    EXPECT_EQ(p.name, m.name);
    // The public flag keeps only the low 32 bits, so features above bit 31 cannot be read from it.
    EXPECT_EQ(p.flag, static_cast<uint32_t>(m.flag));
    EXPECT_EQ(p.maxspeed, m.maxspeed);
    EXPECT_EQ(p.preview, m.preview);
    EXPECT_EQ(std::memcmp(p.res, m.res, sizeof p.res), 0);
    // The lookup must return the row inside the table itself, not an equal copy.
    EXPECT_EQ(registry.FindByModel(row.model), &row);
  }
  // A worked case of the narrowing: 0x10876B24D9 loses bit 36.
  EXPECT_EQ(registry.row(4).public_model->flag, 0x876B24D9u);
  // Spot checks of the smaller resolutions, which kRows does not hold.
  EXPECT_EQ(registry.row(0).model->res[1].width, 2304u);
  EXPECT_EQ(registry.row(0).model->res[2].height, 1160u);
  EXPECT_EQ(registry.row(20).model->res[1].width, 1520u);
}

TEST(Zelcam_Models, lookups) {
  const zel::Model_Registry& registry = zel::model_registry();
  EXPECT_EQ(registry.FindByProduct(0xB136), &registry.row(39));
  EXPECT_EQ(registry.FindByProduct(0xB134), &registry.row(39));
  EXPECT_EQ(registry.FindByProduct(0x117A), &registry.row(28));
  // Unused id slots are 0, so a search for 0 must not match them.
  EXPECT_EQ(registry.FindByProduct(0), nullptr);
  EXPECT_EQ(registry.FindByProduct(0x1234), nullptr);
  ModelInfo stranger{};
  EXPECT_EQ(registry.FindByModel(&stranger), nullptr);
  // Empty rows have a null model, so a null argument must not find one of them.
  EXPECT_EQ(registry.FindByModel(nullptr), nullptr);
}

TEST(Zelcam_Models, registration_rules) {
  // A separate table, so that filling it up below leaves the library's own registry as the other
  // tests expect it.
  auto registry = std::make_unique<zel::Model_Registry>();
  // Three entries, but the cases pass a count of 2, so the 99 x 99 entry must never reach the
  // record.
  const zel::ResolutionSource source[3] = {{640, 480, 1, 1}, {320, 240, 2, 1}, {99, 99, 3, 1}};
  // Flags as handed in and as stored. In the first case 0x41 on a USB 2.0 row becomes 0x101; in
  // the third 0x209 lacks 0x40 and stays as it is.
  struct Case {
    bool usb2;
    uint64_t given, registered;
  } cases[] = {
      {true, 0x40 | 0x1, 0x100 | 0x1},    // a USB 3 model on its USB 2.0 row
      {false, 0x40 | 0x1, 0x40 | 0x1},    // the USB 3 row itself
      {true, 0x209, 0x209},               // a USB 2.0 camera without the USB 3 bit
      {false, 0x2000000, 0x3000000},      // frame memory implies a frame buffer
      {false, 0x800000000, 0x804000000},  // three conversion-gain modes imply the setting
      {false, 0x2, 0x1000000002},
      {false, 0x4, 0x1000000004},
  };
  int expected_row = 0;
  for (const Case& c : cases) {
    const int row = registry->RegisterModel("Test", c.usb2, c.given, 2, source);
    EXPECT_EQ(row, expected_row++);
    EXPECT_EQ(registry->info(row).flag, c.registered) << std::hex << c.given;
    EXPECT_EQ(registry->info(row).preview, 2u);
    EXPECT_EQ(registry->info(row).res[1].width, 320u);  // 16-byte entries to 8-byte pairs
    EXPECT_EQ(registry->info(row).res[1].height, 240u);
    EXPECT_EQ(registry->info(row).res[2].width, 0u);
  }
  // Without a model record a row publishes nothing.
  registry->PublishModel(900);
  EXPECT_EQ(registry->row(900).public_model, nullptr);

  // The ASSERT also ends the loop: if a registration failed, used_rows() might never reach the
  // limit.
  while (registry->used_rows() < static_cast<int>(zel::kModelRows))
    ASSERT_GE(registry->RegisterModel("Fill", false, 0, 1, source), 0);
  // A snapshot of the full table, so the comparison below covers the row count and every row, not
  // just the last one.
  const auto before = std::make_unique<zel::Model_Registry>(*registry);
  EXPECT_EQ(registry->RegisterModel("One too many", false, 0x1, 1, source), -1);
  EXPECT_EQ(std::memcmp(before.get(), registry.get(), sizeof *before), 0);  // nothing written
}

TEST(Zelcam_Models, tables_filled_at_load) {
  const zel::Library_Tables& t = zel::library_tables();
  // The luma tables exist as doubles and as integers cut to whole numbers; the rounding differs,
  // so each form is checked.
  EXPECT_DOUBLE_EQ(t.luma_r[255], 255 * 0.299);
  EXPECT_DOUBLE_EQ(t.luma_g[100], 100 * 0.587);
  EXPECT_DOUBLE_EQ(t.luma_b[7], 7 * 0.114);
  EXPECT_EQ(t.luma_r8[255], 76);   // 76.245 truncated
  EXPECT_EQ(t.luma_g8[255], 149);  // 149.685
  EXPECT_EQ(t.luma_b8[255], 29);   // 29.07
  EXPECT_EQ(t.yuv_y[16], 0);
  EXPECT_EQ(t.yuv_y[235], 254);      // 219 x 1.164 = 254.9
  // Truncation and rounding down part ways below zero: rounding down would give -19 here.
  EXPECT_EQ(t.yuv_y[0], -18);        // -18.6 toward zero
  EXPECT_EQ(t.yuv_v1596[255], 202);  // 127 x 1.596 = 202.7
  EXPECT_EQ(t.yuv_v1596[0], -204);   // -204.3
  // The chroma tables are centred on 128: 127 x 2.018 = 256.3. The result is above 255, so entries
  // are not clamped to a byte.
  EXPECT_EQ(t.yuv_u2018[255], 256);
  // -128 x 0.813 = -104.06, cut toward zero.
  EXPECT_EQ(t.yuv_v813[0], -104);
  EXPECT_EQ(t.yuv_u391[255], 49);
  EXPECT_GE(zel::online_processors(), 1);
}

TEST(Zelcam_Models, every_factory_builds_its_model_without_a_device) {
  const zel::Model_Registry& registry = zel::model_registry();
  for (int i = 0; i < 41; ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const zel::ModelRegistryRow& row = registry.row(i);
    const std::string id = "zt-3-9-1351-" + std::to_string(row.product_ids[0]);
    // The two switches follow different cycles, so rows 0 to 3 already cover all four combinations
    // and swapped arguments would show.
    ZelcamT* h = row.factory(id.c_str(), nullptr, i % 2 == 0, i % 3 == 0, row.model);
    ASSERT_NE(h, nullptr);
    // The cast yields null if the handle's operations are not a BaseImpl, which the next line
    // catches.
    auto* camera = dynamic_cast<zel::BaseImpl*>(zel::operations(h));
    ASSERT_NE(camera, nullptr);
    zel::CUsb& usb = *camera->transport();
    EXPECT_STREQ(usb.device_id(), id.c_str());
    EXPECT_EQ(camera->model_record(), row.model);
    EXPECT_EQ(camera->temp_tint_option, i % 2 == 0);
    EXPECT_EQ(camera->auto_exposure_option, i % 3 == 0);
    const int sensor_class = kRows[i].sensor_class;
    // Classes 1 to 7 use 80 KiB, classes 8, 9 and 14 use 128 KiB, and the rest use 256 KiB.
    const uint32_t size = sensor_class <= 7                         ? 81920
                          : sensor_class <= 9 || sensor_class == 14 ? 131072
                                                                    : 262144;
    // Class 14 shares its transfer size with 8 and 9 but not their endpoint: it uses 1.
    const uint8_t endpoint = sensor_class <= 9 ? 2 : 1;
    EXPECT_EQ(usb.transfer_size(), size);
    EXPECT_EQ(usb.bulk_endpoint(), endpoint);
    EXPECT_EQ(usb.transfers_in_flight(), 4u);
    EXPECT_EQ(usb.model(), row.model);
    EXPECT_STREQ(usb.device_id(), id.c_str());
    EXPECT_EQ(usb.device_handle(), nullptr);  // nothing opened
    // The control layer of the same object, with the row's flags and its first pipeline.
    zel::PLHlperBase* layer = camera->control();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->model_flags, row.model->flag);
    EXPECT_EQ(layer->full_width, row.model->res[0].width);
    EXPECT_NE(layer->pipe8, nullptr);
    // Flag 0x10 marks a monochrome model, so the pipeline's colour switch is its inverse.
    EXPECT_EQ(layer->pipe8->colourSensor, !(row.model->flag & 0x10));
    EXPECT_EQ(camera->frame_buffer_bytes, zel::model_values(sensor_class).buffer_bytes);
    // Closed inside the loop, so the handles of the 41 rows do not pile up.
    Zelcam_Close(h);
  }
}
