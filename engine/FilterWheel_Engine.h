#pragma once
// A filter wheel as the program sees it: the wheels found, the slots of the connected wheel,
// each with a filter name and an exposure ratio, the switch that scales the exposure by the
// current filter's ratio, a small table of filter programs, and the file "filter_wheel" in
// the settings folder that keeps the names and ratios between runs.
//
// Each family of wheels derives its driver from this base: the driver finds the wheels,
// connects one (which sets the slot count with default names and ratios), moves it and reads
// its position. Slots are numbered from 0 here; positions that the drivers report from 1.
//
// Failures are std::runtime_error with a text for the user; an index out of range leaves the
// engine as it was. GUI thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Orvix {

// One step of a filter program: one per slot.
struct Filter_Program_Step {
  std::string filter_name;
  double exposure_ratio = 1.0;
  int64_t value = 0;
  int32_t program_index = 6;  // the program that owns the step; 6: none
  bool flag = false;
};

class FilterWheel_Engine {
 public:
  static constexpr int32_t max_programs = 5;
  static constexpr int32_t no_program = 6;

  FilterWheel_Engine() = default;
  virtual ~FilterWheel_Engine() = default;
  FilterWheel_Engine(const FilterWheel_Engine&) = delete;
  FilterWheel_Engine& operator=(const FilterWheel_Engine&) = delete;

  // ---- The driver's part ----
  // Fills the wheel count and names.
  virtual void discover() = 0;
  // Opens the wheel at that place of the list found; sets the slot count, default names
  // ("Filter 1" ...) and ratios 1.0.
  virtual void connect(int32_t wheel) = 0;
  virtual void close() = 0;
  // Moves to a slot (0-based), waits until the wheel stands still; the new position (1-based).
  virtual int32_t move_to_position(int32_t slot) = 0;
  // The current position (1-based); waits while the wheel moves.
  virtual int32_t get_position() = 0;

  // ---- Wheels and slots ----
  uint16_t get_wheel_count() const { return wheel_count; }
  std::string get_wheel_name(int32_t index) const;
  virtual uint16_t get_slot_count();
  // The slot's name as narrow (locale-encoded) text.
  virtual std::string get_filter_name(int32_t slot);
  virtual double get_exposure_ratio(int32_t slot);
  // Stores the name and ratio of one slot, in memory only. Refuses a name with a line break,
  // "/" or a NUL, and a ratio that is not a finite number above 0.
  virtual void set_filter(const std::string& name, int32_t slot, double ratio);

  void set_use_exposure_ratios(bool use) { use_exposure_ratios = use; }
  bool get_use_exposure_ratios() const { return use_exposure_ratios; }

  // ---- The filter-wheel file ----
  // Writes the header, the names and the ratios through a temporary file that replaces the
  // old one only once it is complete; throws with the system's error text on any failure.
  virtual void save_configuration();
  // Reads the names and ratios back. A file that cannot be opened, that does not hold one
  // line per name and per ratio for this wheel, or whose names could not be stored keeps the
  // names and ratios as they were and throws with a text saying why.
  void load_configuration();
  // The text of the last failure of the two calls above.
  const std::string& get_last_error() const { return last_error; }
  // The file's path: "filter_wheel" in the settings folder.
  static std::string configuration_path();

  // ---- Filter programs ----
  void allocate_programs();
  // Stores step `step` of a program: of `program` when replacing, else of the lowest program
  // not stored yet, which counts once its last step is stored.
  void add_program(const Filter_Program_Step& value, int32_t step, bool replace,
                   const std::string& name, int32_t program);
  // A copy of a program's steps (owner index left at 6).
  void copy_program(std::vector<Filter_Program_Step>& out, int32_t program);
  void delete_program(int32_t program);
  std::string get_program_name(int32_t program) const;
  uint16_t get_program_count() const { return program_count; }

 protected:
  // For the drivers: the wheels found (the count is the list's size).
  void set_wheel_names(std::vector<std::string> names);
  // For the drivers: the slot count of the connected wheel, with the default names and
  // ratios. The program table, made for the old count, is dropped.
  void set_slots(uint16_t count);

 private:
  size_t checked_slot(int32_t slot) const;

  uint16_t wheel_count = 0;
  uint16_t slot_count = 0;
  std::vector<std::string> wheel_names;
  std::vector<std::string> filter_names;
  std::vector<double> exposure_ratios;
  std::vector<std::vector<Filter_Program_Step>> program_table;  // empty until allocated
  std::array<bool, max_programs> program_stored{};
  uint16_t program_count = 0;
  std::array<std::string, max_programs> program_names;
  std::string last_error;
  bool use_exposure_ratios = false;
};

}  // namespace Orvix
