#pragma once
// One adapter interface over the three camera libraries that share the Zelcam-API call shape
// and differ only in their prefix: the program's own libperiluxprocam, linked with it, and
// the outside libcendracam and libzelcam, looked up by soname at run time. An outside library
// that is missing, or lacks any call the adapter forwards, lists no camera.
//
// Each adapter owns the device table that enumeration fills, remembers the entry it opened
// and holds the library's camera handle; every other operation forwards one library call with
// the handle put first and returns the library's result unchanged. The adapters hold no
// lock; the library calls the callbacks on threads of its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libperiluxprocam/periluxprocam.h"

namespace ZEL {

// The library calls the adapters forward, in the library's own types.
#define ZEL_LIBRARY_CALLS(X)                                                                   \
  X(EnumV2) X(Open) X(Close) X(get_Resolution) X(get_MaxBitDepth) X(get_Roi) X(get_Option)     \
  X(get_ExpTimeRange) X(get_ExpoAGainRange) X(get_MaxSpeed) X(get_Speed) X(get_FanMaxSpeed)    \
  X(get_Temperature) X(put_Option) X(put_Roi) X(put_ExpoTime) X(put_AutoExpoEnable)            \
  X(put_ExpoAGain) X(put_Speed) X(put_Hue) X(put_Saturation) X(put_Brightness) X(put_Contrast) \
  X(put_Gamma) X(put_TempTint) X(Stop) X(Trigger) X(PullImageV2) X(PullStillImageV2)            \
  X(put_VFlip) X(StartPullModeWithCallback) X(StartPushModeV3) X(AwbOnce)

struct Zel_Library {
#define ZEL_POINTER(name) decltype(&Periluxprocam_##name) name = nullptr;
  ZEL_LIBRARY_CALLS(ZEL_POINTER)
#undef ZEL_POINTER
  bool complete = false;  // every call was found

  // The program's own library.
  static std::shared_ptr<const Zel_Library> perilux();
  // An outside library by soname and prefix ("Cendracam_"), loaded once and kept loaded; an
  // incomplete table when it is missing or lacks a call.
  static std::shared_ptr<const Zel_Library> load(const std::string& soname,
                                                 const std::string& prefix);
};

using Event_Callback = PZELCAM_EVENT_CALLBACK;
using Data_Callback = PZELCAM_DATA_CALLBACK_V2;
using Awb_Callback = PZELCAM_TEMPTINT_CALLBACK;

class zel_ctrl {
 public:
  virtual ~zel_ctrl() = default;
  virtual unsigned EnumV2() = 0;
  virtual std::string camera_name(int index) = 0;
  virtual std::string sdk_version_text() = 0;
  virtual std::string log_tag() = 0;
  virtual std::string brand_name() = 0;
  virtual ZelcamT* Open(int index) = 0;
  virtual void Close() = 0;
  virtual bool has_model_flag(uint64_t mask) = 0;
  virtual HRESULT get_Resolution(unsigned index, int* width, int* height) = 0;
  virtual unsigned get_MaxBitDepth() = 0;
  virtual HRESULT get_Roi(unsigned* x, unsigned* y, unsigned* width, unsigned* height) = 0;
  virtual HRESULT get_Option(unsigned option, int* value) = 0;
  virtual HRESULT get_ExpTimeRange(unsigned* minimum, unsigned* maximum, unsigned* standard) = 0;
  virtual HRESULT get_ExpoAGainRange(unsigned short* minimum, unsigned short* maximum,
                                     unsigned short* standard) = 0;
  virtual int get_MaxSpeed() = 0;
  virtual HRESULT get_Speed(unsigned short* level) = 0;
  virtual int get_FanMaxSpeed() = 0;
  virtual HRESULT get_Temperature(short* temperature) = 0;
  virtual HRESULT put_Option(unsigned option, int value) = 0;
  virtual HRESULT put_Roi(unsigned x, unsigned y, unsigned width, unsigned height) = 0;
  virtual HRESULT put_ExpoTime(unsigned microseconds) = 0;
  virtual HRESULT put_AutoExpoEnable(int on) = 0;
  virtual HRESULT put_ExpoAGain(unsigned gain) = 0;
  virtual HRESULT put_Speed(unsigned level) = 0;
  virtual HRESULT put_Hue(int value) = 0;
  virtual HRESULT put_Saturation(int value) = 0;
  virtual HRESULT put_Brightness(int value) = 0;
  virtual HRESULT put_Contrast(int value) = 0;
  virtual HRESULT put_Gamma(int value) = 0;
  virtual HRESULT put_TempTint(int temperature, int tint) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Trigger(unsigned count) = 0;
  virtual HRESULT PullImageV2(void* buffer, int bits) = 0;
  virtual HRESULT PullStillImageV2(void* buffer, int bits) = 0;
  virtual HRESULT put_VFlip(int on) = 0;
  virtual HRESULT StartPullModeWithCallback(Event_Callback events, void* context) = 0;
  virtual HRESULT StartPushModeV3(Data_Callback data, void* data_context, Event_Callback events,
                                  void* event_context) = 0;
  virtual HRESULT AwbOnce(Awb_Callback done, void* context) = 0;
};

// The shared body of the three adapters over one library table.
class library_ctrl : public zel_ctrl {
 public:
  static constexpr size_t record_size = 136;

  unsigned EnumV2() override;
  std::string camera_name(int index) override;
  std::string sdk_version_text() override;
  std::string log_tag() override { return tag_; }
  std::string brand_name() override { return brand_; }
  ZelcamT* Open(int index) override;
  void Close() override;
  bool has_model_flag(uint64_t mask) override;
  HRESULT get_Resolution(unsigned index, int* width, int* height) override;
  unsigned get_MaxBitDepth() override;
  HRESULT get_Roi(unsigned* x, unsigned* y, unsigned* width, unsigned* height) override;
  HRESULT get_Option(unsigned option, int* value) override;
  HRESULT get_ExpTimeRange(unsigned* minimum, unsigned* maximum, unsigned* standard) override;
  HRESULT get_ExpoAGainRange(unsigned short* minimum, unsigned short* maximum,
                             unsigned short* standard) override;
  int get_MaxSpeed() override;
  HRESULT get_Speed(unsigned short* level) override;
  int get_FanMaxSpeed() override;
  HRESULT get_Temperature(short* temperature) override;
  HRESULT put_Option(unsigned option, int value) override;
  HRESULT put_Roi(unsigned x, unsigned y, unsigned width, unsigned height) override;
  HRESULT put_ExpoTime(unsigned microseconds) override;
  HRESULT put_AutoExpoEnable(int on) override;
  HRESULT put_ExpoAGain(unsigned gain) override;
  HRESULT put_Speed(unsigned level) override;
  HRESULT put_Hue(int value) override;
  HRESULT put_Saturation(int value) override;
  HRESULT put_Brightness(int value) override;
  HRESULT put_Contrast(int value) override;
  HRESULT put_Gamma(int value) override;
  HRESULT put_TempTint(int temperature, int tint) override;
  HRESULT Stop() override;
  HRESULT Trigger(unsigned count) override;
  HRESULT PullImageV2(void* buffer, int bits) override;
  HRESULT PullStillImageV2(void* buffer, int bits) override;
  HRESULT put_VFlip(int on) override;
  HRESULT StartPullModeWithCallback(Event_Callback events, void* context) override;
  HRESULT StartPushModeV3(Data_Callback data, void* data_context, Event_Callback events,
                          void* event_context) override;
  HRESULT AwbOnce(Awb_Callback done, void* context) override;

  int opened_index() const { return opened_index_; }
  ZelcamT* handle() const { return handle_; }
  unsigned last_count() const { return count_; }
  size_t table_size() const { return table_.size(); }
  const ZelcamDeviceV2* table() const { return table_.data(); }

 protected:
  library_ctrl(std::shared_ptr<const Zel_Library> library, size_t entries, std::string tag,
               std::string brand, std::string version_prefix, std::string (*version)());

 private:
  bool listed(int index) const { return index >= 0 && static_cast<unsigned>(index) < count_; }

  std::shared_ptr<const Zel_Library> lib_;
  int opened_index_ = -1;
  std::vector<ZelcamDeviceV2> table_;
  ZelcamT* handle_ = nullptr;
  unsigned count_ = 0;       // entries the last enumeration filled
  bool open_ok_ = false;     // the last open gave a handle
  std::string tag_, brand_, version_prefix_;
  std::string (*version_)();
};

// `library` empty: the real one (the soname for the outside libraries).
class cendra_ctrl final : public library_ctrl {
 public:
  explicit cendra_ctrl(std::shared_ptr<const Zel_Library> library = {});
};
class perilux_ctrl final : public library_ctrl {
 public:
  explicit perilux_ctrl(std::shared_ptr<const Zel_Library> library = {});
};
class zelcam_ctrl final : public library_ctrl {
 public:
  explicit zelcam_ctrl(std::shared_ptr<const Zel_Library> library = {});
};

}  // namespace ZEL
