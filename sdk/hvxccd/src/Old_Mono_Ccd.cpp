/*
 * Gives the shared old-camera shape the numbers of three mono cameras and the steps where they
 * differ from it. Constant tables of modes, models and layouts are handed to Old_Mono_Ccd by each
 * camera's constructor. Setting bins changes only the geometry; the region call that follows runs
 * the mode and settles the transfer sizes the next exposure uses, so bins come before the region.
 * A focus call puts a 200-row stripe in place of the normal mode. ZUD22 also talks to a filter
 * wheel over request 0xC1, and can list outlying pixels of a dark frame and average listed pixels
 * away in another.
 */
#include "sdk/hvxccd/src/Old_Mono_Ccd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

// The -1 of the interface as an unsigned value; callers compare against all bits set.
constexpr uint32_t kFail = 0xFFFFFFFF;

// Shared by the three models through mono_model, so a change here alters the answers of all of
// them.
constexpr uint32_t kControls[] = {6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 21, 22, 24, 26, 34, 35, 44, 57, 70, 71};

// The 2 x 2 effective area's height is half that of 1 x 1, as in the other modes.
constexpr Old_Ccd_Mode kRiv21Modes[] = {
    {.bin = 1, .hbin = 1, .vbin = 1, .line_size = 2048, .rows = 1500, .psize = 3072000, .width = 2048,
     .height = 1500, .effective = {50, 18, 1940, 1460}, .overscan = {2000, 30, 20, 1400}},
    {.bin = 2, .hbin = 2, .vbin = 2, .line_size = 1024, .rows = 750, .psize = 768000, .width = 1024, .height = 750,
     .effective = {30, 10, 970, 730}, .overscan = {1010, 15, 10, 700}},
    {.bin = 4, .hbin = 2, .vbin = 4, .line_size = 1024, .rows = 375, .psize = 384000, .width = 512, .height = 375,
     .soft_bin = 2, .soft_rows = 1, .mean = true, .effective = {14, 6, 480, 360}, .overscan = {500, 7, 8, 350}},
};

// The patch holds ten lines in every mode here: 3584 samples x 2 bytes x 10 = 71680. Each mode has
// its own lead, which the conversion skips. In the 4 x 4 mode the camera bins 2 across and 4 down,
// and the conversion averages pairs of columns only: 1792 / 2 = 896 wide, 682 rows unchanged.
constexpr Old_Ccd_Mode kDur23Modes[] = {
    {.bin = 1, .hbin = 1, .vbin = 1, .line_size = 3584, .rows = 2728, .lead = 1045, .psize = 71680, .width = 3584,
     .height = 2728, .effective = {50, 25, 3388, 2702}, .overscan = {17, 25, 20, 2677}},
    {.bin = 2, .hbin = 2, .vbin = 2, .line_size = 1792, .rows = 1364, .lead = 1040, .psize = 35840, .width = 1792,
     .height = 1364, .effective = {29, 13, 1696, 1350}, .overscan = {10, 20, 10, 1300}},
    {.bin = 4, .hbin = 2, .vbin = 4, .line_size = 1792, .rows = 682, .lead = 1043, .psize = 35840, .width = 896,
     .height = 682, .soft_bin = 2, .soft_rows = 1, .mean = true, .effective = {14, 7, 848, 675},
     .overscan = {4, 22, 8, 650}},
};

// Holds the choices the three cameras have in common. The chip size in millimetres is left at 0,
// so it follows from pixels times pixel size. Register initialisation sets no region here, so the
// caller has to set one before the transfer values match the bin mode.
constexpr Old_Ccd_Model mono_model(const char* unit, uint32_t w, uint32_t h, double pixel, uint32_t usbspeed,
                                   double integral, std::span<const Old_Ccd_Mode> modes) {
  return {
      .unit = unit,
      .image_width = w,
      .image_height = h,
      .pixel_um = pixel,
      .data_endpoint = 0x82,
      .usbspeed = usbspeed,
      .integral = integral,
      .modes = modes,
      .controls = kControls,
      .resolution_in_init = false,
      .wheel_home_in_init = true,
      .or_results = true,
      .live = true,
      .bit_mode_log = true,
      .trigger_control = true,
  };
}
// One patch is the whole frame in each mode: 2856 x 2240 x 2 = 12794880 bytes, and 1536 x 560 x 2
// = 1720320 for 4 x 4. Change line_size or rows and psize has to follow.
constexpr Old_Ccd_Mode kZud22Modes[] = {
    {.bin = 1, .hbin = 1, .vbin = 1, .line_size = 2856, .rows = 2240, .psize = 12794880, .width = 2856,
     .height = 2240, .effective = {50, 19, 2758, 2208}, .overscan = {17, 19, 20, 2208}},
    {.bin = 2, .hbin = 2, .vbin = 2, .line_size = 1428, .rows = 1120, .psize = 3198720, .width = 1428,
     .height = 1120, .effective = {30, 10, 1378, 1104}, .overscan = {10, 10, 10, 1104}},
    {.bin = 4, .hbin = 2, .vbin = 4, .line_size = 1536, .rows = 560, .psize = 1720320, .width = 768, .height = 560,
     .soft_bin = 2, .soft_rows = 1, .mean = true, .effective = {16, 5, 688, 552}, .overscan = {1, 5, 10, 552}},
};

// The shape keeps a reference to its model, and the model a span over its modes, so these
// constants must outlive every camera object. Keep them at namespace scope.
constexpr Old_Ccd_Model kRiv21 = mono_model("RIV21.CPP", 2048, 1500, 4.54, 0, 20, kRiv21Modes);
constexpr Old_Ccd_Model kDur23 = mono_model("DUR23.CPP", 3584, 2728, 3.69, 1, 30, kDur23Modes);
constexpr Old_Ccd_Model kZud22 = mono_model("ZUD22.CPP", 2856, 2240, 4.54, 0, 30, kZud22Modes);

// An unbinned stripe 200 rows high whose effective area is the whole stripe. The layouts' skips
// below rely on that height.
constexpr Old_Ccd_Mode stripe(uint32_t width, uint32_t psize, uint16_t lead, Ccd_Area overscan) {
  return {.bin = 1, .hbin = 1, .vbin = 1, .line_size = static_cast<uint16_t>(width), .rows = 200, .lead = lead,
          .psize = psize, .width = width, .height = 200, .effective = {0, 0, width, 200}, .overscan = overscan};
}
// In each layout focus_skips is the full height less the stripe's 200 rows: 1500 - 200 = 1300
// here, 2728 - 200 = 2528 and 2240 - 200 = 2040 below. The rows skipped above and below the stripe
// add up to it.
constexpr Old_Mono_Layout kRiv21Layout{.focus = stripe(2048, 20480, 234, {2000, 7, 20, 180}),
                                       .focus_skips = 1300,
                                       .focus_uploads = true};
constexpr Old_Mono_Layout kDur23Layout{.focus = stripe(3468, 102400, 750, {17, 7, 20, 180}),
                                       .focus_skips = 2528,
                                       .region_shifts = true};
constexpr Old_Mono_Layout kZud22Layout{.focus = stripe(2856, 28560, 750, {2960, 7, 40, 180}),
                                       .focus_skips = 2040,
                                       .region_shifts = true};

// The dark-frame mean: this many samples from this index.
constexpr uint64_t kMeanFrom = 3300, kMeanSamples = 400000;
// Caps the accepted entries, not the lines read; lines that are refused do not count.
constexpr uint32_t kMostListed = 10000;

// Takes a sample index, not a byte offset, and joins the low byte first: bytes 0x34, 0x12 give
// 0x1234 whatever the host's byte order.
uint16_t pixel_at(const uint8_t* frame, uint64_t i) { return static_cast<uint16_t>(frame[2 * i] | frame[2 * i + 1] << 8); }

}  // namespace

Old_Mono_Ccd::Old_Mono_Ccd(const Old_Ccd_Model& model, const Old_Mono_Layout& layout)
    : Old_Ccd_Shape(model), layout_(layout) {}

Old_Mono_Ccd::~Old_Mono_Ccd() = default;

// Leaves the transfer values of the previous mode in place, so SetChipResolution has to follow
// before an exposure.
uint32_t Old_Mono_Ccd::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  applyBinGeometry(xbin, ybin);
  return 0;
}

uint32_t Old_Mono_Ccd::SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  // The limits are those of the current bin mode, and a region may touch the edge: with camx 1024,
  // x 1000 takes xsize 24 but not 25. The sums are 64-bit so that a huge x cannot wrap round and
  // pass.
  if (uint64_t{x} + xsize > camx || uint64_t{y} + ysize > camy) return kFail;
  runMode(x, y, xsize, ysize);
  return 0;
}

// Picks the mode again from the stored bins, so it depends on the last bin call. The region moves
// behind the effective area's start only if the layout asks for it and the overscan is being
// ignored.
const Old_Ccd_Mode& Old_Mono_Ccd::runMode(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  const Old_Ccd_Mode& m = modeOfBins(camxbin, camybin);
  applyModeWithRegion(m, x, y, xsize, ysize, layout_.region_shifts && ignoreoverscan != 0);
  return m;
}

uint32_t Old_Mono_Ccd::SetFocusSetting(hvxccd_handle* handle, uint32_t, uint32_t y) {
  // Centres the 200-row stripe on sensor row 4 * y and keeps it on the chip. With 1300 skips, y =
  // 200 gives 700 rows above and 600 below; y = 0 would give -100 and is held at 0. Signed 64-bit
  // arithmetic keeps the subtraction from wrapping.
  const int64_t top = std::clamp<int64_t>(int64_t{y} * 4 - 100, 0, layout_.focus_skips);
  applyFocusStripe(layout_.focus, static_cast<uint16_t>(top), static_cast<uint16_t>(layout_.focus_skips - top), 0);
  // Without the layout's upload flag only members and the register block have changed, and nothing
  // is sent yet.
  if (!layout_.focus_uploads) return 0;
  return static_cast<uint32_t>(sendRegisterHVXCCDOld(handle, ccdreg, psize, &totalp, &patchnumber));
}

uint32_t Old_Mono_Ccd::GetTrigerModeNumber(hvxccd_handle*, uint32_t* number) {
  if (number) *number = 1;
  return 0;
}

// The buffer needs room for 10 bytes, the longer text with its terminator. It is written for a
// refused index too, so the result, not the text, tells whether the mode exists.
uint32_t Old_Mono_Ccd::GetTrigerModeName(hvxccd_handle*, uint32_t index, char* name) {
  const char* text = index == 0 ? "SMA Mode" : "NON-EXIST";
  if (name) std::memcpy(name, text, std::strlen(text) + 1);
  return index == 0 ? 0 : kFail;
}

uint32_t Old_Mono_Ccd::SetTrigerFunction(hvxccd_handle* handle, uint8_t on) {
  hvxccd_log(4, "HVXCCD|%s|SetTrigerFunction|SetTrigerFunction", model().unit);
  // The member is set before the transfer, so it holds the requested state even if the send
  // answers an error.
  trigermodeon = on != 0 ? 1 : 0;
  const uint8_t command[2] = {0xFE, static_cast<uint8_t>(on != 0 ? 1 : 0)};
  return static_cast<uint32_t>(iTXD_Ex(handle, command, 2, intoutep));
}

// Answers 0 without asking the camera; ZUD22 replaces this with a real query.
uint32_t Old_Mono_Ccd::IsCFWPlugged(hvxccd_handle*) { return 0; }

RIV21::RIV21() : Old_Mono_Ccd(kRiv21, kRiv21Layout) {}

RIV21::~RIV21() = default;

uint32_t RIV21::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                               uint32_t* channels, uint8_t* frame) {
  const uint32_t r = Old_Mono_Ccd::GetSingleFrame(handle, width, height, bpp, channels, frame);
  hvxccd_log(4, "HVXCCD|RIV21.CPP|GetSingleFrame|GetSinleFrame readUSB2B psize totalp readp,camtime %d %d %d %d", psize,
             totalp, readp.load(), static_cast<int>(camtime));
  return r;
}

DUR23::DUR23() : Old_Mono_Ccd(kDur23, kDur23Layout) {}

DUR23::~DUR23() = default;

uint32_t DUR23::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  hvxccd_log(4, "HVXCCD|DUR23.CPP|SetChipExposeTime| SetExposureTime %f", microseconds);
  return Old_Mono_Ccd::SetChipExposeTime(handle, microseconds);
}

ZUD22::ZUD22() : Old_Mono_Ccd(kZud22, kZud22Layout) {}

ZUD22::~ZUD22() = default;

uint32_t ZUD22::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  hvxccd_log(4, "HVXCCD|ZUD22.CPP|SetChipResolution|x y xsize ysize");
  return Old_Mono_Ccd::SetChipResolution(handle, x, y, xsize, ysize);
}

const Old_Ccd_Mode& ZUD22::runMode(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  // The logged bin is that of the mode chosen, not of the bins asked for: 3 x 3 falls to the
  // coarsest mode and is logged as InitBIN44Mode.
  const uint32_t bin = modeOfBins(camxbin, camybin).bin;
  hvxccd_log(4, "HVXCCD|ZUD22.CPP|InitBIN%u%uMode|x y xsize ysize %d %d %d %d", bin, bin, x, y, xsize, ysize);
  return Old_Mono_Ccd::runMode(x, y, xsize, ysize);
}

uint32_t ZUD22::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                               uint32_t* channels, uint8_t* frame) {
  hvxccd_log(4, "HVXCCD|ZUD22.CPP|GetSingleFrame|pW pH pBpp pChannels %d %d %d %d", roixsize, roiysize, cambits,
             camchannels);
  const uint32_t r = Old_Mono_Ccd::GetSingleFrame(handle, width, height, bpp, channels, frame);
  hvxccd_log(4, "HVXCCD|ZUD22.CPP|GetSingleFrame| psize=%d,totalp=%d", psize, totalp);
  // The region is logged only for a frame that was delivered; the patch numbers above are logged
  // either way.
  if (r == 0)
    hvxccd_log(4, "HVXCCD|ZUD22.CPP|GetSingleFrame|ROI: camx,camy,chiputoutbits,roixstart,roiystart,roixsize,roiysize %d %d %d %d %d %d %d",
               camx, camy, chipoutputbits, roixstart, roiystart, roixsize, roiysize);
  return r;
}

// Takes exactly one digit and sends its value, not its character: '3' goes out as byte 3. The
// first character is read before the length is checked, so a non-null order must hold at least
// one.
uint32_t ZUD22::SendOrder2CFW(hvxccd_handle* handle, char* order, uint32_t length) {
  if (!order) return kFail;
  hvxccd_log(4, "HVXCCD | ZUD22.CPP | SendOrder2CFW | order = %c %d", order[0], order[0]);
  prefilterWheelOrder = curfilterWheelOrder;
  curfilterWheelOrder = order[0];
  if (length != 1 || order[0] < '0' || order[0] > '9') return kFail;
  const uint8_t byte = static_cast<uint8_t>(order[0] - '0');
  const int r = vendTXD(handle, 0xC1, &byte, 1);
  if (r != 0) {
    hvxccd_log(4, "HVXCCD | ZUD22.CPP | SendOrder2CFW | ERROR");
    return static_cast<uint32_t>(r);
  }
  hvxccd_sleepMs(20);
  return 0;
}

// One exchange with the wheel: send three bytes, wait 100 ms, read up to 64 back. The reply is
// cleared first so callers can log it even after a failed read. `sent` separates an order that
// never left from an answer that never came.
bool ZUD22::query(hvxccd_handle* handle, const uint8_t (&command)[3], uint8_t (&reply)[64], bool* sent) {
  std::memset(reply, 0, sizeof reply);
  *sent = vendTXD(handle, 0xC1, command, 3) == 0;
  if (!*sent) return false;
  hvxccd_sleepMs(100);
  return iRXD_Ex(handle, reply, sizeof reply, intinep) == 0;
}

uint32_t ZUD22::GetCFWStatus(hvxccd_handle* handle, char* buffer) {
  uint8_t reply[64];
  bool sent = false;
  if (!query(handle, {'N', 0, 0}, reply, &sent)) {
    hvxccd_log(4, sent ? "HVXCCD | ZUD22.CPP | GetCFWStatus | iRXD_Ex ERROR" : "HVXCCD | ZUD22.CPP | GetCFWStatus | Send NOW ERROR");
    return kFail;
  }
  hvxccd_log(4, "HVXCCD | ZUD22.CPP | GetCFWStatus | %d %d %d %d %d %d", reply[0], reply[1], reply[2], reply[3],
             reply[4], reply[5]);
  // Byte 4 is handed over as received and no terminator is added, so the caller must not treat the
  // buffer as a string. On failure the buffer stays as it was.
  if (buffer) buffer[0] = static_cast<char>(reply[4]);
  hvxccd_sleepMs(100);
  return 0;
}

uint32_t ZUD22::IsCFWPlugged(hvxccd_handle* handle) {
  uint8_t reply[64];
  bool sent = false;
  const bool read = query(handle, {'V', 0, 0}, reply, &sent);
  if (!sent) return kFail;
  hvxccd_log(4, "HVXCCD | ZUD22.CPP | IsCFWPlugged | %d %d %d %d %d %d", reply[0], reply[1], reply[2], reply[3],
             reply[4], reply[5]);
  // A plugged wheel needs both a completed read and a non-zero byte 4; silence counts as no wheel.
  return read && reply[4] != 0 ? 0 : kFail;
}

uint32_t ZUD22::GetCFWSlotsNum(hvxccd_handle* handle) {
  uint8_t reply[64];
  bool sent = false;
  // The count arrives as an ASCII digit, so 0x37 becomes 7.
  const uint32_t slots = query(handle, {'M', 'X', 'P'}, reply, &sent) ? static_cast<uint32_t>(reply[4] - 0x30) : kFail;
  hvxccd_log(4, "HVXCCD | ZUD22.CPP | GetCFWSlotsNum | slots num = %d", slots);
  return slots;
}

uint32_t ZUD22::HVXCCDDarkGenerate(const uint8_t* frame, uint32_t w, uint32_t h) {
  const uint64_t samples = uint64_t{w} * h;
  // The mean needs samples 3300 to 403299, so smaller frames are refused before output.txt is
  // opened and an earlier list survives.
  if (!frame || samples < kMeanFrom + kMeanSamples) return kFail;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen("output.txt", "w"), &std::fclose);
  if (!out) return kFail;
  hvxccd_log(4, "HVXCCD|ZUD22.CPP|HVXCCDDarkGenerate| camx=%d,camy=%d", w, h);
  // A running mean, truncated at every step as the lists were always made.
  uint64_t mean = 0, last = 0;
  for (uint64_t k = 0; k < kMeanSamples; ++k) {
    last = pixel_at(frame, kMeanFrom + k);
    // Truncation at each step makes the result depend on sample order and can leave it below the
    // true mean: 10, 11, 12 give 10, then 21 / 2 = 10, then 32 / 3 = 10. Summing first and
    // dividing once would change which pixels are listed.
    mean = (last + mean * k) / (k + 1);
  }
  hvxccd_log(4, "HVXCCD|ZUD22.CPP|HVXCCDDarkGenerate| r=%d,j=%d", static_cast<int>(last), static_cast<int>(mean));
  for (uint64_t i = 0; i < samples; ++i) {
    const uint64_t v = pixel_at(frame, i);
    // Keeps pixels above twice the mean or below a fifth of it. With a mean of 100, 201 and 19 are
    // listed while 200 and 20 are not.
    if (!(v > 2 * mean || 5 * v < mean)) continue;
    const uint64_t x = i % w, y = i / w;
    hvxccd_log(4, "HVXCCD|ZUD22.CPP|HVXCCDDarkGenerate| r=%d,j=%d,i=%d", static_cast<int>(v), static_cast<int>(mean),
               static_cast<int>(i));
    hvxccd_log(4, "HVXCCD|ZUD22.CPP|HVXCCDDarkGenerate| x=%d,y=%d", static_cast<int>(x), static_cast<int>(y));
    // A mean of 0 lists every non-zero pixel, and the ratio is then written as 0 to avoid the
    // division.
    const float ratio = mean == 0 ? 0.0f : static_cast<float>(v) / static_cast<float>(mean);
    std::fprintf(out.get(), "%d %d %.2f\n", static_cast<int>(x), static_cast<int>(y), static_cast<double>(ratio));
  }
  return 0;
}

// Reads lines in the format HVXCCDDarkGenerate writes, but from input.txt, not output.txt. A
// missing list or a null frame still answers 0 and changes nothing.
uint32_t ZUD22::HVXCCDDarkProcess(uint32_t w, uint32_t h, uint8_t* frame) {
  hvxccd_log(4, "HVXCCD|ZUD22.CPP|HVXCCDDarkProcess| camx=%d,camy=%d", w, h);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen("input.txt", "r"), &std::fclose);
  if (!in || !frame) return 0;
  struct Entry {
    uint32_t x, y;
  };
  std::vector<Entry> entries;
  char line[256];
  while (entries.size() < kMostListed && std::fgets(line, sizeof line, in.get())) {
    int x = 0, y = 0;
    float ratio = 0;
    // The ratio must be present for the line to count, though the correction does not use it.
    if (std::sscanf(line, "%d %d %f", &x, &y, &ratio) != 3) continue;
    // Edge pixels lack one of the four neighbours and are dropped. The signed 64-bit limits go
    // negative for widths or heights below 2, which then refuse everything.
    if (x < 1 || y < 1 || int64_t{x} > int64_t{w} - 2 || int64_t{y} > int64_t{h} - 2) continue;
    entries.push_back({static_cast<uint32_t>(x), static_cast<uint32_t>(y)});
  }
  in.reset();
  // Corrections are made in place and in list order, so a listed pixel next to an earlier one is
  // averaged from the value already replaced.
  for (const Entry& e : entries) AverageFour(e.x, e.y, w, h, frame);
  return 0;
}

uint32_t ZUD22::AverageFour(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t* frame) {
  if (!frame || x < 1 || y < 1 || uint64_t{x} + 2 > w || uint64_t{y} + 2 > h) return kFail;
  // Sample indices of the pixel and its vertical neighbours: x 10, y 2 and w 2856 give 5722, 2866
  // and 8578. The bounds check above keeps all of them inside the frame.
  const uint64_t i = x + uint64_t{y} * w, up = i - w, down = i + w;
  const uint16_t old = pixel_at(frame, i);
  hvxccd_log(4, "HVXCCD|ZUD22.CPP|AverageFour| v=%d,u=%d,i=%d", x, y, static_cast<int>(i));
  hvxccd_log(4, "HVXCCD|ZUD22.CPP|AverageFour| *p=%d,*q=%d,r=%d", frame[2 * i], frame[2 * i + 1], old);
  const uint16_t right = pixel_at(frame, i + 1), left = pixel_at(frame, i - 1), above = pixel_at(frame, up),
                 below = pixel_at(frame, down);
  // Four samples can sum to 262140, so the addition is done in 32 bits; the shift rounds down, as
  // 100 + 102 + 98 + 101 = 401 gives 100.
  const uint16_t value = static_cast<uint16_t>((uint32_t{right} + left + above + below) >> 2);
  frame[2 * i] = static_cast<uint8_t>(value);
  frame[2 * i + 1] = static_cast<uint8_t>(value >> 8);
  hvxccd_log(4, "HVXCCD|ZUD22.CPP|AverageFour| i=%d,i1=%d,i2=%d,i3=%d,i4=%d", static_cast<int>(i),
             static_cast<int>(i + 1), static_cast<int>(i - 1), static_cast<int>(up), static_cast<int>(down));
  hvxccd_log(4, "HVXCCD|ZUD22.CPP|AverageFour| *p=%d,*p1=%d,*p2=%d,*p3=%d,*p4=%d", value & 0xFF, right & 0xFF,
             left & 0xFF, above & 0xFF, below & 0xFF);
  hvxccd_log(4, "HVXCCD|ZUD22.CPP|AverageFour| *q=%d,*q1=%d,*q2=%d,*q3=%d,*q4=%d", value >> 8, right >> 8, left >> 8,
             above >> 8, below >> 8);
  hvxccd_log(4, "HVXCCD|ZUD22.CPP|AverageFour| r=%d,r1=%d,r2=%d,r3=%d,r4=%d,r5=%d", old, right, left, above, below,
             value);
  return 0;
}

// The caller owns the camera and may delete it through the base pointer, whose destructor is
// virtual.
std::unique_ptr<HVXBASE> new_ZUD22() { return std::make_unique<ZUD22>(); }
std::unique_ptr<HVXBASE> new_RIV21() { return std::make_unique<RIV21>(); }
std::unique_ptr<HVXBASE> new_DUR23() { return std::make_unique<DUR23>(); }
