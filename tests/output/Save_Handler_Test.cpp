// The save handler: folders of a run, writer choice, the motion and time-lapse gates, the
// frame counter, failure texts, and what it leaves when a run ends early.

#include <fitsio.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Avi_Reader.h"
#include "Output_Fixture.h"
#include "app/Capture_State.h"
#include "camera/Camera_Types.h"
#include "engine/Motion_Detector.h"
#include "engine/Motion_Settings.h"
#include "output/Control_Ranges.h"
#include "output/Save_Handler.h"
#include "sim/Sim_File_System.h"
#include "support/Log_Capture.h"
#include "support/Thrown_Text.h"

namespace {

using namespace Output_Test;
using Orvix::Save_Handler;

constexpr int32_t format_avi = 0, format_avi_linux = 1, format_bmp = 2, format_ser = 3,
                  format_tiff = 4, format_fits = 5, format_png = 6;
const std::string date = "/2023-08-14";

class Save_Run : public testing::Test {
 protected:
  void SetUp() override {
    set_time_zone("UTC0");
    folder = fresh_folder();
    fs::remove_all(folder);  // the handler makes it
    settings.path = folder;
    settings.prefix = "Jupiter";
    settings.index = 41;
    settings.timestamp_toggle = false;
    settings.ser_time_stamps = false;
    state.save_subfolder = false;
  }

  std::unique_ptr<Save_Handler> handler(int32_t format, uint16_t channels = 1,
                                        uint16_t bit_depth = 8, uint16_t kind = 0,
                                        int32_t pixel_format = 1) {
    state.save_format = format;
    settings.extension = format == format_ser ? ".ser" : format == format_bmp ? ".bmp"
                         : format == format_tiff ? ".tif" : format == format_fits ? ".fits"
                         : format <= format_avi_linux ? ".avi" : ".png";
    const uint16_t colour = channels == 3 ? 100 : 0;
    return std::make_unique<Save_Handler>(settings, state, kind, pixel_format, width, height,
                                          channels, colour, bit_depth, 25,
                                          Orvix::Output_Seams{disk_in_use, &clock});
  }

  // Starts `run` and saves three frames: the names of the files it wrote them to.
  std::set<std::string> save_three_frames(Save_Handler& run) {
    run.build_save_path(0);
    run.initialise(nullptr, nullptr);
    std::set<std::string> written;
    for (int i = 0; i < 3; ++i) {
      run.save_frame8(frame.data(), counter);
      written.insert(fs::path(run.writer()->file_path()).filename().string());
    }
    return written;
  }

  std::string folder;
  User_Settings settings;
  Capture_State state;
  Test_Clock clock;
  Orvix::File_Seam* disk_in_use = nullptr;
  uint16_t width = 16, height = 8;
  std::vector<uint8_t> frame = pattern<uint8_t>(16 * 8 * 3);
  int32_t counter = 0;
};

TEST_F(Save_Run, FoldersOfEachKindOfRun) {
  struct Case {
    int32_t format;
    bool per_run;
    int32_t option;
    std::string run_folder;
  };
  const Case cases[] = {
      {format_ser, true, 0, date},  // a video ignores the per-run flag
      {format_tiff, false, 0, date},
      {format_tiff, true, 0, date + "/22-15-07"},
      {format_png, true, 1, date + "/2023-08-14__22-15-07"},
      {format_bmp, true, 2, date + "/Snapshot"},
      {format_tiff, true, 9, date},  // an unknown option adds no level
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run_folder);
    fs::remove_all(folder);
    state.save_subfolder = c.per_run;
    state.save_folder_mode = c.option;
    auto run = handler(c.format);
    run->build_save_path(0);
    EXPECT_EQ(run->save_parameters().run_folder, c.run_folder);
    run->initialise(nullptr, nullptr);
    run->save_frame8(frame.data(), counter);
    const std::string file = run->writer()->file_path();
    EXPECT_EQ(file.rfind(folder + c.run_folder + "/Jupiter__", 0), 0u) << file;
    EXPECT_TRUE(fs::exists(file));
    // Each new level, the save folder included, is made with mode 0770 whatever the umask.
    EXPECT_EQ(folder_mode(folder), 0770u);
    EXPECT_EQ(folder_mode(folder + date), 0770u);
    EXPECT_EQ(folder_mode(folder + c.run_folder), 0770u);
    EXPECT_FALSE(fs::exists(folder + c.run_folder + "/DSLR_RAW"));
    run->finalise(counter);
  }
}

TEST_F(Save_Run, RunFolderAndIndexGoBackToTheSettingsAtTheEnd) {
  state.save_subfolder = true;
  state.save_folder_mode = 0;
  auto run = handler(format_tiff);
  run->build_save_path(0);
  run->initialise(nullptr, nullptr);
  // The GUI's settings are not touched while the run goes on ...
  settings.prefix = "Saturn";
  settings.index = 7;
  run->save_frame8(frame.data(), counter);
  run->save_frame8(frame.data(), counter);
  EXPECT_TRUE(fs::exists(folder + date + "/22-15-07/Jupiter__000042__data.tif"));
  EXPECT_EQ(settings.index, 7);
  EXPECT_EQ(settings.run_folder, "");
  // ... and get the advanced index and the run folder when it is over.
  run->finalise(counter);
  run->hand_back(settings);
  EXPECT_EQ(settings.index, 43);
  EXPECT_EQ(settings.run_folder, date + "/22-15-07");
  EXPECT_EQ(settings.prefix, "Saturn");
}

TEST_F(Save_Run, SnapshotRunsShareTheirFolder) {
  state.save_subfolder = true;
  state.save_folder_mode = 2;
  for (int run_number = 0; run_number < 2; ++run_number) {
    auto run = handler(format_png);
    run->build_save_path(0);
    run->initialise(nullptr, nullptr);
    run->save_frame8(frame.data(), counter);
    run->hand_back(settings);
  }
  EXPECT_TRUE(fs::exists(folder + date + "/Snapshot/Jupiter__000041__data.png"));
  EXPECT_TRUE(fs::exists(folder + date + "/Snapshot/Jupiter__000042__data.png"));
}

TEST_F(Save_Run, RawFolderWheneverADslrKeepsItsRawFiles) {
  for (bool per_run : {true, false}) {
    SCOPED_TRACE(per_run);
    fs::remove_all(folder);
    state.save_subfolder = per_run;
    state.save_folder_mode = 2;
    auto run = handler(format_tiff, 3, 8, Orvix::kind_dslr, 0);
    run->build_save_path(Orvix::kind_dslr);
    const std::string base = folder + (per_run ? date + "/Snapshot" : date);
    EXPECT_TRUE(fs::is_directory(base + "/DSLR_RAW"));
    run->initialise(nullptr, nullptr);
    EXPECT_EQ(run->get_raw_file_name(), base + "/DSLR_RAW/Jupiter-000041__data");
    // An existing run folder still gets its raw folder.
    fs::remove(base + "/DSLR_RAW");
    run->build_save_path(Orvix::kind_dslr);
    EXPECT_TRUE(fs::is_directory(base + "/DSLR_RAW"));
  }
  fs::remove_all(folder);
  auto jpeg_run = handler(format_tiff, 3, 8, Orvix::kind_dslr, 1);
  jpeg_run->build_save_path(Orvix::kind_dslr);
  EXPECT_FALSE(fs::exists(folder + date + "/DSLR_RAW"));
}

TEST_F(Save_Run, FolderThatCannotBeMade) {
  settings.path = folder + "/missing/R&D \"x\"";
  auto run = handler(format_ser);
  EXPECT_EQ(thrown_text([&] { run->build_save_path(0); }),
            "A No such file or directory occurred while trying to create the following "
            "directory:\n\n\"" + folder + "/missing/R&&D &\"x&\"\"");
  EXPECT_EQ(run->error_text(), thrown_text([&] { run->build_save_path(0); }));

  // The save folder is a file.
  fs::create_directories(folder);
  write_file(folder + "/plain", "");
  settings.path = folder + "/plain";
  auto second = handler(format_ser);
  EXPECT_EQ(thrown_text([&] { second->build_save_path(0); }),
            "A Not a directory occurred while trying to create the following directory:\n\n\"" +
                folder + "/plain\"");

  settings.path = "";
  auto third = handler(format_ser);
  EXPECT_NE(thrown_text([&] { third->build_save_path(0); }).find("No usable folder"),
            std::string::npos);
}

TEST_F(Save_Run, PrefixThatWouldLeaveTheFolderMakesNoFolder) {
  settings.prefix = "../../elsewhere";
  auto run = handler(format_ser);
  EXPECT_NE(thrown_text([&] { run->build_save_path(0); }).find("cannot be used in a file name"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Save_Run, UnknownFormats) {
  for (int32_t format : {7, 42, -1}) {
    auto run = handler(format_ser);
    state.save_format = format;
    EXPECT_EQ(thrown_text([&] { run->initialise(nullptr, nullptr); }),
              "You have selected an invalid output format. Perhaps this file format has not "
              "yet been implemented, please contact the software developer for more "
              "information.");
    EXPECT_EQ(run->writer(), nullptr);
  }
}

// The two AVI variants and FITS: the handler creates their writers, passes the tables to the
// FITS header, and leaves files the independent readers accept.
TEST_F(Save_Run, AviAndFitsRuns) {
  struct Case {
    int32_t format;
    uint16_t channels;
    const char* container;
  };
  const Case cases[] = {{format_avi, 1, "AVI"}, {format_avi_linux, 3, "AVI"}, {format_fits, 3, ""}};
  std::vector<int32_t> ranges(Orvix::generic_control_entries * 3, 0);
  std::vector<uint8_t> supported(Orvix::generic_control_entries, 0);
  supported[4] = 1;
  state.gain = 17;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    fs::remove_all(folder);
    counter = 0;
    auto run = handler(c.format, c.channels);
    run->build_save_path(0);
    run->initialise(ranges.data(), supported.data());
    EXPECT_EQ(run->writer()->get_container_name(), c.container);
    for (int i = 0; i < 3; ++i) run->save_frame8(frame.data(), counter);
    EXPECT_EQ(counter, 3);
    const std::string file = run->writer()->file_path();
    run->finalise(counter);
    run.reset();
    if (c.format == format_fits) {
      const auto verdict = run_tool("/usr/bin/fitsverify", {file});
      EXPECT_NE(verdict.out.find("0 warning(s) and 0 error(s)"), std::string::npos) << verdict.out;
      const auto list = run_tool("/usr/bin/fitsverify", {"-l", file});
      EXPECT_NE(list.out.find("GAIN    =                   17 / 17"), std::string::npos) << list.out;
    } else {
      const auto probe = run_tool("/usr/bin/ffprobe",
                                  {"-v", "error", "-count_frames", "-show_entries",
                                   "stream=nb_read_frames", "-of", "csv=p=0", file});
      EXPECT_EQ(probe.out, "3\n") << probe.err;
    }
  }
}

// The disk fills up during an AVI run: the text names the folder, and the file closed at the
// end holds the frames stored.
TEST_F(Save_Run, DiskFullDuringAnAviRun) {
  Sim::Sim_File_System disk;
  disk_in_use = &disk;
  const int64_t frame_bytes = int64_t(width) * height;
  disk.space_left = 65004 + 2 * (frame_bytes + 8) + 100;
  auto run = handler(format_avi);
  run->build_save_path(0);
  run->initialise(nullptr, nullptr);
  run->save_frame8(frame.data(), counter);
  run->save_frame8(frame.data(), counter);
  EXPECT_EQ(thrown_text([&] { run->save_frame8(frame.data(), counter); }),
            "Frame Write Error 1: No space left on device while saving to the following "
            "path:\n\n" + folder + date);
  EXPECT_EQ(counter, 2);
  const std::string file = run->writer()->file_path();
  run->finalise(counter);
  const auto probe = run_tool("/usr/bin/ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                                                   "stream=nb_read_frames", "-of", "csv=p=0", file});
  EXPECT_EQ(probe.out, "2\n") << probe.err;
}

TEST_F(Save_Run, AviContainerThatCannotBeClosed) {
  Sim::Sim_File_System disk;
  disk.close_errno = EIO;
  disk_in_use = &disk;
  auto run = handler(format_avi);
  run->build_save_path(0);
  run->initialise(nullptr, nullptr);
  run->save_frame8(frame.data(), counter);
  EXPECT_EQ(thrown_text([&] { run->finalise(counter); }),
            "Unable to finalise the AVI container object. The exact error is detailed "
            "below:\n\nAVI Close Error: Input/output error\n\nIt might be possible to fix this "
            "by loading the AVI file into VirtualDUB running under WINE.");
}

TEST_F(Save_Run, SixteenBitFrameOfAnEightBitOnlyFormat) {
  for (const int32_t format : {format_bmp, format_avi}) {
    SCOPED_TRACE(format);
    auto run = handler(format, 3);
    run->build_save_path(0);
    run->initialise(nullptr, nullptr);
    const std::vector<uint16_t> samples(size_t(width) * height * 3);
    EXPECT_EQ(thrown_text([&] { run->save_frame16(samples.data(), counter); }),
              "Save format not supported for your specific settings. while saving to the "
              "following path:\n\n" + folder + date);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(run->frames_stored(), 0);
  }
}

TEST_F(Save_Run, ContainerThatCannotBeOpenedOrClosed) {
  settings.run_folder = "/not-made";
  auto run = handler(format_ser);
  EXPECT_EQ(thrown_text([&] { run->initialise(nullptr, nullptr); }),
            "Unable to initialise the SER container object. The exact error is detailed "
            "below\n\nUnable to open SER container: No such file or directory");

  Sim::Sim_File_System disk;
  disk.close_errno = EIO;
  disk_in_use = &disk;
  auto closing = handler(format_ser);
  closing->build_save_path(0);
  closing->initialise(nullptr, nullptr);
  closing->save_frame8(frame.data(), counter);
  EXPECT_EQ(thrown_text([&] { closing->finalise(counter); }),
            "Unable to finalise the SER container object. The exact error is detailed "
            "below:\n\nSER Close Error: Input/output error\n\nIt might be possible to fix this "
            "by loading the SER file into SER Player.");
}

// The disk fills up during the run: the frame is not counted, the text names the folder, and
// the file left behind holds the frames stored.
TEST_F(Save_Run, DiskFullEndsTheRunWithAReadableFile) {
  Sim::Sim_File_System disk;
  disk_in_use = &disk;
  settings.ser_time_stamps = true;
  const size_t frame_bytes = size_t(width) * height;
  disk.space_left = 178 + 2 * frame_bytes + 3;
  auto run = handler(format_ser);
  run->build_save_path(0);
  run->initialise(nullptr, nullptr);
  run->save_frame8(frame.data(), counter);
  run->save_frame8(frame.data(), counter);
  EXPECT_EQ(thrown_text([&] { run->save_frame8(frame.data(), counter); }),
            "Frame Write Error 1: No space left on device while saving to the following "
            "path:\n\n" + folder + date);
  EXPECT_EQ(counter, 2);
  const std::string path = run->writer()->file_path();
  EXPECT_NE(thrown_text([&] { run->finalise(counter); }).find("time stamps"), std::string::npos);
  const std::string bytes = read_file(path);
  EXPECT_EQ(le32(bytes, 38), 2u);
  EXPECT_EQ(bytes.size(), 178 + 2 * frame_bytes);
}

TEST_F(Save_Run, DiskFullAtTheStartOfAnAviRun) {
  Sim::Sim_File_System disk;
  disk_in_use = &disk;
  disk.space_left = 0;
  auto run = handler(format_avi);
  run->build_save_path(0);
  EXPECT_EQ(thrown_text([&] { run->initialise(nullptr, nullptr); }),
            "Unable to initialise the AVI container object. The exact error is detailed "
            "below\n\nAVI Stream Write Error (No space left on device): String Error 5");
  EXPECT_TRUE(folder_entries(folder + date).empty());
}

// The disk fills up in a frame saved as three plane files: the run ends with the folder's
// text, and the folder holds the planes of the frames stored, none of the one that failed.
TEST_F(Save_Run, DiskFullInAFrameOfPlaneFiles) {
  Sim::Sim_File_System disk;
  disk_in_use = &disk;
  settings.fits_colour_type = 1;
  auto run = handler(format_fits, 3);
  run->build_save_path(0);
  run->initialise(nullptr, nullptr);
  run->save_frame8(frame.data(), counter);
  disk.space_left = 2 * 5760 + 100;  // the red and green planes of the next frame
  EXPECT_EQ(thrown_text([&] { run->save_frame8(frame.data(), counter); }),
            "There was an error in the FITS routine. error writing to FITS file: No space left "
            "on device while saving to the following path:\n\n" + folder + date);
  EXPECT_EQ(counter, 1);
  const std::set<std::string> planes = {"Jupiter__000041__R__data.fits",
                                        "Jupiter__000042__G__data.fits",
                                        "Jupiter__000043__B__data.fits"};
  EXPECT_EQ(folder_entries(folder + date), planes);
}

TEST_F(Save_Run, RunEndedWithoutFinaliseStillClosesItsContainer) {
  std::string empty_path, two_path;
  {
    auto run = handler(format_ser);
    run->build_save_path(0);
    run->initialise(nullptr, nullptr);
    empty_path = run->writer()->file_path();
    run->hand_back(settings);
  }
  {
    auto run = handler(format_ser);
    run->initialise(nullptr, nullptr);  // the run folder of the previous run
    run->save_frame8(frame.data(), counter);
    run->save_frame8(frame.data(), counter);
    two_path = run->writer()->file_path();
  }
  const std::string empty = read_file(empty_path);
  EXPECT_EQ(empty.size(), 178u);
  EXPECT_EQ(le32(empty, 38), 0u);
  const std::string two = read_file(two_path);
  EXPECT_EQ(le32(two, 38), 2u);
  EXPECT_EQ(two.size(), 178u + 2 * width * height);
  EXPECT_EQ(fs::path(two_path).parent_path(), fs::path(folder + date));
}

// The run's folder is deleted while frames are coming in: every writer fails at the next frame
// and nothing counts as kept; a container says that its file was deleted and is not closed
// again when the run goes.
TEST_F(Save_Run, FolderDeletedDuringTheRun) {
  struct Case {
    int32_t format;
    const char* container;  // empty: a file per frame
  };
  const Case cases[] = {{format_ser, "SER"}, {format_avi, "AVI"}, {format_avi_linux, "AVI"},
                        {format_fits, ""},   {format_tiff, ""},    {format_png, ""},
                        {format_bmp, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    fs::remove_all(folder);
    counter = 0;
    auto run = handler(c.format);
    run->build_save_path(0);
    run->initialise(nullptr, nullptr);
    for (int i = 0; i < 3; ++i) run->save_frame8(frame.data(), counter);
    ASSERT_EQ(counter, 3);
    const std::string file = run->writer()->file_path();
    fs::remove_all(folder);
    const std::string text = thrown_text([&] { run->save_frame8(frame.data(), counter); });
    if (*c.container) {
      EXPECT_EQ(text, std::string("The ") + c.container + " file " + file +
                          " was deleted while the capture was writing to it (perhaps with its "
                          "folder), so none of its frames could be kept.");
    } else {
      EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
      const std::string where = " while saving to the following path:\n\n" + folder + date;
      EXPECT_EQ(text.substr(text.size() - std::min(text.size(), where.size())), where);
    }
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(run->frames_stored(), 0);
    // The next frame meets the same.
    EXPECT_EQ(thrown_text([&] { run->save_frame8(frame.data(), counter); }), text);
    EXPECT_EQ(counter, 0);
    Log_Capture log;
    run.reset();
    EXPECT_EQ(log.take().find("Unable to finalise"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder));
  }
}

// The grey samples of an 8-bit frame file, as an independent reader decodes them: cfitsio
// for FITS, ImageMagick for the others. Empty when the file cannot be read.
std::vector<uint8_t> decoded_grey(const std::string& path, int32_t format, size_t samples) {
  if (format != format_fits) {
    const auto r = run_tool("/usr/bin/convert", {path, "-depth", "8", "gray:-"});
    if (r.exit_status != 0) return {};
    return std::vector<uint8_t>(r.out.begin(), r.out.end());
  }
  fitsfile* file = nullptr;
  int status = 0, any_null = 0;
  std::vector<uint8_t> out(samples);
  fits_open_file(&file, path.c_str(), READONLY, &status);
  fits_read_img(file, TBYTE, 1, LONGLONG(samples), nullptr, out.data(), &any_null, &status);
  int closing = 0;
  if (file) fits_close_file(file, &closing);
  return status == 0 ? out : std::vector<uint8_t>();
}

// The text of a run stopped because its folder is gone from its path where the file system
// does not tell a move from a deletion.
std::string folder_missing_text(const std::string& folder, int frames) {
  return "The capture folder " + folder +
         " is no longer where the capture was writing to it (it was deleted or moved, perhaps "
         "with a folder above it), so the capture was stopped; if it was moved, the " +
         std::to_string(frames) + " frames saved before are in it.";
}

// The run's folder renamed while frames are coming in: the files written before are whole
// under the folder's new name and stay counted, and the next frame stops the run, saying
// where they are. Where the file system counts no links, or its link counts do not tell a move
// (FUSE), a folder gone from its path may as well have been deleted: nothing counts as kept
// then, and the text says where the frames are if they were kept. A frame whose file was
// being written when the folder went is kept where that tells a move, and otherwise its file
// goes from the renamed folder, which holds the frames the text names and nothing else.
TEST_F(Save_Run, FolderRenamedDuringTheRun) {
  enum class Disk { local, no_link_counts, fuse };
  const std::string renamed = folder + "/Jupiter 2023-08-14";
  for (const Disk kind : {Disk::local, Disk::no_link_counts, Disk::fuse}) {
    for (const bool during_a_frame : {false, true}) {
      for (const int32_t format : {format_fits, format_tiff, format_png, format_bmp}) {
        SCOPED_TRACE(testing::Message() << format << ", disk " << int(kind)
                                        << (during_a_frame ? ", during a frame" : ""));
        fs::remove_all(folder);
        counter = 0;
        Sim::Sim_File_System disk;
        disk.no_link_counts = kind == Disk::no_link_counts;
        if (kind == Disk::fuse) disk.file_system_type = FUSE_SUPER_MAGIC;
        disk_in_use = &disk;
        const bool links_tell = kind == Disk::local;
        auto run = handler(format);
        std::set<std::string> written = save_three_frames(*run);
        ASSERT_EQ(counter, 3);
        int32_t kept = 3;
        if (during_a_frame) {
          // Between a write to the fourth frame's file and its close.
          disk.after_write = [&](const std::string&, size_t) {
            if (fs::exists(folder + date)) fs::rename(folder + date, renamed);
          };
          if (links_tell) {
            run->save_frame8(frame.data(), counter);
            written.insert(fs::path(run->writer()->file_path()).filename().string());
            kept = 4;
          }
        } else {
          fs::rename(folder + date, renamed);
        }

        Log_Capture log;
        const std::string text = thrown_text([&] { run->save_frame8(frame.data(), counter); });
        const std::string lines = log.take();
        if (links_tell) {
          EXPECT_EQ(text, "The capture folder " + folder + date +
                              " was renamed or moved while the capture was writing to it, so "
                              "the capture was stopped; the " + std::to_string(kept) +
                              " frames saved before are in it under its new name.");
          EXPECT_NE(lines.find("[OUTPUT] The run's folder " + folder + date +
                               " was renamed or moved while frames were written to it"),
                    std::string::npos)
              << lines;
          EXPECT_EQ(counter, kept);
          EXPECT_EQ(run->frames_stored(), kept);
        } else {
          EXPECT_EQ(text, folder_missing_text(folder + date, 3));
          EXPECT_EQ(counter, 0);
          EXPECT_EQ(run->frames_stored(), 0);
        }
        // The next frame meets the same.
        EXPECT_EQ(thrown_text([&] { run->save_frame8(frame.data(), counter); }), text);
        EXPECT_EQ(counter, links_tell ? kept : 0);
        run.reset();

        EXPECT_EQ(folder_entries(renamed), written);
        const size_t samples = size_t(width) * height;
        const std::vector<uint8_t> expected(frame.begin(), frame.begin() + samples);
        for (const auto& name : written) {
          SCOPED_TRACE(name);
          EXPECT_TRUE(decoded_grey(renamed + "/" + name, format, samples) == expected);
        }
      }
    }
  }
}

// Deleted after the last frame, while close finishes the file, or at its close, between the
// last look at it and the close itself: closing tells so, without a repair hint for a file that
// does not exist, and the count handed back for the end of the run is 0. Where a path gone
// does not tell a deletion, the text is that of a file deleted or moved.
TEST_F(Save_Run, ContainerDeletedBeforeTheEndOfTheRun) {
  enum class What { file, folder };
  enum class When { before_the_end, while_finished, at_the_close };
  struct Case {
    const char* name;
    What what;
    When when;
    bool fuse_hidden;  // FUSE without hard_remove: a file deleted while open is hidden
    bool by_paths;     // FUSE that works by paths
    bool hard_remove;  // FUSE with hard_remove: the status of a deleted file fails
    bool deleted;      // the text: deleted, or deleted or moved
  };
  const Case cases[] = {
      {"folder deleted before the end", What::folder, When::before_the_end, false, false, false,
       true},
      {"file deleted while it is finished", What::file, When::while_finished, false, false,
       false, true},
      {"folder deleted while it is finished", What::folder, When::while_finished, false, false,
       false, true},
      {"FUSE, file deleted while it is finished", What::file, When::while_finished, true, false,
       false, true},
      {"FUSE by paths, folder deleted while it is finished", What::folder, When::while_finished,
       false, true, false, false},
      {"file deleted at its close", What::file, When::at_the_close, false, false, false, true},
      {"folder deleted at its close", What::folder, When::at_the_close, false, false, false,
       true},
      {"FUSE, file deleted at its close", What::file, When::at_the_close, true, false, false,
       true},
      {"FUSE with hard_remove, file deleted at its close", What::file, When::at_the_close, false,
       false, true, false},
      {"FUSE by paths, folder deleted at its close", What::folder, When::at_the_close, false,
       true, false, false}};
  for (const Case& c : cases) {
    for (const int32_t format : {format_ser, format_avi, format_avi_linux}) {
      SCOPED_TRACE(testing::Message() << c.name << ", format " << format);
      fs::remove_all(folder);
      counter = 0;
      Sim::Sim_File_System disk;
      disk.hide_removed_open_files = c.fuse_hidden;
      disk.status_by_path = c.by_paths;
      disk.removed_status_errno = c.hard_remove ? ENOENT : 0;
      if (c.fuse_hidden || c.by_paths || c.hard_remove) disk.file_system_type = FUSE_SUPER_MAGIC;
      disk_in_use = &disk;
      auto run = handler(format);
      run->build_save_path(0);
      run->initialise(nullptr, nullptr);
      for (int i = 0; i < 31; ++i) run->save_frame8(frame.data(), counter);
      const std::string file = run->writer()->file_path();
      bool removed = false, finishing = false;
      const auto remove = [&] {
        removed = true;
        if (c.what == What::folder)
          fs::remove_all(folder + date);
        else
          ASSERT_EQ(disk.remove(file), 0);
      };
      if (c.when == When::while_finished) {
        disk.after_write = [&](const std::string&, size_t) {
          if (!removed) remove();
        };
      } else if (c.when == When::at_the_close) {
        // At the first look at its path after the finishing writes began: the close's own.
        disk.after_write = [&](const std::string&, size_t) { finishing = true; };
        disk.after_path_status = [&](const std::string& path) {
          if (finishing && !removed && path == file) remove();
        };
      } else {
        remove();
      }
      const std::string name = format == format_ser ? "SER" : "AVI";
      const std::string text = thrown_text([&] { run->finalise(counter); });
      EXPECT_TRUE(removed);
      if (c.deleted) {
        EXPECT_EQ(text, "The " + name + " file " + file +
                            " was deleted while the capture was writing to it (perhaps with its "
                            "folder), so none of its frames could be kept.");
      } else {
        EXPECT_EQ(text, no_longer_at_its_path(name, file));
      }
      EXPECT_EQ(counter, 0);
      EXPECT_EQ(run->frames_stored(), 0);
      Log_Capture log;
      run.reset();
      EXPECT_EQ(log.take().find("Unable to finalise"), std::string::npos);
      // No file is left, also not one hidden by FUSE.
      EXPECT_TRUE(!fs::exists(folder + date) || folder_entries(folder + date).empty());
    }
  }
  // A container that is still there ends with the count of its frames.
  fs::remove_all(folder);
  counter = 0;
  disk_in_use = nullptr;
  auto run = handler(format_ser);
  run->build_save_path(0);
  run->initialise(nullptr, nullptr);
  for (int i = 0; i < 31; ++i) run->save_frame8(frame.data(), counter);
  run->finalise(counter);
  EXPECT_EQ(counter, 31);
}

// "rm -rf" of `folder` through a FUSE mount without hard_remove: every file goes, and one that
// is open is kept under a hidden name until its close, so that the folder cannot be removed.
void remove_tree_on_fuse(Sim::Sim_File_System& disk, const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().string());
  for (const auto& file : files) EXPECT_EQ(disk.remove(file), 0) << file;
  std::error_code error;
  EXPECT_FALSE(fs::remove(folder, error));
  EXPECT_EQ(error, std::errc::directory_not_empty);
}

// The writers of a file per frame, each with a part of the name of the 31st frame's file (of its
// green plane, for a colour FITS frame of plane files) in a run from index 41.
struct Frame_File_Format {
  int32_t code;
  uint16_t channels;
  const char* frame_31;
};
constexpr Frame_File_Format frame_file_formats[] = {{format_fits, 1, "__000071__"},
                                                    {format_fits, 3, "__000132__G"},
                                                    {format_tiff, 1, "__000071__"},
                                                    {format_png, 1, "__000071__"},
                                                    {format_bmp, 1, "__000071__"}};

// The run's folder deleted while the last frame's file is written, between the writes to it
// and its close: the frame fails, and nothing counts as kept, since none of the run's files is
// left. It is noticed at the close, or at a write that fails for it (FUSE with hard_remove):
// the folder is gone, or where it is left standing (FUSE keeps it for the hidden file), the
// file kept before is. A colour frame of plane files may be torn so, between its planes.
TEST_F(Save_Run, FolderDeletedBeforeAFrameFileCloses) {
  enum class Disk { local, no_link_counts, fuse, fuse_by_paths };
  struct Case {
    const char* name;
    Disk disk;
    bool deleted;  // the text: deleted, or deleted or moved
  };
  const Case cases[] = {{"local", Disk::local, true},
                        {"no link counts", Disk::no_link_counts, false},
                        {"FUSE", Disk::fuse, true},
                        {"FUSE by paths, with hard_remove", Disk::fuse_by_paths, false}};
  settings.fits_colour_type = 1;  // a colour FITS frame is a file a plane
  for (const Case& c : cases) {
    for (const Frame_File_Format& f : frame_file_formats) {
      SCOPED_TRACE(testing::Message() << c.name << ", format " << f.code << ", channels "
                                      << f.channels);
      fs::remove_all(folder);
      counter = 0;
      Sim::Sim_File_System disk;
      disk.no_link_counts = c.disk == Disk::no_link_counts;
      disk.hide_removed_open_files = c.disk == Disk::fuse;
      disk.status_by_path = c.disk == Disk::fuse_by_paths;
      disk.removed_status_errno = c.disk == Disk::fuse_by_paths ? ENOENT : 0;
      if (c.disk == Disk::fuse || c.disk == Disk::fuse_by_paths)
        disk.file_system_type = FUSE_SUPER_MAGIC;
      disk_in_use = &disk;
      auto run = handler(f.code, f.channels);
      run->build_save_path(0);
      run->initialise(nullptr, nullptr);
      for (int i = 0; i < 30; ++i) run->save_frame8(frame.data(), counter);
      ASSERT_EQ(counter, 30);
      bool deleted = false;
      disk.after_write = [&](const std::string& path, size_t) {
        if (deleted || path.find(f.frame_31) == std::string::npos) return;
        deleted = true;
        if (c.disk == Disk::fuse)
          remove_tree_on_fuse(disk, folder + date);
        else
          fs::remove_all(folder + date);
        if (c.disk == Disk::fuse_by_paths) {
          // With hard_remove, FUSE writes to a deleted file no more.
          disk.bytes_before_write_error = 0;
          disk.write_errno = ENOENT;
        }
      };
      const std::string text = thrown_text([&] { run->save_frame8(frame.data(), counter); });
      EXPECT_TRUE(deleted);
      if (c.deleted) {
        EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
        const std::string where = " while saving to the following path:\n\n" + folder + date;
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), where.size())), where);
      } else {
        EXPECT_EQ(text, folder_missing_text(folder + date, 30));
      }
      EXPECT_EQ(counter, 0);
      EXPECT_EQ(run->frames_stored(), 0);
      run.reset();
      EXPECT_TRUE(!fs::exists(folder + date) || folder_entries(folder + date).empty());
    }
  }
}

// Frame files of the run deleted while the 31st frame's file is written, as a user selecting
// the newest files in a file manager would, or the run's folder renamed then: the frame fails,
// and the count is that of the frames whose files are still there, looked up in the run's
// folder wherever it is now. Where the file system cannot tell a rename of the folder from its
// deletion, nothing counts as kept and the text says where the frames are if it was moved.
TEST_F(Save_Run, FrameFilesGoneLeaveTheCountOfTheFramesThere) {
  enum class Act { delete_newest_two, delete_all, delete_folder, rename_folder };
  enum class Disk { local, fuse, fuse_by_paths };
  enum class Text { plain, moved, missing };
  struct Case {
    const char* name;
    Act act;
    Disk disk;
    int32_t left;  // frames counted at the end, their files the first ones written
    Text text;
  };
  const Case cases[] = {
      {"the two newest deleted", Act::delete_newest_two, Disk::local, 29, Text::plain},
      {"FUSE, the two newest deleted", Act::delete_newest_two, Disk::fuse, 29, Text::plain},
      {"every file deleted, the folder kept", Act::delete_all, Disk::local, 0, Text::plain},
      {"the folder deleted", Act::delete_folder, Disk::local, 0, Text::plain},
      {"the folder renamed, the newest deleted", Act::rename_folder, Disk::local, 30,
       Text::moved},
      {"FUSE by paths, the folder renamed behind it", Act::rename_folder, Disk::fuse_by_paths, 0,
       Text::missing}};
  settings.fits_colour_type = 1;  // a colour FITS frame is a file a plane
  const std::string renamed = folder + "/Jupiter 2023-08-14";
  for (const Case& c : cases) {
    for (const Frame_File_Format& f : frame_file_formats) {
      SCOPED_TRACE(testing::Message() << c.name << ", format " << f.code << ", channels "
                                      << f.channels);
      fs::remove_all(folder);
      counter = 0;
      Sim::Sim_File_System disk;
      disk.hide_removed_open_files = c.disk == Disk::fuse;
      disk.status_by_path = c.disk == Disk::fuse_by_paths;
      if (c.disk != Disk::local) disk.file_system_type = FUSE_SUPER_MAGIC;
      disk_in_use = &disk;
      auto run = handler(f.code, f.channels);
      run->build_save_path(0);
      run->initialise(nullptr, nullptr);
      const std::string run_folder = folder + date;
      std::vector<std::set<std::string>> frame_files;  // the files of each frame
      std::set<std::string> before;
      for (int i = 0; i < 30; ++i) {
        run->save_frame8(frame.data(), counter);
        std::set<std::string> now = folder_entries(run_folder), added;
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                            std::inserter(added, added.end()));
        frame_files.push_back(added);
        before = std::move(now);
      }
      ASSERT_EQ(counter, 30);
      std::set<std::string> expected;
      for (int i = 0; i < c.left; ++i)
        expected.insert(frame_files[size_t(i)].begin(), frame_files[size_t(i)].end());
      bool acted = false;
      disk.after_write = [&](const std::string& path, size_t) {
        if (acted || path.find(f.frame_31) == std::string::npos) return;
        acted = true;
        const std::string open_name = fs::path(path).filename().string();
        switch (c.act) {
          case Act::delete_newest_two:
          case Act::delete_all:
            for (const auto& name : folder_entries(run_folder)) {
              if (c.act == Act::delete_all || !expected.count(name)) {
                EXPECT_EQ(disk.remove(run_folder + "/" + name), 0) << name;
              }
            }
            break;
          case Act::delete_folder: fs::remove_all(run_folder); break;
          case Act::rename_folder:
            fs::rename(run_folder, renamed);
            if (c.disk == Disk::local) {
              EXPECT_EQ(disk.remove(renamed + "/" + open_name), 0);
            }
            break;
        }
      };
      const std::string text = thrown_text([&] { run->save_frame8(frame.data(), counter); });
      EXPECT_TRUE(acted);
      switch (c.text) {
        case Text::plain: {
          EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
          const std::string where = " while saving to the following path:\n\n" + run_folder;
          EXPECT_EQ(text.substr(text.size() - std::min(text.size(), where.size())), where);
          break;
        }
        case Text::moved:
          EXPECT_EQ(text, "The capture folder " + run_folder +
                              " was renamed or moved while the capture was writing to it, so "
                              "the capture was stopped; the 30 frames saved before are in it "
                              "under its new name.");
          break;
        case Text::missing: EXPECT_EQ(text, folder_missing_text(run_folder, 30)); break;
      }
      EXPECT_EQ(counter, c.left);
      EXPECT_EQ(run->frames_stored(), c.left);
      run.reset();
      // The frames counted are whole where the run's folder is now, and nothing else is.
      const std::string now = c.act == Act::rename_folder ? renamed : run_folder;
      if (c.act == Act::rename_folder)
        for (int i = c.left; i < 30; ++i)
          expected.insert(frame_files[size_t(i)].begin(), frame_files[size_t(i)].end());
      EXPECT_EQ(fs::exists(now) ? folder_entries(now) : std::set<std::string>(), expected);
      if (f.channels == 1) {
        const size_t samples = size_t(width) * height;
        const std::vector<uint8_t> grey(frame.begin(), frame.begin() + samples);
        for (const auto& name : expected)
          EXPECT_TRUE(decoded_grey(now + "/" + name, f.code, samples) == grey) << name;
      }
    }
  }
}

ino_t file_number(const std::string& path) {
  struct stat s {};
  EXPECT_EQ(::stat(path.c_str(), &s), 0) << path;
  return s.st_ino;
}

// A frame file deleted while it is written, and another program's file made at its name by
// then, or just after the writer has closed the deleted file, when the system may give the new
// file the deleted one's inode number (ext4 does): the failed frame's clean-up leaves that file
// alone.
TEST_F(Save_Run, AFailedFrameLeavesAnotherFileAtItsNameAlone) {
  const std::string other = "another program's file";
  for (const bool after_the_close : {false, true}) {
    for (const int32_t format : {format_fits, format_tiff, format_png, format_bmp}) {
      SCOPED_TRACE(testing::Message() << format << (after_the_close ? ", after the close" : ""));
      fs::remove_all(folder);
      counter = 0;
      Sim::Sim_File_System disk;
      disk_in_use = &disk;
      auto run = handler(format);
      save_three_frames(*run);
      std::string deleted;
      ino_t number = 0;
      bool made = false;
      const auto make_other = [&] {
        made = true;
        write_file(deleted, other);
        if (after_the_close) disk.inode_numbers[file_number(deleted)] = number;
      };
      disk.after_write = [&](const std::string& path, size_t) {
        if (!deleted.empty()) return;
        deleted = path;
        number = file_number(path);
        fs::remove(path);
        if (!after_the_close) make_other();
      };
      disk.after_close = [&](const std::string& path) {
        if (path == deleted && !made) make_other();
      };
      const std::string text = thrown_text([&] { run->save_frame8(frame.data(), counter); });
      EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
      EXPECT_TRUE(made);
      EXPECT_EQ(counter, 3);
      run.reset();
      EXPECT_EQ(fs::exists(deleted) ? read_file(deleted) : std::string("(none)"), other);
    }
  }
}

// File systems that tell a move from a deletion otherwise than a local one. NFS answers the
// status of a folder or file deleted on the server with ESTALE: a deletion. FUSE answers
// ENOENT for one that was deleted, and a FUSE file system that works by paths answers so
// also for one renamed behind it (on its server, in the folder it mirrors), or for a file
// that has another link and lost the one it was opened by. FUSE and network file systems
// may keep a link to a file deleted while it is open, under a name of their own, and an NFS
// client keeps it as ".nfs…" with one link until its last close: a path gone there tells
// nothing, and the run stops as where no links are counted. No text then says that frames
// are kept under a new name, no run whose file is gone goes on, and a container that may
// only have moved is finished where it is, with the frames it holds.
TEST_F(Save_Run, GoneWhereLinkCountsDoNotTellAMove) {
  enum class Act { delete_folder, delete_file, rename_folder, link_and_unlink };
  struct Case {
    const char* name;
    int status_errno;      // for a file or folder with no link left; 0 none
    bool status_by_path;   // the status is looked up by the path opened
    uint32_t file_system;  // the type reported
    bool nfs_stand_in;     // a file removed while open is kept as ".nfs…"
    Act act;
    bool containers_only;
    bool deleted;  // the text: deleted, or deleted or moved
  };
  const Case cases[] = {
      {"FUSE, folder deleted", ENOENT, false, FUSE_SUPER_MAGIC, false, Act::delete_folder, false,
       false},
      {"NFS, folder deleted on the server", ESTALE, false, NFS_SUPER_MAGIC, false,
       Act::delete_folder, false, true},
      {"FUSE with hard_remove, file deleted", ENOENT, false, FUSE_SUPER_MAGIC, false,
       Act::delete_file, true, false},
      {"FUSE, folder renamed", 0, false, FUSE_SUPER_MAGIC, false, Act::rename_folder, false,
       false},
      {"FUSE by paths, folder renamed behind it", 0, true, FUSE_SUPER_MAGIC, false,
       Act::rename_folder, false, false},
      {"FUSE by paths, folder deleted behind it", 0, true, FUSE_SUPER_MAGIC, false,
       Act::delete_folder, false, false},
      {"FUSE by paths, file linked elsewhere and unlinked", 0, true, FUSE_SUPER_MAGIC, false,
       Act::link_and_unlink, true, false},
      {"NFS, folder renamed", 0, false, NFS_SUPER_MAGIC, false, Act::rename_folder, false, false},
      {"NFS, file deleted while open", 0, false, NFS_SUPER_MAGIC, true, Act::delete_file, true,
       false}};
  struct Format {
    int32_t code;
    const char* container;  // empty: a file per frame
  };
  const Format formats[] = {{format_ser, "SER"}, {format_avi, "AVI"}, {format_avi_linux, "AVI"},
                            {format_fits, ""},   {format_tiff, ""},    {format_png, ""},
                            {format_bmp, ""}};
  const std::string renamed = folder + "/Jupiter 2023-08-14";
  for (const Case& c : cases) {
    for (const Format& f : formats) {
      if (c.containers_only && !*f.container) continue;
      SCOPED_TRACE(testing::Message() << c.name << ", format " << f.code);
      fs::remove_all(folder);
      counter = 0;
      Sim::Sim_File_System disk;
      disk.removed_status_errno = c.status_errno;
      disk.status_by_path = c.status_by_path;
      disk.file_system_type = c.file_system;
      disk.keep_removed_open_files = c.nfs_stand_in;
      disk_in_use = &disk;
      auto run = handler(f.code);
      const std::set<std::string> written = save_three_frames(*run);
      ASSERT_EQ(counter, 3);
      const std::string file = run->writer()->file_path();
      const std::string linked = folder + date + "/Linked";
      switch (c.act) {
        case Act::delete_folder: fs::remove_all(folder + date); break;
        case Act::delete_file: ASSERT_EQ(disk.remove(file), 0); break;
        case Act::rename_folder: fs::rename(folder + date, renamed); break;
        case Act::link_and_unlink:
          fs::create_hard_link(file, linked);
          ASSERT_EQ(disk.remove(file), 0);
          break;
      }

      const std::string text = thrown_text([&] { run->save_frame8(frame.data(), counter); });
      if (!*f.container && c.deleted) {
        EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
        const std::string where = " while saving to the following path:\n\n" + folder + date;
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), where.size())), where);
      } else if (!*f.container) {
        EXPECT_EQ(text, folder_missing_text(folder + date, 3));
      } else if (c.deleted) {
        EXPECT_EQ(text, std::string("The ") + f.container + " file " + file +
                            " was deleted while the capture was writing to it (perhaps with "
                            "its folder), so none of its frames could be kept.");
      } else {
        EXPECT_EQ(text, no_longer_at_its_path(f.container, file));
      }
      EXPECT_EQ(text.find("under its new name"), std::string::npos) << text;
      EXPECT_EQ(counter, 0);
      EXPECT_EQ(run->frames_stored(), 0);
      // The next frame, and the end of the run, meet the same.
      EXPECT_EQ(thrown_text([&] { run->save_frame8(frame.data(), counter); }), text);
      if (*f.container) {
        EXPECT_EQ(thrown_text([&] { run->finalise(counter); }), text);
      }
      EXPECT_EQ(counter, 0);
      Log_Capture log;
      run.reset();
      EXPECT_EQ(log.take().find("Unable to finalise"), std::string::npos);

      const std::string now_at = c.act == Act::link_and_unlink ? linked
                                 : c.act == Act::rename_folder
                                     ? renamed + "/" + fs::path(file).filename().string()
                                     : std::string();
      if (*f.container && !now_at.empty()) {
        // Finished as it stands: it holds the three frames, whole.
        const Probe p = ffprobe(now_at);
        EXPECT_EQ(p.err, "");
        EXPECT_EQ(p.frames, 3);
        EXPECT_EQ(p.header_frames, "3");
      }
      if (!*f.container && c.act == Act::rename_folder) {
        // The frames are there, and nothing else.
        EXPECT_EQ(folder_entries(renamed), written);
      }
      if (c.act == Act::delete_file) {
        // Nothing of the file is left, also not a stand-in of the NFS client.
        EXPECT_TRUE(folder_entries(folder + date).empty());
      }
    }
  }
}

// Frames every 100 ms against an interval of 5 s: the first offered frame opens the interval;
// each save restarts it at the next frame offered.
TEST_F(Save_Run, TimeLapseGate) {
  state.capture_mode = 2;
  for (auto [interval, expected] :
       {std::pair{5000, std::vector<int>{5000, 10100}}, {0, std::vector<int>{}}}) {
    SCOPED_TRACE(interval);
    state.timelapse_interval_ms = interval;
    fs::remove_all(folder);
    auto run = handler(format_png);
    run->build_save_path(0);
    run->initialise(nullptr, nullptr);
    std::vector<int> saved_at;
    counter = 0;
    for (int t = 0; t <= 12000; t += 100) {
      const int before = counter;
      run->save_frame8(frame.data(), counter);
      if (counter != before) saved_at.push_back(t);
      clock.advance(std::chrono::milliseconds(100));
    }
    if (interval == 0)
      EXPECT_EQ(saved_at.size(), 121u);  // every frame
    else
      EXPECT_EQ(saved_at, expected);
    EXPECT_EQ(run->frames_stored(), counter);
    run->hand_back(settings);
  }
}

TEST_F(Save_Run, AviFrameEstimate) {
  settings.run_duration_frames = 500;
  settings.run_duration_min = 2;
  settings.run_duration_sec = 30;
  settings.run_duration_tlaps_frames = 60;
  const std::pair<int32_t, int32_t> cases[] = {{0, 700}, {1, 3950}, {2, 260}, {3, 0}, {4, 0}};
  for (auto [mode, frames] : cases) {
    state.capture_mode = mode;
    EXPECT_EQ(handler(format_ser)->avi_frame_estimate(), frames) << mode;
  }
}

// The engine's own detector gates the frames: only frames with motion are kept, or during the
// motion dialog's test only frames without.
TEST_F(Save_Run, MotionGate) {
  Motion_Settings motion;
  motion.threshold = 10;
  state.motion_settings = &motion;
  const size_t pixels = size_t(width) * height;
  const std::vector<uint8_t> still(pixels, 40), bright(pixels, 200);
  const std::vector<const std::vector<uint8_t>*> stream{&still, &still, &bright, &still, &bright};
  for (bool test_running : {false, true}) {
    SCOPED_TRACE(test_running);
    motion.test_running = test_running;
    fs::remove_all(folder);
    auto run = handler(format_png);
    Orvix::Motion_Detector detector(width, height, &state, nullptr);
    run->attach_motion_detector(&detector);
    run->set_motion_gating(true);
    run->build_save_path(0);
    run->initialise(nullptr, nullptr);
    counter = 0;
    for (const auto* f : stream) run->save_frame8(f->data(), counter);
    EXPECT_EQ(counter, test_running ? 3 : 2);
    run->hand_back(settings);
  }

  // 16-bit frames reach the detector as their high bytes.
  motion.test_running = false;
  auto run = handler(format_png, 1, 16);
  Orvix::Motion_Detector detector(width, height, &state, nullptr);
  run->attach_motion_detector(&detector);
  run->set_motion_gating(true);
  run->build_save_path(0);
  run->initialise(nullptr, nullptr);
  const std::vector<uint16_t> still16(pixels, 0x2800), bright16(pixels, 0xC8FF);
  counter = 0;
  for (const auto* f : {&still16, &still16, &bright16, &still16}) run->save_frame16(f->data(), counter);
  EXPECT_EQ(counter, 1);

  // Gating without a detector passes every frame.
  auto ungated = handler(format_png);
  ungated->set_motion_gating(true);
  ungated->initialise(nullptr, nullptr);
  counter = 0;
  ungated->save_frame8(still.data(), counter);
  EXPECT_EQ(counter, 1);
}

TEST_F(Save_Run, MasterFramesTakeTheLongerPrefix) {
  auto run = handler(format_tiff);
  run->build_save_path(0);
  run->initialise(nullptr, nullptr);
  run->save_frame8(frame.data(), counter);
  run->append_to_base_name("_master");
  run->save_frame8(frame.data(), counter);
  EXPECT_EQ(run->writer()->file_path(), folder + date + "/Jupiter_master__000042__data.tif");
  EXPECT_NE(thrown_text([&] { run->append_to_base_name("/../x"); }).find("cannot be used"),
            std::string::npos);
  EXPECT_EQ(run->save_parameters().prefix, "Jupiter_master");
}

TEST_F(Save_Run, HistogramImage) {
  fs::create_directories(folder + date);
  settings.run_folder = date;
  settings.index = 42;
  for (bool png : {true, false}) {
    settings.extension = png ? ".png" : ".tif";
    Save_Handler image(settings, 64, 32, png, {nullptr, &clock});
    const auto picture = pattern<uint8_t>(64 * 32 * 3);
    image.save_image(picture.data());
    EXPECT_EQ(image.writer()->file_path(),
              folder + date + "/Jupiter__000041__histogram" + settings.extension);
    EXPECT_EQ(image.save_parameters().index, 42);
  }
  settings.prefix = "a/b";
  EXPECT_NE(thrown_text([&] { Save_Handler image(settings, 64, 32, true); }).find("cannot be used"),
            std::string::npos);
}

}  // namespace
