#include "output/FITS_Processor.h"

#include <fitsio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "app/Build_Info.h"
#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/Text_Routines.h"
#include "output/Control_Ranges.h"

namespace Orvix {
namespace {

// Room for the header of a file: many times what the program's and the user's keywords take.
constexpr size_t header_reserve = 2880 * 8;
// How much cfitsio enlarges the memory by when a file outgrows it.
constexpr size_t memory_growth = 2880 * 16;

constexpr const char* not_set = "Not Set";

size_t padded_to_blocks(size_t bytes) { return (bytes + 2879) / 2880 * 2880; }

// "2023-08-14T22:15:07"
void format_fits_time(const std::tm& t, char (&text)[80]) {
  std::snprintf(text, sizeof text, "%d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

bool only_blanks(const std::string& text) {
  for (char c : text)
    if (c != ' ' && c != '\t') return false;
  return true;
}

// The text of a status, logged when a keyword could not be written.
void log_keyword_failure(int status, const char* name) {
  char text[FLEN_STATUS] = {};
  fits_get_errstatus(status, text);
  log_line(std::string("[FITS] Unable to write FITS metadata: ") + text + " (" + name + ")", 31);
}

// Samples into a FITS data unit: big-endian, and 16-bit ones offset by BZERO 32768 into the
// signed values the standard stores. `stride` steps over the other samples of a colour pixel.
void put_samples(uint8_t* to, const uint8_t* from, size_t count, size_t stride) {
  if (stride == 1) {
    std::memcpy(to, from, count);
    return;
  }
  for (size_t i = 0; i < count; ++i) to[i] = from[i * stride];
}

void put_samples(uint8_t* to, const uint16_t* from, size_t count, size_t stride) {
  for (size_t i = 0; i < count; ++i) {
    const uint16_t stored = uint16_t(from[i * stride] ^ 0x8000u);
    to[2 * i] = uint8_t(stored >> 8);
    to[2 * i + 1] = uint8_t(stored);
  }
}


// `name` is `prefix` followed by a digit and then anything. The verifier takes such a name
// for the indexed keyword of that prefix, whatever follows the index, so the name is that
// keyword's as far as a file's readers go.
bool indexed(const std::string& name, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return name.size() > n && name.compare(0, n, prefix) == 0 && name[n] >= '0' && name[n] <= '9';
}

// `name` is `base` or `base` with one more character: the keyword of the primary description
// or of an alternate one, which the verifier checks whatever that last character is.
bool described(const std::string& name, const char* base) {
  const size_t n = std::strlen(base);
  return (name.size() == n || name.size() == n + 1) && name.compare(0, n, base) == 0;
}

bool one_of(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// The standard's column keywords of ASCII and binary tables, their coordinate keywords
// included; fitsverify fails an image that holds one.
bool table_keyword(const std::string& name) {
  if (name == "TFIELDS" || name == "THEAP") return true;
  for (const char* prefix : {"TBCOL", "TFORM", "TTYPE", "TUNIT", "TSCAL", "TZERO", "TNULL",
                             "TDISP", "TDIM", "TDMIN", "TDMAX", "TLMIN", "TLMAX", "TCTYP",
                             "TCUNI", "TCRPX", "TCRVL", "TCDLT", "TCROT", "TCRDE", "TCSYE", "TWCS"})
    if (indexed(name, prefix)) return true;
  return false;
}

bool random_groups_keyword(const std::string& name) {
  return indexed(name, "PTYPE") || indexed(name, "PSCAL") || indexed(name, "PZERO");
}

// The world coordinate keywords of an image, with or without an alternate description letter.
// They describe the coordinates only as a whole set for every axis; one of them alone is an
// incomplete system that fitsverify reports.
bool coordinate_keyword(const std::string& name) {
  if (described(name, "WCSAXES") || described(name, "LONPOLE") || described(name, "LATPOLE"))
    return true;
  if (described(name, "WCSNAME") && (name.size() == 7 || (name[7] >= 'A' && name[7] <= 'Z')))
    return true;
  for (const char* prefix : {"CTYPE", "CUNIT", "CNAME", "CRPIX", "CRVAL", "CDELT", "CROTA",
                             "CRDER", "CSYER", "PV", "PS"})
    if (indexed(name, prefix)) return true;
  // PCi_j and CDi_j: an index and, anywhere after it, the underscore.
  return (indexed(name, "PC") || indexed(name, "CD")) && name.find('_', 3) != std::string::npos;
}

// The camera controls' keywords, and those the writer fills in for every file from the capture.
constexpr const char* control_keyword_names[] = {"EXPOSURE", "GAIN", "GAMMA", "BRIGHT", "CONTRAST",
                                                 "SHARP",    "HUE",  "SATURATE", "WB-R", "WB-B",
                                                 "WB-G",     "WB",   "BLKLEVEL"};
constexpr const char* file_keyword_names[] = {"COLRCCD",  "CCD-TEMP", "COLORTYP", "BAYERPAT",
                                              "SWCREATE", "EXPTIME",  "XBINNING", "YBINNING",
                                              "DATE-OBS", "LOCALTIM", "LST",      "ROWORDER"};

bool capture_keyword(const std::string& name) {
  for (const char* n : control_keyword_names)
    if (name == n) return true;
  for (const char* n : file_keyword_names)
    if (name == n) return true;
  return false;
}

// A text that takes more than one card once its apostrophes are doubled.
bool needs_continuation(const std::string& text) {
  return text.size() + size_t(std::count(text.begin(), text.end(), '\'')) > 68;
}

// The character of `text` that starts at `at`, named for a message: a UTF-8 sequence as the
// character with its code point, a control character by its code point, any other byte by
// its value.
std::string character_name(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) {
    return i < text.size() ? unsigned(static_cast<unsigned char>(text[i])) : 0u;
  };
  const unsigned first = byte(at);
  char code[16];
  if (first == '\t') return "the tab";
  if (first < 0x80) {
    std::snprintf(code, sizeof code, "U+%04X", first);
    return std::string("the control character ") + code;
  }
  // A UTF-8 sequence: its length told by the first byte, each later byte 10xxxxxx, and the
  // code point in its shortest form.
  const size_t length = first >= 0xC2 && first <= 0xDF   ? 2
                        : first >= 0xE0 && first <= 0xEF ? 3
                        : first >= 0xF0 && first <= 0xF4 ? 4
                                                         : 0;
  uint32_t point = first & (0x7Fu >> length);
  bool valid = length > 0;
  for (size_t i = 1; valid && i < length; ++i) {
    valid = (byte(at + i) & 0xC0u) == 0x80u;
    point = point << 6 | (byte(at + i) & 0x3Fu);
  }
  constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  valid = valid && point >= least[length] && point <= 0x10FFFF &&
          (point < 0xD800 || point > 0xDFFF);
  if (!valid) {
    std::snprintf(code, sizeof code, "0x%02X", first);
    return std::string("the byte ") + code;
  }
  std::snprintf(code, sizeof code, "U+%04X", unsigned(point));
  return "\"" + text.substr(at, length) + "\" (" + code + ")";
}

// Why `text` cannot stand in a header, or the empty text: a header holds the printable ASCII
// characters only, and cfitsio would put a blank in place of any other byte.
std::string header_text_refusal(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7E)
      return "a FITS header holds only the printable ASCII characters, and " +
             character_name(text, i) + " is not one.";
  }
  return {};
}

// date_by_name: a keyword of another name that begins with DATE, which the verifier checks
// as a date all the same.
enum class Standard_Type {
  free,
  whole_number,
  number,
  date,
  date_by_name,
  system_name,
  velocity_frame
};

// The type the standard gives a keyword's value.
Standard_Type standard_type(const std::string& name) {
  if (one_of(name, {"BLANK", "EXTVER", "EXTLEVEL"})) return Standard_Type::whole_number;
  if (one_of(name, {"EQUINOX", "DATAMIN", "DATAMAX", "MJD-OBS", "MJD-AVG", "MJD-BEG",
                    "MJD-END", "MJDREF", "JDREF", "JEPOCH", "BEPOCH", "OBSGEO-X", "OBSGEO-Y",
                    "OBSGEO-Z", "RESTFREQ", "TSTART", "TSTOP", "TELAPSE", "XPOSURE", "TIMEDEL",
                    "TIMEPIXR", "TIMEOFFS", "TIMSYER", "TIMRDER"}))
    return Standard_Type::number;
  for (const char* base : {"RESTFRQ", "RESTWAV", "VELOSYS", "ZSOURCE", "VELANGL"})
    if (described(name, base)) return Standard_Type::number;
  if (one_of(name, {"DATE", "DATE-OBS", "DATE-BEG", "DATE-AVG", "DATE-END", "DATEREF"}))
    return Standard_Type::date;
  if (name.compare(0, 4, "DATE") == 0) return Standard_Type::date_by_name;
  if (described(name, "RADESYS") || name == "RADECSYS") return Standard_Type::system_name;
  if (described(name, "SPECSYS") || described(name, "SSYSOBS") || described(name, "SSYSSRC"))
    return Standard_Type::velocity_frame;
  return Standard_Type::free;
}

constexpr const char* system_names[] = {"ICRS", "FK5", "FK4", "FK4-NO-E", "GAPPT"};
constexpr const char* velocity_frames[] = {"TOPOCENT", "GEOCENTR", "BARYCENT", "HELIOCEN",
                                           "LSRK",     "LSRD",     "GALACTOC", "LOCALGRP",
                                           "CMBDIPOL", "SOURCE"};

template <size_t N>
bool listed(const std::string& value, const char* const (&names)[N]) {
  for (const char* n : names)
    if (value == n) return true;
  return false;
}

template <size_t N>
std::string listed_text(const char* const (&names)[N]) {
  std::string text;
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) text += i + 1 == N ? " or " : ", ";
    text += names[i];
  }
  return text;
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A decimal whole number, with an optional sign and blanks around it.
bool parse_whole_number(const std::string& text, long long& value) {
  const std::string t = trimmed(text);
  size_t i = t.empty() || (t[0] != '+' && t[0] != '-') ? 0 : 1;
  if (i >= t.size()) return false;
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  errno = 0;
  value = std::strtoll(t.c_str(), nullptr, 10);
  return errno != ERANGE;
}

// A decimal number as FITS writes one: sign, digits with an optional point, an optional
// exponent; no hexadecimal, infinity or NaN, which a FITS number cannot be.
bool parse_number(const std::string& text, double& value) {
  const std::string t = trimmed(text);
  size_t i = 0;
  const auto digits = [&] {
    const size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i - from;
  };
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < t.size() && t[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  if (i != t.size()) return false;
  std::string c = t;
  for (char& ch : c)
    if (ch == 'D' || ch == 'd') ch = 'E';
  errno = 0;
  value = std::strtod(c.c_str(), nullptr);
  return errno != ERANGE && std::isfinite(value);
}

// A date as the standard writes it now, "YYYY-MM-DD" with an optional "Thh:mm:ss[.s...]",
// read by cfitsio's own parser, which the verifier also uses. The old "DD/MM/YY" form is
// not taken: its two-digit year draws a warning.
bool is_fits_date(const std::string& text) {
  if (text.find('/') != std::string::npos) return false;
  std::string copy = text;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, status = 0;
  double second = 0;
  return fits_str2time(copy.data(), &year, &month, &day, &hour, &minute, &second, &status) == 0;
}


}  // namespace

FITS_Processor::FITS_Processor(User_Settings& settings, Capture_State& capture_state,
                               const int32_t* control_ranges, const uint8_t* supported,
                               uint16_t width, uint16_t height, uint16_t channels,
                               uint16_t bit_depth, uint16_t camera_kind, std::string& error_text,
                               const Output_Seams& seams)
    : Output_Engine(seams),
      capture_state_(capture_state),
      supported_(supported),
      camera_kind_(camera_kind),
      split_planes_(settings.fits_colour_type) {
  log_line("[FITS] Constructing FITS Object", 33);
  bit_depth_ = bit_depth;
  channels_ = channels;
  width_ = width;
  height_ = height;
  error_text_ = &error_text;

  naxes_[0] = width;
  naxes_[1] = height;
  pixel_count_ = int64_t(width) * height;
  image_type_ = bit_depth == 8 ? BYTE_IMG : USHORT_IMG;
  if (channels == 3 && split_planes_ == 1) files_per_frame_ = 3;

  size_t file_samples = size_t(pixel_count_);
  if (channels == 1 || split_planes_ == 1) {
    naxis_ = 2;
  } else {
    naxis_ = 3;
    naxes_[2] = 3;
    file_samples *= 3;
  }
  image_memory_bytes_ = header_reserve + padded_to_blocks(file_samples * (bit_depth == 8 ? 1 : 2));
  image_memory_.reset(std::malloc(image_memory_bytes_));
  if (!image_memory_) image_memory_bytes_ = 0;  // cfitsio then allocates with the first file

  setup_metadata(settings, control_ranges);
  collect_user_keywords(settings);
  set_base_name(settings);
  log_writer_parameters("[FITS] Parameters: ", width, height, channels, pixel_count_, 37);
}

FITS_Processor::~FITS_Processor() = default;

void FITS_Processor::setup_metadata(const User_Settings& settings,
                                    const int32_t* control_ranges) {
  log_line("[FITS] Setting up metadata", 37);
  int64_t units = capture_state_.exposure_units.load();
  if (units < 1) {
    log_line("[FITS] The exposure units per millisecond read " + std::to_string(units) +
                 ", 1 is used instead",
             35);
    units = 1;
  }
  const int64_t ms = capture_state_.exposure.load() / units;
  exposure_ms_ = static_cast<int32_t>(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX));

  if (exposure_ms_ <= 1000) {
    control_values_[0] = exposure_ms_;
    keyword_comments_[0] = "milliseconds";
  } else {
    control_values_[0] = static_cast<int32_t>(std::lround(double(exposure_ms_) / 1000.0));
    keyword_comments_[0] = control_values_[0] == 1 ? "second" : "seconds";
  }

  software_text_ = std::string(ovx_product_name) + " (" + Build_Info().version_text() + ")";

  // Each keyword is gated by, and read against the range of, its own control; in the
  // program's numbering green balance is 12 and blue balance 13.
  static const int32_t numbers[control_keyword_count] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 12, 14, 15};
  const Capture_State& s = capture_state_;
  const int32_t values[control_keyword_count] = {
      control_values_[0],  s.gain.load(),          s.gamma.load(),    s.brightness.load(),
      s.contrast.load(),   s.sharpness.load(),     s.hue.load(),      s.saturation.load(),
      s.wb_red.load(),     s.wb_blue.load(),       s.wb_green.load(), s.white_balance.load(),
      s.black_level.load()};
  for (int i = 0; i < control_keyword_count; ++i) {
    keyword_names_[i] = control_keyword_names[i];
    control_numbers_[i] = numbers[i];
    control_values_[i] = values[i];
    if (i == 0) continue;
    if (settings.display_units && control_ranges) {
      const int32_t* range = control_ranges + 3 * numbers[i];
      const int32_t percent = percent_of_control_range(range, values[i]);
      keyword_comments_[i] = "native (" + std::to_string(percent) + "% of range)";
    } else {
      keyword_comments_[i] = std::to_string(values[i]);
    }
  }
  log_line("[FITS] Metadata setup", 37);
}

std::string FITS_Processor::keyword_refusal(const std::string& name) {
  const std::string shown = "The FITS keyword \"" + name + "\" cannot be used: ";
  if (name.empty() || name.size() > 8) return shown + "a keyword has 1 to 8 characters.";
  for (char c : name) {
    const bool usable = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!usable) {
      return shown + "a keyword may hold only the capital letters A to Z, the digits 0 to 9, "
                     "\"-\" and \"_\".";
    }
  }
  // PCOUNT and GCOUNT belong to the layout too: cfitsio reads them back as numbers, and a
  // text there makes every frame fail.
  bool structural = name == "SIMPLE" || name == "BITPIX" || name == "NAXIS" ||
                    name == "EXTEND" || name == "BZERO" || name == "BSCALE" || name == "END" ||
                    name == "PCOUNT" || name == "GCOUNT" || name == "GROUPS";
  structural = structural || indexed(name, "NAXIS");
  if (structural) return shown + "it describes the layout of the file, which the program writes itself.";
  // An extension's first keyword, the checksums of a unit and the continuation of a long
  // text: as a user's text keyword each makes the file fail verification. LONGSTRN announces
  // the continued texts, which the writer does itself.
  if (name == "XTENSION" || name == "CHECKSUM" || name == "DATASUM" || name == "CONTINUE" ||
      name == "LONGSTRN")
    return shown + "the FITS format reserves it for its own use.";
  if (table_keyword(name)) return shown + "it describes the columns of a FITS table, and the program writes images.";
  if (random_groups_keyword(name))
    return shown + "it belongs to the random-groups layout, which the program does not write.";
  if (coordinate_keyword(name)) {
    return shown + "it is one of the world coordinate keywords, which describe the image's "
                   "coordinates only as a whole set for every axis.";
  }
  if (name == "EPOCH") return shown + "the FITS standard has retired it; use EQUINOX instead.";
  if (name == "BLOCKED") return shown + "the FITS standard has retired it.";
  return {};
}

std::string FITS_Processor::keyword_refusal(const std::string& name, const std::string& value) {
  std::string refusal = keyword_refusal(name);
  if (!refusal.empty()) return refusal;
  // The pixel sizes are read as numbers, and written as -1 when they are none.
  if (name == "XPIXSZ" || name == "YPIXSZ") return {};
  const std::string shown = "The FITS keyword \"" + name + "\" cannot take the value \"" + value + "\": ";
  long long whole = 0;
  double number = 0;
  const Standard_Type type = standard_type(name);
  // Numbers are written as numbers; every other value goes into the header as its text.
  if (type != Standard_Type::whole_number && type != Standard_Type::number) {
    refusal = header_text_refusal(value);
    if (!refusal.empty()) return shown + refusal;
  }
  switch (type) {
    case Standard_Type::whole_number:
      if (!parse_whole_number(value, whole)) return shown + "its value is a whole number.";
      // The widest range of the images the writer makes, 8-bit and 16-bit; each image
      // narrows it to its own samples.
      if (name == "BLANK" && (whole < -32768 || whole > 32767))
        return shown + "it is the stored value of an undefined pixel, a whole number from -32768 to 32767.";
      break;
    case Standard_Type::number:
      if (!parse_number(value, number)) return shown + "its value is a number.";
      break;
    case Standard_Type::date:
      if (!is_fits_date(value))
        return shown + "its value is a date, written YYYY-MM-DD or YYYY-MM-DDThh:mm:ss.";
      break;
    case Standard_Type::date_by_name:
      if (!is_fits_date(value)) {
        return shown + "its name begins with DATE, and FITS verification reads every such keyword "
                       "as a date, written YYYY-MM-DD or YYYY-MM-DDThh:mm:ss; give it a date, or a "
                       "name that does not begin with DATE.";
      }
      break;
    case Standard_Type::system_name:
      if (!listed(value, system_names)) return shown + "its value is one of " + listed_text(system_names) + ".";
      break;
    case Standard_Type::velocity_frame:
      if (!listed(value, velocity_frames))
        return shown + "its value is one of " + listed_text(velocity_frames) + ".";
      break;
    case Standard_Type::free:
      break;
  }
  return {};
}

std::string FITS_Processor::entry_refusal(const std::string& name, const std::string& value) {
  if (keyword_refusal(name).empty() && capture_keyword(name))
    return "The FITS keyword \"" + name +
           "\" cannot be used: the program writes it itself, from the capture.";
  return keyword_refusal(name, value);
}

std::string FITS_Processor::image_refusal(const Keyword& keyword) const {
  if (keyword.name != "BLANK") return {};
  // BLANK is a stored sample, so it takes the range of the image's BITPIX: 8, or 16 for
  // unsigned 16-bit samples stored signed. The writer makes no floating-point images, which
  // could hold no BLANK.
  const int bitpix = image_type_ == BYTE_IMG ? 8 : 16;
  const long long low = bitpix == 8 ? 0 : -32768;
  const long long high = bitpix == 8 ? 255 : 32767;
  if (keyword.whole >= low && keyword.whole <= high) return {};
  return "The FITS keyword \"BLANK\" cannot take the value \"" + keyword.value + "\" in an image of BITPIX " +
         std::to_string(bitpix) + ": it is the stored value of an undefined pixel, from " +
         std::to_string(low) + " to " + std::to_string(high) + ".";
}

void FITS_Processor::collect_user_keywords(const User_Settings& settings) {
  const Fits_Metadata& m = settings.fits_metadata;
  const auto take = [&](const std::vector<std::string>& names,
                        const std::vector<std::string>& values, int32_t count, bool custom) {
    const size_t entries = count < 0 ? 0 : std::min<size_t>(size_t(count), std::min(names.size(), values.size()));
    if (count >= 0 && entries < size_t(count)) {
      log_line("[FITS] The keyword list holds fewer entries than its count, " +
                   std::to_string(entries) + " of " + std::to_string(count) + " are written",
               31);
    }
    for (size_t i = 0; i < entries; ++i) {
      const std::string& name = names[i];
      if (only_blanks(name)) continue;
      if (custom && name == not_set) continue;
      const std::string& value = values[i];
      Keyword k{name, value};
      std::string refusal = keyword_refusal(name, value);
      if (name == "XPIXSZ" || name == "YPIXSZ") {
        // Written as a number, or as -1 when the value is none.
        k.kind = Value_Kind::pixel_size;
      } else if (name == "COMMENT" || name == "HISTORY") {
        k.kind = Value_Kind::commentary;
      } else if (capture_keyword(name)) {
        k.kind = Value_Kind::capture_text;
      } else if (refusal.empty()) {
        const Standard_Type type = standard_type(name);
        if (type == Standard_Type::whole_number) {
          parse_whole_number(value, k.whole);
          k.kind = Value_Kind::whole_number;
        } else if (type == Standard_Type::number) {
          parse_number(value, k.number);
          k.kind = Value_Kind::number;
        }
        refusal = image_refusal(k);
      }
      if (!refusal.empty()) {
        log_line("[FITS] " + refusal, 31);
        continue;
      }
      user_keywords_.push_back(std::move(k));
    }
  };
  take(m.keywords, m.values, m.standard_count, false);
  take(m.custom_keywords, m.custom_values, m.custom_count, true);
}

bool FITS_Processor::fail_file(Output_File& file, int status) {
  fits_error_text(status);
  discard_frame_file(file);
  return false;
}

void FITS_Processor::fits_error_text(int status) {
  const std::string system = errno_text();
  char text[FLEN_STATUS] = {};
  fits_get_errstatus(status, text);
  fits_error_ = "There was an error in the FITS routine. ";
  fits_error_ += text;
  fits_error_ += ": ";
  fits_error_ += system;
}

void FITS_Processor::write_keywords(void* handle) {
  auto* file = static_cast<fitsfile*>(handle);
  const Capture_State& s = capture_state_;
  const auto text_key = [&](const char* name, const char* value, const char* comment) {
    int status = 0;
    if (fits_update_key_str(file, name, value, comment, &status)) log_keyword_failure(status, name);
  };
  const auto int_key = [&](const char* name, long long value, const char* comment) {
    int status = 0;
    if (fits_update_key_lng(file, name, value, comment, &status)) log_keyword_failure(status, name);
  };
  const auto float_key = [&](const char* name, float value, const char* comment) {
    int status = 0;
    if (fits_update_key_flt(file, name, value, -7, comment, &status))
      log_keyword_failure(status, name);
  };

  const bool raw_bayer = s.raw_bayer.load();
  // A capture keyword's entry that the writer's own value will replace keeps one card: an
  // update to a number leaves the continued cards of a long text behind. Any other is a text
  // like every other.
  const auto as_text = [&](const Keyword& k) {
    return k.kind == Value_Kind::text ||
           (k.kind == Value_Kind::capture_text && !replaced_from_capture(k.name, raw_bayer));
  };

  // A text longer than a card goes on in CONTINUE cards, a convention the header announces
  // before the first of them.
  for (const Keyword& k : user_keywords_) {
    if (!as_text(k) || !needs_continuation(k.value)) continue;
    int status = 0;
    if (fits_write_key_longwarn(file, &status)) log_keyword_failure(status, "LONGSTRN");
    break;
  }

  for (const Keyword& k : user_keywords_) {
    if (k.kind == Value_Kind::whole_number) {
      int_key(k.name.c_str(), k.whole, nullptr);
    } else if (k.kind == Value_Kind::number) {
      int status = 0;
      if (fits_update_key_dbl(file, k.name.c_str(), k.number, -15, nullptr, &status))
        log_keyword_failure(status, k.name.c_str());
    } else if (k.kind == Value_Kind::commentary) {
      // Appended after the format's own comment; a longer text goes on in further cards.
      int status = 0;
      if (k.name == "COMMENT" ? fits_write_comment(file, k.value.c_str(), &status)
                              : fits_write_history(file, k.value.c_str(), &status))
        log_keyword_failure(status, k.name.c_str());
    } else if (k.kind == Value_Kind::pixel_size) {
      errno = 0;
      char* end = nullptr;
      const float value = std::strtof(k.value.c_str(), &end);
      const bool number = end != k.value.c_str() && errno != ERANGE && std::isfinite(value);
      float_key(k.name.c_str(), number ? value : -1.0f,
                number ? "Pixel width in microns" : "Value is in error");
    } else if (!as_text(k) || k.value.empty()) {
      // cfitsio's long-text update deletes a keyword it is given no text for, an earlier
      // entry of the same name included; the empty text is written in one card instead.
      text_key(k.name.c_str(), k.value.c_str(), nullptr);
    } else {
      int status = 0;
      if (fits_update_key_longstr(file, k.name.c_str(), k.value.c_str(), nullptr, &status))
        log_keyword_failure(status, k.name.c_str());
    }
  }

  int_key("COLRCCD", (channels_ == 3 || raw_bayer) ? 1 : 0, "Colour = 1, Greyscale = 0");
  const int32_t temperature = s.sensor_temperature.load();
  if (temperature == -255)
    text_key("CCD-TEMP", "Not Supported", nullptr);
  else
    int_key("CCD-TEMP", temperature, "Sensor Temperature");
  if (raw_bayer) {
    const char* pattern = "Unknown";
    if (s.output_mode.load() == 2) {
      pattern = "NONE";
    } else {
      switch (s.bayer_pattern.load()) {
        case 0: pattern = "RGGB"; break;
        case 1: pattern = "BGGR"; break;
        case 2: pattern = "GBRG"; break;
        case 3: pattern = "GRBG"; break;
        default: break;
      }
    }
    text_key("COLORTYP", pattern, nullptr);
    text_key("BAYERPAT", pattern, nullptr);
  }
  text_key("SWCREATE", software_text_.c_str(), nullptr);
  float_key("EXPTIME", float(exposure_ms_) / 1000.0f, "Exposure in seconds");
  const int32_t binning = s.binning.load();
  int_key("XBINNING", binning, "X Binning value");
  int_key("YBINNING", binning, "Y Binning value");

  const auto now = clock_.wall_now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char utc_text[80];
  char local_text[80];
  format_fits_time(utc, utc_text);
  format_fits_time(local_time_parts(now), local_text);
  text_key("DATE-OBS", utc_text, "Time and date in UTC");
  text_key("LOCALTIM", local_text, "Time and date in local time");
  text_key("LST", "NaN", "Local Sidereal Time (LST)");
  text_key("ROWORDER", "TOP-DOWN", nullptr);
}

bool FITS_Processor::replaced_from_capture(const std::string& name, bool raw_bayer) const {
  for (int i = 0; i < control_keyword_count; ++i)
    if (name == keyword_names_[i]) return supported_ && supported_[control_numbers_[i]];
  if (name == "COLORTYP" || name == "BAYERPAT") return raw_bayer;
  return true;  // the keywords of every file
}

void FITS_Processor::write_control_keywords(void* handle) {
  if (!supported_) return;
  auto* file = static_cast<fitsfile*>(handle);
  for (int i = 0; i < control_keyword_count; ++i) {
    if (!supported_[control_numbers_[i]]) continue;
    int status = 0;
    if (fits_update_key_lng(file, keyword_names_[i].c_str(), control_values_[i],
                            keyword_comments_[i].c_str(), &status))
      log_keyword_failure(status, keyword_names_[i].c_str());
  }
}

template <typename Sample>
bool FITS_Processor::write_file(const Sample* frame, int plane) {
  Output_File file = create_frame_file(plane >= 0);
  if (!file) {
    fits_error_text(FILE_NOT_CREATED);
    return false;
  }

  // cfitsio builds the header and lays out the data unit in the writer's memory, which it may
  // move; the memory is the writer's again once cfitsio is done with it.
  const int naxis = plane >= 0 ? 2 : naxis_;
  const size_t pixels = size_t(pixel_count_);
  const size_t data_bytes = pixels * sizeof(Sample) * (naxis == 3 ? 3 : 1);
  void* memory = image_memory_.release();
  size_t memory_bytes = image_memory_bytes_;
  fitsfile* fits = nullptr;
  int status = 0;
  bool built = false;
  LONGLONG header_start = 0, data_start = 0, file_bytes = 0;
  if (fits_create_memfile(&fits, &memory, &memory_bytes, memory_growth, std::realloc, &status) == 0) {
    fits_create_imgll(fits, image_type_, naxis, naxes_, &status);
    if (status == 0) {
      write_keywords(fits);
      write_control_keywords(fits);
      // The header is complete: where its data unit starts and the file ends.
      fits_get_hduaddrll(fits, &header_start, &data_start, &file_bytes, &status);
    }
    built = status == 0;
    int close_status = 0;
    fits_close_file(fits, &close_status);
    if (built && close_status != 0) {
      status = close_status;
      built = false;
    }
  }
  image_memory_.reset(memory);
  image_memory_bytes_ = memory ? memory_bytes : 0;
  if (built && (data_start <= 0 || size_t(file_bytes - data_start) < data_bytes)) {
    status = BAD_DIMEN;
    built = false;
  }
  if (!built) return fail_file(file, status);
  if (image_memory_bytes_ < size_t(file_bytes)) {
    void* larger = std::realloc(image_memory_.get(), size_t(file_bytes));
    if (!larger) {
      errno = ENOMEM;
      return fail_file(file, MEMORY_ALLOCATION);
    }
    image_memory_.release();
    image_memory_.reset(larger);
    image_memory_bytes_ = size_t(file_bytes);
  }

  auto* data = static_cast<uint8_t*>(image_memory_.get()) + data_start;
  if (plane >= 0) {
    put_samples(data, frame + plane, pixels, 3);
  } else if (naxis == 3) {
    for (int p = 0; p < 3; ++p) put_samples(data + p * pixels * sizeof(Sample), frame + p, pixels, 3);
  } else {
    put_samples(data, frame, pixels, 1);
  }
  // The rest of the last block is zero fill.
  std::memset(data + data_bytes, 0, size_t(file_bytes - data_start) - data_bytes);

  if (file.write(image_memory_.get(), size_t(file_bytes)) != size_t(file_bytes))
    return fail_file(file, WRITE_ERROR);
  if (!close_frame_file(file)) return fail_file(file, FILE_NOT_CLOSED);
  return true;
}

template <typename Sample>
bool FITS_Processor::write_frame(const Sample* frame) {
  bool stored = true;
  if (channels_ == 3 && split_planes_ == 1) {
    const char* suffixes[3] = {"__R", "__G", "__B"};
    int plane = 0;
    for (; plane < 3; ++plane) {
      channel_suffix_ = suffixes[plane];
      if (!write_file(frame, plane)) break;
    }
    stored = plane == 3;
    // The planes before the one that failed are no frame on their own.
    if (!stored) discard_kept_files(size_t(plane));
  } else {
    stored = write_file(frame, -1);
  }
  if (!stored) *error_text_ = fits_error_;
  return stored;
}

bool FITS_Processor::refuse_depth() {
  *error_text_ = "Save format not supported for your specific settings.";
  return false;
}

bool FITS_Processor::write_frame8(const uint8_t* frame) {
  if (bit_depth_ != 8) return refuse_depth();
  return write_frame(frame);
}

bool FITS_Processor::write_frame16(const uint16_t* frame) {
  if (bit_depth_ == 8) return refuse_depth();
  return write_frame(frame);
}

}  // namespace Orvix
