#pragma once
// The base of the frame writers (SER, AVI, BMP, PNG, TIFF, FITS): the frame geometry, the
// binding to the error text of the object that drives the writer, and the naming of every
// output file of a run. Names are
//   <save folder><run folder>/<prefix>__<index>[__<time stamp>][__R|__G|__B]__data<extension>
// with "__histogram" in place of "__data" for the single histogram image, and
//   <save folder><run folder>/DSLR_RAW/<prefix>-<index>[__<time stamp>]__data
// for a DSLR's own raw file. The index is six digits, 0 to 99999, and restarts at 0.
//
// Files are created exclusively: a name that is taken (an index repeated after a crash) is
// never overwritten; the writer moves on to the next index and logs it. A frame that fails
// leaves none of its files behind: a stacking program pointed at the folder would stumble on
// a truncated one. The indexes it took stay used.
//
// A writer is driven by one thread at a time and takes no locks. Building a name copies into
// strings sized when the run starts, so it allocates nothing frame by frame; the record of the
// run's frame files allocates only past its first thousand.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/User_Settings.h"
#include "app/User_Settings_Rules.h"
#include "output/File_Seam.h"
#include "output/Output_Clock.h"

namespace Orvix {

// The platform the writers work on; a null member means the system's.
struct Output_Seams {
  File_Seam* files = nullptr;
  Output_Clock* clock = nullptr;
};

// Throws std::runtime_error with a text for the user when `text` cannot go into a file name:
// it contains "/" or a null character, or is "..". `what` names the text ("The file name
// prefix").
void check_file_name_text(std::string_view text, std::string_view what);

// The save folder of the settings without trailing "/", so that the run folder (which
// starts with "/") can follow it directly. "/" itself becomes the empty text.
std::string normalised_save_folder(const std::string& path);

class Output_Engine {
 public:
  // Indexes run from 0 to this value and then restart at 0.
  static constexpr int32_t last_index = file_index_max;

  virtual ~Output_Engine();
  Output_Engine(const Output_Engine&) = delete;
  Output_Engine& operator=(const Output_Engine&) = delete;

  // True when the frame is stored; on failure the error text says why and the result is
  // false. `frame` holds width x height x channels samples, first row first.
  virtual bool write_frame8(const uint8_t* frame) = 0;
  // Container writers create their file here; the others have nothing to do.
  virtual bool open() { return true; }
  virtual bool close(int32_t frames_saved);
  // "SER" or "AVI" for container writers, empty for the others.
  virtual std::string get_container_name() const { return {}; }
  // Writers that cannot store 16-bit frames refuse them with
  // "Save format not supported for your specific settings.".
  virtual bool write_frame16(const uint16_t* frame);

  // Takes the run's naming data: the save folder, run folder, prefix, extension, next index
  // and time-stamp switches. The writer writes the advanced index back into `settings`,
  // which must outlive it. Throws std::runtime_error when the prefix or the extension
  // cannot go into a file name.
  void set_base_name(User_Settings& settings);
  // Builds the next file path and consumes one index.
  void make_frame_file_name(bool with_channel_suffix);
  // The local time now as "22-15-07", or "2023-08-14__22-15-07" with the advanced switch.
  void make_time_stamp();
  // The DSLR raw path of the current index; the index is not consumed (the frame file of
  // the same exposure consumes it).
  void make_raw_file_name();
  const std::string& get_raw_file_name();

  const std::string& file_path() const { return file_name_; }
  // The folder files are written to, ending in "/".
  const std::string& folder_path() const { return folder_; }
  const std::string& time_stamp_text() const { return time_stamp_; }
  int32_t next_index() const { return frame_index_; }
  // True once the writer has found its output gone from the disk: its container deleted while
  // it was written, or the run's folder deleted. Nothing the run stored is kept then, and the
  // writer stores nothing more.
  bool output_lost() const { return output_lost_; }
  // True once a frame file could not be created, or lost its name, where the run's folder
  // was renamed or moved (perhaps with a folder above it): the files written before are kept
  // in it under its new name.
  bool folder_moved() const { return folder_moved_; }
  // True once a frame file could not be created, or closed, because the run's folder is gone
  // from its path where the file system does not tell a move from a deletion: the files
  // written before may be in it under a new name, or gone with it. The output counts as lost.
  bool folder_missing() const { return folder_missing_; }
  // The frames of this writer's run that were kept, and then found gone once a frame file
  // lost its name (each with a file deleted, or replaced by another file), since the last
  // call: the run's count goes down by them. The frame files still there are looked up by
  // their names in the run's folder, wherever it is, and must be the files written.
  int32_t take_frames_gone();
  // The folder of folder_path(), held open from the writer's first file on (not open before,
  // nor where the file system cannot hold it): it stays the folder of the run's files when
  // it is renamed or moved, so that files that belong with them can still be made in it.
  Output_File& run_folder() { return run_folder_; }

  // Logs `prefix` followed by the four numbers joined by " / ".
  static void log_writer_parameters(std::string_view prefix, int64_t a, int64_t b, int64_t c,
                                    int64_t d, int colour);
  // The index before and after `index`, within 0 to 99999 (0 is preceded by 99999; anything
  // above 99999 or below 0 is followed by 0).
  static int32_t previous_index(int32_t index);
  static int32_t following_index(int32_t index);

 protected:
  explicit Output_Engine(const Output_Seams& seams);

  // Names the next frame file and creates it exclusively; a name that is taken is logged
  // and the next index tried. Not open, errno set, when no file could be created: when the
  // run's folder is missing, the output is lost if it was deleted, and the folder counts as
  // moved if it still has a name elsewhere.
  Output_File create_frame_file(bool with_channel_suffix);
  // The file just created could not be completed: it is closed and its name removed, from
  // the run's folder wherever that is, where the name can be shown to be this file (while it
  // is open, or after a close that failed with the file still named). A failure that says
  // the file is gone (ENOENT) looks at the run's files as close_frame_file does. errno stays
  // as the failure left it, for the failure text.
  void discard_frame_file(Output_File& file);
  // The last `files` frame files kept are no frame after all (the planes of a frame whose
  // next plane failed): each goes from the run's folder where its name is still that file.
  void discard_kept_files(size_t files);
  // Closes a frame file just written and keeps it as one of the run's. False, errno set,
  // when it cannot be closed or has lost its name meanwhile (ENOENT); found so before its
  // close, it is left open for discard_frame_file. A lost name has the run's files looked
  // at: the output is lost when the run's folder went, or when none of the frames kept is
  // still there, and the frames gone are counted otherwise (take_frames_gone).
  bool close_frame_file(Output_File& file);
  // For a container writer, before each frame and at close: true, with the error text set,
  // when its output is lost, which is noticed here by `file` having lost its name. A file
  // that was deleted is let go. A file that is only missing from its path (where the file
  // system does not tell a move from a deletion) stays open, for the writer to finish and
  // close: it may only have moved. A file that was moved is written on; the change is
  // logged. `container` names the kind of file ("SER").
  bool container_lost(Output_File& file, const char* container);
  // For a container writer, the close of its finished file: failed, errno set, when it cannot
  // be closed; lost when it lost its name while it was finished, its output lost then with
  // the text of container_lost, which stands. A file already found missing from its path is
  // closed as it stands.
  enum class Container_Close { closed, failed, lost };
  Container_Close close_container(Output_File& file, const char* container);
  // For the single-image writers, before set_base_name: the image takes the index of the
  // most recent frame file, and the settings' index is where it was once the image is named.
  void use_image_naming(User_Settings& settings);

  User_Settings* settings_ = nullptr;
  std::string* error_text_ = nullptr;
  std::string channel_suffix_;  // "__R", "__G" or "__B" while colour planes go to own files
  uint16_t bit_depth_ = 0;
  uint16_t channels_ = 0;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  size_t prefix_length_ = 0;  // leading characters of file_name_ fixed for the run
  std::string file_name_;
  bool image_naming_ = false;
  std::string index_text_;
  std::string time_stamp_;
  std::string folder_;
  std::string prefix_;
  std::string extension_;
  std::string raw_extension_;  // stays empty: the raw name ends in "__data"
  std::string data_suffix_;
  std::string raw_file_name_;
  int32_t frame_index_ = 0;
  bool output_lost_ = false;
  bool container_moved_ = false;  // logged once
  // Gone from its path where the file system does not tell a move from a deletion (it counts
  // no links, or its link counts do not tell): deleted or moved, and finished as it stands.
  bool container_missing_ = false;
  bool folder_moved_ = false;
  bool folder_missing_ = false;
  // The run's folder, held from the writer's first file on: to tell whether it was moved or
  // deleted when a later frame file cannot be created in it, to remove a file of a failed
  // frame where it now is, and to put the capture log beside the run's files.
  Output_File run_folder_;
  // Frame files a frame: three for a colour frame of plane files.
  size_t files_per_frame_ = 1;
  File_Seam& files_;
  Output_Clock& clock_;

 private:
  int32_t image_index_ = 0;  // the settings' index an image leaves in place

  // A frame file kept: its name in folder_path() (at name_at in kept_names_) and, when its
  // status could be read, its identity.
  struct Kept_File {
    size_t name_at = 0;
    size_t name_length = 0;
    File_Identity identity;
    bool known = false;
  };
  // The run's frame files, in the order written, so that the frames still there can be told
  // once files went. The names share one string. Both are sized for kept_files_reserved files
  // when the run is named, so that frames do not allocate, and grow by doubling beyond.
  static constexpr size_t kept_files_reserved = 1024;
  std::vector<Kept_File> kept_files_;
  std::string kept_names_;
  int32_t frames_gone_ = 0;
  // The run's files were looked at for the failure of the current frame file.
  bool files_looked_at_ = false;

  void format_index(int32_t index);
  // True when `path` names a file directly in folder_path().
  bool in_run_folder(const std::string& path) const;
  // A frame file lost its name (ENOENT): the output is lost when the run's folder is gone
  // from its path (deleted, or where nothing tells a move from a deletion) or none of the
  // frames kept is left, and the frames whose files went are counted otherwise. Once for
  // each frame file. errno is kept.
  void note_run_files_gone();
  // The run's folder was found renamed or moved: logged once.
  void note_folder_moved();
  void keep_frame_file(const File_Identity* identity);
  std::string kept_name(const Kept_File& file) const;
  bool kept_file_there(const Kept_File& file);
  // Removes the file of `identity` at `path`, from the run's folder wherever that now is when
  // the path is in it; a name that is another file's stays. A failure is logged; errno kept.
  void remove_run_file(const std::string& path, const File_Identity& identity);
  // The container is lost: deleted, or gone from its path where the file system does not
  // tell a move (`fate` missing). Logged.
  void lose_container(Output_File::Fate fate, const char* container);
  // The error text of a lost container.
  void lost_container_text(const char* container);
};

}  // namespace Orvix
