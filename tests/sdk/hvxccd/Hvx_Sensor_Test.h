#pragma once
// What the sensor-base tests share: a sensor base whose frame buffers are sized for the small
// windows the tests read (the bases' own size holds a whole sensor), the camera's DDR memory
// holding one frame to read, and the decoded request log, subsequences of it and its print.

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "Hvx_Family_Test.h"
#include "Hvx_Frame_Reference.h"
#include "sdk/hvxccd/src/hvxccd_stream_sensor.h"

namespace Sim {

inline void PrintTo(const SimHvxCamera::Write& w, std::ostream* out) {
  switch (w.to) {
    case SimHvxCamera::Write::To::fpga:
      *out << "FPGA " << w.reg;
      if (w.last != w.reg) *out << "-" << w.last;
      *out << " <- " << w.value;
      break;
    case SimHvxCamera::Write::To::sensor:
      *out << "sensor " << std::hex << "0x" << w.reg << " (form 0x" << w.form << ") <- 0x" << w.value << std::dec;
      break;
    case SimHvxCamera::Write::To::request:
      *out << "request 0x" << std::hex << int{w.request} << " value 0x" << w.form << " index 0x" << w.reg << " [";
      for (uint8_t b : w.data) *out << " " << int{b};
      *out << " ]" << std::dec;
      break;
  }
}

}  // namespace Sim

namespace hvx_sensor_test {

using Write = Sim::SimHvxCamera::Write;
using Writes = std::vector<Write>;

inline Write fpga(uint16_t reg, uint64_t value) { return Write::fpga(reg, value); }
inline Write fpga(uint16_t reg, uint16_t last, uint64_t value) { return Write::fpga(reg, last, value); }
inline Write sensor(uint16_t form, uint16_t reg, uint64_t value) { return Write::sensor(form, reg, value); }
inline Write vendor(uint8_t request, std::vector<uint8_t> data, uint16_t value = 0, uint16_t index = 0) {
  return Write::vendor(request, std::move(data), value, index);
}

// Whether `part` occurs in `log` in its order (other writes between allowed).
inline bool in_order(const Writes& log, const Writes& part) {
  auto at = log.begin();
  for (const Write& w : part) {
    at = std::find(at, log.end(), w);
    if (at == log.end()) return false;
    ++at;
  }
  return true;
}

inline size_t count(const Writes& log, const Write& w) { return static_cast<size_t>(std::count(log.begin(), log.end(), w)); }

// The writes of one kind.
inline Writes only(const Writes& log, Write::To to) {
  Writes out;
  std::copy_if(log.begin(), log.end(), std::back_inserter(out), [&](const Write& w) { return w.to == to; });
  return out;
}

// One sensor register per byte of `value`, low byte first, from `reg` on (addressing form 0).
inline Writes bytes_of(uint16_t reg, uint64_t value, int count) {
  Writes w;
  for (int i = 0; i < count; ++i) w.push_back(sensor(0, static_cast<uint16_t>(reg + i), value >> (8 * i) & 0xFF));
  return w;
}

inline Writes join(std::initializer_list<Writes> parts) {
  Writes out;
  for (const Writes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The payload of the long-frame request for a frame of `vmax` lines.
inline std::vector<uint8_t> command_of(uint32_t vmax) {
  const auto c = long_frame_command(vmax);
  return {c.begin(), c.end()};
}

// Memory for frames of a few MB instead of a whole sensor.
constexpr uint32_t kTestMemory = 12u << 20;

template <typename Base>
class Sized : public Base {
 public:
  uint32_t GetChipMemoryLength() override { return memory; }
  uint32_t memory = kTestMemory;
};

constexpr uint32_t kDdrPacket = 16384;
const std::vector<uint8_t> kSync{0xEE, 0x11, 0xDD, 0x22};

// The camera's DDR memory holding a previous frame and the frame to read, frame 1 of the stream
// (`bytes` patterned bytes, see SimHvxCamera::stream_byte), each closed by the sync pattern, on
// the stream endpoint 0x81. The fill level first tells the packets the reader takes in its
// first cycle: the previous frame and all whole packets of the frame, whose short last packet
// then comes in the second; afterwards it tells what is left. `extra` changes the frame. The
// level counts in units of `unit` bytes, as the reader is told to. `head` replaces the first bytes
// of every frame (a GPS header, say).
inline void ddr_holds(Sim::SimHvxCamera& camera, uint32_t bytes, Sim::SimHvxCamera::Frame_Change change = {},
                      uint32_t unit = 2048, std::vector<uint8_t> head = {}) {
  const uint32_t last = (bytes + 4) % kDdrPacket;
  ASSERT_GE(last, 4u) << "the frame's last packet carries the sync pattern whole";
  Sim::SimHvxCamera::Stream s;
  s.on = true;
  s.endpoint = Sim::SimHvxCamera::kCoolerIn;
  s.body_bytes = bytes;
  s.ending = kSync;
  s.changes[1] = change;
  s.changes[2].stop = true;
  s.head = std::move(head);
  camera.set_stream(std::move(s));
  const uint64_t total = 2 * (uint64_t{bytes} + 4);
  const uint32_t first_cycle = (bytes + 4 + kDdrPacket - 1) / kDdrPacket + (bytes + 4) / kDdrPacket;
  camera.fill_level = [&camera, total, first_cycle, unit]() -> uint32_t {
    const uint64_t sent = camera.stream_bytes_sent();
    if (sent == 0) return first_cycle * (kDdrPacket / unit);
    return static_cast<uint32_t>((total > sent ? total - sent : 0) / unit);
  };
}

// As ddr_holds, but once the read has begun the level counts a started unit as stored, and
// `next` 2048-byte packets of the frame the camera has begun after it: the readers hold back a
// packet of their first cycle and `next` packets (of 2048 bytes) of their last, so they take
// the frame's short last packet in units.
inline void ddr_holds_started_units(Sim::SimHvxCamera& camera, uint32_t bytes, uint32_t next = 0,
                                    uint32_t unit = 2048) {
  ddr_holds(camera, bytes, {}, unit);
  const uint32_t first = camera.fill_level();
  const uint64_t total = 2 * (uint64_t{bytes} + 4);
  camera.fill_level = [&camera, first, total, next, unit]() -> uint32_t {
    const uint64_t sent = camera.stream_bytes_sent();
    if (sent == 0) return first;
    const uint64_t left = total > sent ? total - sent : 0;
    return static_cast<uint32_t>((left + unit - 1) / unit + (left ? next * (2048 / unit) : 0));
  };
}

// Live frames of `body` patterned bytes, each closed by the sync pattern, on the endpoint the
// HVX5III cameras stream on (0x81). `head` replaces the first bytes of every frame.
inline void stream_frames(Sim::SimHvxCamera& camera, uint32_t body, std::vector<uint8_t> head = {}) {
  Sim::SimHvxCamera::Stream s;
  s.on = true;
  s.endpoint = Sim::SimHvxCamera::kCoolerIn;
  s.body_bytes = body;
  s.ending = kSync;
  s.head = std::move(head);
  camera.set_stream(std::move(s));
}

// The frame the live engine queues from a frame body the camera sent: the body itself for the
// cameras whose image starts with the transfer, else the bytes after the first four and the
// ending.
inline std::vector<uint8_t> queued_frame(const std::vector<uint8_t>& body, bool image_at_start) {
  if (image_at_start) return body;
  std::vector<uint8_t> frame(body.begin() + 4, body.end());
  frame.insert(frame.end(), kSync.begin(), kSync.end());
  return frame;
}

// Frame 1 of the stream: what the DDR read delivers.
inline std::vector<uint8_t> ddr_frame(const Sim::SimHvxCamera& camera, uint32_t bytes) {
  const std::vector<uint8_t> sent = camera.stream_frame(1);
  return {sent.begin(), sent.begin() + bytes};
}

// 16-bit samples from the camera's most significant byte first.
inline std::vector<uint16_t> samples_from_camera(const std::vector<uint8_t>& sent) {
  std::vector<uint16_t> out(sent.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint16_t>(sent[2 * i] << 8 | sent[2 * i + 1]);
  return out;
}

}  // namespace hvx_sensor_test
