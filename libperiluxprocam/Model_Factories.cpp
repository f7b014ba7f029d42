#include "libperiluxprocam/Model_Factories.h"

#include "libperiluxprocam/models/CZelModel01_07.h"
#include "libperiluxprocam/models/CZelModel08_09.h"
#include "libperiluxprocam/models/CZelModel10_14_19.h"
#include "libperiluxprocam/models/CZelModel15_18.h"
#include "libperiluxprocam/models/CZelModel20_21.h"
#include "libperiluxprocam/models/CZelModel22_25.h"

namespace zel {

Transport_Shape transport_shape(int sensor_class) {
  if (sensor_class >= 1 && sensor_class <= 7) return {81920, 2};
  if (sensor_class == 8 || sensor_class == 9) return {131072, 2};
  if (sensor_class == 14) return {131072, 1};
  return {262144, 1};
}

namespace {

// The sensor class of each model.
template <int NN>
struct Sensor_Of;
template <> struct Sensor_Of<1> { using type = CZelModel01; };
template <> struct Sensor_Of<2> { using type = CZelModel02; };
template <> struct Sensor_Of<3> { using type = CZelModel03; };
template <> struct Sensor_Of<4> { using type = CZelModel04; };
template <> struct Sensor_Of<5> { using type = CZelModel05; };
template <> struct Sensor_Of<6> { using type = CZelModel06; };
template <> struct Sensor_Of<7> { using type = CZelModel07; };
template <> struct Sensor_Of<8> { using type = CZelModel08; };
template <> struct Sensor_Of<9> { using type = CZelModel09; };
template <> struct Sensor_Of<10> { using type = CZelModel10; };
template <> struct Sensor_Of<11> { using type = CZelModel11; };
template <> struct Sensor_Of<12> { using type = CZelModel12; };
template <> struct Sensor_Of<13> { using type = CZelModel13; };
template <> struct Sensor_Of<14> { using type = CZelModel14; };
template <> struct Sensor_Of<15> { using type = CZelModel15; };
template <> struct Sensor_Of<16> { using type = CZelModel16; };
template <> struct Sensor_Of<17> { using type = CZelModel17; };
template <> struct Sensor_Of<18> { using type = CZelModel18; };
template <> struct Sensor_Of<19> { using type = CZelModel19; };
template <> struct Sensor_Of<20> { using type = CZelModel20; };
template <> struct Sensor_Of<21> { using type = CZelModel21; };
template <> struct Sensor_Of<22> { using type = CZelModel22; };
template <> struct Sensor_Of<23> { using type = CZelModel23; };
template <> struct Sensor_Of<24> { using type = CZelModel24; };
template <> struct Sensor_Of<25> { using type = CZelModel25; };

template <int NN>
ZelcamT* build(const char* id, bool temp_tint, bool auto_exposure, const ModelInfo* model) {
  return BuildCamera<typename Sensor_Of<NN>::type>(id, temp_tint, auto_exposure, model);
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
