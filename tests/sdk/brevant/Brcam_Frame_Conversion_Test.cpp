// The conversion of a frame through a colour pipeline: the records, parameters and sizes it
// refuses without writing a byte, the settings the parameters override, and the kernel it
// picks for every sample kind, method, depth, orientation, tone table and matrix, held to the
// slow references.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Brcam_Direct_Reference.h"
#include "Brcam_Kernel_Reference.h"
#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/Brcam_Pool.h"

namespace {

namespace ref = brcam_reference;
namespace dref = brcam_direct_reference;

// A pipeline of its own on a pool of its own.
class Pipeline {
 public:
  explicit Pipeline(long processors = 1) : pool([processors] { return processors; }) {
    const BrcamWorkerPoolOverride use(pool);
    BrcamColourPipelineInit(&pipeline);
  }
  ~Pipeline() { BrcamColourPipelineFree(&pipeline); }
  int convert(void* destination, const void* frame, uint32_t bits, const BrcamImageFormat* format,
              const BrcamConversionParameters* parameters) {
    const BrcamWorkerPoolOverride use(pool);
    return BrcamPipeConvertFrame(&pipeline, destination, frame, bits, format, parameters);
  }
  BrcamWorkerPool pool;
  BrcamColourPipeline pipeline;
};

BrcamImageFormat image_format(const ref::Raw& raw, bool mono = false) {
  BrcamImageFormat f;
  f.width = raw.width;
  f.height = raw.height;
  f.pixel_format = raw.kind == 0 ? 0 : 1;
  f.image_size = uint32_t(raw.bytes.size());
  f.flags = (mono ? 1u : 0u) | (raw.kind == 2 ? 2u : 0u) | (raw.first_row_blue ? 4u : 0u) |
            (raw.first_pixel_green ? 8u : 0u);
  f.bits = 12u << 16;  // the sensor's depth: not read
  return f;
}

BrcamConversionParameters short_parameters(int32_t method, int32_t matrix_id) {
  BrcamConversionParameters p;
  p.size = 12;
  p.demosaic_method = method;
  p.matrix_id = matrix_id;
  return p;
}

BrcamConversionParameters full_parameters(int32_t method, int32_t matrix_id) {
  BrcamConversionParameters p = short_parameters(method, matrix_id);
  p.size = 44;
  p.saturation = 1;
  p.gain[0] = 1;
  return p;
}

size_t output_bytes(uint32_t width, uint32_t height, uint32_t bits) {
  return bits == 8 ? ((size_t(width) + 3) & ~size_t(3)) * height : size_t(width) * height * bits / 8;
}

TEST(Brevant_Frame_Conversion, RefusalsLeaveTheDestinationAsItWas) {
  const ref::Raw frame8 = ref::random_raw(8, 6, 0, 1);
  const ref::Raw frame16 = ref::random_raw(8, 6, 1, 2);
  // Big-endian 16-bit samples instead of 8-bit ones; no destination.
  struct Source {
    bool wide = false, no_destination = false;
  };
  struct Case {
    std::string name;
    int result;
    std::function<void(BrcamImageFormat&, BrcamConversionParameters&, uint32_t&, Source&)> change;
  };
  using F = BrcamImageFormat;
  using P = BrcamConversionParameters;
  const auto nan = std::nanf("");
  const std::vector<Case> cases = {
      {"record of 48 bytes", -22, [](F& f, P&, uint32_t&, Source&) { f.size = 48; }},
      {"record of 56 bytes", -22, [](F& f, P&, uint32_t&, Source&) { f.size = 56; }},
      {"24-bit pixels", -22, [](F& f, P&, uint32_t&, Source&) { f.pixel_format = 2; }},
      {"32-bit pixels", -22, [](F& f, P&, uint32_t&, Source&) { f.pixel_format = 6; }},
      {"48-bit pixels", -22, [](F& f, P&, uint32_t&, Source&) { f.pixel_format = 7; }},
      {"byte per pixel", -22, [](F& f, P&, uint32_t&, Source&) { f.pixel_format = 8; }},
      {"parameters of 16 bytes", -22, [](F&, P& p, uint32_t&, Source&) { p.size = 16; }},
      {"parameters of 0 bytes", -22, [](F&, P& p, uint32_t&, Source&) { p.size = 0; }},
      {"matrix id 17", -22, [](F&, P& p, uint32_t&, Source&) { p.matrix_id = 17; }},
      {"matrix id -1", -22, [](F&, P& p, uint32_t&, Source&) { p.matrix_id = -1; }},
      {"gains that cannot be solved", -22,
       [](F&, P& p, uint32_t&, Source&) { p = full_parameters(1, 1), p.use_rgb_gains = 1, p.saturation = 0.04f; }},
      {"hue not a number", -22, [nan](F&, P& p, uint32_t&, Source&) { p = full_parameters(1, 0), p.hue = nan; }},
      {"endless saturation", -22,
       [](F&, P& p, uint32_t&, Source&) { p = full_parameters(1, 0), p.saturation = INFINITY; }},
      {"luma gain not a number", -22, [nan](F&, P& p, uint32_t&, Source&) { p = full_parameters(1, 0), p.gain[0] = nan; }},
      {"offset not a number", -22, [nan](F&, P& p, uint32_t&, Source&) { p = full_parameters(1, 0), p.gain[2] = nan; }},
      {"red gain not a number", -22,
       [nan](F&, P& p, uint32_t&, Source&) { p = full_parameters(1, 0), p.use_rgb_gains = 1, p.gain[0] = nan; }},
      {"width 0", -22, [](F& f, P&, uint32_t&, Source&) { f.width = 0; }},
      {"height 0", -22, [](F& f, P&, uint32_t& bits, Source&) { f.height = 0, bits = 8; }},
      {"odd width, nearest neighbour", -22, [](F& f, P&, uint32_t&, Source&) { f.width = 7; }},
      {"odd height, edge-sensing", -22, [](F& f, P& p, uint32_t&, Source&) { f.height = 5, p.demosaic_method = 2; }},
      {"one row, window", -22, [](F& f, P& p, uint32_t& bits, Source&) { f.height = 1, p.demosaic_method = 8, bits = 32; }},
      {"one column, unknown method", -22, [](F& f, P& p, uint32_t&, Source&) { f.width = 1, p.demosaic_method = 5; }},
      {"two fields of odd height", -22,
       [](F& f, P&, uint32_t& bits, Source&) { f.height = 5, f.bits |= 1, f.flags |= 1, bits = 8; }},
      {"output of 16 bits", -22, [](F&, P&, uint32_t& bits, Source&) { bits = 16; }},
      {"no destination", -22, [](F&, P&, uint32_t&, Source& s) { s.no_destination = true; }},
      {"a row of 4 GiB", -22, [](F& f, P&, uint32_t& bits, Source&) { f.width = 0x40000000, f.flags |= 1, bits = 32; }},
      {"a 16-bit source row of 4 GiB", -22,
       [](F& f, P&, uint32_t& bits, Source&) { f.width = 0x80000000u, f.flags |= 1, f.pixel_format = 1, bits = 8; }},
      {"48 bits from 8-bit samples", -14, [](F&, P&, uint32_t& bits, Source&) { bits = 48; }},
      {"method 4", -14, [](F&, P& p, uint32_t&, Source&) { p.demosaic_method = 4; }},
      {"method 10", -14, [](F&, P& p, uint32_t&, Source&) { p.demosaic_method = 10; }},
      {"method -1", -14, [](F&, P& p, uint32_t&, Source&) { p.demosaic_method = -1; }},
      {"method 9 at 24 bits", -14, [](F&, P& p, uint32_t&, Source&) { p.demosaic_method = 9; }},
      {"method 9 from 16-bit samples", -14,
       [](F&, P& p, uint32_t& bits, Source& s) { p.demosaic_method = 9, bits = 32, s.wide = true; }},
      {"48 bits by method 9", -14,
       [](F&, P& p, uint32_t& bits, Source& s) { p.demosaic_method = 9, bits = 48, s.wide = true; }},
      {"adaptive, two rows", -22, [](F& f, P& p, uint32_t&, Source&) { f.height = 2, p.demosaic_method = 3; }},
      {"adaptive, two columns at 48 bits", -22,
       [](F& f, P& p, uint32_t& bits, Source& s) { f.width = 2, p.demosaic_method = 3, bits = 48, s.wide = true; }},
      {"four planes, odd height", -22,
       [](F& f, P& p, uint32_t& bits, Source&) { f.height = 5, p.demosaic_method = 9, bits = 32; }},
      {"two fields of odd height in colour", -22,
       [](F& f, P& p, uint32_t&, Source&) { f.height = 5, f.bits |= 1, p.demosaic_method = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pipeline p;
    BrcamImageFormat format = image_format(frame8);
    BrcamConversionParameters parameters = short_parameters(1, 14);
    uint32_t bits = 24;
    Source source;
    c.change(format, parameters, bits, source);
    if (source.wide) {
      format.pixel_format = 1;
      format.flags &= ~2u;
    }
    std::vector<uint8_t> destination(400, 0xA5);
    const std::vector<uint8_t> before = destination;
    const ref::Raw& frame = source.wide ? frame16 : frame8;
    EXPECT_EQ(p.convert(source.no_destination ? nullptr : destination.data() + 100, frame.bytes.data(),
                        bits, &format, &parameters),
              c.result);
    EXPECT_EQ(destination, before);
  }
  // A colour matrix that cannot be built.
  Pipeline p;
  BrcamPipeSetHue(&p.pipeline, INFINITY);
  BrcamImageFormat format = image_format(frame8);
  std::vector<uint8_t> destination(400, 0xA5);
  EXPECT_EQ(p.convert(destination.data(), frame8.bytes.data(), 24, &format, nullptr), -14);
  EXPECT_EQ(destination, std::vector<uint8_t>(400, 0xA5));
}

// What a conversion should give, from the references.
struct Expectation {
  bool refused = false;
  std::vector<uint8_t> bytes;
};

// The whole-frame conversions' reference of the same frame: values placed in the channel of
// their colour and filled in buffer coordinates, or demosaiced top-down and turned (method 3).
std::vector<uint8_t> direct_picture(const ref::Raw& raw, const ref::Tables& tables, bool mono, uint32_t bits,
                                    int32_t method, bool mirror, bool top_down,
                                    const std::vector<uint8_t>& canvas) {
  dref::Source s;
  s.width = raw.width;
  s.height = raw.height;
  s.kind = raw.kind;
  s.first_row_blue = raw.first_row_blue;
  s.first_pixel_green = raw.first_pixel_green;
  s.bytes = raw.bytes;
  const dref::Tables t{tables.lut8, tables.lut16};
  const bool wide = bits == 48;
  const int bytes = int(bits / 8);
  if (method == 3 && !mono) {
    const dref::Image image = dref::adaptive(dref::placed(s, t, wide, false, true), wide ? 65535 : 255);
    return dref::written(dref::turned(image, s.width, s.height, mirror, !top_down), bytes, canvas);
  }
  const dref::Grid g = dref::placed(s, t, wide, mirror, top_down);
  if (mono || method == 0) return dref::written(dref::replicate(g), bytes, canvas);
  switch (method) {
    case 1: return dref::written(dref::nearest(g), bytes, canvas);
    case 2: return dref::written(dref::edge_sensing(g), bytes, canvas);
    case 8: return dref::written(dref::window(g), bytes, canvas);
    default: return dref::written(dref::quad(g), bytes, canvas);
  }
}

Expectation expected(const BrcamColourPipeline& pipeline, const ref::Raw& raw, bool mono,
                     uint32_t bits, int32_t method, int32_t matrix_id, bool toggle,
                     const std::vector<uint8_t>& canvas) {
  const BrcamPipeSettings& s = pipeline.settings;
  ref::Tables tables;
  std::shared_ptr<const BrcamToneTable16> table16;
  if (s.tone_curve_len) {
    if (raw.kind == 0) tables.lut8 = s.tone_curve->record.table;
    else table16 = s.tone_curve->Table16(s.tone_curve_len, raw.kind == 2), tables.lut16 = table16->entries;
  }
  const bool mirror = s.mirror != 0, top_down = (s.flip == 0) != toggle;
  Expectation e;
  e.bytes = canvas;
  if (bits == 8) {
    ref::place_grey(ref::replicate(raw, tables), mirror, top_down, e.bytes);
    return e;
  }
  const bool colour = !mono;
  const int bytes = int(bits / 8);
  const bool known = method == 0 || method == 1 || method == 2 || method == 3 || method == 8 ||
                     (method == 9 && bits == 32 && raw.kind == 0);
  if ((bits == 48 && raw.kind == 0) || (colour && !known)) {
    e.refused = true;
    return e;
  }
  // Whole frames: 48 bits, method 3 and 9.
  const bool direct = bits == 48 || (colour && (method == 3 || method == 9));
  if (direct) {
    e.bytes = direct_picture(raw, tables, mono, bits, method, mirror, top_down, canvas);
  } else {
    ref::Image image;
    if (!colour || method == 0) image = ref::replicate(raw, tables);
    else if (method == 1) image = ref::nearest(raw, tables);
    else if (method == 2) image = ref::edge_sensing(raw, tables);
    else image = ref::window(raw, tables);
    ref::place(image, bytes, mirror, top_down, raw.kind == 0 && (!colour || method == 0), e.bytes);
  }
  if (colour && matrix_id != 0) {
    BrcamPipeSettings copy = s;
    copy.matrix_id = matrix_id;
    EXPECT_GE(BrcamPipeBuildColourTables(&pipeline, &copy), 0);
    const size_t pixels = size_t(raw.width) * raw.height;
    if (bits == 48) ref::matrix16(copy.effective_matrix.coef, e.bytes.data(), pixels);
    else ref::matrix8(copy.effective_matrix.coef, e.bytes.data(), pixels, bytes);
  }
  return e;
}

TEST(Brevant_Frame_Conversion, EveryChoiceOfKernelGivesTheReferencePicture) {
  Pipeline p;
  const int16_t swap_and_mix[12] = {0, 512, 3584, 0, 0, 4096, 0, 0, 4096, -1024, 1024, 0};
  BrcamPipeSetCustomMatrix(&p.pipeline, swap_and_mix);
  BrcamPipeSetHue(&p.pipeline, 10);
  int runs = 0, refusals = 0;
  for (int kind : {0, 1, 2})
    for (bool curve : {false, true})
      for (int orientation = 0; orientation < 8; ++orientation) {
        // The pipeline's own settings: the conversion takes mirror and flip from them.
        BrcamPipeSetConversionFlags(&p.pipeline, orientation & 1, (orientation >> 1) & 1);
        if (curve) BrcamPipeSetToneGamma(&p.pipeline, 60 + 20 * orientation, brcam_tone_selector);
        else BrcamPipeSetToneCurve(&p.pipeline, nullptr, 0, brcam_tone_selector);
        const bool toggle = orientation & 4;
        ref::Raw raw = ref::random_raw(8, 6, kind, uint32_t(kind * 100 + orientation));
        raw.first_row_blue = orientation & 1;
        raw.first_pixel_green = orientation & 2;
        for (bool mono : {false, true})
          for (uint32_t bits : {8u, 24u, 32u, 48u})
            for (int32_t method : {0, 1, 2, 3, 8, 9})
              for (int32_t matrix_id : {0, 14, 15}) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " curve " << curve << " orientation "
                                                << orientation << " mono " << mono << " bits " << bits
                                                << " method " << method << " matrix " << matrix_id);
                BrcamImageFormat format = image_format(raw, mono);
                if (toggle) format.flags |= 16;
                const BrcamConversionParameters parameters = short_parameters(method, matrix_id);
                std::vector<uint8_t> canvas(output_bytes(8, 6, bits) + 16);
                std::mt19937 rng(bits + uint32_t(method));
                for (auto& b : canvas) b = uint8_t(rng());
                const Expectation want = expected(p.pipeline, raw, mono, bits, method, matrix_id, toggle, canvas);
                std::vector<uint8_t> out = canvas;
                const int result = p.convert(out.data(), raw.bytes.data(), bits, &format, &parameters);
                ++runs;
                if (want.refused) {
                  ++refusals;
                  EXPECT_EQ(result, -14);
                  EXPECT_EQ(out, canvas);
                } else {
                  EXPECT_EQ(result, 0);
                  EXPECT_EQ(out, want.bytes);
                }
              }
      }
  EXPECT_GT(refusals, 0);
  EXPECT_GT(runs, refusals);
}

TEST(Brevant_Frame_Conversion, ParametersOverrideACopyOfTheSettings) {
  const ref::Raw raw = ref::random_raw(8, 6, 0, 7);
  const BrcamImageFormat format = image_format(raw);
  const auto convert = [&](Pipeline& p, const BrcamConversionParameters* parameters) {
    std::vector<uint8_t> out(8 * 6 * 3, 0);
    EXPECT_EQ(p.convert(out.data(), raw.bytes.data(), 24, &format, parameters), 0);
    return out;
  };
  // Short parameters change only the method and the matrix id.
  Pipeline set;
  BrcamPipeSetConversionFlags(&set.pipeline, 1, 1);
  BrcamPipeSetHue(&set.pipeline, 25);
  BrcamPipeSetSaturation(&set.pipeline, 1.4, 1.4);
  BrcamPipeSetDigitalGain(&set.pipeline, 1.2);
  const BrcamPipeSettings before = set.pipeline.settings;
  const BrcamConversionParameters window_identity = short_parameters(8, 14);
  const std::vector<uint8_t> by_parameters = convert(set, &window_identity);
  BrcamPipeSetDemosaicMethod(&set.pipeline, 8);
  BrcamPipeSetCorrectionMatrix(&set.pipeline, 14);
  EXPECT_EQ(convert(set, nullptr), by_parameters);
  // The pipeline's settings stay as they were.
  BrcamPipeSetDemosaicMethod(&set.pipeline, before.demosaic_method);
  BrcamPipeSetCorrectionMatrix(&set.pipeline, before.matrix_id);
  for (const BrcamConversionParameters& p : {window_identity, full_parameters(2, 3)}) {
    convert(set, &p);
    EXPECT_EQ(set.pipeline.settings.mirror, 1);
    EXPECT_EQ(set.pipeline.settings.flip, 1);
    EXPECT_EQ(set.pipeline.settings.hue, 25);
    EXPECT_EQ(set.pipeline.settings.luma_gain, 1.2);
    EXPECT_EQ(set.pipeline.settings.demosaic_method, before.demosaic_method);
    EXPECT_EQ(std::memcmp(&set.pipeline.settings.effective_matrix, &before.effective_matrix,
                          sizeof before.effective_matrix), 0);
  }

  // Full parameters: mirror, flip, hue, saturation, the luma gain and offsets in hundredths.
  BrcamConversionParameters full = full_parameters(1, 2);
  full.mirror = 1;
  full.hue = -15;
  full.saturation = 0.8f;
  full.gain[0] = 0.9f;
  full.gain[1] = 50;
  full.gain[2] = -20;
  Pipeline fresh;
  const std::vector<uint8_t> by_full = convert(fresh, &full);
  Pipeline same;
  BrcamPipeSetConversionFlags(&same.pipeline, 1, 0);
  BrcamPipeSetHue(&same.pipeline, -15);
  BrcamPipeSetSaturation(&same.pipeline, 0.8f, 0.8f);
  BrcamPipeSetDigitalGain(&same.pipeline, 0.9f);
  BrcamPipeSetChromaOffsets(&same.pipeline, 0.5, -0.2);
  const BrcamConversionParameters nearest2 = short_parameters(1, 2);
  EXPECT_EQ(convert(same, &nearest2), by_full);
  // Or the gains solved at that saturation.
  full.use_rgb_gains = 1;
  full.gain[0] = 1.2f;
  full.gain[1] = 1.0f;
  full.gain[2] = 0.8f;
  const std::vector<uint8_t> by_gains = convert(fresh, &full);
  BrcamPipeSetDigitalRgbGains(&same.pipeline, 1.2f, 1.0f, 0.8f);
  EXPECT_EQ(convert(same, &nearest2), by_gains);
  EXPECT_NE(by_gains, by_full);

  // A mirror word of 2 mirrors in every method, as one of 1 does.
  for (int32_t method : {0, 1, 2, 8}) {
    BrcamConversionParameters two = full_parameters(method, 0), one = two;
    two.mirror = 2;
    one.mirror = 1;
    EXPECT_EQ(convert(fresh, &two), convert(fresh, &one)) << method;
  }
}

TEST(Brevant_Frame_Conversion, WithoutARecordThePipelinesOwnLayoutDescribesTheFrame) {
  ref::Raw raw = ref::random_raw(6, 4, 2, 9);
  raw.first_pixel_green = true;
  Pipeline p;
  p.pipeline.source.width = 6;
  p.pipeline.source.height = 4;
  p.pipeline.source.first_pixel_green = 1;
  p.pipeline.source.sample_kind = BrcamSample16LittleEndian;
  const BrcamConversionParameters nearest = short_parameters(1, 0);
  std::vector<uint8_t> out(6 * 4 * 3, 0), with_record(6 * 4 * 3, 0);
  ASSERT_EQ(p.convert(out.data(), raw.bytes.data(), 24, nullptr, &nearest), 0);
  const BrcamImageFormat format = image_format(raw);
  ASSERT_EQ(p.convert(with_record.data(), raw.bytes.data(), 24, &format, &nearest), 0);
  EXPECT_EQ(out, with_record);
  // A fresh pipeline's layout has no pixels: refused.
  Pipeline fresh;
  EXPECT_EQ(fresh.convert(out.data(), raw.bytes.data(), 24, nullptr, &nearest), -22);
}

// The colour-matrix pass leaves the pixels after the last whole group of a block as they are:
// frames whose bands would each end in such pixels are converted as one job, whatever the
// number of processors.
TEST(Brevant_Frame_Conversion, OddFramesThroughAMatrixDoNotDependOnTheThreads) {
  // Half the red, twice the blue: replicated grey pixels change.
  const int16_t halve_and_double[12] = {2048, 0, 0, 0, 0, 4096, 0, 0, 0, 0, 8192, 0};
  for (const auto& [width, height, bits] : {std::tuple{5u, 48u, 24u}, {5u, 47u, 32u}, {6u, 47u, 24u}}) {
    SCOPED_TRACE(testing::Message() << width << "x" << height << " " << bits);
    const ref::Raw raw = ref::random_raw(width, height, 0, width + height);
    const BrcamImageFormat format = image_format(raw);
    const BrcamConversionParameters replicate = short_parameters(0, 16);
    std::vector<std::vector<uint8_t>> outs;
    for (long processors : {1L, 8L}) {
      Pipeline p(processors);
      BrcamPipeSetCustomMatrix(&p.pipeline, halve_and_double);
      outs.emplace_back(size_t(width) * height * bits / 8, 0x77);
      ASSERT_EQ(p.convert(outs.back().data(), raw.bytes.data(), bits, &format, &replicate), 0);
    }
    EXPECT_EQ(outs[0], outs[1]);
    std::vector<uint8_t> want(outs[0].size(), 0x77);
    ref::place(ref::replicate(raw, {}), int(bits / 8), false, true, true, want);
    ref::matrix8(halve_and_double, want.data(), size_t(width) * height, int(bits / 8));
    EXPECT_EQ(outs[0], want);
  }
}

// Frames of every size up to 9 x 9, of every sample kind and layout, by every method and at
// every depth, in buffers of exactly their size: refused with nothing written (the sizes the
// demosaics cannot take, whole fields and packed groups), or converted.
TEST(Brevant_Frame_Conversion, SmallFramesAreConvertedOrRefusedWithinTheirBuffers) {
  Pipeline p;
  for (uint32_t width = 1; width <= 9; ++width)
    for (uint32_t height = 1; height <= 9; ++height)
      for (int kind : {0, 1, 2, 3})
        for (bool two_field : {false, true})
          for (bool mono : {false, true})
            for (uint32_t bits : {8u, 24u, 32u, 48u})
              for (int32_t method : {0, 1, 2, 3, 8, 9}) {
                SCOPED_TRACE(testing::Message() << width << "x" << height << " kind " << kind << " two fields "
                                                << two_field << " mono " << mono << " bits " << bits
                                                << " method " << method);
                BrcamSourceLayout& layout = p.pipeline.source;
                layout.width = int32_t(width);
                layout.height = int32_t(height);
                layout.sample_kind = BrcamSampleKind(kind);
                layout.two_field = two_field;
                layout.mono = mono;
                layout.first_pixel_green = (width + height) & 1;
                const size_t row = kind == 0 ? width : kind == 3 ? size_t(width) * 12 / 8 : size_t(width) * 2;
                const std::vector<uint8_t> source = ref::random_raw(uint32_t(row), height, 0, width * height).bytes;
                const std::vector<uint8_t> before(output_bytes(width, height, bits), 0xA5);
                std::vector<uint8_t> destination = before;
                const BrcamConversionParameters parameters = short_parameters(method, 14);
                const bool mirror = (width + uint32_t(kind)) & 1, flip = (height + uint32_t(method)) & 1;
                BrcamPipeSetConversionFlags(&p.pipeline, mirror, flip);
                const int result = p.convert(destination.data(), source.data(), bits, nullptr, &parameters);
                const bool odd = width % 2 || height % 2;
                const bool demosaic = !mono && bits != 8 && method != 0;
                const bool bad_size = (demosaic && (odd || width < 2 || height < 2)) ||
                                      (demosaic && method == 3 && (width < 4 || height < 4)) ||
                                      (two_field && height % 2) || (kind == 3 && width % 2);
                const bool no_kernel = (bits == 48 && (kind == 0 || kind == 3)) ||
                                       (demosaic && method == 9 && (bits != 32 || kind != 0));
                EXPECT_EQ(result, bad_size ? -22 : no_kernel ? -14 : 0);
                if (result != 0) {
                  EXPECT_EQ(destination, before);
                } else if (mono && bits != 8) {
                  // Grey pictures of any size: each pixel its own sample's value, wherever the
                  // mirror and the row order put it.
                  dref::Source s;
                  s.width = width, s.height = height, s.kind = kind, s.two_field = two_field, s.bytes = source;
                  const dref::Grid g = dref::placed(s, {}, bits == 48, mirror, !flip);
                  const std::vector<uint8_t> want = dref::written(dref::replicate(g), int(bits / 8), before);
                  for (size_t i = 0; i < want.size(); ++i) {
                    if (bits == 32 && i % 4 == 3) continue;  // the band kernels of 8-bit samples write it
                    ASSERT_EQ(destination[i], want[i]) << i;
                  }
                }
              }
}

// Replicated pictures agree whether the frame is converted in bands or as a whole (two fields).
TEST(Brevant_Frame_Conversion, ReplicatedPicturesAgreeInBandsAndWhole) {
  Pipeline p;
  for (int kind : {0, 1, 2})
    for (bool curve : {false, true})
      for (int orientation = 0; orientation < 4; ++orientation)
        for (bool mono : {false, true})
          for (uint32_t bits : {24u, 32u}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " curve " << curve << " orientation "
                                            << orientation << " mono " << mono << " bits " << bits);
            BrcamPipeSetConversionFlags(&p.pipeline, orientation & 1, (orientation >> 1) & 1);
            if (curve) BrcamPipeSetToneGamma(&p.pipeline, 70, brcam_tone_selector);
            else BrcamPipeSetToneCurve(&p.pipeline, nullptr, 0, brcam_tone_selector);
            const ref::Raw raw = ref::random_raw(7, 6, kind, uint32_t(kind + orientation));
            dref::Source sensor;
            sensor.width = raw.width, sensor.height = raw.height, sensor.kind = kind, sensor.bytes = raw.bytes;
            const dref::Source fields = dref::restored(sensor, true);
            BrcamImageFormat format = image_format(raw, mono);
            const BrcamConversionParameters parameters = short_parameters(0, mono ? 0 : 14);
            std::vector<uint8_t> bands(output_bytes(7, 6, bits), 0), whole = bands;
            ASSERT_EQ(p.convert(bands.data(), sensor.bytes.data(), bits, &format, &parameters), 0);
            format.bits |= 1;
            ASSERT_EQ(p.convert(whole.data(), fields.bytes.data(), bits, &format, &parameters), 0);
            // The replicate band kernel of 8-bit samples also writes the fourth byte.
            for (size_t i = 0; i < bands.size(); ++i)
              if (bits == 24 || i % 4 != 3) {
                ASSERT_EQ(whole[i], bands[i]) << i;
              }
          }
}

}  // namespace
