// One-shot exposure, gain and white balance, the auto-focus run and the lens calibration.

#include <algorithm>
#include <cstdio>
#include <new>
#include <thread>

#include "sdk/brevant/Brcam_Api.h"
#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/Brcam_Session.h"

namespace {

template <typename Compute>
int one_shot(BrcamDevice* device, Compute compute) {
  BrcamFormat format;
  if (!BrcamReadFormat(device, &format, nullptr)) return 0;
  std::vector<uint8_t> frame;
  try {
    frame.resize(size_t(format.width) * format.height * BrcamBytesPerPixel(format.pixel_format));
  } catch (const std::bad_alloc&) {
    BrcamSetError(device, BrcamNotEnoughResources);
    return 0;
  }
  if (!BrcamGrabVideoFrames(device, 1, frame.data())) return 0;
  return compute(frame.data()) >= 0 ? 1 : 0;
}

void report(BrcamFocusRun& run, float percent) {
  if (run.callback) run.callback(run.context, percent);
}

void fail_run(BrcamFocusRun& run, int code) {
  // Codes from the computations were recorded there; the run's own codes are positive.
  if (code > 0) BrcamSetError(run.device, uint32_t(code));
  report(run, 100);
}

void focus_thread(BrcamAutoFocus* helper) {
  auto run = std::make_shared<BrcamFocusRun>();
  {
    std::scoped_lock lock(helper->mutex);
    run->device = helper->device;
    run->callback = helper->callback;
    run->context = helper->context;
    helper->run = run;
  }
  BrcamDevice* device = run->device;
  const auto finish = [&] {
    std::scoped_lock lock(helper->mutex);
    helper->running = false;
  };
  const int begun = BrcamAutoFocusBegin(device, helper->x, helper->y, helper->width, helper->height);
  if (begun != 0) {
    fail_run(*run, begun);
    return finish();
  }
  BrcamImageFormat format;
  if (!BrcamReadVideoImageFormat(device, &format)) {
    fail_run(*run, BrcamInvalidFrameFormat);
    return finish();
  }
  uint32_t bytes;
  switch (format.pixel_format) {
    case 0: bytes = 1; break;
    case 1: bytes = 2; break;
    case 2: bytes = 3; break;
    case 6: bytes = 4; break;
    case 7: bytes = 6; break;
    default: return finish();
  }
  try {
    run->frame.assign(size_t(format.width) * format.height * bytes, 0);
  } catch (const std::bad_alloc&) {
    fail_run(*run, BrcamNotEnoughResources);
    return finish();
  }
  if (!BrcamGrabVideoFrames(device, 1, run->frame.data())) {
    fail_run(*run, BrcamUnexpectedError);
    return finish();
  }
  const auto stopped = [&] {
    std::scoped_lock lock(run->stop_mutex);
    return run->stop;
  };
  int i = 0;
  for (; !stopped() && i < 200; ++i) {
    if (i == 0) continue;
    if (!BrcamGrabVideoFrames(device, 1, run->frame.data())) {
      fail_run(*run, BrcamUnexpectedError);
      break;
    }
    float progress = 0;
    const int result = helper->step(device, run->frame.data(), &progress);
    {
      std::scoped_lock lock(run->progress_mutex);
      run->progress = progress;
    }
    if (result == 0) {
      report(*run, progress);
    } else if (result == 1) {
      report(*run, 100);
      break;
    } else if (result < 0) {
      fail_run(*run, result);
      break;
    } else if (result == 82) {
      // The search gave up without finding a sharper position.
      fail_run(*run, BrcamTimeout);
      break;
    }
    std::this_thread::yield();
  }
  if (i < 200) {
    std::scoped_lock lock(run->progress_mutex);
    run->progress = 100;
  } else {
    fail_run(*run, BrcamTimeout);
  }
  finish();
}

}  // namespace

int BrcamAutoExposureOnce(BrcamDevice* device, uint8_t target, int x, int y, int width,
                          int height) {
  return one_shot(device, [&](const void* frame) {
    return BrcamComputeAutoExposure(device, target, frame, x, y, width, height, 0);
  });
}

int BrcamAutoGainOnce(BrcamDevice* device, uint8_t target, int x, int y, int width, int height) {
  return one_shot(device, [&](const void* frame) {
    return BrcamComputeAutoGain(device, target, frame, x, y, width, height);
  });
}

int BrcamAutoWhiteBalanceOnce(BrcamDevice* device, int x, int y, int width, int height) {
  return one_shot(device, [&](const void* frame) {
    return BrcamWhiteBalanceToNeutral(device, frame, x, y, width, height);
  });
}

int BrcamDigitalWhiteBalanceOnce(BrcamDevice* device, int x, int y, int width, int height) {
  return one_shot(device, [&](const void* frame) {
    return BrcamDigitalWhiteBalanceToNeutral(device, frame, x, y, width, height);
  });
}

int BrcamWhiteBalanceFromImage(BrcamDevice* device, BrcamSnapshotSettings* settings,
                               const void* frame, int x, int y, int width, int height,
                               float ratio_1, float ratio_2) {
  if (!device) return 0;
  return BrcamComputeWhiteBalanceFromImage(device, settings, frame, x, y, width, height,
                                           ratio_1, ratio_2) >= 0
             ? 1
             : 0;
}

int BrcamFocusRunStart(BrcamDevice* device, int x, int y, int width, int height,
                       BrcamProgressCallback callback, float parameter_1, float parameter_2,
                       float parameter_3, void* context) {
  BrcamSession* session = BrcamSessionForDevice(device);
  if (!session) return 0;
  if (!device->streaming) {
    BrcamSetError(device, BrcamNotStreaming);
    return 0;
  }
  BrcamAutoFocus& helper = session->focus;
  std::unique_lock lock(helper.mutex);
  if (helper.running) return 0;
  int32_t minimum = 0, maximum = 0, value = 0;
  uint32_t flags = 0;
  if (BrcamDevQueryProperty(device, 22, &minimum, &maximum, &value, &flags) < 0) {
    BrcamSetError(device, BrcamDriverFailed);
    return 0;
  }
  helper.run.reset();
  helper.x = x;
  helper.y = y;
  helper.width = width;
  helper.height = height;
  helper.parameters[0] = parameter_1;
  helper.parameters[1] = parameter_2;
  helper.parameters[2] = parameter_3;
  helper.callback = callback;
  helper.context = context;
  helper.running = true;
  lock.unlock();
  // The previous run has ended (it was not running); its thread is collected first.
  helper.thread.join(-1);
  if (!helper.thread.start([&helper] { focus_thread(&helper); })) {
    std::printf("Failed to create AutoFocus thread. %d\n", EAGAIN);
    std::fflush(stdout);
    std::scoped_lock relock(helper.mutex);
    helper.running = false;
    return 0;
  }
  helper.thread_started = true;
  return 1;
}

int BrcamFocusRunWait(BrcamDevice* device, int limit_ms) {
  BrcamSession* session = BrcamSessionForDevice(device);
  if (!session) return 0;
  if (!session->focus.thread_started) {
    BrcamSetError(device, BrcamNoFocusThread);
    return 0;
  }
  if (session->focus.thread.join(limit_ms) == -110) {
    BrcamSetError(device, BrcamTimeout);
    return 0;
  }
  return 1;
}

int BrcamFocusRunStop(BrcamDevice* device) {
  BrcamSession* session = BrcamSessionForDevice(device);
  if (!session) return 0;
  std::shared_ptr<BrcamFocusRun> run;
  {
    std::scoped_lock lock(session->focus.mutex);
    run = session->focus.run;
  }
  if (!run) {
    BrcamSetError(device, BrcamNoColourMatrixOrRun);
    return 0;
  }
  std::scoped_lock lock(run->stop_mutex);
  const bool was = run->stop;
  run->stop = true;
  return was ? 0 : 1;
}

int BrcamFocusRunProgress(BrcamDevice* device, float* percent) {
  BrcamSession* session = BrcamSessionForDevice(device);
  if (!session) return 0;
  std::shared_ptr<BrcamFocusRun> run;
  {
    std::scoped_lock lock(session->focus.mutex);
    run = session->focus.run;
  }
  if (!run) {
    BrcamSetError(device, BrcamNoColourMatrixOrRun);
    if (percent) *percent = 0;
    return 1;
  }
  {
    std::scoped_lock lock(run->stop_mutex);
    if (run->stop) {
      if (percent) *percent = 100;
      return 0;
    }
  }
  std::scoped_lock lock(run->progress_mutex);
  if (percent) *percent = run->progress;
  return 1;
}

namespace {

struct Lens {
  BrcamDevice* device;
  BrcamSession* session;
  bool force;
  int32_t minimum = 0, maximum = 0, current = 0;
  uint32_t flags = 0;

  bool query() {
    return BrcamDevQueryProperty(device, 22, &minimum, &maximum, &current, &flags) >= 0;
  }

  // Moves the focus to `target` and waits until it settles.
  bool move(int64_t target, bool up, bool bounded, uint32_t end_flag) {
    if (!BrcamWriteProperty(device, 22, 0, float(target))) return false;
    const uint32_t written = session->clock();
    while (true) {
      const int32_t before = current;
      session->sleep(166);
      if (!query()) return false;
      if (flags & 0x100000) {
        if (session->clock() - written < 3000) continue;
        BrcamSetError(device, BrcamLensCalibrationFailed);
        return false;
      }
      if (current == before) return true;
      if (up ? current >= target : current <= target) return true;
      if (bounded && !force && !(flags & end_flag)) return true;
    }
  }
};

}  // namespace

int BrcamCalibrateLens(BrcamDevice* device, int force) {
  BrcamSession* session = BrcamSessionForDevice(device);
  if (!session) return 0;
  int32_t minimum = 0, maximum = 0, value = 0;
  uint32_t flags = 0;
  if (BrcamDevQueryProperty(device, 21, &minimum, &maximum, &value, &flags) < 0) return 0;
  const bool outside = value < std::min(minimum, maximum) || value > std::max(minimum, maximum);
  if (outside || force) {
    if (BrcamDevSetProperty(device, 21, outside ? minimum : value, flags | 0x800000) < 0)
      return 0;
  }
  Lens lens{device, session, force != 0};
  if (!lens.query()) return (lens.flags & 0x80000000u) ? 0 : 1;
  const int64_t start = lens.current;
  int64_t limit;
  if (lens.flags & 2) limit = int64_t(lens.maximum) - 1;
  else if (lens.flags & 1) limit = int64_t(lens.minimum) - 1;
  else limit = std::min<int64_t>(2 * int64_t(lens.maximum) - lens.minimum, 0xFFFF);

  const auto fail = [&] {
    BrcamSetError(device, BrcamLensCalibrationFailed);
    return 0;
  };
  int stage = 0, budget = 0;
  int64_t target = 0;
  while (true) {
    switch (stage) {
      case 0:
        if (lens.force || (lens.flags & 2)) {
          target = std::min({3 * start, start + 0x7FFC, limit});
          budget = 4;
          stage = 1;
          if (!lens.move(target, true, true, 2)) return 0;
        } else {
          stage = 2;
        }
        break;
      case 1:
        if (lens.flags & 2) {
          if (!(lens.current < target) || budget == 0) return fail();
          target = std::min({3 * start, int64_t(lens.current) + 0x7FFC, limit});
          --budget;
          if (!lens.move(target, true, true, 2)) return 0;
        } else {
          stage = 2;
        }
        break;
      case 2:
        if (lens.force || (lens.flags & 1)) {
          target = std::max<int64_t>(1, int64_t(lens.current) - 0x7FFC);
          budget = 4;
          stage = 3;
          if (!lens.move(target, false, true, 1)) return 0;
        } else {
          stage = 4;
        }
        break;
      case 3:
        if (lens.flags & 1) {
          if (!(lens.current > target) || budget == 0) return fail();
          target = std::max<int64_t>(1, int64_t(lens.current) - 0x7FFC);
          --budget;
          if (!lens.move(target, false, true, 1)) return 0;
        } else {
          stage = 4;
        }
        break;
      case 4:
        if (lens.current == start) return 1;
        stage = 5;
        if (!lens.move(start, start > lens.current, false, 0)) return 0;
        break;
      default:
        return 1;
    }
  }
}
