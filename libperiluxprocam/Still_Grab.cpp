// The still grab: one raw frame at the still's read size, its defect pixels corrected, handed
// over raw or processed by the active pipeline at the still's size.
//
// The pipeline is set up for the preview frame. A raw still of another size is first sampled
// to the pipeline's frame size (keeping each pixel's place in the colour mosaic), processed,
// and the image is then rescaled to the size asked for. Stills are rare: their scratch
// buffers are made per still, never per streamed frame.

#include <algorithm>
#include <cstring>
#include <vector>

#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/Frame_Helpers.h"
#include "libperiluxprocam/PLHlperBase.h"

namespace zel {
namespace {

constexpr uint32_t kOutputBits[5] = {24, 48, 32, 8, 16};
// Room behind a frame for the trailer the processing may read.
constexpr size_t kTrailerRoom = 4096;

size_t row_bytes(uint32_t width, uint32_t bits) {
  return (static_cast<size_t>(width) * bits + 31) / 32 * 4;
}

// Nearest-sample rescale of a raw frame that keeps the parity of rows and columns, so that
// every sample lands on a pixel of its own colour.
void resample_raw(const uint8_t* in, uint32_t iw, uint32_t ih, uint8_t* out, uint32_t ow,
                  uint32_t oh, size_t bytes) {
  for (uint32_t y = 0; y < oh; ++y) {
    uint32_t sy = static_cast<uint32_t>(uint64_t{y} * ih / oh);
    sy = std::min((sy & ~1u) | (y & 1u), ih - 1);
    const uint8_t* row = in + size_t{sy} * iw * bytes;
    uint8_t* dst = out + size_t{y} * ow * bytes;
    for (uint32_t x = 0; x < ow; ++x) {
      uint32_t sx = static_cast<uint32_t>(uint64_t{x} * iw / ow);
      sx = std::min((sx & ~1u) | (x & 1u), iw - 1);
      std::memcpy(dst + size_t{x} * bytes, row + size_t{sx} * bytes, bytes);
    }
  }
}

}  // namespace

Grab_Result* GrabAndProcess(Grab_Result* result, PLHlperBase* layer, void* output, void* second,
                            uint8_t format, const std::atomic<uint8_t>* grab_enable,
                            unsigned width, unsigned height, unsigned read_width,
                            unsigned read_height, unsigned still_index) {
  if (!result) return result;
  *result = Grab_Result{};
  if (!layer || !output || width == 0 || height == 0 || read_width == 0 || read_height == 0)
    return result;
  if (format != 0 && format != 24 && format != 48) return result;
  const uint8_t code = layer->pixel_format;
  result->pixel_code = code;
  if (code >= 12) return result;
  const size_t sample_bytes = kFormatBytes[code];
  const size_t raw_bytes = size_t{read_width} * read_height * sample_bytes;
  Aligned_Buffer<uint8_t>& raw_buffer = layer->second_buffer;
  if (!raw_buffer && !raw_buffer.allocate(layer->frame_buffer_bytes)) return result;
  // A still larger than the raw frame buffer cannot be read into it.
  if (raw_bytes + 4 > raw_buffer.size()) return result;

  const std::atomic<uint8_t> always{1};
  const std::atomic<uint8_t>* enable = grab_enable ? grab_enable : &always;
  Frame_Record frame;
  for (;;) {
    frame = Frame_Record{};
    frame.pixel_format = code;
    frame.pixels = frame.receive = raw_buffer.get();
    const int r = layer->GrabFrame(frame, read_width, read_height, nullptr, enable);
    if (r < 0) {
      result->result = r;
      return result;
    }
    if (r > 0) break;
    if (enable->load() == 0) {
      result->result = -2;
      return result;
    }
  }

  // The image starts at the pixel pointer, which a sensor may have moved past leading lines.
  uint8_t* const image = frame.pixels;
  const uint32_t list = layer->DefectListIndex(still_index);
  layer->ValidateDefectList(list, read_width, read_height);
  if (list < layer->defect_lists.size() && layer->defect_lists[list].count > 0) {
    const Defect_List& d = layer->defect_lists[list];
    const auto count = static_cast<uint32_t>(d.count);
    if (IsWidePixelFormat(code))
      CorrectDefectPixels<uint16_t>(count, d.entries.data(), read_width, read_height,
                                    reinterpret_cast<uint16_t*>(image), nullptr, code);
    else
      CorrectDefectPixels<uint8_t>(count, d.entries.data(), read_width, read_height, image,
                                   nullptr, code);
  }

  if (format == 0) {
    std::memcpy(output, image, raw_bytes);
  } else {
    const uint32_t pw = layer->full_width, ph = layer->full_height;
    if (pw == 0 || ph == 0) return result;
    uint8_t* raw = image;
    std::vector<uint8_t> sampled;
    if (pw != read_width || ph != read_height) {
      sampled.assign(size_t{pw} * ph * sample_bytes + kTrailerRoom, 0);
      resample_raw(raw, read_width, read_height, sampled.data(), pw, ph, sample_bytes);
      raw = sampled.data();
    }
    const uint32_t bits = layer->output_format < 5 ? kOutputBits[layer->output_format] : 24;
    const bool turned = layer->IsQuarterTurn();
    auto process = [&](uint8_t* into) {
      if (IsWidePixelFormat(code))
        layer->ProcessFrame16(reinterpret_cast<uint16_t*>(raw), into,
                              static_cast<uint16_t*>(second), nullptr, 1, true);
      else
        layer->ProcessFrame8(raw, into, nullptr, 1, true);
    };
    if (pw == width && ph == height) {
      process(static_cast<uint8_t*>(output));
    } else {
      std::vector<uint8_t> processed(std::max(row_bytes(pw, bits) * ph, row_bytes(ph, bits) * pw) +
                                     kTrailerRoom);
      process(processed.data());
      uint32_t iw = pw, ih = ph, ow = width, oh = height;
      if (turned) {
        std::swap(iw, ih);
        std::swap(ow, oh);
      }
      ResizeImageRows<uint8_t>(ow, oh, iw, ih, static_cast<uint8_t*>(output), processed.data(),
                               bits / 8);
    }
  }
  result->result = 1;
  result->flags = frame.flags;
  result->sequence = frame.sequence;
  result->timestamp = frame.timestamp;
  return result;
}

}  // namespace zel
