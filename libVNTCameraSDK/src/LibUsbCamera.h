#pragma once
// A VNT USB camera over libusb (through the USB seam): it owns the device reference, the
// handle while open (reference-counted: the factory's scan and the API may both open it),
// the stream's one transfer and its frame receiver, and carries every vendor request as one
// control transfer. A camera the caller handed in as a device file is opened over a
// duplicate of that descriptor instead of its device node.

#include <libusb.h>

#include <atomic>
#include <memory>

#include "libVNTCameraSDK/src/LibUsbContext.h"
#include "libVNTCameraSDK/src/LibUsbFrameReceiver.h"
#include "libVNTCameraSDK/src/UsbCamera.h"

namespace vnt {

class CLibUsbCamera : public CUsbCamera {
 public:
  // `device` carries a reference the camera takes over (null for a camera known only by its
  // device file); `file` is the camera's device file entry, if the caller handed one in.
  CLibUsbCamera(std::shared_ptr<CLibUsbContext> context, libusb_device* device,
                std::shared_ptr<CLibUsbFdEntry> file, const char* symbolic_name,
                const char* description, const char* version);
  ~CLibUsbCamera() override;

  int StartStream() override;
  int StopStream() override;
  int Open(int flags) override;
  int Close() override;
  int OpenStream(CFrameBucketProducer* producer, CameraInitParam* param) override;
  int CloseStream() override;
  // The device is never reported in use by another controller.
  int GetLinkInfo(tDevLinkInfo* out) override;
  int StartCapture() override;
  int StopCapture() override;
  int GetDeviceInfo(tDevInfo* info, DeviceMiscInfo* misc) override;
  // One vendor control transfer: device-to-host into `in_buffer` when `in_length` is not 0,
  // else host-to-device from `out_buffer`. -56 while closed, -13 when the transfer fails or
  // moves fewer bytes than asked.
  int ioctl(uint8_t request, uint16_t value, uint16_t index, uint16_t in_length, void* in_buffer,
            uint16_t out_length, const void* out_buffer) override;

  bool IsOpen();
  int OpenCount() const { return m_openRef.load(); }

 private:
  CLibUsbFrameReceiver* receiver();
  void last_close();
  void close_handle();
  // Frees the stream's transfer and releases the interface (device mutex held).
  void release_stream();
  // A receiver whose stop timed out waits here until its transfer has completed.
  void reap_parked(bool wait);

  const std::shared_ptr<CLibUsbContext> m_context;
  libusb_device* const m_device;
  const std::shared_ptr<CLibUsbFdEntry> m_file;
  libusb_device_handle* m_handle = nullptr;
  int m_wrappedFd = -1;  // the descriptor a handle over the device file works on
  libusb_transfer* m_transfer = nullptr;
  std::atomic<int> m_openRef{0};
  bool m_streamOpen = false;
  std::unique_ptr<CLibUsbFrameReceiver> m_receiver;
  std::unique_ptr<CLibUsbFrameReceiver> m_parked;
  libusb_transfer* m_parkedTransfer = nullptr;
};

}  // namespace vnt
