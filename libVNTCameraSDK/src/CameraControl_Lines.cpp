// The session's trigger and input/output line settings, the packet delay, the crosshairs,
// the outlines of the measuring windows drawn into processed frames, and the conversion of
// processed frames into display pixels. Every value lives in the parameter block, so it is
// saved with the parameters and applied again whenever the stream opens.

#include <algorithm>
#include <optional>

#include "libVNTCameraSDK/src/CameraControl.h"
#include "libVNTCameraSDK/src/DisplayConversion.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

// Most setters here pass a value to a Dev call and write m_param only after that call succeeds,
// and getters of stored settings answer from the block without asking the device. Line values that
// the line's present mode does not use are only stored; CameraSetOutputLineMode and
// CameraSetInputLineUse send them when the line is switched over. Settings_Guard on m_processLock
// covers the block, while the display calls take Control_Guard instead. The overlay calls draw
// through Overlay_Image, which overlay_image hands out for four 8-bit colour formats; another
// format counts as nothing to draw, not as an error.
constexpr uint32_t kRgb8 = 0x02180014, kBgr8 = 0x02180015;
constexpr uint32_t kRgba8 = 0x02200014, kBgra8 = 0x02200015;

// A view over the caller's pixels: it owns nothing and must not outlive the buffer. Rows are taken
// as packed without padding, so in a frame 640 wide with 3 bytes per pixel, x 10 and y 2 start at
// byte (2 * 640 + 10) * 3 = 3870.
struct Overlay_Image {
  uint8_t* bytes;
  int32_t width, height;
  int32_t bpp;
  bool rgb;  // red first

  // There is no bounds check here, so the caller has to clip first. In 4-byte formats the fourth
  // byte keeps the value it had.
  void put(int32_t x, int32_t y, uint32_t colour) const {
    uint8_t* p =
        bytes + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                    static_cast<size_t>(bpp);
    // A colour carries red in its low byte, then green, then blue, and its top byte is ignored.
    const auto red = static_cast<uint8_t>(colour & 0xFF);
    const auto green = static_cast<uint8_t>((colour >> 8) & 0xFF);
    const auto blue = static_cast<uint8_t>((colour >> 16) & 0xFF);
    // Only red and blue trade places between the formats: kYellow is written as 255, 255, 0 when
    // red comes first and as 0, 255, 255 when blue does.
    p[0] = rgb ? red : blue;
    p[1] = green;
    p[2] = rgb ? blue : red;
  }

  // Draws a border one pixel thick with both end columns and end rows included: x 10 and w 5 cover
  // columns 10 to 14. A right or bottom edge beyond the image is pulled back to the last column or
  // row, so a window that runs out of the frame still appears as a closed box.
  void outline(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) const {
    // An empty window, or one starting right of or below the image, has no pixel to show and must
    // stop here, because put would write outside the buffer.
    if (w <= 0 || h <= 0 || x >= width || y >= height) return;
    x = std::max(x, 0);
    y = std::max(y, 0);
    const int32_t right = std::min(x + w - 1, width - 1);
    const int32_t bottom = std::min(y + h - 1, height - 1);
    for (int32_t i = x; i <= right; ++i) {
      put(i, y, colour);
      put(i, bottom, colour);
    }
    for (int32_t j = y; j <= bottom; ++j) {
      put(x, j, colour);
      put(right, j, colour);
    }
  }
};

// A processed colour frame of 3 or 4 bytes per pixel to draw into; none for other frames.
std::optional<Overlay_Image> overlay_image(uint8_t* image, const stImageInfo* info) {
  if (!image || !info) return std::nullopt;
  const uint32_t f = info->pixelFormat;
  // put can write just these layouts. Callers turn the empty result into a successful call that
  // leaves the frame as it was.
  if (f != kRgb8 && f != kBgr8 && f != kRgba8 && f != kBgra8) return std::nullopt;
  if (info->width <= 0 || info->height <= 0) return std::nullopt;
  // The values are matched to the fields by position, so reordering the members of Overlay_Image
  // means reordering them here.
  return Overlay_Image{image, info->width, info->height, (f == kRgb8 || f == kBgr8) ? 3 : 4,
                       f == kRgb8 || f == kRgba8};
}

constexpr uint32_t kYellow = 0x0000FFFF;  // red 255, green 255
constexpr uint32_t kCyan = 0x00FFFF00;    // green 255, blue 255

}  // namespace

bool CameraControl::input_line_ok(int32_t line) const {
  return line >= 0 && line < m_cap.inputLineCount && line <= 1;
}

bool CameraControl::output_line_ok(int32_t line) const {
  return line >= 0 && line < m_cap.outputLineCount && line <= 3;
}

// ---------------------------------------------------------------------------------------
// Trigger

int CameraControl::CameraGetTriggerMode(int32_t* mode) {
  if (!mode) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *mode = m_param.triggerMode;
  return CAMERA_STATUS_SUCCESS;
}

// The device is asked first and the block follows, so a refused count leaves the stored one in
// place for the getter and for later saves. No range is checked here; the status of the Dev call
// decides.
int CameraControl::CameraSetTriggerFrameCount(int32_t count) {
  Settings_Guard settings(m_processLock);
  const int status = DevSetTriggerFrameCount(count);
  if (status == CAMERA_STATUS_SUCCESS) m_param.triggerFrameCount = count;
  return status;
}

int CameraControl::CameraGetTriggerFrameCount(int32_t* count) {
  if (!count) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *count = m_param.triggerFrameCount;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetTriggerTiming(int32_t value) {
  Settings_Guard settings(m_processLock);
  // The settings lock is held across the device call and the store, so another setter under the
  // same lock cannot slip between them and leave device and block with different values.
  const int status = DevSetTriggerTiming(value);
  if (status == CAMERA_STATUS_SUCCESS) m_param.triggerTiming = value;
  return status;
}

int CameraControl::CameraGetTriggerTiming(int32_t* value) {
  if (!value) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *value = m_param.triggerTiming;
  return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Input lines

int CameraControl::CameraSetInputLineTiming(int32_t line, int32_t value) {
  Settings_Guard settings(m_processLock);
  if (!input_line_ok(line)) return CAMERA_STATUS_PARAMETER_INVALID;
  // CameraSetTriggerMode tests bit n of this mask for mode n, so bit 2 says whether the camera
  // offers trigger mode 2, which the input line settings serve. A mask of 3 gives not supported; 4
  // or 7 passes.
  if (!((m_property.i32(prop::trigger_mask) >> 2) & 1)) return CAMERA_STATUS_NOT_SUPPORTED;
  // The timing is sent whatever the trigger mode and the line's use are, unlike the signal type in
  // CameraSetInputLineType.
  const int status = DevSetInputLineTiming(line, value);
  if (status == CAMERA_STATUS_SUCCESS) m_param.inputLines[line].timing = value;
  return status;
}

int CameraControl::CameraGetInputLineTiming(int32_t line, int32_t* value) {
  Settings_Guard settings(m_processLock);
  if (!input_line_ok(line) || !value) return CAMERA_STATUS_PARAMETER_INVALID;
  if (!((m_property.i32(prop::trigger_mask) >> 2) & 1)) return CAMERA_STATUS_NOT_SUPPORTED;
  *value = m_param.inputLines[line].timing;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetInputLineType(int32_t line, int32_t type) {
  Settings_Guard settings(m_processLock);
  if (!input_line_ok(line)) return CAMERA_STATUS_PARAMETER_INVALID;
  if (!((m_property.i32(prop::trigger_mask) >> 2) & 1)) return CAMERA_STATUS_NOT_SUPPORTED;
  tInputLine& in = m_param.inputLines[line];
  // The type reaches the device at once only in trigger mode 2 with the line's use at 0. Otherwise
  // it waits in the block until CameraSetInputLineUse sends it. A refusal returns before the
  // store, so the old type stays.
  if (m_param.triggerMode == 2 && in.use == 0) {
    const int status = DevSetTriggerMode(line, type);
    if (status != CAMERA_STATUS_SUCCESS) return status;
  }
  in.signalType = type;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetInputLineType(int32_t line, int32_t* type) {
  Settings_Guard settings(m_processLock);
  if (!input_line_ok(line) || !type) return CAMERA_STATUS_PARAMETER_INVALID;
  if (!((m_property.i32(prop::trigger_mask) >> 2) & 1)) return CAMERA_STATUS_NOT_SUPPORTED;
  *type = m_param.inputLines[line].signalType;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetInputLineUse(int32_t line, int32_t use) {
  Settings_Guard settings(m_processLock);
  // A bad line is answered with not supported here and in the matching getter, while the timing
  // and type calls answer with parameter invalid.
  if (!input_line_ok(line)) return CAMERA_STATUS_NOT_SUPPORTED;
  tInputLine& in = m_param.inputLines[line];
  // Going to use 0 in trigger mode 2 brings the stored type and timing into effect, so both are
  // sent now; a type set while the use was non-zero has so far only been kept in the block.
  if (use == 0 && m_param.triggerMode == 2) {
    DevSetTriggerMode(line, in.signalType);
    DevSetInputLineTiming(line, in.timing);
  }
  in.use = static_cast<uint8_t>(use);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetInputLineUse(int32_t line, int32_t* use) {
  Settings_Guard settings(m_processLock);
  if (!input_line_ok(line)) return CAMERA_STATUS_NOT_SUPPORTED;
  if (!use) return CAMERA_STATUS_PARAMETER_INVALID;
  *use = m_param.inputLines[line].use;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetInputLineState(int32_t line, int32_t* state) {
  if (line < 0 || line >= m_cap.inputLineCount) return CAMERA_STATUS_NOT_SUPPORTED;
  return DevGetInputLineState(line, state);
}

// ---------------------------------------------------------------------------------------
// Output lines

#define VNT_OUTPUT_LINE_VALUE(Name, field)                                       \
  int CameraControl::CameraSet##Name(int32_t line, int32_t value) {              \
    Settings_Guard settings(m_processLock);                                      \
    if (!output_line_ok(line)) return CAMERA_STATUS_PARAMETER_INVALID;           \
    if (m_param.outputLines[line].mode == 0) {                                   \
      const int status = DevSet##Name(line, value);                              \
      if (status != CAMERA_STATUS_SUCCESS) return status;                        \
    }                                                                            \
    m_param.outputLines[line].field = value;                                     \
    return CAMERA_STATUS_SUCCESS;                                                \
  }                                                                              \
  int CameraControl::CameraGet##Name(int32_t line, int32_t* value) {             \
    Settings_Guard settings(m_processLock);                                      \
    if (!output_line_ok(line) || !value) return CAMERA_STATUS_PARAMETER_INVALID; \
    *value = m_param.outputLines[line].field;                                    \
    return CAMERA_STATUS_SUCCESS;                                                \
  }

// Each use defines a setter and a getter, here CameraSetOutputLineSelect and
// CameraGetOutputLineSelect, and the name also forms the Dev call. The four values belong to line
// mode 0. In that mode the setter sends the value and stores it only on success; in other modes it
// only stores it, and CameraSetOutputLineMode sends it when the line goes to mode 0.
VNT_OUTPUT_LINE_VALUE(OutputLineSelect, select)
VNT_OUTPUT_LINE_VALUE(OutputLineDelay, delay)
VNT_OUTPUT_LINE_VALUE(OutputLineLevel, level)
VNT_OUTPUT_LINE_VALUE(OutputLineWidth, width)

#undef VNT_OUTPUT_LINE_VALUE

int CameraControl::CameraSetOutputLineValue(int32_t line, int32_t value) {
  Settings_Guard settings(m_processLock);
  if (!output_line_ok(line)) return CAMERA_STATUS_NOT_SUPPORTED;
  // The fixed value matters in mode 1 alone. In another mode it is just stored, to be sent when
  // the line is switched to mode 1.
  if (m_param.outputLines[line].mode == 1) {
    const int status = DevSetOutputLineValue(line, value);
    if (status != CAMERA_STATUS_SUCCESS) return status;
  }
  m_param.outputLines[line].value = static_cast<uint8_t>(value);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetOutputLineValue(int32_t line, int32_t* value) {
  Settings_Guard settings(m_processLock);
  if (!output_line_ok(line)) return CAMERA_STATUS_NOT_SUPPORTED;
  if (!value) return CAMERA_STATUS_PARAMETER_INVALID;
  *value = m_param.outputLines[line].value;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetOutputLinePulse(int32_t line, int32_t period, int32_t width) {
  Settings_Guard settings(m_processLock);
  if (!output_line_ok(line)) return CAMERA_STATUS_NOT_SUPPORTED;
  // The width may equal the period but not exceed it: 100 and 100 pass, period 100 with width 101
  // is refused.
  if (period < width) return CAMERA_STATUS_PARAMETER_INVALID;
  // Pulse settings belong to mode 2. Both are stored together after the device has taken them, so
  // the block does not mix a new period with an old width.
  if (m_param.outputLines[line].mode == 2) {
    const int status =
        DevSetOutputLinePulse(line, static_cast<unsigned>(period), static_cast<unsigned>(width));
    if (status != CAMERA_STATUS_SUCCESS) return status;
  }
  m_param.outputLines[line].pulsePeriod = period;
  m_param.outputLines[line].pulseWidth = width;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetOutputLinePulse(int32_t line, int32_t* period, int32_t* width) {
  Settings_Guard settings(m_processLock);
  if (!output_line_ok(line)) return CAMERA_STATUS_NOT_SUPPORTED;
  // Either pointer may be null, so a caller can ask for just one of the two.
  if (period) *period = m_param.outputLines[line].pulsePeriod;
  if (width) *width = m_param.outputLines[line].pulseWidth;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetOutputLineMode(int32_t line, int32_t mode) {
  Settings_Guard settings(m_processLock);
  // kOutputLines keeps the index inside the array even when the device reports more lines.
  if (line < 0 || line >= std::min(m_cap.outputLineCount, kOutputLines))
    return CAMERA_STATUS_NOT_SUPPORTED;
  tOutputLine& out = m_param.outputLines[line];
  // Setting the present mode again ends here, before any device call, so a working line is not
  // released and set up anew.
  if (out.mode == mode) {
    out.mode = static_cast<uint8_t>(mode);
    return CAMERA_STATUS_SUCCESS;
  }
  // The line is released, given the values of its new mode, then switched.
  int result = DevSetOutputLineMode(line, 255);
  // While the line was in another mode the setters only stored these values, so the device may not
  // have them yet. Mode 0 gets select, level, delay and width, mode 1 the fixed value, and any
  // other mode the pulse pair.
  if (mode == 0) {
    result |= DevSetOutputLineSelect(line, out.select);
    result |= DevSetOutputLineLevel(line, out.level);
    result |= DevSetOutputLineDelay(line, out.delay);
    result |= DevSetOutputLineWidth(line, out.width);
  } else if (mode == 1) {
    result |= DevSetOutputLineValue(line, out.value);
  } else {
    result |= DevSetOutputLinePulse(line, static_cast<unsigned>(out.pulsePeriod),
                                    static_cast<unsigned>(out.pulseWidth));
  }
  // A failed step does not stop the later ones. The statuses are or-ed together, so a non-zero
  // result may blend several codes and should only be compared with success.
  result |= DevSetOutputLineMode(line, mode);
  out.mode = static_cast<uint8_t>(mode);
  return result;
}

int CameraControl::CameraGetOutputLineMode(int32_t line, int32_t* mode) {
  Settings_Guard settings(m_processLock);
  if (line < 0 || line >= std::min(m_cap.outputLineCount, kOutputLines))
    return CAMERA_STATUS_NOT_SUPPORTED;
  if (!mode) return CAMERA_STATUS_PARAMETER_INVALID;
  *mode = m_param.outputLines[line].mode;
  return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Packet delay and size

int CameraControl::CameraSetPacketDelay(uint32_t value) {
  Settings_Guard settings(m_processLock);
  // Too large a delay is cut down, not refused: 5000 is sent and stored as 1000. Because this
  // comes before the comparison, asking for 5000 a second time sends nothing.
  if (value > 1000) value = 1000;
  if (value == m_param.packetDelay) return CAMERA_STATUS_SUCCESS;
  const int status = DevSetPacketDelay(static_cast<int>(value));
  if (status == CAMERA_STATUS_SUCCESS) m_param.packetDelay = value;
  return status;
}

int CameraControl::CameraGetPacketDelay(uint32_t* value) {
  if (!value) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *value = m_param.packetDelay;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetPacketSize(uint32_t* value) {
  if (!value) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *value = m_param.packetSize;
  return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Crosshairs, overlays and display

int CameraControl::CameraSetCrossLine(int32_t index, int32_t x, int32_t y, uint32_t colour,
                                      int32_t shown) {
  Settings_Guard settings(m_processLock);
  if (index < 0 || index >= kCrosshairs) return CAMERA_STATUS_PARAMETER_INVALID;
  tCrosshair& c = m_param.crosshairs[index];
  c.shown = shown;
  // Hiding a crosshair ignores the other arguments and keeps its place and colour in the block.
  // Positions are not checked against a frame size here; CameraImageOverlay passes over those that
  // do not fit the frame at hand.
  if (shown != 0) {
    c.x = x;
    c.y = y;
    c.colour = colour;
  }
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetCrossLine(int32_t index, int32_t* x, int32_t* y, uint32_t* colour,
                                      uint8_t* shown) {
  Settings_Guard settings(m_processLock);
  if (index < 0 || index >= kCrosshairs) return CAMERA_STATUS_PARAMETER_INVALID;
  const tCrosshair& c = m_param.crosshairs[index];
  if (x) *x = c.x;
  if (y) *y = c.y;
  if (colour) *colour = c.colour;
  // Whatever non-zero value was stored reads back as 1: a crosshair set with shown 5 is reported
  // as 1.
  if (shown) *shown = c.shown != 0 ? 1 : 0;
  return CAMERA_STATUS_SUCCESS;
}

// Crosshairs are drawn first and the window outlines afterwards, so an outline covers a crosshair
// where they meet. The settings lock is held throughout, so the crosshairs cannot change halfway
// through a frame.
int CameraControl::CameraImageOverlay(uint8_t* image, const stImageInfo* info) {
  const std::optional<Overlay_Image> drawable = overlay_image(image, info);
  if (!drawable) return CAMERA_STATUS_SUCCESS;
  const Overlay_Image& img = *drawable;
  Settings_Guard settings(m_processLock);
  for (const tCrosshair& c : m_param.crosshairs) {
    // The position is tested against this frame, and 0 counts as outside too: in a 640 by 480
    // frame, x 640 or y 0 skips the crosshair. The test also keeps both full-length lines inside
    // the buffer, as put requires.
    if (c.shown == 0 || c.x <= 0 || c.x >= img.width || c.y <= 0 || c.y >= img.height) continue;
    for (int32_t i = 0; i < img.width; ++i) img.put(i, c.y, c.colour);
    for (int32_t j = 0; j < img.height; ++j) img.put(c.x, j, c.colour);
  }
  int32_t r[4];
  if (m_param.aeWindowVisible) {
    // The window comes back as left, top, width and height, the order outline takes.
    CameraGetAeWindow(&r[0], &r[1], &r[2], &r[3]);
    img.outline(r[0], r[1], r[2], r[3], kYellow);
  }
  if (m_param.wbWindowVisible) {
    CameraGetWbWindow(&r[0], &r[1], &r[2], &r[3]);
    img.outline(r[0], r[1], r[2], r[3], kCyan);
  }
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraTextOverlay(uint8_t* image, const stImageInfo* info, int32_t x,
                                     int32_t y, const char* font, const char* text,
                                     uint32_t colour) {
  const std::optional<Overlay_Image> drawable = overlay_image(image, info);
  if (!drawable) return CAMERA_STATUS_SUCCESS;
  const Overlay_Image& img = *drawable;
  CMakeFont maker;
  // Prepare has to succeed before Render is tried. If either fails the frame stays without text
  // and the call still succeeds, as it does for a frame that cannot be drawn into.
  if (maker.Prepare(font) != 0 || maker.Render(text) != 0) return CAMERA_STATUS_SUCCESS;
  const Glyph_Bitmap glyphs = maker.Glyphs();
  for (int32_t row = 0; row < glyphs.height; ++row)
    for (int32_t column = 0; column < glyphs.width; ++column) {
      // The sums are made in 64 bits, so a start near the 32-bit limit cannot wrap round into the
      // image. Text at x -3 loses its first three columns and the rest is drawn.
      const int64_t px = int64_t(x) + column, py = int64_t(y) + row;
      if (px < 0 || py < 0 || px >= img.width || py >= img.height) continue;
      // A zero byte is background and lets the frame show through; any other value paints the full
      // colour, without blending.
      if (glyphs.bytes[size_t(row) * size_t(glyphs.width) + size_t(column)] != 0)
        img.put(int32_t(px), int32_t(py), colour);
    }
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetDisplayMode(int32_t value) {
  Control_Guard guard(*this);
  if (!m_displayActive) return CAMERA_STATUS_NOT_INITIALIZED;
  // 0 pauses and 1 resumes. Another value leaves the state alone and merely sends it to the
  // display again.
  if (value == 0) m_displayPaused = true;
  if (value == 1) m_displayPaused = false;
  // SetMode takes the opposite sense to this call: 1 for paused, 0 for running. Without a display
  // object the state is only remembered in m_displayPaused.
  if (m_display) m_display->SetMode(m_displayPaused ? 1 : 0);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraDisplayStateA() {
  Control_Guard guard(*this);
  if (!m_displayActive) return CAMERA_STATUS_NOT_INITIALIZED;
  // A paused display reports failure before the display object is asked. An active, unpaused one
  // without an object counts as success.
  if (m_displayPaused) return CAMERA_STATUS_FAILED;
  return m_display ? m_display->Query() : CAMERA_STATUS_SUCCESS;
}

// Answers by the same steps as CameraDisplayStateA, so a change to one usually belongs in the
// other as well.
int CameraControl::CameraDisplayStateB() {
  Control_Guard guard(*this);
  if (!m_displayActive) return CAMERA_STATUS_NOT_INITIALIZED;
  if (m_displayPaused) return CAMERA_STATUS_FAILED;
  return m_display ? m_display->Query() : CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetDisplayValue(int32_t value) {
  Control_Guard guard(*this);
  if (!m_displayActive) return CAMERA_STATUS_NOT_INITIALIZED;
  // A pause does not block this call; the value still goes to the display object if there is one.
  return m_display ? m_display->SetValue(value) : CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraConvertToDisplay(uint8_t* display, const uint8_t* frame,
                                          const stImageInfo* info) {
  if (!display || !frame || !info || info->width <= 0 || info->height <= 0)
    return CAMERA_STATUS_PARAMETER_INVALID;
  const size_t pixels = static_cast<size_t>(info->width) * static_cast<size_t>(info->height);
  // No buffer sizes are passed on, so the caller must supply both buffers large enough for width
  // times height pixels in their formats.
  convert_to_display(display, frame, pixels, info->pixelFormat, m_featureLevel >= 4);
  return CAMERA_STATUS_SUCCESS;
}

}  // namespace vnt
