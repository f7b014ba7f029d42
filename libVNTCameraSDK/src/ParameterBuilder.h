#pragma once
// Camera parameter files: the 1224-byte parameter block followed by the three 4096-entry
// custom lookup tables. The builder names the files after the camera, writes the current
// version, reads it and the two older versions back, fills the defaults and clamps values
// that are out of range on load. A read that fails leaves the caller's block and tables as
// they were.

#include <cstdint>
#include <string>

#include "libVNTCameraSDK/src/CameraParameter.h"
#include "libVNTCameraSDK/src/Vnt_Types.h"

namespace vnt {

// The three custom tables of a file, 4096 entries each.
struct Parameter_Luts {
  uint16_t* table[3];
};
struct Const_Parameter_Luts {
  const uint16_t* table[3];
};

class CameraParameterBuilder {
 public:
  static constexpr uint32_t kVersion2BlockSize = 1096;
  static constexpr uint32_t kFirstGenerationBlockSize = 1640;
  static constexpr uint32_t kFirstGenerationSignatureAt = 1568;
  static constexpr char kFirstGenerationSignature[] = "QSCamera Better And Better!";

  virtual ~CameraParameterBuilder() = default;

  void SetParameterSize(int32_t size) { m_parameterSize = size; }
  int32_t ParameterSize() const { return m_parameterSize; }

  // 0, or -1 when the file cannot be created or written; sets the block's magic and version.
  int WriteParameterFile(const char* path, tCameraParameter* block, Const_Parameter_Luts luts);
  // 0; -23 when the file cannot be opened; -1 for no block, a short file, an unknown version
  // or a first-generation file without its signature.
  int ReadParameterFile(const char* path, tCameraParameter* block, Parameter_Luts luts);

  int SaveParameterFileToPath(const char* path, tCameraParameter* block, Const_Parameter_Luts luts);
  int SaveParameterFile(const char* folder, int32_t naming_mode, int32_t group,
                        const tDevInfo* info, tCameraParameter* block, Const_Parameter_Luts luts);
  int LoadParameterFile(const char* folder, int32_t naming_mode, int32_t group,
                        const tDevInfo* info, tCameraParameter* block, Parameter_Luts luts);
  int LoadParameterFileFromPath(const char* path, tCameraParameter* block, Parameter_Luts luts);

  // Writes the defaults of the fields a reset owns; every other byte keeps its value.
  static void ResetParameters(tCameraParameter* block);
  // Folder, "/", the key by naming mode (1 friendly name, 2 serial number, otherwise the
  // product name), "_Cfg", the group suffix and ".bin". The key keeps no path separators,
  // control characters or leading dots, so no name leads out of the folder.
  static std::string ParameterFileName(const char* folder, int32_t naming_mode, int32_t group,
                                       const tDevInfo& info);

 private:
  int32_t m_parameterSize = 0;
};

}  // namespace vnt
