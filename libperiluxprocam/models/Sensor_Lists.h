#pragma once
// Start-up lists whose maker data is known only in part. Each list keeps its full length with
// the known rows (and pauses) in their places; the unknown rows are marked and never sent, so
// that no guessed value ever reaches a sensor.

#include <cstdint>
#include <span>

#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/Zelcam_Result.h"

namespace zel {

struct Sensor_List_Row {
  uint16_t reg;  // 0xFFFF: a pause of `value` ms
  uint16_t value;
  bool known;
};

constexpr Sensor_List_Row known_row(uint16_t reg, uint16_t value) { return {reg, value, true}; }
inline constexpr Sensor_List_Row kUnknownRow{0, 0, false};

// Writes the known rows in order, each as a one-pair list through `write_list` (a list writer
// of the transport, which also takes the pauses); the first failing write ends the list.
template <typename Write_List>
HRESULT WriteKnownRows(std::span<const Sensor_List_Row> rows, Write_List write_list) {
  for (const Sensor_List_Row& r : rows) {
    if (!r.known) continue;
    const RegisterPair pair{r.reg, r.value};
    const HRESULT hr = write_list(&pair, 2);
    if (hr < 0) return hr;
  }
  return S_OK;
}

}  // namespace zel
