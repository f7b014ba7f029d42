// The VOZ178 model classes as the simulated camera hears them: each row's class and its
// constants, the start-up, the three readout modes with their clocks, the shutter by camera
// mode, gain, offset and white balance, the window, the frames GetImage delivers at each
// bin, the polled long exposure, and the trigger capture of one frame per trigger.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/KTC_Model_Table.h"
#include "sdk/ktr/models/CCameraS178.h"
#include "support/Log_Capture.h"
#include "support/Test_Home.h"

namespace {

using Sim::SimKtrCamera;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kMC = 0x178A, kMCPro = 0x178F, kMM = 0x178C;

// These tests compare whole journals of register writes, commands and sleeps, or whole frames, so
// a frame's counter must first be recovered from the pixels delivered. The two helpers do that:
// one reads the counter, the other builds the frame that counter should give.
class Ktr_Voz178_Test : public Ktr_Model_Family_Test {
 protected:
  // The counter of a plain frame from a byte of its second row (the first is that row's copy).
  static int counter_in_second_row(const uint8_t* frame, int row_bytes) {
    // A plain byte is taken to be 7 * i + 13 * counter, modulo 256. Multiplying by 197 undoes the
    // 13, since 197 * 13 = 2561, which is 1 modulo 256. With 320-byte rows i is 328, and counter 3
    // gives byte 31: (31 - 2296) * 197 has low byte 3. Only the counter's low eight bits come
    // back.
    const int i = row_bytes + 8;
    return ((frame[i] - 7 * i) * 197) & 0xFF;
  }
  // A plain frame as the classes deliver it: the marker words mended from `rows` rows on and
  // the first row that row's copy.
  static Bytes delivered(int counter, int length, int row_bytes, int rows) {
    Bytes f = SimKtrCamera::mended_frame(static_cast<uint16_t>(counter), length, row_bytes, rows);
    // A colour sensor's filter pattern repeats every two rows, so a colour frame must copy from
    // two rows down to keep each colour in its place, while a mono frame can take the next row.
    // `rows` must be at least 1, or memcpy would be given the same memory twice.
    std::memcpy(f.data(), f.data() + static_cast<size_t>(row_bytes) * rows, static_cast<size_t>(row_bytes));
    return f;
  }
};

struct Row {
  uint16_t product_id;
  const char* class_name;
  const char* model_name;
  const char* settings_name;
  bool colour, cooled, pro;
};

// The constants test derives its expectations from the three flags, so a new row needs no numbers
// of its own. Both Pro rows are also marked cooled.
const Row kRows[] = {
    {0x178A, "CCameraS178MC", "KTR VOZ178MC", "VOZ178MC", true, false, false},
    {0x178B, "CCameraS178MC_C", "KTR VOZ178MC-Cool", "VOZ178MC-C", true, true, false},
    {0x178F, "CCameraS178MC_Pro", "KTR VOZ178MC-Pro", "VOZ178MC-Pro", true, true, true},
    {0x178C, "CCameraS178MM", "KTR VOZ178MM", "VOZ178MM", false, false, false},
    {0x178D, "CCameraS178MM_C", "KTR VOZ178MM-Cool", "VOZ178MM-C", false, true, false},
    {0x178E, "CCameraS178MM_Pro", "KTR VOZ178MM-Pro", "VOZ178MM-Pro", false, true, true},
};

// The fixed values are the same for all six rows; the colour flag decides the image types and
// white balance, the cooled flag the cooler, and the pro flag the clock, line length and DDR
// buffer.
TEST_F(Ktr_Voz178_Test, EachRowMakesItsClassWithTheModelsConstants) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.class_name);
    std::unique_ptr<CCameraBase> camera =
        made_by_row(row.product_id, row.class_name, row.model_name, row.settings_name);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(dynamic_cast<CCameraCool*>(camera.get()) != nullptr, row.cooled);
    EXPECT_EQ(camera->iPID, row.product_id);
    KTCCameraInfo info{};
    camera->GetCameraProperty(&info);
    EXPECT_EQ(info.MaxWidth, 3096);
    EXPECT_EQ(info.MaxHeight, 2080);
    EXPECT_DOUBLE_EQ(info.PixelSizeUm, 2.4);
    EXPECT_EQ(info.BitDepth, 14);
    EXPECT_EQ(info.IsColour, row.colour ? 1 : 0);
    EXPECT_EQ(info.HasST4Port, 1);
    EXPECT_EQ(info.HasCooler, row.cooled ? 1 : 0);
    EXPECT_FLOAT_EQ(camera->fElecPerADU, 0.916f);
    expect_image_types(info, row.colour);
    EXPECT_EQ(std::vector<int>(camera->aiGainOffsetRef, camera->aiGainOffsetRef + 4), (std::vector<int>{25, 25, 270, 340}));
    expect_ranges(*camera, {{KTC_GAIN, 0, 510, 210}, {KTC_EXPOSURE, 32, 2000000000, 10000}, {KTC_OFFSET, 0, 600, 10}});
    EXPECT_EQ(camera->iGain, 210);
    EXPECT_EQ(camera->iOffset, 10);
    if (row.colour) {
      EXPECT_EQ(camera->iWB_R, 70);
      EXPECT_EQ(camera->iWB_B, 90);
    }
    EXPECT_EQ(camera->iBandwidthUSB3, 60);
    EXPECT_EQ(camera->iAutoMaxGain, 255);
    // The plain models' 6750 and 420 are not what a normal readout uses: the mode test finds 27000
    // and a floor of 419 after SetResolution. The Pro keeps 20000 and 312 in both places.
    EXPECT_EQ(camera->iFclk, row.pro ? 20000 : 6750);
    EXPECT_EQ(camera->usHMAX, row.pro ? 312 : 420);
    EXPECT_EQ(camera->bDDRBuffer, row.pro);
    EXPECT_EQ(camera->bHasHardwareBin, true);
    EXPECT_EQ(camera->bHasHighSpeed, true);
    EXPECT_EQ(camera->iTempSource, 0);
    EXPECT_EQ(camera->iHeaterLevels, 1);
    // The model frame is a template over the base class, and its two instances share no type that
    // has iMinHMAX. Both casts are therefore tried, and the values are read through whichever one
    // succeeds.
    auto* frame = dynamic_cast<CCameraModelFrame<CCameraBase>*>(camera.get());
    auto* cooled = dynamic_cast<CCameraModelFrame<CCameraCool>*>(camera.get());
    ASSERT_TRUE(frame || cooled);
    EXPECT_EQ(frame ? frame->iMinHMAX : cooled->iMinHMAX, row.pro ? 312 : 420);
    EXPECT_EQ(frame ? frame->iLinkRate : cooled->iLinkRate, 385000);
  }
}

// The expected journal is the start-up table as the device hears it, with five sensor writes
// added, and it must appear as one unbroken run. The steps after it are then checked by position,
// so an extra write between them fails the test.
TEST_F(Ktr_Voz178_Test, TheStartUpListThenTheSensorAndFpgaSteps) {
  EXPECT_TRUE(Ktr::Is_Complete(Ktr::kVoz178StartupList));
  Journal expected = as_heard(Ktr::kVoz178StartupList);
  EXPECT_EQ(only(expected, Journal_Entry::Kind::sleep), (Journal{Nap(20)}));
  expected.insert(expected.end(), {S8(0x3059, 0), S8(0x300D, 0), S8(0x3004, 0), S8(0x31A4, 1), S8(0x31A5, 1)});
  CCameraS178MC& camera = make<CCameraS178MC>(kMC, true, false);
  const Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
  const size_t at = find_run(j, expected);
  ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
  const size_t next = at + expected.size();
  // The five entries after the run are read by index, so the journal must reach at least that far.
  ASSERT_LT(next + 4, j.size());
  EXPECT_EQ(j[next].kind, Journal_Entry::Kind::fpga);  // the FPGA reset
  EXPECT_EQ(j[next + 1], Nap(20));
  EXPECT_EQ(j[next + 2], Cmd(0xAF));
  EXPECT_EQ(j[next + 3], S8(0x3008, 1));
  EXPECT_EQ(j[next + 4], S8(0x305E, 0));
  // Register 10 before the white-balance gains: the DDR switch, then the pixel mode twice.
  const Journal rest(j.begin() + static_cast<std::ptrdiff_t>(next + 5), j.end());
  // The first white-balance writes mark where counting stops; later writes to register 10 would
  // otherwise be added to the three expected.
  const size_t wb = find_run(rest, {F(1, 1), F(12, 128)});
  ASSERT_NE(wb, std::string::npos) << testing::PrintToString(rest);
  const Journal before_wb(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(wb));
  const auto register_10 = [](const Journal_Entry& e) {
    return e.kind == Journal_Entry::Kind::fpga && e.address == 10;
  };
  EXPECT_EQ(std::count_if(before_wb.begin(), before_wb.end(), register_10), 3)
      << testing::PrintToString(before_wb);
  EXPECT_EQ(camera.iBandwidthPerc, 60);  // automatic on a USB 3 link
  EXPECT_EQ(camera.iFclk, 27000);
  EXPECT_NE(j.back(), S8(0x3000, 1)) << "the sensor is not put to standby";
}

// Each case sets the two flags and then calls SetResolution once, whose writes show the mode
// chosen. Hardware binning at bin 2 or 4 wins over high speed, high speed gives way under 16 bits,
// and at bin 3 the hardware flag changes nothing.
TEST_F(Ktr_Voz178_Test, TheReadoutModesTheirShortestLinesAndClocks) {
  struct Case {
    const char* name;
    bool hardware_bin, high_speed;
    int bin, type;
    int reg_300d, reg_3059, min_hmax, min_hmax_pro, clock, clock_reg;
  };
  // The floors are in clocks, so the plain and Pro columns differ although the line times nearly
  // agree. Normal is 419 / 27 MHz = 15.52 us against 312 / 20 MHz = 15.6 us, high speed 7.78
  // against 7.8 us, and hardware bin 73 / 6.75 MHz = 10.81 us against 216 / 20 MHz = 10.8 us.
  const Case cases[] = {
      {"normal", false, false, 1, 0, 2, 2, 419, 312, 27000, 0x30},
      {"high speed", false, true, 1, 0, 0, 0, 210, 156, 27000, 0x30},
      {"high speed under 16 bits", false, true, 1, 4, 2, 2, 419, 312, 27000, 0x30},
      {"hardware bin 2", true, false, 2, 0, 9, 2, 73, 216, 6750, 0x32},
      {"hardware bin 4 over high speed", true, true, 4, 0, 9, 2, 73, 216, 6750, 0x32},
      {"hardware bin flag at bin 3", true, false, 3, 0, 2, 2, 419, 312, 27000, 0x30},
  };
  for (const bool pro : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (pro ? " (Pro)" : ""));
      // Only one of the two pointers is set in each pass. They keep the full type for reading
      // iMinHMAX, while the reference to the common base serves all the other calls.
      CCameraModelFrame<CCameraBase>* plain = nullptr;
      CCameraModelFrame<CCameraCool>* cooled = nullptr;
      if (pro)
        cooled = &make<CCameraS178MC_Pro>(kMCPro);
      else
        plain = &make<CCameraS178MC>(kMC);
      CCameraBase& camera = pro ? static_cast<CCameraBase&>(*cooled) : *plain;
      ASSERT_TRUE(camera.SetHardwareBin(c.hardware_bin));
      ASSERT_TRUE(camera.SetHighSpeedMode(c.high_speed));
      // The flags are set before the journal is recorded, so the values below must come from
      // SetResolution's own writes.
      const Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(768, 512, c.bin, c.type)); });
      EXPECT_EQ(sensor_value(j, 0x300D, 1), c.reg_300d);
      EXPECT_EQ(sensor_value(j, 0x3059, 1), c.reg_3059);
      EXPECT_EQ(pro ? cooled->iMinHMAX : plain->iMinHMAX, pro ? c.min_hmax_pro : c.min_hmax);
      // The Pro's iFclk stays at 20000 in every mode, yet register 0x3101 must still follow the
      // mode as on the plain model.
      EXPECT_EQ(camera.iFclk, pro ? 20000 : c.clock);
      EXPECT_EQ(sensor_value(j, 0x3101, 1), c.clock_reg);
      // This short test is enough for the table above, where no case pairs the hardware flag with
      // bin 1. Such a case would need the condition widened.
      const bool binned = c.hardware_bin && c.bin != 3;
      EXPECT_EQ(sensor_value(j, 0x300E, 1), binned ? 0x23 : 0);
      EXPECT_EQ(fpga_value(j, 6), binned ? 11 : 15);
      EXPECT_EQ(camera.IsHardwareBinActive(), binned);
    }
  }
}

// The shutter value counts lines back from the frame's end: the exposure in lines is taken from
// the frame length. An exposure longer than the frame either lengthens the frame or leaves it
// alone and holds the shutter at 0, depending on the camera mode and model.
TEST_F(Ktr_Voz178_Test, TheShutterByCameraModeNeverBelowZero) {
  struct Case {
    const char* name;
    bool pro;
    int camera_mode;
    int64_t exposure;
    int64_t vmax, shs;
    bool reg40_bit1;
  };
  // Full frame at 100 %: lines of 15.52 us (419 clocks at 27 MHz), the Pro's 15.6 us (312 at
  // 20 MHz), frames of 32,713 and 32,885 us.
  const Case cases[] = {
      {"short", false, 0, 10000, 2109, 2109 - 644, false},
      {"shortest", false, 0, 10, 2109, 2109 - 2, false},
      {"beyond the frame: long formula", false, 0, 50000, 3222, 0, false},
      {"trigger mode, within the frame", false, 1, 10000, 2109, 2109 - 644, false},
      {"trigger mode, beyond the frame: short formula at 0", false, 1, 50000, 2109, 0, true},
      {"Pro long exposure: short formula at 0", true, 0, 2000000, 2109, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCameraBase& camera = c.pro ? static_cast<CCameraBase&>(make<CCameraS178MC_Pro>(kMCPro)) : make<CCameraS178MC>(kMC);
    ASSERT_TRUE(camera.SetResolution(3096, 2080, 1, 0));
    // At 100 % the line is the mode's shortest, which the expected line counts rest on. A lower
    // percentage could lengthen the line and change every shutter value, so usHMAX is checked
    // before going on.
    ASSERT_TRUE(camera.SetFPSPerc(100, false));
    ASSERT_EQ(camera.usHMAX, c.pro ? 312 : 419);
    ASSERT_EQ(camera.SetCameraMode(c.camera_mode), Success);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); });
    // The frame time is 2,108 lines, one fewer than the 2109 in the register: 2108 * 15.5185 us =
    // 32,713 us, and 2108 * 15.6 us = 32,885 us.
    EXPECT_EQ(camera.iFrameTimeUs, c.pro ? 32885 : 32713);
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x3034, 3), c.shs);
    // The stored exposure is one line less than the span from shutter to frame end: 2109 - 1465 -
    // 1 = 643 for the short case, and 1 for the shortest.
    EXPECT_EQ(camera.iExpReg, c.vmax - c.shs - 1);
    // This reads the register's present value, not the journal, so the bit counts even if SetExp
    // left it as it was.
    EXPECT_EQ(device->fpga[40] & 0x02, c.reg40_bit1 ? 0x02 : 0);
    if (c.pro) {
      EXPECT_EQ(fpga_value(j, 44, 4), c.exposure + 156);
    }
    EXPECT_TRUE(sensor_writes_held(j, 0x3007));
  }
}

TEST_F(Ktr_Voz178_Test, GainOffsetAndWhiteBalance) {
  CCameraS178MC& camera = make<CCameraS178MC>(kMC);
  struct Gain {
    int asked, stored, coarse, fine;
  };
  // Up to 30 the whole gain goes into the fine part; above that the coarse part is 30 and the rest
  // is fine. A request of 600 is clamped to 510, leaving 480 = 0x1E0, sent as 0xE0 and then 1. A
  // negative request becomes 0.
  for (const Gain& g : {Gain{30, 30, 0, 30}, Gain{31, 31, 30, 1}, Gain{600, 510, 30, 480}, Gain{-5, 0, 0, 0}}) {
    SCOPED_TRACE(g.asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(g.asked, false)); });
    EXPECT_EQ(camera.iGain, g.stored);
    EXPECT_EQ(j, (Journal{S8(0x3007, 1), S8(0x301B, g.coarse), S8(0x301F, g.fine & 0xFF), S8(0x3020, g.fine >> 8),
                          S8(0x3007, 0)}));
  }
  Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(0x1FF)); });
  // The high byte goes first, and unlike the gain these two writes are not wrapped in the 0x3007
  // hold.
  EXPECT_EQ(j, (Journal{S8(0x3016, 0x01), S8(0x3015, 0xFF)}));
  for (const auto& [asked, gain] : {std::array{0, 2}, std::array{50, 128}, std::array{100, 253}}) {
    j = heard([&] { camera.SetWB(asked, asked, false); });
    // One four-byte value carries the two white-balance gains in its outer bytes and a fixed 128
    // in each middle byte; 50 gives 0x80808080. The top gain is widened to 64 bits before the
    // shift because 253 << 24 does not fit in a positive int.
    EXPECT_EQ(fpga_value(j, 12, 4), gain | 128 << 8 | 128 << 16 | int64_t{gain} << 24) << asked;
  }
  // A mono camera accepts the call but must send nothing at all to the device.
  CCameraS178MM& mono = make<CCameraS178MM>(kMM);
  j = heard([&] { mono.SetWB(30, 30, false); });
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
}

TEST_F(Ktr_Voz178_Test, TheWindowItsRefusalsAndItsStart) {
  CCameraS178MC& camera = make<CCameraS178MC>(kMC);
  ASSERT_TRUE(camera.SetResolution(3096, 2080, 1, 0));
  EXPECT_EQ(camera.iStartX, 0);
  EXPECT_EQ(camera.iStartY, 0);
  // The widths accepted here, 3096 and later 1544, are multiples of 8; the refused 3090 and 1548
  // are not.
  EXPECT_FALSE(camera.SetResolution(3090, 2080, 1, 0));
  EXPECT_FALSE(camera.SetResolution(640, 480, 5, 0));
  ASSERT_TRUE(camera.SetHardwareBin(true));
  EXPECT_FALSE(camera.SetResolution(1548, 1040, 2, 0));
  // A refused size must leave the earlier window in force.
  EXPECT_EQ(camera.iRoiWidth, 3096);
  EXPECT_TRUE(camera.SetResolution(1544, 1040, 2, 0));
  ASSERT_TRUE(camera.SetResolution(320, 240, 2, 0));
  struct Start {
    int x, y, stored_x, stored_y;
  };
  // Start positions are in sensor pixels, not binned ones. At bin 2 the 320 x 240 window covers
  // 640 x 480 of the sensor, so 3000, 2000 is pulled back to 2456, 1600. Odd values go down, 5, 3
  // to 4, 2, and negative ones become 0.
  for (const Start& s : {Start{5, 3, 4, 2}, Start{3000, 2000, 3096 - 640, 2080 - 480}, Start{-4, -1, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << s.x << ", " << s.y);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetStartPos(s.x, s.y)); });
    EXPECT_EQ(camera.iStartX, s.stored_x);
    EXPECT_EQ(camera.iStartY, s.stored_y);
    EXPECT_EQ(sensor_value(j, 0x319C), s.stored_x);
    EXPECT_EQ(sensor_value(j, 0x31A0), s.stored_y);
    EXPECT_TRUE(sensor_writes_held(j, 0x3007));
  }
}

TEST_F(Ktr_Voz178_Test, GetImageByTheEffectiveBinWithTheFirstRowFromBelow) {
  struct Case {
    const char* name;
    uint16_t product;
    bool hardware_bin;
    int bin, width, height;
    int columns, rows;  // the readout
  };
  // Under hardware bin 4 the sensor bins by 2 and software does the other 2, so a 160 x 120 image
  // is read out as 320 x 240. Software bin 2 reads the same size, but from a sensor window of 320
  // x 240 instead of 640 x 480.
  const Case cases[] = {
      {"mono, hardware bin 2", kMM, true, 2, 320, 240, 320, 240},
      {"mono, hardware bin 4", kMM, true, 4, 160, 120, 320, 240},
      {"mono, software bin 2", kMM, false, 2, 160, 120, 320, 240},
      {"colour, bin 1", kMC, false, 1, 320, 240, 320, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCameraBase& camera = c.product == kMM ? static_cast<CCameraBase&>(make<CCameraS178MM>(c.product))
                                           : make<CCameraS178MC>(c.product);
    camera.bRawOutput = true;
    ASSERT_TRUE(camera.SetHardwareBin(c.hardware_bin));
    const Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(c.width, c.height, c.bin, 0)); });
    EXPECT_EQ(fpga_value(j, 4), c.columns);
    EXPECT_EQ(fpga_value(j, 8), c.rows);
    // The sensor's window is always in unbinned pixels, while FPGA registers 4 and 8 hold the size
    // that is read out.
    EXPECT_EQ(sensor_value(j, 0x319E), c.bin * c.width);
    EXPECT_EQ(sensor_value(j, 0x31A2), c.bin * c.height);
    const int marker_rows = c.product == kMM ? 1 : 2;
    ASSERT_TRUE(camera.StartCapture(false));
    Bytes out(static_cast<size_t>(c.width * c.height));
    ASSERT_TRUE(camera.GetImage(out.data(), static_cast<int>(out.size()), 5000));
    camera.StopCapture();
    // Only a readout that needs no software binning keeps the plain byte pattern, so only then can
    // the counter be recovered and the frame compared byte for byte. Otherwise the test checks
    // that the device sent 320 * 240 = 76,800 bytes.
    if (c.columns == c.width) {
      const int counter = counter_in_second_row(out.data(), c.width);
      EXPECT_EQ(out, delivered(counter, c.width * c.height, c.width, marker_rows));
    } else {
      EXPECT_EQ(device->frame_bytes, c.columns * c.rows) << "binned by 2 in software";
    }
  }
  // A mono camera asked for RGB24 gives three equal bytes a pixel, and for type 2 nothing.
  CCameraS178MM& mono = make<CCameraS178MM>(kMM);
  ASSERT_TRUE(mono.SetResolution(64, 48, 1, 1));
  ASSERT_TRUE(mono.StartCapture(false));
  Bytes rgb(64 * 48 * 3);
  ASSERT_TRUE(mono.GetImage(rgb.data(), static_cast<int>(rgb.size()), 5000));
  for (size_t p = 0; p < rgb.size(); p += 3) {
    ASSERT_EQ(rgb[p], rgb[p + 1]) << p;
    ASSERT_EQ(rgb[p], rgb[p + 2]) << p;
  }
  mono.StopCapture();
  ASSERT_TRUE(mono.SetResolution(64, 48, 1, 2));
  ASSERT_TRUE(mono.StartCapture(false));
  // The buffer is filled with a known byte so that any write would show: GetImage reports success
  // here yet must leave the caller's memory as it was.
  Bytes untouched(64 * 48 * 4, 0xA5);
  EXPECT_TRUE(mono.GetImage(untouched.data(), static_cast<int>(untouched.size()), 5000));
  EXPECT_EQ(untouched, Bytes(64 * 48 * 4, 0xA5));
  mono.StopCapture();
}

// The dark frame differs only in its first row, which makes the order of the two steps visible.
// Subtracting first would take the 20 from a row that is then overwritten, and the delivered first
// row would show no subtraction.
TEST_F(Ktr_Voz178_Test, TheFirstRowIsTakenFromBelowBeforeTheDarkFrameIsSubtracted) {
  // A dark frame of 20 in the sensor's first row and 0 elsewhere: the first row delivered is the
  // row below as received, less the first row's dark values.
  constexpr int kSensorW = 3096, kSensorH = 2080, kW = 320, kH = 240;
  Bytes dark(static_cast<size_t>(kSensorW) * kSensorH, 0);
  std::fill_n(dark.begin(), kSensorW, uint8_t{20});
  const std::string file = test_home() + "/voz178_dark.bmp";
  ASSERT_TRUE(CCameraBase::WriteGreyBMP(kSensorW, kSensorH, dark.data(), file.c_str()));
  for (const uint16_t product : {kMM, kMC}) {
    SCOPED_TRACE(product == kMM ? "mono" : "colour");
    CCameraBase& camera = product == kMM ? static_cast<CCameraBase&>(make<CCameraS178MM>(product))
                                         : make<CCameraS178MC>(product);
    camera.bRawOutput = true;
    ASSERT_TRUE(camera.SetResolution(kW, kH, 1, 0));
    ASSERT_EQ(camera.LoadBMPFromFile(file.c_str()), 1);
    ASSERT_TRUE(camera.SetStartPos(0, 0));  // the window's first row is the sensor's
    ASSERT_TRUE(camera.StartCapture(false));
    Bytes out(static_cast<size_t>(kW * kH));
    ASSERT_TRUE(camera.GetImage(out.data(), static_cast<int>(out.size()), 5000));
    camera.StopCapture();
    // The second row's dark values are 0, so the counter can still be read from it after the
    // subtraction.
    Bytes expected = delivered(counter_in_second_row(out.data(), kW), kW * kH, kW, product == kMM ? 1 : 2);
    // The subtraction stops at 0: 31 becomes 11, while 15 becomes 0 instead of wrapping round to
    // 251.
    std::for_each(expected.begin(), expected.begin() + kW,
                  [](uint8_t& p) { p = static_cast<uint8_t>(p > 20 ? p - 20 : 0); });
    EXPECT_EQ(out, expected);
  }
}

TEST_F(Ktr_Voz178_Test, TheBandwidthAndFrameRateLines) {
  CCameraS178MC& camera = make<CCameraS178MC>(kMC);
  ASSERT_TRUE(camera.SetResolution(3096, 2080, 1, 4));
  std::string log;
  {
    // The capture lives only in this block, so the log holds just what SetFPSPerc prints.
    Dbg_Capture capture;
    ASSERT_TRUE(camera.SetFPSPerc(100, false));
    log = capture.take();
  }
  // At full frame in 16 bits the link's shortest line is above the mode's floor: at 100 % it is
  // the line itself.
  EXPECT_GT(camera.usHMAX, 419);
  const std::string line = std::to_string(camera.usHMAX);
  EXPECT_NE(log.find("[SetFPSPerc]: pkg:" + line + " \n"), std::string::npos) << log;
  EXPECT_NE(log.find("framelen:" + std::to_string(camera.iFrameTimeUs / 1000) + "ms  pkg:" + line + " \n"),
            std::string::npos)
      << log;
  // The frame rate is worked out up to 599,999 us.
  for (const auto& [exposure, logged] : {std::pair{599999, true}, std::pair{600000, false}}) {
    SCOPED_TRACE(exposure);
    Dbg_Capture capture;
    ASSERT_TRUE(camera.SetExp(exposure, false));
    log = capture.take();
    EXPECT_EQ(log.find("[CalcMaxFPS]: calc fps:") != std::string::npos, logged) << log;
  }
}

TEST_F(Ktr_Voz178_Test, ALongExposureIsPolledWithTheHoldBitAfterTheEighthPoll) {
  CCameraS178MC& camera = make<CCameraS178MC>(kMC);
  ASSERT_TRUE(camera.SetResolution(320, 240, 1, 0));
  ASSERT_TRUE(camera.SetExp(5000000, false));
  ASSERT_TRUE(camera.bLongExpMode);
  // The mark is set after the exposure is chosen, so the journal starts with the capture's own
  // writes.
  const uint64_t mark = journal_mark();
  const std::string log = capture_until(camera, [&] { return device->frames_begun.load() >= 1; });
  EXPECT_NE(log.find("[WorkingFunc]: Begin long exp 5000\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[WorkingFunc]: wait:1000\n"), std::string::npos);
  const Journal j = since(mark);
  // Counting starts after the write that raises the trigger; naps before it are no part of the
  // exposure.
  const size_t on = register_11_write(j, 0, true);
  ASSERT_LT(on, j.size()) << testing::PrintToString(j);
  int polls = 0, polls_at_hold = -1;
  size_t k = on + 1;
  for (; k < j.size(); ++k) {
    const Journal_Entry& e = j[k];
    if (e == Nap(100)) ++polls;
    if (e.kind == Journal_Entry::Kind::fpga && e.address == 11) {
      // In register 11, bit 0x10 is the hold and bit 1 the trigger. Only the first write with the
      // hold bit is noted, and the loop ends with k on the write that drops the trigger, which the
      // last two checks use.
      if ((e.value & 0x10) && polls_at_hold < 0) polls_at_hold = polls;
      if (!(e.value & 1)) break;  // the trigger dropped
    }
  }
  EXPECT_EQ(polls_at_hold, 8);
  EXPECT_EQ(polls, 51) << "until 5,000 ms have passed at the poll's start";
  ASSERT_LT(k, j.size());
  EXPECT_EQ(j[k].value & 0x10, 0) << "the hold bit is down before the trigger";
}

class Ktr_Voz178_Trigger_Test : public Ktr_Voz178_Test {
 protected:
  CCameraS178MM& triggered() {
    CCameraS178MM& camera = make<CCameraS178MM>(kMM);
    camera.bRawOutput = true;
    // These are EXPECT checks because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns a reference.
    EXPECT_TRUE(camera.SetResolution(64, 48, 1, 0));
    EXPECT_EQ(camera.SetCameraMode(1), Success);
    return camera;
  }
};

TEST_F(Ktr_Voz178_Trigger_Test, OneFramePerTriggerAndTimeOutsBetween) {
  CCameraS178MM& camera = triggered();
  const uint64_t start = clock.now();
  std::string log;
  {
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(false));
    ASSERT_TRUE(camera.thrTrigger.IsRunning());
    // The exposure waits for the capture's end.
    EXPECT_FALSE(camera.SetExp(20000, false));
    EXPECT_EQ(camera.lExpTimeUs.load(), 10000);
    // The wait runs on the simulated clock with no trigger given, so the capture thread must time
    // out repeatedly and begin no frame. That is where the two or more time-out lines in the log
    // come from.
    ASSERT_TRUE(eventually([&] { return clock.now() > start + 2500; }));
    EXPECT_EQ(device->frames_begun.load(), 0);
    Bytes frame(64 * 48);
    for (int k = 0; k < 2; ++k) {
      // Each soft trigger is raised and dropped again, and its frame is fetched before the next
      // one. With the external trigger that makes exactly three frames, none of them dropped.
      ASSERT_TRUE(camera.SetFPGATrigger(true));  // the soft trigger
      ASSERT_TRUE(camera.SetFPGATrigger(false));
      ASSERT_TRUE(camera.GetImage(frame.data(), static_cast<int>(frame.size()), 5000));
      EXPECT_EQ(frame, delivered(counter_in_second_row(frame.data(), 64), 64 * 48, 64, 1));
    }
    device->external_trigger();
    ASSERT_TRUE(camera.GetImage(frame.data(), static_cast<int>(frame.size()), 5000));
    EXPECT_EQ(device->frames_begun.load(), 3);
    camera.StopCapture();
    log = capture.take();
  }
  EXPECT_GE(count_of(log, "[TriggerFunc]: wait result is -7!\n"), 2u) << log;
  EXPECT_EQ(count_of(log, "[TriggerFunc]: Ext Trig:Get one Frame.\n"), 3u);
  EXPECT_EQ(camera.iDroppedFrames.load(), 0);
  EXPECT_EQ(log.find("AutoExp"), std::string::npos);
}

TEST_F(Ktr_Voz178_Trigger_Test, ASingleExposureEndsWithItsFrameOrFailsWhenStopped) {
  CCameraS178MM& camera = triggered();
  // The trigger is given before the capture starts and must still produce its frame. The second
  // exposure gets no trigger, so it stays open until StopCapture ends it as failed.
  device->external_trigger();
  ASSERT_TRUE(camera.StartCapture(true));
  EXPECT_TRUE(eventually([&] { return !camera.IsCapturing(); }));
  EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_SUCCESS);
  Bytes frame(64 * 48);
  // The frame must still be there to fetch after the capture has ended by itself.
  EXPECT_TRUE(camera.GetImage(frame.data(), static_cast<int>(frame.size()), 5000));

  const uint64_t start = clock.now();
  ASSERT_TRUE(camera.StartCapture(true));
  ASSERT_TRUE(eventually([&] { return clock.now() > start + 3000; }));
  camera.StopCapture();
  EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_FAILED);
}

}  // namespace
