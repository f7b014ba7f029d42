#pragma once
// The table of camera models, built when the library loads: each row maps up to three USB
// product ids to the factory of one sensor class and to the model's records (`ModelInfo`,
// and the shorter `PublicModelInfo`). After load it is read without locks.

#include <array>
#include <cstddef>
#include <cstdint>

#include "libperiluxprocam/periluxprocam.h"

static_assert(sizeof(ModelInfo) == 176, "ModelInfo is part of the library's binary interface");
static_assert(sizeof(PublicModelInfo) == 152, "PublicModelInfo is part of the binary interface");
static_assert(sizeof(ZelcamDeviceV2) == 136 && sizeof(ZelcamDevice) == 136);
static_assert(offsetof(ModelInfo, flag) == 8 && offsetof(ModelInfo, res) == 44);
static_assert(offsetof(ZelcamDeviceV2, model) == 128);

namespace zel {

// Model flag bits the library itself acts on.
inline constexpr uint64_t kFlagRoiHardware = 0x8;
inline constexpr uint64_t kFlagMono = 0x10;
inline constexpr uint64_t kFlagUsb3 = 0x40;
inline constexpr uint64_t kFlagUsb3OnUsb2 = 0x100;
inline constexpr uint64_t kFlagRaw10 = 0x1000;
inline constexpr uint64_t kFlagRaw12 = 0x2000;
inline constexpr uint64_t kFlagRaw14 = 0x4000;
inline constexpr uint64_t kFlagRaw16 = 0x8000;
inline constexpr uint64_t kFlagTriggerSoftware = 0x80000;
inline constexpr uint64_t kFlagTriggerExternal = 0x100000;
inline constexpr uint64_t kFlagFrameBuffer = 0x1000000;
inline constexpr uint64_t kFlagDdr = 0x2000000;
inline constexpr uint64_t kFlagConversionGain = 0x4000000;
inline constexpr uint64_t kFlagRaw12Pack = 0x200000000;
inline constexpr uint64_t kFlagConversionGain3 = 0x800000000;
inline constexpr uint64_t kFlagClientMark = 0x1000000000;
inline constexpr uint64_t kFlagLevelRangeHardware = 0x20000000000;

// The factory of one sensor class: (id text without its option character, a second pointer
// that is null on every open path, temperature-tint option, auto-exposure option, model).
using ModelFactory = ZelcamT* (*)(const char* id, void* second, bool temp_tint, bool auto_exposure,
                                  const ModelInfo* model);

// One resolution of a sensor class: width, height, binning ratio, 1.
struct ResolutionSource {
  int32_t width;
  int32_t height;
  int32_t ratio;
  int32_t one;
};

struct ModelRegistryRow {
  uint16_t product_ids[3];  // 0 = unused
  ModelFactory factory;
  const ModelInfo* model;  // null while the row is free
  const PublicModelInfo* public_model;
};

inline constexpr size_t kModelRows = 1024;

class Model_Registry {
 public:
  // The first free row, or -1 when all are used (nothing changes then).
  int RegisterModel(const char* name, bool usb2_variant, uint64_t flags, uint32_t count,
                    const ResolutionSource* source);
  void PublishModel(int row);

  // What registration fills in after RegisterModel.
  ModelInfo& info(int row) { return infos_[static_cast<size_t>(row)]; }
  ModelRegistryRow& row(int row) { return rows_[static_cast<size_t>(row)]; }

  const ModelRegistryRow& row(int row) const { return rows_[static_cast<size_t>(row)]; }
  // First row in table order that serves `product_id`; null for none (and for 0).
  const ModelRegistryRow* FindByProduct(uint16_t product_id) const;
  const ModelRegistryRow* FindByModel(const ModelInfo* model) const;
  int used_rows() const;

 private:
  std::array<ModelRegistryRow, kModelRows> rows_{};
  std::array<ModelInfo, kModelRows> infos_{};
  std::array<PublicModelInfo, kModelRows> publics_{};
};

// The library's table.
Model_Registry& model_registry();

// The preview resolutions of sensor class 1 to 25 (width, height, ratio, 1) and their count.
const ResolutionSource* sensor_resolutions(int sensor_class, uint32_t* count);

// Registers the 41 shipped models in table order into `registry`.
void RegisterShippedModels(Model_Registry& registry);

// Load and unload steps of the library. LibraryInit runs once; later calls do nothing.
void LibraryInit();
void LibraryUnload();

// Tables filled at load.
struct Library_Tables {
  double luma_r[256], luma_g[256], luma_b[256];  // i x 0.299, 0.587, 0.114
  uint8_t luma_r8[256], luma_g8[256], luma_b8[256];
  int32_t yuv_y[256];      // (k - 16) x 1.164
  int32_t yuv_u391[256];   // (k - 128) x 0.391
  int32_t yuv_v813[256];   // (k - 128) x 0.813
  int32_t yuv_v1596[256];  // (k - 128) x 1.596
  int32_t yuv_u2018[256];  // (k - 128) x 2.018
};
const Library_Tables& library_tables();
void InitLumaTables();
void InitYuvTables();

// What the processor offers, recorded at load.
bool cpu_has_avx2();
bool cpu_has_sse41();
int online_processors();

}  // namespace zel
