// The settings store under the test's own temporary HOME: the file written by the first
// save, read back by TinyXML and by xmllint; a second model beside the first; the load rules;
// replaced names; broken files and stray elements; the file's folder, mode and links; saves
// from two threads at once.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

#include <tinyxml.h>

#include "Ktr_Model_Test.h"
#include "sdk/ktr/Ktr_Settings_Store.h"
#include "support/Log_Capture.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"

namespace {

namespace fs = std::filesystem;
using Sim::Sim_Ktr_Model_Setup;

// The path is asked for again on every call and cached nowhere here, so a check sees the folder
// that holds at that moment. The test that changes HOME relies on this when it puts HOME back
// before its last check.
std::string folder() { return ktr_folder(); }
std::string config_path() { return folder() + "/KTCconfig.xml"; }

// Gives the permission bits together with set-user, set-group and sticky, without the file type. A
// missing path gives 0, which equals none of the modes the tests expect, so absence shows up as a
// failed comparison.
mode_t mode_of(const std::string& path) {
  struct stat s {};
  // lstat reports on a link itself instead of its target. A link left at the settings path would
  // therefore show its own mode and not pass for a private file.
  if (lstat(path.c_str(), &s) != 0) return 0;
  return s.st_mode & 07777;
}

// What xmllint prints for an XPath expression; "<failed>" when it does not run cleanly.
std::string xmllint(const std::string& arguments) {
  // Error output is merged into the result, so a parser complaint makes an expected empty answer
  // fail. The text goes through the shell, so callers put single quotes around paths and
  // expressions, which must then contain none themselves.
  const std::string command = "xmllint " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<failed>";
  std::string out;
  // Output is gathered in pieces until fread returns 0. Line ends at the tail are then cut, so the
  // answer compares directly with text such as "1".
  char chunk[256];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // pclose yields the exit status, and any value but 0 marks the answer as failed while keeping
  // the text for the test's message.
  return pclose(pipe) == 0 ? out : "<failed> " + out;
}

// Callers wrap their paths in string() or count(), which give "" or "0" for an element that is not
// there, so absence can be tested as an ordinary value.
std::string xpath(const std::string& expression) {
  return xmllint("--xpath '" + expression + "' '" + config_path() + "'");
}

// Each newline closes one line, and text after the last newline is dropped: "a\nb" gives just "a".
// A closing tag found as the last line thus also proves that the file ends with a newline.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Makes the folder before any model exists, with the mode the process's umask leaves. Tests that
// check for a folder mode of 0700 must let the store create it instead.
void write_config(const std::string& text) {
  fs::create_directories(folder());
  write_file(config_path(), text);
}

// The values come with their own indentation and line ends. The model element is used twice as an
// XML name, so it must be in the stored form already, with underscores in place of blanks.
std::string stored_file(const std::string& model_element, const std::string& values) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<software date=\"20240101_000000\">\n"
         "    <" + model_element + " date=\"20240101_000000\">\n" + values +
         "    </" + model_element + ">\n</software>\n";
}

class Ktr_Settings_Test : public Ktr_Model_Test {};

TEST_F(Ktr_Settings_Test, TheFirstSaveWritesTheDeclarationTheKeyAndEveryValueInOrder) {
  // If the folder were there already, the store would keep its mode, and the 0700 checked after
  // make_model() would say nothing about how the store creates it.
  ASSERT_FALSE(fs::exists(folder()));
  make_model();
  EXPECT_EQ(mode_of(folder()), 0700u);  // made by the constructor's load
  EXPECT_FALSE(fs::exists(config_path()));

  // The values set here differ in sign, width and type, so that each way of writing a member
  // appears in the file and can be told apart when it is loaded back at the end.
  model->lExpTimeUs = 10000;
  model->iGain = 200;
  model->iOffset = -3;
  model->iFclk = 74;
  // With bUSB3Host false this percentage is stored as FPSPercentageUSB2, 80 being 0x50. With it
  // true, as in the next test, the element is FPSPercentageUSB3.
  model->iBandwidthPerc = 80;
  model->bUSB3Host = false;
  // Stored as a whole number with the fraction cut, not rounded: 37.9 becomes 37, written
  // 25000000, and loads as 37.0.
  model->fCoolerPowerPerc = 37.9f;
  model->iTargetTemp = -10;
  model->byLibusbLogLevel = -1;
  model->byBL_OO = 0xAB;
  model->bFlipColumn = true;
  model->bAutoExp = true;
  model->bCutDark = true;
  std::snprintf(model->szDarkBMPPath, sizeof model->szDarkBMPPath, "/d/k.bmp");
  model->SaveSetting();

  const std::string text = read_file(config_path());
  keep_artefact(config_path(), "KTCconfig.xml");
  const std::vector<std::string> lines = lines_of(text);
  // Guards the fixed indices below; the whole text is printed when the file is shorter than its
  // frame of tags.
  ASSERT_GE(lines.size(), 4u) << text;
  EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
  // The date changes from run to run, so its shape is matched: eight digits, an underscore, six
  // digits.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(<software date="\d{8}_\d{6}">)"))) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(    <KTCSIM64MM date="\d{8}_\d{6}">)")))
      << lines[2];
  // Type 4 holds a 32-bit integer as hexadecimal bytes, lowest first: 10000 is 0x2710 and becomes
  // 10270000, while -3 becomes fdffffff. Type 3 holds bytes in their own order, so the path's
  // eight characters give sixteen digits, without the terminating zero.
  const std::vector<std::string> values = {
      R"(<Exposure type="4">10270000</Exposure>)",
      R"(<Gain type="4">c8000000</Gain>)",
      R"(<Brightness type="4">fdffffff</Brightness>)",
      R"(<Fclk type="4">4a000000</Fclk>)",
      R"(<FPSPercentageUSB2 type="4">50000000</FPSPercentageUSB2>)",
      R"(<CoolPowerPctg type="4">25000000</CoolPowerPctg>)",
      R"(<TargetTemp type="4">f6ffffff</TargetTemp>)",
      R"(<OverCLKPerc type="4">00000000</OverCLKPerc>)",
      R"(<Pattern type="4">00000000</Pattern>)",
      R"(<LibusbLogLever type="3">ff</LibusbLogLever>)",
      R"(<AutoBL type="3">00</AutoBL>)",
      R"(<OO type="3">ab</OO>)",
      R"(<EE type="3">00</EE>)",
      R"(<OE type="3">00</OE>)",
      R"(<EO type="3">00</EO>)",
      R"(<DebugPrint type="3">00</DebugPrint>)",
      R"(<AutoGainMax type="4">32000000</AutoGainMax>)",
      R"(<AutoExpMaxMs type="4">30750000</AutoExpMaxMs>)",
      R"(<DestBrightness type="4">64000000</DestBrightness>)",
      R"(<FlipRow type="3">00</FlipRow>)",
      R"(<FlipColumn type="3">01</FlipColumn>)",
      R"(<WB_Red type="4">34000000</WB_Red>)",
      R"(<WB_Blue type="4">5f000000</WB_Blue>)",
      R"(<AutoExp type="3">01</AutoExp>)",
      R"(<AutoGain type="3">00</AutoGain>)",
      R"(<AutoFPS type="3">00</AutoFPS>)",
      R"(<RawOutput type="3">00</RawOutput>)",
      R"(<HighSpeed type="3">00</HighSpeed>)",
      R"(<AutoWB type="3">00</AutoWB>)",
      R"(<HPC type="3">00</HPC>)",
      R"(<HardwareBin type="3">00</HardwareBin>)",
      R"(<CutDark type="3">01</CutDark>)",
      R"(<BMPPATH type="3">2f642f6b2e626d70</BMPPATH>)",
  };
  // Three opening lines (declaration, software, model) and two closing tags surround the values,
  // so 33 values make 38 lines. An additional or missing element fails here before the comparison
  // by index.
  ASSERT_EQ(lines.size(), 3 + values.size() + 2) << text;
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(lines[3 + i], "        " + values[i]);
  EXPECT_EQ(lines[lines.size() - 2], "    </KTCSIM64MM>");
  EXPECT_EQ(lines.back(), "</software>");

  // Independent readers.
  TiXmlDocument doc(config_path().c_str());
  ASSERT_TRUE(doc.LoadFile()) << doc.ErrorDesc();
  // TiXmlHandle passes a missing element on as null through the chain, so a wrong structure ends
  // in the assertion below and not in a crash.
  const TiXmlElement* gain =
      TiXmlHandle(&doc).FirstChild("software").FirstChild("KTCSIM64MM").FirstChild("Gain").ToElement();
  ASSERT_TRUE(gain);
  EXPECT_STREQ(gain->GetText(), "c8000000");
  EXPECT_STREQ(gain->Attribute("type"), "4");
  EXPECT_EQ(xmllint("--noout '" + config_path() + "'"), "");
  EXPECT_EQ(xpath("string(/software/KTCSIM64MM/Exposure)"), "10270000");
  EXPECT_EQ(xpath("string(/software/KTCSIM64MM/BMPPATH/@type)"), "3");
  EXPECT_EQ(xpath("count(/software/KTCSIM64MM/*)"), std::to_string(values.size()));

  // Private: a new file of its own, never opened to others.
  EXPECT_EQ(mode_of(config_path()), 0600u);
  EXPECT_EQ(mode_of(folder()), 0700u);

  // And it loads back.
  Sim::CCameraSimModel again;
  // The constructor does the loading, so the values can be checked without any further call. This
  // model has the same default name and so reads the element just written.
  EXPECT_EQ(again.lExpTimeUs, 10000);
  EXPECT_EQ(again.iGain, 200);
  EXPECT_EQ(again.iOffset, -3);
  EXPECT_EQ(again.iBandwidthPerc, 80);
  EXPECT_EQ(again.fCoolerPowerPerc, 37.0f);
  EXPECT_EQ(again.byLibusbLogLevel, -1);
  EXPECT_EQ(again.byBL_OO, 0xAB);
  EXPECT_TRUE(again.bFlipColumn);
  EXPECT_TRUE(again.bAutoExp);
  // The stored dark frame is loaded at once; "/d/k.bmp" does not exist, so the subtraction is
  // switched off again and the path stays for the next attempt.
  EXPECT_FALSE(again.bCutDark);
  EXPECT_STREQ(again.szDarkBMPPath, "/d/k.bmp");
}

TEST_F(Ktr_Settings_Test, ASecondModelSitsBesideTheFirstWhichKeepsItsValues) {
  make_model();
  model->iGain = 111;
  model->SaveSetting();
  // The short name selects the element under software, so this camera shares the file with the
  // first one but not its values.
  Sim::CCameraSimModel second({.short_name = "KTCSIM32MC"});
  second.iGain = 222;
  second.bUSB3Host = true;
  second.iBandwidthPerc = 90;
  second.SaveSetting();
  EXPECT_EQ(xpath("count(/software)"), "1");
  EXPECT_EQ(xpath("count(/software/*)"), "2");
  EXPECT_EQ(xpath("string(/software/KTCSIM64MM/Gain)"), "6f000000");
  EXPECT_EQ(xpath("string(/software/KTCSIM32MC/Gain)"), "de000000");
  EXPECT_EQ(xpath("string(/software/KTCSIM32MC/FPSPercentageUSB3)"), "5a000000");
  EXPECT_EQ(xpath("count(/software/KTCSIM64MM/FPSPercentageUSB3)"), "0");
  // A new object of the first model is loaded after the second model's save. Its 111 shows that
  // rewriting the document carried the other model's element along.
  EXPECT_EQ(Sim::CCameraSimModel().iGain, 111);
  // Saved again: the values change in place, nothing is appended.
  model->iGain = 112;
  model->SaveSetting();
  // Still one Gain after the second save: the existing element was found and given the new value,
  // 112 being 0x70.
  EXPECT_EQ(xpath("count(/software/KTCSIM64MM/Gain)"), "1");
  EXPECT_EQ(xpath("string(/software/KTCSIM64MM/Gain)"), "70000000");
}

TEST_F(Ktr_Settings_Test, TheLoadRules) {
  // Longer than the path member can take: 255 characters and a terminating zero are what loads, as
  // checked below.
  std::string long_path(300, 'p');
  std::string long_hex;
  for (char c : long_path) {
    char pair[3];
    // The cast keeps a negative char from being widened into more than two digits. Each "p" gives
    // 70, so the stored text has 600 digits.
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
    long_hex += pair;
  }
  // Each element breaks or stretches one rule of loading, and the expectations after make_model()
  // follow in nearly the same order. CoolPowerPctg is left out on purpose of the 33 set as default
  // power, which must not show through.
  write_config(stored_file("KTCSIM64MM",
                           "        <Exposure type=\"4\">400d0300</Exposure>\n"  // 200,000
                           "        <Gain type=\"4\">1z</Gain>\n"
                           "        <Brightness type=\"4\">C80</Brightness>\n"
                           "        <Fclk type=\"4\">0102030405060708</Fclk>\n"
                           "        <AutoExpMax type=\"4\">05000000</AutoExpMax>\n"
                           "        <FPSPercentageUSB3 type=\"4\">3c000000</FPSPercentageUSB3>\n"
                           "        <FPSPercentageUSB2 type=\"4\">28000000</FPSPercentageUSB2>\n"
                           "        <AutoGain type=\"3\">05</AutoGain>\n"
                           "        <WB_Red type=\"4\">zz</WB_Red>\n"
                           "        <BMPPATH type=\"3\">" + long_hex + "</BMPPATH>\n"));
  make_model({.default_cooler_power = 33.0f});
  EXPECT_EQ(model->lExpTimeUs, 100000);     // cut
  EXPECT_EQ(model->iGain, 1);               // "1z": the pair ends at the "z"
  EXPECT_EQ(model->iOffset, 0xC8);          // the odd digit is dropped, upper case read
  // Eight bytes are stored but the member has four: 01 02 03 04, lowest first, make 0x04030201,
  // and the rest must not run over into the neighbouring member.
  EXPECT_EQ(model->iFclk, 0x04030201);      // no more than the member holds
  EXPECT_EQ(model->iAutoMaxExpMs, 5000);    // the older name, in seconds
  EXPECT_EQ(model->iBandwidthUSB3, 60);
  EXPECT_EQ(model->iBandwidthPerc, 40);
  EXPECT_EQ(model->fCoolerPowerPerc, 0.0f);  // missing: no cooler power
  EXPECT_TRUE(model->bAutoGain);
  EXPECT_EQ(model->iWB_R, 0);               // "zz" is 0 in the low byte, the rest stays
  EXPECT_EQ(std::string(model->szDarkBMPPath), std::string(255, 'p'));
  EXPECT_EQ(model->iGain, 1);

  // The next save writes the new name and leaves the old one; an empty dark-frame path
  // leaves the stored one alone.
  model->szDarkBMPPath[0] = '\0';
  model->SaveSetting();
  EXPECT_EQ(xpath("string(/software/KTCSIM64MM/AutoExpMaxMs)"), "88130000");
  EXPECT_EQ(xpath("string(/software/KTCSIM64MM/AutoExpMax)"), "05000000");
  // All 600 digits remain although the model could load 255 characters. A save with an empty path
  // neither clears the element nor shortens it.
  EXPECT_EQ(xpath("string(/software/KTCSIM64MM/BMPPATH)"), long_hex);
}

TEST_F(Ktr_Settings_Test, AStoredDebugSwitchTurnsTheDiagnosticOutputOn) {
  write_config(stored_file("KTCSIM64MM", "        <DebugPrint type=\"3\">01</DebugPrint>\n"));
  // The switch is a global shared by all tests in the process, so it must be off at the start for
  // the check to mean anything, and it is cleared again at the end.
  ASSERT_FALSE(g_bDebugPrint);
  // Loading turns the diagnostic output on in the middle of construction. Capturing and discarding
  // it keeps it out of the test's own output.
  testing::internal::CaptureStderr();
  make_model();
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(model->bDebugPrint);
  EXPECT_TRUE(g_bDebugPrint);
  g_bDebugPrint = false;
}

TEST_F(Ktr_Settings_Test, NamesWithBlanksOrBracketsAreStoredWithUnderscores) {
  make_model({.short_name = "KTC Sim (Colour)"});
  model->SaveSetting();
  // Blank and opening bracket become two underscores in a row and the closing bracket a third, so
  // replaced characters are not merged.
  EXPECT_EQ(xpath("count(/software/KTC_Sim__Colour_/Gain)"), "1");

  XMLKeyHandle key;
  // The key is opened by the unreplaced name and a backslash path, and must lead to the element
  // the model has just saved under its replaced name.
  ASSERT_TRUE(XMLOpenKey("KTCconfig.xml", "software\\KTC Sim (Colour)", &key));
  const uint8_t bytes[2] = {0x12, 0x34};
  XMLSetValueEx(key.pDoc.get(), key.pKey, "Value [1]{x}", nullptr, kTypeBytes, bytes, 2);
  uint8_t back[4] = {};
  // The length goes in as the room in the buffer, 4, and comes back as the bytes stored, 2.
  int length = 4, type = 0;
  ASSERT_TRUE(XMLQueryValueEx(key.pDoc.get(), key.pKey, "Value [1]{x}", nullptr, &type, back, &length));
  EXPECT_EQ(length, 2);
  EXPECT_EQ(type, kTypeBytes);
  EXPECT_EQ(back[0], 0x12);
  EXPECT_EQ(back[1], 0x34);
  // The key is closed before xmllint looks at the file, so the check below is on what has reached
  // the disk, not on the document in memory.
  XMLCloseKey(&key);
  EXPECT_EQ(xpath("string(/software/KTC_Sim__Colour_/Value__1__x_)"), "1234");

  char text[] = "a b`c!d\"e#f$g%h&i'j(k)l*m+n,o:p;q<r=s>t?u@v[w]x^y{z|-}.~_\xC3\xA9";
  ReplaceInvalidChars(text);
  // Hyphen, full stop, underscore, letters and the two bytes of the accented letter stay; the
  // other signs and the blank become underscores one for one, so the length does not change.
  EXPECT_STREQ(text, "a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_p_q_r_s_t_u_v_w_x_y_z_-_.__\xC3\xA9");
  std::vector<std::string> parts;
  // Both kinds of slash separate, and empty parts at the start, in the middle and at the end are
  // skipped. The count is returned even when no vector is given to take the parts.
  EXPECT_EQ(SplitKeyPath("//software\\\\KTC/x\\", &parts), 3);
  EXPECT_EQ(parts, (std::vector<std::string>{"software", "KTC", "x"}));
  EXPECT_EQ(SplitKeyPath("a/b", nullptr), 2);
}

TEST_F(Ktr_Settings_Test, AGarbageFileNeitherCrashesNorStaysBroken) {
  const std::string garbage = "<software><KTCSIM64MM><Gain type=\"4\">c8</Gain>\x01<<<&&";
  write_config(garbage);
  make_model();  // nothing loads
  // The text begins with a readable Gain, yet the default of 100 stays: a document that fails to
  // parse contributes nothing, not even its good beginning.
  EXPECT_EQ(model->iGain, 100);
  model->iGain = 7;
  model->SaveSetting();
  // The broken file is kept aside and a fresh document written.
  EXPECT_EQ(read_file(config_path() + ".bak"), garbage);
  EXPECT_EQ(xmllint("--noout '" + config_path() + "'"), "");
  EXPECT_EQ(xpath("string(/software/KTCSIM64MM/Gain)"), "07000000");
  EXPECT_EQ(Sim::CCameraSimModel().iGain, 7);

  write_config("");  // empty: the same
  Sim::CCameraSimModel fresh;
  fresh.SaveSetting();
  EXPECT_EQ(xmllint("--noout '" + config_path() + "'"), "");
}

TEST_F(Ktr_Settings_Test, StrayElementsAreRemovedAndTheWellFormedValueIsTheOneUpdated) {
  write_config(stored_file("KTCSIM64MM",
                           "        <Gain>zz</Gain>\n"
                           "        <!-- a note -->\n"
                           "        <Gain type=\"4\" />\n"
                           "        <Gain type=\"4\">01000000</Gain>\n"
                           "        <Offset type=\"4\">02000000</Offset>\n"));
  make_model();
  EXPECT_EQ(model->iGain, 100);  // the first Gain is not a value: nothing loads from it
  model->iGain = 200;
  {
    Dbg_Capture log;
    model->SaveSetting();
    // The three are the Gain without a type, the comment and the Gain without text. The capture
    // ends with this block, before the file is looked at.
    EXPECT_EQ(count_of(log.take(), "[XMLSetValueEx]: content error, remove item\n"), 3u);
  }
  EXPECT_EQ(xpath("count(/software/KTCSIM64MM/Gain)"), "1");
  EXPECT_EQ(xpath("string(/software/KTCSIM64MM/Gain)"), "c8000000");
  EXPECT_EQ(xpath("string(/software/KTCSIM64MM/Offset)"), "02000000");  // not the store's: kept
  // With the strays gone the remaining Gain is the first one again, so a new model loads it where
  // the earlier load found nothing.
  EXPECT_EQ(Sim::CCameraSimModel().iGain, 200);
}

TEST_F(Ktr_Settings_Test, TheFileIsReplacedNeverWrittenThroughALink) {
  fs::create_directories(folder());
  const std::string victim = home_.path() + "/victim.txt";
  write_file(victim, "not yours");
  // The link is in place before the model is made, so both the load and the save meet it. The
  // target lies outside the settings folder, where any write through the link would show.
  fs::create_symlink(victim, config_path());
  make_model();
  model->SaveSetting();
  EXPECT_EQ(read_file(victim), "not yours");
  EXPECT_FALSE(fs::is_symlink(config_path()));
  EXPECT_EQ(mode_of(config_path()), 0600u);
  EXPECT_EQ(xpath("count(/software/KTCSIM64MM/Gain)"), "1");
  // The unreadable link was put aside as it stood; no temporary file is left.
  EXPECT_TRUE(fs::is_symlink(config_path() + ".bak"));
  int entries = 0;
  // Each entry that is neither the copy put aside nor ktccamerasdk adds 1. The settings file alone
  // gives 1, and a forgotten temporary file would give 2.
  for (const auto& entry : fs::directory_iterator(folder()))
    entries += entry.path().extension() != ".bak" && entry.path().filename() != "ktccamerasdk";
  EXPECT_EQ(entries, 1);
}

TEST_F(Ktr_Settings_Test, AnExistingFolderKeepsItsMode) {
  fs::create_directories(folder());
  // Set explicitly because create_directories is subject to the umask. 0750 differs from the 0700
  // of a folder made by the store, so a changed mode would be noticed.
  chmod(folder().c_str(), 0750);
  make_model();
  model->SaveSetting();
  EXPECT_EQ(mode_of(folder()), 0750u);
}

TEST_F(Ktr_Settings_Test, TwoCamerasSavingAtOnceLoseNothing) {
  make_model();
  Sim::CCameraSimModel other({.short_name = "KTCSIM32MC"});
  // Both models save into the same document, so every save has to keep the other's element. If two
  // saves could overlap, one element might vanish or fall back to an older gain.
  std::thread a([&] {
    for (int i = 0; i < 40; ++i) {
      model->iGain = i;
      model->SaveSetting();
    }
  });
  std::thread b([&] {
    for (int i = 0; i < 40; ++i) {
      other.iGain = 1000 + i;
      other.SaveSetting();
    }
  });
  a.join();
  b.join();
  // Read after both joins, so the last saves are complete: 39 is 0x27 and 1039 is 0x040F, stored
  // as 0f040000.
  EXPECT_EQ(xpath("count(/software/*)"), "2");
  EXPECT_EQ(xpath("string(/software/KTCSIM64MM/Gain)"), "27000000");
  EXPECT_EQ(xpath("string(/software/KTCSIM32MC/Gain)"), "0f040000");
}

TEST_F(Ktr_Settings_Test, AHomeFolderTooLongForThePathStoresNothing) {
  const std::string home = home_.path();
  setenv("HOME", (home + "/" + std::string(300, 'h')).c_str(), 1);
  char path[256];
  EXPECT_FALSE(initConfigSaveDir(path));
  make_model();
  model->SaveSetting();  // silently nothing
  // HOME is put back before the check, so config_path() names the usual folder again, and later
  // tests do not inherit the overlong one.
  setenv("HOME", home.c_str(), 1);
  EXPECT_FALSE(fs::exists(config_path()));
}

// The stored four bytes of an integer, as the store writes them.
std::string stored_int(int32_t value) {
  char text[9];
  // Unsigned, so that shifting a negative value is well defined: -5 becomes fbffffff and 601,
  // which is 0x259, becomes 59020000.
  const auto u = static_cast<uint32_t>(value);
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x", u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF,
                u >> 24);
  return text;
}

TEST_F(Ktr_Settings_Test, StoredValuesLoadWithinTheRangesOfTheCamerasControls) {
  // The tests' model: gain 0-600, exposure 32-2,000,000,000 us, white balance 1-99, offset
  // 0-80, bandwidth 40-100, pattern -10 to 10; cooled models have targets of -40 to 30.
  enum Kind { kMono, kColourWithAll, kCooled };
  struct Case {
    const char* name;
    std::string stored;  // the value's hexadecimal text
    Kind camera;
    // A plain function pointer is enough, since the lambdas below capture nothing. It lets one
    // table check members of different types as 64-bit numbers.
    int64_t (*member)(CCameraBase&);
    int64_t loaded;
  };
  const auto exposure = [](CCameraBase& c) -> int64_t { return c.lExpTimeUs; };
  const auto gain = [](CCameraBase& c) -> int64_t { return c.iGain; };
  const auto offset = [](CCameraBase& c) -> int64_t { return c.iOffset; };
  const auto usb2 = [](CCameraBase& c) -> int64_t { return c.iBandwidthPerc; };
  const auto usb3 = [](CCameraBase& c) -> int64_t { return c.iBandwidthUSB3; };
  const auto overclock = [](CCameraBase& c) -> int64_t { return c.iOverCLKPerc; };
  const auto pattern = [](CCameraBase& c) -> int64_t { return c.iPatternAdjust; };
  const auto max_gain = [](CCameraBase& c) -> int64_t { return c.iAutoMaxGain; };
  const auto max_exp = [](CCameraBase& c) -> int64_t { return c.iAutoMaxExpMs; };
  const auto target = [](CCameraBase& c) -> int64_t { return c.iAutoTargetBrightness; };
  const auto red = [](CCameraBase& c) -> int64_t { return c.iWB_R; };
  const auto blue = [](CCameraBase& c) -> int64_t { return c.iWB_B; };
  const auto cold = [](CCameraBase& c) -> int64_t { return c.iTargetTemp; };
  const auto power = [](CCameraBase& c) -> int64_t { return static_cast<int64_t>(c.fCoolerPowerPerc); };
  // Limits apply where the camera has the control: an offset of 200 is cut to 80 with one and kept
  // without. Eight bytes of ff make the exposure -1 and so the minimum, while four fill the low
  // half alone and meet the upper limit for loading.
  const Case cases[] = {
      {"Exposure", "ffffffffffffffff", kMono, exposure, 32},  // -1 in all eight bytes
      {"Exposure", stored_int(-1), kMono, exposure, 100000},  // the low four: 4,294,967,295
      {"Exposure", stored_int(31), kMono, exposure, 32},
      {"Exposure", stored_int(50000), kMono, exposure, 50000},
      {"Gain", stored_int(-5), kMono, gain, 0},
      {"Gain", stored_int(601), kMono, gain, 600},
      {"Gain", stored_int(250), kMono, gain, 250},
      {"Brightness", stored_int(200), kColourWithAll, offset, 80},
      {"Brightness", stored_int(-1), kColourWithAll, offset, 0},
      {"Brightness", stored_int(200), kMono, offset, 200},  // no offset control: as stored
      {"FPSPercentageUSB2", stored_int(10), kColourWithAll, usb2, 40},
      {"FPSPercentageUSB3", stored_int(150), kColourWithAll, usb3, 100},
      {"FPSPercentageUSB2", stored_int(10), kMono, usb2, 10},
      {"OverCLKPerc", stored_int(99), kColourWithAll, overclock, 30},
      {"Pattern", stored_int(-50), kColourWithAll, pattern, -10},
      {"Pattern", stored_int(7), kColourWithAll, pattern, 7},
      {"AutoGainMax", stored_int(1000), kMono, max_gain, 600},
      {"AutoExpMaxMs", stored_int(0), kMono, max_exp, 1},
      {"AutoExpMaxMs", stored_int(100000), kMono, max_exp, 60000},
      {"AutoExpMax", stored_int(100), kMono, max_exp, 60000},  // the older name, in seconds
      {"DestBrightness", stored_int(10), kMono, target, 50},
      {"DestBrightness", stored_int(255), kMono, target, 160},
      {"WB_Red", stored_int(0), kColourWithAll, red, 1},
      {"WB_Blue", stored_int(500), kColourWithAll, blue, 99},
      {"WB_Red", stored_int(500), kMono, red, 500},  // a mono camera has no white balance
      {"TargetTemp", stored_int(-100), kCooled, cold, -40},
      {"TargetTemp", stored_int(31), kCooled, cold, 30},
      {"TargetTemp", stored_int(-100), kMono, cold, -100},
      {"CoolPowerPctg", stored_int(150), kCooled, power, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.stored << " on camera kind " << c.camera);
    // The file is written before the camera is built, because the constructor reads it. Each case
    // therefore needs its own file and its own object.
    write_config(stored_file("KTCSIM64MM", std::string("        <") + c.name + " type=\"4\">" +
                                               c.stored + "</" + c.name + ">\n"));
    std::unique_ptr<CCameraBase> camera;
    if (c.camera == kCooled)
      camera = std::make_unique<Sim::CCameraSimCoolModel>(Sim_Ktr_Model_Setup{});
    else
      camera = std::make_unique<Sim::CCameraSimModel>(
          Sim_Ktr_Model_Setup{.colour = c.camera == kColourWithAll,
                              .optional_controls = c.camera == kColourWithAll});
    EXPECT_EQ(c.member(*camera), c.loaded);
  }
}

}  // namespace
