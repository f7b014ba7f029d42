/*
 * Builds the table of camera families and filters device names for display. A row starts from
 * row(), placeholder_row() or fixed_monitor() and then gets its functions: make creates the
 * family's processor, while count, name and set_colour_mode receive it as a plain Cam_Processor
 * and cast it back to the family's own class. A processor must therefore go only to functions of a
 * row with the same class; a wrong pairing throws. The position in the table is the family code,
 * so reordering or inserting rows changes what every later code means.
 */
#include "ui/Camera_Families.h"

#include <cctype>
#include <climits>
#include <cwchar>
#include <stdexcept>

#include "camera/Camera_Types.h"
#include "camera/brevant/brcam_Processor.h"
#include "camera/dslr/dslr_Processor.h"
#include "camera/helion/helion_Processor.h"
#include "camera/hvx/hvx_Processor.h"
#include "camera/ktr/ktr_Processor.h"
#include "camera/morane/moranecm_Processor.h"
#include "camera/placeholder/Placeholder_Processors.h"
#include "camera/uvc/libuvc_Processor.h"
#include "camera/v4l2/v4l2_Processor.h"
#include "camera/vnt/vnt_Processor.h"
#include "camera/zel/zeltek_Processor.h"

namespace {

using Orvix::Cam_Processor;

// The family's own class behind the slot's interface pointer. The table's maker and its
// counting and naming belong together; a row that mixed them would be a program fault, told
// to the user instead of calling into the wrong class.
template <class Family>
Family& family_processor(Cam_Processor& processor) {
  // The pointer form of dynamic_cast yields null on a mismatch instead of throwing std::bad_cast,
  // which lets the next line throw with a readable message.
  auto* family = dynamic_cast<Family*>(&processor);
  if (!family) throw std::runtime_error("Internal error, the camera family does not match its processor");
  return *family;
}

template <class Family>
std::function<std::unique_ptr<Cam_Processor>()> make_of() {
  // Nothing is constructed until the row's make is called; the unique_ptr to Family then converts
  // to one to the base class.
  return [] { return std::make_unique<Family>(); };
}

// The functions stay empty and the monitor rule unchanged; the caller fills in what the family
// has. Calling an empty std::function throws std::bad_function_call, so test a row's function
// before using it.
Camera_Family_Row row(const char* label, uint16_t kind) {
  Camera_Family_Row r;
  r.label = label;
  r.camera_kind = kind;
  return r;
}

Camera_Family_Row placeholder_row(const char* label, uint16_t kind) {
  Camera_Family_Row r = row(label, kind);
  r.placeholder = true;
  return r;
}

// Sets rule and class together, because monitor_class counts only under the fixed rule.
Camera_Family_Row fixed_monitor(Camera_Family_Row r, int32_t monitor_class) {
  r.monitor_rule = Monitor_Rule::fixed;
  r.monitor_class = monitor_class;
  return r;
}

}  // namespace

Camera_Family_Table standard_camera_families() {
  Camera_Family_Table t;
  // Rows 0 to 3 share one camera kind, as do 6 and 7, 9 and 10, and 13 to 15, so the kind alone
  // does not tell which row a camera came from.
  t[0] = placeholder_row("TIS", Orvix::kind_generic);
  t[0].make = make_of<Orvix::tis_Processor>();

  t[1] = fixed_monitor(row("UVC", Orvix::kind_generic), 4);
  t[1].make = make_of<Orvix::libuvc_Processor>();
  t[1].count = [](Cam_Processor& p) -> int32_t {
    return family_processor<Orvix::libuvc_Processor>(p).count_cameras();
  };
  t[1].name = [](Cam_Processor& p, int32_t i) {
    return family_processor<Orvix::libuvc_Processor>(p).camera_name(i);
  };

  t[2] = row("V4L2", Orvix::kind_generic);
  t[2].make = make_of<Orvix::v4l2_Processor>();
  t[2].count = [](Cam_Processor& p) -> int32_t {
    return family_processor<Orvix::v4l2_Processor>(p).count_cameras();
  };
  t[2].name = [](Cam_Processor& p, int32_t i) {
    return family_processor<Orvix::v4l2_Processor>(p).camera_name(i);
  };

  t[3] = placeholder_row("WinUVC", Orvix::kind_generic);
  t[3].make = make_of<Orvix::winuvc_Processor>();

  // The vendor families: the rows without a maker wait for their processors.
  t[4] = row("KTR", Orvix::kind_ktr);
  // This rule picks the class from the open camera, so monitor_class just keeps its default.
  t[4].monitor_rule = Monitor_Rule::ktr_usb;
  t[4].make = make_of<Orvix::ktr_Processor>();
  t[4].count = [](Cam_Processor& p) -> int32_t {
    return family_processor<Orvix::ktr_Processor>(p).count_cameras();
  };
  t[4].name = [](Cam_Processor& p, int32_t i) {
    return family_processor<Orvix::ktr_Processor>(p).camera_name(i);
  };
  t[5] = row("HVX", Orvix::kind_hvxccd);
  t[5].make = [] { return std::make_unique<Orvix::hvx_Processor>(); };
  t[5].count = [](Cam_Processor& p) -> int32_t {
    return family_processor<Orvix::hvx_Processor>(p).count_cameras();
  };
  t[5].name = [](Cam_Processor& p, int32_t i) {
    return family_processor<Orvix::hvx_Processor>(p).camera_name(i);
  };
  t[6] = fixed_monitor(row("MORANE Skyloom", Orvix::kind_morane), 3);
  t[6].make = make_of<Orvix::moranecm_Processor>();
  t[6].count = [](Cam_Processor& p) -> int32_t {
    return family_processor<Orvix::moranecm_Processor>(p).count_cameras();
  };
  t[6].name = [](Cam_Processor& p, int32_t i) {
    return family_processor<Orvix::moranecm_Processor>(p).camera_name(i);
  };
  t[6].set_colour_mode = [](Cam_Processor& p, int32_t mode) {
    family_processor<Orvix::moranecm_Processor>(p).set_colour_mode(mode);
  };
  t[7] = fixed_monitor(row("MORANE Helion", Orvix::kind_morane), 3);
  t[7].make = make_of<Orvix::helion_Processor>();
  t[7].count = [](Cam_Processor& p) -> int32_t {
    return family_processor<Orvix::helion_Processor>(p).count_cameras();
  };
  t[7].name = [](Cam_Processor& p, int32_t i) {
    return family_processor<Orvix::helion_Processor>(p).camera_name(i);
  };
  t[7].set_colour_mode = [](Cam_Processor& p, int32_t mode) {
    family_processor<Orvix::helion_Processor>(p).set_colour_mode(mode);
  };

  t[8] = fixed_monitor(row("DSLR", Orvix::kind_dslr), 3);
  t[8].make = make_of<Orvix::dslr_Processor>();
  t[8].count = [](Cam_Processor& p) -> int32_t {
    // Counting goes through init_gphoto, whose return value is taken as the number of cameras.
    return family_processor<Orvix::dslr_Processor>(p).init_gphoto();
  };
  t[8].name = [](Cam_Processor& p, int32_t i) {
    return family_processor<Orvix::dslr_Processor>(p).camera_name(i);
  };

  t[9] = row("Vantor", Orvix::kind_vantor);
  t[9].make = make_of<Orvix::vnt_Processor>();
  t[9].count = [](Cam_Processor& p) -> int32_t {
    return family_processor<Orvix::vnt_Processor>(p).count_cameras();
  };
  t[9].name = [](Cam_Processor& p, int32_t i) {
    return family_processor<Orvix::vnt_Processor>(p).camera_name(i);
  };
  // The one row that ends up without a maker. The other placeholders have one but, like this row,
  // no count or name.
  t[10] = placeholder_row("Deprecated Driver", Orvix::kind_vantor);  // never made
  t[11] = row("BrCam", Orvix::kind_brevant);
  t[11].make = make_of<Orvix::brcam_Processor>();
  t[11].count = [](Cam_Processor& p) -> int32_t {
    return family_processor<Orvix::brcam_Processor>(p).count_cameras();
  };
  t[11].name = [](Cam_Processor& p, int32_t i) {
    return family_processor<Orvix::brcam_Processor>(p).camera_name(i);
  };
  t[12] = placeholder_row("PiCam", Orvix::kind_picam);
  t[12].make = make_of<Orvix::piCam_Processor>();
  // This row and the next two get only label, kind and monitor class here; the loop below adds
  // their functions.
  t[13] = fixed_monitor(row("Cendra", Orvix::kind_zeltek), 4);
  t[14] = fixed_monitor(row("Zelcam", Orvix::kind_zeltek), 4);
  t[15] = fixed_monitor(row("Perilux Pro", Orvix::kind_zeltek), 4);
  // One processor class over the three libraries of the Zelcam-API call shape.
  const int32_t zel_kinds[] = {Orvix::zeltek_Processor::kind_cendra,
                               Orvix::zeltek_Processor::kind_zelcam,
                               Orvix::zeltek_Processor::kind_perilux};
  for (size_t i = 0; i < 3; ++i) {
    Camera_Family_Row& r = t[13 + i];
    // Copied so that the lambda can capture it by value: the returned table outlives zel_kinds and
    // i, and references to them would dangle. The order of zel_kinds must match rows 13 to 15.
    const int32_t library = zel_kinds[i];
    r.make = [library] { return std::make_unique<Orvix::zeltek_Processor>(library); };
    r.count = [](Cam_Processor& p) -> int32_t {
      return family_processor<Orvix::zeltek_Processor>(p).count_cameras();
    };
    r.name = [](Cam_Processor& p, int32_t i) {
      return family_processor<Orvix::zeltek_Processor>(p).camera_name(static_cast<uint16_t>(i));
    };
  }
  return t;
}

void strip_unprintable(std::wstring& text) {
  std::wstring kept;
  kept.reserve(text.size());
  for (wchar_t c : text) {
    // wctob returns EOF for a character without a single-byte form. The "?" that replaces it
    // serves only the test below; the original wide character is what gets kept.
    const int narrow = std::wctob(static_cast<wint_t>(c));
    const unsigned char byte = narrow == EOF ? '?' : static_cast<unsigned char>(narrow);
    // "Cam" followed by a carriage return and a newline shrinks from five characters to three.
    if (std::isprint(byte)) kept.push_back(c);
  }
  text.swap(kept);
}
