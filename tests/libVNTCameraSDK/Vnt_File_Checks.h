#pragma once
// Helpers of the VNT file tests: the bytes of a written file, little-endian fields in them,
// and independent programs run on the files.

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> file_bytes(const std::string& path);
bool file_exists(const std::string& path);
uint32_t le32_at(const std::vector<uint8_t>& bytes, size_t at);
uint16_t le16_at(const std::vector<uint8_t>& bytes, size_t at);
std::string text_at(const std::vector<uint8_t>& bytes, size_t at, size_t length);

struct Tool_Result {
  int exit_status = -1;
  std::string out, err;
};
// Runs an installed program (no shell) with the arguments.
Tool_Result run_tool(const std::string& program, const std::vector<std::string>& args);
// ffprobe's answer for the first video stream: "key=value" lines of the entries asked for,
// frames counted.
std::string ffprobe_stream(const std::string& path);
