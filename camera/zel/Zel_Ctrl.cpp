#include "camera/zel/Zel_Ctrl.h"

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "app/Build_Info.h"
#include "app/Log_Line.h"

namespace ZEL {

static_assert(sizeof(ZelcamDeviceV2) == library_ctrl::record_size);
static_assert(offsetof(ZelcamDeviceV2, id) == 64 && offsetof(ZelcamDeviceV2, model) == 128);
static_assert(offsetof(ModelInfo, flag) == 8);

namespace {

// What a call answers without a camera to call: the library's own answer to a null handle.
constexpr HRESULT invalid_argument = static_cast<HRESULT>(0x80070057);

std::shared_ptr<const Zel_Library> open_library(const std::string& soname,
                                                const std::string& prefix) {
  auto table = std::make_shared<Zel_Library>();
  // Kept loaded for the life of the process: the table points into it.
  void* library = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return table;
  bool all = true;
#define ZEL_RESOLVE(name)                                                                   \
  table->name = reinterpret_cast<decltype(table->name)>(::dlsym(library, (prefix + #name).c_str())); \
  all = all && table->name != nullptr;
  ZEL_LIBRARY_CALLS(ZEL_RESOLVE)
#undef ZEL_RESOLVE
  if (!all) {
    log_line("[ZEL] " + soname + " lacks calls the program needs: no cameras", 31);
    return std::make_shared<Zel_Library>();
  }
  table->complete = true;
  return table;
}

std::string cendra_version() { return Build_Info().cendra_version(); }
std::string perilux_version() { return Build_Info().perilux_version(); }
std::string zelcam_version() { return Build_Info().zelcam_version(); }

}  // namespace

std::shared_ptr<const Zel_Library> Zel_Library::perilux() {
  static const std::shared_ptr<const Zel_Library> table = [] {
    auto t = std::make_shared<Zel_Library>();
#define ZEL_LINKED(name) t->name = &Periluxprocam_##name;
    ZEL_LIBRARY_CALLS(ZEL_LINKED)
#undef ZEL_LINKED
    t->complete = true;
    return t;
  }();
  return table;
}

std::shared_ptr<const Zel_Library> Zel_Library::load(const std::string& soname,
                                                     const std::string& prefix) {
  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<const Zel_Library>> loaded;
  std::lock_guard guard(lock);
  auto& entry = loaded[soname + " " + prefix];
  if (!entry) entry = open_library(soname, prefix);
  return entry;
}

// ---- The shared adapter body ----

library_ctrl::library_ctrl(std::shared_ptr<const Zel_Library> library, size_t entries,
                           std::string tag, std::string brand, std::string version_prefix,
                           std::string (*version)())
    : lib_(std::move(library)),
      table_(entries),
      tag_(std::move(tag)),
      brand_(std::move(brand)),
      version_prefix_(std::move(version_prefix)),
      version_(version) {}

unsigned library_ctrl::EnumV2() {
  if (!lib_->complete) return count_ = 0;
  // The library writes as many records as it finds; a table the size the library promises
  // never overflows, and a count above it is cut to the records there is room for.
  std::vector<ZelcamDeviceV2> found(std::max<size_t>(table_.size(), 128));
  const unsigned n = lib_->EnumV2(found.data());
  count_ = std::min<unsigned>(n, static_cast<unsigned>(table_.size()));
  std::memcpy(table_.data(), found.data(), sizeof(ZelcamDeviceV2) * count_);
  return count_;
}

std::string library_ctrl::camera_name(int index) {
  if (!listed(index)) return "";
  const ZelcamDeviceV2& entry = table_[static_cast<size_t>(index)];
  std::ostringstream text;
  text << std::string(entry.displayname, strnlen(entry.displayname, sizeof entry.displayname));
  return text.str();
}

std::string library_ctrl::sdk_version_text() { return version_prefix_ + version_(); }

ZelcamT* library_ctrl::Open(int index) {
  if (!listed(index)) return nullptr;
  const ZelcamDeviceV2& entry = table_[static_cast<size_t>(index)];
  const std::string id(entry.id, strnlen(entry.id, sizeof entry.id));
  opened_index_ = index;
  handle_ = lib_->Open(id.c_str());
  open_ok_ = handle_ != nullptr;
  return handle_;
}

void library_ctrl::Close() {
  if (lib_->complete) lib_->Close(handle_);
}

bool library_ctrl::has_model_flag(uint64_t mask) {
  if (!open_ok_ || opened_index_ < 0) return false;
  const ModelInfo* model = table_[static_cast<size_t>(opened_index_)].model;
  return model && (model->flag & mask) != 0;
}

// Every forwarder: the library's answer, or the answer to a null handle when there is no
// library to ask.
#define ZEL_FORWARD(call, ...) \
  return lib_->complete ? lib_->call(handle_, ##__VA_ARGS__) : invalid_argument

HRESULT library_ctrl::get_Resolution(unsigned index, int* width, int* height) {
  ZEL_FORWARD(get_Resolution, index, width, height);
}
unsigned library_ctrl::get_MaxBitDepth() {
  return lib_->complete ? static_cast<unsigned>(lib_->get_MaxBitDepth(handle_)) : 0;
}
HRESULT library_ctrl::get_Roi(unsigned* x, unsigned* y, unsigned* width, unsigned* height) {
  ZEL_FORWARD(get_Roi, x, y, width, height);
}
HRESULT library_ctrl::get_Option(unsigned option, int* value) {
  ZEL_FORWARD(get_Option, option, value);
}
HRESULT library_ctrl::get_ExpTimeRange(unsigned* minimum, unsigned* maximum, unsigned* standard) {
  ZEL_FORWARD(get_ExpTimeRange, minimum, maximum, standard);
}
HRESULT library_ctrl::get_ExpoAGainRange(unsigned short* minimum, unsigned short* maximum,
                                         unsigned short* standard) {
  ZEL_FORWARD(get_ExpoAGainRange, minimum, maximum, standard);
}
int library_ctrl::get_MaxSpeed() { return lib_->complete ? lib_->get_MaxSpeed(handle_) : 0; }
HRESULT library_ctrl::get_Speed(unsigned short* level) { ZEL_FORWARD(get_Speed, level); }
int library_ctrl::get_FanMaxSpeed() {
  return lib_->complete ? lib_->get_FanMaxSpeed(handle_) : 0;
}
HRESULT library_ctrl::get_Temperature(short* temperature) {
  ZEL_FORWARD(get_Temperature, temperature);
}
HRESULT library_ctrl::put_Option(unsigned option, int value) {
  ZEL_FORWARD(put_Option, option, value);
}
HRESULT library_ctrl::put_Roi(unsigned x, unsigned y, unsigned width, unsigned height) {
  ZEL_FORWARD(put_Roi, x, y, width, height);
}
HRESULT library_ctrl::put_ExpoTime(unsigned microseconds) {
  ZEL_FORWARD(put_ExpoTime, microseconds);
}
HRESULT library_ctrl::put_AutoExpoEnable(int on) { ZEL_FORWARD(put_AutoExpoEnable, on); }
HRESULT library_ctrl::put_ExpoAGain(unsigned gain) {
  ZEL_FORWARD(put_ExpoAGain, static_cast<unsigned short>(gain));
}
HRESULT library_ctrl::put_Speed(unsigned level) {
  ZEL_FORWARD(put_Speed, static_cast<unsigned short>(level));
}
HRESULT library_ctrl::put_Hue(int value) { ZEL_FORWARD(put_Hue, value); }
HRESULT library_ctrl::put_Saturation(int value) { ZEL_FORWARD(put_Saturation, value); }
HRESULT library_ctrl::put_Brightness(int value) { ZEL_FORWARD(put_Brightness, value); }
HRESULT library_ctrl::put_Contrast(int value) { ZEL_FORWARD(put_Contrast, value); }
HRESULT library_ctrl::put_Gamma(int value) { ZEL_FORWARD(put_Gamma, value); }
HRESULT library_ctrl::put_TempTint(int temperature, int tint) {
  ZEL_FORWARD(put_TempTint, temperature, tint);
}
HRESULT library_ctrl::Stop() { ZEL_FORWARD(Stop); }
HRESULT library_ctrl::Trigger(unsigned count) {
  ZEL_FORWARD(Trigger, static_cast<unsigned short>(count));
}
HRESULT library_ctrl::PullImageV2(void* buffer, int bits) {
  ZelcamFrameInfoV2 scratch{};
  ZEL_FORWARD(PullImageV2, buffer, bits, &scratch);
}
HRESULT library_ctrl::PullStillImageV2(void* buffer, int bits) {
  ZelcamFrameInfoV2 scratch{};
  ZEL_FORWARD(PullStillImageV2, buffer, bits, &scratch);
}
HRESULT library_ctrl::put_VFlip(int on) { ZEL_FORWARD(put_VFlip, on); }
HRESULT library_ctrl::StartPullModeWithCallback(Event_Callback events, void* context) {
  ZEL_FORWARD(StartPullModeWithCallback, events, context);
}
HRESULT library_ctrl::StartPushModeV3(Data_Callback data, void* data_context,
                                      Event_Callback events, void* event_context) {
  ZEL_FORWARD(StartPushModeV3, data, data_context, events, event_context);
}
HRESULT library_ctrl::AwbOnce(Awb_Callback done, void* context) {
  ZEL_FORWARD(AwbOnce, done, context);
}

#undef ZEL_FORWARD

// ---- The three libraries ----

cendra_ctrl::cendra_ctrl(std::shared_ptr<const Zel_Library> library)
    : library_ctrl(library ? std::move(library) : Zel_Library::load("libcendracam.so", "Cendracam_"),
                   128, "[CENDRA] ", "Cendra", "Cendra SDK: ", cendra_version) {}

perilux_ctrl::perilux_ctrl(std::shared_ptr<const Zel_Library> library)
    : library_ctrl(library ? std::move(library) : Zel_Library::perilux(), 128, "[PERILUX] ",
                   "Perilux", "Perilux SDK: ", perilux_version) {}

zelcam_ctrl::zelcam_ctrl(std::shared_ptr<const Zel_Library> library)
    : library_ctrl(library ? std::move(library) : Zel_Library::load("libzelcam.so", "Zelcam_"),
                   16, "[ZELCAM] ", "Zelcam", "Zelcam SDK: ", zelcam_version) {}

}  // namespace ZEL
