// The session's files besides its parameter files: single images saved on request and the
// AVI recordings its caller drives frame by frame.

#include <immintrin.h>

#include <cstring>
#include <new>

#include "libVNTCameraSDK/src/AviFile.h"
#include "libVNTCameraSDK/src/CameraControl.h"
#include "libVNTCameraSDK/src/DisplayConversion.h"
#include "libVNTCameraSDK/src/ImageFiles.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

// Grey samples as three equal bytes each: sixteen pixels per step with three byte shuffles
// where the processor has them (checked at run time), else byte by byte.
__attribute__((target("ssse3"))) void grey_to_bgr_shuffle(const uint8_t* in, size_t pixels,
                                                          uint8_t* out) {
  const __m128i first = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i second = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i third = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  size_t i = 0;
  for (; i + 16 <= pixels; i += 16, out += 48) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, first));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_shuffle_epi8(v, second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_shuffle_epi8(v, third));
  }
  for (; i < pixels; ++i, out += 3) out[0] = out[1] = out[2] = in[i];
}

void grey_to_bgr(const uint8_t* in, size_t pixels, uint8_t* out) {
  if (display_shuffle_available()) return grey_to_bgr_shuffle(in, pixels, out);
  for (size_t i = 0; i < pixels; ++i, out += 3) out[0] = out[1] = out[2] = in[i];
}

}  // namespace

int CameraControl::CameraSaveImage(const char* base_name, const uint8_t* image,
                                   const stImageInfo* info, int32_t type, int32_t quality) {
  Control_Guard guard(*this);
  return SaveImageFile(base_name, image, info, type, quality);
}

int CameraControl::CameraStartRecord(const char* path, int32_t param1, int32_t param2,
                                     int32_t frame_rate) {
  if (m_pAviFile) return CAMERA_STATUS_PARAMETER_INVALID;
  m_recordParam1 = param1;
  m_recordParam2 = param2;
  m_recordFrameRate = frame_rate;
  m_pRecordBuffer.reset();
  m_recordBufferSize = 0;
  m_pAviFile = AviFile::OpenForWriting(path);
  if (!m_pAviFile) {
    VNT_LOG("open avi file failed");
    return CAMERA_STATUS_FILE_OPEN_FAILED;
  }
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraPushOneFrame(const uint8_t* frame, const stImageInfo* info) {
  if (!m_pAviFile) {
    VNT_LOG("the record is not start, push frame to record file failed");
    return CAMERA_STATUS_FAILED;
  }
  if (!frame || !info || info->width <= 0 || info->height <= 0 || info->size < 0)
    return CAMERA_STATUS_PARAMETER_INVALID;
  const auto width = static_cast<size_t>(info->width);
  const auto height = static_cast<size_t>(info->height);
  const size_t pixels = width * height;
  const uint32_t code = info->pixelFormat;
  // The caller's buffer holds the byte count its record states; a record that claims more
  // pixels than that is refused rather than read past.
  size_t in_bpp = 0;
  switch (code) {
    case CAMERA_MEDIA_TYPE_MONO8:
      in_bpp = 1;
      break;
    case CAMERA_MEDIA_TYPE_MONO12:
    case CAMERA_MEDIA_TYPE_MONO16:
      in_bpp = 2;
      break;
    case CAMERA_MEDIA_TYPE_RGB8:
    case CAMERA_MEDIA_TYPE_BGR8:
      in_bpp = 3;
      break;
    case CAMERA_MEDIA_TYPE_RGBA8:
    case CAMERA_MEDIA_TYPE_BGRA8:
      in_bpp = 4;
      break;
    default:
      break;
  }
  if (in_bpp && pixels * in_bpp > static_cast<size_t>(info->size))
    return CAMERA_STATUS_PARAMETER_INVALID;

  if (m_pAviFile->VideoFrames() == 0)
    m_pAviFile->SetVideo(info->width, info->height, static_cast<double>(m_recordFrameRate),
                         "RGB");
  if (m_pAviFile->VideoWidth() != info->width || m_pAviFile->VideoHeight() != info->height) {
    VNT_LOG("frame size error, the width or height of frame is changed.");
    return CAMERA_STATUS_PARAMETER_INVALID;
  }
  const size_t out_size = pixels * 3;
  if (!m_pRecordBuffer || m_recordBufferSize != out_size) {
    m_pRecordBuffer.reset(new (std::nothrow) uint8_t[out_size]);
    m_recordBufferSize = m_pRecordBuffer ? out_size : 0;
    if (!m_pRecordBuffer) {
      VNT_LOG("write frame to avi file failed");
      return CAMERA_STATUS_FILE_NOT_READ;
    }
  }

  uint8_t* out = m_pRecordBuffer.get();
  const uint8_t* data = out;
  switch (code) {
    case CAMERA_MEDIA_TYPE_MONO8:
      grey_to_bgr(frame, pixels, out);
      break;
    case CAMERA_MEDIA_TYPE_RGB8:
      for (size_t i = 0; i < pixels; ++i, out += 3, frame += 3) {
        out[0] = frame[2];
        out[1] = frame[1];
        out[2] = frame[0];
      }
      break;
    case CAMERA_MEDIA_TYPE_BGR8:
      data = frame;  // already in file order
      break;
    case CAMERA_MEDIA_TYPE_RGBA8:
      for (size_t i = 0; i < pixels; ++i, out += 3, frame += 4) {
        out[0] = frame[2];
        out[1] = frame[1];
        out[2] = frame[0];
      }
      break;
    case CAMERA_MEDIA_TYPE_BGRA8:
      for (size_t i = 0; i < pixels; ++i, out += 3, frame += 4) std::memcpy(out, frame, 3);
      break;
    case CAMERA_MEDIA_TYPE_MONO12:
    case CAMERA_MEDIA_TYPE_MONO16: {
      const int shift = code == CAMERA_MEDIA_TYPE_MONO12 ? 4 : 8;
      for (size_t i = 0; i < pixels; ++i, out += 3, frame += 2) {
        uint16_t word;
        std::memcpy(&word, frame, 2);
        out[0] = out[1] = out[2] = static_cast<uint8_t>(word >> shift);
      }
      break;
    }
    default:
      return CAMERA_STATUS_NOT_SUPPORTED;
  }
  if (m_pAviFile->WriteVideoFrame(data, static_cast<int64_t>(out_size), true) != 0) {
    VNT_LOG("write frame to avi file failed");
    return CAMERA_STATUS_FILE_NOT_READ;
  }
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::close_recording() {
  if (!m_pAviFile) return CAMERA_STATUS_FAILED;
  m_pRecordBuffer.reset();
  m_recordBufferSize = 0;
  const int closed = AviFile::Close(std::move(m_pAviFile));
  m_pAviFile.reset();
  return closed == 0 ? CAMERA_STATUS_SUCCESS : CAMERA_STATUS_FILE_NOT_READ;
}

int CameraControl::CameraStopRecord() {
  if (!m_pAviFile) {
    VNT_LOG("the record is not start, push frame to record file failed");
    return CAMERA_STATUS_FAILED;
  }
  return close_recording();
}

}  // namespace vnt
