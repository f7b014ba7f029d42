#include "camera/hvx/Hvx_Api.h"

namespace Orvix {

Hvx_Api hvx_client_api() {
  Hvx_Api api;
  api.init_resource = InitHVXCCDResource;
  api.release_resource = ReleaseHVXCCDResource;
  api.set_log_level = SetHVXCCDLogLevel;
  api.scan = ScanHVXCCD;
  api.get_id = GetHVXCCDId;
  api.open = OpenHVXCCD;
  api.close = CloseHVXCCD;
  api.set_stream_mode = SetHVXCCDStreamMode;
  api.init = InitHVXCCD;
  api.is_control_available = IsHVXCCDControlAvailable;
  api.set_param = SetHVXCCDParam;
  api.get_param = GetHVXCCDParam;
  api.get_param_min_max_step = GetHVXCCDParamMinMaxStep;
  api.cancel_exposing = CancelHVXCCDExposingAndReadout;
  api.stop_live = StopHVXCCDLive;
  // The client has no window, bin, depth, debayer, chip or frame calls yet: until it does,
  // they fail like a call on an unknown handle, so no camera of the family is reported ready.
  const auto fail = [](auto&&...) -> uint32_t { return HVXCCD_RESULT_FAIL; };
  api.set_resolution = fail;
  api.set_bin_mode = fail;
  api.set_bits_mode = fail;
  api.set_debayer = fail;
  api.get_chip_info = fail;
  api.exp_single_frame = fail;
  api.get_single_frame = fail;
  api.begin_live = fail;
  api.get_live_frame = fail;
  return api;
}

}  // namespace Orvix
