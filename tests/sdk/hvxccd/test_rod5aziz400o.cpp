// The 2048 x 2048 camera over the simulated camera: its tables, the start packet, the command
// packets of its setters with their gain rows and clamps, the amplifier register, the two-row
// pixel re-ordering of both depths against the camera's layout, and live frames through the
// real engine (a dropped frame answering its length, the region cut from the re-ordered frame,
// a GPS header kept within the image delivered).

#include <cstring>

#include "Hvx_Sensor_Test.h"
#include "Hvx_Window_Camera_Test.h"
#include "sdk/hvxccd/src/ROD5AZIZ400O.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"

namespace {

using namespace hvx_window_test;
using hvx_sensor_test::Sized;

constexpr uint32_t F = 0xFFFFFFFF;
constexpr uint32_t kSide = 2048;
const Bytes kEnding{0xEE, 0x11, 0xDD, 0x22};

class Rod5aziz400o_Test : public Hvx_Family_Test<Sized<ROD5AZIZ400O>> {
 protected:
  Rod5aziz400o_Test() : Hvx_Family_Test(0x4201) { short_idle_waits(); }
  void SetUp() override {
    Hvx_Family_Test::SetUp();
    cam->camtype = 4036;
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  }
  // The command packets (request 0xD1) sent since the log was cleared, as sent.
  std::vector<Bytes> packets() const { return commands(camera); }
};

// The camera's layout as it is described: blocks of two rows, groups of eight pixels, group k
// in the first row when odd, its pixel j at column 256 j + k / 2; then each row's halves
// exchanged (8 bits) or its last 512 pixels put first (16 bits).
Bytes reordered(const Bytes& sent, uint32_t pixel) {
  Bytes rows(sent.size());
  const size_t row = size_t{kSide} * pixel;
  for (size_t b = 0; b < sent.size() / (2 * row); ++b)
    for (uint32_t k = 0; k < 512; ++k)
      for (uint32_t j = 0; j < 8; ++j) {
        const size_t r = 2 * b + (k % 2 == 1 ? 0 : 1);
        const size_t column = 256 * j + k / 2;
        for (uint32_t i = 0; i < pixel; ++i)
          rows[r * row + column * pixel + i] = sent[2 * b * row + (size_t{k} * 8 + j) * pixel + i];
      }
  Bytes out(rows.size());
  constexpr size_t moved = 1024;  // bytes: half a row of 8 bits, a quarter of 16
  for (size_t r = 0; r < rows.size() / row; ++r) {
    const uint8_t* from = rows.data() + r * row;
    uint8_t* to = out.data() + r * row;
    std::memcpy(to, from + row - moved, moved);
    std::memcpy(to + moved, from, row - moved);
  }
  return out;
}

TEST_F(Rod5aziz400o_Test, ItsControlsAndRanges) {
  EXPECT_EQ(cam->ccdimagew, 2048u);
  EXPECT_DOUBLE_EQ(cam->ccdchipw, 22.5);
  EXPECT_EQ(cam->ccdpixelw, 11);
  EXPECT_EQ(cam->streammode, 1);
  for (int id : {0, 1, 5, 6, 7, 8, 9, 10, 12, 14, 15, 16, 18, 21, 22, 34, 35, 41, 42, 57, 58})
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), 0u) << id;
  for (int id : {2, 11, 20, 23, 36, 48, 59, 62})
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), F) << id;
  EXPECT_TRUE(log.has("HVXCCD|ROD5AZIZ400O.CPP|IsChipHasFunction|IsChipHasFunction"));
  double lo = -7, hi = -7, st = -7;
  ASSERT_EQ(cam->GetControlMinMaxStepValue(CONTROL_GAIN, &lo, &hi, &st), 0u);
  EXPECT_EQ(std::vector<double>({lo, hi, st}), std::vector<double>({0, 24, 1}));
  ASSERT_EQ(cam->GetControlMinMaxStepValue(CONTROL_OFFSET, &lo, &hi, &st), 0u);
  EXPECT_EQ(hi, 870);
  ASSERT_EQ(cam->GetControlMinMaxStepValue(CONTROL_COOLTARGETTEMP, &lo, &hi, &st), 0u);
  EXPECT_EQ(std::vector<double>({lo, hi, st}), std::vector<double>({-50, 50, 0.5}));
  lo = -7;
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CONTROL_WBRED, &lo, &hi, &st), F);
  EXPECT_EQ(lo, -7);
}

TEST_F(Rod5aziz400o_Test, TheStartPacketAndItsFailure) {
  camera.clear_log();
  EXPECT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(packets(), std::vector<Bytes>({Bytes{0xA0, 0}}));
  EXPECT_EQ(cam->usbspeed, 1u);
  EXPECT_EQ(cam->cambits, 8u);
  camera.faults.push_back({.request = 0xD1, .error = LIBUSB_ERROR_PIPE});
  EXPECT_EQ(cam->InitChipRegs(handle), F) << "nothing started";
}

TEST_F(Rod5aziz400o_Test, SettersSendTheirPackets) {
  cam->streammode = 0;  // no live set-up after the offset
  camera.clear_log();
  EXPECT_EQ(cam->SetChipExposeTime(handle, 10), 0u);
  EXPECT_EQ(cam->camtime, 50) << "raised to 50 us";
  EXPECT_EQ(cam->SetChipExposeTime(handle, 3600000000.0), 0u);
  EXPECT_EQ(cam->SetChipOffset(handle, 870.4), 0u);
  EXPECT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  EXPECT_EQ(std::pair(cam->cambits, cam->chipoutputbits), std::pair(16u, 12u));
  EXPECT_EQ(cam->SetChipBitsMode(handle, 8), 0u);
  EXPECT_EQ(std::pair(cam->cambits, cam->chipoutputbits), std::pair(8u, 12u));
  cam->chipoutputbits = 14;
  EXPECT_EQ(cam->SetChipBitsMode(handle, 10), 0u);
  EXPECT_EQ(std::pair(cam->cambits, cam->chipoutputbits), std::pair(8u, 14u)) << "another depth leaves the chip's";
  EXPECT_EQ(packets(), std::vector<Bytes>({Bytes{0xA3, 0, 0, 0, 0x32, 0}, Bytes{0xA3, 0xD6, 0x93, 0xA4, 0x00, 0},
                                           Bytes{0xA8, 3, 0x66, 0, 0, 0}, Bytes{0xA7, 1}, Bytes{0xA7, 0},
                                           Bytes{0xA7, 0}}));
  EXPECT_TRUE(log.has("HVXCCD|ROD5AZIZ400O.CPP|SetChipExposeTime|SetChipExposeTime data[0]=a3,data[1]=0,data[2]=0,"
                      "data[3]=0,data[4]=32"));

  // Gain rows, gains outside 0..24 held to the nearest row.
  struct Gain {
    double gain;
    uint8_t analog, digital;
  };
  for (const Gain& g : {Gain{0, 0, 8}, Gain{3.9, 3, 8}, Gain{4, 6, 8}, Gain{6, 7, 10}, Gain{13, 7, 34},
                        Gain{24, 7, 255}, Gain{99, 7, 255}, Gain{-5, 0, 8}}) {
    camera.clear_log();
    EXPECT_EQ(cam->SetChipGain(handle, g.gain), 0u);
    EXPECT_EQ(packets(), std::vector<Bytes>({Bytes{0xA4, 0, g.analog, 0, g.digital, 0}})) << g.gain;
    EXPECT_EQ(cam->camgain, g.gain);
  }
  // Traffic: kept in live mode only.
  EXPECT_EQ(cam->SetChipUSBTraffic(handle, 40), 0u);
  EXPECT_EQ(cam->usbtraffic, 0u);
  cam->streammode = 1;
  EXPECT_EQ(cam->SetChipUSBTraffic(handle, 40), 0u);
  EXPECT_EQ(cam->usbtraffic, 40u);
  // The amplifier register: 0 only for 0.
  camera.clear_log();
  for (double v : {0.0, 1.0, 2.0}) EXPECT_EQ(cam->SetAMPV(handle, v), 0u);
  std::vector<std::pair<int, int>> writes;
  for (const auto& r : camera.requests_of(0xB9)) {
    EXPECT_TRUE(r.data.empty());
    writes.emplace_back(r.setup.index, r.setup.value);
  }
  EXPECT_EQ(writes, (std::vector<std::pair<int, int>>{{36, 0}, {36, 1}, {36, 1}}));
}

TEST_F(Rod5aziz400o_Test, ReOrderingOfBothDepths) {
  for (uint32_t pixel : {1u, 2u}) {
    SCOPED_TRACE(pixel * 8);
    Bytes sent(size_t{kSide} * 4 * pixel);
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = Sim::SimHvxCamera::stream_byte(7, static_cast<uint32_t>(i));
    Bytes frame = sent;
    cam->PixelReAlignment(handle, frame.data(), kSide, 4, pixel * 8, 0);
    EXPECT_EQ(frame, reordered(sent, pixel));
  }
}

TEST_F(Rod5aziz400o_Test, LiveFramesAreReOrderedAndCut) {
  cam->streammode = 1;
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  const uint32_t x = 10, y = 20, w = 100, h = 50;
  ASSERT_EQ(cam->SetChipResolution(handle, x, y, w, h), 0u);
  EXPECT_EQ(std::pair(cam->chipoutputsizex, cam->chipoutputsizey), std::pair(kSide, kSide));
  EXPECT_EQ(cam->psize, kSide * kSide) << "the packet of the whole frame at 8 bits";
  // Three frames, then silence: the engine queues two at most, each once the next begins.
  const auto three_frames = [this] {
    Sim::SimHvxCamera::Stream s;
    s.on = true;
    s.endpoint = Sim::SimHvxCamera::kCoolerIn;
    s.body_bytes = kSide * kSide;
    s.ending = kEnding;
    s.changes[3].stop = true;
    camera.set_stream(std::move(s));
  };
  three_frames();
  camera.clear_log();
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  EXPECT_EQ(cam->chipoutputbits, 8u);
  EXPECT_EQ(camera.fpga[2], 0) << "the FPGA's 8-bit output";
  const auto queued = [&](uint32_t frames) {
    return eventually([&] { return cydev[0].frameQueue.GetDataLen() >= frames * kSide * kSide ? 0u : 1u; });
  };
  ASSERT_TRUE(queued(2));

  cam->isgainupdate = 1;
  cam->updateskipframes = 1;
  Bytes frame(size_t{w} * h + 16, 0x5A);
  uint32_t fw = 0, fh = 0, bpp = 0, ch = 0;
  EXPECT_EQ(cam->GetLiveFrame(handle, &fw, &fh, &bpp, &ch, frame.data()), kSide * kSide) << "dropped: its length";
  EXPECT_EQ(frame, Bytes(frame.size(), 0x5A));
  ASSERT_EQ(cam->GetLiveFrame(handle, &fw, &fh, &bpp, &ch, frame.data()), 0u);
  EXPECT_EQ(std::vector<uint32_t>({fw, fh, bpp, ch}), std::vector<uint32_t>({w, h, 8, 1}));
  // The engine queues the bytes after the first four, with the ending.
  const auto region = [&](const Bytes& body) {
    const Bytes rows = reordered(hvx_sensor_test::queued_frame(body, false), 1);
    Bytes cut;
    for (uint32_t r = 0; r < h; ++r)
      cut.insert(cut.end(), rows.begin() + (size_t{y + r} * kSide + x), rows.begin() + (size_t{y + r} * kSide + x + w));
    return cut;
  };
  EXPECT_GE(frame_of(Bytes(frame.begin(), frame.end() - 16), region, kSide * kSide), 0);

  // With GPS on the header (the re-ordered frame's first bytes) goes over the image's start,
  // never past the image.
  for (auto* flag : {&cam->isexposureupdate, &cam->isgainupdate, &cam->iscolorgainupdate, &cam->isoffsetupdate,
                     &cam->isdepthupdate, &cam->isspeedupdate, &cam->isresolutionupdate, &cam->isusbtrafficupdate})
    *flag = 0;
  cam->isGPSOn = 1;
  three_frames();
  ASSERT_TRUE(queued(1));
  std::fill(frame.begin(), frame.end(), 0x5A);
  ASSERT_EQ(cam->GetLiveFrame(handle, &fw, &fh, &bpp, &ch, frame.data()), 0u);
  EXPECT_EQ(Bytes(frame.end() - 16, frame.end()), Bytes(16, 0x5A));
  const auto header = [&](const Bytes& body) {
    const Bytes rows = reordered(hvx_sensor_test::queued_frame(body, false), 1);
    return Bytes(rows.begin(), rows.begin() + w * h);
  };
  EXPECT_GE(frame_of(Bytes(frame.begin(), frame.end() - 16), header, kSide * kSide), 0);
  cam->isGPSOn = 0;
}

}  // namespace
