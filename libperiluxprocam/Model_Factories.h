#pragma once
// One factory per sensor class. Each builds the camera object of its class for an id text
// without touching the device (the connection opens when streaming starts); null only when
// memory runs out.

#include <memory>
#include <new>

#include "libperiluxprocam/Model_Registry.h"
#include "libperiluxprocam/ZelcamImpl.h"

namespace zel {

#define ZEL_DECLARE_FACTORY(NN)                                                                 \
  ZelcamT* CreateZelModel##NN(const char* id, void* second, bool temp_tint, bool auto_exposure, \
                              const ModelInfo* model);
ZEL_DECLARE_FACTORY(01)
ZEL_DECLARE_FACTORY(02)
ZEL_DECLARE_FACTORY(03)
ZEL_DECLARE_FACTORY(04)
ZEL_DECLARE_FACTORY(05)
ZEL_DECLARE_FACTORY(06)
ZEL_DECLARE_FACTORY(07)
ZEL_DECLARE_FACTORY(08)
ZEL_DECLARE_FACTORY(09)
ZEL_DECLARE_FACTORY(10)
ZEL_DECLARE_FACTORY(11)
ZEL_DECLARE_FACTORY(12)
ZEL_DECLARE_FACTORY(13)
ZEL_DECLARE_FACTORY(14)
ZEL_DECLARE_FACTORY(15)
ZEL_DECLARE_FACTORY(16)
ZEL_DECLARE_FACTORY(17)
ZEL_DECLARE_FACTORY(18)
ZEL_DECLARE_FACTORY(19)
ZEL_DECLARE_FACTORY(20)
ZEL_DECLARE_FACTORY(21)
ZEL_DECLARE_FACTORY(22)
ZEL_DECLARE_FACTORY(23)
ZEL_DECLARE_FACTORY(24)
ZEL_DECLARE_FACTORY(25)
#undef ZEL_DECLARE_FACTORY

// The bulk transfer size and frame endpoint of sensor class NN (1 to 25).
struct Transport_Shape {
  uint32_t transfer_size;
  uint8_t bulk_endpoint;
};
Transport_Shape transport_shape(int sensor_class);

// The camera object of sensor class `Sensor` for an id text (nothing is sent to the device),
// as a handle the caller owns until Zelcam_Close. Null when a part cannot be built: the parts
// built before it are destroyed again, last first.
template <typename Sensor>
ZelcamT* BuildCamera(const char* id, bool temp_tint, bool auto_exposure, const ModelInfo* model) {
  const Transport_Shape shape = transport_shape(Sensor::kClass);
  const ResolutionSource* resolutions = sensor_resolutions(Sensor::kClass, nullptr);
  try {
    auto camera = std::make_unique<Camera_Object<Sensor>>(
        id, temp_tint, auto_exposure, model, shape.transfer_size, shape.bulk_endpoint, resolutions);
    return handle_of(static_cast<IZelcam*>(camera.release()));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace zel
