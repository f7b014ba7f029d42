#pragma once
// Family base of the cooled small cameras on the DAD5OZE sensor path, with a cooler that runs
// at a drive set by the program or regulates itself toward a target, and a filter-wheel port.
// Its operations keep the DAD5OZEBASE bodies until they are written.

#include "sdk/hvxccd/src/DAD5OZEBASE.h"

class DEDAVUZ5BASE : public DAD5OZEBASE {
 public:
  DEDAVUZ5BASE();
  ~DEDAVUZ5BASE() override;
};
