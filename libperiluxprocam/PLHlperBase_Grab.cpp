// The grabber's work on each raw frame before it is queued: the camera's defect pixels of the
// current resolution, corrected in place, and the automatic-exposure step, whose changed
// result goes to the camera at once through the pipeline's exposure hook, on the grabber's
// thread.

#include "libperiluxprocam/Frame_Helpers.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/Zelcam_Log.h"

namespace zel {

template <typename Sample>
void PLHlperBase::auto_expose(ImagePipelineT<Sample>& p, const Sample* raw,
                              const Pixel_Rect* window) {
  uint32_t time = 0, old_time = 0;
  uint16_t gain = 0, old_gain = 0;
  bool changed = false;
  {
    // Setters of the exposure write the same fields from the caller's thread.
    std::scoped_lock lock(p.aeLock);
    if (!p.settings.aeEnabled) return;
    const int32_t status_before = p.aeStatus;
    AutoExposure(p, raw, window);
    time = p.settings.aeTime;
    gain = p.settings.aeGain;
    old_time = p.aeLastTime;
    old_gain = p.aeLastGain;
    changed = time != old_time || gain != old_gain;
    if (!changed) {
      // Settled just now: the next frame is measured at once.
      if (p.aeStatus == 0 && status_before != 0) p.aeFrameCount = 2;
    } else {
      p.aeLastTime = time;
      p.aeLastGain = gain;
      p.aeFrameCount = 0;
      // The result is the pipeline's exposure now: the hook writes the time it holds and is
      // handed its gain.
      p.currentExposure = time;
    }
  }
  if (!changed) {
    ZEL_LOG_TRACE("%s: do nothing, new = %u, %hu, old = %u, %hu", "PL_AutoExposure", time, gain,
                  old_time, old_gain);
    return;
  }
  ZEL_LOG_TRACE("%s: do call, new = %u, %hu, old = %u, %hu", "PL_AutoExposure", time, gain,
                old_time, old_gain);
  ReportExposure(&p);
}

void PLHlperBase::CorrectGrabbedFrame(Frame_Record& frame, uint32_t width, uint32_t height,
                                      const Roi* window) {
  if (!frame.pixels) return;
  std::shared_lock pass(pipeline_lock);
  const uint8_t code = frame.pixel_format;
  // The wide pipeline for wide codes on a model with a wide raw depth, the 8-bit one for
  // narrow codes; no other pairing is corrected.
  const bool wide = IsWidePixelFormat(code);
  ImagePipeline16* p16 = wide && HasWideRawFlag() ? pipe16.get() : nullptr;
  ImagePipeline8* p8 = wide ? nullptr : pipe8.get();
  if (!p16 && !p8) return;

  Pixel_Rect read_out;
  uint32_t w = width, h = height;
  if (window) {
    read_out = {static_cast<int32_t>(window->x0), static_cast<int32_t>(window->y0),
                static_cast<int32_t>(window->x1), static_cast<int32_t>(window->y1)};
    w = window->x1 - window->x0;
    h = window->y1 - window->y0;
  }
  const Pixel_Rect* kept = window ? &read_out : nullptr;
  if (current_defects && current_defect_count > 0) {
    if (p16)
      p16->FixDefectPixels(current_defect_count, current_defects, w, h,
                           reinterpret_cast<uint16_t*>(frame.pixels), kept, code);
    else
      p8->FixDefectPixels(current_defect_count, current_defects, w, h, frame.pixels, kept, code);
  }

  if (IsTriggerMode()) return;
  if (kept && (p16 ? p16->settings.flipBits : p8->settings.flipBits) & 2) {
    // The window measured in the frame as the pipeline sees it, upside down.
    const int32_t top = read_out.top;
    read_out.top = static_cast<int32_t>(height) - read_out.bottom;
    read_out.bottom = static_cast<int32_t>(height) - top;
  }
  if (p16)
    auto_expose(*p16, reinterpret_cast<const uint16_t*>(frame.pixels), kept);
  else
    auto_expose(*p8, frame.pixels, kept);
}

}  // namespace zel
