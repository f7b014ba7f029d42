/*
 * Moves bytes through a ring with at most two copies per call, split where the storage ends.
 * Initialize has to succeed with a size above 0 before anything can be stored; without capacity,
 * Put and Get return 0 before they touch the buffer.
 */
#include "sdk/hvxccd/src/unlockimagequeue.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "sdk/hvxccd/src/hvxccd_log.h"

bool UnlockImageQueue::Initialize(int32_t size) {
  // The old storage goes first, so its contents are lost even when the new size is refused.
  m_pBuffer.reset();
  if (size < 0) {
    m_nsize = 0;
    m_nIn.store(0);
    m_nOut.store(0);
    hvxccd_log(4, "HVXCCD|unlockimagequeue|initialize refused size:%d", size);
    return false;
  }
  m_nsize = std::bit_ceil(static_cast<uint32_t>(size));
  // bit_ceil turns 0 into 1, so an empty queue needs this line; a size of 5000 becomes 8192.
  if (size == 0) m_nsize = 0;
  hvxccd_log(4, "HVXCCD|unlockimagequeue|initialize m_nsize:%d", static_cast<int>(m_nsize));
  hvxccd_log(4, "HVXCCD|unlockimagequeue|creat m_pBuffer");
  if (m_nsize > 0) {
    m_pBuffer.reset(new (std::nothrow) uint8_t[m_nsize]);
    if (!m_pBuffer) {
      m_nsize = 0;
      hvxccd_log(4, "HVXCCD|unlockimagequeue|m_pBuffer created failure ");
      return false;
    }
  }
  hvxccd_log(4, "HVXCCD|unlockimagequeue|m_pBuffer created success ");
  m_nOut.store(0);
  m_nIn.store(0);
  return true;
}

uint32_t UnlockImageQueue::Put(const uint8_t* source, uint32_t length) {
  const uint32_t in = m_nIn.load(std::memory_order_relaxed);
  const uint32_t out = m_nOut.load(std::memory_order_acquire);
  // The unsigned difference stays right across the wrap: in = 5 and out = 0xFFFFFFFB mean 10 bytes
  // stored.
  const uint32_t n = std::min(length, m_nsize - (in - out));
  if (n == 0) return 0;
  const uint32_t at = in & (m_nsize - 1);
  // With capacity 8, position 6 and n = 5, two bytes go to the end and three to the start.
  const uint32_t k = std::min(n, m_nsize - at);
  std::memcpy(m_pBuffer.get() + at, source, k);
  std::memcpy(m_pBuffer.get(), source + k, n - k);
  m_nIn.store(in + n, std::memory_order_release);
  return n;
}

uint32_t UnlockImageQueue::Get(uint8_t* destination, uint32_t length) {
  const uint32_t out = m_nOut.load(std::memory_order_relaxed);
  const uint32_t in = m_nIn.load(std::memory_order_acquire);
  const uint32_t n = std::min(length, in - out);
  if (n == 0) return 0;
  const uint32_t at = out & (m_nsize - 1);
  const uint32_t k = std::min(n, m_nsize - at);
  std::memcpy(destination, m_pBuffer.get() + at, k);
  std::memcpy(destination + k, m_pBuffer.get(), n - k);
  m_nOut.store(out + n, std::memory_order_release);
  return n;
}

uint32_t UnlockImageQueue::GetDataLen() const {
  return m_nIn.load(std::memory_order_acquire) - m_nOut.load(std::memory_order_acquire);
}

void UnlockImageQueue::Clear() {
  // The consumer's counter catches up with the producer's: nothing is stored, and a side
  // that is running meanwhile never sees a count that covers bytes not put.
  m_nOut.store(m_nIn.load(std::memory_order_acquire), std::memory_order_release);
}

void UnlockImageQueue::ReleaseStorage() {
  m_pBuffer.reset();
  m_nsize = 0;
  m_nIn.store(0);
  m_nOut.store(0);
}
