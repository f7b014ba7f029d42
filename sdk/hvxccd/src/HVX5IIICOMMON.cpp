#include "sdk/hvxccd/src/HVX5IIICOMMON.h"

HVX5IIICOMMON::HVX5IIICOMMON() {
  usbep = 0x81;
  cambits = 16;
  camx = ccdimagew = 4144;
  camy = ccdimageh = 3064;
  camchannels = 1;
  usbtraffic = 50;
  usbspeed = 0;
  camtime = 20000;
  camgain = 30;
  camoffset = 255;
  ccdpixelw = ccdpixelh = 3.8;
  ccdchipw = 4144 * 3.8 / 1000;
  ccdchiph = 3064 * 3.8 / 1000;
  streammode = 0;
  debayerformat = 4;
  updateskipframes = 1;
  flagquit = 1;
}

HVX5IIICOMMON::~HVX5IIICOMMON() = default;
