#include "app/User_Settings.h"

#include <algorithm>
#include <cerrno>
#include <exception>

#include <boost/property_tree/ptree.hpp>

#include "app/Log_Line.h"
#include "app/Settings_File.h"

using boost::property_tree::ptree;

namespace {

const char* const not_set = "Not Set";

// A keyword file that is there but cannot be parsed is moved aside, so that the defaults the
// list falls back to are not written over the user's entries at the next save.
bool parse_ini(const std::string& path, ptree& tree) {
  try {
    errno = 0;
    read_settings_tree(path, tree);
    return true;
  } catch (const std::exception&) {
    if (errno != ENOENT) keep_unreadable_file(path);
    return false;
  }
}

// Reads entries 1..count of a keyword file into the two lists.
void read_entries(const ptree& tree, int32_t count, const std::string& keyword_key,
                  const std::string& value_key, std::vector<std::string>& keywords,
                  std::vector<std::string>& values) {
  for (int32_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i + 1);
    keywords.emplace_back();
    values.emplace_back();
    read_string_key(tree, keywords.back(), "Metadata_FTIS." + keyword_key + "-" + n);
    read_string_key(tree, values.back(), "Metadata_FTIS." + value_key + "-" + n);
  }
}

void store_entries(ptree& tree, const std::string& keyword_key, const std::string& value_key,
                   const std::vector<std::string>& keywords, const std::vector<std::string>& values) {
  for (std::size_t i = 0; i < keywords.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    put_text_key(tree, "Metadata_FTIS." + keyword_key + "-" + n, keywords[i]);
    // A keyword without a value (lists of unequal length) is written as not in use.
    put_text_key(tree, "Metadata_FTIS." + value_key + "-" + n, i < values.size() ? values[i] : not_set);
  }
}

}  // namespace

void Fits_Metadata::reset_keywords() {
  keywords.clear();
  values.clear();
  custom_keywords.clear();
  custom_values.clear();
  standard_names = {"OBSERVER", "SITELAT",  "SITELONG", "INSTRUME", "XPIXSZ",
                    "YPIXSZ",   "TELESCOP", "FOCALLEN", "APERTURE", "OBJECT",
                    "OBJCTRA",  "OBJCTDEC", "FILTER",   "COMMENT1"};
  standard_count = 14;
  custom_count = 32;
}

void Fits_Metadata::load_fits_metadata() {
  // Loading always yields exactly the configured counts, so start from empty lists.
  keywords.clear();
  values.clear();
  custom_keywords.clear();
  custom_values.clear();

  ptree standard;
  if (parse_ini(config_file_path("orvix_fits_metadata", true), standard)) {
    read_entries(standard, standard_count, "keyword", "value", keywords, values);
  } else {
    for (int32_t i = 0; i < standard_count; ++i) {
      const auto index = static_cast<std::size_t>(i);
      keywords.push_back(index < standard_names.size() ? standard_names[index] : not_set);
      values.push_back(not_set);
    }
  }

  ptree custom;
  if (parse_ini(config_file_path("orvix_fits_metadata_custom", true), custom)) {
    read_entries(custom, custom_count, "keyword_custom", "value_custom", custom_keywords, custom_values);
  } else {
    custom_keywords.assign(static_cast<std::size_t>(std::max(custom_count, 0)), not_set);
    custom_values.assign(static_cast<std::size_t>(std::max(custom_count, 0)), not_set);
  }
}

void Fits_Metadata::save_fits_metadata() const {
  try {
    errno = 0;
    ensure_config_directory();
    ptree standard;
    ptree custom;
    store_entries(standard, "keyword", "value", keywords, values);
    store_entries(custom, "keyword_custom", "value_custom", custom_keywords, custom_values);
    write_settings_tree(standard, config_file_path("orvix_fits_metadata", true));
    write_settings_tree(custom, config_file_path("orvix_fits_metadata_custom", true));
    log_line("[HELPER] Successfully written the main configuration", 37);
  } catch (const std::exception& e) {
    const std::string reason = settings_errno_text();
    log_line("[HELPER] Error writing main configuration: " + std::string(e.what()) + " (" + reason + ")", 31);
    throw;
  }
}

void User_Settings::reset_defaults() {
  User_Settings fresh;
  fresh.path = std::move(path);
  fresh.fits_metadata = std::move(fits_metadata);
  *this = std::move(fresh);
}
