#pragma once
// What the device layer and the API need of the Brevant image pipeline. Pixel sizes,
// property units, the frame stamp, automatic exposure and gain and the list of models with
// on-host enhancement are complete here. Demosaicing is a plain one, correction tables are
// kept but not applied and the enhancement modes leave frames as they are; the full
// pipeline replaces those without changing these calls.

#include <cstdint>

#include "sdk/brevant/Brcam_Types.h"

struct BrcamDevice;

struct BrcamColourPipeline {
  BrcamColourPipeline() = default;
  BrcamColourPipeline(const BrcamColourPipeline&) = delete;
  BrcamColourPipeline& operator=(const BrcamColourPipeline&) = delete;
  ~BrcamColourPipeline();

  bool initialised = false;
  bool pool_reference = false;
  uint32_t correction_matrix = 1;
  uint32_t demosaic_method = 1;
  float hue = 0;
  float saturation_1 = 1, saturation_2 = 1;
  uint32_t flag_1 = 0, flag_2 = 0;
  float chroma_1 = 0, chroma_2 = 0;
  float luma_gain = 1;
  int16_t custom[12] = {4096, 0, 0, 0, 0, 4096, 0, 0, 0, 0, 4096, 0};
  int16_t effective[12] = {4096, 0, 0, 0, 0, 4096, 0, 0, 0, 0, 4096, 0};
  int16_t descriptor_matrices[17][12] = {};  // per correction-matrix id, from the camera
  bool descriptor_matrix_present[17] = {};
  bool tables_dirty = true;
};

// Conversion parameters, short (12 bytes) or long (44 bytes) form.
struct BrcamConversionParameters {
  uint32_t size = 12;
  uint32_t demosaic_method = 1;
  uint32_t matrix_id = 0;
  uint32_t more[8] = {};
};
static_assert(sizeof(BrcamConversionParameters) == 44);

// Frame stamp: the first sample and bit 0 of the next 64 samples of a 16-bit frame.
struct BrcamFrameStamp {
  uint16_t first = 0;
  uint32_t mask[2] = {0, 0};
};

int BrcamCreateColourPipeline(BrcamDevice* device);
int BrcamColourPipelineInit(BrcamColourPipeline* pipeline);
void BrcamColourPipelineFree(BrcamColourPipeline* pipeline);
int BrcamPipeGetHue(BrcamColourPipeline* pipeline, float* degrees);
int BrcamPipeSetHue(BrcamColourPipeline* pipeline, float degrees);
int BrcamPipeGetSaturation(BrcamColourPipeline* pipeline, float* factor_1, float* factor_2);
int BrcamPipeSetSaturation(BrcamColourPipeline* pipeline, float factor_1, float factor_2);
int BrcamPipeGetDemosaicMethod(BrcamColourPipeline* pipeline, uint32_t* method);
int BrcamPipeSetDemosaicMethod(BrcamColourPipeline* pipeline, uint32_t method);
int BrcamPipeGetCorrectionMatrix(BrcamColourPipeline* pipeline, uint32_t* id);
int BrcamPipeSetCorrectionMatrix(BrcamColourPipeline* pipeline, uint32_t id);
int BrcamPipeGetConversionFlags(BrcamColourPipeline* pipeline, uint32_t* first, uint32_t* second);
int BrcamPipeSetConversionFlags(BrcamColourPipeline* pipeline, uint32_t first, uint32_t second);
int BrcamPipeGetChromaOffsets(BrcamColourPipeline* pipeline, float* offset_1, float* offset_2);
int BrcamPipeSetChromaOffsets(BrcamColourPipeline* pipeline, float offset_1, float offset_2);
int BrcamPipeGetDigitalGain(BrcamColourPipeline* pipeline, float* gain);
int BrcamPipeSetDigitalGain(BrcamColourPipeline* pipeline, float gain);
int BrcamPipeGetDigitalRgbGains(BrcamColourPipeline* pipeline, float* red, float* green,
                                float* blue);
int BrcamPipeSetDigitalRgbGains(BrcamColourPipeline* pipeline, float red, float green,
                                float blue);
int BrcamPipeSetCustomMatrix(BrcamColourPipeline* pipeline, const int16_t coefficients[12]);
int BrcamPipeGetColourMatrix(BrcamColourPipeline* pipeline, int16_t coefficients[12]);
int BrcamPipeConvertFrame(BrcamColourPipeline* pipeline, void* destination, const void* frame,
                          uint32_t output_bits, const BrcamImageFormat* format,
                          const BrcamConversionParameters* parameters);
int BrcamConvertFormat8(const void* frame, uint32_t image_size, void* destination);

uint32_t BrcamBytesPerPixel(uint32_t pixel_format);
uint32_t BrcamDevBitsPerPixel(uint32_t code);
float BrcamPropertyRawToValue(uint32_t id, int32_t raw);
int32_t BrcamPropertyValueToRaw(uint32_t id, float value);
bool BrcamPropertyIsInverted(uint32_t id);

int BrcamComputeAutoExposure(BrcamDevice* device, uint8_t target, const void* frame, int x,
                             int y, int width, int height, float unused);
int BrcamComputeAutoGain(BrcamDevice* device, uint8_t target, const void* frame, int x, int y,
                         int width, int height);
int BrcamWhiteBalanceToNeutral(BrcamDevice* device, const void* frame, int x, int y, int width,
                               int height);
int BrcamDigitalWhiteBalanceToNeutral(BrcamDevice* device, const void* frame, int x, int y,
                                      int width, int height);
int BrcamComputeWhiteBalanceFromImage(BrcamDevice* device, BrcamSnapshotSettings* settings,
                                      const void* frame, int x, int y, int width, int height,
                                      float ratio_1, float ratio_2);
int BrcamAutoFocusBegin(BrcamDevice* device, int x, int y, int width, int height);
int BrcamAutoFocusStep(BrcamDevice* device, const void* frame, float* progress);

void BrcamSaveFrameStamp(const void* frame, BrcamFrameStamp* stamp);
void BrcamRestoreFrameStamp(void* frame, const BrcamFrameStamp& stamp);
constexpr uint32_t brcam_frame_stamp_bytes = 130;

void BrcamDevApplyCalibration(BrcamDevice* device, void* frame, uint32_t bytes, int still);
void BrcamDevLoadCalibration(BrcamDevice* device);
void BrcamDevFreeCalibration(BrcamDevice* device);
int BrcamDevFindCalibrationRecord(BrcamDevice* device, void* destination, uint32_t* length,
                                  uint32_t tag);
void BrcamFrameEnhanceMode1(void* frame, uint32_t width, uint32_t height, bool mono, bool wide,
                            uint32_t bit_depth, bool phase);
void BrcamFrameEnhanceMode2(void* frame, uint32_t width, uint32_t height, bool mono, bool wide,
                            uint32_t bit_depth, bool phase);
void BrcamFrameEnhanceMode4(void* frame, uint32_t width, uint32_t height, bool mono, bool wide,
                            uint32_t bit_depth, bool phase);
bool BrcamModelSupportsFrameEnhance(uint32_t model_id);
int BrcamDevReadNonVolatile(BrcamDevice* device, void* data, uint32_t offset, uint32_t length);
int BrcamDevWriteNonVolatile(BrcamDevice* device, const void* data, uint32_t offset,
                             uint32_t length);
