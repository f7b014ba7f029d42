/*
 * Supplies the constants and register lists that turn the CIMX296 driver into one for this sensor.
 * The constructor hands over the geometry, which points to the clock and pulse tables, and
 * WriteSetupLists replaces the base class's register set-up. Nothing here keeps state of its own.
 */
#include "libVNTCameraSDK/src/IMX287.h"

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

// Board 201 runs at half the rate of board 100, 37.125 against 74.25 MHz.
constexpr Board_Clock kClocks[] = {{100, {27, 1, 1, 1, 10, 13, 13, 6}, 74250000},
                                   {201, {18, 1, 1, 1, 24, 12, 6, 27}, 37125000}};

// Free running leaves 0x02AE as it is.
constexpr CSonyPulseWidthSensor::Pulse_Model kPulse{
    {100, 201, 0}, false, kNoTriggerTiming, false, 0.0, false, 10, true};

constexpr CIMX296::Geometry kGeometry{&kPulse, 29, 0x20000000, kClocks, 720, 540, 824, 586, 444, 42};

}  // namespace

CIMX287::CIMX287(SensorTypeE type, imginf* device) : CIMX296(type, device, kGeometry) {
  SetSensorInfo("IMX287", "CMOS_0.4M");
  mSensorCfg = {60, 160, 1000, 30000, 1, 4320, {540, 32, 720, 32, 3, 0}};
  SetOutPixelFormat(kBayerGR8);
}

// Sends three lists in order and returns at the first failure, leaving the later ones unsent.
// m_adcMode selects the middle list, so it has to be set before the call.
int CIMX287::WriteSetupLists() {
  int status = WriteSensorRegs(
      {0x0200, 0x01, 0x0C00, 0x80, 0x020D, 0x28, 0x1214, 0x1C, 0x041A, 0x00, 0x0426, 0x02,
       0x0A32, 0xF5, 0x0A33, 0x00, 0x0F48, 0xA3, 0x0F49, 0x00, 0x0F4A, 0x85, 0x0F4B, 0x00,
       0x0958, 0xA3, 0x0959, 0x00, 0x095A, 0x85, 0x095B, 0x00, 0x0279, 0x08, 0x0AA2, 0xF6,
       0x0AA3, 0x00, 0x02AF, 0x0D, 0x12C1, 0xF6, 0x12C7, 0x0F, 0x12C8, 0x00, 0x03C8, 0xF3,
       0x03D0, 0xF4});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // The conversion: the 10-bit one for 8- and 16-bit output, else the 12-bit one.
  if (m_adcMode == 2)
    status = WriteSensorRegs({0x020C, 0x02, 0x120E, 0x58, 0x1241, 0x2A, 0x0216, 0x02, 0x0365,
                              0x00, 0x0369, 0x10, 0x036A, 0x02, 0x0382, 0x01, 0x12A2, 0x06});
  else
    status = WriteSensorRegs({0x020C, 0x01, 0x0216, 0x01});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // The closing pair, 0x0454 and 0x0455, is the one IMX264.cpp uses for the black level; here it
  // holds 60.
  return WriteSensorRegs({0x0289, 0xB0, 0x028A, 0x0F, 0x028B, 0xB0, 0x028C, 0x0C, 0x0412, 0x09,
                          0x020E, 0x00, 0x0205, 0x21, 0x021B, 0x01, 0x021C, 0x30, 0x0454, 0x3C,
                          0x0455, 0x00});
}

}  // namespace vnt
