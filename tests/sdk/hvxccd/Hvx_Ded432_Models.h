#pragma once
// The thirteen models of the DED432 pattern by name, as the factory builds them, on a USB link.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace hvx_ded432 {

// The models by name; DOR268I monochrome as "DOR268I", colour as "DOR268I colour".
inline std::unique_ptr<HVXBASE> make(const std::string& name) {
  static const std::map<std::string, std::function<std::unique_ptr<HVXBASE>()>> kMakers = {
      {"DOR268I", [] { return new_DOR268I(0); }},       {"DOR268I colour", [] { return new_DOR268I(1); }},
      {"DUR410E", [] { return new_DUR410E(); }},        {"DED432", [] { return new_DED432(); }},
      {"VOR342", [] { return new_VOR342(); }},          {"ROV533O", [] { return new_ROV533O(); }},
      {"RID492U", [] { return new_RID492U(); }},        {"RID492UT", [] { return new_RID492UT(); }},
      {"HVX5III485", [] { return new_HVX5III485(); }},  {"HVX5III482C", [] { return new_HVX5III482C(); }},
      {"VIZ5ODA464", [] { return new_VIZ5ODA464(); }},  {"VEZ183A", [] { return new_VEZ183A(0); }},
      {"ZUD5UDE334", [] { return new_ZUD5UDE334(0); }}, {"ROD5ORI415", [] { return new_ROD5ORI415(); }},
  };
  auto m = kMakers.at(name)();
  m->usbtype = 3;
  return m;
}

inline const std::vector<std::string> kModels = {"DOR268I", "DUR410E",    "DED432",     "VOR342",      "ROV533O",
                                          "RID492U", "RID492UT",   "HVX5III485", "HVX5III482C", "VIZ5ODA464",
                                          "VEZ183A", "ZUD5UDE334", "ROD5ORI415"};

}  // namespace hvx_ded432
