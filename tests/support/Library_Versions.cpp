/*
 * Brings the libraries' own version numbers, from run-time calls, headers or build definitions,
 * into one text form each.
 */
#include "support/Library_Versions.h"

#include <SDL.h>
#include <fitsio.h>
#include <libraw/libraw.h>

#include <boost/version.hpp>
#include <opencv2/core/utility.hpp>

#include <cmath>

namespace Library_Versions {

namespace {
std::string dotted(int major, int minor, int micro) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
}
}  // namespace

std::string wx() { return ORVIX_TEST_WX_VERSION; }

std::string sdl() {
  SDL_version v{};
  SDL_GetVersion(&v);
  return dotted(v.major, v.minor, v.patch);
}

std::string cfitsio() {
  // The library's number is major + minor / 100 + micro / 10000.
  float number = 0;
  fits_get_version(&number);
  // Rounding undoes the float's error: 4.0301 may arrive as 4.03009, which still gives 40301 and
  // so "4.3.1", where a plain cast would give 40300.
  const long scaled = std::lround(number * 10000.0);
  return dotted(static_cast<int>(scaled / 10000), static_cast<int>(scaled / 100 % 100),
                static_cast<int>(scaled % 100));
}

std::string opencv() { return cv::getVersionString(); }

std::string boost() {
  // 107400 gives "1_74"; the patch level in the last two digits is dropped.
  return std::to_string(BOOST_VERSION / 100000) + "_" + std::to_string(BOOST_VERSION / 100 % 1000);
}

std::string jpeg() { return ORVIX_TEST_JPEG_VERSION; }

std::string libraw() { return libraw_version(); }

}  // namespace Library_Versions
