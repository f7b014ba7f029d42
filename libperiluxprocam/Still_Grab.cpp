// The still grab: one raw frame at the still's read size, its defect pixels corrected, handed
// over raw or processed by the active pipeline's still pass at its own size and delivered at
// the size asked for.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/Frame_Helpers.h"
#include "libperiluxprocam/PLHlperBase.h"

namespace zel {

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
    // The pipeline tells whether same-colour neighbours lie one or two pixels away.
    std::shared_lock pass(layer->pipeline_lock);
    if (IsWidePixelFormat(code) && layer->pipe16)
      layer->pipe16->FixDefectPixels(count, d.entries.data(), read_width, read_height,
                                     reinterpret_cast<uint16_t*>(image), nullptr, code);
    else if (!IsWidePixelFormat(code) && layer->pipe8)
      layer->pipe8->FixDefectPixels(count, d.entries.data(), read_width, read_height,
                                    image, nullptr, code);
  }

  // The raw frame also to the caller's raw buffer, before the still pass corrects it.
  if (second && format != 0) std::memcpy(second, image, raw_bytes);
  if (format == 0)
    std::memcpy(output, image, raw_bytes);
  else
    layer->ProcessStill(image, read_width, read_height, output, width, height,
                        format == 48);
  result->result = 1;
  result->flags = frame.flags;
  result->sequence = frame.sequence;
  result->timestamp = frame.timestamp;
  return result;
}

}  // namespace zel
