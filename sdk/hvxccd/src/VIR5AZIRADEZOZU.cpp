#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"

#include "sdk/hvxccd/src/hvxccd_log.h"

VIR5AZIRADEZOZU::VIR5AZIRADEZOZU() {
  hasCooler = 1;
  flagtempauto = 0;
}

VIR5AZIRADEZOZU::~VIR5AZIRADEZOZU() = default;

VOR411::VOR411() {
  usbep = 0x81;
  cambits = 16;
  camx = ccdimagew = 14304;
  camy = ccdimageh = 10748;
  camchannels = 1;
  usbtraffic = 50;
  usbspeed = 0;
  camtime = 20000;
  camgain = 30;
  camoffset = 255;
  ccdpixelw = ccdpixelh = 3.76;
  ccdchipw = 14304 * 3.76 / 1000;
  ccdchiph = 10748 * 3.76 / 1000;
  onlyStartX = marginleft;
  onlyStartY = margintop;
  onlySizeX = 14304 - marginleft - marginright;
  onlySizeY = 10748 - margintop - marginbottom;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  streammode = 0;
  updateskipframes = 1;
  flagquit = 1;
}

RIV4040EZE::RIV4040EZE() {
  hvxccd_log(4, "HVXCCD | RIV4040EZE | RIV4040EZE() | RIV4040EZE CLASS is generated ");
  usbep = 0x81;
  cambits = 8;
  camx = ccdimagew = 4096;
  camy = ccdimageh = 4118;
  camchannels = 1;
  usbtraffic = 0;
  usbspeed = 0;
  camtime = 20000;
  camgain = 1;
  camoffset = 22;
  ccdpixelw = ccdpixelh = 9.0;
  ccdchipw = 4096 * 9 / 1000.0;
  ccdchiph = 4118 * 9 / 1000.0;
  onlyStartX = marginleft;
  onlyStartY = margintop;
  onlySizeX = 4096 - marginleft - marginright;
  onlySizeY = 4118 - margintop - marginbottom;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  streammode = 0;
  debayerformat = 4;
  updateskipframes = 1;
  flagquit = 1;
}
