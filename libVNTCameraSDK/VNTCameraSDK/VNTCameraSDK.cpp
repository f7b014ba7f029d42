#include "libVNTCameraSDK/VNTCameraSDK/VNTCameraSDK.h"

extern "C" const char* VNTGetSDKVersion(void) { return "v1.6.3"; }
