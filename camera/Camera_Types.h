#pragma once
// Plain types shared by every camera family: the format and resolution entries a processor
// offers, the family codes the connection dialog assigns, and the control sentinels.

#include <cstdint>
#include <string>

namespace Orvix {

// One pixel format offered by the camera. The code is the family's own number; only the
// family's processor and engine interpret it.
struct Pixel_Format_Entry {
  std::string compression;  // e.g. "Uncompressed"
  std::string name;         // e.g. "RAW 8", "MONO 8", "Y800"
  int32_t code = 0;
};

struct Resolution_Entry {
  uint16_t width = 0;
  uint16_t height = 0;
};

// Family of the connected camera, chosen by the connection dialog from the device list the
// user picked. Stored as an unsigned 16-bit code; 6 is not used.
enum Camera_Kind : uint16_t {
  kind_generic = 0,  // V4L2, UVC and the placeholder families
  kind_ktr = 1,
  kind_hvxccd = 2,
  kind_morane = 3,   // both Morane families
  kind_dslr = 4,
  kind_vantor = 5,   // also the deprecated-driver entry
  kind_brevant = 7,
  kind_picam = 8,
  kind_zeltek = 9,   // Cendra, Perilux Pro and Zelcam SDKs
};

// map_control_id's answer for a control the family does not have; never sent to a camera.
inline constexpr int32_t control_absent = 99999999;
// A reading that is not available.
inline constexpr int32_t value_not_available = -9999;

// Generic control numbers the GUI and the capture engine use (each family maps them).
enum Generic_Control : int32_t {
  control_usb_bandwidth = 1,
  control_high_speed = 2,
  control_exposure = 3,
  control_gain = 4,
  control_gamma = 5,
  control_brightness = 6,
  control_contrast = 7,
  control_sharpness = 8,
  control_hue = 9,
  control_saturation = 10,
  control_wb_red = 11,
  control_wb_green = 12,
  control_wb_blue = 13,
  control_white_balance = 14,
  control_black_level = 15,
  control_colour_temp = 16,
  control_colour_tint = 17,
  control_auto_gain = 45,
  control_auto_exposure = 46,
  control_auto_white_balance = 47,
};

}  // namespace Orvix
