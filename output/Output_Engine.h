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
// strings sized when the run starts, so it allocates nothing frame by frame.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
  // True once a frame file could not be created because the run's folder was renamed or
  // moved (perhaps with a folder above it): the files written before are kept in it under
  // its new name.
  bool folder_moved() const { return folder_moved_; }
  // True once a frame file could not be created, or closed, because the run's folder is gone
  // from its path where the file system does not tell a move from a deletion: the files
  // written before may be in it under a new name, or gone with it. The output counts as lost.
  bool folder_missing() const { return folder_missing_; }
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
  // The file just created could not be completed: it is closed and removed, also from the
  // run's folder, wherever that is, when its close found it gone from its path. A failure
  // that says the file is gone (ENOENT) loses the output as close_frame_file does. errno
  // stays as the failure left it, for the failure text.
  void discard_frame_file(Output_File& file);
  // Removes a file this writer created, from the run's folder wherever that now is; a
  // failure to remove it is logged. errno is kept.
  void remove_created_file(const std::string& path);
  // Closes a frame file just written. False, errno set, when it cannot be closed or has
  // lost its name meanwhile (ENOENT); when the run's folder, or the file kept before it, has
  // gone with it, the output is lost.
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
  // The path of the frame file closed last, kept whole: the run's files are gone when it is.
  std::string last_kept_;
  File_Seam& files_;
  Output_Clock& clock_;

 private:
  int32_t image_index_ = 0;  // the settings' index an image leaves in place

  void format_index(int32_t index);
  // True when `path` names a file directly in folder_path().
  bool in_run_folder(const std::string& path) const;
  // A frame file lost its name (ENOENT): the output is lost when the run's folder, or the file
  // kept last, is gone too. errno is kept.
  void note_run_files_gone();
  // The container is lost: deleted, or gone from its path where the file system does not
  // tell a move (`fate` missing). Logged.
  void lose_container(Output_File::Fate fate, const char* container);
  // The error text of a lost container.
  void lost_container_text(const char* container);
};

}  // namespace Orvix
