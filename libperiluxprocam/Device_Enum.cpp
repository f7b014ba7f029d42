// Finding the library's cameras, opening one from its id text, the name a camera keeps in
// its user area, and the USB reset of a camera by id. All of it works without a handle, on
// short-lived USB contexts of its own.

#include <algorithm>
#include <cstring>
#include <string>

#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/Model_Registry.h"
#include "libperiluxprocam/Zelcam_Log.h"
#include "sdk/usb/Usb_Library.h"

namespace zel {
namespace {

// A device passes the vendor test with this id or with vendor id 0, so the product id decides
// whether it is one of the library's models.
constexpr uint16_t kVendorId = 0x0547;
// Callers of the enumeration functions must provide room for this many records. EnumDevices gets
// no array size and may fill all sixteen.
constexpr size_t kMaxDevices = 16;
// Exactly eight bytes with no terminating zero, so it is compared and copied by size and must not
// be passed to string functions.
constexpr char kNameMagic[8] = {'$', 'N', 'A', 'M', 'E', 'V', '1', '$'};
// The record is read and written whole: the eight magic bytes, the name from byte 8, and zeros for
// the rest when put_Name writes it.
constexpr uint16_t kNameRecordBytes = 192;

// Copies at most room - 1 characters and always terminates, cutting longer text short. The room
// must be at least 1, since 0 would wrap to a huge limit.
void copy_text(char* to, size_t room, const char* from) {
  const size_t n = std::min(std::strlen(from), room - 1);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// Lists the attached devices whose product id stands in the model registry and returns the number
// of records written. A null list, a failed USB start and an empty bus all give 0, so the caller
// can't tell them apart.
unsigned EnumDevices(ZelcamDeviceV2* list, bool with_names) {
  if (!list) return 0;
  Orvix::Usb_Library& usb = Orvix::usb_library();
  libusb_context* context = nullptr;
  if (usb.init(&context) < 0) return 0;
  libusb_device** devices = nullptr;
  const ssize_t count = usb.get_device_list(context, &devices);
  if (count <= 0) {
    // A successful call that finds nothing can still have allocated a list, which has to be freed.
    // A negative count is an error and leaves no list to free.
    if (count == 0 && devices) usb.free_device_list(devices, 1);
    usb.exit(context);
    return 0;
  }
  const Model_Registry& registry = model_registry();
  size_t n = 0;
  for (ssize_t d = 0; d < count && n < kMaxDevices; ++d) {
    libusb_device_descriptor descriptor{};
    if (usb.get_device_descriptor(devices[d], &descriptor) < 0) continue;
    if ((descriptor.idVendor != kVendorId && descriptor.idVendor != 0) || descriptor.idProduct == 0)
      continue;
    // The search goes on after a match, so a product id that stands in two registry rows gives two
    // records with the same id text but different models. The limit on n is therefore tested here
    // as well as in the outer loop.
    for (size_t r = 0; r < kModelRows && n < kMaxDevices; ++r) {
      const ModelRegistryRow& row = registry.row(static_cast<int>(r));
      if (!row.model) continue;
      if (std::find(std::begin(row.product_ids), std::end(row.product_ids), descriptor.idProduct) ==
          std::end(row.product_ids))
        continue;
      ZelcamDeviceV2& record = list[n++];
      copy_text(record.displayname, sizeof record.displayname, row.model->name);
      // The numbers are decimal: vendor 0x0547 on bus 1, address 5, with product 4660 gives
      // zt-1-5-1351-4660. OpenCameraById picks the model by the fourth number.
      std::snprintf(record.id, sizeof record.id, "zt-%hu-%hu-%hu-%hu",
                    static_cast<unsigned short>(usb.get_bus_number(devices[d])),
                    static_cast<unsigned short>(usb.get_device_address(devices[d])),
                    descriptor.idVendor, descriptor.idProduct);
      record.model = row.model;
    }
  }
  usb.free_device_list(devices, 1);
  usb.exit(context);

  // Names are read after the list and its context are released, because each lookup opens a
  // connection of its own. A camera with no stored name, or one that can't be read, keeps its
  // model name.
  if (with_names) {
    char name[256] = {};
    for (size_t i = 0; i < n; ++i)
      if (Zelcam_get_Name(list[i].id, name) == S_OK)
        copy_text(list[i].displayname, sizeof list[i].displayname, name);
  }
  return static_cast<unsigned>(n);
}

bool is_option(char c) { return c == '!' || c == '&' || c == '$' || c == '@'; }

// An optional first character sets the two start flags: '!' gives both, '&' auto exposure alone,
// '$' and '@' neither. Without one both are on. The character is removed before the id is parsed.
ZelcamT* OpenCameraById(const char* id) {
  if (!id || !*id) return nullptr;
  std::string text = id;
  bool temp_tint = true, auto_exposure = true;
  if (is_option(text[0])) {
    temp_tint = text[0] == '!';
    auto_exposure = text[0] == '!' || text[0] == '&';
    text.erase(0, 1);
  }
  uint16_t n[4] = {};
  if (!ParseDeviceId(text.c_str(), n)) return nullptr;
  // Bus, address and vendor are not looked at here: the connection finds the device again
  // from the id when streaming starts.
  const ModelRegistryRow* row = model_registry().FindByProduct(n[3]);
  // Covers both an unknown product and a registry row that has no class to build.
  if (!row || !row->factory) return nullptr;
  return row->factory(text.c_str(), nullptr, temp_tint, auto_exposure, row->model);
}

ZelcamT* OpenFirst(char option) {
  ZelcamDeviceV2 list[kMaxDevices] = {};
  if (Zelcam_EnumV2(list) == 0) return nullptr;
  if (!option) return OpenCameraById(list[0].id);
  return OpenCameraById((std::string(1, option) + list[0].id).c_str());
}

// A connection without a model, opened from an id text.
struct Name_Connection {
  // The destructor closes the connection on every return path, also after a failed open, so the
  // early returns of the name functions need no cleanup.
  explicit Name_Connection(const char* id) : usb(0, 0, nullptr, id) {}
  ~Name_Connection() { usb.CloseInternalHandle(); }
  CUsb usb;
};

}  // namespace

}  // namespace zel

using namespace zel;

unsigned Zelcam_EnumV2(ZelcamDeviceV2* arr) { return EnumDevices(arr, false); }

unsigned Zelcam_EnumWithName(ZelcamDeviceV2* arr) { return EnumDevices(arr, true); }

unsigned Zelcam_Enum(ZelcamDevice* arr) {
  if (!arr) return 0;
  ZelcamDeviceV2 list[kMaxDevices] = {};
  const unsigned n = Zelcam_EnumV2(list);
  for (unsigned i = 0; i < n; ++i) {
    std::memcpy(arr[i].displayname, list[i].displayname, sizeof arr[i].displayname);
    std::memcpy(arr[i].id, list[i].id, sizeof arr[i].id);
    // The two list types hold different model records, so the pointer is translated through the
    // registry row and becomes null when no row matches.
    const ModelRegistryRow* row = model_registry().FindByModel(list[i].model);
    arr[i].model = row ? row->public_model : nullptr;
  }
  return n;
}

ZelcamT* Zelcam_Open(const char* camId) {
  if (!camId || !*camId) return OpenFirst(0);
  // A lone option character carries no id: "&" opens the first camera found with the flags that
  // '&' stands for.
  if (camId[1] == '\0' && is_option(camId[0])) return OpenFirst(camId[0]);
  return OpenCameraById(camId);
}

ZelcamT* Zelcam_OpenByIndex(unsigned index) {
  ZelcamDeviceV2 list[kMaxDevices] = {};
  const unsigned n = Zelcam_EnumV2(list);
  // The index counts in a fresh enumeration, so plugging or unplugging a camera since the caller's
  // own listing can shift it to another device.
  return index < n ? OpenCameraById(list[index].id) : nullptr;
}

HRESULT Zelcam_get_Name(const char* camId, char* name) {
  if (!camId || !name) return E_INVALIDARG;
  Name_Connection connection(camId);
  const HRESULT opened = connection.usb.OpenInternalHandle();
  if (opened < 0) return opened;
  uint8_t record[kNameRecordBytes] = {};
  const HRESULT got = connection.usb.ReadUserArea(0, record, kNameRecordBytes);
  // A failed read is negative and a short one is below 192, so both end here and the transport's
  // own error code is not passed on.
  if (got < kNameRecordBytes) return E_NOTIMPL;
  if (std::memcmp(record, kNameMagic, sizeof kNameMagic) != 0) return E_UNEXPECTED;
  if (record[8] == 0) return S_FALSE;
  // The caller has 64 bytes; the name ends within them whatever the camera holds.
  std::memcpy(name, record + 8, 63);
  name[63] = '\0';
  return S_OK;
}

HRESULT Zelcam_put_Name(const char* camId, const char* name) {
  if (!camId || !name) return E_INVALIDARG;
  const size_t length = std::strlen(name);
  // At most 63 characters are accepted, which is as much as get_Name returns before its
  // terminator.
  if (length >= 64) return E_INVALIDARG;
  if (is_option(camId[0])) ++camId;
  Name_Connection connection(camId);
  const HRESULT opened = connection.usb.OpenInternalHandle();
  if (opened < 0) return opened;
  // The zero fill terminates the name. An empty name leaves byte 8 at zero, which get_Name reports
  // as S_FALSE without touching the caller's buffer.
  uint8_t record[kNameRecordBytes] = {};
  std::memcpy(record, kNameMagic, sizeof kNameMagic);
  std::memcpy(record + 8, name, length);
  return connection.usb.WriteUserArea(0, record, kNameRecordBytes);
}

HRESULT Zelcam_Replug(const char* camId) {
  if (!camId || !*camId) return E_INVALIDARG;
  Name_Connection connection(camId);
  const HRESULT opened = connection.usb.OpenInternalHandle();
  if (opened < 0) {
    ZEL_LOG_ERROR("%s: open = 0x%08x", "replug", static_cast<unsigned>(opened));
    return opened;
  }
  if (!connection.usb.DeviceAttached()) {
    connection.usb.CloseInternalHandle();
    ZEL_LOG_TRACE("%s: reset = %d", "replug", LIBUSB_ERROR_NO_DEVICE);
    return ZELCAM_E_DEVICE;
  }
  // The device re-enumerates after the reset, under a new address.
  const int reset = Orvix::usb_library().reset_device(connection.usb.device_handle());
  connection.usb.CloseInternalHandle();
  ZEL_LOG_TRACE("%s: reset = %d", "replug", reset);
  // Success is reported as S_FALSE, not S_OK, so callers should test for a negative result.
  return reset >= 0 ? S_FALSE : UsbErrorMap(reset);
}
