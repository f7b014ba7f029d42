/*
 * Answers vendor control requests and bulk reads as a simulated camera, so that driver code can
 * run without hardware. control() applies scripted faults, hands the request to answer(), which
 * reads or changes the register, memory and stream state, and logs the outcome. That same state
 * steers bulk_in(): request 0xA9 turns streaming on, the window registers set the frame size, and
 * triggers or a resend decide which frame goes next. bulk_in() starts a frame through
 * begin_frame(), which fixes its script entry, size and counter, and then sends it piece by piece
 * through stream_byte(). A personality found by product ID replaces the default rules where a
 * model differs.
 */
#include "sim/SimKtrCamera.h"

#include <algorithm>
#include <cstring>

namespace Sim {

namespace {

// Bit 7 of a USB request type gives the direction and 0x40 marks a vendor request to the device,
// so these two values differ in direction alone. answer() refuses other request types.
constexpr uint8_t kVendorOut = 0x40;
constexpr uint8_t kVendorIn = 0xC0;
// A one-byte write to this address through request 0xA0 holds (bit 0 set) or releases the CPU
// instead of landing in `ram`.
constexpr uint32_t kCpuControl = 0xE600;
// The words a scripted bad frame carries instead of its markers.
constexpr uint16_t kWrongHead = 0x1111;
constexpr uint16_t kWrongTail = 0x2222;

// Atomic because cameras and test clocks draw from this one counter and may do so on different
// threads.
std::atomic<uint64_t> event_sequence{0};

// A camera whose FPGA marks 16-bit output in register 10 bit 0.
int bit0_wide_frame_bytes(const SimKtrCamera& camera) {
  const auto& f = camera.fpga;
  // Width and height are little-endian register pairs: 0x80 in register 4 and 0x07 in register 5
  // give 0x0780, 1920 pixels.
  return (f[4] | f[5] << 8) * (f[8] | f[9] << 8) * ((f[10] & 0x01) ? 2 : 1);
}

int vir174_frame_bytes(const SimKtrCamera& camera) {
  const auto& f = camera.fpga;
  // The second firmware byte picks which bit of register 10 means 16-bit output. The default
  // answer holds 0x35 (53) there, so a camera left as constructed is judged by bit 4.
  const bool old_firmware = camera.firmware_answer[1] <= 17;
  const bool wide = old_firmware ? (f[10] & 0x01) != 0 : (f[10] & 0x10) != 0;
  return (f[4] | f[5] << 8) * (f[8] | f[9] << 8) * (wide ? 2 : 1);
}

int sensor_window_bytes(const SimKtrCamera& camera) { return camera.sensor_window_frame_bytes(); }

// The RUR120 sensor streams while its stream control is on and no long exposure is held.
bool rur120_runs(const SimKtrCamera& camera) {
  return (camera.sensor16[0x301A] & 0x0004) != 0 && !camera.long_exposure_held;
}

// The VOV031 FPGA sends while register 0 reads 0x01 and the sensor's sequencer runs.
bool vov031_runs(const SimKtrCamera& camera) { return (camera.fpga[0] & 0x11) == 0x01 && (camera.sensor16[192] & 1); }

// The RUR120 cameras: no FPGA, frames on endpoint 0x81.
constexpr SimKtrSensorStream kRur120Stream{0x81, 0xAA11, 0x11AA};

// The product IDs whose model classes are built.
const SimKtrPersonality kPersonalities[] = {
    {0x335B, 0x10, false, nullptr},  // ZUR335MC
    {0x335F, 0x10, true, nullptr},   // ZUR335MC Pro
    {0x294A, 0x10, false, nullptr},  // DOD294MM (D492)
    {0x294E, 0x10, true, nullptr},   // DOD294MM Pro (D492)
    {0x492E, 0x10, true, nullptr},   // DOD294MM Pro (D492), the second product ID
    {0x294B, 0x10, false, nullptr},  // DOD294MC
    {0x294F, 0x10, true, nullptr},   // DOD294MC Pro
    {0x485B, 0x10, false, nullptr},  // DAD485MC
    {0x485F, 0x10, true, nullptr},   // DAD485MC Pro
    {0x334B, 0x10, false, nullptr},  // DAR334MC
    {0x334F, 0x10, true, nullptr},   // DAR334MC Pro
    {0x071A, 0x10, false, nullptr},  // RUR071MC-Cool
    {0x071B, 0x10, true, nullptr},   // RUR071MC Pro
    {0x128F, 0x10, true, nullptr},   // DED128MC Pro
    {0x226A, 0x10, false, nullptr},  // ROZ226MC
    {0x185A, 0x10, false, nullptr},  // RAD185MC
    {0x185B, 0x10, false, nullptr},  // RAD185MC-Cool
    {0x224A, 0x10, false, nullptr},  // VID224MC
    {0x224B, 0x10, false, nullptr},  // VID224MC-Cool
    // VOZ178: trigger modes 1-3, one frame per trigger there.
    {0x178A, 0xA0, false, nullptr},  // VOZ178MC
    {0x178B, 0xA0, false, nullptr},  // VOZ178MC-Cool
    {0x178F, 0xA0, true, nullptr},   // VOZ178MC-Pro
    {0x178C, 0xA0, false, nullptr},  // VOZ178MM
    {0x178D, 0xA0, false, nullptr},  // VOZ178MM-Cool
    {0x178E, 0xA0, true, nullptr},   // VOZ178MM-Pro
    {0x260E, 0x10, true, nullptr},   // RUV2600MM Pro
    {0x260A, 0x10, true, nullptr},   // RUV2600MC Pro
    {0x620B, 0x10, true, nullptr},   // KTC6200MM Pro
    {0x620A, 0x10, true, nullptr},   // KTC6200MC Pro
    {0x461E, 0x10, true, nullptr},   // VED461ID Ozi
    {0x411E, 0x10, true, nullptr},   // VOR411OV Eda
    {0x533A, 0x10, true, nullptr},   // VOZ533OR
    {0x533B, 0x10, true, nullptr},   // RIZ533UD
    {0x533F, 0x10, true, nullptr},   // RIZ533UD Pro
    {0x2405, 0x10, true, nullptr},   // RED2400IV Eve
    {0x271B, 0x10, false, nullptr},  // VER271IV
    {0x271F, 0x10, true, nullptr},   // VER271IV Pro
    {0x183F, 0xA0, true, nullptr},   // VAV183UZ Oze: trigger modes 1-3
    // VIR174: the old firmware (17 and before) marks 16-bit output in register 10 bit 0.
    {0x174B, 0x10, false, vir174_frame_bytes},  // VIR174MM
    {0x1749, 0x10, false, vir174_frame_bytes},  // VIR174MM Mini
    {0x174D, 0x10, false, vir174_frame_bytes},  // VIR174MM-Cool
    {0x174F, 0x10, true, vir174_frame_bytes},   // VIR174MM-Pro
    {0x174E, 0x10, true, vir174_frame_bytes},   // VIR174MC-Pro
    {0x174A, 0x10, false, vir174_frame_bytes},  // VIR174MC
    {0x174C, 0x10, false, vir174_frame_bytes},  // VIR174MC-Cool
    {0x269B, 0x10, false, nullptr},  // ZUZ269MC
    {0x269F, 0x10, true, nullptr},   // ZUZ269MC Pro
    {0x252B, 0x10, false, nullptr},  // DIZ252MC: its sensor temperature in 8-bit 0x301E-0x301F
    {0x2979, 0x10, false, nullptr},  // RED297MM Mini
    {0x2210, 0x10, false, nullptr},  // DAD2210AD
    {0x430A, 0xA0, true, nullptr},   // ZIR4300IV: trigger modes 1-3
    {0x991E, 0x10, true, nullptr},   // ZIZ991UD Eze
    {0x094B, 0x10, true, nullptr},   // DIZ094EZ Aze
    {0x136A, 0x10, false, bit0_wide_frame_bytes},  // ZUD136OR
    // ROD462OV and VER290: trigger modes 1-3.
    {0x462B, 0xA0, false, nullptr},  // ROD462OV
    {0x462F, 0xA0, true, nullptr},   // ROD462OV Pro
    {0x290A, 0xA0, false, nullptr},  // ZEZ290AD
    {0x290C, 0xA0, false, nullptr},  // ZEZ290AD-Cool
    {0x291B, 0xA0, true, nullptr},   // ZEZ290AD-Pro
    {0x290B, 0xA0, false, nullptr},  // ZED290IR
    {0x290F, 0xA0, false, nullptr},  // ZED290IR Mini
    {0x290D, 0xA0, false, nullptr},  // ZED290IR-Cool
    {0x291A, 0xA0, true, nullptr},   // ZED290IR-Pro
    {0x585B, 0x10, false, nullptr},  // VID585OV
    {0x585F, 0x10, true, nullptr},   // ZAV585AV Ava
    {0x482B, 0x10, false, nullptr},  // DEV482AZ
    {0x482F, 0x10, true, nullptr},   // DEV482AZ Pro
    {0x273A, 0x10, false, nullptr},  // DID273ED
    {0x273E, 0x10, true, nullptr},   // DID273ED Pro
    {0x464B, 0x10, false, nullptr},  // RID464OD
    {0x464F, 0x10, true, nullptr},   // RID464OD Pro
    {0x432A, 0x10, false, nullptr},  // ZUD432AR
    {0x432E, 0x10, true, nullptr},   // ZUD432AR Pro
    {0x385B, 0x10, false, nullptr},  // KTC385MC
    {0x385F, 0x10, true, nullptr},   // KTC385MC-Pro
    {0x385D, 0x10, false, nullptr},  // KTC385MC-Cool
    {0x433E, 0x10, true, nullptr},   // KTC433MM Pro
    {0x183A, 0x10, false, nullptr},  // KTC183MM
    {0x183B, 0x10, false, nullptr},  // KTC183MC
    {0x183C, 0x10, true, nullptr},   // KTC183GT
    {0x183E, 0x10, true, nullptr},   // KTC183MM Pro
    {0x1600, 0x10, false, nullptr},  // KTC1600MC
    {0x1601, 0x10, false, nullptr},  // KTC1600MC-Cool
    {0x1602, 0x10, false, nullptr},  // KTC1600MM
    {0x1603, 0x10, false, nullptr},  // KTC1600MM-Cool
    {0x1604, 0x10, true, nullptr},   // KTC1600MM Pro
    {0x1605, 0x10, true, nullptr},   // KTC1600MC Pro
    {0x1606, 0x10, true, nullptr},   // KTC1600GT
    // RUR120 Mini and S: no FPGA (register 28 reads 0), the sensor's own stream.
    {0x120C, 0x00, false, sensor_window_bytes, &kRur120Stream, rur120_runs},  // RUR120MM Mini
    {0x120D, 0x00, false, sensor_window_bytes, &kRur120Stream, rur120_runs},  // RUR120MM-S
    {0x120E, 0x00, false, sensor_window_bytes, &kRur120Stream, rur120_runs},  // RUR120MC-S
    {0x120F, 0x00, false, sensor_window_bytes, &kRur120Stream, rur120_runs},  // RUR120MC Mini
    // VOV031: PYTHON sensor registers below 512, the FPGA's run control in register 0.
    {0x031A, 0x10, false, nullptr, nullptr, vov031_runs, 512},  // VOV031MC
    {0x031B, 0x10, false, nullptr, nullptr, vov031_runs, 512},  // VOV031MM
    // The tests' model on the model frame, without and with a DDR buffer; trigger modes 1-3.
    {0x7E50, 0xA0, false, nullptr},
    {0x7E5F, 0xA0, true, nullptr},
};

}  // namespace

namespace {

// Sensor addresses of a model that read back another register: (product, read, register).
struct Sensor_Read_Back {
  uint16_t product_id, address, reads;
};
constexpr Sensor_Read_Back kSensorReadBacks[] = {
    {0x071A, 0x8200, 0x200},
    {0x071B, 0x8200, 0x200},
    {0x128F, 0x8200, 0x200},
};

// The 8-bit sensor register a read of `address` answers from on a camera of `product`.
uint16_t sensor8_read_address(uint16_t product, uint16_t address) {
  for (const Sensor_Read_Back& r : kSensorReadBacks)
    if (r.product_id == product && r.address == address) return r.reads;
  // Addresses without a table entry answer from themselves. The table affects reads alone: a write
  // to 0x8200 is stored at 0x8200, while a listed camera reads back 0x200.
  return address;
}

}  // namespace

// Increments before returning, so the first number is 1 and stays distinct from the 0 a fresh
// Request holds.
uint64_t next_event_sequence() { return ++event_sequence; }

// The returned pointer refers to the static table, so a camera can keep it without owning it.
const SimKtrPersonality* ktr_personality(uint16_t product_id) {
  for (const SimKtrPersonality& p : kPersonalities)
    if (p.product_id == product_id) return &p;
  return nullptr;
}

// An unlisted product, such as the default 0x120A, leaves `personality` null. Such a camera takes
// its frame size from `frame_bytes` or `frame_from_window`, and code that uses the personality has
// to check it first.
SimKtrCamera::SimKtrCamera(uint16_t product) {
  vendor_id = kVendor;
  product_id = product;
  personality = ktr_personality(product);
  if (personality) fpga[28] = personality->fpga_code;
  // The range covers the six consecutive VOZ178 product IDs, 0x178A to 0x178F.
  frame_per_trigger = product >= 0x178A && product <= 0x178F;
}

// A window of 1920 by 1080 with bit 4 of register 10 set gives 1920 * 1080 * 2 = 4147200 bytes.
// Registers still at zero give 0, and bulk_in() drops a frame of that size.
int SimKtrCamera::window_frame_bytes() const {
  const int width = fpga[4] | fpga[5] << 8, height = fpga[8] | fpga[9] << 8;
  return width * height * ((fpga[10] & 0x10) ? 2 : 1);
}

// Marker and counter words go out low byte first, so the head 0x5A7E is sent as 0x7E, 0x5A. The
// other bytes depend on both position and counter, cut to 8 bits, so a shifted or mixed-up frame
// shows. counter_of() inverts this formula, so the two must change together.
uint8_t SimKtrCamera::frame_byte(uint16_t counter, int i, int frame_length) {
  const int word = i / 2;
  const int words = frame_length / 2;
  uint16_t value;
  if (word == 0)
    value = kHeadMarker;
  else if (word == words - 1)
    value = kTailMarker;
  else if (word == 1 || word == words - 2)
    value = counter;
  else
    return static_cast<uint8_t>(i * 7 + counter * 13);
  return static_cast<uint8_t>(i % 2 == 0 ? value & 0xFF : value >> 8);
}

std::vector<uint8_t> SimKtrCamera::mended_frame(uint16_t counter, int length, int row_bytes, int rows) {
  // A negative length would turn into a huge size in the cast, so it is raised to zero first and
  // gives an empty frame.
  std::vector<uint8_t> f(static_cast<size_t>(std::max(length, 0)));
  for (int i = 0; i < length; ++i) f[static_cast<size_t>(i)] = frame_byte(counter, i, length);
  const int reach = rows * row_bytes;
  // Both copies reach `reach` bytes into the frame and take four bytes, so a shorter frame keeps
  // its markers. With 2 rows of 100 bytes, bytes 200-203 replace bytes 0-3, and the four bytes
  // that lie 200 before the last four replace those.
  if (length >= reach + 4) {
    std::copy_n(f.begin() + reach, 4, f.begin());
    std::copy_n(f.end() - 4 - reach, 4, f.end() - 4);
  }
  return f;
}

// Byte 8 holds 7 * 8 + 13 * counter. Subtracting 56 leaves 13 * counter, and 197 undoes the 13
// because 13 * 197 = 2561, which is 1 modulo 256. For counter 3 the byte is 95, and 39 * 197 =
// 7683 gives back 3. Byte 8 must be a pattern byte, which needs a frame of at least 14 bytes.
int SimKtrCamera::counter_of(const uint8_t* frame) { return ((frame[8] - 56) * 197) & 0xFF; }

uint8_t SimKtrCamera::sensor_stream_byte(const SimKtrSensorStream& stream, uint16_t counter, int i, int frame_length,
                                         bool packed) {
  const int word = i / 2, words = frame_length / 2;
  if (word == 0 || word == words - 1) {
    const uint16_t marker = word == 0 ? stream.head_marker : stream.tail_marker;
    return static_cast<uint8_t>(i % 2 == 0 ? marker & 0xFF : marker >> 8);
  }
  // With no counter words in this layout, the pattern starts right after the head word, and the
  // counter shows through the pattern alone.
  const auto b = static_cast<uint8_t>(i * 7 + counter * 13);
  return packed && i % 2 == 1 ? static_cast<uint8_t>(b & 0x0F) : b;
}

bool SimKtrCamera::sensor16_register(uint16_t address) const {
  // A limit of 512 accepts address 511 and refuses 512. Without a limit no bounds check is needed,
  // as `sensor16` has an entry for every 16-bit address.
  return !personality || personality->sensor16_registers == 0 || address < personality->sensor16_registers;
}

int SimKtrCamera::sensor_window_frame_bytes() const {
  // First and last are both part of the window, hence the + 1: rows 0 to 959 and columns 0 to 1279
  // give 960 * 1280 = 1228800 bytes at 8 bits.
  const int rows = sensor16[0x3006] - sensor16[0x3002] + 1, columns = sensor16[0x3008] - sensor16[0x3004] + 1;
  // Each side is clamped on its own, since two reversed ranges would otherwise multiply to a
  // positive size.
  return std::max(rows, 0) * std::max(columns, 0) * (output_16bit ? 2 : 1);
}

std::vector<std::pair<int, int>> SimKtrCamera::fpga_writes() const {
  std::vector<std::pair<int, int>> writes;
  // Refused or failed writes are left out. The value listed is the one the host sent, so a write
  // to register 24 still shows the resend bit that the register itself drops.
  for (const Request& r : requests)
    if (r.setup.request == 0xBD && r.result >= 0) writes.emplace_back(r.setup.value, r.setup.index);
  return writes;
}

// Returns copies, failed requests included, so the result stays valid after the log grows or is
// cleared.
std::vector<SimKtrCamera::Request> SimKtrCamera::requests_of(uint8_t request) const {
  std::vector<Request> found;
  for (const Request& r : requests)
    if (r.setup.request == request) found.push_back(r);
  return found;
}

// The first fault that matches and has no skips left decides the result; without one the request
// is answered normally. Either way the request is logged with its final result, so tests see
// failed attempts too.
int SimKtrCamera::control(const Usb_Setup& setup, unsigned char* data) {
  Request record;
  record.setup = setup;
  if (!setup.in() && setup.length > 0) record.data.assign(data, data + setup.length);

  int result = 0;
  bool handled = false;
  // Taken by reference because `skip` and `times` count down in the list itself. A fault with skip
  // 1 and times 2 lets the first matching request pass and fails the second and third; after that
  // its `times` is 0 and it is passed over.
  for (Fault& f : faults) {
    if (f.request != setup.request || (f.value && *f.value != setup.value) || f.times == 0)
      continue;
    if (f.skip > 0) {
      // A skipped fault does not end the search, so a later entry for the same request can still
      // act on it.
      --f.skip;
      continue;
    }
    if (f.times > 0) --f.times;
    handled = true;
    // A short request is carried out in full and just reports fewer bytes, so its effect on the
    // camera stays. The error branch below never calls answer(), so there the state is unchanged.
    if (f.short_by > 0) {
      const int full = answer(setup, data);
      result = full < 0 ? full : std::max(0, full - f.short_by);
    } else {
      result = f.error;
    }
    break;
  }
  if (!handled) result = answer(setup, data);
  record.result = result;
  // Numbered after the request was answered, so events that answering it causes come earlier in
  // the order.
  record.sequence = next_event_sequence();
  record.background = is_background_thread && is_background_thread();
  requests.push_back(std::move(record));
  return result;
}

// Copies no more than the host asked for; a request longer than the value gets the value's own
// length back, as a short USB read would.
int SimKtrCamera::reply(unsigned char* data, uint16_t length, const uint8_t* bytes, int count) {
  const int n = std::min<int>(length, count);
  std::memcpy(data, bytes, static_cast<size_t>(n));
  return n;
}

// Returns the number of bytes moved, 0 for a command without data, or LIBUSB_ERROR_PIPE, libusb's
// code for a control request the device does not support. A known request in the wrong direction
// is refused the same way.
int SimKtrCamera::answer(const Usb_Setup& s, unsigned char* data) {
  if (s.request_type != kVendorOut && s.request_type != kVendorIn) return LIBUSB_ERROR_PIPE;
  const bool in = s.in();
  const auto out_only = [&] { return !in; };
  switch (s.request) {
    case 0xA6:  // sensor register, 16 bits
      if (!out_only() || !sensor16_register(s.value)) return LIBUSB_ERROR_PIPE;
      sensor16[s.value] = s.index;
      return 0;
    case 0xA7: {
      if (!in || !sensor16_register(s.value)) return LIBUSB_ERROR_PIPE;
      // Sensor registers travel high byte first, unlike the little-endian words of a frame: 0x1234
      // is answered as 0x12, 0x34.
      const uint8_t bytes[2] = {static_cast<uint8_t>(sensor16[s.value] >> 8),
                                static_cast<uint8_t>(sensor16[s.value] & 0xFF)};
      return reply(data, s.length, bytes, 2);
    }
    case 0xB6:
      if (!out_only()) return LIBUSB_ERROR_PIPE;
      sensor8[s.value] = static_cast<uint8_t>(s.index & 0xFF);
      return 0;
    case 0xB7:
      if (!in) return LIBUSB_ERROR_PIPE;
      return reply(data, s.length, &sensor8[sensor8_read_address(product_id, s.value)], 1);
    case 0xBD: {
      if (!out_only() || s.value > 255) return LIBUSB_ERROR_PIPE;
      uint8_t v = static_cast<uint8_t>(s.index & 0xFF);
      // Counts the writes that register 35 bit 0 waits for. The value must be exactly 0x80, so a
      // resend request, which has bit 0 set, does not count.
      if (s.value == 24 && v == 0x80) ++ddr_pokes_;
      if (s.value == 24 && (v & 1) && personality && personality->ddr_buffer && kept_counter_) {
        // The kept frame goes out next, from its start.
        resend_pending_ = true;
        // Cuts off a frame that is partly sent, so the resent one begins at its head marker. The
        // kept counter is that of the frame begun last, so an interrupted frame is itself the one
        // repeated.
        in_frame_ = false;
        stream_position_ = 0;
      }
      if (s.value == 24) v &= 0xFE;  // the resend bit clears itself
      // Compares with the old register value, so it has to run before the store below. Holding bit
      // 0 at 1 over several writes gives one trigger; the host must write 0 before the next.
      if (s.value == 11 && frame_per_trigger && (v & 1) && !(fpga[11] & 1)) ++triggers_pending;
      fpga[s.value] = v;
      return 0;
    }
    case 0xBC: {
      if (!in || s.value > 255) return LIBUSB_ERROR_PIPE;
      uint8_t v = fpga[s.value];
      if (s.value == 35) {
        const bool ready = ddr_ready_after >= 0 && ddr_pokes_ >= ddr_ready_after;
        const bool held = personality && personality->ddr_buffer && kept_counter_ && ddr_frame_valid;
        // The mask 0xFA clears bits 0 and 2, which are worked out anew at each read, and lets the
        // scripted bits through. With 0x10 in fpga[35], ready and held, the answer is 0x15.
        v = static_cast<uint8_t>((v & 0xFA) | (ready ? 1 : 0) | (held ? 4 : 0));
      }
      return reply(data, s.length, &v, 1);
    }
    case 0xAD:
      if (!in) return LIBUSB_ERROR_PIPE;
      return reply(data, s.length, firmware_answer.data(), 2);
    case 0xB4: {
      if (!in) return LIBUSB_ERROR_PIPE;
      const uint8_t link = usb3_link ? 1 : 0;
      return reply(data, s.length, &link, 1);
    }
    case 0xC8:
      if (!in) return LIBUSB_ERROR_PIPE;
      return reply(data, s.length, serial.data(), 8);
    case 0xB3:
      return in ? reply(data, s.length, temperature_tmp451.data(), 2) : LIBUSB_ERROR_PIPE;
    case 0xC7:
      return in ? reply(data, s.length, temperature_adc.data(), 2) : LIBUSB_ERROR_PIPE;
    case 0x85:
      return in ? reply(data, s.length, cooler_power.data(), 2) : LIBUSB_ERROR_PIPE;
    case 0xA9:
      // The request has two meanings: an OUT without data starts the stream, and other forms move
      // a boot EEPROM page.
      if (s.length == 0 && !in) {
        // A new stream starts with a new frame: a frame cut off by the last stop is gone.
        streaming = true;
        abandon_frame();
        return 0;
      }
      if (!loader_running) return LIBUSB_ERROR_PIPE;  // pages only while the loader runs
      // The sum is formed as size_t, so an address near 65535 plus a length cannot wrap round and
      // pass the check.
      if (static_cast<size_t>(s.value) + s.length > boot_eeprom.size()) return LIBUSB_ERROR_PIPE;
      if (in) {
        std::memcpy(data, boot_eeprom.data() + s.value, s.length);
        if (corrupt_eeprom_reads > 0 && s.length > 0) {
          --corrupt_eeprom_reads;
          // Damages the copy handed to the host, not the stored page, so a second read can come
          // back right.
          data[s.length / 2] ^= 0x5A;
        }
      } else {
        std::memcpy(boot_eeprom.data() + s.value, data, s.length);
      }
      return s.length;
    case 0xAA:
      if (in) return LIBUSB_ERROR_PIPE;
      // Leaves a half-sent frame in place; the next start of the stream drops it.
      streaming = false;
      return 0;
    case 0xAB:
    case 0xAC:
      if (in) return LIBUSB_ERROR_PIPE;
      output_16bit = s.request == 0xAC;
      return 0;
    case 0xAE:
    case 0xAF:
      if (in) return LIBUSB_ERROR_PIPE;
      // Counts the change from released to held, so repeating 0xAE during an exposure does not
      // count twice.
      if (s.request == 0xAE && !long_exposure_held) ++long_exposures;
      long_exposure_held = s.request == 0xAE;
      return 0;
    case 0xA3: case 0xA4:
    case 0xB0: case 0xB1: case 0xB2: case 0xB5:
      // These commands are accepted and logged but change nothing in the camera.
      return in ? LIBUSB_ERROR_PIPE : 0;
    case 0xA0: {
      // The value holds the low 16 bits of the address and the index the high 16: 0x0100 and
      // 0x4000 give 0x40000100.
      const uint32_t address = s.value | (static_cast<uint32_t>(s.index) << 16);
      if (in) {
        for (int i = 0; i < s.length; ++i) {
          const auto it = ram.find(address + static_cast<uint32_t>(i));
          data[i] = it == ram.end() ? 0 : it->second;
        }
        return s.length;
      }
      if (s.length == 0) {
        entry_point = address;
        return 0;
      }
      if (address == kCpuControl && s.length == 1) {
        const bool hold = data[0] & 1;
        // Acts on the change to held, so that what was loaded before it does not count at the next
        // release.
        if (hold && !cpu_held) {
          loader_running = false;
          loader_low_loaded_ = loader_high_loaded_ = boot_records_loaded_ = false;
        }
        if (!hold && cpu_held) {
          // Both loader halves must have arrived during this hold for the loader to run. Otherwise
          // other records loaded meanwhile count as a boot, and a release with nothing loaded
          // starts neither.
          loader_running = loader_low_loaded_ && loader_high_loaded_;
          if (boot_records_loaded_ && !loader_running) ++boots;
        }
        cpu_held = hold;
        return 1;
      }
      for (int i = 0; i < s.length; ++i) ram[address + static_cast<uint32_t>(i)] = data[i];
      // The loader is recognised by the address and exact length of its two writes, 2048 bytes at
      // 0 and 1427 right after them at 0x0800. The same bytes sent in other pieces would count as
      // boot records.
      if (address == 0x0000 && s.length == 2048) loader_low_loaded_ = true;
      else if (address == 0x0800 && s.length == 1427) loader_high_loaded_ = true;
      else boot_records_loaded_ = true;
      return s.length;
    }
    case 0xBA:
    case 0xBB: {
      // Refuses 0xBA as a read and 0xBB as a write, the wrong direction for each.
      if ((s.request == 0xBA) == in) return LIBUSB_ERROR_PIPE;
      auto& device = i2c_eeprom[s.value];
      // A device comes into being at its first access, a read included, and starts out as 0xFF
      // throughout.
      if (device.empty()) device.assign(65536, 0xFF);
      if (static_cast<size_t>(s.index) + s.length > device.size()) return LIBUSB_ERROR_PIPE;
      if (in)
        std::memcpy(data, device.data() + s.index, s.length);
      else
        std::memcpy(device.data() + s.index, data, s.length);
      return s.length;
    }
    case 0xBE:
      return in ? LIBUSB_ERROR_PIPE : 0;
    case 0xC2:
    case 0xC3: {
      if ((s.request == 0xC2) == in) return LIBUSB_ERROR_PIPE;
      // The index counts 256-byte pages, so index 0x0100 is byte 65536, the start of sector 1. The
      // 16-bit index can point past the 8 MiB, hence the check below.
      const size_t address = static_cast<size_t>(s.index) * 256;
      if (address + s.length > flash.size()) return LIBUSB_ERROR_PIPE;
      if (in) {
        std::memcpy(data, flash.data() + address, s.length);
        if (flash_reads_before_corruption > 0) {
          --flash_reads_before_corruption;
        } else if (corrupt_flash_reads > 0 && s.length > 0) {
          --corrupt_flash_reads;
          data[s.length / 2] ^= 0x5A;
        }
      } else {
        // Programming can clear bits but not set them, as in NOR flash: 0x3C written over 0xF0
        // leaves 0x30. New data reads back correctly if its sector was erased first.
        for (int i = 0; i < s.length; ++i) flash[address + static_cast<size_t>(i)] &= data[i];
      }
      return s.length;
    }
    case 0xC4: {
      const size_t sector = s.index;
      // 8 MiB hold 128 sectors of 64 KiB, so sectors 0 to 127 pass. The check covers status polls
      // as well as erases.
      if (sector * 65536 >= flash.size()) return LIBUSB_ERROR_PIPE;
      if (!in) {
        if (s.value != 1) return LIBUSB_ERROR_PIPE;
        std::fill(flash.begin() + static_cast<ptrdiff_t>(sector * 65536),
                  flash.begin() + static_cast<ptrdiff_t>((sector + 1) * 65536), 0xFF);
        // The sector is blank at once; the busy time exists in the polls alone. A value of 2 makes
        // them answer 1, 1, 0, and -1 is never counted down, so it stays busy.
        erase_polls_left_ = erase_busy_polls;
        return 0;
      }
      uint8_t busy = 0;
      if (erase_polls_left_ != 0) {
        busy = 1;
        if (erase_polls_left_ > 0) --erase_polls_left_;
      }
      return reply(data, s.length, &busy, 1);
    }
    default:
      return LIBUSB_ERROR_PIPE;
  }
}

// Fixes what the whole frame needs before its first byte goes out. A register written while the
// frame is being sent therefore changes the size of the next one, not of this one.
void SimKtrCamera::begin_frame() {
  current_ = {};
  if (!frame_script.empty()) {
    current_ = frame_script.front();
    frame_script.pop_front();
  }
  const unsigned int delay = frame_interval_ms + current_.delay_ms;
  // Time passes before the size is worked out, so register changes made during the wait apply to
  // this frame.
  if (delay > 0 && pass_time) pass_time(delay);
  ++frames_begun;
  if (personality) {
    frame_bytes = personality->frame_bytes ? personality->frame_bytes(*this) : window_frame_bytes();
  } else if (frame_from_window) {
    frame_bytes = (fpga[4] | fpga[5] << 8) * (fpga[8] | fpga[9] << 8);
  }
  current_full_ = frame_bytes - frame_short_by;
  // A scripted short frame keeps its full size for the layout and stops early: of 1000 bytes with
  // 512 left out, 488 go out, without second counter or tail. `frame_short_by` instead shrinks the
  // full size, so the tail marker moves in with it.
  current_length_ = current_.kind == Frame_Injection::Kind::short_by
                        ? std::max(current_full_ - current_.bytes, 0)
                        : current_full_;
  if (resend_pending_) {
    resend_pending_ = false;
    // Safe to dereference because a resend is accepted only while a counter is kept.
    // `frame_counter` stays put, so the next new frame continues the count without a gap.
    current_counter_ = *kept_counter_;
    ++ddr_resends;
  } else {
    // A left-out frame takes a number as well, so the receiver sees a gap after it. The 16-bit
    // counter goes from 65535 back to 0.
    current_counter_ = frame_counter++;
    if (personality && personality->ddr_buffer) kept_counter_ = current_counter_;
  }
  in_frame_ = true;
}

uint8_t SimKtrCamera::stream_byte(int at, int frame_length) const {
  using Kind = Frame_Injection::Kind;
  // A sensor stream has its own markers and no counter words, so a scripted counter mismatch has
  // no effect on it.
  if (const SimKtrSensorStream* stream = personality ? personality->sensor_stream : nullptr) {
    const int word = at / 2, words = frame_length / 2;
    const auto byte_of = [at](uint16_t value) { return static_cast<uint8_t>(at % 2 == 0 ? value & 0xFF : value >> 8); };
    if (word == 0 && current_.kind == Kind::bad_head) return byte_of(kWrongHead);
    if (word == words - 1 && current_.kind == Kind::bad_tail) return byte_of(kWrongTail);
    // The fixed level replaces the pattern but not the markers; in 16-bit output the second byte
    // of a word keeps just its low nibble, as packed samples do.
    if (frame_level && word != 0 && word != words - 1)
      return output_16bit && at % 2 == 1 ? static_cast<uint8_t>(*frame_level & 0x0F) : *frame_level;
    return sensor_stream_byte(*stream, current_counter_, at, frame_length, output_16bit);
  }
  const int word = at / 2, words = frame_length / 2;
  uint16_t value = 0;
  if (word == 0)
    value = current_.kind == Kind::bad_head ? kWrongHead : kHeadMarker;
  else if (word == words - 1)
    value = current_.kind == Kind::bad_tail ? kWrongTail : kTailMarker;
  else if (word == 1)
    value = current_counter_;
  else if (word == words - 2)
    value = static_cast<uint16_t>(current_counter_ + (current_.kind == Kind::counter_mismatch ? 1 : 0));
  else
    return frame_level ? *frame_level : frame_byte(current_counter_, at, frame_length);
  return static_cast<uint8_t>(at % 2 == 0 ? value & 0xFF : value >> 8);
}

// Sends the next piece of the stream, at most `room` bytes and never past the end of a frame. An
// empty answer leaves the transfer waiting. A 1000-byte frame read with room for 512 takes two
// calls, 512 and then 488 bytes, and the second reports the end of data.
Bulk_Answer SimKtrCamera::bulk_in(uint8_t endpoint, unsigned char* buffer, int room) {
  const SimKtrSensorStream* stream = personality ? personality->sensor_stream : nullptr;
  if (endpoint != (stream ? stream->endpoint : 0x81)) return Bulk_Answer{0, false, LIBUSB_TRANSFER_STALL};
  if (!streaming || silent || room <= 0) return {};
  if (personality && personality->runs && !personality->runs(*this)) return {};
  if (silent_after_bytes && bytes_sent >= *silent_after_bytes) return {};
  // Checked after the conditions above, so a scripted failure waits until the camera would be able
  // to send. It uses up neither a frame nor a trigger.
  if (!bulk_failures.empty()) {
    const libusb_transfer_status status = bulk_failures.front();
    bulk_failures.pop_front();
    return Bulk_Answer{0, false, status};
  }
  if (!in_frame_) {
    // Register 40 bit 2 selects the trigger modes. The trigger is spent when a frame begins, so
    // the later pieces of that frame need none.
    if (frame_per_trigger && (fpga[40] & 0x04) && !resend_pending_) {
      if (triggers_pending.load() <= 0) return {};  // until a trigger comes
      --triggers_pending;
    }
    begin_frame();
  }
  // The frame stays open, so further reads also get nothing until bulk_cancelled() or
  // abandon_frame() ends it.
  if (current_.kind == Frame_Injection::Kind::empty) return {};  // until the transfer is given up
  const int frame_length = current_length_;
  // A frame without bytes is dropped, yet its script entry and counter are spent and `frames_sent`
  // does not count it.
  if (frame_length <= 0) {
    in_frame_ = false;
    return {};
  }
  int n = std::min(room, frame_length - stream_position_);
  // Cuts the piece so that the silence starts at exactly the scripted byte, even in the middle of
  // a frame. The difference is taken in 64 bits because `bytes_sent` can outgrow an int.
  if (silent_after_bytes) n = static_cast<int>(std::min<int64_t>(n, *silent_after_bytes - bytes_sent));
  // Passes the full size rather than the sent length, so the markers of a shortened frame stay
  // where a whole frame has them.
  for (int i = 0; i < n; ++i) buffer[i] = stream_byte(stream_position_ + i, current_full_);
  stream_position_ += n;
  bytes_sent += n;
  Bulk_Answer result{n, false, std::nullopt};
  if (stream_position_ == frame_length) {
    result.end_of_data = true;  // the frame's last packet is short, or the transfer is full
    stream_position_ = 0;
    in_frame_ = false;
    ++frames_sent;
  }
  return result;
}

// The counter is not taken back and a pending resend survives, so the next bytes start either a
// new number or the kept frame.
void SimKtrCamera::abandon_frame() {
  in_frame_ = false;
  stream_position_ = 0;
}

void SimKtrCamera::bulk_cancelled(uint8_t /*endpoint*/) {
  // A left-out frame is over once the receiver gives up waiting for it.
  if (in_frame_ && current_.kind == Frame_Injection::Kind::empty) {
    // Other frames keep their position when a transfer is cancelled, and the next transfer goes on
    // with the rest of them.
    in_frame_ = false;
    stream_position_ = 0;
  }
}

}  // namespace Sim
