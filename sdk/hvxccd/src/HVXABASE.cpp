#include "sdk/hvxccd/src/HVXABASE.h"

#include "sdk/hvxccd/src/hvxccd_log.h"

HVXABASE::HVXABASE() {
  hvxccd_log(4, "HVXCCD|HVXABASE|HVXABASE|HVXABASE()");
  usbep = 0x82;
  intinlen = 64;
  cambits = 16;
  camx = 5120;
  camy = 3696;
  camchannels = 1;
  usbspeed = 1;
  camtime = 1000;
  camgain = 0;
  camoffset = 140;
  camxbin = camybin = 1;
  currentPWM = 25.5;
  ccdreg.SKIP_TOP = 0;
  ccdreg.SKIP_BOTTOM = 0;
  ccdreg.reg32 = 1;
  ccdreg.speed = 0;
  ccdreg.reg15 = 0;
  ccdreg.reg19 = 0;
  ccdreg.reg22 = 0;
  ccdreg.reg35 = 0;
  ccdreg.reg36 = 0;
  ccdreg.reg37 = 0;
  ccdreg.reg42 = 0;
  ccdreg.reg46 = 30;
  ccdreg.reg47 = 0;
  ccdreg.shuttermode = 0;
  ccdreg.reg52 = 0;
  ccdreg.reg58 = 100;
  ccdreg.reg29 = 0;
  Proportion = 0.4;
  Integral = 90;
  Derivative = 0;
  LastErr0r = 0;
  PrevErr0r = 0;
  ccdchipw = 27;
  ccdchiph = 21.6;
  ccdimagew = 5120;
  ccdimageh = 3696;
  ccdpixelw = ccdpixelh = 6;
  onlyStartX = 72;
  onlyStartY = 40;
  onlySizeX = 4520;
  onlySizeY = 3616;
  overScanStartX = 4656;
  overScanStartY = 40;
  overScanSizeX = 30;
  overScanSizeY = 3616;
  lastcamxbin = lastcamybin = 0;
  isReadoutData = 0;
  flagquit = 1;
  flagtempauto = 0;
  dfccount = 0;
  chipoutputbits = 16;
}

HVXABASE::~HVXABASE() { hvxccd_log(4, "HVXCCD|HVXABASE|~HVXABASE|~HVXABASE()"); }
