#include "libVNTCameraSDK/src/CameraFactory.h"

#include <atomic>

namespace vnt {
namespace {

std::unique_ptr<CCameraFactory> make_builtin_factory() {
  return std::make_unique<CNoCameraFactory>();
}

std::atomic<Camera_Factory_Maker> factory_maker{&make_builtin_factory};

}  // namespace

std::unique_ptr<CCameraFactory> MakeCameraFactory() { return factory_maker.load()(); }

Camera_Factory_Maker SetCameraFactoryMaker(Camera_Factory_Maker maker) {
  return factory_maker.exchange(maker ? maker : &make_builtin_factory);
}

}  // namespace vnt
