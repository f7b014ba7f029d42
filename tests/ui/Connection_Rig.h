#pragma once
// The connection dialog under test: the GUI toolkit on the test's X display, scripted camera
// families installed through the dialog's family table, a journal of what the processors
// were asked, and a runner that opens the dialog modally and plays a script inside its
// modal loop.

#include <gtest/gtest.h>

#include <wx/ctrlsub.h>
#include <wx/event.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "camera/placeholder/Placeholder_Processors.h"
#include "support/Log_Capture.h"
#include "support/Scripted_Dialogs.h"
#include "ui/Camera_Families.h"
#include "ui/UI__Camera_Connection.h"

namespace connection_test {

// Starts the GUI toolkit once for the test program (true), or answers false without a
// display. A toolkit that some other test of the program started is used as it is.
bool gui_toolkit();
// Lets the toolkit handle what is pending, for about `milliseconds`.
void pump(int milliseconds);

// What one scripted family's processor does.
struct Camera_Script {
  bool active = false;
  std::vector<std::string> names;
  std::string make_error;       // the processor's constructor throws this
  std::string count_error;      // counting throws this
  int name_error_at = -1;       // naming this index throws name_error
  std::string name_error = "name refused";
  bool name_throws_other = false;  // the naming error is no standard exception
  std::vector<std::pair<std::string, std::string>> formats = {{"Uncompressed", "RAW8"}};
  std::vector<std::pair<uint16_t, uint16_t>> sizes = {{640, 480}, {1280, 960}};
  std::string open_error;
  bool open_throws_other = false;
  bool close_throws_other = false;
  bool resolutions_throw_other = false;
  std::string resolutions_error;
  bool rate_throws_other = false;
  std::string binning_error;
  bool usb3 = true;
  int32_t rate = -1;
  // What was asked.
  int count_calls = 0;
  int colour_mode = -1;
  std::vector<std::pair<uint16_t, uint16_t>> frame_sizes;
};

class Scripted_Processor : public Orvix::Placeholder_Processor {
 public:
  Scripted_Processor(int family, Camera_Script& script, std::vector<std::string>& journal);
  ~Scripted_Processor() override;
  void open_camera(int32_t device_index) override;
  void close_camera() override;
  void free_mode_lists() override;
  void build_format_list() override;
  void build_resolution_list() override;
  bool is_usb3_camera() override { return script.usb3; }
  int32_t max_frame_rate() override;
  void update_binning_levels() override;
  std::string get_sdk_version_text() override { return "Scripted SDK " + std::to_string(family); }

  uint16_t requested() const { return requested_width; }

  const int family;
  Camera_Script& script;
  std::vector<std::string>& journal;
};

struct Outcome {
  Orvix::Cam_Processor* processor = nullptr;
  int32_t startup_delay = 0;
  int32_t monitor_class = 2;
  bool monitor_enabled = true;
  bool cancelled = false;
};

class Connection_Test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The standard table with the scripted families in their rows; every other working
  // family's slot is left empty, so that no test reaches this machine's devices.
  Camera_Family_Table table();
  Camera_Script& family(int code, std::vector<std::string> names = {"Camera A"});

  // Opens the dialog modally and runs `script` inside its modal loop. When the script leaves
  // the dialog open, it is closed through its close box. The dialog is gone on return.
  void run(const std::function<void(UI__Camera_Connection&)>& script);
  void run(Camera_Family_Table families, const std::function<void(UI__Camera_Connection&)>& script);

  // Chooses a line of a list control as the user would: selection, then its event.
  static void choose_camera(UI__Camera_Connection& d, int position);
  static void choose_format(UI__Camera_Connection& d, int position);
  static void choose_resolution(UI__Camera_Connection& d, int position);
  static void press_connect(UI__Camera_Connection& d);
  static void press_cancel(UI__Camera_Connection& d);
  static void open_dropdown(UI__Camera_Connection& d);
  static void toggle_libuvc(UI__Camera_Connection& d, bool ticked);
  static void toggle_monitor(UI__Camera_Connection& d, bool ticked);
  // Camera, format (0) and resolution (0) chosen: Connect is then enabled.
  static void choose_all(UI__Camera_Connection& d, int camera);

  static std::vector<std::string> camera_lines(UI__Camera_Connection& d);
  static std::vector<std::string> items(wxControlWithItems* control);
  static std::vector<std::string> status_lines(UI__Camera_Connection& d);

  // Message boxes of the scripted seam with this caption.
  std::vector<Dialog_Request> boxes(const std::string& caption);
  std::vector<Scripted_Request> notices();

  // The processor the dialog handed over, owned by the test from then on.
  std::unique_ptr<Orvix::Cam_Processor> handed_over();

  std::array<Camera_Script, camera_family_count> scripts;
  std::vector<std::string> journal;
  Outcome outcome;
  std::unique_ptr<Scripted_Dialogs> seam;
  bool dialog_destroyed = false;
};

}  // namespace connection_test
