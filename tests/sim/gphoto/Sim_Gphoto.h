#pragma once
// Simulated DSLR cameras for libgphoto2. A test camera driver (a "camlib" that libgphoto2
// loads from the folder in CAMLIBS) serves every camera registered here; each camera sits on
// a mount point of its own with a DCIM folder, where libgphoto2's disk port finds it. The
// mount table libgphoto2 reads is redirected to the test's own table while a Sim_Gphoto
// lives, so nothing outside the test's temporary folders is touched.
//
// A camera offers a configuration tree (the widgets below), takes photographs by handing out
// the test's files in turn, serves live-view previews, and can be told to fail or stay busy.
// It records what the program did to it. The registry is shared by the test and the driver
// (one shared library, loaded once), and guarded by one lock.

#include <gphoto2/gphoto2-widget.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Sim {

using Sim_Clock = std::chrono::steady_clock;

struct Gphoto_Widget {
  std::string name;
  std::string label;  // empty: the name
  CameraWidgetType type = GP_WIDGET_TEXT;
  std::vector<std::string> choices;  // radio and menu widgets
  std::string value;                 // text, radio and menu widgets
  int toggle = 0;                    // toggle widgets
};

struct Gphoto_Image {
  std::string name;   // the camera's file name, e.g. "IMG_0001.DNG"
  std::string bytes;  // the file
};

struct Gphoto_Write {
  std::string widget;
  std::string value;  // a toggle's value in decimal
  Sim_Clock::time_point at;
};

struct Gphoto_Card_File {
  std::string folder, name, bytes;
};

struct Gphoto_Camera {
  std::string folder;  // mount point; the port is "disk:" + folder (set by add_camera)
  std::vector<Gphoto_Widget> widgets;
  std::vector<Gphoto_Image> images;  // one per photograph in turn; the last one repeats
  std::string preview;               // every live-view frame

  // Results the camera answers instead of success (0: success).
  int init_result = 0;
  int config_result = 0;      // reading the configuration
  int set_config_result = 0;  // writing it
  int capture_result = 0;
  int preview_result = 0;
  int download_result = 0;
  int delete_result = 0;
  int busy_answers = 0;       // writes answered "camera busy" before one goes through
  int event_errors = 0;       // event waits that fail before events flow again
  int unknown_events = 2;     // "still processing" events before a photograph completes
  bool completes = true;      // false: no card in the camera, the waits only time out
  bool names_file = true;     // a bulb photograph announces its file before completing

  // What happened to the camera.
  int inits = 0, exits = 0, captures = 0, previews = 0, downloads = 0, deletes = 0;
  int config_reads = 0, config_writes = 0;  // writes: every attempt, busy ones included
  int images_taken = 0;
  std::vector<Gphoto_Write> writes;
  std::vector<Gphoto_Card_File> card;
  bool shutter_open = false;
  Sim_Clock::time_point shutter_opened{}, shutter_closed{};

  Gphoto_Widget* widget(const std::string& name);
  // The writes of one widget, in order.
  std::vector<Gphoto_Write> writes_of(const std::string& name) const;
};

// The registry shared with the driver. Call `camera` only while holding `lock`.
std::mutex& gphoto_lock();
Gphoto_Camera* gphoto_camera(const std::string& folder);

// One per test: registers cameras and tears everything down again.
class Sim_Gphoto {
 public:
  // Points CAMLIBS at the test driver and IOLIBS at the disk port driver alone, and the mount
  // table at an empty one of the test's own.
  Sim_Gphoto();
  ~Sim_Gphoto();
  Sim_Gphoto(const Sim_Gphoto&) = delete;
  Sim_Gphoto& operator=(const Sim_Gphoto&) = delete;

  // A camera with every entry the DSLR processor reads: battery "75%", image size
  // "6000x4000", shutter speed, an aperture labelled "F-Number", ISO "400" of five choices,
  // image format, white balance, capture target, colour model, power-off menu, a bulb
  // release of five choices (2 opens, 4 closes) and the model "Orvix Sim Mark II".
  static Gphoto_Camera typical_camera();

  // Adds the camera on a new mount point; returns its index (0, 1, ...).
  int add_camera(Gphoto_Camera camera);
  std::string folder(int index) const;
  std::string port(int index) const { return "disk:" + folder(index); }
  // A copy of the camera's state, taken under the lock.
  Gphoto_Camera snapshot(int index) const;
  // Changes the camera under the lock.
  void change(int index, const std::function<void(Gphoto_Camera&)>& edit);
  // Polls until `ready` holds for the camera (true) or the time is up (false).
  bool wait_for(int index, const std::function<bool(const Gphoto_Camera&)>& ready,
                std::chrono::milliseconds limit = std::chrono::minutes(2));
  // IOLIBS then names an empty folder: libgphoto2 cannot load its port drivers.
  void break_port_drivers();
  void restore_port_drivers();
  const std::string& root() const { return root_; }

 private:
  void write_mount_table();

  std::string root_;  // temporary folder of mount points and the mount table
  std::vector<std::string> folders_;
};

}  // namespace Sim
