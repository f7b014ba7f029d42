/*
 * Loads whole files into memory, decodes fields at byte offsets, and runs external programs,
 * turning each outcome into a value a test can compare.
 */
#include "Vnt_File_Checks.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "support/Child_Process.h"

std::vector<uint8_t> file_bytes(const std::string& path) {
  // A file that cannot be opened yields an empty vector, the same as an empty file; file_exists()
  // tells them apart.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

uint32_t le32_at(const std::vector<uint8_t>& bytes, size_t at) {
  // Bytes 78 56 34 12 give 0x12345678. at() throws std::out_of_range when the field runs past the
  // end.
  return static_cast<uint32_t>(bytes.at(at)) | static_cast<uint32_t>(bytes.at(at + 1)) << 8 |
         static_cast<uint32_t>(bytes.at(at + 2)) << 16 |
         static_cast<uint32_t>(bytes.at(at + 3)) << 24;
}

uint16_t le16_at(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

std::string text_at(const std::vector<uint8_t>& bytes, size_t at, size_t length) {
  // Unlike the integer readers, a range past the end gives an empty string instead of an
  // exception.
  if (at + length > bytes.size()) return {};
  return std::string(reinterpret_cast<const char*>(bytes.data() + at), length);
}

Tool_Result run_tool(const std::string& program, const std::vector<std::string>& args) {
  Child_Options options;
  options.args = args;
  const Child_Result r = run_child(program, options);
  // A timeout becomes -1, so it cannot pass for a program that ended with status 0.
  return {r.timed_out ? -1 : r.exit_status, r.out, r.err};
}

std::string ffprobe_stream(const std::string& path) {
  const Tool_Result r =
      run_tool("/usr/bin/ffprobe",
               {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames",
                "-of", "default=noprint_wrappers=1", path});
  // The failure text takes the place of the answer, so a failed comparison shows what ffprobe
  // complained about.
  return r.exit_status == 0 ? r.out : "ffprobe failed: " + r.err;
}
