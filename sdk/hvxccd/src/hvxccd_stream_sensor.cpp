/*
 * Works out the sensor timing of an exposure and takes single frames out of a running stream.
 * stream_timing turns the exposure into lines and keeps the window's frame if the shutter line
 * fits; otherwise it lengthens the frame, and past the frame counter it lengthens the line
 * instead. begin_stream_single_frame starts the stream if flagquit is set, then restarts the
 * sensor's frame.
 */
#include "sdk/hvxccd/src/hvxccd_stream_sensor.h"

#include <algorithm>
#include <limits>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

// Half the int64 range leaves room for the difference of two such values.
int64_t whole(double v) {
  return hvxccd_saturate(v, std::numeric_limits<int64_t>::min() / 2, std::numeric_limits<int64_t>::max() / 2);
}

}  // namespace

// With 10000 us, pllratio 0.5 and hmax 20 the exposure is 1000 lines; for vmax_ref 1200, floor 10
// and offset 0 the shutter line is 200 and the frame stays. At 50000 us it is 5000 lines, so shs
// becomes 10 and vmax 5010.
Stream_Timing stream_timing(double microseconds, double pllratio, uint32_t hmax, uint32_t vmax_ref,
                            const Stream_Timing_Limits& limits) {
  const int64_t floor = limits.shs_floor;
  const auto shutter_in = [&](int64_t vmax, double lines) { return std::max<int64_t>(whole(vmax - lines), floor); };
  double lines = microseconds / pllratio / hmax;
  int64_t vmax = vmax_ref;
  int64_t shs = whole(vmax - lines - limits.shutter_offset);
  Stream_Timing t;
  const bool too_short = limits.floor_is_short ? shs <= floor : shs < floor;
  if (shs > limits.shs_max || too_short) {
    // The frame follows the exposure, at least the window's shortest.
    t.followed = true;
    shs = floor;
    vmax = whole(floor + lines);
    // Can happen through the shutter offset: with floor 10, offset 10, vmax_ref 1200 and 1185
    // lines, shs is 5 and vmax 1195, so vmax goes back to 1200 and shs to 15.
    if (vmax_ref > vmax) {
      t.raised = true;
      vmax = vmax_ref;
      shs = shutter_in(vmax, lines);
    }
  }
  if (limits.pin && vmax > kStreamFrameLengthEnd) {
    // Beyond the frame counter: the frame is pinned and the line stretched.
    t.pinned = true;
    vmax = kStreamFrameLengthEnd;
    shs = floor;
    int64_t stretched = whole(microseconds / static_cast<double>(vmax - shs) / pllratio);
    // The shortest allowed line is longer than needed, so the exposure takes fewer lines and the
    // shutter moves later. For 20000000 us, pllratio 0.5 and floor 10 about 38 is needed; a
    // minimum of 40 gives 1000000 lines and shs 48575.
    if (limits.hmax_min > stretched) {
      stretched = limits.hmax_min;
      lines = microseconds / pllratio / static_cast<double>(stretched);
      shs = shutter_in(vmax, lines);
    }
    hmax = static_cast<uint32_t>(std::clamp<int64_t>(stretched, 0, 0xFFFF));
  }
  t.hmax = hmax;
  // Clamped so that a negative value becomes 0 rather than wrapping.
  t.vmax = static_cast<uint32_t>(std::clamp<int64_t>(vmax, 0, 0xFFFFFFFF));
  t.shs = static_cast<uint32_t>(std::clamp<int64_t>(shs, 0, 0xFFFFFFFF));
  return t;
}

// The caller passes a vmax of at least 1024, or the subtraction wraps. For 0x12345A78 the first
// four bytes are 56 78 12 34.
std::array<uint8_t, 8> long_frame_command(uint32_t vmax) {
  const auto put = [](uint8_t* to, uint32_t v) {
    to[0] = static_cast<uint8_t>(v >> 8);
    to[1] = static_cast<uint8_t>(v);
    to[2] = static_cast<uint8_t>(v >> 24);
    to[3] = static_cast<uint8_t>(v >> 16);
  };
  std::array<uint8_t, 8> bytes{};
  put(bytes.data(), vmax - 1024);
  put(bytes.data() + 4, 4096);
  return bytes;
}

void send_output_depth(HVXCAM& camera, hvxccd_handle* handle, bool deep, const char* unit) {
  const uint8_t depth = deep ? 1 : 0;
  if (camera.vendTXD_Ex(handle, 0xD1, 0, 0, &depth, 1) != 0)
    hvxccd_log(4, "HVXCCD|%s|SetChipBitsMode|SetChipBitsMode", unit);
}

uint32_t begin_stream_single_frame(HVX5IIIBASE& camera, hvxccd_handle* handle, const char* unit) {
  hvxccd_log(4, "HVXCCD|%s|BeginSingleExposure|START", unit);
  hvxccd_clearFrameQueue(handle);
  if (camera.flagquit != 0) {
    hvxccd_log(4, "HVXCCD|%s|BeginSingleExposure|Single Capture Begin with Initial/Re-Initial asyn read thread", unit);
    const uint8_t start = 1;
    camera.vendTXD(handle, 0xD0, &start, 1);
    camera.ReSetParams2cam(handle);
    // Rounds up to whole bytes, so 12 bits become 16.
    const uint32_t depth = (camera.chipoutputbits + 7) / 8 * 8;
    // The product is taken in 64 bits before the division: 1920 x 1200 at 16 bits gives 4608000
    // bytes.
    InitAsyQCamLive(handle, camera.chipoutputsizex, camera.chipoutputsizey, depth,
                    static_cast<uint32_t>(uint64_t{camera.chipoutputsizex} * camera.chipoutputsizey * depth / 8));
    BeginAsyQCamLive(handle);
    camera.flagquit = 0;
    camera.liverunning = 1;
  } else {
    hvxccd_log(4, "HVXCCD|%s|BeginSingleExposure|Signle Frame Capture Begin", unit);
  }
  hvxccd_log(4, "HVXCCD|%s|BeginSingleExposure|FALSE SINGLE FRAME MOD|SENSOR SLEEP", unit);
  camera.writeCmosRegister8(handle, 0x200, 1);
  hvxccd_log(4, "HVXCCD|%s|BeginSingleExposure|FALSE SINGLE FRAME MOD|SENSOR AWAKE", unit);
  camera.writeCmosRegister8(handle, 0x200, 0);
  hvxccd_sleepMs(50);
  // flagquit was 0 when the sensor was restarted, so a raised flag here came in during the writes
  // or the sleep.
  if (camera.flagquit != 0) {
    // A cancel came meanwhile: the next frame counts as changed and one is dropped.
    camera.updateskipframes = 1;
    camera.isusbtrafficupdate = 1;
  }
  hvxccd_log(4, "HVXCCD|%s|BeginSingleExposure|END", unit);
  return HVXCCD_READ_DIRECTLY;
}

