// A run whose folder is renamed while it records a SER or AVI file: the file is finished under
// the folder's new name, and the capture log goes beside it there. Where nothing tells the
// rename from a deletion, the run stops, but the file is still finished.

#include <gtest/gtest.h>
#include <linux/magic.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Engine_Rig.h"
#include "File_Readers.h"
#include "app/Ovx_SendEvent.h"
#include "engine/capture/ktr_Engine.h"
#include "sim/Sim_File_System.h"
#include "support/Test_Home.h"

namespace {

using namespace Engine_Test;
using Orvix::ktr_Engine;
namespace fs = std::filesystem;

constexpr uint16_t W = 16, H = 12;
constexpr size_t pixels = size_t{W} * H;

Sim::Camera_Setup mono_raw8() {
  Sim::Camera_Setup s;
  s.width = W;
  s.height = H;
  s.format = ktr_Engine::raw8;
  s.kind = 1;
  return s;
}

// The one folder the run made in `save_folder` (its date folder).
std::string run_folder_in(const std::string& save_folder) {
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(save_folder))
    if (entry.is_directory()) folders.push_back(entry.path().string());
  return folders.size() == 1 ? folders[0] : std::string();
}

// The camera's frames `first` to `last`, one after the other.
std::string frames_joined(int first, int last) {
  std::string joined;
  for (int k = first; k <= last; ++k) {
    const auto frame = pattern8(pixels, k);
    joined.append(frame.begin(), frame.end());
  }
  return joined;
}

// The SER (`ser`) or AVI container `file` counts `frames` in its header and holds as many.
void expect_frames(const std::string& file, bool ser, int frames) {
  if (ser) {
    const Ser_Content content = read_ser(file);
    ASSERT_TRUE(content.ok);
    EXPECT_EQ(content.frame_count, static_cast<uint32_t>(frames));
  } else {
    EXPECT_EQ(ffprobe_header_frames(file), frames);
    EXPECT_EQ(ffprobe_frame_count(file), frames);
  }
}

// Frames 2 to 10 are saved; the run's folder is renamed at frame 6. The container holds all
// nine frames under the folder's new name, and the log of the run lies beside it, without a
// warning.
TEST(Moved_Run, LogGoesBesideTheContainerInTheRenamedFolder) {
  struct Case {
    int32_t format;
    const char* extension;
  };
  for (const Case c : {Case{3, ".ser"}, Case{0, ".avi"}, Case{1, ".avi"}}) {
    SCOPED_TRACE(c.format);
    Engine_Rig rig(mono_raw8());
    const std::string save_folder = fresh_folder("Capture" + std::to_string(c.format));
    rig.save_into(save_folder, c.format);
    rig.make<ktr_Engine>();
    rig.create_preview();
    rig.camera->generator = [](int k) { return Sim::Grab_Step::frame8(pattern8(pixels, k)); };
    const std::string renamed = save_folder + "/Renamed";
    Capture_State* state = &rig.state;
    rig.camera->on_grab = [state, save_folder, renamed](int k) {
      if (k == 2) state->saving = true;
      if (k == 6) fs::rename(run_folder_in(save_folder), renamed);
      if (k == 10) state->finish_capture = true;
    };
    rig.start();
    ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED, 1, std::chrono::minutes(2)));
    rig.stop();

    EXPECT_EQ(rig.capture_target.with_id(ID_CAPTURE_FINISHED).at(0).value, 9);
    for (const auto& warning : rig.capture_target.with_id(ID_WARNING_TEXT))
      ADD_FAILURE() << warning.text;
    EXPECT_EQ(rig.capture_target.count(ID_CAPTURE_ERROR_TEXT), 0);
    EXPECT_TRUE(rig.state.log_written.load());
    EXPECT_EQ(run_folder_in(save_folder), renamed);

    const auto logs = rig.saved_files("__log.txt");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], renamed + "/Run-000001__log.txt");
    EXPECT_NE(read_file(logs[0]).find("Frames Captured         = 9\n"), std::string::npos);

    const auto files = rig.saved_files(c.extension);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], renamed + "/Run__000001__data" + c.extension);
    expect_frames(files[0], c.format == 3, 9);
    // The Linux layout stores its rows bottom up.
    if (c.format != 1) {
      EXPECT_EQ(ffmpeg_frames(files[0], "gray"), frames_joined(2, 10));
    }
  }
}

// The folder renamed behind a FUSE mount that works by paths (on its server, say): the file's
// own status then fails as for one deleted, and nothing tells that it moved. The run stops at
// the next frame with the text of a file deleted or moved and keeps no frame counted, and the
// file, finished where it now is, holds the four frames saved before.
TEST(Moved_Run, BehindAFuseMountTheFileIsFinishedWhereItIs) {
  struct Case {
    int32_t format;
    const char* extension;
    const char* container;
  };
  for (const Case c : {Case{3, ".ser", "SER"}, Case{0, ".avi", "AVI"}}) {
    SCOPED_TRACE(c.format);
    Engine_Rig rig(mono_raw8());
    const std::string save_folder = fresh_folder("Capture" + std::to_string(c.format));
    rig.save_into(save_folder, c.format);
    Sim::Sim_File_System disk;
    disk.status_by_path = true;
    disk.file_system_type = FUSE_SUPER_MAGIC;
    Orvix::Video_Engine& engine = rig.make<ktr_Engine>();
    engine.set_file_seam(&disk);
    rig.camera->generator = [](int k) { return Sim::Grab_Step::frame8(pattern8(pixels, k)); };
    const std::string renamed = save_folder + "/Renamed";
    Capture_State* state = &rig.state;
    rig.camera->on_grab = [state, save_folder, renamed](int k) {
      if (k == 2) state->saving = true;
      if (k == 6) fs::rename(run_folder_in(save_folder), renamed);
    };
    rig.start();
    ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_ERROR_TEXT));
    rig.stop();

    const auto files = rig.saved_files(c.extension);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], renamed + "/Run__000001__data" + c.extension);
    const std::string text = rig.capture_target.with_id(ID_CAPTURE_ERROR_TEXT).at(0).text;
    EXPECT_NE(text.find(std::string("The ") + c.container + " file "), std::string::npos) << text;
    EXPECT_NE(text.find(" is no longer where the capture was writing it (it was deleted or "
                        "moved, perhaps with its folder), so the capture was stopped; if it was "
                        "moved, it holds the frames written before, finished."),
              std::string::npos)
        << text;
    EXPECT_EQ(rig.capture_target.count(ID_CAPTURE_FINISHED), 0);
    expect_frames(files[0], c.format == 3, 4);
    EXPECT_EQ(ffmpeg_frames(files[0], "gray"), frames_joined(2, 5));
  }
}

}  // namespace
