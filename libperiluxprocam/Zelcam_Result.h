#pragma once
// Result codes of the library (negative = failure) and the one mapping of USB-library errors
// onto them.

#include "libperiluxprocam/periluxprocam.h"

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000Au);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
// The device is not functioning: time-out, busy, not found, gone.
inline constexpr HRESULT ZELCAM_E_DEVICE = static_cast<HRESULT>(0x8007001Fu);
// An operation that restarts the stream was called on the handle's own callback thread.
inline constexpr HRESULT ZELCAM_E_WRONG_THREAD = static_cast<HRESULT>(0x8001010Eu);

namespace zel {

// libusb error code (negative) to result code.
constexpr HRESULT UsbErrorMap(int error) {
  switch (error) {
    case -12:
      return E_NOTIMPL;  // not supported
    case -11:
      return E_OUTOFMEMORY;  // no memory
    case -10:                // interrupted
    case -9:                 // pipe
    case -8:
      return E_FAIL;  // overflow
    case -7:          // time-out
    case -6:          // busy
    case -5:          // not found
    case -4:
      return ZELCAM_E_DEVICE;  // no device
    case -3:
      return E_ACCESSDENIED;  // access
    case -2:
      return E_INVALIDARG;  // invalid parameter
    default:
      return E_FAIL;
  }
}

}  // namespace zel
