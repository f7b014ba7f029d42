#pragma once
// The byte ring between a camera's live I/O thread, which puts whole frames in, and the
// thread that reads live frames through the API, which takes them out. Safe for exactly one
// producer and one consumer without a lock: each side owns one counter, reads the other's
// with acquire before it copies and publishes its own with release after, so neither ever
// sees bytes that are not yet copied or overwrites bytes not yet taken.
//
// The counters count every byte ever put and taken and wrap past 2^32; the bytes stored are
// their unsigned difference. The capacity is a power of two, so a position is a mask. The
// queue keeps no frame boundaries: its users put and take whole frames of one length.
// `Initialize` and `ReleaseStorage` are for when neither side runs; `Clear` empties the queue
// from either side (the consumer's counter catches up with the producer's).

#include <atomic>
#include <cstdint>
#include <memory>

class UnlockImageQueue {
 public:
  UnlockImageQueue() = default;
  virtual ~UnlockImageQueue() = default;
  UnlockImageQueue(const UnlockImageQueue&) = delete;
  UnlockImageQueue& operator=(const UnlockImageQueue&) = delete;

  // Capacity `size` rounded up to a power of two (0 stays 0), fresh storage, empty. False,
  // leaving no storage, when the size is negative or the storage cannot be had.
  bool Initialize(int32_t size);
  // Producer: stores what fits of `length` bytes; returns the count stored.
  uint32_t Put(const uint8_t* source, uint32_t length);
  // Consumer: takes up to `length` bytes; returns the count taken.
  uint32_t Get(uint8_t* destination, uint32_t length);
  uint32_t GetDataLen() const;
  // Empties the queue; the storage stays.
  void Clear();
  // Frees the storage; the capacity becomes 0.
  void ReleaseStorage();

  uint32_t capacity() const { return m_nsize; }
  const uint8_t* storage() const { return m_pBuffer.get(); }

 private:
  std::unique_ptr<uint8_t[]> m_pBuffer;
  uint32_t m_nsize = 0;
  std::atomic<uint32_t> m_nIn{0};   // written by the producer only
  std::atomic<uint32_t> m_nOut{0};  // written by the consumer only

  friend struct UnlockImageQueue_Test_Access;
};
