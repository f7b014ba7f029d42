#pragma once
// Exported C API of the VNT camera SDK library.

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((visibility("default"))) const char* VNTGetSDKVersion(void);

#ifdef __cplusplus
}
#endif
