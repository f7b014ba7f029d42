#pragma once
// The versions of the libraries a test program runs on, as each library itself tells them
// (its version call), for comparison with the texts the program shows. libjpeg-turbo has no
// version call, and the toolkit's needs a running application: their versions are the ones
// their installed configuration data (pkg-config, wx-config) gives.

#include <string>

namespace Library_Versions {

std::string wx();       // major.minor.micro of the toolkit library, as wx-config gives it
std::string sdl();      // major.minor.patch of the SDL library
std::string cfitsio();  // major.minor.micro from cfitsio's version number
std::string opencv();   // OpenCV's own version text
std::string boost();    // major_minor of the Boost headers
std::string jpeg();     // libjpeg-turbo's pkg-config version
std::string libraw();   // LibRaw's own version text

}  // namespace Library_Versions
