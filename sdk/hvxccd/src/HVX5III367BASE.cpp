/*
 * Adds chamber sensors and a thread that tracks the DDR fill level to the shared twin-sensor
 * behaviour, which takes its numbers from a constant table. InitChipRegs runs the shared set-up
 * first and then asks which chamber sensors answer, and the two getters depend on the flags it
 * leaves. The thread works on this object until flagquit is set or a read fails, so the destructor
 * joins it.
 */
#include "sdk/hvxccd/src/HVX5III367BASE.h"

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kCountPollMs = 300;

// The single-frame readout is the sensor's 4956 lines, as the start-up table programs them.
constexpr Twin_Table kTable{
    .unit = "HVX5III367BASE",
    .array_width = 7400,
    .array_height = 4956,
    .pixel_um = 4.88,
    .fixed_chip_size = false,
    .overscan = {348, 6, 3000, 20},
    .hmax_ref = 2250,
    .vmax_ref = 5050,
    .init_width8 = 309,
    .init_lines = 1652,
    .live_width8 = 925,
    .single_rows = 4956,
    .single_vmax_ref = 5050,
    .usb2_extra8 = 12288,
    .usb2_extra16 = 24576,
    .scaled_offset = true,
    .logs_gains = false,
    .gain_pause = false,
    .init_divides_areas = true,
    .stops_after_read = false,
    .ddr_hold_back = 0,
    .live_gain_max = 64,
    .offset_max = 255,
    .actualbits8 = 14.0,
    .extra_control = 35781,
    .single_start_log = "BEGIN",
    .single_end_log = true,
    .live_start_log = "HVX5III367BASE BeginLiveExposure",
};

}  // namespace

HVX5III367BASE::HVX5III367BASE() : Twin_Ddr_Sensor(kTable) {}

HVX5III367BASE::~HVX5III367BASE() {
  // The exposure counter runs on this object: it ends before the object does.
  joinCountingThread();
}

// A failed set-up is returned before the sensors are asked, which leaves both flags as they were.
uint32_t HVX5III367BASE::InitChipRegs(hvxccd_handle* handle) {
  if (const uint32_t r = Twin_Ddr_Sensor::InitChipRegs(handle); r != 0) return r;
  if (IsChipHasFunction(CONTROL_HUMIDITY) == 0) {
    // An unanswered query leaves the cleared block: no sensor.
    uint8_t b[64] = {};
    // Each query gets its own cleared block, so the humidity answer cannot be taken for the
    // pressure one; a non-zero first byte means the sensor is there.
    readStatusD5(handle, 2, b);
    hasHumiditySensor = b[0] != 0 ? 1 : 0;
    uint8_t p[64] = {};
    readStatusD5(handle, 7, p);
    hasPressureSensor = p[0] != 0 ? 1 : 0;
    hvxccd_log(4, "HVXCCD|HVX5III367BASE|InitChipRegs|hasHumiditySensor = %d", hasHumiditySensor);
    hvxccd_log(4, "HVXCCD|HVX5III367BASE|InitChipRegs|hasPressureSensor = %d", hasPressureSensor);
  }
  return 0;
}

uint32_t HVX5III367BASE::GetHumidity(hvxccd_handle* handle, double* humidity) {
  return readChamberSensor(handle, hasHumiditySensor != 0, 1, 100.0, "HVX5III367BASE", "Humidity", "Humidity",
                           "humidity", humidity);
}

uint32_t HVX5III367BASE::GetPressure(hvxccd_handle* handle, double* pressure) {
  // Its no-sensor line is the humidity's.
  return readChamberSensor(handle, hasPressureSensor != 0, 8, 10.0, "HVX5III367BASE", "Pressure", "Humidity",
                           "pressure", pressure);
}

void HVX5III367BASE::ThreadCountExposureTimeStart(hvxccd_handle* handle) {
  // The lambda holds the object and the handle, so both must stay valid until the thread is
  // joined.
  startCountingThread(handle, "HVX5III367BASE", [this, handle] { ThreadCountExposureTime(handle); });
}

// Sleeps before each read, so a stop request can take up to 300 ms plus one read to be noticed,
// and whoever joins the thread waits that long.
void HVX5III367BASE::ThreadCountExposureTime(hvxccd_handle* handle) {
  HVXCCDCameraSlot* s = hvxccd_slotOf(handle);
  while (flagquit != 1) {
    hvxccd_sleepMs(kCountPollMs);
    uint8_t b[3] = {};
    if (vendRXD_Ex(handle, 0xBC, 0, 4, b, 3) != 0) {
      hvxccd_log(4, "HVXCCD|HVX5III367BASE|ThreadCountExposureTime|HVX5III367BASE vendRXD_Ex ERROR");
      break;
    }
    // The level arrives with its high byte first: 01 02 03 becomes 0x010203, or 66051.
    ddrbuffercap = uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
  }
  // Both ways out of the loop pass here. If the flag stayed up, the camera would still count as
  // having a running thread and a later exposure would not get one.
  if (s) s->countThreadRunning = 0;
  hvxccd_log(4, "HVXCCD|HVX5III367BASE|ThreadCountExposureTime|ThreadCountExposureTime stop...\n");
}
