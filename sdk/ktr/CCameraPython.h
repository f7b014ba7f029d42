#pragma once
// The base of the models whose image sensor belongs to the PYTHON family: 16-bit sensor
// registers brought up and down in fixed steps (clock set-up, clock management, the required
// register upload, soft power-up and power-down) and the sequencer program that drives the
// readout, in a normal and a high-speed variant.
//
// The steps are fixed sequences of register writes through the transport; none checks a
// result. A model's InitCamera runs SetClockRegs, a 10 ms pause, EnableClockMgmt1,
// EnableClockMgmt2, RequiredRegUpload, SoftPowerUp and UploadSequencer1; streaming starts
// with EnableSequencer and stops with DisableSequencer; its CloseCamera runs SoftPowerDown
// while the device is open.

#include "sdk/ktr/CCameraBase.h"

class CCameraPython : public CCameraBase {
 public:
  CCameraPython() = default;

  void SetClockRegs();
  void EnableClockMgmt1();
  void EnableClockMgmt2();
  void RequiredRegUpload();
  void SoftPowerUp();
  void SoftPowerDown();
  void EnableSequencer();
  void DisableSequencer();
  // Normal readout; leaves the sequencer off.
  void UploadSequencer1();
  // High-speed readout; leaves the sequencer off.
  void UploadSequencer2();

 private:
  struct Field_Write {
    uint16_t reg;
    int first, last;  // -1, -1: the whole register
    uint16_t value;
  };
  template <size_t N>
  void WriteFields(const Field_Write (&writes)[N]);
  void UploadSequencer(bool high_speed);
};
