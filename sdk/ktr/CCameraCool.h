#pragma once
// The base of every KTR model with a thermoelectric cooler: the cooler driven by a DAC code,
// the regulation thread that brings the sensor to its target temperature with a PD controller
// along a cool-down ramp, the fan and the anti-dew heater.
//
// A cooled model's InitCamera may set another DAC floor (InitCooling), then starts the
// regulation thread (StartAutoTempThr), sets power 0 and calls Init with the cooler off and
// the stored target; the thread runs until the camera is closed, and switches the cooler off
// on its way out.
//
// Threads: the regulation thread and the API callers both reach the cooler (SetCoolPower,
// Init, the controls); csCooler makes each regulation step, each Init and each power change
// whole, and every USB request is serialised by the transport's device lock.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "sdk/ktr/CCameraBase.h"

class CCameraCool : public CCameraBase {
 public:
  CCameraCool();
  ~CCameraCool() override;

  // 2: stops the regulation thread (which turns the cooler off), then the base's close.
  void CloseCamera() override;
  // 21 and 22: the cooler kinds here (TargetTemp, CoolerOn, FanOn, AntiDewHeater, and the
  // cooler power read), every other kind by the base.
  int SetControlValue(int kind, int64_t value, bool auto_flag) override;
  int GetControlValue(int kind, int64_t* value, int* auto_flag) override;
  // 23: the regulation thread's last reading while it runs, else a reading now.
  float GetTemperature() override;

  // The cooler model: the table code nearest to `dac` (the larger on a tie) becomes the DAC
  // floor, its level the full-power level.
  void InitCooling(int dac);
  // The DAC code of a cooler level, between the floor and 255.
  int VoltageToDAC(float level);
  // Sends a DAC code when it differs from the last one sent (kind 1: converted and written to
  // the FPGA; else vendor request 0xB2).
  void SetCoolerDAC(int code);
  // Power 0-100 % (clamped): fan on above 0, the DAC code of its level.
  void SetCoolPower(float power);
  // Only with a cooler and firmware 48 or later; false otherwise.
  bool SetFan(bool on);
  bool GetFanState();
  void SetHeater(bool on);
  bool GetLensHeat();
  void PID_init(float kp, float ki, float kd);
  // Cooler on or off and the target (-40 to 30, truncated); switching on starts a new ramp
  // from the temperature read now.
  void Init(bool on, float target_c);
  // One regulation step with a sensor reading.
  void RegulateTemp(float temperature_c);
  static void AutoTempFunc(std::atomic<bool>* running, void* camera);
  bool StartAutoTempThr();
  void StopAutoTempThr();

  // The setpoint the last regulation step aimed at.
  float RampSetpoint();
  int LastCoolerDAC() const { return iCoolerDAC.load(); }

  static constexpr int kCoolerLevels = 14;
  struct Cooler_Level {
    int iDAC;
    double dLevel;
  };
  static const Cooler_Level CoolerLevelTable[kCoolerLevels];
  // Passes the regulation's power search makes at most in one step.
  static constexpr int kMaxRegulationPasses = 256;

  CThreadCtrl thrAutoTemp;
  float fDAMin = 20;
  float fDAMax = 255;
  float fIMax = 6.4f;
  std::atomic<int> iCoolerDAC{-1};
  uint32_t dwLastTempTick = 0;
  float fLastTemp = -100;
  float fPidError = 0;
  float fPidLastError = -200;
  float fKp = 0, fKi = 0, fKd = 0;
  float fPidOutput = 0;
  float fPidIntegral = 0;
  int iStartTemp = 0;
  int iRampTarget = 0;
  uint64_t qwRampStartMs = 0;
  int iRampStep = 35;
  int iRampDivisor = 550;
  int iRampPeriod = 15;
  uint64_t qwRampLastMs = 0;
  float fRampSetpoint = 0;

 protected:
  // The cool-down ramp's setpoint at `now` for the reading `t`.
  float RampStep(float t, uint32_t now);

  std::recursive_mutex csCooler;
};
