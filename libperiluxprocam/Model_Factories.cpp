#include "libperiluxprocam/Model_Factories.h"

#include <memory>
#include <new>

#include "libperiluxprocam/Stand_In_Sensor.h"
#include "libperiluxprocam/ZelcamImpl.h"

namespace zel {

Transport_Shape transport_shape(int sensor_class) {
  if (sensor_class >= 1 && sensor_class <= 7) return {81920, 2};
  if (sensor_class == 8 || sensor_class == 9) return {131072, 2};
  if (sensor_class == 14) return {131072, 1};
  return {262144, 1};
}

namespace {

template <int NN>
ZelcamT* build(const char* id, bool temp_tint, bool auto_exposure, const ModelInfo* model) {
  const Transport_Shape shape = transport_shape(NN);
  uint32_t count = 0;
  const ResolutionSource* resolutions = sensor_resolutions(NN, &count);
  try {
    auto camera = std::make_unique<Camera_Object<Stand_In_Sensor<NN>>>(
        id, temp_tint, auto_exposure, model, shape.transfer_size, shape.bulk_endpoint, resolutions);
    // The caller owns it from here until Zelcam_Close.
    return handle_of(static_cast<IZelcam*>(camera.release()));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

#define ZEL_DEFINE_FACTORY(NN)                                                  \
  ZelcamT* CreateZelModel##NN(const char* id, void* /*second*/, bool temp_tint, \
                              bool auto_exposure, const ModelInfo* model) {     \
    return build<1##NN - 100>(id, temp_tint, auto_exposure, model);             \
  }
ZEL_DEFINE_FACTORY(01)
ZEL_DEFINE_FACTORY(02)
ZEL_DEFINE_FACTORY(03)
ZEL_DEFINE_FACTORY(04)
ZEL_DEFINE_FACTORY(05)
ZEL_DEFINE_FACTORY(06)
ZEL_DEFINE_FACTORY(07)
ZEL_DEFINE_FACTORY(08)
ZEL_DEFINE_FACTORY(09)
ZEL_DEFINE_FACTORY(10)
ZEL_DEFINE_FACTORY(11)
ZEL_DEFINE_FACTORY(12)
ZEL_DEFINE_FACTORY(13)
ZEL_DEFINE_FACTORY(14)
ZEL_DEFINE_FACTORY(15)
ZEL_DEFINE_FACTORY(16)
ZEL_DEFINE_FACTORY(17)
ZEL_DEFINE_FACTORY(18)
ZEL_DEFINE_FACTORY(19)
ZEL_DEFINE_FACTORY(20)
ZEL_DEFINE_FACTORY(21)
ZEL_DEFINE_FACTORY(22)
ZEL_DEFINE_FACTORY(23)
ZEL_DEFINE_FACTORY(24)
ZEL_DEFINE_FACTORY(25)
#undef ZEL_DEFINE_FACTORY

}  // namespace zel
