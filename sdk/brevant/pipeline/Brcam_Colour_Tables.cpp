// The effective colour matrix: the correction matrix taken through the YCbCr stage (hue
// rotation, chroma offsets, saturation and luma gain), clamped and scaled to Q12; the digital
// red, green and blue gains that stage implies, and the software white balance.

#include <algorithm>
#include <cmath>
#include <mutex>

#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/pipeline/Brcam_Matrix.h"

namespace {

// RGB to YCbCr (luma, Cb, Cr), three decimals; its inverse is computed from these values.
constexpr double ycbcr_values[9] = {0.299,  0.587,  0.114,  -0.169, -0.331,
                                    0.5,    0.5,    -0.419, -0.081};
// The correction matrix of ids whose matrix the camera does not supply.
constexpr double built_in_values[9] = {1.227,  -0.101, -0.126, -0.174, 1.268,
                                       -0.094, 0.051,  -0.872, 1.821};
constexpr double pi = 3.1415926535;
constexpr double lowest = -8.0, highest = 7.999;
constexpr double q12_scale = 4096;

// Step 2 of the composition: M as the id selects it (3 x 4, or the 3 x 3 built-in matrix
// for an empty slot); false for an id without a matrix.
bool select_matrix(const BrcamColourPipeline* pipeline, const BrcamPipeSettings& settings,
                   BrcamMatrix& m) {
  m.Resize(3, 4);
  const int32_t id = settings.matrix_id;
  if (id == 15 || id == 16) {
    BrcamMatrixLoadQ12(m, settings.custom_matrix);
  } else if (id == 14) {
    BrcamMatrixSetIdentity3x4(m);
  } else if (id >= 1 && id <= 13) {
    const BrcamQ12Matrix* slot = pipeline->id_matrices[size_t(id)].get();
    if (slot) BrcamMatrixLoadQ12(m, *slot);
    else m.Assign(3, 3, built_in_values);
  } else {
    return false;
  }
  return m.IsValid();
}

// The factors of the YCbCr stage for the given settings.
struct Colour_Stage {
  BrcamMatrix3 y{ycbcr_values};
  BrcamMatrix3 y_inverse;
  BrcamMatrix3 rotation;  // R_h
  BrcamMatrix3 offsets;   // O
  BrcamMatrix3 gains;     // D

  explicit Colour_Stage(const BrcamPipeSettings& s) {
    y.Inverse(y_inverse);
    rotation.SetRotationX(pi * s.hue / 180);
    set_offsets(s.chroma_offset_cb, s.chroma_offset_cr);
    gains.SetDiagonal(s.luma_gain, s.saturation_cb, s.saturation_cr);
  }
  void set_offsets(double cb, double cr) {
    offsets.SetIdentity();
    offsets.Row(1)[0] = cb / 2;
    offsets.Row(2)[0] = cr / 2;
  }
};

// m = factor x m, through a temporary; m keeps its number of columns.
void premultiply(const BrcamMatrix& factor, BrcamMatrix& m) {
  const BrcamMatrix product(factor, m);
  m = product;
}

bool all_finite(const BrcamMatrix& m) {
  if (!m.IsValid()) return false;
  const double* v = m.Data();
  return std::all_of(v, v + size_t(m.Rows()) * size_t(m.Cols()),
                     [](double x) { return std::isfinite(x); });
}

int16_t to_q12(double value) {
  if (value <= lowest) value = lowest;
  else if (value >= highest) value = highest;
  return int16_t(std::trunc(q12_scale * value));
}

// m x (v0, v1, v2), with a fourth component 0 when m has four columns.
void apply(const BrcamMatrix& m, const double v[3], double out[3]) {
  BrcamMatrix vector;
  vector.Resize(m.Cols(), 1);
  for (int i = 0; i < 3; ++i) vector.Row(i)[0] = v[i];
  const BrcamMatrix product(m, vector);
  for (int i = 0; i < 3; ++i) out[i] = product.IsValid() ? product.Row(i)[0] : NAN;
}

}  // namespace

void BrcamMatrixLoadQ12(BrcamMatrix& matrix, const BrcamQ12Matrix& q12) {
  matrix.Resize(3, 4);
  if (!matrix.IsValid()) return;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) matrix.Row(r)[c] = q12.coef[4 * r + c] / q12_scale;
}

void BrcamMatrixLoadQ12x3(BrcamMatrix& matrix, const BrcamQ12Matrix& q12) {
  matrix.Resize(3, 3);
  if (!matrix.IsValid()) return;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) matrix.Row(r)[c] = q12.coef[4 * r + c] / q12_scale;
}

void BrcamMatrixSetIdentity3x4(BrcamMatrix& matrix) {
  matrix.Resize(3, 4);
  matrix.SetIdentity();
}

int BrcamPipeBuildColourTables(const BrcamColourPipeline* pipeline, BrcamPipeSettings* settings) {
  const int32_t id = settings->matrix_id;
  if (id == 0) return 1;
  BrcamMatrix m;
  if (!select_matrix(pipeline, *settings, m)) return -14;
  if (id != 16) {
    const Colour_Stage stage(*settings);
    premultiply(stage.y, m);
    premultiply(stage.rotation, m);
    premultiply(stage.offsets, m);
    premultiply(stage.gains, m);
    premultiply(stage.y_inverse, m);
  }
  // Settings that are not finite never reach the fixed-point matrix.
  if (!all_finite(m) || m.Rows() != 3) return -14;
  BrcamQ12Matrix& out = settings->effective_matrix;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out.coef[4 * r + c] = to_q12(m.Row(r)[c]);
    out.coef[4 * r + 3] = m.Cols() == 4 ? to_q12(m.Row(r)[3]) : 0;
  }
  return 1;
}

int BrcamPipeRebuildColourTablesLocked(BrcamColourPipeline* pipeline) {
  // A build that fails keeps the last matrix, still marked stale.
  const int result = BrcamPipeBuildColourTables(pipeline, &pipeline->settings);
  if (result >= 0) pipeline->settings.stale = 0;
  return result;
}

int BrcamPipeRebuildColourTables(BrcamColourPipeline* pipeline) {
  const std::scoped_lock lock(pipeline->mutex);
  return BrcamPipeRebuildColourTablesLocked(pipeline);
}

int BrcamPipeGetColourMatrix(BrcamColourPipeline* pipeline, int16_t coefficients[12]) {
  const std::scoped_lock lock(pipeline->mutex);
  if (pipeline->settings.stale) BrcamPipeRebuildColourTablesLocked(pipeline);
  std::copy(pipeline->settings.effective_matrix.coef,
            pipeline->settings.effective_matrix.coef + 12, coefficients);
  return 0;
}

namespace {

// The gains of channels 0, 1 and 2 that the settings give to white.
void white_gains(const BrcamPipeSettings& settings, double gains[3]) {
  const Colour_Stage stage(settings);
  BrcamMatrix v;
  v.Resize(3, 1);
  v.Row(0)[0] = 1;
  premultiply(stage.offsets, v);
  premultiply(stage.gains, v);
  premultiply(stage.y_inverse, v);
  for (int i = 0; i < 3; ++i) gains[i] = v.IsValid() ? v.Row(i)[0] : NAN;
}

// The setting of the three gains, for a caller that holds the pipeline's mutex.
int set_rgb_gains(BrcamColourPipeline* pipeline, const double gains[3]) {
  BrcamPipeSettings& s = pipeline->settings;
  double cb = 0, cr = 0, luma = 0;
  if (!BrcamPipeSolveRgbGains(pipeline, &cb, &cr, &luma, s.saturation_cb, s.saturation_cr,
                              gains[0], gains[1], gains[2]))
    return -14;
  s.chroma_offset_cb = cb;
  s.chroma_offset_cr = cr;
  s.luma_gain = luma;
  s.stale = 1;
  BrcamPipeRebuildColourTablesLocked(pipeline);
  return 0;
}

}  // namespace

int BrcamPipeGetDigitalRgbGains(const BrcamColourPipeline* pipeline, double* gain_0,
                                double* gain_1, double* gain_2) {
  BrcamPipeSettings settings;
  {
    const std::scoped_lock lock(pipeline->mutex);
    settings = pipeline->settings;
  }
  double gains[3];
  white_gains(settings, gains);
  double* outs[3] = {gain_0, gain_1, gain_2};
  for (int i = 0; i < 3; ++i)
    if (outs[i]) *outs[i] = gains[i];
  return 0;
}

bool BrcamPipeSolveRgbGains(const BrcamColourPipeline*, double* cb_offset, double* cr_offset,
                            double* luma_gain, double saturation_cb, double saturation_cr,
                            double gain_0, double gain_1, double gain_2) {
  if (saturation_cb <= 0.05 || saturation_cr <= 0.05) return false;
  const BrcamMatrix3 y(ycbcr_values);
  const double gains[3] = {gain_0, gain_1, gain_2};
  double ycc[3];
  apply(y, gains, ycc);
  *luma_gain = ycc[0];
  *cb_offset = 2 * (ycc[1] / saturation_cb);
  *cr_offset = 2 * (ycc[2] / saturation_cr);
  return true;
}

int BrcamPipeSetDigitalRgbGains(BrcamColourPipeline* pipeline, double gain_0, double gain_1,
                                double gain_2) {
  const std::scoped_lock lock(pipeline->mutex);
  const double gains[3] = {gain_0, gain_1, gain_2};
  return set_rgb_gains(pipeline, gains);
}

int BrcamPipeSetDigitalRgbGain(BrcamColourPipeline* pipeline, int channel, double gain) {
  // The other two are read and the three written in one hold of the mutex, so that a white
  // balance or another gain set meanwhile is not undone with the values read before it.
  const std::scoped_lock lock(pipeline->mutex);
  double gains[3];
  white_gains(pipeline->settings, gains);
  gains[channel] = gain;
  return set_rgb_gains(pipeline, gains);
}

int BrcamPipeApplyWhiteBalance(BrcamColourPipeline* pipeline, double mean_0, double mean_1,
                               double mean_2) {
  const std::scoped_lock lock(pipeline->mutex);
  BrcamPipeSettings& s = pipeline->settings;
  if (s.matrix_id == 0 || s.matrix_id == 16) return -22;
  const double means[3] = {mean_0, mean_1, mean_2};
  if (!std::all_of(means, means + 3, [](double m) { return std::isfinite(m); })) return -22;
  BrcamMatrix m;
  if (!select_matrix(pipeline, s, m)) return -22;
  Colour_Stage stage(s);
  premultiply(stage.y, m);
  premultiply(stage.rotation, m);
  double ycc[3];
  apply(m, means, ycc);
  // Offsets that make the measured colour's chroma zero.
  const double cb = -2 * ycc[1] / ycc[0], cr = -2 * ycc[2] / ycc[0];
  if (ycc[0] == 0 || !std::isfinite(cb) || !std::isfinite(cr)) return -22;
  // White must not fall below 1 in any channel with them.
  stage.set_offsets(cb, cr);
  premultiply(stage.offsets, m);
  premultiply(stage.gains, m);
  premultiply(stage.y_inverse, m);
  const double ones[3] = {1, 1, 1};
  double white[3];
  apply(m, ones, white);
  const double lowest_channel = std::min({white[0], white[1], white[2]});
  if (lowest_channel > 0.4 && lowest_channel < 1) s.luma_gain = (1 / lowest_channel) * s.luma_gain;
  s.chroma_offset_cb = cb;
  s.chroma_offset_cr = cr;
  s.stale = 1;
  BrcamPipeRebuildColourTablesLocked(pipeline);
  return 0;
}
