#pragma once
// Finds the attached cameras; the transports supply the real factories. The USB factory
// creates a new, opened device object for every camera it finds, the GigE factory lists the
// cameras its discovery saw (opened by whoever uses them). The library's own factory is one
// composite factory holding the factory of each transport: USB, then GigE.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace vnt {

class CQSDevice;

using Device_Ref = std::shared_ptr<CQSDevice>;

class CCameraFactory {
 public:
  virtual ~CCameraFactory() = default;

  // Appends every attached camera that opens and answers. -13 when the factory is unusable
  // or the bus cannot be listed.
  virtual int Scan(std::vector<Device_Ref>& devices) = 0;
  // Appends the attached cameras whose symbolic name is not yet in the list.
  virtual int ScanDeviceList(std::list<Device_Ref>& devices) = 0;
  // As Scan, over device files the caller opened: `ids` hold the vendor ID in the high and
  // the product ID in the low 16 bits.
  virtual int Scan_withfd(std::vector<Device_Ref>& devices, int32_t count, const int32_t* fds,
                          const int32_t* ids, const char* const* paths) = 0;
};

// The factory of a library without transports: it finds no camera.
class CNoCameraFactory : public CCameraFactory {
 public:
  int Scan(std::vector<Device_Ref>&) override { return 0; }
  int ScanDeviceList(std::list<Device_Ref>&) override { return 0; }
  int Scan_withfd(std::vector<Device_Ref>&, int32_t, const int32_t*, const int32_t*,
                  const char* const*) override {
    return 0;
  }
};

// The factories of several transports as one: scans ask each in turn.
class CCompositeCameraFactory : public CCameraFactory {
 public:
  explicit CCompositeCameraFactory(std::vector<std::unique_ptr<CCameraFactory>> factories)
      : m_factories(std::move(factories)) {}

  // Each returns the first failure of its factories, after all have scanned.
  int Scan(std::vector<Device_Ref>& devices) override;
  int ScanDeviceList(std::list<Device_Ref>& devices) override;
  int Scan_withfd(std::vector<Device_Ref>& devices, int32_t count, const int32_t* fds,
                  const int32_t* ids, const char* const* paths) override;

  const std::vector<std::unique_ptr<CCameraFactory>>& Factories() const { return m_factories; }

 private:
  std::vector<std::unique_ptr<CCameraFactory>> m_factories;
};

using Camera_Factory_Maker = std::unique_ptr<CCameraFactory> (*)();

// The factory the process-wide camera manager is built with; the built-in maker makes the
// composite factory of the library's transports.
std::unique_ptr<CCameraFactory> MakeCameraFactory();
// Replaces the maker used by MakeCameraFactory; null restores the built-in one. Returns the
// previous maker.
Camera_Factory_Maker SetCameraFactoryMaker(Camera_Factory_Maker maker);

}  // namespace vnt
