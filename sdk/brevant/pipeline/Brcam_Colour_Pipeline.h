#pragma once
// The records of a Brevant camera's colour pipeline: the software colour settings with which
// its raw frames are converted on the host, the correction matrices the camera supplies, the
// tone curve and the fixed-point colour matrix the kernels read.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

class BrcamWorkerPool;

// A 3 x 4 colour matrix in Q12 (4096 = 1.0): row r, column c at index 4r + c; row r makes
// output channel r from input channels 0-2. Column 3 is 0 in every stored matrix.
struct BrcamQ12Matrix {
  int16_t coef[12] = {};
};
static_assert(sizeof(BrcamQ12Matrix) == 24);

constexpr BrcamQ12Matrix brcam_q12_identity = {{4096, 0, 0, 0, 0, 4096, 0, 0, 0, 0, 4096, 0}};

// How the samples of a raw source are stored.
enum BrcamSampleKind : int32_t {
  BrcamSample8 = 0,
  BrcamSample16BigEndian = 1,
  BrcamSample16LittleEndian = 2,
  BrcamSample12Packed = 3,  // two samples in three bytes
};

// Description of a raw source; a conversion derives one per frame from its image format.
struct BrcamSourceLayout {
  int32_t width = 0;
  int32_t height = 0;
  int32_t first_row_blue = 0;     // the first row carries the blue samples
  int32_t first_pixel_green = 0;  // the first sample of the first row is green
  int32_t mono = 0;               // no colour filter
  int32_t two_field = 0;          // even rows in the first half, odd rows in the second
  int32_t flip_toggle = 0;        // inverts the vertical orientation `flip` chooses
  int32_t sample_kind = BrcamSample8;
};

// A tone curve: output levels for 8-bit inputs and, when installed whole, the parameters
// the levels were made from.
struct BrcamToneCurve {
  uint8_t table[256] = {};
  int32_t gamma = 100;       // percent; 100 is linear
  int32_t contrast = 100;    // percent; 100 leaves levels unchanged
  int32_t brightness = 0;    // input shift in 1/10000 of the full range
};
static_assert(sizeof(BrcamToneCurve) == 268);

// 65536 output levels for 16-bit samples, indexed by the sample word as it lies in the frame.
struct BrcamToneTable16 {
  uint16_t entries[65536];
};

// One installed curve. It is never changed once installed: every change of the curve
// installs a new one, so a conversion keeps the curve, and the 16-bit tables made from it,
// that it started with. The tables are made once per byte order, on first request.
class BrcamToneCurveState {
 public:
  explicit BrcamToneCurveState(const BrcamToneCurve& record) : record(record) {}
  const BrcamToneCurve record;
  // The 16-bit table of this curve at the given stored length (256 or 268) for native
  // (little-endian) or byte-swapped samples; null when it cannot be allocated.
  std::shared_ptr<const BrcamToneTable16> Table16(uint32_t length, bool native) const;

 private:
  mutable std::mutex mutex;
  mutable std::shared_ptr<const BrcamToneTable16> tables[2];  // [native]
  mutable uint32_t lengths[2] = {0, 0};
};

// The settings a conversion copies and overrides. A copy is independent of the pipeline:
// its effective matrix is its own, and it shares the immutable curve and tables.
struct BrcamPipeSettings {
  int32_t matrix_id = 1;        // 0 none, 1-13 camera or built-in, 14 identity, 15 and 16 custom
  int32_t demosaic_method = 1;  // 0, 1, 2, 3, 8 or 9
  int32_t mirror = 0;           // rows right to left
  int32_t flip = 0;             // bottom-up output
  double saturation_cb = 1.0;
  double saturation_cr = 1.0;
  double hue = 0.0;  // degrees
  double chroma_offset_cb = 0.0;
  double chroma_offset_cr = 0.0;
  double luma_gain = 1.0;
  BrcamQ12Matrix custom_matrix = brcam_q12_identity;
  std::shared_ptr<const BrcamToneCurveState> tone_curve;  // kept when the curve is off
  uint32_t tone_curve_len = 0;                            // 0 off, 256 or 268
  int32_t stale = 1;  // `effective_matrix` does not yet reflect the settings
  alignas(16) BrcamQ12Matrix effective_matrix;
  std::shared_ptr<const BrcamToneTable16> tone_table16;
};

struct BrcamColourPipeline {
  BrcamColourPipeline() = default;
  BrcamColourPipeline(const BrcamColourPipeline&) = delete;
  BrcamColourPipeline& operator=(const BrcamColourPipeline&) = delete;
  ~BrcamColourPipeline();

  // A conversion may run on a stream's worker thread while a caller changes the settings:
  // every operation on `source` and `settings` holds `mutex`, and a conversion holds it only
  // while it copies them. The copy is then one consistent state, and the curve and tables it
  // shares stay alive through its own references however the settings change meanwhile.
  mutable std::mutex mutex;
  BrcamSourceLayout source;
  BrcamPipeSettings settings;
  // Correction matrix of each id (slot 0 unused), from the camera's descriptor. Filled when
  // the pipeline is created, before it converts, and only read afterwards.
  std::array<std::unique_ptr<BrcamQ12Matrix>, 16> id_matrices;
  // The worker pool this pipeline holds its reference on, until it is freed.
  BrcamWorkerPool* pool = nullptr;
};
