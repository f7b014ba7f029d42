/*
 * Drives one bulk transfer as a chain: PrepareRead submits a chunk, its completion on the event
 * thread books the bytes and calls PrepareRead again for the next chunk or frame. Slots move
 * between a free and a filling list under m_lock, and with one transfer the filling list holds at
 * most one slot. When no buffer is free, m_rearm stays set and UsbIdle tries again.
 * CreateFrameSlots and BindBucket come before StartCapture, and StopCapture must succeed before
 * CloseStream and Close, which assert a stopped stream.
 */
#include "libVNTCameraSDK/src/LibUsbFrameReceiver.h"

#include <algorithm>
#include <cassert>
#include <chrono>

#include "libVNTCameraSDK/src/QSDevice.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"
#include "sdk/usb/Usb_Library.h"

namespace vnt {
namespace {

constexpr unsigned char kEndpoint = 0x82;
constexpr int kStopPollMs = 10;
constexpr int kStopPolls = 200;  // 2 s

// Starts at the last byte, so p[0] ends up lowest whatever the host's byte order: 01 02 and six
// zero bytes give 0x0201.
uint64_t le64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

uint64_t steady_us() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

void CLibUsbFrame::AttachFrameBuf(const CFrameBufferShared& buffer) {
  assert(!m_frameBufShared && "!m_frameBufShared");
  m_frameBufShared = buffer;
  uint32_t expected = 0;
  buffer->GetBuffer(nullptr, &expected);
  m_chunkSize = std::min(expected, CLibUsbFrameReceiver::kMaxChunk);
  // Rounds up so that the tail gets its own chunk: 12,000,000 expected bytes make three chunks,
  // the last 1,514,240 bytes long. Zero expected bytes give zero chunks instead of a division by
  // zero.
  m_chunkCount = m_chunkSize ? (expected + m_chunkSize - 1) / m_chunkSize : 0;
  m_chunkIndex = 0;
  m_received = 0;
}

void CLibUsbFrame::DetachFrameBuf() {
  assert(m_frameBufShared && "m_frameBufShared");
  m_frameBufShared.reset();
}

CLibUsbFrameReceiver::CLibUsbFrameReceiver(CQSDevice* camera, libusb_device_handle* handle,
                                           libusb_transfer* transfer, int frameSize,
                                           int bufferSize, int headerSize, Device_Waits& waits,
                                           std::shared_ptr<CLibUsbContext> context)
    : m_camera(camera),
      m_handle(handle),
      m_transfer(transfer),
      m_context(std::move(context)),
      m_waits(waits),
      m_frameSize(frameSize),
      m_bufferSize(bufferSize),
      m_headerSize(headerSize) {
  // The event thread may call UsbIdle from here on; it does nothing while m_isRun is false.
  if (m_context) m_context->AddIdleClient(this);
}

CLibUsbFrameReceiver::~CLibUsbFrameReceiver() {
  if (m_context) m_context->RemoveIdleClient(this);
}

int CLibUsbFrameReceiver::CreateFrameSlots() {
  std::scoped_lock hold(m_lock);
  m_freeList.clear();
  for (CLibUsbFrame& slot : m_slots) {
    slot.m_receiver = this;
    m_freeList.push_back(&slot);
  }
  return CAMERA_STATUS_SUCCESS;
}

void CLibUsbFrameReceiver::BindBucket(CFrameBucketProducer* producer) {
  std::scoped_lock hold(m_lock);
  m_producer = producer;
  if (producer) producer->SetStreamStatus(0);
}

int CLibUsbFrameReceiver::StartCapture() {
  std::scoped_lock hold(m_lock);
  m_frameCounter = 0;
  const Read_Result result = PrepareRead();
  // With no_buffer the receiver counts as running, so UsbIdle can start the first read later,
  // although this call returns CAMERA_STATUS_FAILED. The lock keeps an early completion from
  // seeing m_isRun before it is set.
  m_isRun = result != Read_Result::failed;
  return result == Read_Result::started ? CAMERA_STATUS_SUCCESS : CAMERA_STATUS_FAILED;
}

int CLibUsbFrameReceiver::StopCapture() {
  std::unique_lock hold(m_lock);
  if (!m_isRun) return CAMERA_STATUS_SUCCESS;
  // Cleared before the wait, so the completion neither submits another read nor hands on its
  // frame; it returns the buffer empty without counting a loss.
  m_isRun = false;
  m_rearm = false;
  for (int poll = 0; !m_fillingList.empty(); ++poll) {
    if (poll == kStopPolls) {
      VNT_LOG("usb transfer not cancelled within %d ms", kStopPolls * kStopPollMs);
      return CAMERA_STATUS_FAILED;
    }
    // Cancelling only requests the end; the completion is what empties m_fillingList. Called on
    // the event thread this loop could only time out, since the completion has to run there.
    Orvix::usb_library().cancel_transfer(m_transfer);
    // The completion of the cancelled transfer takes the lock on the event thread.
    hold.unlock();
    m_waits.sleep_ms(kStopPollMs);
    hold.lock();
  }
  log_line(__func__, __LINE__, Log_Form::plain, Line_End::crlf, "Stop usb stream");
  return CAMERA_STATUS_SUCCESS;
}

int CLibUsbFrameReceiver::CloseStream() {
  std::scoped_lock hold(m_lock);
  assert(!m_isRun && "m_isRun == false");
  VNT_LOG("LibUsbFrameReceiver close stream");
  return CAMERA_STATUS_SUCCESS;
}

int CLibUsbFrameReceiver::Close() {
  std::scoped_lock hold(m_lock);
  assert(m_fillingList.empty() && "m_fillingList.empty()");
  for (CLibUsbFrame* slot : m_freeList)
    if (slot->m_frameBufShared) slot->DetachFrameBuf();
  // Without free slots PrepareRead gives no_buffer, so CreateFrameSlots must run again before
  // another capture.
  m_freeList.clear();
  return CAMERA_STATUS_SUCCESS;
}

bool CLibUsbFrameReceiver::TransferPending() {
  std::scoped_lock hold(m_lock);
  return !m_fillingList.empty();
}

void CLibUsbFrameReceiver::UsbIdle() {
  std::scoped_lock hold(m_lock);
  // An occupied filling list means the transfer is in flight, and PrepareRead would submit it a
  // second time.
  if (m_isRun && m_rearm && m_fillingList.empty()) PrepareRead();
}

// ---------------------------------------------------------------------------------------
// Reading (the receiver's lock held)

int CLibUsbFrameReceiver::Read(CLibUsbFrame* frame) {
  uint32_t capacity = 0, expected = 0;
  uint8_t* data = frame->m_frameBufShared->GetBuffer(&capacity, &expected);
  assert(data != nullptr && capacity > 0 && "pBuf != NULL && frameBufSize > 0");
  const uint32_t offset = frame->m_chunkSize * frame->m_chunkIndex;
  frame->m_chunkLength = std::min(frame->m_chunkSize, expected - offset);
  // The timeout of 0 means no limit: a silent camera keeps the transfer pending until data, an
  // error or a cancel ends it.
  libusb_fill_bulk_transfer(m_transfer, m_handle, kEndpoint, data + offset,
                            static_cast<int>(frame->m_chunkLength), &transfer_done, frame, 0);
  return Orvix::usb_library().submit_transfer(m_transfer) == 0 ? CAMERA_STATUS_SUCCESS
                                                                : CAMERA_STATUS_FAILED;
}

// Continues the filling slot if there is one, otherwise pairs a free slot with an empty buffer.
// The caller must know that no transfer is in flight.
CLibUsbFrameReceiver::Read_Result CLibUsbFrameReceiver::PrepareRead() {
  if (!m_fillingList.empty()) {
    CLibUsbFrame* filling = m_fillingList.front();
    if (filling->m_chunkIndex >= filling->m_chunkCount) return Read_Result::failed;
    if (Read(filling) == CAMERA_STATUS_SUCCESS) return Read_Result::started;
    // The rest of the frame cannot be asked for: it is lost, and the slot must not wait
    // for a completion that will not come.
    VNT_LOG("Prepare to read usb frame failed");
    drop_frame(filling, true);
    m_rearm = false;
    return Read_Result::failed;
  }
  // Set ahead of the early returns, so that a missing slot, pool or buffer leaves a request for
  // UsbIdle.
  m_rearm = true;
  if (m_freeList.empty() || !m_producer) return Read_Result::no_buffer;
  CFrameBufferShared buffer = m_producer->GetEmptyFrame();
  if (!buffer) return Read_Result::no_buffer;
  m_rearm = false;

  CLibUsbFrame* slot = m_freeList.front();
  // Slot and buffer carry the same number, which ReceiveFrameCb asserts to match a completion to
  // its buffer.
  slot->m_frameNo = static_cast<int32_t>(m_frameCounter);
  buffer->Prepare(static_cast<uint32_t>(m_frameSize), static_cast<uint32_t>(m_bufferSize));
  buffer->SetFrameNo(static_cast<int32_t>(m_frameCounter));
  ++m_frameCounter;
  slot->AttachFrameBuf(buffer);
  if (Read(slot) != CAMERA_STATUS_SUCCESS) {
    VNT_LOG("Prepare to read usb frame failed");
    m_producer->PutEmptyFrame(buffer);
    slot->DetachFrameBuf();
    return Read_Result::failed;
  }
  // The slot moves only after a successful submit; the completion cannot look for it sooner, as it
  // needs the lock held here.
  m_fillingList.splice(m_fillingList.end(), m_freeList, m_freeList.begin());
  return Read_Result::started;
}

void CLibUsbFrameReceiver::drop_frame(CLibUsbFrame* frame, bool lost) {
  m_producer->PutEmptyFrame(frame->m_frameBufShared);
  if (lost) m_producer->AddLostFrames(1);
  frame->DetachFrameBuf();
  const auto it = std::find(m_fillingList.begin(), m_fillingList.end(), frame);
  if (it != m_fillingList.end()) m_freeList.splice(m_freeList.end(), m_fillingList, it);
}

void CLibUsbFrameReceiver::complete_frame(CLibUsbFrame* frame) {
  CFrameBuffer& buffer = *frame->m_frameBufShared;
  stImageInfo info{};
  if (m_camera->GetImageFormat(&info) != CAMERA_STATUS_SUCCESS) {
    // Without its description the frame cannot be handed on.
    drop_frame(frame, true);
    return;
  }
  uint64_t timestamp;
  int32_t number;
  if (m_headerSize == 16) {
    const uint8_t* header = buffer.GetBuffer();
    timestamp = le64(header);
    number = static_cast<int32_t>(le64(header + 8) & 0xFFFFFFFFu);
    buffer.SetDataOffset(16);
  } else {
    timestamp = steady_us();
    // PrepareRead has already advanced the counter, so the first frame without a header is
    // numbered 1.
    number = static_cast<int32_t>(m_frameCounter);
  }
  buffer.SetImageInfo(info, timestamp);
  buffer.SetFrameNo(number);
  m_producer->PutFullFrame(frame->m_frameBufShared);
  frame->DetachFrameBuf();
  m_freeList.splice(m_freeList.end(), m_fillingList, m_fillingList.begin());
}

void LIBUSB_CALL CLibUsbFrameReceiver::transfer_done(libusb_transfer* transfer) {
  auto* frame = static_cast<CLibUsbFrame*>(transfer->user_data);
  frame->m_receiver->ReceiveFrameCb(frame, transfer);
}

void CLibUsbFrameReceiver::ReceiveFrameCb(CLibUsbFrame* frame, libusb_transfer* transfer) {
  std::scoped_lock hold(m_lock);
  assert(!m_fillingList.empty() && "!m_fillingList.empty()");
  assert(m_fillingList.front() == frame && "pUsbFrameInFilling == pUsbFrame");
  assert(frame->m_frameBufShared->GetFrameNo() == frame->m_frameNo &&
         "frameBuf->GetFrameNo() == pUsbFrame->m_frameNo");

  if (transfer->status == LIBUSB_TRANSFER_COMPLETED && m_isRun) {
    const auto actual = static_cast<uint32_t>(std::max(transfer->actual_length, 0));
    if (actual == frame->m_chunkLength) {
      frame->m_received += actual;
      if (frame->m_received < static_cast<uint32_t>(m_frameSize))
        ++frame->m_chunkIndex;  // the slot stays filling: its next chunk follows
      else
        complete_frame(frame);
    } else {
      // A short chunk loses the frame; an empty one only means nothing came.
      drop_frame(frame, actual > 0);
    }
  } else {
    drop_frame(frame, false);
  }
  // libusb lets a completed transfer be submitted again from its own callback, which keeps the
  // chain going without another thread.
  if (m_isRun) PrepareRead();
}

}  // namespace vnt
