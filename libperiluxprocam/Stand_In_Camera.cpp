/*
 * Builds the camera object, answers interface queries with that object's own address and destroys
 * it in close(); a successful query adds no reference, so the object's life ends with close() and
 * not with a count.
 */
#include "libperiluxprocam/Stand_In_Camera.h"

#include "libperiluxprocam/Zelcam_Result.h"

namespace zel {

bool operator==(const InterfaceId& a, const InterfaceId& b) {
  if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.data4[i] != b.data4[i]) return false;
  return true;
}

Stand_In_Camera::Stand_In_Camera(const char* id, bool temp_tint, bool auto_exposure,
                                 const ModelInfo* model, uint32_t transfer_size,
                                 uint8_t bulk_endpoint)
    : id_(id ? id : ""),
      temp_tint_(temp_tint),
      auto_exposure_(auto_exposure),
      model_(model),
      usb_(std::make_unique<CUsb>(transfer_size, bulk_endpoint, model, id)) {}

HRESULT Stand_In_Camera::QueryInterface(const InterfaceId* iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // The caller's pointer is already null here, so both E_NOINTERFACE exits leave null behind.
  if (!iid) return E_NOINTERFACE;
  // Both ids give the same address. It is cast to IZelcam first because the caller turns the void
  // pointer back into an interface pointer, not into this class.
  if (*iid == IID_IZelcam || *iid == IID_IUnknown) {
    *object = static_cast<IZelcam*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;  // no secondary interface yet
}

void Stand_In_Camera::close() {
  // The handle ends here; the caller gave up its last use of it.
  std::unique_ptr<Stand_In_Camera> self(this);
}

}  // namespace zel
