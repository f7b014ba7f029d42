#include "sdk/hvxccd/src/DAD5OZEBASE.h"

#include "sdk/hvxccd/src/hvxccd_log.h"

DAD5OZEBASE::DAD5OZEBASE() { hvxccd_log(4, "HVXCCD|DAD5OZEBASE|DAD5OZEBASE()"); }

DAD5OZEBASE::~DAD5OZEBASE() { hvxccd_log(4, "HVXCCD|DAD5OZEBASE|~DAD5OZEBASE|~DAD5OZEBASE"); }

DAD5OZE_C::DAD5OZE_C() {
  usbep = 0x82;
  intinlen = 64;
  cambits = 8;
  camx = 1280;
  camy = 960;
  camchannels = 1;
  usbtraffic = 30;
  usbspeed = 0;
  camtime = 20000;
  camgain = 1;
  camred2green = camgreen = camblue2green = 0;
  ccdchipw = 4.8;
  ccdchiph = 3.6;
  ccdimagew = 1280;
  ccdimageh = 960;
  ccdpixelw = ccdpixelh = 3.75;
  streammode = 1;
  chipoutputbits = 8;
  hvx5iiguideportonoff = 1;
  emulate16bit = 1;
  longexposure = 0;
  debayerformat = 2;
}
