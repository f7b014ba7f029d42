/*
 * Encodes frames as TIFF files through libtiff and decodes calibration masters back into sample
 * vectors. On the write side both frame entries check the depth and meet in write_tiff(), which
 * creates the frame file through the base class, lets libtiff write to it through the callbacks
 * below, and closes it itself. The callbacks' context and libtiff's options live in one Tiff_State
 * reused from frame to frame, so a writer handles one frame at a time. On the read side
 * read_master() opens the path with libtiff's own file access, checks the header, and hands out
 * pixels after the last row has been decoded.
 */
#include "output/TIFF_Processor.h"

#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "app/Log_Line.h"
#include "app/Text_Routines.h"

namespace Orvix {
namespace {

// What libtiff's callbacks reach: the file being written and the last failure.
struct Tiff_Io {
  // Points at the local Output_File of write_tiff() and is valid during that call. The reader
  // leaves it null, because TIFFOpenExt does its own file access.
  Output_File* file = nullptr;
  // The errno of a write that came up short, 0 while none has; failure_reason() prefers it to
  // libtiff's text.
  int write_errno = 0;
  std::string message;  // libtiff's last error text
};

// user_data is the Tiff_Io registered in make_options(). A later error replaces an earlier one,
// and text beyond 511 characters is cut off.
int tiff_message_handler(TIFF*, void* user_data, const char* module, const char* format,
                         va_list arguments) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  auto* io = static_cast<Tiff_Io*>(user_data);
  io->message = module ? std::string(module) + ": " + text : std::string(text);
  log_line("[TIFF] libtiff: " + io->message, 31);
  return 1;  // handled: libtiff prints nothing itself
}

// Warnings go to the log and leave Tiff_Io::message alone, so a warning can't pass for the reason
// of a failure.
int tiff_warning_handler(TIFF*, void*, const char* module, const char* format,
                         va_list arguments) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  log_line(std::string("[TIFF] libtiff warning: ") + (module ? module : "") + ": " + text, 35);
  return 1;
}

tmsize_t tiff_read(thandle_t handle, void* data, tmsize_t size) {
  return static_cast<Tiff_Io*>(handle)->file->read(data, static_cast<size_t>(size));
}

tmsize_t tiff_write(thandle_t handle, void* data, tmsize_t size) {
  auto* io = static_cast<Tiff_Io*>(handle);
  const size_t written = io->file->write(data, static_cast<size_t>(size));
  if (written == static_cast<size_t>(size)) return size;
  // errno is saved at once, because libtiff and the logging run more calls before failure_reason()
  // is asked and any of them may change it.
  io->write_errno = errno;
  return -1;
}

toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  const int64_t at =
      static_cast<Tiff_Io*>(handle)->file->seek(static_cast<int64_t>(offset), whence);
  // toff_t is unsigned, so a failed seek is turned into its largest value, which libtiff compares
  // with to detect the failure.
  return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}

// The writer closes the file itself, so that a failure to close is seen.
int tiff_close(thandle_t) { return 0; }

toff_t tiff_size(thandle_t handle) {
  const int64_t size = static_cast<Tiff_Io*>(handle)->file->size();
  // A negative size cast to the unsigned toff_t would look like an enormous file, so a failure is
  // reported as 0.
  return size < 0 ? 0 : static_cast<toff_t>(size);
}

// Returning 0 tells libtiff that the file can't be mapped, so it uses the read and seek callbacks
// instead.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

struct Options_Deleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// The options keep the address of `io`, which must therefore stay in place for as long as a TIFF
// opened with them. When the allocation fails the result is null, and libtiff then works without
// these handlers.
std::unique_ptr<TIFFOpenOptions, Options_Deleter> make_options(Tiff_Io& io) {
  std::unique_ptr<TIFFOpenOptions, Options_Deleter> options(TIFFOpenOptionsAlloc());
  if (options) {
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiff_message_handler, &io);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiff_warning_handler, &io);
  }
  return options;
}

// The text of a failed write: the system's reason when a write failed, else libtiff's.
std::string failure_reason(const Tiff_Io& io) {
  if (io.write_errno != 0) {
    // errno_text() takes no argument, so the saved code is put back into errno before it is
    // called.
    errno = io.write_errno;
    return errno_text();
  }
  return io.message.empty() ? errno_text() : io.message;
}

}  // namespace

// The order of the members matters: `options` is initialised with the address of `io`, so `io` has
// to be declared first. The struct is held by pointer, which keeps that address fixed for the
// writer's life.
struct TIFF_Processor::Tiff_State {
  Tiff_Io io;
  std::unique_ptr<TIFFOpenOptions, Options_Deleter> options = make_options(io);
  // libtiff's encoding buffer. Strips go to the file unencoded, so a small one of the
  // writer's own spares libtiff a strip-sized allocation for every file.
  std::vector<uint8_t> raw_buffer = std::vector<uint8_t>(16 * 1024);
};

TIFF_Processor::TIFF_Processor(User_Settings& settings, uint16_t width, uint16_t height,
                               int32_t bit_depth, int32_t channels, std::string& error_text,
                               const Output_Seams& seams)
    : Output_Engine(seams) {
  log_line("[TIFF] Constructing TIFF Object, constructor 1", 33);
  width_ = width;
  height_ = height;
  bit_depth_ = static_cast<uint16_t>(bit_depth);
  channels_ = static_cast<uint16_t>(channels);
  // The cast comes before the first multiplication because two uint16_t values multiply as int:
  // 50000 x 50000 is 2500000000, more than a 32-bit int holds.
  frame_size_ = uint32_t(width) * height * uint32_t(channels);
  tiff_ = std::make_unique<Tiff_State>();
  set_base_name(settings);
  error_text_ = &error_text;
  log_writer_parameters("[TIFF] Parameters: ", width_, height_, channels_, frame_size_, 37);
}

TIFF_Processor::TIFF_Processor(User_Settings& settings, uint16_t width, uint16_t height,
                               std::string& error_text, const Output_Seams& seams)
    : Output_Engine(seams) {
  log_line("[TIFF] Constructing TIFF Object, constructor 2", 33);
  width_ = width;
  height_ = height;
  bit_depth_ = 8;
  channels_ = 3;
  frame_size_ = uint32_t(width) * height * 3;
  tiff_ = std::make_unique<Tiff_State>();
  error_text_ = &error_text;
  use_image_naming(settings);
  set_base_name(settings);
}

// Makes no Tiff_State: read_master() builds its own context and options on the stack for each
// file.
TIFF_Processor::TIFF_Processor(std::string& error_text) : Output_Engine(Output_Seams{}) {
  log_line("[TIFF] Constructing TIFF Object, constructor 3", 33);
  error_text_ = &error_text;
}

TIFF_Processor::~TIFF_Processor() { log_line("[TIFF] Destroyed TIFF Object", 33); }

bool TIFF_Processor::write_frame8(const uint8_t* frame) {
  if (bit_depth_ != 8) {
    *error_text_ = "Save format not supported for your specific settings.";
    return false;
  }
  return write_tiff(frame, "");
}

bool TIFF_Processor::write_frame16(const uint16_t* frame) {
  if (bit_depth_ != 16) {
    *error_text_ = "Save format not supported for your specific settings.";
    return false;
  }
  return write_tiff(frame, "File Save Error\n\n");
}

// Stores one frame as one file. Once the file has been created, every failure path discards it, so
// no partial TIFF is left under a frame's name. open_failure is the text put before the reason
// when creating or opening fails.
bool TIFF_Processor::write_tiff(const void* frame, const char* open_failure) {
  Output_File file = create_frame_file(false);
  if (!file) {
    *error_text_ = open_failure + errno_text();
    return false;
  }
  Tiff_Io& io = tiff_->io;
  // The context is shared by all frames of the writer. Without this reset, the errno or message of
  // an earlier frame would be reported for this one.
  io.file = &file;
  io.write_errno = 0;
  io.message.clear();
  // The path serves libtiff as a name for its messages; the data goes through the callbacks to the
  // file that is already open.
  TIFF* tif = TIFFClientOpenExt(file_name_.c_str(), "w", &io, tiff_read, tiff_write, tiff_seek,
                                tiff_close, tiff_size, tiff_map, tiff_unmap,
                                tiff_->options.get());
  if (!tif) {
    *error_text_ = open_failure + failure_reason(io);
    discard_frame_file(file);
    return false;
  }

  const bool sixteen = bit_depth_ == 16;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width_));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height_));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels_));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bit_depth_));
  TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  // 8-bit files rely on libtiff's default, which is no compression either.
  if (sixteen) TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
  if (channels_ == 1) TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
  if (channels_ == 3) TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
  // 16-bit files are one strip; 8-bit files ask for strips of width x channels rows, which
  // is one strip unless the frame is taller than that.
  const uint32_t rows_per_strip =
      sixteen ? uint32_t(height_) : TIFFDefaultStripSize(tif, uint32_t(width_) * channels_);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
  // libtiff doesn't take ownership of this buffer, so it has to exist until TIFFClose().
  TIFFWriteBufferSetup(tif, tiff_->raw_buffer.data(), tmsize_t(tiff_->raw_buffer.size()));

  // Uncompressed strips are the frame's rows as they are: each strip goes to the file in one
  // write, straight from the frame.
  const size_t row_bytes = size_t(width_) * channels_ * (sixteen ? 2 : 1);
  const auto* rows = static_cast<const uint8_t*>(frame);
  bool written = true;
  // A step of 0 rows would never advance the loop. An empty frame skips the strips and goes on to
  // the directory with `written` still true.
  if (row_bytes != 0 && rows_per_strip != 0) {
    uint32_t strip = 0;
    // For a grey 8-bit frame 100 wide and 250 high, rows_per_strip is 100: strips 0, 1 and 2 start
    // at rows 0, 100 and 200 and hold 100, 100 and 50 rows.
    for (uint32_t first = 0; first < height_ && written; first += rows_per_strip, ++strip) {
      const uint32_t count = std::min<uint32_t>(rows_per_strip, height_ - first);
      const tmsize_t bytes = static_cast<tmsize_t>(size_t(count) * row_bytes);
      written = TIFFWriteRawStrip(tif, strip, const_cast<uint8_t*>(rows + first * row_bytes),
                                  bytes) == bytes;
    }
  }
  // The directory follows the strips because it records their offsets and byte counts. It is
  // written explicitly since TIFFClose() returns no result.
  if (written) written = TIFFWriteDirectory(tif) == 1;
  // Closing comes before the check so that the handle is freed on both paths. The output file
  // stays open, because tiff_close() does nothing.
  TIFFClose(tif);
  if (!written) {
    *error_text_ = "TIFF Write Error: " + failure_reason(io);
    discard_frame_file(file);
    return false;
  }
  // The system may report a failed write as late as the close, so the frame counts as stored after
  // this succeeds.
  if (!close_frame_file(file)) {
    *error_text_ = "TIFF Write Error: " + errno_text();
    discard_frame_file(file);
    return false;
  }
  return true;
}

// A sample count of 0 passes here; read_master() refuses it afterwards.
bool TIFF_Processor::check_readable(uint16_t planar_configuration, uint16_t samples_per_pixel,
                                    uint16_t compression) {
  if (planar_configuration != PLANARCONFIG_CONTIG) {
    *error_text_ =
        "TIFF Planar unsupported.\n\nPlease submit a TIFF in RGBRGBRGB and not RRRGGGBBB.";
    return false;
  }
  if (samples_per_pixel > 3 || samples_per_pixel == 2) {
    *error_text_ =
        "This TIFF seems to have transparency.\n\nTransparency is not supported for "
        "calibration frames.";
    return false;
  }
  if (compression != COMPRESSION_NONE) {
    *error_text_ =
        "This TIFF seems to be compressed.\n\nCompression is not supported for calibration "
        "frames.";
    return false;
  }
  return true;
}

// The sample type sets the depth that is accepted: uint8_t asks for 8 bits, uint16_t for 16.
// Header checks come first, then the allocation, then the rows.
template <typename Sample>
bool TIFF_Processor::read_master(std::vector<Sample>& pixels, uint32_t& width, uint32_t& height,
                                 uint16_t& samples_per_pixel, uint16_t& bits_per_sample,
                                 const std::string& path) {
  constexpr uint16_t wanted_bits = sizeof(Sample) * 8;
  const char* unreadable = "An unspecified error occurred while opening your TIFF File.";
  // Declared before the options and the closer, so it is destroyed after them and the message
  // handlers can still use it while the file closes.
  Tiff_Io io;
  auto options = make_options(io);
  // Cleared so that an old code isn't taken for the reason of this open; when errno stays 0,
  // libtiff's message is used if there is one.
  errno = 0;
  TIFF* tif = TIFFOpenExt(path.c_str(), "r", options.get());
  if (!tif) {
    const int error = errno;
    errno = error;
    *error_text_ = "TIFF Open Error\n\n" +
                   (error != 0 || io.message.empty() ? errno_text() : io.message);
    return false;
  }
  struct Closer {
    TIFF* tif;
    ~Closer() { TIFFClose(tif); }
  } closer{tif};

  // The zeros stand for tags that TIFFGetField doesn't deliver, as it then leaves the variable
  // untouched.
  uint32_t file_width = 0, file_height = 0;
  uint16_t bits = 0, samples = 0, compression = 0, planar = 0, sample_format = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &file_width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &file_height);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &sample_format);

  if (!check_readable(planar, samples, compression)) return false;
  // The master is filled with whole samples of its own depth: anything else would be read
  // past the end of its rows.
  if (samples != 1 && samples != 3) {
    *error_text_ =
        "This TIFF does not have one or three samples per pixel.\n\nCalibration frames need "
        "grey or RGB pixels.";
    return false;
  }
  // 0 means that no format was delivered, which TIFF defines as unsigned integers.
  if (sample_format != 0 && sample_format != SAMPLEFORMAT_UINT) {
    *error_text_ =
        "This TIFF holds signed or floating-point samples.\n\nCalibration frames need "
        "unsigned integer samples.";
    return false;
  }
  if (bits != wanted_bits) {
    *error_text_ = "This TIFF has " + std::to_string(bits) + " bits per sample.\n\nThe " +
                   "current camera format needs a " + std::to_string(wanted_bits) +
                   "-bit calibration frame.";
    return false;
  }
  const uint64_t row_bytes = uint64_t(file_width) * samples * sizeof(Sample);
  struct stat file_status {};
  const bool sized = ::stat(path.c_str(), &file_status) == 0;
  // The zero checks stand first because row_bytes is a divisor further on. Dividing the file size
  // avoids an overflowing product: with 4000 RGB pixels of 16 bits a row takes 24000 bytes, so a
  // file of 48000000 bytes can't claim more than 2000 rows. The scanline size must match because
  // TIFFReadScanline() writes that many bytes into each row.
  if (file_width == 0 || file_height == 0 || uint64_t(TIFFScanlineSize64(tif)) != row_bytes ||
      !sized || file_height > uint64_t(file_status.st_size) / row_bytes) {
    // Rows that do not match the header, or more data than the file holds.
    *error_text_ = unreadable;
    return false;
  }

  std::vector<Sample> result;
  try {
    result.resize(size_t(file_width) * file_height * samples);
  } catch (const std::exception&) {
    *error_text_ = "ERROR: Unable to allocate enough memory for your TIFF file.";
    return false;
  }
  const size_t row_samples = size_t(file_width) * samples;
  for (uint32_t r = 0; r < file_height; ++r) {
    if (TIFFReadScanline(tif, result.data() + r * row_samples, r, 0) < 0) {
      *error_text_ = unreadable;
      return false;
    }
  }
  // The caller's variables are first touched here, after the last step that can fail.
  pixels = std::move(result);
  width = file_width;
  height = file_height;
  samples_per_pixel = samples;
  bits_per_sample = bits;
  return true;
}

bool TIFF_Processor::read_frame8(std::vector<uint8_t>& pixels, uint32_t& width,
                                 uint32_t& height, uint16_t& samples_per_pixel,
                                 uint16_t& bits_per_sample, const std::string& path) {
  return read_master(pixels, width, height, samples_per_pixel, bits_per_sample, path);
}

bool TIFF_Processor::read_frame16(std::vector<uint16_t>& pixels, uint32_t& width,
                                  uint32_t& height, uint16_t& samples_per_pixel,
                                  uint16_t& bits_per_sample, const std::string& path) {
  return read_master(pixels, width, height, samples_per_pixel, bits_per_sample, path);
}

}  // namespace Orvix
