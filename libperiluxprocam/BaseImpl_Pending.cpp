// The handle's operations that come with the streaming, settings, options and presets of the
// handle: until then each reports that it is not there.

#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/Zelcam_Result.h"

namespace zel {

HRESULT BaseImpl::Flush() { return E_NOTIMPL; }
HRESULT BaseImpl::start(PZELCAM_DATA_CALLBACK /*funDataV1*/, PZELCAM_DATA_CALLBACK_V2 /*funDataV2*/,
                        PZELCAM_DATA_CALLBACK_EXT /*funDataExt*/,
                        PZELCAM_BUFFER_SUPPLIER /*funBuffer*/, void* /*ctxData*/,
                        PZELCAM_EVENT_CALLBACK /*funEvent*/, void* /*ctxEvent*/, int /*bPaused*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::SnapN(unsigned /*nResolutionIndex*/, unsigned /*nNumber*/, unsigned /*nFlags*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::trigger(unsigned short /*nNumber*/) { return E_NOTIMPL; }
HRESULT BaseImpl::Pause(int /*bPause*/) { return E_NOTIMPL; }
HRESULT BaseImpl::PullImageWithRowPitchV2(void* /*pImageData*/, int /*bits*/, int /*rowPitch*/,
                                          ZelcamFrameInfoV2* /*pInfo*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::PullStillImageWithRowPitchV2(void* /*pImageData*/, int /*bits*/, int /*rowPitch*/,
                                               ZelcamFrameInfoV2* /*pInfo*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::get_FpgaVersion(char* /*text*/) { return E_NOTIMPL; }

}  // namespace zel
