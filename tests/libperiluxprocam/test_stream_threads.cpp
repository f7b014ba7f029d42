// The camera threads over a camera whose frame reads a test can script.
//
// Stills at a resolution other than the preview one, taken from a running stream: the stream
// parks its grabber, the still hook of the camera is told of the still resolution and of the
// return, the stills arrive with their own size in push and pull mode, and the stream goes on
// at the preview resolution afterwards. Reads that ask for the internal callback, and real-time
// delivery of the newest frame to a slow receiver.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Zelcam_Test_Support.h"

namespace {

constexpr uint16_t kModes = 0x1162;  // ZelModel14: 1280 x 960 and 640 x 480, colour
constexpr uint32_t kW = 640, kH = 480;
constexpr uint64_t kEventPipe = 0x40000000000;

using Sensor = zel::CZelModel14;

// A camera whose still hook records its calls and, as a camera would, switches the simulated
// camera to the frame size of the resolution it is told of. Its frame reads can be made to
// answer -4 a number of times, and the frames it reads are numbered from 1.
class Recording_Camera : public zel::Camera_Object<Sensor> {
 public:
  Recording_Camera(const std::string& id, const ModelInfo* model,
                   const zel::ResolutionSource* resolutions, Sim::Sim_Zelcam_Camera& sim,
                   uint8_t frame_endpoint)
      : Camera_Object(id.c_str(), true, false, model, zel::transport_shape(14).transfer_size,
                      frame_endpoint, resolutions),
        sim_(sim) {}

  void ModelHook218(unsigned index, bool still) override {
    std::scoped_lock l(calls_lock);
    calls.emplace_back(index, still);
    const auto size = read_sizes.find(index);
    if (size != read_sizes.end()) sim_.frame_bytes = size->second + 4;
  }

  int GrabFrame(zel::Frame_Record& frame, uint32_t width, uint32_t height, const zel::Roi* roi,
                const std::atomic<uint8_t>* running) override {
    if (minus_four > 0) {
      --minus_four;
      return -4;
    }
    const int r = Camera_Object::GrabFrame(frame, width, height, roi, running);
    if (r > 0) {
      frame.flags = 1;
      frame.sequence = ++read_frames;
    }
    return r;
  }

  uint16_t ModelHook45() override { return motor_state; }

  std::atomic<uint16_t> motor_state{0};
  std::atomic<int> minus_four{0};
  std::atomic<uint32_t> read_frames{0};
  std::mutex calls_lock;
  std::vector<std::pair<unsigned, bool>> calls;
  std::map<unsigned, uint32_t> read_sizes;  // samples the camera sends at each resolution

 private:
  Sim::Sim_Zelcam_Camera& sim_;
};

struct Frames {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<ZelcamFrameInfoV2> frames;
  std::vector<int> still_flags;
  std::vector<BITMAPINFOHEADER> headers;
  std::vector<unsigned> events;

  bool wait_for(const std::function<bool()>& done) {
    std::unique_lock l(lock);
    return changed.wait_for(l, kHangGuard, done);
  }
  size_t stills() {
    return static_cast<size_t>(std::count(still_flags.begin(), still_flags.end(), 1));
  }
};

void on_v2(const void* data, const ZelcamFrameInfoV2* info, int still, void* ctx) {
  auto* f = static_cast<Frames*>(ctx);
  {
    std::scoped_lock l(f->lock);
    if (data && info) {
      f->frames.push_back(*info);
      f->still_flags.push_back(still);
    }
  }
  f->changed.notify_all();
}

void on_v1(const void* data, const BITMAPINFOHEADER* header, int still, void* ctx) {
  auto* f = static_cast<Frames*>(ctx);
  {
    std::scoped_lock l(f->lock);
    if (data && header) {
      f->headers.push_back(*header);
      f->still_flags.push_back(still);
    }
  }
  f->changed.notify_all();
}

void on_event(unsigned event, void* ctx) {
  auto* f = static_cast<Frames*>(ctx);
  {
    std::scoped_lock l(f->lock);
    f->events.push_back(event);
  }
  f->changed.notify_all();
}

class Zelcam_Stream_Threads : public Zelcam_Bus_Test {
 protected:
  // A camera with one still resolution (1280 x 960, index 0) previewing at 640 x 480; its
  // simulated twin sends preview frames until the still hook switches it.
  std::unique_ptr<Recording_Camera> camera(const zel::ResolutionSource* second = nullptr,
                                           uint64_t flags = 0) {
    model_ = model_with(kModes, flags);
    model_.still = 1;
    uint32_t count = 0;
    const zel::ResolutionSource* resolutions = zel::sensor_resolutions(14, &count);
    const uint8_t address = next_address_++;  // a camera of its own for each
    Sim::Sim_Zelcam_Camera& sim = add_camera(kModes, 1, address);
    // A camera with an event pipe on endpoint 1 sends its frames on endpoint 2.
    const uint8_t frame_endpoint =
        (flags & kEventPipe) ? 2 : zel::transport_shape(14).bulk_endpoint;
    auto cam = std::make_unique<Recording_Camera>(camera_id(kModes, address), &model_, resolutions,
                                                  sim, frame_endpoint);
    cam->still_resolutions = second;
    EXPECT_EQ(cam->put_eSize(1), S_OK);
    cam->read_sizes = {{0, 1280 * 960}, {1, kW * kH}};
    sim.frame_bytes = kW * kH + 4;
    sim.streaming = true;
    sim_ = &sim;
    return cam;
  }
  ModelInfo model_{};
  uint8_t next_address_ = 5;
  Sim::Sim_Zelcam_Camera* sim_ = nullptr;  // the last camera's
};

}  // namespace

TEST_F(Zelcam_Stream_Threads, push_stills_at_another_resolution_and_the_stream_goes_on) {
  // Delivered at the still's size whether the camera reads it at that size or smaller.
  const zel::ResolutionSource smaller[2] = {{640, 480, 1, 1}, {640, 480, 2, 1}};
  struct Row {
    const char* what;
    const zel::ResolutionSource* second;
    unsigned index;  // -1: the still resolution of the handle
    unsigned count;
    bool paused;
  };
  const Row rows[] = {
      {"two stills", nullptr, 0, 2, false},
      {"the still index", nullptr, 0xFFFFFFFFu, 1, false},
      {"read smaller, delivered at size", smaller, 0, 1, false},
      {"while paused", nullptr, 0, 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto cam = camera(row.second);
    if (row.second) cam->read_sizes[0] = 640 * 480;
    ASSERT_EQ(cam->put_eStillSize(0), S_OK);
    Frames f;
    ASSERT_EQ(cam->start(nullptr, on_v2, nullptr, nullptr, &f, nullptr, nullptr, 0), S_OK);
    ASSERT_TRUE(f.wait_for([&] { return !f.frames.empty(); }));
    if (row.paused) cam->Pause(1);
    ASSERT_EQ(cam->SnapN(row.index, row.count, 0), S_OK);
    const unsigned count = row.count;
    ASSERT_TRUE(f.wait_for([&] { return f.stills() == count; }));
    if (row.paused) cam->Pause(0);
    // Preview frames again after the stills.
    ASSERT_TRUE(f.wait_for([&] { return f.still_flags.back() == 0; }));
    cam->stop();
    {
      std::scoped_lock l(cam->calls_lock);
      EXPECT_EQ(cam->calls, (std::vector<std::pair<unsigned, bool>>{{0, true}, {1, false}}));
    }
    std::scoped_lock l(f.lock);
    for (size_t i = 0; i < f.frames.size(); ++i) {
      const bool still = f.still_flags[i] == 1;
      EXPECT_EQ(f.frames[i].width, still ? 1280u : kW) << i;
      EXPECT_EQ(f.frames[i].height, still ? 960u : kH) << i;
    }
    EXPECT_EQ(cam->run_state.load(), 0);
  }
}

TEST_F(Zelcam_Stream_Threads, the_v1_header_gives_the_still_size) {
  struct Row {
    const char* what;
    uint64_t flags;  // of the model
    int rgb;         // option 12
    uint16_t bits;
  };
  const Row rows[] = {
      {"24-bit RGB", 0, 0, 24},
      {"48-bit RGB", 0x2000, 1, 48},  // a model with a 12-bit raw format
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto cam = camera(nullptr, row.flags);
    ASSERT_EQ(cam->put_Option(12, row.rgb), row.rgb ? S_OK : S_FALSE);
    Frames f;
    ASSERT_EQ(cam->start(on_v1, nullptr, nullptr, nullptr, &f, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(cam->SnapN(0, 1, 0), S_OK);
    ASSERT_TRUE(f.wait_for([&] { return f.stills() == 1; }));
    ASSERT_TRUE(f.wait_for([&] { return f.still_flags.back() == 0; }));  // and the preview again
    cam->stop();
    std::scoped_lock l(f.lock);
    const auto still = std::find(f.still_flags.begin(), f.still_flags.end(), 1);
    const BITMAPINFOHEADER& h = f.headers[static_cast<size_t>(still - f.still_flags.begin())];
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biWidth, 1280);
    EXPECT_EQ(h.biHeight, 960);
    EXPECT_EQ(h.biBitCount, row.bits);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, 1280u * (row.bits / 8u) * 960);
    // The preview frames around it at the preview size and the same depth.
    const BITMAPINFOHEADER& preview = f.headers.back();
    EXPECT_EQ(preview.biWidth, static_cast<int>(kW));
    EXPECT_EQ(preview.biBitCount, row.bits);
    EXPECT_EQ(preview.biSizeImage, kW * (row.bits / 8u) * kH);
  }
}

TEST_F(Zelcam_Stream_Threads, pulled_stills_wait_in_their_queue_and_their_buffers_are_reused) {
  auto cam = camera();
  Frames f;
  ASSERT_EQ(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, on_event, &f, 0), S_OK);
  std::vector<uint8_t> image(size_t{1280} * 960 * 4);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const size_t before = [&] {
      std::scoped_lock l(f.lock);
      return static_cast<size_t>(std::count(f.events.begin(), f.events.end(), 5u));
    }();
    ASSERT_EQ(cam->SnapN(0, 1, 0), S_OK);
    // Unread preview frames may hold every pull buffer, and the fill-buffer thread waits for
    // one before it takes the request: a flush frees them.
    EXPECT_EQ(cam->Flush(), S_OK);
    ASSERT_TRUE(f.wait_for([&] {
      return static_cast<size_t>(std::count(f.events.begin(), f.events.end(), 5u)) == before + 1;
    }));
    EXPECT_EQ(cam->Flush(), S_OK);  // the still stays
    ZelcamFrameInfoV2 info{};
    ASSERT_EQ(cam->PullStillImageWithRowPitchV2(image.data(), 32, 0, &info), S_OK);
    EXPECT_EQ(info.width, 1280u);
    EXPECT_EQ(info.height, 960u);
    EXPECT_EQ(image[3], 0);
    EXPECT_EQ(cam->PullStillImageWithRowPitchV2(image.data(), 24, 0, &info), E_FAIL);
  }
  // Preview frames keep coming at their own size.
  EXPECT_EQ(cam->Flush(), S_OK);
  ZelcamFrameInfoV2 info{};
  ASSERT_TRUE(f.wait_for([&] {
    return cam->PullImageWithRowPitchV2(image.data(), 24, 0, &info) == S_OK;  // at each event
  }));
  EXPECT_EQ(info.width, kW);
  cam->stop();
  std::scoped_lock l(cam->calls_lock);
  EXPECT_EQ(cam->calls.size(), 4u);
}

TEST_F(Zelcam_Stream_Threads, requests_outside_the_still_resolutions_are_refused) {
  auto cam = camera();
  Frames f;
  EXPECT_EQ(cam->SnapN(0, 1, 0), E_UNEXPECTED);  // not streaming
  ASSERT_EQ(cam->start(nullptr, on_v2, nullptr, nullptr, &f, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(cam->SnapN(2, 1, 0), E_INVALIDARG);  // past the one still resolution
  EXPECT_EQ(cam->SnapN(0, 0, 0), E_INVALIDARG);
  cam->stop();
  std::scoped_lock l(cam->calls_lock);
  EXPECT_TRUE(cam->calls.empty());
}

TEST_F(Zelcam_Stream_Threads, a_stop_during_a_still_that_never_comes_ends_at_once) {
  auto cam = camera();
  cam->read_sizes[0] = 1280 * 960 + 64;  // every still frame is rejected by the reader
  Frames f;
  ASSERT_EQ(cam->start(nullptr, on_v2, nullptr, nullptr, &f, nullptr, nullptr, 0), S_OK);
  ASSERT_TRUE(f.wait_for([&] { return !f.frames.empty(); }));
  ASSERT_EQ(cam->SnapN(0, 1, 0), S_OK);
  {
    // Wait until the still hook was called: the still grab is running.
    const auto until = std::chrono::steady_clock::now() + kHangGuard;
    for (;;) {
      {
        std::scoped_lock l(cam->calls_lock);
        if (!cam->calls.empty()) break;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), until);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  cam->stop();
  EXPECT_FALSE(cam->streaming);
  std::scoped_lock l(f.lock);
  EXPECT_EQ(f.stills(), 0u);
}

namespace {

struct Internal_Calls {
  std::mutex lock;
  std::vector<unsigned> codes;
};
void on_internal(unsigned code, void* ctx) {
  auto* c = static_cast<Internal_Calls*>(ctx);
  std::scoped_lock l(c->lock);
  c->codes.push_back(code);
}

}  // namespace

TEST_F(Zelcam_Stream_Threads, a_read_answering_minus_4_tells_the_internal_callback_and_goes_on) {
  auto cam = camera();
  Internal_Calls internal;
  ASSERT_EQ(cam->put_InternalCallback(on_internal, &internal), S_OK);
  cam->minus_four = 3;
  Frames f;
  ASSERT_EQ(cam->start(nullptr, on_v2, nullptr, nullptr, &f, on_event, &f, 0), S_OK);
  ASSERT_TRUE(f.wait_for([&] { return f.frames.size() >= 2; }));
  cam->stop();
  std::scoped_lock l(internal.lock);
  EXPECT_EQ(internal.codes, (std::vector<unsigned>(3, static_cast<unsigned>(-4))));
  std::scoped_lock e(f.lock);
  EXPECT_TRUE(f.events.empty());  // the stream did not end
}

namespace {

// A receiver that holds its first frame until told to go on. It goes on by itself only past
// the hang guard, and then says so.
struct Slow_Receiver {
  Frames f;
  bool released = false;
  bool gave_up = false;
};
void on_slow_v2(const void* data, const ZelcamFrameInfoV2* info, int, void* ctx) {
  auto* r = static_cast<Slow_Receiver*>(ctx);
  std::unique_lock l(r->f.lock);
  if (!data || !info) return;
  r->f.frames.push_back(*info);
  r->f.changed.notify_all();
  if (!r->f.changed.wait_for(l, kHangGuard, [&] { return r->released; })) r->gave_up = true;
}

}  // namespace

TEST_F(Zelcam_Stream_Threads, in_real_time_a_slow_receiver_gets_the_newest_frame) {
  for (const uint32_t real_time : {0u, 1u}) {
    SCOPED_TRACE(real_time);
    auto cam = camera();
    cam->real_time = real_time;
    Slow_Receiver r;
    ASSERT_EQ(cam->start(nullptr, on_slow_v2, nullptr, nullptr, &r, nullptr, nullptr, 0), S_OK);
    ASSERT_TRUE(r.f.wait_for([&] { return !r.f.frames.empty(); }));
    uint32_t first = 0;
    {
      std::scoped_lock l(r.f.lock);
      first = r.f.frames.front().seq;
    }
    // Two more frames are read and wait while the receiver holds the first; then the grabber
    // has no free node left.
    EXPECT_TRUE(eventually([&] { return cam->frame_counter.load() >= first + 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
      std::scoped_lock l(r.f.lock);
      r.released = true;
    }
    r.f.changed.notify_all();
    ASSERT_TRUE(r.f.wait_for([&] { return r.f.frames.size() >= 2; }));
    cam->stop();
    std::scoped_lock l(r.f.lock);
    EXPECT_FALSE(r.gave_up) << "the first frame was let go before the test released it";
    EXPECT_EQ(r.f.frames[1].flag, 1u);
    if (real_time)
      EXPECT_GE(r.f.frames[1].seq, first + 2);  // the older waiting frame gave way
    else
      EXPECT_EQ(r.f.frames[1].seq, first + 1);  // every frame, in order
  }
}

TEST_F(Zelcam_Stream_Threads, the_event_pipe_raises_exposure_and_trigger_events) {
  for (const bool pipe : {true, false}) {
    SCOPED_TRACE(pipe);
    auto cam = camera(nullptr, pipe ? kEventPipe : 0);
    sim_->streaming = false;  // only the pipe's events
    sim_->data_pipe = 1;
    sim_->pipe_messages = {{1, 0xD2, 0x04, 0, 0}, {0xFF, 3}, {2, 0x10, 0, 0, 0}, {9}, {3}};
    Frames f;
    ASSERT_EQ(cam->start(nullptr, on_v2, nullptr, nullptr, &f, on_event, &f, 0), S_OK);
    if (pipe) {
      ASSERT_TRUE(f.wait_for([&] { return f.events.size() >= 3; }));
      EXPECT_NE(cam->thread_ids[2].load(), 0u);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(cam->thread_ids[2].load(), 0u);
    }
    cam->stop();
    EXPECT_EQ(cam->thread_ids[2].load(), 0u);
    std::scoped_lock l(f.lock);
    if (pipe)
      EXPECT_EQ(f.events, (std::vector<unsigned>{0x4000, 0x4001, 0x4002}));
    else
      EXPECT_TRUE(f.events.empty());
  }
}

TEST_F(Zelcam_Stream_Threads, the_event_pipe_of_a_focus_motor_reports_each_change_of_state) {
  auto cam = camera(nullptr, kEventPipe | 0x2000000000);
  sim_->streaming = false;
  sim_->data_pipe = 1;
  sim_->pipe_messages = {{1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}};  // two reads, one state
  cam->motor_state = 0x4321;
  Frames f;
  ASSERT_EQ(cam->start(nullptr, on_v2, nullptr, nullptr, &f, on_event, &f, 0), S_OK);
  ASSERT_TRUE(f.wait_for([&] { return !f.events.empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  cam->stop();
  std::scoped_lock l(f.lock);
  EXPECT_EQ(f.events, (std::vector<unsigned>{132}));  // no exposure events on these models
}

TEST(Zelcam_Copy_Out, each_conversion_of_a_pulled_image) {
  // Two pixels a row, two rows: white and (10, 20, 200) in memory order B, G, R (, X).
  const uint8_t rgb24[2][8] = {{255, 255, 255, 10, 20, 200, 0, 0}, {1, 2, 3, 4, 5, 6, 0, 0}};
  const uint8_t rgb32[2][8] = {{255, 255, 255, 9, 10, 20, 200, 9}, {1, 2, 3, 9, 4, 5, 6, 9}};
  struct Row {
    const char* what;
    const uint8_t* src;
    uint32_t src_bits, out_bits;
    size_t dst_row;
    bool mono;
    std::vector<uint8_t> first_row;
  };
  const auto grey = [](int b, int g, int r) {
    return static_cast<uint8_t>(static_cast<int>(r * 0.299) + static_cast<int>(g * 0.587) +
                                static_cast<int>(b * 0.114));
  };
  const Row rows[] = {
      {"24 to 32", rgb24[0], 24, 32, 8, false, {255, 255, 255, 0, 10, 20, 200, 0}},
      {"32 to 24", rgb32[0], 32, 24, 8, false, {255, 255, 255, 10, 20, 200}},
      {"24 to grey", rgb24[0], 24, 8, 4, false, {254, grey(10, 20, 200)}},
      {"32 to grey", rgb32[0], 32, 8, 4, false, {254, grey(10, 20, 200)}},
      {"monochrome takes byte 0", rgb24[0], 24, 8, 4, true, {255, 10}},
      {"same depth, wider pitch", rgb24[0], 24, 24, 12, false, {255, 255, 255, 10, 20, 200}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<uint8_t> out(2 * r.dst_row + 8, 0xEE);
    zel::CopyOutPixels(r.src, 8, r.src_bits, out.data(), r.dst_row, r.out_bits, 2, 2, r.mono);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + r.first_row.size()), r.first_row);
    if (r.dst_row == 12) {
      EXPECT_EQ(out[10], 0xEE);  // the gap between rows is left alone
    }
    EXPECT_EQ(out[2 * r.dst_row], 0xEE);            // nothing past the last row
  }
  // Every weighted grey value against the three truncated products summed in 8 bits.
  std::vector<uint8_t> line(256 * 3), grey_line(256);
  for (int v = 0; v < 256; ++v) line[3 * v] = line[3 * v + 1] = line[3 * v + 2] = static_cast<uint8_t>(v);
  zel::CopyOutPixels(line.data(), line.size(), 24, grey_line.data(), 256, 8, 256, 1, false);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(grey_line[v], grey(v, v, v)) << v;
}
