#pragma once
// Private request numbers of the Brevant kernel driver (ioctl type 'o'). Bits 30-31 give the
// direction (1 to the driver, 2 from it), bits 16-29 the argument size, bits 0-7 the number.
// Variable-size requests are sent with size 0 first: the result is the size of the record.

#include <cstdint>

namespace brcam_request {

constexpr unsigned long none = 0, write = 1, read = 2, read_write = 3;

constexpr unsigned long make(unsigned long direction, unsigned long size, unsigned long number) {
  return direction << 30 | (size & 0x3FFF) << 16 | 0x6F << 8 | (number & 0xFF);
}
constexpr unsigned long size_of(unsigned long request) { return request >> 16 & 0x3FFF; }
constexpr unsigned long number_of(unsigned long request) { return request & 0xFF; }
constexpr bool is_private(unsigned long request) { return (request >> 8 & 0xFF) == 0x6F; }
// The same request with another argument size.
constexpr unsigned long sized(unsigned long request, unsigned long size) {
  return (request & ~(0x3FFFul << 16)) | (size & 0x3FFF) << 16;
}

constexpr unsigned long camera_info = 0x80186FBE;
constexpr unsigned long get_stream_mode = 0x80046FAC;
constexpr unsigned long set_stream_mode = 0x40046F96;
constexpr unsigned long set_frame_rate = 0x40046F97;
constexpr unsigned long get_frame_rate = 0x80046FAD;
constexpr unsigned long frame_rate_count = 0x80046FBD;
constexpr unsigned long frame_rate_at = 0xC0046FBD;
constexpr unsigned long native_format_pair = 0x80086FB4;
constexpr unsigned long native_format = 0x80046FB4;
constexpr unsigned long capabilities = 0x80046FDD;
constexpr unsigned long bit_depth = 0x80046FBF;
constexpr unsigned long camera_reset = 0x00006FBF;
constexpr unsigned long statistics = 0x805C6FAE;
constexpr unsigned long software_trigger = 0x00006FB6;
constexpr unsigned long subsampling_word = 0x80046FB5;
constexpr unsigned long subsampling_caps = 0x80046FFA;
constexpr unsigned long two_values = 0x80046FE6;
// Video then still.
constexpr unsigned long set_subsampling[2] = {0x40046FD4, 0x40046FD5};
constexpr unsigned long get_subsampling[2] = {0x80046FD4, 0x80046FD5};
constexpr unsigned long set_origin[2] = {0x40046F9A, 0x40046F9B};
constexpr unsigned long get_format_pair[2] = {0x80086F9C, 0x80086F9D};
constexpr unsigned long get_format[2] = {0x80046F9C, 0x80046F9D};
constexpr unsigned long set_format_pair[2] = {0x40086F9C, 0x40086F9D};
// Lookup tables.
constexpr unsigned long plain_lut_probe = 0x80006FBC;
constexpr unsigned long plain_lut_read = 0x810C6FBC;
constexpr unsigned long plain_lut_write = 0x410C6FBC;
constexpr unsigned long plain_lut_table = 0x41006FBC;
constexpr unsigned long plain_lut_clear = 0x40006FBC;
constexpr unsigned long packed_lut_probe = 0x80006FDB;
constexpr unsigned long packed_lut_header = 0x800C6FDB;
constexpr unsigned long packed_lut_write = 0x40006FDB;  // size: the stream length
// Vendor requests to the camera (size: 8 + data length).
constexpr unsigned long vendor_read = 0xC0006FC4;
constexpr unsigned long vendor_write = 0x40006FC4;
constexpr unsigned long vendor_read_ex = 0xC0006FC3;
constexpr unsigned long vendor_write_ex = 0x40006FC3;
constexpr unsigned long max_vendor_data = 0x3FFF - 8;
// I2C bus.
constexpr unsigned long i2c_claim = 0x40086FD7;
constexpr unsigned long i2c_release = 0x00006FD8;
// Events.
constexpr unsigned long event_wait = 0x80086FDA;
constexpr unsigned long event_wake = 0x00006FDA;
// Descriptor blob.
constexpr unsigned long descriptor = 0x80006FD3;  // size: the blob length
// Flash command record.
constexpr unsigned long flash_geometry = 0xC00C6FE1;
constexpr unsigned long flash_erase = 0x400C6FE1;
constexpr unsigned long flash_write = 0x40006FE1;  // size: 12 + data
constexpr unsigned long flash_read = 0xC0006FE1;   // size: 12 + data
// I/O controls.
constexpr unsigned long io_read = 0x80026FB9;
constexpr unsigned long io_port = 0x40026FBA;
constexpr unsigned long io_select = 0x40026FBB;
constexpr unsigned long io_config = 0x40026FD9;
// Four-byte property requests.
constexpr unsigned long timeout_get = 0x80046FC0;
constexpr unsigned long timeout_set = 0x40046FC1;
constexpr unsigned long timestamp_latch = 0x40046FED;
constexpr unsigned long timestamp_clear = 0x40046FEE;
constexpr unsigned long timestamp_enable_get = 0x80046FEC;
constexpr unsigned long timestamp_enable_set = 0x40046FEC;

// Query (16-byte read) and set (8-byte write) forms of a property request number.
constexpr unsigned long property_query(unsigned number) { return make(read, 16, number); }
constexpr unsigned long property_set(unsigned number) { return make(write, 8, number); }

// Camera request codes carried by vendor requests.
constexpr uint16_t code_i2c = 0;
constexpr uint16_t code_register = 6;
constexpr uint16_t code_control15 = 15;
constexpr uint16_t code_sequencing = 18;
constexpr uint16_t code_descriptor = 22;
constexpr uint16_t code_selector = 24;
constexpr uint16_t code_control128 = 128;
constexpr uint16_t code_control129 = 129;

}  // namespace brcam_request
