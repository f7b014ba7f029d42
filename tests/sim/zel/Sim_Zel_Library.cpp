#include "sim/zel/Sim_Zel_Library.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>


#ifndef SIM_ZEL_PREFIX
#error SIM_ZEL_PREFIX names the prefix of the library
#endif
#define SIM_CAT2(a, b) a##b
#define SIM_CAT(a, b) SIM_CAT2(a, b)
#define SIM_NAME(suffix) SIM_CAT(SIM_ZEL_PREFIX, suffix)
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

// The shared layouts, as the adapters read them; the program's own library declares these
// names with its own types, so the stand-in keeps copies of its own.
using HRESULT = int32_t;
struct ZelcamT;
struct ModelInfo {
  const char* name = nullptr;
  uint64_t flag = 0;
};
struct ZelcamDeviceV2 {
  char displayname[64];
  char id[64];
  const ModelInfo* model;
};
static_assert(sizeof(ZelcamDeviceV2) == 136);
struct ZelcamFrameInfoV2 {
  uint32_t width, height, flag, seq;
  uint64_t timestamp;
};
using PZELCAM_EVENT_CALLBACK = void (*)(unsigned event, void* context);
using PZELCAM_DATA_CALLBACK_V2 = void (*)(const void* data, const ZelcamFrameInfoV2* information,
                                          int is_still, void* context);
using PZELCAM_TEMPTINT_CALLBACK = void (*)(int temperature, int tint, void* context);

namespace {

struct Camera {
  std::string name, id;
  ModelInfo model{};
};

// One thing the stand-in thread is asked to send.
struct Delivery {
  bool push = false;
  unsigned event = 0;
  unsigned width = 0, height = 0;
  bool null_data = false;
};

struct State {
  std::mutex lock;
  std::vector<Camera*> cameras;  // stable addresses: the records point at the models
  std::string journal;
  int result = 0;
  int opens = 0;
  int width = 1280, height = 960;
  unsigned bit_depth = 12;
  short temperature = -123;
  std::map<std::string, int> call_results;
  std::map<unsigned, int> options;
  unsigned roi_width = 0, roi_height = 0;  // 0: the sensor
  std::vector<uint8_t> frame;
  // The stream: callbacks, the stand-in thread and what it is asked to send.
  PZELCAM_EVENT_CALLBACK events = nullptr;
  void* event_context = nullptr;
  PZELCAM_DATA_CALLBACK_V2 data = nullptr;
  void* data_context = nullptr;
  std::thread thread;
  std::condition_variable wake, sent;
  std::deque<Delivery> queue;
  bool stopping = false, busy = false;

  ~State() { stop_stream(); }

  // Holds no lock while the thread runs a callback: the callback calls back into the library.
  void run() {
    std::unique_lock guard(lock);
    while (true) {
      wake.wait(guard, [&] { return stopping || !queue.empty(); });
      if (stopping) break;
      const Delivery d = queue.front();
      queue.pop_front();
      busy = true;
      const auto event_call = events;
      void* const event_ctx = event_context;
      const auto data_call = data;
      void* const data_ctx = data_context;
      std::vector<uint8_t> bytes;
      ZelcamFrameInfoV2 info{};
      if (d.push) {
        info.width = d.width;
        info.height = d.height;
        bytes = frame_bytes(size_t{d.width} * d.height * 6);
      }
      guard.unlock();
      if (d.push) {
        if (data_call) data_call(d.null_data ? nullptr : bytes.data(), &info, 0, data_ctx);
      } else if (event_call) {
        event_call(d.event, event_ctx);
      }
      guard.lock();
      busy = false;
      sent.notify_all();
    }
  }

  std::vector<uint8_t> frame_bytes(size_t count) const {
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i)
      out[i] = frame.empty() ? static_cast<uint8_t>(i) : frame[i % frame.size()];
    return out;
  }

  void start_stream() {
    if (thread.joinable()) return;
    stopping = false;
    thread = std::thread([this] { run(); });
  }

  // Not with `lock` held.
  void stop_stream() {
    {
      std::lock_guard guard(lock);
      stopping = true;
      queue.clear();
    }
    wake.notify_all();
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
    std::lock_guard guard(lock);
    stopping = false;
    events = nullptr;
    data = nullptr;
  }
};

State& state() {
  static State s;
  return s;
}

// Handles are the camera's position plus one.
ZelcamT* handle_of(size_t position) {
  return reinterpret_cast<ZelcamT*>(static_cast<uintptr_t>(position) + 1);
}

template <typename... Args>
HRESULT note(const char* call, ZelcamT* h, Args... args) {
  State& s = state();
  std::lock_guard guard(s.lock);
  std::string line = std::string(call) + " " + std::to_string(reinterpret_cast<uintptr_t>(h));
  std::string first;
  ((line += " " + std::to_string(args), first = first.empty() ? std::to_string(args) : first), ...);
  s.journal += line + "\n";
  if (const auto r = s.call_results.find(std::string(call) + " " + first); !first.empty() && r != s.call_results.end())
    return r->second;
  if (const auto r = s.call_results.find(call); r != s.call_results.end()) return r->second;
  return s.result;
}

// Bytes of one pulled frame of `bits` per pixel.
size_t pulled_bytes(int bits) {
  State& s = state();
  std::lock_guard guard(s.lock);
  const auto binning = s.options.find(23);
  const unsigned bin = binning == s.options.end() || binning->second < 1 ? 1u : static_cast<unsigned>(binning->second);
  const size_t w = (s.roi_width ? s.roi_width : static_cast<unsigned>(s.width)) / bin;
  const size_t h = (s.roi_height ? s.roi_height : static_cast<unsigned>(s.height)) / bin;
  return w * h * static_cast<size_t>(bits / 8);
}

// Only a running stream has frames to pull.
void fill_pulled(void* buffer, int bits, ZelcamFrameInfoV2* info) {
  if (info) info->width = 1, info->height = 1;
  if (!buffer) return;
  const size_t bytes = pulled_bytes(bits);
  State& s = state();
  std::lock_guard guard(s.lock);
  if (!s.thread.joinable()) return;
  const std::vector<uint8_t> out = s.frame_bytes(bytes);
  std::memcpy(buffer, out.data(), out.size());
}

}  // namespace

SIM_EXPORT void SIM_NAME(SimReset)() {
  State& s = state();
  s.stop_stream();
  std::lock_guard guard(s.lock);
  for (Camera* c : s.cameras) delete c;
  s.cameras.clear();
  s.journal.clear();
  s.result = 0;
  s.opens = 0;
  s.width = 1280, s.height = 960, s.bit_depth = 12, s.temperature = -123;
  s.call_results.clear();
  s.options.clear();
  s.roi_width = s.roi_height = 0;
  s.frame.clear();
}

SIM_EXPORT void SIM_NAME(SimAdd)(const char* name, const char* id, uint64_t flags) {
  State& s = state();
  std::lock_guard guard(s.lock);
  auto* c = new Camera{name, id, {}};
  c->model.flag = flags;
  s.cameras.push_back(c);
}

SIM_EXPORT void SIM_NAME(SimSetResult)(int result) {
  State& s = state();
  std::lock_guard guard(s.lock);
  s.result = result;
}

SIM_EXPORT const char* SIM_NAME(SimJournal)() {
  static std::string copy;
  State& s = state();
  std::lock_guard guard(s.lock);
  copy = s.journal;
  return copy.c_str();
}

SIM_EXPORT int SIM_NAME(SimOpenCount)() {
  State& s = state();
  std::lock_guard guard(s.lock);
  return s.opens;
}

SIM_EXPORT void SIM_NAME(SimSetSensor)(int width, int height, unsigned bit_depth) {
  State& s = state();
  std::lock_guard guard(s.lock);
  s.width = width, s.height = height, s.bit_depth = bit_depth;
}

SIM_EXPORT void SIM_NAME(SimSetTemperature)(short tenths) {
  State& s = state();
  std::lock_guard guard(s.lock);
  s.temperature = tenths;
}

SIM_EXPORT void SIM_NAME(SimSetCallResult)(const char* call, int result) {
  State& s = state();
  std::lock_guard guard(s.lock);
  s.call_results[call] = result;
}

SIM_EXPORT void SIM_NAME(SimSetFrame)(const void* bytes, unsigned size) {
  State& s = state();
  std::lock_guard guard(s.lock);
  const auto* b = static_cast<const uint8_t*>(bytes);
  s.frame.assign(b, b + size);
}

SIM_EXPORT int SIM_NAME(SimOption)(unsigned option) {
  State& s = state();
  std::lock_guard guard(s.lock);
  const auto found = s.options.find(option);
  return found == s.options.end() ? -1 : found->second;
}

SIM_EXPORT void SIM_NAME(SimEvent)(unsigned event) {
  State& s = state();
  {
    std::lock_guard guard(s.lock);
    s.queue.push_back({false, event, 0, 0, false});
  }
  s.wake.notify_all();
}

SIM_EXPORT void SIM_NAME(SimPush)(unsigned width, unsigned height, int null_data) {
  State& s = state();
  {
    std::lock_guard guard(s.lock);
    s.queue.push_back({true, 0, width, height, null_data != 0});
  }
  s.wake.notify_all();
}

SIM_EXPORT void SIM_NAME(SimDrain)() {
  State& s = state();
  std::unique_lock guard(s.lock);
  s.sent.wait(guard, [&] { return !s.thread.joinable() || (s.queue.empty() && !s.busy); });
}

// ---- The library's calls ----

SIM_EXPORT const char* SIM_NAME(Version)() { return "sim 1.0"; }

SIM_EXPORT unsigned SIM_NAME(EnumV2)(ZelcamDeviceV2* table) {
  State& s = state();
  std::lock_guard guard(s.lock);
  s.journal += "EnumV2\n";
  // Like a library that promises no limit: as many records as it has cameras, up to 128.
  const size_t n = std::min<size_t>(s.cameras.size(), 128);
  for (size_t i = 0; i < n; ++i) {
    ZelcamDeviceV2 record{};
    std::snprintf(record.displayname, sizeof record.displayname, "%s", s.cameras[i]->name.c_str());
    std::snprintf(record.id, sizeof record.id, "%s", s.cameras[i]->id.c_str());
    record.model = &s.cameras[i]->model;
    table[i] = record;
  }
  return static_cast<unsigned>(s.cameras.size());
}

SIM_EXPORT ZelcamT* SIM_NAME(Open)(const char* id) {
  State& s = state();
  std::lock_guard guard(s.lock);
  s.journal += std::string("Open ") + (id ? id : "(null)") + "\n";
  if (const auto r = s.call_results.find("Open"); r != s.call_results.end() && r->second < 0)
    return nullptr;  // the device cannot be opened
  for (size_t i = 0; i < s.cameras.size(); ++i)
    if (id && s.cameras[i]->id == id) {
      ++s.opens;
      return handle_of(i);
    }
  return nullptr;
}

SIM_EXPORT void SIM_NAME(Close)(ZelcamT* h) {
  note("Close", h);
  state().stop_stream();
}

SIM_EXPORT HRESULT SIM_NAME(get_Resolution)(ZelcamT* h, unsigned index, int* w, int* hh) {
  {
    State& s = state();
    std::lock_guard guard(s.lock);
    *w = s.width;
    *hh = s.height;
  }
  return note("get_Resolution", h, index);
}
SIM_EXPORT HRESULT SIM_NAME(get_MaxBitDepth)(ZelcamT* h) {
  note("get_MaxBitDepth", h);
  return static_cast<HRESULT>(state().bit_depth);
}
SIM_EXPORT HRESULT SIM_NAME(get_Roi)(ZelcamT* h, unsigned* x, unsigned* y, unsigned* w,
                                     unsigned* hh) {
  *x = 2, *y = 4, *w = 640, *hh = 480;
  return note("get_Roi", h);
}
SIM_EXPORT HRESULT SIM_NAME(get_Option)(ZelcamT* h, unsigned option, int* value) {
  {
    State& s = state();
    std::lock_guard guard(s.lock);
    const auto found = s.options.find(option);
    if (value) *value = found == s.options.end() ? 7 : found->second;
  }
  return note("get_Option", h, option);
}
SIM_EXPORT HRESULT SIM_NAME(get_ExpTimeRange)(ZelcamT* h, unsigned* lo, unsigned* hi,
                                              unsigned* def) {
  *lo = 10, *hi = 1000000, *def = 2000;
  return note("get_ExpTimeRange", h);
}
SIM_EXPORT HRESULT SIM_NAME(get_ExpoAGainRange)(ZelcamT* h, unsigned short* lo,
                                                unsigned short* hi, unsigned short* def) {
  *lo = 100, *hi = 5000, *def = 100;
  return note("get_ExpoAGainRange", h);
}
SIM_EXPORT HRESULT SIM_NAME(get_MaxSpeed)(ZelcamT* h) {
  note("get_MaxSpeed", h);
  return 3;
}
SIM_EXPORT HRESULT SIM_NAME(get_Speed)(ZelcamT* h, unsigned short* level) {
  *level = 2;
  return note("get_Speed", h);
}
SIM_EXPORT HRESULT SIM_NAME(get_FanMaxSpeed)(ZelcamT* h) {
  note("get_FanMaxSpeed", h);
  return 2;
}
SIM_EXPORT HRESULT SIM_NAME(get_Temperature)(ZelcamT* h, short* t) {
  *t = state().temperature;
  return note("get_Temperature", h);
}
SIM_EXPORT HRESULT SIM_NAME(put_Option)(ZelcamT* h, unsigned option, int value) {
  const HRESULT r = note("put_Option", h, option, value);
  if (r >= 0) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.options[option] = value;
  }
  return r;
}
SIM_EXPORT HRESULT SIM_NAME(put_Roi)(ZelcamT* h, unsigned x, unsigned y, unsigned w, unsigned hh) {
  const HRESULT r = note("put_Roi", h, x, y, w, hh);
  if (r >= 0) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.roi_width = w, s.roi_height = hh;
  }
  return r;
}
SIM_EXPORT HRESULT SIM_NAME(put_ExpoTime)(ZelcamT* h, unsigned t) { return note("put_ExpoTime", h, t); }
SIM_EXPORT HRESULT SIM_NAME(put_AutoExpoEnable)(ZelcamT* h, int on) {
  return note("put_AutoExpoEnable", h, on);
}
SIM_EXPORT HRESULT SIM_NAME(put_ExpoAGain)(ZelcamT* h, unsigned short g) {
  return note("put_ExpoAGain", h, g);
}
SIM_EXPORT HRESULT SIM_NAME(put_Speed)(ZelcamT* h, unsigned short l) { return note("put_Speed", h, l); }
SIM_EXPORT HRESULT SIM_NAME(put_Hue)(ZelcamT* h, int v) { return note("put_Hue", h, v); }
SIM_EXPORT HRESULT SIM_NAME(put_Saturation)(ZelcamT* h, int v) { return note("put_Saturation", h, v); }
SIM_EXPORT HRESULT SIM_NAME(put_Brightness)(ZelcamT* h, int v) { return note("put_Brightness", h, v); }
SIM_EXPORT HRESULT SIM_NAME(put_Contrast)(ZelcamT* h, int v) { return note("put_Contrast", h, v); }
SIM_EXPORT HRESULT SIM_NAME(put_Gamma)(ZelcamT* h, int v) { return note("put_Gamma", h, v); }
SIM_EXPORT HRESULT SIM_NAME(put_TempTint)(ZelcamT* h, int t, int tint) {
  return note("put_TempTint", h, t, tint);
}
SIM_EXPORT HRESULT SIM_NAME(Stop)(ZelcamT* h) { return note("Stop", h); }
SIM_EXPORT HRESULT SIM_NAME(Trigger)(ZelcamT* h, unsigned short n) { return note("Trigger", h, n); }
SIM_EXPORT HRESULT SIM_NAME(PullImageV2)(ZelcamT* h, void* buffer, int bits,
                                         ZelcamFrameInfoV2* info) {
  const HRESULT r = note("PullImageV2", h, bits, info ? 1 : 0);
  if (r >= 0) fill_pulled(buffer, bits, info);
  return r;
}
SIM_EXPORT HRESULT SIM_NAME(PullStillImageV2)(ZelcamT* h, void* buffer, int bits,
                                              ZelcamFrameInfoV2* info) {
  const HRESULT r = note("PullStillImageV2", h, bits, info ? 1 : 0);
  if (r >= 0) fill_pulled(buffer, bits, info);
  return r;
}
SIM_EXPORT HRESULT SIM_NAME(put_VFlip)(ZelcamT* h, int on) { return note("put_VFlip", h, on); }
SIM_EXPORT HRESULT SIM_NAME(StartPullModeWithCallback)(ZelcamT* h, PZELCAM_EVENT_CALLBACK events,
                                                       void* context) {
  const HRESULT r = note("StartPullModeWithCallback", h);
  if (r >= 0) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.events = events;
    s.event_context = context;
    s.data = nullptr;
    s.start_stream();
  }
  return r;
}
SIM_EXPORT HRESULT SIM_NAME(StartPushModeV3)(ZelcamT* h, PZELCAM_DATA_CALLBACK_V2 data,
                                             void* data_context, PZELCAM_EVENT_CALLBACK events,
                                             void* event_context) {
  const HRESULT r = note("StartPushModeV3", h);
  if (r >= 0) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.data = data;
    s.data_context = data_context;
    s.events = events;
    s.event_context = event_context;
    s.start_stream();
  }
  return r;
}
SIM_EXPORT HRESULT SIM_NAME(AwbOnce)(ZelcamT* h, PZELCAM_TEMPTINT_CALLBACK done, void* context) {
  const HRESULT r = note("AwbOnce", h);
  if (r >= 0 && done) done(6503, 1000, context);
  return r;
}
