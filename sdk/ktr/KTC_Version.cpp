#include "sdk/ktr/KTC_Version.h"

const char* KTCGetSDKVersion() { return "1, 20, 3"; }
