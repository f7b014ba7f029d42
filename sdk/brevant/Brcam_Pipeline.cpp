// The least of the Brevant image pipeline that the camera API needs: pipeline settings, a
// plain demosaic with the colour matrix, pixel sizes, property units, the frame stamp, the
// one-shot exposure, gain, white-balance and focus computations and the user memory.

#include "sdk/brevant/Brcam_Pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Pool.h"

namespace {

constexpr int16_t identity[12] = {4096, 0, 0, 0, 0, 4096, 0, 0, 0, 0, 4096, 0};

void rebuild(BrcamColourPipeline* pipeline) {
  const uint32_t id = pipeline->correction_matrix;
  const int16_t* source = identity;
  if (id == 15 || id == 16) source = pipeline->custom;
  else if (id < 17 && id != 0 && id != 14 && pipeline->descriptor_matrix_present[id])
    source = pipeline->descriptor_matrices[id];
  std::copy(source, source + 12, pipeline->effective);
  pipeline->tables_dirty = false;
}

// One conversion, shared by its bands.
struct Conversion {
  const uint8_t* frame;
  uint32_t width, height;
  uint32_t in_pitch;
  bool wide, little_endian, mono;
  uint32_t red_row, red_column;  // position of red in the 2 x 2 Bayer cell
  uint32_t shift;                // to 16-bit sample values
  uint32_t output_bits;
  bool identity_matrix;
  int32_t matrix[12];
};

inline uint32_t sample(const Conversion& c, uint32_t x, uint32_t y) {
  if (c.wide) {
    const uint8_t* at = c.frame + size_t(y) * c.in_pitch + size_t(x) * 2;
    const uint32_t v = c.little_endian ? uint32_t(at[0] | at[1] << 8) : uint32_t(at[0] << 8 | at[1]);
    return std::min<uint32_t>(v << c.shift, 65535);
  }
  return uint32_t(c.frame[size_t(y) * c.in_pitch + x]) * 257;
}

void convert_band(const BrcamBandJob* band) {
  const Conversion& c = *static_cast<const Conversion*>(band->parameter_1);
  const uint32_t first_row = uint32_t((band->second - c.frame) / c.in_pitch);
  const bool top_down = band->options & brcam_band_top_down;
  const uint32_t out_bytes = c.output_bits / 8;
  for (uint32_t k = 0; k < band->rows; ++k) {
    const uint32_t y = first_row + k;
    uint8_t* out = band->first + size_t(top_down ? k : band->rows - 1 - k) * band->first_pitch;
    const uint32_t y0 = y & ~1u, y1 = std::min(y0 + 1, c.height - 1);
    for (uint32_t x = 0; x < c.width; ++x) {
      uint32_t r, g, b;
      if (c.mono) {
        r = g = b = sample(c, x, y);
      } else {
        const uint32_t x0 = x & ~1u, x1 = std::min(x0 + 1, c.width - 1);
        const uint32_t rr = c.red_row ? y1 : y0, rc = c.red_column ? x1 : x0;
        const uint32_t br = c.red_row ? y0 : y1, bc = c.red_column ? x0 : x1;
        r = sample(c, rc, rr);
        b = sample(c, bc, br);
        g = (sample(c, bc, rr) + sample(c, rc, br)) / 2;
      }
      if (!c.identity_matrix) {
        const int64_t in[3] = {r, g, b};
        uint32_t mixed[3];
        for (int row = 0; row < 3; ++row) {
          const int64_t v = (c.matrix[row * 4] * in[0] + c.matrix[row * 4 + 1] * in[1] +
                             c.matrix[row * 4 + 2] * in[2]) / 4096 + c.matrix[row * 4 + 3];
          mixed[row] = uint32_t(std::clamp<int64_t>(v, 0, 65535));
        }
        r = mixed[0];
        g = mixed[1];
        b = mixed[2];
      }
      uint8_t* pixel = out + size_t(x) * out_bytes;
      switch (c.output_bits) {
        case 8: pixel[0] = uint8_t(((r >> 8) * 77 + (g >> 8) * 150 + (b >> 8) * 29) >> 8); break;
        case 24: pixel[0] = uint8_t(r >> 8); pixel[1] = uint8_t(g >> 8); pixel[2] = uint8_t(b >> 8); break;
        case 32:
          pixel[0] = uint8_t(r >> 8); pixel[1] = uint8_t(g >> 8); pixel[2] = uint8_t(b >> 8); pixel[3] = 0;
          break;
        default: {
          const uint16_t v[3] = {uint16_t(r), uint16_t(g), uint16_t(b)};
          std::memcpy(pixel, v, 6);
        }
      }
    }
    // Row padding up to the pitch.
    const size_t used = size_t(c.width) * out_bytes;
    if (band->first_pitch > used) std::memset(out + used, 0, band->first_pitch - used);
  }
}

bool in(uint32_t value, std::initializer_list<uint32_t> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Region statistics of a raw frame in the current stream's format.
struct Region_Means {
  double all = 0, red = 0, green = 0, blue = 0;
  bool mono = true;
};

bool current_format(BrcamDevice* device, BrcamImageFormat* format) {
  format->size = 52;
  return BrcamDevGetImageFormat(device, device->stream_mode ? 1 : 0, format) >= 0;
}

bool region_means(BrcamDevice* device, const void* frame, int x, int y, int width, int height,
                  bool even, Region_Means* means) {
  BrcamImageFormat format;
  if (!frame || !current_format(device, &format)) return false;
  if (even) {
    x &= ~1;
    y &= ~1;
  }
  const int64_t x0 = std::clamp<int64_t>(x, 0, format.width);
  const int64_t y0 = std::clamp<int64_t>(y, 0, format.height);
  const int64_t x1 = std::clamp<int64_t>(int64_t(x) + width, x0, format.width);
  const int64_t y1 = std::clamp<int64_t>(int64_t(y) + height, y0, format.height);
  if (x1 <= x0 || y1 <= y0) return false;
  const bool wide = format.pixel_format == 1;
  const bool little = format.flags & 2;
  uint32_t depth = (format.bits >> 16) & 0xFF;
  if (depth < 8 || depth > 16) depth = wide ? 16 : 8;
  const auto* bytes = static_cast<const uint8_t*>(frame);
  const uint32_t red_row = (format.flags & 4) ? 1 : 0, red_column = (format.flags & 8) ? 1 : 0;
  double sums[4] = {0, 0, 0, 0};
  uint64_t counts[4] = {0, 0, 0, 0};
  for (int64_t row = y0; row < y1; ++row)
    for (int64_t column = x0; column < x1; ++column) {
      double v;
      if (wide) {
        const uint8_t* at = bytes + (size_t(row) * format.width + size_t(column)) * 2;
        const uint32_t raw = little ? uint32_t(at[0] | at[1] << 8) : uint32_t(at[0] << 8 | at[1]);
        v = double(raw) / double(1u << (depth - 8));
      } else {
        v = bytes[size_t(row) * format.width + size_t(column)];
      }
      const uint32_t cell_row = uint32_t(row & 1), cell_column = uint32_t(column & 1);
      int kind;  // 0 red, 1 green, 2 blue
      if (cell_row == red_row && cell_column == red_column) kind = 0;
      else if (cell_row != red_row && cell_column != red_column) kind = 2;
      else kind = 1;
      sums[kind] += v;
      ++counts[kind];
      sums[3] += v;
      ++counts[3];
    }
  means->all = sums[3] / double(counts[3]);
  means->mono = format.flags & 1;
  means->red = counts[0] ? sums[0] / double(counts[0]) : means->all;
  means->green = counts[1] ? sums[1] / double(counts[1]) : means->all;
  means->blue = counts[2] ? sums[2] / double(counts[2]) : means->all;
  return true;
}

int property_fail(BrcamDevice* device) {
  BrcamSetError(device, BrcamDriverFailed);
  return -5;
}

}  // namespace

BrcamColourPipeline::~BrcamColourPipeline() { BrcamColourPipelineFree(this); }

int BrcamCreateColourPipeline(BrcamDevice* device) {
  if (device->pipeline) return 0;
  try {
    device->pipeline = std::make_unique<BrcamColourPipeline>();
  } catch (const std::bad_alloc&) {
    BrcamSetError(device, BrcamNotEnoughResources);
    return -12;
  }
  BrcamColourPipeline* pipeline = device->pipeline.get();
  BrcamColourPipelineInit(pipeline);
  // Colour matrices of the camera: records of an id word and twelve Q12 coefficients.
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  if (BrcamDevFindDescriptor(device, 1, &data, &length) == 0) {
    for (uint32_t at = 0; at + 28 <= length; at += 28) {
      uint32_t id;
      std::memcpy(&id, data + at, 4);
      if (id >= 17) continue;
      std::memcpy(pipeline->descriptor_matrices[id], data + at + 4, 24);
      pipeline->descriptor_matrix_present[id] = true;
    }
  }
  pipeline->tables_dirty = true;
  return 0;
}

int BrcamColourPipelineInit(BrcamColourPipeline* pipeline) {
  pipeline->correction_matrix = 1;
  pipeline->demosaic_method = 1;
  std::copy(identity, identity + 12, pipeline->custom);
  pipeline->saturation_1 = pipeline->saturation_2 = 1;
  pipeline->luma_gain = 1;
  pipeline->chroma_1 = pipeline->chroma_2 = 0;
  pipeline->hue = 0;
  pipeline->tables_dirty = true;
  if (!pipeline->pool_reference) {
    BrcamStartWorkerPool();
    pipeline->pool_reference = true;
  }
  pipeline->initialised = true;
  return 0;
}

void BrcamColourPipelineFree(BrcamColourPipeline* pipeline) {
  if (!pipeline) return;
  if (pipeline->pool_reference) {
    BrcamStopWorkerPool();
    pipeline->pool_reference = false;
  }
  pipeline->initialised = false;
}

int BrcamPipeGetHue(BrcamColourPipeline* p, float* degrees) { *degrees = p->hue; return 0; }
int BrcamPipeSetHue(BrcamColourPipeline* p, float degrees) {
  p->hue = degrees;
  p->tables_dirty = true;
  return 0;
}
int BrcamPipeGetSaturation(BrcamColourPipeline* p, float* a, float* b) {
  *a = p->saturation_1;
  *b = p->saturation_2;
  return 0;
}
int BrcamPipeSetSaturation(BrcamColourPipeline* p, float a, float b) {
  p->saturation_1 = a;
  p->saturation_2 = b;
  p->tables_dirty = true;
  return 0;
}
int BrcamPipeGetDemosaicMethod(BrcamColourPipeline* p, uint32_t* method) {
  *method = p->demosaic_method;
  return 0;
}
int BrcamPipeSetDemosaicMethod(BrcamColourPipeline* p, uint32_t method) {
  if (!in(method, {0, 1, 2, 8, 9})) return -22;
  p->demosaic_method = method;
  return 1;
}
int BrcamPipeGetCorrectionMatrix(BrcamColourPipeline* p, uint32_t* id) {
  *id = p->correction_matrix;
  return 0;
}
int BrcamPipeSetCorrectionMatrix(BrcamColourPipeline* p, uint32_t id) {
  if (id > 16) return 0;
  p->correction_matrix = id;
  rebuild(p);
  return 1;
}
int BrcamPipeGetConversionFlags(BrcamColourPipeline* p, uint32_t* first, uint32_t* second) {
  *first = p->flag_1;
  *second = p->flag_2;
  return 0;
}
int BrcamPipeSetConversionFlags(BrcamColourPipeline* p, uint32_t first, uint32_t second) {
  p->flag_1 = first;
  p->flag_2 = second;
  return 0;
}
int BrcamPipeGetChromaOffsets(BrcamColourPipeline* p, float* a, float* b) {
  *a = p->chroma_1;
  *b = p->chroma_2;
  return 0;
}
int BrcamPipeSetChromaOffsets(BrcamColourPipeline* p, float a, float b) {
  p->chroma_1 = a;
  p->chroma_2 = b;
  p->tables_dirty = true;
  return 0;
}
int BrcamPipeGetDigitalGain(BrcamColourPipeline* p, float* gain) {
  *gain = p->luma_gain;
  return 0;
}
int BrcamPipeSetDigitalGain(BrcamColourPipeline* p, float gain) {
  p->luma_gain = gain;
  return 0;
}
int BrcamPipeGetDigitalRgbGains(BrcamColourPipeline* p, float* red, float* green, float* blue) {
  *red = p->luma_gain * (1 + p->chroma_1);
  *green = p->luma_gain;
  *blue = p->luma_gain * (1 + p->chroma_2);
  return 0;
}
int BrcamPipeSetDigitalRgbGains(BrcamColourPipeline* p, float red, float green, float blue) {
  if (!(green > 0) || red < 0 || blue < 0) return -14;
  p->luma_gain = green;
  p->chroma_1 = red / green - 1;
  p->chroma_2 = blue / green - 1;
  p->tables_dirty = true;
  return 0;
}
int BrcamPipeSetCustomMatrix(BrcamColourPipeline* p, const int16_t coefficients[12]) {
  std::copy(coefficients, coefficients + 12, p->custom);
  if (p->correction_matrix == 15 || p->correction_matrix == 16) rebuild(p);
  else p->tables_dirty = true;
  return 0;
}
int BrcamPipeGetColourMatrix(BrcamColourPipeline* p, int16_t coefficients[12]) {
  if (p->tables_dirty) rebuild(p);
  std::copy(p->effective, p->effective + 12, coefficients);
  return 0;
}

int BrcamPipeConvertFrame(BrcamColourPipeline* pipeline, void* destination, const void* frame,
                          uint32_t output_bits, const BrcamImageFormat* format,
                          const BrcamConversionParameters* parameters) {
  if (!destination || !frame || !format || format->size != 52 || format->pixel_format > 1)
    return -22;
  if (parameters && parameters->size != 12 && parameters->size != 44) return -22;
  if (output_bits != 8 && output_bits != 24 && output_bits != 32 && output_bits != 48)
    return -22;
  if (format->width == 0 || format->height == 0) return -22;
  Conversion c{};
  c.frame = static_cast<const uint8_t*>(frame);
  c.width = format->width;
  c.height = format->height;
  c.wide = format->pixel_format == 1;
  c.in_pitch = c.width * (c.wide ? 2 : 1);
  c.little_endian = format->flags & 2;
  c.mono = format->flags & 1;
  c.red_row = (format->flags & 4) ? 1 : 0;
  c.red_column = (format->flags & 8) ? 1 : 0;
  uint32_t depth = (format->bits >> 16) & 0xFF;
  if (depth < 8 || depth > 16) depth = 16;
  c.shift = c.wide ? 16 - depth : 0;
  c.output_bits = output_bits;
  const uint32_t matrix_id = parameters ? parameters->matrix_id : pipeline->correction_matrix;
  const int16_t* matrix = identity;
  if (matrix_id == 15 || matrix_id == 16) matrix = pipeline->custom;
  else if (matrix_id < 17 && matrix_id != 0 && matrix_id != 14 &&
           pipeline->descriptor_matrix_present[matrix_id])
    matrix = pipeline->descriptor_matrices[matrix_id];
  std::copy(matrix, matrix + 12, c.matrix);
  c.identity_matrix = std::equal(matrix, matrix + 12, identity);

  BrcamBandJob job;
  job.first = static_cast<uint8_t*>(destination);
  job.second = c.frame;
  job.width = c.width;
  job.rows = c.height;
  job.first_pitch = (c.width * (output_bits / 8) + 3) & ~3u;
  job.second_pitch = c.in_pitch;
  job.parameter_1 = &c;
  return BrcamRunInBands(convert_band, job) ? 0 : -14;
}

int BrcamConvertFormat8(const void*, uint32_t, void*) { return -1; }

uint32_t BrcamBytesPerPixel(uint32_t pixel_format) {
  switch (pixel_format) {
    case 1: return 2;
    case 2: return 3;
    case 6: return 4;
    case 7: return 6;
    default: return 1;
  }
}

uint32_t BrcamDevBitsPerPixel(uint32_t code) {
  code &= 0xFF;
  if (code == 5 || code == 6 || (code >= 12 && code <= 15) || (code >= 20 && code <= 31))
    return 16;
  if (code == 32 || code == 130) return 24;
  if (code == 33 || code == 35) return 32;
  if (code == 34 || code == 131) return 48;
  if ((code >= 1 && code <= 4) || code == 7 || (code >= 36 && code <= 127) || code >= 132)
    return 0;
  return 8;
}

namespace {
bool hundredths(uint32_t id) { return id <= 3 || id == 5 || (id >= 71 && id <= 74); }
bool thousandths(uint32_t id) {
  return in(id, {20, 50, 56, 96, 97, 98, 100, 107, 116, 178});
}
bool q12(uint32_t id) {
  return (id >= 40 && id <= 44) || (id >= 51 && id <= 55) || in(id, {170, 186, 189, 190});
}
int32_t round_to_raw(double value) {
  return int32_t(std::clamp(std::floor(value + 0.5), double(INT32_MIN), double(INT32_MAX)));
}
}  // namespace

float BrcamPropertyRawToValue(uint32_t id, int32_t raw) {
  if (hundredths(id)) return float(raw) / 100;
  if (thousandths(id)) return float(double(uint32_t(raw)) / 1000);
  if (id == 21) {
    if (raw <= 0) return 1e-6f;
    const double tenth = double(raw) / 10;
    return float(100 / (tenth * tenth));
  }
  if (q12(id)) {
    const double value = double(raw) / 4096;
    return float(raw >= 4096 && raw <= 8191 ? value : value + 0.001);
  }
  if (id == 108) return float(double(raw) / 1000 - 273);
  return float(raw);
}

int32_t BrcamPropertyValueToRaw(uint32_t id, float value) {
  const double v = value;
  if (hundredths(id)) return round_to_raw(v * 100);
  if (thousandths(id)) {
    const double raw = std::floor(v * 1000 + 0.5);
    if (id == 50 || id == 178) return int32_t(uint32_t(std::clamp(raw, 0.0, 4294967295.0)));
    return int32_t(uint32_t(std::clamp(raw, 0.0, 4294967295.0)));
  }
  if (id == 21) {
    if (!(v > 0)) return 0;
    return round_to_raw(10 * std::sqrt(100 / v));
  }
  if (q12(id)) {
    const int32_t plain = round_to_raw(v * 4096);
    if (plain >= 4096 && plain <= 8191) return plain;
    return round_to_raw((v - 0.001) * 4096);
  }
  if (id == 108) return round_to_raw((v + 273) * 1000);
  return round_to_raw(v);
}

bool BrcamPropertyIsInverted(uint32_t id) { return id == 21; }

int BrcamComputeAutoExposure(BrcamDevice* device, uint8_t target, const void* frame, int x,
                             int y, int width, int height, float) {
  Region_Means means;
  if (!region_means(device, frame, x, y, width, height, false, &means)) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -22;
  }
  const double factor = means.all == 0 ? 1.2 : double(target) / means.all;
  int32_t minimum = 0, maximum = 0, current = 0;
  uint32_t flags = 0;
  if (BrcamDevQueryProperty(device, 20, &minimum, &maximum, &current, &flags) < 0)
    return property_fail(device);
  // The longest exposure allowed now is the current value of property 107.
  int32_t limit = maximum;
  uint32_t limit_flags = 0;
  if (BrcamDevQueryProperty(device, 107, nullptr, nullptr, &limit, &limit_flags) < 0)
    limit = maximum;
  double base = double(uint32_t(current));
  if (base <= 1 && factor > 1) base = 2;
  double wanted = std::floor(base * factor + 0.5);
  wanted = std::clamp(wanted, double(uint32_t(minimum)), double(uint32_t(std::max(limit, minimum))));
  if (BrcamDevSetProperty(device, 20, int32_t(uint32_t(wanted)), 0) < 0)
    return property_fail(device);
  return 0;
}

int BrcamComputeAutoGain(BrcamDevice* device, uint8_t target, const void* frame, int x, int y,
                         int width, int height) {
  Region_Means means;
  if (!region_means(device, frame, x, y, width, height, false, &means)) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -22;
  }
  const double factor = means.all == 0 ? 1.2 : double(target) / means.all;
  int32_t minimum = 0, maximum = 0, current = 0;
  uint32_t flags = 0;
  if (BrcamDevQueryProperty(device, 40, &minimum, &maximum, &current, &flags) < 0)
    return property_fail(device);
  const double base = current == 0 ? 1 : current;
  const double wanted = std::clamp(std::floor(base * factor + 0.5), double(minimum),
                                   double(std::max(maximum, minimum)));
  if (BrcamDevSetProperty(device, 40, int32_t(wanted), 0) < 0) return property_fail(device);
  return 0;
}

int BrcamWhiteBalanceToNeutral(BrcamDevice* device, const void* frame, int x, int y, int width,
                               int height) {
  Region_Means means;
  if (!region_means(device, frame, x, y, width, height, true, &means)) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -22;
  }
  if (means.mono || means.red == 0 || means.blue == 0) return 0;
  // Red (41) and blue (44) move towards green.
  const struct {
    uint32_t id;
    double mean;
  } channels[] = {{41, means.red}, {44, means.blue}};
  for (const auto& channel : channels) {
    int32_t minimum = 0, maximum = 0, current = 0;
    uint32_t flags = 0;
    if (BrcamDevQueryProperty(device, channel.id, &minimum, &maximum, &current, &flags) < 0)
      return property_fail(device);
    const double wanted = std::clamp(std::floor(double(current ? current : 4096) *
                                                    means.green / channel.mean + 0.5),
                                     double(minimum), double(std::max(maximum, minimum)));
    if (BrcamDevSetProperty(device, channel.id, int32_t(wanted), 0) < 0)
      return property_fail(device);
  }
  return 0;
}

int BrcamDigitalWhiteBalanceToNeutral(BrcamDevice* device, const void* frame, int x, int y,
                                      int width, int height) {
  Region_Means means;
  if (!region_means(device, frame, x, y, width, height, true, &means)) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -22;
  }
  const int created = BrcamCreateColourPipeline(device);
  if (created < 0) return created;
  if (means.mono || means.red == 0 || means.blue == 0) return 0;
  float red = 0, green = 0, blue = 0;
  BrcamPipeGetDigitalRgbGains(device->pipeline.get(), &red, &green, &blue);
  const int result = BrcamPipeSetDigitalRgbGains(
      device->pipeline.get(), float(green * means.green / means.red), green,
      float(green * means.green / means.blue));
  if (result < 0) BrcamSetError(device, BrcamInvalidParameter);
  return result;
}

int BrcamComputeWhiteBalanceFromImage(BrcamDevice* device, BrcamSnapshotSettings* settings,
                                      const void* frame, int x, int y, int width, int height,
                                      float ratio_1, float ratio_2) {
  Region_Means means;
  if (!settings || !region_means(device, frame, x, y, width, height, true, &means)) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -22;
  }
  if (means.red == 0 || means.blue == 0) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -22;
  }
  const double r1 = ratio_1 > 0 ? ratio_1 : 1, r2 = ratio_2 > 0 ? ratio_2 : 1;
  int32_t gain = 0;
  uint32_t flags = 0;
  if (BrcamDevGetProperty(device, 40, &gain, &flags) < 0) return property_fail(device);
  settings->gain = BrcamPropertyRawToValue(40, gain);
  settings->colour_gain_1 = float(r1 * means.green / means.red);
  settings->colour_gain_2 = float(r2 * means.green / means.blue);
  settings->colour_gain_3 = 1;
  settings->colour_gain_4 = 1;
  const struct {
    uint32_t id;
    float value;
  } writes[] = {{40, settings->gain},
                {41, settings->colour_gain_1},
                {42, settings->colour_gain_3},
                {43, settings->colour_gain_4},
                {44, settings->colour_gain_2}};
  for (const auto& write : writes)
    if (BrcamDevSetProperty(device, write.id, BrcamPropertyValueToRaw(write.id, write.value), 0) < 0)
      return property_fail(device);
  return 0;
}

int BrcamAutoFocusBegin(BrcamDevice* device, int x, int y, int width, int height) {
  int32_t minimum = 0, maximum = 0, current = 0;
  uint32_t flags = 0;
  const int result = BrcamDevQueryProperty(device, 22, &minimum, &maximum, &current, &flags);
  if (result < 0) return result;
  BrcamFocusSearch& search = device->focus;
  if (maximum <= minimum && !(flags & 3)) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -22;
  }
  search = {};
  search.x = x;
  search.y = y;
  search.width = width;
  search.height = height;
  search.minimum = minimum;
  search.maximum = maximum;
  search.position = std::clamp(current, minimum, std::max(maximum, minimum));
  search.step = std::max((maximum - minimum) / 16, 1);
  search.active = true;
  return 0;
}

int BrcamAutoFocusStep(BrcamDevice* device, const void* frame, float* progress) {
  BrcamFocusSearch& search = device->focus;
  if (!search.active || search.maximum <= search.minimum) {
    BrcamSetError(device, BrcamNoFocusThread);
    return -1;
  }
  BrcamImageFormat format;
  if (!frame || !current_format(device, &format)) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -22;
  }
  // Sharpness: squared differences of horizontal neighbours in the region.
  const bool wide = format.pixel_format == 1;
  const auto* bytes = static_cast<const uint8_t*>(frame);
  const int64_t x0 = std::clamp<int64_t>(search.x, 0, format.width);
  const int64_t y0 = std::clamp<int64_t>(search.y, 0, format.height);
  const int64_t x1 = std::clamp<int64_t>(int64_t(search.x) + search.width, x0, format.width);
  const int64_t y1 = std::clamp<int64_t>(int64_t(search.y) + search.height, y0, format.height);
  double score = 0;
  for (int64_t row = y0; row < y1; ++row)
    for (int64_t column = x0 + 1; column < x1; ++column) {
      const size_t at = size_t(row) * format.width + size_t(column);
      const double a = wide ? double(bytes[at * 2] << 8 | bytes[at * 2 + 1]) : bytes[at];
      const double b = wide ? double(bytes[at * 2 - 2] << 8 | bytes[at * 2 - 1]) : bytes[at - 1];
      score += (a - b) * (a - b);
    }
  ++search.steps;
  if (score > search.best_score) {
    search.best_score = score;
    search.best_position = search.position;
  } else if (score < search.previous_score) {
    search.direction = -search.direction;
    search.step /= 2;
    ++search.reversals;
  }
  search.previous_score = score;
  if (search.step < 1 || search.reversals >= 4) {
    search.active = false;
    if (BrcamDevSetProperty(device, 22, search.best_position, 0) < 0) return -1;
    if (progress) *progress = 100;
    return 1;
  }
  int32_t next = search.position + search.direction * search.step;
  if (next < search.minimum || next > search.maximum) {
    search.direction = -search.direction;
    next = std::clamp(next, search.minimum, search.maximum);
  }
  search.position = next;
  if (BrcamDevSetProperty(device, 22, next, 0) < 0) return -1;
  if (progress) *progress = float(std::min(99, search.steps * 4));
  return 0;
}

void BrcamSaveFrameStamp(const void* frame, BrcamFrameStamp* stamp) {
  const auto* bytes = static_cast<const uint8_t*>(frame);
  std::memcpy(&stamp->first, bytes, 2);
  stamp->mask[0] = stamp->mask[1] = 0;
  for (uint32_t k = 0; k < 64; ++k)
    if (bytes[2 + 2 * k] & 1) stamp->mask[k / 32] |= 1u << (k % 32);
}

void BrcamRestoreFrameStamp(void* frame, const BrcamFrameStamp& stamp) {
  auto* bytes = static_cast<uint8_t*>(frame);
  std::memcpy(bytes, &stamp.first, 2);
  for (uint32_t k = 0; k < 64; ++k) {
    const bool bit = stamp.mask[k / 32] & (1u << (k % 32));
    bytes[2 + 2 * k] = uint8_t((bytes[2 + 2 * k] & ~1u) | (bit ? 1u : 0u));
  }
}

void BrcamDevApplyCalibration(BrcamDevice*, void*, uint32_t, int) {}

void BrcamDevLoadCalibration(BrcamDevice* device) {
  // The record layout of the camera's calibration area belongs to the full pipeline; until
  // then the cache stays empty and the open goes on.
  BrcamDevFreeCalibration(device);
}

void BrcamDevFreeCalibration(BrcamDevice* device) { device->calibration = {}; }

int BrcamDevFindCalibrationRecord(BrcamDevice* device, void* destination, uint32_t* length,
                                  uint32_t tag) {
  const BrcamCalibrationCache& cache = device->calibration;
  if (!cache.loaded || !length) {
    BrcamSetError(device, BrcamPropertyUnsupported);
    return -1;
  }
  size_t at = 0;
  while (at + 8 <= cache.records.size()) {
    uint32_t record_tag, record_length;
    std::memcpy(&record_tag, &cache.records[at], 4);
    std::memcpy(&record_length, &cache.records[at + 4], 4);
    if (record_length > cache.records.size() - at - 8) break;
    if (record_tag == tag) {
      if (*length < record_length || !destination) {
        *length = record_length;
        return -1;
      }
      std::memcpy(destination, &cache.records[at + 8], record_length);
      *length = record_length;
      return 0;
    }
    at += 8 + record_length;
  }
  BrcamSetError(device, BrcamPropertyUnsupported);
  return -1;
}

void BrcamFrameEnhanceMode1(void*, uint32_t, uint32_t, bool, bool, uint32_t, bool) {}
void BrcamFrameEnhanceMode2(void*, uint32_t, uint32_t, bool, bool, uint32_t, bool) {}
void BrcamFrameEnhanceMode4(void*, uint32_t, uint32_t, bool, bool, uint32_t, bool) {}

bool BrcamModelSupportsFrameEnhance(uint32_t model_id) {
  return in(model_id, {424, 426, 427, 454, 455, 456});
}

namespace {
// The user area of the camera's memory map (descriptor tag 4): map 1 is the first 8 KiB of
// the I2C EEPROM, map 2 the second 64 KiB of the flash.
struct User_Area {
  bool eeprom;
  uint32_t base;
  uint32_t size;
};
bool user_area(BrcamDevice* device, User_Area* area) {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  if (BrcamDevFindDescriptor(device, 4, &data, &length) != 0 || length < 4) return false;
  uint32_t map;
  std::memcpy(&map, data, 4);
  if (map == 1) *area = {true, 0, 8192};
  else if (map == 2) *area = {false, 0x10000, 0x10000};
  else return false;
  return true;
}
}  // namespace

int BrcamDevReadNonVolatile(BrcamDevice* device, void* data, uint32_t offset, uint32_t length) {
  User_Area area;
  if (!user_area(device, &area)) {
    BrcamSetError(device, BrcamNoMemoryMap);
    return -1;
  }
  if (uint64_t(offset) + length > area.size) {
    BrcamSetError(device, BrcamMemoryAreaTooSmall);
    return -1;
  }
  const bool ok = area.eeprom
                      ? BrcamDevI2cRead(device, 0xA2, data, length, uint16_t(area.base + offset))
                      : BrcamDevFlashReadRange(device, area.base + offset, data, length) >= 0;
  if (!ok) {
    BrcamSetError(device, BrcamNoMemoryArea);
    return -1;
  }
  return int(length);
}

int BrcamDevWriteNonVolatile(BrcamDevice* device, const void* data, uint32_t offset,
                             uint32_t length) {
  User_Area area;
  if (!user_area(device, &area)) {
    BrcamSetError(device, BrcamNoMemoryMap);
    return -1;
  }
  if (uint64_t(offset) + length > area.size) {
    BrcamSetError(device, BrcamMemoryAreaTooSmall);
    return -1;
  }
  const bool ok =
      area.eeprom
          ? BrcamDevEepromWriteVerified(device, 0xA2, data, length, uint16_t(area.base + offset))
          : BrcamDevFlashUpdate(device, area.base + offset, data, length) >= 0;
  if (!ok) {
    BrcamSetError(device, BrcamNoMemoryArea);
    return -1;
  }
  return int(length);
}
