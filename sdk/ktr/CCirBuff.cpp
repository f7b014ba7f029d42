/*
 * Passes frames from one thread to another through two slots, with a helper thread doing the copy
 * in. An offer leaves a pointer under csFiller and sleeps; the filler wakes, locks the slot at the
 * write index, copies, raises the ready count and wakes the offerer and the readers. A reader
 * sleeps until the count is above zero, copies from the slot at the read index and lowers the
 * count. Each index flips between 0 and 1 on its own, so frames leave in the order they came. The
 * slots must exist before StartInstBufThr starts the filler.
 */
#include "sdk/ktr/CCirBuff.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "sdk/ktr/DbgPrint.h"

namespace {

using Clock = std::chrono::steady_clock;  // monotonic

// The little-endian word at `position`; false when it lies outside the frame.
bool word_at(const uint8_t* frame, int length, int position, uint16_t* word) {
  // Integer division drops an odd last byte: a frame of 5 bytes has words 0 and 1, and position 2
  // is refused.
  if (position < 0 || position >= length / 2) return false;
  const uint8_t* p = frame + static_cast<size_t>(position) * 2;
  *word = static_cast<uint16_t>(p[0] | (p[1] << 8));
  return true;
}

}  // namespace

CCirBuff::~CCirBuff() { StopInstBufThr(); }

void CCirBuff::InitCondMutex(int64_t slot_bytes) {
  ResetCirBuff();
  // The same size keeps the existing slots, so a repeated call merely empties the buffer. Another
  // size replaces them, but not while the filler runs.
  if (apSlot[0] && slot_bytes == lSlotBytes) return;
  if (thrInsert.IsRunning()) {
    DbgPrint("InitCondMutex", "slots in use, size %lld kept\n", static_cast<long long>(lSlotBytes));
    return;
  }
  {
    std::scoped_lock lock(csSlot[0], csSlot[1]);
    lSlotBytes = std::max<int64_t>(slot_bytes, 0);
    for (auto& slot : apSlot)
      slot = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(lSlotBytes));
  }
  thrInsert.SetFunc(&CCirBuff::InsertBufThd);
}

bool CCirBuff::StartInstBufThr() {
  if (!apSlot[0]) return false;
  {
    // The flag goes up before the thread starts, because FillerLoop leaves at once when it finds
    // it down.
    std::scoped_lock lock(csFiller);
    bFillerUp = true;
  }
  if (thrInsert.Start(this)) return true;
  std::scoped_lock lock(csFiller);
  bFillerUp = thrInsert.IsRunning();  // it may run already
  return bFillerUp;
}

void CCirBuff::StopInstBufThr() {
  DbgPrint("StopInstBufThr", ">> wait InsertBufThr exit");
  DbgPrint("StopInstBufThr", "StopInstBufThr 0");
  {
    // Changing the flag under csFiller means a waiter cannot test its condition and then miss the
    // wake-up. The lock is released before the join, since the filler needs it to leave its wait.
    std::scoped_lock lock(csFiller);
    bFillerUp = false;
    condFiller.notify_all();
    condCopied.notify_all();
  }
  DbgPrint("StopInstBufThr", "StopInstBufThr 1");
  thrInsert.Stop();
  DbgPrint("StopInstBufThr", "<< wait InsertBufThr exit");
}

void CCirBuff::DestroyCondMutex() {
  StopInstBufThr();
  std::scoped_lock lock(csSlot[0], csSlot[1], csReady);
  for (auto& slot : apSlot) slot.reset();
  lSlotBytes = 0;
  iReadyCount = 0;
  iReadIndex = iWriteIndex = 0;
  // A reader that chose its slot before this point sees another generation once it holds the slot
  // lock, and starts over.
  ++uResetGeneration;
}

void CCirBuff::ResetCirBuff() {
  std::scoped_lock slots(csSlot[0], csSlot[1]);
  {
    std::scoped_lock lock(csReady);
    iReadyCount = 0;
    iReadIndex = 0;
    iWriteIndex = 0;
    ++uResetGeneration;
  }
  DbgPrint("ResetCirBuff", "Rst");
}

void CCirBuff::ReleaseReaders() {
  std::scoped_lock lock(csReady);
  bReadersReleased = true;
  condReady.notify_all();
}

int CCirBuff::ReadyCount() const {
  std::scoped_lock lock(csReady);
  return iReadyCount;
}

int CCirBuff::InsertBuff(const uint8_t* frame, int length, uint16_t head_marker,
                         int head_position, uint16_t tail_marker, int tail_position,
                         int count_position0, int count_position1) {
  if (!frame || length <= 0) return 1;
  std::unique_lock lock(csFiller);
  // An offer still pending from another caller keeps bNewInput set while that caller sleeps, so a
  // second one is turned away here instead of replacing its pointer.
  if (!bFillerUp || bNewInput || bFillerBusy) return 1;
  {
    std::scoped_lock ready(csReady);
    if (iReadyCount > 1) return 1;
  }

  uint16_t word = 0;
  if (head_marker != 0 && (!word_at(frame, length, head_position, &word) || word != head_marker))
    return 2;
  if (tail_marker != 0 && (!word_at(frame, length, tail_position, &word) || word != tail_marker))
    return 2;
  // A position of 0 stands for no check, so a counter in the frame's first word cannot be
  // compared.
  if (count_position0 != 0 && count_position1 != 0) {
    uint16_t count0 = 0, count1 = 0;
    if (!word_at(frame, length, count_position0, &count0) ||
        !word_at(frame, length, count_position1, &count1))
      return 2;
    if (count0 != count1) {
      DbgPrint("InsertBuff", "Count Addrcount0= %02X, Addrcount1=%02X", count0, count1);
      return 2;
    }
  }

  pInput = frame;
  iInputLength = length;
  bNewInput = true;
  condFiller.notify_one();
  // The caller's buffer is free again only once the filler has copied it.
  condCopied.wait(lock, [this] { return !bNewInput || !bFillerUp; });
  // The filler leaves without clearing bNewInput, so a flag still set here tells a withdrawn offer
  // from a copied one. The pointer is dropped because the caller takes its buffer back.
  if (bNewInput) {  // the filler stopped before it took the frame
    bNewInput = false;
    pInput = nullptr;
    return 1;
  }
  return 0;
}

void CCirBuff::InsertBufThd(std::atomic<bool>* running, void* argument) {
  DbgPrint("InsertBufThd", "InsertBufThr begin");
  static_cast<CCirBuff*>(argument)->FillerLoop(running);
  DbgPrint("InsertBufThd", "thread InsertBufThd Exit");
}

void CCirBuff::FillerLoop(std::atomic<bool>* running) {
  std::unique_lock lock(csFiller);
  for (;;) {
    condFiller.wait(lock, [&] { return bNewInput || !bFillerUp || !running->load(); });
    if (!bFillerUp || !running->load()) break;
    bFillerBusy = true;

    // The slot at the write index; a reset may move the index until its slot is held.
    int w = 0;
    std::unique_lock<std::mutex> slot;
    // Slot locks come before csReady, so the index is read, released, and read again once the slot
    // is held. If w was 1 and a reset put the index to 0 meanwhile, slot 1 is let go and slot 0
    // taken.
    for (;;) {
      {
        std::scoped_lock ready(csReady);
        w = iWriteIndex;
      }
      slot = std::unique_lock(csSlot[w]);
      std::scoped_lock ready(csReady);
      if (iWriteIndex == w) break;
      slot.unlock();
    }
    // A frame longer than the slot is cut to the slot size; a shorter one leaves older bytes
    // behind it.
    const size_t bytes = static_cast<size_t>(std::min<int64_t>(iInputLength, lSlotBytes));
    if (pInput && bytes > 0) std::memcpy(apSlot[w].get(), pInput, bytes);
    {
      std::scoped_lock ready(csReady);
      ++iReadyCount;
      iWriteIndex = w ^ 1;
      condReady.notify_all();
    }
    slot.unlock();

    pInput = nullptr;
    iInputLength = 0;
    bNewInput = false;
    bFillerBusy = false;
    condCopied.notify_all();
  }
  bFillerBusy = false;
  condCopied.notify_all();
}

Clock::time_point CCirBuff::Now() const { return pClock ? pClock->now() : Clock::now(); }

bool CCirBuff::WaitReady(std::unique_lock<std::mutex>& ready_lock, const Clock::time_point* deadline) {
  // The caller holds csReady. The count is tested before the release flag, so frames already
  // stored can still be read after ReleaseReaders.
  while (iReadyCount == 0) {
    if (bReadersReleased) return false;
    if (!deadline) {
      condReady.wait(ready_lock);
      continue;
    }
    const std::cv_status status = pClock ? pClock->wait_until(condReady, ready_lock, *deadline)
                                         : condReady.wait_until(ready_lock, *deadline);
    if (status == std::cv_status::timeout) return iReadyCount > 0;
  }
  return true;
}

bool CCirBuff::WaitForFrame(int wait_ms) {
  // Negative waits other than -1 become 0, which polls once.
  const Clock::time_point deadline = Now() + std::chrono::milliseconds(std::max(wait_ms, 0));
  std::unique_lock ready(csReady);
  return WaitReady(ready, wait_ms == -1 ? nullptr : &deadline);
}

bool CCirBuff::ReadBuff(uint8_t* destination, int length, int wait_ms) {
  return Read(destination, length, wait_ms, nullptr, 0);
}

bool CCirBuff::ReadBuff(uint8_t* destination, int length, int wait_ms, Band_Reader& reader,
                        size_t band_bytes) {
  return Read(destination, length, wait_ms, &reader, band_bytes);
}

bool CCirBuff::Read(uint8_t* destination, int length, int wait_ms, Band_Reader* reader,
                    size_t band_bytes) {
  if (!destination) return false;
  // The deadline is fixed before the loop, so a retry after a reset does not lengthen the wait.
  const Clock::time_point deadline = Now() + std::chrono::milliseconds(std::max(wait_ms, 0));
  const Clock::time_point* limit = wait_ms == -1 ? nullptr : &deadline;
  for (;;) {
    int r = 0;
    uint64_t generation = 0;
    {
      std::unique_lock ready(csReady);
      if (!WaitReady(ready, limit)) return false;
      r = iReadIndex;
      generation = uResetGeneration;
    }
    std::scoped_lock slot(csSlot[r]);
    {
      // A reset between the choice and the slot lock discarded the frame: wait again.
      std::scoped_lock ready(csReady);
      if (generation != uResetGeneration || iReadyCount == 0 || iReadIndex != r) continue;
    }
    const size_t bytes = static_cast<size_t>(std::clamp<int64_t>(length, 0, lSlotBytes));
    if (!reader) {
      if (bytes > 0) std::memcpy(destination, apSlot[r].get(), bytes);
    } else {
      reader->Begin();
      // With 10 bytes and bands of 4 the reader sees [0, 4), [4, 8) and [8, 10).
      const size_t band = band_bytes ? band_bytes : std::max<size_t>(bytes, 1);
      for (size_t at = 0; at < bytes; at += band) {
        const size_t end = std::min(bytes, at + band);
        reader->Copy(destination + at, apSlot[r].get() + at, end - at);
        reader->Band(at, end);
      }
      reader->End(bytes);
    }
    // The count falls after the copy, so a full buffer keeps refusing offers until this slot has
    // really been read.
    std::scoped_lock ready(csReady);
    iReadyCount = std::max(iReadyCount - 1, 0);
    iReadIndex = r ^ 1;
    return true;
  }
}

std::chrono::steady_clock::time_point CCirBuff::HeadTestDeadline(std::chrono::steady_clock::time_point now,
                                                                  int wait_ms) {
  // A wait of 1500 ms begun at 12.7 s gives 12 + 1 + 1 = 14 s, an actual wait of 1.3 s; a wait of
  // 0 ends at 13 s.
  const auto second = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch());
  return Clock::time_point(second + std::chrono::seconds(std::max(wait_ms, 0) / 1000 + 1));
}

bool CCirBuff::IsBuffHeadCorrect(uint32_t marker, int wait_ms) {
  const Clock::time_point deadline = HeadTestDeadline(Now(), wait_ms);
  int r = 0;
  {
    std::unique_lock ready(csReady);
    if (!WaitReady(ready, wait_ms == -1 ? nullptr : &deadline)) {
      DbgPrint("IsBuffHeadCorrect", "[%s] Read time out wait %dms", "IsBuffHeadCorrect", wait_ms);
      return false;
    }
    r = iReadIndex;
  }
  std::scoped_lock slot(csSlot[r]);
  // The slot must hold the four bytes compared below.
  if (lSlotBytes < 4) return false;
  uint32_t head = 0;
  std::memcpy(&head, apSlot[r].get(), sizeof head);
  return head == marker;
}
