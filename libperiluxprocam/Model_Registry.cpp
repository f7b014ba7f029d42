#include "libperiluxprocam/Model_Registry.h"

#include <unistd.h>

#include <atomic>

#include "libperiluxprocam/Hot_Plug.h"
#include "libperiluxprocam/Zelcam_Log.h"

namespace zel {
namespace {

constinit Model_Registry registry;
constinit Library_Tables tables{};
constinit bool has_avx2 = false;
constinit bool has_sse41 = false;
constinit int processors = 1;
constinit std::atomic<bool> initialised{false};

}  // namespace

int Model_Registry::RegisterModel(const char* name, bool usb2_variant, uint64_t flags,
                                  uint32_t count, const ResolutionSource* source) {
  size_t i = 0;
  while (i < kModelRows && rows_[i].model) ++i;
  if (i == kModelRows) return -1;

  ModelInfo& info = infos_[i];
  rows_[i].model = &info;
  info.name = name;

  if (usb2_variant && (flags & kFlagUsb3)) flags = (flags & ~kFlagUsb3) | kFlagUsb3OnUsb2;
  if (flags & kFlagDdr) flags |= kFlagFrameBuffer;
  if (flags & kFlagConversionGain3) flags |= kFlagConversionGain;
  if (flags & 0x6) flags |= kFlagClientMark;
  info.flag = flags;

  if (count > 16) count = 16;
  info.preview = count;
  for (uint32_t k = 0; k < count; ++k) {
    info.res[k].width = static_cast<uint32_t>(source[k].width);
    info.res[k].height = static_cast<uint32_t>(source[k].height);
  }
  return static_cast<int>(i);
}

void Model_Registry::PublishModel(int row) {
  ModelRegistryRow& r = rows_[static_cast<size_t>(row)];
  if (!r.model) return;
  PublicModelInfo& p = publics_[static_cast<size_t>(row)];
  p.name = r.model->name;
  p.flag = static_cast<uint32_t>(r.model->flag);
  p.maxspeed = r.model->maxspeed;
  p.preview = r.model->preview;
  p.still = r.model->still;
  for (size_t k = 0; k < 16; ++k) p.res[k] = r.model->res[k];
  r.public_model = &p;
}

const ModelRegistryRow* Model_Registry::FindByProduct(uint16_t product_id) const {
  if (product_id == 0) return nullptr;
  for (const ModelRegistryRow& r : rows_) {
    if (!r.model) continue;
    for (uint16_t id : r.product_ids)
      if (id == product_id) return &r;
  }
  return nullptr;
}

const ModelRegistryRow* Model_Registry::FindByModel(const ModelInfo* model) const {
  if (!model) return nullptr;
  for (const ModelRegistryRow& r : rows_)
    if (r.model == model) return &r;
  return nullptr;
}

int Model_Registry::used_rows() const {
  int n = 0;
  for (const ModelRegistryRow& r : rows_) n += r.model ? 1 : 0;
  return n;
}

Model_Registry& model_registry() { return registry; }

const Library_Tables& library_tables() { return tables; }

void InitLumaTables() {
  for (int i = 0; i < 256; ++i) {
    tables.luma_r[i] = i * 0.299;
    tables.luma_g[i] = i * 0.587;
    tables.luma_b[i] = i * 0.114;
    tables.luma_r8[i] = static_cast<uint8_t>(tables.luma_r[i]);
    tables.luma_g8[i] = static_cast<uint8_t>(tables.luma_g[i]);
    tables.luma_b8[i] = static_cast<uint8_t>(tables.luma_b[i]);
  }
}

void InitYuvTables() {
  // Single precision, truncated toward zero.
  for (int k = 0; k < 256; ++k) {
    tables.yuv_y[k] = static_cast<int32_t>(static_cast<float>(k - 16) * 1.164f);
    tables.yuv_u391[k] = static_cast<int32_t>(static_cast<float>(k - 128) * 0.391f);
    tables.yuv_v813[k] = static_cast<int32_t>(static_cast<float>(k - 128) * 0.813f);
    tables.yuv_v1596[k] = static_cast<int32_t>(static_cast<float>(k - 128) * 1.596f);
    tables.yuv_u2018[k] = static_cast<int32_t>(static_cast<float>(k - 128) * 2.018f);
  }
}

bool cpu_has_avx2() { return has_avx2; }
bool cpu_has_sse41() { return has_sse41; }
int online_processors() { return processors; }

void LibraryInit() {
  if (initialised.exchange(true)) return;
  InitLumaTables();
  InitYuvTables();
  __builtin_cpu_init();
  has_avx2 = __builtin_cpu_supports("avx2");
  has_sse41 = __builtin_cpu_supports("sse4.1");
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  processors = online > 0 ? static_cast<int>(online) : 1;
  OpenLogFile("zelcam.log");
  RegisterShippedModels(registry);
}

void LibraryUnload() { StopHotPlug(); }

}  // namespace zel
