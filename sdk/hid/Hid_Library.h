#pragma once
// The boundary between the filter-wheel client and hidapi: one virtual call per library
// function the client uses, with hidapi's own types and meanings. A failed call returns -1
// (or null) with errno set as the hidraw back end leaves it, so that an unplugged device
// reads as ENODEV.
//
// The system implementation forwards each call to hidapi's hidraw back end. Code reaches the
// current implementation through `hid_library()`; a test installs a simulated bus with
// `Hid_Library_Override` for the life of that object.

#include <hidapi.h>

#include <cstddef>

namespace Orvix {

class Hid_Library {
 public:
  virtual ~Hid_Library() = default;

  virtual int init() = 0;
  // A list that free_enumeration gives back; null when nothing matches.
  virtual hid_device_info* enumerate(unsigned short vendor_id, unsigned short product_id) = 0;
  virtual void free_enumeration(hid_device_info* devices) = 0;
  virtual hid_device* open_path(const char* path) = 0;
  // Bytes sent, or -1.
  virtual int send_feature_report(hid_device* device, const unsigned char* data,
                                  size_t length) = 0;
  // Bytes read (report ID included), or -1. data[0] holds the report ID to read.
  virtual int get_feature_report(hid_device* device, unsigned char* data, size_t length) = 0;
  virtual void close(hid_device* device) = 0;
};

// The implementation in use: the installed override, else the one over hidapi.
Hid_Library& hid_library();

// Installs `library` for its own lifetime (tests). Overrides nest; each restores the one
// before it.
class Hid_Library_Override {
 public:
  explicit Hid_Library_Override(Hid_Library& library);
  ~Hid_Library_Override();
  Hid_Library_Override(const Hid_Library_Override&) = delete;
  Hid_Library_Override& operator=(const Hid_Library_Override&) = delete;

 private:
  Hid_Library* previous_;
};

}  // namespace Orvix
