#pragma once
// The VUD16000 and the ZED160002UR: two cameras of one 36.1 x 24.0 mm sensor of 7.4 um
// pixels, programmed one camera register at a time with small vendor writes (8-bit registers
// on 0xB5, 16-bit ones on 0xB6, the gain registers on 0xB4) and started with the frame
// request 0xB3. Single frames only. The VUD16000 reads its frame in bulk patches and
// delivers each received byte as the high byte of a 16-bit sample; the ZED160002UR is
// programmed alike but delivers no frame.
//
// Exposures travel as 16-bit milliseconds: longer ones are held at 65535 ms, which is also
// the longest exposure the range of control 8 offers.

#include <cstdint>
#include <span>

#include "sdk/hvxccd/src/HVXBASE.h"

struct Register_Request_Model {
  const char* unit = "";  // file tag of the log lines ("VUD16000.CPP")
  uint32_t cambits = 16;
  uint32_t width = 0, height = 0;              // camx x camy
  uint32_t image_width = 0, image_height = 0;  // ccdimagew x ccdimageh
  uint8_t exposure_low = 0, exposure_high = 0;  // registers of the exposure's two bytes
  uint8_t start_register = 0;  // the register InitChipRegs finally sets to 1
  std::span<const uint32_t> controls;  // ids IsChipHasFunction answers 0 for
};

class Register_Request_Ccd : public HVXBASE {
 public:
  explicit Register_Request_Ccd(const Register_Request_Model& model);
  ~Register_Request_Ccd() override;

  // Exposure, gain and bin mode (the first non-zero result ends it), then the start register
  // set to 1; 0.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  // Microseconds; sent at once as whole milliseconds, at most 65535.
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max,
                                     double* step) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  // No live mode: -1.
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  uint32_t GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                        uint32_t* channels, uint8_t* frame) override;
  // Stores a 3584 x 200 focus geometry and answers -1: the camera has no focus mode.
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;

  // The camera's register writes; their transfer results are the transport's to log.
  void writeRegister8(hvxccd_handle* handle, uint8_t reg, uint8_t value);
  void writeRegister16(hvxccd_handle* handle, uint8_t reg, uint16_t value);
  void writeGainRegister(hvxccd_handle* handle, uint8_t reg, uint8_t value);

 protected:
  // The gain as the 32-bit integer its registers take.
  static uint32_t gainWord(double gain);

  const Register_Request_Model& model_;
};

class VUD16000 : public Register_Request_Ccd {
 public:
  VUD16000();
  // A 2 ms exposure programmed, then the device closed.
  uint32_t DisConnectCamera(hvxccd_handle* handle) override;
  // The gain's four bytes into registers 4 to 7, most significant first.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  // Start, then the bin mode selected in register 0 (nothing at bins other than 1 and 4).
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // (1, 1) the full frame, anything else the 4 x 4 one; the mode's registers are sent.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // The patches of the frame; each byte becomes the high byte of its 16-bit sample (the
  // samples the camera does not send are 0). A failed read: -1, `frame` as it was, and the
  // stop request raised.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;
};

class ZED160002UR : public Register_Request_Ccd {
 public:
  ZED160002UR();
  uint32_t ReSetParams2cam(hvxccd_handle* handle) override;
  // The gain into registers 9 (its high byte) and 10 (its low byte), 7 and 8 cleared.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  // Takes any region; the frame is fixed.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // Bin mode in register 1 (bins 1 and 4), start, then register 0 set to 1.
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // -1 in live mode; else the stop request, the zero byte and the 0xFF command.
  uint32_t CancelExposing(hvxccd_handle* handle) override;
  uint32_t CancelExposingAndReadout(hvxccd_handle* handle) override;
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // (1, 1) the full frame, anything else the 4 x 4 one; nothing is sent.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // The three tone bytes a, b, c as a + 64 b + 4096 c in one five-byte write (0x14); its
  // result. The mode byte is not used.
  uint32_t SetFineTone(hvxccd_handle* handle, uint8_t mode, uint8_t a, uint8_t b,
                       uint8_t c) override;
  // The camera's frame cannot be read: -1 and the stop request raised, so that the API's
  // wait for it ends at once.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;

 private:
  uint32_t cancel(hvxccd_handle* handle, const char* operation);
};
