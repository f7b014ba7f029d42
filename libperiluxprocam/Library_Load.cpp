// The shared library's load and unload steps, run by the dynamic loader: the tables and the
// model table are built before any export can be called, and the hot-plug service is stopped
// when the library goes. (The static build for the tests runs the same steps by hand.)

#include "libperiluxprocam/Model_Registry.h"

namespace {

__attribute__((constructor)) void library_load() { zel::LibraryInit(); }

__attribute__((destructor)) void library_unload() { zel::LibraryUnload(); }

}  // namespace
