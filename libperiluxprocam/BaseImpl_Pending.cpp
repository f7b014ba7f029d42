// The handle's operations that come with the streaming, settings, options and presets of the
// handle: until then each reports that it is not there.

#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/Zelcam_Result.h"

namespace zel {

HRESULT BaseImpl::SnapN(unsigned /*nResolutionIndex*/, unsigned /*nNumber*/, unsigned /*nFlags*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::trigger(unsigned short /*nNumber*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_FpgaVersion(char* /*text*/) { return E_NOTIMPL; }

}  // namespace zel
