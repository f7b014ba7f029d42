/*
 * Keeps the state common to wheel drivers: wheel names, a filter name and exposure ratio per slot,
 * and a table of filter programs. set_slots() sizes the per-slot lists and empties the program
 * table, which is rebuilt at the new width when a program method next needs it.
 * save_configuration() writes a header, the names and then the ratios as lines of text, and
 * load_configuration() accepts only a file with exactly that many lines for the present slot
 * count. Arguments and file contents are checked before names or ratios change, and failures are
 * thrown as std::runtime_error.
 */
#include "engine/FilterWheel_Engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "app/Settings_File.h"
#include "app/Text_Routines.h"

namespace Orvix {

namespace {

constexpr const char* kHeader = "Do not manually edit this file";
constexpr const char* kInvalidFilter = "Invalid Filter Index";
constexpr const char* kProgramsFull =
    "Maximum programs reached. Delete a program before adding a new one.";
constexpr const char* kProgramSaveError = "Internal error while saving your filter wheel program.";
constexpr const char* kProgramLoadError = "Internal error while loading your filter wheel program.";
constexpr const char* kNotConfigured = "Not Configured";

// A name goes into the file, one per line, and into the names of captured files.
bool usable_name(const std::string& name) {
  // The explicit length 4 brings the NUL into the set; built from the bare literal, the string
  // would end before it.
  return name.find_first_of(std::string("\n\r/\0", 4)) == std::string::npos;
}

// Shared by set_filter(), which refuses a bad ratio, and read_ratio(), which replaces it with 1.0.
bool usable_ratio(double ratio) { return std::isfinite(ratio) && ratio > 0.0; }

// The ratio as standard stream formatting writes a double: six significant digits, general
// notation, no trailing zeros, always with a point.
std::string ratio_text(double ratio) {
  std::ostringstream out;
  // The classic locale keeps the decimal separator a point, which is what std::from_chars expects
  // in read_ratio(). Six digits means 1.23456789 is stored as 1.23457.
  out.imbue(std::locale::classic());
  out << ratio;
  return out.str();
}

// The leading number of a ratio line (blanks first skipped); 1.0 for a line that holds no
// number above 0, since the exposure is scaled by it.
double read_ratio(const std::string& line) {
  const char* first = line.c_str();
  const char* last = first + line.size();
  while (first != last && (*first == ' ' || *first == '\t')) ++first;
  // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over by
  // hand.
  if (first != last && *first == '+') ++first;
  double value = 0.0;
  const auto result = std::from_chars(first, last, value, std::chars_format::general);
  // from_chars also parses "inf" and "nan", so a successful parse still needs the ratio check.
  // Text after the number is ignored: "2.5 x" gives 2.5.
  if (result.ec != std::errc() || !usable_ratio(value)) return 1.0;
  return value;
}

struct File_Closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The text of errno, or a fallback when the call left none.
std::string system_error_text(const char* fallback) {
  std::string text = errno_text();
  return text.empty() ? std::string(fallback) : text;
}

}  // namespace

std::string FilterWheel_Engine::configuration_path() {
  return config_file_path("filter_wheel", false);
}

std::string FilterWheel_Engine::get_wheel_name(int32_t index) const {
  if (index < 0 || index >= wheel_count || size_t(index) >= wheel_names.size())
    throw std::runtime_error(
        "Some of your filter wheels have not been initialised. The wheels listed have been "
        "correctly setup and should be OK to use.");
  return wheel_names[size_t(index)];
}

// Every slot access by index from a caller passes through here. Before set_slots() has run the
// slot count is 0, so any slot throws.
size_t FilterWheel_Engine::checked_slot(int32_t slot) const {
  if (slot < 0 || slot >= slot_count) throw std::runtime_error(kInvalidFilter);
  return size_t(slot);
}

uint16_t FilterWheel_Engine::get_slot_count() { return slot_count; }

std::string FilterWheel_Engine::get_filter_name(int32_t slot) {
  return filter_names[checked_slot(slot)];
}

double FilterWheel_Engine::get_exposure_ratio(int32_t slot) {
  return exposure_ratios[checked_slot(slot)];
}

void FilterWheel_Engine::set_filter(const std::string& name, int32_t slot, double ratio) {
  const size_t index = checked_slot(slot);
  if (!usable_name(name))
    throw std::runtime_error("A filter name cannot contain a line break, \"/\" or a NUL character");
  if (!usable_ratio(ratio))
    throw std::runtime_error("The exposure ratio must be a number greater than 0");
  filter_names[index] = name;
  exposure_ratios[index] = ratio;
}

void FilterWheel_Engine::set_wheel_names(std::vector<std::string> names) {
  // The count is taken before the move, which may leave the source list empty.
  wheel_count = static_cast<uint16_t>(names.size());
  wheel_names = std::move(names);
}

void FilterWheel_Engine::set_slots(uint16_t count) {
  slot_count = count;
  filter_names.clear();
  for (uint16_t s = 1; s <= count; ++s) filter_names.push_back("Filter " + std::to_string(s));
  exposure_ratios.assign(count, 1.0);
  // The rows of the table are as long as the old slot count, and allocate_programs() leaves a
  // table that is not empty alone, so it must be emptied here to get rows of the new length.
  program_table.clear();
  program_stored = {};
  program_count = 0;
  program_names = {};
}

void FilterWheel_Engine::save_configuration() {
  const std::string path = configuration_path();
  try {
    ensure_config_directory();  // a wheel may be set up before any other setting is saved
  } catch (const std::exception&) {
    last_error = system_error_text("The filter wheel file cannot be written");
    throw std::runtime_error(last_error);
  }
  // The temporary file lies beside the real one, hence on the same file system, so the rename at
  // the end can replace the old file in one step. mkstemp() fills in the six X characters.
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    last_error = system_error_text("The filter wheel file cannot be written");
    throw std::runtime_error(last_error);
  }
  std::string content = std::string(kHeader) + "\n";
  for (const std::string& name : filter_names) content += name + "\n";
  for (double ratio : exposure_ratios) content += ratio_text(ratio) + "\n";

  // Any failure from here removes the temporary file and leaves the old file as it was.
  auto fail = [&](int error) {
    unlink(temp.c_str());
    // unlink() may change errno, so the error of the failed call is put back before its text is
    // fetched.
    errno = error;
    last_error = system_error_text("The filter wheel file cannot be written");
    throw std::runtime_error(last_error);
  };
  // mkstemp() creates the file readable by its owner only; this makes the finished file readable
  // by others too.
  fchmod(fd, 0644);
  size_t done = 0;
  // write() may take only part of the data, so the loop goes on from what was accepted and repeats
  // a call interrupted by a signal. A return of 0 is treated as an I/O error, or the loop might
  // never end.
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      fail(error);
    }
    done += size_t(n);
  }
  // The data must reach the disk before the rename; otherwise a power cut could leave the new name
  // on an incomplete file.
  if (fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    fail(error);
  }
  if (::close(fd) != 0) fail(errno);
  if (std::rename(temp.c_str(), path.c_str()) != 0) fail(errno);
}

void FilterWheel_Engine::load_configuration() {
  // Cleared so that an error left by an earlier call is not reported as the reason for this one.
  errno = 0;
  std::unique_ptr<std::FILE, File_Closer> file(std::fopen(configuration_path().c_str(), "r"));
  if (!file) {
    last_error = system_error_text("The filter wheel file cannot be read");
    throw std::runtime_error(last_error);
  }
  std::vector<std::string> lines;
  std::string line;
  // One header line, then the names, then the ratios: 5 slots need 11 lines.
  const size_t expected = 2 * size_t(slot_count) + 1;
  int c = 0;
  // True while characters have been read since the last line break. A last line without a break is
  // thus still kept, and a file ending in a break gains no extra empty line.
  bool pending = false;
  while ((c = std::fgetc(file.get())) != EOF) {
    if (c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      pending = false;
      if (lines.size() > expected) break;  // too long already: no need to read on
    } else {
      line.push_back(char(c));
      pending = true;
    }
  }
  if (std::ferror(file.get())) {
    last_error = system_error_text("The filter wheel file cannot be read");
    throw std::runtime_error(last_error);
  }
  if (pending) lines.push_back(std::move(line));
  // Accepts files with CR LF line ends. Only one trailing CR is dropped; any other in a name makes
  // usable_name() refuse it.
  for (std::string& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();

  if (lines.size() != expected) {
    last_error = "The filter wheel file holds " + std::to_string(lines.size()) +
                 " lines where a wheel of " + std::to_string(slot_count) + " slots needs " +
                 std::to_string(expected) + "; it was written for another wheel or is incomplete";
    throw std::runtime_error(last_error);
  }
  // All names are checked before the first is stored, so one bad name leaves the names and ratios
  // in memory untouched.
  for (uint16_t s = 0; s < slot_count; ++s) {
    if (!usable_name(lines[1 + s])) {
      last_error = "The filter wheel file holds an unusable name for slot " +
                   std::to_string(s + 1) + " (a \"/\" or a NUL character)";
      throw std::runtime_error(last_error);
    }
  }
  // With 5 slots, slot 2 takes its name from line index 3 and its ratio from index 8. The header
  // at index 0 counts towards the length but its text is not compared.
  for (uint16_t s = 0; s < slot_count; ++s) {
    filter_names[s] = lines[1 + s];
    exposure_ratios[s] = read_ratio(lines[1 + size_t(slot_count) + s]);
  }
}

void FilterWheel_Engine::allocate_programs() {
  if (!program_table.empty()) return;
  program_table.assign(max_programs, std::vector<Filter_Program_Step>(slot_count));
}

void FilterWheel_Engine::add_program(const Filter_Program_Step& value, int32_t step, bool replace,
                                     const std::string& name, int32_t program) {
  if (program_count >= max_programs) throw std::runtime_error(kProgramsFull);
  if (step < 0 || step >= slot_count) throw std::runtime_error(kProgramSaveError);
  if (replace && (program < 0 || program >= max_programs))
    throw std::runtime_error(kProgramSaveError);
  allocate_programs();
  // A new program takes the lowest index not holding a stored one, so that a deletion never
  // leads to a stored program being overwritten.
  int32_t target = program;
  if (!replace) {
    target = 0;
    while (target < max_programs && program_stored[size_t(target)]) ++target;
    if (target == max_programs) throw std::runtime_error(kProgramsFull);
  }
  // The step records the index it was stored under, not the owner index that came in with the
  // value.
  Filter_Program_Step& slot = program_table[size_t(target)][size_t(step)];
  slot.filter_name = value.filter_name;
  slot.exposure_ratio = value.exposure_ratio;
  slot.value = value.value;
  slot.flag = value.flag;
  slot.program_index = target;
  program_names[size_t(target)] = name;
  // The index is marked as taken only with the last slot's step. Until then each call for a new
  // program finds the same lowest free index, so with 5 slots steps 0 to 4 gather in one row.
  if (!replace && step == slot_count - 1) {
    program_stored[size_t(target)] = true;
    ++program_count;
  }
}

void FilterWheel_Engine::copy_program(std::vector<Filter_Program_Step>& out, int32_t program) {
  if (program < 0 || program >= max_programs) throw std::runtime_error(kProgramLoadError);
  allocate_programs();
  // Built apart and moved out at the end, so the caller's list is unchanged if an allocation
  // throws. The fresh steps keep their default owner index.
  std::vector<Filter_Program_Step> copy(slot_count);
  for (size_t s = 0; s < copy.size(); ++s) {
    const Filter_Program_Step& from = program_table[size_t(program)][s];
    copy[s].filter_name = from.filter_name;
    copy[s].exposure_ratio = from.exposure_ratio;
    copy[s].value = from.value;
    copy[s].flag = from.flag;
  }
  out = std::move(copy);
}

// Clears the row in place, so the other programs keep their indices and the freed one can be given
// to a new program.
void FilterWheel_Engine::delete_program(int32_t program) {
  if (program < 0 || program >= max_programs) throw std::runtime_error(kProgramSaveError);
  allocate_programs();
  for (Filter_Program_Step& step : program_table[size_t(program)])
    step = Filter_Program_Step{kNotConfigured, 0.0, 0, no_program, false};
  program_names[size_t(program)] = kNotConfigured;
  // Only a stored program counts; a half-entered one was never counted.
  if (program_stored[size_t(program)]) {
    program_stored[size_t(program)] = false;
    if (program_count > 0) --program_count;
  }
}

// The name is empty for a program not entered since set_slots(), and "Not Configured" after a
// deletion.
std::string FilterWheel_Engine::get_program_name(int32_t program) const {
  if (program < 0 || program >= max_programs) throw std::runtime_error(kProgramLoadError);
  return program_names[size_t(program)];
}

}  // namespace Orvix
