#include "sdk/ktr/KTC_Version.h"

const char* KTCGetSDKVersion() { return "1, 20, 3"; }
const char* KFWGetSDKVersion() { return "1, 7"; }
