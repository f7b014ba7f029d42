#pragma once
// The one place where the user's output choices reach the record the capture thread reads.

struct User_Settings;
struct Capture_State;

// Copies the output format for the current bit depth, the per-run folder rule, the capture
// mode, the time-lapse interval and the 16-bit mapping from `settings` into `state`. Each
// field is stored on its own (the capture thread may read a mix of old and new values for
// the moment between stores). Callers pass a copy of their settings taken just before.
void apply_save_options(const User_Settings& settings, Capture_State* state, bool sixteen_bit);

// The time-lapse interval in milliseconds: (minutes x 60 + seconds) x 1000 truncated toward
// zero, held to the 32-bit range (a huge or invalid entry must not wrap into a tiny interval).
int timelapse_interval_ms(int minutes, double seconds);
