#include "container/ExportDisk.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "container/Md5.h"
#include "image/Containers.h"

namespace vel {
namespace {

constexpr std::size_t kPieceBytes = 4 << 20;
constexpr std::size_t kHoleGrain = 64 << 10;  // zero runs at least this long become holes

bool AllZero(const std::uint8_t* p, std::size_t n) {
  // Word by word: the first non-zero word ends it.
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w != 0) return false;
  }
  for (; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n, std::int64_t at, int& error) {
  for (std::size_t done = 0; done < n;) {
    const ssize_t w = ::pwrite(fd, p + done, n - done, at + std::int64_t(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      error = w < 0 ? errno : ENOSPC;
      return false;
    }
    done += std::size_t(w);
  }
  return true;
}

// n bytes from in at inAt to out at outAt with copy_file_range; false (nothing
// lost: the caller reads and writes them) when the kernel cannot do it here.
bool CopyInKernel(int in, std::int64_t inAt, int out, std::int64_t outAt, std::size_t n) {
  loff_t from = inAt, to = outAt;
  std::size_t done = 0;
  while (done < n) {
    const ssize_t c = ::copy_file_range(in, &from, out, &to, n - done, 0);
    if (c < 0 && errno == EINTR) continue;
    if (c <= 0) return false;
    done += std::size_t(c);
  }
  return true;
}

}  // namespace

ExportResult ExportDisk(velByteSource& disk, int fd, const ExportEvents& events) {
  ExportResult result;
  const std::int64_t total = disk.Size();
  std::vector<std::uint8_t> buffer(kPieceBytes);
  velMd5 md5;
  std::int64_t badStart = -1, badEnd = -1;
  std::string badReason;
  const auto flushBad = [&] {
    if (badStart >= 0 && events.Unreadable) events.Unreadable(badStart, badEnd - badStart, badReason);
    badStart = -1;
  };
  auto* container = dynamic_cast<velContainerDisk*>(&disk);
  for (std::int64_t at = 0; at < total;) {
    const auto n = std::size_t(std::min<std::int64_t>(std::int64_t(kPieceBytes), total - at));
    // What the tables say is empty is a hole, not read at all.
    if (container && container->KnownZero(at, std::int64_t(n))) {
      if (events.Md5) {
        std::memset(buffer.data(), 0, n);
        md5.Add(buffer.data(), n);
      }
      at += std::int64_t(n);
      result.Written = at;
      if (events.Progress && !events.Progress(at, total)) {
        result.Cancelled = true;
        flushBad();
        return result;
      }
      continue;
    }
    // Runs stored as they are in one file are copied inside the kernel (unless a
    // hash is asked for, which needs the bytes); the rest is read and written.
    std::size_t copied = 0;
    if (container && !events.Md5) {
      for (std::size_t s = 0; s < n;) {
        int hostFd = -1;
        std::int64_t hostAt = 0;
        const std::int64_t run = container->HostRun(at + std::int64_t(s), std::int64_t(n - s), &hostFd, &hostAt);
        if (run <= 0 || !CopyInKernel(hostFd, hostAt, fd, at + std::int64_t(s), std::size_t(run))) break;
        s += std::size_t(run);
        copied = s;
      }
      result.DataBytes += std::int64_t(copied);
    }
    if (copied == n) {
      at += std::int64_t(n);
      result.Written = at;
      if (events.Progress && !events.Progress(at, total)) {
        result.Cancelled = true;
        flushBad();
        return result;
      }
      continue;
    }
    if (copied > 0) {  // the rest of the piece goes the other way
      at += std::int64_t(copied);
      result.Written = at;
      continue;
    }
    if (disk.ReadAt(at, buffer.data(), n) < 0) {
      // Sector by sector, so that only what cannot be read is written as zeros.
      for (std::size_t s = 0; s < n; s += 512) {
        const std::size_t len = std::min<std::size_t>(512, n - s);
        if (disk.ReadAt(at + std::int64_t(s), buffer.data() + s, len) >= 0) continue;
        const std::int64_t where = at + std::int64_t(s);
        std::string reason = disk.UnreadableReason(where, std::int64_t(len));
        if (badStart >= 0 && (badEnd != where || reason != badReason)) flushBad();
        if (badStart < 0) {
          badStart = where;
          badReason = reason;
        }
        badEnd = where + std::int64_t(len);
        result.Unreadable += std::int64_t(len);
      }
    }
    if (events.Md5) md5.Add(buffer.data(), n);
    // Runs of grains holding data are written in one go; zero grains stay holes.
    for (std::size_t s = 0; s < n;) {
      std::size_t len = std::min(kHoleGrain, n - s);
      if (AllZero(buffer.data() + s, len)) {
        s += len;
        continue;
      }
      while (s + len < n && !AllZero(buffer.data() + s + len, std::min(kHoleGrain, n - s - len)))
        len += std::min(kHoleGrain, n - s - len);
      if (!WriteAll(fd, buffer.data() + s, len, at + std::int64_t(s), result.WriteError)) {
        flushBad();
        return result;
      }
      result.DataBytes += std::int64_t(len);
      s += len;
    }
    at += std::int64_t(n);
    result.Written = at;
    if (events.Progress && !events.Progress(at, total)) {
      result.Cancelled = true;
      flushBad();
      return result;
    }
  }
  flushBad();
  if (events.Md5) result.Md5 = md5.Finish();
  if (::ftruncate(fd, total) != 0) result.WriteError = errno;
  return result;
}

}  // namespace vel
