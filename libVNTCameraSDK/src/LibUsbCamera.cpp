#include "libVNTCameraSDK/src/LibUsbCamera.h"

#include <unistd.h>

#include <cassert>
#include <cstring>

#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"
#include "sdk/usb/Usb_Library.h"

namespace vnt {
namespace {

constexpr unsigned int kControlTimeoutMs = 2000;
constexpr int kStreamInterface = 0;

Orvix::Usb_Library& usb() { return Orvix::usb_library(); }

}  // namespace

CLibUsbCamera::CLibUsbCamera(std::shared_ptr<CLibUsbContext> context, libusb_device* device,
                             std::shared_ptr<CLibUsbFdEntry> file, const char* symbolic_name,
                             const char* description, const char* version)
    : CUsbCamera(symbolic_name, description, version),
      m_context(std::move(context)),
      m_device(device),
      m_file(std::move(file)) {}

CLibUsbCamera::~CLibUsbCamera() {
  // The cooler thread sends requests through this object's transport.
  StopCoolerThread();
  if (m_openRef.load() > 0)
    last_close();
  else
    reap_parked(true);
  if (m_device) usb().unref_device(m_device);
}

bool CLibUsbCamera::IsOpen() {
  std::scoped_lock hold(m_devLock);
  return m_handle != nullptr;
}

// ---------------------------------------------------------------------------------------
// Control transfers

int CLibUsbCamera::ioctl(uint8_t request, uint16_t value, uint16_t index, uint16_t in_length,
                         void* in_buffer, uint16_t out_length, const void* out_buffer) {
  std::scoped_lock hold(m_devLock);
  if (!m_handle) return CAMERA_STATUS_NOT_OPENED;
  const bool in = in_length != 0;
  // libusb takes one buffer for both directions; it only reads it on the way out.
  auto* data = static_cast<unsigned char*>(in ? in_buffer : const_cast<void*>(out_buffer));
  const uint16_t length = in ? in_length : out_length;
  // Vendor requests to the device: 0xC0 in, 0x40 out.
  const uint8_t request_type = in ? 0xC0 : 0x40;
  const int result = usb().control_transfer(m_handle, request_type, request, value, index, data,
                                            length, kControlTimeoutMs);
  if (result < 0) {
    VNT_LOG("ioctl:err=%d, cmd %hhu, value %hu, index %hu", result, request, value, index);
    return CAMERA_STATUS_COMM_ERROR;
  }
  // A request whose data did not all move has not been carried out.
  if (result < length) return CAMERA_STATUS_COMM_ERROR;
  return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Open and close

int CLibUsbCamera::Open(int) {
  if (m_openRef.fetch_add(1) != 0) return CAMERA_STATUS_SUCCESS;
  const auto fail = [this](int status) {
    close_handle();
    m_openRef = 0;
    return status;
  };
  {
    std::scoped_lock hold(m_devLock);
    int result = LIBUSB_ERROR_NO_DEVICE;
    if (m_file) {
      m_wrappedFd = m_file->Duplicate();
      if (m_wrappedFd >= 0) result = usb().wrap_sys_device(m_context->get(), m_wrappedFd, &m_handle);
    } else if (m_device) {
      result = usb().open(m_device, &m_handle);
    }
    if (result != 0) {
      m_handle = nullptr;
      VNT_LOG_CRLF("libusb open failed");
      return fail(CAMERA_STATUS_DEVICE_OPEN_FAILED);
    }
    VNT_LOG_CRLF("Open usb device handle successfully, device handle %p",
                 static_cast<void*>(m_handle));
  }
  // The stored records, the board kind from the stored product magic, and the device
  // information; any failure undoes the open.
  const int status = OpenStoredRecords(nullptr);
  if (status != CAMERA_STATUS_SUCCESS) return fail(status);
  return CAMERA_STATUS_SUCCESS;
}

int CLibUsbCamera::Close() {
  assert(m_openRef.load() > 0 && "m_openRef > 0");
  int count = m_openRef.load();
  while (count > 0 && !m_openRef.compare_exchange_weak(count, count - 1)) {
  }
  if (count == 1) last_close();
  return CAMERA_STATUS_SUCCESS;
}

void CLibUsbCamera::last_close() {
  CloseStream();
  reap_parked(true);
  CloseStoredRecords();
  close_handle();
}

void CLibUsbCamera::close_handle() {
  std::scoped_lock hold(m_devLock);
  if (m_handle) usb().close(m_handle);
  m_handle = nullptr;
  // The descriptor under a wrapped handle stays open until the handle is closed.
  if (m_wrappedFd >= 0) ::close(m_wrappedFd);
  m_wrappedFd = -1;
}

int CLibUsbCamera::GetLinkInfo(tDevLinkInfo* out) {
  std::scoped_lock hold(m_devLock);
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  if (!m_handle) return CAMERA_STATUS_NOT_OPENED;
  std::memset(out, 0, sizeof *out);
  return CAMERA_STATUS_SUCCESS;
}

int CLibUsbCamera::GetDeviceInfo(tDevInfo* info, DeviceMiscInfo* misc) {
  const int status = CUsbCamera::GetDeviceInfo(info, misc);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  const int kind = GetDeviceType();
  if (misc) misc->deviceKind = kind != 0 && kind != 303 ? 2 : 1;
  int speed = LIBUSB_SPEED_HIGH;  // what a camera known only by its device file counts as
  {
    std::scoped_lock hold(m_devLock);
    if (m_device)
      speed = usb().get_device_speed(m_device);
    else if (m_handle)
      speed = usb().get_device_speed(usb().get_device(m_handle));
  }
  const char* port = speed == LIBUSB_SPEED_SUPER_PLUS ? "USB3.2"
                     : speed == LIBUSB_SPEED_SUPER    ? "USB3.0"
                                                      : "USB2.0";
  copy_text(info->portType, sizeof info->portType, port, sizeof info->portType - 1);
  return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Stream

int CLibUsbCamera::StartStream() {
  const int status = status_request(0xB7, 0, 0, 0);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  return CUsbCamera::StartStream();
}

int CLibUsbCamera::StopStream() {
  CUsbCamera::StopStream();
  return status_request(0xB8, 0, 0, 0);
}

void CLibUsbCamera::release_stream() {
  if (m_transfer) usb().free_transfer(m_transfer);
  m_transfer = nullptr;
  if (m_handle) usb().release_interface(m_handle, kStreamInterface);
  m_streamOpen = false;
}

int CLibUsbCamera::OpenStream(CFrameBucketProducer* producer, CameraInitParam* param) {
  if (m_streamOpen || m_receiver) CloseStream();
  reap_parked(false);
  if (m_parked) return CAMERA_STATUS_STREAM_FAILED;  // the last stream's transfer is still out

  int status = CAMERA_STATUS_SUCCESS;
  {
    std::scoped_lock hold(m_devLock);
    if (!m_handle) {
      status = CAMERA_STATUS_NOT_OPENED;
    } else if (usb().reset_device(m_handle) != 0) {
      VNT_LOG("ResetSystemDevice Fail!!! ");
      status = CAMERA_STATUS_COMM_ERROR;
    }
  }
  if (status != CAMERA_STATUS_SUCCESS) {
    VNT_LOG_CRLF("Reset system device failed");
    return status;
  }
  if (StopStream() != CAMERA_STATUS_SUCCESS) {
    VNT_LOG_CRLF("Stop stream failed");
    return CAMERA_STATUS_STREAM_FAILED;
  }
  libusb_device_handle* handle = nullptr;
  libusb_transfer* transfer = nullptr;
  {
    std::scoped_lock hold(m_devLock);
    if (!m_handle) {
      VNT_LOG("No open device handle");
      return CAMERA_STATUS_STREAM_FAILED;
    }
    if (usb().claim_interface(m_handle, kStreamInterface) != 0) {
      VNT_LOG_CRLF("libusb_claim_interface failed");
      return CAMERA_STATUS_COMM_ERROR;
    }
    m_transfer = usb().alloc_transfer(0);
    if (!m_transfer) {
      VNT_LOG_CRLF("alloc transfer failed.");
      usb().release_interface(m_handle, kStreamInterface);
      return CAMERA_STATUS_STREAM_FAILED;
    }
    m_streamOpen = true;
    handle = m_handle;
    transfer = m_transfer;
  }
  const auto fail = [this](int code) {
    std::scoped_lock hold(m_devLock);
    release_stream();
    return code;
  };
  if (InitSensor(param) != CAMERA_STATUS_SUCCESS) {
    VNT_LOG_CRLF("Sensor initialize failed");
    return fail(CAMERA_STATUS_STREAM_FAILED);
  }
  stImageInfo info{};
  if (GetImageFormat(&info) != CAMERA_STATUS_SUCCESS || info.size <= 0) {
    VNT_LOG_CRLF("Get image information failed");
    return fail(CAMERA_STATUS_STREAM_FAILED);
  }
  // Every known board sends a 16-byte header (time stamp, frame number) before the image.
  const int header = GetDeviceType() != 0 ? 16 : 0;
  const int frame = info.size + header;
  auto receiver = std::make_unique<CLibUsbFrameReceiver>(this, handle, transfer, frame,
                                                         frame + 4096, header, waits(), m_context);
  if (receiver->CreateFrameSlots() != CAMERA_STATUS_SUCCESS) {
    VNT_LOG_CRLF("Create usb frame receiver failed");
    return fail(CAMERA_STATUS_FAILED);
  }
  receiver->BindBucket(producer);
  std::scoped_lock hold(m_devLock);
  m_receiver = std::move(receiver);
  return CAMERA_STATUS_SUCCESS;
}

int CLibUsbCamera::CloseStream() {
  std::unique_ptr<CLibUsbFrameReceiver> receiver;
  {
    std::scoped_lock hold(m_devLock);
    receiver = std::move(m_receiver);
  }
  if (receiver) {
    const bool stopped = receiver->StopCapture() == CAMERA_STATUS_SUCCESS;
    VNT_LOG_CRLF("Close and destroy usb frame receiver");
    if (!stopped && receiver->TransferPending()) {
      // Its transfer has not completed: receiver and transfer stay until it has.
      std::scoped_lock hold(m_devLock);
      m_parked = std::move(receiver);
      m_parkedTransfer = m_transfer;
      m_transfer = nullptr;
      return CAMERA_STATUS_SUCCESS;
    }
    receiver->CloseStream();
    receiver->Close();
    receiver.reset();
  }
  std::scoped_lock hold(m_devLock);
  if (m_streamOpen && !m_parked) release_stream();
  return CAMERA_STATUS_SUCCESS;
}

void CLibUsbCamera::reap_parked(bool wait) {
  if (!m_parked) return;
  // Completions arrive on the event thread, within about 10 ms of the cancellation.
  for (int poll = 0; m_parked->TransferPending() && wait && poll < 200; ++poll) waits().sleep_ms(10);
  if (m_parked->TransferPending()) {
    if (!wait) return;
    // libusb may still write into the frame buffer and call back into the receiver: both
    // are left to it rather than freed under it.
    VNT_LOG("usb transfer still in flight, receiver left behind");
    static_cast<void>(m_parked.release());
    m_parkedTransfer = nullptr;
    return;
  }
  m_parked->CloseStream();
  m_parked->Close();
  m_parked.reset();
  std::scoped_lock hold(m_devLock);
  if (m_parkedTransfer) usb().free_transfer(m_parkedTransfer);
  m_parkedTransfer = nullptr;
  if (m_handle) usb().release_interface(m_handle, kStreamInterface);
  m_streamOpen = false;
}

// The receiver is not called under the device mutex: its completions run on the event thread
// and stopping waits for them, while other requests (the cooler's) go on. It lives until
// CloseStream, which the same caller runs.
CLibUsbFrameReceiver* CLibUsbCamera::receiver() {
  std::scoped_lock hold(m_devLock);
  return m_receiver.get();
}

int CLibUsbCamera::StartCapture() {
  CLibUsbFrameReceiver* r = receiver();
  return r ? r->StartCapture() : CAMERA_STATUS_FAILED;
}

int CLibUsbCamera::StopCapture() {
  CLibUsbFrameReceiver* r = receiver();
  return r ? r->StopCapture() : CAMERA_STATUS_FAILED;
}

}  // namespace vnt
