// Handle-free services of the exported API: the version text, the default automatic-exposure
// limits, and the stand-alone image functions.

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

// The demosaic, the focus measure and the one-shot balance of caller buffers come with the
// software image pipeline; until then they leave the image as it is.
void Zelcam_deBayer(unsigned /*nFourCC*/, int /*nW*/, int /*nH*/, const void* /*input*/,
                    void* /*output*/, unsigned char /*nBitDepth*/) {}

void Zelcam_deBayerV2(unsigned /*nFourCC*/, int /*nW*/, int /*nH*/, const void* /*input*/,
                      void* /*output*/, unsigned char /*nBitDepth*/, unsigned char /*nBitCount*/) {}

double Zelcam_calc_ClarityFactor(const void* /*pImageData*/, int /*bits*/, unsigned /*nImgWidth*/,
                                 unsigned /*nImgHeight*/) {
  return 0.0;
}

extern "C" int DllAwbOnce(void* /*image*/, int /*width*/, int /*height*/, int /*left*/, int /*top*/,
                          int /*right*/, int /*bottom*/, int /*bits*/) {
  return 1;  // left unchanged
}
