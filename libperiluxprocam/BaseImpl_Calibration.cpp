// Dark-field and flat-field correction of the handle: starting a capture, and the correction
// data written to and read from files. A file holds a 16-byte signature, the final frame
// width and height, the pipeline's sample depth and the data planes (three for the
// three-channel pixel codes): dark levels in the pipeline's sample size, flat-field factors in
// 32 bits (65536 = 1.0). Each operation holds the pipeline's lock of its kind throughout, so
// a frame being corrected never sees half-loaded data.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/Zelcam_Result.h"

namespace zel {
namespace {

constexpr uint8_t kDfcSignature[16] = {0x6C, 0x6A, 0x0A, 0xF6, 0x15, 0x51, 0xA8, 0x4E,
                                       0x9D, 0xB0, 0x30, 0x1F, 0x74, 0xBE, 0xBE, 0x7F};
constexpr uint8_t kFfcSignature[16] = {0x16, 0x97, 0x9B, 0x19, 0x41, 0xA2, 0xE8, 0x4E,
                                       0xB1, 0x9F, 0x9F, 0xB4, 0xE9, 0x0F, 0xE5, 0x17};
constexpr size_t kHeaderBytes = 25;

struct File_Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, File_Closer>;

// Three planes for the codes whose pixels carry three channels.
size_t planes_of(uint8_t code) {
  return (code >= 5 && code <= 8) || code == 11 ? 3 : 1;
}

void put_u32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get_u32(const uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

template <typename P>
HRESULT export_file(P& p, bool flat, uint32_t w, uint32_t h, uint8_t code, const char* path) {
  std::scoped_lock lock(flat ? p.ffcLock : p.dfcLock);
  const auto& state = flat ? p.flatField : p.darkField;
  if (!state.ready) return E_UNEXPECTED;
  const size_t count = size_t{w} * h * planes_of(code);
  const void* data = flat ? static_cast<const void*>(state.factors.data())
                          : static_cast<const void*>(state.dark.data());
  const size_t sample = flat ? 4 : sizeof(typename P::value_type);
  const size_t held = flat ? state.factors.size() : state.dark.size();
  if (count == 0 || held < count) return E_UNEXPECTED;
  if (!path) return E_INVALIDARG;
  File f(std::fopen(path, "wb"));
  if (!f) return E_INVALIDARG;
  uint8_t header[kHeaderBytes];
  std::memcpy(header, flat ? kFfcSignature : kDfcSignature, 16);
  put_u32(header + 16, w);
  put_u32(header + 20, h);
  header[24] = p.sampleDepth;
  size_t written = std::fwrite(header, 1, sizeof header, f.get());
  written += std::fwrite(data, 1, count * sample, f.get());
  const bool closed = std::fclose(f.release()) == 0;
  return written == kHeaderBytes + count * sample && closed ? S_OK : E_FAIL;
}

template <typename P>
HRESULT import_file(P& p, bool flat, uint32_t w, uint32_t h, uint8_t code, const char* path) {
  HRESULT result = S_OK;
  {
    std::scoped_lock lock(flat ? p.ffcLock : p.dfcLock);
    auto& state = flat ? p.flatField : p.darkField;
    if (code >= 12) return E_UNEXPECTED;
    if (!path) return E_INVALIDARG;
    File f(std::fopen(path, "rb"));
    if (!f) return E_INVALIDARG;
    uint8_t header[kHeaderBytes];
    if (std::fread(header, 1, sizeof header, f.get()) != sizeof header) return E_INVALIDARG;
    if (std::memcmp(header, flat ? kFfcSignature : kDfcSignature, 16) != 0 ||
        get_u32(header + 16) != w || get_u32(header + 20) != h || header[24] != p.sampleDepth)
      return E_INVALIDARG;
    const size_t count = size_t{w} * h * planes_of(code);
    if (count == 0) return E_INVALIDARG;
    // Read into new planes: the data in force stay whole until the file was read whole.
    if (flat) {
      std::vector<uint32_t> planes(count);
      if (std::fread(planes.data(), 4, count, f.get()) != count) return E_INVALIDARG;
      state.factors = std::move(planes);
    } else {
      std::vector<typename P::value_type> planes(count);
      if (std::fread(planes.data(), sizeof planes[0], count, f.get()) != count)
        return E_INVALIDARG;
      state.dark = std::move(planes);
      p.hotPixels.clear();  // they belonged to the dark frame replaced here
    }
    state.width = w;
    state.height = h;
    state.pixel_code = code;
    result = state.ready ? S_FALSE : S_OK;
    state.ready = true;
  }
  if (result == S_OK) {
    const Pipeline_Notify notify = flat ? p.ffcChangedCallback : p.dfcChangedCallback;
    if (notify) notify(p.calibrationContext);
  }
  return result;
}

}  // namespace

HRESULT BaseImpl::calibration_once(bool flat) {
  if (!streaming || !control_) return E_UNEXPECTED;
  auto arm = [&](auto& p) -> HRESULT {
    std::scoped_lock lock(flat ? p.ffcLock : p.dfcLock);
    auto& state = flat ? p.flatField : p.darkField;
    if (state.frames_to_average == 0) state.frames_to_average = 1;
    state.frames_captured = 0;
    std::fill(state.accumulator.begin(), state.accumulator.end(), 0u);
    state.capture = true;
    return S_OK;
  };
  if (control_->pipe8) return arm(*control_->pipe8);
  if (control_->pipe16) return arm(*control_->pipe16);
  return E_UNEXPECTED;
}

HRESULT BaseImpl::calibration_file(bool flat, bool save, const char* path) {
  if (!control_) return E_UNEXPECTED;
  uint32_t w = 0, h = 0;
  control_->GetFinalSize(&w, &h);
  const uint8_t code = control_->pixel_format;
  auto run = [&](auto& p) -> HRESULT {
    return save ? export_file(p, flat, w, h, code, path) : import_file(p, flat, w, h, code, path);
  };
  if (control_->pipe8) return run(*control_->pipe8);
  if (control_->pipe16) return run(*control_->pipe16);
  return E_UNEXPECTED;
}

HRESULT BaseImpl::FfcOnce() { return calibration_once(true); }
HRESULT BaseImpl::DfcOnce() { return calibration_once(false); }
HRESULT BaseImpl::DfcExport(const char* path) { return calibration_file(false, true, path); }
HRESULT BaseImpl::DfcImport(const char* path) { return calibration_file(false, false, path); }
HRESULT BaseImpl::FfcExport(const char* path) { return calibration_file(true, true, path); }
HRESULT BaseImpl::FfcImport(const char* path) { return calibration_file(true, false, path); }

}  // namespace zel
