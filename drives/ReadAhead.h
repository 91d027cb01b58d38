#pragma once
// Reads runs of a device in large aligned requests, several in flight on a few
// threads of its own, and hands the answers back in the order asked. An
// unbuffered device then streams as fast as the kernel can serve it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "drives/BlockDevice.h"

namespace vel {

class tqReadAhead {
public:
  struct Answer {
    std::int64_t First = 0;  // sectors
    std::int64_t Count = 0;
    bool Ok = false;
    std::uint8_t* Data = nullptr;  // Count sectors; the caller's until the next Next()
  };

  // depth requests of at most requestSectors sectors are in flight at once.
  tqReadAhead(tqBlockDevice& device, std::int64_t sectorSize, std::int64_t requestSectors, int depth);
  ~tqReadAhead();
  tqReadAhead(const tqReadAhead&) = delete;
  tqReadAhead& operator=(const tqReadAhead&) = delete;

  // Queues the requests covering sectors [first, first + count).
  void Add(std::int64_t first, std::int64_t count);
  // The answer to the oldest request not handed back yet; false when none is
  // left. While it waits, waiting runs every few milliseconds (a window's events).
  bool Next(Answer& answer, const std::function<void()>& waiting = {});
  // Drops every request not yet handed back (those being read are waited for).
  void Cancel();

private:
  struct Slot {
    explicit Slot(std::size_t bytes, std::size_t alignment) : Buffer(bytes, alignment) {}
    tqAlignedBuffer Buffer;
    std::int64_t First = 0, Count = 0;
    bool Ok = false, Done = false;
  };
  void Work();
  void Fill();  // hands waiting requests to free slots; the lock is held

  tqBlockDevice& m_device;
  const std::int64_t m_sectorSize, m_requestSectors;
  std::vector<std::unique_ptr<Slot>> m_slots;
  std::deque<std::pair<std::int64_t, std::int64_t>> m_waiting;  // not yet given to a slot
  std::deque<Slot*> m_order;                                    // slots in the order asked
  std::deque<Slot*> m_queue;                                    // slots for the threads to read
  std::vector<Slot*> m_free;
  Slot* m_handedBack = nullptr;
  std::mutex m_mutex;
  std::condition_variable m_work, m_done;
  bool m_stop = false;
  std::vector<std::thread> m_threads;
};

}  // namespace vel
