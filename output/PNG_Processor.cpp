/*
 * Stores a frame as one PNG file through libpng, either as a run of numbered frames or as a single
 * image that takes the latest frame's index. Each write creates the file through the base class,
 * points a row table into the caller's frame, encodes, and then closes the file so that it counts
 * as kept. libpng reports failure by a long jump, which the encoding function turns into a false
 * result with the error text already set. A file that fails in encoding or closing is discarded.
 */
#include "output/PNG_Processor.h"

#include <png.h>

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "app/Log_Line.h"
#include "app/Text_Routines.h"

namespace Orvix {
namespace {

// What libpng's callbacks reach: the file and the writer's error text.
struct Png_Context {
  Output_File* file;
  std::string* error_text;
  // Stays 0 unless the write callback fails, which tells a system error from one libpng raised
  // itself.
  int write_errno;
};

void record_png_error(Png_Context* context, const char* message) {
  std::string text = "PNG write error: ";
  text += message ? message : "unknown error";
  // The saved value is put back because calls made since the failed write may have changed errno,
  // which the caller still needs when it discards the file.
  if (context->write_errno != 0) {
    errno = context->write_errno;
    text += ": " + errno_text();
  }
  *context->error_text = text;
}

// libpng requires that an error handler does not return. Nothing with a destructor lives in
// these frames when the jump is taken.
[[noreturn]] void png_error_handler(png_structp png, png_const_charp message) {
  record_png_error(static_cast<Png_Context*>(png_get_error_ptr(png)), message);
  png_longjmp(png, 1);
}

void png_warning_handler(png_structp, png_const_charp message) {
  log_line(std::string("[PNG] libpng warning: ") + (message ? message : ""), 35);
}

void png_write_callback(png_structp png, png_bytep data, size_t length) {
  auto* context = static_cast<Png_Context*>(png_get_io_ptr(png));
  if (context->file->write(data, length) != length) {
    // Saved before png_error, which does not return: control passes through the error handler to
    // the setjmp in encode_png.
    context->write_errno = errno;
    png_error(png, "Unable to write the file");
  }
}

// Must exist though empty: given a null flush function, libpng falls back on its own, which treats
// the io pointer as a C FILE.
void png_flush_callback(png_structp) {}

// Writes one image through libpng; false when libpng gave up, with the text in place. The jump
// back from libpng's error handler lands in this frame, which holds nothing but plain values,
// so no object is left half-made by it.
bool encode_png(Png_Context& context, png_uint_32 width, png_uint_32 height, int bit_depth,
                int colour_type, png_bytepp rows, bool swap) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, png_error_handler,
                                            png_warning_handler);
  if (!png) {
    *context.error_text = "png_create_write_struct allocation failed";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *context.error_text = "png_create_info_struct allocation failed";
    return false;
  }
  // Has to precede the calls below, since an error in them jumps back here. png and info are not
  // changed after this point, so their values are still valid after the jump.
  if (setjmp(png_jmpbuf(png))) {
    // The error handler has put the text in place.
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &context, png_write_callback, png_flush_callback);
  // Level 0 stores the pixels without compressing them, so a file is slightly larger than its raw
  // frame.
  png_set_compression_level(png, 0);
  png_set_IHDR(png, info, width, height, bit_depth, colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rows);
  // PNG holds 16-bit samples high byte first: 0x1234 lies in little-endian memory as 34 12 and
  // must be written as 12 34.
  png_write_png(png, info, swap ? PNG_TRANSFORM_SWAP_ENDIAN : PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

PNG_Processor::PNG_Processor(User_Settings& settings, uint16_t width, uint16_t height,
                             std::string& error_text, const Output_Seams& seams)
    : Output_Engine(seams), colour_type_(PNG_COLOR_TYPE_RGB), png_channels_(3),
      bytes_per_sample_(1) {
  log_line("[PNG] Constructing PNG Object, constructor 2", 33);
  width_ = width;
  height_ = height;
  bit_depth_ = 8;
  channels_ = 3;
  error_text_ = &error_text;
  // Must come before set_base_name, which would otherwise name the image as the next frame.
  use_image_naming(settings);
  set_base_name(settings);
  set_up_rows();
}

PNG_Processor::PNG_Processor(User_Settings& settings, uint16_t width, uint16_t height,
                             int32_t bit_depth, int32_t channels, std::string& error_text,
                             const Output_Seams& seams)
    : Output_Engine(seams) {
  log_line("[PNG] Engine constructing PNG object", 33);
  width_ = width;
  height_ = height;
  bit_depth_ = static_cast<uint16_t>(bit_depth);
  channels_ = static_cast<uint16_t>(channels);
  error_text_ = &error_text;
  // Any channel count but 3 is written as grey, and any depth but 16 as 8-bit.
  png_channels_ = channels == 3 ? 3 : 1;
  colour_type_ = channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
  bytes_per_sample_ = bit_depth == 16 ? 2 : 1;
  set_up_rows();
  set_base_name(settings);
  log_writer_parameters("[PMG] Parameters: ", width_, height_, png_channels_,
                        int64_t(width_) * height_ * channels, 37);
}

PNG_Processor::~PNG_Processor() { log_line("[PNG] Destroyed PNG Object", 34); }

// Needs height_ set already. The table is sized once and refilled for each frame.
void PNG_Processor::set_up_rows() { rows_.assign(height_, nullptr); }

// Called before a file is created, so a refused frame uses no index.
bool PNG_Processor::refuse_depth() {
  *error_text_ = "Save format not supported for your specific settings.";
  return false;
}

bool PNG_Processor::write_frame8(const uint8_t* frame) {
  if (bytes_per_sample_ != 1) return refuse_depth();
  return write_png(frame);
}

bool PNG_Processor::write_frame16(const uint16_t* frame) {
  if (bytes_per_sample_ != 2) return refuse_depth();
  return write_png(frame);
}

bool PNG_Processor::write_png(const void* frame) {
  Output_File file = create_frame_file(false);
  if (!file) {
    *error_text_ = errno_text() + " writing PNG file";
    return false;
  }

  // libpng copies each row before it transforms it, so the rows can point into the frame.
  const size_t row_bytes = size_t(width_) * png_channels_ * bytes_per_sample_;
  auto* first = static_cast<uint8_t*>(const_cast<void*>(frame));
  // For 640 pixels of 16-bit RGB a row is 640 x 3 x 2 = 3840 bytes, so row 2 starts at byte 7680.
  for (size_t r = 0; r < rows_.size(); ++r) rows_[r] = first + r * row_bytes;

  Png_Context context{&file, error_text_, 0};
  const bool swap = bytes_per_sample_ == 2 && std::endian::native == std::endian::little;
  if (!encode_png(context, width_, height_, bytes_per_sample_ * 8, colour_type_, rows_.data(),
                  swap)) {
    discard_frame_file(file);
    return false;
  }

  if (!close_frame_file(file)) {
    *error_text_ = errno_text() + " writing PNG file";
    // Needed even after a failed close, because a file that lost its name beforehand is left open.
    discard_frame_file(file);
    return false;
  }
  return true;
}

}  // namespace Orvix
