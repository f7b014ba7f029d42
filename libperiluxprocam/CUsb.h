#pragma once
// The device side of every camera: the USB connection of one camera, its vendor requests,
// FPGA register writes and reads, memory areas, region of interest and level-range window,
// and the bulk frame reader (CUsb_Frame.cpp). The sensor classes derive from it (CCmos,
// CSony -> CSonyCmos) and override the hooks below; every request goes through VenReq.
//
// Every result is a library result code: 0 or positive for success (a byte count where one
// is returned), negative for failure.

#include <libusb.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "libperiluxprocam/Model_Registry.h"
#include "libperiluxprocam/Zelcam_Result.h"

namespace zel {

struct VenReqHeader {
  uint8_t direction;  // 0: host to device (request type 0x40), else device to host (0xC0)
  uint8_t request;
  uint16_t value;
  uint16_t index;
};

struct RegisterPair {
  uint16_t reg;  // 0xFFFF in lists written pair by pair: a pause of `value` ms
  uint16_t value;
};

// A region as x0, y0, x1, y1; all zero is the whole frame.
struct Roi {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool whole() const { return x0 == 0 && y0 == 0 && x1 == 0 && y1 == 0; }
  friend bool operator==(const Roi&, const Roi&) = default;
};

using Transport_Event_Callback = void (*)(unsigned event, void* context);

// The clock every wait and time reading of the library goes through. The system clock serves
// unless another is installed; a test installs its own so that waits are counted, not slept.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual void sleep_ms(uint32_t ms) = 0;
  virtual uint64_t now_ms() = 0;
};
// Installs `clock` (null: the system clock again) and returns the one it replaces (null for
// the system clock). The clock must outlive its use.
Clock* SetClock(Clock* clock);

// Sleeps `ms` milliseconds, resuming after interrupted sleeps.
void SleepMs(uint32_t ms);
// Milliseconds of the monotonic clock.
uint64_t MonotonicMs();

// What `OpenById` finds for an id text.
struct Usb_Open {
  HRESULT result = E_FAIL;
  libusb_context* context = nullptr;
  libusb_device_handle* handle = nullptr;
  uint16_t product_id = 0;
  uint16_t usb_version = 0;
  uint16_t revision = 0;
};

// Parses "zt-%hu-%hu-%hu-%hu": bus, address, vendor, product.
bool ParseDeviceId(const char* id, uint16_t out[4]);

struct Frame_Read;
class CUsb;
void grab_callback(libusb_transfer* transfer);
void submit_transfer(Frame_Read& read);

class CUsb {
 public:
  static constexpr uint32_t kMaxTransfers = 26;

  CUsb(uint32_t transfer_size, uint8_t bulk_endpoint, const ModelInfo* model, const char* id);
  CUsb(const CUsb&) = delete;
  CUsb& operator=(const CUsb&) = delete;
  virtual ~CUsb();

  // ---- Operations in slot order; the model hooks' defaults do nothing useful. ----
  virtual HRESULT bSystemInit(uint8_t mode);
  // Serves a trigger: 0 holds the sensor, 0xFFFF runs it continuously, other counts serve
  // that many triggers.
  virtual HRESULT Trigger(uint16_t /*count*/) { return E_NOTIMPL; }
  // The trigger-mode byte changed (it is already stored).
  virtual void SetTriggerMode(bool /*on*/) {}
  virtual void ModelHook06() {}
  // The camera's temperature in tenths of a degree Celsius; the output is written only on
  // success.
  virtual HRESULT GetTemperature(int16_t* /*tenths*/) { return E_NOTIMPL; }
  virtual HRESULT ModelHook08() { return E_NOTIMPL; }
  virtual uint8_t ModelHook09() { return model_byte_; }
  virtual uint32_t GetGrabRetryBase() { return 1; }
  // The camera takes a new speed only with a restarted stream.
  virtual bool DefersSpeedChange() { return false; }
  // After the system start of a stream: the model's own first requests.
  virtual HRESULT StartStream() { return S_OK; }
  virtual Roi AlignRoi(const Roi& roi);
  virtual void ModelHook14() {}
  virtual HRESULT IspEnWB(bool enable);
  virtual void IspEnBB(bool enable);
  virtual HRESULT IspSetWB(int gain0, int gain1, int gain2);
  virtual void IspSetBB(uint16_t level0, uint16_t level1, uint16_t level2);
  virtual HRESULT IspEnMatrix(bool enable);
  virtual HRESULT IspSetMatrix(const double m[9]);
  virtual HRESULT IspSetAWBRect(uint16_t x, uint16_t width, uint16_t y, uint16_t height);
  virtual HRESULT IspSetAERect(uint16_t x, uint16_t width, uint16_t y, uint16_t height);
  virtual void IspSetABBRect(uint16_t x, uint16_t width, uint16_t y, uint16_t height);
  virtual HRESULT IspSetGamma(const uint16_t* table, unsigned bits);
  virtual bool IsFpgaLevelAbove55() { return fpga_level_ > 55; }
  // Non-zero when the model takes a tone table itself (a null table only asks).
  virtual int IspGammaHook(const uint16_t* /*table*/) { return 0; }
  // Empties the camera's frame memory.
  virtual HRESULT ResetDma();
  // The camera's frame memory hands on only the newest frame (1) or every frame (0).
  virtual HRESULT WriteFpgaB000(uint32_t value);
  virtual int GetResolutionRate(uint8_t /*resolution*/) { return 1; }
  // The transport's precise frame-rate range and bandwidth setting, which no model has (the
  // control layer's operations of the same purpose build on them).
  virtual int ModelHook30() { return 0; }
  virtual int ModelHook31() { return 1; }
  virtual HRESULT ModelHook32(uint32_t /*value*/, bool /*precise*/) { return E_NOTIMPL; }
  // The FPGA's version word: major in the high byte, minor in the low one.
  virtual HRESULT GetFpgaVersion(uint16_t* /*version*/) { return E_NOTIMPL; }
  virtual int ModelHook34() { return -1; }
  virtual uint8_t UserAreaWriteCode() { return 0xEE; }
  virtual uint8_t UserAreaReadCode() { return 0xEF; }
  virtual HRESULT ST4PlusGuide(unsigned direction, unsigned duration_ms);
  virtual HRESULT ModelHook38() { return E_NOTIMPL; }
  virtual HRESULT ModelHook39() { return E_NOTIMPL; }
  virtual HRESULT ModelHook40() { return E_NOTIMPL; }
  virtual HRESULT ModelHook41() { return E_NOTIMPL; }
  virtual HRESULT ModelHook42() { return E_NOTIMPL; }
  virtual HRESULT ModelHook43() { return E_NOTIMPL; }
  virtual HRESULT ModelHook44() { return E_NOTIMPL; }
  virtual uint16_t ModelHook45() { return 0; }
  // The camera restarts its trigger logic on request (FpgaTrigger).
  virtual bool HasReload() { return false; }
  virtual int ModelHook47() { return 0; }
  // Restarts the trigger logic: 0, then 1 in trigger mode.
  virtual HRESULT FpgaTrigger();
  virtual HRESULT WriteBlockEC(const uint8_t* data, uint16_t length);
  virtual HRESULT ReadBlockEB(uint8_t* data, uint16_t length);
  virtual HRESULT ModelHook51() { return E_NOTIMPL; }
  virtual HRESULT WriteFpgaEC51(uint32_t value);
  virtual HRESULT ModelHook53() { return E_NOTIMPL; }
  virtual HRESULT ModelHook54() { return E_NOTIMPL; }
  virtual int ReadFpgaEA51();
  virtual int ReadFpgaEA50Bit0();
  virtual int ModelHook57() { return 0; }
  virtual int ModelHook58() { return 0; }
  virtual HRESULT ModelHook59() { return E_NOTIMPL; }
  virtual uint32_t GetRoiGranularity() { return 4; }
  virtual HRESULT ModelHook61() { return E_NOTIMPL; }
  virtual bool OnGrabPacket(Frame_Read& read, uint32_t transfer_index);
  virtual HRESULT bSysFini();
  virtual HRESULT SendRequestMask();
  virtual void WriteSensorWindow(const Roi& /*roi*/) {}
  virtual void GetLevelRangeRegisters(uint16_t registers[17]);
  // Fills two words for the level-range list; false when the model has none.
  virtual bool GetLevelRangeExtra(const Roi& /*roi*/, uint32_t* /*a*/, uint32_t* /*b*/) {
    return false;
  }

  // ---- Requests. ----
  // One control request: the byte count moved, or a failure code. `transferred` receives the
  // count or the negative libusb code. Busy answers are retried for up to 1000 ms.
  HRESULT VenReq(const VenReqHeader& header, void* data, int length, int* transferred);
  // Value and index as the camera expects them in a masked request.
  uint16_t Masked(uint16_t word) const { return static_cast<uint16_t>(word ^ request_mask_); }

  HRESULT ReadFPGAV2(uint16_t reg, uint16_t* value);
  HRESULT bWriteFPGAV2(uint16_t reg, uint16_t data);
  HRESULT bWriteFPGA(uint16_t reg, uint16_t data);
  HRESULT bWriteFPGAObscure(uint16_t reg, uint16_t data);
  // Pairs given with their length in 16-bit words; the first failing write ends the list.
  HRESULT WriteFPGAV2List(const RegisterPair* pairs, uint32_t words);
  // A register list in one request.
  HRESULT WriteRegisterBlock(const RegisterPair* pairs, uint32_t count);
  // Bytes received; 0 on failure or when the camera reports more than `size`.
  int bEEPROMRead(uint8_t* buffer, uint32_t size, uint32_t address);
  void ResetHW();
  void bDMAClear();
  HRESULT WriteUserArea(uint16_t address, const uint8_t* data, uint16_t length);
  HRESULT ReadUserArea(uint16_t address, uint8_t* data, uint16_t length);

  // ---- Region of interest. ----
  void SetRequestedRoi(const Roi& roi);
  // Stores `roi` as the requested region and marks it pending; false, with nothing changed,
  // when it is the requested region already.
  bool ChangeRequestedRoi(const Roi& roi);
  // Clears the requested and current regions and the pending mark (a new resolution).
  void ClearRoi();
  Roi GetRequestedRoi() const;
  // Without `force` and nothing pending: false and the current region.
  std::pair<bool, Roi> TakeRequestedRoi(bool force);
  HRESULT ApplyRoi();
  HRESULT bWriteRoi(const Roi& roi);
  // The region is written again by the next region application.
  void MarkRoiPending();
  bool roi_pending() const;
  HRESULT bEnableLevelRange(bool on);
  Roi current_roi() const;
  Roi applied_roi() const;
  void set_applied_roi(const Roi& roi);

  // ---- Open and close. ----
  static Usb_Open OpenById(const char* id);
  HRESULT OpenInternalHandle();
  void CloseInternalHandle();
  HRESULT bOpenDevice(bool start);
  void bFiniUSB();
  // The device named by the id is still on the bus.
  bool DeviceAttached();

  // ---- The bulk frame reader (CUsb_Frame.cpp). ----
  // Status: 1 a complete frame; 0 ended without one; -2 stopped through `running`; -3 the
  // device is gone; -6 no data within the no-packet time-out (trigger mode).
  int ReadFrame(uint8_t* destination, const std::atomic<uint8_t>* running, uint32_t block_size,
                uint32_t frame_length, uint32_t timeout_ms);

  // ---- State. ----
  bool IsUsb3Model() const { return model_ && (model_->flag & kFlagUsb3); }
  bool IsUsb2Model() const { return !model_ || !(model_->flag & kFlagUsb3); }
  const ModelInfo* model() const { return model_; }
  const char* device_id() const { return device_id_.c_str(); }
  uint32_t transfer_size() const { return transfer_size_; }
  uint32_t transfers_in_flight() const { return transfers_in_flight_; }
  uint8_t bulk_endpoint() const { return bulk_endpoint_; }
  uint16_t request_mask() const { return request_mask_; }
  libusb_device_handle* device_handle() const { return handle_; }
  libusb_context* usb_context() const { return context_; }
  uint16_t product_id() const { return product_id_; }
  uint16_t revision() const { return revision_; }
  uint16_t usb_version() const { return usb_version_; }
  bool opened() const { return opened_; }
  void set_opened(bool on) { opened_ = on; }
  uint8_t resolution_index() const { return resolution_index_; }
  void set_resolution_index(uint8_t index) { resolution_index_ = index; }
  uint8_t trigger_mode() const { return trigger_mode_; }
  void set_trigger_mode(uint8_t mode, uint8_t flag) {
    trigger_mode_ = mode;
    trigger_flag_ = flag;
  }
  uint8_t trigger_flag() const { return trigger_flag_; }
  uint8_t fpga_level() const { return fpga_level_; }
  void set_fpga_level(uint8_t level) { fpga_level_ = level; }
  void set_model_byte(uint8_t value) { model_byte_ = value; }
  // The software binning byte: factor 1 to 8, bit 7 for the averaging form.
  uint8_t binning() const { return binning_; }
  void set_binning(uint8_t value) { binning_ = value; }
  uint32_t no_packet_timeout_ms() const { return no_packet_timeout_ms_; }
  void set_no_packet_timeout_ms(uint32_t ms) { no_packet_timeout_ms_ = ms; }
  void set_event_callback(Transport_Event_Callback callback, void* context) {
    event_callback_ = callback;
    event_context_ = context;
  }
  bool device_memory(uint32_t i) const { return i < kMaxTransfers && device_memory_[i]; }
  unsigned char* buffer(uint32_t i) const { return i < kMaxTransfers ? buffers_[i] : nullptr; }

 protected:
  // A request with a one-byte status reply: the VenReq failure, else whether it was 8.
  HRESULT StatusRequest(uint8_t request, uint16_t value, uint16_t index, bool* status_ok);

 private:
  friend struct Frame_Read;
  friend void grab_callback(libusb_transfer* transfer);
  friend void submit_transfer(Frame_Read& read);

  void release_transfers();

  const ModelInfo* model_;
  uint32_t transfer_size_;
  uint32_t transfers_in_flight_ = 4;
  uint8_t bulk_endpoint_;
  std::string device_id_;
  uint8_t resolution_index_ = 0;
  // Set by the caller while the grabber thread reads it.
  std::atomic<uint8_t> trigger_mode_{0};
  std::atomic<uint8_t> trigger_flag_{0};
  bool opened_ = false;
  uint16_t request_mask_ = 0;
  uint16_t product_id_ = 0;
  uint16_t revision_ = 0;
  uint16_t usb_version_ = 0;
  libusb_context* context_ = nullptr;
  libusb_device_handle* handle_ = nullptr;
  bool interface_claimed_ = false;
  libusb_transfer* transfers_[kMaxTransfers] = {};
  unsigned char* buffers_[kMaxTransfers] = {};
  bool device_memory_[kMaxTransfers] = {};
  std::mutex grab_lock_;
  bool roi_pending_ = false;
  mutable std::mutex roi_lock_;
  Roi requested_roi_, current_roi_, applied_roi_;
  uint32_t no_packet_timeout_ms_ = 0;
  uint8_t fpga_level_ = 0;
  uint8_t model_byte_ = 0;
  uint8_t binning_ = 1;
  Transport_Event_Callback event_callback_ = nullptr;
  void* event_context_ = nullptr;
};

struct Frame_Read;

// One transfer's user data: which read it serves and which block it carries.
struct Transfer_Context {
  Frame_Read* read = nullptr;
  uint32_t index = 0;
  std::atomic<uint32_t> block{0};
};

// The state of one ReadFrame call, on the caller's stack. Completion callbacks run inside the
// reading thread's event handling; the counts, flags and status are atomic or changed under
// the transport's grab lock because the retry path submits too.
struct Frame_Read {
  CUsb* usb = nullptr;
  uint8_t* destination = nullptr;
  std::atomic<uint32_t> read_count{0};  // blocks accepted, and the next block's place
  uint32_t block_count = 0;             // frame length / block size + 1
  uint32_t frame_length = 0;
  uint32_t block_size = 0;
  uint32_t last_block_size = 0;  // frame length % block size, may be 0
  uint32_t received[CUsb::kMaxTransfers] = {};
  const std::atomic<uint8_t>* running = nullptr;
  std::atomic<int32_t> status{1};
  int done = 0;  // no transfer is pending any more
  bool stall = false;
  std::atomic<uint32_t> in_use[CUsb::kMaxTransfers] = {};
  Transfer_Context contexts[CUsb::kMaxTransfers];
  std::atomic<uint32_t> submitted{0};
  uint32_t transfer_timeout_ms = 0;
  uint32_t retries = 0;
  uint32_t retry_limit = 1;
  uint32_t transfer_length = 0;
  int32_t timeout_status = 0;  // what the read's time-out means: 0, or -6 (no data)
};

// Sensor classes with 16-bit sensor register addresses.
class CCmos : public CUsb {
 public:
  using CUsb::CUsb;
  virtual uint8_t ReadSensorCode() { return 0x0A; }
  virtual uint8_t WriteSensorCode() { return 0x0B; }
  HRESULT ReadSensor(uint16_t reg, uint16_t* value);
  HRESULT bWriteSensor(uint16_t reg, uint16_t data);
  HRESULT WriteSensorList(const RegisterPair* pairs, uint32_t words);
};

class CSony : public CUsb {
 public:
  using CUsb::CUsb;
};

// Sony-sensor models: Sony I2C, Panasonic SPI and temperature requests.
class CSonyCmos : public CSony {
 public:
  using CSony::CSony;
  HRESULT bWriteSonyI2C(uint16_t reg, uint16_t data);
  HRESULT bReadSonyI2C(uint16_t reg, uint8_t* value);
  HRESULT bWritePanasSPI(uint16_t reg, uint16_t data);
  HRESULT WriteSonyI2CList(const RegisterPair* pairs, uint32_t words);
  HRESULT WritePanasSPIList(const RegisterPair* pairs, uint32_t words);
  // Degrees Celsius; 2147483648.0 when the request fails.
  float bReadTemperature();
  int ModelHook34() override { return ReadFpga7200(); }
  int ReadFpga7200();
  void set_fpga7200_primed(bool on) { fpga7200_primed_ = on; }

 private:
  bool fpga7200_primed_ = false;
};

}  // namespace zel
