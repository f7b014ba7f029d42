#pragma once
// Version texts of the KTR camera SDK (defined with the camera API, sdk/ktr/KTCCamera.h) and
// of its filter-wheel SDK (defined with the filter-wheel API, sdk/ktr/KFWWheelAPI.h).

const char* KTCGetSDKVersion();
const char* KFWGetSDKVersion();
