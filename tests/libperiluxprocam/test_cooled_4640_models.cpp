// Models 22 to 25 (cooled, 4640 x 3506, sensor written through the FPGA's SPI bridge; the first
// pair 22 and 24, the revised pair 23 and 25) over the simulated camera's request log, with
// the library's waits on a test clock: each factory's values, the start-up of each pair, the
// exposure in lines, gain and black level, the window rule and the revised pair's packet
// layout, each pair's sample-width switch, the trigger with the long-exposure set-up, the
// frame read that drops a long exposure's leading lines and reads the revised trailer, and
// cooling, temperature and the revised pair's transport operations.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "Sony_Model_Support.h"
#include "libperiluxprocam/models/CZelModel22_25.h"
#include "libperiluxprocam/models/Sony_Timing.h"

namespace {

constexpr uint16_t kZel22 = 0x106D, kZel23 = 0x11F6, kZel24 = 0x106B, kZel25 = 0x11EA;

class Zelcam_Cooled_4640 : public Zelcam_Sony_Models {};

// The FPGA writes (F) and the sensor writes through the SPI bridge (S), in order.
using Op = std::tuple<char, uint16_t, uint16_t>;
std::vector<Op> bus_ops(const Sim::Sim_Zelcam_Camera& sim) {
  std::vector<Op> out;
  const Pairs all = sim.fpga_writes();
  for (size_t i = 0; i < all.size(); ++i) {
    const auto [reg, value] = all[i];
    if ((reg & 0xFF00) == 0x1000 && i + 1 < all.size() && (all[i + 1].first & 0xFF00) == 0x1100 &&
        all[i + 1].second == value) {
      out.emplace_back('S', static_cast<uint16_t>((all[i + 1].first & 0xFF) << 8 | (reg & 0xFF)),
                       value);
      ++i;
    } else {
      out.emplace_back('F', reg, value);
    }
  }
  return out;
}

bool has_run(const std::vector<Op>& all, const std::vector<Op>& part) {
  return std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
}

std::vector<Op> spi_ops(const Pairs& pairs) {
  std::vector<Op> out;
  for (const auto& [r, v] : pairs) out.emplace_back('S', r, v);
  return out;
}

// The sensor's lists of the trigger and the frame read, without their pauses.
const Pairs kRestore = {{0x0006, 0x73FF}, {0x0011, 0x3C42}, {0x001C, 0x0000}, {0x0000, 0x0000}};
const Pairs kLong = {{0x0006, 0x73FF}, {0x0011, 0x3C42}, {0x001C, 0x0000},
                     {0x0000, 0x0000}, {0xD600, 0x0010}, {0x0005, 0x1000}};
const Pairs kSingle = {{0x000A, 0x0001}, {0x001C, 0x0008}, {0x0000, 0x0053}, {0x000A, 0x0000},
                       {0x000A, 0x0000}, {0x000A, 0x0000}, {0x0005, 0x1000}, {0x005F, 0x0007},
                       {0x0061, 0x0877}, {0x001C, 0x0008}, {0x0011, 0x3C43}, {0x0006, 0x7400},
                       {0x0000, 0x0173}, {0x0000, 0x0173}};

}  // namespace

TEST_F(Zelcam_Cooled_4640, each_factory_through_the_handle) {
  const std::vector<std::pair<uint32_t, uint32_t>> res = {{4640, 3506}, {2304, 1750}, {1536, 1160}};
  const uint32_t full = 4640 * (3506 + 20);  // the frame carries 20 lines beyond the image
  // clang-format off
  const Factory_Row rows[] = {
      {22, kZel22, 0x1076, 0x816B24D9, 4, 32842432, res, 3.8f, {150, 3600000000u, 10000},
       {100, 2000, 100}, 3, 48, 1, 0x1200, {19, 30, 40, 19}, 61, 0x40000, 3603000, full + 4, 0},
      {23, kZel23, 0x11F7, 0x836B24D9, 4, 32842432, res, 3.8f, {150, 3600000000u, 10000},
       {100, 2000, 100}, 3, 48, 1, 0x1200, {19, 30, 40, 19}, 61, 0x40000, 3603000, full + 20, 20},
      {24, kZel24, 0x1075, 0x816B24C9, 2, 32842432, res, 3.8f, {150, 3600000000u, 10000},
       {100, 2000, 100}, 3, 48, 1, 0x1200, {19, 30, 40, 19}, 61, 0x40000, 3603000, full + 4, 0},
      {25, kZel25, 0x11EB, 0x836B24C9, 2, 32842432, res, 3.8f, {150, 3600000000u, 10000},
       {100, 2000, 100}, 3, 48, 1, 0x1200, {19, 30, 40, 19}, 61, 0x40000, 3603000, full + 20, 20},
  };
  // clang-format on
  uint8_t address = 5;
  for (const Factory_Row& r : rows) check_factory(r, address);
  Open_Camera cam = open_camera(kZel23, false, address++);
  auto& sensor = static_cast<zel::CZelModel23&>(*cam.usb);
  EXPECT_EQ(sensor.line_length, 6440u);
  EXPECT_FALSE(sensor.long_exposure);
  EXPECT_EQ(sensor.fpga_version, 0);
  int limits[3] = {};
  cam.layer->GetInternalLimits(&limits[0], &limits[1], &limits[2]);
  EXPECT_EQ(std::vector<int>(limits, limits + 3), (std::vector<int>{102, 4000, 8000}));
  zel::PresetRecord preset{};
  cam.layer->GetPresetDefaults(preset);
  EXPECT_EQ(preset.speed, 3);
  EXPECT_EQ(preset.fan_speed, 1);
  EXPECT_EQ(cam.layer->SetCG(1), E_NOTIMPL);
}

TEST_F(Zelcam_Cooled_4640, start_up_of_each_pair) {
  uint8_t address = 5;
  for (const uint16_t product : {kZel22, kZel23}) {
    const bool revised = product == kZel23;
    for (const unsigned index : {0u, 1u, 2u}) {
      SCOPED_TRACE(testing::Message() << product << ", resolution " << index);
      Open_Camera cam = ready(product, address++);
      const Sim::Sim_Zelcam_Camera& sim = *cam.sim;
      cam.layer->pipe8->settings.lightFrequency = 2;
      EXPECT_EQ(cam.handle->SetResolution(index), S_OK);
      const std::vector<Op> ops = bus_ops(sim);
      // The readout mode first (after the revised pair's stop of its output).
      const std::vector<Op> readout = {{'F', 0x2000, static_cast<uint16_t>(index)},
                                       {'F', 0x1200, static_cast<uint16_t>(index + 1)}};
      const size_t skip = revised ? 2 : 0;
      ASSERT_GE(ops.size(), skip + 2);
      EXPECT_EQ(std::vector<Op>(ops.begin() + static_cast<long>(skip),
                                ops.begin() + static_cast<long>(skip + 2)),
                readout);
      if (revised) {
        EXPECT_EQ(ops[0], (Op{'F', 0x0A00, 0}));
        EXPECT_EQ(ops[1], (Op{'F', 0x5200, 0}));
      }
      // The mode's output window.
      const uint16_t w = static_cast<uint16_t>(index == 0 ? 4640 : index == 1 ? 2304 : 1536);
      const std::vector<Op> window =
          index == 0
              ? std::vector<Op>{{'F', 0xA200, static_cast<uint16_t>(revised ? w >> 2 : w >> 3)},
                                {'F', 0xA400, 3526},
                                {'F', 0xA600, static_cast<uint16_t>(revised ? 13 : 10)},
                                {'F', 0xA800, static_cast<uint16_t>(revised ? 20 : 26)}}
          : index == 1 ? std::vector<Op>{{'F', 0xA200, static_cast<uint16_t>(revised ? 576 : 384)},
                                         {'F', 0xA400, 1770},
                                         {'F', 0xA600, static_cast<uint16_t>(revised ? 15 : 17)},
                                         {'F', 0xA800, static_cast<uint16_t>(revised ? 14 : 16)}}
                       : std::vector<Op>{{'F', 0xA200, static_cast<uint16_t>(revised ? 384 : 256)},
                                         {'F', 0xA400, 1180},
                                         {'F', 0xA600, static_cast<uint16_t>(revised ? 15 : 17)},
                                         {'F', 0xA800, static_cast<uint16_t>(revised ? 14 : 16)}};
      EXPECT_TRUE(has_run(ops, window));
      EXPECT_TRUE(has_run(ops, {{'S', 0x002D, 0x1041}, {'S', 0x01CC, 0}, {'S', 0x02CC, 0},
                                {'F', 0x0200, 0}}));
      // The first pair writes 0xE800 unmasked with request 0x0D.
      const auto plain = sim.requests_with(0x0D);
      if (revised) {
        EXPECT_TRUE(plain.empty());
        EXPECT_TRUE(has_run(ops, {{'F', 0xB400, 0}, {'F', 0xB600, 0}, {'F', 0xE800, 20}}));
        EXPECT_EQ(ops.back(), (Op{'F', 0xEE00, 1}));
      } else {
        ASSERT_EQ(plain.size(), 1u);
        EXPECT_EQ(plain[0].index, 0xE800);
        EXPECT_EQ(plain[0].value, 20);
        EXPECT_TRUE(has_run(ops, {{'F', 0xB400, 1}, {'F', 0xB600, 0}}));
      }
      // A short continuous run, held, then running on; the exposure of 1 ms before it.
      const std::vector<uint32_t> sleeps = clock.sleeps();
      if (index == 0) {
        // Each trigger's stop pause and window (the rows' pause at 8 bits, the revised pair's
        // frame-memory pauses) around the 600 ms run.
        const std::vector<uint32_t> first = {100, 100, 10, 100, 20, 20, 3, 10, 600, 3, 10, 3, 10};
        const std::vector<uint32_t> second = {50, 100, 1, 1, 10, 20, 3,  1, 1,
                                              10, 600, 3, 1, 1, 10, 3, 1, 1, 10};
        EXPECT_EQ(sleeps, revised ? second : first);
      } else {
        EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), 600u), sleeps.end());
      }
      close_camera(cam);
    }
  }
}

TEST_F(Zelcam_Cooled_4640, exposure_gain_and_black_level_of_both_pairs) {
  struct Case {
    uint16_t product;
    uint32_t us, shutter, frame;
  };
  const Case cases[] = {
      // Level 3, full frame, 8-bit: line 660; frames of 3607 (first) and 3809 lines (revised).
      {kZel22, 10000, 2796, 3607}, {kZel22, 150, 3595, 3607}, {kZel22, 1000000, 10, 81129},
      {kZel23, 10000, 2991, 3809}, {kZel23, 1000000, 10, 81828},
  };
  uint8_t address = 5;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.product << " " << k.us);
    Open_Camera cam = ready(k.product, address++);
    zel::PLHlperBase& c = *cam.layer;
    EXPECT_EQ(c.SetSpeed(3, true), S_OK);
    cam.sim->clear_requests();
    EXPECT_EQ(c.SetExpoTime(k.us), S_OK);
    EXPECT_EQ(bus_ops(*cam.sim),
              (std::vector<Op>{{'S', 0x0056, 0},
                               {'S', 0x0057, static_cast<uint16_t>(k.shutter)},
                               {'F', 0x4000, static_cast<uint16_t>(k.frame >> 16)},
                               {'F', static_cast<uint16_t>(k.product == kZel23 ? 0x4100 : 0x5000),
                                static_cast<uint16_t>(k.frame & 0xFFFF)}}));
    close_camera(cam);
  }
  // The frame of the other widths and modes; gain by pair and width; black level.
  Open_Camera first = ready(kZel22, address++);
  Open_Camera revised = ready(kZel23, address++);
  for (Open_Camera* cam : {&first, &revised}) {
    const bool rev = cam == &revised;
    SCOPED_TRACE(rev ? "revised" : "first");
    zel::PLHlperBase& c = *cam->layer;
    for (const auto& [mode, wide, frame] :
         {std::tuple{0, true, 3710}, {1, false, 2051}, {2, true, 1540}}) {
      cam->usb->set_resolution_index(static_cast<uint8_t>(mode));
      c.pixel_format = wide ? 2 : 0;
      cam->sim->clear_requests();
      EXPECT_EQ(c.SetExpoTime(0), S_OK);  // no line: the shutter one line before the end
      EXPECT_EQ(spi_values(*cam->sim, 0x0057), (std::vector<uint16_t>{static_cast<uint16_t>(frame - 1)}));
    }
    for (const auto& [percent, narrow, first_wide, revised_wide] :
         {std::tuple{100, 160, 288, 256}, {1000, 373, 501, 469}, {2000, 437, 565, 533}}) {
      for (const auto& [mode, wide] : {std::pair{0, false}, {0, true}, {1, true}}) {
        cam->usb->set_resolution_index(static_cast<uint8_t>(mode));
        c.pixel_format = wide ? 2 : 0;
        cam->sim->clear_requests();
        EXPECT_EQ(c.SetExpoAGain(static_cast<uint16_t>(percent)), S_OK);
        const int code = mode == 0 && wide ? (rev ? revised_wide : first_wide) : narrow;
        EXPECT_EQ(cam->sim->spi_writes(),
                  (Pairs{{0x0052, static_cast<uint16_t>(code)}, {0x0054, 256}}))
            << percent << " mode " << mode << (wide ? " wide" : "");
      }
    }
    // 48 at 12 bits: 12 at 8 bits (x 4), 48 wide at full frame, 12 wide binned.
    for (const auto& [mode, wide, level, written] :
         {std::tuple{0, false, 3, 12}, {0, true, 48, 48}, {1, true, 48, 12}}) {
      cam->usb->set_resolution_index(static_cast<uint8_t>(mode));
      c.pixel_format = wide ? 2 : 0;
      cam->sim->clear_requests();
      EXPECT_EQ(c.WriteBlackLevel(static_cast<uint16_t>(level)), S_OK);
      EXPECT_EQ(cam->sim->spi_writes(), (Pairs{{0x01CC, static_cast<uint16_t>(written)},
                                               {0x02CC, static_cast<uint16_t>(written)}}));
    }
  }
}

TEST_F(Zelcam_Cooled_4640, windows_and_the_revised_packet_layout) {
  struct Case {
    uint8_t mode;
    bool wide;
    zel::Roi in, out;
  };
  const Case cases[] = {
      {0, false, {10, 11, 100, 100}, {0, 10, 240, 250}},
      {0, false, {4600, 3400, 4630, 3500}, {4392, 3260, 4632, 3500}},
      {0, false, {4630, 0, 4639, 300}, {4400, 0, 4640, 300}},  // rounded up, kept in the frame
      {0, false, {0, 0, 0, 0}, {0, 0, 4640, 3506}},
      {0, true, {10, 11, 100, 100}, {0, 0, 4640, 3506}},
      {1, false, {10, 11, 100, 100}, {0, 0, 2304, 1750}},
      {2, false, {0, 0, 0, 0}, {0, 0, 1536, 1160}},
  };
  uint8_t address = 5;
  Open_Camera any = open_camera(kZel24, false, address++);
  for (const Case& k : cases) {
    any.usb->set_resolution_index(k.mode);
    any.layer->pixel_format = k.wide ? 2 : 0;
    EXPECT_EQ(any.usb->AlignRoi(k.in), k.out)
        << int{k.mode} << (k.wide ? " wide " : " ") << k.in.x0 << ", " << k.in.y0;
  }
  // The first pair's window: the sensor's rows, the FPGA's columns.
  Open_Camera first = ready(kZel22, address++);
  auto& s22 = static_cast<zel::CZelModel22&>(*first.usb);
  s22.SetRoiRegisters(240, 240, 48, 10);
  const std::vector<Op> ops = bus_ops(*first.sim);
  EXPECT_TRUE(has_run(ops, {{'S', 0x0218, 268}, {'S', 0x021C, 269}, {'S', 0x021E, 268},
                            {'S', 0x02DC, 44}, {'S', 0x02DD, 10 + 240 + 49},
                            {'F', 0xA200, 30}, {'F', 0xA400, 260}, {'F', 0xA600, 16},
                            {'F', 0xA800, 26}}));
  EXPECT_FALSE(s22.long_exposure);

  // The revised pair: its output stopped and cleared, the rows one line on and the extra row
  // register, and the packets of a line and of the frame.
  Open_Camera rev = ready(kZel25, address++);
  auto& s25 = static_cast<zel::CZelModel25&>(*rev.usb);
  s25.SetRoiRegisters(240, 240, 48, 10);
  const std::vector<Op> rops = bus_ops(*rev.sim);
  ASSERT_FALSE(rops.empty());
  EXPECT_EQ(rops.front(), (Op{'F', 0x0A00, 0}));
  EXPECT_EQ(rev.sim->requests_with(0x2A).size(), 1u);
  EXPECT_TRUE(has_run(rops, {{'S', 0x02DC, 45}, {'S', 0x02DD, 10 + 240 + 50}, {'S', 0x0209, 320},
                             {'F', 0xA200, 60}, {'F', 0xA400, 260}, {'F', 0xA600, 25},
                             {'F', 0xA800, 20}}));
  EXPECT_EQ(rops.back(), (Op{'F', 0x0A00, 0xFFFF}));
  const struct {
    uint8_t mode;
    bool wide;
    uint32_t w, h;
    uint16_t line, low, high;
  } layouts[] = {{0, false, 4640, 3506, 0x0409, 35260, 0},
                 {0, true, 4640, 3506, 0x0812, 1458, 1},
                 {1, false, 2304, 1750, 0x2004, 8850, 0},
                 {2, false, 1536, 1160, 0x0003, 3540, 0}};
  for (const auto& l : layouts) {
    rev.usb->set_resolution_index(l.mode);
    rev.layer->pixel_format = l.wide ? 2 : 0;
    rev.sim->clear_requests();
    s25.SetRoiRegisters(l.w, l.h, 0, 0);
    const std::vector<Op> o = bus_ops(*rev.sim);
    EXPECT_TRUE(has_run(o, {{'F', 0x5200, 0}, {'F', 0x5A00, l.line}, {'F', 0x5C00, l.low},
                            {'F', 0x5E00, l.high}, {'F', 0x5200, 1}}))
        << int{l.mode} << (l.wide ? " wide" : "");
  }
}

TEST_F(Zelcam_Cooled_4640, each_pairs_sample_width_switch) {
  uint8_t address = 5;
  for (const uint16_t product : {kZel22, kZel23}) {
    const bool revised = product == kZel23;
    for (const uint8_t mode : {0, 1}) {
      SCOPED_TRACE(testing::Message() << product << ", mode " << int{mode});
      Open_Camera cam = ready(product, address++);
      zel::PLHlperBase& c = *cam.layer;
      const Sim::Sim_Zelcam_Camera& sim = *cam.sim;
      cam.usb->set_resolution_index(mode);
      cam.usb->TakeRequestedRoi(true);
      c.pixel_format = 2;
      EXPECT_EQ(c.SetBitDepth(true), S_OK);
      const std::vector<Op> ops = bus_ops(sim);
      const auto stream = sim.requests_with(0x01);
      if (!revised) {
        // The device stream stops around the switch.
        ASSERT_EQ(stream.size(), 2u);
        EXPECT_EQ(sim.requests.front().setup.request, 0x01);
        EXPECT_EQ(stream[0].value, 0);
        EXPECT_EQ(sim.requests.back().setup.request, 0x01);
        EXPECT_EQ(stream[1].value, 3);
        if (mode == 0) {
          const auto plain = sim.requests_with(0x0D);
          ASSERT_EQ(plain.size(), 1u);
          EXPECT_EQ(plain[0].index, 0xB600);
          EXPECT_TRUE(has_run(ops, {{'F', 0xE600, 1}, {'F', 0x2400, 1}, {'F', 0x2800, 1},
                                    {'F', 0x1200, 4}, {'S', 0x002D, 0x1041}}));
          EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{50, 200, 100, 3, 600, 3, 3}));
        } else {
          EXPECT_TRUE(sim.requests_with(0x0D).empty());
          EXPECT_EQ(ops.front(), (Op{'F', 0x0200, 1}));
          EXPECT_TRUE(clock.sleeps().empty());
        }
      } else {
        // The device stream runs on; the output stops, the memory is cleared.
        EXPECT_TRUE(stream.empty());
        ASSERT_GE(ops.size(), 3u);
        EXPECT_EQ(std::vector<Op>(ops.begin(), ops.begin() + 3),
                  (std::vector<Op>{{'F', 0x0A00, 0}, {'F', 0x5200, 0}, {'F', 0x0200, 1}}));
        EXPECT_EQ(has_run(ops, {{'F', 0xB600, 0}, {'F', 0xE600, 1}, {'F', 0x1200, 4}}), mode == 0);
        EXPECT_EQ(ops.back(), (Op{'F', 0x0A00, 0xFFFF}));
      }
      EXPECT_TRUE(cam.usb->roi_pending());
      close_camera(cam);
    }
  }
}

TEST_F(Zelcam_Cooled_4640, trigger_counts_and_the_long_exposure_set_up) {
  uint8_t address = 5;
  // First pair, a short exposure: any count serves as many frames.
  Open_Camera first = ready(kZel22, address++);
  zel::PLHlperBase& c = *first.layer;
  auto& s22 = static_cast<zel::CZelModel22&>(*first.usb);
  c.pipe8->settings.lightFrequency = 2;
  c.pipe8->currentExposure = 10000;
  first.sim->clear_requests();
  EXPECT_EQ(first.usb->Trigger(3), S_OK);
  EXPECT_EQ(bus_ops(*first.sim),
            (std::vector<Op>{{'S', 0x000A, 1}, {'F', 0x0A00, 0}, {'F', 0x0A00, 3}}));

  // A long exposure (above 5 s): counts other than 1 do nothing.
  c.pipe8->currentExposure = 6000000;
  first.sim->clear_requests();
  EXPECT_EQ(first.usb->Trigger(2), S_OK);
  EXPECT_TRUE(first.sim->requests.empty());
  // Count 1: the preparation, then the dummy frame at the short line, the exposure, the set-up.
  first.usb->SetRequestedRoi(zel::Roi{48, 10, 288, 250});
  zel::Frame_Record record;
  c.SetRoi(record);
  EXPECT_EQ(c.SetSpeed(0, true), S_OK);  // line 1980, apart from the dummy frame's 660
  first.sim->clear_requests();
  EXPECT_EQ(first.usb->Trigger(1), S_OK);
  EXPECT_TRUE(s22.long_exposure);
  const std::vector<Op> ops = bus_ops(*first.sim);
  EXPECT_TRUE(has_run(ops, {{'F', 0x0200, 0}, {'S', 0x0218, 268}, {'S', 0x021C, 269},
                            {'S', 0x021E, 268}, {'S', 0x02DC, 44}, {'S', 0x02DD, 299},
                            {'F', 0xA200, 30}, {'F', 0xA400, 260}, {'F', 0xA600, 16},
                            {'F', 0xA800, 12}}));
  const std::vector<Op> dummy = {{'F', 0x8000, 660}, {'F', 0xB600, 0}, {'F', 0xE600, 0},
                                 {'S', 0x000A, 1},   {'F', 0x0A00, 0}, {'F', 0x0A00, 1}};
  EXPECT_TRUE(has_run(ops, dummy));
  std::vector<Op> set_up = {{'F', 0x0A00, 0},      {'F', 0xE600, 1},      {'F', 0xB600, 1},
                            {'S', 0x01DC, 0x0020}, {'S', 0x01DD, 0x0DE4}, {'S', 0x01CC, 0},
                            {'S', 0x000A, 1},      {'F', 0x0A00, 0},      {'S', 0x0060, 0x0011},
                            {'F', 0x0A00, 1}};
  const std::vector<Op> long_list = spi_ops(kLong);
  set_up.insert(set_up.end(), long_list.begin(), long_list.end());
  EXPECT_TRUE(has_run(ops, set_up));
  EXPECT_EQ(std::vector<Op>(ops.end() - static_cast<long>(set_up.size()), ops.end()), set_up);
  // The exposure itself in the stored line, in the window's frame of 240 + 101 lines.
  EXPECT_EQ(fpga_values(*first.sim, 0x4000).back(),
            zel::Exposure4640(6000000, 1980, 240 + 101, false).frame >> 16);
  // A second long trigger goes straight to the exposure: no window again.
  first.sim->clear_requests();
  EXPECT_EQ(first.usb->Trigger(1), S_OK);
  const std::vector<Op> again = bus_ops(*first.sim);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again.front(), (Op{'F', 0x1200, 5}));
  EXPECT_TRUE(values_of(first.sim->fpga_writes(), 0xA800).empty());
  // A short trigger leaves the set-up first, with the window written again.
  c.pipe8->currentExposure = 10000;
  first.sim->clear_requests();
  EXPECT_EQ(first.usb->Trigger(3), S_OK);
  EXPECT_FALSE(s22.long_exposure);
  const std::vector<Op> leave = bus_ops(*first.sim);
  EXPECT_EQ(leave.front(), (Op{'F', 0x1200, 5}));
  EXPECT_TRUE(has_run(leave, {{'F', 0xB600, 0}, {'F', 0x0200, 0}}));
  EXPECT_EQ(values_of(first.sim->fpga_writes(), 0xA800), (std::vector<uint16_t>{26}));
  EXPECT_EQ(std::vector<Op>(leave.end() - 3, leave.end()),
            (std::vector<Op>{{'S', 0x000A, 1}, {'F', 0x0A00, 0}, {'F', 0x0A00, 3}}));

  // The revised pair serves single frames only.
  Open_Camera rev = ready(kZel23, address++);
  zel::PLHlperBase& r = *rev.layer;
  auto& s23 = static_cast<zel::CZelModel23&>(*rev.usb);
  r.pipe8->settings.lightFrequency = 2;
  r.pipe8->currentExposure = 10000;
  rev.sim->clear_requests();
  EXPECT_EQ(rev.usb->Trigger(3), S_OK);
  EXPECT_TRUE(rev.sim->requests.empty());
  EXPECT_EQ(rev.usb->Trigger(1), S_OK);
  std::vector<Op> single = {{'F', 0x0A00, 0}};
  const std::vector<Op> list = spi_ops(kSingle);
  single.insert(single.end(), list.begin(), list.end());
  single.emplace_back('F', 0x0A00, 1);
  EXPECT_EQ(bus_ops(*rev.sim), single);
  // Long: the preparation of the revised map, then the set-up without the black-level write.
  r.pipe8->currentExposure = 6000000;
  rev.sim->clear_requests();
  EXPECT_EQ(rev.usb->Trigger(1), S_OK);
  EXPECT_TRUE(s23.long_exposure);
  const std::vector<Op> rops = bus_ops(*rev.sim);
  EXPECT_TRUE(has_run(rops, {{'F', 0xA200, 1160}, {'F', 0xA400, 3526}, {'F', 0xA600, 13},
                             {'F', 0xA800, 8}}));
  EXPECT_TRUE(has_run(rops, {{'F', 0x4200, 660}, {'F', 0xB600, 0}}));
  std::vector<Op> rset = {{'F', 0xE600, 1},      {'F', 0xB600, 1}, {'S', 0x01DC, 0x0020},
                          {'S', 0x01DD, 0x0DE4}, {'S', 0x000A, 1}, {'F', 0x0A00, 0},
                          {'S', 0x0060, 0x0011}, {'F', 0x0A00, 1}};
  rset.insert(rset.end(), long_list.begin(), long_list.end());
  EXPECT_EQ(std::vector<Op>(rops.end() - static_cast<long>(rset.size()), rops.end()), rset);
  // Count 0 leaves the set-up and stops.
  rev.sim->clear_requests();
  EXPECT_EQ(rev.usb->Trigger(0), S_OK);
  EXPECT_FALSE(s23.long_exposure);
  const std::vector<Op> stop = bus_ops(*rev.sim);
  EXPECT_EQ(std::vector<Op>(stop.begin(), stop.begin() + 4),
            (std::vector<Op>{{'F', 0x0A00, 0}, {'F', 0xB600, 0}, {'F', 0xE600, 1},
                             {'F', 0x1200, 5}}));
}

TEST_F(Zelcam_Cooled_4640, a_long_exposures_frame_drops_its_leading_lines) {
  uint8_t address = 5;
  // First pair, full resolution at 8 bits, a window 4632 wide: the footer (the trailer's first
  // byte) tells the lines to drop; the restore list follows every long frame.
  Open_Camera first = ready(kZel22, address++);
  zel::PLHlperBase& c = *first.layer;
  Sim::Sim_Zelcam_Camera& sim = *first.sim;
  auto& s22 = static_cast<zel::CZelModel22&>(*first.usb);
  std::vector<uint8_t> buffer(c.frame_buffer_bytes);
  const zel::Roi roi{0, 0, 4632, 100};
  sim.frame_bytes = 4632 * (100 + 20) + 4;
  sim.trailer.length = 4;
  sim.streaming = true;
  struct Drop {
    uint8_t footer;
    size_t moved;
  };
  for (const Drop& d : {Drop{15, 3 * 4632}, Drop{18, 0}, Drop{0, 18 * 4632}}) {
    SCOPED_TRACE(int{d.footer});
    s22.long_exposure = true;
    sim.trailer.footer = d.footer;
    sim.clear_requests();
    clock.clear();
    zel::Frame_Record frame;
    EXPECT_EQ(grab(c, frame, buffer, 4640, 3506, &roi), 1);
    EXPECT_EQ(static_cast<size_t>(frame.pixels - frame.receive), d.moved);
    std::vector<Op> tail = {{'F', 0x0A00, 0}};
    const std::vector<Op> restore = spi_ops(kRestore);
    tail.insert(tail.end(), restore.begin(), restore.end());
    EXPECT_EQ(bus_ops(sim), tail);
    EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{1, 1, 1, 1}));
  }
  // Without the set-up the frame is read as it is, and nothing is written.
  s22.long_exposure = false;
  sim.trailer.footer = 15;
  sim.clear_requests();
  zel::Frame_Record plain;
  EXPECT_EQ(grab(c, plain, buffer, 4640, 3506, &roi), 1);
  EXPECT_EQ(plain.pixels, plain.receive);
  EXPECT_TRUE(sim.requests.empty());
  // The 3:1 binned frame drops no more than its n (16): a footer of 17 drops nothing.
  first.usb->set_resolution_index(2);
  sim.frame_bytes = 1536 * 1180 + 4;
  s22.long_exposure = true;
  sim.trailer.footer = 17;
  zel::Frame_Record binned;
  EXPECT_EQ(grab(c, binned, buffer, 1536, 1160), 1);
  EXPECT_EQ(binned.pixels, binned.receive);
  sim.streaming = false;

  // Revised pair, full resolution with 16-bit samples: the FPGA's count in 0xE400.
  Open_Camera rev = ready(kZel23, address++);
  zel::PLHlperBase& r = *rev.layer;
  Sim::Sim_Zelcam_Camera& rsim = *rev.sim;
  auto& s23 = static_cast<zel::CZelModel23&>(*rev.usb);
  r.pixel_format = 2;
  rsim.frame_bytes = 4640 * 3526 * 2 + 20;  // version 0: the short trailer
  rsim.copy_data = false;
  rsim.streaming = true;
  for (const auto& [count, moved] : {std::pair{12, size_t{5} * 9280}, {13, size_t{0}}}) {
    SCOPED_TRACE(count);
    s23.long_exposure = true;
    rsim.fpga_reads[0xE400] = {static_cast<uint16_t>(count), static_cast<uint16_t>(count)};
    rsim.clear_requests();
    zel::Frame_Record frame;
    frame.pixel_format = 2;
    EXPECT_EQ(grab(r, frame, buffer, 4640, 3506), 1);
    EXPECT_EQ(static_cast<size_t>(frame.pixels - frame.receive), moved);
    EXPECT_EQ(rsim.fpga_reads_of(0xE400), 2u);
    EXPECT_EQ(rsim.fpga_reads_of(0xE200), 0u);
    EXPECT_EQ(frame.trailer, 20u);
    EXPECT_EQ(frame.flags, 0u);  // the short trailer has no numbers
  }
  rsim.streaming = false;
}

TEST_F(Zelcam_Cooled_4640, the_revised_trailer_from_fpga_version_3) {
  uint8_t address = 5;
  for (const auto& [version, trailer] : {std::pair{0x0300, 68u}, {0x02FF, 20u}}) {
    SCOPED_TRACE(version);
    Open_Camera cam = open_camera(kZel25, false, address++);
    zel::PLHlperBase& c = *cam.layer;
    Sim::Sim_Zelcam_Camera& sim = *cam.sim;
    sim.fpga_version = static_cast<uint16_t>(version);
    ASSERT_EQ(c.CheckInitUSB(), S_OK);
    cam.usb->set_resolution_index(1);
    // The 2:1 binned frame: 2304 x 1770 samples and the trailer.
    sim.frame_bytes = 2304 * 1770 + trailer;
    sim.trailer.length = trailer;
    sim.trailer.first_sequence = 7;
    sim.trailer.first_timestamp = 118800;  // 1000 us
    sim.trailer.timestamp_step = 1188;     // 10 us
    sim.streaming = true;
    std::vector<uint8_t> buffer(c.frame_buffer_bytes);
    zel::Frame_Record frame;
    frame.flags = 0x55;
    EXPECT_EQ(grab(c, frame, buffer, 2304, 1750), 1);
    EXPECT_EQ(frame.trailer, trailer);
    if (trailer == 68) {
      EXPECT_EQ(frame.flags, 3u);
      ASSERT_GE(frame.sequence, 7u);
      EXPECT_EQ(frame.timestamp, 1000u + 10u * (frame.sequence - 7));
      // The trailer now lies behind the image, where the processing reads it.
      const uint8_t* moved = frame.pixels + 2304 * 1750;
      EXPECT_EQ(zel::TrailerWord32(moved + 48), frame.sequence);
    } else {
      EXPECT_EQ(frame.flags, 0x55u);  // untouched
    }
    sim.streaming = false;
    close_camera(cam);
  }
}

TEST_F(Zelcam_Cooled_4640, cooling_temperature_and_the_transport_operations) {
  uint8_t address = 5;
  Open_Camera first = ready(kZel24, address++);
  zel::PLHlperBase& c = *first.layer;
  Sim::Sim_Zelcam_Camera& sim = *first.sim;
  for (const auto& [tenths, word] : {std::pair{-50, 0xFFCE}, {33, 0x0021}, {0, 0}}) {
    sim.clear_requests();
    EXPECT_EQ(c.WriteTecTarget(tenths), S_OK);
    EXPECT_EQ(sim.fpga_writes(), (Pairs{{0x2600, static_cast<uint16_t>(word)}}));
  }
  for (const auto& [reading, tenths] : {std::pair{0xFF9C, -100}, {0x0021, 33}}) {
    sim.fpga_temperature = static_cast<uint16_t>(reading);
    int16_t t = 0;
    EXPECT_EQ(first.usb->GetTemperature(&t), S_OK);
    EXPECT_EQ(t, tenths);
  }
  // Powered, the reading is taken without the zero writes.
  EXPECT_EQ(c.WriteTecEnable(true), S_OK);
  sim.clear_requests();
  int16_t t = 0;
  EXPECT_EQ(first.usb->GetTemperature(&t), S_OK);
  EXPECT_TRUE(sim.fpga_writes().empty());
  // The first pair: no reload, the FPGA version read each time, the transport's frame memory
  // switches.
  EXPECT_FALSE(first.usb->HasReload());
  sim.fpga_version = 0x0201;
  sim.clear_requests();
  uint16_t v = 0;
  EXPECT_EQ(first.usb->GetFpgaVersion(&v), S_OK);
  EXPECT_EQ(v, 0x0201);
  EXPECT_EQ(sim.fpga_reads_of(0xFEFF), 2u);
  sim.clear_requests();
  EXPECT_EQ(first.usb->WriteFpgaB000(1), S_OK);
  EXPECT_EQ(sim.fpga_writes(), (Pairs{{0xB000, 1}}));
  EXPECT_EQ(Zelcam_Flush(first.h), S_OK);  // no frame memory to flush: nothing sent
  EXPECT_EQ(sim.fpga_writes().size(), 1u);

  // The revised pair.
  Open_Camera before = open_camera(kZel25, false, address++);
  EXPECT_FALSE(before.usb->HasReload());  // version 0 until the start reads it
  close_camera(before);
  Open_Camera rev = open_camera(kZel25, false, address++);
  Sim::Sim_Zelcam_Camera& rsim = *rev.sim;
  rsim.fpga_version = 0x0300;
  ASSERT_EQ(rev.layer->CheckInitUSB(), S_OK);
  EXPECT_TRUE(rev.usb->HasReload());
  rsim.clear_requests();
  clock.clear();
  EXPECT_EQ(Zelcam_Flush(rev.h), S_OK);
  EXPECT_EQ(rsim.fpga_writes(), (Pairs{{0x5200, 0}, {0x5200, 1}}));
  EXPECT_EQ(rsim.requests_with(0x2A).size(), 1u);
  EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{1, 30, 1}));
  rsim.clear_requests();
  EXPECT_EQ(rev.usb->WriteFpgaB000(1), S_OK);
  EXPECT_EQ(rsim.fpga_writes(), (Pairs{{0x5100, 1}}));
  // The reload pulse: only in trigger mode through the option.
  EXPECT_EQ(Zelcam_put_Option(rev.h, 47, 1), E_UNEXPECTED);
  rev.usb->set_trigger_mode(1, 0);
  rsim.clear_requests();
  EXPECT_EQ(Zelcam_put_Option(rev.h, 47, 1), S_OK);
  EXPECT_EQ(rsim.fpga_writes(), (Pairs{{0x5F00, 0}, {0x5F00, 1}}));
  rev.usb->set_trigger_mode(0, 0);
  rsim.clear_requests();
  EXPECT_EQ(rev.usb->GetFpgaVersion(&v), S_OK);
  EXPECT_EQ(v, 0x0300);
  EXPECT_TRUE(rsim.requests.empty());
  Open_Camera old = open_camera(kZel25, false, address++);
  old.sim->fpga_version = 0x02FF;
  ASSERT_EQ(old.layer->CheckInitUSB(), S_OK);
  EXPECT_FALSE(old.usb->HasReload());

  // The stop: the trigger's stop, the sensor's register 0 cleared, the transport shut.
  rsim.clear_requests();
  rev.handle->ResetSensor();
  const std::vector<Op> ops = bus_ops(rsim);
  ASSERT_GE(ops.size(), 4u);
  EXPECT_EQ(std::vector<Op>(ops.begin(), ops.begin() + 4),
            (std::vector<Op>{{'F', 0x0A00, 0}, {'F', 0xB600, 0}, {'F', 0xE600, 1},
                             {'F', 0x1200, 5}}));
  EXPECT_EQ(ops.back(), (Op{'S', 0x0000, 0}));
  EXPECT_FALSE(rev.usb->opened());
}
