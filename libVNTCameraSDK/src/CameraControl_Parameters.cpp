// The session's device records and parameter block: the reading of the capability,
// device information, property block and miscellaneous record; the seeding of the block
// from the device's stored defaults; parameter saves and reads; and the small
// device-information operations.

#include <cstdio>
#include <cstring>
#include <string>

#include "libVNTCameraSDK/src/CameraControl.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {

// Fills the session's copies of the device records and serves them to callers.
// CameraGetCameraDevParam reads m_cap, m_devInfo, m_property and m_misc in one device call and
// seeds m_param from them, and most getters then answer from these members under m_processLock.
// Saves hand m_param and the three custom tables to mParameterBuilder. The pointers from luts lead
// straight into mIsp's tables, so a load given them writes there in place. User data goes to the
// device on each call, after a range check against m_cap.
Parameter_Luts CameraControl::luts() {
  return Parameter_Luts{
      {mIsp.CustomLut(0).data(), mIsp.CustomLut(1).data(), mIsp.CustomLut(2).data()}};
}

// The same three tables as in luts, but read-only, for the saving calls.
Const_Parameter_Luts CameraControl::const_luts() {
  return Const_Parameter_Luts{
      {mIsp.CustomLut(0).data(), mIsp.CustomLut(1).data(), mIsp.CustomLut(2).data()}};
}

int CameraControl::CameraGetCameraDevParam() {
  Settings_Guard settings(m_processLock);
  const int status = DevGetCameraCapability(&m_cap, &m_devInfo, &m_property, &m_misc);
  // The camera answered but its stored parameters are unusable: the block is not seeded and
  // m_paramsValid records this. CameraLoadParameter accepts this status when it restores the
  // defaults and carries on.
  if (status == CAMERA_STATUS_PARAMS_INVALID) {
    m_paramsValid = false;
    VNT_LOG_T("Please Write EEprom!!!!");
    return status;
  }
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_paramsValid = true;
  std::memcpy(m_ispDefaults, m_cap.ispDefaults, sizeof m_ispDefaults);
  // Only kSettingsSize bytes from kSettingsOffset on are replaced; the rest of m_param keeps its
  // values. The device's stored bytes are taken over as they are, so moving a field within this
  // range of tCameraParameter changes what stored data means.
  std::memcpy(reinterpret_cast<uint8_t*>(&m_param) + kSettingsOffset,
              m_property.bytes + kPropertySettingsOffset, kSettingsSize);
  // Written after the copy so that the device information has the last word. This code is what
  // loaded parameter sets are compared with to recognise one made for another product.
  m_param.productCode = m_devInfo.productCode;
  m_param.ispParam1 = m_property.i32(212);
  // The status of this lookup becomes the result, so an index without a description fails the call
  // although the block has already been seeded.
  return GetResolutionDesc(m_param.resolutionIndex, &m_storedIndexResolution);
}

int CameraControl::CameraGetCapability(CameraCapability* out) {
  if (const int s = state_check()) return s;
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *out = m_cap;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetParameter(int32_t group, tCameraParameter* out) {
  Settings_Guard settings(m_processLock);
  // The load works on a copy of the live block, so m_param stays as it is whatever the outcome.
  // The empty Parameter_Luts holds null pointers, so the live tables are not handed over.
  tCameraParameter block = m_param;
  const int status = mParameterBuilder.LoadParameterFile(m_paramDir, m_param.parameterMode, group,
                                                         &m_devInfo, &block, Parameter_Luts{});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (block.productCode != m_devInfo.productCode) {
    VNT_LOG_T("CameraLoadParameter Fail!!!");
    return CAMERA_STATUS_WRONG_CAMERA_FILE;
  }
  // With a null pointer the call still tells whether the group can be loaded and fits this camera.
  if (out) *out = block;
  return CAMERA_STATUS_SUCCESS;
}

// Takes no lock itself: the caller must hold m_processLock, as CameraSaveParameter does, so that
// both files are written from the same state of the block.
int CameraControl::save_group(int32_t group) {
  const std::string first = CameraParameterBuilder::ParameterFileName(
      m_paramDir, m_param.parameterMode, group, m_devInfo);
  if (mParameterBuilder.WriteParameterFile(first.c_str(), &m_param, const_luts()) !=
      CAMERA_STATUS_SUCCESS)
    return CAMERA_STATUS_FAILED;
  // The set saved last, which the next plain open reads; written once when it is the same
  // file.
  const std::string last = CameraParameterBuilder::ParameterFileName(m_paramDir, 0, 255, m_devInfo);
  // In mode 0 with group 255 both names are built from the same arguments, and this write is
  // skipped. It is also not reached when the first one failed, so the earlier last-saved set then
  // survives.
  if (last != first && mParameterBuilder.WriteParameterFile(last.c_str(), &m_param, const_luts()) !=
                           CAMERA_STATUS_SUCCESS)
    return CAMERA_STATUS_FAILED;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSaveParameter(int32_t group) {
  Settings_Guard settings(m_processLock);
  // Set before the write so that the saved block carries its new group number.
  m_param.parameterGroup = group;
  return save_group(group);
}

int CameraControl::CameraSaveParameterToFile(const char* path) {
  if (!path) return CAMERA_STATUS_FAILED;
  Settings_Guard settings(m_processLock);
  // Whatever the builder reports is reduced to success or failed, and the stored mode and group
  // are not changed by this save.
  return mParameterBuilder.SaveParameterFileToPath(path, &m_param, const_luts()) ==
                 CAMERA_STATUS_SUCCESS
             ? CAMERA_STATUS_SUCCESS
             : CAMERA_STATUS_FAILED;
}

int CameraControl::CameraSetParameterMode(int32_t mode) {
  Settings_Guard settings(m_processLock);
  // Nothing is loaded or saved here; the mode takes part in choosing the file at the next load or
  // save.
  m_param.parameterMode = mode;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetParameterMode(int32_t* mode) {
  if (!mode) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *mode = m_param.parameterMode;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetParameterGroup(int32_t* group) {
  if (!group) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *group = m_param.parameterGroup;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetResolutionIndex(int32_t* index) {
  if (!index) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *index = m_param.resolutionIndex;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetFrameSpeed(int32_t* speed) {
  if (!speed) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *speed = m_param.frameSpeed;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetResolutionDesc(int32_t index, ResolutionDesc* out) {
  return GetResolutionDesc(index, out);
}

int CameraControl::CameraGetCurrentResolution(ResolutionDesc* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *out = m_curResolution;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetOutputSize(int32_t* width, int32_t* height) {
  Settings_Guard settings(m_processLock);
  const ResolutionDesc& d = m_curResolution;
  // A resize of 0 means the frame is not scaled: 1280 by 960 with resize 640 by 480 gives 640 by
  // 480, and with resize 0 gives 1280 by 960.
  if (width) *width = d.resizeWidth != 0 ? d.resizeWidth : d.width;
  if (height) *height = d.resizeHeight != 0 ? d.resizeHeight : d.height;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetFrameStatistics(tFrameStatistics* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  // m_bucket may be null, and holding m_ctrlLock from the test to the end of the call keeps
  // another holder of that lock from replacing it in between.
  std::scoped_lock hold(m_ctrlLock);
  if (!m_bucket) return CAMERA_STATUS_NOT_INITIALIZED;
  return m_bucket->GetStatistics(out);
}

int CameraControl::CameraGetMediaType(uint32_t* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *out = m_param.outputMediaType;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraWriteSN(uint8_t* text, int32_t kind) { return DevWriteSN(text, kind); }

int CameraControl::CameraReadSN(uint8_t* out, int32_t kind) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  // Kind 0 is answered from the device information already read and needs 32 bytes at out; other
  // kinds are read from the device.
  if (kind == 0) {
    Settings_Guard settings(m_processLock);
    copy_text(reinterpret_cast<char*>(out), 32, field_text(m_devInfo.serialNumber), 31);
    return CAMERA_STATUS_SUCCESS;
  }
  return DevReadSN(out, kind);
}

int CameraControl::CameraSaveUserData(uint32_t offset, uint8_t* data, int32_t length) {
  const auto size = static_cast<uint64_t>(static_cast<uint32_t>(m_cap.userDataSize));
  if (size == 0) return CAMERA_STATUS_NOT_SUPPORTED;
  // The sum is made in 64 bits so that it cannot wrap: with a size of 512, offset 500 and length
  // 12 just fit, while offset 0xFFFFFFFF and length 2 give 4294967297 and are refused.
  if (length < 0 || uint64_t{offset} + static_cast<uint64_t>(length) > size)
    return CAMERA_STATUS_PARAMETER_INVALID;
  return DevSaveUserData(offset, data, length);
}

int CameraControl::CameraLoadUserData(uint32_t offset, uint8_t* out, int32_t length) {
  const auto size = static_cast<uint64_t>(static_cast<uint32_t>(m_cap.userDataSize));
  if (size == 0) return CAMERA_STATUS_NOT_SUPPORTED;
  // The same range as in CameraSaveUserData, so an offset and length that could be saved can also
  // be read back.
  if (length < 0 || uint64_t{offset} + static_cast<uint64_t>(length) > size)
    return CAMERA_STATUS_PARAMETER_INVALID;
  return DevLoadUserData(offset, out, length);
}

int CameraControl::CameraGetFriendlyName(char* out) {
  if (!ready()) return CAMERA_STATUS_NOT_INITIALIZED;
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  // The whole field is copied, so out needs 32 bytes even for a short name.
  std::memcpy(out, m_devInfo.friendlyName, 32);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetFriendlyName(const char* text) {
  if (!text) return CAMERA_STATUS_PARAMETER_INVALID;
  char name[64] = {};
  copy_text(name, sizeof name, field_text(text, 63), 63);
  // The device is offered up to 63 characters, the session's copy holds at most 31 and changes
  // only once the device accepts. A name of 40 characters therefore reads back here as its first
  // 31.
  if (DevSetFriendlyName(name) == CAMERA_STATUS_SUCCESS) {
    Settings_Guard settings(m_processLock);
    copy_text(m_devInfo.friendlyName, sizeof m_devInfo.friendlyName, field_text(name), 31);
  }
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetFpgaVersionText(char* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  copy_text(out, 32, field_text(m_misc.fpgaVersion), 31);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetProductCode(int32_t* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *out = static_cast<int32_t>(m_devInfo.productCode);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetParamVersionText(char* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  const auto v = static_cast<uint32_t>(m_property.i32(prop::version));
  char text[64];
  std::snprintf(text, sizeof text, "V%u.%u.%u.%u", (v >> 12) & 15, (v >> 8) & 15, (v >> 4) & 15,
                v & 15);
  copy_text(out, 32, text, 31);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetExtendedInfo(tCameraExtendedInfo* out) {
  // Unlike the other getters, this one treats a null pointer as success with nothing to do.
  if (!out) return CAMERA_STATUS_SUCCESS;
  Settings_Guard settings(m_processLock);
  std::memset(out, 0, sizeof *out);
  out->info = m_devInfo;
  out->one = 1;
  // The windows, ranges and gains are asked from their getters and written over a copy, so the
  // report shows their present values while m_param stays untouched.
  tCameraParameter live = m_param;
  CameraGetAeWindow(&live.aeWindowLeft, &live.aeWindowTop, &live.aeWindowWidth,
                    &live.aeWindowHeight);
  CameraGetWbWindow(&live.wbWindowLeft, &live.wbWindowTop, &live.wbWindowWidth,
                    &live.wbWindowHeight);
  CameraGetAeExposureRange(&live.aeExposureMin, &live.aeExposureMax);
  CameraGetAeAnalogGainRange(&live.aeGainMin, &live.aeGainMax);
  uint16_t gains[3];
  CameraGetWbGain(&gains[0], &gains[1], &gains[2]);
  live.wbGainRed = gains[0];
  live.wbGainGreen = gains[1];
  live.wbGainBlue = gains[2];
  // The same byte range that CameraGetCameraDevParam seeds, so a field of the block outside it
  // does not appear in the report.
  std::memcpy(out->settings, reinterpret_cast<const uint8_t*>(&live) + kSettingsOffset,
              kSettingsSize);
  return CAMERA_STATUS_SUCCESS;
}

}  // namespace vnt
