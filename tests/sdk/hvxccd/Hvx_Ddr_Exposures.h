#pragma once
// The camera's DDR memory over a run of single exposures: every exposure the FPGA triggers
// (register 35 set while 36 is) stores a previous frame and its own, frames 2k - 2 and 2k - 1
// of the stream for the k-th exposure, each closed by the sync pattern, on the stream endpoint
// 0x81. At the start of each exposure's read the fill level tells the reader the packets of its
// first cycle (the previous frame, the whole packets of its own and the packets it holds
// back); afterwards what is left of that exposure's two frames. Before any exposure, nothing.

#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Hvx_Sensor_Test.h"

namespace hvx_sensor_test {

struct Ddr_Store {
  std::atomic<uint64_t> exposures{0};  // triggered so far
  std::atomic<uint64_t> readings{0};   // fill-level reads so far
  uint64_t pair = 0;                   // bytes of an exposure's two frames
  uint32_t first = 0;                  // the first reading of each read, DDR units
};

// `bytes`: a frame; `reserved`: packets the reader holds back in its first cycle; `changes` by
// stream frame. The store lives as long as the camera's callbacks.
inline std::shared_ptr<Ddr_Store> ddr_exposures(Sim::SimHvxCamera& camera, uint32_t bytes, uint32_t reserved,
                                                std::map<uint64_t, Sim::SimHvxCamera::Frame_Change> changes = {}) {
  const uint32_t sent = bytes + 4;
  EXPECT_GE(sent % kDdrPacket, 4u) << "each frame's last packet carries the sync pattern whole";
  Sim::SimHvxCamera::Stream s;
  s.on = true;
  s.endpoint = Sim::SimHvxCamera::kCoolerIn;
  s.body_bytes = bytes;
  s.ending = kSync;
  s.changes = std::move(changes);
  camera.set_stream(std::move(s));
  auto store = std::make_shared<Ddr_Store>();
  store->pair = 2 * uint64_t{sent};
  store->first = ((sent + kDdrPacket - 1) / kDdrPacket + sent / kDdrPacket + reserved) * (kDdrPacket / 2048);
  camera.on_fpga_write = [&camera, store](uint16_t reg, uint8_t value) {
    if (reg == 35 && value == 1 && camera.fpga[36] == 1) ++store->exposures;
  };
  camera.fill_level = [&camera, store]() -> uint32_t {
    ++store->readings;
    const uint64_t k = store->exposures;
    if (k == 0) return 0;
    const uint64_t base = store->pair * (k - 1), streamed = camera.stream_bytes_sent();
    if (streamed <= base) return store->first;
    const uint64_t read = streamed - base;
    return read >= store->pair ? 0 : static_cast<uint32_t>((store->pair - read) / 2048);
  };
  return store;
}

// The frame the k-th exposure stored (from 1), as the camera sent it.
inline std::vector<uint8_t> ddr_exposure_frame(const Sim::SimHvxCamera& camera, uint32_t bytes, uint64_t k) {
  const std::vector<uint8_t> sent = camera.stream_frame(2 * k - 1);
  return {sent.begin(), sent.begin() + bytes};
}

// The DDR holds one frame of `bytes` patterned bytes closed by the sync pattern, frame 0 of
// the stream (`change` applies to it, the stream stops after it); the fill level, the count of
// 2048-byte units shifted left by `shift`, first tells all packets of the frame and afterwards
// what is left of it.
inline void ddr_one_frame(Sim::SimHvxCamera& camera, uint32_t bytes, uint32_t shift,
                          Sim::SimHvxCamera::Frame_Change change = {}) {
  ASSERT_NE((bytes + 4) % kDdrPacket, 0u) << "the frame ends in a short packet";
  Sim::SimHvxCamera::Stream s;
  s.on = true;
  s.endpoint = Sim::SimHvxCamera::kCoolerIn;
  s.body_bytes = bytes;
  s.ending = kSync;
  s.changes[0] = change;
  s.changes[1].stop = true;
  camera.set_stream(std::move(s));
  const uint64_t total = uint64_t{bytes} + 4;
  const uint32_t packets = static_cast<uint32_t>((total + kDdrPacket - 1) / kDdrPacket);
  camera.fill_level = [&camera, total, packets, shift]() -> uint32_t {
    const uint64_t sent = camera.stream_bytes_sent();
    const uint64_t units =
        sent == 0 ? uint64_t{packets} * (kDdrPacket / 2048) : (total > sent ? total - sent : 0) / 2048;
    return static_cast<uint32_t>(units << shift);
  };
}

// The frame `ddr_one_frame` holds, as the camera sent it.
inline std::vector<uint8_t> ddr_one_frame_sent(const Sim::SimHvxCamera& camera, uint32_t bytes) {
  const std::vector<uint8_t> sent = camera.stream_frame(0);
  return {sent.begin(), sent.begin() + bytes};
}

// The DDR memory holding just the frame to read (frame 0 of the stream, closed by the sync
// pattern): a frame this long ends at its sync pattern instead of restarting there. The level
// first tells its whole packets and the one the reader holds back, then what is left.
inline void ddr_holds_one_long_frame(Sim::SimHvxCamera& camera, uint32_t bytes) {
  const uint32_t sent = bytes + 4;
  ASSERT_GT(sent, 819200u);
  ASSERT_GE(sent % kDdrPacket, 4u);
  Sim::SimHvxCamera::Stream s;
  s.on = true;
  s.endpoint = Sim::SimHvxCamera::kCoolerIn;
  s.body_bytes = bytes;
  s.ending = kSync;
  s.changes[1].stop = true;
  camera.set_stream(std::move(s));
  const uint32_t first = (sent / kDdrPacket + 1) * (kDdrPacket / 2048);
  camera.fill_level = [&camera, first, sent]() -> uint32_t {
    const uint64_t done = camera.stream_bytes_sent();
    if (done == 0) return first;
    return static_cast<uint32_t>((sent > done ? sent - done : 0) / 2048);
  };
}

// The camera's DDR memory: `lead` bytes closed by the image-start marker (lead + 4 bytes in
// all; none when `lead` is 0), then the frame of `bytes` bytes (`change` applied) and nothing
// more, on endpoint 0x81. The level tells the 2048-byte units left, a started one counted whole.
// `head` replaces the first bytes of the lead and of the frame.
inline void ddr_holds_after_lead(Sim::SimHvxCamera& camera, uint32_t lead, uint32_t bytes,
                                 Sim::SimHvxCamera::Frame_Change change = {}, std::vector<uint8_t> head = {}) {
  Sim::SimHvxCamera::Stream s;
  s.on = true;
  s.endpoint = Sim::SimHvxCamera::kCoolerIn;
  s.body_bytes = bytes;
  s.ending = kSync;
  s.head = std::move(head);
  const uint64_t frame = lead ? 1 : 0;
  if (lead) s.changes[0].extra = static_cast<int32_t>(lead) - static_cast<int32_t>(bytes);
  change.no_ending = true;
  s.changes[frame] = change;
  s.changes[frame + 1].stop = true;
  camera.set_stream(std::move(s));
  const uint64_t total = (lead ? uint64_t{lead} + 4 : 0) + bytes;
  camera.fill_level = [&camera, total]() -> uint32_t {
    const uint64_t sent = camera.stream_bytes_sent();
    return static_cast<uint32_t>((total > sent ? total - sent + 2047 : 0) / 2048);
  };
}

inline void ddr_forget(Sim::SimHvxCamera& camera) {
  camera.stop_stream();
  camera.fill_level = {};
  camera.on_fpga_write = {};
}

}  // namespace hvx_sensor_test
