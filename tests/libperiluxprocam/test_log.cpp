// The library log: its line format, the flag word's bits, and the log file's rule — used
// only when "zelcam.log" exists and is writable when the library loads. The load-time half
// runs in child processes that load the shared library themselves.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/Zelcam_Log.h"
#include "support/Child_Process.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"

// Checks the text the log writes, in this process and in child processes. Tests here hand the log
// a stream, set the flag word, write lines and read the file back. Load tests go through
// run_probe, which gives each its own folder and runs a list of steps in order in a child, whose
// log file and output are read once it has ended. The stream and the flag word outlive a single
// test, so a test that changes them directly must put them back.
TEST(Zelcam_Log, line_format) {
  char line[128];
  // 3723004 ms is 1 h (3600000) + 2 min (120000) + 3 s + 4 ms. The hour is not padded; the other
  // fields are. The returned length must cover the newline, as the string is built from it.
  const size_t n = zel::FormatLogLine(line, sizeof line, 3723004, 4242, "hello");
  EXPECT_EQ(std::string(line, n), "[1:02:03.004][4242]hello\n");
  zel::FormatLogLine(line, sizeof line, 0, 1, "");
  EXPECT_STREQ(line, "[0:00:00.000][1]\n");
  // Hours count on past a day: the clock counts from system start.
  zel::FormatLogLine(line, sizeof line, 90061001u, 7, "x");
  // 90061001 ms is 25 x 3600000 plus 61001, which leaves 1 min, 1 s and 1 ms.
  EXPECT_STREQ(line, "[25:01:01.001][7]x\n");
}

TEST(Zelcam_Log, flag_bits_choose_the_lines) {
  // 0x200 brings the error lines as well as the traces, while 0x100 brings errors alone. 0x400 and
  // 0x800 choose no lines by themselves.
  struct Case {
    unsigned flags;
    bool errors, traces;
  } cases[] = {{0, false, false},   {0x100, true, false},  {0x200, true, true},
               {0x300, true, true}, {0x400, false, false}, {0x800, false, false}};
  for (const Case& c : cases) {
    Log_To_File log(c.flags);
    ZEL_LOG_ERROR("%s: error %d", "Test", 1);
    ZEL_LOG_TRACE("%s: trace %d", "Test", 2);
    const std::string text = log.text();
    EXPECT_EQ(occurrences(text, "Test: error 1\n"), c.errors ? 1u : 0u) << std::hex << c.flags;
    EXPECT_EQ(occurrences(text, "Test: trace 2\n"), c.traces ? 1u : 0u) << std::hex << c.flags;
  }
}

TEST(Zelcam_Log, lines_are_whole_and_cut_at_1023_characters) {
  Log_To_File log(0x200);
  const std::string long_text(3000, 'x');
  zel::WriteLogLine("%s", long_text.c_str());
  zel::WriteLogLine("%s", "after");
  const std::string text = log.text();
  // The whole text must match: 1023 of the 3000 characters, still ended by a newline, then the
  // next line intact. The \1 demands the same thread id in both.
  const std::regex line(
      R"(\[\d+:\d\d:\d\d\.\d\d\d\]\[(\d+)\](x{1023})\n\[\d+:\d\d:\d\d\.\d\d\d\]\[\1\]after\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text.substr(0, 80);
  EXPECT_NE(text.find("][" + std::to_string(::gettid()) + "]"), std::string::npos);
}

TEST(Zelcam_Log, flush_bit_puts_every_line_in_the_file_at_once) {
  const std::string path = test_home() + "/flush.log";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  zel::SetLogStream(file);
  // Kept so that the flag word can be restored for the tests that follow.
  const unsigned before = zel::private_flags();
  zel::put_private_flags(0x200, 0xFFFFFFFFu);
  zel::WriteLogLine("%s", "buffered");
  // One short line is far below the size of a stdio buffer, so nothing has reached the file yet.
  EXPECT_EQ(read_file(path), "");  // still in the stream's buffer
  zel::put_private_flags(0x400, 0);
  zel::WriteLogLine("%s", "flushed");
  EXPECT_NE(read_file(path).find("flushed"), std::string::npos);
  // The log lets go of the stream before fclose, or a later line would be written to a closed
  // FILE.
  zel::SetLogStream(nullptr);
  zel::put_private_flags(before, 0xFFFFFFFFu);
  std::fclose(file);
}

TEST(Zelcam_Log, the_file_is_never_created) {
  const std::string path = test_home() + "/absent/zelcam.log";
  zel::OpenLogFile(path.c_str());
  EXPECT_EQ(zel::log_stream(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(path));
  zel::SetLogStream(nullptr);
}

namespace {

struct Probe {
  std::string folder;
  Child_Result result;
};

// Runs the load probe in a fresh folder, which `prepare` may fill first.
Probe run_probe(const std::string& name, const std::vector<std::string>& steps,
                const std::function<void(const std::string&)>& prepare = {}) {
  Probe probe;
  probe.folder = test_home() + "/" + name;
  std::filesystem::create_directories(probe.folder);
  // Runs before the child starts, because the library looks for its log file while it loads.
  if (prepare) prepare(probe.folder);
  Child_Options options;
  options.args = {ZELCAM_SHARED_LIBRARY, probe.folder};
  options.args.insert(options.args.end(), steps.begin(), steps.end());
  options.timeout = std::chrono::milliseconds(30000);
  probe.result = run_child(ZELCAM_LOAD_PROBE, options);
  // Not fatal: the caller still gets the probe and goes on to its own checks, with the child's
  // output in the failure message.
  EXPECT_EQ(probe.result.exit_status, 0) << probe.result.out << probe.result.err;
  return probe;
}

const char* kNoSuchCamera = "zt-250-250-1351-4474";

}  // namespace

TEST(Zelcam_Load, a_present_log_file_is_emptied_at_load_and_takes_the_lines) {
  // The flags stay 0, so even the failing replug leaves no line, and the old text can only have
  // gone at load.
  const Probe quiet =
      run_probe("log_quiet", {"load", "getflags", "replug", kNoSuchCamera},
                [](const std::string& dir) { write_file(dir + "/zelcam.log", "old text"); });
  EXPECT_NE(quiet.result.out.find("getflags 0x0"), std::string::npos);
  EXPECT_EQ(read_file(quiet.folder + "/zelcam.log"), "");  // emptied, and nothing logged

  const Probe errors =
      run_probe("log_errors", {"load", "flags", "100", "0", "replug", kNoSuchCamera, "unload"},
                [](const std::string& dir) { write_file(dir + "/zelcam.log", ""); });
  const std::string error_text = read_file(errors.folder + "/zelcam.log");
  // Anchored at the start, so the error is the first line in the file. The 0x8 is the leading
  // digit of a failing HRESULT, whose top bit is set.
  EXPECT_TRUE(std::regex_search(
      error_text, std::regex(R"(^\[\d+:\d\d:\d\d\.\d\d\d\]\[\d+\]replug: open = 0x8)")))
      << error_text;
  EXPECT_EQ(error_text.find("OpenInternalHandle"), std::string::npos);  // a trace line

  // 600 is read as hex: 0x200 for the traces and 0x400 to flush each line, so the lines are in the
  // file although no unload step follows.
  const Probe traces =
      run_probe("log_traces",
                {"load", "flags", "600", "0", "replug", kNoSuchCamera, "getname", kNoSuchCamera},
                [](const std::string& dir) { write_file(dir + "/zelcam.log", ""); });
  const std::string trace_text = read_file(traces.folder + "/zelcam.log");
  EXPECT_NE(trace_text.find("]OpenInternalHandle\n"), std::string::npos) << trace_text;
  EXPECT_NE(trace_text.find("]replug: open = 0x"), std::string::npos);
  EXPECT_NE(trace_text.find("]CloseInternalHandle: -->\n"), std::string::npos);
  keep_artefact(traces.folder + "/zelcam.log", "zelcam.log");
}

TEST(Zelcam_Load, a_log_file_made_after_load_stays_unused) {
  // 0x700 turns on errors, traces and flushing, so an empty file means that the log never took it
  // up.
  const Probe probe = run_probe("log_late", {"load", "touch", "zelcam.log", "flags", "700", "0",
                                             "replug", kNoSuchCamera, "unload"});
  EXPECT_NE(probe.result.out.find("touch 1"), std::string::npos);
  EXPECT_EQ(read_file(probe.folder + "/zelcam.log"), "");
}

TEST(Zelcam_Load, the_loaded_library_opens_by_id_and_stops_hot_plug_at_unload) {
  // 4474 is row 28's product id; 45366 (0xB136) the second id of row 39; 4660 (0x1234) no model.
  const Probe probe = run_probe(
      "load_open", {"load", "version", "open", "zt-1-5-1351-4474", "open", "$zt-1-5-1351-45366",
                    "open", "zt-1-5-1351-4660", "open", "zt-1-5-1351-0", "open", "zt1",
                    "hotplug_start", "sleep", "300", "unload"});
  const std::string& out = probe.result.out;
  EXPECT_NE(out.find("version 48.17739.20200924"), std::string::npos);
  // The two that open are 4474 and 45366, the latter with a leading $. The three refused are 4660,
  // 0 and the bare "zt1".
  EXPECT_EQ(occurrences(out, "open 1 "), 2u) << out;
  EXPECT_NE(out.find("open 1 0x0000000c\n"), std::string::npos) << out;  // a 12-bit camera
  EXPECT_EQ(occurrences(out, "open 0 "), 3u) << out;
  EXPECT_NE(out.find("unload 0"), std::string::npos);  // the service's thread did not hold it
}
