// The thermo-electric cooler of board 107: its temperature sensor, the cooler register and
// the regulation thread.

#include <algorithm>

#include "libVNTCameraSDK/src/UsbBoards.h"
#include "libVNTCameraSDK/src/UsbCamera.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {

using namespace usb_boards;

// Runs the cooler from one background thread that compares the measured temperature with the
// target once per period and moves the power level one step at a time. SetCooler starts and stops
// that thread, and SetTargetTemperature only stores the value it reads. Register changes go
// through change_cooler_register, a read-modify-write under m_devLock, so the on bit and the
// regulation bits do not overwrite each other. It clears before it sets: a bit in both masks ends
// up set.
int CUsbCamera::change_cooler_register(uint16_t clear, uint16_t set, uint16_t* now) {
  std::scoped_lock hold(m_devLock);
  uint32_t value = 0;
  int status = ReadFpgaReg(kCoolerRegister, &value);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  const auto next = static_cast<uint16_t>((value & ~clear) | set);
  status = WriteFpgaReg(kCoolerRegister, next);
  if (now) *now = next;
  return status;
}

int CUsbCamera::SetCooler(int on) {
  if (GetDeviceType() != kCoolerKind) return CAMERA_STATUS_NOT_SUPPORTED;
  if (on) {
    {
      std::scoped_lock hold(m_coolerThreadLock);
      if (!m_coolerThread) {
        {
          std::scoped_lock stop(m_coolerWaitLock);
          m_coolerStop = false;
        }
        m_coolerThread = std::make_unique<std::thread>([this] { cooler_thread(); });
      }
    }
    return change_cooler_register(0, kCoolerOn);
  }
  // The thread is joined first, so its closing register write lands before the on bit is cleared.
  StopCoolerThread();
  return change_cooler_register(kCoolerOn, 0);
}

// The caller must not hold m_devLock: the thread takes it for its closing register write, and join
// would wait forever.
void CUsbCamera::StopCoolerThread() {
  std::unique_ptr<std::thread> thread;
  {
    std::scoped_lock hold(m_coolerThreadLock);
    // Moving the pointer out leaves null behind, so a second caller returns early instead of
    // joining twice.
    thread = std::move(m_coolerThread);
  }
  if (!thread) return;
  {
    std::scoped_lock stop(m_coolerWaitLock);
    m_coolerStop = true;
  }
  m_coolerWake.notify_all();
  thread->join();
}

int CUsbCamera::SetTargetTemperature(float celsius) {
  if (GetDeviceType() != kCoolerKind) return CAMERA_STATUS_NOT_SUPPORTED;
  m_targetTemperature = celsius;
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::GetTemperature(float* celsius) {
  if (GetDeviceType() != kCoolerKind) return CAMERA_STATUS_NOT_SUPPORTED;
  if (!celsius) return CAMERA_STATUS_PARAMETER_INVALID;
  // 0x1900 is 400 steps, 25.0 degrees; 0xFF00 is -(0x00F + 1) = -16 steps, -1.0 degree.
  uint16_t t = 0;
  const int status = aux_read(0, &t);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // A 12-bit two's-complement value, left-aligned, 1/16 degree per step.
  if (t & 0x8000)
    *celsius = -static_cast<float>((~(t >> 4) & 0xFFF) + 1) * 0.0625f;
  else
    *celsius = static_cast<float>(t >> 4) * 0.0625f;
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::GetCoolerPower(int* percent) {
  if (GetDeviceType() != kCoolerKind) return CAMERA_STATUS_NOT_SUPPORTED;
  if (!percent) return CAMERA_STATUS_PARAMETER_INVALID;
  uint32_t value = 0;
  const int status = ReadFpgaReg(kCoolerRegister, &value);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (!(value & kCoolerRegulating)) {
    *percent = 0;
    return CAMERA_STATUS_SUCCESS;
  }
  // Levels from 12 up count as full power: level 0 gives 7, 6 gives 53, 12 to 14 give 100.
  const int level = std::min<int>(value & kCoolerLevelMask, 12);
  *percent = (level + 1) * 100 / 13;
  return CAMERA_STATUS_SUCCESS;
}

void CUsbCamera::cooler_thread() {
  change_cooler_register(0, kCoolerRegulating);
  int level = 0;
  std::unique_lock wait(m_coolerWaitLock);
  while (!m_coolerStop) {
    // Register access runs without the wait lock, so StopCoolerThread can set the flag meanwhile;
    // the wait predicate sees it before sleeping.
    wait.unlock();
    float celsius = 0;
    // A failed reading leaves the level as it is for this period.
    if (GetTemperature(&celsius) == CAMERA_STATUS_SUCCESS) {
      // At exactly the target the level steps down; going from 0 to 14 takes fourteen readings.
      level = celsius > m_targetTemperature.load() ? std::min(level + 1, 14)
                                                   : std::max(level - 1, 0);
      change_cooler_register(kCoolerLevelMask, static_cast<uint16_t>(level));
    }
    wait.lock();
    // condition_variable::wait_for waits on the steady clock.
    m_coolerWake.wait_for(wait, m_coolerPeriod, [this] { return m_coolerStop; });
  }
  wait.unlock();
  change_cooler_register(kCoolerRegulating, 0);
}

}  // namespace vnt
