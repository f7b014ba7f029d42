#include "sdk/hvxccd/src/HVX5IIBASE.h"

#include "sdk/hvxccd/src/hvxccd_log.h"

HVX5IIBASE::HVX5IIBASE() {
  hvxccd_log(4, "HVXCCD|HVX5IIBASE|HVX5IIBASE|HVX5IIBASE");
  badframenum = 0;
  flagquit = 1;
  tempcontrolbusy = 0;
  isReadoutData = 0;
  hvx5iiguideportonoff = 1;
}

HVX5IIBASE::~HVX5IIBASE() { hvxccd_log(4, "HVXCCD|HVX5IIBASE|~HVX5IIBASE|~HVX5IIBASE"); }

ZED5OZU_M::ZED5OZU_M() {
  usbep = 0x82;
  cambits = 8;
  camx = 2592;
  camy = 1944;
  camchannels = 1;
  usbtraffic = 0;
  usbspeed = 0;
  camtime = 20000;
  camgain = 0;
  ccdchipw = 5.7;
  ccdchiph = 4.28;
  ccdimagew = 2592;
  ccdimageh = 1944;
  ccdpixelw = ccdpixelh = 2.2;
  flagquit = 1;
  streammode = 1;
  chipoutputbits = 8;
  updateskipframes = 2;
  hvx5iiguideportonoff = 1;
  emulate16bit = 1;
}
