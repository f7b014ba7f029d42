// Handle-free services of the exported API: the version text and the default automatic-exposure
// limits (the image functions are in Standalone_Image.cpp).

#include "libperiluxprocam/Zelcam_Result.h"
#include "libperiluxprocam/periluxprocam.h"

const char* Zelcam_Version() {
  static const char kVersion[] = "48.17739.20200924";
  return kVersion;
}

extern "C" HRESULT DllGetDefAE(unsigned* time, unsigned short* gain) {
  if (time) *time = 350000;
  if (gain) *gain = 500;
  return S_OK;
}
