#pragma once
// The model dispatch table of the KTC camera API: each supported USB product ID with the
// model class whose object KTCOpenCamera makes for it and the model name that class sets.
//
// The model classes come with their own sources. Each binds a maker (a function that builds
// one object of its class) to the rows naming the class, in one list
// (KTC_Model_Makers.cpp); the table and the API do not change when a class arrives. A row
// whose class has no maker yet opens as a camera without a model class: the open fails.

#include <array>
#include <functional>
#include <memory>

class CCameraBase;

struct KTCModelRow {
  int iProductId;
  const char* pszClassName;
  const char* pszModelName;  // what the class's constructor sets
};

using KTCModelMaker = std::unique_ptr<CCameraBase> (*)();

template <typename Model>
std::unique_ptr<CCameraBase> KTCMakeModel() {
  return std::make_unique<Model>();
}

// The product IDs the enumeration lists, in their fixed order (0x492A has no model class).
extern const std::array<int, 102> SupportedProductIds;
// 101 rows; two product IDs (0x294E and 0x492E) name the same class.
extern const std::array<KTCModelRow, 101> KTCModelTable;

bool IsSupportedProductId(int product_id);
// The row of a product ID; null when it has none.
const KTCModelRow* FindModelRow(int product_id);

// Binds `maker` to every row naming `class_name`; false when no row names it. A later call for
// the same class replaces the maker.
bool RegisterModelMaker(const char* class_name, KTCModelMaker maker);
// The maker bound to a product ID's row (the built model classes are bound on first use).
KTCModelMaker FindModelMaker(int product_id);

// A new object of the product ID's model class, with that product ID (a class serving two
// rows opens the device of the one asked for); null when the ID has no row or its class no
// maker. Logs the SDK version first.
std::unique_ptr<CCameraBase> mallocCamera(int product_id);

// For tests: while it lives, mallocCamera asks `factory` first; a null answer falls through to
// the table. Overrides nest; each restores the one before it.
using KTCModelFactory = std::function<std::unique_ptr<CCameraBase>(int product_id)>;
class KTC_Model_Factory_Override {
 public:
  explicit KTC_Model_Factory_Override(KTCModelFactory factory);
  ~KTC_Model_Factory_Override();
  KTC_Model_Factory_Override(const KTC_Model_Factory_Override&) = delete;
  KTC_Model_Factory_Override& operator=(const KTC_Model_Factory_Override&) = delete;

 private:
  KTCModelFactory previous_;
};

// Binds the model classes built so far (KTC_Model_Makers.cpp).
void RegisterBuiltModelMakers();
