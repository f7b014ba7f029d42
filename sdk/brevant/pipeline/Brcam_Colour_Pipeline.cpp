// The colour pipeline record of a camera: creation on first use with the correction
// matrices the camera's descriptor carries, release, and the settings operations.

#include <cstring>
#include <mutex>
#include <new>

#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/Brcam_Pool.h"

namespace {

// One correction matrix in the camera's descriptor: a 16-bit id and nine Q12 coefficients,
// all signed little-endian.
constexpr uint32_t matrix_entry_bytes = 20;

int16_t get16(const uint8_t* at) { return int16_t(uint16_t(at[0] | at[1] << 8)); }

using Lock = std::scoped_lock<std::mutex>;

// Settings whose change alters the effective matrix rebuild it at once for a colour source;
// readers of a monochrome pipeline rebuild when they need it. The caller holds the mutex.
void request_rebuild(BrcamColourPipeline* pipeline) {
  pipeline->settings.stale = 1;
  if (pipeline->source.mono == 0) BrcamPipeRebuildColourTablesLocked(pipeline);
}

}  // namespace

BrcamColourPipeline::~BrcamColourPipeline() { BrcamColourPipelineFree(this); }

int BrcamCreateColourPipeline(BrcamDevice* device) {
  // Every first use of a fresh handle comes here: the first makes the one pipeline and loads
  // the camera's matrices into it while the others wait, so each of them finds it whole.
  const Lock lock(device->pipeline_mutex);
  if (device->pipeline) return 0;
  try {
    device->pipeline = std::make_unique<BrcamColourPipeline>();
  } catch (const std::bad_alloc&) {
    BrcamSetError(device, BrcamNotEnoughResources);
    return -12;
  }
  BrcamColourPipeline* pipeline = device->pipeline.get();
  BrcamColourPipelineInit(pipeline);
  // Without the camera's matrices the built-in one serves every id.
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  if (BrcamDevFindDescriptor(device, 1, &data, &length) != 0 || !data || length == 0 ||
      length % matrix_entry_bytes != 0)
    return 0;
  for (uint32_t at = 0; at < length; at += matrix_entry_bytes) {
    int16_t coefficients[9];
    for (int i = 0; i < 9; ++i) coefficients[i] = get16(data + at + 2 + 2 * i);
    if (BrcamLoadCorrectionMatrix(pipeline, get16(data + at), coefficients) < 0) break;
  }
  return 0;
}

int BrcamColourPipelineInit(BrcamColourPipeline* pipeline) {
  BrcamColourPipelineFree(pipeline);
  // A pool that cannot start is no failure: the kernels then run on the converting thread.
  pipeline->pool = &BrcamActiveWorkerPool();
  pipeline->pool->start();
  const Lock lock(pipeline->mutex);
  pipeline->source = {};
  pipeline->settings = {};
  return 0;
}

void BrcamColourPipelineFree(BrcamColourPipeline* pipeline) {
  if (!pipeline) return;
  {
    const Lock lock(pipeline->mutex);
    for (auto& matrix : pipeline->id_matrices) matrix.reset();
    pipeline->settings.tone_table16.reset();
    pipeline->settings.tone_curve.reset();
    pipeline->settings.tone_curve_len = 0;
  }
  if (pipeline->pool) {
    pipeline->pool->stop();
    pipeline->pool = nullptr;
  }
}

int BrcamLoadCorrectionMatrix(BrcamColourPipeline* pipeline, int32_t id,
                              const int16_t coefficients[9]) {
  if (id == 0 || uint32_t(id) > 15) return -22;
  auto& slot = pipeline->id_matrices[size_t(id)];
  slot.reset();
  try {
    slot = std::make_unique<BrcamQ12Matrix>();
  } catch (const std::bad_alloc&) {
    return -12;
  }
  // The camera stores each matrix last coefficient first.
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column)
      slot->coef[4 * row + column] = coefficients[8 - 3 * row - column];
    slot->coef[4 * row + 3] = 0;
  }
  return 0;
}

bool BrcamIsValidCorrectionMatrix(int32_t id) { return uint32_t(id) <= 16; }

bool BrcamIsValidDemosaicMethod(int32_t method) {
  switch (uint32_t(method)) {
    case 0: case 1: case 2: case 8: case 9: return true;
    default: return false;
  }
}

int BrcamPipeGetDemosaicMethod(const BrcamColourPipeline* pipeline, int32_t* method) {
  const Lock lock(pipeline->mutex);
  *method = pipeline->settings.demosaic_method;
  return 0;
}

int BrcamPipeSetDemosaicMethod(BrcamColourPipeline* pipeline, int32_t method) {
  const Lock lock(pipeline->mutex);
  if (!BrcamIsValidDemosaicMethod(method)) return -22;
  pipeline->settings.demosaic_method = method;
  return 1;
}

int BrcamPipeGetCorrectionMatrix(const BrcamColourPipeline* pipeline, int32_t* id) {
  const Lock lock(pipeline->mutex);
  *id = pipeline->settings.matrix_id;
  return 0;
}

int BrcamPipeSetCorrectionMatrix(BrcamColourPipeline* pipeline, int32_t id) {
  const Lock lock(pipeline->mutex);
  if (!BrcamIsValidCorrectionMatrix(id)) return -22;
  pipeline->settings.matrix_id = id;
  request_rebuild(pipeline);
  return 1;
}

int BrcamPipeSetCustomMatrix(BrcamColourPipeline* pipeline, const int16_t coefficients[12]) {
  const Lock lock(pipeline->mutex);
  std::memcpy(pipeline->settings.custom_matrix.coef, coefficients, sizeof(BrcamQ12Matrix));
  const int32_t id = pipeline->settings.matrix_id;
  if (id == 15 || id == 16) request_rebuild(pipeline);
  return 0;
}

int BrcamPipeGetCustomMatrix(const BrcamColourPipeline* pipeline, int16_t coefficients[12]) {
  const Lock lock(pipeline->mutex);
  std::memcpy(coefficients, pipeline->settings.custom_matrix.coef, sizeof(BrcamQ12Matrix));
  return 0;
}

int BrcamPipeGetConversionFlags(const BrcamColourPipeline* pipeline, int32_t* mirror,
                                int32_t* flip) {
  const Lock lock(pipeline->mutex);
  *mirror = pipeline->settings.mirror;
  *flip = pipeline->settings.flip;
  return 0;
}

int BrcamPipeSetConversionFlags(BrcamColourPipeline* pipeline, int32_t mirror, int32_t flip) {
  const Lock lock(pipeline->mutex);
  pipeline->settings.mirror = mirror;
  pipeline->settings.flip = flip;
  return 0;
}

int BrcamPipeGetSaturation(const BrcamColourPipeline* pipeline, double* cb, double* cr) {
  const Lock lock(pipeline->mutex);
  *cb = pipeline->settings.saturation_cb;
  *cr = pipeline->settings.saturation_cr;
  return 0;
}

int BrcamPipeSetSaturation(BrcamColourPipeline* pipeline, double cb, double cr) {
  const Lock lock(pipeline->mutex);
  pipeline->settings.saturation_cb = cb;
  pipeline->settings.saturation_cr = cr;
  request_rebuild(pipeline);
  return 0;
}

int BrcamPipeGetHue(const BrcamColourPipeline* pipeline, double* degrees) {
  const Lock lock(pipeline->mutex);
  *degrees = pipeline->settings.hue;
  return 0;
}

int BrcamPipeSetHue(BrcamColourPipeline* pipeline, double degrees) {
  const Lock lock(pipeline->mutex);
  pipeline->settings.hue = degrees;
  request_rebuild(pipeline);
  return 0;
}

int BrcamPipeGetDigitalGain(const BrcamColourPipeline* pipeline, double* gain) {
  const Lock lock(pipeline->mutex);
  *gain = pipeline->settings.luma_gain;
  return 0;
}

int BrcamPipeSetDigitalGain(BrcamColourPipeline* pipeline, double gain) {
  const Lock lock(pipeline->mutex);
  pipeline->settings.luma_gain = gain;
  request_rebuild(pipeline);
  return 0;
}

int BrcamPipeGetChromaOffsets(const BrcamColourPipeline* pipeline, double* cb, double* cr) {
  const Lock lock(pipeline->mutex);
  *cb = pipeline->settings.chroma_offset_cb;
  *cr = pipeline->settings.chroma_offset_cr;
  return 0;
}

int BrcamPipeSetChromaOffsets(BrcamColourPipeline* pipeline, double cb, double cr) {
  const Lock lock(pipeline->mutex);
  pipeline->settings.chroma_offset_cb = cb;
  pipeline->settings.chroma_offset_cr = cr;
  request_rebuild(pipeline);
  return 0;
}

int BrcamPipeSetChromaOffset(BrcamColourPipeline* pipeline, int channel, double offset) {
  // One hold of the mutex: the other offset stays as it is at this moment, also when a white
  // balance has just set it.
  const Lock lock(pipeline->mutex);
  (channel == 0 ? pipeline->settings.chroma_offset_cb : pipeline->settings.chroma_offset_cr) =
      offset;
  request_rebuild(pipeline);
  return 0;
}
