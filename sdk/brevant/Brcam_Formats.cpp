// Video and still formats, stream modes, frame rates, image-format records and the
// camera's subsampling factors.

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Requests.h"

namespace {

constexpr uint32_t fourcc(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
         uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
}

struct Native_Entry {
  uint32_t code;
  uint32_t narrow_code;
  uint32_t narrow_fourcc;
  uint32_t wide_fourcc;  // 0: 16-bit samples are refused
};

constexpr Native_Entry native_table[] = {
    {0, 0, fourcc("GREY"), 0},
    {5, 0, fourcc("GREY"), 0xA0363159},
    {6, 0, fourcc("GREY"), fourcc("Y16 ")},
    {8, 8, fourcc("RGGB"), 0},
    {9, 9, fourcc("GRBG"), 0},
    {10, 10, fourcc("GBRG"), 0},
    {11, 11, fourcc("BA81"), 0},
    {12, 8, fourcc("RGGB"), fourcc("BYRB")},
    {13, 9, fourcc("GRBG"), fourcc("BYRC")},
    {14, 10, fourcc("GBRG"), fourcc("BYRD")},
    {15, 11, fourcc("BA81"), fourcc("BYRA")},
    {24, 8, fourcc("RGGB"), fourcc("RG16")},
    {25, 9, fourcc("GRBG"), fourcc("GR16")},
    {26, 10, fourcc("GBRG"), fourcc("GB16")},
    {27, 11, fourcc("BA81"), fourcc("BYR2")},
};

const Native_Entry* native_entry(uint32_t code) {
  for (const Native_Entry& entry : native_table)
    if (entry.code == code) return &entry;
  return nullptr;
}

bool stream_refused(const BrcamDevice* device) { return device->control_only || device->reduced; }

bool doubles_rates(const BrcamDevice* device) {
  return (device->capability_flags & 0x20) && device->video.wide;
}

// Reads the stream's pixel-format word (and enhancement word with the 8-byte form).
int read_back(BrcamDevice* device, uint32_t selector, uint32_t* word, uint32_t* enhancement) {
  if (device->extended_format) {
    uint32_t pair[2] = {0, 0};
    const int result =
        BrcamDevRequest(device, brcam_request::get_format_pair[selector & 1], pair);
    if (result < 0) return result;
    *word = pair[0];
    *enhancement = pair[1];
    return result;
  }
  const int result = BrcamDevRequest(device, brcam_request::get_format[selector & 1], word);
  *enhancement = 0;
  return result;
}

void store_answer(BrcamStreamFormat& state, uint32_t word, uint32_t enhancement) {
  state.driver_word = int32_t(word);
  if ((word & (1u << 27)) && enhancement == 0) enhancement = 1;
  state.enhancement = enhancement;
}

// Programs a pending video state before a frame-rate operation.
int program_pending_video(BrcamDevice* device) {
  if (!device->video.pending) return 0;
  if (device->streaming && device->stream_mode == 0) {
    BrcamSetError(device, BrcamBusy);
    return -22;
  }
  const int result = BrcamDevProgramFormat(device, device->video);
  if (result < 0) {
    BrcamSetError(device, BrcamCannotSetupFrameFormat);
    return result;
  }
  return 0;
}

void store_format(BrcamStreamFormat& state, const BrcamFormat& format) {
  const uint32_t factor_x = format.subsample_x & 0xFF, factor_y = format.subsample_y & 0xFF;
  state.wide = format.pixel_format;
  state.driver_word = -1;
  state.x_offset = format.x_offset;
  state.y_offset = format.y_offset;
  state.width = int32_t(format.width / factor_x);
  state.height = int32_t(format.height / factor_y);
  state.valid = 1;
  state.subsampling_x = uint16_t((format.flags_x & 0xFF) << 8 | factor_x);
  state.subsampling_y = uint16_t((format.flags_y & 0xFF) << 8 | factor_y);
}

void read_format(const BrcamStreamFormat& state, BrcamFormat* format) {
  const uint32_t factor_x = state.subsampling_x & 0xFF, factor_y = state.subsampling_y & 0xFF;
  format->x_offset = state.x_offset;
  format->y_offset = state.y_offset;
  format->width = uint32_t(state.width) * factor_x;
  format->height = uint32_t(state.height) * factor_y;
  format->pixel_format = state.wide;
  format->subsample_x = uint16_t(factor_x);
  format->flags_x = uint16_t(state.subsampling_x >> 8);
  format->subsample_y = uint16_t(factor_y);
  format->flags_y = uint16_t(state.subsampling_y >> 8);
}

struct Binning_Masks {
  uint32_t first;
  uint32_t second;
};

bool in(uint32_t value, std::initializer_list<uint32_t> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

bool BrcamImageFormatFlags(uint32_t driver_word, uint32_t* flags) {
  switch (driver_word & 0xFF) {
    case 0: case 5: *flags = 1; return true;
    case 6: *flags = 3; return true;
    case 8: case 12: case 19: case 23: *flags = 0; return true;
    case 9: case 13: case 18: case 22: *flags = 8; return true;
    case 10: case 14: case 17: case 21: *flags = 12; return true;
    case 11: case 15: case 16: case 20: *flags = 4; return true;
    case 24: case 31: *flags = 2; return true;
    case 25: case 30: *flags = 10; return true;
    case 26: case 29: *flags = 14; return true;
    case 27: case 28: *flags = 6; return true;
    default: return false;
  }
}

int BrcamDevLoadVideoFormat(BrcamDevice* device) {
  BrcamStreamFormat& video = device->video;
  video = {};
  video.selector = 0;
  video.valid = 1;
  video.width = device->control_only ? 0 : int32_t(device->crop.bounds.width);
  video.height = device->control_only ? 0 : int32_t(device->crop.bounds.height);
  video.subsampling_x = 1;
  video.subsampling_y = 1;

  uint32_t word = 0, enhancement = 0;
  uint32_t pair[2] = {0, 0};
  if (BrcamDevRequest(device, brcam_request::get_format_pair[0], pair) >= 0) {
    word = pair[0];
    enhancement = pair[1];
    device->extended_format = 1;
  } else {
    const int result = BrcamDevRequest(device, brcam_request::get_format[0], &word);
    device->extended_format = 0;
    if (result < 0) {
      BrcamSetError(device, BrcamDriverFailed);
      return result;
    }
  }
  const uint32_t code = word & 0xFF;
  if (code == 0 || (code >= 8 && code <= 11)) {
    video.driver_word = int32_t(word);
    video.wide = 0;
  } else if (code == 5 || code == 6) {
    video.driver_word = 0;
    video.wide = 1;
  } else if (code >= 12 && code <= 15) {
    video.driver_word = int32_t(word - 4);
    video.wide = 1;
  } else if (code >= 24 && code <= 27) {
    video.driver_word = int32_t(word - 16);
    video.wide = 1;
  } else {
    BrcamSetError(device, BrcamUnknownDriverFormat);
    return -22;
  }
  if ((word & (1u << 27)) && enhancement == 0) enhancement = 1;
  video.enhancement = enhancement;
  device->still = video;
  device->still.selector = 1;
  video.pending = 1;
  device->still.pending = 1;
  return 0;
}

int BrcamDevGetVideoFormat(BrcamDevice* device, BrcamFormat* format) {
  read_format(device->video, format);
  return 0;
}

int BrcamDevGetStillFormat(BrcamDevice* device, BrcamFormat* format) {
  read_format(device->still, format);
  return 0;
}

int BrcamDevSetVideoFormat(BrcamDevice* device, const BrcamFormat& format) {
  if (device->streaming && device->stream_mode == 0) {
    BrcamSetError(device, BrcamChangeWhileStreaming);
    return -16;
  }
  if (stream_refused(device)) {
    BrcamSetError(device, BrcamControlOnlyHandle);
    return -1;
  }
  if ((format.subsample_x & 0xFF) == 0 || (format.subsample_y & 0xFF) == 0) {
    BrcamSetError(device, BrcamSubsamplingZero);
    return -22;
  }
  if (format.width == 0 || format.height == 0) {
    BrcamSetError(device, BrcamInvalidFrameFormat);
    return -22;
  }
  if (format.pixel_format > 1) {
    BrcamSetError(device, BrcamInvalidPixelFormat);
    return -22;
  }
  store_format(device->video, format);
  if (device->stream_mode == 0) return BrcamDevProgramFormat(device, device->video);
  device->video.pending = 1;
  return 0;
}

int BrcamDevSetStillFormat(BrcamDevice* device, const BrcamFormat& format) {
  if (stream_refused(device)) {
    BrcamSetError(device, BrcamControlOnlyHandle);
    return -1;
  }
  if (device->streaming && device->stream_mode != 0) {
    BrcamSetError(device, BrcamBusy);
    return -16;
  }
  if ((format.subsample_x & 0xFF) == 0 || (format.subsample_y & 0xFF) == 0 ||
      format.width == 0 || format.height == 0) {
    BrcamSetError(device, BrcamInvalidFrameFormat);
    return -22;
  }
  if (format.pixel_format > 1) {
    BrcamSetError(device, BrcamInvalidPixelFormat);
    return -22;
  }
  store_format(device->still, format);
  if (device->stream_mode != 0) return BrcamDevProgramFormat(device, device->still);
  device->still.pending = 1;
  return 0;
}

int BrcamDevProgramFormat(BrcamDevice* device, BrcamStreamFormat& state) {
  if (stream_refused(device)) return -1;
  const uint32_t selector = state.selector & 1;
  uint16_t subsampling[2] = {state.subsampling_x, state.subsampling_y};
  int result = BrcamDevRequest(device, brcam_request::set_subsampling[selector], subsampling);
  if (result < 0) {
    BrcamSetError(device, BrcamDriverFailed);
    return result;
  }
  uint16_t origin[2] = {uint16_t(state.x_offset), uint16_t(state.y_offset)};
  result = BrcamDevRequest(device, brcam_request::set_origin[selector], origin);
  if (result < 0) {
    BrcamSetError(device, BrcamDriverFailed);
    return result;
  }
  const Native_Entry* entry = native_entry(device->native_format_word & 0xFF);
  if (!entry || state.wide > 1 || (state.wide && entry->wide_fourcc == 0)) {
    BrcamSetError(device, BrcamUnknownDriverFormat);
    return -22;
  }
  const uint32_t code = state.wide ? entry->code : entry->narrow_code;
  const uint32_t pixel_fourcc = state.wide ? entry->wide_fourcc : entry->narrow_fourcc;
  if (device->extended_format) {
    uint32_t pair[2] = {code, state.enhancement};
    if (BrcamDevRequest(device, brcam_request::set_format_pair[selector], pair) < 0)
      BrcamSetError(device, BrcamDriverFailed);
  }
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = uint32_t(state.width);
  format.fmt.pix.height = uint32_t(state.height);
  format.fmt.pix.pixelformat = pixel_fourcc;
  format.fmt.pix.field = 0;
  format.fmt.pix.bytesperline = 0;
  format.fmt.pix.priv = code;
  result = BrcamDevRequest(device, VIDIOC_S_FMT, &format);
  if (result < 0) {
    BrcamSetError(device, BrcamDriverFailed);
    return result;
  }
  state.driver_word = int32_t(code);
  uint32_t word = 0, enhancement = 0;
  result = read_back(device, selector, &word, &enhancement);
  if (result < 0) return result;
  if (selector == 0 || word != 0) state.driver_word = int32_t(word);
  if ((word & (1u << 27)) && enhancement == 0) enhancement = 1;
  state.enhancement = enhancement;
  state.pending = 0;
  return result;
}

uint32_t BrcamStreamPixelCount(const BrcamStreamFormat& state) {
  if (!state.valid || state.width <= 0 || state.height <= 0) return 0;
  const uint64_t count = uint64_t(state.width) * uint64_t(state.height) * (state.wide ? 2 : 1);
  return count > 0xFFFFFFFFu ? 0 : uint32_t(count);
}
uint32_t BrcamDevVideoPixelCount(const BrcamDevice* device) {
  return BrcamStreamPixelCount(device->video);
}
uint32_t BrcamDevStillPixelCount(const BrcamDevice* device) {
  return BrcamStreamPixelCount(device->still);
}

int BrcamDevGetStreamMode(BrcamDevice* device, uint32_t* mode) {
  const uint32_t current = device->stream_mode;
  if (current > 2) {
    BrcamSetError(device, BrcamUnexpectedError);
    return -22;
  }
  if (mode) *mode = current;
  return 0;
}

int BrcamDevSetStreamMode(BrcamDevice* device, uint32_t mode) {
  if (device->streaming) {
    BrcamSetError(device, BrcamChangeWhileStreaming);
    return -16;
  }
  if (stream_refused(device)) {
    BrcamSetError(device, BrcamControlOnlyHandle);
    return -1;
  }
  if (mode > 2) {
    BrcamSetError(device, BrcamUnexpectedError);
    return -22;
  }
  device->stream_mode = mode;
  const int result = BrcamDevRequest(device, brcam_request::set_stream_mode, &mode);
  if (result < 0) BrcamSetError(device, BrcamDriverFailed);
  return result;
}

int BrcamDevFrameRateCount(BrcamDevice* device) {
  int result = program_pending_video(device);
  if (result < 0) return result;
  uint32_t count = 0;
  result = BrcamDevRequest(device, brcam_request::frame_rate_count, &count);
  if (result < 0) {
    BrcamSetError(nullptr, BrcamDriverFailed);
    return result;
  }
  return int(std::min<uint32_t>(count, 0x7FFFFFFF));
}

int BrcamDevListFrameRates(BrcamDevice* device, int count, uint32_t* rates) {
  int result = program_pending_video(device);
  if (result < 0) return result;
  if (BrcamDevVideoPixelCount(device) == 0) {
    BrcamSetError(nullptr, BrcamDriverFailed);
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    uint32_t word = uint32_t(i);
    result = BrcamDevRequest(device, brcam_request::frame_rate_at, &word);
    if (result < 0) {
      BrcamSetError(device, BrcamDriverFailed);
      return result;
    }
    rates[i] = doubles_rates(device) ? word * 2 : word;
  }
  return 0;
}

int BrcamDevGetFrameRate(BrcamDevice* device, uint32_t* rate) {
  int result = program_pending_video(device);
  if (result < 0) return result;
  uint32_t word = 0;
  result = BrcamDevRequest(device, brcam_request::get_frame_rate, &word);
  if (result < 0) {
    BrcamSetError(device, BrcamDriverFailed);
    return result;
  }
  if (BrcamDevVideoPixelCount(device) == 0) {
    BrcamSetError(device, BrcamDriverFailed);
    return -1;
  }
  if (rate) *rate = doubles_rates(device) ? word * 2 : word;
  return 0;
}

int BrcamDevSetFrameRate(BrcamDevice* device, uint32_t rate) {
  if (stream_refused(device)) return -1;
  int result = program_pending_video(device);
  if (result < 0) return result;
  if (BrcamDevVideoPixelCount(device) == 0) {
    BrcamSetError(device, BrcamInvalidFrameFormat);
    return -1;
  }
  uint32_t word = doubles_rates(device) ? rate / 2 : rate;
  result = BrcamDevRequest(device, brcam_request::set_frame_rate, &word);
  if (result < 0) BrcamSetError(device, BrcamDriverFailed);
  return result;
}

int BrcamDevGetImageFormat(BrcamDevice* device, int stream, BrcamImageFormat* format) {
  if (!format || format->size != 52) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -1;
  }
  BrcamStreamFormat& state = stream ? device->still : device->video;
  format->width = uint32_t(std::max(state.width, 0));
  format->height = uint32_t(std::max(state.height, 0));
  format->pixel_format = state.wide;
  format->image_size = format->width * format->height * (state.wide ? 2 : 1);
  uint32_t word = uint32_t(state.driver_word);
  if (state.driver_word == -1) {
    uint32_t answer = 0, enhancement = 0;
    if (read_back(device, state.selector, &answer, &enhancement) < 0 ||
        (state.selector == 1 && answer == 0)) {
      word = device->native_format_word & 0xFF;
    } else {
      store_answer(state, answer, enhancement);
      word = answer;
    }
  }
  uint32_t flags = 0;
  if (!BrcamImageFormatFlags(word, &flags)) {
    BrcamSetError(device, BrcamDriverFailed);
    return -1;
  }
  // The 8-bit code a 16-bit stream is stored under carries no byte order of its own.
  if (state.wide && BrcamStreamIsLittleEndian16(device, state)) flags |= 2;
  format->flags = flags;
  format->model_id = device->model_id;
  format->bits = uint32_t(device->bit_depth & 0xFF) << 16 | (state.enhancement & 0xFF) << 24;
  return 0;
}

int32_t BrcamDevVideoPixelFormat(const BrcamDevice* device) { return device->video.driver_word; }
int32_t BrcamDevStillPixelFormat(const BrcamDevice* device) { return device->still.driver_word; }

bool BrcamDevOutputImageFormat(BrcamDevice* device, int stream, uint32_t width, uint32_t height,
                               uint32_t pixel_format, BrcamImageFormat* out) {
  uint32_t bytes;
  switch (pixel_format) {
    case 0: case 8: bytes = 1; break;
    case 1: bytes = 2; break;
    case 2: bytes = 3; break;
    default: return false;
  }
  out->size = 52;
  if (BrcamDevGetImageFormat(device, stream, out) < 0) return false;
  if (pixel_format == 1 && BrcamDevIsLittleEndian16(device)) out->flags |= 2;
  out->pixel_format = pixel_format;
  out->width = width;
  out->height = height;
  out->image_size = width * height * bytes;
  return true;
}

int BrcamDevGetBinningCaps(BrcamDevice* device, BrcamBinningCaps* caps) {
  if (!caps) return -1;
  *caps = {};
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  if (BrcamDevFindDescriptor(device, 3, &data, &length) == 0 && length == 20) {
    std::memcpy(caps->bytes, data, 20);
    return 0;
  }
  int32_t minimum = 0, maximum = 0, value = 0;
  uint32_t flags = 0;
  Binning_Masks masks{0, 0};
  if (BrcamDevQueryProperty(device, 59, &minimum, &maximum, &value, &flags) >= 0) {
    masks = {flags >> 16, flags & 0xFFFF};
  } else if (BrcamDevGetProperty(device, 59, &value, &flags) >= 0) {
    masks = {0, 0};
  } else {
    return -1;
  }
  masks.first &= ~3u;
  masks.second &= ~3u;
  if ((flags & 0xFF) <= 1) return 0;
  if (masks.first == 0 && masks.second == 0) {
    BrcamCameraInfo info;
    if (BrcamDevReadCameraInfo(device, &info) < 0) return -1;
    const uint32_t model = info.info[0];
    const uint32_t low_flags = flags & 0xFF;
    if (in(model, {133, 426, 454})) masks = {0, 0};
    else if (in(model, {134, 390, 422})) masks = {94, 0};
    else if (in(model, {138, 154, 162, 165, 394, 410, 418, 421, 650, 666}))
      masks = {18, low_flags == 8 ? 278u : 22u};
    else if (in(model, {139, 163, 395})) masks = {286, 14};
    else if (in(model, {140, 396, 652})) { masks = {0, 30}; flags |= 0x80000000u; }
    else if (in(model, {141, 153, 158, 160, 161, 414, 1186})) masks = {22, 0};
    else if (in(model, {146, 150, 151, 406, 1183, 1199})) masks = {6, 0};
    else if (in(model, {155, 164, 411, 420})) masks = {66, 30};
    else if (in(model, {384, 423, 425})) masks = {14, 30};
    else if (model == 388) {
      int32_t layout = 0;
      uint32_t layout_flags = 0;
      if (BrcamDevGetProperty(device, 80, &layout, &layout_flags) < 0) return -1;
      masks = {0, layout == 0 ? 22u : 0u};
    } else if (in(model, {424, 456, 457, 712})) {
      if (info.info[2] <= 5) {
        masks = {62, 278};
        flags |= 0x80000000u;
      } else {
        masks = {0, 278};
      }
    } else if (in(model, {427, 455})) masks = {0, 6};
    else if (in(model, {428, 453, 709})) masks = {22, 22};
    else if (model == 461) masks = {30, 0};
    else if (model == 1167) { masks = {0, 14}; flags |= 0x80000000u; }
    else if (in(model, {1198, 1230})) masks = {258, 278};
    else if (in(model, {1538, 1540})) masks = {278, 0};
    else {
      BrcamSetError(device, BrcamNoBinningDescription);
      return -1;
    }
    masks.first &= ~3u;
    masks.second &= ~3u;
  }
  if (flags & 0x80000000u) caps->bytes[0] = 0x80;
  uint8_t& first_count = caps->bytes[2];
  uint8_t& second_count = caps->bytes[3];
  for (uint32_t i = 2; (masks.first || masks.second) && i < 32; ++i) {
    const uint32_t bit = 1u << i;
    if (masks.first & bit) {
      if (first_count == 8) masks.first = 0;
      else caps->bytes[4 + first_count++] = uint8_t(i);
    }
    masks.first &= ~bit;
    if (masks.second & bit) {
      if (second_count == 8) masks.second = 0;
      else caps->bytes[12 + second_count++] = uint8_t(i);
    }
    masks.second &= ~bit;
  }
  return 0;
}
