// The camera-control layer: construction, the pipeline's set-up, rebuilds and hand-overs,
// defect lists, the rectangles sent to the camera and the small pipeline readers.

#include "libperiluxprocam/PLHlperBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libperiluxprocam/Frame_Helpers.h"
#include "libperiluxprocam/Model_Registry.h"
#include "libperiluxprocam/PLHlperBase_Inline.h"
#include "libperiluxprocam/Zelcam_Log.h"

namespace zel {

// Stores the model's flags and limits without building a pipeline. The processed size starts equal
// to the full size; InitPipeLineStep1 replaces both, and init_pipeline builds nothing while either
// full dimension is 0.
PLHlperBase::PLHlperBase(const char* settings_key, uint32_t mosaic, uint32_t max_w, uint32_t max_h,
                         uint32_t w, uint32_t h, bool temp_tint, bool auto_exposure, uint64_t flags,
                         uint32_t lists, int16_t max_speed_level, uint16_t max_fan,
                         uint32_t buffer_bytes)
    : Preset(settings_key, temp_tint),
      temp_tint_mode(temp_tint),
      ae_at_open(auto_exposure),
      model_flags(flags),
      frame_buffer_bytes(buffer_bytes),
      defect_list_count(lists),
      max_width(max_w),
      max_height(max_h),
      max_speed(max_speed_level),
      max_fan_speed(max_fan),
      mosaic_code(mosaic),
      full_width(w),
      full_height(h),
      width(w),
      height(h),
      processor_count(online_processors()) {
  if (model_flags & 0x20) mode = 1;
  if (model_flags & 0x20000) tec_on = 1;
  // Turns the flag bits into a table indexed by format code. SetPixelFormat checks codes against
  // it, and supported_format_count decides which of its switching paths is taken.
  for (int code = 0; code < 12; ++code) {
    supported_format[code] = (model_flags & kFormatFlag[code]) != 0;
    if (supported_format[code]) ++supported_format_count;
  }
  // Resizing alone is not enough: the reset gives each list the count -1 and clears its validated
  // mark, the state ValidateDefectList expects before a list is filled.
  defect_lists.resize(defect_list_count);
  ResetDefectLists();
}

PLHlperBase::~PLHlperBase() {
  work_buffer.reset();
  ReleasePipeline();
  ResetDefectLists();
}

// ---------------------------------------------------------------- pipeline set-up

uint8_t PLHlperBase::WidestRawDepth() const {
  if (model_flags & 0x8000) return 16;
  if (model_flags & 0x4000) return 14;
  if (model_flags & (0x2000 | 0x200000000)) return 12;
  if (model_flags & 0x1000) return 10;
  return 8;
}

// Builds one twin, with 8-bit or 16-bit samples, and returns it complete; init_pipeline stores it.
// The steps depend on each other: sizes, depth and ranges come first, then the settings record,
// then the limits, callbacks and user curves that must hold whichever way the record was filled.
template <typename Sample>
std::unique_ptr<ImagePipelineT<Sample>> PLHlperBase::build_pipeline(
    const PipelineSettings* settings, int video_method, int still_method) {
  constexpr bool wide = sizeof(Sample) == 2;
  const bool colour = !(model_flags & 0x10);
  const bool isp = (model_flags & 0x40000) != 0;
  auto pipe = std::make_unique<ImagePipelineT<Sample>>();
  ImagePipelineT<Sample>& p = *pipe;

  // What the pipeline is built with.
  p.cameraDepth = DepthFromFlags(supported_format);
  // The 8-bit twin works on 8-bit samples even when the camera can deliver more, so sampleDepth
  // and cameraDepth may differ there. SwitchPipeline uses both when it rescales the black balance.
  p.sampleDepth = wide ? p.cameraDepth : 8;
  p.inputFormat = pixel_format;
  std::copy(std::begin(supported_format), std::end(supported_format), p.formatSupported);
  if (isp) {
    p.cameraColour = true;
    p.cameraBlack = HasIspABBRect();
    p.softwareTone = GetIspFlag() != 0;
  }
  p.outputFormat = output_format;
  p.bytesPerPixel = static_cast<uint8_t>(output_samples());
  p.bufferSamplesPerPixel = p.bytesPerPixel;
  p.workersAllowed = workers_allowed;
  p.rowsTopDown = upside_down;
  p.colourSensor = colour;
  p.cgCapable = (model_flags & 0x4000000) != 0;
  p.cgDefault = default_cg_mode;
  p.usb3Camera = IsUsb3();
  p.lightFrequencyOn = (model_flags & 1) != 0;
  p.cameraLevelRange = (model_flags & 0x20000000000) != 0;
  p.lowNoiseDefault = (model_flags & 0x10000000000) && default_low_noise;
  p.wbTempTintMode = temp_tint_mode;
  p.defaultAe = ae_at_open;
  p.curveTableOn = curve_flag;
  p.bayerPattern = static_cast<int32_t>(mosaic_code);
  p.full_width = full_width;
  p.full_height = full_height;
  p.width = width;
  p.height = height;
  p.maxWidth = max_width;
  p.maxHeight = max_height;
  p.gainMin = gain_min;
  p.gainMax = gain_max;
  p.defaultGain = gain_default;
  p.timeMin = expo_min;
  p.maxExpoTime = expo_max;
  p.defaultExpoTime = expo_default;
  // Auto exposure ranges over the model's ranges, less what the layer was asked to keep to
  // (the upper limits below, the lower ones as SetMinAutoExpoTimeAGain takes them).
  p.aeMinTime = expo_min;
  p.aeMaxTime = expo_max;
  p.aeMinGain = gain_min;
  p.aeMaxGain = gain_max;
  // A requested lower limit counts only where it is stricter than the model's own. A value at or
  // below the model's minimum, 0 included, leaves that minimum in force.
  if (ae_min_time > expo_min) p.aeMinTime = ae_min_time;
  if (ae_min_gain > gain_min) p.aeMinGain = ae_min_gain;
  p.aeLastGain = gain_default;
  p.aeLastTime = p.currentExposure = expo_default;
  p.PL_SetByteOrder(color_bgr);
  for (int32_t& g : p.wbInitGain) g = 256;
  p.usmRadius = 2;
  // The three rectangles start on the central fifth of the processed frame.
  const Pixel_Rect centre{static_cast<int32_t>(2 * width / 5), static_cast<int32_t>(2 * height / 5),
                          static_cast<int32_t>(2 * width / 5 + width / 5),
                          static_cast<int32_t>(2 * height / 5 + height / 5)};
  p.aeRect = p.awbRect = p.abbRect = centre;

  // The work image when the frame cannot be worked on in the caller's output.
  const bool sizes_differ = width != full_width || height != full_height;
  // The 16-bit twin needs the work image for output formats other than 1 as well as for a size
  // change; the 8-bit twin only for a size change. A mono sensor with output format 4 goes without
  // in both cases.
  const bool need = wide ? (sizes_differ || output_format != 1) : sizes_differ;
  if (need && !(!colour && output_format == 4)) {
    // Taking the larger of each dimension leaves room for the frame before and after resizing.
    // Rows are padded to 2 bytes in the 16-bit twin and to 4 in the 8-bit one: 1001 pixels of 3
    // bytes make 3003, padded to 3004.
    const uint32_t w = std::max(width, full_width), h = std::max(height, full_height);
    const size_t row = static_cast<size_t>(w) * p.bytesPerPixel;
    const size_t stride = wide ? (row + 1) & ~size_t{1} : (row + 3) & ~size_t{3};
    p.conversion.allocate(stride * h, true);
  }

  if (curve_flag) {
    BuildCurveTable8(p.curveTable8, curve_parameters);
    if (p.cameraDepth > 8) BuildCurveTable16(p.curveTable16, p.cameraDepth, curve_parameters);
  }

  GetDefaultSettings(&p, &p.settings);
  p.settings.processFlags = kProcessCreated;
  if (settings) {
    // The record's rectangles at this pipeline's size, and every table, follow from it.
    ImportSettings(&p, settings);
  } else {
    // Without a record to import, a fresh one is filled locally and put in place in one
    // assignment. RefreshAllTables then has to run, because the tables still reflect nothing of
    // these values.
    PipelineSettings s{};
    GetDefaultSettings(&p, &s);
    s.processFlags = kProcessCreated;
    s.aeTarget = 120;
    s.aeEnabled = ae_at_open ? 1 : 0;
    s.aeTime = expo_default;
    s.aeGain = gain_default;
    s.hue = 0;
    s.saturation = 128;
    s.brightness = 0;
    s.contrast = 0;
    s.gamma = 100;
    if (!colour) {
      s.temperature = 6503;
      s.tint = 1000;
      s.chrome = 1;
      s.blackLevel[0] = s.blackLevel[1] = s.blackLevel[2] = 0;
    } else if (temp_tint_mode) {
      s.temperature = 6503;
      s.tint = 1000;
    } else {
      // Outside temp/tint mode the temperature field carries two values of 128, one in each 16-bit
      // half. The shift binds tighter than the OR, so the result is 0x00800080.
      s.temperature = 128 | 128 << 16;
      s.tint = 128;
    }
    for (uint32_t* r : {s.aeRectNorm, s.awbRectNorm, s.abbRectNorm}) {
      r[0] = r[1] = 4000000;
      r[2] = r[3] = 6000000;
    }
    s.optionFlags = kOptionCurvePoly;
    if ((model_flags & 0x10000000000) && default_low_noise) s.optionFlags |= kOptionLowNoise;
    if (model_flags & 0x4000000) {
      if (default_cg_mode & 1) s.optionFlags |= kOptionCgBit0;
      if (default_cg_mode & 2) s.optionFlags |= kOptionCgBit1;
    }
    p.settings = s;
    // The exposure state kept outside the record must agree with it, so the last time, the last
    // gain and the current exposure are set from the same values.
    p.aeLastTime = p.currentExposure = s.aeTime;
    p.aeLastGain = s.aeGain;
    p.RefreshAllTables(true);
  }
  // Placed after both branches so that the layer's upper limits apply to an imported record as
  // well as to the default one.
  p.SetAeUpperLimits(ae_max_time, ae_max_gain);
  p.frameCallback = pipeline_callback[0];
  p.frameContext = pipeline_context[0];
  p.auxCallback = pipeline_callback[1];
  p.auxContext = pipeline_context[1];
  // Values outside 1 to 3 leave the pipeline's own method alone. InitPipeLineStep1 and
  // SwitchPipeline rely on this: they pass 0 when there was no earlier pipeline to read a method
  // from.
  if (video_method >= 1 && video_method <= 3 && video_method != p.demosaicVideo)
    p.demosaicVideo = video_method;
  if (still_method >= 1 && still_method <= 3 && still_method != p.demosaicStill)
    p.demosaicStill = still_method;
  if (demosaic_callback || demosaic_context) {
    p.demosaicCallback = demosaic_callback;
    p.demosaicContext = demosaic_context;
  }
  p.ffcChangedCallback = &PLHlperBase::ForwardFfcDone;
  p.dfcChangedCallback = &PLHlperBase::ForwardDfcDone;
  // The exposure hook and the one-shot reporters stay for the pipeline's life; a request
  // stores its caller.
  p.aeResultCallback = &PLHlperBase::ExpoProcBoth;
  p.aeResultContext = this;
  p.abbDoneCallback = &PLHlperBase::ReportAbbOnce;
  p.abbContext = this;
  p.awbGainCallback = &PLHlperBase::ReportAwbInit;
  p.awbTempTintCallback = &PLHlperBase::ReportAwbOnce;
  p.awbContext = this;
  p.calibrationContext = this;
  p.SetUserCurves(user_curve8, user_curve16);
  return pipe;
}

// Takes pipeline_lock around init_pipeline, which does not take it itself. Functions that already
// hold the lock, such as SwitchPipeline, call init_pipeline directly.
void PLHlperBase::PL_Init(const PipelineSettings* settings, int video_method, int still_method) {
  std::unique_lock lock(pipeline_lock);
  init_pipeline(settings, video_method, still_method);
}

// Expects pipeline_lock to be held and the old pipeline released: it assigns only the twin that
// suits the current pixel format and leaves the other pointer as it is. With a zero full width or
// height it returns without building.
void PLHlperBase::init_pipeline(const PipelineSettings* settings, int video_method,
                                int still_method) {
  ZEL_LOG_TRACE("%s", "PLInit");
  const bool wide = IsWideFormatActive();
  ZEL_LOG_TRACE("%s: ColorBGR = %s", "PL_Init", color_bgr ? "true" : "false");
  if (full_width < 1 || full_height < 1) return;
  if (wide)
    pipe16 = build_pipeline<uint16_t>(settings, video_method, still_method);
  else
    pipe8 = build_pipeline<uint8_t>(settings, video_method, still_method);
  // These three write into the pipeline just stored, so they must follow the build. A new pipeline
  // knows nothing of the layer's fixed gains, matrix or linear tables until they run.
  ApplyInitWBGain();
  ApplyColorMatrix();
  ApplyLinearTables();
}

void PLHlperBase::ReleasePipeline() {
  std::unique_lock lock(pipeline_lock);
  release_pipeline();
}

// Expects pipeline_lock to be held. PL_Fini runs on a pipeline before its object is destroyed.
void PLHlperBase::release_pipeline() {
  if (pipe8) pipe8->PL_Fini();
  if (pipe16) pipe16->PL_Fini();
  pipe8.reset();
  pipe16.reset();
}

// Rebuilds the pipeline for a new frame size. With a settings key, only the level range and
// demosaic methods are carried over and the black balance is loaded from the preset; without one,
// the whole settings record is exported and imported again. InitPipeLineStep2 does the starting.
void PLHlperBase::InitPipeLineStep1(uint8_t index, uint32_t w, uint32_t h) {
  ZEL_LOG_TRACE("%s", "InitPipeLineStep1");
  std::unique_lock lock(pipeline_lock);
  resolution_index = index;
  full_width = width = w;
  full_height = height = h;

  int video = 0, still = 0;
  bool exported = false, kept_levels = false;
  PipelineSettings settings{};
  uint8_t low[4] = {0, 0, 0, 0}, high[4] = {255, 255, 255, 255};
  auto keep = [&](auto& p) -> HRESULT {
    video = p.demosaicVideo;
    still = p.demosaicStill;
    if (settings_key) {
      p.GetLevelRange(low, high);
      kept_levels = true;
    } else {
      exported = ExportSettings(&p, &settings);
    }
    return S_OK;
  };
  // Must run before the release, since it reads the old pipeline. If there is none, exported and
  // kept_levels stay false and the new pipeline starts from defaults.
  with_pipeline(keep);
  release_pipeline();

  if (exported) {
    init_pipeline(&settings, video, still);
  } else {
    init_pipeline(nullptr, video, still);
    int zeros[3];
    LoadBlackBalancePreset(zeros, 0);
    PL_SetBlackBalance(zeros[0], zeros[1], zeros[2]);
    if (kept_levels) SetLevelRange(low, high);
  }

  // The buffer follows the new size, so the old one is dropped even when neither flag asks for
  // another. The size_t cast comes before the multiplication so that the product is not formed in
  // 32 bits where size_t is wider.
  work_buffer.reset();
  if (model_flags & 0x200000000)
    work_buffer.allocate(static_cast<size_t>(w) * h * 2);
  else if (model_flags & 0x100000000)
    work_buffer.allocate(static_cast<size_t>(w) * h);
  lock.unlock();

  if (model_flags & 0x40000) {
    EnableIspWB(1);
    EnableIspMatrix(1);
  }
}

// Starts the pipeline and then sends the layer's stored state to the camera. SwitchPipeline runs
// it again after each rebuild, so the steps here must stand being repeated on an open camera. It
// takes pipeline_lock itself, so a caller must not hold it.
void PLHlperBase::InitPipeLineStep2() {
  ZEL_LOG_TRACE("%s", "InitPipeLineStep2");
  ZEL_LOG_TRACE("%s: <--", "InitBandwidth");
  if (GetPreciseMax() != 0) {
    // A bandwidth of 0 or above 100 is replaced by 90 and stored. It is set before the precise
    // value, which passes through FixPrecise first.
    if (bandwidth == 0 || bandwidth > 100) bandwidth = 90;
    ZEL_LOG_TRACE("%s: %u, precise = %s", "BaseSetBandwidth", unsigned{bandwidth}, "false");
    SetBandwidth(bandwidth, false);
    ZEL_LOG_TRACE("%s: %u, %u", "InitBandwidth", unsigned{bandwidth}, precise);
    SetPrecise(FixPrecise(precise));
  }
  ZEL_LOG_TRACE("%s: -->", "InitBandwidth");

  auto start = [&](auto& p) -> HRESULT {
    ZEL_LOG_TRACE("%s", "PL_Start");
    // Workers only where they have colour work to share; without them the bits that say
    // they run stay clear.
    const bool wanted = p.colourSensor && processor_count > 3 && !p.cameraColour && workers_allowed;
    // With colour work to share, 4 to 7 processors give one worker and 8 or more give three. With
    // 3 or fewer, PL_Start still runs, with a count of 0.
    const unsigned count = !wanted ? 0u : processor_count >= 8 ? 3u : 1u;
    if (wanted) ZEL_LOG_TRACE("%s: thread = %u", "PL_Start", count);
    p.PL_Start(count);
    return S_OK;
  };
  {
    // No frame pass may hand bands to workers being started.
    std::unique_lock lock(pipeline_lock);
    with_pipeline(start);
  }

  // The two answers are copied out first, so the calls that act on them run outside with_pipeline.
  bool ae_on = false, isp = false;
  with_pipeline([&](auto& p) -> HRESULT {
    ae_on = p.settings.aeEnabled != 0;
    isp = p.cameraColour;
    return S_OK;
  });
  if (ae_on) PL_SetAutoExpoEnable(true);
  if ((model_flags & 0x40000) && isp) hand_over_hooks();

  ExpoProcTime(true);
  ForceExpoProcAGain();
  if (!data_block_loaded && !IsDataSetSuppressed()) ReadDataBlockHeader();

  UpdateResolution();
  ApplyBlackLevel();
  SetTecTarget(tec_target);
  SetFanSpeed(fan_speed);
  SetTecEnable(tec_on != 0);
  SetHeat(heat);
  // GetCG reads the pipeline's option bits, so this brings the camera into line with the record
  // the pipeline was built from, whether imported or default.
  SetCG(static_cast<uint8_t>(GetCG()));
  if (model_flags & 0x40000) SendAuxRects();
}

namespace {

// The pipeline stores plain function pointers, which cannot carry an object. Each of these turns
// the context pointer back into the layer; hand_over_hooks stores that pointer as hookContext.
void hook_matrix(const double m[9], void* layer) {
  static_cast<PLHlperBase*>(layer)->SetIspMatrix(m);
}
void hook_gains(const int g[3], void* layer) { static_cast<PLHlperBase*>(layer)->SetIspWB(g); }
void hook_once(const double s[3], void* layer) { static_cast<PLHlperBase*>(layer)->WriteWbOnce(s); }
void hook_tone(const uint16_t* t, unsigned n, void* layer) {
  static_cast<PLHlperBase*>(layer)->SetIspGamma(t, n);
}

}  // namespace

// The hooks and their context are stored before the three calls at the end, because those calls
// make the pipeline report its present matrix, tone curve and gains. In the reverse order the
// camera would not get the current values until something changed.
void PLHlperBase::hand_over_hooks() {
  with_pipeline([&](auto& p) -> HRESULT {
    p.matrixHook = &hook_matrix;
    p.wbGainHook = &hook_gains;
    p.wbOnceHook = &hook_once;
    p.toneCurveHook = &hook_tone;
    p.hookContext = this;
    p.BuildHsbMatrix();  // hands the combined matrix over
    p.RebuildToneCurve();
    p.ReportWhiteBalanceGain();
    return S_OK;
  });
}

void PLHlperBase::SwitchPipeline(uint8_t code, bool preset_load, bool started) {
  ZEL_LOG_TRACE("%s: eformat = %hhu, bPrestLoad = %s, bStarted = %s", "SwitchPipeline", code,
                preset_load ? "true" : "false", started ? "true" : "false");
  std::unique_lock lock(pipeline_lock);
  // Before the start only the code is recorded; the pipeline built later picks its twin from it.
  if (!started) {
    pixel_format = code;
    return;
  }
  const bool target_wide = HasWideRawFlag() && IsWidePixelFormat(code);
  if (target_wide && !pipe8 && !pipe16) return;  // a wide format and no pipeline at all
  // The same code is no reason to stop by itself: the twin it needs must also exist, otherwise the
  // rebuild goes ahead.
  if (code == pixel_format && (target_wide ? pipe16 != nullptr : pipe8 != nullptr)) return;

  // The old pipeline's settings go over to the other twin, the black balance rescaled by the
  // change of depth (from 0 when a preset is being loaded); between two formats of the same
  // twin only the black balance travels.
  const bool crossing = target_wide ? pipe8 != nullptr : pipe16 != nullptr;
  PipelineSettings s{};
  bool have = false;
  int video = 0, still = 0;
  uint8_t highlight = 0;
  int shift_left = 0;
  with_pipeline([&](auto& p) -> HRESULT {
    have = ExportSettings(&p, &s);
    video = p.demosaicVideo;
    still = p.demosaicStill;
    highlight = p.highlightAeRect;
    // The shift is positive towards the 16-bit twin and negative towards the 8-bit one. With
    // 12-bit data a level of 10 becomes 10 << 4 = 160, and on the way back 160 >> 4 = 10.
    shift_left = !crossing ? 0 : target_wide ? p.cameraDepth - 8 : -(p.sampleDepth - 8);
    return S_OK;
  });
  int bb[3] = {0, 0, 0};
  if (have && !preset_load) {
    for (int i = 0; i < 3; ++i) {
      const int v = crossing ? static_cast<uint16_t>(s.blackLevel[i]) : s.blackLevel[i];
      bb[i] = shift_left >= 0 ? v << shift_left : v >> -shift_left;
    }
  }
  release_pipeline();
  pixel_format = code;
  // The black balance is set after the build because an imported record still holds levels at the
  // old depth. Between formats of the same twin no record is passed, so the new pipeline starts
  // from defaults.
  init_pipeline(crossing && have ? &s : nullptr, video, still);
  PL_SetBlackBalance(bb[0], bb[1], bb[2]);
  if (crossing) {
    if (pipe8) pipe8->highlightAeRect = highlight;
    if (pipe16) pipe16->highlightAeRect = highlight;
  }
  RequestHistogram();
  // InitPipeLineStep2 locks pipeline_lock itself, so the lock has to be given up before the call.
  lock.unlock();
  InitPipeLineStep2();
}

// Checks the code, rebuilds where needed, then tells the camera. A model with exactly two formats
// needs a rebuild only when the twin changes; with more formats SwitchPipeline runs for each
// accepted code. The stored black level is applied again on both paths.
void PLHlperBase::SetPixelFormat(uint8_t code, bool preset_load, bool started) {
  ZEL_LOG_TRACE("%s: eformat = %hhu, bPrestLoad = %s", "SetPixelFormat", code,
                preset_load ? "true" : "false");
  // An unsupported format is never taken; the current one changes nothing.
  if (code >= 12 || !supported_format[code] || code == pixel_format) return;
  if (supported_format_count < 2) return;
  if (supported_format_count == 2) {
    // An 8-bit and a wide format: the sensor's sample width follows the twin.
    const bool wide_now = IsWideFormatActive();
    const bool wide_then = HasWideRawFlag() && IsWidePixelFormat(code);
    if (wide_now != wide_then) {
      SwitchPipeline(code, preset_load, started);
    } else {
      std::unique_lock lock(pipeline_lock);
      pixel_format = code;
    }
    SetBitDepth(IsWidePixelFormat(code));
  } else {
    SwitchPipeline(code, preset_load, started);
    SetPixelFormatHook(code);
  }
  SetBlackLevel(black_level);
}

// ---------------------------------------------------------------- defect lists

uint32_t PLHlperBase::DefectListIndex(uint32_t n) const {
  if (!(model_flags & 0x20) || n == 0) return n;
  return mode == 0 ? 2 * n - 1 : 2 * n;
}

// Points current_defects into the chosen list's own storage, so it must run again after a list is
// refilled or the resolution changes. An index beyond the lists leaves no current defects.
void PLHlperBase::UpdateResolution() {
  const uint32_t index = DefectListIndex(resolution_index);
  current_defect_count = 0;
  current_defects = nullptr;
  if (index >= defect_lists.size()) return;
  // Validation may erase entries, so it has to come before the count and data pointer are taken.
  ValidateDefectList(index, width, height);
  const Defect_List& list = defect_lists[index];
  if (list.count > 0) {
    current_defect_count = static_cast<uint32_t>(list.count);
    current_defects = list.entries.data();
  }
}

void PLHlperBase::ValidateDefectList(uint32_t index, uint32_t w, uint32_t h) {
  if (index >= defect_lists.size()) return;
  Defect_List& list = defect_lists[index];
  // A list is checked once, against the size passed then; a later call with another size changes
  // nothing until ResetDefectLists clears the mark.
  if (list.validated) return;
  list.validated = true;
  if (list.count <= 0) return;
  // Signed 64-bit sizes keep W - 3 from wrapping on tiny frames. At W = 2 it is -1, so no pixel is
  // usable; at W = 100 the usable columns are 2 to 97.
  const int64_t W = w, H = h;
  // Camera data outside the frame is dropped (moved onto the frame's edge it would have a
  // sound pixel there repaired); the rest is usable in the interior, two pixels from every
  // edge.
  std::erase_if(list.entries, [&](const Defect_Pixel& d) {
    return d.x < 0 || d.x >= W || d.y < 0 || d.y >= H;
  });
  for (Defect_Pixel& d : list.entries)
    d.usable = d.x >= 2 && d.x <= W - 3 && d.y >= 2 && d.y <= H - 3 ? 1 : 0;
  list.count = static_cast<int32_t>(list.entries.size());
}

// The current pointer is dropped before the entries it may point into are cleared.
void PLHlperBase::ResetDefectLists() {
  current_defect_count = 0;
  current_defects = nullptr;
  for (Defect_List& list : defect_lists) {
    list.entries.clear();
    list.entries.shrink_to_fit();
    list.count = -1;
    list.validated = false;
  }
}

// ---------------------------------------------------------------- small queries

uint8_t PLHlperBase::GetMaxBitDepth() const {
  if (model_flags & 0x40000000) return 24;
  if (model_flags & 0x8000) return 16;
  if (model_flags & 0x4000) return 14;
  if (model_flags & (0x2000 | 0x200000000)) return 12;
  if (model_flags & 0x1000) return 10;
  return 8;
}

// A wide format code alone is not enough: without the model's wide raw flag the 8-bit twin is
// used.
bool PLHlperBase::IsWideFormatActive() const {
  return HasWideRawFlag() && IsWidePixelFormat(pixel_format);
}

// Returns -1 in trigger mode. Otherwise the limit rests on the model's longest exposure, not the
// current one, so changing the exposure does not change it: an expo_max of 15000000 gives 15000 +
// 3000 = 18000.
int32_t PLHlperBase::GetFrameTimeout() {
  if (IsTriggerMode()) return -1;
  return static_cast<int32_t>(expo_max / 1000 + 3000);
}

// ---------------------------------------------------------------- rectangles

void PLHlperBase::send_rect(const Pixel_Rect& r, int which) {
  if (width == 0 || height == 0) return;
  const int64_t left = int64_t{r.left} * full_width / width;
  const int64_t right = int64_t{r.right} * full_width / width;
  const int64_t top = int64_t{r.top} * full_height / height;
  const int64_t bottom = int64_t{r.bottom} * full_height / height;
  Roi roi = GetRoi();
  if (roi.whole()) roi = Roi{0, 0, full_width, full_height};
  // Rows count from the top in the rectangle as in the region.
  if (left < roi.x0 || right > roi.x1 || top < roi.y0 || bottom > roi.y1) return;
  const auto x = static_cast<uint16_t>(left - roi.x0);
  const auto w = static_cast<uint16_t>(right - left);
  const auto y = static_cast<uint16_t>(top - roi.y0);
  const auto h = static_cast<uint16_t>(bottom - top);
  // The camera calls take x, width, y, height, in that order, not both origins first.
  if (which == 0)
    SetIspAWBRect(x, w, y, h);
  else if (which == 1)
    SetIspAERect(x, w, y, h);
  else
    SetIspABBRect(x, w, y, h);
}

void PLHlperBase::SendAwbAuxRect() {
  with_pipeline([&](auto& p) -> HRESULT {
    send_rect(p.awb_rect(), 0);
    return S_OK;
  });
}

void PLHlperBase::SendAeAuxRect() {
  with_pipeline([&](auto& p) -> HRESULT {
    send_rect(p.ae_rect(), 1);
    return S_OK;
  });
}

void PLHlperBase::SendAbbAuxRect() {
  with_pipeline([&](auto& p) -> HRESULT {
    send_rect(p.abb_rect(), 2);
    return S_OK;
  });
}

void PLHlperBase::SendAuxRects() {
  SendAwbAuxRect();
  SendAeAuxRect();
  if (HasIspABBRect()) SendAbbAuxRect();
}

void PLHlperBase::RefreshAuxRects() {
  if (model_flags & 0x40000) SendAuxRects();
}

// ---------------------------------------------------------------- hand-overs

void PLHlperBase::ApplyColorMatrix() {
  // A first element that is zero, negative or NaN means there is no matrix to apply, and the
  // pipeline keeps what it has. With a matrix present but matrix_on false, the identity is handed
  // over instead.
  if (!(colour_matrix[0] > 0)) return;
  double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (matrix_on) {
    std::copy(std::begin(colour_matrix), std::end(colour_matrix), m);
    for (int row = 0; row < 3; ++row) {
      const double s = m[3 * row] + m[3 * row + 1] + m[3 * row + 2];
      // A row that sums to (nearly) nothing has no scale to bring to 1: it stays as given.
      if (std::fabs(s) <= 1e-6) continue;
      // A row summing to 1 keeps equal inputs at their level, so greys stay neutral. The row 1.6,
      // -0.3, -0.1 sums to 1.2 and becomes about 1.333, -0.25, -0.083; a sum within 0.01 of 1 is
      // left alone.
      if (std::fabs(s - 1.0) > 0.01)
        for (int c = 0; c < 3; ++c) m[3 * row + c] /= s;
    }
  }
  with_pipeline([&](auto& p) -> HRESULT {
    std::copy(std::begin(m), std::end(m), p.colourMatrix);
    p.colourMatrixOn = true;
    p.BuildHsbMatrix();
    return S_OK;
  });
}

void PLHlperBase::ApplyInitWBGain() {
  if (!(fixed_wb_gains[0] > 0)) return;
  with_pipeline([&](auto& p) -> HRESULT {
    // With fixed gains switched off, 256 is written back, the value build_pipeline starts from, so
    // gains applied earlier do not linger.
    for (int i = 0; i < 3; ++i) p.wbInitGain[i] = fixed_gains_on ? fixed_wb_gains[i] : 256;
    p.UpdateWhiteBalance();
    return S_OK;
  });
}

// The pipeline gets a bare pointer into the layer's vector, so the vector must outlive its use,
// and a rebuilt pipeline needs this call again.
void PLHlperBase::ApplyLinearTables() {
  if (pipe8) {
    if (!user_lut8.empty()) pipe8->userTable = user_lut8.data();
  } else if (pipe16) {
    if (!user_lut16.empty()) pipe16->userTable = user_lut16.data();
  }
}

namespace {

// A caller's 16-bit table holds an entry for every value of the widest raw depth; the copy
// covers all 65536 sample values, values beyond that depth taking the last entry, so a
// sample with stray high bits never reads past the table.
template <typename T>
void copy_table(std::vector<T>& into, const T* from, size_t entries, size_t full) {
  // Needs between 1 and full entries. For 12-bit data 4096 entries are copied, and positions 4096
  // to 65535 repeat entry 4095.
  into.assign(full, 0);
  std::copy(from, from + entries, into.begin());
  std::fill(into.begin() + static_cast<std::ptrdiff_t>(entries), into.end(), from[entries - 1]);
}

}  // namespace

// A null table leaves the stored one as it was. A 16-bit table must hold 1 << WidestRawDepth()
// entries, whatever format is active.
void PLHlperBase::SetUserLinear(const uint8_t* v8, const uint16_t* v16) {
  if (v8) copy_table(user_lut8, v8, 256, 256);
  if (v16) copy_table(user_lut16, v16, size_t{1} << WidestRawDepth(), 65536);
  if (pipe8 && v8) pipe8->userTable = user_lut8.data();
  if (pipe16 && v16) pipe16->userTable = user_lut16.data();
  ApplyLinearTables();
}

void PLHlperBase::SetUserCurve(const uint8_t* v8, const uint16_t* v16) {
  // New copies each time: a frame may still be reading the ones they replace.
  if (v8) {
    std::vector<uint8_t> copy;
    copy_table(copy, v8, 256, 256);
    user_curve8 = std::make_shared<const std::vector<uint8_t>>(std::move(copy));
  }
  if (v16) {
    std::vector<uint16_t> copy;
    copy_table(copy, v16, size_t{1} << WidestRawDepth(), 65536);
    user_curve16 = std::make_shared<const std::vector<uint16_t>>(std::move(copy));
  }
  // Both curves go to whichever twin exists. The layer keeps its own references, so build_pipeline
  // can give them to the next pipeline.
  if (pipe8) pipe8->SetUserCurves(user_curve8, user_curve16);
  if (pipe16) pipe16->SetUserCurves(user_curve8, user_curve16);
}

void PLHlperBase::RequestHistogram() {
  with_pipeline([&](auto& p) -> HRESULT {
    // Function, context and request change together under histogramLock, so code holding that lock
    // does not see a mix of old and new.
    std::scoped_lock lock(p.histogramLock);
    p.histogramCallback = histogram_callback;
    p.histogramContext = histogram_context;
    p.histogramRequest = histogram_requests;
    return S_OK;
  });
}

// ---------------------------------------------------------------- pipeline readers

HRESULT PLHlperBase::GetFlip(int* out) {
  if (!out) return E_POINTER;
  const HRESULT hr = with_pipeline([&](auto& p) -> HRESULT {
    *out = p.settings.flipBits;
    return S_OK;
  });
  if (hr < 0) *out = 0;
  return hr;
}

HRESULT PLHlperBase::PutFlip(int value) {
  return with_pipeline([&](auto& p) -> HRESULT {
    p.settings.flipBits = value;
    return S_OK;
  });
}

// If more than one rotation bit is set, the smallest angle wins. When the call fails, *out is left
// untouched, unlike in GetFlip, which is why IsQuarterTurn checks the result and starts from 0.
HRESULT PLHlperBase::GetRotate(int* out) {
  if (!out) return E_POINTER;
  return with_pipeline([&](auto& p) -> HRESULT {
    const uint32_t f = p.settings.optionFlags;
    *out = (f & kOptionRotate90)    ? 90
           : (f & kOptionRotate180) ? 180
           : (f & kOptionRotate270) ? 270
                                    : 0;
    return S_OK;
  });
}

bool PLHlperBase::IsQuarterTurn() {
  int degrees = 0;
  return GetRotate(&degrees) >= 0 && (degrees == 90 || degrees == 270);
}

int PLHlperBase::GetCG() {
  if (!pipe8 && !pipe16) return default_cg_mode;
  if (!(model_flags & 0x4000000)) return 0;
  int cg = 0;
  with_pipeline([&](auto& p) -> HRESULT {
    const uint32_t f = p.settings.optionFlags;
    // The two option bits form a number from 0 to 3, the reverse of how build_pipeline splits
    // default_cg_mode.
    cg = ((f & kOptionCgBit0) ? 1 : 0) | ((f & kOptionCgBit1) ? 2 : 0);
    return S_OK;
  });
  return cg;
}

int PLHlperBase::GetCurve() {
  int curve = 0;
  with_pipeline([&](auto& p) -> HRESULT {
    using P = std::remove_reference_t<decltype(p)>;
    if (!p.curveTableOn) return S_OK;
    if (P::kWide && !HasWideRawFlag()) return S_OK;
    const uint32_t f = p.settings.optionFlags;
    // The linear bit takes precedence over the polynomial one. A default record has only the
    // polynomial bit set, so it reports 2 when the curve table is on.
    curve = (f & kOptionCurveLinear) ? 1 : (f & kOptionCurvePoly) ? 2 : 0;
    return S_OK;
  });
  return curve;
}

int PLHlperBase::GetProcessFlags() {
  int flags = 0;
  with_pipeline([&](auto& p) -> HRESULT {
    flags = p.settings.processFlags;
    return S_OK;
  });
  return flags;
}

int PLHlperBase::GetLowNoise() {
  int on = 1;
  with_pipeline([&](auto& p) -> HRESULT {
    on = (p.settings.optionFlags & kOptionLowNoise) ? 1 : 0;
    return S_OK;
  });
  return on;
}

HRESULT PLHlperBase::GetDemosaicMethod(int kind, int* out) {
  if (!out) return E_UNEXPECTED;
  return with_pipeline([&](auto& p) -> HRESULT {
    switch (kind) {
      case 1:
        *out = p.demosaicVideo;
        return S_OK;
      case 2:
        *out = p.demosaicStill;
        return S_OK;
      case 0:
        // Kind 0 asks for one method covering both uses, so it has an answer only while video and
        // still agree. With 1 for video and 2 for still it fails and leaves *out unchanged.
        if (p.demosaicVideo != p.demosaicStill) return E_INVALIDARG;
        *out = p.demosaicVideo;
        return S_OK;
      default:
        return E_INVALIDARG;
    }
  });
}

void PLHlperBase::ForwardFfcDone(void* layer) {
  auto* self = static_cast<PLHlperBase*>(layer);
  if (self && self->ffc_notify) self->ffc_notify(self->notify_context);
}

void PLHlperBase::ForwardDfcDone(void* layer) {
  auto* self = static_cast<PLHlperBase*>(layer);
  if (self && self->dfc_notify) self->dfc_notify(self->notify_context);
}

// ---------------------------------------------------------------- one-shot balances

namespace {

// Takes a stored function and its context and clears both, under the lock of the pairs.
template <typename Fn>
std::pair<Fn, void*> take_once(std::mutex& lock, Fn& fn, void*& context) {
  std::scoped_lock hold(lock);
  std::pair<Fn, void*> taken{fn, context};
  fn = nullptr;
  context = nullptr;
  return taken;
}

}  // namespace

// The function is stored before abbRequest is raised, so a pass that acts on the flag finds it in
// place. A second request before the report replaces the first one's function.
HRESULT PLHlperBase::PL_AbbOnce(PZELCAM_BLACKBALANCE_CALLBACK fn, void* context) {
  return with_pipeline([&](auto& p) -> HRESULT {
    ZEL_LOG_TRACE("%s", "PL_AbbOnce");
    {
      std::scoped_lock hold(one_shot_lock);
      abb_once_fn = fn;
      abb_once_context = context;
    }
    p.abbRequest = true;
    return S_OK;
  });
}

HRESULT PLHlperBase::PL_AwbInit(PZELCAM_WHITEBALANCE_CALLBACK fn, void* context) {
  return with_pipeline([&](auto& p) -> HRESULT {
    ZEL_LOG_TRACE("%s", "PL_AwbInit");
    {
      std::scoped_lock hold(one_shot_lock);
      awb_init_fn = fn;
      awb_init_context = context;
    }
    // PL_AwbInit and PL_AwbOnce raise the same flag but keep separate functions, each taken by its
    // own reporter. On a mono sensor the function is stored, but no balance is requested.
    if (p.colourSensor) p.awbRequest = true;
    return S_OK;
  });
}

HRESULT PLHlperBase::PL_AwbOnce(PZELCAM_TEMPTINT_CALLBACK fn, void* context) {
  return with_pipeline([&](auto& p) -> HRESULT {
    ZEL_LOG_TRACE("%s", "PL_AwbOnce");
    {
      std::scoped_lock hold(one_shot_lock);
      awb_once_fn = fn;
      awb_once_context = context;
    }
    if (p.colourSensor) p.awbRequest = true;
    return S_OK;
  });
}

// Runs as the pipeline's abbDoneCallback, with the layer as context. If no function is stored, the
// result is dropped here without error.
void PLHlperBase::ReportAbbOnce(const uint16_t levels[3], void* layer) {
  if (!layer) return;
  auto* self = static_cast<PLHlperBase*>(layer);
  const auto [fn, context] =
      take_once(self->one_shot_lock, self->abb_once_fn, self->abb_once_context);
  if (fn) fn(levels, context);
}

void PLHlperBase::ReportAwbInit(const int* gains, void* layer) {
  if (!layer) return;
  auto* self = static_cast<PLHlperBase*>(layer);
  const auto [fn, context] =
      take_once(self->one_shot_lock, self->awb_init_fn, self->awb_init_context);
  if (fn) fn(gains, context);
}

void PLHlperBase::ReportAwbOnce(int temperature, int tint, void* layer) {
  if (!layer) return;
  auto* self = static_cast<PLHlperBase*>(layer);
  const auto [fn, context] =
      take_once(self->one_shot_lock, self->awb_once_fn, self->awb_once_context);
  if (fn) fn(temperature, tint, context);
}

}  // namespace zel
