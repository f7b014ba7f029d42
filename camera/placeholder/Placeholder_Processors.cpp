/*
 * Bodies for camera families with no working device behind them: opening and setting succeed
 * silently, since nothing here throws or reports an error. Queries answer with constants, so no
 * call depends on an earlier one.
 */
#include "camera/placeholder/Placeholder_Processors.h"

namespace Orvix {

void Placeholder_Processor::open_camera(int32_t) {}
void Placeholder_Processor::build_format_list() {}
void Placeholder_Processor::build_resolution_list() {}
void Placeholder_Processor::set_control(int32_t, int32_t) {}
void Placeholder_Processor::set_exposure(int64_t) {}
void Placeholder_Processor::close_camera() {}
void Placeholder_Processor::free_mode_lists() {}
void Placeholder_Processor::force_reset() {}
// Writes none of the four references, so the caller keeps whatever it passed in; initialise them
// first. get_depth_info behaves the same way.
void Placeholder_Processor::get_white_balance(int32_t&, int32_t&, int32_t&, int32_t&) {}
int32_t Placeholder_Processor::get_bayer_pattern() { return 0; }
// Zero means no usable time unit, so check it before dividing by it.
int32_t Placeholder_Processor::exposure_units_per_ms() { return 0; }
int32_t Placeholder_Processor::get_colour_mode() { return -1; }
int32_t Placeholder_Processor::map_control_id(int32_t) { return 0; }
bool Placeholder_Processor::is_control_supported(int32_t) { return false; }
bool Placeholder_Processor::is_colour_format() { return false; }
bool Placeholder_Processor::cancel_exposure(bool) { return false; }
bool Placeholder_Processor::is_raw_bayer() { return false; }
std::string Placeholder_Processor::get_sdk_version_text() { return "Error"; }
void Placeholder_Processor::get_depth_info(bool&, int32_t&) {}
int32_t Placeholder_Processor::auto_control_state(int32_t) { return 0; }

}  // namespace Orvix
