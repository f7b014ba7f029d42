#include "libperiluxprocam/periluxprocam.h"

extern "C" const char* Periluxprocam_Version(void) { return "48.17739.20200924"; }
