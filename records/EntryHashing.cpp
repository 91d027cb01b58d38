#include "records/EntryHashing.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

#include "image/Streams.h"
#include "image/vel_DiskImage.h"

namespace vel {
namespace {

// A piece of one file's data on its way to a worker.
struct Chunk {
  std::size_t Entry = 0;
  std::vector<std::uint8_t> Bytes;
  bool Last = false;
  bool Complete = true;
};

// Bytes read but not yet digested: enough to keep every worker busy, little enough
// that hashing a disk of large files stays small.
constexpr std::size_t kChunkBytes = 1 << 20;
constexpr std::size_t kInFlightBytes = 64u << 20;

class Workers {
public:
  Workers(unsigned count, const std::vector<DigestKind>& kinds, std::vector<TEntryDigests>& results)
      : m_kinds(kinds), m_results(results), m_queues(count) {
    for (unsigned i = 0; i < count; ++i) m_threads.emplace_back([this, i] { Run(i); });
  }
  ~Workers() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_ready.notify_all();
    for (std::thread& t : m_threads) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Every chunk of one file goes to the same worker, in order; the files take the
  // workers in turn.
  void Post(Chunk chunk) {
    const std::size_t worker = chunk.Entry % m_queues.size();
    std::unique_lock lock(m_mutex);
    m_room.wait(lock, [&] { return m_inFlight < kInFlightBytes || m_inFlight == 0; });
    m_inFlight += chunk.Bytes.size();
    m_queues[worker].push_back(std::move(chunk));
    lock.unlock();
    m_ready.notify_all();
  }

private:
  void Run(std::size_t worker) {
    velDigester digester(m_kinds);
    while (true) {
      std::unique_lock lock(m_mutex);
      m_ready.wait(lock, [&] { return m_stop || !m_queues[worker].empty(); });
      if (m_queues[worker].empty()) return;  // stopped with nothing left
      Chunk chunk = std::move(m_queues[worker].front());
      m_queues[worker].pop_front();
      lock.unlock();
      digester.Update(chunk.Bytes.data(), chunk.Bytes.size());
      if (chunk.Last) {
        // Each entry's result is written by its one worker alone.
        m_results[chunk.Entry].Hex = digester.FinishHex();
        m_results[chunk.Entry].Complete = chunk.Complete;
      }
      lock.lock();
      m_inFlight -= chunk.Bytes.size();
      lock.unlock();
      m_room.notify_one();
    }
  }

  const std::vector<DigestKind>& m_kinds;
  std::vector<TEntryDigests>& m_results;
  std::vector<std::deque<Chunk>> m_queues;
  std::vector<std::thread> m_threads;
  std::mutex m_mutex;
  std::condition_variable m_ready, m_room;
  std::size_t m_inFlight = 0;
  bool m_stop = false;
};

// Cuts what the reader writes into chunks for the workers.
class ChunkStream : public velOutputStream {
public:
  ChunkStream(Workers& workers, std::size_t entry) : m_workers(workers), m_entry(entry) {}
  bool Write(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
      const std::size_t take = std::min(size, kChunkBytes - m_bytes.size());
      m_bytes.insert(m_bytes.end(), p, p + take);
      p += take;
      size -= take;
      m_total += take;
      if (m_bytes.size() == kChunkBytes) Send(false, true);
    }
    return true;
  }
  void Finish(bool complete) { Send(true, complete); }
  std::int64_t Total() const { return m_total; }

private:
  void Send(bool last, bool complete) {
    Chunk chunk{m_entry, std::move(m_bytes), last, complete};
    m_bytes = {};
    m_bytes.reserve(std::min<std::size_t>(kChunkBytes, 1 << 16));
    m_workers.Post(std::move(chunk));
  }

  Workers& m_workers;
  std::size_t m_entry;
  std::vector<std::uint8_t> m_bytes;
  std::int64_t m_total = 0;
};

bool HasData(const velDiskImageFile& entry) { return !entry.IsFolder() && !entry.IsLink(); }

}  // namespace

std::vector<TEntryDigests> HashEntries(velDiskImage& image, const std::vector<velDiskImageFile*>& entries,
                                       const std::vector<DigestKind>& kinds,
                                       const std::function<bool(std::int64_t bytes)>& progress, unsigned workers) {
  std::vector<TEntryDigests> results(entries.size());
  if (kinds.empty()) return results;
  if (workers == 0) workers = std::clamp(std::thread::hardware_concurrency(), 2u, 9u) - 1;
  // Image order: where each file's data begins, ties kept in the listing's order.
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return entries[a]->FirstBlock < entries[b]->FirstBlock; });
  std::int64_t bytes = 0;
  bool stopped = false;
  image.BeginReadAhead();
  {
    Workers pool(workers, kinds, results);
    for (std::size_t i : order) {
      velDiskImageFile& entry = *entries[i];
      if (!HasData(entry)) continue;
      if (stopped) {
        results[i].Complete = false;
        continue;
      }
      ChunkStream stream(pool, i);
      const bool read = image.ExtractToStream(entry, stream);
      stream.Finish(read);
      bytes += stream.Total();
      if (progress && progress(bytes)) stopped = true;
    }
  }  // the workers finish what was posted
  image.EndReadAhead();
  return results;
}

}  // namespace vel
