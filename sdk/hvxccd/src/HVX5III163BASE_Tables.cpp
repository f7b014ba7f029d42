// The sensor's start-up tables for 8-bit and 12-bit readout. Only their first ten rows and
// their last rows are known here; the rows between are marked unknown until the sensor maker's
// lists are at hand, and are not sent. This is the one place to put those lists.

#include <array>

#include "sdk/hvxccd/src/HVX5III163BASE.h"

namespace {

template <size_t N>
constexpr std::array<Maker_Row<Sensor_Register16>, N> make_table(std::initializer_list<Sensor_Register16> head,
                                                                  std::initializer_list<Sensor_Register16> tail) {
  std::array<Maker_Row<Sensor_Register16>, N> rows{};
  for (auto& row : rows) row = unknown<Sensor_Register16>();
  size_t i = 0;
  for (const Sensor_Register16& r : head) rows[i++] = given(r);
  i = N - tail.size();
  for (const Sensor_Register16& r : tail) rows[i++] = given(r);
  return rows;
}

}  // namespace

const std::array<Maker_Row<Sensor_Register16>, kHvx5iii163Table8Rows> kHvx5iii163Table8 =
    make_table<kHvx5iii163Table8Rows>({{0x0A, 1},
                                       {0x01, 0x2C},
                                       {0x02, 3},
                                       {0x03, 0x07E9},
                                       {0x00, 3},
                                       {0x04, 0x1166},
                                       {0x05, 0x1000},
                                       {0x06, 0x7400},
                                       {0x07, 0x01EF},
                                       {0x08, 0x1000}},
                                      {{0x00, 0x53}, {0x0A, 0}, {0x00, 0x173}});

const std::array<Maker_Row<Sensor_Register16>, kHvx5iii163Table12Rows> kHvx5iii163Table12 =
    make_table<kHvx5iii163Table12Rows>({{0x0A, 1},
                                        {0x01, 0x32},
                                        {0x02, 5},
                                        {0x03, 0x07E9},
                                        {0x00, 3},
                                        {0x04, 0x0167},
                                        {0x05, 0x1000},
                                        {0x06, 0x7400},
                                        {0x07, 0x01EF},
                                        {0x08, 0x1080}},
                                       {{0x00, 0x173}});
