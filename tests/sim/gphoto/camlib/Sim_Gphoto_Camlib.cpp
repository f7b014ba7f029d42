// The test camera driver: libgphoto2 loads it from the folder in CAMLIBS and hands it every
// camera found on a disk port. The camera of a port is the one registered for its folder
// (Sim_Gphoto.h); everything the program asks of it is answered from that record.

#include <gphoto2/gphoto2-library.h>
#include <gphoto2/gphoto2-port-info-list.h>
#include <gphoto2/gphoto2-result.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "sim/gphoto/Sim_Gphoto.h"

namespace {

constexpr const char* card_folder = "/DCIM/100ORVIX";

struct Pending_Event {
  CameraEventType type;
  std::string folder, name;
};

}  // namespace

// The driver's own data for one connection.
struct _CameraPrivateLibrary {
  std::string folder;
  std::deque<Pending_Event> events;
};

namespace {

Sim::Gphoto_Camera* camera_of(Camera* camera) {
  return camera && camera->pl ? Sim::gphoto_camera(camera->pl->folder) : nullptr;
}

// The next of the camera's files goes onto its card; the lock is held.
const Sim::Gphoto_Card_File* take_image(Sim::Gphoto_Camera& sim) {
  if (sim.images.empty()) return nullptr;
  const size_t at = std::min(static_cast<size_t>(sim.images_taken), sim.images.size() - 1);
  ++sim.images_taken;
  sim.card.push_back({card_folder, sim.images[at].name, sim.images[at].bytes});
  return &sim.card.back();
}

void queue_completion(Camera* camera, const Sim::Gphoto_Camera& sim, const std::string& name,
                      bool announce_file) {
  auto& events = camera->pl->events;
  if (!sim.completes) return;
  for (int i = 0; i < sim.unknown_events; ++i) events.push_back({GP_EVENT_UNKNOWN, "", ""});
  if (announce_file) {
    events.push_back({GP_EVENT_FOLDER_ADDED, "/DCIM", "100ORVIX"});
    events.push_back({GP_EVENT_FILE_ADDED, card_folder, name});
  }
  events.push_back({GP_EVENT_CAPTURE_COMPLETE, "", ""});
}

int sim_exit(Camera* camera, GPContext*) {
  std::unique_ptr<_CameraPrivateLibrary> own(camera->pl);
  camera->pl = nullptr;
  std::scoped_lock lock(Sim::gphoto_lock());
  if (auto* sim = own ? Sim::gphoto_camera(own->folder) : nullptr) ++sim->exits;
  return GP_OK;
}

int sim_get_config(Camera* camera, CameraWidget** window, GPContext*) {
  std::scoped_lock lock(Sim::gphoto_lock());
  auto* sim = camera_of(camera);
  if (!sim) return GP_ERROR_IO;
  ++sim->config_reads;
  if (sim->config_result != GP_OK) return sim->config_result;
  gp_widget_new(GP_WIDGET_WINDOW, "Camera Configuration", window);
  CameraWidget* section = nullptr;
  gp_widget_new(GP_WIDGET_SECTION, "Settings", &section);
  gp_widget_set_name(section, "settings");
  gp_widget_append(*window, section);
  for (const auto& w : sim->widgets) {
    CameraWidget* child = nullptr;
    gp_widget_new(w.type, (w.label.empty() ? w.name : w.label).c_str(), &child);
    gp_widget_set_name(child, w.name.c_str());
    for (const auto& choice : w.choices) gp_widget_add_choice(child, choice.c_str());
    if (w.type == GP_WIDGET_TOGGLE) {
      const int value = w.toggle;
      gp_widget_set_value(child, &value);
    } else {
      gp_widget_set_value(child, w.value.c_str());
    }
    gp_widget_set_changed(child, 0);
    gp_widget_append(section, child);
  }
  return GP_OK;
}

int sim_set_config(Camera* camera, CameraWidget* window, GPContext* context) {
  std::string added;
  {
    std::scoped_lock lock(Sim::gphoto_lock());
    auto* sim = camera_of(camera);
    if (!sim) return GP_ERROR_IO;
    ++sim->config_writes;
    if (sim->busy_answers > 0) {
      --sim->busy_answers;
      return GP_ERROR_CAMERA_BUSY;
    }
    if (sim->set_config_result != GP_OK) return sim->set_config_result;
    for (auto& w : sim->widgets) {
      CameraWidget* child = nullptr;
      if (gp_widget_get_child_by_name(window, w.name.c_str(), &child) != GP_OK) continue;
      if (!gp_widget_changed(child)) continue;
      std::string value;
      if (w.type == GP_WIDGET_TOGGLE) {
        int toggle = 0;
        gp_widget_get_value(child, &toggle);
        w.toggle = toggle;
        value = std::to_string(toggle);
      } else {
        const char* text = nullptr;
        gp_widget_get_value(child, &text);
        w.value = text ? text : "";
        value = w.value;
      }
      const auto now = Sim::Sim_Clock::now();
      sim->writes.push_back({w.name, value, now});

      // The bulb release: choice 2 (or toggle 1) opens the shutter, choice 4 (or 0) closes it.
      const bool release = w.name == "eosremoterelease" && w.choices.size() > 4;
      const bool opens = release ? value == w.choices[2] : w.name == "bulb" && w.toggle == 1;
      const bool closes = release ? value == w.choices[4] : w.name == "bulb" && w.toggle == 0;
      if (opens) {
        sim->shutter_open = true;
        sim->shutter_opened = now;
      } else if (closes && sim->shutter_open) {
        sim->shutter_open = false;
        sim->shutter_closed = now;
        if (const auto* file = take_image(*sim)) {
          added = file->name;
          queue_completion(camera, *sim, file->name, sim->names_file);
        }
      }
    }
  }
  // Outside the lock: the file system asks the driver for its listings.
  if (!added.empty()) gp_filesystem_append(camera->fs, card_folder, added.c_str(), context);
  return GP_OK;
}

int sim_capture(Camera* camera, CameraCaptureType, CameraFilePath* path, GPContext* context) {
  std::string name;
  {
    std::scoped_lock lock(Sim::gphoto_lock());
    auto* sim = camera_of(camera);
    if (!sim) return GP_ERROR_IO;
    ++sim->captures;
    if (sim->capture_result != GP_OK) return sim->capture_result;
    const auto* file = take_image(*sim);
    if (!file) return GP_ERROR;
    name = file->name;
    queue_completion(camera, *sim, name, false);
  }
  std::snprintf(path->folder, sizeof path->folder, "%s", card_folder);
  std::snprintf(path->name, sizeof path->name, "%s", name.c_str());
  gp_filesystem_append(camera->fs, card_folder, name.c_str(), context);
  return GP_OK;
}

int sim_capture_preview(Camera* camera, CameraFile* file, GPContext*) {
  std::scoped_lock lock(Sim::gphoto_lock());
  auto* sim = camera_of(camera);
  if (!sim) return GP_ERROR_IO;
  ++sim->previews;
  if (sim->preview_result != GP_OK) return sim->preview_result;
  gp_file_append(file, sim->preview.data(), sim->preview.size());
  gp_file_set_mime_type(file, GP_MIME_JPEG);
  return GP_OK;
}

int sim_wait_for_event(Camera* camera, int, CameraEventType* type, void** data, GPContext*) {
  *data = nullptr;
  std::scoped_lock lock(Sim::gphoto_lock());
  auto* sim = camera_of(camera);
  if (!sim) return GP_ERROR_IO;
  if (sim->event_errors > 0) {
    --sim->event_errors;
    *type = GP_EVENT_UNKNOWN;
    return GP_ERROR_IO;
  }
  auto& events = camera->pl->events;
  if (events.empty()) {
    *type = GP_EVENT_TIMEOUT;  // at once: the tests need not sit out the real wait
    return GP_OK;
  }
  const Pending_Event next = events.front();
  events.pop_front();
  *type = next.type;
  if (next.type == GP_EVENT_FILE_ADDED || next.type == GP_EVENT_FOLDER_ADDED) {
    auto* path = static_cast<CameraFilePath*>(std::calloc(1, sizeof(CameraFilePath)));
    std::snprintf(path->folder, sizeof path->folder, "%s", next.folder.c_str());
    std::snprintf(path->name, sizeof path->name, "%s", next.name.c_str());
    *data = path;
  }
  return GP_OK;
}

// ---- The card ----

int sim_file_list(CameraFilesystem*, const char* folder, CameraList* list, void* data,
                  GPContext*) {
  std::scoped_lock lock(Sim::gphoto_lock());
  auto* sim = camera_of(static_cast<Camera*>(data));
  if (!sim) return GP_ERROR_IO;
  for (const auto& file : sim->card)
    if (file.folder == folder) gp_list_append(list, file.name.c_str(), nullptr);
  return GP_OK;
}

int sim_folder_list(CameraFilesystem*, const char* folder, CameraList* list, void*,
                    GPContext*) {
  if (std::strcmp(folder, "/") == 0) gp_list_append(list, "DCIM", nullptr);
  if (std::strcmp(folder, "/DCIM") == 0) gp_list_append(list, "100ORVIX", nullptr);
  return GP_OK;
}

int sim_get_file(CameraFilesystem*, const char* folder, const char* name, CameraFileType,
                 CameraFile* file, void* data, GPContext*) {
  std::scoped_lock lock(Sim::gphoto_lock());
  auto* sim = camera_of(static_cast<Camera*>(data));
  if (!sim) return GP_ERROR_IO;
  ++sim->downloads;
  if (sim->download_result != GP_OK) return sim->download_result;
  for (const auto& card_file : sim->card) {
    if (card_file.folder != folder || card_file.name != name) continue;
    gp_file_append(file, card_file.bytes.data(), card_file.bytes.size());
    return GP_OK;
  }
  return GP_ERROR_FILE_NOT_FOUND;
}

int sim_delete_file(CameraFilesystem*, const char* folder, const char* name, void* data,
                    GPContext*) {
  std::scoped_lock lock(Sim::gphoto_lock());
  auto* sim = camera_of(static_cast<Camera*>(data));
  if (!sim) return GP_ERROR_IO;
  ++sim->deletes;
  if (sim->delete_result != GP_OK) return sim->delete_result;
  for (auto at = sim->card.begin(); at != sim->card.end(); ++at) {
    if (at->folder == folder && at->name == name) {
      sim->card.erase(at);
      return GP_OK;
    }
  }
  return GP_ERROR_FILE_NOT_FOUND;
}

CameraFilesystemFuncs filesystem_functions() {
  CameraFilesystemFuncs functions{};
  functions.file_list_func = sim_file_list;
  functions.folder_list_func = sim_folder_list;
  functions.get_file_func = sim_get_file;
  functions.del_file_func = sim_delete_file;
  return functions;
}

}  // namespace

extern "C" {

int camera_id(CameraText* id) {
  std::snprintf(id->text, sizeof id->text, "%s", "orvix-sim-camera");
  return GP_OK;
}

int camera_abilities(CameraAbilitiesList* list) {
  CameraAbilities a{};
  // The name libgphoto2 gives every camera it finds on a disk port.
  std::snprintf(a.model, sizeof a.model, "%s", "Mass Storage Camera");
  a.status = GP_DRIVER_STATUS_TESTING;
  a.port = GP_PORT_DISK;
  a.operations = static_cast<CameraOperation>(GP_OPERATION_CAPTURE_IMAGE |
                                              GP_OPERATION_CAPTURE_PREVIEW |
                                              GP_OPERATION_CONFIG);
  a.file_operations =
      static_cast<CameraFileOperation>(GP_FILE_OPERATION_DELETE | GP_FILE_OPERATION_PREVIEW);
  a.folder_operations = GP_FOLDER_OPERATION_NONE;
  a.device_type = GP_DEVICE_STILL_CAMERA;
  return gp_abilities_list_append(list, a);
}

int camera_init(Camera* camera, GPContext*) {
  GPPortInfo info = nullptr;
  char* path = nullptr;
  if (gp_port_get_info(camera->port, &info) != GP_OK ||
      gp_port_info_get_path(info, &path) != GP_OK || !path)
    return GP_ERROR_IO;
  std::string folder = path;
  if (folder.rfind("disk:", 0) == 0) folder.erase(0, 5);
  {
    std::scoped_lock lock(Sim::gphoto_lock());
    auto* sim = Sim::gphoto_camera(folder);
    if (!sim) return GP_ERROR_MODEL_NOT_FOUND;
    ++sim->inits;
    if (sim->init_result != GP_OK) return sim->init_result;
  }
  auto own = std::make_unique<_CameraPrivateLibrary>();
  own->folder = folder;
  camera->pl = own.release();  // given back by sim_exit
  camera->functions->exit = sim_exit;
  camera->functions->get_config = sim_get_config;
  camera->functions->set_config = sim_set_config;
  camera->functions->capture = sim_capture;
  camera->functions->capture_preview = sim_capture_preview;
  camera->functions->wait_for_event = sim_wait_for_event;
  static CameraFilesystemFuncs functions = filesystem_functions();
  return gp_filesystem_set_funcs(camera->fs, &functions, camera);
}

}  // extern "C"
