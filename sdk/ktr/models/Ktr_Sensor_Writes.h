#pragma once
// Writes to a sensor with 8-bit registers the models share: a register list (their start-up
// and mode lists), and a pair of 16-bit values under the sensor's register hold (window
// starts and sizes).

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

// `first` into the byte pair from `first_reg` on and `second` into the one from `second_reg`
// on, least significant byte first, framed by the sensor's register hold so that it takes both
// at once.
inline void Write_Held_Words(CCameraFX3& camera, uint16_t hold_register, uint16_t first_reg, int first,
                             uint16_t second_reg, int second) {
  Register_Hold hold(camera, hold_register);
  Write_Sensor_Bytes(camera, first_reg, static_cast<uint32_t>(first), 2);
  Write_Sensor_Bytes(camera, second_reg, static_cast<uint32_t>(second), 2);
}

}  // namespace Ktr
