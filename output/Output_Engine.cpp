#include "output/Output_Engine.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "app/Log_Line.h"
#include "app/Text_Routines.h"
#include "app/User_Settings_Rules.h"

namespace Orvix {

void check_file_name_text(std::string_view text, std::string_view what) {
  if (!file_name_text_allowed(text)) throw std::runtime_error(file_name_text_refusal(text, what));
}

std::string normalised_save_folder(const std::string& path) {
  std::string folder = path;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder;
}

Output_Engine::Output_Engine(const Output_Seams& seams)
    : files_(seams.files ? *seams.files : system_file_seam()),
      clock_(seams.clock ? *seams.clock : system_output_clock()) {
  index_text_.reserve(16);
  time_stamp_.reserve(32);
  log_line("[OUTPUT] Constructed Output Engine", 33);
}

Output_Engine::~Output_Engine() { log_line("[OUTPUT] Destroyed Output Engine", 34); }

bool Output_Engine::close(int32_t) { return true; }

bool Output_Engine::write_frame16(const uint16_t*) {
  if (error_text_) *error_text_ = "Save format not supported for your specific settings.";
  return false;
}

void Output_Engine::log_writer_parameters(std::string_view prefix, int64_t a, int64_t b,
                                          int64_t c, int64_t d, int colour) {
  if (!verbose_log.load(std::memory_order_relaxed) && !file_log.load(std::memory_order_relaxed))
    return;
  std::string line(prefix);
  line += std::to_string(a) + " / " + std::to_string(b) + " / " + std::to_string(c) + " / " +
          std::to_string(d);
  log_line(line, colour);
}

int32_t Output_Engine::previous_index(int32_t index) {
  return index <= 0 ? last_index : index - 1;
}

int32_t Output_Engine::following_index(int32_t index) {
  // Compared as unsigned, so that a negative index also restarts at 0.
  const uint32_t next = static_cast<uint32_t>(index) + 1u;
  return next > static_cast<uint32_t>(last_index) ? 0 : static_cast<int32_t>(next);
}

void Output_Engine::use_image_naming(User_Settings& settings) {
  image_naming_ = true;
  image_index_ = settings.index;
  settings.index = previous_index(settings.index);
}

void Output_Engine::set_base_name(User_Settings& settings) {
  check_file_name_text(settings.prefix, "The file name prefix");
  check_file_name_text(settings.extension, "The file name extension");
  settings_ = &settings;
  // An index below 0 only comes from an edited settings file; it would print as "-00001".
  frame_index_ = settings.index < 0 ? 0 : settings.index;
  extension_ = settings.extension;
  prefix_ = settings.prefix;
  std::string folder = normalised_save_folder(settings.path) + settings.run_folder + "/";
  if (folder != folder_) {
    run_folder_.reset();
    kept_files_.clear();
    kept_names_.clear();
  }
  folder_ = std::move(folder);
  file_name_ = folder_ + prefix_ + "__";
  prefix_length_ = file_name_.size();
  data_suffix_ = image_naming_ ? "__histogram" : "__data";
  // Room for the index, two stamps, a plane suffix, the data suffix and the extension.
  file_name_.reserve(prefix_length_ + 64 + extension_.size());
  if (kept_files_.capacity() == 0) {
    kept_files_.reserve(kept_files_reserved);
    kept_names_.reserve(kept_files_reserved * (file_name_.capacity() - folder_.size()));
  }
}

void Output_Engine::format_index(int32_t index) {
  char text[16];
  std::snprintf(text, sizeof text, "%06d", index);
  index_text_.assign(text);
}

void Output_Engine::make_frame_file_name(bool with_channel_suffix) {
  format_index(frame_index_);
  frame_index_ = following_index(frame_index_);
  if (settings_) settings_->index = frame_index_;

  file_name_.resize(prefix_length_);
  file_name_ += index_text_;
  if (settings_ && settings_->timestamp_toggle) {
    make_time_stamp();
    file_name_ += "__";
    file_name_ += time_stamp_;
  }
  if (with_channel_suffix) file_name_ += channel_suffix_;
  file_name_ += data_suffix_;
  file_name_ += extension_;
}

void Output_Engine::make_time_stamp() {
  const std::tm t = local_time_parts(clock_.wall_now());
  char text[64];
  if (settings_ && settings_->timestamp_adv)
    std::snprintf(text, sizeof text, "%02d-%02d-%02d__%02d-%02d-%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  else
    std::snprintf(text, sizeof text, "%02d-%02d-%02d", t.tm_hour, t.tm_min, t.tm_sec);
  time_stamp_.assign(text);
}

void Output_Engine::make_raw_file_name() {
  format_index(frame_index_);
  raw_file_name_ = folder_;
  raw_file_name_ += "DSLR_RAW/";
  raw_file_name_ += prefix_;
  raw_file_name_ += '-';
  raw_file_name_ += index_text_;
  if (settings_ && settings_->timestamp_toggle) {
    make_time_stamp();
    raw_file_name_ += "__";
    raw_file_name_ += time_stamp_;
  }
  raw_file_name_ += "__data";
  raw_file_name_ += raw_extension_;
}

const std::string& Output_Engine::get_raw_file_name() {
  make_raw_file_name();
  return raw_file_name_;
}

Output_File Output_Engine::create_frame_file(bool with_channel_suffix) {
  Output_File file;
  files_looked_at_ = false;
  for (int32_t attempt = 0; attempt <= last_index; ++attempt) {
    make_frame_file_name(with_channel_suffix);
    file = Output_File(files_, files_.create_new(file_name_));
    if (file || errno != EEXIST) break;
    log_line("[OUTPUT] The file exists already, moving on to the next index: " + file_name_, 35);
    errno = EEXIST;
  }
  const int error = errno;
  if (file && !run_folder_) run_folder_ = Output_File(files_, files_.open_folder(folder_));
  if (!file && error == ENOENT) {
    const Output_File::Fate folder_fate = run_folder_.fate(folder_);
    if (folder_fate == Output_File::Fate::moved) {
      note_folder_moved();
    } else {
      // The run's folder has gone, and every file the run wrote into it with it, unless the
      // file system cannot tell that it was not only moved.
      output_lost_ = true;
      folder_missing_ = folder_fate == Output_File::Fate::missing;
    }
  }
  if (image_naming_ && settings_) {
    settings_->index = image_index_;
    frame_index_ = previous_index(image_index_);
  }
  errno = error;
  return file;
}

void Output_Engine::note_folder_moved() {
  if (!folder_moved_)
    log_line("[OUTPUT] The run's folder " + folder_.substr(0, folder_.size() - 1) +
                 " was renamed or moved while frames were written to it; the files written "
                 "before are in it under its new name, and no further frame file can be made",
             31);
  folder_moved_ = true;
}

void Output_Engine::discard_frame_file(Output_File& file) {
  const int error = errno;
  // A write or close that fails so may have lost the run's files with it.
  if (error == ENOENT) note_run_files_gone();
  // Its name goes only where that name can be shown to be this file: while the file is open,
  // when no other file can have its inode number, or, once a close that failed has closed it,
  // where it still had its name at that close. A file closed without a name is left alone,
  // since its name may be another file's now. Renamed or moved with the run's folder, the file
  // goes from that folder, wherever it is now.
  File_Identity identity;
  if (file.identity(identity) && (file.is_open() || error != ENOENT))
    remove_run_file(file_name_, identity);
  file.reset();
  errno = error;
}

bool Output_Engine::close_frame_file(Output_File& file) {
  File_Identity identity;
  const bool known = file.identity(identity);
  Output_File::Fate fate = Output_File::Fate::in_place;
  if (file.close(file_name_, fate)) {
    keep_frame_file(known ? &identity : nullptr);
    return true;
  }
  const int error = errno;
  // The file went between its last write and its close.
  if (error == ENOENT) note_run_files_gone();
  errno = error;
  return false;
}

void Output_Engine::keep_frame_file(const File_Identity* identity) {
  const std::string_view name = std::string_view(file_name_).substr(folder_.size());

  kept_files_.push_back({kept_names_.size(), name.size(),
                         identity ? *identity : File_Identity{}, identity != nullptr});
  kept_names_ += name;
}

std::string Output_Engine::kept_name(const Kept_File& file) const {
  return kept_names_.substr(file.name_at, file.name_length);
}

void Output_Engine::discard_kept_files(size_t files) {
  files = std::min(files, kept_files_.size());
  const size_t first = kept_files_.size() - files;
  for (size_t i = first; i < kept_files_.size(); ++i) {
    if (kept_files_[i].known)
      remove_run_file(folder_ + kept_name(kept_files_[i]), kept_files_[i].identity);
  }
  kept_names_.resize(files == 0 ? kept_names_.size() : kept_files_[first].name_at);
  kept_files_.resize(first);
}

bool Output_Engine::kept_file_there(const Kept_File& file) {
  const std::string name = kept_name(file);
  struct stat named {};
  if (!file.known) {
    // Nothing tells whether it is the file written; a file at its name is taken for it.
    return run_folder_ ? run_folder_.holds_name(name)
                       : files_.path_status(folder_ + name, named) == 0;
  }
  if (run_folder_) return run_folder_.holds(name, file.identity);
  return files_.path_status(folder_ + name, named) == 0 && file.identity.names(named);
}

void Output_Engine::note_run_files_gone() {
  if (output_lost_ || files_looked_at_) return;
  files_looked_at_ = true;
  const int error = errno;
  const Output_File::Fate folder_fate = run_folder_.fate(folder_);
  if (folder_fate == Output_File::Fate::missing) {
    // Gone from its path where nothing tells whether it went with the run's files or moved
    // with them: nothing counts as kept.
    output_lost_ = true;
    folder_missing_ = true;
  } else if (folder_fate == Output_File::Fate::unlinked) {
    // Deleted, and every file the run wrote into it with it.
    output_lost_ = true;
  } else {
    // The folder stands, here or elsewhere. Of the run's frames, those with a file deleted or
    // replaced by now go from the count. A folder cannot always be removed with its files
    // (FUSE keeps a deleted file that is open under a hidden name in it until its close), so
    // a folder that stands may hold none of them.
    if (folder_fate == Output_File::Fate::moved) note_folder_moved();
    const size_t frames = kept_files_.size() / files_per_frame_;
    std::vector<Kept_File> files;
    std::string names;
    files.reserve(kept_files_.size());
    names.reserve(kept_names_.size());
    const auto take = [&](size_t from, size_t to) {
      for (size_t f = from; f < to; ++f) {
        Kept_File file = kept_files_[f];
        file.name_at = names.size();
        names += kept_name(file);
        files.push_back(file);
      }
    };
    size_t left = 0;
    for (size_t frame = 0; frame < frames; ++frame) {
      const size_t first = frame * files_per_frame_;
      bool there = true;
      for (size_t f = first; there && f < first + files_per_frame_; ++f)
        there = kept_file_there(kept_files_[f]);
      if (!there) continue;
      take(first, first + files_per_frame_);
      ++left;
    }
    // The planes already kept of a frame not yet whole stay, for that frame to discard.
    take(frames * files_per_frame_, kept_files_.size());
    kept_files_ = std::move(files);
    kept_names_ = std::move(names);
    frames_gone_ += int32_t(frames - left);
    if (frames > 0 && left == 0) output_lost_ = true;
  }
  errno = error;
}

int32_t Output_Engine::take_frames_gone() { return std::exchange(frames_gone_, 0); }

bool Output_Engine::in_run_folder(const std::string& path) const {
  return path.size() > folder_.size() && path.compare(0, folder_.size(), folder_) == 0 &&
         path.find('/', folder_.size()) == std::string::npos;
}

void Output_Engine::remove_run_file(const std::string& path, const File_Identity& identity) {
  const int error = errno;
  bool removed = false;
  if (run_folder_ && in_run_folder(path)) {
    removed = run_folder_.remove_inside(path.substr(folder_.size()), identity);
  } else {
    struct stat named {};
    if (files_.path_status(path, named) == 0) {
      if (identity.names(named))
        removed = files_.remove(path) == 0;
      else
        errno = ENOENT;
    }
  }
  if (removed) {
    log_line("[OUTPUT] Removed the incomplete file " + path, 35);
  } else if (errno != ENOENT) {
    log_line("[OUTPUT] Unable to remove the incomplete file " + path + ": " + errno_text(), 31);
  }
  errno = error;
}

bool Output_Engine::container_lost(Output_File& file, const char* container) {
  if (!output_lost_) {
    const Output_File::Fate fate = file.fate(file_name_);
    if (fate == Output_File::Fate::moved && !container_moved_) {
      container_moved_ = true;
      log_line(std::string("[OUTPUT] The ") + container + " file " + file_name_ +
                   " was renamed or moved (perhaps with its folder) while it was written; the "
                   "capture goes on writing to it and finishes it under its new name",
               35);
    }
    if (fate == Output_File::Fate::in_place || fate == Output_File::Fate::moved) return false;
    lose_container(fate, container);
    if (fate == Output_File::Fate::unlinked) file.reset();
  }
  lost_container_text(container);
  return true;
}

Output_Engine::Container_Close Output_Engine::close_container(Output_File& file,
                                                              const char* container) {
  const auto outcome = [](bool closed) {
    return closed ? Container_Close::closed : Container_Close::failed;
  };
  // Found gone from its path before: finished as it stands, and closed so.
  if (output_lost_) return outcome(file.close());
  Output_File::Fate fate = Output_File::Fate::in_place;
  const bool closed = file.close(file_name_, fate);
  file.reset();
  if (fate == Output_File::Fate::in_place || fate == Output_File::Fate::moved)
    return outcome(closed);
  // Removed while it was finished, after the last look at it before, up to its close: it keeps
  // nothing.
  lose_container(fate, container);
  lost_container_text(container);
  return Container_Close::lost;
}

void Output_Engine::lose_container(Output_File::Fate fate, const char* container) {
  output_lost_ = true;
  if (fate == Output_File::Fate::unlinked) {
    log_line(std::string("[OUTPUT] The ") + container +
                 " file was deleted while it was written: " + file_name_,
             31);
  } else {
    container_missing_ = true;
    log_line(std::string("[OUTPUT] The ") + container + " file is no longer at " + file_name_ +
                 " (deleted, or moved where the file system does not tell which); it is "
                 "finished and closed as it stands",
             31);
  }
}

void Output_Engine::lost_container_text(const char* container) {
  if (error_text_ && container_missing_) {
    *error_text_ = std::string("The ") + container + " file " + file_name_ +
                   " is no longer where the capture was writing it (it was deleted or moved, "
                   "perhaps with its folder), so the capture was stopped; if it was moved, it "
                   "holds the frames written before, finished.";
  } else if (error_text_) {
    *error_text_ = std::string("The ") + container + " file " + file_name_ +
                   " was deleted while the capture was writing to it (perhaps with its folder), "
                   "so none of its frames could be kept.";
  }
}

}  // namespace Orvix
