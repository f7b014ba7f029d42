#pragma once
// What the device layer and the API need of the Brevant image pipeline. The colour pipeline
// (record, settings, colour matrix, tone tables), the frame conversion with its band kernels,
// whole-frame conversions and grey output, pixel sizes, property units and the frame stamp
// are complete here, and so are the camera's memory, calibration store and defect correction,
// the one-shot exposure, gain and white balance, the auto-focus search and the frame
// enhancement modes.

#include <cstdint>

#include "sdk/brevant/Brcam_Types.h"
#include "sdk/brevant/pipeline/Brcam_Colour_Pipeline.h"

struct BrcamDevice;
class BrcamMatrix;

// Conversion parameters, short (12 bytes) or full (44 bytes) form.
struct BrcamConversionParameters {
  uint32_t size = 12;
  int32_t demosaic_method = 1;
  int32_t matrix_id = 0;
  // The full form only.
  int32_t mirror = 0;
  int32_t flip = 0;
  float hue = 0;         // degrees
  float saturation = 0;  // both chroma channels
  int32_t use_rgb_gains = 0;
  float gain[3] = {0, 0, 0};  // luma gain and Cb, Cr offsets in hundredths, or red, green, blue
};
static_assert(sizeof(BrcamConversionParameters) == 44);

// Frame stamp: the first 16-bit word and bit 0 of the next 64 words of a frame.
struct BrcamFrameStamp {
  uint16_t first = 0;
  uint32_t mask[2] = {0, 0};
};
constexpr uint32_t brcam_frame_stamp_bytes = 130;

// --- pipeline record ------------------------------------------------------------------------
// Creates the device's pipeline on first use and loads the camera's correction matrices
// (descriptor tag 1); 0, or -12 (API error 30) when the record cannot be allocated. Calls on
// several threads at once make one pipeline, and each returns once it is whole.
int BrcamCreateColourPipeline(BrcamDevice* device);
// Sets every field to its creation value and takes a reference on the image worker pool.
int BrcamColourPipelineInit(BrcamColourPipeline* pipeline);
// Frees the per-id matrices and the tone curve and tables and returns the pool reference.
void BrcamColourPipelineFree(BrcamColourPipeline* pipeline);
// 0; -22 for an id outside 1-15, -12 when the matrix cannot be allocated.
int BrcamLoadCorrectionMatrix(BrcamColourPipeline* pipeline, int32_t id,
                              const int16_t coefficients[9]);

// --- settings -------------------------------------------------------------------------------
bool BrcamIsValidCorrectionMatrix(int32_t id);
bool BrcamIsValidDemosaicMethod(int32_t method);
int BrcamPipeGetDemosaicMethod(const BrcamColourPipeline* pipeline, int32_t* method);
int BrcamPipeSetDemosaicMethod(BrcamColourPipeline* pipeline, int32_t method);
int BrcamPipeGetCorrectionMatrix(const BrcamColourPipeline* pipeline, int32_t* id);
int BrcamPipeSetCorrectionMatrix(BrcamColourPipeline* pipeline, int32_t id);
int BrcamPipeSetCustomMatrix(BrcamColourPipeline* pipeline, const int16_t coefficients[12]);
int BrcamPipeGetCustomMatrix(const BrcamColourPipeline* pipeline, int16_t coefficients[12]);
int BrcamPipeGetConversionFlags(const BrcamColourPipeline* pipeline, int32_t* mirror,
                                int32_t* flip);
int BrcamPipeSetConversionFlags(BrcamColourPipeline* pipeline, int32_t mirror, int32_t flip);
int BrcamPipeGetSaturation(const BrcamColourPipeline* pipeline, double* cb, double* cr);
int BrcamPipeSetSaturation(BrcamColourPipeline* pipeline, double cb, double cr);
int BrcamPipeGetHue(const BrcamColourPipeline* pipeline, double* degrees);
int BrcamPipeSetHue(BrcamColourPipeline* pipeline, double degrees);
int BrcamPipeGetDigitalGain(const BrcamColourPipeline* pipeline, double* gain);
int BrcamPipeSetDigitalGain(BrcamColourPipeline* pipeline, double gain);
int BrcamPipeGetChromaOffsets(const BrcamColourPipeline* pipeline, double* cb, double* cr);
int BrcamPipeSetChromaOffsets(BrcamColourPipeline* pipeline, double cb, double cr);
// Sets the Cb (channel 0) or the Cr (1) offset and keeps the other, in one step, and requests
// a rebuild: 0.
int BrcamPipeSetChromaOffset(BrcamColourPipeline* pipeline, int channel, double offset);

// --- colour tables --------------------------------------------------------------------------
// Composes the effective matrix of `settings` (the pipeline's own or a conversion's copy)
// from the correction matrix, hue, saturation, offsets and gain: 1, or -14 when the result
// is not finite (or an id has no matrix), with `effective_matrix` left as it was.
int BrcamPipeBuildColourTables(const BrcamColourPipeline* pipeline, BrcamPipeSettings* settings);
// The build on the pipeline's own settings; clears `stale` when it succeeds.
int BrcamPipeRebuildColourTables(BrcamColourPipeline* pipeline);
// The same for a caller that already holds the pipeline's mutex.
int BrcamPipeRebuildColourTablesLocked(BrcamColourPipeline* pipeline);
// The effective matrix, rebuilt first when stale.
int BrcamPipeGetColourMatrix(BrcamColourPipeline* pipeline, int16_t coefficients[12]);
// The gains of channels 0, 1 and 2 that the settings give to white.
int BrcamPipeGetDigitalRgbGains(const BrcamColourPipeline* pipeline, double* gain_0,
                                double* gain_1, double* gain_2);
// Luma gain and chroma offsets that give white the three gains at the given saturations;
// false when either saturation is at most 0.05.
bool BrcamPipeSolveRgbGains(const BrcamColourPipeline* pipeline, double* cb_offset,
                            double* cr_offset, double* luma_gain, double saturation_cb,
                            double saturation_cr, double gain_0, double gain_1, double gain_2);
// 0, or -14 when the gains cannot be solved (nothing changed).
int BrcamPipeSetDigitalRgbGains(BrcamColourPipeline* pipeline, double gain_0, double gain_1,
                                double gain_2);
// Sets the gain of channel 0, 1 or 2 with the other two as the settings give them now, in one
// step: 0, or -14 as above.
int BrcamPipeSetDigitalRgbGain(BrcamColourPipeline* pipeline, int channel, double gain);
// Sets the chroma offsets that make the measured channel means grey: 0, or -22 (nothing
// changed) for matrix id 0 or 16 and for means whose luma is 0 or not finite.
int BrcamPipeApplyWhiteBalance(BrcamColourPipeline* pipeline, double mean_0, double mean_1,
                               double mean_2);
void BrcamMatrixLoadQ12(BrcamMatrix& matrix, const BrcamQ12Matrix& q12);
void BrcamMatrixLoadQ12x3(BrcamMatrix& matrix, const BrcamQ12Matrix& q12);
void BrcamMatrixSetIdentity3x4(BrcamMatrix& matrix);

// --- tone tables ----------------------------------------------------------------------------
constexpr int brcam_tone_selector = 15;
// Installs `length` bytes of a BrcamToneCurve (256: table only, 268: with its parameters,
// 0: curve off): 0; -38 for another selector, -22 for an impossible length or a gamma of 0
// or below, -12 without memory.
int BrcamPipeSetToneCurve(BrcamColourPipeline* pipeline, const void* bytes, uint32_t length,
                          int selector);
// Copies up to *length bytes of the installed curve and returns its stored length through
// *length; a length of 0 on entry asks for the size (result 75).
int BrcamPipeGetToneCurve(const BrcamColourPipeline* pipeline, void* destination,
                          uint32_t* length);
int BrcamPipeGetToneGamma(const BrcamColourPipeline* pipeline, int32_t* value);
int BrcamPipeGetToneContrast(const BrcamColourPipeline* pipeline, int32_t* value);
int BrcamPipeGetToneBrightness(const BrcamColourPipeline* pipeline, int32_t* value);
// Each sets its parameter, resets the other two when the curve had none and recomputes the
// table: 0; -38 for another selector, -22 for a gamma of 0 or below, -12 without memory.
int BrcamPipeSetToneGamma(BrcamColourPipeline* pipeline, int32_t value, int selector);
int BrcamPipeSetToneContrast(BrcamColourPipeline* pipeline, int32_t value, int selector);
int BrcamPipeSetToneBrightness(BrcamColourPipeline* pipeline, int32_t value, int selector);
// Makes `settings->tone_table16` the 16-bit table of its curve for the byte order, made at
// most once per curve; false when it cannot be allocated.
bool BrcamPipePrepareToneTable16(BrcamPipeSettings* settings, bool native);
// The same for the pipeline's own settings, after a change of its curve.
bool BrcamPipeRefreshToneTable16(BrcamColourPipeline* pipeline, bool native);
void BrcamToneCurveCompute(BrcamToneCurve* record);
void BrcamToneTable16Build(uint16_t* destination, const BrcamToneCurve& record, uint32_t length,
                           bool native);

// --- conversion -----------------------------------------------------------------------------
// One consistent copy of the pipeline's source layout and settings, taken under its mutex.
void BrcamPipeSnapshot(const BrcamColourPipeline* pipeline, BrcamSourceLayout* layout,
                       BrcamPipeSettings* settings);
// Converts a raw frame to 8, 24, 32 or 48 bits per pixel with a copy of the pipeline's
// settings, overridden by `parameters`; without `format` the pipeline's own source layout
// describes the frame. Rows of 24, 32 and 48 bits are exactly 3, 4 and 6 x width bytes, rows
// of 8 bits width rounded up to a multiple of 4. 0; -22 for a record, parameters or sizes
// refused, -14 for a conversion that cannot be carried out (no kernel for the combination,
// a colour matrix that cannot be built, no memory for a 16-bit tone table). A refused
// conversion writes nothing.
int BrcamPipeConvertFrame(BrcamColourPipeline* pipeline, void* destination, const void* frame,
                          uint32_t output_bits, const BrcamImageFormat* format,
                          const BrcamConversionParameters* parameters);
// Picks the kernel for the frame and the settings copy (effective matrix and 16-bit tone
// table made current) and runs it: true, or false when the combination has no kernel and
// nothing was written.
bool BrcamPipeDispatch(const BrcamColourPipeline* pipeline, void* destination, const void* source,
                       uint32_t output_bits, const BrcamSourceLayout& layout,
                       const BrcamPipeSettings& settings);
// Always fails: nothing is written.
int BrcamConvertFormat8(const void* frame, uint32_t image_size, void* destination);

// --- sizes, units and stamps ----------------------------------------------------------------
// Bits per pixel of a driver pixel-format code (its low byte); 0 for no pixel format.
uint32_t BrcamDevBitsPerPixel(uint32_t code);
// Bytes of a frame: 0 without pixels, 4 for code 128, else bits x width x height / 8.
uint64_t BrcamDevFrameBytes(const BrcamDevice* device, uint32_t code, uint32_t width,
                            uint32_t height);
uint32_t BrcamBytesPerPixel(uint32_t pixel_format);
float BrcamPropertyRawToValue(uint32_t id, int32_t raw);
int32_t BrcamPropertyValueToRaw(uint32_t id, float value);
bool BrcamPropertyIsInverted(uint32_t id);
bool BrcamModelSupportsFrameEnhance(uint32_t model_id);
void BrcamSaveFrameStamp(const void* frame, BrcamFrameStamp* stamp);
void BrcamRestoreFrameStamp(void* frame, const BrcamFrameStamp& stamp);

// --- one-shot exposure and gain ------------------------------------------------------------
// One adjustment of exposure (property 20, at most property 107) or gain (40) that brings the
// mean level of a region of a raw video frame towards `target` (0 to 255): 0, -22 (error 29
// or 45) for a region refused, -38 (error 8) for a frame that is not raw, -5 (error 22) for
// a failed property access.
int BrcamComputeAutoExposure(BrcamDevice* device, uint8_t target, const void* frame, int x,
                             int y, int width, int height, float unused);
int BrcamComputeAutoGain(BrcamDevice* device, uint8_t target, const void* frame, int x, int y,
                         int width, int height);

// --- one-shot white balance ---------------------------------------------------------------
// The gains a caller's record carries: the first 24 bytes of `BrcamSnapshotSettings`.
struct BrcamWhiteBalanceGains {
  uint32_t unused;
  float global_gain;
  float red_gain;
  float blue_gain;
  float green_red_gain;
  float green_blue_gain;
};
bool BrcamModelHasQuantisedGain(uint32_t model_id);
bool BrcamModelHasSeparateGreens(uint32_t model_id);
// Balances the camera's colour gains (41 red, 43 and 44 green, 42 blue, under the global
// gain 40) so that a region of a raw video frame becomes grey at the targets (red and blue
// relative to green), and clears the software white balance: 0; -22 (error 21 a monochrome
// stream, 29 a target not finite, 45 a region outside, odd or empty), -11 (error 46 too dark,
// 66 too bright), -5 (error 22) for a failed property access.
int BrcamComputeAutoWhiteBalance(BrcamDevice* device, const void* frame, int x, int y, int width,
                                 int height, float target_red, float target_blue);
int BrcamWhiteBalanceToNeutral(BrcamDevice* device, const void* frame, int x, int y, int width,
                               int height);
// The same from the gains of a caller's record, which receives the results.
int BrcamComputeWhiteBalanceFromImage(BrcamDevice* device, BrcamSnapshotSettings* settings,
                                      const void* frame, int x, int y, int width, int height,
                                      float target_red, float target_blue);
// The same balance in the software pipeline (created when missing) instead of the camera.
int BrcamComputeDigitalWhiteBalance(BrcamDevice* device, const void* frame, int x, int y,
                                    int width, int height, float target_red, float target_blue);
int BrcamDigitalWhiteBalanceToNeutral(BrcamDevice* device, const void* frame, int x, int y,
                                      int width, int height);
int BrcamDevApplyDigitalWhiteBalance(BrcamDevice* device, double red, double green, double blue);

// --- auto-focus search ---------------------------------------------------------------------
// Starts a search for the sharpest focus (property 22) over a region of the video frame: 0,
// a region error, the failed query's result (error 22), or -1 (error 29) for an empty range.
int BrcamAutoFocusBegin(BrcamDevice* device, int x, int y, int width, int height);
// Measures one video frame and moves the focus on: 0 a step was handled (`progress` set when
// the frame was measured), 1 the search had ended, 82 it gave up and has now ended; -5 (error
// 22) a failed focus query, -1 a failed focus write (error 22) or an empty range (error 86).
int BrcamAutoFocusStep(BrcamDevice* device, const void* frame, float* progress);

// --- camera memory and calibration store ----------------------------------------------------
// The user area of the camera's memory: 0, or -1 with error 69 (no map for the camera), 65
// (past the end of the map, or a write that would reach the calibration records) or 60 (a
// failed transfer).
int BrcamDevReadNonVolatile(BrcamDevice* device, void* data, uint32_t offset, uint32_t length);
int BrcamDevWriteNonVolatile(BrcamDevice* device, const void* data, uint32_t offset,
                             uint32_t length);
// Repairs the listed sensor defects of a raw frame of the still (1) or video (0) stream in
// place; a frame of another size than the stream's is left as it is.
void BrcamDevApplyCalibration(BrcamDevice* device, void* frame, uint32_t bytes, int still);
// Reads the calibration records into the device's cache: 0, or -1 with no cache left
// (error 21 no memory layout, 22 a failed read, 30 no memory).
int BrcamDevLoadCalibration(BrcamDevice* device);
// Drops the cache (the options word stays); always 0.
int BrcamDevFreeCalibration(BrcamDevice* device);
// Copies the body of the first record with the tag's low byte. *length is the capacity in
// and the body length out: 0 out when there is none; a capacity of 0 asks for the length.
// 0; -1 for a capacity too small (length out), without a cache (error 21) or for a record
// past the end of the cache (error 65).
int BrcamDevFindCalibrationRecord(BrcamDevice* device, void* destination, uint32_t* length,
                                  uint32_t tag);
