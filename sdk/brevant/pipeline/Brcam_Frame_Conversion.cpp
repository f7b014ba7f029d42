// A raw frame to an 8-, 24-, 32- or 48-bit picture: the checks and the settings copy of a
// conversion, and the choice of the kernel that runs it, in bands on the image worker pool or
// over the whole frame on the calling thread.

#include <cmath>
#include <limits>
#include <mutex>

#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/pipeline/kernels/Brcam_Kernels.h"

namespace {

// Source layout of a frame from its image-format record; false for a record that is refused.
bool layout_of(const BrcamImageFormat& format, BrcamSourceLayout* layout) {
  if (format.size != 52) return false;
  if (format.pixel_format == 0) layout->sample_kind = BrcamSample8;
  else if (format.pixel_format == 1)
    layout->sample_kind = (format.flags & 2) ? BrcamSample16LittleEndian : BrcamSample16BigEndian;
  else return false;
  layout->width = int32_t(format.width);
  layout->height = int32_t(format.height);
  layout->mono = format.flags & 1;
  layout->first_row_blue = (format.flags >> 2) & 1;
  layout->first_pixel_green = (format.flags >> 3) & 1;
  layout->flip_toggle = (format.flags >> 4) & 1;
  layout->two_field = (format.bits & 0xFF) != 0;
  return true;
}

// The conversion parameters over a copy of the settings; false for parameters refused.
bool override_settings(const BrcamColourPipeline* pipeline, const BrcamConversionParameters& p,
                       BrcamPipeSettings* s) {
  if (p.size != 12 && p.size != 44) return false;
  s->demosaic_method = p.demosaic_method;
  s->matrix_id = p.matrix_id;
  if (p.size == 44) {
    // Values that are not numbers would otherwise reach the colour maths.
    const float values[5] = {p.hue, p.saturation, p.gain[0], p.gain[1], p.gain[2]};
    for (const float v : values)
      if (!std::isfinite(v)) return false;
    s->mirror = p.mirror;
    s->flip = p.flip;
    s->hue = p.hue;
    s->saturation_cb = s->saturation_cr = p.saturation;
    if (p.use_rgb_gains) {
      if (!BrcamPipeSolveRgbGains(pipeline, &s->chroma_offset_cb, &s->chroma_offset_cr,
                                  &s->luma_gain, s->saturation_cb, s->saturation_cr, p.gain[0],
                                  p.gain[1], p.gain[2]))
        return false;
    } else {
      s->luma_gain = p.gain[0];
      s->chroma_offset_cb = double(p.gain[1]) / 100;
      s->chroma_offset_cr = double(p.gain[2]) / 100;
    }
  }
  return BrcamIsValidCorrectionMatrix(s->matrix_id);
}

// Bytes of one output row: exactly the pixels, except 8-bit rows, which take a multiple of
// four bytes.
uint64_t output_row_bytes(uint64_t width, uint32_t bits) {
  return bits == 8 ? (width + 3) & ~uint64_t(3) : width * (bits / 8);
}

uint64_t source_row_bytes(uint64_t width, int32_t kind) {
  switch (kind) {
    case BrcamSample8: return width;
    case BrcamSample12Packed: return width * 12 / 8;
    default: return width * 2;
  }
}

// Sizes that some kernel could not convert within the frame: nothing of such a frame is
// written. The band split divides by the rows' bytes; every demosaic reads a 2 x 2 mosaic
// cell and walks rows in pairs of columns; the fields of a two-field source and the groups
// of a packed one are whole.
bool sizes_ok(const BrcamSourceLayout& layout, uint32_t output_bits, int32_t method) {
  if (layout.width <= 0 || layout.height <= 0) return false;
  const auto width = uint32_t(layout.width), height = uint32_t(layout.height);
  const bool demosaic = !layout.mono && output_bits != 8 && method != 0;
  if (demosaic && (width % 2 || height % 2 || width < 2 || height < 2)) return false;
  // The adaptive demosaic reads two pixels beyond the ring it fills first.
  if (demosaic && method == 3 && (width < 4 || height < 4)) return false;
  if (layout.two_field && height % 2) return false;
  if (layout.sample_kind == BrcamSample12Packed && width % 2) return false;
  constexpr uint64_t row_limit = std::numeric_limits<uint32_t>::max();
  return output_row_bytes(width, output_bits) <= row_limit &&
         source_row_bytes(width, layout.sample_kind) <= row_limit;
}

// One conversion as the kernel choice sees it.
struct Frame {
  uint8_t* dst;
  const uint8_t* src;
  uint32_t width, height, bits;
  int32_t kind;
  bool two_field, mirror, top_down, swap, first_row_blue, first_pixel_green;
  const void* lut;                // the tone table the kernels read, or null
  const BrcamQ12Matrix* matrix;   // the colour matrix of colour output, or null
};

// The colour-matrix pass converts whole groups of pixels (four, or two at 32 bits) and leaves
// the rest of a block as it is. Bands that each hold whole groups give the frame's pixels the
// same matrix as one job does; otherwise (odd-sized frames through the replicate kernels)
// the frame is converted as one job, so that the picture does not depend on the number of
// processors.
bool bands_hold_whole_groups(uint32_t width, uint32_t height, uint32_t bits) {
  const uint64_t group = bits == 32 ? 2 : 4;
  // Every band but the last is an even number of rows high.
  return (2 * uint64_t(width)) % group == 0 && (height % 2 == 0 || width % group == 0);
}

void run_band(BrcamBandFunction kernel, const Frame& f, const BrcamQ12Matrix* matrix) {
  BrcamBandSetup setup;
  setup.dst = f.dst;
  setup.src = f.src;
  setup.width = f.width;
  setup.height = f.height;
  setup.dst_stride = uint32_t(output_row_bytes(f.width, f.bits));
  setup.src_stride = uint32_t(source_row_bytes(f.width, f.kind));
  setup.matrix = matrix;
  setup.lut = f.lut;
  setup.first_row_blue = f.first_row_blue;
  setup.first_pixel_green = f.first_pixel_green;
  setup.mirror = f.mirror;
  setup.top_down = f.top_down;
  const BrcamBandJob job = BrcamMakeBandJob(setup);
  if (matrix && !bands_hold_whole_groups(f.width, f.height, f.bits)) kernel(&job);
  // A pool that cannot take the job leaves it to this thread.
  else if (!BrcamRunInBands(kernel, job)) kernel(&job);
}

// Grey output and monochrome sources from 8- and 16-bit samples in one field.
BrcamBandFunction grey_picture_kernel(int32_t kind, uint32_t bits) {
  const bool wide32 = bits == 32;
  switch (kind) {
    case BrcamSample8:
      return bits == 8 ? BrcamGrey8To8 : wide32 ? BrcamReplicate8To32 : BrcamReplicate8To24;
    case BrcamSample16BigEndian:
      return bits == 8 ? BrcamGrey16BeTo8 : wide32 ? BrcamReplicate16BeTo32 : BrcamReplicate16BeTo24;
    case BrcamSample16LittleEndian:
      return bits == 8 ? BrcamGrey16LeTo8 : wide32 ? BrcamReplicate16LeTo32 : BrcamReplicate16LeTo24;
    default: return nullptr;
  }
}

// Members by [32-bit output][mirrored][tone table].
using Members = BrcamBandFunction[2][2][2];
constexpr Members nearest8 = {
    {{BrcamNearest8To24, BrcamNearest8To24Lut}, {BrcamNearest8To24Mirror, BrcamNearest8To24MirrorLut}},
    {{BrcamNearest8To32, BrcamNearest8To32Lut}, {BrcamNearest8To32Mirror, BrcamNearest8To32MirrorLut}}};
// The table members serve both byte orders: the 16-bit table is laid out for the frame's.
constexpr Members nearest16_big = {
    {{BrcamNearest16BeTo24, BrcamNearest16To24Lut}, {BrcamNearest16BeTo24Mirror, BrcamNearest16To24MirrorLut}},
    {{BrcamNearest16BeTo32, BrcamNearest16To32Lut}, {BrcamNearest16BeTo32Mirror, BrcamNearest16To32MirrorLut}}};
constexpr Members nearest16_little = {
    {{BrcamNearest16LeTo24, BrcamNearest16To24Lut}, {BrcamNearest16LeTo24Mirror, BrcamNearest16To24MirrorLut}},
    {{BrcamNearest16LeTo32, BrcamNearest16To32Lut}, {BrcamNearest16LeTo32Mirror, BrcamNearest16To32MirrorLut}}};
constexpr Members edge_sensing8 = {
    {{BrcamEdgeSensing8To24, BrcamEdgeSensing8To24Lut}, {BrcamEdgeSensing8To24Mirror, BrcamEdgeSensing8To24MirrorLut}},
    {{BrcamEdgeSensing8To32, BrcamEdgeSensing8To32Lut}, {BrcamEdgeSensing8To32Mirror, BrcamEdgeSensing8To32MirrorLut}}};
// Edge sensing averages the samples' values, so each byte order has its own members.
constexpr Members edge_sensing16_big = {
    {{BrcamEdgeSensing16BeTo24, BrcamEdgeSensing16BeTo24Lut}, {BrcamEdgeSensing16BeTo24Mirror, BrcamEdgeSensing16BeTo24MirrorLut}},
    {{BrcamEdgeSensing16BeTo32, BrcamEdgeSensing16BeTo32Lut}, {BrcamEdgeSensing16BeTo32Mirror, BrcamEdgeSensing16BeTo32MirrorLut}}};
constexpr Members edge_sensing16_little = {
    {{BrcamEdgeSensing16To24, BrcamEdgeSensing16To24Lut}, {BrcamEdgeSensing16To24Mirror, BrcamEdgeSensing16To24MirrorLut}},
    {{BrcamEdgeSensing16To32, BrcamEdgeSensing16To32Lut}, {BrcamEdgeSensing16To32Mirror, BrcamEdgeSensing16To32MirrorLut}}};

// The band kernel of a colour frame in one field at 24 or 32 bits; null where the method
// needs the whole frame at once or the sample kind has no band kernel of the method. The two
// 16-bit byte orders take the same kernels by method, so that they give one picture.
BrcamBandFunction colour_band_kernel(const Frame& f, int32_t method) {
  const int depth = f.bits == 32, mirrored = f.mirror, table = f.lut != nullptr;
  switch (f.kind) {
    case BrcamSample8:
      switch (method) {
        case 0: return depth ? BrcamReplicate8To32 : BrcamReplicate8To24;
        case 1: return nearest8[depth][mirrored][table];
        case 2: return edge_sensing8[depth][mirrored][table];
        case 8: return depth ? BrcamWindow8To32 : BrcamWindow8To24;
        default: return nullptr;
      }
    case BrcamSample16BigEndian:
      switch (method) {
        case 0: return depth ? BrcamReplicate16BeTo32 : BrcamReplicate16BeTo24;
        case 1: return nearest16_big[depth][mirrored][table];
        case 2: return edge_sensing16_big[depth][mirrored][table];
        case 8: return depth ? BrcamWindow16BeTo32 : BrcamWindow16BeTo24;
        default: return nullptr;
      }
    case BrcamSample16LittleEndian:
      switch (method) {
        case 0: return depth ? BrcamReplicate16LeTo32 : BrcamReplicate16LeTo24;
        case 1: return nearest16_little[depth][mirrored][table];
        case 2: return edge_sensing16_little[depth][mirrored][table];
        case 8: return depth ? BrcamWindow16LeTo32 : BrcamWindow16LeTo24;
        default: return nullptr;
      }
    default: return nullptr;
  }
}

// Grey output of packed and two-field sources, over the whole frame on this thread.
void grey_direct(const Frame& f) {
  const auto* lut8 = static_cast<const uint8_t*>(f.lut);
  if (!f.two_field)
    BrcamGreyPacked12To8(f.dst, f.src, f.width, f.height, f.mirror, f.top_down, lut8);
  else if (f.kind == BrcamSample8)
    BrcamGreyTwoField8To8(f.dst, f.src, f.width, f.height, f.mirror, f.top_down, lut8);
  else if (f.kind == BrcamSample12Packed)
    BrcamGreyTwoFieldPacked12To8(f.dst, f.src, f.width, f.height, f.mirror, f.top_down, lut8);
  else
    BrcamGreyTwoField16To8(f.dst, f.src, f.width, f.height, f.mirror, f.top_down, f.swap,
                           static_cast<const uint16_t*>(f.lut));
}

// The whole-frame conversions of one kind of source at one output depth, by method.
struct Direct_Bytes {  // 8-bit and packed samples
  BrcamDirectReplicate8Function replicate;
  BrcamDirect8Function nearest, edge_sensing, adaptive, window, quad;
};
struct Direct_Words {  // 16-bit samples
  BrcamDirectReplicate16Function replicate;
  BrcamDirect16Function nearest, edge_sensing, adaptive, window;
};

// By [32-bit output].
constexpr Direct_Bytes direct8[2] = {
    {BrcamDirectReplicate8To24, BrcamDirectNearest8To24, BrcamDirectEdgeSensing8To24,
     BrcamDirectAdaptive8To24, BrcamDirectWindow8To24, nullptr},
    {BrcamDirectReplicate8To32, BrcamDirectNearest8To32, BrcamDirectEdgeSensing8To32,
     BrcamDirectAdaptive8To32, BrcamDirectWindow8To32, BrcamDirectQuad8To32}};
constexpr Direct_Bytes direct_packed[2] = {
    {BrcamDirectReplicatePacked12To24, BrcamDirectNearestPacked12To24,
     BrcamDirectEdgeSensingPacked12To24, BrcamDirectAdaptivePacked12To24,
     BrcamDirectWindowPacked12To24, nullptr},
    {BrcamDirectReplicatePacked12To32, BrcamDirectNearestPacked12To32,
     BrcamDirectEdgeSensingPacked12To32, BrcamDirectAdaptivePacked12To32,
     BrcamDirectWindowPacked12To32, nullptr}};
// By output depth: 24, 32 and 48 bits.
constexpr Direct_Words direct16[3] = {
    {BrcamDirectReplicate16To24, BrcamDirectNearest16To24, BrcamDirectEdgeSensing16To24,
     BrcamDirectAdaptive16To24, BrcamDirectWindow16To24},
    {BrcamDirectReplicate16To32, BrcamDirectNearest16To32, BrcamDirectEdgeSensing16To32,
     BrcamDirectAdaptive16To32, BrcamDirectWindow16To32},
    {BrcamDirectReplicate16To48, BrcamDirectNearest16To48, BrcamDirectEdgeSensing16To48,
     BrcamDirectAdaptive16To48, BrcamDirectWindow16To48}};

template <class Family>
auto demosaic_of(const Family& family, int32_t method) -> decltype(family.nearest) {
  switch (method) {
    case 1: return family.nearest;
    case 2: return family.edge_sensing;
    case 3: return family.adaptive;
    case 8: return family.window;
    default: return nullptr;
  }
}

// A whole-frame conversion of colour output (two-field and packed sources, 48 bits, methods
// 3 and 9) or of a replicated picture, method 0, then the colour-matrix pass over the frame
// when `matrix` is given. False, with nothing written, for a combination that has no
// conversion.
bool convert_direct(const Frame& f, int32_t method, const BrcamQ12Matrix* matrix) {
  const bool wide = f.kind == BrcamSample16BigEndian || f.kind == BrcamSample16LittleEndian;
  if (wide) {
    const Direct_Words& family = direct16[f.bits == 24 ? 0 : f.bits == 32 ? 1 : 2];
    const auto* lut = static_cast<const uint16_t*>(f.lut);
    if (method == 0) {
      family.replicate(f.dst, f.src, f.width, f.height, f.mirror, f.top_down, f.two_field,
                       f.swap, lut);
    } else {
      const BrcamDirect16Function run = demosaic_of(family, method);
      if (!run) return false;
      run(f.dst, f.src, f.width, f.height, f.first_row_blue, f.first_pixel_green, f.mirror,
          f.top_down, f.two_field, f.swap, lut);
    }
  } else {
    if (f.bits == 48) return false;
    const Direct_Bytes& family = (f.kind == BrcamSample8 ? direct8 : direct_packed)[f.bits == 32];
    const auto* lut = static_cast<const uint8_t*>(f.lut);
    if (method == 0) {
      family.replicate(f.dst, f.src, f.width, f.height, f.mirror, f.top_down, f.two_field, lut);
    } else {
      const BrcamDirect8Function run = method == 9 ? family.quad : demosaic_of(family, method);
      if (!run) return false;
      run(f.dst, f.src, f.width, f.height, f.first_row_blue, f.first_pixel_green, f.mirror,
          f.top_down, f.two_field, lut);
    }
  }
  if (matrix) {
    const size_t pixels = size_t(f.width) * f.height;
    if (f.bits == 24) BrcamApplyColourMatrix24(matrix, f.dst, pixels);
    else if (f.bits == 32) BrcamApplyColourMatrix32(matrix, f.dst, pixels);
    else BrcamApplyColourMatrix48(matrix, f.dst, pixels);
  }
  return true;
}

}  // namespace

BrcamBandJob BrcamMakeBandJob(const BrcamBandSetup& setup) {
  BrcamBandJob job;
  job.first = setup.dst;
  job.second = setup.src;
  job.width = setup.width;
  job.rows = setup.height;
  job.first_pitch = setup.dst_stride;
  job.second_pitch = setup.src_stride;
  job.parameter_1 = setup.matrix;
  job.parameter_2 = setup.lut;
  job.options = uint8_t((setup.first_row_blue ? brcam_band_first_row_blue : 0) |
                        (setup.first_pixel_green ? brcam_band_first_pixel_green : 0) |
                        (setup.mirror ? brcam_band_mirror : 0) |
                        (setup.top_down ? brcam_band_top_down : 0) | brcam_band_first |
                        brcam_band_last);
  return job;
}

bool BrcamPipeDispatch(const BrcamColourPipeline*, void* destination, const void* source,
                       uint32_t output_bits, const BrcamSourceLayout& layout,
                       const BrcamPipeSettings& settings) {
  Frame f{};
  f.dst = static_cast<uint8_t*>(destination);
  f.src = static_cast<const uint8_t*>(source);
  f.width = uint32_t(layout.width);
  f.height = uint32_t(layout.height);
  f.bits = output_bits;
  f.kind = layout.sample_kind;
  f.two_field = layout.two_field != 0;
  f.mirror = settings.mirror != 0;
  f.top_down = (settings.flip == 0) != (layout.flip_toggle != 0);
  f.swap = layout.sample_kind == BrcamSample16BigEndian;
  f.first_row_blue = layout.first_row_blue != 0;
  f.first_pixel_green = layout.first_pixel_green != 0;
  const bool wide = f.kind == BrcamSample16BigEndian || f.kind == BrcamSample16LittleEndian;
  if (settings.tone_curve_len != 0 && settings.tone_curve) {
    if (wide) f.lut = settings.tone_table16 ? settings.tone_table16->entries : nullptr;
    else f.lut = settings.tone_curve->record.table;
  }
  // A curve is never left out: without its table nothing runs.
  if (settings.tone_curve_len != 0 && !f.lut) return false;
  f.matrix = settings.matrix_id != 0 ? &settings.effective_matrix : nullptr;
  const int32_t method = settings.demosaic_method;

  if (output_bits == 48) {
    if (f.kind == BrcamSample8 || f.kind == BrcamSample12Packed) return false;
    if (layout.mono) return convert_direct(f, 0, nullptr);
    return convert_direct(f, method, f.matrix);
  }
  // Grey pictures: the samples as they are, whatever the method, without the colour matrix.
  if (layout.mono || output_bits == 8) {
    if (!f.two_field && f.kind != BrcamSample12Packed) {
      run_band(grey_picture_kernel(f.kind, output_bits), f, nullptr);
      return true;
    }
    if (output_bits == 8) {
      grey_direct(f);
      return true;
    }
    return convert_direct(f, 0, nullptr);
  }
  switch (method) {
    case 0: case 1: case 2: case 3: case 8: break;
    case 9:
      if (output_bits != 32 || f.kind != BrcamSample8) return false;
      break;
    default: return false;
  }
  if (!f.two_field) {
    if (const BrcamBandFunction kernel = colour_band_kernel(f, method)) {
      run_band(kernel, f, f.matrix);
      return true;
    }
  }
  return convert_direct(f, method, f.matrix);
}

void BrcamPipeSnapshot(const BrcamColourPipeline* pipeline, BrcamSourceLayout* layout,
                       BrcamPipeSettings* settings) {
  const std::scoped_lock lock(pipeline->mutex);
  *layout = pipeline->source;
  *settings = pipeline->settings;
}

int BrcamPipeConvertFrame(BrcamColourPipeline* pipeline, void* destination, const void* frame,
                          uint32_t output_bits, const BrcamImageFormat* format,
                          const BrcamConversionParameters* parameters) {
  if (!pipeline || !destination || !frame) return -22;
  // The conversion works on its own copy of the settings; the pipeline's stay as they are.
  BrcamSourceLayout layout;
  BrcamPipeSettings settings;
  BrcamPipeSnapshot(pipeline, &layout, &settings);
  if (format && !layout_of(*format, &layout)) return -22;
  if (parameters && !override_settings(pipeline, *parameters, &settings)) return -22;
  if (output_bits != 8 && output_bits != 24 && output_bits != 32 && output_bits != 48)
    return -22;
  if (!sizes_ok(layout, output_bits, settings.demosaic_method)) return -22;
  if (BrcamPipeBuildColourTables(pipeline, &settings) < 0) return -14;
  // Samples of 16 bits read the curve through its 16-bit table for the frame's byte order.
  const bool wide = layout.sample_kind == BrcamSample16BigEndian ||
                    layout.sample_kind == BrcamSample16LittleEndian;
  if (wide && settings.tone_curve_len != 0 &&
      !BrcamPipePrepareToneTable16(&settings, layout.sample_kind == BrcamSample16LittleEndian))
    return -14;
  return BrcamPipeDispatch(pipeline, destination, frame, output_bits, layout, settings) ? 0 : -14;
}
