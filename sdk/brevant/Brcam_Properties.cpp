// Camera properties: routed driver requests, the ids the host answers itself, the host
// lookup table that stands in for brightness, contrast and gamma, and the camera reset.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/Brcam_Requests.h"

namespace {

// Reads, queries and writes numbered camera properties, choosing by id who answers: the colour
// pipeline on the host, the driver, or state kept in the device. Ids 0, 1 and 5 go to the driver
// first and fall back to a lookup table that is built and uploaded here. Ids without a case of
// their own are looked up in the route table, whose numbers become driver requests. The read
// function hands unlisted ids to the query function, which hands 80 to 84 back, so those five must
// keep their cases in the read function or the two would call each other without end.
struct Property_Range {
  uint32_t flags;
  int32_t value;
  int32_t minimum;
  int32_t maximum;
};
// The set request states a size of 8 bytes and the query request 16, the sizes of this record and
// of the four-field one. A field added to either would no longer agree with the size in its
// request number.
struct Property_Value {
  uint32_t flags;
  int32_t value;
};

// Bit 31 of a flags word: the property exists. An answer without it counts as unsupported even
// when the request itself succeeded.
constexpr uint32_t present = 0x80000000u;
constexpr uint32_t failed = 1u << 19;

// Some properties have one number for both directions, others two, as id 21 with 0xC7 to query and
// 0xC8 to set. The callers turn a 0 into a failure before a request is built.
struct Route {
  uint32_t id;
  uint8_t query;  // 0: none
  uint8_t set;    // 0: none
};

// Ids 108, 174 and 521 to 524 have no set number, so writes to them are refused. Ids 0, 1 and 5
// are listed for their request numbers although they take the table path.
constexpr Route routes[] = {
    {0, 0xE4, 0xE4},   {1, 0xE3, 0xE3},   {5, 0xE2, 0xE2},   {20, 0x98, 0x98},
    {21, 0xC7, 0xC8},  {22, 0xC9, 0xCA},  {40, 0x9E, 0x9E},  {41, 0x9F, 0x9F},
    {42, 0xA2, 0xA2},  {43, 0xA0, 0xA0},  {44, 0xA1, 0xA1},  {50, 0x99, 0x99},
    {51, 0xA3, 0xA3},  {52, 0xA4, 0xA4},  {53, 0xA5, 0xA5},  {54, 0xA6, 0xA6},
    {55, 0xA7, 0xA7},  {56, 0x94, 0x94},  {63, 0xAF, 0xAF},  {96, 0xCB, 0xCC},
    {97, 0xCD, 0xCE},  {98, 0xCF, 0xD0},  {99, 0xD1, 0xD2},  {100, 0xA9, 0xA9},
    {103, 0xE7, 0xE7}, {105, 0xDC, 0xDC}, {106, 0xAB, 0xAB}, {107, 0xEF, 0xEF},
    {108, 0xB7, 0},    {109, 0xDE, 0xDE}, {110, 0xDF, 0xDF}, {116, 0xAA, 0xAA},
    {117, 0xF8, 0xF8}, {120, 0xC5, 0xC6}, {121, 0xF5, 0xF5}, {122, 0xF6, 0xF6},
    {126, 0xE5, 0xE5}, {163, 0xD6, 0xD6}, {170, 0xF1, 0xF1}, {172, 0xE0, 0xE0},
    {173, 0xF7, 0xF7}, {174, 0xF3, 0},    {178, 0xF9, 0xF9}, {186, 0xF0, 0xF0},
    {187, 0xF2, 0xF2}, {188, 0xF4, 0xF4}, {189, 0xFB, 0xFB}, {190, 0xFC, 0xFC},
    {521, 0xEA, 0},    {522, 0xEB, 0},    {523, 0xE8, 0},    {524, 0xE9, 0},
};

// Gives null for an unknown id. The table path uses the result without a null test, so ids 0, 1
// and 5 must stay in the list.
const Route* route_of(uint32_t id) {
  for (const Route& route : routes)
    if (route.id == id) return &route;
  return nullptr;
}

// The span 64 to 79 is wider than what the pipeline serves: 67, 68 and 75 to 79 are claimed here
// and then refused by query and set, so they never get as far as the route table.
bool is_pipeline_id(uint32_t id) { return id == 2 || id == 3 || (id >= 64 && id <= 79); }
// Id 0 is brightness, 1 is contrast and 5 is gamma; the query and set functions pick the parameter
// in that way.
bool is_lut_id(uint32_t id) { return id == 0 || id == 1 || id == 5; }

struct Host_Range {
  int32_t minimum, maximum;
};
// Limits that a query reports when the host answers. Ids 2, 3 and 69 to 74 count in hundredths, so
// 18000 means 180.00, while 64 to 66 are plain numbers. The set functions pass values on without
// comparing them with these limits.
Host_Range host_range(uint32_t id) {
  switch (id) {
    case 0: return {-10000, 10000};
    case 1: return {0, 10000};
    case 5: return {1, 500};
    case 2: return {-18000, 18000};
    case 3: return {0, 200};
    // The setters take method 9 and matrix id 16, so the ranges reach them.
    case 64: return {0, 9};
    case 65: return {0, 16};
    case 66: return {0, 3};
    case 69: case 70: return {-100, 100};
    case 71: return {0, 200};
    default: return {0, 250};  // 72 to 74
  }
}

// Hands the result back unchanged, so that a caller can record an error and still return the
// driver's own negative number.
int fail(BrcamDevice* device, uint32_t code, int result) {
  BrcamSetError(device, code);
  return result;
}

// Flag checks of a query answer.
int check_flags(BrcamDevice* device, uint32_t flags) {
  // Presence is tested first: without that bit the property is unsupported, whatever bit 19 says.
  if (!(flags & present)) return fail(device, BrcamPropertyUnsupported, -1);
  if (flags & failed) return fail(device, BrcamDriverFailed, -1);
  return 0;
}

// Turns driver units into host units, in 64 bits so that the product cannot overflow. Gamma is
// rounded because setting cuts the fraction off: 45 is sent as 1843, and (184300 + 2048) / 4096
// gives 45 again, where plain division would give 44.
int32_t scale_query(uint32_t id, int32_t raw) {
  const int64_t v = raw;
  switch (id) {
    case 0: return int32_t(v * 10000 / 65536);
    case 1: return int32_t(v * 100 / 4096);
    default: return int32_t((v * 100 + 2048) / 4096);
  }
}
// The way back from host units: brightness 2500 becomes 16384, and contrast or gamma 100 becomes
// 4096. The division cuts toward zero.
int32_t scale_set(uint32_t id, int32_t value) {
  const int64_t v = value;
  switch (id) {
    case 0: return int32_t(v * 65536 / 10000);
    default: return int32_t(v * 4096 / 100);
  }
}

// Raw hundredths of a setting: 100 x + 0.5 taken toward zero (so a negative half hundredth
// reads one hundredth nearer zero); beyond the raw range it saturates.
int32_t raw_hundredths(double value, double half = 0.5) {
  // With the default half, 1.234 becomes 123.4, then 123.9, and is cut to 123.
  const double raw = std::trunc(100 * value + half);
  // A NaN passes through the clamp unchanged, and converting it to an integer is undefined, so it
  // is caught first. The clamp does the same service for numbers outside the 32-bit range.
  if (std::isnan(raw)) return 0;
  return int32_t(std::clamp(raw, double(INT32_MIN), double(INT32_MAX)));
}

// Creates the pipeline when needed and reads one setting from it. A failed creation is returned as
// it is; the demosaic method and the correction matrix return the pipeline's own result, the
// others 0.
int query_pipeline(BrcamDevice* device, uint32_t id, int32_t* value) {
  const int created = BrcamCreateColourPipeline(device);
  if (created < 0) return created;
  const BrcamColourPipeline* pipe = device->pipeline.get();
  double a = 0, b = 0, c = 0;
  int32_t mirror = 0, flip = 0;
  switch (id) {
    case 2: BrcamPipeGetHue(pipe, &a); *value = raw_hundredths(a); return 0;
    case 3: BrcamPipeGetSaturation(pipe, &a, &b); *value = raw_hundredths(a); return 0;
    case 64: return BrcamPipeGetDemosaicMethod(pipe, value);
    case 65: return BrcamPipeGetCorrectionMatrix(pipe, value);
    // Mirror is bit 0 and flip is bit 1, so both together read 3. The set function takes the
    // number apart in the same way.
    case 66:
      BrcamPipeGetConversionFlags(pipe, &mirror, &flip);
      *value = 2 * (flip != 0) + (mirror != 0);
      return 0;
    case 69: case 70:
      BrcamPipeGetChromaOffsets(pipe, &a, &b);
      *value = raw_hundredths(id == 69 ? a : b);
      return 0;
    case 71: BrcamPipeGetDigitalGain(pipe, &a); *value = raw_hundredths(a); return 0;
    // These three gains pass a half of 0 and are cut instead of rounded: 1.239 reads 123, where
    // the digital gain of id 71 would read 124.
    case 72: case 73: case 74:
      BrcamPipeGetDigitalRgbGains(pipe, &a, &b, &c);
      *value = raw_hundredths(id == 72 ? a : id == 73 ? b : c, 0);
      return 0;
    default: return fail(device, BrcamDriverFailed, -1);
  }
}

// The pipeline operation's own result is the property's; a refusal records no error.
int set_pipeline(BrcamDevice* device, uint32_t id, int32_t value) {
  const int created = BrcamCreateColourPipeline(device);
  if (created < 0) return created;
  BrcamColourPipeline* pipe = device->pipeline.get();
  // The division is done in double, so that 150 becomes 1.5 and not 1.
  const double scaled = double(value) / 100;
  switch (id) {
    case 2: return BrcamPipeSetHue(pipe, scaled);
    // One number sets both saturation values; the query reads back the first of them.
    case 3: return BrcamPipeSetSaturation(pipe, scaled, scaled);
    case 64: return BrcamPipeSetDemosaicMethod(pipe, value);
    case 65: return BrcamPipeSetCorrectionMatrix(pipe, value);
    case 66: return BrcamPipeSetConversionFlags(pipe, value & 1, (value >> 1) & 1);
    // Each of these keeps the other settings of its group as they are when it is made: the
    // pipeline reads and writes them in one step.
    case 69: case 70: return BrcamPipeSetChromaOffset(pipe, int(id - 69), scaled);
    case 71: return BrcamPipeSetDigitalGain(pipe, scaled);
    case 72: case 73: case 74: return BrcamPipeSetDigitalRgbGain(pipe, int(id - 72), scaled);
    default: return fail(device, BrcamDriverFailed, -1);
  }
}

// Bits of the processing flags the device can honour.
uint32_t allowed_processing(const BrcamDevice* device) {
  const BrcamCalibrationCache& cache = device->calibration;
  uint32_t mask = 0;
  // Either defect list permits 0x8000, but 0x40 needs the extra list. The query of id 109 clears
  // these bits from the host's flags by the same tests, so a change here has to be made there too.
  if (cache.defect_list || cache.extra_defect_list) mask |= 0x8000;
  if (cache.column_defects) mask |= 0x4000;
  if (cache.cluster_defects) mask |= 0x1000;
  if (cache.extra_defect_list) mask |= 0x40;
  if ((device->descriptor_flags & 4) || BrcamModelSupportsFrameEnhance(device->model_id))
    mask |= 0x800;
  if (device->descriptor_flags & 1) mask |= 0x400;
  return mask;
}

// The record is cleared first, so a property the driver leaves untouched reads as not present.
// Only the request itself is judged here; the flags of the answer are left to check_flags.
int routed_query(BrcamDevice* device, uint8_t number, Property_Range* range) {
  *range = {};
  const int result = BrcamDevRequest(device, brcam_request::property_query(number), range);
  if (result < 0) BrcamSetError(device, BrcamDriverFailed);
  return result;
}

// Null outputs are skipped, so a caller can ask for any part of the answer.
void write_outputs(int32_t* minimum, int32_t* maximum, int32_t* value, uint32_t* flags,
                   const Property_Range& range) {
  if (minimum) *minimum = range.minimum;
  if (maximum) *maximum = range.maximum;
  if (value) *value = range.value;
  if (flags) *flags = range.flags;
}

// Builds the host table of the three parameters and uploads it, with the table lock held by
// the caller.
int set_lut_parameters(BrcamDevice* device, int64_t gamma, int64_t contrast,
                       int64_t brightness);

// Bit 31 is left out of this scan and of the one below. For 0x16, with bits 1, 2 and 4 set, they
// give 1 and 4. When no lower bit is set they give 0 and 1, the pair that the query reports for an
// empty word.
uint32_t lowest_bit(uint32_t word) {
  for (uint32_t i = 0; i < 31; ++i)
    if (word & (1u << i)) return i;
  return 0;
}
uint32_t highest_bit(uint32_t word) {
  // The counter is signed because an unsigned one would never fall below 0 and the loop would not
  // end.
  for (int i = 30; i >= 0; --i)
    if (word & (1u << i)) return uint32_t(i);
  return 1;
}

}  // namespace

// The outputs are zeroed before anything can fail, so a caller reads defined numbers after an
// error as well. Answers are written before their flags are checked, so a result of -1 can come
// with numbers filled in.
int BrcamDevQueryProperty(BrcamDevice* device, uint32_t id, int32_t* minimum, int32_t* maximum,
                          int32_t* value, uint32_t* flags) {
  int32_t ignored_value = 0;
  if (!value) value = &ignored_value;
  if (minimum) *minimum = 0;
  if (maximum) *maximum = 0;
  *value = 0;
  if (flags) *flags = 0;
  Property_Range range{};

  if (is_pipeline_id(id)) {
    if (id == 67 || id == 68 || id >= 75) return fail(device, BrcamDriverFailed, -1);
    const int result = query_pipeline(device, id, &range.value);
    if (result < 0) return result;
    const Host_Range limits = host_range(id);
    range = {present, range.value, limits.minimum, limits.maximum};
    write_outputs(minimum, maximum, value, flags, range);
    return 0;
  }
  if (is_lut_id(id)) {
    const Route* route = route_of(id);
    const int result =
        BrcamDevRequest(device, brcam_request::property_query(route->query), &range);
    // The driver's answer is used only if the request succeeded and the property is present.
    // Otherwise the host table answers, with its own limits and the present bit set.
    if (result >= 0 && (range.flags & present)) {
      range.minimum = scale_query(id, range.minimum);
      range.maximum = scale_query(id, range.maximum);
      range.value = scale_query(id, range.value);
      write_outputs(minimum, maximum, value, flags, range);
      return check_flags(device, range.flags);
    }
    // These are the neutral settings: gamma 100 gives the exponent 1, contrast 100 the factor 1
    // and brightness 0 no offset. They stand when the table parameters cannot be read.
    int64_t gamma = 100, contrast = 100, brightness = 0;
    if (BrcamDevGetLutParameters(device, &gamma, &contrast, &brightness) < 0) {
      gamma = 100;
      contrast = 100;
      brightness = 0;
    }
    const Host_Range limits = host_range(id);
    const int64_t current = id == 0 ? brightness : id == 1 ? contrast : gamma;
    range = {present, int32_t(current), limits.minimum, limits.maximum};
    write_outputs(minimum, maximum, value, flags, range);
    return 0;
  }
  switch (id) {
    case 59: {
      uint32_t word = 0;
      // Stream mode 0 takes the video request; any other mode takes the still one.
      int result = BrcamDevRequest(
          device, brcam_request::get_subsampling[device->stream_mode ? 1 : 0], &word);
      if (result < 0) return fail(device, BrcamDriverFailed, result);
      uint32_t caps = 0;
      result = BrcamDevRequest(device, brcam_request::subsampling_caps, &caps);
      if (result < 0) return fail(device, BrcamDriverFailed, result);
      range = {caps, int32_t(word), int32_t(caps & 0xFFFF), int32_t(caps >> 16)};
      write_outputs(minimum, maximum, value, flags, range);
      return check_flags(device, range.flags);
    }
    case 80: case 81: case 82: case 83: case 84: {
      // These values have no range, so minimum and maximum stay 0. Success is reported as 1 here,
      // not 0, so callers should test for a negative result.
      const int result = BrcamDevGetProperty(device, id, &range.value, &range.flags);
      if (result < 0) return result;
      write_outputs(minimum, maximum, value, flags, range);
      return 1;
    }
    case 176: case 177: {
      const BrcamStreamFormat& state = id == 176 ? device->video : device->still;
      // The limits are the lowest and highest bit numbers set in the capability word, or 0 and 1
      // when it is empty.
      const uint32_t caps = device->enhancement_caps;
      range.value = int32_t(state.enhancement);
      range.minimum = caps ? int32_t(lowest_bit(caps)) : 0;
      range.maximum = caps ? int32_t(highest_bit(caps)) : 1;
      // Bit 27 of the native format word decides whether the property exists. Without it the
      // numbers are still written, but the result is -1.
      range.flags = (device->native_format_word & (1u << 27)) ? present : 0;
      write_outputs(minimum, maximum, value, flags, range);
      return check_flags(device, range.flags);
    }
    case 257: {
      int32_t word = 0;
      const int result = BrcamDevRequest(device, brcam_request::timeout_get, &word);
      if (result < 0) return fail(device, BrcamDriverFailed, result);
      // The flags are 0, which check_flags would take for an unsupported property, so this case
      // returns success directly.
      range = {0, word, -1, 3600000};
      write_outputs(minimum, maximum, value, flags, range);
      return 0;
    }
    case 525: {
      uint32_t word = 0;
      const int result = BrcamDevRequest(device, brcam_request::timestamp_enable_get, &word);
      if (result < 0) return fail(device, BrcamDriverFailed, result);
      // The driver's word is the flags output here, and the value stays 0.
      range.flags = word;
      write_outputs(minimum, maximum, value, flags, range);
      return 0;
    }
    default: break;
  }
  const Route* route = route_of(id);
  if (!route || !route->query) return fail(device, BrcamDriverFailed, -1);
  const int result = routed_query(device, route->query, &range);
  if (result < 0) return result;
  if (id == 109) {
    const BrcamCalibrationCache& cache = device->calibration;
    // The host's processing bits are added to the driver's. A bit whose calibration data is not
    // loaded is dropped from the host's share first, as 0x4000 is without column defects. The
    // present bit is part of that share, so a successful query of id 109 reports the property as
    // present.
    uint32_t host = device->processing_flags | present;
    if (!cache.defect_list && !cache.extra_defect_list) host &= ~0x8000u;
    if (!cache.extra_defect_list) host &= ~0x40u;
    if (cache.column_defects) host |= present;
    else host &= ~0x4000u;
    if (cache.cluster_defects) host |= present;
    else host &= ~0x1000u;
    range.flags |= host;
  }
  write_outputs(minimum, maximum, value, flags, range);
  return check_flags(device, range.flags);
}

// Null pointers are aimed at locals so that the cases can store without testing. Ids without a
// case go to the query function with no range pointers.
int BrcamDevGetProperty(BrcamDevice* device, uint32_t id, int32_t* value, uint32_t* flags) {
  int32_t ignored = 0;
  uint32_t ignored_flags = 0;
  if (!value) value = &ignored;
  if (!flags) flags = &ignored_flags;
  switch (id) {
    case 59: {
      uint32_t words[2] = {0, 0};
      const int result = BrcamDevRequest(device, brcam_request::subsampling_word, words);
      if (result < 0) return fail(device, BrcamDriverFailed, result);
      *flags = words[0];
      *value = int32_t(words[1]);
      return 0;
    }
    case 80: {
      // Several codes share a layout: 12 and 31 both give 8. A code in none of the groups fails
      // instead of being reported as some default layout.
      const uint32_t code = device->native_format_word & 0xFF;
      int32_t layout;
      if (code == 0 || code == 5 || code == 6) layout = 0;
      else if (code == 8 || code == 12 || code == 19 || code == 23 || code == 24 || code == 31)
        layout = 8;
      else if (code == 9 || code == 13 || code == 18 || code == 22 || code == 25 || code == 30)
        layout = 9;
      else if (code == 10 || code == 14 || code == 17 || code == 21 || code == 26 || code == 29)
        layout = 10;
      else if (code == 11 || code == 15 || code == 16 || code == 20 || code == 27 || code == 28)
        layout = 11;
      else return fail(device, BrcamDriverFailed, -1);
      *value = layout;
      *flags = 0x80010000u | (BrcamDevIsLittleEndian16(device) ? 0x8000u : 0u);
      return 0;
    }
    // Width and height come from the crop state held in the device, so no request is made that
    // could fail.
    case 81: case 82:
      *value = int32_t(id == 81 ? device->crop.bounds.width : device->crop.bounds.height);
      *flags = 0x80010000u;
      return 0;
    case 83: case 84: {
      uint32_t word = 0;
      const int result = BrcamDevRequest(device, brcam_request::two_values, &word);
      if (result < 0) return fail(device, BrcamDriverFailed, result);
      *value = int32_t(id == 83 ? (word & 0xFF) : (word >> 16));
      *flags = 0x80010000u;
      return 0;
    }
    case 87: {
      uint32_t words[2] = {0, 0};
      const int result = BrcamDevRequest(device, brcam_request::subsampling_word, words);
      if (result < 0) return fail(device, BrcamDriverFailed, result);
      *value = int32_t(words[0] & 0xFF);
      *flags = present;
      return 0;
    }
    default:
      return BrcamDevQueryProperty(device, id, nullptr, nullptr, value, flags);
  }
}

// Success is any number that is not negative: routed ids return the driver's own result, while the
// table path returns 0 when the driver takes the value.
int BrcamDevSetProperty(BrcamDevice* device, uint32_t id, int32_t value, uint32_t flags) {
  if (is_pipeline_id(id)) {
    if (id == 67 || id == 68 || id >= 75) return fail(device, BrcamDriverFailed, -1);
    return set_pipeline(device, id, value);
  }
  if (is_lut_id(id)) {
    const Route* route = route_of(id);
    // The driver gets its own units, so a contrast of 150 is sent as 6144. The host path below
    // uses the value unscaled.
    Property_Value record{flags, scale_set(id, value)};
    // A refusal here only means that the host table has to do the work, so no error is recorded
    // for it.
    if (BrcamDevRequest(device, brcam_request::property_set(route->set), &record) >= 0) return 0;
    // The other two parameters are read and the table uploaded in one hold of the lock: a
    // change made meanwhile on another thread would otherwise be undone with the values read
    // before it.
    const std::scoped_lock lock(device->lut_mutex);
    int64_t gamma = 100, contrast = 100, brightness = 0;
    if (BrcamDevGetLutParameters(device, &gamma, &contrast, &brightness) < 0) {
      gamma = 100;
      contrast = 100;
      brightness = 0;
    }
    (id == 0 ? brightness : id == 1 ? contrast : gamma) = value;
    // The lock is already held, so the inner function is called; BrcamDevSetLutParameters would
    // take the same lock again.
    return set_lut_parameters(device, gamma, contrast, brightness);
  }
  switch (id) {
    case 109: {
      // The host keeps only the bits it can honour, while the driver is sent the caller's flags in
      // full. A driver that does not report the property is passed over, and the call still
      // succeeds.
      device->processing_flags = flags & allowed_processing(device);
      Property_Range range{};
      if (BrcamDevRequest(device, brcam_request::property_query(0xDE), &range) >= 0 &&
          (range.flags & present)) {
        Property_Value record{flags, value};
        const int result = BrcamDevRequest(device, brcam_request::property_set(0xDE), &record);
        if (result < 0) return fail(device, BrcamDriverFailed, result);
      }
      return 0;
    }
    case 176: case 177: {
      if (device->control_only || device->reduced) return -1;
      const bool video = id == 176;
      // Only the channel that is streaming now is refused. In stream mode 1 or 2 the video setting
      // can still be changed, and in mode 0 the still one. This -16 comes without a recorded
      // error.
      if (device->streaming && (device->stream_mode == 0) == video) return -16;
      if (device->enhancement_caps == 0) return fail(device, BrcamPropertyUnsupported, -1);
      BrcamStreamFormat& state = video ? device->video : device->still;
      state.enhancement = uint32_t(value);
      // Nothing is sent to the driver here; the new setting is stored and its format marked as
      // pending.
      state.pending = 1;
      return 0;
    }
    case 257: {
      int32_t word = value;
      const int result = BrcamDevRequest(device, brcam_request::timeout_set, &word);
      return result < 0 ? fail(device, BrcamDriverFailed, result) : result;
    }
    case 519: case 520: case 525: {
      // These three requests carry the flags argument; the value argument plays no part in them.
      uint32_t word = flags;
      const unsigned long request = id == 519   ? brcam_request::timestamp_latch
                                    : id == 520 ? brcam_request::timestamp_clear
                                                : brcam_request::timestamp_enable_set;
      const int result = BrcamDevRequest(device, request, &word);
      return result < 0 ? fail(device, BrcamDriverFailed, result) : result;
    }
    default: break;
  }
  const Route* route = route_of(id);
  if (!route || !route->set) return fail(device, BrcamDriverFailed, -1);
  Property_Value record{flags, value};
  const int result = BrcamDevRequest(device, brcam_request::property_set(route->set), &record);
  return result < 0 ? fail(device, BrcamDriverFailed, result) : result;
}

bool BrcamDevGetPropertyBool(BrcamDevice* device, uint32_t id, int32_t* value, uint32_t* flags) {
  return BrcamDevGetProperty(device, id, value, flags) >= 0;
}

bool BrcamDevSetPropertyBool(BrcamDevice* device, uint32_t id, int32_t value, uint32_t flags) {
  return BrcamDevSetProperty(device, id, value, flags) >= 0;
}

bool BrcamDevQueryPropertyBool(BrcamDevice* device, uint32_t id, int32_t* minimum,
                               int32_t* maximum, int32_t* value, uint32_t* flags) {
  const int result = BrcamDevQueryProperty(device, id, minimum, maximum, value, flags);
  // The swap needs both ends, so a caller that passes just one pointer gets that end unswapped.
  if (BrcamPropertyIsInverted(id) && minimum && maximum) std::swap(*minimum, *maximum);
  return result >= 0;
}

// A probe returns the size of the driver's record, and that size tells which kind it is: 268 bytes
// are a 256-byte table and three 32-bit words, 12 bytes are the words alone. Any other size that
// is not negative reports the defaults. The outputs are written only on success. No lock is taken
// here, so a caller that reads in order to change must hold it.
int BrcamDevGetLutParameters(BrcamDevice* device, int64_t* gamma, int64_t* contrast,
                             int64_t* brightness) {
  // The order gamma, contrast, brightness must match the header that set_lut_parameters writes.
  int32_t words[3] = {100, 100, 0};
  int result = BrcamDevRequest(device, brcam_request::plain_lut_probe, nullptr);
  if (result < 0) {
    result = BrcamDevRequest(device, brcam_request::packed_lut_probe, nullptr);
    if (result == 12) {
      result = BrcamDevRequest(device, brcam_request::packed_lut_header, words);
    } else if (result > 0) {
      result = 0;  // a header of another size: report the defaults
    }
  } else if (result == 268) {
    uint8_t record[268] = {};
    result = BrcamDevRequest(device, brcam_request::plain_lut_read, record);
    if (result >= 0) std::memcpy(words, record + 256, sizeof words);
  } else if (result > 0) {
    result = 0;
  }
  if (result < 0) return fail(device, BrcamDriverFailed, result);
  if (gamma) *gamma = words[0];
  if (contrast) *contrast = words[1];
  if (brightness) *brightness = words[2];
  return 0;
}

// For callers that supply all three parameters, so nothing has to be read back first. It takes the
// table lock that the inner function expects.
int BrcamDevSetLutParameters(BrcamDevice* device, int64_t gamma, int64_t contrast,
                             int64_t brightness) {
  const std::scoped_lock lock(device->lut_mutex);
  return set_lut_parameters(device, gamma, contrast, brightness);
}

namespace {

int set_lut_parameters(BrcamDevice* device, int64_t gamma, int64_t contrast,
                       int64_t brightness) {
  // The table is built with the exponent 100 / gamma; a gamma below 1 has no table.
  if (gamma < 1) return fail(device, BrcamInvalidParameter, -22);
  const double p = 100.0 / double(gamma);
  const int32_t header[3] = {int32_t(gamma), int32_t(contrast), int32_t(brightness)};
  if (BrcamDevRequest(device, brcam_request::plain_lut_probe, nullptr) >= 0) {
    uint8_t record[268];
    // Scales the power curve so that its top is 255 again. With gamma 200, p is 0.5 and k about
    // 15.97, so an input of 64 gives 8 * 15.97 and is stored as 127.
    const double k = std::pow(255.0, 1 - p);
    for (int i = 0; i < 256; ++i) {
      // Brightness shifts the input, then contrast stretches it around the middle, 128. With
      // brightness 1000 and contrast 200, input 100 becomes 25 + 100 - 128 = -3, then -6, then
      // 122.
      int64_t e = brightness * 256 / 10000 + i - 128;
      e = contrast * e / 100;
      e += 128;
      // The ends are cut off before the power is taken: a negative base with a fractional exponent
      // gives NaN, which cannot be converted to a byte.
      record[i] = e > 255 ? 255 : e < 0 ? 0 : uint8_t(std::trunc(std::pow(double(e), p) * k));
    }
    std::memcpy(record + 256, header, sizeof header);
    const int result = BrcamDevRequest(device, brcam_request::plain_lut_write, record);
    return result < 0 ? fail(device, BrcamDriverFailed, result) : result;
  }
  // A driver without the 256-entry table may take the packed form; if it refuses this probe too,
  // there is no table to set.
  int result = BrcamDevRequest(device, brcam_request::packed_lut_probe, nullptr);
  if (result < 0) return fail(device, BrcamDriverFailed, result);
  uint32_t depth = 0;
  if (BrcamDevRequest(device, brcam_request::bit_depth, &depth) < 0)
    return fail(device, BrcamDriverFailed, -22);
  // Depths 9 to 16 give 512 to 65536 entries, and the largest entry still fits in 16 bits.
  if (depth < 9 || depth > 16) return fail(device, BrcamInvalidPixelFormat, -22);
  const int64_t n = int64_t(1) << depth;
  std::vector<uint16_t> table;
  try {
    table.resize(size_t(n));
  } catch (const std::bad_alloc&) {
    return fail(device, BrcamNotEnoughResources, -12);
  }
  const double k = std::pow(double(n - 1), 1 - p);
  for (int64_t i = 0; i < n; ++i) {
    // The same steps as for 256 entries, but contrast is applied in double. At depth 10 with
    // brightness 1000 and contrast 200, entry 512 becomes 102, then 204, then 716.
    double m = double(n * brightness / 10000 + i - n / 2);
    m = double(contrast) * m / 100;
    m += double(n / 2);
    table[size_t(i)] = m > double(n - 1) ? uint16_t(n - 1)
                       : m < 0           ? 0
                                         : uint16_t(std::trunc(std::pow(m, p) * k));
  }
  return BrcamDevUploadPackedLut(device, table.data(), uint32_t(n * 2), header, sizeof header);
}

}  // namespace

// Writes the table as a byte stream of commands: 0xFC opens the header, 0xFE sets the high byte of
// the index, 0xFD the high byte of the values, and 0xFF is filler. A run is a count, the low index
// byte and the low value bytes. The header length is stored in one byte, so the caller must keep
// it below 256.
std::vector<uint8_t> BrcamBuildPackedLutStream(const uint16_t* table, uint32_t entries,
                                               const void* header, uint32_t header_bytes) {
  std::vector<uint8_t> stream;
  stream.reserve(16 + header_bytes + entries + entries / 30);
  if (header) {
    stream.insert(stream.end(), {0xFC, uint8_t(header_bytes), 0, 0});
    const auto* bytes = static_cast<const uint8_t*>(header);
    stream.insert(stream.end(), bytes, bytes + header_bytes);
  }
  const size_t body = stream.size();
  // Blocks of 64 bytes are counted from the end of the header, and no command or run crosses from
  // one into the next.
  const auto position = [&] { return (stream.size() - body) % 64; };
  // Both pages start at values the first entry cannot have, so both page commands are written
  // before the first run. The table 0x0102, 0x0103 gives FE 00 FD 01 02 00 02 03 FB.
  uint32_t index_page = 255;
  uint32_t value_page = entries ? (~uint32_t(table[0] >> 8) & 0xFF) : 0;
  uint32_t c = 0;
  while (c < entries) {
    // One byte is left in the block, too little for a two-byte command, so it is filled.
    if (position() == 63) stream.push_back(0xFF);
    if ((c >> 8) != index_page) {
      index_page = c >> 8;
      stream.insert(stream.end(), {0xFE, uint8_t(index_page)});
      // Goes round again because the two bytes just written may have left a single free byte,
      // which has to be filled first.
      continue;
    }
    if (uint32_t(table[c] >> 8) != value_page) {
      value_page = table[c] >> 8;
      stream.insert(stream.end(), {0xFD, uint8_t(value_page)});
      continue;
    }
    // With two bytes left, a run would have room for its count and index but for no entry. Filling
    // them keeps every run at one entry or more, so the loop moves on.
    if (position() == 62) stream.insert(stream.end(), {0xFF, 0xFF});
    // At most 62 entries fit, so a run's count can never be mistaken for a command byte, the
    // lowest of which is 0xFA.
    const size_t room = 64 - position() - 2;
    uint32_t run = 0;
    while (run < room && c + run < entries && uint32_t(table[c + run] >> 8) == value_page &&
           ((c + run) >> 8) == index_page)
      ++run;
    stream.push_back(uint8_t(run));
    stream.push_back(uint8_t(c & 0xFF));
    for (uint32_t i = 0; i < run; ++i) stream.push_back(uint8_t(table[c + i] & 0xFF));
    c += run;
  }
  // The last byte tells a stream with a table, 0xFB, from one without, 0xFA.
  stream.push_back(table ? 0xFB : 0xFA);
  return stream;
}

// Refuses an odd byte count, a header too long for its length byte, and a length given without a
// pointer. No table and no bytes is allowed: the stream then holds the optional header and the end
// mark.
int BrcamDevUploadPackedLut(BrcamDevice* device, const uint16_t* table, uint32_t table_bytes,
                            const void* header, uint32_t header_bytes) {
  if ((table_bytes & 1) || header_bytes >= 256 || (!table && table_bytes) ||
      (!header && header_bytes))
    return fail(device, BrcamInvalidParameter, -22);
  std::vector<uint8_t> stream;
  try {
    stream = BrcamBuildPackedLutStream(table, table_bytes / 2, header, header_bytes);
  } catch (const std::bad_alloc&) {
    return fail(device, BrcamNotEnoughResources, -12);
  }
  // The request's size field has 14 bits; a longer stream cannot be described to the driver.
  if (stream.size() > 0x3FFF) return fail(device, BrcamInvalidParameter, -22);
  // The stream's length becomes part of the request number itself, so the number has to be made
  // anew for each upload.
  const int result = BrcamDevRequest(
      device, brcam_request::sized(brcam_request::packed_lut_write, stream.size()),
      stream.data());
  return result < 0 ? fail(device, BrcamDriverFailed, result) : result;
}

// A null table sends the clear request, which carries no data; otherwise exactly 256 bytes are
// read from the caller.
int BrcamDevUploadLut(BrcamDevice* device, const uint8_t* table) {
  uint8_t copy[256];
  int result;
  if (table) {
    std::memcpy(copy, table, sizeof copy);
    result = BrcamDevRequest(device, brcam_request::plain_lut_table, copy);
  } else {
    result = BrcamDevRequest(device, brcam_request::plain_lut_clear, nullptr);
  }
  return result < 0 ? fail(device, BrcamDriverFailed, result) : result;
}

// Only the reset request and the final format load decide the result; the settings in between are
// put back without looking at their results.
int BrcamDevReset(BrcamDevice* device) {
  if (device->streaming) return fail(device, BrcamBusy, -1);
  const int result = BrcamDevRequest(device, brcam_request::camera_reset, nullptr);
  if (result < 0) return fail(device, BrcamDriverFailed, result);
  BrcamDevSetLutParameters(device, 100, 100, 0);
  BrcamDevSetProperty(device, 2, 0, 0);
  BrcamDevSetProperty(device, 3, 100, 0);
  // The digital gain and the three colour gains go back to 100 hundredths, a factor of 1.00.
  for (uint32_t id = 71; id <= 74; ++id) BrcamDevSetProperty(device, id, 100, 0);
  BrcamDevSetProperty(device, 66, 0, 0);
  // Recorded before the load, so that the video format is loaded with the device already in video
  // mode.
  device->stream_mode = 0;
  return BrcamDevLoadVideoFormat(device);
}
