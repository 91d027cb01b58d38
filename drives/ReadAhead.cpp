/*
 * Keeps several device reads in flight on worker threads and returns their results in the order
 * asked. Add splits a run into requests, and Fill pairs them with free slots, putting each slot
 * both in the queue the threads take from and in the order Next follows. One mutex guards these
 * lists, and it is released during the read itself.
 */
#include "drives/ReadAhead.h"

#include <algorithm>
#include <chrono>

namespace vel {

tqReadAhead::tqReadAhead(tqBlockDevice& device, std::int64_t sectorSize, std::int64_t requestSectors, int depth)
    : m_device(device), m_sectorSize(sectorSize), m_requestSectors(std::max<std::int64_t>(requestSectors, 1)) {
  depth = std::max(depth, 1);
  for (int i = 0; i < depth + 1; ++i) {  // one more: the answer being handled
    m_slots.push_back(std::make_unique<Slot>(std::size_t(m_requestSectors * m_sectorSize), device.BufferAlignment()));
    m_free.push_back(m_slots.back().get());
  }
  for (int i = 0; i < depth; ++i) m_threads.emplace_back([this] { Work(); });
}

// A read under way is finished before its thread sees m_stop; queued requests are not started.
tqReadAhead::~tqReadAhead() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_work.notify_all();
  for (std::thread& t : m_threads) t.join();
}

// With requests of 100 sectors, Add(0, 250) queues (0, 100), (100, 100) and (200, 50).
void tqReadAhead::Add(std::int64_t first, std::int64_t count) {
  std::lock_guard lock(m_mutex);
  for (std::int64_t at = first; at < first + count; at += m_requestSectors)
    m_waiting.emplace_back(at, std::min(m_requestSectors, first + count - at));
  Fill();
}

void tqReadAhead::Fill() {
  bool added = false;
  while (!m_waiting.empty() && !m_free.empty()) {
    Slot* slot = m_free.back();
    m_free.pop_back();
    slot->First = m_waiting.front().first;
    slot->Count = m_waiting.front().second;
    slot->Done = false;
    m_waiting.pop_front();
    m_order.push_back(slot);
    m_queue.push_back(slot);
    added = true;
  }
  if (added) m_work.notify_all();
}

void tqReadAhead::Work() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_work.wait(lock, [this] { return m_stop || !m_queue.empty(); });
    if (m_stop) return;
    Slot* slot = m_queue.front();
    m_queue.pop_front();
    // The slot can be used without the lock because it stays in m_order, and so is not reused,
    // until Done is set.
    lock.unlock();
    const bool ok =
        m_device.ReadAt(slot->First * m_sectorSize, slot->Buffer.Data(), std::size_t(slot->Count * m_sectorSize));
    lock.lock();
    slot->Ok = ok;
    slot->Done = true;
    m_done.notify_all();
  }
}

bool tqReadAhead::Next(Answer& answer, const std::function<void()>& waiting) {
  std::unique_lock lock(m_mutex);
  // The slot of the previous answer is freed only now, which is why its data lasts until this
  // call. Fill puts it straight back to work.
  if (m_handedBack) {
    m_free.push_back(m_handedBack);
    m_handedBack = nullptr;
    Fill();
  }
  if (m_order.empty()) return false;
  Slot* slot = m_order.front();
  while (!m_done.wait_for(lock, std::chrono::milliseconds(50), [slot] { return slot->Done; }))
    if (waiting) {
      // The lock is released so that the threads can finish meanwhile. The callback must not call
      // Next or Cancel, as the front of m_order is popped after the wait.
      lock.unlock();
      waiting();
      lock.lock();
    }
  m_order.pop_front();
  m_handedBack = slot;
  answer = {slot->First, slot->Count, slot->Ok, slot->Buffer.Data()};
  return true;
}

void tqReadAhead::Cancel() {
  std::unique_lock lock(m_mutex);
  m_waiting.clear();
  // Requests no thread has taken yet are simply dropped; those being read are waited for.
  for (Slot* slot : m_queue) {
    m_order.erase(std::find(m_order.begin(), m_order.end(), slot));
    m_free.push_back(slot);
  }
  m_queue.clear();
  // Threads still write into these buffers, so the slots may not be freed before their reads end.
  m_done.wait(lock,
              [this] { return std::all_of(m_order.begin(), m_order.end(), [](const Slot* s) { return s->Done; }); });
  for (Slot* slot : m_order) m_free.push_back(slot);
  m_order.clear();
  if (m_handedBack) m_free.push_back(m_handedBack);
  m_handedBack = nullptr;
}

}  // namespace vel
