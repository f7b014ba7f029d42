// Replicate band kernels: each sample, through the tone table when there is one, into every
// colour byte of its pixel (demosaic method 0, and the display of monochrome sources). Rows
// of exactly 3 or 4 x width bytes; 32-bit pixels from 8-bit samples get the value in their
// fourth byte too, those from 16-bit samples keep it.

#include "sdk/brevant/pipeline/kernels/Brcam_Kernel_Parts.h"

namespace {

using namespace brcam_kernel;

// Bytes, Mirror and the sample type are template arguments, so the pixel loop makes no run-time
// test of them; only the row's place in the output depends on a run-time flag, through output_row.
template <class Source, int Bytes, bool Mirror, class Level>
void replicate_rows(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                    bool top_down, Level level) {
  constexpr bool fourth = Bytes == 4 && std::is_same_v<Source, Bytes8>;
  // Widening width before the multiplication keeps the row size, and the row offsets built from
  // it, from wrapping at 32 bits.
  const size_t in_row = Source::row_bytes(width), out_row = size_t(width) * Bytes;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = src + y * in_row;
    Pixel_Walk<Bytes, Mirror> walk(output_row(dst, out_row, height, y, top_down), width);
    for (uint32_t x = 0; x < width; ++x) walk.template put_grey<fourth>(level(Source::at(in, x)));
  }
}

template <class Source, int Bytes, class Level>
void replicate(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height, bool mirror,
               bool top_down, Level level) {
  // The run-time flag becomes a template argument here, once per call, which gives each direction
  // its own compiled loop.
  if (mirror) replicate_rows<Source, Bytes, true>(dst, src, width, height, top_down, level);
  else replicate_rows<Source, Bytes, false>(dst, src, width, height, top_down, level);
}

template <int Bytes>
void replicate8(const BrcamBandJob* job) {
  const BrcamBandView band(*job);
  // The helper picks the sample type and the level function from the table pointer and hands both
  // to this lambda, so the choice is made once for the band and not per pixel.
  with_byte_samples(band.lut8(), [&]<class Source>(auto level) {
    replicate<Source, Bytes>(band.dst(), band.src(), band.width(), band.height(), band.mirror(),
                             band.top_down(), level);
  });
  // Works from the band alone, so it has to follow the call that fills band.dst().
  apply_band_matrix<Bytes>(band);
}

// Takes plain arguments so that band jobs and the ByByte functions share it. It applies no matrix;
// replicate16_band adds that step itself.
template <int Bytes>
void replicate16(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height, bool mirror,
                 bool top_down, bool first_byte, const uint16_t* lut) {
  with_word_samples(first_byte, lut, [&]<class Source>(auto level) {
    replicate<Source, Bytes>(dst, src, width, height, mirror, top_down, level);
  });
}

template <int Bytes>
void replicate16_band(const BrcamBandJob* job, bool first_byte) {
  const BrcamBandView band(*job);
  replicate16<Bytes>(band.dst(), band.src(), band.width(), band.height(), band.mirror(),
                     band.top_down(), first_byte, band.lut16());
  apply_band_matrix<Bytes>(band);
}

}  // namespace

void BrcamReplicate16To24ByByte(uint8_t* dst, const uint8_t* src, uint32_t width,
                                uint32_t height, bool mirror, bool top_down, bool first_byte,
                                const uint16_t* lut) {
  replicate16<3>(dst, src, width, height, mirror, top_down, first_byte, lut);
}

void BrcamReplicate16To32ByByte(uint8_t* dst, const uint8_t* src, uint32_t width,
                                uint32_t height, bool mirror, bool top_down, bool first_byte,
                                const uint16_t* lut) {
  replicate16<4>(dst, src, width, height, mirror, top_down, first_byte, lut);
}

void BrcamReplicate8To24(const BrcamBandJob* job) { replicate8<3>(job); }
void BrcamReplicate8To32(const BrcamBandJob* job) { replicate8<4>(job); }
// Big-endian words store the high byte first, 0x1234 as 12 34, hence first_byte is true here and
// false for the Le kernels.
void BrcamReplicate16BeTo24(const BrcamBandJob* job) { replicate16_band<3>(job, true); }
void BrcamReplicate16LeTo24(const BrcamBandJob* job) { replicate16_band<3>(job, false); }
void BrcamReplicate16BeTo32(const BrcamBandJob* job) { replicate16_band<4>(job, true); }
void BrcamReplicate16LeTo32(const BrcamBandJob* job) { replicate16_band<4>(job, false); }
