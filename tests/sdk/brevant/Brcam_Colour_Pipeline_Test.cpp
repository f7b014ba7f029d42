// The colour pipeline of a camera: creation from the camera's descriptor and release, the
// worker-pool hook, the settings operations, the effective Q12 colour matrix, the digital
// red, green and blue gains and the software white balance.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Brevant_Rig.h"
#include "sdk/brevant/Brcam_Pool.h"

namespace {

using Q12 = std::array<int16_t, 12>;

// Reads the stored matrix directly and triggers no rebuild, so a test can see what is held while
// the settings are still marked stale.
Q12 effective(const BrcamPipeSettings& s) {
  Q12 q;
  std::memcpy(q.data(), s.effective_matrix.coef, sizeof q);
  return q;
}

// Goes through the getter, which rebuilds a stale matrix first. Use this for what a reader would
// get, and effective() for what is stored right now.
Q12 colour_matrix(BrcamColourPipeline* pipeline) {
  Q12 q;
  EXPECT_EQ(BrcamPipeGetColourMatrix(pipeline, q.data()), 0);
  return q;
}

// A pipeline without a camera, on a pool of one processor (no threads).
class Standalone {
 public:
  // Members are constructed before this body runs, so the override is already in place and the
  // pipeline takes its reference on this object's pool. The destructor body frees the pipeline
  // while pool and override still exist; the member order must stay pool, override, pipeline.
  Standalone() { BrcamColourPipelineInit(&pipeline); }
  ~Standalone() { BrcamColourPipelineFree(&pipeline); }
  BrcamWorkerPool pool{[] { return 1L; }};
  BrcamWorkerPoolOverride use{pool};
  BrcamColourPipeline pipeline;
};

// Everything a refused operation must leave as it was.
struct Snapshot {
  // Copies the settings by value, so later setter calls do not reach the copy. The comparison
  // leaves out the custom matrix, the conversion flags and the tone curve, and a NaN in a compared
  // field would make two equal snapshots differ.
  explicit Snapshot(const BrcamColourPipeline& p) : s(p.settings) {}
  bool operator==(const Snapshot& o) const {
    return s.matrix_id == o.s.matrix_id && s.demosaic_method == o.s.demosaic_method &&
           s.saturation_cb == o.s.saturation_cb && s.saturation_cr == o.s.saturation_cr &&
           s.hue == o.s.hue && s.chroma_offset_cb == o.s.chroma_offset_cb &&
           s.chroma_offset_cr == o.s.chroma_offset_cr && s.luma_gain == o.s.luma_gain &&
           s.stale == o.s.stale && effective(s) == effective(o.s);
  }
  BrcamPipeSettings s;
};

// The descriptor's form of a stored matrix: coefficients last first.
std::array<int16_t, 9> as_stored(const std::array<int16_t, 9>& rows) {
  // Reverses the nine values: the camera rows below are stored as 5496, -1500, 100, -204, 4900,
  // -600, -304, -700, 5100.
  std::array<int16_t, 9> c;
  for (int i = 0; i < 9; ++i) c[size_t(i)] = rows[size_t(8 - i)];
  return c;
}

// A camera matrix, rows (5100, -700, -304), (-600, 4900, -204), (100, -1500, 5496).
const std::array<int16_t, 9> camera_rows = {5100, -700, -304, -600, 4900, -204, 100, -1500, 5496};

class Colour_Pipeline_Test : public Brevant_Rig {
 protected:
  // The descriptor is put on the simulated node before the device is opened. The null check is an
  // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value, so
  // callers that need the device must check it themselves.
  BrcamDevice* open_with(const std::vector<uint8_t>& blob) {
    Sim::Sim_Brevant_Node& node = camera(0);
    node.descriptor_blob = blob;
    BrcamDevice* device = open();
    EXPECT_NE(device, nullptr);
    return device;
  }
};

TEST_F(Colour_Pipeline_Test, CreationLoadsTheCameraMatricesUpToTheFirstRefusedOne) {
  const std::array<int16_t, 9> counting = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Builds the payload of tag 1 from a list of ids, giving each the same counting matrix, so the
  // cases differ only in ids and their order.
  const auto entries = [&](std::initializer_list<int16_t> ids) {
    std::vector<Sim::Brevant_Matrix_Entry> list;
    for (int16_t id : ids) list.push_back({id, counting});
    return Sim::brevant_matrix_entries(list);
  };
  std::vector<uint8_t> thirty = entries({2});
  thirty.resize(30);
  // Loading stops at the first id outside 1 to 15 and keeps what came before it. With ids 1, 5,
  // 16, 7 the slots 1 and 5 are filled, 16 ends the loading, and the valid 7 after it stays empty;
  // with -1 first, id 2 is not reached.
  const struct {
    std::string name;
    std::optional<std::vector<uint8_t>> tag_1;  // none: no entry with tag 1
    std::vector<int> loaded;
  } cases[] = {
      {"no tag 1", std::nullopt, {}},
      {"id 3 then id 0", entries({3, 0}), {3}},
      {"30 bytes", thirty, {}},
      {"no bytes", std::vector<uint8_t>{}, {}},
      {"ids 1 and 5, then 16", entries({1, 5, 16, 7}), {1, 5}},
      {"a negative id first", entries({-1, 2}), {}},
      {"ids 15 and 14", entries({15, 14}), {14, 15}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry with tag 2 is present in each case, so "no tag 1" is a descriptor with other
    // content and not an empty one.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> blob = {{2, {0, 0, 0, 0}}};
    if (c.tag_1) blob.insert(blob.begin(), {1, *c.tag_1});
    BrcamDevice* device = open_with(Sim::brevant_descriptor(blob));
    ASSERT_NE(device, nullptr);
    // Opening alone makes no pipeline; the create call below does.
    EXPECT_EQ(device->pipeline, nullptr);
    ASSERT_EQ(BrcamCreateColourPipeline(device), 0);
    const BrcamColourPipeline* pipeline = device->pipeline.get();
    ASSERT_NE(pipeline, nullptr);
    for (int id = 0; id < 16; ++id) {
      const bool expected =
          std::find(c.loaded.begin(), c.loaded.end(), id) != c.loaded.end();
      const BrcamQ12Matrix* slot = pipeline->id_matrices[size_t(id)].get();
      ASSERT_EQ(slot != nullptr, expected) << id;
      // Stored last coefficient first, the fourth of each row 0.
      if (slot) {
        EXPECT_EQ(Q12(std::to_array(slot->coef)), (Q12{9, 8, 7, 0, 6, 5, 4, 0, 3, 2, 1, 0}));
      }
    }
    EXPECT_EQ(BrcamCreateColourPipeline(device), 0);  // the one pipeline stays
    EXPECT_EQ(device->pipeline.get(), pipeline);
    close(device);
  }
  // A driver that reports no descriptor at all.
  BrcamDevice* device = open_with({});
  // An empty descriptor is no error: creation succeeds and leaves the sixteen slots empty.
  ASSERT_EQ(BrcamCreateColourPipeline(device), 0);
  for (const auto& slot : device->pipeline->id_matrices) EXPECT_EQ(slot, nullptr);
}

TEST_F(Colour_Pipeline_Test, FreshPipelineConvertsWithMatrixOneOfTheCameraOrTheBuiltInOne) {
  const auto blob = Sim::brevant_descriptor(
      {{1, Sim::brevant_matrix_entries({{1, as_stored(camera_rows)}})}});
  BrcamDevice* device = open_with(blob);
  float matrix[9];
  // There is no create call before this one: reading the matrix as the first use makes the
  // pipeline, which the next line already relies on.
  ASSERT_EQ(BrcamReadColourMatrix(device, matrix), 1);
  EXPECT_EQ(device->pipeline->settings.matrix_id, 1);
  // Through the YCbCr stage and back, truncated: 100 comes back as 99.
  const int16_t expected[9] = {5100, -700, -304, -600, 4900, -204, 99, -1500, 5496};
  // Exact comparison works here because dividing a 16-bit integer by 4096, a power of two, loses
  // nothing in a float.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(matrix[i], expected[i] / 4096.0f) << i;
  // The same matrix under hue, saturation, offsets and gain.
  BrcamColourPipeline* pipeline = device->pipeline.get();
  BrcamPipeSetHue(pipeline, -20);
  BrcamPipeSetSaturation(pipeline, 1.5, 1.5);
  BrcamPipeSetChromaOffsets(pipeline, 0.12, -0.08);
  BrcamPipeSetDigitalGain(pipeline, 0.9);
  // These twelve values are the ones the "camera matrix with everything" row of the table test
  // expects, so the camera's descriptor and a direct load of the matrix lead to the same result.
  EXPECT_EQ(colour_matrix(pipeline),
            (Q12{6925, -846, -2736, 0, -2152, 5241, 646, 0, 2266, -5061, 7134, 0}));
  close(device);

  // Without tag 1 slot 1 stays empty, and matrix id 1 falls back to the built-in coefficients.
  device = open_with(Sim::brevant_descriptor({{2, {0, 0, 0, 0}}}));
  ASSERT_EQ(BrcamReadColourMatrix(device, matrix), 1);
  const int16_t built_in[9] = {5025, -413, -516, -712, 5193, -385, 208, -3571, 7458};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(matrix[i], built_in[i] / 4096.0f) << i;
}

TEST_F(Colour_Pipeline_Test, CreateAndFreeCyclesLeaveThePoolIdle) {
  camera(0).descriptor_blob = Sim::brevant_descriptor(
      {{1, Sim::brevant_matrix_entries({{1, as_stored(camera_rows)}, {2, as_stored(camera_rows)}})}});
  // One processor gives a pool without threads, eight gives a thread for each processor; the
  // reference counts must be the same in both.
  for (long processors : {1L, 8L}) {
    SCOPED_TRACE(processors);
    BrcamWorkerPool pool([processors] { return processors; });
    {
      // The override sits in an inner block so that it ends before the final counts are read and
      // before its pool is destroyed.
      const BrcamWorkerPoolOverride use(pool);
      BrcamDevice* device = open();
      ASSERT_NE(device, nullptr);
      for (int cycle = 0; cycle < 1000; ++cycle) {
        ASSERT_EQ(BrcamCreateColourPipeline(device), 0);
        BrcamColourPipeline* pipeline = device->pipeline.get();
        ASSERT_NE(pipeline->id_matrices[2], nullptr);
        // One pipeline holds exactly one reference, and the threads exist as long as that
        // reference does.
        ASSERT_EQ(pool.reference_count(), 1);
        ASSERT_EQ(pool.thread_count(), processors > 1 ? int(processors) : 0);
        // Ten of the thousand cycles also carry tone data. The sample kind is switched between the
        // two tone calls because the check for the 16-bit table comes after a 16-bit source has
        // been set.
        if (cycle % 100 == 0) {
          // A curve and its 16-bit table go with the pipeline too.
          ASSERT_EQ(BrcamPipeSetToneGamma(pipeline, 150, brcam_tone_selector), 0);
          pipeline->source.sample_kind = BrcamSample16LittleEndian;
          ASSERT_EQ(BrcamPipeSetToneContrast(pipeline, 120, brcam_tone_selector), 0);
          ASSERT_NE(pipeline->settings.tone_table16, nullptr);
        }
        // As the camera's close releases it.
        BrcamColourPipelineFree(pipeline);
        // Release takes two steps, the free call and then the reset. A pointer left set would make
        // the next create keep the old pipeline instead of building a new one.
        device->pipeline.reset();
        ASSERT_EQ(pool.reference_count(), 0);
      }
      // And through the close itself.
      ASSERT_EQ(BrcamCreateColourPipeline(device), 0);
      // Here the pipeline is still attached, so the close itself has to give back the reference
      // that the checks after the block expect gone.
      close(device);
    }
    EXPECT_EQ(pool.reference_count(), 0);
    EXPECT_EQ(pool.thread_count(), 0);
  }
}

TEST_F(Colour_Pipeline_Test, FirstUsesOnTwoThreadsShareOneWholePipeline) {
  // Two threads make the first pipeline use of a handle at the same moment, round after round,
  // the pipeline released between rounds as the camera's close releases it. Both get the one
  // pipeline, made whole: a conversion uses the camera's own matrix 1 and gives the picture
  // of a single thread, a written setting stays written, and the pool holds one reference.
  camera(0).descriptor_blob = Sim::brevant_descriptor(
      {{1, Sim::brevant_matrix_entries({{1, as_stored(camera_rows)}})}});
  // Threads in the pool make each creation long enough for the other thread to meet it.
  BrcamWorkerPool pool([] { return 4L; });
  const BrcamWorkerPoolOverride use(pool);
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  // The device's pipeline holds a reference on this test's pool: the device is closed before
  // the pool goes, however the test ends.
  const auto close_device = [this](BrcamDevice* d) { close(d); };
  const std::unique_ptr<BrcamDevice, decltype(close_device)> closed_first(device, close_device);
  BrcamFormat format;
  format.width = 32;
  format.height = 16;
  format.pixel_format = 0;
  ASSERT_EQ(BrcamApplyFormat(device, &format, 0), 1);
  BrcamImageFormat image;
  ASSERT_EQ(BrcamReadVideoImageFormat(device, &image), 1);
  std::vector<uint8_t> frame(size_t(format.width) * format.height);
  // A fixed pattern that wraps at 256: pixel 0 is 11, pixel 6 is 233, pixel 7 is 270 - 256 = 14.
  // Neighbours differ, so the picture depends on the demosaic and the matrix.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 37 + 11);
  // Every setting a property can change is given, so a write on the other thread leaves the
  // picture as it is.
  BrcamConversionParameters parameters;
  parameters.size = 44;
  parameters.demosaic_method = 1;
  parameters.matrix_id = 1;
  parameters.saturation = 1;
  parameters.gain[0] = 1;
  // Each call uses its own output buffer, so both threads can run it at once; frame, image and
  // parameters are shared and only read.
  const auto picture = [&] {
    std::vector<uint8_t> rgb(frame.size() * 3, 0);
    EXPECT_EQ(BrcamConvertRgb24(device, rgb.data(), frame.data(), &image, &parameters), 1);
    return rgb;
  };
  // Made on this thread alone, before any race, as the picture that later conversions must match.
  const std::vector<uint8_t> expected = picture();
  std::vector<uint8_t> built_in;
  {
    // The picture the built-in matrix gives differs from the camera's.
    Standalone detached;
    built_in.assign(expected.size(), 0);
    ASSERT_EQ(BrcamPipeConvertFrame(&detached.pipeline, built_in.data(), frame.data(), 24, &image,
                                    &parameters), 0);
    // Without this difference the comparisons below could not tell a complete pipeline from one
    // used before the camera's matrix was loaded.
    ASSERT_TRUE(built_in != expected);
  }
  const auto release = [&] {
    BrcamColourPipelineFree(device->pipeline.get());
    device->pipeline.reset();
  };

  enum class Use { convert, read, write };
  const struct {
    const char* name;
    Use first, second;
  } pairs[] = {{"two conversions", Use::convert, Use::convert},
               {"a conversion and a property read", Use::convert, Use::read},
               {"a conversion and a property write", Use::convert, Use::write}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.name);
    for (int round = 0; round < 100; ++round) {
      // Comes first in the round so that round 0 also starts without a pipeline; the reference
      // picture above has already made one.
      release();
      std::atomic<int> ready{0};
      const auto run = [&](Use what) {
        // A starting gate: each thread counts itself in and yields until both have arrived, so
        // their first uses overlap as closely as possible. The counter is new in each round.
        ready += 1;
        while (ready < 2) std::this_thread::yield();
        float hue = -1;
        int flags = 0;
        switch (what) {
          case Use::convert: EXPECT_TRUE(picture() == expected); break;
          case Use::read:
            // Property 2 is the hue. The -1 set above cannot pass for a result, so the read has to
            // deliver the 0 of a fresh pipeline.
            EXPECT_EQ(BrcamReadProperty(device, 2, &hue, &flags), 1);
            EXPECT_EQ(hue, 0);
            break;
          case Use::write: EXPECT_EQ(BrcamWriteProperty(device, 2, 0, 30), 1); break;
        }
      };
      std::thread one(run, pair.first), two(run, pair.second);
      one.join();
      two.join();
      ASSERT_NE(device->pipeline, nullptr);
      ASSERT_EQ(pool.reference_count(), 1);
      // If the slower thread replaced or initialised the pipeline again after the write, the hue
      // would be back at 0 instead of 30.
      if (pair.second == Use::write) {
        double hue = 0;
        BrcamPipeGetHue(device->pipeline.get(), &hue);
        ASSERT_EQ(hue, 30) << "round " << round;
      }
      // A failed EXPECT inside a thread does not end the loop by itself; this stops at the first
      // bad round and names it.
      if (testing::Test::HasFailure()) FAIL() << "round " << round;
    }
  }
}

// Each band adds one entry, so the length of the list is the number of bands. The cast drops a
// const that only the job's field adds, as the vector itself is not const, and the lock is needed
// because bands run at the same time.
void note_thread(const BrcamBandJob* band) {
  auto* ids = static_cast<std::vector<std::thread::id>*>(const_cast<void*>(band->parameter_1));
  static std::mutex mutex;
  std::scoped_lock lock(mutex);
  ids->push_back(std::this_thread::get_id());
}

TEST(Brevant_Pool_Hook, PoolCallsGoToTheTestsPoolWhileTheOverrideLives) {
  BrcamWorkerPool& process = BrcamProcessPool();
  // A baseline instead of an assumed 0, so the test does not depend on what else in the process
  // holds the pool.
  const int process_references = process.reference_count();
  EXPECT_EQ(&BrcamActiveWorkerPool(), &process);
  BrcamWorkerPool outer([] { return 4L; }), inner([] { return 1L; });
  // Declared outside the block because it has to outlive the override that is active when it is
  // initialised.
  BrcamColourPipeline kept;
  {
    const BrcamWorkerPoolOverride use(outer);
    EXPECT_EQ(&BrcamActiveWorkerPool(), &outer);
    ASSERT_TRUE(BrcamStartWorkerPool());
    EXPECT_EQ(outer.reference_count(), 1);
    EXPECT_EQ(outer.thread_count(), 4);
    // Bands of a tall job run on the pool's threads.
    std::vector<uint8_t> rows(4096 * 64);
    std::vector<std::thread::id> ids;
    BrcamBandJob job;
    job.first = rows.data();
    job.second = rows.data();
    job.width = 64;
    job.rows = 4096;
    job.first_pitch = job.second_pitch = 64;
    job.parameter_1 = &ids;
    // The list is read below without the lock, which relies on the call returning only after its
    // bands have finished.
    ASSERT_TRUE(BrcamRunInBands(note_thread, job));
    EXPECT_GT(ids.size(), 1u);
    // The calling thread takes no band itself while the pool has threads.
    for (const auto& id : ids) EXPECT_NE(id, std::this_thread::get_id());
    {
      const BrcamWorkerPoolOverride nested(inner);
      EXPECT_EQ(&BrcamActiveWorkerPool(), &inner);
      ids.clear();
      ASSERT_TRUE(BrcamRunInBands(note_thread, job));
      ASSERT_EQ(ids.size(), 1u);  // no threads: the whole job on the caller's
      EXPECT_EQ(ids[0], std::this_thread::get_id());
    }
    // Overrides nest: the end of the inner one restores the outer pool, not the process pool.
    EXPECT_EQ(&BrcamActiveWorkerPool(), &outer);
    BrcamStopWorkerPool();
    EXPECT_EQ(outer.reference_count(), 0);
    // A pipeline made now keeps this pool after the override ends.
    BrcamColourPipelineInit(&kept);
    EXPECT_EQ(outer.reference_count(), 1);
  }
  EXPECT_EQ(&BrcamActiveWorkerPool(), &process);
  EXPECT_EQ(process.reference_count(), process_references);
  // The reference goes back to the pool it was taken from, although the process pool is the active
  // one by now; being the last, it also ends the threads.
  BrcamColourPipelineFree(&kept);
  EXPECT_EQ(outer.reference_count(), 0);
  EXPECT_EQ(outer.thread_count(), 0);
  EXPECT_EQ(process.reference_count(), process_references);
}

TEST(Brevant_Colour_Settings, SettersStoreWhatTheyAcceptAndRefuseTheRest) {
  Standalone s;
  BrcamColourPipeline* p = &s.pipeline;
  // Creation values.
  const BrcamPipeSettings& now = p->settings;
  EXPECT_EQ(now.matrix_id, 1);
  EXPECT_EQ(now.demosaic_method, 1);
  EXPECT_EQ(now.stale, 1);
  EXPECT_EQ(now.tone_curve, nullptr);
  EXPECT_EQ(Q12(std::to_array(now.custom_matrix.coef)),
            (Q12{4096, 0, 0, 0, 0, 4096, 0, 0, 0, 0, 4096, 0}));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&now.effective_matrix) % 16, 0u);

  const struct {
    int32_t method;
    int result;
  } methods[] = {{0, 1}, {1, 1}, {2, 1}, {8, 1}, {9, 1}, {3, -22}, {4, -22}, {7, -22},
                 {10, -22}, {-1, -22}};
  for (const auto& m : methods) {
    // Method 2 is set before each try, so a refused value must read back as 2. Acceptance returns
    // 1, not 0, and refusal returns -22; the -5 below shows that the getter really wrote.
    BrcamPipeSetDemosaicMethod(p, 2);
    EXPECT_EQ(BrcamPipeSetDemosaicMethod(p, m.method), m.result) << m.method;
    int32_t read = -5;
    EXPECT_EQ(BrcamPipeGetDemosaicMethod(p, &read), 0);
    EXPECT_EQ(read, m.result == 1 ? m.method : 2) << m.method;
    EXPECT_EQ(BrcamIsValidDemosaicMethod(m.method), m.result == 1);
  }
  // Runs past both ends of the valid range 0 to 16. Id 14 is set first for the same reason as the
  // method above: a refused id must leave it.
  for (int32_t id = -2; id <= 18; ++id) {
    BrcamPipeSetCorrectionMatrix(p, 14);
    const bool valid = id >= 0 && id <= 16;
    EXPECT_EQ(BrcamPipeSetCorrectionMatrix(p, id), valid ? 1 : -22) << id;
    int32_t read = -5;
    BrcamPipeGetCorrectionMatrix(p, &read);
    EXPECT_EQ(read, valid ? id : 14) << id;
    EXPECT_EQ(BrcamIsValidCorrectionMatrix(id), valid);
  }
  EXPECT_FALSE(BrcamIsValidCorrectionMatrix(std::numeric_limits<int32_t>::min()));

  // Values are stored unchecked; the colour tables clamp what comes of them.
  EXPECT_EQ(BrcamPipeSetSaturation(p, -3, 250), 0);
  EXPECT_EQ(BrcamPipeSetHue(p, 1e6), 0);
  EXPECT_EQ(BrcamPipeSetDigitalGain(p, 0), 0);
  EXPECT_EQ(BrcamPipeSetChromaOffsets(p, 7, -9), 0);
  EXPECT_EQ(BrcamPipeSetConversionFlags(p, 5, -1), 0);
  double a = 0, b = 0;
  BrcamPipeGetSaturation(p, &a, &b);
  EXPECT_EQ(a, -3);
  EXPECT_EQ(b, 250);
  BrcamPipeGetHue(p, &a);
  EXPECT_EQ(a, 1e6);
  BrcamPipeGetDigitalGain(p, &a);
  EXPECT_EQ(a, 0);
  BrcamPipeGetChromaOffsets(p, &a, &b);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, -9);
  int32_t mirror = 0, flip = 0;
  BrcamPipeGetConversionFlags(p, &mirror, &flip);
  EXPECT_EQ(mirror, 5);
  EXPECT_EQ(flip, -1);
  // The stored values are far out of range but finite, so a matrix is still built; its upper limit
  // is 32763, slightly below the int16 maximum.
  for (int16_t c : colour_matrix(p)) {
    EXPECT_GE(c, -32768);
    EXPECT_LE(c, 32763);
  }
}

TEST(Brevant_Colour_Settings, ChangesRebuildAtOnceAndTheCustomMatrixOnlyWhenSelected) {
  Standalone s;
  BrcamColourPipeline* p = &s.pipeline;
  const Q12 built_in = {5025, -413, -516, 0, -712, 5193, -385, 0, 208, -3571, 7458, 0};
  // The hue does not change, but the call still rebuilds, which clears the stale mark left from
  // creation.
  ASSERT_EQ(BrcamPipeSetHue(p, 0), 0);
  EXPECT_EQ(p->settings.stale, 0);
  EXPECT_EQ(effective(p->settings), built_in);
  // A custom matrix while id 1 is selected changes nothing the kernels see.
  const int16_t swap[12] = {0, 0, 4096, 0, 0, 4096, 0, 0, 4096, 0, 0, 0};
  ASSERT_EQ(BrcamPipeSetCustomMatrix(p, swap), 0);
  EXPECT_EQ(p->settings.stale, 0);
  EXPECT_EQ(effective(p->settings), built_in);
  int16_t custom[12];
  ASSERT_EQ(BrcamPipeGetCustomMatrix(p, custom), 0);
  EXPECT_EQ(std::memcmp(custom, swap, sizeof custom), 0);
  // Id 16 takes the custom matrix as given, and selecting it rebuilds at once.
  ASSERT_EQ(BrcamPipeSetCorrectionMatrix(p, 16), 1);
  EXPECT_EQ(effective(p->settings), Q12(std::to_array(swap)));
  // Flags and the demosaic method leave the tables alone.
  p->settings.stale = 1;
  BrcamPipeSetConversionFlags(p, 1, 1);
  BrcamPipeSetDemosaicMethod(p, 2);
  EXPECT_EQ(p->settings.stale, 1);

  // A monochrome source defers the rebuild to the next reader.
  p->source.mono = 1;
  p->settings.stale = 0;
  // With a mono source the setter only marks the settings stale. The stored matrix is still the
  // swapped one until the getter below rebuilds it to the identity of id 14.
  BrcamPipeSetCorrectionMatrix(p, 14);
  EXPECT_EQ(p->settings.stale, 1);
  EXPECT_EQ(effective(p->settings), Q12(std::to_array(swap)));
  const Q12 identity = {4096, 0, 0, 0, 0, 4096, 0, 0, 0, 0, 4096, 0};
  EXPECT_EQ(colour_matrix(p), identity);
  EXPECT_EQ(p->settings.stale, 0);
  // Id 14 does not use the custom matrix, so storing one makes nothing stale; selecting id 15
  // does.
  BrcamPipeSetCustomMatrix(p, swap);
  EXPECT_EQ(p->settings.stale, 0);
  BrcamPipeSetCorrectionMatrix(p, 15);
  EXPECT_EQ(p->settings.stale, 1);
}

// The defaults are neutral settings. A row that passes {} for the custom matrix gets twelve zeros,
// not the default identity, so those rows also show that their ids ignore it.
struct Table_Case {
  const char* name;
  int32_t id;
  double hue = 0, saturation_cb = 1, saturation_cr = 1, offset_cb = 0, offset_cr = 0, gain = 1;
  Q12 custom = {4096, 0, 0, 0, 0, 4096, 0, 0, 0, 0, 4096, 0};
  bool camera_matrix = false;  // slot 1 holds the camera matrix
  Q12 expected;
};

TEST(Brevant_Colour_Tables, EffectiveMatrixInQ12) {
  const Q12 custom = {3000, 1000, 96, 0, -500, 4500, 100, 0, 200, -300, 4200, 0};
  const Q12 extremes = {32767, -32768, 100, 0, 0, 4096, 0, 0, -5, 5, -32767, 0};
  // Two rows by hand. Grey has no chroma left, so each output is the luma: 0.299 * 4096 = 1224.7,
  // cut to 1224. Gain 20 scales only the luma: red from red is (20 * 0.299 + 0.701) * 4096 =
  // 27365, and red from green is 19 * 0.587 * 4096 = 45682, clamped to 32763. Id 15 sends the
  // custom matrix through the colour stage, where 100 becomes 99; id 16 skips the stage and its
  // settings, and only the clamp remains.
  const Table_Case cases[] = {
      {"identity", 14, 0, 1, 1, 0, 0, 1, {}, false,
       {4096, 0, 0, 0, 0, 4096, 0, 0, 0, 0, 4096, 0}},
      {"built-in", 1, 0, 1, 1, 0, 0, 1, {}, false,
       {5025, -413, -516, 0, -712, 5193, -385, 0, 208, -3571, 7458, 0}},
      {"empty slot 7 is built-in too", 7, 0, 1, 1, 0, 0, 1, {}, false,
       {5025, -413, -516, 0, -712, 5193, -385, 0, 208, -3571, 7458, 0}},
      {"grey", 14, 0, 0, 0, 0, 0, 1, {}, false,
       {1224, 2404, 466, 0, 1224, 2404, 466, 0, 1224, 2404, 466, 0}},
      {"built-in turned by 45 degrees", 1, 45, 1, 1, 0, 0, 1, {}, false,
       {3375, -2961, 3681, 0, 756, 5635, -2296, 0, -3029, 833, 6292, 0}},
      {"built-in, saturation 2, gain 0.5", 1, 0, 2, 2, 0, 0, 0.5, {}, false,
       {8389, -4604, -1737, 0, -3087, 6610, -1475, 0, -1244, -10920, 14212, 0}},
      {"identity with offsets", 14, 0, 1, 1, 0.5, -0.5, 1, {}, false,
       {3666, -843, -163, 0, 113, 4318, 43, 0, 542, 1064, 4302, 0}},
      {"identity with everything", 14, 30, 1.25, 0.8, 0.1, -0.2, 1.1, {}, false,
       {2812, -51, 1285, 0, 1272, 4102, -723, 0, -2112, 2209, 4862, 0}},
      {"identity, gain 20, clamped", 14, 0, 1, 1, 0, 0, 20, {}, false,
       {27365, 32763, 8871, 0, 23269, 32763, 8871, 0, 23269, 32763, 12967, 0}},
      {"camera matrix", 1, 0, 1, 1, 0, 0, 1, {}, true,
       {5100, -700, -304, 0, -600, 4900, -204, 0, 99, -1500, 5496, 0}},
      {"camera matrix with everything", 1, -20, 1.5, 1.5, 0.12, -0.08, 0.9, {}, true,
       {6925, -846, -2736, 0, -2152, 5241, 646, 0, 2266, -5061, 7134, 0}},
      {"custom", 15, 0, 1, 1, 0, 0, 1, custom, false,
       {3000, 1000, 96, 0, -500, 4500, 99, 0, 199, -299, 4200, 0}},
      {"custom with everything", 15, 30, 1.25, 0.8, 0.1, -0.2, 1.1, custom, false,
       {2128, 536, 1382, 0, 396, 4871, -612, 0, -1579, 1555, 4990, 0}},
      {"custom as it is", 16, 30, 1.25, 0.8, 0.1, -0.2, 1.1, custom, false, custom},
      {"custom as it is, clamped", 16, 0, 1, 1, 0, 0, 1, extremes, false,
       {32763, -32768, 100, 0, 0, 4096, 0, 0, -5, 5, -32767, 0}},
  };
  for (const Table_Case& c : cases) {
    SCOPED_TRACE(c.name);
    Standalone s;
    BrcamColourPipeline* p = &s.pipeline;
    if (c.camera_matrix) {
      // Loaded before any setter runs, in the descriptor's reversed order, because the rebuilds
      // that follow read slot 1.
      ASSERT_EQ(BrcamLoadCorrectionMatrix(p, 1, as_stored(camera_rows).data()), 0);
    }
    BrcamPipeSetCustomMatrix(p, c.custom.data());
    BrcamPipeSetHue(p, c.hue);
    BrcamPipeSetSaturation(p, c.saturation_cb, c.saturation_cr);
    BrcamPipeSetChromaOffsets(p, c.offset_cb, c.offset_cr);
    BrcamPipeSetDigitalGain(p, c.gain);
    // Selected last. The setters above rebuild with the id of a fresh pipeline, so this call
    // produces the matrix that is checked.
    ASSERT_EQ(BrcamPipeSetCorrectionMatrix(p, c.id), 1);
    EXPECT_EQ(p->settings.stale, 0);
    EXPECT_EQ(colour_matrix(p), c.expected);
    // A conversion's copy builds the same matrix into its own storage.
    BrcamPipeSettings copy = p->settings;
    // Filled with a pattern first, so a build that left the copy alone or wrote into the
    // pipeline's own matrix would be seen.
    std::memset(copy.effective_matrix.coef, 0x55, sizeof copy.effective_matrix.coef);
    ASSERT_EQ(BrcamPipeBuildColourTables(p, &copy), 1);
    EXPECT_EQ(effective(copy), c.expected);
  }
}

TEST(Brevant_Colour_Tables, MatrixIdZeroAndSettingsThatAreNotFinite) {
  Standalone s;
  BrcamColourPipeline* p = &s.pipeline;
  BrcamPipeSetCorrectionMatrix(p, 14);
  const Q12 identity = effective(p->settings);
  // Id 0 builds nothing and leaves the last matrix.
  ASSERT_EQ(BrcamPipeSetCorrectionMatrix(p, 0), 1);
  BrcamPipeSetDigitalGain(p, 2);
  EXPECT_EQ(colour_matrix(p), identity);
  BrcamPipeSettings copy = p->settings;
  // The return is 1, as for a build that did its work; a caller cannot tell from it that id 0 left
  // the matrix alone.
  EXPECT_EQ(BrcamPipeBuildColourTables(p, &copy), 1);
  EXPECT_EQ(effective(copy), identity);
  // Puts gain and id back, so the failing builds below start from settings that give the identity.
  BrcamPipeSetDigitalGain(p, 1);
  BrcamPipeSetCorrectionMatrix(p, 14);

  // A value that is not finite fails the build and keeps the last matrix.
  for (double bad : {double(NAN), double(INFINITY), -double(INFINITY)}) {
    SCOPED_TRACE(bad);
    // A fresh copy for each field, so one bad value is tested at a time and the pipeline's
    // settings stay usable.
    BrcamPipeSettings c = p->settings;
    c.hue = bad;
    EXPECT_EQ(BrcamPipeBuildColourTables(p, &c), -14);
    EXPECT_EQ(effective(c), identity);
    c = p->settings;
    c.saturation_cr = bad;
    EXPECT_EQ(BrcamPipeBuildColourTables(p, &c), -14);
    c = p->settings;
    c.chroma_offset_cb = bad;
    EXPECT_EQ(BrcamPipeBuildColourTables(p, &c), -14);
  }
  // Each factor is finite, but 1e308 * 1e308 exceeds the largest double, about 1.8e308. Checking
  // the inputs alone would therefore not be enough.
  BrcamPipeSettings huge = p->settings;
  huge.luma_gain = 1e308;
  huge.chroma_offset_cb = 1e308;
  huge.saturation_cb = 1e308;
  EXPECT_EQ(BrcamPipeBuildColourTables(p, &huge), -14);  // the products overflow
  BrcamPipeSettings outside = p->settings;
  // Written straight into the copy because the setter refuses such ids; the build checks the range
  // on its own.
  outside.matrix_id = 17;
  EXPECT_EQ(BrcamPipeBuildColourTables(p, &outside), -14);
  outside.matrix_id = -3;
  EXPECT_EQ(BrcamPipeBuildColourTables(p, &outside), -14);

  BrcamPipeSetHue(p, NAN);
  // The setter stores the NaN, the rebuild fails and the mark stays. The getter still succeeds
  // with the last good matrix, and the next finite hue repairs the state.
  EXPECT_EQ(p->settings.stale, 1);
  EXPECT_EQ(colour_matrix(p), identity);
  BrcamPipeSetHue(p, 0);
  EXPECT_EQ(p->settings.stale, 0);
}

TEST_F(Colour_Pipeline_Test, ConversionRefusesSettingsThatAreNotFinite) {
  BrcamDevice* device = open_with({});
  ASSERT_EQ(BrcamCreateColourPipeline(device), 0);
  // Stored without complaint; the refusal comes only when a conversion has to build the matrix
  // from it.
  BrcamPipeSetHue(device->pipeline.get(), INFINITY);
  BrcamImageFormat format;
  format.width = 4;
  format.height = 2;
  format.image_size = 8;
  // One input byte for each of the 4 * 2 pixels and three output bytes. The 0xEE fill shows that a
  // refused conversion writes nothing.
  std::vector<uint8_t> frame(8, 100), rgb(4 * 2 * 3, 0xEE);
  EXPECT_EQ(BrcamConvertRgb24(device, rgb.data(), frame.data(), &format, nullptr), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  EXPECT_EQ(rgb, std::vector<uint8_t>(rgb.size(), 0xEE));
  // Without a colour matrix nothing is built, so nothing is refused.
  const uint32_t no_matrix[3] = {12, 1, 0};
  EXPECT_EQ(BrcamConvertRgb24(device, rgb.data(), frame.data(), &format, no_matrix), 1);
}

TEST(Brevant_Colour_Tables, DigitalGainsAndTheirSolve) {
  Standalone s;
  BrcamColourPipeline* p = &s.pipeline;
  double g[3] = {};
  ASSERT_EQ(BrcamPipeGetDigitalRgbGains(p, &g[0], &g[1], &g[2]), 0);
  for (double v : g) EXPECT_NEAR(v, 1.0, 1e-12);
  // Outputs that are not wanted may be null.
  EXPECT_EQ(BrcamPipeGetDigitalRgbGains(p, nullptr, &g[1], nullptr), 0);

  double cb = 0, cr = 0, luma = 0;
  // The luma gain is the luma of the three gains, 0.299 * 1.2 + 0.587 * 1.0 + 0.114 * 0.8 = 1.037.
  // The offsets are twice their chroma: cb is 2 * (-0.169 * 1.2 - 0.331 * 1.0 + 0.5 * 0.8) =
  // -0.2676, and cr is 2 * (0.5 * 1.2 - 0.419 * 1.0 - 0.081 * 0.8) = 0.2324.
  ASSERT_TRUE(BrcamPipeSolveRgbGains(p, &cb, &cr, &luma, 1, 1, 1.2, 1.0, 0.8));
  EXPECT_NEAR(luma, 1.037, 1e-12);
  EXPECT_NEAR(cb, -0.2676, 1e-12);
  EXPECT_NEAR(cr, 0.2324, 1e-12);
  ASSERT_EQ(BrcamPipeSetDigitalRgbGains(p, 1.2, 1.0, 0.8), 0);
  // Compared exactly: the setter must store the very numbers that the solve gives for the same
  // saturations.
  EXPECT_EQ(p->settings.luma_gain, luma);
  EXPECT_EQ(p->settings.chroma_offset_cb, cb);
  EXPECT_EQ(p->settings.chroma_offset_cr, cr);
  EXPECT_EQ(p->settings.stale, 0);
  BrcamPipeGetDigitalRgbGains(p, &g[0], &g[1], &g[2]);
  EXPECT_NEAR(g[0], 1.2, 1e-12);
  EXPECT_NEAR(g[1], 1.0, 1e-12);
  EXPECT_NEAR(g[2], 0.8, 1e-12);
  // At other saturations the offsets scale so that the same gains come back.
  BrcamPipeSetSaturation(p, 0.5, 2);
  ASSERT_EQ(BrcamPipeSetDigitalRgbGains(p, 0.9, 1.1, 1.3), 0);
  BrcamPipeGetDigitalRgbGains(p, &g[0], &g[1], &g[2]);
  EXPECT_NEAR(g[0], 0.9, 1e-12);
  EXPECT_NEAR(g[1], 1.1, 1e-12);
  EXPECT_NEAR(g[2], 1.3, 1e-12);

  // Saturations of 0.05 or less cannot be solved for: nothing changes.
  for (const auto& [cb_factor, cr_factor] : {std::pair{0.05, 1.0}, std::pair{1.0, 0.05},
                                             std::pair{0.0, 0.0}, std::pair{-1.0, 1.0}}) {
    BrcamPipeSetSaturation(p, cb_factor, cr_factor);
    // Taken after the saturations are set, so only the refused call can make a difference.
    const Snapshot before(*p);
    EXPECT_FALSE(BrcamPipeSolveRgbGains(p, &cb, &cr, &luma, cb_factor, cr_factor, 1, 1, 1));
    EXPECT_EQ(BrcamPipeSetDigitalRgbGains(p, 1.5, 1, 1), -14);
    EXPECT_TRUE(Snapshot(*p) == before);
  }
  // Just above the limit, which itself is refused: 0.05 fails and 0.0501 passes.
  BrcamPipeSetSaturation(p, 0.0501, 0.0501);
  EXPECT_EQ(BrcamPipeSetDigitalRgbGains(p, 1.5, 1, 1), 0);
}

TEST(Brevant_Colour_Tables, WhiteBalanceMakesTheMeasuredColourGrey) {
  Standalone s;
  BrcamColourPipeline* p = &s.pipeline;
  BrcamPipeSetCorrectionMatrix(p, 14);
  // The measured luma is 0.299 + 0.587 * 0.8 + 0.114 * 0.5 = 0.8256 and its cb is -0.169 - 0.331 *
  // 0.8 + 0.5 * 0.5 = -0.1838. The offset cancels it: -2 * -0.1838 / 0.8256 = 0.44525. In the same
  // way a cr of 0.1243 gives -0.30111.
  ASSERT_EQ(BrcamPipeApplyWhiteBalance(p, 1.0, 0.8, 0.5), 0);
  EXPECT_NEAR(p->settings.chroma_offset_cb, 0.4452519379844963, 1e-12);
  EXPECT_NEAR(p->settings.chroma_offset_cr, -0.3011143410852713, 1e-12);
  // With these offsets white comes out at about (0.789, 1.031, 1.394); the luma gain is
  // raised by 1 / 0.789.
  EXPECT_NEAR(p->settings.luma_gain, 1.2678132678132679, 1e-12);
  // A second pipeline with luma gain 1, so its gains show the effect of the offsets alone, before
  // the luma is raised to bring the smallest gain to 1. Its override nests inside that of the
  // first and ends before it.
  Standalone offsets_only;
  BrcamPipeSetChromaOffsets(&offsets_only.pipeline, p->settings.chroma_offset_cb,
                            p->settings.chroma_offset_cr);
  double g[3];
  BrcamPipeGetDigitalRgbGains(&offsets_only.pipeline, &g[0], &g[1], &g[2]);
  EXPECT_NEAR(g[0], 0.7887596899224806, 1e-12);
  EXPECT_NEAR(g[1], 1.031007751937985, 1e-12);
  EXPECT_NEAR(g[2], 1.3943798449612406, 1e-12);
  EXPECT_EQ(effective(p->settings),
            (Q12{4165, 136, 26, 0, 365, 4814, 139, 0, 810, 1592, 4405, 0}));
  EXPECT_EQ(p->settings.stale, 0);

  // Grey already: no offsets and the gain stays.
  Standalone grey;
  BrcamPipeSetCorrectionMatrix(&grey.pipeline, 14);
  // Equal means have no chroma, and the smallest gain is already 1, so there is nothing to raise.
  ASSERT_EQ(BrcamPipeApplyWhiteBalance(&grey.pipeline, 0.3, 0.3, 0.3), 0);
  EXPECT_NEAR(grey.pipeline.settings.chroma_offset_cb, 0, 1e-12);
  EXPECT_NEAR(grey.pipeline.settings.chroma_offset_cr, 0, 1e-12);
  EXPECT_NEAR(grey.pipeline.settings.luma_gain, 1, 1e-12);

  // Refused: no colour stage (ids 0 and 16), a luma of 0, means that are not finite.
  const struct {
    const char* name;
    int32_t id;
    double m0, m1, m2;
  } refusals[] = {{"id 0", 0, 1.0, 0.8, 0.5},       {"id 16", 16, 1.0, 0.8, 0.5},
                  {"black", 14, 0, 0, 0},            {"NaN", 14, NAN, 0.8, 0.5},
                  {"infinite", 1, 1.0, INFINITY, 0.5}, {"luma 0", 14, 0.587, -0.299, 0}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    BrcamPipeSetCorrectionMatrix(p, r.id);
    // Taken after the id is selected, since that call may itself change the stored matrix and the
    // stale mark.
    const Snapshot before(*p);
    EXPECT_EQ(BrcamPipeApplyWhiteBalance(p, r.m0, r.m1, r.m2), -22);
    EXPECT_TRUE(Snapshot(*p) == before);
  }
}

}  // namespace
