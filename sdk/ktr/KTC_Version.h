#pragma once
// Version texts of the KTR camera SDK and of its filter-wheel SDK (the latter defined with the
// filter-wheel API, sdk/ktr/KFWWheelAPI.h).

const char* KTCGetSDKVersion();
const char* KFWGetSDKVersion();
