#include "libVNTCameraSDK/src/SensorInf.h"

#include <map>
#include <mutex>

namespace vnt {
namespace {

struct Driver_Table {
  std::mutex lock;
  std::map<SensorTypeE, Sensor_Driver_Maker> makers;
};

Driver_Table& driver_table() {
  static Driver_Table table;
  return table;
}

std::unique_ptr<SensorInf> make_driver(SensorTypeE type, CQSDevice* device, bool for_query) {
  Sensor_Driver_Maker maker;
  {
    auto& table = driver_table();
    std::scoped_lock hold(table.lock);
    const auto it = table.makers.find(type);
    if (it == table.makers.end()) return nullptr;
    maker = it->second;
  }
  return maker(device, for_query);
}

}  // namespace

std::unique_ptr<SensorInf> CreateSensor(SensorTypeE type, CQSDevice* device) {
  return make_driver(type, device, false);
}

std::unique_ptr<SensorInf> CreateSensorForQuery(SensorTypeE type, CQSDevice* device) {
  return make_driver(type, device, true);
}

void RegisterSensorDriver(SensorTypeE type, Sensor_Driver_Maker maker) {
  auto& table = driver_table();
  std::scoped_lock hold(table.lock);
  table.makers[type] = std::move(maker);
}

void UnregisterSensorDriver(SensorTypeE type) {
  auto& table = driver_table();
  std::scoped_lock hold(table.lock);
  table.makers.erase(type);
}

}  // namespace vnt
