// The sensor driver base and the IMX178 driver over the simulated camera, which records every
// device call a driver makes: the name table, the driver table, the configuration record the
// core reads, the output format and its data width, the FPGA frame geometry, and the IMX178's
// boards, clocks, register lists, frame speeds, exposure, gain, black level, triggers and
// capture start and stop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "Vnt_Sensor_Rig.h"
#include "libVNTCameraSDK/src/IMX178.h"
#include "libVNTCameraSDK/src/SensorInf.h"

using namespace vnt;

namespace {

// Level 2 is the fastest of the three frame speeds. The offsets stay 0 through the value
// initialisation, so a test that wants a shifted window sets them afterwards, and changes the
// window size the same way.
CameraInitParam full_frame(uint32_t format, int speed = 2) {
  CameraInitParam p{};
  p.resolution.index = 20;
  p.resolution.fovWidth = p.resolution.width = 3072;
  p.resolution.fovHeight = p.resolution.height = 2048;
  p.frameSpeed = speed;
  p.mediaType = format;
  return p;
}

// A driver that only carries a configuration and a format list, for the base's routines.
class Plain_Driver : public CSensorBase {
 public:
  // The base is constructed before m_formats, so the list reaches the base's routines through
  // GetCapability once construction is complete. mSensorCfg and m_sensorInfo belong to the base
  // and are filled in here in place of a real driver.
  Plain_Driver(imginf* device, tSensorCfg cfg, std::vector<uint32_t> formats)
      : CSensorBase(30, device), m_formats(std::move(formats)) {
    mSensorCfg = cfg;
    m_sensorInfo.type = 30;
    copy_text(m_sensorInfo.name, 32, "PLAIN", 31);
  }
  int Init() override { return 0; }
  int SetMode(CameraInitParam*) override { return 0; }
  int SetTriggerMode(int) override { return 0; }
  int GetLineTime(int*) override { return 0; }
  int SetExposureLines(unsigned) override { return 0; }
  int SetExposure(double) override { return 0; }
  int GetExposure(double*) override { return 0; }
  int GetLineTimeUs(double*) override { return 0; }
  int GetFrameTime(double*) override { return 0; }
  int SetFrameSpeed(int) override { return 0; }
  int GetFrameSpeed(int*) override { return 0; }
  int GetGainRange(int*, int*) override { return 0; }
  int SetAnalogGain(int) override { return 0; }
  int GetAnalogGain(int*) override { return 0; }
  int SetBlackLevel(int) override { return 0; }
  int GetBlackLevel(int*) override { return 0; }
  int StartCapture() override { return 0; }
  int StopCapture() override { return 0; }
  int SetTriggerSource(int) override { return 0; }
  int SoftTrigger() override { return 0; }
  int GetImageFormat(stImageInfo*) override { return 0; }
  int SetResolution(ResolutionDesc* d) override {
    m_window = *d;
    return 0;
  }
  int GetResolution(ResolutionDesc*) override { return 0; }
  int GetCapability(SensorCapability& out) override {
    out.mediaTypes = m_formats;
    return 0;
  }

 protected:
  // GetSensorConfig reports the window it gets from here, so the values a test passes to
  // SetResolution reappear in config.resolution.
  ResolutionDesc CurrentWindow() const override { return m_window; }

 private:
  std::vector<uint32_t> m_formats;
  ResolutionDesc m_window{};
};

// Positional values: auto-exposure target 10 to 200, gain 100 to 900, exposure 3 to 4000 lines,
// then the geometry with height before width, 1080 and 1920. These limits are all different
// numbers, so a mixed-up field shows in the translated record.
tSensorCfg config_with_bin_mask(int mask) {
  return {10, 200, 100, 900, 3, 4000, {1080, 32, 1920, 32, mask, 0}};
}

}  // namespace

TEST(Vnt_Sensor_Driver, sensor_names_of_every_stored_type) {
  // `code` is the stored type that is looked up, `type` the one reported back. They differ for
  // some monochrome sensors that share the colour variant's type: 29 reports 28 and 33 reports 32.
  struct Row {
    SensorTypeE code, type;
    const char *name, *label;
  };
  const Row rows[] = {
      {1, 1, "MT9T001", "CMOS_3M"},          {2, 2, "AR0130", "CMOS_1.2M"},
      {3, 3, "MT9P031C", "CMOS_5M"},         {4, 4, "MT9P031M", "CMOS_5M"},
      {5, 5, "MT9V024C", "CMOS_0.36M"},      {6, 6, "MT9V024M", "CMOS_0.36M"},
      {7, 7, "MT9M001", "CMOS_1.3M"},        {8, 8, "MT9J003C", "CMOS_10M"},
      {9, 9, "MT9J003M", "CMOS_10M"},        {10, 10, "AR0134M", "CMOS_1.2M"},
      {11, 11, "AR0134C", "CMOS_1.2M"},      {13, 13, "IMX290C_LE", "CMOS_2M"},
      {14, 14, "IMX290C", "CMOS_2M"},        {15, 15, "OV5640", "CMOS_5M"},
      {16, 16, "IMX206", "CMOS_16M"},        {17, 17, "IMX178C", "CMOS_6M"},
      {18, 18, "OV7725", "CMOS_36W"},        {19, 19, "AR0234M", "CMOS_2M10B"},
      {20, 20, "AR0234C", "CMOS_2M10B"},     {21, 21, "IMX178M", "CMOS_6M"},
      {22, 22, "IMX183C", "CMOS_20M"},       {23, 23, "IMX183M", "CMOS_20M"},
      {24, 24, "EV76C560C", "CMOS_1.3M10B"}, {25, 25, "EV76C560M", "CMOS_1.3M10B"},
      {26, 26, "EV76C570C", "CMOS_2M10B"},   {27, 27, "EV76C570M", "CMOS_2M10B"},
      {28, 28, "PYTHON1300C", "CMOS_1.2M"},  {29, 28, "PYTHON1300M", "CMOS_1.2M"},
      {30, 30, "IMX226C", "CMOS_12M"},       {31, 31, "IMX226M", "CMOS_12M"},
      {32, 32, "IMX264C", "CMOS_5M"},        {33, 32, "IMX264M", "CMOS_5M"},
      {34, 34, "IMX265C", "CMOS_3M"},        {35, 34, "IMX265M", "CMOS_3M"},
      {36, 36, "IMX290M_LE", "CMOS_2M"},     {37, 37, "IMX290M", "CMOS_2M"},
      {38, 38, "IMX533C", "CMOS_9M"},        {39, 39, "IMX294C", "CMOS_10M"},
      {40, 40, "IMX335C", "CMOS_5M"},        {41, 40, "IMX335M", "CMOS_5M"},
      {42, 42, "IMX297C", "CMOS_0.4M"},      {43, 42, "IMX297M", "CMOS_0.4M"},
      {46, 46, "IMX287C", "CMOS_0.4M"},      {47, 47, "IMX287M", "CMOS_0.4M"},
      {48, 48, "IMX296C", "CMOS_160M"},      {49, 49, "IMX296M", "CMOS_160M"},
      {50, 50, "IMX290C WDR", "CMOS_2M"},    {51, 51, "IMX225C", "CMOS_1.2M"},
      {52, 52, "AR0144", "CMOS_1M"},
  };
  for (const Row& r : rows) {
    SensorInfo info{};
    ASSERT_EQ(GetSensorName(r.code, &info), 0) << r.code;
    EXPECT_EQ(info.type, r.type) << r.code;
    EXPECT_STREQ(info.name, r.name) << r.code;
    EXPECT_STREQ(info.label, r.label) << r.code;
  }
  // Codes without an entry inside the table's range, the first value past its end, a negative and
  // a large one. A failed lookup must still clear the record, which the 0x5A filling makes
  // visible.
  for (SensorTypeE code : {0, 12, 44, 45, 53, -1, 1000}) {
    SensorInfo info;
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(GetSensorName(code, &info), -57) << code;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof info, [](uint8_t b) { return b == 0; })) << code;
  }
  EXPECT_EQ(GetSensorName(17, nullptr), -6);
}

TEST(Vnt_Sensor_Driver, the_driver_table_holds_the_imx178_for_types_17_and_21) {
  Driver_Rig rig(104);
  for (SensorTypeE type : {17, 21}) {
    auto driver = CreateSensor(type, rig.device.get());
    EXPECT_NE(dynamic_cast<CIMX178*>(driver.get()), nullptr) << type;
    auto query = CreateSensorForQuery(type, rig.device.get());
    EXPECT_NE(dynamic_cast<CIMX178*>(query.get()), nullptr) << type;
  }
  for (SensorTypeE type : {0, 44, 45, 53}) EXPECT_EQ(CreateSensor(type, rig.device.get()), nullptr);
  // Making a driver touches no hardware.
  EXPECT_TRUE(rig.calls().empty());

  // A registration replaces the built-in driver for as long as it lives.
  {
    Sim::Vnt_Sensor_Setup setup;
    setup.type = 17;
    Sim::Sim_Vnt_Sensor_Registration sim(setup);
    EXPECT_EQ(dynamic_cast<CIMX178*>(CreateSensor(17, rig.device.get()).get()), nullptr);
  }
  EXPECT_NE(dynamic_cast<CIMX178*>(CreateSensor(17, rig.device.get()).get()), nullptr);
}

// The core reads the configuration record with its own meaning of the words: sub-sampling by
// the sensor's bin factor (bit s - 1: factor s + 1), software binning 2x2 to 4x4, minimum
// sizes, and 64-bit maxima whose high halves stay zero.
TEST(Vnt_Sensor_Driver, the_configuration_record_is_translated_for_the_core) {
  // The record drops bit 0, factor 1, and shifts the rest down: sensor mask 7 (factors 1, 2 and 3)
  // becomes 3, mask 3 becomes 1, and mask 1, no sub-sampling, becomes 0.
  struct Case {
    int bin_mask;
    int32_t skip_mask;
  };
  Driver_Rig rig(104);
  for (const Case c : {Case{1, 0}, Case{3, 1}, Case{7, 3}}) {
    Plain_Driver driver(rig.device.get(), config_with_bin_mask(c.bin_mask), {0x01080000});
    ResolutionDesc window{};
    window.index = 255;
    window.width = 640;
    window.skipMode = 1;
    driver.SetResolution(&window);
    SensorConfig config;
    // With every byte preset to 0x5A, the fields expected to be 0, such as the high halves of the
    // maxima, prove that they were written and not merely left.
    std::memset(&config, 0x5A, sizeof config);
    ASSERT_EQ(driver.GetSensorConfig(&config), 0);
    EXPECT_EQ(config.skipModeMask, c.skip_mask) << c.bin_mask;
    EXPECT_EQ(config.binModeMask, 7);
    EXPECT_EQ(config.aeTargetMin, 10);
    EXPECT_EQ(config.aeTargetMax, 200);
    EXPECT_EQ(config.analogGainMin, 100);
    EXPECT_EQ(config.analogGainMax, 900);
    EXPECT_EQ(config.exposureLinesMin, 3);
    EXPECT_EQ(config.exposureLinesMax, 4000);
    EXPECT_EQ(config.maxHeight, 1080);
    EXPECT_EQ(config.maxHeightHigh, 0);
    EXPECT_EQ(config.maxWidth, 1920);
    EXPECT_EQ(config.maxWidthHigh, 0);
    EXPECT_EQ(config.minWidth, 32);
    EXPECT_EQ(config.minHeight, 32);
    for (int32_t v : config.values) EXPECT_EQ(v, 0);
    EXPECT_EQ(config.resolution.width, 640);
    EXPECT_EQ(config.resolution.skipMode, 1u);
  }
  Plain_Driver driver(rig.device.get(), config_with_bin_mask(1), {0x01080000});
  EXPECT_EQ(driver.GetSensorConfig(nullptr), -6);

  CIMX178 imx(17, rig.device.get());
  SensorConfig config{};
  ASSERT_EQ(imx.GetSensorConfig(&config), 0);
  EXPECT_EQ(config.skipModeMask, 1);
  EXPECT_EQ(config.binModeMask, 7);
  EXPECT_EQ(config.analogGainMin, 1000);
  EXPECT_EQ(config.analogGainMax, 30000);
  EXPECT_EQ(config.aeTargetMin, 60);
  EXPECT_EQ(config.aeTargetMax, 160);
  EXPECT_EQ(config.exposureLinesMin, 1);
  EXPECT_EQ(config.exposureLinesMax, 16384);
  EXPECT_EQ(config.maxWidth, 3072);
  EXPECT_EQ(config.maxHeight, 2048);
}

TEST(Vnt_Sensor_Driver, the_output_format_falls_back_to_the_first_offered_one) {
  Driver_Rig rig(104);
  Vnt_Log_Capture log;
  CIMX178 mono(21, rig.device.get());
  // A new driver starts with 0x01080008, which is 17301512 in the message. The monochrome sensor
  // does not offer it, so it falls back and logs; the colour sensor does offer it, and the count
  // stays at 1.
  EXPECT_EQ(mono.OutFormat(), 0x01080000u);
  EXPECT_EQ(log.count("\"Set the pixel format 17301512 current sensor don't support, use the "
                      "default format\\n\""),
            1u);
  CIMX178 colour(17, rig.device.get());
  EXPECT_EQ(colour.OutFormat(), 0x01080008u);
  EXPECT_EQ(log.count("current sensor don't support"), 1u);
  colour.SetOutPixelFormat(0x01100010);
  EXPECT_EQ(colour.OutFormat(), 0x01100010u);
  EXPECT_EQ(colour.DataWidth(), 0x20);
  colour.SetOutPixelFormat(0x0110002E);  // not offered by this sensor
  EXPECT_EQ(colour.OutFormat(), 0x01080008u);
  EXPECT_EQ(log.count("current sensor don't support"), 2u);

  // A board without the 12-bit path offers only the 8-bit format.
  Driver_Rig plain(300);
  CIMX178 other(17, plain.device.get());
  other.SetOutPixelFormat(0x01100010);
  EXPECT_EQ(other.OutFormat(), 0x01080008u);

  // A format the data-path table does not know gets width 0, logged.
  Plain_Driver unknown(rig.device.get(), config_with_bin_mask(1), {0x02180014});
  // The format is in this driver's own list, so the fallback leaves it alone and the data-path
  // lookup gets to see it.
  unknown.SetOutPixelFormat(0x02180014);
  EXPECT_EQ(unknown.DataWidth(), 0);
  EXPECT_EQ(log.count("\"The bayer format we don't recognize, format 0x2180014\\n\""), 1u);

  struct Width {
    uint32_t format;
    uint16_t width;
  };
  // The width goes by the whole code and cannot be told from its high half: 0x01100013, 0x01100007
  // and 0x0110000C share 0x0110 and give 0x20, 0x30 and 0. A 0 is the answer for the 8-bit formats
  // as well as for unknown ones, so the value alone does not report an error.
  for (const Width w : {Width{0x01080000, 0x00}, Width{0x01080002, 0x00}, Width{0x0108000B, 0x00},
                        Width{0x010C0006, 0x20}, Width{0x01100005, 0x20}, Width{0x01100013, 0x20},
                        Width{0x01100007, 0x30}, Width{0x0110002E, 0x30}, Width{0x01100031, 0x30},
                        Width{0x0210001F, 0x30}, Width{0x0110000C, 0x00}, Width{0x01100014, 0x00}})
    EXPECT_EQ(CSensorBase::DataWidthOf(w.format), w.width) << std::hex << w.format;
  EXPECT_EQ(CSensorBase::BinModeCode(1), 1);
  EXPECT_EQ(CSensorBase::BinModeCode(2), 2);
  EXPECT_EQ(CSensorBase::BinModeCode(3), 0);
  EXPECT_EQ(CSensorBase::BinModeCode(-1), 0);
}

TEST(Vnt_Sensor_Driver, the_fpga_frame_memory_holds_whole_frames) {
  struct Case {
    int device_type;
    uint32_t format;
    Calls calls;
  };
  // A slot is the frame plus 256 bytes, rounded up to a multiple of 0x100000: 6291712 is 0x600100
  // and becomes 0x700000. The second argument of SetFrameBuffer is the memory taken by whole
  // slots, 18 x 0x700000 = 0x7E00000 or 9 x 0xD00000 = 0x7500000; the remainder of 0x8000000 stays
  // unused. Boards 303 and 0 expect success without a call.
  const Case cases[] = {
      // 3072 x 2048 8-bit + 256 = 6291712 bytes, in 0x700000: 18 frames in 128 MiB.
      {104, 0x01080000,
       {"SetFpgaRoi(0,15,3072,2048,3072,2048,8)", "SetFrameBuffer(0x0,0x7E00000,0x700000,2)",
        "SetStreamPixelFormat(0x01080000)"}},
      // 16-bit: 12583168 bytes, in 0xD00000: 9 frames.
      {201, 0x01100005,
       {"SetFpgaRoi(0,15,3072,2048,3072,2048,16)", "SetFrameBuffer(0x0,0x7500000,0xD00000,2)",
        "SetStreamPixelFormat(0x01100005)"}},
      {303, 0x01080000, {}},
      {0, 0x01080000, {}},
  };
  for (const Case& c : cases) {
    Driver_Rig rig(c.device_type);
    Plain_Driver driver(rig.device.get(), config_with_bin_mask(1), {c.format});
    // Needed before SetupFpgaFrame, which takes the bits per pixel (8 or 16) and the stream format
    // from the chosen output format.
    driver.SetOutPixelFormat(c.format);
    EXPECT_EQ(driver.SetupFpgaFrame(0, 15, 3072, 2048, 3072, 2048, 0x8000000, 2), 0);
    EXPECT_EQ(rig.calls(), c.calls) << c.device_type;
  }
  Driver_Rig rig(104);
  Plain_Driver driver(rig.device.get(), config_with_bin_mask(1), {0x01080000});
  driver.SetOutPixelFormat(0x01080000);
  rig.hw->fail_call("SetFpgaRoi", -13);
  EXPECT_EQ(driver.SetupFpgaFrame(0, 0, 64, 32, 64, 32, 0x8000000, 0), -13);
  EXPECT_EQ(rig.calls().size(), 1u);
}

// ---------------------------------------------------------------------------------------
// IMX178

TEST(Vnt_Imx178, set_mode_on_the_usb_board_writes_its_whole_sequence) {
  Driver_Rig rig(104);
  CIMX178 driver(17, rig.device.get());
  rig.hw->clear_calls();
  CameraInitParam param = full_frame(0x01080008);
  param.streamMode = 1;
  ASSERT_EQ(driver.SetMode(&param), 0);

  // The order matters: GPIO 28 low and high, clock, FPGA control, then the register lists, and the
  // FPGA frame after the sensor timing. Wide values are split into bytes, low one first: 0x31A0
  // and 0x31A1 hold the width 3072 as 0x00, 0x0C; 0x302C to 0x302E hold the frame length 2980 as
  // 0xA4, 0x0B, 0; 0x302F and 0x3030 hold the line length 604 as 0x5C, 0x02.
  const Calls expected =
      Calls{"SetGpioDirection(28,0)", "SetGpio(28,0)", sleep(10), "SetGpio(28,1)", sleep(10),
            "WriteSensorReg8(0x34,0x12)", sleep(20), "SetupClock(27,1,1,1,10,13,13,6)", sleep(20),
            "SetFpgaControl(0x41)", "SetTriggerConfig(0x0,0,1,0)"} +
      // The set-up list's known rows only.
      regs({{0x3000, 0x07}, {0x3003, 0x40}, {0x3004, 0x01}, {0x3008, 0x01}, {0xFFFF, 50},
            {0x300D, 0x00}, {0x300F, 0x00}, {0x3010, 0x00}, {0x310C, 0x01}, {0x33B4, 0xFE},
            {0x33B5, 0x06}, {0x33B9, 0x00}}) +
      regs({{0x3015, 0}, {0x3016, 0}}) +
      regs({{0x319C, 0}, {0x319D, 0}, {0x319E, 0}, {0x319F, 0}, {0x31A0, 0x00}, {0x31A1, 0x0C},
            {0x31A2, 0x00}, {0x31A3, 0x08}, {0x31A4, 1}, {0x31A5, 1}}) +
      regs({{0x305B, 0}, {0x305C, 0}, {0x300E, 0}, {0x300F, 0}, {0x3010, 0}, {0x3066, 0x06}}) +
      regs({{0x300D, 0x00}, {0x3059, 0x10}, {0x3003, 0x00}, {0x3004, 0x01}, {0x3101, 0x30}}) +
      regs({{0x302C, 0xA4}, {0x302D, 0x0B}, {0x302E, 0}, {0x302F, 0x5C}, {0x3030, 0x02}}) +
      Calls{sleep(10), "SetFpgaRoi(0,15,3072,2048,3072,2048,8)",
            "SetFrameBuffer(0x0,0x7E00000,0x700000,1)", "SetStreamPixelFormat(0x01080008)"} +
      regs({{0x301F, 0}, {0x3020, 0}, {0x3041, 0}, {0x3042, 0}, {0x3043, 0}, {0x3044, 0},
            {0x3034, 0xF6}, {0x3035, 0x0D}, {0x3036, 0}});
  EXPECT_EQ(rig.calls(), expected);
  // The placeholders of the set-up list: 81 rows the maker data leaves open, never sent.
  const auto rows = CIMX178::SetupList();
  // 93 rows less the 81 open ones leave 12, which are the rows of the first register list in
  // `expected`.
  EXPECT_EQ(rows.size(), 93u);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const Reg_Row& r) { return !r.known; }), 81);

  stImageInfo info{};
  ASSERT_EQ(driver.GetImageFormat(&info), 0);
  EXPECT_EQ(info.width, 3072);
  EXPECT_EQ(info.height, 2048);
  EXPECT_EQ(info.size, 3072 * 2048);
  EXPECT_EQ(info.pixelFormat, 0x01080008u);
  EXPECT_EQ(driver.GetImageFormat(nullptr), -6);
}

TEST(Vnt_Imx178, clock_conversion_and_readout_follow_board_and_format) {
  struct Case {
    int board;
    uint32_t format;
    int width, height;
    const char* clock;
    const char* control;
    Calls conversion;
    uint16_t readout_mode, readout_bits;
    double line_us;  // level 2
  };
  // Line time is the line length divided by the clock in MHz. On board 104 the 16-bit format
  // halves the clock, 604 / 27 = 22.37 us against 604 / 54 = 11.19 us, and the sixth clock
  // argument goes from 13 to 26. Board 201 with 8 bits and board 203 with 16 both have 1224 / 54 =
  // 22.67 us.
  const Case cases[] = {
      {104, 0x01080008, 3072, 2048, "SetupClock(27,1,1,1,10,13,13,6)", "SetFpgaControl(0x41)",
       regs({{0x300D, 0x00}, {0x3059, 0x10}, {0x3003, 0x00}, {0x3004, 0x01}, {0x3101, 0x30}}), 0,
       6, 604 / 54.0},
      {104, 0x01100010, 1920, 1080, "SetupClock(27,1,1,1,10,26,13,6)", "SetFpgaControl(0x60)",
       regs({{0x300D, 0x05}, {0x3059, 0x11}, {0x3003, 0x00}, {0x3004, 0x01}, {0x3101, 0x30}}), 1,
       3, 604 / 27.0},
      {201, 0x01080008, 2592, 1944, "SetupClock(18,1,2,2,12,12,4,27)", "SetFpgaControl(0x41)",
       regs({{0x300D, 0x00}, {0x3059, 0x10}, {0x3003, 0x00}, {0x3004, 0x01}, {0x3101, 0x30}}), 0,
       6, 1224 / 54.0},
      {203, 0x01100010, 1920, 1080, "SetupClock(18,1,1,1,12,12,4,27)", "SetFpgaControl(0x60)",
       regs({{0x300D, 0x05}, {0x3059, 0x11}, {0x3003, 0x00}, {0x3004, 0x01}, {0x3101, 0x30}}), 1,
       3, 1224 / 54.0},
  };
  for (const Case& c : cases) {
    Driver_Rig rig(c.board);
    rig.hw->set_fpga_reg(15, 0x12345);
    CIMX178 driver(17, rig.device.get());
    rig.hw->clear_calls();
    CameraInitParam param = full_frame(c.format);
    param.resolution.fovWidth = param.resolution.width = c.width;
    param.resolution.fovHeight = param.resolution.height = c.height;
    param.resolution.hOffset = 257;  // made even
    param.resolution.vOffset = 3;
    ASSERT_EQ(driver.SetMode(&param), 0) << c.board;
    const Calls calls = rig.calls();
    // Looks for `part` as one unbroken run of calls. That fixes the order inside a group but not
    // between groups; the full order is checked by the test before this one.
    const auto has = [&](const Calls& part) {
      return std::search(calls.begin(), calls.end(), part.begin(), part.end()) != calls.end();
    };
    EXPECT_TRUE(has({c.clock, sleep(20), c.control})) << c.board << " " << c.format;
    EXPECT_TRUE(has(c.conversion)) << c.board;
    EXPECT_TRUE(has(regs({{0x305B, 0}, {0x305C, 0}, {0x300E, c.readout_mode}, {0x300F, 0},
                          {0x3010, 0}, {0x3066, c.readout_bits}})))
        << c.board << " " << c.width;
    // The odd offsets arrive rounded down: 257 becomes 256, sent as 0x00, 0x1, and 3 becomes 2.
    // The sizes follow as low and high byte, so a width of 1920 is 0x80, 0x07.
    EXPECT_TRUE(has(regs({{0x319C, 0x00}, {0x319D, 0x1}, {0x319E, 2}, {0x319F, 0},
                          {0x31A0, uint16_t(c.width & 0xFF)}, {0x31A1, uint16_t(c.width >> 8)},
                          {0x31A2, uint16_t(c.height & 0xFF)}, {0x31A3, uint16_t(c.height >> 8)},
                          {0x31A4, 1}, {0x31A5, 1}})))
        << c.board;
    // Boards 201 and 203 open with a pulse on bit 16 of FPGA register 15: 0x12345 is read, 0x2345
    // is written, and after a pause the word goes back as it was. The low bits have to survive
    // both writes.
    if (c.board != 104) {
      EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
                (Calls{"ReadFpgaReg(15)", "WriteFpgaReg(15,0x2345)", sleep(10),
                       "WriteFpgaReg(15,0x12345)"}));
    }
    double line_us = 0;
    ASSERT_EQ(driver.GetLineTimeUs(&line_us), 0);
    EXPECT_NEAR(line_us, c.line_us, 1e-9) << c.board;
    int ns = 0;
    driver.GetLineTime(&ns);
    EXPECT_EQ(ns, static_cast<int>(c.line_us * 1000)) << c.board;
    ResolutionDesc back{};
    ASSERT_EQ(driver.GetResolution(&back), 0);
    EXPECT_EQ(back.hOffset, 256);
    EXPECT_EQ(back.vOffset, 2);
    EXPECT_EQ(back.width, c.width);
    stImageInfo info{};
    driver.GetImageFormat(&info);
    EXPECT_EQ(info.size, c.width * c.height * (c.format == 0x01100010 ? 2 : 1));
  }
}

TEST(Vnt_Imx178, other_boards_are_refused_without_a_device_call) {
  // Boards the driver has no set-up for. What depends on the board's clock or timing fails with
  // -4, while stopping and the two trigger calls return 0 without doing anything.
  for (int board : {0, 100, 105, 107, 200, 202, 300, 306}) {
    Driver_Rig rig(board);
    CIMX178 driver(17, rig.device.get());
    rig.hw->clear_calls();
    CameraInitParam param = full_frame(0x01080008);
    EXPECT_EQ(driver.Init(), -4) << board;
    EXPECT_EQ(driver.SetMode(&param), -4) << board;
    EXPECT_EQ(driver.SetFrameSpeed(1), -4) << board;
    EXPECT_EQ(driver.StopCapture(), 0) << board;
    EXPECT_EQ(driver.SetTriggerSource(1), 0) << board;
    EXPECT_EQ(driver.SoftTrigger(), 0) << board;
    // The message is evaluated when the check fails, that is when the list has at least one call,
    // so front() does not run on an empty list.
    EXPECT_TRUE(rig.calls().empty()) << board << ": " << rig.calls().front();
    // Starting the readout is a sensor matter on every board.
    EXPECT_EQ(driver.StartCapture(), 0);
    EXPECT_EQ(rig.calls(), regs({{0x3000, 0}, {0x3008, 0}})) << board;
  }
}

TEST(Vnt_Imx178, frame_speed_levels) {
  struct Case {
    int board, level;
    int vmax, hmax;
  };
  // On board 104 each level halves the frame length, 11920, 5960, 2980, at a constant line length:
  // level 2 takes 2980 x 604 / 54 = 33332 us, about 30 frames a second, and level 0 four times as
  // long. The values for 201 and 203 are near halves, 9619, 4809, 2405.
  const Case cases[] = {{104, 0, 11920, 604}, {104, 1, 5960, 604}, {104, 2, 2980, 604},
                        {201, 0, 9619, 1224}, {203, 1, 4809, 1224}, {201, 2, 2405, 1224}};
  for (const Case& c : cases) {
    Driver_Rig rig(c.board);
    CIMX178 driver(17, rig.device.get());
    ASSERT_EQ(driver.SetFrameSpeed(c.level), 0);
    EXPECT_EQ(rig.calls(), regs({{0x302C, uint16_t(c.vmax & 0xFF)}, {0x302D, uint16_t(c.vmax >> 8)},
                                 {0x302E, 0}, {0x302F, uint16_t(c.hmax & 0xFF)},
                                 {0x3030, uint16_t(c.hmax >> 8)}}))
        << c.board << " " << c.level;
    int level = -1;
    driver.GetFrameSpeed(&level);
    EXPECT_EQ(level, c.level);
    double frame_us = 0, line_us = 0;
    driver.GetFrameTime(&frame_us);
    driver.GetLineTimeUs(&line_us);
    EXPECT_NEAR(line_us, c.hmax / 54.0, 1e-9);
    EXPECT_NEAR(frame_us, c.vmax * c.hmax / 54.0, 1e-6);

    // A level the sensor does not have changes nothing.
    rig.hw->clear_calls();
    EXPECT_EQ(driver.SetFrameSpeed(3), -6);
    EXPECT_EQ(driver.SetFrameSpeed(-1), -6);
    EXPECT_TRUE(rig.calls().empty());
    driver.GetFrameSpeed(&level);
    EXPECT_EQ(level, c.level);
  }
  // A failed write leaves the times as they were.
  Driver_Rig rig(104);
  CIMX178 driver(17, rig.device.get());
  ASSERT_EQ(driver.SetFrameSpeed(2), 0);
  // The fourth of five writes fails. The driver takes over the new times after the writes have
  // succeeded, so the frame time asked for below is still that of level 2.
  rig.hw->fail_call("WriteSensorReg(0x302F", -13);
  EXPECT_EQ(driver.SetFrameSpeed(0), -13);
  double frame_us = 0;
  driver.GetFrameTime(&frame_us);
  EXPECT_NEAR(frame_us, 2980 * 604 / 54.0, 1e-6);
}

TEST(Vnt_Imx178, exposure_edges_of_the_frame) {
  Driver_Rig rig(104);
  CIMX178 driver(17, rig.device.get());
  // Before a mode has set the line time there is nothing to convert with.
  EXPECT_EQ(driver.SetExposure(1000), -6);
  EXPECT_TRUE(rig.calls().empty());
  ASSERT_EQ(driver.SetFrameSpeed(2), 0);  // VMAX 2980
  const double line_ns = 604 * 1e9 / 54e6;

  // The steps share one driver and build on each other: the shorter exposure after 2973 lines also
  // has to bring the frame length back to 2980.
  struct Step {
    unsigned lines;
    Calls calls;
    int programmed;
  };
  // The shutter registers hold frame length minus lines, with 8 as the least value. So 2972 lines
  // fit into 2980, and 100 lines give 2880 = 0xB40. For 2973 the frame grows to 2981 = 0xBA5,
  // written before the shutter. The frame length ends at 0x1FFFF = 131071, hence 131063 lines are
  // programmed when 131064 are asked for.
  const Step steps[] = {
      {2972, regs({{0x3034, 8}, {0x3035, 0}, {0x3036, 0}}), 2972},
      {2973, regs({{0x302C, 0xA5}, {0x302D, 0x0B}, {0x302E, 0}, {0x3034, 8}, {0x3035, 0},
                   {0x3036, 0}}),
       2973},
      {100, regs({{0x3034, 0x40}, {0x3035, 0x0B}, {0x3036, 0}}) +
                regs({{0x302C, 0xA4}, {0x302D, 0x0B}, {0x302E, 0}}),
       100},
      {131064, regs({{0x302C, 0xFF}, {0x302D, 0xFF}, {0x302E, 1}, {0x3034, 8}, {0x3035, 0},
                     {0x3036, 0}}),
       131063},
      {70000, regs({{0x302C, 0x78}, {0x302D, 0x11}, {0x302E, 1}, {0x3034, 8}, {0x3035, 0},
                    {0x3036, 0}}),
       70000},
  };
  Vnt_Log_Capture log;
  for (const Step& s : steps) {
    rig.hw->clear_calls();
    ASSERT_EQ(driver.SetExposureLines(s.lines), 0) << s.lines;
    EXPECT_EQ(rig.calls(), s.calls) << s.lines;
    double us = 0;
    driver.GetExposure(&us);
    EXPECT_NEAR(us, s.programmed * line_ns / 1000, 1e-6) << s.lines;
  }
  EXPECT_EQ(log.count("\"explines:2973\\n\""), 1u);
  // Hexadecimal without a prefix: b40 is the 2880 of the 100-line step, and the next message shows
  // it byte by byte, high one first.
  EXPECT_EQ(log.count("\"VMax:2980,shs1:b40\\n\""), 1u);
  EXPECT_EQ(log.count("\"val:0,b,40\\n\""), 1u);

  // Microseconds to lines: at least 2 lines, and no more than the driver programs.
  struct Conversion {
    double us;
    unsigned lines;
  };
  // With 11.185 us a line, 11.0 us is less than one line and becomes the minimum of 2, and 33.6 us
  // makes 3. Infinity and not-a-number must be caught before the conversion to an integer, which
  // C++ leaves undefined for them; they end at the upper and lower limit.
  for (const Conversion c : {Conversion{0, 2}, Conversion{-50, 2}, Conversion{11.0, 2},
                             Conversion{33.6, 3}, Conversion{1e12, 131063},
                             Conversion{std::numeric_limits<double>::infinity(), 131063},
                             Conversion{std::numeric_limits<double>::quiet_NaN(), 2}}) {
    log.clear();
    ASSERT_EQ(driver.SetExposure(c.us), 0) << c.us;
    EXPECT_EQ(log.count("\"explines:" + std::to_string(c.lines) + "\\n\""), 1u) << c.us;
  }
}

TEST(Vnt_Imx178, gain_codes_are_tenths_of_a_decibel) {
  struct Case {
    int gain, stored;
    uint16_t low, bit8;
  };
  // Gain is in thousandths and the code is 200 x log10(gain / 1000): 2000 gives 60, 10000 gives
  // 200, and 30000 gives 295 = 0x127, split into 0x27 and bit 8. Inputs are first held to 1000 to
  // 30000, so 500 and -5 count as 1000.
  const Case cases[] = {{30000, 30000, 0x27, 1}, {1000, 1000, 0, 0}, {2000, 2000, 60, 0},
                        {500, 1000, 0, 0},       {-5, 1000, 0, 0},   {60000, 30000, 0x27, 1},
                        {10000, 10000, 200, 0}};
  for (const Case& c : cases) {
    Driver_Rig rig(104);
    CIMX178 driver(17, rig.device.get());
    ASSERT_EQ(driver.SetAnalogGain(c.gain), 0) << c.gain;
    EXPECT_EQ(rig.calls(), (Calls{sreg(0x301F, c.low), sreg(0x3020, c.bit8)})) << c.gain;
    int gain = 0;
    ASSERT_EQ(driver.GetAnalogGain(&gain), 0);
    EXPECT_EQ(gain, c.stored);
  }
  Driver_Rig rig(104);
  CIMX178 driver(17, rig.device.get());
  // The second write is not tried after the first has failed, and the stored gain keeps its
  // initial 0, which lies below the settable range.
  rig.hw->fail_call("WriteSensorReg(0x301F", -13);
  EXPECT_EQ(driver.SetAnalogGain(4000), -13);
  EXPECT_EQ(rig.calls().size(), 1u);
  int gain = -1;
  driver.GetAnalogGain(&gain);
  EXPECT_EQ(gain, 0);
  EXPECT_EQ(driver.GetAnalogGain(nullptr), -6);
  int min = 0, max = 0;
  driver.GetGainRange(&min, &max);
  EXPECT_EQ(min, 1000);
  EXPECT_EQ(max, 30000);
}

TEST(Vnt_Imx178, black_level_is_written_for_the_colour_sensor_only) {
  for (SensorTypeE type : {17, 21}) {
    Driver_Rig rig(104);
    CIMX178 driver(type, rig.device.get());
    ASSERT_EQ(driver.SetBlackLevel(300), 0);
    int level = 0;
    driver.GetBlackLevel(&level);
    // The level is kept as one byte, 300 - 256 = 44. The monochrome type stores it as well but
    // sends nothing.
    EXPECT_EQ(level, 44);
    EXPECT_EQ(rig.calls(), type == 17 ? Calls{sreg(0x300A, 44)} : Calls{}) << type;
  }
}

TEST(Vnt_Imx178, trigger_modes) {
  struct Case {
    int mode;
    Calls calls;
  };
  // The bits read back are combined with 0x108: 0x003 | 0x108 = 0x10B. Modes 1 and 2 also set the
  // trigger timing, mode 0 does not, and mode 3 returns 0 without touching the device.
  const Case cases[] = {
      {0, {"GetTriggerConfig()", "SetTriggerConfig(0x10B,0,1,0)"}},
      {1, {"GetTriggerConfig()", "SetTriggerConfig(0x10B,6,1,1)", "SetTriggerTiming(10,50000)"}},
      {2, {"GetTriggerConfig()", "SetTriggerConfig(0x10B,5,1,1)", "SetTriggerTiming(10,50000)"}},
      {3, {}},
  };
  for (int board : {104, 201}) {
    for (const Case& c : cases) {
      Driver_Rig rig(board);
      rig.hw->trigger_fields[0] = 0x003;
      rig.hw->trigger_fields[1] = 5;
      CIMX178 driver(17, rig.device.get());
      EXPECT_EQ(driver.SetTriggerSource(c.mode), 0) << c.mode;
      EXPECT_EQ(rig.calls(), c.calls) << board << " " << c.mode;
    }
  }
  Driver_Rig rig(104);
  CIMX178 driver(17, rig.device.get());
  // The new configuration is built from the one read, so without it nothing may be written.
  rig.hw->fail_call("GetTriggerConfig", -13);
  EXPECT_EQ(driver.SetTriggerSource(1), -13);
  EXPECT_EQ(rig.calls(), (Calls{"GetTriggerConfig()"}));
  rig.hw->clear_calls();
  EXPECT_EQ(driver.SoftTrigger(), 0);
  EXPECT_EQ(rig.calls(), (Calls{"SoftTriggerPulse()"}));
}

TEST(Vnt_Imx178, capture_start_and_stop_carry_the_conversion_and_data_width) {
  struct Case {
    uint32_t format;
    const char *start, *stop;
  };
  // The mode leaves 0x41 or 0x60 in the control word. Starting adds 0x80 (0xC1, 0xE0) and stopping
  // adds 0x100 (0x141, 0x160); the lower bits must be repeated each time because the whole word is
  // written.
  const Case cases[] = {{0x01080008, "SetFpgaControl(0xC1)", "SetFpgaControl(0x141)"},
                        {0x01100010, "SetFpgaControl(0xE0)", "SetFpgaControl(0x160)"}};
  for (const Case& c : cases) {
    Driver_Rig rig(104);
    CIMX178 driver(17, rig.device.get());
    CameraInitParam param = full_frame(c.format);
    ASSERT_EQ(driver.SetMode(&param), 0);
    rig.hw->clear_calls();
    ASSERT_EQ(driver.StartCapture(), 0);
    EXPECT_EQ(rig.calls(), Calls{c.start} + regs({{0x3000, 0}, {0x3008, 0}}));
    rig.hw->clear_calls();
    // Stopping puts back the 7 and 1 that the set-up list wrote to 0x3000 and 0x3008. This comes
    // after the FPGA control word, and the clock is switched off last.
    ASSERT_EQ(driver.StopCapture(), 0);
    EXPECT_EQ(rig.calls(), Calls{c.stop} + regs({{0x3000, 7}, {0x3008, 1}}) +
                               Calls{"SetClockEnable(0)"});
  }
  // A failed write ends the set-up there.
  Driver_Rig rig(104);
  CIMX178 driver(17, rig.device.get());
  CameraInitParam param = full_frame(0x01080008);
  // 0x302C is the first frame-length register, written ahead of the FPGA frame in the sequence;
  // hence no SetFpgaRoi call may follow.
  rig.hw->fail_call("WriteSensorReg(0x302C", -13);
  EXPECT_EQ(driver.SetMode(&param), -13);
  const Calls calls = rig.calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& s) { return s.rfind("SetFpgaRoi", 0) == 0; }),
            0);
  EXPECT_EQ(driver.SetMode(nullptr), -6);
}

TEST(Vnt_Imx178, capability_by_variant_and_board) {
  struct Case {
    SensorTypeE type;
    int board;
    int is_color;
    int gains[3];
    std::vector<uint32_t> formats;
  };
  // The longer format list belongs to the boards with the 12-bit path, here 104, 201 and 203. The
  // order counts, as the first entry is the fallback format. The default gains depend on the
  // sensor type and not on the board.
  const Case cases[] = {
      {17, 104, 1, {220, 128, 239}, {0x01080008, 0x01100010}},
      {17, 203, 1, {220, 128, 239}, {0x01080008, 0x01100010}},
      {17, 100, 1, {220, 128, 239}, {0x01080008}},
      {21, 201, 0, {128, 128, 128}, {0x01080000, 0x01100005}},
      {21, 300, 0, {128, 128, 128}, {0x01080000}},
  };
  for (const Case& c : cases) {
    Driver_Rig rig(c.board);
    CIMX178 driver(c.type, rig.device.get());
    SensorCapability cap;
    driver.GetCapability(cap);
    EXPECT_EQ(cap.isColor, c.is_color);
    EXPECT_EQ(cap.extra, 20);
    EXPECT_EQ(cap.presetMask, 0x100850u);
    EXPECT_EQ(std::vector<int>(cap.defaultGain, cap.defaultGain + 3),
              std::vector<int>(c.gains, c.gains + 3));
    EXPECT_EQ(cap.mediaTypes, c.formats) << c.type << " " << c.board;
    tSensorInfo info{};
    ASSERT_EQ(driver.GetSensorInfo(&info), 0);
    EXPECT_EQ(info.sensorType, c.type);
    // Both variants report the plain name here; the suffixed names IMX178C and IMX178M come from
    // GetSensorName.
    EXPECT_STREQ(info.name, "IMX178");
    EXPECT_EQ(driver.GetSensorInfo(nullptr), -6);
  }
}
