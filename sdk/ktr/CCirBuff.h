#pragma once
// The frame ring buffer of one KTR camera: two frame slots between the capture thread, which
// offers each received frame with InsertBuff, and the reader (GetImage), which takes the next
// one with ReadBuff. A filler thread copies each offered frame into the next free slot; the
// offer returns once the frame has been copied, so the capture thread may refill and clear
// its transfer buffer at once. With both slots full a new frame is refused, and the capture
// thread counts it as dropped.
//
// Frames are checked on offer by 16-bit marker words (positions count words from the start):
// the head word, the tail word, and the frame counter the camera writes at both ends.
//
// Locks, always taken in this order: the filler lock (offer and filler hand-over), a slot lock
// (one slot's bytes), the ready lock (ready count, both indexes, reset generation). The filler
// and the reader hold a slot's lock from the moment they have chosen the slot until the
// indexes have moved past it, and ResetCirBuff takes both slot locks, so a reset never lands
// between a copy and the count it belongs to.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "sdk/ktr/CThreadCtrl.h"

class CCirBuff {
 public:
  // The clock of the buffer's timed waits (the reads', the frame wait's and the head test's).
  // Without one of its own, a buffer waits on the monotonic clock; a test may give it one
  // whose time it controls.
  class Wait_Clock {
   public:
    virtual std::chrono::steady_clock::time_point now() = 0;
    // Waits on `condition`, whose mutex `lock` holds, until it is notified or `deadline` has
    // come on this clock; timeout once it has. It may also return without either.
    virtual std::cv_status wait_until(std::condition_variable& condition,
                                      std::unique_lock<std::mutex>& lock,
                                      std::chrono::steady_clock::time_point deadline) = 0;

   protected:
    ~Wait_Clock() = default;
  };

  CCirBuff() = default;
  // Waits on `clock`, which outlives the buffer.
  explicit CCirBuff(Wait_Clock& clock) : pClock(&clock) {}
  // Stops the filler thread.
  ~CCirBuff();
  CCirBuff(const CCirBuff&) = delete;
  CCirBuff& operator=(const CCirBuff&) = delete;

  // Empties the buffer and allocates the two slots of `slot_bytes` each (once: a later call
  // with another size is refused and logged).
  void InitCondMutex(int64_t slot_bytes);
  bool StartInstBufThr();
  // Returns promptly: the filler is woken, a pending offer is withdrawn (1), and the thread
  // is joined.
  void StopInstBufThr();
  // Stops the filler and frees the slots.
  void DestroyCondMutex();
  bool IsFillerRunning() const { return thrInsert.IsRunning(); }

  // Discards the frames in both slots.
  void ResetCirBuff();
  // For the end of the buffer's use: every reader waiting for a frame, and every later one
  // that finds none ready, returns false at once. It stays so.
  void ReleaseReaders();

  // 0 taken (copied into a slot before the return); 1 not taken (no frame, both slots full,
  // the filler busy or not running); 2 rejected by a marker check. A head or tail marker of
  // 0 switches that check off; the count check runs when both count positions are non-zero.
  // A position outside the frame fails its check.
  int InsertBuff(const uint8_t* frame, int length, uint16_t head_marker, int head_position,
                 uint16_t tail_marker, int tail_position, int count_position0,
                 int count_position1);
  // Copies the next frame (at most the slot size) and frees its slot. Waits up to `wait_ms`
  // (-1 without limit) for one; false on time-out or a null destination.
  bool ReadBuff(uint8_t* destination, int length, int wait_ms);

  // Work done on a frame while ReadBuff copies it, band by band, so that it finds the lines
  // it touches still in cache. Begin runs once a frame has been chosen (after the wait, never
  // on a time-out), Band after each band [begin, end) of the destination has been written,
  // End once the copy is complete with its byte count. The slot stays locked throughout.
  class Band_Reader {
   public:
    virtual void Begin() {}
    virtual void Band(size_t begin, size_t end) = 0;
    virtual void End(size_t bytes) { (void)bytes; }
    // Copies one band out of the slot before Band sees it; a reader may transform the bytes
    // on their way.
    virtual void Copy(uint8_t* destination, const uint8_t* source, size_t bytes) {
      std::memcpy(destination, source, bytes);
    }

   protected:
    ~Band_Reader() = default;
  };
  // ReadBuff with `reader` called for every `band_bytes` copied (0 means the whole frame).
  bool ReadBuff(uint8_t* destination, int length, int wait_ms, Band_Reader& reader,
                size_t band_bytes);
  // Waits up to `wait_ms` (-1 without limit) until a frame is ready, and leaves it in place;
  // false on time-out and once the readers are released.
  bool WaitForFrame(int wait_ms);
  // Waits like ReadBuff, deadline in whole seconds of the monotonic clock, then tells whether
  // the next frame starts with the 32-bit word `marker`; the frame stays in place.
  bool IsBuffHeadCorrect(uint32_t marker, int wait_ms);
  // The head test's deadline for a wait of `wait_ms` (negative: 0) begun at `now`: the start
  // of the whole second of the monotonic clock `wait_ms / 1000 + 1` seconds after the one
  // `now` falls in.
  static std::chrono::steady_clock::time_point HeadTestDeadline(std::chrono::steady_clock::time_point now,
                                                                int wait_ms);

  int64_t SlotBytes() const { return lSlotBytes; }
  int ReadyCount() const;

 private:
  bool Read(uint8_t* destination, int length, int wait_ms, Band_Reader* reader, size_t band_bytes);
  static void InsertBufThd(std::atomic<bool>* running, void* argument);
  void FillerLoop(std::atomic<bool>* running);
  // Waits for a ready frame until the deadline (none: no limit); false on time-out.
  bool WaitReady(std::unique_lock<std::mutex>& ready_lock,
                 const std::chrono::steady_clock::time_point* deadline);
  std::chrono::steady_clock::time_point Now() const;

  Wait_Clock* const pClock = nullptr;  // null: the monotonic clock

  int iReadIndex = 0;
  CThreadCtrl thrInsert;
  int64_t lSlotBytes = 0;
  std::unique_ptr<uint8_t[]> apSlot[2];

  // The current offer, under csFiller.
  const uint8_t* pInput = nullptr;
  int iInputLength = 0;
  bool bNewInput = false;
  bool bFillerBusy = false;
  bool bFillerUp = false;  // the filler waits for offers
  std::mutex csFiller;
  std::condition_variable condFiller;  // an offer, or a stop, for the filler
  std::condition_variable condCopied;  // the filler took the offer, or stopped

  // Under csReady.
  int iReadyCount = 0;
  int iWriteIndex = 0;
  uint64_t uResetGeneration = 0;
  bool bReadersReleased = false;
  mutable std::mutex csReady;
  std::condition_variable condReady;  // waited on with the monotonic clock

  std::mutex csSlot[2];
};
