#pragma once
// The models on the large-sensor bases (9600 x 6422, 11760 x 8842 and 14304 x 10748 sensors of
// 3.76 um pixels): the base carries the sensor programming, geometry, read modes, exposure,
// trigger, burst and frames; the model gives its defaults, its gain curve (a colour camera's
// digital gain also carries the white balance), its control list and ranges, and a few extras.
// The monochrome models take no white balance.

#include <cstdint>
#include <memory>
#include <span>

#include "sdk/hvxccd/src/DEZ600BASE.h"
#include "sdk/hvxccd/src/DIR461BASE.h"
#include "sdk/hvxccd/src/VOR411ERISBASE.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

// The words of one gain command (LowLevelA4_EX): analog a, digital d, and the curve's code and
// flag (the ERIS curves: the read mode's index and parity).
struct Titan_Gain {
  double analog = 4000, digital = 8;
  uint16_t code = 0, flag = 0;
};

template <typename Base>
class Titan_Model : public Base {
 public:
  // Colour models store the value and send the gain again; monochrome models do nothing.
  uint32_t SetChipWBRed(hvxccd_handle* handle, double red) override;
  uint32_t SetChipWBGreen(hvxccd_handle* handle, double green) override;
  uint32_t SetChipWBBlue(hvxccd_handle* handle, double blue) override;
  // The model's table, or the base's where the model has none.
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  // The common list and the model's own; control 20 the Bayer code on colour models.
  uint32_t IsChipHasFunction(CONTROL_ID id) override;

 protected:
  struct Model {
    const char* unit;
    bool colour;
    std::span<const uint32_t> controls;      // beyond the common list
    std::span<const Control_Range> ranges;   // empty: the base's
    bool logsQueries;                        // every capability query logged
  };
  // The defaults every model sets over its base; margins left, right, top, bottom.
  Titan_Model(const Model& model, const int32_t (&margins)[4]);
  // `camgain` = gain and the command: colour models a, then red, 0, green, 0, blue (each the
  // white balance / 10 x d when `balanced`, else d), then code and flag; monochrome models a,
  // d, four zeros, code and flag.
  uint32_t sendGain(hvxccd_handle* handle, double gain, const Titan_Gain& words, bool balanced);
  // The base's overscan strip: 10 columns at the left over the effective rows.
  void overscanStrip();
  // The DEZ600 and DIR461 models' defaults: white balance 10, offset 30, an effective area
  // from column 24 over all rows below the 34 top rows, the overscan strip; colour models
  // Bayer code 4, monochrome models read mode 0.
  void bigSensorDefaults();
  // The DEZ600 and DIR461 curve in `mode` sent as the gain (colour models balanced); unknown
  // modes send a = 0 and d = 8 (colour) or 0 (monochrome).
  uint32_t bigSensorGain(hvxccd_handle* handle, double gain, uint32_t mode);
  // GetDDR and GetDDRBufferValue (the frames in the DDR, live mode only) logged under the unit.
  uint32_t ddrSwitch();
  double ddrFrames(hvxccd_handle* handle);

 private:
  Model model_;
};

class VAD600O : public Titan_Model<DEZ600BASE> {
 public:
  VAD600O();
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
};

class REV600E : public Titan_Model<DEZ600BASE> {
 public:
  REV600E();
  // Read mode 4 follows mode 0; other unknown modes are logged and send a = d = 0.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t PcieRecv(hvxccd_handle* handle, uint8_t* buffer, uint32_t length, uint32_t* received) override;
  uint32_t PcieSend(hvxccd_handle* handle) override;
  uint32_t GetDDR(hvxccd_handle* handle) override;
  double GetDDRBufferValue(hvxccd_handle* handle) override;
};

class DIR461C : public Titan_Model<DIR461BASE> {
 public:
  DIR461C();
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
};

class DIR461M : public Titan_Model<DIR461BASE> {
 public:
  DIR461M();
  // Unknown modes (4 among them) send a = d = 0.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t GetDDR(hvxccd_handle* handle) override;
  double GetDDRBufferValue(hvxccd_handle* handle) override;
};

class VOR411CERIS : public Titan_Model<VOR411ERISBASE> {
 public:
  VOR411CERIS();
  // The colour gains follow the white balance in live mode only.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t SetVacuumPump(hvxccd_handle* handle, uint8_t on) override;
};

class VOR411MERIS : public Titan_Model<VOR411ERISBASE> {
 public:
  VOR411MERIS();
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
};
