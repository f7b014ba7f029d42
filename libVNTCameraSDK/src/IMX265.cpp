#include "libVNTCameraSDK/src/IMX265.h"

#include <array>

namespace vnt {
namespace {

// External triggers are timed as well; the recorded exposure keeps the offset.
constexpr CSonyPulseWidthSensor::Pulse_Model kPulse{
    {100, 201, 203}, true, {false, true, 10, 50000}, true, CSonyPulseWidthSensor::kExposureOffsetUs,
    true, 0, false};

// The IMX264's 194 rows with 0x120D = 0xB8 after the sixteenth; only the first four, that one
// and the last three are known.
constexpr auto kStartupList = join_rows(
    std::to_array<Reg_Row>({reg(0x0200, 0x01), reg(0x0201, 0xD0), reg(0x0202, 0xAA),
                            reg(0x0F02, 0x6E)}),
    open_rows<12>(), std::to_array<Reg_Row>({reg(0x120D, 0xB8)}), open_rows<175>(),
    std::to_array<Reg_Row>({reg(0x0FE6, 0xAE), reg(0x0FE7, 0x01), reg(0x03EA, 0x00)}));
static_assert(kStartupList.size() == 195);

constexpr CIMX264::Model kModel{&kPulse,     34,   7,    0x80,        {184, 128, 262},
                                2048,        1536, 1576, 846,         1254,
                                kStartupList};

}  // namespace

std::span<const Reg_Row> CIMX265::StartupList() { return kStartupList; }

CIMX265::CIMX265(SensorTypeE type, imginf* device) : CIMX264(type, device, kModel) {
  SetSensorInfo("IMX265", "CMOS_3M");
  mSensorCfg = {60, 160, 1000, 30000, 1, 12288, {1536, 32, 2048, 32, 3, 0}};
  SetOutPixelFormat(kBayerGR8);
}

}  // namespace vnt
