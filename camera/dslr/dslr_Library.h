#pragma once
// The library handles of the DSLR processor and the owners that give them back. Included by
// the processor's own sources only.

#include <gphoto2/gphoto2.h>
#include <libraw/libraw.h>
#include <turbojpeg.h>

#include <memory>
#include <string>

#include "camera/dslr/dslr_Processor.h"

namespace Orvix {

struct Gphoto_File_Release {
  void operator()(CameraFile* file) const { gp_file_unref(file); }
};
using Gphoto_File = std::unique_ptr<CameraFile, Gphoto_File_Release>;

struct Gphoto_List_Release {
  void operator()(CameraList* list) const { gp_list_unref(list); }
};
using Gphoto_List = std::unique_ptr<CameraList, Gphoto_List_Release>;

struct Gphoto_Context_Release {
  void operator()(GPContext* context) const { gp_context_unref(context); }
};
using Gphoto_Context = std::unique_ptr<GPContext, Gphoto_Context_Release>;

struct Gphoto_Abilities_Release {
  void operator()(CameraAbilitiesList* list) const { gp_abilities_list_free(list); }
};
struct Gphoto_Ports_Release {
  void operator()(GPPortInfoList* list) const { gp_port_info_list_free(list); }
};

struct dslr_Processor::Library {
  Camera* camera = nullptr;      // the open camera; null when none
  GPContext* context = nullptr;  // its context
  std::unique_ptr<LibRaw> raw;   // made on the first raw image, kept between images
  tjhandle jpeg = nullptr;       // made on the first JPEG, kept for the processor's life
};

// A configuration tree read from the camera, freed when it goes out of scope.
struct dslr_Processor::Widget_Tree {
  CameraWidget* root = nullptr;
  Widget_Tree() = default;
  Widget_Tree(const Widget_Tree&) = delete;
  Widget_Tree& operator=(const Widget_Tree&) = delete;
  ~Widget_Tree() { free(); }
  void free() {
    if (root) gp_widget_free(root);
    root = nullptr;
  }
};

// One downloaded camera file; its data belong to the file.
struct dslr_Processor::Download {
  Gphoto_File file;
  const char* data = nullptr;
  unsigned long size = 0;
};

}  // namespace Orvix

namespace Orvix {

// "<key>: <name>" for the keys error texts name, "Undefined" for the others.
std::string dslr_parameter_label(int32_t key);

inline constexpr const char* dslr_power_cycle_suffix =
    "\n\nYou may need to close the software and power cycle your camera.";

}  // namespace Orvix
