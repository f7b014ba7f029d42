// The transfers of HVXCAM: open and close, vendor requests with their error recovery, bulk
// transfers and the packet-wise frame read.

#include "sdk/hvxccd/src/HVXCAM.h"

#include <libusb.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "sdk/hvxccd/src/LIBUSBIO.h"
#include "sdk/hvxccd/src/PCIE.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"
#include "sdk/usb/Usb_Library.h"

namespace {

// Moves requests and data between a camera object and its device handle. Vendor requests funnel
// into vendorTransfer, which picks USB or PCIe by usbtype; the bulk and interrupt calls funnel
// into bulk, while readUSB2B runs its own packet loop. USB transfers here hold usbLinkMutex one at
// a time, and a device found gone is passed to hvxccd_flagCameraLost only after that mutex is
// released. openCamera has to come first, since it records in kernelDriverDetached_ what
// closeOpenedHandle must undo.
constexpr uint8_t kUsb = 3;
constexpr uint8_t kPcie = 5;
// Applies to USB control transfers only; the PCIe branch of vendorTransfer passes its own limits,
// 3000 for reads and 5000 for writes.
constexpr unsigned int kVendorTimeoutMs = 5000;
constexpr unsigned int kBulkTimeoutMs = 3000;
// Added to the exposure for each packet of readUSB2B: a 2000 ms exposure gives 7000 ms. The sum is
// formed in 64 bits and capped at UINT_MAX, so an exposure of 4294967000 ms waits the maximum
// instead of wrapping round to 4704 ms.
constexpr unsigned int kPacketMarginMs = 5000;

// Cameras whose failed vendor requests get a clear-halt of endpoint 0x81 and count as done.
constexpr uint16_t kRecoveredProducts[] = {
    0xC184, 0xC175, 0xC168, 0x007D, 0xC248, 0xC166, 0xC164, 0xC129, 0xC368, 0xC179, 0xC225,
    0xC291, 0xC551, 0x2021, 0x4201, 0x6061, 0x4203, 0xC601, 0xC412, 0xC462, 0xC414, 0xC269,
    0x0205, 0xC36A, 0x4041, 0x0411, 0x0433, 0x0343, 0x4043, 0xC534, 0xC493, 0xC495, 0xC991,
    0x0486, 0x0483, 0x0465, 0xD184, 0x0335, 0xD992, 0xC254, 0x0416};


// Used for bulk transfers and clear-halt. vendorTransfer tests its own control code for
// LIBUSB_ERROR_NO_DEVICE alone.
bool device_gone(int code) { return code == LIBUSB_ERROR_NO_DEVICE || code == LIBUSB_ERROR_NOT_FOUND; }

// For a PCIe camera the handle is really a PcieCameraLink pointer, so this cast is valid only in a
// branch that has checked usbtype for kPcie.
PcieCameraLink* link_of(hvxccd_handle* handle) {
  return reinterpret_cast<PcieCameraLink*>(handle);
}

}  // namespace

// Both ids must match: 0xC184 under a vendor id other than 0x1618 is not recovered, and its failed
// requests stay failures.
bool hvxccd_isRecoveredProduct(uint16_t vid, uint16_t pid) {
  return vid == 0x1618 &&
         std::find(std::begin(kRecoveredProducts), std::end(kRecoveredProducts), pid) !=
             std::end(kRecoveredProducts);
}

// Does nothing for a handle that no slot holds. Call it without usbLinkMutex held, as the callers
// here do, because it takes cydevMutex and runs the data callback.
void hvxccd_flagCameraLost(hvxccd_handle* handle) {
  char id[64] = {};
  {
    std::scoped_lock lock(cydevMutex);
    const uint32_t index = hvxccd_handle2index_locked(handle);
    if (index == kNoSlot) return;
    if (HVXBASE* camera = cydev[index].qcam.get()) camera->flagquit = 1;
    // The id is copied while the slot is locked, because the slot may be reset or reused once
    // cydevMutex is released.
    std::memcpy(id, cydev[index].id, sizeof id);
  }
  // Runs after cydevMutex is released, so a listener that looks up a slot does not wait on a lock
  // held by its own thread. The id pointer refers to this function's stack and is dead once it
  // returns.
  dataCallBack(handle, 10001, reinterpret_cast<uint64_t>(id), nullptr);
}

HVXCAM::HVXCAM() = default;
HVXCAM::~HVXCAM() = default;

// A kind other than USB answers 0 without touching *handle. On USB, *handle is null after a failed
// open, so the caller can test either the result or the handle.
int HVXCAM::openCamera(libusb_device* device, hvxccd_handle** handle) {
  if (usbtype != kUsb) return 0;
  hvxccd_log(4, "HVXCCD|HVXCAM|openCamera|openCamera");
  if (!device || !handle) {
    hvxccd_log(4, "HVXCCD|HVXCAM|openCamera|hvxccd_device is illegal");
    return -1;
  }
  Orvix::Usb_Library& usb = Orvix::usb_library();
  *handle = nullptr;
  const int code = usb.open(device, handle);
  if (code != 0) {
    *handle = nullptr;
    hvxccd_log(4, "HVXCCD|HVXCAM|openCamera|libusb_open failed %s", usb.error_name(code));
    return -1;
  }
  // Neither result decides the open; a camera without a kernel driver is the usual case.
  kernelDriverDetached_ =
      usb.kernel_driver_active(*handle, 0) == 1 && usb.detach_kernel_driver(*handle, 0) == 0;
  usb.claim_interface(*handle, 0);
  return 0;
}

// The guarded close for a handle a slot holds; the teardown itself is in closeOpenedHandle, which
// makes no slot check of its own and so also serves a handle not yet placed in a slot.
void HVXCAM::closeCamera(hvxccd_handle* handle) {
  if (usbtype != kUsb) return;
  hvxccd_log(4, "HVXCCD|HVXCAM|closeCamera");
  if (!handle) return;
  // A handle no slot holds any more was already given back by the plug handling.
  const std::optional<Slot_View> slot = hvxccd_viewSlot(handle);
  if (!slot || slot->openState == kSlotNotOpenedSinceReset) return;
  closeOpenedHandle(handle);
}

void HVXCAM::closeOpenedHandle(hvxccd_handle* handle) {
  if (usbtype != kUsb || !handle) return;
  // Closed under a transfer still with the bus, the handle would leave the library ending
  // that transfer on a handle that is gone: it stays open then, held with the transfers,
  // and is closed as here once they are back.
  if (!hvxccd_ringBackBeforeClose(handle, kernelDriverDetached_)) return;
  Orvix::Usb_Library& usb = Orvix::usb_library();
  usb.release_interface(handle, 0);
  // The interface is released first: a driver cannot take a claimed interface back.
  if (kernelDriverDetached_) usb.attach_kernel_driver(handle, 0);
  // Cleared so that a later close on this object does not hand back a driver it never took.
  kernelDriverDetached_ = false;
  usb.close(handle);
}

int HVXCAM::vendTXD_Ex(hvxccd_handle* handle, uint8_t request, uint16_t value, uint16_t index,
                       const uint8_t* data, uint16_t length) {
  hvxccd_log(4, "HVXCCD|HVXCAM|vendTXD_Ex|req 0x%x index 0x%x value 0x%x length %d", request,
             index, value, length);
  // libusb only reads the data of an OUT request.
  return vendorTransfer(handle, false, request, value, index, const_cast<uint8_t*>(data), length);
}

int HVXCAM::vendRXD_Ex(hvxccd_handle* handle, uint8_t request, uint16_t value, uint16_t index,
                       uint8_t* data, uint16_t length) {
  hvxccd_log(4, "HVXCCD|HVXCAM|vendRXD_Ex|req 0x%x index 0x%x value 0x%x length %d", request,
             index, value, length);
  return vendorTransfer(handle, true, request, value, index, data, length);
}

// Common path of vendor reads and writes. On USB, 0 means the full length moved or
// handleTransferError recovered the failure, so a read that returns 0 on a recovered product may
// have left data unfilled. A usbtype that is neither USB nor PCIe ends in -1.
int HVXCAM::vendorTransfer(hvxccd_handle* handle, bool in, uint8_t request, uint16_t value,
                           uint16_t index, uint8_t* data, uint16_t length) {
  if (length > 0 && !data) return -1;
  if (usbtype == kUsb) {
    int result = -1;
    bool lost = false;
    int code = 0;
    {
      std::scoped_lock lock(usbLinkMutex);
      // 0xC0 is a vendor request to the device with the IN direction bit set; 0x40 is the same
      // request going OUT.
      code = Orvix::usb_library().control_transfer(handle, in ? 0xC0 : 0x40, request, value,
                                                   index, data, length, kVendorTimeoutMs);
      // The code is a byte count or a negative error. With length 64, a code of 64 succeeds, 0 or
      // a stall gives -1, and 32 or a time-out goes to handleTransferError. With length 0, a code
      // of 0 matches here and is a success.
      if (code == length) {
        result = 0;
      } else {
        if (in)
          hvxccd_log(4, "HVXCCD|HVXCAM|vendRXD_Ex|RXD Transfer Error CODE=%d ", code);
        else
          hvxccd_log(4, "HVXCCD|HVXCAM|vendTXD_Ex|TXD Transfer Error CODE=%d ", code);
        // A stalled pipe and a transfer that moved nothing are plain failures.
        if (code != LIBUSB_ERROR_PIPE && code != 0) result = handleTransferError(handle, &lost);
      }
    }
    // A device gone fails every later request too: its readers must stop.
    if (!lost && code == LIBUSB_ERROR_NO_DEVICE) lost = true;
    // Has to stay outside the scope above: a callback that sent another request to this camera
    // would block on usbLinkMutex if this thread still held it.
    if (lost) hvxccd_flagCameraLost(handle);
    return result;
  }
  if (usbtype == kPcie) {
    uint8_t payload[64] = {};
    uint8_t reply[80] = {};
    // A read sends a zeroed payload with a length of 1; the caller's length only limits how much
    // of the reply is copied back.
    if (in) {
      const int result = static_cast<int>(
          VendCommand(link_of(handle), request, index, value, 1, payload, reply, 3000));
      // At most the 80 bytes of reply are copied: for a length of 100 the last 20 bytes of data
      // keep what the caller had there. The copy happens whatever the result is.
      if (length > 0) std::memcpy(data, reply, std::min<size_t>(length, sizeof reply));
      return result;
    }
    hvxccd_log(4, "HVXCCD|HVXCAM|vendTXD_Ex|PCIE VendCommand START");
    if (length > 0) std::memcpy(payload, data, std::min<size_t>(length, sizeof payload));
    const int result = static_cast<int>(
        VendCommand(link_of(handle), request, index, value, length, payload, reply, 5000));
    hvxccd_log(4, "HVXCCD|HVXCAM|vendTXD_Ex|PCIE VendCommand END");
    return result;
  }
  return -1;
}

// Turns a failed request into 0 for the products in kRecoveredProducts, provided the clear-halt
// does not find the device gone; other cameras keep -1. The request is not sent again. The loss is
// only reported through lost, because the caller still holds usbLinkMutex.
int HVXCAM::handleTransferError(hvxccd_handle* handle, bool* lost) {
  int result = -1;
  if (usbtype == kUsb) {
    Orvix::Usb_Library& usb = Orvix::usb_library();
    libusb_device_descriptor descriptor{};
    libusb_device* device = usb.get_device(handle);
    if (device && usb.get_device_descriptor(device, &descriptor) == 0 &&
        hvxccd_isRecoveredProduct(descriptor.idVendor, descriptor.idProduct)) {
      beep(4000, 100);
      const int halt = usb.clear_halt(handle, 0x81);
      hvxccd_log(4, "HVXCCD|HVXCAM| is_test_sdk warning  skip Device Reset");
      if (device_gone(halt)) {
        *lost = true;
      } else {
        result = 0;
      }
    }
  }
  const char* stars = "HVXCCD|HVXCAM|****************************************";
  // This banner is logged for every error that gets here, recovered or not, so its presence does
  // not show that a recovery took place.
  hvxccd_log(4, "%s", stars);
  hvxccd_log(4, "%s", stars);
  hvxccd_log(4, "HVXCCD|HVXCAM|************vendErrorRecovery***********");
  hvxccd_log(4, "%s", stars);
  hvxccd_log(4, "%s", stars);
  return result;
}

int HVXCAM::vendTXD(hvxccd_handle* handle, uint8_t request, const uint8_t* data,
                    uint16_t length) {
  hvxccd_log(4, "HVXCCD|HVXCAM|vendTXD|call vendTXD_Ex");
  return vendTXD_Ex(handle, request, 0, 0, data, length);
}

int HVXCAM::vendRXD(hvxccd_handle* handle, uint8_t request, uint8_t* data, uint16_t length) {
  hvxccd_log(4, "HVXCCD|HVXCAM|vendRXD|call vendRXD_Ex");
  return vendRXD_Ex(handle, request, 0, 0, data, length);
}

// Shared by iTXD_Ex and iRXD_Ex. The number of bytes moved is logged for OUT but not returned, so
// a caller cannot tell a short read from a full one. Failures are neither retried nor followed by
// a clear-halt.
int HVXCAM::bulk(hvxccd_handle* handle, uint8_t* data, uint32_t length, uint8_t endpoint,
                 bool out) {
  if (usbtype != kUsb) return -1;
  // libusb takes the length as a signed int, so anything above INT_MAX would turn negative in the
  // cast below.
  if (length > INT_MAX || (length > 0 && !data)) return -1;
  int result = -1;
  int code = 0;
  {
    std::scoped_lock lock(usbLinkMutex);
    int moved = 0;
    code = Orvix::usb_library().bulk_transfer(handle, endpoint, data, static_cast<int>(length),
                                              &moved, kBulkTimeoutMs);
    if (out)
      hvxccd_log(4,
                 "HVXCCD|HVXCAM|iTXD_Ex|libusb_bulk_transfer ep %d length %d trasnfered length %d",
                 endpoint, static_cast<int>(length), moved);
    if (code == 0) {
      result = 0;
    } else if (out) {
      hvxccd_log(4, "HVXCCD|HVXCAM|iTXD_Ex|libusb_bulk_transfer iTXD_Ex");
    } else {
      hvxccd_log(4, "HVXCCD|HVXCAM|iRXD_Ex|Error CODE=%d", code);
    }
  }
  // Placed after the lock's scope for the same reason as in vendorTransfer.
  if (device_gone(code)) hvxccd_flagCameraLost(handle);
  return result;
}

int HVXCAM::iTXD_Ex(hvxccd_handle* handle, const uint8_t* data, uint32_t length,
                    uint8_t endpoint) {
  hvxccd_log(4, "HVXCCD|HVXCAM|iTXD_Ex|EndPoint %x Length %d", endpoint, static_cast<int>(length));
  // libusb only reads the data of an OUT transfer.
  return bulk(handle, const_cast<uint8_t*>(data), length, endpoint, true);
}

int HVXCAM::iRXD_Ex(hvxccd_handle* handle, uint8_t* data, uint32_t length, uint8_t endpoint) {
  return bulk(handle, data, length, endpoint, false);
}

// Despite the name this goes through the bulk path, with its 3000 ms limit, to endpoint intoutep.
int HVXCAM::sendInterrupt(hvxccd_handle* handle, uint32_t length, const uint8_t* data) {
  return iTXD_Ex(handle, data, length, intoutep);
}

int HVXCAM::readInterrupt(hvxccd_handle* handle, uint32_t length, uint8_t* data) {
  return iRXD_Ex(handle, data, length, static_cast<uint8_t>(intinep));
}

// Sends one byte whose value is zero, not a zero-length packet, and drops the result.
void HVXCAM::sendZeroByteOut(hvxccd_handle* handle) {
  const uint8_t zero = 0;
  iTXD_Ex(handle, &zero, 1, intoutep);
}

int HVXCAM::readUSB2B(hvxccd_handle* handle, uint8_t* destination, uint32_t packet_size,
                      uint32_t count, std::atomic<uint32_t>* index, uint32_t exposure_ms) {
  // Sized once per call and zero-filled; assign reuses the memory of earlier frames when it is
  // large enough.
  packetBuffer_.assign(packet_size, 0);
  if (index) *index = 0;
  hvxccd_log(4, "HVXCCD|HVXCAM|readUSB2B|readUSB2B p_size=%d p_num=%d", packet_size, count);
  if (packet_size > INT_MAX) return -1;
  // The first packet comes once the exposure is over.
  const unsigned int timeout_ms = static_cast<unsigned int>(
      std::min<uint64_t>(uint64_t{exposure_ms} + kPacketMarginMs, UINT_MAX));
  for (uint32_t i = 0; i < count; ++i) {
    hvxccd_log(4, "HVXCCD|HVXCAM|readUSB2B|i=%d", i);
    // On any other link no transfer is made, and the zero-filled buffer is what gets copied into
    // destination.
    if (usbtype == kUsb) {
      int code;
      {
        // Locked per packet, not per frame, so vendor requests from other threads can slip in
        // between two packets.
        std::scoped_lock lock(usbLinkMutex);
        int moved = 0;
        code = Orvix::usb_library().bulk_transfer(handle, usbep, packetBuffer_.data(),
                                                  static_cast<int>(packet_size), &moved,
                                                  timeout_ms);
      }
      if (code != 0) {
        hvxccd_log(4, "HVXCCD|HVXCAM|readUSB2B|ERROR libusb_bulk_transfer readUSB2B");
        hvxccd_log(4, "HVXCCD|HVXCAM|readUSB2B|Finished");
        if (device_gone(code)) hvxccd_flagCameraLost(handle);
        return -1;
      }
    }
    // A packet reaches destination only after its transfer succeeded, so a failure leaves the
    // earlier packets in place. With 512-byte packets, i = 3 lands at offset 1536; the size_t cast
    // keeps the product from wrapping at 32 bits on 64-bit builds.
    if (packet_size > 0)
      std::memcpy(destination + size_t{i} * packet_size, packetBuffer_.data(), packet_size);
    // Stored after the copy, so a watching thread sees the zero-based number of the last packet
    // finished. For count 4 it goes 0, 0, 1, 2, 3 and then 4, and reaching count is the sign of a
    // complete frame.
    if (index) *index = i;
  }
  if (index) *index = count;
  hvxccd_log(4, "HVXCCD|HVXCAM|readUSB2B|Finished");
  return 0;
}

int HVXCAM::HVX5IIIreadUSB2B(hvxccd_handle*, uint8_t*, uint32_t packet_size) {
  hvxccd_log(4, "HVXCCD|HVXCAM|HVX5IIIreadUSB2B|HVX5IIIreadUSB2B p_size=%d usbep=0x%x",
             packet_size, usbep);
  return 0;
}

// Succeeds under the rules of vendorTransfer, so on a recovered product 0 can also follow a
// time-out and does not prove the camera took the command.
int HVXCAM::beginVideo(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVXCAM|beginVideo|beginVideo");
  const uint8_t data = 100;
  return vendTXD_Ex(handle, 0xB3, 0, 0, &data, 1);
}
