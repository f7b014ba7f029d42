// DSLR processor: the camera's configuration entries offered as numbered parameters, read
// into a cache and written back by choice index.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "camera/dslr/dslr_Library.h"

namespace Orvix {

namespace {

// Ties the id that callers pass in to the key used for the camera lookups. The row's position
// supplies a third number, the slot that indexes choice_count, choices and current_choice in the
// cache, so a row that moves takes its parameter to another slot.
struct Choice_Parameter {
  int32_t id;
  int32_t key;
};

// Cache slot order: the index into this table.
constexpr Choice_Parameter choice_parameters[DSLR_Parameters::choice_slots] = {
    {dslr_shutter_speed, key_shutter_speed}, {dslr_aperture, key_aperture},
    {dslr_iso, key_iso},                     {dslr_image_quality, key_image_quality},
    {dslr_white_balance, key_white_balance}, {dslr_colour_mode, key_colour_mode},
    {dslr_capture_target, key_capture_target}, {dslr_power_timeout, key_power_timeout},
};

// Linear search by id. An id without a row gives nothing, which the parameter operations below
// turn into a log line, -1 or "Err" instead of an index into the cache.
std::optional<size_t> slot_of_id(int32_t id) {
  for (size_t i = 0; i < DSLR_Parameters::choice_slots; ++i)
    if (choice_parameters[i].id == id) return i;
  return std::nullopt;
}

// The same search by key. query_choice_parameter and write_parameter test its result before they
// go on to code that needs a slot, so a key without a row, such as the battery level, does not
// reach the cache arrays.
std::optional<size_t> slot_of_key(int32_t key) {
  for (size_t i = 0; i < DSLR_Parameters::choice_slots; ++i)
    if (choice_parameters[i].key == key) return i;
  return std::nullopt;
}

// Camera entry names of a key, tried in this order (by name, then by label).
std::vector<const char*> entry_names(int32_t key) {
  // Where a key has two names, find_widget settles for the first one the camera has, so their
  // order is a preference. For the bulb keys the name that was found also decides which value
  // write_parameter sends.
  switch (key) {
    case key_battery_level: return {"batterylevel"};
    case key_image_size: return {"imagesize"};
    case key_shutter_speed: return {"shutterspeed"};
    case key_aperture: return {"F-Number", "aperture"};
    case key_iso: return {"iso"};
    case key_image_quality: return {"imagequality", "imageformat"};
    case key_white_balance: return {"whitebalance"};
    case key_capture_target: return {"capturetarget"};
    case key_colour_mode: return {"colormodel", "colorspace"};
    case key_bulb_open:
    case key_bulb_close: return {"eosremoterelease", "bulb"};
    case key_power_timeout: return {"remotetimeout", "autopoweroff"};
    case key_camera_model: return {"cameramodel"};
    default: return {};
  }
}

// The two bulb keys share their camera entries, have no slot in the cache and are written with
// fixed values instead of a choice index, so they branch off in several places.
bool is_bulb_key(int32_t key) { return key == key_bulb_open || key == key_bulb_close; }

// The decimal number at the start of `text` after blanks, as the usual text-to-number
// conversions read it; nothing when there is no digit or the number does not fit.
std::optional<int32_t> leading_number(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  // At most one sign is taken. A second one, as in "+-5", stands where a digit is expected and
  // leads to no result.
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  // Held in 64 bits so that the next digit cannot overflow before the range test: the value is at
  // most INT32_MAX when a step begins, and ten times that plus 9 still fits.
  int64_t value = 0;
  size_t digits = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    value = value * 10 + (text[at] - '0');
    // The size is tested before the sign is applied, so the accepted numbers run from -2147483647
    // to 2147483647.
    if (value > INT32_MAX) return std::nullopt;
    ++digits;
  }
  // The digits are counted because a value of 0 alone cannot tell "0" from a text without digits.
  // Whatever follows the digits is ignored: " 85 left" gives 85.
  if (digits == 0) return std::nullopt;
  return static_cast<int32_t>(negative ? -value : value);
}

bool equals_ignoring_case(const std::string& a, const char* b) {
  const std::string other(b);
  return a.size() == other.size() &&
         std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           // The casts matter because tolower is undefined for negative values other than EOF, and
           // a plain char may be negative for letters outside ASCII.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// ---- Reading ----

CameraWidget* dslr_Processor::find_widget(Widget_Tree& tree, int32_t key,
                                          std::string& found_name) {
  log_line("[DSLR] Looking up camera widget", 37);
  const auto names = entry_names(key);
  // Starts as a failure so that a key without any names, for which the loop does not run, still
  // raises with an error code.
  int result = GP_ERROR;
  std::string tried;
  for (const char* name : names) {
    CameraWidget* widget = nullptr;
    // A failed lookup by name falls through to a lookup of the same text by label. Only the label
    // lookup stores its code in result, so the error raised at the end carries the code of the
    // last label lookup.
    if (gp_widget_get_child_by_name(tree.root, name, &widget) != GP_OK || !widget) {
      widget = nullptr;
      result = gp_widget_get_child_by_label(tree.root, name, &widget);
      if (result != GP_OK) widget = nullptr;
    }
    if (widget) {
      log_line(std::string("[DSLR] Got camera widget: ") + name, 37);
      found_name = name;
      return widget;
    }
    tried += std::string(name) + " ";
  }
  tree.free();
  // This call must not return: nothing follows it in a function that has to return a pointer, and
  // the callers use that pointer without a null test.
  raise_gphoto_error(result, key, "looking up a camera id. ( " + tried + ")");
}

void dslr_Processor::query_parameter(int32_t key) {
  // Fetches the whole configuration, finds the key's entry and sends it on by widget type, text to
  // parse_text_parameter, radio and menu to query_choice_parameter. discover_parameter,
  // bulb_supported and battery_level hold camera_lock around this call. It does not take that lock
  // itself, since a std::mutex must not be locked twice by one thread.
  log_line_value("[DSLR] Querying DSLR parameters, the key is: ", key, 37);
  // The accepted keys are the range from 0 to key_camera_model, so a new key numbered above that
  // is turned away here until the bound moves with it.
  if (key < 0 || key > key_camera_model) {
    log_line("CAMRA DSLR: Fallen though query_dslar_param() function", 31);
    return;
  }
  require_camera();
  Widget_Tree tree;
  int result = gp_camera_get_config(library->camera, &tree.root, library->context);
  if (result != GP_OK) {
    tree.free();
    raise_gphoto_error(result, key, "querying the camera's configuration for read access.");
  }
  std::string found;
  CameraWidget* widget = find_widget(tree, key, found);
  if (is_bulb_key(key)) return;  // only the entry's existence matters

  CameraWidgetType type{};
  result = gp_widget_get_type(widget, &type);
  if (result != GP_OK) {
    tree.free();
    raise_gphoto_error(result, key, "trying to get the widget type in query mode.");
  }
  if (type == GP_WIDGET_TEXT) {
    const char* value = nullptr;
    result = gp_widget_get_value(widget, &value);
    // An unreadable text is flagged as a minor error and the function returns, so the value cached
    // earlier stays in place.
    if (result != GP_OK) {
      tree.free();
      flag_minor_error(result, minor_battery_read, "Deallocating dslr object (query_txt_obj)");
      return;
    }
    // The text belongs to the widget, so it has to be parsed before the tree is freed. A null
    // value is handled as an empty text.
    parse_text_parameter(key, value ? value : "");
  } else if (type == GP_WIDGET_RADIO || type == GP_WIDGET_MENU) {
    query_choice_parameter(tree, widget, key);
  }
  tree.free();
  log_line("[DSLR] Got DSLR parameters", 37);
}

void dslr_Processor::query_choice_parameter(Widget_Tree& tree, CameraWidget* widget,
                                            int32_t key) {
  log_line("[DSLR] Querying choice parameters", 37);
  // The image size can arrive as a radio or menu entry, yet just its current text is of use, so it
  // takes the text path and its list of choices is not read.
  if (key == key_image_size) {
    const char* value = nullptr;
    const int result = gp_widget_get_value(widget, &value);
    if (result != GP_OK) {
      tree.free();
      flag_minor_error(result, minor_battery_read, "Deallocating dslr object (query_txt_obj)");
      return;
    }
    parse_text_parameter(key, value ? value : "");
  } else if (slot_of_key(key)) {
    read_choices(tree, widget, key);
  } else {
    log_line("[DSLR] Query DSLR parameters, control not implemented: " +
                 dslr_parameter_label(key),
             31);
    return;
  }
  log_line("[DSLR] Got choice parameters", 37);
}

void dslr_Processor::read_choices(Widget_Tree& tree, CameraWidget* widget, int32_t key) {
  // The slot is taken without a test, so the key must have a row in the table.
  // query_choice_parameter checks that before the call.
  const size_t slot = *slot_of_key(key);
  const int count = gp_widget_count_choices(widget);
  if (count < 0) {
    // A library error instead of a count: the entry offers nothing.
    {
      // The inner block gives the lock back before the error is raised.
      std::scoped_lock lock(parameters_lock);
      parameters.choice_count[slot] = 0;
      parameters.choices[slot].clear();
    }
    tree.free();
    raise_gphoto_error(count, key, "counting the choices of the camera's setting.");
  }
  const char* current = nullptr;
  int result = gp_widget_get_value(widget, &current);
  if (result != GP_OK) {
    tree.free();
    raise_gphoto_error(result, key, "querying DSLR parameters.");
  }
  // The list is built locally and moved into the cache after the last choice was read. An error
  // halfway through therefore leaves the cached list whole, and readers see either the old list or
  // the new one.
  std::vector<std::string> list;
  list.reserve(static_cast<size_t>(count));
  // -1 stands for no match, which keeps that case apart from a match at choice 0.
  int32_t current_index = -1;
  for (int i = 0; i < count; ++i) {
    const char* choice = nullptr;
    result = gp_widget_get_choice(widget, i, &choice);
    if (result != GP_OK) {
      tree.free();
      raise_gphoto_error(result, key, "getting parameters from the DSLR.");
    }
    list.emplace_back(choice ? choice : "");
    // The library reports the setting in force as text, so its index has to be found by
    // comparison. With the choices "100", "200", "400" and the current text "200" the index
    // becomes 1.
    if (current && list.back() == current) current_index = i;  // a later equal text wins
  }
  // Count, list and index change under one lock, so that a reader cannot pair a new count with an
  // old index. When nothing matches, a cached index of 5 stays 5 if the new count is 8 and becomes
  // 0 if it is 4.
  std::scoped_lock lock(parameters_lock);
  parameters.choice_count[slot] = count;
  parameters.choices[slot] = std::move(list);
  // Without a matching choice the earlier index stands, as long as the new list has it.
  if (current_index >= 0)
    parameters.current_choice[slot] = current_index;
  else if (parameters.current_choice[slot] >= count || parameters.current_choice[slot] < 0)
    parameters.current_choice[slot] = 0;
}

void dslr_Processor::parse_text_parameter(int32_t key, const std::string& text) {
  // Handles the three keys whose value is used as text, and ignores others. The failures differ in
  // weight: an unreadable image size raises, while an unreadable battery level is flagged and
  // leaves the last level standing.
  if (key == key_image_size) {
    // "6000x4000" splits into 6000 and 4000. Without an x the first part is the whole text and the
    // height is nothing, so the text is refused below even when it starts with a number.
    const size_t x = text.find('x');
    const auto width = leading_number(text.substr(0, x));
    const auto height =
        x == std::string::npos ? std::nullopt : leading_number(text.substr(x + 1));
    if (!width || !height)
      raise_library_error("\"" + text + "\" is not a width and height",
                          "Unable to parse the camera's image size.", 1);
    std::scoped_lock lock(parameters_lock);
    parameters.image_width = *width;
    parameters.image_height = *height;
  } else if (key == key_camera_model) {
    camera_model = text;
  } else if (key == key_battery_level) {
    // Drops the percent sign and what follows it, so "85%" becomes "85". A text without the sign
    // is kept whole, because substr accepts npos as a length.
    const std::string level = text.substr(0, text.find('%'));
    // A camera may answer with a word instead of a figure. It is stored as 1 so that the level
    // remains a number for battery_level.
    if (equals_ignoring_case(level, "Low")) {
      parameters.battery_level = 1;
      return;
    }
    const auto number = leading_number(level);
    if (!number) {
      flag_minor_error(-1, minor_battery_read,
                       ("The battery level \"" + text + "\" is not a number.").c_str());
      return;
    }
    parameters.battery_level = *number;
    log_line("[DSLR] Got battery level, the level is: " + text, 37);
  }
}

// ---- Writing ----

void dslr_Processor::write_parameter(int32_t key, int32_t index, bool no_wait) {
  log_line_value("[DSLR] Writing DSLR parameters, the key is: ", key, 37);
  // The bulb keys and no-wait writes run inside a capture that already holds the lock.
  std::unique_lock<std::mutex> guard;
  // For the exempt calls guard stays empty, because locking a std::mutex again on the thread that
  // holds it is undefined. For other writes the lock is held until the function returns, through
  // the retries in write_config as well.
  if (!is_bulb_key(key) && !no_wait) guard = std::unique_lock<std::mutex>(camera_lock);
  if (!is_bulb_key(key) && !slot_of_key(key)) {
    log_line("CAMRA DSLR: Fallen though write_camera_widget() function", 31);
    return;
  }
  require_camera();
  Widget_Tree tree;
  const int result = gp_camera_get_config(library->camera, &tree.root, library->context);
  if (result != GP_OK) {
    tree.free();
    raise_gphoto_error(result, key, "querying the camera's configuration for write access.");
  }
  std::string found;
  CameraWidget* widget = find_widget(tree, key, found);
  if (is_bulb_key(key)) {
    // The value depends on the entry that was found: eosremoterelease takes 2 to open and 4 to
    // close, bulb takes 1 and 0. On a radio or menu entry write_index_value uses the number as a
    // choice position, on a toggle as the value itself.
    const bool release = found == "eosremoterelease";
    const int32_t value = key == key_bulb_open ? (release ? 2 : 1) : (release ? 4 : 0);
    write_index_value(tree, widget, key, value);
  } else {
    write_choice_value(tree, widget, key, index);
  }
  tree.free();
  log_line("[DSLR] Written DSLR parameters", 37);
}

void dslr_Processor::write_choice_value(Widget_Tree& tree, CameraWidget* widget, int32_t key,
                                        int32_t index) {
  log_line("[DSLR] Setting dslr parameter", 37);
  // What is sent is the cached text, not the index. The index has a meaning only within the list
  // that read_choices stored, so a parameter has to be discovered before it can be written.
  const auto slot = slot_of_key(key);
  if (!slot) {
    log_line("[DSLR] Failed to set a camera value, fallen through function", 37);
    return;
  }
  std::string value;
  // A separate flag is needed because an empty text can be a listed choice: read_choices stores
  // one when the library hands back a null text.
  bool known = false;
  {
    // The text is copied out so that the lock is not held during the camera calls, which may pause
    // and retry.
    std::scoped_lock lock(parameters_lock);
    const auto& list = parameters.choices[*slot];
    if (index >= 0 && static_cast<size_t>(index) < list.size()) {
      value = list[static_cast<size_t>(index)];
      known = true;
    }
  }
  // An index outside the list, or any index while the list is empty, raises here before the camera
  // is sent anything. The -1 that set_exposure passes for an oversized value is refused at this
  // point too.
  if (!known) {
    tree.free();
    raise_gphoto_error(GP_ERROR_BAD_PARAMETERS, key,
                       "trying to set a camera control value (char).");
  }
  // This changes only the tree in memory. The camera receives the setting when write_config sends
  // the tree.
  int result = gp_widget_set_value(widget, value.c_str());
  if (result != GP_OK) {
    tree.free();
    raise_gphoto_error(result, key, "trying to set a camera control value (char).");
  }
  result = write_config(tree, key);
  if (result != GP_OK) {
    tree.free();
    raise_gphoto_error(result, key, "trying to set the camera's configuration (char).");
  }
  log_line("[DSLR] dslr parameter set", 37);
}

void dslr_Processor::write_index_value(Widget_Tree& tree, CameraWidget* widget, int32_t key,
                                       int32_t value) {
  log_line("[DSLR] Setting dslr parameter", 37);
  CameraWidgetType type{};
  int result = gp_widget_get_type(widget, &type);
  if (result != GP_OK) {
    tree.free();
    raise_gphoto_error(result, key, "trying to get the widget type.");
  }
  if (type == GP_WIDGET_TOGGLE) {
    // A toggle takes the address of an int, while a radio or menu entry takes the text pointer
    // itself. The library's parameter is an untyped pointer, so the compiler does not notice a
    // mix-up.
    const int toggle = value;
    result = gp_widget_set_value(widget, &toggle);
    if (result != GP_OK) {
      tree.free();
      raise_gphoto_error(result, key, "trying to set a camera control value by toggle.");
    }
  } else if (type == GP_WIDGET_RADIO || type == GP_WIDGET_MENU) {
    const char* choice = nullptr;
    // Radio and menu entries are set by text, so the number is first turned into the choice at
    // that position. A position the entry does not have raises before the configuration is sent.
    result = gp_widget_get_choice(widget, value, &choice);
    if (result != GP_OK || !choice) {
      tree.free();
      raise_gphoto_error(result != GP_OK ? result : GP_ERROR_BAD_PARAMETERS, key,
                         "trying to get choice values.");
    }
    result = gp_widget_set_value(widget, choice);
    if (result != GP_OK) {
      tree.free();
      raise_gphoto_error(result, key, "trying to set value by choice widget.");
    }
  } else {
    log_line("[DSLR] Widget type error for set - not implemented", 37);
  }
  result = write_config(tree, key);
  if (result != GP_OK) {
    tree.free();
    raise_gphoto_error(result, key,
                       bulb_mode.load() ? "trying to set the camera's configuration (int).\n\n"
                                          "*** NOTE: Many DSLRs do not support tethered "
                                          "bulb.***"
                                        : "trying to set the camera's configuration (int).");
  }
  log_line("[DSLR] dslr parameter set", 37);
}

int dslr_Processor::write_config(Widget_Tree& tree, int32_t key) {
  // Only a busy camera is worth another try. Any other result goes straight back to the caller,
  // which frees the tree and raises if it is an error.
  constexpr int attempts = 5;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    const int result = gp_camera_set_config(library->camera, tree.root, library->context);
    if (result == GP_ERROR_CAMERA_BUSY) {
      log_line_value("[DSLR] Busy in set_camera_config, retrying - the key is: ", key, 37);
      // There is no pause after the last attempt, so a camera that stays busy costs four pauses of
      // 500 ms, 2 seconds of sleep, before the busy code is returned.
      if (attempt < attempts) std::this_thread::sleep_for(std::chrono::milliseconds(500));
      continue;
    }
    if (result == GP_OK)
      log_line_value("[DSLR] Set config success, the key is: ", key, 37);
    else
      log_line_value("[DSLR] set_camera_config() fallen through - the key is: ", key, 37);
    return result;
  }
  return GP_ERROR_CAMERA_BUSY;
}

// ---- The parameter operations ----

void dslr_Processor::discover_parameter(int32_t id) {
  // Held for the whole query, so the call waits while a capture has the camera. The result goes
  // into the cache, where get_parameter and the text functions pick it up.
  std::scoped_lock lock(camera_lock);
  log_line("[DSLR] Discovering parameters", 37);
  const auto slot = slot_of_id(id);
  if (!slot) {
    log_line("[DSLR] No parameters to return", 37);
    return;
  }
  query_parameter(choice_parameters[*slot].key);
  log_line("[DSLR] Got parameters", 37);
}

// Answers from the cache without asking the camera. The return value is the number of choices and
// index receives the current one. For an unknown id the result is -1 and index is left as it was.
int32_t dslr_Processor::get_parameter(int32_t id, int32_t& index) {
  const auto slot = slot_of_id(id);
  if (!slot) {
    log_line("[DSLR] Unable to get parameters, fallen though function", 31);
    return -1;
  }
  std::scoped_lock lock(parameters_lock);
  index = parameters.current_choice[*slot];
  return parameters.choice_count[*slot];
}

std::string dslr_Processor::parameter_choice_text(int32_t id, int32_t index) {
  const auto slot = slot_of_id(id);
  if (!slot) return "Err";
  std::scoped_lock lock(parameters_lock);
  const auto& list = parameters.choices[*slot];
  // The bound is the cached list itself, so a parameter that has not been discovered answers "Err"
  // for any index.
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return "Err";
  return list[static_cast<size_t>(index)];
}

std::string dslr_Processor::parameter_state_text(int32_t id) {
  if (id == dslr_tethered_bulb) {
    // The flag is looked at first, which spares the camera query and the wait for camera_lock in
    // bulb_supported while bulb mode is on.
    if (bulb_mode.load()) return "Active";
    return is_control_supported(dslr_tethered_bulb) ? "Inactive" : "Not supported by camera";
  }
  const auto slot = slot_of_id(id);
  if (!slot) return "Err";
  std::scoped_lock lock(parameters_lock);
  const auto& list = parameters.choices[*slot];
  const int32_t current = parameters.current_choice[*slot];
  // The power timeout's first choice means none.
  const bool none = id == dslr_power_timeout ? current < 1 : parameters.choice_count[*slot] < 1;
  // The tests on current protect the indexing below. For the power timeout an index of 0 gives
  // "Not Supported" and an index of 2 gives the third text, provided the list has one.
  if (none || current < 0 || static_cast<size_t>(current) >= list.size()) return "Not Supported";
  return list[static_cast<size_t>(current)];
}

bool dslr_Processor::bulb_supported() {
  std::scoped_lock lock(camera_lock);
  try {
    // Support is found out by trying: a missing entry makes find_widget raise, and the handler
    // turns that into false. Other failures on the way, such as a configuration that cannot be
    // read, count as not supported too.
    query_parameter(key_bulb_open);
  } catch (const std::exception& e) {
    log_line(std::string("[DSLR] tethered bulb does not appear to be supported for by the "
                         "camera: ") +
                 e.what(),
             37);
    return false;
  }
  return true;
}

bool dslr_Processor::is_control_supported(int32_t id) {
  switch (id) {
    case dslr_shutter_speed: return true;
    case dslr_aperture:
    case dslr_iso:
    case dslr_image_quality:
    case dslr_white_balance:
    case dslr_power_timeout: {
      std::scoped_lock lock(parameters_lock);
      // These settings count as supported once more than one choice is cached, since a single
      // choice leaves nothing to select. Each id in this group has a row in the table, so the slot
      // can be taken without a test.
      return parameters.choice_count[*slot_of_id(id)] > 1;
    }
    case dslr_tethered_bulb: return bulb_supported();
    case dslr_switch_37:
      if (current_format == 1) return true;
      return current_format == 0 && capture_state && capture_state->output_mode.load() == 2;
    default: return false;
  }
}

// Writes a listed parameter when the choice differs from the cached one, then records it. The
// cache is updated after the write, so a write that raises leaves the old index and the same value
// can be tried again.
void dslr_Processor::set_control(int32_t id, int32_t value) {
  // Clears the live-view hold however the write ends, so that live view never stays held.
  struct Hold_Release {
    std::atomic<bool>& hold;
    ~Hold_Release() { hold = false; }
  } release{live_view_hold};

  if (first_frame_seen.load() && capture_state && capture_state->live_view.load()) {
    // Wait for a preview fetch under way; no new one starts while the hold is set.
    live_view_hold = true;
    // Taking the lock is the whole wait, and it is released at the end of this block. The hold has
    // to be set first, otherwise a new fetch could start between the wait and the write.
    std::scoped_lock wait(live_view_lock);
  }
  if (id == control_absent || id == 2021072801) return;

  if (const auto slot = slot_of_id(id)) {
    int32_t current = 0;
    {
      // The lock covers just this read, because write_choice_value takes the same lock during the
      // write below.
      std::scoped_lock lock(parameters_lock);
      current = parameters.current_choice[*slot];
    }
    if (value != current) {
      write_parameter(choice_parameters[*slot].key, value, false);
      {
        std::scoped_lock lock(parameters_lock);
        parameters.current_choice[*slot] = value;
      }
      // A changed shutter speed withdraws an earlier cancel request. It happens after the write,
      // so a refused speed leaves the request standing.
      if (id == dslr_shutter_speed) cancel_requested = false;
    }
  } else {
    log_line("[DSLR] Unable to set parameters, fallen though function", 31);
  }
  log_line("[DSLR] Set control: " + std::to_string(id) + " Value: " + std::to_string(value), 37);
}

// For this camera the value is the index of a shutter speed choice, not a length of time.
void dslr_Processor::set_exposure(int64_t value) {
  // An index beyond 32 bits matches no choice and is refused by the write.
  const int32_t index = value < INT32_MIN || value > INT32_MAX ? -1 : static_cast<int32_t>(value);
  set_control(dslr_shutter_speed, index);
}

int32_t dslr_Processor::battery_level() {
  // A capture holds the camera for its whole exposure; the last level read stands meanwhile
  // rather than blocking the caller until the exposure ends.
  std::unique_lock<std::mutex> lock(camera_lock, std::try_to_lock);
  // The query may raise, for instance when the camera has no battery entry. A level that is found
  // but cannot be read leaves the previous one to be returned.
  if (lock.owns_lock()) query_parameter(key_battery_level);
  return parameters.battery_level.load();
}

}  // namespace Orvix
