#pragma once
// The driver of KTR KFW filter wheels, over the KFW calls of the KTR client. Every failure of
// a call is reported as the operation's context, ": " and the text of the call's result
// code, logged with "FW: Error: " and thrown.
//
// The waits while a wheel moves poll every 500 ms on the KTR client's clock (so tests run
// them on a virtual one) and give up after 60 s with the text of a jammed wheel. A wheel this
// driver opened is closed when the driver is destroyed or connects another one.
// GUI thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/FilterWheel_Engine.h"

namespace Orvix {

class ktr_FilterWheel final : public FilterWheel_Engine {
 public:
  static constexpr unsigned poll_interval_ms = 500;
  static constexpr unsigned wait_limit_ms = 60000;

  ktr_FilterWheel() = default;
  ~ktr_FilterWheel() override;

  void discover() override;
  void connect(int32_t wheel) override;
  void close() override;
  int32_t move_to_position(int32_t slot) override;
  int32_t get_position() override;

  int32_t get_wheel_id() const { return wheel_id; }
  bool is_open() const { return open_id.has_value(); }
  // The message of the driver's last failure.
  const std::string& get_driver_error() const { return driver_error; }

  // The user's text of a KFW result code.
  static std::string code_text(int code);

 private:
  [[noreturn]] void report_failure(const std::string& context, int code);
  void close_quietly() noexcept;

  int32_t wheel_id = 0;
  std::string driver_error;
  std::optional<int> open_id;  // the wheel this driver opened and has not closed
};

}  // namespace Orvix
