// FPGA configuration of the USB boards and the sensor clock: the configuration lines and
// requests, the stored images, and the Spartan-6 PLL reprogrammed through its dynamic
// reconfiguration port, which the FPGA exposes as registers 6 to 9 and 0x83.

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <span>
#include <vector>

#include "libVNTCameraSDK/src/UsbBoards.h"
#include "libVNTCameraSDK/src/UsbCamera.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

using usb_boards::family_b;

// Brings a board's FPGA into a usable state and then programs the sensor clock. LoadFpga either
// resets a design that boots by itself and checks its identity, or keeps an accepted running
// design, or inflates an image and sends it through FpgaConfigBegin, FpgaConfigWrite and
// FpgaConfigEnd, in that order. SetupClock works through FPGA registers on many boards, so the
// design must be running first. For the PLL it reads the current registers, lets PllRegisterImage
// merge the new counter, lock and filter bits into them, writes the result back, verifies it and
// waits for lock.
constexpr int kCommError = CAMERA_STATUS_COMM_ERROR;
constexpr int kNoImage = CAMERA_STATUS_NO_FPGA_IMAGE;
constexpr uint16_t kChunk = 1024;     // configuration data per request
constexpr size_t kInflateBytes = 1 << 20;  // every stored image inflates into 1 MiB or less
constexpr uint8_t kFormat = 0x21;

// GPIO numbers of the three configuration lines. The program line is pulsed low to restart
// configuration, init goes high when the FPGA can take data and drops on an error, and done goes
// high once the design is loaded.
struct Config_Pins {
  int program, init, done;
};
Config_Pins config_pins(int kind) {
  if (kind == 100 || kind == 101 || kind == 107) return {25, 23, 27};
  return {64, 67, 65};
}
// The pin LoadFpga reads DONE on before it decides to load.
int done_pin(int kind) {
  // Kind 106 reads pin 27 here while config_pins gives it 65, so the two functions cannot simply
  // be merged.
  return kind == 100 || kind == 101 || kind == 106 || kind == 107 ? 27 : 65;
}

// Inflates a zlib stream into `out`; false when it is not a complete stream that fits.
bool inflate_image(std::span<const uint8_t> stream, std::vector<uint8_t>& out) {
  if (stream.empty()) return false;
  out.resize(kInflateBytes);
  // In and out parameter: it enters as the capacity of the buffer and returns as the number of
  // bytes produced, to which the vector is then cut. A stream that needs more than the capacity
  // makes uncompress fail; `out` then keeps its full size and holds nothing usable.
  uLongf length = static_cast<uLongf>(out.size());
  const int result = ::uncompress(out.data(), &length, stream.data(),
                                  static_cast<uLong>(stream.size()));
  if (result != Z_OK) return false;
  out.resize(length);
  return true;
}

// ---------------------------------------------------------------------------------------
// PLL tables (by feedback multiplier 1 to 64)

// LockRefDly (bits 39-35), LockFBDly (34-30), LockCnt (29-20), LockSatHigh (19-10) and
// UnlockCnt (9-0). From multiplier 11 on only LockCnt changes.
constexpr uint64_t lock_entry(uint64_t count) {
  // A count of 1000 would give 0xFF7E8FA401, the value written out below for multipliers 7 to 10.
  return 31ull << 35 | 29ull << 30 | count << 20 | 1001ull << 10 | 1ull;
}
// Indexed by multiplier minus 1, so the first lock_entry, with count 900, belongs to multiplier
// 11.
constexpr uint64_t kLockTable[64] = {
    0x49FE8FA401, 0x49FE8FA401, 0x6AFE8FA401, 0x943E8FA401, 0xB53E8FA401, 0xD63E8FA401,
    0xFF7E8FA401, 0xFF7E8FA401, 0xFF7E8FA401, 0xFF7E8FA401, lock_entry(900), lock_entry(825),
    lock_entry(750), lock_entry(700), lock_entry(650), lock_entry(625), lock_entry(575),
    lock_entry(550), lock_entry(525), lock_entry(500), lock_entry(475), lock_entry(450),
    lock_entry(425), lock_entry(400), lock_entry(400), lock_entry(375), lock_entry(350),
    lock_entry(350), lock_entry(325), lock_entry(325), lock_entry(300), lock_entry(300),
    lock_entry(300), lock_entry(275), lock_entry(275), lock_entry(275), lock_entry(250),
    lock_entry(250), lock_entry(250), lock_entry(250), lock_entry(250), lock_entry(250),
    lock_entry(250), lock_entry(250), lock_entry(250), lock_entry(250), lock_entry(250),
    lock_entry(250), lock_entry(250), lock_entry(250), lock_entry(250), lock_entry(250),
    lock_entry(250), lock_entry(250), lock_entry(250), lock_entry(250), lock_entry(250),
    lock_entry(250), lock_entry(250), lock_entry(250), lock_entry(250), lock_entry(250),
    lock_entry(250), lock_entry(250),
};

// Loop filter settings, 20 bits: the high-bandwidth half in bits 19-10.
constexpr uint32_t kFilterTable[64] = {
    0xBCB71, 0xFD7B1, 0xBD871, 0xFF9B1, 0xBFAB1, 0xDFB31, 0x3FF31, 0x5FF31, 0x9FCB1, 0xEF8B1,
    0xEFD31, 0x1FD31, 0x1FD31, 0x6F931, 0x6F931, 0xAF931, 0xAF931, 0xAFD31, 0xAFD31, 0xAFD31,
    0xAFD31, 0xCF631, 0xCF631, 0xCFA31, 0xCFA31, 0xCFE31, 0xCFE31, 0xCFE31, 0xCFE31, 0xCFE31,
    0x2FA31, 0x2FA31, 0xCFE31, 0xCFE31, 0x2F532, 0x2F532, 0x4FD32, 0x2F132, 0x2F132, 0x2F132,
    0x8D132, 0x8D132, 0x8D132, 0x4D632, 0x2DE32, 0x8CE32, 0x8CE32, 0x8CE32, 0x8CE32, 0x8CE32,
    0x8CE32, 0x8CE32, 0x8CE32, 0x8CE32, 0x8CE32, 0x8CE32, 0x4CE32, 0x4CE32, 0x4CE32, 0x4CE32,
    0x4CE32, 0x4CE32, 0x4CE32, 0x4CE32,
};

// Sources of the PLL register bits: the six output counters, the feedback (M) and input
// (D) counters, the lock entry (L, 40 bits) and the filter (F, 10 bits).
enum Word : uint8_t { O0, O1, O2, O3, O4, O5, M, D, L, F, kWords };

// One wire of the map: bit `from` of the source word goes to bit `to` of the register. Array
// elements left out of an initializer default to kWords and are skipped when the image is built.
struct Bit {
  uint8_t to = 0;
  Word word = kWords;  // kWords: no bit
  uint8_t from = 0;
};

// `keep` masks the bits taken over from the value read. A destination bit must not be in `keep`,
// because new bits are ORed in and an old 1 would survive a new 0.
struct Pll_Register {
  uint8_t address;
  uint16_t keep;
  Bit bits[16];
};

// The dynamic reconfiguration map of the Spartan-6 PLL: which bits of each register keep
// their value and where each counter bit goes.
const Pll_Register kPllMap[CUsbCamera::kPllRegisters] = {
    {0x05, 0x50FF, {{15, O0, 19}, {13, O0, 18}, {11, O0, 16}, {10, O0, 17}, {9, O0, 15}, {8, O0, 14}}},
    {0x06, 0x010B, {{15, O1, 4}, {14, O1, 5}, {13, O1, 3}, {12, O1, 12}, {11, O1, 1}, {10, O1, 2},
                    {9, O1, 19}, {7, O1, 17}, {6, O1, 16}, {5, O1, 14}, {4, O1, 15}, {2, O1, 13}}},
    {0x07, 0xE02C, {{12, O1, 11}, {11, O1, 9}, {10, O1, 10}, {9, O1, 8}, {8, O1, 7}, {7, O1, 6},
                    {6, O1, 20}, {4, O1, 13}, {1, O1, 21}, {0, O1, 22}}},
    {0x08, 0x4001, {{15, O2, 22}, {13, O2, 5}, {12, O2, 21}, {11, O2, 12}, {10, O2, 4}, {9, O2, 3},
                    {8, O2, 2}, {7, O2, 0}, {6, O2, 19}, {5, O2, 17}, {4, O2, 18}, {3, O2, 15},
                    {2, O2, 16}, {1, O2, 14}}},
    {0x09, 0x0D03, {{15, O3, 14}, {14, O3, 15}, {13, O0, 21}, {12, O0, 22}, {9, O2, 10}, {7, O2, 9},
                    {6, O2, 8}, {5, O2, 6}, {4, O2, 7}, {3, O2, 13}, {2, O2, 20}}},
    {0x0A, 0xB001, {{14, O3, 13}, {11, O3, 21}, {10, O3, 22}, {9, O3, 5}, {8, O3, 4}, {7, O3, 12},
                    {6, O3, 2}, {5, O3, 0}, {4, O3, 1}, {3, O3, 18}, {2, O3, 19}, {1, O3, 17}}},
    {0x0B, 0x0110, {{15, O0, 5}, {14, O4, 19}, {13, O4, 14}, {12, O4, 17}, {11, O4, 15},
                    {10, O4, 16}, {9, O0, 4}, {7, O3, 11}, {6, O3, 10}, {5, O3, 9}, {3, O3, 7},
                    {2, O3, 8}, {1, O3, 20}, {0, O3, 6}}},
    {0x0C, 0x0B00, {{15, O4, 7}, {14, O4, 8}, {13, O4, 20}, {12, O4, 6}, {10, O4, 13}, {7, O4, 22},
                    {6, O4, 21}, {5, O4, 4}, {4, O4, 5}, {3, O4, 3}, {2, O4, 12}, {1, O4, 1},
                    {0, O4, 2}}},
    {0x0D, 0x0008, {{15, O5, 2}, {14, O5, 3}, {13, O5, 0}, {12, O5, 1}, {11, O5, 18}, {10, O5, 19},
                    {9, O5, 17}, {8, O5, 16}, {7, O5, 15}, {6, O0, 3}, {5, O0, 0}, {4, O0, 2},
                    {2, O4, 11}, {1, O4, 9}, {0, O4, 10}}},
    {0x0E, 0x00D0, {{15, O5, 10}, {14, O5, 11}, {13, O5, 8}, {12, O5, 9}, {11, O5, 6}, {10, O5, 7},
                    {9, O5, 20}, {8, O5, 13}, {5, O5, 22}, {3, O5, 5}, {2, O5, 21}, {1, O5, 12},
                    {0, O5, 4}}},
    {0x0F, 0x0003, {{15, M, 4}, {14, M, 5}, {13, M, 3}, {12, M, 12}, {11, M, 1}, {10, M, 2},
                    {9, M, 0}, {8, M, 19}, {7, M, 18}, {6, M, 17}, {5, M, 15}, {4, M, 16},
                    {3, O0, 12}, {2, O0, 1}}},
    {0x10, 0x800C, {{14, O0, 9}, {13, O0, 11}, {12, O0, 10}, {11, M, 10}, {10, M, 11}, {9, M, 9},
                    {8, M, 8}, {7, M, 7}, {6, M, 6}, {5, M, 13}, {4, M, 20}, {1, M, 21},
                    {0, M, 22}}},
    {0x11, 0xFC00, {{9, O3, 3}, {8, O3, 16}, {7, O2, 11}, {6, O2, 1}, {5, O1, 18}, {4, O1, 0},
                    {3, O0, 6}, {2, O0, 20}, {1, O0, 8}, {0, O0, 7}}},
    {0x12, 0xF0FF, {{11, O5, 14}, {10, M, 14}, {9, O4, 0}, {8, O4, 18}}},
    {0x13, 0x5120, {{15, D, 11}, {13, D, 10}, {11, D, 7}, {10, D, 8}, {9, D, 0}, {7, D, 5},
                    {6, D, 2}, {4, D, 13}}},
    {0x14, 0x2FFF, {{15, L, 1}, {14, L, 2}, {12, L, 0}}},
    {0x15, 0xBFF4, {{14, D, 12}, {3, L, 38}, {1, L, 32}, {0, L, 39}}},
    {0x16, 0x0A55, {{15, L, 15}, {14, L, 13}, {13, L, 27}, {12, L, 16}, {10, L, 10}, {8, D, 9},
                    {7, D, 1}, {5, D, 6}, {3, D, 3}, {1, D, 4}}},
    {0x17, 0xFFD0, {{5, L, 17}, {3, L, 8}, {2, L, 9}, {1, L, 23}, {0, L, 22}}},
    {0x18, 0x1039, {{15, F, 6}, {14, F, 7}, {13, F, 0}, {11, F, 2}, {10, F, 1}, {9, F, 3},
                    {8, F, 9}, {7, F, 8}, {6, L, 26}, {2, L, 19}, {1, L, 18}}},
    {0x19, 0x0000, {{15, L, 24}, {14, L, 25}, {13, L, 21}, {12, L, 14}, {11, L, 11}, {10, L, 12},
                    {9, L, 20}, {8, L, 6}, {7, L, 35}, {6, L, 36}, {5, L, 37}, {4, L, 3},
                    {3, L, 33}, {2, L, 31}, {1, L, 34}, {0, L, 30}}},
    {0x1A, 0xFFFC, {{1, L, 28}, {0, L, 29}}},
    {0x1D, 0x2FFF, {{15, L, 7}, {14, L, 4}, {12, L, 5}}},
};

// Rounding of a value with 10 fraction bits at `precision` fraction bits.
uint32_t round_frac(uint32_t x, int precision) {
  // Looks at the first bit below the wanted precision and, if it is set, adds one unit of that
  // precision. With precision 3, 448 (3.5 eighths) becomes 576, and shifting right by 7 gives 4.
  // The lower bits are not cleared; callers shift them out.
  return (x >> (9 - precision)) & 1 ? x + (1u << (10 - precision)) : x;
}

constexpr int kPllAttempts = 10;
constexpr int kLockPolls = 10;
constexpr uint32_t kLockPollMs = 2;

}  // namespace

// Must list the addresses in the same order as kPllMap, since values read and written are matched
// to the map by index alone.
const uint8_t CUsbCamera::kPllAddresses[kPllRegisters] = {
    0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1D};

// Without a source, load_family_a falls back to the stream stored with each image.
void CUsbCamera::SetFpgaImages(Fpga_Image_Source source) { m_fpgaImages = std::move(source); }

// ---------------------------------------------------------------------------------------
// Configuration

int CUsbCamera::FpgaConfigBegin() {
  const int kind = GetDeviceType();
  const Config_Pins pins = config_pins(kind);
  SetGpioDirection(pins.program, 0);
  SetGpioDirection(pins.done, 1);
  SetGpioDirection(pins.init, 1);
  if (kind == 7) {
    // The mode pin: 1 loads from USB, 0 boots from the configuration flash.
    SetGpioDirection(16, 0);
    SetGpio(16, 1);
  }
  // The low pulse makes the FPGA drop its present design. The line is then turned into an input,
  // so the host no longer drives it.
  SetGpio(pins.program, 0);
  SetGpio(pins.program, 1);
  SetGpioDirection(pins.program, 1);
  bool ready = false;
  for (int poll = 0; poll < 1000 && !ready; ++poll) {
    int level = 0;
    // A failed GPIO read counts as not ready and uses up one of the 1000 polls.
    ready = GetGpio(pins.init, &level) == CAMERA_STATUS_SUCCESS && level == 1;
  }
  if (!ready) return CAMERA_STATUS_FAILED;
  return status_request(0xE3, 0, 0xA0, 0);
}

int CUsbCamera::FpgaConfigEnd() {
  const int kind = GetDeviceType();
  const Config_Pins pins = config_pins(kind);
  // The last pass fails whatever it reads, so done has to show up within the first 1001.
  constexpr int kPasses = 1002;
  bool done = false;
  for (int pass = 0; pass < kPasses && !done; ++pass) {
    // The defaults mean still loading, so a GPIO read that delivers nothing costs one pass instead
    // of ending the wait. Done is tested before init: a finished load wins over a low init line.
    int init = 1, level = 0;
    GetGpio(pins.init, &init);
    GetGpio(pins.done, &level);
    if (pass == kPasses - 1) return CAMERA_STATUS_FAILED;
    if (level != 0) done = true;
    else if (init != 1) return CAMERA_STATUS_FAILED;  // a configuration error
  }
  if (!done) return CAMERA_STATUS_FAILED;
  // Pin 23 was the init input during the load. On kind 101 it becomes an output once the design
  // runs; load_family_a makes the same change when it finds a design already loaded.
  if (kind == 101) SetGpioDirection(23, 0);
  return status_request(0xE3, 0, 0xA1, 0);
}

int CUsbCamera::FpgaConfigWrite(const uint8_t* data, int length) {
  if (length <= 0 || !data) return CAMERA_STATUS_FAILED;
  // Sends blocks of at most kChunk bytes in order: 2500 bytes go out as 1024, 1024 and 452. The
  // first failure ends the transfer with the FPGA partly loaded, so a new attempt has to start
  // again at FpgaConfigBegin.
  for (int sent = 0; sent < length;) {
    const auto n = static_cast<uint16_t>(std::min<int>(kChunk, length - sent));
    if (out_request(0xE4, 0, 0, data + sent, n) != CAMERA_STATUS_SUCCESS) return kCommError;
    sent += n;
  }
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::LoadFpga(SensorTypeE type, bool) {
  const int kind = GetDeviceType();
  if (family_b(kind)) return load_family_b();
  if (kind == 0) return CAMERA_STATUS_SUCCESS;  // an unknown board has nothing to load
  return load_family_a(type);
}

int CUsbCamera::load_family_b() {
  const int kind = GetDeviceType();
  // The design boots by itself: it is reset and its identity compared.
  int status;
  // Pin 23 resets the design: low for 10 ms, then high with another 10 ms to start up before the
  // first register access.
  if ((status = SetGpioDirection(23, 0)) != 0) return status;
  if ((status = SetGpio(23, 0)) != 0) return status;
  Sleep(10);
  if ((status = SetGpio(23, 1)) != 0) return status;
  Sleep(10);
  SetRegisterBusAddress(kind == 306 ? 0xD8 : 0x82, kFormat);
  // Starts at 0 so that the log line below has a defined value to print even when the read fails.
  uint16_t identity = 0;
  if (GetFpgaId(&identity) != CAMERA_STATUS_SUCCESS || identity != kFamilyBIdentity) {
    VNT_LOG("fpga identity 0x%04x of kind %d is not 0x%04x", identity, kind, kFamilyBIdentity);
    return kNoImage;
  }
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::load_family_a(SensorTypeE sensor) {
  const int kind = GetDeviceType();
  const int pin = done_pin(kind);
  SetGpioDirection(pin, 1);
  int done = 0;
  if (GetGpio(pin, &done) != CAMERA_STATUS_SUCCESS) return kNoImage;
  // A loaded design is kept if its identity suits this board and sensor, which spares the slow
  // reload. A failed identity read or a foreign identity falls through to loading.
  if (done) {
    if (kind == 101) SetGpioDirection(23, 0);
    SetRegisterBusAddress(0xD8, kFormat);
    uint16_t identity = 0;
    if (GetFpgaId(&identity) == CAMERA_STATUS_SUCCESS &&
        FpgaIdentityAccepted(kind, sensor, identity))
      return CAMERA_STATUS_SUCCESS;
  }

  // The images are inflated before the FPGA is touched: a board whose image is missing or
  // damaged keeps what it has.
  const Fpga_Load load = FpgaImageFor(kind, sensor);
  // An installed source takes precedence over the built-in stream. The span it returns must stay
  // valid until inflate_image has consumed it.
  const auto stream_of = [this](const Fpga_Image& image) {
    return m_fpgaImages ? m_fpgaImages(image) : image.stream;
  };
  std::vector<uint8_t> bitstream, flash_image;
  if (!load.image) {
    VNT_LOG("no fpga image for kind %d, sensor %d", kind, sensor);
    return kNoImage;
  }
  // Both images are unpacked in this loop, so a bad flash image also stops the load before the
  // running design is lost. Boards without a flash image have a null pointer there, which is
  // skipped.
  for (const Fpga_Image* image : {load.image, load.flash_image}) {
    if (!image) continue;
    std::vector<uint8_t>& out = image == load.image ? bitstream : flash_image;
    const std::span<const uint8_t> stream = stream_of(*image);
    if (stream.empty()) {
      VNT_LOG("fpga image %s for kind %d, sensor %d is not in this build", image->name, kind,
              sensor);
      return kNoImage;
    }
    if (!inflate_image(stream, out)) {
      VNT_LOG("fpga image %s for kind %d, sensor %d does not inflate", image->name, kind,
              sensor);
      return kNoImage;
    }
  }

  // From here on the old design is gone, and a failure leaves the FPGA without a working one.
  // Every error of the three configuration steps, a communication error included, is reported as
  // kNoImage.
  if (FpgaConfigBegin() != CAMERA_STATUS_SUCCESS) return kNoImage;
  if (FpgaConfigWrite(bitstream.data(), static_cast<int>(bitstream.size())) !=
      CAMERA_STATUS_SUCCESS)
    return kNoImage;
  if (FpgaConfigEnd() != CAMERA_STATUS_SUCCESS) return kNoImage;
  // The flash is written through the design loaded just now, so this can only follow a successful
  // FpgaConfigEnd.
  if (kind == 7) {
    const int status = program_config_flash(flash_image);
    if (status != CAMERA_STATUS_SUCCESS) return status;
  }
  // Set again after a load, because the earlier call is only reached when a design was already
  // running.
  SetRegisterBusAddress(0xD8, kFormat);
  return CAMERA_STATUS_SUCCESS;
}

// Board 7: the design just loaded writes the configuration flash, from which the board then
// boots.
int CUsbCamera::program_config_flash(std::span<const uint8_t> image) {
  out_request(0xBC, 0, 4, nullptr, 0);
  out_request(0xBC, 0, 3, nullptr, 0);
  // Each block carries its own byte offset, split into two 16-bit request fields: offset 0x10400
  // is sent as 1 and 0x0400. A failed block returns before the restart below, so the design loaded
  // over USB keeps running while the flash is incomplete.
  for (size_t offset = 0; offset < image.size(); offset += kChunk) {
    const auto n = static_cast<uint16_t>(std::min<size_t>(kChunk, image.size() - offset));
    const auto at = static_cast<uint32_t>(offset);
    if (out_request(0xBE, static_cast<uint16_t>(at >> 16), static_cast<uint16_t>(at & 0xFFFF),
                    image.data() + offset, n) != CAMERA_STATUS_SUCCESS)
      return kCommError;
  }
  out_request(0xBC, 0, 5, nullptr, 0);
  // Pins 64, 67 and 65 are the program, init and done lines that config_pins gives for kind 7.
  SetGpioDirection(64, 0);
  SetGpioDirection(65, 1);
  SetGpioDirection(67, 1);
  SetGpioDirection(16, 0);
  // Mode 0 has to be set before the program pulse, so that the restart loads from the flash and
  // not from USB.
  SetGpio(16, 0);
  SetGpio(64, 0);
  SetGpio(64, 1);
  SetGpioDirection(64, 1);
  // The FPGA loads itself during this second; done is read only once, afterwards, and a low level
  // counts as a failed boot.
  Sleep(1000);
  SetGpioDirection(65, 1);
  int done = 0;
  if (GetGpio(65, &done) != CAMERA_STATUS_SUCCESS || done == 0) return kNoImage;
  return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Clock

void CUsbCamera::s6_pll_lock_lookup(uint8_t divide, uint16_t* out) {
  // The check vanishes in builds with NDEBUG, so callers must keep `divide` within 1 to 64
  // themselves.
  assert(divide >= 1 && divide <= std::size(kLockTable) &&
         "divide <= sizeof(lookup)/sizeof(lookup[0])");
  const uint64_t entry = kLockTable[divide - 1];
  if (!out) return;
  // Splits the 40-bit entry from the top: 0x49FE8FA401 becomes 0x0049, 0xFE8F and 0xA401.
  out[0] = static_cast<uint16_t>(entry >> 32 & 0xFF);
  out[1] = static_cast<uint16_t>(entry >> 16 & 0xFFFF);
  out[2] = static_cast<uint16_t>(entry & 0xFFFF);
}

uint16_t CUsbCamera::s6_pll_filter_lookup(uint8_t divide, bool high_bandwidth) {
  assert(divide >= 1 && divide <= std::size(kFilterTable) &&
         "divide <= sizeof(lookup)/sizeof(lookup[0])");
  const uint32_t entry = kFilterTable[divide - 1];
  // Multiplier 1 has 0xBCB71, which gives 0x2F2 for high bandwidth and 0x371 for low.
  return static_cast<uint16_t>(high_bandwidth ? entry >> 10 & 0x3FF : entry & 0x3FF);
}

// Packs a divider as low time in bits 5-0, high time in 11-6, no count in 12 and edge in 13. Each
// time has six bits, so 64 is stored as 0.
uint32_t CUsbCamera::pll_divider_word(uint32_t divide) {
  if (divide == 1) return 0x1041;  // no count, high time 1, low time 1
  // 50 % duty in 10 fraction bits is 512.
  const uint32_t t = round_frac(512 * divide, 1);
  // The whole part of half the divider is the high time, and the remaining half cycle becomes the
  // edge bit. Divider 5 gives 2560: high 2, edge 1, low 3, word 0x2083. Divider 4 gives high 2,
  // edge 0, low 2, word 0x82.
  const uint32_t high = t >> 10 & 0x7F;
  const uint32_t edge = t >> 9 & 1;
  // Divider 1 has returned above, so among 8-bit dividers only 0 gets here; its low time becomes
  // 0x3F.
  if (high == 0) return 1u << 6 | ((divide - 1) & 0x3F);
  if (high == divide) return 0x2000 | ((divide - 1) & 0x3F) << 6 | 1;
  return edge << 13 | (high & 0x3F) << 6 | ((divide - high) & 0x3F);
}

uint32_t CUsbCamera::pll_phase_word(uint32_t divide, int32_t phase_mdeg) {
  // Converts millidegrees to degrees with 10 fraction bits. The constant is 360000 * 1024, a full
  // turn, so -90000 is treated like 270000. The 64-bit type is needed because 360000 * 1024 is
  // close to the 32-bit limit and is multiplied by the divider next.
  const int64_t fixed = phase_mdeg < 0 ? (int64_t{phase_mdeg} * 1024 + 368640000) / 1000
                                       : int64_t{phase_mdeg} * 1024 / 1000;
  const auto cycles = static_cast<uint32_t>(fixed * divide / 360);
  const uint32_t t = round_frac(cycles, 3);
  // Bits 5-0 are whole cycles of delay, bits 8-6 eighths of a cycle. Half a turn at divider 5 is
  // 2560, or 2.5 cycles: two whole cycles and four eighths, word 0x102.
  return (t >> 7 & 7) << 6 | (t >> 10 & 0x3F);
}

uint32_t CUsbCamera::pll_counter_word(uint32_t divide, int32_t phase_mdeg) {
  // The phase lies above the 14 divider bits, 23 bits in all: divider 5 at 180 degrees gives 0x102
  // << 14 | 0x2083 = 0x40A083.
  return (pll_phase_word(divide, phase_mdeg) << 14 | pll_divider_word(divide)) & 0x7FFFFF;
}

// Pure computation without device access. `m` must be 1 to 64, as it indexes the lock and filter
// tables; SetupClock checks this before calling.
void CUsbCamera::PllRegisterImage(uint8_t m, uint8_t d, const uint8_t out_dividers[6],
                                  const uint16_t read[kPllRegisters],
                                  uint16_t image[kPllRegisters]) {
  uint64_t words[kWords];
  // Output 1 runs half a turn behind the others, which have no phase shift.
  for (int i = 0; i < 6; ++i)
    words[O0 + i] = pll_counter_word(out_dividers[i], i == 1 ? 180000 : 0);
  words[M] = pll_counter_word(m, 0);
  words[D] = pll_counter_word(d, 0);
  words[L] = kLockTable[m - 1];
  words[F] = s6_pll_filter_lookup(m, true);
  for (int r = 0; r < kPllRegisters; ++r) {
    assert(kPllMap[r].address == kPllAddresses[r]);
    uint16_t value = read[r] & kPllMap[r].keep;
    // In register 0x12, for example, `keep` preserves all but bits 11-8, and those four come from
    // counters O5, M, O4 and O4.
    for (const Bit& b : kPllMap[r].bits)
      if (b.word != kWords)
        value = static_cast<uint16_t>(value | ((words[b.word] >> b.from) & 1) << b.to);
    image[r] = value;
  }
}

int CUsbCamera::write_pll(uint8_t address, uint16_t value) {
  // Select the register (the PLL stays in reset), load the data, pulse the write strobe.
  int status = WriteFpgaReg(7, static_cast<uint32_t>(address) << 1 | 1);
  // Codes are ORed, so the result only tells whether some write failed, not which or why.
  status |= WriteFpgaReg(8, value);
  status |= WriteFpgaReg(6, 2);
  status |= WriteFpgaReg(6, 0);
  return status;
}

int CUsbCamera::read_pll(uint8_t address, uint16_t* value) {
  WriteFpgaReg(7, static_cast<uint32_t>(address) << 1 | 1);
  // Bit 0 of register 6 strobes a read, bit 1 a write. Selecting the address also keeps bit 0 of
  // register 7 set, so reading a PLL register puts the PLL in reset.
  WriteFpgaReg(6, 1);
  WriteFpgaReg(6, 0);
  uint32_t word = 0;
  const int status = ReadFpgaReg(9, &word);
  *value = static_cast<uint16_t>(word);
  return status;
}

bool CUsbCamera::pll_locked() {
  // Eleven polls, the first without delay, the others 2 ms apart, so the wait lasts at least 20 ms
  // before giving up. A failed read counts as not locked.
  for (int poll = 0; poll <= kLockPolls; ++poll) {
    if (poll > 0) Sleep(kLockPollMs);
    uint32_t status = 0;
    if (ReadFpgaReg(0x83, &status) == CAMERA_STATUS_SUCCESS && (status & 1)) return true;
  }
  return false;
}

int CUsbCamera::SetupClock(uint8_t m, uint8_t d, uint8_t o0, uint8_t o1, uint8_t o2,
                           uint8_t o3, uint8_t o4, uint8_t o5) {
  const int kind = GetDeviceType();
  // Held over the whole sequence, since select, data and strobe are separate register writes that
  // another thread could otherwise split.
  std::scoped_lock hold(m_devLock);
  if (kind == 300 || kind == 301 || kind == 302 || kind == 305 || kind == 304) {
    // A clock chip on the sensor board's I2C bus.
    const uint8_t writes[3][2] = {{198, o0}, {199, o1}, {200, o2}};
    // Only kind 304 gets all three pairs; the other kinds start at index 2 and send just {200,
    // o2}. `m` and `d` play no part on these boards.
    for (int i = kind == 304 ? 0 : 2; i < 3; ++i)
      if (out_request(0xD4, 0x41, 1, writes[i], 2) != CAMERA_STATUS_SUCCESS) return kCommError;
    return CAMERA_STATUS_SUCCESS;
  }
  if (kind == 9) {
    // Clock dividers in FPGA registers 16 and 17; bit 15 of 17 takes them over.
    const auto first = static_cast<uint16_t>((64 - o0 / 2) & 0xFF);
    int status = WriteFpgaReg(17, first);
    if (status == 0) status = WriteFpgaReg(16, ((64 - d) & 0xFF) << 8 | ((64 - m) & 0xFF));
    if (status == 0) status = WriteFpgaReg(17, first | 0x8000u);
    return status;
  }
  // These kinds have no clock to set here and report success whatever the arguments.
  if (kind == 8 || kind == 306) return CAMERA_STATUS_SUCCESS;

  // Checked before the PLL is touched, because `m` is used unchecked as a table index later.
  if (m == 0 || m > 64) return CAMERA_STATUS_PARAMETER_INVALID;
  const uint8_t outs[6] = {o0, o1, o2, o3, o4, o5};
  // Each attempt starts over from fresh register values. Failed writes are not tested one by one;
  // the read-back shows them as a difference. A failed read ends the function at once.
  for (int attempt = 0; attempt < kPllAttempts; ++attempt) {
    WriteFpgaReg(7, 1);
    uint16_t read[kPllRegisters], image[kPllRegisters];
    for (int r = 0; r < kPllRegisters; ++r)
      if (read_pll(kPllAddresses[r], &read[r]) != CAMERA_STATUS_SUCCESS) return CAMERA_STATUS_FAILED;
    PllRegisterImage(m, d, outs, read, image);
    for (int r = 0; r < kPllRegisters; ++r) write_pll(kPllAddresses[r], image[r]);
    bool same = true;
    for (int r = 0; r < kPllRegisters && same; ++r) {
      uint16_t back = 0;
      if (read_pll(kPllAddresses[r], &back) != CAMERA_STATUS_SUCCESS) return CAMERA_STATUS_FAILED;
      same = back == image[r];
    }
    // The PLL is still in reset at this point, so an image that did not arrive intact is never
    // started.
    if (!same) continue;
    WriteFpgaReg(7, 0);  // out of reset
    if (pll_locked()) return CAMERA_STATUS_SUCCESS;
  }
  VNT_LOG("pll of kind %d not locked after %d attempts", kind, kPllAttempts);
  return CAMERA_STATUS_FAILED;
}

}  // namespace vnt
