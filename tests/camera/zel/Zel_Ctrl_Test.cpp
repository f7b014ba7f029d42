// The Zelcam-API adapters: the 136-byte device record, the outside libraries found by soname
// (the tests' stand-ins) or missing, the kept count that bounds naming and opening, the model
// flags of the opened entry, close and reopen, the 16-bit narrowing, the results passed back
// unchanged, the tags, brands and version texts, and the program's own library before an
// open.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "camera/zel/Zel_Ctrl.h"
#include "sim/zel/Sim_Zel_Library.h"

namespace {

// The top bit is set, so as a signed 32-bit HRESULT this is a negative number, -2147024809. The
// cast is needed because the literal does not fit a signed 32-bit integer.
constexpr HRESULT invalid_argument = static_cast<HRESULT>(0x80070057);

// Splits a journal at its newlines. A trailing newline adds no empty entry and an empty journal
// gives an empty vector, so whole journals can be compared with a list of expected calls.
std::vector<std::string> lines(const char* text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The simulated libraries keep their state behind free functions, shared by the whole process.
// Resetting both before and after each test keeps cameras, forced results and journal lines from
// reaching the next one.
class Zel_Adapters : public ::testing::Test {
 protected:
  Zel_Adapters() {
    Zelcam_SimReset();
    Cendracam_SimReset();
  }
  ~Zel_Adapters() override {
    Zelcam_SimReset();
    Cendracam_SimReset();
  }
};

// The library writes these records into the adapter's table, so both sides must agree byte for
// byte: two 64-byte texts end at 128, and the last eight bytes make 136.
TEST_F(Zel_Adapters, TheDeviceRecordLayout) {
  EXPECT_EQ(sizeof(ZelcamDeviceV2), 136u);
  EXPECT_EQ(offsetof(ZelcamDeviceV2, displayname), 0u);
  EXPECT_EQ(offsetof(ZelcamDeviceV2, id), 64u);
  EXPECT_EQ(offsetof(ZelcamDeviceV2, model), 128u);
  EXPECT_EQ(offsetof(ModelInfo, flag), 8u);
}

TEST_F(Zel_Adapters, AMissingLibraryOrCallListsNothingAndCallsNothing) {
  // With one camera present, a count of zero below can only come from the incomplete library.
  Zelcam_SimAdd("Cam", "zt-1", 0);
  const std::shared_ptr<const ZEL::Zel_Library> missing[] = {
      ZEL::Zel_Library::load("libno_such_zel_library.so", "Zelcam_"),
      // The stand-in is there, but not with these names.
      ZEL::Zel_Library::load("libzelcam.so", "Cendracam_")};
  for (const auto& library : missing) {
    EXPECT_FALSE(library->complete);
    ZEL::zelcam_ctrl adapter(library);
    EXPECT_EQ(adapter.EnumV2(), 0u);
    EXPECT_EQ(adapter.camera_name(0), "");
    EXPECT_EQ(adapter.Open(0), nullptr);
    EXPECT_EQ(adapter.get_Option(4, nullptr), invalid_argument);
    EXPECT_EQ(adapter.get_MaxBitDepth(), 0u);
    adapter.Close();
  }
  // The second library did load, so the empty journal shows that an incomplete set of calls is not
  // used even in part.
  EXPECT_EQ(lines(Zelcam_SimJournal()), std::vector<std::string>{});
}

TEST_F(Zel_Adapters, TheCountBoundsNamingAndOpeningAndIsCutToTheTable) {
  // Entry 2 alone carries 0x10 and 0x20000 while the others carry 0x400, so a flag test that reads
  // the wrong entry shows up. Entry 5 has no name.
  for (int i = 0; i < 20; ++i) {
    const std::string id = "zt-1-" + std::to_string(i);
    Zelcam_SimAdd(i == 5 ? "" : ("Zel " + std::to_string(i)).c_str(), id.c_str(),
                  i == 2 ? 0x10 | 0x20000 : 0x400);
  }
  ZEL::zelcam_ctrl adapter;
  EXPECT_EQ(adapter.table_size(), 16u);
  EXPECT_EQ(adapter.EnumV2(), 16u);  // twenty reported, sixteen kept
  EXPECT_EQ(adapter.camera_name(3), "Zel 3");
  EXPECT_EQ(adapter.camera_name(5), "");
  EXPECT_EQ(adapter.camera_name(16), "");
  // The mask asks for every bit, so false here depends only on nothing being open.
  EXPECT_FALSE(adapter.has_model_flag(~uint64_t{0}));  // nothing open yet
  // The library does have an entry 16, so this null comes from the adapter's own bound. The
  // journal check below confirms that neither refused index reached the library.
  EXPECT_EQ(adapter.Open(16), nullptr);
  EXPECT_EQ(adapter.Open(-1), nullptr);
  EXPECT_EQ(adapter.opened_index(), -1);
  EXPECT_EQ(lines(Zelcam_SimJournal()), std::vector<std::string>{"EnumV2"});

  ZelcamT* first = adapter.Open(2);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(adapter.opened_index(), 2);
  EXPECT_TRUE(adapter.has_model_flag(0x10));
  // The entry's flags are 0x20010. This mask shares 0x20000 with them, which is enough; the next
  // mask, 0x10400, shares no bit.
  EXPECT_TRUE(adapter.has_model_flag(0x400 | 0x20000));  // any bit of the mask
  EXPECT_FALSE(adapter.has_model_flag(0x400 | 0x10000));
  adapter.Close();
  EXPECT_EQ(adapter.handle(), first);  // kept after the close
  EXPECT_EQ(adapter.opened_index(), 2);
  ZelcamT* again = adapter.Open(2);
  EXPECT_EQ(again, first);
  EXPECT_EQ(adapter.handle(), again);
  EXPECT_EQ(Zelcam_SimOpenCount(), 2);
  const auto journal = lines(Zelcam_SimJournal());
  EXPECT_EQ(journal.at(1), "Open zt-1-2");
  EXPECT_EQ(journal.at(2), "Close 3");  // the handle of entry 2
  // An open the library refuses leaves a null handle and no model flags.
  Zelcam_SimReset();
  // The adapter still counts sixteen entries, so index 3 passes its bound and the emptied library
  // refuses it. Entry 3 was listed with 0x400, yet the flag test after it must say no.
  EXPECT_EQ(adapter.Open(3), nullptr);
  EXPECT_FALSE(adapter.has_model_flag(0x400));
  // A smaller listing bounds the names again.
  Zelcam_SimAdd("Only", "zt-9", 0);
  EXPECT_EQ(adapter.EnumV2(), 1u);
  EXPECT_EQ(adapter.camera_name(1), "");
}

TEST_F(Zel_Adapters, CallsForwardWithTheHandleNarrowedValuesAndUnchangedResults) {
  Cendracam_SimAdd("Cendra 1", "zt-c", 0);
  ZEL::cendra_ctrl adapter;
  ASSERT_EQ(adapter.EnumV2(), 1u);
  ASSERT_NE(adapter.Open(0), nullptr);
  // The reset drops the listing and open calls from the journal, so the comparison below starts at
  // the first forwarded call. The camera is then added again while the adapter keeps its handle.
  Cendracam_SimReset();
  Cendracam_SimAdd("Cendra 1", "zt-c", 0);
  // Only the low 16 bits go on: 0x12345 becomes 0x2345, which is 9029, 65537 becomes 1 and 0x1FFFF
  // becomes 65535. Option values keep their full width and sign, as -100 shows.
  EXPECT_EQ(adapter.put_ExpoAGain(0x12345), 0);
  EXPECT_EQ(adapter.put_Speed(65537), 0);
  EXPECT_EQ(adapter.Trigger(0x1FFFF), 0);
  EXPECT_EQ(adapter.put_Option(15, -100), 0);
  EXPECT_EQ(adapter.put_Roi(2, 4, 640, 480), 0);
  EXPECT_EQ(adapter.put_TempTint(6503, 1000), 0);
  char buffer[16] = {};
  EXPECT_EQ(adapter.PullImageV2(buffer, 16), 0);
  short temperature = 0;
  EXPECT_EQ(adapter.get_Temperature(&temperature), 0);
  EXPECT_EQ(temperature, -123);
  EXPECT_EQ(adapter.get_MaxBitDepth(), 12u);
  EXPECT_EQ(adapter.get_MaxSpeed(), 3);
  EXPECT_EQ((lines(Cendracam_SimJournal())),
            (std::vector<std::string>{"put_ExpoAGain 1 9029", "put_Speed 1 1", "Trigger 1 65535",
                                      "put_Option 1 15 -100", "put_Roi 1 2 4 640 480",
                                      "put_TempTint 1 6503 1000", "PullImageV2 1 16 1",
                                      "get_Temperature 1", "get_MaxBitDepth 1",
                                      "get_MaxSpeed 1"}));
  // A positive code and two negative ones: the adapter must not fold results into plain success or
  // failure, since its callers tell the codes apart.
  for (HRESULT result : {1, static_cast<HRESULT>(0x8000FFFF), static_cast<HRESULT>(0x80004001)}) {
    Cendracam_SimSetResult(result);
    EXPECT_EQ(adapter.put_Option(4, 1), result);
    EXPECT_EQ(adapter.PullStillImageV2(buffer, 8), result);
  }
  Cendracam_SimSetResult(0);
  // The callbacks below capture nothing, so they convert to plain function pointers and reach this
  // record only through the context pointer. It has to outlive the stream, which Close ends.
  struct Seen {
    int temperature = 0, tint = 0;
    unsigned event = 0;
  } seen;
  EXPECT_EQ(adapter.AwbOnce(
                [](int t, int tint, void* c) {
                  static_cast<Seen*>(c)->temperature = t;
                  static_cast<Seen*>(c)->tint = tint;
                },
                &seen),
            0);
  EXPECT_EQ(seen.temperature, 6503);
  EXPECT_EQ(seen.tint, 1000);
  EXPECT_EQ(adapter.StartPullModeWithCallback(
                [](unsigned e, void* c) { static_cast<Seen*>(c)->event = e; }, &seen),
            0);
  // The event comes on the library's thread, with the context passed in.
  Cendracam_SimEvent(4);
  // Waits until the library's thread has delivered the event. Without it the read on the next line
  // would race with the callback.
  Cendracam_SimDrain();
  EXPECT_EQ(seen.event, 4u);
  adapter.Close();
}

TEST_F(Zel_Adapters, TagsBrandsAndVersionTexts) {
  ZEL::cendra_ctrl cendra;
  ZEL::perilux_ctrl perilux;
  ZEL::zelcam_ctrl zelcam;
  struct Row {
    ZEL::zel_ctrl& adapter;
    const char *tag, *brand, *prefix;
  };
  const Row rows[] = {{cendra, "[CENDRA] ", "Cendra", "Cendra SDK: "},
                      {perilux, "[PERILUX] ", "Perilux", "Perilux SDK: "},
                      {zelcam, "[ZELCAM] ", "Zelcam", "Zelcam SDK: "}};
  for (const Row& r : rows) {
    EXPECT_EQ(r.adapter.log_tag(), r.tag);
    EXPECT_EQ(r.adapter.brand_name(), r.brand);
    // A reverse search limited to position 0 finds the prefix only at the very start, so 0 means
    // that the text begins with it.
    EXPECT_EQ(r.adapter.sdk_version_text().rfind(r.prefix, 0), 0u) << r.adapter.sdk_version_text();
  }
  EXPECT_EQ(cendra.sdk_version_text(), "Cendra SDK: sim 1.0");
  EXPECT_EQ(zelcam.sdk_version_text(), "Zelcam SDK: sim 1.0");
  // No fixed version is expected of the program's own library, only that some text follows the
  // prefix.
  EXPECT_GT(perilux.sdk_version_text().size(), std::string("Perilux SDK: ").size());
  EXPECT_EQ(cendra.table_size(), 128u);
  EXPECT_EQ(perilux.table_size(), 128u);
}

TEST_F(Zel_Adapters, TheProgramsOwnLibraryRefusesCallsBeforeAnOpen) {
  ZEL::perilux_ctrl adapter;
  int value = 0;
  EXPECT_EQ(adapter.get_Option(4, &value), invalid_argument);
  EXPECT_EQ(adapter.put_ExpoTime(1000), invalid_argument);
  EXPECT_EQ(adapter.PullImageV2(&value, 8), invalid_argument);
  EXPECT_EQ(adapter.Trigger(1), invalid_argument);
  EXPECT_FALSE(adapter.has_model_flag(0x10));
  EXPECT_EQ(adapter.Open(0), nullptr);  // nothing listed yet: no library call
  adapter.Close();                      // a null handle is ignored
}

}  // namespace
