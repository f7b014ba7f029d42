#pragma once
// The sixteen camera families of the connection dialog, as one table: each row names the
// family, says how its processor is made and how its cameras are counted and named, which
// camera kind a chosen camera gets, and (for the two Morane families) how the sensor type
// is passed on. A row without a maker leaves the family's slot empty: counting then logs the
// null-object line and lists nothing. Tests build tables of their own in the same shape.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Orvix {
class Cam_Processor;
}

// Code 0 to 15 of a family in the dialog's list, the index of its row and processor slot.
using Camera_Family = uint16_t;
inline constexpr int camera_family_count = 16;

// Family and device index of one listed camera.
struct Camera_List_Entry {
  uint16_t family = 0;
  uint16_t index = 0;
};

// Monitor class written when a camera of the family is chosen: unchanged (the class stays 2),
// a fixed class, or the KTR rule (4 when the open camera is not a USB3 camera).
enum class Monitor_Rule { unchanged, fixed, ktr_usb };

struct Camera_Family_Row {
  std::string label;
  uint16_t camera_kind = 0;
  // Families that offer no camera: never asked to count, name "Not Implemented".
  bool placeholder = false;
  Monitor_Rule monitor_rule = Monitor_Rule::unchanged;
  int32_t monitor_class = 2;  // for Monitor_Rule::fixed
  std::function<std::unique_ptr<Orvix::Cam_Processor>()> make;
  // Re-enumerates the family's devices; may throw.
  std::function<int32_t(Orvix::Cam_Processor&)> count;
  // Display name of a device of the last enumeration; may throw.
  std::function<std::string(Orvix::Cam_Processor&, int32_t)> name;
  // Morane families: stores the sensor type (0 AUTO, 1 MONO, 2 COLOUR) for the next open.
  std::function<void(Orvix::Cam_Processor&, int32_t)> set_colour_mode;
};

using Camera_Family_Table = std::array<Camera_Family_Row, camera_family_count>;

// The program's families: labels, kinds and monitor rules of every code, with makers for the
// families built so far (UVC, V4L2, DSLR and the four placeholders). The slots of the vendor
// families stay empty until their processors are built and fill their rows here.
Camera_Family_Table standard_camera_families();

// Order in which discovery lists the families.
inline constexpr std::array<Camera_Family, camera_family_count> camera_listing_order = {
    2, 1, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Removes from a device name every character whose single-byte form in the current locale
// is not printable (a character without one counts as "?", so it stays): control characters
// such as a trailing newline or carriage return go, other text stays as it is.
void strip_unprintable(std::wstring& text);
