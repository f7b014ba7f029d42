// The HVXCCD processor over the models the client's factory builds, each a real camera object
// in slot 0 over a simulated camera on the simulated bus: live and single-frame mode, every
// format the processor lists, every bin the camera has, every size the processor offers and a
// width that is not a multiple of 4, the camera closed and opened again between rows as the
// main window does. Each row's frame is fed the way the model's family sends it and must come
// at the size the processor settled on, none dropped, and its single frames at 8 and 16 bits
// at the depth asked, pixel by pixel: the simulated camera's pattern is laid out as each camera
// that re-orders its read-out lays it out, so that every reader's frame holds it in row order.
// The size list offers each size once and ends with the sensor's own size wherever the camera
// takes it alone. Every model whose frame memory stays below 64 MB is here; of the larger
// sensors, one model of each sensor base or class that no smaller model shares, each run at
// 2 x 2 over the whole sensor and opened again. The single frames of the models that keep them
// in the camera's frame memory are fed as each reader takes them. A camera that gives no frame
// in a mode but opens is set to 2 x 2 over the whole sensor and opened again.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/Capture_State.h"
#include "camera/hvx/Hvx_One_Camera_Api.h"
#include "camera/hvx/hvx_Processor.h"
#include "sdk/hvxccd/Hvx_Ddr_Exposures.h"
#include "sdk/hvxccd/Hvx_Test_Support.h"
#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/DEDAVUZ5BASE.h"
#include "sdk/hvxccd/src/HVX5IIBASE.h"
#include "sdk/hvxccd/src/HVX5IIIBASE.h"
#include "sdk/hvxccd/src/HVXABASE.h"
#include "sdk/hvxccd/src/hvxccd_models.h"
#include "support/Thrown_Text.h"

using Orvix::hvx_Processor;

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

namespace {

// How a frame of the model reaches the client in one mode.
enum class Feed {
  live_engine,  // the asynchronous live engine: frames cut at the stream format's ending
  bulk,         // plain bulk reads of the model's own transfers from the data endpoint
  frames,       // the model's transfer, armed by the video start (0xB3) again and again
  ddr,          // a single frame read out of the camera's frame memory (DDR) by the row's reader
  none,         // the model gives no frame in this mode (the reason is in the row)
};

// The frame-memory readers of single frames: each waits for its own fill level, takes its own
// packet counts and starts its exposure its own way, so each has its own feed.
enum class Ddr_Reader {
  none,
  window,             // the row-window cameras: a previous frame, then the frame
  window_reads_past,  // as `window`, the reader taking packets past the last level it read
  ded432_eris,        // the DED432 pattern, the level a four-byte counter
  ded432,             // the DED432 pattern, the level three bytes
  daz550,             // the DAZ550 pattern: the frame alone, held whole when it is long
  dev6060,            // the DEV6060 pattern: a lead closed by the image-start marker, the frame
  cool178,            // the cooled 178 cameras: two frames stored by each exposure
};

struct Model_Case {
  uint32_t code;
  bool live;
  Feed feed;
  const char* why = "";  // for Feed::none: why no frame can come
  // A sensor whose full frame holds hundreds of MB in the client: its full-size rows are read
  // in the first format at 1 x 1 and 2 x 2 (the camera then opens again after a 2 x 2 run over
  // the whole sensor), and its other rows in every format and bin.
  bool big = false;
  // The format, by its place in the processor's list: one test each, so that ctest spreads a
  // model's rows (a camera lists three formats at most).
  int format = 0;
  Ddr_Reader reader = Ddr_Reader::none;  // for Feed::ddr
  // A large sensor's row is two tests, so that neither runs for minutes under the sanitizers:
  // part 0 tries the sizes at even places of the offered list, part 1 those at odd places;
  // -1, every size.
  int part = -1;
};

void PrintTo(const Model_Case& c, std::ostream* out) {
  *out << c.code << (c.live ? " live" : " single") << " format " << c.format;
  if (c.part >= 0) *out << " part " << c.part;
}

std::string case_name(const ::testing::TestParamInfo<Model_Case>& info) {
  return std::to_string(info.param.code) + (info.param.live ? "_live" : "_single") + "_format" +
         std::to_string(info.param.format) +
         (info.param.part >= 0 ? "_part" + std::to_string(info.param.part) : std::string());
}

const std::vector<uint8_t> kUsbEnding{0xAA, 0x11, 0xCC, 0xEE, 0x18};
const std::vector<uint8_t> kUsb3Ending{0xEE, 0x11, 0xDD, 0x22};

// The model of type `code` built by the client's factory into slot 0 and connected to the
// simulated camera; the processor drives it through the program's client, only finding and
// opening going to the slot prepared here.
// The DEV6060 pattern waits for two bytes a pixel in its frame memory whatever the depth.
constexpr const char* kDev6060EightBits =
    "an 8-bit single frame of more than a few rows never fills the frame memory to the reader's target, which "
    "counts two bytes a pixel: the reader gives up";
// The 16-bit frames of the reader that takes packets past its last level need the previous
// frame and the frame in the memory at once, more than the client's buffer holds in this feed;
// its family's own tests read its 16-bit single frames.
constexpr const char* kWindowSixteenBits =
    "its 16-bit single frames are not fed here: the previous frame and the frame do not both fit the client's "
    "buffer as this feed stores them";

// Pixel `i`'s byte that carries the pattern: the sample itself at 8 bits, its high byte at 16.
uint32_t high_byte(const std::vector<uint8_t>& frame, size_t i, bool deep) {
  if (!deep) return frame[i];
  uint16_t v = 0;
  std::memcpy(&v, frame.data() + 2 * i, 2);
  return v >> 8;
}

// The simulated camera's patterned bytes (SimHvxCamera::stream_byte and data_byte) step by 7
// from one byte to the next, by 20 where a block of 256 ends, and by 14 or 27 from one byte to
// the second after it. A frame read at the depth asked keeps such a step pixel by pixel along
// each row: an 8-bit pixel is a byte of the pattern (or the high byte of a 16-bit sample of
// it), a 16-bit pixel holds its sample's bytes, its high byte stepping on by 14 or 27 (by 7 or
// 20 where 8-bit samples fill the high bytes). 8-bit samples widened to 16 bits and read as
// 8-bit pixels, or a sample split across two pixels, break the step at once. `skipped` lists,
// in ascending order, the pixels (y * width + x) whose steps are not looked at. The text names
// the first pixel that breaks it; empty when none does.
std::string depth_break(const std::vector<uint8_t>& frame, uint32_t width, uint32_t height, bool deep,
                        const std::vector<size_t>& skipped = {}) {
  const auto sample = [&](size_t i) { return high_byte(frame, i, deep); };
  const auto step_of = [](uint32_t d) { return d == 7 || d == 20 ? 1 : d == 14 || d == 27 ? 2 : 0; };
  auto next_skipped = skipped.begin();
  for (uint32_t y = 0; y < height; ++y) {
    int step = 0;  // the row's: bytes (1) or every other byte (2)
    if (width == 0) continue;
    const size_t row = size_t{y} * width;
    uint32_t here = sample(row);
    for (uint32_t x = 0; x + 1 < width; ++x) {
      const size_t i = row + x;
      const uint32_t next = sample(i + 1);
      const uint32_t d = (next - here) & 0xFF;
      here = next;
      while (next_skipped != skipped.end() && *next_skipped < i) ++next_skipped;
      if (next_skipped != skipped.end() && *next_skipped <= i + 1) continue;
      const int s = step_of(d);
      if (step == 0) step = s;
      if (s == 0 || s != step)
        return "pixel " + std::to_string(x + 1) + ", " + std::to_string(y) + " steps by " + std::to_string(d) +
               " from the one before";
    }
  }
  return "";
}

// The rows of such a frame come in the pattern's order: from each row to the next, a column's
// pixel lies the same length further on in the pattern, which moves its byte (its high byte at
// 16 bits) by one of two steps 13 apart, as one more block of 256 is passed or not. A row
// placed wrong, repeated or left out breaks it. Each pair of rows is compared at its first
// column where neither pixel is `skipped` (as for depth_break); the text names the first row
// that breaks the step, empty when none does.
std::string row_break(const std::vector<uint8_t>& frame, uint32_t width, uint32_t height, bool deep,
                      const std::vector<size_t>& skipped = {}) {
  const auto sample = [&](size_t i) { return high_byte(frame, i, deep); };
  const auto looked_at = [&](size_t i) { return !std::binary_search(skipped.begin(), skipped.end(), i); };
  int first = -1;  // the step of the first pair of rows
  bool above = false, below = false;  // a step 13 past it seen, or 13 short of it
  for (uint32_t y = 0; y + 1 < height; ++y) {
    const size_t row = size_t{y} * width;
    uint32_t x = 0;
    while (x < width && !(looked_at(row + x) && looked_at(row + width + x))) ++x;
    if (x == width) continue;
    const auto d = static_cast<int>((sample(row + width + x) - sample(row + x)) & 0xFF);
    if (first < 0) first = d;
    const int off = (d - first) & 0xFF;
    above = above || off == 13;
    below = below || off == 256 - 13;
    if ((off != 0 && off != 13 && off != 256 - 13) || (above && below))
      return "row " + std::to_string(y + 1) + " steps by " + std::to_string(d) + " from the one before at column " +
             std::to_string(x) + ", the first rows by " + std::to_string(first);
  }
  return "";
}

// Bytes `first` to `first + n` of the simulated camera's frame 1 (SimHvxCamera::stream_byte(1,
// i)), a run at a time: within an aligned run of 256 bytes byte j is 7 j plus the run's own
// term c, which is the run 0, 7, 14 ... begun 183 c further on (183 is 7's inverse modulo 256).
void stream_pattern(uint8_t* out, uint64_t first, uint64_t n) {
  static const std::array<uint8_t, 512> sevens = [] {
    std::array<uint8_t, 512> a{};
    for (size_t m = 0; m < a.size(); ++m) a[m] = static_cast<uint8_t>(7 * m);
    return a;
  }();
  for (uint64_t at = first, end = first + n; at < end;) {
    const uint64_t run = std::min<uint64_t>(256 - (at & 0xFF), end - at);
    const auto c = static_cast<uint8_t>(static_cast<uint32_t>(at >> 8) * 13 + 30);
    std::memcpy(out + (at - first), sevens.data() + ((at & 0xFF) + 183u * c) % 256, run);
    at += run;
  }
}

// The cameras that re-order their read-out send the frame laid out their own way, which their
// reader puts back in row order: each is fed the pattern laid out as it lays out its frame,
// from the definition of its layout, so that its single frames come in the pattern's order.
// `place(to, from)` is called for each pixel `to` of the rows that the laid-out frame carries
// as its pixel `from`, once for each; the pixels not named are sent where they are.
template <class Place>
void lay_out(uint32_t code, uint32_t w, uint32_t h, uint32_t p, uint32_t read_mode, Place&& place) {
  const size_t pair = size_t{w} * 2;
  switch (code) {
    case 4036:  // two rows at a time, groups of 8: group k of the pair to the first row when
                // k is odd, its pixel j to column 256 j + k / 2, each row turned by half its
                // width (8 bits) or a quarter (16 bits)
      if (w % 8 != 0 || h % 2 != 0) break;
      for (uint32_t r = 0; r < h / 2; ++r)
        for (uint32_t k = 0; k < w / 4; ++k)
          for (uint32_t j = 0; j < 8; ++j) {
            const uint32_t column = (j * (w / 8) + k / 2 + (p == 1 ? w / 2 : w / 4)) % w;
            place(r * pair + ((k & 1) ? 0 : w) + column, r * pair + k * 8 + j);
          }
      break;
    case 4055: {  // each row in interleaved channels: 8 in the HDR mode, 4 in the others
      if (read_mode > 2) break;
      const uint32_t channels = read_mode == 0 ? 8 : 4;
      if (w % channels != 0) break;
      for (uint32_t r = 0; r < h; ++r)
        for (uint32_t l = 0; l < channels; ++l)
          for (uint32_t g = 0; g < w / channels; ++g) place(size_t{r} * w + l * (w / channels) + g, size_t{r} * w + g * channels + l);
      break;
    }
    case 4058: {  // units of 4096 pixels (an HDR row, two STD rows) in groups of 16: stripe s
                  // of 256 columns gathers pixel (s + 8) mod 16 of every group
      const uint32_t units = read_mode == 0 && w == 4096 ? h : read_mode == 1 && w == 2048 ? h / 2 : 0;
      for (uint32_t u = 0; u < units; ++u)
        for (uint32_t st = 0; st < 16; ++st)
          for (uint32_t k = 0; k < 256; ++k) place(size_t{u} * 4096 + st * 256 + k, size_t{u} * 4096 + 16 * k + (st + 8) % 16);
      break;
    }
    case 4064: {  // each pair of lines in groups of 8: block b of w / 4 pixels takes pixel
                  // (0, 2, 4, 6, 1, 3, 5, 7)[b] of every group
      constexpr uint32_t kOrder[8] = {0, 2, 4, 6, 1, 3, 5, 7};
      if (w < 4) break;
      for (uint32_t r = 0; r < h / 2; ++r)
        for (uint32_t b = 0; b < 8; ++b)
          for (uint32_t k = 0; k < w / 4; ++k) place(r * pair + b * (w / 4) + k, r * pair + 8 * k + kOrder[b]);
      break;
    }
    default: break;
  }
}

// The old CCDs whose 1 x 1 transfer holds the image re-ordered: each pixel's sample (after the
// lead) in the transfer, from the definition of each camera's transfer, and whether that
// sample is another pixel's too (the pixel then holds no sample of its own). Samples come most
// significant byte first.
//   DAV8PRO: line j carries rows 2j and 2j + 1 in groups of four a0 a1 a2 a3: a2 a3 columns
//     2k, 2k + 1 of the even row, a0 a1 columns 2k - 1, 2k of the odd row, whose last column
//     is not sent.
//   RIR10, ZAZ12: four outputs at once. The even and odd samples of each line pair are rows 2r
//     and 2r + 1 of the split image (on the RIR10 the even row one column right, its column 0
//     not sent); output row 2i + a, column 2m + b comes from the split image's quarter
//     2a + b, at its row i (counted from its bottom when the quarter is upside down) and its
//     column m.
struct Quadrants {
  uint32_t line;  // samples of a split row
  bool shifted;
  uint32_t row[4], column[4];
  bool turned[4];
};
constexpr Quadrants kRir10{2816, true, {4, 1994, 12, 1986}, {1408, 1, 0, 1408}, {false, true, true, false}};
constexpr Quadrants kZaz12{3328, false, {14, 2348, 8, 2354}, {1664, 1, 0, 1664}, {false, true, true, false}};
constexpr uint32_t kWovenCcds[] = {453, 893, 613};

struct Ccd_Sample {
  uint64_t at = 0;
  bool own = true;
};
Ccd_Sample ccd_sample(uint32_t code, uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
  if (code == 453) {
    const uint64_t line = uint64_t{y / 2} * 2 * w;
    if (y % 2 == 0) return {line + 4 * (x / 2) + 2 + x % 2};
    if (x == w - 1) return {line + 4 * ((x - 2) / 2) + 1, false};  // the one two columns left
    return x % 2 ? Ccd_Sample{line + 4 * ((x + 1) / 2)} : Ccd_Sample{line + 4 * (x / 2) + 1};
  }
  const Quadrants& q = code == 893 ? kRir10 : kZaz12;
  const uint32_t part = (y % 2) * 2 + x % 2, i = y / 2, half = h / 2;
  const uint64_t row = q.turned[part] ? uint64_t{q.row[part]} + half - 1 - i : uint64_t{q.row[part]} + i;
  uint64_t column = q.column[part] + x / 2;
  bool own = true;
  if (q.shifted && row % 2 == 0 && column == 0) {
    column = 1;  // the even row's unsent column 0 takes column 1
    own = false;
  }
  const uint64_t pair = (row / 2) * 2 * q.line;
  if (q.shifted) return {pair + (row % 2 ? 2 * column : 2 * column - 1), own};
  return {pair + 2 * column + row % 2, own};
}

// The interlaced CCDs whose 1 x 1 transfer is their two fields one after the other (the RIR6
// and the DAV8L): they are fed the pattern as it comes, not laid out as two fields, so their
// woven rows take turns from the two halves of the pattern and only the steps along each row
// hold.
constexpr uint32_t kFieldCcds[] = {60, 891};

// The DAZ550 blanks columns 2472 to 2479 of its read-out, which carry unusable pixels.
constexpr uint32_t kDaz550[] = {4097, 4098, 4099, 4100};
constexpr uint32_t kBlankColumn = 2472, kBlankColumns = 8;

class All_Models : public ::testing::TestWithParam<Model_Case> {
 protected:
  All_Models() : usb_seam_(bus), clock_seam_(clock) {
    hvxccd_internalReset();
    gl_msgEnable = 0;
    clock.drive(bus);
    // An idle wait lets a moment of real time pass and the clock at most 5 ms.
    bus.wait_ms = [this](unsigned int ms) {
      clock.advance(std::min(ms, 5u));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    bus.plug(camera);
  }

  void SetUp() override {
    const Model_Case& c = GetParam();
    Orvix::Usb_Library& usb = Orvix::usb_library();
    ASSERT_EQ(usb.init(&context_), 0);
    ASSERT_EQ(usb.get_device_list(context_, &devices_), 1);
    libhvxccd_context = context_;
    liveTransferNumber = 16;
    ASSERT_EQ(InitHVXCCDClass(c.code, 0), 0u);
    {
      std::scoped_lock lock(cydevMutex);
      cam = cydev[0].qcam.get();
      std::snprintf(id_, sizeof id_, "%sTEST", cydev[0].id);
    }
    ASSERT_NE(cam, nullptr);
    cam->usbtype = 3;
    Orvix::Hvx_Api api = one_camera_client_api(id_);
    // The client's close; an open connects the slot's camera object again, as the client's
    // open of a camera its scan found does.
    api.open = [this](const char*) { return connect() ? handle : nullptr; };
    processor = std::make_unique<hvx_Processor>(api);
    // 16-bit frames reach the test as the client delivers them, unshifted.
    state.native_16bit = true;
    processor->set_capture_state(&state);
    processor->set_camera_kind(Orvix::kind_hvxccd);
    processor->count_cameras();
  }

  void TearDown() override {
    if (processor) {
      processor->end_camera_loop(true);
      processor.reset();
    }
    camera.stop_stream();
    if (handle) StopAsyQCamLive(handle);
    bool open = false;
    {
      std::scoped_lock lock(cydevMutex);
      open = cydev[0].isopen != 0 && cydev[0].handle == handle;
      cydev[0].isopen = 0;
    }
    if (cam && handle && open) cam->DisConnectCamera(handle);
    libhvxccd_context = nullptr;
    hvxccd_internalReset();
    if (devices_) Orvix::usb_library().free_device_list(devices_, 1);
    if (context_) Orvix::usb_library().exit(context_);
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
  }

  // The CCD cameras of the HVXABASE family read their single frames from the live engine's
  // ring; the other cameras without a live mode read their transfers themselves.
  Feed feed_of(Feed how) const { return how == Feed::bulk && dynamic_cast<HVXABASE*>(cam) ? Feed::live_engine : how; }

  // The camera object connected to the simulated camera and its slot open.
  bool connect() {
    handle = nullptr;
    if (cam->ConnectCamera(devices_[0], &handle) != 0 || !handle) return false;
    std::scoped_lock lock(cydevMutex);
    HVXCCDCameraSlot& s = cydev[0];
    s.handle = handle;
    s.usbtype = 3;
    s.linkKind = 3;
    s.vid = Sim::SimHvxCamera::kVendor;
    s.pid = stream_product(cam);
    s.isopen = 1;
    s.openState = kSlotOpened;
    s.status = CAM_CONN_STATUS_TO_SDK;
    numdev = 1;
    return true;
  }

  // The product id whose stream format the family's live frames have.
  static uint16_t stream_product(HVXBASE* model) {
    if (dynamic_cast<DEDAVUZ5BASE*>(model)) return 0x0931;
    if (dynamic_cast<HVX5IIBASE*>(model)) return 0x0921;
    if (dynamic_cast<HVX5IIIBASE*>(model)) return 0xC184;
    if (dynamic_cast<HVXABASE*>(model)) return 0x1651;
    return 0x0921;
  }

  // The simulated camera sends what the model reads for the geometry it programmed last:
  // the live engine's frames at the length the model set it up for (the model may set it up
  // again on a grab), or its data endpoint's bytes for the reads it makes itself.
  void feed(Feed how) {
    Sim::SimHvxCamera::Stream s;
    s.on = true;
    s.endpoint = cam->usbep;
    if (how == Feed::frames || how == Feed::ddr) return;
    if (how == Feed::live_engine) {
      std::scoped_lock ring(cydev[0].ringMutex);
      if (streamed_length_ == cydev[0].frameLen && streamed_mode_ == cydev[0].LiveFrameMode) return;
      streamed_length_ = cydev[0].frameLen;
      streamed_mode_ = cydev[0].LiveFrameMode;
      // The engine's ring reads the endpoint of the camera type's series.
      s.endpoint = cam->camtype >= 4000 && cam->camtype <= 4999 ? 0x81 : 0x82;
      s.body_bytes = streamed_length_;
      s.ending = streamed_mode_ >= 900 ? kUsb3Ending : kUsbEnding;
      // The HVX5III family's frames start past their first four bytes.
      s.head = laid_out_frame(streamed_length_, cydev[0].liveWidth, cydev[0].liveHeight, 4);
    } else {
      // The model's own transfers read one run of the pattern, however long.
      if (streamed_length_ == 1) return;
      streamed_length_ = 1;
      s.body_bytes = 0xFFFFFFFFu;
    }
    camera.set_stream(std::move(s));
  }
  // The frame of `bytes` bytes (`w` x `h` pixels) as the row's camera lays it out when it
  // re-orders its read-out, the pattern's bytes in row order once its reader has put them back
  // (empty for the other cameras); `image_at` bytes of the camera's stream come before the frame.
  // The pixels that then carry no byte of the frame are marked.
  std::vector<uint8_t> laid_out_frame(uint32_t bytes, uint32_t w, uint32_t h, uint32_t image_at) {
    not_image_.clear();
    const uint32_t code = GetParam().code;
    // Only single frames are checked pixel by pixel.
    if ((code != 4036 && code != 4055 && code != 4058 && code != 4064) || GetParam().live || w == 0 || h == 0) return {};
    const uint32_t p = static_cast<uint32_t>(bytes / (uint64_t{w} * h));
    if (p != 1 && p != 2) return {};
    // The stream: `image_at` bytes, then the laid-out frame but for its last `image_at` bytes.
    std::vector<uint8_t> head(size_t{image_at} + bytes, 0);
    uint8_t* const frame = head.data() + image_at;
    stream_pattern(frame, 0, bytes);
    // Bytes of the stream that are not the frame's: its ending takes the place of the last
    // `image_at` bytes, the ZIZ2020's frame number that of the first four.
    const auto foreign = [&](uint64_t byte) { return byte + image_at >= bytes || (code == 4055 && byte < 4); };
    const auto foreign_pixel = [&](uint64_t pixel) {
      const uint64_t from = pixel * p;
      return (image_at > 0 && foreign(from + p - 1)) || foreign(from);
    };
    // The pixels that carry foreign bytes are the first `lo` and those from `hi` on.
    const size_t pixels = size_t{w} * h;
    size_t lo = 0, hi = pixels;
    while (lo < pixels && foreign_pixel(lo)) ++lo;
    while (hi > lo && foreign_pixel(hi - 1)) --hi;
    const auto foreign_at = [&](size_t pixel) { return pixel < lo || pixel >= hi; };
    // The pixels that carry foreign bytes: those left where they are, then as the layout
    // places them (a few, at the frame's two ends).
    const std::vector<uint8_t> rows(frame, frame + bytes);
    std::vector<std::pair<size_t, bool>> placed;
    lay_out(code, w, h, p, cam->readmode, [&](size_t to, size_t from) {
      frame[from * p] = rows[to * p];
      if (p == 2) frame[from * p + 1] = rows[to * p + 1];
      if (foreign_at(to) || foreign_at(from)) placed.emplace_back(to, foreign_at(from));
    });
    std::set<size_t> marked;
    for (size_t i = 0; i < lo; ++i) marked.insert(i);
    for (size_t i = hi; i < pixels; ++i) marked.insert(i);
    for (const auto& [pixel, is_foreign] : placed)
      if (is_foreign)
        marked.insert(pixel);
      else
        marked.erase(pixel);
    // The ZIZ2020's reader puts the frame number back where it came.
    if (code == 4055)
      for (size_t i = 0; i < (4 + p - 1) / p && i < pixels; ++i) marked.insert(i);
    chip_w_ = w;
    chip_pixels_ = pixels;
    not_image_.assign(marked.begin(), marked.end());
    expect_few_not_image();
    head.resize(bytes);
    return head;
  }
  // The 1 x 1 transfer of the CCDs that re-order their image, with the pattern's samples laid
  // out so that the woven image holds them in row order; empty for the other cameras and bins.
  // The pixels whose sample is another's are marked. Every 1 x 1 row transfers the whole mode:
  // it is laid out once.
  std::vector<uint8_t> woven_transfer() {
    not_image_.clear();
    const uint32_t code = GetParam().code;
    if (std::find(std::begin(kWovenCcds), std::end(kWovenCcds), code) == std::end(kWovenCcds) || cam->camxbin != 1 ||
        cam->camybin != 1)
      return {};
    const uint32_t w = cam->camx, h = cam->camy;
    const uint64_t lead = cam->ccdreg.reg47;
    chip_w_ = w;
    chip_pixels_ = size_t{w} * h;
    if (woven_.empty()) {
      uint64_t last = 0;
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) last = std::max(last, lead + ccd_sample(code, w, h, x, y).at);
      std::vector<uint8_t> users(last + 1, 0);  // of each sample, up to 2
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          uint8_t& n = users[lead + ccd_sample(code, w, h, x, y).at];
          n = static_cast<uint8_t>(std::min(n + 1, 2));
        }
      woven_.assign(2 * (last + 1), 0);
      woven_not_image_.clear();
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          const Ccd_Sample sample = ccd_sample(code, w, h, x, y);
          const uint64_t at = lead + sample.at;
          const size_t pixel = size_t{y} * w + x;
          // A sample two pixels share is the pixel of one of them only.
          if (!sample.own || users[at] > 1) woven_not_image_.push_back(pixel);
          if (!sample.own) continue;
          woven_[2 * at] = Sim::SimHvxCamera::stream_byte(1, static_cast<uint32_t>(2 * pixel));
          woven_[2 * at + 1] = Sim::SimHvxCamera::stream_byte(1, static_cast<uint32_t>(2 * pixel + 1));
        }
    }
    not_image_ = woven_not_image_;
    expect_few_not_image();
    return woven_;
  }
  // The pixels left out of the check are a few of the frame's.
  void expect_few_not_image() const { EXPECT_LT(not_image_.size(), chip_pixels_ / 100); }
  // Set before the stream starts: the start arms the first frame.
  void prime(Feed how) {
    if (how == Feed::ddr) return hold_ddr_frame(GetParam().reader);
    // The model's first read may come at once.
    if (how == Feed::bulk) {
      std::vector<uint8_t> transfer = woven_transfer();
      if (transfer.empty()) return feed(how);
      // Each exposure start, after its three register blocks, arms the transfer they ask for.
      camera.old_ccd = {.on = true, .blocks = 3, .endpoint = cam->usbep, .frame = std::move(transfer)};
      streamed_length_ = 1;
      return;
    }
    if (how != Feed::frames) return;
    camera.frames = {.on = true, .trigger = 0xB3, .endpoint = cam->usbep, .bytes = uint64_t{cam->psize} * cam->totalp,
                     .repeat = true, .frame = {}};
  }
  // The frame memory holds the chip frame of the geometry the model programmed, as its reader
  // takes it.
  void hold_ddr_frame(Ddr_Reader reader) {
    auto* ddr_cam = dynamic_cast<HVX5IIIBASE*>(cam);
    ASSERT_NE(ddr_cam, nullptr) << "a frame-memory reader of the HVX5III family";
    const uint32_t depth = (ddr_cam->chipoutputbits + 7) / 8 * 8;
    const uint32_t w = ddr_cam->chipoutputsizex, h = ddr_cam->chipoutputsizey;
    const auto bytes = static_cast<uint32_t>(uint64_t{w} * h * depth / 8);
    switch (reader) {
      case Ddr_Reader::window: return hvx_sensor_test::ddr_holds(camera, bytes, {}, 2048, laid_out_frame(bytes, w, h, 0));
      case Ddr_Reader::window_reads_past: {
        hvx_sensor_test::ddr_holds_started_units(camera, bytes);
        // The camera has begun its next frames by the time the reader takes its last packets.
        return hvx_sensor_test::stream_frames(camera, bytes, laid_out_frame(bytes, w, h, 0));
      }
      case Ddr_Reader::ded432_eris: return hvx_sensor_test::ddr_one_frame(camera, bytes, 6);
      case Ddr_Reader::ded432: return hvx_sensor_test::ddr_one_frame(camera, bytes, 0);
      case Ddr_Reader::daz550:
        // A frame this long is not restarted at a sync pattern: the memory holds it alone.
        return uint64_t{bytes} + 4 > 819200 ? hvx_sensor_test::ddr_holds_one_long_frame(camera, bytes)
                                             : hvx_sensor_test::ddr_holds_started_units(camera, bytes);
      case Ddr_Reader::dev6060:
        return hvx_sensor_test::ddr_holds_after_lead(camera, 16380, bytes, {}, laid_out_frame(bytes, w, h, 0));
      case Ddr_Reader::cool178: ddr_store_ = hvx_sensor_test::ddr_exposures(camera, bytes, 1); return;
      case Ddr_Reader::none: break;
    }
    FAIL() << "no frame-memory reader for the row";
  }
  void stop_feed() {
    camera.frames.on = false;
    camera.old_ccd.on = false;
    hvx_sensor_test::ddr_forget(camera);
    ddr_store_.reset();
    not_image_.clear();
    streamed_length_ = 0;
    streamed_mode_ = -1;
  }

  // One grab with a hang guard: the text it threw, "dropped" for a dropped frame.
  std::string grab(Feed how, bool deep, std::vector<uint8_t>& frame) {
    auto done = std::async(std::launch::async, [&]() -> std::string {
      try {
        if (deep)
          processor->grab_frame_16bit(reinterpret_cast<uint16_t*>(frame.data()));
        else
          processor->grab_frame_8bit(frame.data());
      } catch (const std::exception& e) {
        return e.what();
      } catch (int value) {
        return value == hvx_Processor::frame_dropped ? "dropped" : std::to_string(value);
      }
      return "";
    });
    // A guard against a hang, well inside the test's own time-out so that the row says so.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      feed(how);
      if (std::chrono::steady_clock::now() > end) {
        processor->end_camera_loop(true);
        done.wait();
        return "no frame came";
      }
    }
    return done.get();
  }

  // A single frame of the region set, `w` x `h` at bin 1, in the pattern's order at the depth
  // asked, along each row and from row to row, but for the pixels that carry no byte of the
  // frame; the DAZ550's blanked columns 0.
  void check_pixels(uint32_t code, const std::vector<uint8_t>& frame, uint32_t w, uint32_t h, bool deep) {
    const uint32_t x0 = cam->roixstart, y0 = cam->roiystart;
    const bool blanks = std::find(std::begin(kDaz550), std::end(kDaz550), code) != std::end(kDaz550);
    // The frame's blanked columns.
    const auto column = [&](int64_t chip_x) { return static_cast<uint32_t>(std::clamp<int64_t>(chip_x - x0, 0, w)); };
    const uint32_t blank_from = blanks ? column(kBlankColumn) : 0, blank_to = blanks ? column(kBlankColumn + kBlankColumns) : 0;
    // The frame's pixels left out: those whose place in the chip frame, (y + y0) * chip_w_ +
    // x + x0, is a marked one, and the blanked ones.
    std::vector<size_t> skipped;
    for (const size_t marked : not_image_) {
      if (marked < x0 || chip_w_ == 0) continue;
      for (uint64_t chip_y = (marked - x0) / chip_w_ + 1; chip_y-- > y0;) {
        const uint64_t x = marked - x0 - chip_y * chip_w_;
        if (x >= w) break;
        if (chip_y - y0 < h) skipped.push_back(static_cast<size_t>((chip_y - y0) * w + x));
      }
    }
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = blank_from; x < blank_to; ++x) skipped.push_back(size_t{y} * w + x);
    std::sort(skipped.begin(), skipped.end());
    skipped.erase(std::unique(skipped.begin(), skipped.end()), skipped.end());
    EXPECT_EQ(depth_break(frame, w, h, deep, skipped), "") << "at " << (deep ? 16 : 8) << " bits";
    if (std::find(std::begin(kFieldCcds), std::end(kFieldCcds), code) == std::end(kFieldCcds)) {
      EXPECT_EQ(row_break(frame, w, h, deep, skipped), "") << "at " << (deep ? 16 : 8) << " bits";
    }
    const size_t pixel = deep ? 2 : 1;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = blank_from; x < blank_to; ++x) {
        const size_t at = (size_t{y} * w + x) * pixel;
        ASSERT_EQ(frame[at] | frame[at + pixel - 1], 0) << "the blanked pixel " << x << ", " << y;
      }
  }

  Sim::Sim_Usb_Bus bus;
  Sim::SimHvxCamera camera;
  Virtual_Clock clock;

 private:
  Orvix::Usb_Library_Override usb_seam_;
  Hvxccd::Clock_Source_Override clock_seam_;
  libusb_context* context_ = nullptr;
  libusb_device** devices_ = nullptr;
  char id_[80] = {};
  uint32_t streamed_length_ = 0;
  int32_t streamed_mode_ = -1;
  std::shared_ptr<hvx_sensor_test::Ddr_Store> ddr_store_;
  // The pixels of the chip frame (`chip_w_` wide, `chip_pixels_` in all) that carry no byte of
  // the frame fed, in ascending order.
  std::vector<size_t> not_image_;
  uint32_t chip_w_ = 0;
  size_t chip_pixels_ = 0;
  // The woven CCDs' 1 x 1 transfer and its pixels without a sample of their own.
  std::vector<uint8_t> woven_;
  std::vector<size_t> woven_not_image_;

 protected:
  Log_Lines log;
  HVXBASE* cam = nullptr;
  hvxccd_handle* handle = nullptr;
  Capture_State state;
  uint16_t display_max = 0, display_min = 0;
  std::unique_ptr<hvx_Processor> processor;
};

TEST_P(All_Models, every_offered_row_is_delivered_at_the_settled_size) {
  const Model_Case& c = GetParam();
  if (!c.live) processor->set_control(hvx_Processor::id_exposure_mode, 0);
  if (c.feed == Feed::none) {
    // A camera that gives no frame in this mode may still open: then it opens again after a
    // run set up at 2 x 2 over the whole sensor, as the others do after theirs.
    RecordProperty("no_frame", c.why);
    const std::string refused = thrown_text([&] { processor->open_camera(0); });
    if (!refused.empty()) GTEST_SKIP() << c.why;
    const Orvix::Hvx_Api api = Orvix::hvx_client_api();
    double chip_w = 0, chip_h = 0, pixel_w = 0, pixel_h = 0;
    uint32_t sensor_w = 0, sensor_h = 0, chip_bits = 0;
    ASSERT_EQ(api.get_chip_info(handle, &chip_w, &chip_h, &sensor_w, &sensor_h, &pixel_w, &pixel_h, &chip_bits), 0u);
    if (api.is_control_available(handle, CAM_BIN2X2MODE) != 0) GTEST_SKIP() << c.why << "; it has no 2 x 2";
    processor->build_format_list();
    processor->select_pixel_format(0);
    processor->set_frame_size(static_cast<uint16_t>(sensor_w), static_cast<uint16_t>(sensor_h), 2);
    const std::string whole = thrown_text([&] { processor->settle_frame_size(); });
    processor->end_camera_loop(true);
    processor->close_camera();
    if (!whole.empty()) GTEST_SKIP() << c.why << "; it takes no 2 x 2 run over the whole sensor: " << whole;
    const std::string again = thrown_text([&] { processor->open_camera(0); });
    EXPECT_EQ(again, "") << "the camera does not open again after 2 x 2 over the whole sensor";
    return;
  }
  processor->open_camera(0);
  ASSERT_EQ(processor->live_mode(), c.live ? 1 : 0) << "the model's live support";
  processor->build_format_list();
  const Orvix::Hvx_Api api = Orvix::hvx_client_api();
  const std::string refused = thrown_text([&] { processor->build_resolution_list(); });
  if (!refused.empty()) {
    // A camera that takes no region says so, rather than offering an empty list.
    EXPECT_NE(refused.find("takes no region of its sensor"), std::string::npos) << refused;
    for (uint32_t w = 1; w <= 64; w *= 4) {
      ASSERT_EQ(api.set_bin_mode(handle, 1, 1), 0u);
      EXPECT_NE(api.set_resolution(handle, 0, 0, w, w), 0u) << "the camera takes " << w << " x " << w;
    }
    return;
  }
  std::vector<std::pair<uint16_t, uint16_t>> sizes;
  for (int i = 0; i < processor->get_resolution_count(); ++i) {
    uint16_t w = 0, h = 0;
    processor->get_resolution(i, w, h);
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), std::pair(w, h)), 0) << w << " x " << h << " twice";
    sizes.emplace_back(w, h);
  }
  // The list ends with the sensor's own size wherever the camera takes that size alone at
  // bin 1, whatever it was offered before.
  {
    double chip_w = 0, chip_h = 0, pixel_w = 0, pixel_h = 0;
    uint32_t sensor_w = 0, sensor_h = 0, chip_bits = 0;
    ASSERT_EQ(api.get_chip_info(handle, &chip_w, &chip_h, &sensor_w, &sensor_h, &pixel_w, &pixel_h, &chip_bits), 0u);
    ASSERT_EQ(api.set_bin_mode(handle, 1, 1), 0u);
    if (api.set_resolution(handle, 0, 0, sensor_w, sensor_h) == 0) {
      ASSERT_FALSE(sizes.empty());
      EXPECT_EQ(sizes.back(), std::pair(static_cast<uint16_t>(sensor_w), static_cast<uint16_t>(sensor_h)))
          << sizes.size() << " sizes offered";
    }
  }
  const std::pair<uint16_t, uint16_t> full = sizes.empty() ? std::pair<uint16_t, uint16_t>{} : sizes.back();
  // Under ThreadSanitizer the rows look for races, which the smallest and the whole size show
  // as well as every size between; the other builds try every offered size.
  if (kThreadSanitizer && sizes.size() > 2) sizes = {sizes.front(), full};
  sizes.emplace_back(uint16_t{1001}, uint16_t{99});
  std::vector<uint16_t> bins;
  const CONTROL_ID bin_ids[] = {CAM_BIN1X1MODE, CAM_BIN2X2MODE, CAM_BIN3X3MODE, CAM_BIN4X4MODE};
  for (uint16_t b = 1; b <= 4; ++b)
    if (api.is_control_available(handle, bin_ids[b - 1]) == 0) bins.push_back(b);
  if (c.format >= processor->get_format_count()) GTEST_SKIP() << "the camera lists fewer formats";
  // A large sensor's rows hold several GB each under ThreadSanitizer and run one at a time:
  // there its first format looks for races, which the others would show alike.
  if (kThreadSanitizer && c.big && c.format > 0) GTEST_SKIP() << "under ThreadSanitizer a large sensor runs its first format only";
  if (c.reader == Ddr_Reader::dev6060 && processor->get_format_code(c.format) == hvx_Processor::format_8bit)
    GTEST_SKIP() << kDev6060EightBits;
  if (c.reader == Ddr_Reader::window_reads_past && processor->get_format_code(c.format) == hvx_Processor::format_16bit)
    GTEST_SKIP() << kWindowSixteenBits;
  {
    const int f = c.format;
    for (uint16_t bin : bins) {
      for (size_t place = 0; place < sizes.size(); ++place) {
        const auto [width, height] = sizes[place];
        if (c.part >= 0 && place % 2 != static_cast<size_t>(c.part)) continue;
        if (c.big && std::pair(width, height) == full && (f > 0 || bin > 2)) continue;
        SCOPED_TRACE("format " + std::to_string(processor->get_format_code(f)) + " bin " + std::to_string(bin) + " " +
                     std::to_string(width) + " x " + std::to_string(height));
        // Every change of format, bin or size ends the engine, which closes the camera; the
        // main window opens it again and a new engine starts.
        try {
          processor->open_camera(0);
        } catch (const std::exception& e) {
          FAIL() << "the camera does not open again: " << e.what();
        }
        processor->build_format_list();
        processor->select_pixel_format(f);
        const int32_t format = processor->get_format_code(f);
        const int bytes = format == hvx_Processor::format_rgb24 ? 3 : format == hvx_Processor::format_16bit ? 2 : 1;
        processor->set_frame_size(width, height, bin);
        bool taken = true;
        try {
          processor->settle_frame_size();
        } catch (const std::exception& e) {
          // A size the camera cannot take at 1 x 1 is not offered; at other bins the camera
          // may still refuse it, and the capture does not start.
          if (bin == 1 && !(width == 1001 && height == 99)) ADD_FAILURE() << "an offered size: " << e.what();
          // A large sensor's row is there for its run at 2 x 2 over the whole sensor.
          if (c.big && bin == 2 && std::pair(width, height) == full) ADD_FAILURE() << "2 x 2 over the whole sensor: " << e.what();
          taken = false;
        }
        if (taken) {
          uint16_t settled_w = 0, settled_h = 0;
          processor->get_frame_size(settled_w, settled_h);
          if (bytes == 2) processor->set_stream_buffers(&display_max, &display_min, true);
          processor->set_buffer_size(bytes);
          bool card = false;
          processor->apply_capture_format(card);
          prime(feed_of(c.feed));
          processor->start_streaming();
          std::vector<uint8_t> frame(static_cast<size_t>(processor->get_frame_bytes()), 0);
          EXPECT_EQ(grab(feed_of(c.feed), bytes == 2, frame), "");
          uint16_t w = 0, h = 0;
          processor->get_frame_size(w, h);
          EXPECT_EQ(w, settled_w);
          EXPECT_EQ(h, settled_h);
          // The single frames at 8 and 16 bits, pixel by pixel, at the depth asked.
          if (!c.live && bin == 1 && bytes != 3) check_pixels(c.code, frame, w, h, bytes == 2);
        }
        processor->end_camera_loop(true);
        processor->close_camera();
        stop_feed();
        if (HasFailure()) return;
      }
    }
  }
}

// Every row of the factory: its code, whether it has a live mode and the megabytes of its
// frame memory (the sensor's largest frame in the client's buffers).
struct Factory_Model {
  uint32_t code;
  bool live;
  uint32_t memory_mb;
};
// clang-format off
constexpr Factory_Model kModels[] = {
    {16, false, 68}, {60, false, 2}, {70, false, 18}, {220, false, 6}, {221, false, 6}, {361, false, 66},
    {400, false, 27}, {453, false, 27}, {613, false, 88}, {890, false, 37}, {891, false, 38}, {892, false, 37},
    {893, false, 63}, {894, false, 45}, {895, false, 13}, {896, false, 26}, {897, false, 39}, {898, false, 38},
    {899, false, 68}, {900, false, 37}, {901, false, 75}, {902, false, 68}, {903, false, 39}, {905, false, 37},
    {906, false, 68}, {907, false, 117}, {908, false, 64}, {916, false, 28}, {930, false, 39}, {1001, true, 1},
    {1006, true, 7}, {2001, false, 5}, {3001, true, 7}, {3002, true, 7}, {3003, true, 7}, {3008, true, 7},
    {3009, true, 7}, {3010, true, 7}, {3011, true, 28}, {3012, true, 2}, {3013, true, 7}, {3014, true, 28},
    {3015, true, 18}, {3016, true, 7}, {4001, true, 13}, {4002, true, 13}, {4004, true, 13}, {4005, true, 13},
    {4007, true, 35}, {4008, true, 35}, {4010, true, 35}, {4011, true, 35}, {4013, true, 13}, {4019, true, 7},
    {4023, true, 7}, {4025, true, 11}, {4026, true, 11}, {4028, true, 11}, {4029, true, 11}, {4031, true, 12},
    {4036, true, 17}, {4038, true, 93}, {4039, true, 93}, {4041, true, 96}, {4043, true, 209}, {4044, true, 116},
    {4045, true, 116}, {4046, true, 72}, {4048, true, 146}, {4049, true, 35}, {4051, true, 100}, {4053, true, 143},
    {4054, true, 140}, {4055, true, 48}, {4056, true, 96}, {4058, true, 25}, {4059, true, 191}, {4060, true, 596},
    {4062, true, 352}, {4063, true, 241}, {4064, true, 13}, {4066, true, 596}, {4067, true, 879}, {4068, true, 209},
    {4069, true, 151}, {4070, true, 144}, {4071, true, 10}, {4072, true, 181}, {4074, true, 143}, {4076, true, 11},
    {4078, true, 52}, {4079, true, 52}, {4081, true, 404}, {4082, true, 594}, {4083, true, 91}, {4084, true, 48},
    {4086, true, 93}, {4087, true, 140}, {4088, true, 96}, {4089, true, 96}, {4090, true, 151}, {4091, true, 96},
    {4092, true, 96}, {4093, true, 8}, {4094, true, 35}, {4095, true, 7}, {4096, true, 7}, {4097, true, 29},
    {4098, true, 29}, {4099, true, 29}, {4100, true, 29}, {4101, true, 12}, {4102, true, 23}, {4106, true, 120},
    {4107, true, 120}, {4109, true, 48}, {4110, true, 48}, {4111, true, 2}, {4112, true, 71}, {4113, true, 48},
    {9001, false, 37}, {9004, false, 35}, {9008, false, 66}, {9009, false, 66}, {9010, false, 39}, {9011, false, 5},
    {9013, false, 204},
};
// clang-format on

// Models whose frame memory is this large hold hundreds of MB once open.
constexpr uint32_t kBigMb = 64;

// The rows that give no frame in a mode, and why.
struct No_Frame {
  uint32_t code;
  bool live;
  const char* why;
};
constexpr const char* kSettingsOnly =
    "a model without camera control: its start-up always answers failure, so the camera never opens";
// Its start-up sets the USB traffic it lists, a setter it leaves to the base, which has none.
constexpr const char* kNeverOpens4031 =
    "its start-up fails at the USB traffic setting, which only the base answers, with failure: the camera never "
    "opens (its frame readers are the base's, which give no image)";
constexpr No_Frame kNoFrame[] = {
    {898, false, "its frame read transfers nothing, and a frame of zeroes is no frame"},
    {908, false, kSettingsOnly},
    {1001, false, "single exposures give no frame; only the live stream does"},
    {1006, false, "it reads no frames of its own: single exposures are refused"},
    {1006, true, "it reads no frames of its own: its live frames are the base's, which give none"},
    {4031, false, kNeverOpens4031},
    {4031, true, kNeverOpens4031},
    {9001, false, kSettingsOnly},
    {9004, false, kSettingsOnly},
    {9008, false, kSettingsOnly},
    {9009, false, "the camera's frame cannot be read: a frame request is refused at once"},
    {9010, false, kSettingsOnly},
    {9011, false, kSettingsOnly},
    {9013, false, kSettingsOnly},
};

// The models whose single frames come out of the camera's frame memory (DDR), by reader. In
// single-frame mode the live stream stays off, so the reader alone takes the memory's bytes.
struct Ddr_Model {
  uint32_t code;
  Ddr_Reader reader;
};
// clang-format off
constexpr Ddr_Model kDdrSingleFrames[] = {
    {4010, Ddr_Reader::cool178}, {4011, Ddr_Reader::cool178}, {4049, Ddr_Reader::cool178},
    {4055, Ddr_Reader::window}, {4058, Ddr_Reader::window_reads_past},
    {4064, Ddr_Reader::dev6060},
    {4071, Ddr_Reader::ded432_eris}, {4078, Ddr_Reader::ded432_eris}, {4079, Ddr_Reader::ded432_eris},
    {4084, Ddr_Reader::ded432}, {4101, Ddr_Reader::ded432}, {4102, Ddr_Reader::ded432}, {4109, Ddr_Reader::ded432},
    {4110, Ddr_Reader::ded432}, {4113, Ddr_Reader::ded432},
    {4093, Ddr_Reader::daz550}, {4097, Ddr_Reader::daz550}, {4098, Ddr_Reader::daz550}, {4099, Ddr_Reader::daz550},
    {4100, Ddr_Reader::daz550}, {4111, Ddr_Reader::daz550},
};
// clang-format on

// How the model's frames come in `live` or single-frame mode; a model without a live mode
// reads its transfers itself.
Model_Case case_of(uint32_t code, bool live, bool has_live) {
  for (const No_Frame& n : kNoFrame)
    if (n.code == code && n.live == live) return {code, live, Feed::none, n.why};
  if (code == 1001) return {code, live, Feed::frames};
  if (!has_live) return {code, live, Feed::bulk};
  for (const Ddr_Model& d : kDdrSingleFrames)
    if (d.code == code && !live)
      return {.code = code, .live = live, .feed = Feed::ddr, .reader = d.reader};
  return {code, live, Feed::live_engine};
}

std::vector<Model_Case> cases() {
  std::vector<Model_Case> out;
  for (const Factory_Model& m : kModels) {
    if (m.memory_mb > kBigMb) continue;
    if (m.live) out.push_back(case_of(m.code, true, true));
    out.push_back(case_of(m.code, false, m.live));
  }
  return out;
}

// Of the sensors whose frames hold hundreds of MB, one model of each sensor base or model
// class that no smaller model shares, each run at 2 x 2 over the whole sensor and opened again
// (the 165, 163, 183 and 294 bases, the generic HVX5III camera, the flush and twin DDR bases,
// the RIV4040 and RIV4040EZE, DEV6060, VOR411, ZOZ1253, VOR342, RID492UT and VEZ183A classes,
// the three Titan sensor bases of the REV600E, DIR461M and VOR411M ERIS, the DOR268I and
// DUR410E classes, the DOR16 and ZAZ12 CCDs), and the VUD16000, which takes no region.
std::vector<Model_Case> big_cases() {
  std::vector<Model_Case> out;
  for (const uint32_t code : {4041u, 4038u, 4044u, 4086u, 4046u, 4043u, 4048u, 4051u, 4053u, 4056u, 4088u, 4059u,
                              4060u, 4112u, 4072u, 4083u, 4106u, 4063u, 4081u, 4066u, 4069u, 4070u}) {
    out.push_back(case_of(code, true, true));
    out.back().big = true;
  }
  for (const uint32_t code : {16u, 613u, 361u}) {
    out.push_back(case_of(code, false, false));
    out.back().big = true;
  }
  return out;
}

// Each case once for every place in the format list.
std::vector<Model_Case> per_format(std::vector<Model_Case> in) {
  std::vector<Model_Case> out;
  for (const Model_Case& c : in)
    for (int f = 0; f < 3; ++f) {
      out.push_back(c);
      out.back().format = f;
      if (c.feed == Feed::none) break;  // one row says why
    }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Models, All_Models, ::testing::ValuesIn(per_format(cases())), case_name);
// Each case in its two parts.
std::vector<Model_Case> in_parts(std::vector<Model_Case> in) {
  std::vector<Model_Case> out;
  for (const Model_Case& c : in)
    for (int part = 0; part < 2; ++part) {
      out.push_back(c);
      if (c.feed == Feed::none) break;  // it tries no size
      out.back().part = part;
    }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Models_Big_Buffers, All_Models, ::testing::ValuesIn(in_parts(per_format(big_cases()))),
                         case_name);

}  // namespace

