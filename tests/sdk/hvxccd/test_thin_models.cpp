// The models that are their sensor base under a name of their own: each stands on its base,
// and the three uncooled colour models answer the capability query themselves (the base's
// Bayer pattern for control 20, the other controls unavailable with their unit's log line).

#include <functional>
#include <memory>
#include <string>

#include "Hvx_Test_Support.h"
#include "sdk/hvxccd/src/DUZ5IDI290BASE.h"
#include "sdk/hvxccd/src/DUZ5IDI290COOLBASE.h"
#include "sdk/hvxccd/src/DUZ5IVO224BASE.h"
#include "sdk/hvxccd/src/DUZ5IVO224COOLBASE.h"
#include "sdk/hvxccd/src/VAD5IVA174BASE.h"
#include "sdk/hvxccd/src/VID5EVI178COOLBASE.h"
#include "sdk/hvxccd/src/ZOZ5AZE185BASE.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t F = 0xFFFFFFFF;

TEST(Hvx_Thin_Models, TheColourModelsAnswerTheirOwnCapabilityList) {
  struct Model {
    const char* unit;
    std::function<std::unique_ptr<HVXBASE>()> make;
    uint32_t bayer;
  };
  const Model models[] = {
      {"ZOZ5AZE185C.CPP", new_ZOZ5AZE185C, 4},
      {"DUZ5IVO224C.CPP", new_DUZ5IVO224C, 1},
      {"DUZ5IDI290C.CPP", new_DUZ5IDI290C, 1},
  };
  for (const Model& m : models) {
    SCOPED_TRACE(m.unit);
    Log_Lines log;
    std::unique_ptr<HVXBASE> cam = m.make();
    for (int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 19, 21, 22, 34, 35, 41, 42, 57, 58, 59})
      EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), 0u) << id;
    EXPECT_EQ(cam->IsChipHasFunction(CAM_COLOR), m.bayer) << "the sensor base's pattern";
    EXPECT_FALSE(log.has(std::string("HVXCCD|") + m.unit + "|IsChipHasFunction|IsChipHasFunction"));
    for (int id : {9, 11, 13, 14, 15, 18, 23, 24, 36, 48, 60, 62, 72})
      EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), F) << id;
    EXPECT_EQ(log.count(std::string("HVXCCD|") + m.unit + "|IsChipHasFunction|IsChipHasFunction"), 13u);
    // A pattern changed later is the one reported.
    cam->debayerformat = 3;
    EXPECT_EQ(cam->IsChipHasFunction(CAM_COLOR), 3u);
  }
}

TEST(Hvx_Thin_Models, EachModelStandsOnItsSensorBase) {
  Log_Lines log;
  const auto on = [](const std::function<std::unique_ptr<HVXBASE>()>& make, auto is_base) {
    std::unique_ptr<HVXBASE> cam = make();
    return is_base(cam.get());
  };
  for (const auto& make : {new_VAD5IVA174M, new_VAD5IVA174C, new_DED174M, new_DED174C})
    EXPECT_TRUE(on(make, [](HVXBASE* b) { return dynamic_cast<VAD5IVA174BASE*>(b) != nullptr; }));
  for (const auto& make : {new_REV178M, new_REV178C})
    EXPECT_TRUE(on(make, [](HVXBASE* b) { return dynamic_cast<VID5EVI178COOLBASE*>(b) != nullptr; }));
  EXPECT_TRUE(on(new_ZOZ5AZE185C, [](HVXBASE* b) { return dynamic_cast<ZOZ5AZE185BASE*>(b) != nullptr; }));
  EXPECT_TRUE(on(new_DUZ5IVO224C, [](HVXBASE* b) { return dynamic_cast<DUZ5IVO224BASE*>(b) != nullptr; }));
  EXPECT_TRUE(on(new_RUD224C, [](HVXBASE* b) { return dynamic_cast<DUZ5IVO224COOLBASE*>(b) != nullptr; }));
  EXPECT_TRUE(on(new_DUZ5IDI290C, [](HVXBASE* b) { return dynamic_cast<DUZ5IDI290BASE*>(b) != nullptr; }));
  EXPECT_TRUE(on(new_RIZ290C, [](HVXBASE* b) { return dynamic_cast<DUZ5IDI290COOLBASE*>(b) != nullptr; }));

  // The cooled models keep their base's answers, the Bayer pattern among them.
  std::unique_ptr<HVXBASE> rud = new_RUD224C();
  std::unique_ptr<HVXBASE> base = std::make_unique<DUZ5IVO224COOLBASE>();
  for (int id : {9, 14, 20, 60})
    EXPECT_EQ(rud->IsChipHasFunction(static_cast<CONTROL_ID>(id)), base->IsChipHasFunction(static_cast<CONTROL_ID>(id)))
        << id;
}

}  // namespace
