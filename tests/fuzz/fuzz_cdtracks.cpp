// Arbitrary bytes as the track list of a CD image set: the first byte picks the
// parser (0 cue sheet, 1 CloneCD descriptor, 2 CHD file, 3 NRG file), the rest is its input.
// A sheet's files and a descriptor's image are in memory; every track the parse
// yields is read whole, as data and as a WAVE file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "cdimage/Chd.h"
#include "cdimage/CloneCd.h"
#include "cdimage/CueSheet.h"
#include "cdimage/Nrg.h"
#include "cdimage/TrackSource.h"

namespace {

class MemorySource final : public vel::velByteSource {
public:
  explicit MemorySource(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  std::int64_t Size() const override { return std::int64_t(m_bytes.size()); }
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) override {
    std::memset(buffer, 0, size);
    if (offset < 0) return -1;
    if (offset >= Size()) return 0;
    const std::size_t n = std::min<std::size_t>(size, m_bytes.size() - std::size_t(offset));
    std::memcpy(buffer, m_bytes.data() + offset, n);
    return std::int64_t(n);
  }

private:
  std::vector<std::uint8_t> m_bytes;
};

// Reads a source whole, in runs, bounded so that a huge claimed size stays quick.
void ReadAll(vel::velByteSource& source) {
  std::vector<std::uint8_t> buffer(1 << 16);
  const std::int64_t end = std::min<std::int64_t>(source.Size(), 1 << 23);
  for (std::int64_t at = 0; at < end; at += std::int64_t(buffer.size()))
    source.ReadAt(at, buffer.data(), buffer.size());
  source.UnreadableReason(0, end);
}

void ReadDisc(const vel::CdOpenResult& r) {
  if (!r.Disc) return;
  for (const vel::CdTrack& t : r.Disc->Tracks) ReadAll(*vel::OpenTrackFile(r.Disc, t));
  vel::velCdDataSource disk(r.Disc, r.Disc->DataTrack(), true);
  disk.ReadAt(16 * 2048, std::vector<std::uint8_t>(2048).data(), 2048);
  disk.Facts();
  disk.Problems();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::vector<std::uint8_t> rest(data + 1, data + size);
  switch (data[0] % 4) {
    case 0: {
      // Every file the sheet names holds the same raw sectors: a sync'ed Mode 1 run.
      std::vector<std::uint8_t> sectors(2352 * 40);
      for (std::size_t s = 0; s < 40; ++s) {
        std::memset(sectors.data() + s * 2352 + 1, 0xFF, 10);
        sectors[s * 2352 + 15] = 1;
      }
      const vel::CdFileOpener open = [&](const std::string&, std::string&) {
        return std::shared_ptr<vel::velByteSource>(std::make_shared<MemorySource>(sectors));
      };
      ReadDisc(vel::ParseCueSheet(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()), open));
      break;
    }
    case 1: {
      // The descriptor, then after a zero byte the image, also taken as the subchannel.
      const auto zero = std::find(rest.begin(), rest.end(), std::uint8_t(0));
      const std::string text(rest.begin(), zero);
      auto image =
          std::make_shared<MemorySource>(std::vector<std::uint8_t>(zero == rest.end() ? zero : zero + 1, rest.end()));
      ReadDisc(vel::ParseCloneCd(text, image, image, "fuzz.img"));
      break;
    }
    case 2: ReadDisc(vel::OpenChd(std::make_shared<MemorySource>(rest), "fuzz.chd")); break;
    default:
      if (auto nrg = vel::OpenNrg(std::make_shared<MemorySource>(rest), "fuzz.nrg")) ReadDisc(*nrg);
      break;
  }
  return 0;
}
