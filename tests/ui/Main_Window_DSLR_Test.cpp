// A DSLR from the main window, on a scripted DSLR processor with a shutter-speed list and
// parameter choices: shutter texts, photos, bulb and its cancel, the shutter loop, live view,
// the error notice, refused parameters, the frame-size event and shutdown; then one photo end
// to end through the real DSLR processor and engine over the libgphoto2 test camera.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/splash.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Dslr_Rig.h"
#include "Ui_Test_Support.h"
#include "app/Ovx_Events.h"
#include "app/Ovx_SendEvent.h"
#include "app/OvxTimer.h"
#include "app/Settings_File.h"
#include "camera/Camera_Types.h"
#include "camera/placeholder/Placeholder_Processors.h"
#include "display/qvSlider.h"
#include "display/qvStaticText.h"
#include "sim/Sim_Render_Backend.h"
#include "support/Log_Capture.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"
#include "ui/Dslr_Shutter_Texts.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Parameter id of the shutter-speed list. The exposure slider's position is an index into that
// list, so an expected call "set 11500 4" means that entry 4, "30" in the default list, was
// written.
constexpr int32_t shutter = 11500;

// One camera parameter: its choice texts and the index of the current one. The index is not
// checked against the list, so a test can set it outside on purpose, as the 9 given to 11502 does.
struct Parameter {
  Lines choices;
  int32_t current = 0;
  bool refuses = false;         // set_control throws
  bool discovery_fails = false;  // discover_parameter throws
};

// A DSLR described by its shutter-speed list and parameter choices. It records every write.
class Scripted_Dslr : public Orvix::Placeholder_Processor {
 public:
  // The default shutter list mixes fractions, whole seconds and "Bulb" at entry 5, with entry 2,
  // "1", as the current one. The tests address these entries by index, so reordering or inserting
  // a choice changes what slide_to(3), slide_to(4) and slide_to(5) mean throughout the file.
  Scripted_Dslr() {
    parameters[shutter] = {{"1/250", "0.5", "1", "2", "30", "Bulb"}, 2};
    parameters[11501] = {{"f/4", "f/5.6", "f/8"}, 1};
    parameters[11502] = {{"100", "200", "400", "800"}, 2};
    parameters[11504] = {{"Auto", "Daylight"}, 0};
    parameters[11507] = {{"sRGB", "AdobeRGB"}, 0};
    parameters[11506] = {{"Internal RAM", "Memory card"}, 1};
    parameters[11508] = {{"Off", "1 min", "5 min"}, 0};
    parameters[11503] = {{"RAW", "JPEG Fine"}, 0};
    set_camera_kind(Orvix::kind_dslr);
    // Format 0 shows as "16-Bit" in the status bar and an ADC depth of 14 selects entry 1 of
    // choice 12068. DepthTextAndAdcChoice changes both through set_format and set_adc.
    current_format = 0;
    adc_bit_depth = 14;
    set_frame_size(6000, 4000, 1);
  }
  // Every id maps to control_absent. The one id reported as supported is 11505, and only while
  // tethered_bulb is set, which gives the tests a single switch for bulb support.
  int32_t map_control_id(int32_t) override { return Orvix::control_absent; }
  bool is_control_supported(int32_t id) override { return id == 11505 && tethered_bulb; }
  // Throws only for an entry marked as failing. An id missing from the table passes quietly here
  // and then reports zero choices in get_parameter, so a failing shutter list and an empty one are
  // two different cases for the window.
  void discover_parameter(int32_t id) override {
    auto found = parameters.find(id);
    if (found != parameters.end() && found->second.discovery_fails) throw std::runtime_error("no such entry");
  }
  // Returns the number of choices and writes the current index through the reference. For an
  // unknown id the result is 0 and the caller's index is left untouched.
  int32_t get_parameter(int32_t id, int32_t& index) override {
    auto found = parameters.find(id);
    if (found == parameters.end()) return 0;
    index = found->second.current;
    return static_cast<int32_t>(found->second.choices.size());
  }
  // An unknown id or an index outside the list gives the text "Err" instead of throwing.
  std::string parameter_choice_text(int32_t id, int32_t index) override {
    auto found = parameters.find(id);
    if (found == parameters.end() || index < 0 || index >= static_cast<int32_t>(found->second.choices.size()))
      return "Err";
    return found->second.choices[static_cast<size_t>(index)];
  }
  // The write is recorded before a refusal is thrown, so a refused write still appears in calls
  // while the current index keeps its old value. Ids outside the table are recorded and otherwise
  // ignored.
  void set_control(int32_t id, int32_t value) override {
    calls.push_back("set " + std::to_string(id) + " " + std::to_string(value));
    auto found = parameters.find(id);
    if (found != parameters.end() && found->second.refuses) throw std::runtime_error("camera refused");
    if (found != parameters.end()) found->second.current = value;
  }
  void set_long_exposure_mode(bool on) override { calls.push_back(on ? "long on" : "long off"); }
  // Only records the request and reports success. The exposure counts as ended when the test sends
  // ID_EXPOSURE_DONE itself.
  bool cancel_exposure(bool flag) override {
    calls.push_back(flag ? "cancel true" : "cancel false");
    return true;
  }
  void set_format(int32_t code) { current_format = code; }
  void set_adc(int32_t depth) { adc_bit_depth = depth; }

  // Public, so a test can edit the table before connect(), to shape discovery, or afterwards, to
  // change what later reads and writes meet.
  std::map<int32_t, Parameter> parameters;
  bool tethered_bulb = true;
  // Every write, mode change and cancel in the order they came. Tests clear it just before the
  // step they examine, because the expected lists are compared whole.
  Lines calls;
};

// Each comparison yields a bool that adds 1 for an exact match. It suits tests that care how often
// a write happened but not what other calls surround it.
size_t count_of_call(const Lines& calls, const std::string& call) {
  size_t n = 0;
  for (const auto& c : calls) n += c == call;
  return n;
}

class Main_Window_DSLR : public ::testing::Test {
 public:
  // Besides googletest, DiscoveryEdgeCases calls this directly to get a new window for each of its
  // cases. The first-start settings are saved before the window is constructed, so each window
  // starts from the same file contents.
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    save_first_start_settings(test_home() + "/data");
    window = new UI__Orvix_Capture("Orvix Capture (DSLR)");
    ASSERT_FALSE(window->construction_failed());
    close_splash_screens();
    pump_events();
  }
  // googletest runs this after a skipped SetUp too, when window is still null.
  void TearDown() override {
    close_main_window(window);
    pump_events();
  }

  // Hands the scripted DSLR to the window as the connected camera and populates the panels.
  Scripted_Dslr& connect(std::unique_ptr<Scripted_Dslr> camera = std::make_unique<Scripted_Dslr>()) {
    // The reference is taken before the move. Moving the unique_ptr hands over ownership without
    // relocating the camera, so the reference stays valid for as long as the window keeps this
    // processor.
    Scripted_Dslr& c = *camera;
    window->processor = std::move(camera);
    window->camera_kind = Orvix::kind_dslr;
    window->camera_connected = true;
    // Needs the processor and both connection fields set first, since it fills the panels by
    // asking the camera for its parameters.
    window->populate_controls();
    // Drops whatever was recorded during discovery, so a test sees only the writes caused by its
    // own actions.
    c.calls.clear();
    return c;
  }

  template <typename T = wxWindow>
  T* find(int id) const {
    // Gives nullptr both when no child has the id and when the control is of another type.
    // Searching from this window keeps ids in other top-level windows out of the result.
    return dynamic_cast<T*>(wxWindow::FindWindowById(id, window));
  }
  std::string text(int id) const {
    auto* box = find<wxTextCtrl>(id);
    // "(none)" tells a missing control apart from an empty text box, so a wrong id cannot pass as
    // an empty value.
    return box ? narrow(box->GetValue()) : "(none)";
  }
  std::string label(int id) const {
    wxWindow* w = find(id);
    return w ? narrow(w->GetLabel()) : "(none)";
  }
  std::string status_label() const { return narrow(window->m_label_exposure_time->GetLabel()); }
  std::string exposure_label() const { return narrow(window->m_label_exposure->GetLabel()); }
  wxChoice* choice(int id) const { return find<wxChoice>(id); }

  // Sends the event straight to the window and returns after its handler has run. The control
  // itself is bypassed, so a disabled button does not stop press(): tests check the enabled state
  // separately.
  void command(wxEventType type, int id, int value = 0, const std::string& payload = {}) {
    wxCommandEvent event(type, id);
    event.SetInt(value);
    event.SetString(wxString::FromUTF8(payload));
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }
  void press(int id) { command(wxEVT_BUTTON, id); }
  // Plays a notice from the capture side: a text event whose id says what happened and whose
  // string carries any message. No capture loop runs behind connect(), so tests send these notices
  // by hand.
  void worker(int id, const std::string& payload = {}) { command(wxEVT_TEXT, id, 0, payload); }
  void pick(int id, int entry) {
    // SetSelection raises no event of its own, so the choice is moved first and the event sent
    // after it. The control and the event's number then agree, as after a real pick.
    choice(id)->SetSelection(entry);
    command(wxEVT_CHOICE, id, entry);
  }
  // Moves the exposure slider to shutter-speed entry `index`, as the user would.
  void slide_to(int index) {
    // The scroll event carries only its type and id, not a position, so the slider must already
    // hold the new value when the handler reads it.
    window->m_slider_exposure->set_value(index);
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, 15000);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }
  // The boxes with this caption since the mark.
  std::vector<Dialog_Request> boxes(const std::string& caption) const {
    std::vector<Dialog_Request> found;
    const auto all = dialogs.requests();
    // Starts at mark, so boxes shown before it are not counted. With mark at 0 this covers
    // everything since the fixture was built.
    for (size_t i = mark; i < all.size(); ++i)
      if (all[i].caption == caption) found.push_back(all[i]);
    return found;
  }

  Scripted_Dialogs dialogs;
  // Index of the first dialog request that counts. It matters where one test rebuilds the window
  // several times, because the dialogs object outlives each window.
  size_t mark = 0;
  UI__Orvix_Capture* window = nullptr;
};

// ---- Shutter texts, pure ----

TEST(Dslr_Shutter_Texts, SecondsBulbAndTypedLengths) {
  // The expected seconds are the whole number at the start of the text: "1/250" gives 1, "0.5"
  // gives 0 and " 15" gives 15 after its space. Bulb is matched as the complete word in any letter
  // case, so "bULB" counts while "Bul" and "Bulbs" do not.
  const struct {
    std::string text;
    int32_t seconds;
    bool bulb;
  } cases[] = {{"1/250", 1, false}, {"0.5", 0, false}, {"1", 1, false},   {"2", 2, false},
               {"30", 30, false},   {"Bulb", 0, true}, {"bULB", 0, true}, {"Bulbs", 0, false},
               {"Bul", 0, false},   {"", 0, false},    {" 15", 15, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shutter_choice_seconds(c.text), c.seconds);
    EXPECT_EQ(is_bulb_choice(c.text), c.bulb);
  }
  // A typed length may have a leading space and trailing text, so " 7s" is 7. Zero, negative
  // numbers, text without a number and 99999999999, which is above the int32_t limit of
  // 2147483647, all give no value rather than a clamped one.
  const struct {
    std::string text;
    std::optional<int32_t> seconds;
  } typed[] = {{"45", 45}, {" 7s", 7}, {"1", 1}, {"0", std::nullopt}, {"-5", std::nullopt},
               {"abc", std::nullopt}, {"", std::nullopt}, {"99999999999", std::nullopt}};
  for (const auto& t : typed) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(bulb_seconds_value(t.text), t.seconds);
  }
}

// ---- Set-up at discovery ----

TEST_F(Main_Window_DSLR, DiscoveryFillsTheShutterListParametersAndDepth) {
  Scripted_Dslr& c = connect();
  (void)c;
  auto* slider = window->m_slider_exposure;
  // The slider starts at the camera's current entry, not at 0: index 2 of the shutter list, whose
  // text "1" is then shown in box 16001.
  EXPECT_EQ(slider->get_value(), 2);
  EXPECT_EQ(text(16001), "1");
  // Flag 3 needs more than one shutter speed, 58 needs shutter discovery to succeed, and 63 needs
  // tethered bulb on top of that. DiscoveryEdgeCases takes each of these conditions away in turn.
  EXPECT_TRUE(window->control_supported[3]);
  EXPECT_TRUE(window->control_supported[58]);
  EXPECT_TRUE(window->control_supported[63]);
  EXPECT_TRUE(window->tethered_bulb_supported);
  EXPECT_TRUE(window->long_exposure_possible);
  const struct {
    int id, flag;
    Lines items;
    int selected;
  } rows[] = {{12063, 61, {"f/4", "f/5.6", "f/8"}, 1},          {12062, 60, {"100", "200", "400", "800"}, 2},
              {12064, 62, {"Auto", "Daylight"}, 0},               {12065, 64, {"sRGB", "AdobeRGB"}, 0},
              {12066, 65, {"Internal RAM", "Memory card"}, 1},    {12067, 66, {"Off", "1 min", "5 min"}, 0},
              {12070, 67, {"RAW", "JPEG Fine"}, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    Lines items;
    for (unsigned i = 0; i < choice(r.id)->GetCount(); ++i) items.push_back(narrow(choice(r.id)->GetString(i)));
    EXPECT_EQ(items, r.items);
    EXPECT_EQ(choice(r.id)->GetSelection(), r.selected);
    EXPECT_TRUE(window->control_supported[r.flag]);
  }
  // The slots follow their own order, not that of the rows above: slot 0 belongs to choice 12062,
  // slot 1 to 12063, then 12064, 12065, 12066, 12067 and 12070. The leading 2, 1 are therefore
  // "400" and "f/5.6".
  EXPECT_EQ(window->parameter_selection, (std::array<int, 7>{2, 1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(narrow(window->m_status_bar->GetStatusText(3)), "Depth: 16-Bit:");
  EXPECT_EQ(choice(12068)->GetSelection(), 1);  // 14 bits
  EXPECT_EQ(narrow(window->m_status_bar->GetStatusText(5)), "STATUS: DSLR Connected");

  // IsShownOnScreen is false while any parent is hidden, so the window must be shown before the
  // rows can be checked.
  window->Show();
  pump_events();
  for (int shown_id : {12028, 12034, 12035, 12062, 12063, 15000, 16002})
    EXPECT_TRUE(find(shown_id)->IsShownOnScreen()) << shown_id;
  EXPECT_FALSE(find(12056)->IsShownOnScreen()) << "no exposure ranges for a DSLR";
}

TEST_F(Main_Window_DSLR, DiscoveryEdgeCases) {
  // edit changes the camera before connect(), because discovery runs inside it; check then looks
  // at the window that resulted.
  struct Case {
    const char* name;
    std::function<void(Scripted_Dslr&)> edit;
    std::function<void(Main_Window_DSLR&)> check;
  };
  const Case cases[] = {
      {"one shutter speed hides the slider row",
       [](Scripted_Dslr& c) { c.parameters[shutter].choices = {"1/100"}; c.parameters[shutter].current = 0; },
       [](Main_Window_DSLR& t) {
         EXPECT_FALSE(t.window->control_supported[3]);
         EXPECT_TRUE(t.window->control_supported[58]);
       }},
      {"no shutter speeds: every photo refused",
       [](Scripted_Dslr& c) { c.parameters.erase(shutter); },
       [](Main_Window_DSLR& t) {
         EXPECT_TRUE(t.window->no_exposure_info);
         t.press(12028);
         ASSERT_EQ(t.boxes("Warning").size(), 1u);
         // rfind with position 0 can match only at the start, so a result of 0 means the text
         // begins with this sentence. The rest of the message is left open.
         EXPECT_EQ(t.boxes("Warning")[0].text.rfind("Unable to take photo, no exposure information available.", 0), 0u);
         EXPECT_FALSE(t.window->capture_state.take_photo.load());
         EXPECT_TRUE(t.window->m_button_capture->IsEnabled()) << "a refused photo gives the button back";
       }},
      {"shutter discovery fails",
       [](Scripted_Dslr& c) { c.parameters[shutter].discovery_fails = true; },
       [](Main_Window_DSLR& t) {
         ASSERT_EQ(t.boxes("Warning").size(), 1u);
         // A thrown discovery error is reported while connecting, without a photo being asked for.
         // An empty list, in the case before, is reported by the press instead.
         EXPECT_EQ(t.boxes("Warning")[0].text,
                   "Shutter controls not supported by this camera.\n\nThis camera will not function with Orvix Capture.");
         EXPECT_FALSE(t.window->control_supported[58]);
         EXPECT_FALSE(t.window->control_supported[63]);
         EXPECT_FALSE(t.window->long_exposure_possible);
       }},
      {"a parameter of one choice and a failing one are hidden, an outside current index selects none",
       [](Scripted_Dslr& c) {
         // With a single choice there is nothing to pick, so its row is expected to be hidden just
         // like that of a parameter whose discovery throws.
         c.parameters[11504].choices = {"Auto"};
         c.parameters[11507].discovery_fails = true;
         // Index 9 lies outside the four choices. The row stays available with nothing selected,
         // instead of showing an entry the camera did not report.
         c.parameters[11502].current = 9;
       },
       [](Main_Window_DSLR& t) {
         EXPECT_FALSE(t.window->control_supported[62]);
         EXPECT_FALSE(t.window->control_supported[64]);
         EXPECT_TRUE(t.window->control_supported[60]);
         EXPECT_EQ(t.choice(12062)->GetSelection(), wxNOT_FOUND);
         EXPECT_TRUE(t.window->control_supported[61]);
       }},
      {"no tethered bulb", [](Scripted_Dslr& c) { c.tethered_bulb = false; },
       [](Main_Window_DSLR& t) {
         EXPECT_FALSE(t.window->control_supported[63]);
         // Entry 5 is "Bulb". The speed can still be reached on the slider; the photo is what gets
         // refused, with one warning and no request to the capture loop.
         t.slide_to(5);
         t.press(12028);
         ASSERT_EQ(t.boxes("Warning").size(), 1u);
         EXPECT_EQ(t.boxes("Warning")[0].text.rfind("Tethered Bulb does not appear to be supported", 0), 0u);
         EXPECT_FALSE(t.window->capture_state.take_photo.load());
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The fixture builds one window per test, so each case replaces it; the first pass discards
    // the window googletest had set up. Without this, flags and hidden rows from one case would
    // carry into the next.
    TearDown();
    SetUp();
    // Taken after SetUp, so a count of one box means one box in this case, whatever earlier cases
    // showed.
    mark = dialogs.requests().size();
    auto camera = std::make_unique<Scripted_Dslr>();
    k.edit(*camera);
    connect(std::move(camera));
    k.check(*this);
  }
}

TEST_F(Main_Window_DSLR, DepthTextAndAdcChoice) {
  Scripted_Dslr& c = connect();
  // The format alone decides the text, 0 for 16-Bit and 1 for 8-Bit. The ADC depth alone picks the
  // entry: 12 gives 0, 14 gives 1, 16 gives 2, and the unlisted 10 also ends on 2.
  const struct {
    int32_t format, adc;
    std::string text;
    int selection;
  } cases[] = {{0, 12, "Depth: 16-Bit:", 0}, {1, 14, "Depth: 8-Bit:", 1}, {0, 16, "Depth: 16-Bit:", 2},
               {1, 10, "Depth: 8-Bit:", 2}};
  for (const auto& k : cases) {
    c.set_format(k.format);
    c.set_adc(k.adc);
    window->show_dslr_depth();
    EXPECT_EQ(narrow(window->m_status_bar->GetStatusText(3)), k.text);
    // Repeated calls must not append to the list, so it still has three entries on the fourth
    // pass.
    EXPECT_EQ(choice(12068)->GetCount(), 3u);
    EXPECT_EQ(choice(12068)->GetSelection(), k.selection);
  }
}

// ---- Shutter speeds ----

TEST_F(Main_Window_DSLR, ShutterSpeedTextsSelectShortLongAndBulb) {
  Scripted_Dslr& c = connect();
  // The list is replaced after discovery, so the slider's range has to be widened by hand to reach
  // entries 6 and 7. The texts are read from the camera again at each move.
  c.parameters[shutter].choices = {"1/250", "0.5", "1", "2", "30", "Bulb", "bULB", "Bulbs"};
  window->m_slider_exposure->set_range(0, 7);
  // Only speeds above one second count as long: "1" stays short with exposure 0, while "2" gives
  // 2000 ms. Bulb starts from the 30 in its box, hence 30000. The visit to entry 1 between the two
  // bulb entries shows that leaving bulb clears its mode and exposure, and "Bulbs" is treated as a
  // short speed.
  const struct {
    int index;
    std::string status;
    int64_t exposure;
    bool long_mode, bulb;
  } cases[] = {{0, "Short Exposure Mode", 0, false, false},  {1, "Short Exposure Mode", 0, false, false},
               {2, "Short Exposure Mode", 0, false, false},  {3, "Long Exposure Mode", 2000, true, false},
               {4, "Long Exposure Mode", 30000, true, false}, {5, "Bulb Mode", 30000, true, true},
               {1, "Short Exposure Mode", 0, false, false},  {6, "Bulb Mode", 30000, true, true},
               {7, "Short Exposure Mode", 0, false, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    c.calls.clear();
    slide_to(k.index);
    EXPECT_EQ(text(16001), c.parameters[shutter].choices[static_cast<size_t>(k.index)]);
    EXPECT_EQ(status_label(), k.status);
    EXPECT_EQ(window->capture_state.exposure.load(), k.exposure);
    EXPECT_EQ(window->long_exposure_mode, k.long_mode);
    EXPECT_EQ(window->bulb_mode, k.bulb);
    EXPECT_EQ(c.calls, Lines{k.bulb ? "long on" : "long off"}) << "only bulb puts the camera in long mode";
    EXPECT_EQ(find<wxTextCtrl>(16002)->IsEnabled(), k.bulb);
    if (k.bulb) {
      EXPECT_EQ(text(16002), "30");
    }
  }
}

// ---- Photos ----

TEST_F(Main_Window_DSLR, PhotosShortLongAndForADialog) {
  Scripted_Dslr& c = connect();
  // Short: the shutter speed is written and the capture loop asked for one photo.
  press(12028);
  EXPECT_EQ(c.calls, Lines{"set 11500 2"});
  // With no capture loop attached nothing consumes this request, so it stays set until the test
  // clears it. That is why it is reset before each later photo whose request is checked.
  EXPECT_TRUE(window->capture_state.take_photo.load());
  EXPECT_TRUE(window->photo_in_progress);
  EXPECT_FALSE(window->m_button_capture->IsEnabled());
  EXPECT_EQ(tooltip_of(window->m_button_capture), "Wait for exposure to complete before invoking this function");
  EXPECT_FALSE(choice(12062)->IsEnabled()) << "parameters locked while exposing";
  worker(ID_EXPOSURE_DONE);
  EXPECT_FALSE(window->photo_in_progress);
  EXPECT_TRUE(window->m_button_capture->IsEnabled());
  EXPECT_EQ(tooltip_of(window->m_button_capture), "");
  EXPECT_TRUE(choice(12062)->IsEnabled());

  // Long: the countdown runs and the gauge spans the exposure.
  window->capture_state.take_photo = false;
  slide_to(4);
  c.calls.clear();
  press(12028);
  // A long photo sets the camera's mode before writing the speed, whereas the short photo above
  // wrote only the speed. The mode is "long off" even for 30 seconds, since only bulb switches it
  // on.
  EXPECT_EQ(c.calls, (Lines{"long off", "set 11500 4"}));
  EXPECT_EQ(window->capture_state.exposure.load(), 30000);
  EXPECT_EQ(window->long_exposure_ms, 30000);
  // The gauge counts in milliseconds, so its range equals the exposure: entry 4 is "30", which is
  // 30000.
  EXPECT_EQ(window->m_gauge_exposure->GetRange(), 30000);
  EXPECT_TRUE(window->exposure_timer->running());
  EXPECT_EQ(window->exposure_timer->interval_ms(), 50);
  EXPECT_EQ(window->progress_pulse_timer->interval_ms(), 60);
  EXPECT_FALSE(window->m_button_fire_shutter->IsEnabled());
  worker(ID_EXPOSURE_DONE);
  EXPECT_TRUE(window->exposure_timer->paused());
  EXPECT_EQ(status_label(), "Long Exposure Mode");
  EXPECT_TRUE(window->m_button_fire_shutter->IsEnabled());

  // For a dialog: no tooltip on the capture button, the run saves.
  slide_to(0);
  window->capture_state.take_photo = false;
  worker(ID_CAPTURE_DIALOG_EVENT);
  EXPECT_TRUE(window->dialog_photo);
  EXPECT_TRUE(window->capture_state.saving.load());
  EXPECT_TRUE(window->capture_state.take_photo.load());
  EXPECT_EQ(tooltip_of(window->m_button_capture), "");
  worker(ID_EXPOSURE_DONE);
  EXPECT_FALSE(window->photo_in_progress);
  // The exposure-done notice ends one photo, but the dialog's run may hold more. dialog_photo is
  // cleared by this separate notice at the end of the run.
  worker(ID_UPDATE_EXPOSURE_CONTROLS);
  EXPECT_FALSE(window->dialog_photo);

  // With the capture dialog open, "Fire Shutter" and "Shutter Loop" only point to it.
  window->m_capture_dialog_open = true;
  c.calls.clear();
  press(12028);
  press(12034);
  press(12035);
  const auto notices = boxes("Notice");
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0].text.rfind("The 'Capture Dialog Box' is open, either use the 'Start' button", 0), 0u);
  EXPECT_EQ(notices[1].text, notices[0].text);
  EXPECT_EQ(notices[2].text.rfind("The 'Capture Dialog Box' is open. DSLR live-view cannot be used", 0), 0u);
  EXPECT_TRUE(c.calls.empty());
  EXPECT_FALSE(window->live_view);
}

TEST_F(Main_Window_DSLR, BulbPhotoItsCancelAndARefusedLength) {
  Scripted_Dslr& c = connect();
  slide_to(5);
  auto* bulb = find<wxTextCtrl>(16002);
  // A length with no number takes no photo.
  bulb->ChangeValue("many");
  press(12028);
  ASSERT_EQ(boxes("Warning").size(), 1u);
  EXPECT_EQ(boxes("Warning")[0].text, bulb_seconds_refusal);
  EXPECT_FALSE(window->capture_state.take_photo.load());
  EXPECT_TRUE(window->m_button_capture->IsEnabled());

  // ChangeValue raises no text event, so the length has to be read from the box when the photo is
  // taken: 45 becomes 45000 ms.
  bulb->ChangeValue("45");
  c.calls.clear();
  press(12028);
  EXPECT_EQ(c.calls, (Lines{"long on", "set 11500 5"}));
  EXPECT_EQ(window->capture_state.exposure.load(), 45000);
  EXPECT_EQ(window->bulb_seconds, 45);
  // Fire and cancel are one button that changes its id, so during a bulb exposure a lookup for
  // 12028 no longer finds it. The member pointer keeps working in both states.
  EXPECT_EQ(window->m_button_fire_shutter->GetId(), 12029);
  EXPECT_EQ(narrow(window->m_button_fire_shutter->GetLabel()), "Cancel Bulb Exposure");
  EXPECT_TRUE(window->m_button_fire_shutter->IsEnabled());

  // The same button now cancels the exposure.
  c.calls.clear();
  press(12029);
  EXPECT_EQ(c.calls, Lines{"cancel false"});
  EXPECT_EQ(status_label(), "Cancelling Exposure");
  // The cancel is only a request to the camera. The button stays disabled until the exposure-done
  // notice arrives, which also gives it back its id and label.
  EXPECT_FALSE(window->m_button_fire_shutter->IsEnabled());
  EXPECT_TRUE(window->exposure_timer->paused());

  worker(ID_EXPOSURE_DONE);
  EXPECT_EQ(window->m_button_fire_shutter->GetId(), 12028);
  EXPECT_EQ(narrow(window->m_button_fire_shutter->GetLabel()), "Fire Shutter");
  EXPECT_TRUE(window->m_button_fire_shutter->IsEnabled());
  EXPECT_EQ(status_label(), "Bulb Mode");

  // A cancel outside bulb mode does nothing.
  slide_to(3);
  c.calls.clear();
  // Entry 3 is "2", a long exposure but not a bulb one, so the cancel must neither reach the
  // camera nor change the label.
  worker(ID_CAPTURE_CANCELLED);
  EXPECT_TRUE(c.calls.empty());
  EXPECT_NE(status_label(), "Cancelling Exposure");
}

// The dialogs' notices: 1000016 writes the current exposure again, 1000014 ends their run and
// restores the labels of the exposure state.
TEST_F(Main_Window_DSLR, DialogNoticesRefreshTheExposureAndEndTheRun) {
  Scripted_Dslr& c = connect();
  // The first row reads 12 from the box and gives 12000 ms. Text without a number ends at 30000
  // here, with the speed still written, unlike the button press, which refuses it. An empty
  // bulb_box means that the box is left alone.
  const struct {
    int index;
    std::string bulb_box;
    int64_t exposure;
    Lines calls;
  } cases[] = {{5, "12", 12000, {"long on", "set 11500 5"}},
               {5, "none", 30000, {"long on", "set 11500 5"}},
               {4, "", 30000, {"long off", "set 11500 4"}},
               {0, "", 0, {"set 11500 0"}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    slide_to(k.index);
    if (!k.bulb_box.empty()) find<wxTextCtrl>(16002)->ChangeValue(k.bulb_box);
    c.calls.clear();
    worker(1000016);
    EXPECT_EQ(c.calls, k.calls);
    EXPECT_EQ(window->capture_state.exposure.load(), k.exposure);
  }
  // A dialog's bulb photo ends with its run: the button and the labels come back.
  slide_to(5);
  find<wxTextCtrl>(16002)->ChangeValue("20");
  worker(ID_CAPTURE_DIALOG_EVENT);
  ASSERT_EQ(window->m_button_fire_shutter->GetId(), 12029);
  worker(ID_EXPOSURE_DONE);
  EXPECT_EQ(window->m_button_fire_shutter->GetId(), 12029) << "a dialog's photo keeps its state until the run ends";
  worker(ID_UPDATE_EXPOSURE_CONTROLS);
  EXPECT_FALSE(window->dialog_photo);
  EXPECT_EQ(window->m_button_fire_shutter->GetId(), 12028);
  EXPECT_EQ(narrow(window->m_button_fire_shutter->GetLabel()), "Fire Shutter");
  EXPECT_EQ(status_label(), "Bulb Mode");
  EXPECT_TRUE(window->exposure_timer->paused());
  // The gauge keeps the range of the last photo, 20 seconds, after the labels have been restored.
  EXPECT_EQ(window->m_gauge_exposure->GetRange(), 20000);
  EXPECT_TRUE(choice(12062)->IsEnabled());
}

TEST_F(Main_Window_DSLR, ShutterLoopTakesTheNextPhotoOnlyAfterExposureDone) {
  Scripted_Dslr& c = connect();
  press(12028);
  ASSERT_TRUE(window->photo_in_progress);
  c.calls.clear();
  {
    Log_Capture log;
    press(12034);
    // Starting the loop during a photo changes the button but writes nothing to the camera. The
    // first looped photo has to wait for the notice that ends the running one.
    EXPECT_NE(log.take().find("[MAIN] Not taking photo, exposure in progress"), std::string::npos);
  }
  EXPECT_EQ(label(12034), "Stop Looping");
  EXPECT_TRUE(c.calls.empty());
  // Cleared by hand so that the check below can only pass if the done notice made a new request.
  window->capture_state.take_photo = false;
  worker(ID_EXPOSURE_DONE);
  EXPECT_EQ(count_of_call(c.calls, "set 11500 2"), 1u);
  EXPECT_TRUE(window->capture_state.take_photo.load());
  EXPECT_TRUE(window->photo_in_progress) << "the loop's next photo is under way";
  worker(ID_EXPOSURE_DONE);
  EXPECT_EQ(count_of_call(c.calls, "set 11500 2"), 2u);

  // Stopping lets the running photo complete and takes no more.
  press(12034);
  EXPECT_EQ(label(12034), "Shutter Loop");
  worker(ID_EXPOSURE_DONE);
  EXPECT_EQ(count_of_call(c.calls, "set 11500 2"), 2u);
  EXPECT_FALSE(window->photo_in_progress);

  // In live view the loop only says why it does nothing.
  press(12035);
  Log_Capture log;
  press(12034);
  EXPECT_NE(log.take().find("[MAIN] Not taking photo, live view active"), std::string::npos);
  // The press is ignored rather than remembered, so no loop starts once live view ends.
  EXPECT_FALSE(window->shutter_loop);
}

// ---- Live view ----

TEST_F(Main_Window_DSLR, LiveViewOnAndOff) {
  Scripted_Dslr& c = connect();
  // Entry 3 is the speed to come back to: the slider moves to 4 during live view, and switching
  // off must restore 3 and its text "2".
  slide_to(3);
  window->Show();
  pump_events();
  press(12035);
  EXPECT_TRUE(window->live_view);
  EXPECT_TRUE(window->capture_state.live_view.load());
  EXPECT_EQ(label(12035), "DSLR: Live View: ON");
  for (int id : {12034, 12028, 12045, 12046, 12070, 12010}) EXPECT_FALSE(find(id)->IsEnabled()) << id;
  EXPECT_EQ(tooltip_of(window->m_button_capture), "Unavailable when live view is in operation");
  EXPECT_EQ(exposure_label(), "LV Gain:");
  EXPECT_FALSE(find(16001)->IsShown());
  EXPECT_FALSE(find(16002)->IsShown());

  // The slider writes the shutter speed at once.
  c.calls.clear();
  slide_to(4);
  // In live view a slider move writes only the speed, with no long-exposure call, in contrast to
  // the same move outside it.
  EXPECT_EQ(c.calls, Lines{"set 11500 4"});
  EXPECT_EQ(window->capture_state.exposure.load(), 30000);

  press(12035);
  EXPECT_FALSE(window->live_view);
  // Turning live view off also raises a stop flag in the shared capture state, which is how the
  // capture side is told to end it.
  EXPECT_TRUE(window->capture_state.live_view_stop.load());
  EXPECT_EQ(label(12035), "DSLR: Live View: OFF");
  for (int id : {12034, 12028, 12045, 12046, 12070, 12010}) EXPECT_TRUE(find(id)->IsEnabled()) << id;
  EXPECT_EQ(tooltip_of(window->m_button_capture), "");
  EXPECT_EQ(exposure_label(), "Exposure:");
  EXPECT_TRUE(find(16001)->IsShown());
  EXPECT_TRUE(find(16002)->IsShown());
  EXPECT_EQ(window->m_slider_exposure->get_value(), 3);
  EXPECT_EQ(text(16001), "2");
}

TEST_F(Main_Window_DSLR, ErrorNoticeUndoesAFailedLiveViewStartOrAFailedPhoto) {
  Scripted_Dslr& c = connect();
  slide_to(3);
  window->Show();
  pump_events();
  press(12034);  // looping, a photo under way
  ASSERT_TRUE(window->shutter_loop);
  press(12035);  // live view asked for while the photo runs
  ASSERT_TRUE(window->live_view);
  // Moves the slider away from 3, so that its return below comes from the error handling and not
  // from the slider having stayed put.
  slide_to(4);
  worker(ID_DSLR_LIVE_VIEW_ERROR, "no preview");
  auto errors = boxes("Error");
  ASSERT_EQ(errors.size(), 1u);
  // The live-view sentence is put before the message only when live view was on. The same notice
  // during a photo shows its message alone, as "card full" does further down.
  EXPECT_EQ(errors[0].text, "An error occurred while attempting to start Live View.\n\nno preview");
  EXPECT_FALSE(window->live_view);
  EXPECT_FALSE(window->capture_state.live_view.load());
  EXPECT_EQ(label(12035), "DSLR: Live View: OFF");
  EXPECT_EQ(exposure_label(), "Exposure:");
  EXPECT_TRUE(find(16001)->IsShown());
  EXPECT_TRUE(window->m_gauge_exposure->IsShown());
  EXPECT_EQ(tooltip_of(window->m_button_capture), "");
  EXPECT_EQ(window->m_slider_exposure->get_value(), 3);
  EXPECT_EQ(text(16001), "2");
  // The loop is ended too; otherwise the failure would be followed at once by another photo.
  EXPECT_FALSE(window->shutter_loop);
  EXPECT_EQ(label(12034), "Shutter Loop");
  EXPECT_FALSE(window->photo_in_progress);
  EXPECT_TRUE(window->m_button_capture->IsEnabled());

  // Photos and their exposure-done notices work again.
  c.calls.clear();
  window->capture_state.take_photo = false;
  press(12028);
  // The speed written is entry 3, so the restored slider position is also the one the next photo
  // uses.
  EXPECT_EQ(count_of_call(c.calls, "set 11500 3"), 1u);
  EXPECT_TRUE(window->exposure_timer->running());
  // A failed photo: the countdown stops and the box shows the loop's text.
  worker(ID_DSLR_LIVE_VIEW_ERROR, "card full");
  errors = boxes("Error");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1].text, "card full");
  EXPECT_FALSE(window->exposure_timer->running());
  EXPECT_FALSE(window->photo_in_progress);
  EXPECT_EQ(window->m_button_fire_shutter->GetId(), 12028);
  EXPECT_TRUE(window->m_button_fire_shutter->IsEnabled());
  EXPECT_TRUE(window->m_button_shutter_loop->IsEnabled());

  // An open capture dialog hears of the failure (the stand-in records it); a closed one not.
  auto* dialog = new wxWindow(window, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "capture_dialog");
  int heard = 0;
  dialog->Bind(wxEVT_TEXT, [&](wxCommandEvent&) { ++heard; }, ID_LIVE_VIEW_FAILED);
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open);
    heard = 0;
    window->m_capture_dialog_open = open;
    window->capture_state.take_photo = false;
    // With the dialog open, its photos come through the dialog's own request.
    if (open)
      worker(ID_CAPTURE_DIALOG_EVENT);
    else
      press(12028);
    ASSERT_TRUE(window->photo_in_progress);
    worker(ID_DSLR_LIVE_VIEW_ERROR, "card full");
    // The notice to the dialog may sit in the event queue, so events are pumped before counting.
    // Pumping in the closed case too means that a wrongly sent notice would be seen.
    pump_events();
    EXPECT_EQ(heard, open ? 1 : 0);
  }
  window->m_capture_dialog_open = false;
  // The dialog's photo request set this, and no run end follows here to clear it.
  window->capture_state.saving = false;
  dialog->Destroy();
}

// ---- Parameters ----

TEST_F(Main_Window_DSLR, ARefusedParameterRevertsOnlyItsChoice) {
  Scripted_Dslr& c = connect();
  pick(12063, 2);  // F-Stop accepted
  EXPECT_EQ(c.calls, Lines{"set 11501 2"});
  EXPECT_EQ(window->parameter_selection[1], 2);
  c.parameters[11502].refuses = true;
  pick(12062, 0);  // ISO refused
  // The selection goes back to 2, the last value the camera accepted, as kept in slot 0. The
  // aperture keeps its new 2 rather than its first value of 1, so the refusal does not reload
  // every choice.
  EXPECT_EQ(choice(12062)->GetSelection(), 2);
  EXPECT_EQ(window->parameter_selection[0], 2);
  EXPECT_EQ(choice(12063)->GetSelection(), 2);
  const auto errors = boxes("Error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text,
            "camera refused\n\nIt is possible that your camera does not allow changing this parameter remotely. Try "
            "changing it manually on the camera and then restart Orvix Capture.");
  // Every other choice reaches its own parameter.
  const struct {
    // slot is the index into parameter_selection. Choice 12066 already stands at entry 1, so its
    // row also shows that picking the current entry again still writes it.
    int id;
    int32_t parameter;
    int slot;
  } others[] = {{12064, 11504, 2}, {12065, 11507, 3}, {12066, 11506, 4}, {12067, 11508, 5}, {12070, 11503, 6}};
  for (const auto& o : others) {
    c.calls.clear();
    pick(o.id, 1);
    EXPECT_EQ(c.calls, Lines{"set " + std::to_string(o.parameter) + " 1"}) << o.id;
    EXPECT_EQ(window->parameter_selection[static_cast<size_t>(o.slot)], 1);
  }
}

// ---- Frame size, shutdown, panel hints ----

TEST_F(Main_Window_DSLR, FrameSizeEventAndShutdown) {
  connect();
  worker(ID_DSLR_FRAME_SIZE);
  // The resolution list holds exactly one entry, built from the processor's frame size.
  ASSERT_EQ(choice(12045)->GetCount(), 1u);
  EXPECT_EQ(narrow(choice(12045)->GetString(0)), "6000 x 4000");
  EXPECT_EQ(choice(12045)->GetSelection(), 0);

  press(12028);
  ASSERT_TRUE(window->photo_in_progress);
  window->app_closing = true;
  // Emptied so that a handler which ignored the closing flag would show itself by filling the list
  // again.
  choice(12045)->Clear();
  worker(ID_DSLR_FRAME_SIZE);
  EXPECT_EQ(choice(12045)->GetCount(), 0u) << "ignored while closing";
  worker(ID_EXPOSURE_DONE);
  // While closing, the notice still ends the photo, so anything waiting on that flag can go on,
  // but the controls are left as they were.
  EXPECT_FALSE(window->photo_in_progress);
  EXPECT_FALSE(window->m_button_capture->IsEnabled()) << "nothing else happens while closing";
  // Set by hand above, so it is put back before TearDown closes the window.
  window->app_closing = false;
}

TEST_F(Main_Window_DSLR, ProcessingHintsByOutputMode) {
  Scripted_Dslr& c = connect();
  // These rows run with format 0. Only mode 1 leaves the three processing controls usable; the
  // other two modes disable them, each with its own reason as the tooltip. Controls 12013 and
  // 12014 stay disabled in all three.
  const struct {
    int32_t mode;
    bool enabled;
    std::string tip;
  } cases[] = {{1, true, ""},
               {2, false, "Not required for DSLR full debayering."},
               {0, false, "Not required for undebayered DSLR data."}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    window->capture_state.output_mode = k.mode;
    window->refresh_control_rows();
    for (int id : {12051, 12050, 12069}) {
      EXPECT_EQ(find(id)->IsEnabled(), k.enabled) << id;
      EXPECT_EQ(tooltip_of(find(id)), k.tip) << id;
    }
    for (int id : {12013, 12014}) {
      EXPECT_FALSE(find(id)->IsEnabled());
      EXPECT_EQ(tooltip_of(find(id)), "Not supported for undebayered DSLR streams");
    }
  }
  // A JPEG stream keeps the processing choices as they are.
  c.set_format(1);
  window->capture_state.output_mode = 0;
  // The last row above left this control disabled, so it is enabled by hand. Mode 0 would disable
  // it again for format 0, so finding it still enabled shows that the refresh did not touch it.
  find(12051)->Enable();
  window->refresh_control_rows();
  EXPECT_TRUE(find(12051)->IsEnabled());
}

// Rows follow their flags in open groups only; an open group's "No Controls Available" row
// goes as soon as one of its rows shows, and a minimised group keeps everything hidden until
// it is opened again.
TEST_F(Main_Window_DSLR, ControlRowsHideThePlaceholderAndSkipMinimisedGroups) {
  connect();
  using G = Orvix_Primary_UI;
  // A row counts as shown when at least one of its items is; the item count keeps an empty sizer
  // from being taken for a visible row.
  auto shown = [](wxSizer* row) { return row->GetItemCount() > 0 && row->AreAnyItemsShown(); };
  wxSizer* placeholder = window->m_sizer_main_placeholder;
  wxSizer* gamma = window->m_sizer_gamma_row;
  wxSizer* brightness = window->m_sizer_brightness_row;
  // Turns off the flags behind the main group's rows, 5 for gamma and 6 for brightness among them,
  // so that nothing is left to replace the placeholder.
  for (int g : {5, 6, 7, 8}) window->control_supported[g] = false;
  placeholder->ShowItems(true);
  window->refresh_control_rows();
  EXPECT_TRUE(shown(placeholder)) << "no row shown: the placeholder stays";
  EXPECT_FALSE(shown(gamma));

  window->control_supported[5] = true;
  window->refresh_control_rows();
  EXPECT_TRUE(shown(gamma));
  EXPECT_FALSE(shown(placeholder));

  window->toggle_group(G::group_index_main);
  ASSERT_TRUE(window->m_group_minimised[G::group_index_main]);
  // Set while the group is closed, so the brightness row can appear only if reopening looks at the
  // current flags instead of restoring what was visible before.
  window->control_supported[6] = true;
  window->refresh_control_rows();
  EXPECT_FALSE(shown(gamma)) << "minimised";
  EXPECT_FALSE(shown(brightness)) << "minimised";
  EXPECT_FALSE(shown(placeholder));

  window->toggle_group(G::group_index_main);
  EXPECT_FALSE(window->m_group_minimised[G::group_index_main]);
  EXPECT_TRUE(shown(gamma));
  EXPECT_TRUE(shown(brightness));
  EXPECT_FALSE(shown(placeholder));
}

// ---- End to end ----

// One photo through the real DSLR processor and engine over the libgphoto2 test camera: the
// shutter speed reaches the camera, the photo is taken, its frame size comes back to the
// resolution choice and the exposure-done notice frees the controls.
TEST_F(Main_Window_DSLR, OnePhotoThroughTheRealProcessorAndEngine) {
  dslr_test::Rig rig;
  rig.add({}, {{"IMG_0001.JPG", dslr_test::make_jpeg(64, 48)}});
  rig.open(0, 1);
  // Takes ownership away from the rig, because the window will own and destroy the processor;
  // leaving it in both would destroy it twice.
  std::unique_ptr<Orvix::Cam_Processor> owned(rig.processor.release());
  // The stream ends before the test camera goes, however the test ends.
  struct Release {
    // Declared after the rig, so its destructor runs first, also when an ASSERT leaves the test
    // early. The window still exists then, since TearDown comes later.
    UI__Orvix_Capture* window;
    ~Release() { window->release_stream(); }
  } release{window};
  std::shared_ptr<Sim_Render_Record> surface;
  // Gives the window a simulated render backend, so the preview needs no real drawing surface. The
  // record is kept in a local for the length of the test.
  window->preview_surface_factory = [&surface]() -> std::unique_ptr<Orvix::Render_Backend> {
    auto [record, backend] = make_sim_backend();
    surface = record;
    return backend;
  };
  // Both links must be made before the processor is moved into the window, as owned is null
  // afterwards. The shared state carries the photo request to the processor, and the event target
  // brings its notices back.
  owned->set_capture_state(&window->capture_state);
  owned->set_event_target(window);
  window->processor = std::move(owned);
  window->camera_kind = Orvix::kind_dslr;
  window->camera_connected = true;
  window->Show();
  pump_events();
  // Takes the place of connect() here: the shutter flag and slider range checked next are in place
  // once it returns.
  ASSERT_TRUE(window->initialise_stream());
  ASSERT_TRUE(window->control_supported[58]);
  // The slider runs from 0 to the last entry, so the number of speeds is its maximum plus one.
  const int shutter_count = static_cast<int>(window->m_slider_exposure->GetMax()) + 1;
  EXPECT_GT(shutter_count, 1);
  slide_to(2);  // "1/10" of the test camera: a short exposure
  press(12028);
  EXPECT_TRUE(window->photo_in_progress);
  // Only an upper limit for a notice that never comes. The loop normally ends as soon as the
  // handler clears the flag, and pumping is what lets that handler run.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);  // hang guard
  while (window->photo_in_progress && std::chrono::steady_clock::now() < until) pump_events();
  EXPECT_FALSE(window->photo_in_progress) << "no exposure-done notice";
  // Gives notices still in the queue, such as the frame size, time to be handled before the
  // results are read.
  pump_events(std::chrono::milliseconds(100));
  const Sim::Gphoto_Camera camera = rig.sim.snapshot(0);
  EXPECT_EQ(camera.captures, 1);
  ASSERT_FALSE(camera.writes_of("shutterspeed").empty());
  // The last write is compared, because earlier steps may have written the speed as well. It is
  // the choice's text, not its index, that reaches the camera.
  EXPECT_EQ(camera.writes_of("shutterspeed").back().value, "1/10");
  ASSERT_EQ(choice(12045)->GetCount(), 1u);
  // The size comes from the 64 by 48 JPEG given to the test camera, so it shows that the photo
  // itself was read back.
  EXPECT_EQ(narrow(choice(12045)->GetString(0)), "64 x 48");
  EXPECT_TRUE(window->m_button_capture->IsEnabled());
  window->SetSize(wxSize(1600, 1060));
  pump_events(std::chrono::milliseconds(200));
  const std::string shot = test_home() + "/dslr_main_window.png";
  // The picture is an extra: if it cannot be saved, nothing is kept and the test does not fail.
  if (save_screenshot(window, shot)) keep_artefact(shot, "dslr_main_window.png");
}

}  // namespace
