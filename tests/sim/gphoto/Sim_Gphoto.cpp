// The registry of simulated DSLR cameras and the redirected mount table.

#include "sim/gphoto/Sim_Gphoto.h"

#include <dlfcn.h>
#include <mntent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

namespace Sim {

namespace {

// Keeps the simulated cameras in one process-wide registry and answers mount-table lookups from a
// file listing their folders. A Sim_Gphoto creates a temporary root, and each add_camera makes a
// folder, stores the camera under that path and rewrites the table. The setmntent at the end picks
// up the table's path from the registry, which is how a lookup reaches those folders. One
// non-recursive mutex guards the registry, so code that holds it must not call anything that locks
// it again, setmntent included.
struct Registry {
  std::mutex lock;
  std::map<std::string, Gphoto_Camera> cameras;
  std::string mount_table;  // empty: the system's tables
};

// Built on first use, so a setmntent call that comes before any Sim_Gphoto exists still finds a
// valid, empty registry.
Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

std::mutex& gphoto_lock() { return registry().lock; }

// The pointer leads into the map itself: adding other cameras leaves it valid, clearing the
// registry does not.
Gphoto_Camera* gphoto_camera(const std::string& folder) {
  auto& cameras = registry().cameras;
  const auto found = cameras.find(folder);
  return found == cameras.end() ? nullptr : &found->second;
}

// The first widget of that name wins. The pointer goes stale once `widgets` grows or is replaced.
Gphoto_Widget* Gphoto_Camera::widget(const std::string& name) {
  for (auto& w : widgets)
    if (w.name == name) return &w;
  return nullptr;
}

std::vector<Gphoto_Write> Gphoto_Camera::writes_of(const std::string& name) const {
  std::vector<Gphoto_Write> found;
  for (const auto& w : writes)
    if (w.widget == name) found.push_back(w);
  return found;
}

Gphoto_Camera Sim_Gphoto::typical_camera() {
  Gphoto_Camera c;
  // Choice order matters where a choice is set by number: in the release widget, index 2 is "Open"
  // and index 4 is "Close".
  c.widgets = {
      {"batterylevel", "Battery Level", GP_WIDGET_TEXT, {}, "75%", 0},
      {"imagesize", "Image Size", GP_WIDGET_RADIO, {"6000x4000", "3000x2000"}, "6000x4000", 0},
      {"shutterspeed", "Shutter Speed", GP_WIDGET_RADIO, {"bulb", "30", "1/10", "1/100"},
       "1/100", 0},
      {"f-number", "F-Number", GP_WIDGET_RADIO, {"f/4", "f/5.6", "f/8"}, "f/5.6", 0},
      {"iso", "ISO Speed", GP_WIDGET_RADIO, {"Auto", "100", "200", "400", "800"}, "400", 0},
      {"imageformat", "Image Format", GP_WIDGET_RADIO, {"RAW", "JPEG"}, "RAW", 0},
      {"whitebalance", "White Balance", GP_WIDGET_RADIO, {"Auto", "Daylight"}, "Auto", 0},
      {"capturetarget", "Capture Target", GP_WIDGET_RADIO, {"Internal RAM", "Memory card"},
       "Internal RAM", 0},
      {"colormodel", "Colour Model", GP_WIDGET_RADIO, {"sRGB", "Wide"}, "sRGB", 0},
      {"autopoweroff", "Auto Power Off", GP_WIDGET_MENU, {"Off", "1 min", "8 min"}, "1 min", 0},
      {"eosremoterelease", "Remote Release", GP_WIDGET_RADIO,
       {"Idle", "Half", "Open", "Hold", "Close"}, "Idle", 0},
      {"cameramodel", "Camera Model", GP_WIDGET_TEXT, {}, "Orvix Sim Mark II", 0},
  };
  return c;
}

Sim_Gphoto::Sim_Gphoto() {
  // A writable array, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/orvix_sim_gphoto_XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (!made) throw std::runtime_error("Sim_Gphoto: no temporary folder");
  root_ = made;
  ::setenv("CAMLIBS", ORVIX_SIM_CAMLIBS, 1);
  restore_port_drivers();
  std::scoped_lock lock(gphoto_lock());
  registry().cameras.clear();
  // With no folders yet this creates an empty table, so the file exists before its path is
  // published below.
  write_mount_table();
  registry().mount_table = root_ + "/mtab";
}

Sim_Gphoto::~Sim_Gphoto() {
  {
    std::scoped_lock lock(gphoto_lock());
    registry().cameras.clear();
    // An empty path sends setmntent back to the system's tables before the file is deleted.
    registry().mount_table.clear();
  }
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(root_, ec);
}

void Sim_Gphoto::write_mount_table() {
  std::ofstream table(root_ + "/mtab", std::ios::trunc);
  for (size_t i = 0; i < folders_.size(); ++i)
    table << "simcard" << i << ' ' << folders_[i] << " vfat rw 0 0\n";
}

int Sim_Gphoto::add_camera(Gphoto_Camera camera) {
  const int index = static_cast<int>(folders_.size());
  const std::string folder = root_ + "/card" + std::to_string(index);
  // DCIM must exist before the table names the folder, since the disk port skips mount points
  // without it.
  std::filesystem::create_directories(folder + "/DCIM");
  camera.folder = folder;
  std::scoped_lock lock(gphoto_lock());
  folders_.push_back(folder);
  registry().cameras[folder] = std::move(camera);
  write_mount_table();
  return index;
}

std::string Sim_Gphoto::folder(int index) const {
  // A negative index becomes a huge size_t, so `at` throws for it as for one past the end.
  return folders_.at(static_cast<size_t>(index));
}

Gphoto_Camera Sim_Gphoto::snapshot(int index) const {
  std::scoped_lock lock(gphoto_lock());
  return *gphoto_camera(folder(index));
}

// `edit` runs with the lock held, so calling snapshot or change from inside it would deadlock.
void Sim_Gphoto::change(int index, const std::function<void(Gphoto_Camera&)>& edit) {
  std::scoped_lock lock(gphoto_lock());
  edit(*gphoto_camera(folder(index)));
}

bool Sim_Gphoto::wait_for(int index, const std::function<bool(const Gphoto_Camera&)>& ready,
                          std::chrono::milliseconds limit) {
  const auto end = Sim_Clock::now() + limit;
  // With a zero limit `ready` is never asked and the result is false.
  while (Sim_Clock::now() < end) {
    {
      std::scoped_lock lock(gphoto_lock());
      if (ready(*gphoto_camera(folder(index)))) return true;
    }
    // Sleeps outside the lock's scope, so other threads can change the camera between polls.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

void Sim_Gphoto::break_port_drivers() {
  std::filesystem::create_directories(root_ + "/no_port_drivers");
  ::setenv("IOLIBS", (root_ + "/no_port_drivers").c_str(), 1);
}

void Sim_Gphoto::restore_port_drivers() { ::setenv("IOLIBS", ORVIX_SIM_IOLIBS, 1); }

}  // namespace Sim

// libgphoto2's disk port lists the mount points of the system's mount tables that hold a
// DCIM folder. While a simulation runs, the tables are the simulation's own.
extern "C" FILE* setmntent(const char* file, const char* mode) noexcept {
  using Real = FILE* (*)(const char*, const char*);
  // RTLD_NEXT finds the C library's definition behind this one; calling setmntent by name would
  // recurse.
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "setmntent"));
  std::string table;
  {
    std::scoped_lock lock(Sim::gphoto_lock());
    table = Sim::registry().mount_table;
  }
  if (!table.empty() && file) {
    // Each mount point once: the mounted table lists them, the static one is empty.
    if (std::strcmp(file, "/etc/fstab") == 0) return real("/dev/null", mode);
    if (std::strcmp(file, "/etc/mtab") == 0 || std::strcmp(file, "/proc/mounts") == 0)
      return real(table.c_str(), mode);
  }
  return real(file, mode);
}
