#pragma once
// The parts of the exported API that depend only on tables and on a capability record: the
// model table with its control lists, the control rows, the property fill, the camera modes
// and the maps between output image types and media-type codes.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "libVNTCameraSDK/VNTCameraSDK/VNTCameraSDK.h"
#include "libVNTCameraSDK/src/CameraCapability.h"

namespace vnt::api {

struct Model_Entry {
  bool monochrome = false;
  bool cooled = false;                 // offers cooler and temperature controls
  std::optional<float> pixel_size_um;  // none: VNT_ERROR_UNKNOWN_MODEL
  bool can_pulse_guide = false;
};

// The row of a model name (the product name of the device information).
Model_Entry model_entry(std::string_view model);
// The controls a model offers, in the order VNTGetControlCaps indexes them.
std::vector<int> offered_controls(std::string_view model);

// Media-type codes.
int media_bit_depth(uint32_t code);
bool media_is_bayer(uint32_t code);
int media_bayer_pattern(uint32_t code);

void fill_camera_property(const CameraCapability& cap, VNT_CAMERA_PROPERTY* prop);
void fill_support_mode(const CameraCapability& cap, VNT_SUPPORTED_MODE* mode);
// Fills the texts, range and flags of a control type; false for a type above 17. The
// exposure range is in microseconds, from the line time.
bool fill_control_caps(int type, const CameraCapability& cap, double line_time_us,
                       VNT_CONTROL_CAPS* caps);

// Whether setting the output image type selects the camera's media type `code`.
bool raw_media_selected(int image_type, uint32_t code);
// The output format an image type sets; none for RAW14 and unknown types.
std::optional<uint32_t> output_format_for_type(int image_type);
// The image type an output format reads back as.
std::optional<int> image_type_for_output_format(uint32_t code);

// Hardware-trigger camera modes 2..6 and the signal type of their input line.
std::optional<int> signal_type_for_mode(int mode);
std::optional<int> mode_for_signal_type(int signal_type);
// Guide direction 0..3 to the session's guide code.
std::optional<int> guide_code(int direction);

}  // namespace vnt::api
