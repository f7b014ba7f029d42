#pragma once
// Writes every frame of a run as a FITS file of its own through cfitsio: a primary image of
// unsigned 8-bit or unsigned 16-bit samples (the latter stored signed with BZERO 32768, as the
// standard defines unsigned 16-bit data), with a header that describes the capture, the camera
// controls in effect when saving started and the user's own keywords. Mono frames become
// two-dimensional images; colour frames one three-plane image or, when the user asks for it,
// three files, one per colour plane ("__R", "__G", "__B", each taking the next index).
//
// Rows are written in the frame's order, top row first, and the header says so
// (ROWORDER = 'TOP-DOWN'), which is what stacking programs read to find the Bayer phase.
//
// cfitsio builds each file's header in memory, with the data unit the header describes; the
// writer puts the samples into that data unit itself (big-endian, and for 16-bit offset by
// BZERO 32768 into signed values, as cfitsio would store them, at a fraction of its cost),
// then creates the file exclusively through the file seam and writes it in one go. A name that
// is taken moves on to the next index; a file is never overwritten. Every failure, closing
// included, is reported, and the frame that failed leaves no file: of a frame in plane files,
// the planes written before the failing one go with it.
//
// Each keyword is written with a status of its own, so that one keyword cfitsio refuses never
// drops the ones after it. The user's keywords must be 1 to 8 characters of A-Z, 0-9, "-" and
// "_" and must not be one of the keywords that describe the file's layout, that belong to
// tables or random groups, to a world coordinate system (which takes a whole set of keywords
// per axis) or that the format reserves or has retired; a keyword the standard gives a type
// (a whole number, a number, a date or one of a few names) must have a value of that type and
// is written as such. Names count as the verifier reads them: an indexed name whatever
// follows its index, an alternate description's keyword whatever its last character, and
// any name beginning with DATE as a date. A value written as text must hold only printable
// ASCII characters, all that a header holds. BLANK, the stored value of an undefined pixel,
// must lie within the samples of the image's BITPIX. Others are left out with a log line that
// says why, so that every file passes verification. Entries without a keyword are skipped.
// COMMENT and HISTORY entries become commentary cards after the format's own comment, as many
// as the text needs. A text value longer than a card goes on in CONTINUE cards, announced by
// LONGSTRN; an empty one is written as the empty text. A later entry of a keyword replaces an
// earlier one.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "output/Output_Engine.h"

struct Capture_State;

namespace Orvix {

class FITS_Processor final : public Output_Engine {
 public:
  static constexpr int control_keyword_count = 13;

  // control_ranges and supported: the main window's tables (output/Control_Ranges.h), of
  // generic_control_entries entries each. Both may be null: no control keywords then, and
  // values shown as they are.
  FITS_Processor(User_Settings& settings, Capture_State& capture_state,
                 const int32_t* control_ranges, const uint8_t* supported, uint16_t width,
                 uint16_t height, uint16_t channels, uint16_t bit_depth, uint16_t camera_kind,
                 std::string& error_text, const Output_Seams& seams = {});
  ~FITS_Processor() override;

  // A frame whose depth is not the writer's is refused.
  bool write_frame8(const uint8_t* frame) override;
  bool write_frame16(const uint16_t* frame) override;

  // Why a user keyword cannot be written whatever its value, or the empty text when it can.
  static std::string keyword_refusal(const std::string& name);
  // Why a user keyword cannot be written with `value` into any image of the writer, or the
  // empty text when it can.
  static std::string keyword_refusal(const std::string& name, const std::string& value);
  // Why the FITS dialog refuses an entry: what keyword_refusal refuses, and the keywords the
  // writer fills in itself from the capture, whose values the user would set in vain. Stored
  // entries of those are still written, the writer's own value replacing them where it has one.
  static std::string entry_refusal(const std::string& name, const std::string& value);

  int32_t exposure_ms() const { return exposure_ms_; }
  int32_t control_value(int entry) const { return control_values_[entry]; }
  const std::string& control_comment(int entry) const { return keyword_comments_[entry]; }
  const std::string& software_text() const { return software_text_; }

 private:
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  // XPIXSZ and YPIXSZ carry a number or -1; COMMENT and HISTORY are commentary cards, which
  // hold a text without a value. A keyword the writer fills in from the capture keeps the one
  // card it always had where the writer's own value replaces it, and is a text like any other
  // where it does not (a control the camera lacks, a pattern of a camera without raw data).
  enum class Value_Kind { text, whole_number, number, pixel_size, commentary, capture_text };
  struct Keyword {
    std::string name;
    std::string value;
    Value_Kind kind = Value_Kind::text;
    long long whole = 0;
    double number = 0;
  };

  Capture_State& capture_state_;
  const uint8_t* supported_;
  uint16_t camera_kind_;
  int32_t split_planes_;
  int naxis_;
  long long naxes_[3] = {0, 0, 0};
  int64_t pixel_count_;
  int image_type_;  // cfitsio's: unsigned 8-bit or unsigned 16-bit
  int32_t exposure_ms_ = 0;
  int32_t control_values_[control_keyword_count] = {};
  int32_t control_numbers_[control_keyword_count] = {};
  std::string keyword_names_[control_keyword_count];
  std::string keyword_comments_[control_keyword_count];
  std::string software_text_;
  std::string fits_error_;
  std::vector<Keyword> user_keywords_;  // checked once, at construction

  // The memory cfitsio builds a file in, kept from frame to frame. cfitsio may enlarge it
  // with realloc, so it is the C heap's.
  std::unique_ptr<void, Free> image_memory_;
  size_t image_memory_bytes_ = 0;

  void setup_metadata(const User_Settings& settings, const int32_t* control_ranges);
  void collect_user_keywords(const User_Settings& settings);
  // Why `keyword` cannot go into this writer's images (BLANK outside its samples), or empty.
  std::string image_refusal(const Keyword& keyword) const;
  // One file: the whole frame (mono, or colour as three planes one after the other), or the
  // colour plane `plane` (0 red, 1 green, 2 blue) alone with the plane suffix in its name.
  template <typename Sample>
  bool write_file(const Sample* frame, int plane);
  template <typename Sample>
  bool write_frame(const Sample* frame);
  void write_keywords(void* file);
  void write_control_keywords(void* file);
  // True when the writer puts its own value of the capture keyword `name` into the file.
  bool replaced_from_capture(const std::string& name, bool raw_bayer) const;
  void fits_error_text(int status);
  // The failure text of `status`; the file, created for the frame, is removed.
  bool fail_file(Output_File& file, int status);
  bool refuse_depth();
};

}  // namespace Orvix
