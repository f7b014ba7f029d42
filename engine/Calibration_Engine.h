#pragma once
// Live dark and flat correction with master frames, and the averaging that builds masters.
// One engine serves one geometry (width x height x channels) and one processing depth.
//
// Threads: the capture thread and the preview thread correct, the GUI thread hands over
// masters. Every correction holds the engine's data lock for its whole run, and masters are
// swapped only under that lock, so a correction never reads a master that is being replaced.
// Readers of the corrected copies take the same lock (lock_data) while they read.
//
// Owner's destruction protocol: request_cancel(), then wait until is_busy() reads false, then
// destroy. A correction marks itself busy before it looks at the cancel request and stays busy
// until its last write.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Orvix {

class Parallel_Rows;

class Calibration_Engine {
 public:
  Calibration_Engine(uint16_t width, uint16_t height, uint16_t channels, uint16_t depth);
  ~Calibration_Engine();
  Calibration_Engine(const Calibration_Engine&) = delete;
  Calibration_Engine& operator=(const Calibration_Engine&) = delete;

  // Masters hold one entry per sample (width x height x channels), handed over in
  // red-green-blue order and kept in the engine's channel order. A master of another size is
  // refused (false, logged) and the current one kept. A flat factor that is not finite or is
  // 0 (a zero sample or a zero channel median in the flat) counts as 1.0.
  bool set_flat_frame(std::vector<double> multipliers);
  bool set_dark_frame(std::vector<uint32_t> values);

  // The channel order of the frames corrected, and so of the masters: 1 red-green-blue (the
  // first), 0 blue-green-red. A three-channel engine exchanges the first and third sample of
  // every pixel of both masters when the order changes; a call with the current order changes
  // nothing, and a one-channel engine keeps order 1.
  void prepare_masters(uint8_t order);
  uint8_t get_mode() const { return channel_order_.load(); }
  uint8_t is_measuring() const { return measuring_; }

  void request_cancel() { cancel_requested_.exchange(true); }
  bool is_busy() const { return busy_.load(); }

  // In-place corrections of a frame of the engine's geometry. With display_only false each
  // corrected sample also goes to the corrected copy. A missing master leaves its pass out.
  void apply_flat8(uint8_t* frame, bool display_only);
  void apply_dark8(uint8_t* frame, bool display_only);
  void apply_dark_flat8(uint8_t* frame, bool display_only);
  void apply_flat16(uint16_t* frame, bool display_only);
  void apply_dark16(uint16_t* frame, bool display_only);
  void apply_dark_flat16(uint16_t* frame, bool display_only);

  // A display-only correction of an 8-bit frame done in parts, for a caller that produces the
  // frame in parts on several threads and corrects each while it is in cache. Pass 0 dark,
  // 1 flat, 2 dark then flat. While the object lives the engine is busy and its masters are
  // locked, as during apply_dark_flat8; a cancel request seen at its start makes every part
  // a plain copy. correct() takes `count` samples of the frame from sample `first` on, from
  // `source` (which may be `target`) to `target`; calls for disjoint samples may run at once
  // on several threads. Results are exactly those of the whole-frame corrections.
  class Parts8 {
   public:
    Parts8(Calibration_Engine& engine, int pass);
    ~Parts8();
    Parts8(const Parts8&) = delete;
    Parts8& operator=(const Parts8&) = delete;
    void correct(const uint8_t* source, uint8_t* target, size_t first, size_t count) const;

   private:
    Calibration_Engine& engine_;
    std::unique_lock<std::mutex> lock_;
    bool dark_ = false, flat_ = false;
  };

  // The corrected copy (8-bit when the depth is 8, else 16-bit); null until first written.
  const uint8_t* get_corrected8() const;
  const uint16_t* get_corrected16() const;
  std::unique_lock<std::mutex> lock_data() { return std::unique_lock<std::mutex>(data_mutex_); }

  // Running average for master building. A null frame spoils the average for the engine's life.
  void add_frame8(const uint8_t* frame);
  void add_frame16(const uint16_t* frame);
  // Truncated mean of the frames added since the last finish, then a fresh start; null when the
  // average was spoiled or no frame was added.
  const uint8_t* reset_average8();
  const uint16_t* reset_average16();

  size_t sample_count() const { return samples_; }

 private:
  enum class Pass { dark, flat, dark_then_flat };
  template <typename T>
  void correct(T* frame, bool display_only, Pass pass);
  template <typename T, typename Copy>
  void run_passes(T* frame, Copy* copy, Pass pass, uint32_t ceiling);
  template <typename T, typename Copy>
  static void dark_row(T* frame, Copy* copy, const uint32_t* dark, size_t count, uint32_t ceiling);
  template <typename T, typename Copy>
  static void flat_row(T* frame, Copy* copy, const double* flat, size_t count, uint32_t ceiling);
  // One row of 8-bit samples (and of the 8-bit copy when there is one) through the dark and
  // flat passes at once, sixteen samples at a time; the same results as the two rows above.
  // With flat8 (flat_master8_'s row) each group of sixteen samples whose single-precision
  // factors all exist takes those instead of the doubles.
  static void dark_flat_row8(const uint8_t* source, uint8_t* frame, uint8_t* copy,
                             const uint8_t* dark, const double* flat, const float* flat8,
                             size_t count);
  template <typename Out>
  const Out* finish_average(std::vector<Out>& average);
  // Exchanges the first and third sample of every pixel of `master` (data lock held).
  template <typename T>
  static void turn_master(std::vector<T>& master);

  const uint16_t width_, height_, channels_, depth_;
  const size_t samples_;
  std::atomic<uint8_t> channel_order_{1};
  uint8_t measuring_ = 0;
  uint32_t frames_added_ = 0;
  std::atomic<bool> busy_{false};
  std::atomic<bool> cancel_requested_{false};
  std::atomic<bool> average_invalid_{false};

  std::mutex data_mutex_;  // masters and corrected copies
  std::vector<uint8_t> corrected8_;
  std::vector<uint16_t> corrected16_;
  std::vector<double> flat_master_;
  // The flat master for 8-bit frames of an 8-bit engine, which reads half the memory: per sample
  // a single-precision factor whose product, rounded to single precision, truncated and limited
  // to 0 .. 255, gives every 8-bit sample exactly the result of the double factor; NaN where no
  // such factor was found, and there the double factor is used. Empty for other depths.
  std::vector<float> flat_master8_;
  std::vector<uint32_t> dark_master_;
  // The dark master limited to 255: for an 8-bit sample x, x - d limited to 0 .. 255 is
  // x - min(d, 255) limited to 0, so 8-bit frames subtract this one.
  std::vector<uint8_t> dark_master8_;
  // Helper threads for the 8-bit passes of large frames, started by the first such frame.
  std::unique_ptr<Parallel_Rows> helpers_;

  std::vector<uint32_t> accumulator_;
  std::vector<uint8_t> average8_;
  std::vector<uint16_t> average16_;
};

}  // namespace Orvix
