#pragma once
// The journal of a simulated KTR camera and a virtual clock: every request the camera
// answered (sensor register writes, FPGA writes and reads, bare commands, other requests) and
// every recorded sleep, in the order they happened. Requests and sleeps of background threads
// are left out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "Ktr_Test_Support.h"

struct Journal_Entry {
  enum class Kind { sensor8, sensor16, fpga, fpga_read, command, request, sleep };
  Kind kind = Kind::request;
  int address = 0;  // register, or the request code of commands and other requests
  int value = 0;    // value written, the wValue of other requests, the milliseconds of a sleep

  bool operator==(const Journal_Entry&) const = default;
};

inline Journal_Entry S8(int reg, int value) { return {Journal_Entry::Kind::sensor8, reg, value}; }
inline Journal_Entry F(int reg, int value) { return {Journal_Entry::Kind::fpga, reg, value}; }
inline Journal_Entry FRead(int reg) { return {Journal_Entry::Kind::fpga_read, reg, 0}; }
inline Journal_Entry Cmd(int code) { return {Journal_Entry::Kind::command, code, 0}; }
inline Journal_Entry Nap(int ms) { return {Journal_Entry::Kind::sleep, 0, ms}; }

inline void PrintTo(const Journal_Entry& e, std::ostream* os) {
  char text[48];
  switch (e.kind) {
    case Journal_Entry::Kind::sensor8: std::snprintf(text, sizeof text, "S8(0x%04X, 0x%X)", e.address, e.value); break;
    case Journal_Entry::Kind::sensor16: std::snprintf(text, sizeof text, "S16(0x%04X, 0x%X)", e.address, e.value); break;
    case Journal_Entry::Kind::fpga: std::snprintf(text, sizeof text, "F(%d, 0x%X)", e.address, e.value); break;
    case Journal_Entry::Kind::fpga_read: std::snprintf(text, sizeof text, "FRead(%d)", e.address); break;
    case Journal_Entry::Kind::command: std::snprintf(text, sizeof text, "Cmd(0x%X)", e.address); break;
    case Journal_Entry::Kind::request: std::snprintf(text, sizeof text, "Req(0x%X, %d)", e.address, e.value); break;
    case Journal_Entry::Kind::sleep: std::snprintf(text, sizeof text, "Nap(%d)", e.value); break;
  }
  *os << text;
}

using Journal = std::vector<Journal_Entry>;

// The event number a later journal starts after.
inline uint64_t journal_mark() { return Sim::next_event_sequence(); }

// What happened after `since` (a journal_mark), from a camera's request log. Read the log of
// a camera whose threads still run under the bus's lock (Sim_Usb_Bus::while_quiet).
inline Journal journal(const std::vector<Sim::SimKtrCamera::Request>& requests, const Virtual_Clock& clock,
                       uint64_t since = 0) {
  struct Placed {
    uint64_t sequence;
    Journal_Entry entry;
  };
  std::vector<Placed> all;
  for (const Sim::SimKtrCamera::Request& r : requests) {
    if (r.background || r.sequence <= since) continue;
    const Sim::Usb_Setup& s = r.setup;
    Journal_Entry e{Journal_Entry::Kind::request, s.request, s.value};
    if (!s.in() && s.request == 0xB6) e = S8(s.value, s.index & 0xFF);
    else if (!s.in() && s.request == 0xA6) e = {Journal_Entry::Kind::sensor16, s.value, s.index};
    else if (!s.in() && s.request == 0xBD) e = F(s.value, s.index & 0xFF);
    else if (s.in() && s.request == 0xBC) e = FRead(s.value);
    else if (!s.in() && s.length == 0 && s.value == 0 && s.index == 0) e = Cmd(s.request);
    all.push_back({r.sequence, e});
  }
  for (const Virtual_Clock::Sleep& sleep : clock.sleeps())
    if (sleep.sequence > since) all.push_back({sleep.sequence, Nap(static_cast<int>(sleep.ms))});
  std::sort(all.begin(), all.end(), [](const Placed& a, const Placed& b) { return a.sequence < b.sequence; });
  Journal out;
  out.reserve(all.size());
  for (const Placed& p : all) out.push_back(p.entry);
  return out;
}

// The entries of `j` that are of `kind`.
inline Journal only(const Journal& j, Journal_Entry::Kind kind) {
  Journal out;
  for (const Journal_Entry& e : j)
    if (e.kind == kind) out.push_back(e);
  return out;
}

// The position of `part` as a run of consecutive entries in `j` at or after `from`; npos when
// it is not there.
inline size_t find_run(const Journal& j, const Journal& part, size_t from = 0) {
  if (part.empty()) return from;
  for (size_t i = from; i + part.size() <= j.size(); ++i)
    if (std::equal(part.begin(), part.end(), j.begin() + static_cast<std::ptrdiff_t>(i))) return i;
  return std::string::npos;
}

// The value the writes in `j` leave in `bytes` consecutive 8-bit registers of `kind` from
// `first` on, least significant first; -1 when one of them was not written.
inline int64_t value_in(const Journal& j, Journal_Entry::Kind kind, int first, int bytes) {
  int64_t value = 0;
  for (int b = 0; b < bytes; ++b) {
    int last = -1;
    for (const Journal_Entry& e : j)
      if (e.kind == kind && e.address == first + b) last = e.value;
    if (last < 0) return -1;
    value |= int64_t{last} << (8 * b);
  }
  return value;
}
inline int64_t sensor_value(const Journal& j, int first, int bytes = 2) {
  return value_in(j, Journal_Entry::Kind::sensor8, first, bytes);
}
inline int64_t fpga_value(const Journal& j, int first, int bytes = 2) {
  return value_in(j, Journal_Entry::Kind::fpga, first, bytes);
}

// Every sensor write of `j` lies between the hold 0x3001 = 1 and its release.
inline bool sensor_writes_held(const Journal& j, int hold = 0x3001) {
  bool held = false, any = false;
  for (const Journal_Entry& e : j) {
    if (e.kind != Journal_Entry::Kind::sensor8) continue;
    if (e.address == hold) {
      held = e.value == 1;
      continue;
    }
    any = true;
    if (!held) return false;
  }
  return any && !held;
}
