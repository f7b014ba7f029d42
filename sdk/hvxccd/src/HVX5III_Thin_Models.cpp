// The models that are their sensor base under their own name: the base holds the geometry,
// the sensor programming, the controls and the readout. Each class gives the factory a type
// of its own; the three uncooled colour models also answer the capability query themselves.

#include <cstdint>
#include <memory>

#include "sdk/hvxccd/src/DUZ5IDI290BASE.h"
#include "sdk/hvxccd/src/DUZ5IDI290COOLBASE.h"
#include "sdk/hvxccd/src/DUZ5IVO224BASE.h"
#include "sdk/hvxccd/src/DUZ5IVO224COOLBASE.h"
#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/VAD5IVA174BASE.h"
#include "sdk/hvxccd/src/VID5EVI178COOLBASE.h"
#include "sdk/hvxccd/src/ZOZ5AZE185BASE.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kColourControls[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 19, 21, 22, 34, 35, 41, 42, 57, 58, 59};

// The capability list of the uncooled colour models: the listed controls, the Bayer pattern
// of the sensor base for control 20, -1 (logged under the model's unit) for the rest.

template <typename Base>
class Colour_Model : public Base {
 public:
  explicit Colour_Model(const char* unit) : unit_(unit) {}
  uint32_t IsChipHasFunction(CONTROL_ID id) override {
    if (HVXBASE::listed(kColourControls, id)) return 0;
    if (id == CAM_COLOR) return this->debayerformat;
    hvxccd_log(4, "HVXCCD|%s|IsChipHasFunction|IsChipHasFunction", unit_);
    return 0xFFFFFFFF;
  }

 private:
  const char* unit_;
};

}  // namespace

class VAD5IVA174M : public VAD5IVA174BASE {};
class VAD5IVA174C : public VAD5IVA174BASE {};
class DED174M : public VAD5IVA174BASE {};
class DED174C : public VAD5IVA174BASE {};
class REV178M : public VID5EVI178COOLBASE {};
class REV178C : public VID5EVI178COOLBASE {};
class RUD224C : public DUZ5IVO224COOLBASE {};
class RIZ290C : public DUZ5IDI290COOLBASE {};

class ZOZ5AZE185C : public Colour_Model<ZOZ5AZE185BASE> {
 public:
  ZOZ5AZE185C() : Colour_Model("ZOZ5AZE185C.CPP") {}
};
class DUZ5IVO224C : public Colour_Model<DUZ5IVO224BASE> {
 public:
  DUZ5IVO224C() : Colour_Model("DUZ5IVO224C.CPP") {}
};
// Also the model of camera type 4076, under its own id prefix.
class DUZ5IDI290C : public Colour_Model<DUZ5IDI290BASE> {
 public:
  DUZ5IDI290C() : Colour_Model("DUZ5IDI290C.CPP") {}
};

std::unique_ptr<HVXBASE> new_VAD5IVA174M() { return std::make_unique<VAD5IVA174M>(); }
std::unique_ptr<HVXBASE> new_VAD5IVA174C() { return std::make_unique<VAD5IVA174C>(); }
std::unique_ptr<HVXBASE> new_DED174M() { return std::make_unique<DED174M>(); }
std::unique_ptr<HVXBASE> new_DED174C() { return std::make_unique<DED174C>(); }
std::unique_ptr<HVXBASE> new_REV178M() { return std::make_unique<REV178M>(); }
std::unique_ptr<HVXBASE> new_REV178C() { return std::make_unique<REV178C>(); }
std::unique_ptr<HVXBASE> new_RUD224C() { return std::make_unique<RUD224C>(); }
std::unique_ptr<HVXBASE> new_RIZ290C() { return std::make_unique<RIZ290C>(); }
std::unique_ptr<HVXBASE> new_ZOZ5AZE185C() { return std::make_unique<ZOZ5AZE185C>(); }
std::unique_ptr<HVXBASE> new_DUZ5IVO224C() { return std::make_unique<DUZ5IVO224C>(); }
std::unique_ptr<HVXBASE> new_DUZ5IDI290C() { return std::make_unique<DUZ5IDI290C>(); }
