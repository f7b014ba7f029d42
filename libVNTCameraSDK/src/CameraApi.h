#pragma once
// The internal call layer between the exported API and the object model. Manager functions
// create the process-wide camera manager on first use and call its operation of the same
// name. Session handles are the sessions themselves.

#include <cstdint>

#include "libVNTCameraSDK/src/QSCameraMgr.h"

namespace vnt {

int CameraEnumerateDevice(int32_t* count);
int CameraEnumerateDeviceFromOpenedDevList(int32_t* count, int32_t number, const int32_t* fds,
                                           const int32_t* ids, const char* const* paths);
int CameraInit(CameraControl** handle, int32_t index);
int CameraInitEx(CameraControl** handle, int32_t index, int32_t naming_mode, int32_t group);
int CameraInitByName(CameraControl** handle, const char* friendly_name);
int CameraInitBySN(CameraControl** handle, const char* serial);
int CameraDevUnInit(CameraControl* handle);
int CameraGetDeviceInfo(int32_t index, tCameraDevInfo* record);
// -6 for a null serial-number text, before the manager is touched.
int CameraGetNetConfigBySN(const char* serial, tNetConfig* out);
int CameraSetNetConfigBySN(const char* serial, tNetConfig* config);
// Number of cameras in the latest enumeration.
int CameraGetDeviceCount(int32_t* count);

// Writes "V1.6.17.0" padded with zero bytes to 31 bytes; 0 always, also for null. Needs no
// manager and creates none.
int CameraGetLayerVersion(char* out);

// The manager, null when no call has needed it yet.
QSCameraMgr* CameraManagerIfCreated();
// Deletes the manager (at library unload). Nothing may use the library meanwhile; the next
// manager function creates a new one.
void DestroyCameraManager();

}  // namespace vnt
