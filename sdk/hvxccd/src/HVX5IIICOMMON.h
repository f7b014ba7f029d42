#pragma once
// The generic HVX5III camera, built for cameras of the generation that have no model class of
// their own (camera type 4046). Its operations keep the HVX5IIIBASE bodies until they are
// written.

#include "sdk/hvxccd/src/HVX5IIIBASE.h"

class HVX5IIICOMMON : public HVX5IIIBASE {
 public:
  HVX5IIICOMMON();
  ~HVX5IIICOMMON() override;
};
