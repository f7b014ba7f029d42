// The CCD family bases over a simulated camera. The older base: register fields, the two
// cancel commands, the manual drive, the wheel and the program's regulation steps. The
// cooled base: the register block uploaded at every exposure, the counting thread of long
// exposures, geometry with its 24 leading rows, 3 x 3 delivered from a 2 x 2 readout, bad
// columns repaired from the camera's table, cooler codes, shutter, status, serial and OLED
// requests.

#include <cstring>
#include <string>

#include "Hvx_Family_Test.h"
#include "sdk/hvxccd/src/HVXABASE.h"
#include "sdk/hvxccd/src/HVXOLDBASE.h"

namespace {

using Sim::SimHvxCamera;
using Commands = std::vector<std::vector<uint8_t>>;

Commands sent_on(const SimHvxCamera& camera, uint8_t endpoint) {
  Commands sent;
  for (const auto& r : camera.bulk_of(endpoint)) sent.push_back(r.data);
  return sent;
}

class Hvx_Old : public Hvx_Family_Test<HVXOLDBASE> {
 protected:
  Hvx_Old() : Hvx_Family_Test(0x4023) {}
};

TEST_F(Hvx_Old, RegisterFieldsAndSpeeds) {
  cam->SetChipGain(handle, 37.9);
  cam->SetChipOffset(handle, 12);
  EXPECT_EQ(cam->ccdreg.gain, 37);
  EXPECT_EQ(cam->ccdreg.offset, 12);
  cam->SetChipGain(handle, 300);
  EXPECT_EQ(cam->ccdreg.gain, 255) << "saturated";
  EXPECT_EQ(cam->camgain, 300);
  EXPECT_EQ(cam->SetChipSpeed(handle, 1), 0u);
  EXPECT_EQ(cam->ccdreg.speed, 1);
  EXPECT_EQ(cam->SetChipSpeed(handle, 2), 0xFFFFFFFFu);
  EXPECT_EQ(cam->usbspeed, 1u) << "unchanged";
  EXPECT_TRUE(camera.control_requests().empty()) << "nothing is sent by the setters";
}

TEST_F(Hvx_Old, TheTwoCancelCommands) {
  cam->flagquit = 0;
  EXPECT_EQ(cam->CancelExposing(handle), 0u);
  EXPECT_EQ(cam->flagquit.load(), 0);
  EXPECT_EQ(cam->CancelExposingAndReadout(handle), 0u);
  EXPECT_EQ(cam->flagquit.load(), 1);
  EXPECT_EQ(sent_on(camera, 0x01), (Commands{{0x00, 0x00}, {0xFF, 0x00}}));
  camera.faults.push_back({.endpoint = SimHvxCamera::kCommandOut, .times = 1, .error = LIBUSB_ERROR_IO});
  EXPECT_NE(cam->CancelExposing(handle), 0u);
}

TEST_F(Hvx_Old, ManualDriveOncePerValueAndNotDuringAReadout) {
  EXPECT_EQ(cam->SetChipCoolPWM(handle, -5), 0u);
  EXPECT_EQ(cam->SetChipCoolPWM(handle, 0), 0u);
  EXPECT_EQ(sent_on(camera, 0x01), (Commands{{1, 0, 0x01}})) << "0 is sent once";
  EXPECT_EQ(cam->targetTEMP, -100);
  cam->isReadoutData = 1;
  EXPECT_EQ(cam->SetChipCoolPWM(handle, 80), 0u);
  EXPECT_EQ(sent_on(camera, 0x01).size(), 1u);
  cam->isReadoutData = 0;
  cam->SetChipCoolPWM(handle, 80);
  EXPECT_EQ(sent_on(camera, 0x01).back(), (std::vector<uint8_t>{1, 80, 0x81}));
  EXPECT_EQ(cam->GetChipCoolPWM(), 80);
}

TEST_F(Hvx_Old, WheelOrdersAndRegulationSteps) {
  char order[2] = {'3', 0};
  uint64_t before = clock.slept();
  EXPECT_EQ(cam->SendOrder2CFW(handle, order, 1), 0u);
  EXPECT_EQ(clock.slept() - before, 20u);
  ASSERT_EQ(camera.requests_of(0xC1).size(), 1u);
  EXPECT_EQ(camera.requests_of(0xC1)[0].data, std::vector<uint8_t>{3});
  char status = 0;
  before = clock.slept();
  EXPECT_EQ(cam->GetCFWStatus(handle, &status), 0u);
  EXPECT_EQ(status, '3');
  EXPECT_EQ(clock.slept() - before, 100u);
  char two[3] = "45";
  EXPECT_EQ(cam->SendOrder2CFW(handle, two, 2), 0xFFFFFFFFu);
  EXPECT_EQ(cam->curfilterWheelOrder, '4');
  EXPECT_EQ(camera.requests_of(0xC1).size(), 1u) << "nothing sent";
  EXPECT_EQ(cam->GetCFWSlotsNum(handle), 9u);
  EXPECT_EQ(cam->IsCFWPlugged(handle), 0xFFFFFFFFu);

  camera.interrupt_reply = {0, 0x03, 0x20, 0x80};
  const double manual = cam->GetChipCoolTemp(handle);
  EXPECT_DOUBLE_EQ(manual, HVXCAM::millivoltToCelsius(0x0320 * 1.024));
  // Each call is one step of the program's regulation toward the target.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cam->AutoTempControl(handle, -10), 0u);
  EXPECT_EQ(cam->flagtempauto, 1);
  EXPECT_EQ(cam->targetTEMP, -10);
  EXPECT_EQ(cam->GetChipCoolPWM(), cam->currentPWM);
  EXPECT_EQ(cam->lastPWM, cam->currentPWM);
  camera.interrupt_reply = {0, 0x01, 0x00, 0x80};
  EXPECT_EQ(cam->GetChipCoolTemp(handle), cam->currentTEMP) << "kept by the regulation meanwhile";
}

class Hvx_A : public Hvx_Family_Test<HVXABASE> {
 protected:
  Hvx_A() : Hvx_Family_Test(0x1651) {}
  // A small chip (the streams stay small) read through the 512 KiB packets of the family.
  void small_chip() {
    cam->ccdimagew = 512;
    cam->ccdimageh = 512;
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
    cam->ccdreg.LineSize = 512;
    cam->psize = 524288;
  }
  void start_frames() {
    cam->ccdreg.VericalSize = static_cast<uint16_t>(cam->chipoutputsizey);
    stream(524288, kUsb2Ending);
  }
};

TEST_F(Hvx_A, LongExposuresStartACountingThread) {
  small_chip();
  cam->SetChipResolution(handle, 0, 0, 100, 100);
  start_frames();
  cam->SetChipExposeTime(handle, 2500000);
  EXPECT_EQ(cam->camtime, 2500);
  EXPECT_EQ(cam->ccdreg.exposure, 2500u);
  EXPECT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  EXPECT_FALSE(log.has("HVXCCD|HVXABASE|ThreadCountExposureTimeStart|Thread created successfully..."));
  EXPECT_EQ(camera.requests_of(0xB5).size(), 3u) << "the block three times";
  EXPECT_EQ(cam->totalp, 1u);
  EXPECT_EQ(cam->liverunning.load(), 1);

  cam->SetChipExposeTime(handle, 3500000);
  camera.clear_log();
  EXPECT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY) << "the engine runs: read directly";
  EXPECT_TRUE(log.has("HVXCCD|HVXABASE|ThreadCountExposureTimeStart|Thread created successfully..."));
  const auto done = [&] { return cydev[0].countThreadRunning.load() == 0 ? 0u : 1u; };
  ASSERT_TRUE(eventually(done));
  EXPECT_EQ(log.count("HVXCCD|HVXABASE|ThreadCountExposureTime|leftexptime 500.000000"), 2u);
  EXPECT_EQ(camera.requests_of(0xB3).size(), 1u);
}

TEST_F(Hvx_A, TheCountingThreadEndsAtDisconnect) {
  small_chip();
  clock.set(1000);
  cam->SetChipExposeTime(handle, 3600000000.0);  // an hour: only the stop ends the count
  cam->SetChipResolution(handle, 0, 0, 100, 100);
  start_frames();
  cam->BeginSingleExposure(handle);
  // The engine's threads move the virtual clock too, so the count may already be over here:
  // either way the thread was started and is joined at disconnect.
  EXPECT_TRUE(log.has("HVXCCD|HVXABASE|ThreadCountExposureTimeStart|Thread created successfully..."));
  cam->DisConnectCamera(handle);
  EXPECT_FALSE(cam->exposurethread.joinable()) << "joined";
  EXPECT_EQ(cydev[0].countThreadRunning.load(), 0);
  handle = nullptr;
}

TEST_F(Hvx_A, GeometryWithItsLeadingRowsAndOverscan) {
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 5120, 3696), 0u);
  EXPECT_EQ(cam->ccdreg.SKIP_TOP, 0);
  EXPECT_EQ(cam->ccdreg.SKIP_BOTTOM, 0);
  EXPECT_EQ(cam->roiystart, 24u);
  EXPECT_EQ(cam->chipoutputsizey, 3720u);
  EXPECT_EQ(cam->ccdreg.VericalSize, 3720);
  EXPECT_EQ(cam->chipoutputsizex, 5120u);
  cam->ignoreoverscan = 1;
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 5120, 3696), 0u);
  EXPECT_EQ(cam->roiystart, 64u);
  EXPECT_EQ(cam->chipoutputsizey, 3760u);
  EXPECT_EQ(cam->roixstart, 0u) << "72 + 5120 overruns: the whole width";
  EXPECT_EQ(cam->roixsize, 5120u);
  EXPECT_TRUE(log.has("HVXCCD|HVXABASE|SetChipResolution|roixstart 72 + roixsize 5120 > chipoutputsizex 5120"));
  EXPECT_EQ(cam->SetChipResolution(handle, 1, 0, 5120, 10), 0xFFFFFFFFu);
  EXPECT_EQ(cam->SetChipResolution(handle, 4294967295u, 0, 2, 10), 0xFFFFFFFFu) << "added in 64 bits";
  cam->ignoreoverscan = 0;
  cam->camybin = 2;
  // The region is read at the bin: it must fit the sensor then.
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 1000, 100, 849), 0xFFFFFFFFu);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 1000, 100, 848), 0u);
  EXPECT_EQ(cam->ccdreg.SKIP_TOP, 2000);
  EXPECT_EQ(cam->ccdreg.SKIP_BOTTOM, 0) << "the region reaches the sensor's last row";
  EXPECT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  EXPECT_EQ(cam->ccdreg.LineSize, 2560);
  EXPECT_EQ(cam->binsizey, 1848u);
  EXPECT_EQ(cam->onlyStartX, 40u);
  EXPECT_EQ(cam->SetChipBinMode(handle, 4, 4), 0u);
  EXPECT_EQ(cam->ccdreg.HBIN, 2);
  EXPECT_EQ(cam->ccdreg.VBIN, 4);
  EXPECT_EQ(cam->camx, 1280u);
}

TEST_F(Hvx_A, ThreeByThreeIsDeliveredFromATwoByTwoReadout) {
  small_chip();
  cam->bin22to33 = 1;
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 100, 100), 0u);
  EXPECT_EQ(cam->roixsize, 150u);
  EXPECT_EQ(cam->roiysize, 150u);
  EXPECT_EQ(cam->camx, 150u);
  cam->camxbin = cam->camybin = 2;
  cam->dfccount = 1;  // no repair on this road
  cam->dfcx[0] = 10;
  cam->dfcend[0] = 100;
  cam->dfckind[0] = 1;
  start_frames();
  ASSERT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  std::vector<uint8_t> frame(cam->rawarray_mem_len, 0xEE);
  uint32_t w, h, bpp, ch;
  ASSERT_TRUE(eventually([&] { return cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  EXPECT_EQ(w, 100u);
  EXPECT_EQ(h, 100u);
  EXPECT_EQ(bpp, 16u);
  EXPECT_EQ(cam->isReadoutData.load(), 0);
  const uint32_t cx = cam->chipoutputsizex, cy = cam->chipoutputsizey;
  const auto expect = [&](const std::vector<uint8_t>& sent) {
    std::vector<uint8_t> raw = sent;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) std::swap(raw[i], raw[i + 1]);
    std::vector<uint8_t> roi(150 * 150 * 2), out(100 * 100 * 2);
    cam->HVXCCDImageROI(raw.data(), cx, cy, 16, roi.data(), 0, 24 / 2, 150, 150);
    cam->HVXImgResize(roi.data(), 16, 1, 150, 150, out.data(), 100, 100);
    return out;
  };
  frame.resize(100 * 100 * 2);
  EXPECT_GE(frame_of(frame, expect, 524288), 0);
}

TEST_F(Hvx_A, BadColumnsAreRepairedFromTheCameraTable) {
  small_chip();
  auto& b = camera.bad_column_block;
  const uint8_t table[] = {'#', 'D', 'F', 'C', 2,
                           0, 100, 0, 0, 1, 0x0E, 0x70,   // column 100, rows 0 to 3696, one column
                           0x01, 0xF4, 0, 10, 2, 0, 20};  // columns 500 and 501, rows 10 to 19
  std::memcpy(b.data() + 70, table, sizeof table);  // across the first two parts
  ASSERT_EQ(cam->ReadBadColumnTable(handle), 0u);
  ASSERT_EQ(cam->dfccount, 2);
  EXPECT_EQ(cam->dfcx[1], 500);
  EXPECT_EQ(cam->dfcend[0], 3696);
  EXPECT_EQ(cam->dfckind[1], 2);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 512, 60), 0u);
  start_frames();
  ASSERT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  std::vector<uint8_t> frame(cam->rawarray_mem_len);
  uint32_t w, h, bpp, ch;
  ASSERT_TRUE(eventually([&] { return cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  const uint32_t cx = cam->chipoutputsizex, cy = cam->chipoutputsizey;
  std::vector<uint8_t> plain;
  const auto expect = [&](const std::vector<uint8_t>& sent) {
    std::vector<uint8_t> raw = sent;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) std::swap(raw[i], raw[i + 1]);
    std::vector<uint8_t> roi(512 * 60 * 2);
    cam->HVXCCDImageROI(raw.data(), cx, cy, 16, roi.data(), 0, 24, 512, 60);
    plain = roi;
    cam->HVXBadLineProc(roi.data(), 512, 60, 16, 100, 0, 1, 3696, 1);
    cam->HVXBadLineProc(roi.data(), 512, 60, 16, 500, 10, 2, 20, 1);
    return roi;
  };
  frame.resize(512 * 60 * 2);
  ASSERT_GE(frame_of(frame, expect, 524288), 0);
  EXPECT_NE(frame, plain) << "something was repaired";
  const auto at = [&](const std::vector<uint8_t>& f, uint32_t x, uint32_t y) {
    return f[2 * (y * 512 + x)] | f[2 * (y * 512 + x) + 1] << 8;
  };
  EXPECT_EQ(at(frame, 300, 30), at(plain, 300, 30)) << "good columns stay";
  EXPECT_EQ(at(frame, 500, 30), at(plain, 500, 30)) << "rows outside a column's range stay";

  // A count beyond the block keeps only the whole entries inside it.
  b.fill(0);
  const uint8_t many[] = {'#', 'D', 'F', 'C', 40};
  std::memcpy(b.data(), many, sizeof many);
  cam->ReadBadColumnTable(handle);
  EXPECT_EQ(cam->dfccount, 26);
  b.fill(0);
  cam->ReadBadColumnTable(handle);
  EXPECT_EQ(cam->dfccount, 0);
}

TEST_F(Hvx_A, EightBitDeliveryKeepsTheHighByte) {
  small_chip();
  cam->SetChipBitsMode(handle, 8);
  EXPECT_EQ(cam->cambits, 8u);
  EXPECT_EQ(cam->chipoutputbits, 16u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 512, 40), 0u);
  start_frames();
  cam->BeginSingleExposure(handle);
  std::vector<uint8_t> frame(cam->rawarray_mem_len);
  uint32_t w, h, bpp, ch;
  ASSERT_TRUE(eventually([&] { return cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  EXPECT_EQ(bpp, 8u);
  const uint32_t cx = cam->chipoutputsizex;
  const auto expect = [&](const std::vector<uint8_t>& sent) {
    std::vector<uint8_t> out;
    for (uint32_t y = 24; y < 64; ++y)
      for (uint32_t x = 0; x < 512; ++x) out.push_back(sent[2 * (y * cx + x)]);  // sent high byte first
    return out;
  };
  frame.resize(512 * 40);
  EXPECT_GE(frame_of(frame, expect, 524288), 0);
}

TEST_F(Hvx_A, CoolerCodesAndReadoutHold) {
  camera.interrupt_reply = {0, 0x03, 0x20, 120};
  EXPECT_EQ(cam->AutoTempControl(handle, -10), 0u);
  EXPECT_EQ(cam->AutoTempControl(handle, -10), 0u);
  const auto commands = sent_on(camera, 0x01);
  ASSERT_EQ(commands.size(), 1u) << "the target once";
  const auto code = static_cast<uint16_t>(static_cast<int64_t>(HVXCAM::celsiusToMillivolt(-10) / 1.024));
  EXPECT_EQ(commands[0], (std::vector<uint8_t>{2, static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)}));
  EXPECT_EQ(cam->currentPWM, 120);
  EXPECT_EQ(cam->GetChipCoolPWM(), 15);
  cam->currentPWM = 127;
  EXPECT_EQ(cam->GetChipCoolPWM(), 0);
  cam->currentPWM = 0;
  EXPECT_EQ(cam->GetChipCoolPWM(), 255);

  camera.clear_log();
  cam->isReadoutData = 1;
  EXPECT_EQ(cam->SetChipCoolPWM(handle, 25.5), 0u);
  EXPECT_EQ(cam->AutoTempControl(handle, -20), 0u);
  EXPECT_TRUE(camera.requests.empty()) << "held back during a readout";
  EXPECT_TRUE(log.has("HVXCCD|HVXABASE|SetChipCoolPWM|On Readout. Ignaore the temperature control"));
  cam->isReadoutData = 0;
  cam->SetChipCoolPWM(handle, 25.5);
  EXPECT_EQ(sent_on(camera, 0x01), (Commands{{1, 25, 0x81}}));
  EXPECT_EQ(cam->GetChipCoolPWM(), 25.5);
}

TEST_F(Hvx_A, ShutterStatusWheelSerialAndOledRequests) {
  uint64_t before = clock.slept();
  cam->ControlShutter(handle, 1);
  EXPECT_EQ(cam->ccdreg.shuttermode, 1);
  EXPECT_EQ(clock.slept() - before, 100u);
  camera.interrupt_reply.assign(64, 0);
  camera.interrupt_reply[11] = 5;
  camera.interrupt_reply[9] = 4;
  EXPECT_EQ(cam->GetShutterStatus(handle), 5u);
  uint8_t status[64] = {};
  EXPECT_EQ(cam->GetCameraStatus(handle, status), 0u);
  EXPECT_EQ(status[11], 5);
  char wheel = 0;
  EXPECT_EQ(cam->GetCFWStatus(handle, &wheel), 0u);
  EXPECT_EQ(wheel, '3');
  char order[2] = {'A', 0};
  EXPECT_EQ(cam->SendOrder2CFW(handle, order, 1), 0xFFFFFFFFu);
  EXPECT_TRUE(camera.requests_of(0xD0).empty());
  EXPECT_EQ(cam->curfilterWheelOrder, 'A');
  order[0] = '2';
  EXPECT_EQ(cam->SendOrder2CFW(handle, order, 1), 0u);
  EXPECT_EQ(camera.requests_of(0xD0)[0].data, std::vector<uint8_t>{'2'});
  EXPECT_EQ(cam->IsCFWPlugged(handle), 0u);

  camera.clear_log();
  EXPECT_EQ(cam->SetZorovUroSerialParam(handle, 5), 0xFFFFFFFFu);
  EXPECT_EQ(cam->SetZorovUroSerialParam(handle, 2), 0u);
  EXPECT_EQ(sent_on(camera, 0x01), (Commands{{0x31, 2}}));
  const std::string big(501, 'x');
  EXPECT_EQ(cam->ZorovUroSerialTX(handle, big.c_str(), 501), 0xFFFFFFFFu);
  EXPECT_EQ(cam->ZorovUroSerialTX(handle, "abc", 3), 0u);
  EXPECT_EQ(sent_on(camera, SimHvxCamera::kSerialOut),
            (Commands{{'a', 'b', 'c'}, {0xEE, 0x44, 0x88, 0x00, 0x33}}));

  std::vector<uint8_t> full(512, 'q');
  full[0] = 0xFF;
  full[1] = 0xFF;  // says 65535 bytes: at most 510 fit
  camera.serial_replies = {{0, 3, 'x', 'y', 'z'}, full};
  std::vector<char> rx(1024, '#');
  EXPECT_EQ(cam->ZorovUroSerialRX(handle, rx.data()), 510u);
  EXPECT_EQ(rx[509], 'q');
  EXPECT_EQ(rx[510], 0);
  EXPECT_EQ(rx[511], '#') << "nothing past the closing zero";
  camera.serial_replies = {{0, 2, 'o', 'k'}};
  camera.faults.push_back({.endpoint = SimHvxCamera::kSerialIn, .skip = 1, .times = 1, .error = LIBUSB_ERROR_IO});
  EXPECT_EQ(cam->ZorovUroSerialRX(handle, rx.data()), 0u) << "a failed read counts as nothing";
  EXPECT_EQ(std::string(rx.data()), "ok");

  camera.clear_log();
  EXPECT_EQ(cam->ZorovUroOledOnOff(handle, 1), 0u);
  EXPECT_EQ(cam->ZorovUroOledOnOff(handle, 0), 0u);
  const auto oled = camera.requests_of(0xBB);
  ASSERT_EQ(oled.size(), 2u);
  EXPECT_EQ(oled[0].setup.value, 0x78);
  EXPECT_EQ(oled[0].data, std::vector<uint8_t>{0xAF});
  EXPECT_EQ(oled[1].data, std::vector<uint8_t>{0xAE});
  EXPECT_EQ(cam->Send2OledFast(handle, nullptr), 0u);
  EXPECT_EQ(cam->SendOneLine2ZorovUroOled(handle, nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(cam->SetTrigerFunction(handle, 3), 0u);
  EXPECT_EQ(sent_on(camera, 0x01).back(), (std::vector<uint8_t>{0xFE, 1}));
}

TEST_F(Hvx_A, CancelsProgressAndNoLiveMode) {
  EXPECT_EQ(cam->CancelExposing(handle), 0u);
  cam->liverunning = 1;
  cydev[0].RawDataLen = 4096;
  const uint64_t before = clock.slept();
  EXPECT_EQ(cam->CancelExposingAndReadout(handle), 0u);
  EXPECT_EQ(clock.slept() - before, 2000u) << "a readout that never ends is given up";
  EXPECT_EQ(cam->flagquit.load(), 1);
  EXPECT_EQ(sent_on(camera, 0x01), (Commands{{0x00}, {0xFF}}));
  cam->liverunning = 0;

  cam->chipoutputsizex = cam->chipoutputsizey = 0;
  EXPECT_EQ(cam->GetReadingProgress(handle), 0);
  cam->chipoutputsizex = 64;
  cam->chipoutputsizey = 64;
  cydev[0].RawDataLen = 4096;
  EXPECT_EQ(cam->GetReadingProgress(handle), 50);

  uint32_t w, h, bpp, ch;
  EXPECT_EQ(cam->BeginLiveExposure(handle), 0xFFFFFFFFu);
  EXPECT_EQ(cam->StopLiveExposure(handle), 0xFFFFFFFFu);
  EXPECT_EQ(cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, nullptr), 0xFFFFFFFFu);
  struct Range {
    uint32_t id;
    double min, max, step;
  };
  for (const Range r : {Range{6, 0, 63, 1}, Range{8, 1000, 3600000000.0, 1000}, Range{44, 0, 9, 1}}) {
    double lo = 0, hi = 0, st = 0;
    ASSERT_EQ(cam->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(r.id), &lo, &hi, &st), 0u);
    EXPECT_EQ(lo, r.min);
    EXPECT_EQ(hi, r.max);
    EXPECT_EQ(st, r.step);
  }
  EXPECT_EQ(cam->IsChipHasFunction(CONTROL_CFWPORT), 0u);
  EXPECT_EQ(cam->IsChipHasFunction(CAM_COLOR), 0xFFFFFFFFu);
}

TEST_F(Hvx_A, InitChipRegsKeepsTheExposureDrivesTheCoolerAndLoadsTheTable) {
  cam->ccdimagew = 512;
  cam->ccdimageh = 512;
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  const uint8_t table[] = {'#', 'D', 'F', 'C', 1, 0, 7, 0, 0, 1, 0, 9};
  std::memcpy(camera.bad_column_block.data() + 130, table, sizeof table);
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(cam->camtime, 1000);
  EXPECT_EQ(sent_on(camera, 0x01), (Commands{{1, 25, 0x81}}));
  EXPECT_EQ(cam->dfccount, 1);
  EXPECT_EQ(cam->dfcx[0], 7);
  EXPECT_EQ(camera.requests_of(0xCA).size(), 3u);
}

}  // namespace
