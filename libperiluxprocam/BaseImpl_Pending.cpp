// The handle's operations that come with the streaming, settings, options and presets of the
// handle: until then each reports that it is not there.

#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/Zelcam_Result.h"

namespace zel {

HRESULT BaseImpl::get_FpgaVersion(char* /*text*/) { return E_NOTIMPL; }

}  // namespace zel
