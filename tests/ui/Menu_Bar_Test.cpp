// The main window's menu bar: menus, items, identifiers, kinds and the panning menu's
// initial states, which only the OpenGL preview has.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/menu.h>

#include <string>
#include <vector>

#include "Ui_Test_Support.h"
#include "support/Log_Capture.h"
#include "support/Scripted_Dialogs.h"

namespace {

// Builds the main window and compares its live menu bar with tables written out here as trees of M
// values. The tables are split around the panning menu, because mode 1 puts that menu just before
// Help and mode 0 has none. check_items walks a live menu and its expected list in step and
// recurses into submenus. A further test writes a saved speed and mode into the settings before
// the window is built, then reads back the ticks, the enabled states and the log line.
enum class K { item, check, separator, submenu };

struct M {
  int id;
  std::string label;
  K kind;
  std::vector<M> items;  // submenus
};

// Separators are compared by kind alone, so this 0 and the empty label show up only in the failure
// trace.
const M sep{0, "", K::separator, {}};
M item(int id, const char* label) { return {id, label, K::item, {}}; }
M check(int id, const char* label) { return {id, label, K::check, {}}; }
// The -1 is never compared as such. check_items only asks that a live submenu's identifier is
// below zero, since wxWidgets hands out negative ones itself.
M sub(const char* label, std::vector<M> items) { return {-1, label, K::submenu, std::move(items)}; }

struct Menu {
  std::string title;
  std::vector<M> items;
};

// Order matters at both levels: a menu's place here is its index in the bar, counted from File at
// 0 to Metadata at 6, and the test reads the window's menu members back by those indices.
const std::vector<Menu> menus_before_panning = {
    {"File", {item(10000, "Exit")}},
    {"Options",
     {item(10003, "Setup Output Format"), item(10004, "Setup Run Duration"),
      item(10005, "Connection Monitor / Timeouts"), item(10006, "Snapshot Settings"),
      item(11002, "Frame Lag Control"), item(11013, "Motion Detection"), sep,
      sub("Font Size", {check(10015, "Small (Default Size)"), check(10016, "Medium"),
                        check(10017, "Large"), check(10018, "Largest")}),
      sub("Display Camera Units",
          {check(10019, "Native Units"), check(10020, "Percentage Units")}),
      sep, check(10010, "Remember Startup Size"), check(10011, "Remember Control Area Size"), sep,
      check(10012, "Connection Monitor: Enabled"), sep,
      check(10008, "Use Hardware Acceleration (Requires Restart)"),
      check(10014, "Automatically check for new versions"), sep,
      check(10013, "Activate Debugging Mode")}},
    {"Reset Options",
     {sep, item(10021, "Master Reset"), sep, item(10007, "Reset 'Do not show again' messages")}},
    {"Calibration Frames",
     {sub("Flats", {item(10027, "Capture Flats"), item(10028, "Load Master Flat")}),
      sub("Darks", {item(10029, "Capture Dark"), item(10031, "Load Master Dark")}),
      sub("Bias", {item(10030, "Capture Bias Frames")}), sep,
      check(10032, "Apply Flatfield in Realtime"), check(10033, "Apply Dark Frame in Realtime")}},
    {"Markers and Guides",
     {item(10038, "Saturation Sensitivity"),
      sub("Saturation Indicator Colour",
          {check(10034, "Red"), check(10035, "Green"), check(10036, "Blue"), sep,
           item(10037, "Custom Colour")}),
      sep,
      sub("Reticle Type",
          {check(10043, "Concentric"), check(10046, "Crosshair"), check(10047, "Thirds"),
           check(10045, "Perimeter Marker"), check(10044, "Edge and Centre Marker")}),
      sub("Reticle Colour", {check(10039, "Red"), check(10040, "Green"), check(10041, "Blue"), sep,
                             item(10042, "Custom Colour")}),
      sep, check(10048, "Show Saturation Indicator"), check(10049, "Show Reticle")}},
    {"Filter Wheel",
     {item(10050, "Connect"), item(10051, "Disconnect"), sep, item(10052, "Configuration"),
      check(10053, "Use Filter Exposure Ratios")}},
    {"Metadata",
     {item(11010, "FITS Metadata"), item(11011, "SER Metadata"), item(11012, "AVI Frame Rate")}},
};
// Goes in at index 7, after Metadata. Its title is also what tells check_items to leave the
// starting ticks alone.
const Menu panning = {
    "Panning Options",
    {sub("Panning Mode", {check(11008, "Scrollbar Panning"), check(11009, "Mouse Panning")}),
     sub("Mouse Panning Speed", {check(11003, "Maximum Speed"), check(11004, "Fast Pan"),
                                 check(11005, "Intermediate Pan"), check(11006, "Slow Pan")})}};
const Menu help = {"Help",
                   {item(10023, "About"), item(10024, "System Information"), sep,
                    item(10026, "Check for New Version"), item(10025, "Donate Information")}};

// Compares one level and calls itself for submenus. panning_menu is handed down because the
// panning check items sit one level deeper, inside the two submenus. A failed ASSERT leaves only
// the current level; the caller carries on with its next item.
void check_items(wxMenu* menu, const std::vector<M>& expected, bool panning_menu) {
  const wxMenuItemList& items = menu->GetMenuItems();
  // Has to come before the loop, which indexes expected by position and relies on equal lengths.
  ASSERT_EQ(items.GetCount(), expected.size());
  size_t i = 0;
  for (wxMenuItem* got : items) {
    // The index moves on here, ahead of the switch, so each continue below still leaves both lists
    // in step.
    const M& want = expected[i++];
    SCOPED_TRACE(testing::Message() << want.id << " " << want.label);
    EXPECT_TRUE(got->GetHelp().empty());
    switch (want.kind) {
      case K::separator: EXPECT_TRUE(got->IsSeparator()); continue;
      case K::submenu:
        ASSERT_TRUE(got->IsSubMenu());
        EXPECT_LT(got->GetId(), 0);
        EXPECT_EQ(narrow(got->GetItemLabel()), want.label);
        check_items(got->GetSubMenu(), want.items, panning_menu);
        continue;
      case K::item:
      case K::check:
        EXPECT_FALSE(got->IsSubMenu());
        EXPECT_EQ(got->GetId(), want.id);
        // GetItemLabel keeps any ampersand and any accelerator after a tab, whereas
        // GetItemLabelText would strip them, so this comparison also proves there are none.
        EXPECT_EQ(narrow(got->GetItemLabel()), want.label) << "no mnemonic, no accelerator";
        EXPECT_EQ(got->IsCheckable(), want.kind == K::check);
        EXPECT_EQ(got->GetKind(), want.kind == K::check ? wxITEM_CHECK : wxITEM_NORMAL);
        // Outside the panning menu every check item starts unchecked.
        if (want.kind == K::check && !panning_menu) {
          EXPECT_FALSE(got->IsChecked());
        }
        continue;
    }
  }
}

class Menu_Bar_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so no window is built without a toolkit.
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
  }
  // Constructed with the fixture, before SetUp, so scripted answers are already in place while a
  // window is being built.
  Scripted_Dialogs dialogs;
};

TEST_F(Menu_Bar_Test, TheBarHoldsItsMenusWithFixedIdentifiersAndOneMoreWithOpenGl) {
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Primary_Window w(mode);
    Orvix_Primary_UI& f = *w.frame;
    ASSERT_NE(f.m_menubar, nullptr);
    EXPECT_EQ(f.GetMenuBar(), f.m_menubar);
    std::vector<Menu> expected = menus_before_panning;
    // Mode 0 therefore expects eight menus with Help at index 7, and mode 1 expects nine with Help
    // at index 8.
    if (mode == 1) expected.push_back(panning);
    expected.push_back(help);
    // Stops the test on a wrong count, since the loop below asks the bar for every expected index.
    ASSERT_EQ(f.m_menubar->GetMenuCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(expected[i].title);
      EXPECT_EQ(narrow(f.m_menubar->GetMenuLabel(i)), expected[i].title);
      check_items(f.m_menubar->GetMenu(i), expected[i].items, expected[i].title == panning.title);
    }
    EXPECT_EQ(f.m_menu_options, f.m_menubar->GetMenu(1));
    EXPECT_EQ(f.m_menu_reset, f.m_menubar->GetMenu(2));
    EXPECT_EQ(f.m_menu_calibration, f.m_menubar->GetMenu(3));
    EXPECT_EQ(f.m_menu_markers, f.m_menubar->GetMenu(4));
    EXPECT_EQ(f.m_menu_filter_wheel, f.m_menubar->GetMenu(5));
    EXPECT_EQ(f.m_menu_metadata, f.m_menubar->GetMenu(6));
    // In mode 0 index 7 is Help, so the member has to be null there and not merely point at
    // another menu.
    EXPECT_EQ(f.m_menu_panning, mode == 1 ? f.m_menubar->GetMenu(7) : nullptr);
    // Compared with a button of the same window, not with a fixed number, so the check holds for
    // whatever size is in use.
    EXPECT_EQ(f.m_menubar->GetFont().GetPointSize(), f.m_button_connect->GetFont().GetPointSize());
  }
}

TEST_F(Menu_Bar_Test, ThePanningMenuStartsFromTheSavedSpeedAndMode) {
  struct Case {
    int32_t speed;
    bool mouse;
    int checked_speed;  // 0: none
    const char* log;
  };
  // A speed from 0 to 3 ticks item 11003 plus the speed, so 2 gives 11005. The values 4 and -1 lie
  // just outside that range on either side and must tick nothing.
  const Case cases[] = {
      {0, true, 11003, "[MAIN] GL is using mouse panning"},
      {1, true, 11004, "[MAIN] GL is using mouse panning"},
      {2, false, 11005, "[MAIN] GL is using scrollbar panning"},
      {3, false, 11006, "[MAIN] GL is using scrollbar panning"},
      {4, true, 0, "[MAIN] GL is using mouse panning"},
      {-1, false, 0, "[MAIN] GL is using scrollbar panning"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << " mouse " << c.mouse);
    // The false leaves the window unbuilt until build() is called, which gives the test time to
    // change the settings the menu starts from.
    Primary_Window w(1, false);
    w.settings.control_gl_pan_speed = c.speed;
    w.settings.control_gl_pan_mode = c.mouse;
    // Capture starts before build(), because the line looked for is written while the window is
    // being made.
    Log_Capture log;
    w.build();
    const std::string text = log.take();
    EXPECT_EQ(count_of(text, c.log), 1u) << text;
    wxMenu* menu = w.frame->m_menu_panning;
    ASSERT_NE(menu, nullptr);
    for (int id : {11003, 11004, 11005, 11006}) {
      // With checked_speed 0 no identifier matches, so all four items must be unticked.
      EXPECT_EQ(menu->IsChecked(id), id == c.checked_speed) << id;
      // Ticks and enabled states are independent: speed 2 with scrollbar panning expects 11005
      // ticked although all four speeds are disabled.
      EXPECT_EQ(menu->IsEnabled(id), c.mouse) << "speeds only for mouse panning";
    }
    // The two modes exclude each other, so exactly one of this pair is ticked in every case, even
    // when no speed is.
    EXPECT_EQ(menu->IsChecked(11009), c.mouse);
    EXPECT_EQ(menu->IsChecked(11008), !c.mouse);
  }
}

TEST_F(Menu_Bar_Test, FilterExposureRatiosStartUnchecked) {
  Primary_Window w(0);
  EXPECT_FALSE(w.frame->m_menu_filter_wheel->IsChecked(10053));
  // Asserted first because the next line dereferences the item that was found.
  ASSERT_NE(w.frame->m_menu_options->FindItem(10012), nullptr);
  EXPECT_TRUE(w.frame->m_menu_options->FindItem(10012)->IsCheckable());
}

}  // namespace
