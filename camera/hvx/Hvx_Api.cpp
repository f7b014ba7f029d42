/*
 * Binds the entries of the camera call table to the HVXCCD client's own functions and returns the
 * table by value, without calling the client. The HVXCCD processor makes its camera calls through
 * these entries.
 */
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
  api.set_resolution = SetHVXCCDResolution;
  api.set_bin_mode = SetHVXCCDBinMode;
  api.get_frame_size = GetHVXCCDFrameSize;
  api.set_bits_mode = SetHVXCCDBitsMode;
  // The client's switch is a number where the table offers a bool, hence this adapter: true is
  // passed as 1, false as 0.
  api.set_debayer = [](hvxccd_handle* handle, bool on) {
    return SetHVXCCDDebayerOnOff(handle, on ? 1 : 0);
  };
  api.get_chip_info = GetHVXCCDChipInfo;
  api.get_mem_length = GetHVXCCDMemLength;
  api.exp_single_frame = ExpHVXCCDSingleFrame;
  api.get_single_frame = GetHVXCCDSingleFrame;
  api.begin_live = BeginHVXCCDLive;
  api.get_live_frame = GetHVXCCDLiveFrame;
  return api;
}

}  // namespace Orvix
