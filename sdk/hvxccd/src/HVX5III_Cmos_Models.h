#pragma once
// The twelve models that are complete through their CMOS sensor base: each names its model
// and at most answers the control list itself and reports the live DDR level. VEZ183 starts
// and reads its single frames its own way. (DOD367E, on the 7400 x 4956 base, has its header
// of its own.)

#include <cstdint>

#include "sdk/hvxccd/src/DUZ5IDI290BASE.h"
#include "sdk/hvxccd/src/DUZ5IDI290COOLBASE.h"
#include "sdk/hvxccd/src/HVX5III128BASE.h"
#include "sdk/hvxccd/src/HVX5III163BASE.h"
#include "sdk/hvxccd/src/HVX5III165BASE.h"
#include "sdk/hvxccd/src/HVX5III168BASE.h"
#include "sdk/hvxccd/src/HVX5III183BASE.h"
#include "sdk/hvxccd/src/HVX5III247BASE.h"
#include "sdk/hvxccd/src/VID5EVI178COOLBASE.h"

// Type 4026: monochrome, its own list.
class RER5IRU290Z : public DUZ5IDI290BASE {
 public:
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
};

// Type 4028: the cooled base's list, monochrome for its type.
class ROV290E : public DUZ5IDI290COOLBASE {};

// Types 4038 (monochrome) and 4039 (colour): the base's list by type.
class DUD163M : public HVX5III163BASE {};
class DUD163C : public HVX5III163BASE {};

// Type 4041.
class DEV165I : public HVX5III165BASE {
 public:
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  uint32_t GetDDR(hvxccd_handle* handle) override;
  // Live mode: the DDR fill level (three bytes); otherwise 0 without asking the camera.
  double GetDDRBufferValue(hvxccd_handle* handle) override;
};

// Type 4044: monochrome, with bins up to 4 x 4.
class VEZ183 : public HVX5III183BASE {
 public:
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  // The base's start without its wait for the partial first frame: the sequencer restart,
  // the settings, the single-shot set-up and the count thread.
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // The frame two frames deep in the DDR memory (2048-byte units), temperature reads held
  // off meanwhile, through the frame step: 0, or -1 with `frame` untouched when the region
  // leaves the readout or the read failed, came short or was cancelled.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                          uint32_t* channels, uint8_t* frame) override;
  uint32_t GetDDR(hvxccd_handle* handle) override;
  double GetDDRBufferValue(hvxccd_handle* handle) override;
};

// Type 4045.
class VEZ183C : public HVX5III183BASE {
 public:
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  uint32_t GetDDR(hvxccd_handle* handle) override;
  double GetDDRBufferValue(hvxccd_handle* handle) override;
};

// Type 4048.
class ZOV247A : public HVX5III247BASE {
 public:
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  uint32_t GetDDR(hvxccd_handle* handle) override;
  double GetDDRBufferValue(hvxccd_handle* handle) override;
};

// Type 4049: the cooled base's list, monochrome for its type.
class VIRAREZ6A : public VID5EVI178COOLBASE {};

// Type 4051.
class REV168E : public HVX5III168BASE {
 public:
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  uint32_t GetDDR(hvxccd_handle* handle) override;
  double GetDDRBufferValue(hvxccd_handle* handle) override;
};

// Types 4053 and 4074: the base's own list.
class ZIV128O : public HVX5III128BASE {};
