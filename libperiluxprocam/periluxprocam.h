#pragma once
// Exported C API of the Zelcam camera SDK library.

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((visibility("default"))) const char* Periluxprocam_Version(void);

#ifdef __cplusplus
}
#endif
