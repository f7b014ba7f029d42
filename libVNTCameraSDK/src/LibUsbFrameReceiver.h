#pragma once
// Moves the frames of a USB camera into the frame pool. Each frame is read with asynchronous
// bulk transfers on endpoint 0x82, straight into an empty buffer of the pool, in chunks of
// at most 5 MiB, one transfer in flight at a time; a frame that arrived whole is stamped
// (with its 16-byte header's time stamp and number when the camera sends one) and handed to
// the pool as full, any other goes back empty. The completions run on the USB event thread.
//
// When the pool has no empty buffer the receiver rests and the event thread re-arms it
// between two event-handling calls, so reception resumes within about 10 ms of a buffer
// coming free.

#include <libusb.h>

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "libVNTCameraSDK/src/FrameBucket.h"
#include "libVNTCameraSDK/src/LibUsbContext.h"

namespace vnt {

class CQSDevice;
class Device_Waits;
class CLibUsbFrameReceiver;

// One frame slot: the buffer it fills and where its reading stands.
struct CLibUsbFrame {
  void AttachFrameBuf(const CFrameBufferShared& buffer);
  void DetachFrameBuf();

  CLibUsbFrameReceiver* m_receiver = nullptr;
  int32_t m_frameNo = 0;
  CFrameBufferShared m_frameBufShared;
  uint32_t m_chunkSize = 0;
  uint32_t m_chunkCount = 0;
  uint32_t m_chunkIndex = 0;
  uint32_t m_chunkLength = 0;  // requested for the chunk being read
  uint32_t m_received = 0;
};

class CLibUsbFrameReceiver final : public CLibUsbIdleClient {
 public:
  static constexpr uint32_t kMaxChunk = 0x500000;  // 5 MiB per transfer
  static constexpr int kSlots = 6;

  // `camera` describes each frame (its image format); `transfer` is the stream's one
  // transfer, owned by the camera. With a context the event thread re-arms the receiver.
  CLibUsbFrameReceiver(CQSDevice* camera, libusb_device_handle* handle, libusb_transfer* transfer,
                       int frameSize, int bufferSize, int headerSize, Device_Waits& waits,
                       std::shared_ptr<CLibUsbContext> context);
  ~CLibUsbFrameReceiver() override;
  CLibUsbFrameReceiver(const CLibUsbFrameReceiver&) = delete;
  CLibUsbFrameReceiver& operator=(const CLibUsbFrameReceiver&) = delete;

  int CreateFrameSlots();
  // Sets the pool's stream status to 0.
  void BindBucket(CFrameBucketProducer* producer);
  // Starts reading the first frame; a failed first read is returned (a missing buffer
  // leaves the receiver running, to be re-armed).
  int StartCapture();
  // Cancels the transfer in flight and waits for its completion, at most 2 s; -1 when it has
  // not come, and the transfer stays the receiver's until it does.
  int StopCapture();
  int CloseStream();
  int Close();
  // A transfer is in flight (its completion has not run yet).
  bool TransferPending();

  void UsbIdle() override;

 private:
  enum class Read_Result { started, no_buffer, failed };

  Read_Result PrepareRead();
  int Read(CLibUsbFrame* frame);
  void ReceiveFrameCb(CLibUsbFrame* frame, libusb_transfer* transfer);
  static void LIBUSB_CALL transfer_done(libusb_transfer* transfer);
  // The slot's frame is given up: its buffer goes back empty, the slot becomes free.
  void drop_frame(CLibUsbFrame* frame, bool lost);
  void complete_frame(CLibUsbFrame* frame);

  CQSDevice* const m_camera;
  libusb_device_handle* const m_handle;
  libusb_transfer* const m_transfer;
  const std::shared_ptr<CLibUsbContext> m_context;
  Device_Waits& m_waits;
  CFrameBucketProducer* m_producer = nullptr;
  std::array<CLibUsbFrame, kSlots> m_slots;
  std::list<CLibUsbFrame*> m_freeList;
  std::list<CLibUsbFrame*> m_fillingList;
  std::mutex m_lock;
  bool m_isRun = false;
  bool m_rearm = false;  // resting for a free buffer or slot
  uint32_t m_frameCounter = 0;
  const int m_frameSize;
  const int m_bufferSize;
  const int m_headerSize;
};

}  // namespace vnt
