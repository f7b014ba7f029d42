#pragma once
// The boundary between the HVXCCD client and the PCIe FPGA channel driver behind
// "/dev/riffa": the three system calls the client makes on the device node, with their own
// meanings (-1 and errno on failure), the driver's request numbers and the two records it
// exchanges. The system implementation forwards each call; a test installs a simulated card
// with `Riffa_Device_Override` for the life of that object.
//
// Header only, so that a simulated card needs nothing of the client but this file.

#include <cstddef>
#include <cstdint>

namespace Hvxccd {

// The argument of the send and receive requests, in the driver's layout (x86-64).
struct FpgaChannelIo {
  int32_t cardId = 0;
  int32_t channel = 0;
  uint32_t words = 0;       // message length in 32-bit words
  uint32_t destOffset = 0;  // send only
  uint32_t lastFlag = 0;    // send only: 1 when this transfer ends the message
  uint8_t padding[4] = {};
  uint64_t timeoutMs = 0;
  void* buffer = nullptr;
};
static_assert(sizeof(FpgaChannelIo) == 40 && offsetof(FpgaChannelIo, timeoutMs) == 24 &&
              offsetof(FpgaChannelIo, buffer) == 32);

// What the list request fills: up to five cards.
struct FpgaInfoList {
  int32_t num_fpgas = 0;
  int32_t id[5] = {};
  int32_t channels[5] = {};
  char name[5][16] = {};
  int32_t vid[5] = {};
  int32_t did[5] = {};
};
static_assert(sizeof(FpgaInfoList) == 164 && offsetof(FpgaInfoList, name) == 44 &&
              offsetof(FpgaInfoList, vid) == 124 && offsetof(FpgaInfoList, did) == 144);

inline constexpr const char* kRiffaPath = "/dev/riffa";
// The driver's requests (type 100, numbers 1 to 4). The reset carries the card id itself as
// its argument, not a pointer to it.
inline constexpr unsigned long kRiffaSend = 0x40086401;
inline constexpr unsigned long kRiffaReceive = 0x80086402;
inline constexpr unsigned long kRiffaList = 0x80086403;
inline constexpr unsigned long kRiffaReset = 0x40046404;

class Riffa_Device {
 public:
  virtual ~Riffa_Device() = default;
  virtual int open(const char* path, int flags) = 0;
  virtual int close(int fd) = 0;
  // Send and receive answer the words moved (0 or less when nothing moved in time), list
  // answers 0 when the list was filled.
  virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
};

// The implementation in use: the installed override, else the system calls.
Riffa_Device& riffa_device();

class Riffa_Device_Override {
 public:
  explicit Riffa_Device_Override(Riffa_Device& device);
  ~Riffa_Device_Override();
  Riffa_Device_Override(const Riffa_Device_Override&) = delete;
  Riffa_Device_Override& operator=(const Riffa_Device_Override&) = delete;

 private:
  Riffa_Device* previous_;
};

}  // namespace Hvxccd
