#pragma once
// A stand-in for an outside camera library with the Zelcam-API call shape, built twice: as
// libcendracam.so (prefix Cendracam_) and as libzelcam.so (prefix Zelcam_). No camera until a
// test adds one; every call with a handle is noted with its arguments and answers the set
// result. The hooks carry the library's prefix too, so both stand-ins live in one process.

#include <cstdint>

#define SIM_ZEL_HOOKS(P)                                                                     \
  extern "C" {                                                                               \
  void P##SimReset();                                                                        \
  void P##SimAdd(const char* name, const char* id, uint64_t flags);                          \
  void P##SimSetResult(int result);          /* what every forwarded call answers */          \
  const char* P##SimJournal();               /* the calls since the last reset, one a line */ \
  int P##SimOpenCount();                     /* handles given out */                          \
  }

SIM_ZEL_HOOKS(Cendracam_)
SIM_ZEL_HOOKS(Zelcam_)
