// The stream of a GigE camera: its channel registers, the packet-size probe and the receiver.

#include <cassert>
#include <chrono>
#include <vector>

#include "libVNTCameraSDK/src/FrameBucket.h"
#include "libVNTCameraSDK/src/GVSPReceiverBySocket.h"
#include "libVNTCameraSDK/src/GigeCamera.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {

using QMComponent::Address;
using QMComponent::SocketException;

namespace {

constexpr uint32_t kMinPacket = 576, kMaxPacket = 9000, kProbeFloor = 1500;
// IP, UDP and GVSP headers of every stream datagram.
constexpr uint32_t kPacketOverhead = 36;
constexpr uint32_t kIpUdpHeaders = 28;
constexpr int kStreamBufferBytes = 0xA00000;

}  // namespace

int CGigeCamera::OpenStream(CFrameBucketProducer* producer, CameraInitParam* param) {
  {
    std::scoped_lock hold(m_cmdLock);
    assert(m_gvcpSocket.IsOpened() && "m_gvcpSocket.IsOpened()");
    if (!m_gvcpSocket.IsOpened()) return -2;
  }
  if (!producer || !param) return CAMERA_STATUS_PARAMETER_INVALID;
  if (param->packetSize < static_cast<int32_t>(kMinPacket) ||
      param->packetSize > static_cast<int32_t>(kMaxPacket))
    return CAMERA_STATUS_PARAMETER_INVALID;
  if (m_streamOpened.load()) CloseStream();
  m_packetSize = static_cast<uint32_t>(param->packetSize) & ~3u;

  if (InitSensor(param) != CAMERA_STATUS_SUCCESS) {
    VNT_LOG("Sensor initialize failed");
    release_control();
    return CAMERA_STATUS_STREAM_FAILED;
  }
  WriteRegs({gvcp::stream_port, 0, gvcp::stream_destination, 0});
  uint32_t source_port = 0;
  int status = ReadReg(gvcp::stream_source_port, &source_port);
  if (status == CAMERA_STATUS_SUCCESS && (source_port == 0 || source_port > 0xFFFF)) status = -14;
  if (status != CAMERA_STATUS_SUCCESS) {
    VNT_LOG("Read stream channel source port failed");
    release_control();
    return status;
  }
  const Address stream(m_controlIp.load(), static_cast<uint16_t>(source_port));
  if (m_probeSupported.load() && m_acquisitionRegisters.load()) DetechMaximumPacketSize(&stream);

  std::unique_ptr<CGVSPReceiver> receiver = CreateGvspReceiver(&stream);
  receiver->Init(m_packetSize.load() - kPacketOverhead);
  status = receiver->OpenStream(producer);
  if (status != CAMERA_STATUS_SUCCESS) {
    VNT_LOG("Create GVSP Receiver failed");
    receiver->Release();
    release_control();
    return status;
  }
  producer->SetStreamStatus(0);
  {
    std::scoped_lock hold(m_producerLock);
    m_producer = producer;
  }
  m_gvspReceiver = std::move(receiver);
  m_streamOpened = true;
  VNT_LOG("GigE Open stream successfully");
  return CAMERA_STATUS_SUCCESS;
}

int CGigeCamera::CloseStream() {
  if (!m_streamOpened.exchange(false)) return CAMERA_STATUS_SUCCESS;
  if (m_gvspReceiver) {
    m_gvspReceiver->StopCapture();
    m_gvspReceiver->CloseStream();
    m_gvspReceiver->Release();
    m_gvspReceiver.reset();
  }
  {
    // The pool may go once the stream is closed: the heartbeat no longer reports to it.
    std::scoped_lock hold(m_producerLock);
    m_producer = nullptr;
  }
  m_streamStarted = false;
  VNT_LOG("Close gige stream");
  return CAMERA_STATUS_SUCCESS;
}

int CGigeCamera::StartStream() {
  assert(m_gvspReceiver != nullptr && "m_gvspReceiver != NULL");
  if (!m_gvspReceiver) return CAMERA_STATUS_FAILED;
  m_streamStarted = true;
  VNT_LOG("Start gige camera stream successfully");
  return CAMERA_STATUS_SUCCESS;
}

int CGigeCamera::StopStream() {
  if (m_streamStarted.exchange(false)) VNT_LOG("Stop gige camera stream");
  return CAMERA_STATUS_SUCCESS;
}

int CGigeCamera::StartCapture() {
  if (!m_gvspReceiver) return CAMERA_STATUS_FAILED;
  const uint16_t port = m_gvspReceiver->GetLocalPort();
  const int status = WriteRegs({gvcp::packet_size, m_packetSize.load(), gvcp::stream_port, port,
                                gvcp::stream_destination, 0xFFFFFFFF});
  if (status != CAMERA_STATUS_SUCCESS) {
    VNT_LOG("Write gige camera start stream register failed");
    WriteRegs({gvcp::stream_port, 0, gvcp::stream_destination, 0});
    return status;
  }
  if (m_acquisitionRegisters.load()) WriteReg(gvcp::acquisition_start, 1);
  VNT_LOG("GigE camera start capture, GVSP UDP port %u", static_cast<unsigned>(port));
  return m_gvspReceiver->StartCapture();
}

int CGigeCamera::StopCapture() {
  if (m_acquisitionRegisters.load()) WriteReg(gvcp::acquisition_stop, 1);
  WriteRegs({gvcp::stream_port, 0, gvcp::stream_destination, 0});
  if (!m_gvspReceiver) return CAMERA_STATUS_FAILED;
  VNT_LOG("GigE camera stop capture");
  m_gvspReceiver->StopCapture();
  return CAMERA_STATUS_SUCCESS;
}

int CGigeCamera::DetechMaximumPacketSize(const Address* stream_address) {
  uint32_t n = m_packetSize.load();
  if (n == kProbeFloor) return CAMERA_STATUS_SUCCESS;
  uint32_t config = 0;
  int status = ReadReg(gvcp::stream_config, &config);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (!(config & 0x200000) &&
      (status = WriteReg(gvcp::stream_config, config | 0x200000)) != CAMERA_STATUS_SUCCESS)
    return status;

  QMComponent::UDP probe;
  int result = CAMERA_STATUS_SUCCESS;
  try {
    probe.open();
    if (probe.bind(uint16_t{0}) != 0) throw SocketException("[bind] failed");
    // The first datagram from this port opens the path from the camera's stream port.
    const uint8_t dummy = 0;
    if (probe.send(*stream_address, &dummy, 1) != 1) {
      VNT_LOG("Send a GVSP dummy packet to GigE Camera failed");
      probe.close();
      return CAMERA_STATUS_FAILED;
    }
    probe.set_buffer_sizes(0, kStreamBufferBytes);
    status = WriteRegs({gvcp::stream_port, probe.get_address().port(), gvcp::stream_destination,
                        0xFFFFFFFF});
    if (status != CAMERA_STATUS_SUCCESS) {
      probe.close();
      return status;
    }
    std::vector<uint8_t> buffer(n);
    using Clock = std::chrono::steady_clock;
    while (n > kProbeFloor) {
      if ((status = WriteReg(gvcp::packet_size, n | 0xC0000000)) != CAMERA_STATUS_SUCCESS) {
        result = status;
        break;
      }
      // The test packet of this size, from the camera's stream port; anything else waits on.
      bool arrived = false;
      const auto deadline = Clock::now() + std::chrono::milliseconds(m_options.timing.probe_ms);
      for (auto now = Clock::now(); !arrived && now < deadline; now = Clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        Address from;
        size_t size = buffer.size();
        const size_t got = probe.receive_timeout(static_cast<int>(left.count()) + 1, &from,
                                                 buffer.data(), &size);
        arrived = got == n - kIpUdpHeaders && from == *stream_address;
        if (got == 0 && from.port() == 0) break;  // the wait ended
      }
      if (arrived) break;
      n -= 1000;
      if (n <= kProbeFloor) {
        n = kProbeFloor;
        result = -14;
        break;
      }
    }
  } catch (const SocketException&) {
    result = -14;
  }
  probe.close();
  m_packetSize = n;
  return result;
}

}  // namespace vnt
