// The About, System Information and System Log windows under the X display, with the
// build's own texts, ended by their buttons and close boxes inside their modal loops.

#include <gtest/gtest.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/App_Font.h"
#include "app/Build_Info.h"
#include "sim/helion/Sim_Helion.h"
#include "support/Gui_Toolkit.h"
#include "support/Library_Versions.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"
#include "ui/Modal_Press.h"
#include "ui/UI__AboutDialog.h"
#include "ui/UI__AboutSystem_Dialog.h"
#include "ui/UI__LogWindow.h"
#include "ui/Ui_Test_Support.h"

namespace {

std::vector<std::string> texts_of(wxWindow& window) {
  std::vector<std::string> out;
  for (wxWindow* w : descendants(&window))
    if (auto* t = dynamic_cast<wxStaticText*>(w)) out.push_back(narrow(t->GetLabel()));
  return out;
}

bool has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Label and value of each row: every value text that follows a label.
std::map<std::string, std::string> rows_of(wxWindow& window) {
  std::map<std::string, std::string> rows;
  const std::vector<std::string> texts = texts_of(window);
  for (size_t i = 0; i + 1 < texts.size(); ++i)
    if (texts[i + 1].rfind(": ", 0) == 0 && texts[i].rfind(": ", 0) != 0) rows[texts[i]] = texts[i + 1];
  return rows;
}

class Information_Windows_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
  }
  void TearDown() override {
    font_size_addition = 0;
    pump_events();
  }

  template <class Window>
  void keep_screenshot(Window& w, const std::string& name) {
    const std::string shot = test_home() + "/" + name;
    EXPECT_TRUE(save_screenshot(&w, shot)) << name;
    keep_artefact(shot, name);
  }
};

TEST_F(Information_Windows_Test, AboutShowsTheBuildsTextsAndEndsByOkOrTheCloseBox) {
  Build_Info info;
  const std::string version = info.version_text();
  std::vector<std::string> texts;
  wxSize logo_size;
  when_modal<UI__AboutDialog>([&](UI__AboutDialog& d) {
    texts = texts_of(d);
    for (wxWindow* w : descendants(&d))
      if (auto* b = dynamic_cast<wxStaticBitmap*>(w)) logo_size = b->GetBitmap().GetSize();
    EXPECT_EQ(narrow(d.GetTitle()), "About");
    EXPECT_FALSE(d.HasFlag(wxRESIZE_BORDER));
    keep_screenshot(d, "about.png");
    press_id(d, UI__AboutDialog::id_ok);
  });
  auto* about = new UI__AboutDialog("About");
  EXPECT_EQ(about->ShowModal(), 0);
  EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(about));
  EXPECT_EQ(version, "1.3.15.1");
  EXPECT_TRUE(has(texts, "Orvix Capture"));
  EXPECT_TRUE(has(texts, "Software Version: 1.3.15.1"));
  EXPECT_TRUE(has(texts, "Build: " + info.platform_text()));
  EXPECT_EQ(info.platform_text().rfind("Linux 64-bit ( RELEASE (Branch: Mainline) (libc6 Compatibility) glibc ", 0), 0u);
  EXPECT_TRUE(has(texts, info.cpu_target_text(true)));
  EXPECT_TRUE(has(texts, "Build Date: " + info.build_date()));
  EXPECT_TRUE(has(texts, UI__AboutDialog::copyright_text()));
  EXPECT_TRUE(has(texts, UI__AboutDialog::author_text()));
  EXPECT_EQ(logo_size, wxSize(156, 200)) << "the compiled-in logo decodes";
  pump_events();

  when_modal<UI__AboutDialog>([](UI__AboutDialog& d) { close_box(d); });
  EXPECT_EQ((new UI__AboutDialog("About"))->ShowModal(), 0);
}

TEST_F(Information_Windows_Test, AboutWrapsTheAgreementByTheFontSizeAddition) {
  const std::pair<int, int> cases[] = {{0, 495}, {1, 515}, {2, 545}, {3, 565}, {4, 495}, {-1, 495}};
  int previous_width = 0;
  for (auto [addition, wrap] : cases) {
    font_size_addition = addition;
    auto* about = new UI__AboutDialog("About");
    EXPECT_EQ(about->agreement_wrap_width(), wrap) << addition;
    if (addition >= 1 && addition <= 3) {
      EXPECT_GT(about->GetSize().GetWidth(), previous_width) << addition;
    }
    previous_width = about->GetSize().GetWidth();
    about->Destroy();
    pump_events();
  }
}

TEST_F(Information_Windows_Test, SystemInformationShowsEveryRowWithTheBuildsTexts) {
  Build_Info info;
  const std::string version = info.version_text();
  std::map<std::string, std::string> rows;
  std::vector<std::string> texts;
  when_modal<UI__AboutSystem_Dialog>([&](UI__AboutSystem_Dialog& d) {
    rows = rows_of(d);
    texts = texts_of(d);
    EXPECT_EQ(narrow(d.GetTitle()), "System Information");
    keep_screenshot(d, "system_information.png");
    press_id(d, UI__AboutSystem_Dialog::id_ok);
  });
  EXPECT_EQ((new UI__AboutSystem_Dialog("System Information"))->ShowModal(), 0);

  const std::map<std::string, std::string> expected = {
      {"Software Version:", "1.3.15.1 | " + info.build_date()},
      {"Kernel Version:", info.kernel_version()},
      {"Architecture:", info.architecture_text() + info.cpu_target_text(true) + " | Linux"},
      {"Status:", info.system_text()},
      {"Cores:", info.cpu_core_count()},
      {"wxWidgets", info.wx_version()},
      {"libtiff", info.tiff_version()},
      {"libjpeg-turbo", Library_Versions::jpeg()},
      {"SDL:", Library_Versions::sdl()},
      {"OpenGL:", "SYSTEM"},
      {"CFitsIO", Library_Versions::cfitsio()},
      {"LibRaw", Library_Versions::libraw()},
      {"libboost", Library_Versions::boost()},
      {"CV xPhoto", Library_Versions::opencv()},
      {"KTR SDK (cam)", info.ktr_sdk_version()},
      {"KTR SDK (fw)", info.kfw_sdk_version()},
      {"HVX SDK", info.hvx_sdk_version()},
      {"libgphoto", info.gphoto_version()},
      {"MORANE Skyloom", "1.32 (Skyloom)"},
      // The stand-in Helion library is linked, so it is loaded: its own version is shown.
      {"MORANE Helion", std::string(HelionVersion()) + " (Helion)"},
      {"Vantor", info.vnt_sdk_version()},
      {"Brevant", "2.4"},
      {"Imaging Source", "V4L2"},
      {"PiCam (OpenMax)", "Not Supported in this Build"},
      {"UVC System", "V4L2 and UVC 0.06"},
      {"CendraCam", info.cendra_version()},
      {"ZeltekCam", info.zelcam_version()},
      {"PeriluxCam", info.perilux_version()},
  };
  for (const auto& [label, value] : expected) {
    ASSERT_TRUE(rows.count(label)) << label;
    EXPECT_EQ(rows[label], ": " + value) << label;
  }
  EXPECT_EQ(rows["PiCam (OpenMax)"], ": Not Supported in this Build");
  EXPECT_EQ(rows["wxWidgets"].rfind(": " + Library_Versions::wx() + " | gtk3 (", 0), 0u) << rows["wxWidgets"];
  EXPECT_EQ(info.system_text().rfind("RELEASE (Branch: Mainline) (libc6 Compatibility) glibc ", 0), 0u);
  EXPECT_TRUE(has(texts, "")) << "the camera panel's closing empty line";

  when_modal<UI__AboutSystem_Dialog>([](UI__AboutSystem_Dialog& d) { close_box(d); });
  EXPECT_EQ((new UI__AboutSystem_Dialog("System Information"))->ShowModal(), 0);
}

TEST_F(Information_Windows_Test, SystemInformationLabelWidthsFollowTheFontSizeAddition) {
  const std::pair<int, int> cases[] = {{0, 110}, {1, 140}, {2, 145}, {3, 150}, {4, 110}, {-1, 110}};
  for (auto [addition, width] : cases) {
    EXPECT_EQ(UI__AboutSystem_Dialog::label_width_for(addition), width) << addition;
    font_size_addition = addition;
    auto* d = new UI__AboutSystem_Dialog("System Information");
    // Every label is at least that wide, so the values of a panel line up.
    const std::vector<std::string> labels = {"Cores:", "SDL:", "Brevant", "libtiff"};
    for (wxWindow* w : descendants(d)) {
      auto* t = dynamic_cast<wxStaticText*>(w);
      if (!t) continue;
      if (std::find(labels.begin(), labels.end(), narrow(t->GetLabel())) != labels.end()) {
        EXPECT_GE(t->GetSize().GetWidth(), width) << addition << " " << narrow(t->GetLabel());
        EXPECT_GE(t->GetMinSize().GetWidth(), width);
      }
    }
    d->Destroy();
    pump_events();
  }
}

TEST_F(Information_Windows_Test, SystemLogOpensEmptyAndClosesByItsCloseBox) {
  size_t children = 99;
  std::string title;
  when_modal<UI__LogWindow>([&](UI__LogWindow& d) {
    children = d.GetChildren().size();
    title = narrow(d.GetTitle());
    // An empty window is all one colour, which the screenshot waits out: taken only when the
    // samples are kept.
    if (!artefact_folder().empty()) keep_screenshot(d, "system_log.png");
    close_box(d);
  });
  auto* log = new UI__LogWindow("System Log");
  EXPECT_EQ(log->ShowModal(), 0);
  EXPECT_EQ(children, 0u);
  EXPECT_EQ(title, "System Log");
  EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(log));
}

}  // namespace
