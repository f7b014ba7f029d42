// DSLR processor: camera files into the engine's frame buffers. Raw files become 16-bit
// frames through LibRaw (the undebayered mosaic, or a developed RGB image); JPEG files and
// previews become 8-bit RGB frames through TurboJPEG. The decoded image sets the output size,
// and a change of size is flagged for the engine.

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "camera/dslr/dslr_Library.h"

namespace Orvix {

namespace {

// Sizes the engine's buffer to `count` samples. A buffer that must change is given back
// first, so that two frames never occupy memory at once, and only under the readers' lock.
template <typename Sample>
void fit_buffer(std::vector<Sample>& frame, size_t count, std::mutex* resize_lock) {
  // Frames of unchanged size return here without taking the readers' lock. The old samples stay
  // until the decoder overwrites them.
  if (frame.size() == count) return;
  std::unique_lock<std::mutex> guard;
  // A null lock is accepted and means that the resize runs unguarded.
  if (resize_lock) guard = std::unique_lock<std::mutex>(*resize_lock);
  // The swap hands the storage to a temporary that dies at once; clear() would keep the capacity.
  // For 24 million RGB pixels of 16 bits that is 144 MB returned before the new allocation.
  std::vector<Sample>().swap(frame);
  // The lock covers the resize only, not the filling that follows. Pointers into the old buffer
  // are invalid from here on, so decoders call data() afterwards.
  frame.resize(count);
}

// Development settings of LibRaw: camera white balance, 16-bit linear sRGB, clipped
// highlights, linear interpolation.
void set_processing(LibRaw& raw, bool interpolate) {
  auto& p = raw.imgdata.params;
  p.use_camera_wb = 1;
  p.output_bps = 16;
  p.output_color = 1;
  p.highlight = 0;
  p.no_auto_bright = 0;
  p.user_qual = 0;
  // Written in both directions because the LibRaw object is kept between frames and its parameters
  // survive recycle().
  p.no_interpolation = interpolate ? 0 : 1;
  p.gamm[0] = 1.0;
  p.gamm[1] = 1.0;
}

// Frees LibRaw's per-image memory when the decode ends, however it ends.
struct Recycle {
  // A reference, so the LibRaw object must outlive this guard. decode_raw therefore creates the
  // guard only after the branch that destroys the object.
  LibRaw& raw;
  ~Recycle() { raw.recycle(); }
};

constexpr const char* raw_mismatch =
    "JPEG / RAW Mismatch.\n\nMake sure that the DSLR is configured to use RAW. This value can "
    "be changed from the 'Camera Setup' control group.\n\nThis message could also indiate an "
    "unsupported raw format.";
constexpr const char* jpeg_mismatch =
    "JPEG / RAW Mismatch.\n\nMake sure that the camera is configured for JPEG. This value can "
    "be changed from the 'Camera Setup' control group";

}  // namespace

// Accepts 1 to 65535 for each side, because the sizes are kept in 16 bits and 65536 would be
// stored as 0. It throws before storing, so a refused image leaves the previous size in place.
void dslr_Processor::set_output_size(int width, int height, const char* message) {
  if (width <= 0 || height <= 0 || width > UINT16_MAX || height > UINT16_MAX)
    raise_library_error("the image is " + std::to_string(width) + " x " +
                            std::to_string(height) + " pixels",
                        message, 1);
  output_width = static_cast<uint16_t>(width);
  output_height = static_cast<uint16_t>(height);
}

// Compares the output size with that of the previous frame and records a difference.
// size_change_unread is only ever raised here, so it outlasts later frames of equal size, while
// last_frame_changed_size describes the latest check alone. Call it after set_output_size.
bool dslr_Processor::check_frame_size() {
  if (output_width == last_frame_width.load() && output_height == last_frame_height.load()) {
    last_frame_changed_size = false;
    return false;
  }
  last_frame_width = output_width;
  last_frame_height = output_height;
  size_change_unread = true;
  first_frame_seen = true;
  last_frame_changed_size = true;
  if (capture_state) capture_state->dslr_new_frame_size = false;
  log_line("[DSLR] Triggered frame resize event because width or height of the dslr data has "
           "changed",
           37);
  return true;
}

// Opens, unpacks, sets the size, then hands over to one of two extractors that rely on the
// unpacked state in library->raw. The buffer is not copied by LibRaw, so data must stay valid
// until this returns.
void dslr_Processor::decode_raw(std::vector<uint16_t>& frame, const uint8_t* data, size_t size,
                                std::mutex* resize_lock) {
  // Created on first use and reused for later frames.
  if (!library->raw) library->raw = std::make_unique<LibRaw>(0);
  LibRaw& raw = *library->raw;
  int result = raw.open_buffer(const_cast<uint8_t*>(data), size);
  if (result == LIBRAW_FILE_UNSUPPORTED) {
    // Discarded before the guard below exists; the next raw frame builds a new object.
    library->raw.reset();
    raise_text_error(raw_mismatch, false);
  }
  const Recycle recycle{raw};
  if (result != LIBRAW_SUCCESS)
    raise_library_error(libraw_strerror(result), "An error occurred while opening the raw buffer.",
                        1);
  result = raw.unpack();
  if (result != LIBRAW_SUCCESS)
    raise_library_error(libraw_strerror(result),
                        "An error occurred while unpacking the raw buffer.", 1);
  // Has to come before the extractors, which compare against and allocate from the output size.
  set_output_size(raw.imgdata.sizes.iwidth, raw.imgdata.sizes.iheight,
                  "An error occurred while unpacking the raw buffer.");
  check_frame_size();

  const bool rgb = capture_state && capture_state->debayer_full.load();
  const int32_t channels = rgb ? develop_rgb16(frame, resize_lock)
                               : extract_mosaic16(frame, resize_lock);

  // With a trimmed display range the extremes belong to the trim and stay as they are.
  const bool trim = capture_state && capture_state->trim_applied.load();
  // Either target being null skips the scan over the whole frame.
  if (!trim && max_target && min_target) {
    // The count spans all channels, so for RGB the extremes are those of the three colours
    // together.
    const size_t count = size_t{output_width} * output_height * static_cast<size_t>(channels);
    // Started at the opposite ends, so the first sample replaces both. Samples 500, 90 and 4000
    // give 4000 and 90.
    uint16_t highest = 0, lowest = 65535;
    for (size_t i = 0; i < count && i < frame.size(); ++i) {
      highest = std::max(highest, frame[i]);
      lowest = std::min(lowest, frame[i]);
    }
    *max_target = highest;
    *min_target = lowest;
  }
}

// raw2image fills LibRaw's four-channel image from the unpacked data and dcraw_process develops it
// in place. The first three channels are then packed without gaps. Returns the samples per pixel,
// from which decode_raw derives its scan length.
int32_t dslr_Processor::develop_rgb16(std::vector<uint16_t>& frame, std::mutex* resize_lock) {
  LibRaw& raw = *library->raw;
  set_processing(raw, true);
  int result = raw.raw2image();
  if (result != LIBRAW_SUCCESS)
    raise_library_error(libraw_strerror(result),
                        "An error occurred while processing the raw buffer.", 1);
  result = raw.dcraw_process();
  if (result != LIBRAW_SUCCESS)
    raise_library_error(libraw_strerror(result),
                        "An error occurred while preparing the raw buffer.", 1);
  // Some sensors come out of development rotated or stretched.
  const auto& sizes = raw.imgdata.sizes;
  // sizes is a reference, so it shows the values after development. The buffer is fitted only
  // after this check; the earlier size could be too small for the loop below.
  if (sizes.iwidth != output_width || sizes.iheight != output_height) {
    set_output_size(sizes.iwidth, sizes.iheight,
                    "An error occurred while preparing the raw buffer.");
    check_frame_size();
  }
  // The size_t comes first because two 16-bit factors would multiply as int, which 65535 x 65535
  // overflows.
  const size_t pixels = size_t{output_width} * output_height;
  fit_buffer(frame, pixels * 3, resize_lock);
  const auto* image = raw.imgdata.image;
  uint16_t* out = frame.data();
  for (size_t i = 0; i < pixels; ++i) {
    // Pixel 2 lands in samples 6, 7 and 8; the fourth channel is dropped.
    out[3 * i] = image[i][0];
    out[3 * i + 1] = image[i][1];
    out[3 * i + 2] = image[i][2];
  }
  return 3;
}

// Produces one sample per photosite in one of two ways: taken from LibRaw's processed but
// uninterpolated image, or copied unaltered from the sensor data. Both leave the frame at
// output_width x output_height without margins.
int32_t dslr_Processor::extract_mosaic16(std::vector<uint16_t>& frame,
                                         std::mutex* resize_lock) {
  LibRaw& raw = *library->raw;
  const auto& sizes = raw.imgdata.sizes;
  const bool processing = capture_state && capture_state->dslr_processing.load();
  // Sensors without a single-sample mosaic (three or four colours per photosite) have only
  // the processed image to take samples from.
  const uint16_t* mosaic = raw.imgdata.rawdata.raw_image;

  if (processing || !mosaic) {
    set_processing(raw, false);
    int result = raw.raw2image();
    if (result != LIBRAW_SUCCESS)
      raise_library_error(libraw_strerror(result),
                          "An error occurred while processing the raw buffer.", 1);
    result = raw.dcraw_process();
    if (result != LIBRAW_SUCCESS)
      raise_library_error(libraw_strerror(result),
                          "An error occurred while preparing the raw buffer.", 1);
    if (sizes.iwidth != output_width || sizes.iheight != output_height) {
      set_output_size(sizes.iwidth, sizes.iheight,
                      "An error occurred while preparing the raw buffer.");
      check_frame_size();
    }
    const int width = output_width, height = output_height;
    fit_buffer(frame, size_t{output_width} * output_height, resize_lock);
    const auto* image = raw.imgdata.image;
    // The clamp keeps the divisor above zero and the index inside the four channels.
    const int colours = std::clamp(raw.imgdata.idata.colors, 1, 4);
    uint16_t* out = frame.data();
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) {
        const size_t at = static_cast<size_t>(r) * width + c;
        // With interpolation off, the photosite's sample sits in the channel of its own filter
        // colour, so that channel alone is read.
        const int channel = raw.COLOR(r, c);
        if (channel >= 0 && channel < 4) {
          out[at] = image[at][channel];
        } else {
          // No colour filter: every channel holds the photosite; their mean stands for it.
          uint32_t sum = 0;
          // Channels of 100, 110 and 120 give 110. Four full 16-bit samples sum to 262140, well
          // within 32 bits.
          for (int k = 0; k < colours; ++k) sum += image[at][k];
          out[at] = static_cast<uint16_t>(sum / static_cast<uint32_t>(colours));
        }
      }
    }
  } else {
    // raw_pitch counts bytes; halved, it is the row length in 16-bit samples, margins included.
    const size_t pitch = sizes.raw_pitch / 2;
    // Keeps the copy below inside the sensor data. A width of 6000 with a left margin of 100 needs
    // a pitch of at least 6100.
    if (size_t{sizes.top_margin} + output_height > sizes.raw_height ||
        size_t{sizes.left_margin} + output_width > pitch)
      raise_library_error("the visible area lies outside the sensor data",
                          "An error occurred while unpacking the raw buffer.", 1);
    fit_buffer(frame, size_t{output_width} * output_height, resize_lock);
    // Copied row by row to leave out the margins. With a top margin of 10, a left margin of 20 and
    // a pitch of 6100, the first row starts at sample 61020.
    for (size_t r = 0; r < output_height; ++r)
      std::memcpy(frame.data() + r * output_width,
                  mosaic + (sizes.top_margin + r) * pitch + sizes.left_margin,
                  size_t{output_width} * sizeof(uint16_t));
  }
  // -1 stands for not yet detected. The detection never returns -1, so later frames keep the code
  // found first.
  if (bayer_code.load() == -1) bayer_code = detect_bayer_pattern();
  return 1;
}

// Reads the filter colours of the top-left 2 x 2 block, row by row, and turns the four letters
// into a code. Red, green, second green, blue spells "RGGB" and gives 0.
int32_t dslr_Processor::detect_bayer_pattern() {
  LibRaw& raw = *library->raw;
  std::string letters;
  // Without a filter description no letters are collected, and the result is the fallback at the
  // end.
  if (raw.imgdata.idata.filters) {
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 2; ++c) {
        // LibRaw's colour indices: 0 red, 1 green, 2 blue, 3 the second green.
        switch (raw.COLOR(r, c)) {
          case 0:
            letters += 'R';
            log_line("[DSLR] Bayer Pattern: Red", 37);
            break;
          case 1:
          case 3:
            letters += 'G';
            log_line("[DSLR] Bayer Pattern: Green", 37);
            break;
          case 2:
            letters += 'B';
            log_line("[DSLR] Bayer Pattern: Blue", 37);
            break;
          default: break;
        }
      }
    }
  }
  log_line("[DSLR] Bayer pattern is: " + letters, 37);
  if (letters == "RGGB") return 0;
  if (letters == "BGGR") return 1;
  if (letters == "GBRG") return 2;
  if (letters == "GRBG") return 3;
  // An unmatched pattern shares its code with "GBRG", so the result alone does not tell the two
  // apart; the logged letters do.
  return 2;
}

// Reads the header first, because the size it gives determines the buffer that the decompression
// writes into. The TurboJPEG handle is created on first use and kept for later frames.
void dslr_Processor::decode_jpeg(std::vector<uint8_t>& frame, const uint8_t* data, size_t size,
                                 std::mutex* resize_lock) {
  if (!library->jpeg) {
    library->jpeg = tjInitDecompress();
    if (!library->jpeg)
      raise_library_error(tjGetErrorStr2(nullptr),
                          "An error occurred while trying to decompress the JPEG image.", 1);
  }
  const tjhandle handle = library->jpeg;
  // unsigned long has 32 bits on some platforms, Windows among them; a larger size is capped there
  // instead of wrapping to a small number.
  const auto length = static_cast<unsigned long>(std::min<size_t>(size, ULONG_MAX));
  int width = 0, height = 0, subsampling = 0, colour_space = 0;
  if (tjDecompressHeader3(handle, data, length, &width, &height, &subsampling,
                          &colour_space) != 0) {
    const std::string error = tjGetErrorStr2(handle);
    // Matches only at the start of the text. This is the library's complaint about data that do
    // not begin like a JPEG, as when the camera delivers raw files, so the user gets advice on the
    // setting.
    if (error.rfind("Not a JPEG", 0) == 0) raise_text_error(jpeg_mismatch, false);
    raise_library_error(error, "Unable to obtain image size.", 1);
  }
  set_output_size(width, height, "Unable to obtain image size.");
  check_frame_size();
  // Three bytes per pixel and three more: 100 x 50 pixels make 15003 bytes.
  fit_buffer(frame, size_t{output_width} * output_height * 3 + 3, resize_lock);
  // Formats up to 2, and a missing capture_state, store blue first; higher ones store red first.
  const int32_t format = capture_state ? capture_state->save_format.load() : 0;
  const int pixel_format = format <= 2 ? TJPF_BGR : TJPF_RGB;
  // The pitch of 0 means rows of exactly width x 3 bytes without padding, which is what the buffer
  // size assumes.
  if (tjDecompress2(handle, data, length, frame.data(), width, 0, height, pixel_format,
                    TJFLAG_FASTDCT) != 0)
    raise_library_error(tjGetErrorStr2(handle),
                        "An error occurred while trying to decompress the JPEG image.", 1);
}

}  // namespace Orvix
