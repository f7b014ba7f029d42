// Discovery, the camera object, its tuning parameters and its capabilities.

#include <cstdio>
#include <memory>
#include <mutex>

#include "sdk/morane/MoraneCameraImpl.h"
#include "sdk/morane/Morane_Trace.h"
#include "sdk/usb/Usb_Library.h"

namespace {

struct Model {
  const char* name;
  uint16_t productId;
  int family;
};

// Searched from the top; the first row with the product id wins. The vendor id is not
// compared: the cameras are known by their product ids alone.
constexpr Model kModels[] = {
    {"Morane Titan", 0xDF2E, 3},    {"Tessaly HS", 0xDF2F, 3},      {"Morane QS50", 0xDFAB, 3},
    {"Morane QS14", 0xDFAD, 3},     {"Morane QS03", 0xDFAE, 3},     {"Morane 314L+", 0xDF29, 2},
    {"Morane 314E", 0xDF2B, 2},     {"Morane 314L", 0xDF2C, 2},     {"Morane 320E", 0xDF30, 2},
    {"Morane 383L+", 0xDF31, 2},    {"Morane 420", 0xDF33, 2},      {"Morane 450", 0xDF34, 2},
    {"Morane 428ex", 0xDF35, 2},    {"Morane 460ex", 0xDF36, 2},    {"Morane 490ex", 0xDF3A, 2},
    {"Morane T5", 0xDF3B, 5},       {"Morane One", 0xDF3C, 2},      {"Morane 414ex", 0xDF3D, 2},
    {"Morane 4120ex", 0xDF3E, 2},   {"Morane Infinity", 0xDF3F, 5}, {"Morane TS14", 0xDFAC, 2},
    {"Morane TS20", 0xDFB0, 2},     {"Morane FS50", 0xDFB4, 2},     {"Morane FS28", 0xDFB5, 2},
    {"Morane FS60", 0xDFB6, 2},     {"Morane FS90", 0xDFB8, 2},     {"Morane VS", 0xDFBB, 5},
    {"Morane GPC", 0x2004, 4},      {"Morane GPM", 0x2005, 4},      {"Morane LF", 0xDF28, 1},
    {"Morane KS11000", 0xDFB7, 1},  {"Helion LF", 0xDFA8, 1},       {"Morane 16200", 0xDF50, 2},
    {nullptr, 0, 0},
};

const Model* find_model(uint16_t productId) {
  for (const Model* m = kModels; m->family != 0; ++m)
    if (m->productId == productId) return m;
  return nullptr;
}

// The process-wide libusb context, shared by every camera and kept for the life of the
// process. It belongs to the library implementation that made it: a test that installs
// another one gets a context of its own.
libusb_context* process_context() {
  static std::mutex mutex;
  static Orvix::Usb_Library* owner = nullptr;
  static libusb_context* context = nullptr;
  std::scoped_lock guard(mutex);
  Orvix::Usb_Library& usb = Orvix::usb_library();
  if (context && owner == &usb) return context;
  libusb_context* created = nullptr;
  const int r = usb.init(&created);
  if (r < 0) {
    Morane::trace_step("libusb_init -> %s", usb.error_name(r));
    return nullptr;
  }
  owner = &usb;
  context = created;
  return context;
}

}  // namespace

int MoraneCamera::list(MoraneCamera** cameras, int max) {
  Morane::Trace_Call trace("list", "%d", max);
  if (max <= 0) {
    std::fprintf(stderr, "Assertion \"max>0\" failed (%s, %d)\n", "moraneccdusb", __LINE__);
    return static_cast<int>(trace.exit_value(0));
  }
  if (!cameras) return static_cast<int>(trace.exit_value(0));
  libusb_context* context = process_context();
  if (!context) return static_cast<int>(trace.exit_value(0));

  Orvix::Usb_Library& usb = Orvix::usb_library();
  libusb_device** devices = nullptr;
  const ssize_t n = usb.get_device_list(context, &devices);
  if (n < 0) {
    trace.step("Can't get device list");
    return static_cast<int>(trace.exit_value(0));
  }
  int count = 0;
  for (ssize_t i = 0; i < n && count < max; ++i) {
    libusb_device_descriptor descriptor{};
    const int r = usb.get_device_descriptor(devices[i], &descriptor);
    if (r < 0) {
      trace.step("libusb_get_device_descriptor -> %s", usb.error_name(r));
      continue;
    }
    trace.step("vid = %0x", descriptor.idVendor);
    trace.step("pid = %0x", descriptor.idProduct);
    const Model* model = find_model(descriptor.idProduct);
    if (!model) continue;
    trace.step("found %s", model->name);
    auto camera = std::make_unique<MoraneCameraImpl>(devices[i], model->name, model->family);
    usb.ref_device(devices[i]);  // the object's own reference; the list's goes back below
    cameras[count++] = camera.release();
  }
  usb.free_device_list(devices, 1);
  return static_cast<int>(trace.exit_value(count));
}

void MoraneCamera::setDebug(bool on) { Morane::set_debug(on); }
bool MoraneCamera::getDebug() { return Morane::debug(); }

MoraneCameraImpl::MoraneCameraImpl(libusb_device* device, const char* name, int family)
    : name(name), family(family), device(device) {}

// The object gives back what it holds: a pending readout's lock, the handle and the device
// reference taken for it at discovery.
MoraneCameraImpl::~MoraneCameraImpl() {
  close();
  if (device) Orvix::usb_library().unref_device(device);
}

bool MoraneCameraImpl::fail(const char* text) {
  lastError.store(text);
  return false;
}

const char* MoraneCameraImpl::getName() { return name; }

void MoraneCameraImpl::close() {
  Morane::Trace_Call trace("close");
  // A readout that was never downloaded would keep the camera's lock held for good.
  endPendingReadout();
  if (handle) {
    Orvix::usb_library().close(handle);
    handle = nullptr;
  }
}

void MoraneCameraImpl::forgetHandle() {
  if (handle) Orvix::usb_library().close(handle);
  handle = nullptr;
}

bool MoraneCameraImpl::setParam(int id, long value) {
  Morane::Trace_Call trace("setParam", "%d, %ld", id, value);
  switch (id) {
    case PARAM_MAX_PACKET_SIZE:
      if (value < 1) break;  // a bulk read must ask for at least one byte
      maxPacketSize = value;
      return trace.exit(true);
    case PARAM_QUICKER_START_EXPOSURE_DELAY:
      if (family != 3 || value < 0) break;
      quickerStartExposureDelay = static_cast<uint64_t>(value);
      return trace.exit(true);
    case PARAM_QUICKER_READ_CCD_DELAY:
      if (family != 3 || value < 0) break;
      quickerReadCCDDelay = static_cast<uint64_t>(value);
      return trace.exit(true);
    default:
      break;
  }
  return trace.exit(fail("Invalid parameter"));
}

long MoraneCameraImpl::getParam(int id) {
  Morane::Trace_Call trace("getParam", "%d", id);
  switch (id) {
    case PARAM_MAX_PACKET_SIZE:
      return trace.exit_value(static_cast<long>(maxPacketSize));
    case PARAM_QUICKER_START_EXPOSURE_DELAY:
      if (family != 3) break;
      return trace.exit_value(static_cast<long>(quickerStartExposureDelay));
    case PARAM_QUICKER_READ_CCD_DELAY:
      if (family != 3) break;
      return trace.exit_value(static_cast<long>(quickerReadCCDDelay));
    default:
      break;
  }
  fail("Invalid parameter");
  return trace.exit_value(0);
}

bool MoraneCameraImpl::getCapabilities(const char** outName, int* outFamily, bool* outShutter,
                                       bool* outGuidePort, bool* out8BitMode,
                                       bool* outFilterWheel, int* outGpioLineCount,
                                       int* outPixelCountX, int* outPixelCountY,
                                       double* outPixelSizeX, double* outPixelSizeY,
                                       int* outMaxBinX, int* outMaxBinY,
                                       int* outTempSensorCount, int* outCoolerType,
                                       int* outColourType, int* outOffsetX, int* outOffsetY,
                                       bool* outLongExposure, double* outMinShortExposure,
                                       double* outMaxShortExposure) {
  Morane::Trace_Call trace("getCapabilities");
  if (!isOpen()) return trace.exit(fail("Device is not opened"));
  auto put = [](auto* out, auto value) {
    if (out) *out = value;
  };
  put(outName, name);
  put(outFamily, family);
  put(outShutter, hasShutter);
  put(outGuidePort, hasGuidePort);
  put(out8BitMode, has8BitMode);
  put(outFilterWheel, hasFilterWheel);
  put(outGpioLineCount, gpioLineCount);
  put(outPixelCountX, pixelCountX);
  put(outPixelCountY, pixelCountY);
  put(outPixelSizeX, pixelSizeX);
  put(outPixelSizeY, pixelSizeY);
  put(outMaxBinX, maxBinX);
  put(outMaxBinY, maxBinY);
  put(outTempSensorCount, tempSensorCount);
  put(outCoolerType, coolerType);
  put(outColourType, colourType);
  put(outOffsetX, offsetX);
  put(outOffsetY, offsetY);
  put(outLongExposure, family != 4);
  put(outMinShortExposure, pixelCountX == 3326 ? 0.2 : 0.001);
  // The largest exposure code of each family, in seconds; family 4 takes up to 0.532782 s.
  double maxShort = 3.0;
  if (family == 1) maxShort = 2.46;
  if (family == 3) maxShort = 1.398;
  if (family == 4) maxShort = 0.5;
  put(outMaxShortExposure, maxShort);
  return trace.exit(true);
}

bool MoraneCameraImpl::getCapabilitiesRecord(const char** outName, int* outFamily,
                                             MoraneCapabilities* c) {
  if (!c) return getCapabilities(outName, outFamily, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return getCapabilities(outName, outFamily, &c->hasShutter, &c->hasGuidePort, &c->has8BitMode,
                         &c->hasFilterWheel, &c->gpioLineCount, &c->pixelCountX,
                         &c->pixelCountY, &c->pixelSizeX, &c->pixelSizeY, &c->maxBinX,
                         &c->maxBinY, &c->tempSensorCount, &c->coolerType, &c->colourType,
                         &c->offsetX, &c->offsetY, &c->supportsLongExposure,
                         &c->minShortExposure, &c->maxShortExposure);
}

unsigned MoraneCameraImpl::getSerialNumber() { return serialNumber; }
unsigned MoraneCameraImpl::getVersionMajor() { return versionMajor; }
unsigned MoraneCameraImpl::getVersionMinor() { return versionMinor; }
const char* MoraneCameraImpl::getLastError() { return lastError.load(); }
