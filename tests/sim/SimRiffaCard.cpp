/*
 * Answers the channel driver's requests from memory, so a client can run against a scripted card.
 * send logs each packet, reads its header words and then either changes a camera's frame memory or
 * queues a reply on a channel; receive later hands out that reply, or the next chunk of frame
 * memory on a data channel. Tests load frames and switch behaviour from the other side and read
 * back the logs and counters. One mutex guards the logs, queues and frame memory that both sides
 * share.
 */
#include "sim/SimRiffaCard.h"

#include <errno.h>

#include <algorithm>
#include <cstring>

namespace Sim {

namespace {

// send compares these with little-endian words of a packet: the magics with the word at byte 12,
// the commands with the word at byte 8.
constexpr uint32_t kMagicRead = 0x55EEAACC;
constexpr uint32_t kMagicWrite = 0xAAEE3322;
constexpr uint32_t kRegRead = 0x00005555;
constexpr uint32_t kRegWrite = 0x66666665;
constexpr uint32_t kNiosWrite = 0x00007771;
constexpr uint8_t kChunkTrailer[4] = {0xD1, 0x9C, 0xFA, 0x35};

// A vector too short for the word reads as 0, which equals none of the magics or commands, so send
// can look at the header words before it checks a packet's length.
uint32_t get32(const std::vector<uint8_t>& p, size_t at) {
  if (p.size() < at + 4) return 0;
  return uint32_t{p[at]} | uint32_t{p[at + 1]} << 8 | uint32_t{p[at + 2]} << 16 | uint32_t{p[at + 3]} << 24;
}

void put32(std::vector<uint8_t>& p, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

SimRiffaCard::SimRiffaCard() = default;

void SimRiffaCard::set_silent(bool silent) {
  std::scoped_lock lock(mutex_);
  silent_ = silent;
}

void SimRiffaCard::set_ddr_registers(std::array<int, 4> values) {
  std::scoped_lock lock(mutex_);
  ddr_registers_ = values;
}

void SimRiffaCard::set_vendor_reply_words(uint32_t words) {
  std::scoped_lock lock(mutex_);
  vendor_reply_words_ = words;
}

// The shifted term keeps the pattern from repeating from one 512-byte block to the next. For n =
// 1, byte 0 is 41 + 3 = 44, while byte 512 is 45, as 512 * 13 is a multiple of 256.
std::vector<uint8_t> SimRiffaCard::frame_image(uint32_t n, uint32_t bytes) {
  std::vector<uint8_t> image(bytes);
  for (uint32_t i = 0; i < bytes; ++i) image[i] = static_cast<uint8_t>(i * 13 + (i >> 9) + n * 41 + 3);
  return image;
}

void SimRiffaCard::add_frame(int32_t data_channel, const std::vector<uint8_t>& image) {
  // 16 bytes go in front of the image and 8 behind, then the sum is rounded up to whole chunks. An
  // image of 15,728,616 bytes fills one chunk exactly; one byte more takes two.
  const uint64_t framed = 16 + image.size() + sizeof kTail;
  const uint64_t padded = (framed + kChunkBytes - 1) / kChunkBytes * kChunkBytes;
  std::vector<uint8_t> bytes(padded, 0);
  std::memcpy(bytes.data(), kHead, sizeof kHead);
  for (int i = 8; i < 16; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
  std::memcpy(bytes.data() + 16, image.data(), image.size());
  std::memcpy(bytes.data() + 16 + image.size(), kTail, sizeof kTail);
  // The frame is built before the lock is taken, so a client thread is held up only for the push
  // and not for the large copy.
  std::scoped_lock lock(mutex_);
  memory_[data_channel].frames.push_back(std::move(bytes));
}

void SimRiffaCard::add_bytes(int32_t data_channel, const std::vector<uint8_t>& bytes) {
  // The lower limit of 1 makes an empty input one chunk of zeros, so a call adds at least one
  // chunk to receive.
  const uint64_t padded = std::max<uint64_t>(1, (bytes.size() + kChunkBytes - 1) / kChunkBytes) * kChunkBytes;
  std::vector<uint8_t> memory(padded, 0);
  std::copy(bytes.begin(), bytes.end(), memory.begin());
  std::scoped_lock lock(mutex_);
  memory_[data_channel].frames.push_back(std::move(memory));
}

std::vector<SimRiffaCard::Packet> SimRiffaCard::sent() const {
  std::scoped_lock lock(mutex_);
  return sent_;
}

std::vector<SimRiffaCard::Packet> SimRiffaCard::sent_on(int32_t channel) const {
  std::scoped_lock lock(mutex_);
  std::vector<Packet> found;
  for (const Packet& p : sent_)
    if (p.channel == channel) found.push_back(p);
  return found;
}

std::vector<SimRiffaCard::Receive> SimRiffaCard::receives() const {
  std::scoped_lock lock(mutex_);
  return receives_;
}

int SimRiffaCard::resets() const {
  std::scoped_lock lock(mutex_);
  return resets_;
}

int SimRiffaCard::opens() const {
  std::scoped_lock lock(mutex_);
  return opens_;
}

int SimRiffaCard::open_descriptors() const {
  std::scoped_lock lock(mutex_);
  return open_fds_;
}

uint64_t SimRiffaCard::ddr_bytes(int32_t data_channel) const {
  std::scoped_lock lock(mutex_);
  const auto it = memory_.find(data_channel);
  return it == memory_.end() ? 0 : held(it->second);
}

uint64_t SimRiffaCard::chunk_requests(int32_t data_channel) const {
  std::scoped_lock lock(mutex_);
  const auto it = memory_.find(data_channel);
  return it == memory_.end() ? 0 : it->second.chunk_requests;
}

uint64_t SimRiffaCard::chunks_sent(int32_t data_channel) const {
  std::scoped_lock lock(mutex_);
  const auto it = memory_.find(data_channel);
  return it == memory_.end() ? 0 : it->second.chunks_sent;
}

// Only the packet and receive logs are emptied; the counters, queued replies and frame memory
// stay.
void SimRiffaCard::clear_log() {
  std::scoped_lock lock(mutex_);
  sent_.clear();
  receives_.clear();
}

// The offset lies within the front frame and returns to 0 when that frame is dropped, so the
// subtraction can't go below zero. The caller holds the lock.
uint64_t SimRiffaCard::held(const Memory& m) const {
  uint64_t bytes = 0;
  for (const auto& f : m.frames) bytes += f.size();
  return bytes - m.offset;
}

// A camera owns two neighbouring channels: with data_channel 1 it is found for 1 and 2. Callers
// compare the channel themselves to tell data from command.
const SimRiffaCard::Camera* SimRiffaCard::camera_on(int32_t channel) const {
  for (const Camera& c : cameras)
    if (c.data_channel == channel || c.data_channel + 1 == channel) return &c;
  return nullptr;
}

int SimRiffaCard::open(const char* path, int /*flags*/) {
  std::scoped_lock lock(mutex_);
  if (!present || std::strcmp(path, Hvxccd::kRiffaPath) != 0) {
    errno = ENOENT;
    return -1;
  }
  ++opens_;
  ++open_fds_;
  return next_fd_++;
}

int SimRiffaCard::close(int /*fd*/) {
  std::scoped_lock lock(mutex_);
  --open_fds_;
  return 0;
}

// The lock is taken per request and not here, because send and receive lock the same non-recursive
// mutex themselves. The descriptor is not looked at.
int SimRiffaCard::ioctl(int /*fd*/, unsigned long request, void* argument) {
  switch (request) {
    case Hvxccd::kRiffaList: {
      auto* list = static_cast<Hvxccd::FpgaInfoList*>(argument);
      *list = Hvxccd::FpgaInfoList{};
      list->num_fpgas = 1;
      list->id[0] = card_id;
      list->channels[0] = channels;
      std::snprintf(list->name[0], sizeof list->name[0], "%s", name.c_str());
      list->vid[0] = pci_vid;
      list->did[0] = pci_did;
      return 0;
    }
    case Hvxccd::kRiffaReset: {
      std::scoped_lock lock(mutex_);
      ++resets_;
      return 0;
    }
    case Hvxccd::kRiffaSend: return send(*static_cast<const Hvxccd::FpgaChannelIo*>(argument));
    case Hvxccd::kRiffaReceive: return receive(*static_cast<const Hvxccd::FpgaChannelIo*>(argument));
    default: errno = ENOTTY; return -1;
  }
}

int SimRiffaCard::send(const Hvxccd::FpgaChannelIo& io) {
  std::scoped_lock lock(mutex_);
  Packet p;
  p.card = io.cardId;
  p.channel = io.channel;
  p.words = io.words;
  p.timeout_ms = io.timeoutMs;
  const auto* data = static_cast<const uint8_t*>(io.buffer);
  p.bytes.assign(data, data + size_t{io.words} * 4);
  sent_.push_back(p);
  // A silent card still logs the packet and reports its words as accepted, but queues no reply and
  // changes no frame memory.
  if (silent_) return static_cast<int>(io.words);
  const std::vector<uint8_t>& b = p.bytes;
  const uint32_t kind = get32(b, 4), command = get32(b, 8), tag = get32(b, 12);
  if (io.channel == 0 && tag == kMagicRead && command == kRegRead && kind == 2) {
    // The register block; registers 6 to 9 count the frame memory of the last camera that
    // sent a command.
    std::vector<uint8_t> reply(64, 0);
    // Until a command channel has been used this is -1, and the count stays 0 when no camera
    // matches.
    const Camera* cam = camera_on(last_command_channel_);
    uint64_t units = 0;
    if (cam) {
      const auto it = memory_.find(cam->data_channel);
      if (it != memory_.end()) units = held(it->second) / 8;
    }
    // Each register set to 0 or more overrides its own byte; the others carry the count, low byte
    // first. One full chunk is 15,728,640 / 8 = 0x1E0000 units, so registers 6 to 9 read 0x00,
    // 0x00, 0x1E, 0x00.
    for (int r = 0; r < 4; ++r)
      reply[16 + 6 + r] = static_cast<uint8_t>(ddr_registers_[r] >= 0 ? ddr_registers_[r] : (units >> (8 * r)) & 0xFF);
    replies_[0].push_back(std::move(reply));
  } else if (io.channel == 0 && tag == kMagicRead && command == kRegRead && kind == 7) {
    std::vector<uint8_t> reply(112, 0);
    put32(reply, 0, get32(b, 0));
    put32(reply, 12, kMagicRead);
    std::copy(version.begin(), version.end(), reply.begin() + 18);
    reply[34] = static_cast<uint8_t>(temperature_raw);
    reply[35] = static_cast<uint8_t>(temperature_raw >> 8);
    replies_[0].push_back(std::move(reply));
  } else if (const Camera* cam = camera_on(io.channel); cam && io.channel == cam->data_channel + 1) {
    last_command_channel_ = io.channel;
    if (tag == kMagicWrite && command == kRegWrite && kind == 3) {
      // Bytes 16 and 17 hold one register and its value, bytes 22 and 23 another. The two tests
      // are separate, so one packet can clear the memory and ask for a chunk.
      if (b.size() >= 48 && b[16] == 10 && b[17] == 1) {
        Memory& m = memory_[cam->data_channel];
        m.frames.clear();
        m.offset = 0;
      }
      if (b.size() >= 48 && b[22] == 13 && b[23] == 0xFF && std::memcmp(b.data() + 44, kChunkTrailer, 4) == 0)
        ++memory_[cam->data_channel].chunk_requests;
    } else if (tag == kMagicWrite && command == kNiosWrite && kind == 7 && b.size() >= 112) {
      const uint8_t req = b[17];
      const uint16_t value = static_cast<uint16_t>(b[18] | b[19] << 8);
      const uint16_t index = static_cast<uint16_t>(b[20] | b[21] << 8);
      const uint16_t length = static_cast<uint16_t>(b[22] | b[23] << 8);
      std::array<uint8_t, 80> answer{};
      if (req == 0xD5 && index == 4) {
        answer[0] = static_cast<uint8_t>(cam->vid >> 8);
        answer[1] = static_cast<uint8_t>(cam->vid);
        answer[2] = static_cast<uint8_t>(cam->pid >> 8);
        answer[3] = static_cast<uint8_t>(cam->pid);
        answer[4] = cam->colour ? 1 : 0;
      } else if (req == 0xD5 && index == 9) {
        std::copy(cam->serial.begin(), cam->serial.end(), answer.begin());
      } else if (vendor_answer) {
        // The payload starts at byte 24 and is cut to 64 bytes, which stays inside the 112 bytes
        // checked above. The callback runs under the card's lock, so it must not call the card's
        // locking methods.
        const std::vector<uint8_t> payload(b.begin() + 24, b.begin() + 24 + std::min<uint16_t>(length, 64));
        answer = vendor_answer(req, value, index, payload);
      }
      // The full 112-byte reply is cut or zero-extended to the set length. With 10 words the
      // client gets 40 bytes: the 16-byte header and the first 24 bytes of the answer.
      std::vector<uint8_t> reply(size_t{vendor_reply_words_} * 4, 0);
      std::vector<uint8_t> whole(112, 0);
      put32(whole, 0, get32(b, 0));
      put32(whole, 12, kMagicWrite);
      std::copy(answer.begin(), answer.end(), whole.begin() + 16);
      std::copy(whole.begin(), whole.begin() + std::min<size_t>(reply.size(), whole.size()), reply.begin());
      replies_[io.channel].push_back(std::move(reply));
    }
  }
  return static_cast<int>(io.words);
}

int SimRiffaCard::receive(const Hvxccd::FpgaChannelIo& io) {
  std::scoped_lock lock(mutex_);
  Receive r;
  r.channel = io.channel;
  r.words = io.words;
  r.timeout_ms = io.timeoutMs;
  auto* out = static_cast<uint8_t*>(io.buffer);
  const size_t room = size_t{io.words} * 4;
  if (!silent_) {
    const Camera* cam = camera_on(io.channel);
    if (cam && io.channel == cam->data_channel) {
      Memory& m = memory_[cam->data_channel];
      // A buffer smaller than a chunk gets 0 words and leaves the memory as it was. Frames are
      // stored in whole chunks, so the copy can't run past the front one.
      if (!m.frames.empty() && room >= kChunkBytes) {
        const std::vector<uint8_t>& front = m.frames.front();
        std::memcpy(out, front.data() + m.offset, kChunkBytes);
        m.offset += kChunkBytes;
        if (m.offset >= front.size()) {
          m.frames.pop_front();
          m.offset = 0;
        }
        ++m.chunks_sent;
        r.result = static_cast<int32_t>(kChunkBytes / 4);
      }
    } else if (auto it = replies_.find(io.channel); it != replies_.end() && !it->second.empty()) {
      const std::vector<uint8_t> reply = std::move(it->second.front());
      it->second.pop_front();
      // The reply has already left the queue, so what doesn't fit into a short buffer is lost and
      // not kept for the next receive.
      const size_t n = std::min(room, reply.size());
      std::memcpy(out, reply.data(), n);
      r.result = static_cast<int32_t>(n / 4);
    }
  }
  // Receives that found nothing are logged too, with result 0.
  receives_.push_back(r);
  return r.result;
}

}  // namespace Sim
