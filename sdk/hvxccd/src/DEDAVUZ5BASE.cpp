#include "sdk/hvxccd/src/DEDAVUZ5BASE.h"

DEDAVUZ5BASE::DEDAVUZ5BASE() {
  usbep = 0x82;
  intinlen = 64;
  cambits = 16;
  chipoutputbits = 12;
  camx = 1280;
  camy = 960;
  camchannels = 1;
  usbtraffic = 30;
  usbspeed = 0;
  camtime = 20000;
  camgain = 1;
  camxbin = camybin = 1;
  LastErr0r = 0;
  PrevErr0r = 0;
  Proportion = 0.1;
  Integral = 12.0;
  Derivative = 3.0;
  ccdchipw = 4.8;
  ccdchiph = 3.6;
  ccdimagew = 1280;
  ccdimageh = 960;
  ccdpixelw = ccdpixelh = 3.75;
  flagtempauto = 0;
  longexposure = 0;
  streammode = 0;
  updateskipframes = 0;
  lastTargetTEMP = -100;
  lastPWM = -100;
}

DEDAVUZ5BASE::~DEDAVUZ5BASE() = default;
