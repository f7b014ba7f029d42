#pragma once
// The start-up and readout steps of the models that send the end-of-start-up command (vendor
// request 0xAF) only after the FPGA steps, set their output depth during the start-up, and
// rewrite the black level with the output depth (the DID273ED and ZUD432AR classes):
//
//   InitCamera: the sensor's list, the FPGA reset and its 20 ms, the DDR test where the record
//   has one, the FPGA steps, 0xAF, the cooler, gamma, white balance, offset, output depth,
//   automatic bandwidth at 80 % on either link, clock, the model's readout step, bandwidth,
//   gain, exposure, and the sensor in standby.
//   The stream: the sensor out of standby, 10 ms, the FPGA; stopped the other way round.

#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/CCameraModelFrame.h"

template <typename Base>
class CCameraLateStart : public CCameraModelFrame<Base> {
 public:
  bool InitCamera() override {
    if (!this->IsOpened()) return false;
    this->thrWorking.SetFunc(this->WorkerBody());
    this->thrTrigger.SetFunc(this->TriggerBody());
    this->InitBuffers();
    this->SetHPCStates(true);
    this->GetFPGAVersion(&this->usFPGAVersion, this->abyFPGADate);
    this->StartSensor();
    this->ResetFPGA();
    SleepMs(20);
    if (!this->AfterFPGAStart()) return false;
    this->SetFPGAReg0Bit5(true);
    this->StopFPGA();
    this->EnableFPGADDR(this->Record.eDDRSwitch == Ktr::Ddr_Switch::kFPGA && this->bDDRBuffer);
    this->SetFPGAPixelMode(1, false);
    this->SetFPGAWBGain(128, 128, 128, 128);
    this->SendVendorCmd(0xAF);
    this->StartCooler();
    this->SetGamma(this->iGamma);
    this->SetWB(this->iWB_R, this->iWB_B, this->bAutoWB);
    this->SetOffset(this->iOffset);
    SetOutput16Bits(this->b16BitOutput);
    if (this->bAutoBandwidth) this->iBandwidthPerc = 80;
    this->InitCMOSClk();
    InitReadout();
    this->SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
    this->SetGain(this->iGain, this->bAutoGain);
    this->SetExp(this->lExpTimeUs, this->bAutoExp);
    this->WriteSensorReg8(0x3000, 1);
    return true;
  }

  // The FPGA's pixel mode (the high-speed one for 8-bit output with the flag), the black level
  // again, the link rate.
  void SetOutput16Bits(bool on) override {
    this->b16BitOutput = on;
    if (this->bHighSpeed && !on)
      this->SetFPGAPixelMode(0, false);
    else
      this->SetFPGAPixelMode(1, on);
    this->SetOffset(this->iOffset);
    this->iLinkRate = this->LinkRate();
  }

 protected:
  explicit CCameraLateStart(const Ktr::Model_Record& record) : CCameraModelFrame<Base>(record) {}

  // The readout-mode step of InitCamera, after the clock.
  virtual void InitReadout() {}

  void StartSensorStreaming() override {
    this->WriteSensorReg8(0x3000, 0);
    SleepMs(10);
    this->RunFPGA();
  }
  void StopSensorStreaming() override {
    this->StopFPGA();
    this->WriteSensorReg8(0x3000, 1);
  }
};
