#pragma once
// Version texts of the KTR camera SDK and of its filter-wheel SDK.

const char* KTCGetSDKVersion();
const char* KFWGetSDKVersion();
