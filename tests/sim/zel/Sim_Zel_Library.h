#pragma once
// A stand-in for an outside camera library with the Zelcam-API call shape, built twice: as
// libcendracam.so (prefix Cendracam_) and as libzelcam.so (prefix Zelcam_). No camera until a
// test adds one; every call with a handle is noted with its arguments and answers the set
// result. The hooks carry the library's prefix too, so both stand-ins live in one process.
//
// Starting the pull or push mode starts a stand-in thread that sends, in order, the events
// and frames a test asks for, on that thread, as the library's own threads do; a pulled or
// pushed frame is the region of interest (the sensor until put_Roi) divided by the binning
// option, its bytes taken in turn from the set frame bytes (byte i = i when none are set);
// without a running stream a pull copies nothing.
// Close and reset stop the thread.

#include <cstdint>

#define SIM_ZEL_HOOKS(P)                                                                     \
  extern "C" {                                                                               \
  void P##SimReset();                                                                        \
  void P##SimAdd(const char* name, const char* id, uint64_t flags);                          \
  void P##SimSetResult(int result);          /* what every forwarded call answers */          \
  const char* P##SimJournal();               /* the calls since the last reset, one a line */ \
  int P##SimOpenCount();                     /* handles given out */                          \
  void P##SimSetSensor(int width, int height, unsigned bit_depth);                           \
  void P##SimSetTemperature(short tenths);                                                   \
  /* what one call answers, by name ("PullImageV2") or name and first argument            */ \
  /* ("get_Option 57"); before the set result; a failing "Open" gives no handle           */ \
  void P##SimSetCallResult(const char* call, int result);                                    \
  void P##SimSetFrame(const void* bytes, unsigned size);                                     \
  int P##SimOption(unsigned option);         /* the last value written, -1 when none */       \
  void P##SimEvent(unsigned event);          /* the stand-in thread sends the event */        \
  void P##SimPush(unsigned width, unsigned height, int null_data); /* ... or a frame */        \
  void P##SimDrain();                        /* waits until everything asked was sent */      \
  }

SIM_ZEL_HOOKS(Cendracam_)
SIM_ZEL_HOOKS(Zelcam_)
