#include "sim/zel/Sim_Zel_Library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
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

struct State {
  std::mutex lock;
  std::vector<Camera*> cameras;  // stable addresses: the records point at the models
  std::string journal;
  int result = 0;
  int opens = 0;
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
  ((line += " " + std::to_string(args)), ...);
  s.journal += line + "\n";
  return s.result;
}

}  // namespace

SIM_EXPORT void SIM_NAME(SimReset)() {
  State& s = state();
  std::lock_guard guard(s.lock);
  for (Camera* c : s.cameras) delete c;
  s.cameras.clear();
  s.journal.clear();
  s.result = 0;
  s.opens = 0;
}

SIM_EXPORT void SIM_NAME(SimAdd)(const char* name, const char* id, uint64_t flags) {
  State& s = state();
  std::lock_guard guard(s.lock);
  auto* c = new Camera{name, id, {}};
  c->model.flag = flags;
  s.cameras.push_back(c);
}

SIM_EXPORT void SIM_NAME(SimSetResult)(int result) { state().result = result; }

SIM_EXPORT const char* SIM_NAME(SimJournal)() {
  static std::string copy;
  State& s = state();
  std::lock_guard guard(s.lock);
  copy = s.journal;
  return copy.c_str();
}

SIM_EXPORT int SIM_NAME(SimOpenCount)() { return state().opens; }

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
  for (size_t i = 0; i < s.cameras.size(); ++i)
    if (id && s.cameras[i]->id == id) {
      ++s.opens;
      return handle_of(i);
    }
  return nullptr;
}

SIM_EXPORT void SIM_NAME(Close)(ZelcamT* h) { note("Close", h); }

SIM_EXPORT HRESULT SIM_NAME(get_Resolution)(ZelcamT* h, unsigned index, int* w, int* hh) {
  *w = 1280;
  *hh = 960;
  return note("get_Resolution", h, index);
}
SIM_EXPORT HRESULT SIM_NAME(get_MaxBitDepth)(ZelcamT* h) {
  note("get_MaxBitDepth", h);
  return 12;
}
SIM_EXPORT HRESULT SIM_NAME(get_Roi)(ZelcamT* h, unsigned* x, unsigned* y, unsigned* w,
                                     unsigned* hh) {
  *x = 2, *y = 4, *w = 640, *hh = 480;
  return note("get_Roi", h);
}
SIM_EXPORT HRESULT SIM_NAME(get_Option)(ZelcamT* h, unsigned option, int* value) {
  *value = 7;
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
  *t = -123;
  return note("get_Temperature", h);
}
SIM_EXPORT HRESULT SIM_NAME(put_Option)(ZelcamT* h, unsigned option, int value) {
  return note("put_Option", h, option, value);
}
SIM_EXPORT HRESULT SIM_NAME(put_Roi)(ZelcamT* h, unsigned x, unsigned y, unsigned w, unsigned hh) {
  return note("put_Roi", h, x, y, w, hh);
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
SIM_EXPORT HRESULT SIM_NAME(PullImageV2)(ZelcamT* h, void*, int bits, ZelcamFrameInfoV2* info) {
  if (info) info->width = 1, info->height = 1;
  return note("PullImageV2", h, bits, info ? 1 : 0);
}
SIM_EXPORT HRESULT SIM_NAME(PullStillImageV2)(ZelcamT* h, void*, int bits,
                                              ZelcamFrameInfoV2* info) {
  if (info) info->width = 1, info->height = 1;
  return note("PullStillImageV2", h, bits, info ? 1 : 0);
}
SIM_EXPORT HRESULT SIM_NAME(put_VFlip)(ZelcamT* h, int on) { return note("put_VFlip", h, on); }
SIM_EXPORT HRESULT SIM_NAME(StartPullModeWithCallback)(ZelcamT* h, PZELCAM_EVENT_CALLBACK events,
                                                       void* context) {
  const HRESULT r = note("StartPullModeWithCallback", h);
  if (r >= 0 && events) events(4, context);  // a frame can be pulled
  return r;
}
SIM_EXPORT HRESULT SIM_NAME(StartPushModeV3)(ZelcamT* h, PZELCAM_DATA_CALLBACK_V2 data,
                                             void* data_context, PZELCAM_EVENT_CALLBACK,
                                             void*) {
  const HRESULT r = note("StartPushModeV3", h);
  if (r >= 0 && data) {
    const uint16_t pixel = 0x1234;
    ZelcamFrameInfoV2 info{};
    info.width = info.height = 1;
    data(&pixel, &info, 0, data_context);
  }
  return r;
}
SIM_EXPORT HRESULT SIM_NAME(AwbOnce)(ZelcamT* h, PZELCAM_TEMPTINT_CALLBACK done, void* context) {
  const HRESULT r = note("AwbOnce", h);
  if (r >= 0 && done) done(6503, 1000, context);
  return r;
}
