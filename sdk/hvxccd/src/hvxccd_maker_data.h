#pragma once
// Maker data a model sends to its camera (register tables, sequencer words, start-up lists)
// or checks it against (identity bytes), as far as it is known. A model keeps one table per
// kind, of the structure the camera takes, with every row in its place: a row whose value is
// given, or a row marked unknown. An unknown row is never sent:
// - a table of independent writes sends its known rows in their order and leaves the unknown
//   ones out;
// - a sequence written through a data port whose address counts up with every word goes out
//   whole or not at all (a word left out would move every word after it), and a skipped
//   sequence is logged;
// - an identity check compares the given bytes only.

#include <cstddef>
#include <cstdint>
#include <span>

#include "sdk/hvxccd/src/hvxccd_log.h"

template <typename T>
struct Maker_Row {
  T value{};
  bool known = true;
};

template <typename T>
constexpr Maker_Row<T> given(T value) {
  return {value, true};
}

template <typename T>
constexpr Maker_Row<T> unknown() {
  return {T{}, false};
}

template <typename T>
constexpr size_t unknown_rows(std::span<const Maker_Row<T>> table) {
  size_t n = 0;
  for (const Maker_Row<T>& row : table) n += row.known ? 0 : 1;
  return n;
}

// The known rows through `send` (which answers 0 or a failure) in their order; the first
// failure ends it and is answered.
template <typename T, typename Send>
int send_known_rows(std::span<const Maker_Row<T>> table, Send&& send) {
  for (const Maker_Row<T>& row : table) {
    if (!row.known) continue;
    if (const int r = send(row.value); r != 0) return r;
  }
  return 0;
}

struct Sequence_Upload {
  bool skipped = false;  // a word is unknown: nothing was sent
  int error = 0;         // the first failing send's answer
};

// Every word of a sequence through `send` in order, when every word is known; otherwise
// nothing is sent and "HVXCCD|<unit>|<function>|<name> not sent: <n> of <m> words unknown" is
// logged.
template <typename T, typename Send>
Sequence_Upload send_sequence(std::span<const Maker_Row<T>> words, Send&& send, const char* unit,
                              const char* function, const char* name) {
  if (const size_t missing = unknown_rows(words); missing != 0) {
    hvxccd_log(4, "HVXCCD|%s|%s|%s not sent: %zu of %zu words unknown", unit, function, name, missing,
               words.size());
    return {true, 0};
  }
  return {false, send_known_rows(words, send)};
}

// True when the camera's bytes hold every given byte at its place.
inline bool identity_matches(std::span<const Maker_Row<uint8_t>> expected, std::span<const uint8_t> actual) {
  for (size_t i = 0; i < expected.size(); ++i) {
    if (!expected[i].known) continue;
    if (i >= actual.size() || actual[i] != expected[i].value) return false;
  }
  return true;
}
