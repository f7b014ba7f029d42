#include "sdk/morane/Morane_Device_Data.h"

#include <algorithm>
#include <atomic>
#include <string_view>

namespace Morane {

// The images built from sdk/morane/data (the generated Morane_Built_In_Data.cpp).
namespace built_in {
std::span<const uint8_t> bridge_firmware();
std::span<const uint8_t> parallel_block_p1();
std::span<const uint8_t> parallel_block_p9();
std::span<const uint8_t> parallel_block_p3();
std::span<const uint8_t> parallel_block_pl();
}  // namespace built_in

namespace {

std::atomic<const Device_Data*> installed{nullptr};

// The tests' image when they installed their own data, else the built-in one.
Device_Image chosen(Device_Image Device_Data::*image, std::span<const uint8_t> (*built)()) {
  if (const Device_Data* d = installed.load(std::memory_order_acquire)) return d->*image;
  const std::span<const uint8_t> bytes = built();
  return {bytes, !is_placeholder(bytes)};
}

}  // namespace

bool is_placeholder(std::span<const uint8_t> image) {
  constexpr std::string_view kMark = "Orvix";
  return std::search(image.begin(), image.end(), kMark.begin(), kMark.end(),
                     [](uint8_t byte, char mark) { return byte == static_cast<uint8_t>(mark); }) !=
         image.end();
}

Device_Image bridge_firmware() {
  return chosen(&Device_Data::bridge_firmware, built_in::bridge_firmware);
}
Device_Image parallel_block_p1() {
  return chosen(&Device_Data::parallel_block_p1, built_in::parallel_block_p1);
}
Device_Image parallel_block_p9() {
  return chosen(&Device_Data::parallel_block_p9, built_in::parallel_block_p9);
}
Device_Image parallel_block_p3() {
  return chosen(&Device_Data::parallel_block_p3, built_in::parallel_block_p3);
}
Device_Image parallel_block_pl() {
  return chosen(&Device_Data::parallel_block_pl, built_in::parallel_block_pl);
}

Device_Data_Override::Device_Data_Override(const Device_Data& data)
    : data_(data), previous_(installed.exchange(&data_, std::memory_order_acq_rel)) {}

Device_Data_Override::~Device_Data_Override() {
  installed.store(previous_, std::memory_order_release);
}

}  // namespace Morane
