#pragma once
// A register list sent to a sensor with 8-bit registers, the one way every such model sends
// its start-up and mode lists.

#include <cstdint>
#include <span>

#include "sdk/ktr/CCameraFX3.h"
#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// Sends the known rows of `table` in their order through the camera's 8-bit sensor writes
// (each value's low byte), sleeping at the sleep rows; false when a write failed.
inline bool Write_Sensor_List(CCameraFX3& camera, std::span<const Register_Entry> table) {
  return Write_Register_List(
      table, [&camera](uint16_t reg, uint16_t value) { return camera.WriteSensorReg8(reg, value & 0xFF); });
}

}  // namespace Ktr
