// The GVSP receiver against its references, timed in the same iterations (counter "ratio"):
//
// - Reassembly: a 2048 x 2048 8-bit block from 9000-byte datagrams held in memory, decoded as
//   the receiver thread decodes them, against one memcpy of the block into the same pool
//   buffer (the pool's buffers take turns, so both write memory the cache lost meanwhile).
// - Loopback: the receiver thread taking a block's datagrams from its socket and handing the
//   frame to the pool, against a plain select-and-recvfrom loop taking the same datagrams
//   from the same sender. The sender keeps few datagrams in flight, so that the socket's
//   buffer never overflows; "lost" counts the blocks the receiver lost.
//
// The counter "allocations_per_frame" shows what the receiver allocates per frame.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "libVNTCameraSDK/src/FrameBucket.h"
#include "libVNTCameraSDK/src/GVSPReceiverBySocket.h"
#include "libVNTCameraSDK/src/GigeCameraBySocket.h"
#include "libVNTCameraSDK/src/Gige_Bytes.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "sim/Sim_Vnt_Gige_Camera.h"
#include "sim/Sim_Vnt_Sensor.h"

namespace {

using bench_support::Ratio;
using bench_support::seconds;

constexpr uint32_t kWidth = 2048, kHeight = 2048, kPacket = 9000;
constexpr vnt::SensorTypeE kSensor = 63;

void quiet(const char*) {}

// A UDP socket on 127.0.0.1 of the benchmark's own.
struct Plain_Socket {
  Plain_Socket() {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~Plain_Socket() { ::close(fd); }
  int fd;
  uint16_t port;
};

// A camera whose stream the benchmark sends itself: the simulated camera answers the
// commands, its stream port is the sender's.
struct Stream_Bench {
  explicit Stream_Bench(uint16_t sender_port) {
    vnt::set_log_sink(&quiet);
    Sim::Vnt_Sensor_Setup s;
    s.type = kSensor;
    s.image = {static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight),
               static_cast<int32_t>(kWidth * kHeight), 0x01080000, 0, 0, 0};
    sensor = std::make_unique<Sim::Sim_Vnt_Sensor_Registration>(s);
    Sim::Vnt_Gige_Setup setup;
    setup.sensor_type = kSensor;
    setup.stream_capability = 0;  // no probe: the size is the requested one
    camera = std::make_unique<Sim::Sim_Vnt_Gige_Camera>(setup);
    camera->set_auto_frames(false);
    camera->set_reg(vnt::gvcp::stream_source_port, sender_port);
    const vnt::Gige_Record record = camera->record();
    vnt::Gige_Options options;
    options.network.control_port = camera->port();
    options.network.broadcast_target = "127.0.0.1";
    device = std::make_shared<vnt::CGigeCameraBySocket>("BENCH", "m", "v1.2", "lo", record.data(),
                                                        options);
    pool = vnt::CFrameBucket::Create(6);
    client = pool->CreateBucketClient();
    vnt::CameraInitParam param{};
    param.packetSize = kPacket;
    ok = device->Open(0) == 0 && device->OpenStream(pool->GetProducer(), &param) == 0;
    if (ok) receiver = static_cast<vnt::CGVSPReceiverBySocket*>(device->GvspReceiver());
    stream_address = QMComponent::Address("127.0.0.1", sender_port);
  }
  ~Stream_Bench() {
    device->StopCapture();
    device->CloseStream();
    if (device->OpenCount() > 0) device->Close();
    pool->DestroyBucketClient(client);
    vnt::set_log_sink(nullptr);
  }
  // Takes the newest frame, so that the pool's buffers come free again; its block id.
  int take_frame(int32_t wait_ms) {
    vnt::CFrameBufferShared frame;
    if (client->GetFrame(frame, wait_ms) != 0) return -1;
    const int number = frame->GetFrameNo();
    client->ReleaseFrame(frame);
    return number;
  }

  std::unique_ptr<Sim::Sim_Vnt_Sensor_Registration> sensor;
  std::unique_ptr<Sim::Sim_Vnt_Gige_Camera> camera;
  std::shared_ptr<vnt::CGigeCameraBySocket> device;
  std::shared_ptr<vnt::CFrameBucket> pool;
  vnt::CFrameBucketClient* client = nullptr;
  vnt::CGVSPReceiverBySocket* receiver = nullptr;
  QMComponent::Address stream_address;
  bool ok = false;
};

// Every datagram of one block, with its block id set in place per frame.
std::vector<std::vector<uint8_t>> block_datagrams(const Sim::Gvsp_Block& block) {
  std::vector<std::vector<uint8_t>> datagrams;
  for (uint32_t id = 0; id <= block.trailer_id(); ++id) datagrams.push_back(block.datagram(id));
  return datagrams;
}

void set_block(std::vector<std::vector<uint8_t>>& datagrams, uint16_t id) {
  for (auto& d : datagrams) vnt::gige_bytes::put16(d.data() + 2, id);
}

uint16_t next_block(uint16_t id) { return static_cast<uint16_t>(id == 0xFFFF ? 1 : id + 1); }

void BM_GvspReassembly_2048x2048_vs_memcpy(benchmark::State& state) {
  Plain_Socket sender;
  Stream_Bench bench(sender.port);
  if (!bench.ok) {
    state.SkipWithError("the camera's stream did not open");
    return;
  }
  const Sim::Gvsp_Block block = Sim::gvsp_block(1, kWidth, kHeight, kPacket - 36, 7);
  auto datagrams = block_datagrams(block);
  uint16_t id = 1;
  const auto decode = [&] {
    for (const auto& d : datagrams) bench.receiver->DecodePacket(d.data(), d.size(), bench.stream_address);
  };
  // Every pool buffer reaches the frame size.
  for (int i = 0; i < 8; ++i, id = next_block(id)) {
    set_block(datagrams, id);
    decode();
    bench.take_frame(0);
  }
  Ratio ratio;
  long allocations = 0, frames = 0, delivered = 0;
  for (auto _ : state) {
    set_block(datagrams, id);
    const long before = allocation_count.load();
    ratio.unit += seconds(decode);
    allocations += allocation_count.load() - before;
    ++frames;
    // The reference copies the whole block into the same pool buffer.
    vnt::CFrameBufferShared frame;
    if (bench.client->GetFrame(frame, 0) != 0) {
      state.SkipWithError("the block was not delivered");
      break;
    }
    delivered += frame->GetFrameNo() == id;
    uint8_t* into = frame->GetBuffer();
    ratio.reference +=
        seconds([&] { std::memcpy(into, block.image.data(), block.image.size()); });
    benchmark::DoNotOptimize(into);
    benchmark::ClobberMemory();
    bench.client->ReleaseFrame(frame);
    id = next_block(id);
  }
  ratio.report(state);
  state.counters["allocations_per_frame"] =
      frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
  state.counters["datagrams_per_frame"] = static_cast<double>(datagrams.size());
  state.counters["frames_delivered"] = static_cast<double>(delivered);
  state.counters["lost"] = static_cast<double>(bench.receiver->LostTotal());
}
BENCHMARK(BM_GvspReassembly_2048x2048_vs_memcpy)->Unit(benchmark::kMillisecond);

// A plain receiver: select, then recvfrom into one buffer, counting the datagrams. Its socket
// asks for the receive buffer the stream receiver asks for.
class Plain_Receiver {
 public:
  Plain_Receiver() {
    const int size = 0xA00000;
    ::setsockopt(m_socket.fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    m_thread = std::thread([this] { run(); });
  }
  ~Plain_Receiver() {
    m_stop = true;
    m_thread.join();
  }
  uint16_t port() const { return m_socket.port; }
  long taken() const { return m_taken.load(); }

 private:
  void run() {
    std::vector<uint8_t> buffer(9200);
    while (!m_stop.load()) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(m_socket.fd, &set);
      timeval wait{0, 30000};
      if (::select(m_socket.fd + 1, &set, nullptr, nullptr, &wait) <= 0) continue;
      sockaddr_in from{};
      socklen_t n = sizeof from;
      if (::recvfrom(m_socket.fd, buffer.data(), buffer.size(), 0,
                     reinterpret_cast<sockaddr*>(&from), &n) >= 0)
        m_taken.fetch_add(1, std::memory_order_release);
    }
  }
  Plain_Socket m_socket;
  std::atomic<bool> m_stop{false};
  std::atomic<long> m_taken{0};
  std::thread m_thread;
};

// Sends the datagrams to `port`, never more than a few ahead of what `taken` reports, so that
// even a small receive buffer keeps them all. False when they stop being taken (lost).
template <typename Taken>
bool send_paced(int fd, uint16_t port, const std::vector<std::vector<uint8_t>>& datagrams,
                long base, Taken&& taken) {
  constexpr long kWindow = 8;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  const auto wait_for = [&](long count) {
    const auto give_up = bench_support::Clock::now() + std::chrono::seconds(5);
    while (taken() < count)
      if (bench_support::Clock::now() > give_up) return false;
    return true;
  };
  long sent = 0;
  for (const auto& d : datagrams) {
    if (!wait_for(base + sent - kWindow + 1)) return false;
    ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ++sent;
  }
  return wait_for(base + sent);
}

void BM_GvspReceiver_Loopback_vs_select_recvfrom(benchmark::State& state) {
  Plain_Socket sender;
  Stream_Bench bench(sender.port);
  if (!bench.ok || bench.device->StartCapture() != 0) {
    state.SkipWithError("the camera's stream did not start");
    return;
  }
  const uint16_t port = bench.receiver->GetLocalPort();
  Plain_Receiver plain;
  const Sim::Gvsp_Block block = Sim::gvsp_block(1, kWidth, kHeight, kPacket - 36, 7);
  auto datagrams = block_datagrams(block);
  const auto taken_by_receiver = [&] { return bench.receiver->Datagrams(); };
  const auto taken_by_plain = [&] { return plain.taken(); };
  uint16_t id = 1;
  long plain_base = 0;
  bool taken = true;
  const auto frame = [&] {
    set_block(datagrams, id);
    const long base = bench.receiver->Datagrams();
    taken &= send_paced(sender.fd, port, datagrams, base, taken_by_receiver);
    bench.take_frame(5000);
    id = next_block(id);
  };
  for (int i = 0; i < 8; ++i) frame();  // every pool buffer reaches the frame size

  Ratio ratio;
  long allocations = 0, frames = 0;
  for (auto _ : state) {
    const long before = allocation_count.load();
    ratio.unit += seconds(frame);
    allocations += allocation_count.load() - before;
    ++frames;
    ratio.reference += seconds([&] {
      taken &= send_paced(sender.fd, plain.port(), datagrams, plain_base, taken_by_plain);
      plain_base += static_cast<long>(datagrams.size());
    });
    if (!taken) {
      state.SkipWithError("datagrams were lost on loopback");
      break;
    }
  }
  ratio.report(state);
  vnt::tFrameStatistics statistics{};
  bench.pool->GetStatistics(&statistics);
  state.counters["allocations_per_frame"] =
      frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
  state.counters["frames_full"] = statistics.full;
  state.counters["lost"] = static_cast<double>(bench.receiver->LostTotal());
  state.counters["dropped"] = static_cast<double>(bench.receiver->DroppedTotal());
}
BENCHMARK(BM_GvspReceiver_Loopback_vs_select_recvfrom)->Unit(benchmark::kMillisecond);

}  // namespace
