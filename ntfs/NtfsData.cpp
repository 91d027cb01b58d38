// File data of NTFS volumes (resident, along runs with holes, LZNT1-compressed,
// zeros past the initialised size) and the areas of the volume for damage maps.
#include <algorithm>
#include <cstring>

#include "ntfs/vel_DiskImageNtfs.h"

namespace vel {

using namespace ntfs;

namespace {

// File data moves in pieces of at most this size between progress reports.
constexpr std::size_t kPiece = 1u << 20;

// The mirror group of the boot sector and its backup, and of $MFT's first
// records and $MFTMirr.
constexpr int kBootMirror = 1;
constexpr int kMftMirror = 2;

}  // namespace

// The flag counts for files alone: on a folder NTFS uses it as the default for new files, and a
// folder's index is not stored in LZNT1 units.
std::string_view velDiskImageNtfs::CompressionOf(const velDiskImageFile& entry) const {
  return (FileAttributesOf(entry) & fileattr::Compressed) && !entry.IsFolder() ? "LZNT1" : "";
}

// size bytes of a stream along its runs: holes where the runs are sparse or the
// data lies past the initialised size.
bool velDiskImageNtfs::WriteStream(const NtfsStreamData& data, velOutputStream& stream, std::uint64_t size) {
  // pos is the file offset reached so far. Runs are walked in VCN order and must tile the stream
  // from 0, because the output stream is written front to back and cannot return to fill a gap.
  const std::uint64_t cluster = Geometry.ClusterSize;
  std::vector<std::uint8_t> buffer;
  std::uint64_t pos = 0;
  for (const NtfsRun& run : data.Runs) {
    if (pos >= size) break;
    const std::uint64_t runStart = std::uint64_t(run.Vcn) * cluster;
    // The last run is cut at the requested size. With 4096-byte clusters, a run of 3 clusters at
    // VCN 0 and a size of 10000 give runEnd 10000 and not 12288.
    const std::uint64_t runEnd = std::min(size, std::uint64_t(run.Vcn + run.Length) * cluster);
    if (runStart != pos) return false;  // runs always follow one another
    while (pos < runEnd) {
      std::uint64_t n = std::min<std::uint64_t>(runEnd - pos, kCopyPiece);
      bool ok = true;
      if (run.Lcn < 0 || pos >= data.InitializedSize) {
        // A hole in one step, however long: a sparse file may claim petabytes.
        n = runEnd - pos;
        if (run.Lcn >= 0 && pos < data.InitializedSize) n = std::min(n, data.InitializedSize - pos);
        ok = stream.Skip(n);
      } else {
        // A piece stops at the initialised size, so the clusters beyond it, which hold stale disk
        // content, are not copied; the next turn of the loop takes the Skip branch for them.
        n = std::min<std::uint64_t>(n, data.InitializedSize - pos);
        const std::int64_t from = ClusterOffset(run.Lcn) + std::int64_t(pos - runStart);
        // Long pieces go to CopyFileRun first. Its result is the number of bytes it moved, which
        // may be fewer than asked, even 0; a negative result ends the extraction. What it leaves
        // over goes through the buffer below, starting at from + moved.
        const std::int64_t moved = n >= kKernelCopyMinimum ? CopyFileRun(stream, from, n) : 0;
        if (moved < 0) return false;
        const std::size_t rest = std::size_t(n) - std::size_t(moved);
        if (rest > 0) {
          // The buffer is allocated at the first piece that needs it, at full piece size, so a
          // stream that CopyFileRun moves completely costs no memory here.
          if (buffer.size() < rest) buffer.resize(kCopyPiece);
          ok = ReadFileAhead(from + moved, buffer.data(), rest) == std::int64_t(rest) &&
               stream.Write(buffer.data(), rest);
        }
      }
      // The notification doubles as the cancel request: a true result stops the copy. Its count is
      // 32 bits wide, so one long hole reports at most UINT32_MAX bytes.
      if (!ok || RaiseExtractNotify(ExtractNotifyKind::BytesWritten, {},
                                    std::uint32_t(std::min<std::uint64_t>(n, UINT32_MAX))))
        return false;
      pos += n;
    }
  }
  // Runs that end before the size make the extraction fail, although what they covered has been
  // written. A size of 0 succeeds without a single run.
  return pos >= size;
}

// Compression units of 2^CompressionUnit clusters: all sparse (zeros), all stored
// (the bytes as they are), or compressed into the clusters before the unit's
// sparse tail.
bool velDiskImageNtfs::WriteCompressed(const NtfsStreamData& data, velOutputStream& stream, std::uint64_t size) {
  const std::uint64_t cluster = Geometry.ClusterSize;
  // The unit shift comes from the disk and sets the size of two buffers, so it is bounded before
  // the shift and the allocation.
  if (data.CompressionUnit > lznt1::MaxUnitShift + 4 || cluster > lznt1::MaxClusterSize) return false;
  const std::uint64_t unitClusters = std::uint64_t(1) << data.CompressionUnit;
  const std::size_t unitBytes = std::size_t(unitClusters * cluster);
  std::vector<std::uint8_t> stored(unitBytes), plain(unitBytes);
  bool whole = true;
  // The first run that may reach the unit: runs are in VCN order, and units too.
  std::size_t from = 0;
  for (std::uint64_t unitStart = 0; unitStart < size; unitStart += unitBytes) {
    const std::uint64_t firstVcn = unitStart / cluster;
    while (from < data.Runs.size() && std::uint64_t(data.Runs[from].Vcn + data.Runs[from].Length) <= firstVcn) ++from;
    // Counts the clusters of this unit that are really stored, by intersecting it with each run.
    // The count alone tells the three kinds of unit apart. In a unit of 16 clusters, 0 means a
    // hole, 16 means stored as is, and 5 means that LZNT1 data fills the first 5 clusters.
    std::uint64_t allocated = 0;
    for (std::size_t k = from; k < data.Runs.size() && std::uint64_t(data.Runs[k].Vcn) < firstVcn + unitClusters; ++k) {
      const NtfsRun& r = data.Runs[k];
      if (r.Lcn < 0) continue;
      const std::uint64_t a = std::max<std::uint64_t>(firstVcn, std::uint64_t(r.Vcn));
      const std::uint64_t b = std::min<std::uint64_t>(firstVcn + unitClusters, std::uint64_t(r.Vcn + r.Length));
      if (b > a) allocated += b - a;
    }
    std::uint64_t n = std::min<std::uint64_t>(unitBytes, size - unitStart);
    bool ok = true;
    if (allocated == 0 || unitStart >= data.InitializedSize) {
      // Up to the next unit holding stored clusters, in one step.
      std::uint64_t next = size;
      if (unitStart < data.InitializedSize)
        for (std::size_t k = from; k < data.Runs.size(); ++k)
          if (const NtfsRun& r = data.Runs[k];
              r.Lcn >= 0 && std::uint64_t(r.Vcn + r.Length) > firstVcn + unitClusters) {
            // The jump ends at the start of the unit that holds the next stored cluster, not at
            // the cluster itself, since a unit is decoded as a whole. With 16-cluster units, a run
            // at VCN 37 rounds down to VCN 32.
            next = std::min(next, std::max<std::uint64_t>(std::uint64_t(r.Vcn), firstVcn + unitClusters) /
                                      unitClusters * unitClusters * cluster);
            break;
          }
      n = std::max(n, next - unitStart);
      ok = stream.Skip(n);
    } else {
      // The whole unit is read, its sparse tail included; the decompressor is then given just the
      // allocated part in front.
      const bool readable = ReadRuns(data.Runs, unitStart, stored.data(), unitBytes);
      const std::uint8_t* out = stored.data();
      if (allocated < unitClusters) {
        std::fill(plain.begin(), plain.end(), 0);
        std::size_t produced = 0;
        if (!readable ||
            !Lznt1Decompress(stored.data(), std::size_t(allocated * cluster), plain.data(), unitBytes, produced)) {
          // A unit that fails is written as zeros and the loop goes on, so later units keep their
          // place in the output. The failure is remembered in whole and returned at the end.
          std::fill(plain.begin(), plain.end(), 0);
          whole = false;
        }
        out = plain.data();
      } else if (!readable) {
        whole = false;
      }
      // Bytes past the initialised size are skipped even when the unit decoded to something there.
      // The subtraction cannot wrap, as the branch above took the units that start beyond that
      // size.
      const std::size_t valid = std::size_t(std::min<std::uint64_t>(n, data.InitializedSize - unitStart));
      ok = stream.Write(out, valid) && (valid == n || stream.Skip(n - valid));
    }
    if (!ok ||
        RaiseExtractNotify(ExtractNotifyKind::BytesWritten, {}, std::uint32_t(std::min<std::uint64_t>(n, UINT32_MAX))))
      return false;
    // After a jump n may span several units, so all but one of them are added here. For a normal
    // or a short last unit this adds 0.
    unitStart += n - std::min<std::uint64_t>(n, unitBytes);  // the loop adds one unit
  }
  return whole;
}

bool velDiskImageNtfs::ExtractToStream(velDiskImageFile& entry, velOutputStream& stream) {
  const NtfsEntryInfo* info = InfoOf(entry);
  bool ok = false;
  // The entry keeps indexes, not pointers, so both the record and the stream index are checked
  // against the current tables before use.
  if (info && info->Stream >= 0 && info->Record < Records.size() &&
      std::size_t(info->Stream) < Records[info->Record].Streams.size()) {
    const std::u16string name = Records[info->Record].Streams[std::size_t(info->Stream)].Name;
    const NtfsFileAttributes attributes = LoadAttributes(info->Record);
    const NtfsStreamData data = FindStream(attributes, Data, name);
    const std::uint64_t size = std::uint64_t(entry.Size);
    if (!data.Found) {
      MarkDamaged(entry, DamageBrokenChain, "its data attribute is missing");
    } else if (data.Resident) {
      ok = data.Value.size() >= size && stream.Write(data.Value.data(), std::size_t(size)) &&
           !RaiseExtractNotify(ExtractNotifyKind::BytesWritten, {}, std::uint32_t(size));
    } else if (!data.Damage.empty() && data.Runs.empty()) {
      // Damage with no runs at all leaves nothing to read. If some runs were decoded before the
      // damage, the branches below still extract what they can reach.
      MarkDamaged(entry, DamageBrokenChain, data.Damage);
    } else if (data.CompressionUnit != 0 && (data.Flags & attr::Compressed)) {
      ok = WriteCompressed(data, stream, size);
      if (!ok) MarkDamaged(entry, DamageCompressed, "a compression unit of its data does not decompress");
    } else {
      ok = WriteStream(data, stream, size);
      // The damage is reported when the copy really failed; a stream whose usable runs cover the
      // whole size extracts without complaint.
      if (!ok && !data.Damage.empty()) MarkDamaged(entry, DamageBrokenChain, data.Damage);
    }
  } else if (info && info->Stream < 0 && !entry.IsFolder() && info->Record < Records.size() &&
             Records[info->Record].InUse) {
    ok = entry.Size == 0;  // a file with no data attribute: nothing to write
  }
  if (!ok) RaiseExtractNotify(ExtractNotifyKind::BytesSkipped, {}, std::uint32_t(entry.Size));
  return ok;
}

void velDiskImageNtfs::ListFileAreas(const velDiskImageFile& entry, const AreaSink& add) {
  const NtfsEntryInfo* info = InfoOf(entry);
  if (!info || info->Record >= Records.size()) return;
  const NtfsFileAttributes attributes = LoadAttributes(info->Record);
  const std::int64_t cluster = ClusterSize();
  auto addRuns = [&](const NtfsStreamData& data, TAreaKind kind, std::uint64_t size) {
    const bool compressed = data.CompressionUnit != 0 && (data.Flags & attr::Compressed);
    for (const NtfsRun& r : data.Runs) {
      if (r.Lcn < 0) continue;
      const std::uint64_t dataStart = std::uint64_t(r.Vcn) * std::uint64_t(cluster);
      // Clusters allocated past the data size are left out for plain files. Compressed runs stay
      // in, because their place on disk does not follow the file offset byte for byte.
      if (dataStart >= size && !compressed) break;
      TImageArea area;
      area.Kind = kind;
      area.Entry = &entry;
      area.Start = r.Lcn * cluster;
      area.Size = r.Length * cluster;
      area.DataStart = std::int64_t(dataStart);
      // The inner min keeps the unsigned subtraction from wrapping when the run starts past the
      // size. For a size of 10000 and one run of 3 clusters of 4096, DataSize is 10000 and the
      // remaining 2288 bytes become slack.
      area.DataSize = std::min<std::int64_t>(area.Size, std::int64_t(size - std::min(size, dataStart)));
      area.Whole = compressed;
      if (!compressed && area.DataSize < area.Size) {
        // The tail of the last cluster that the size does not reach.
        TImageArea slack = area;
        slack.Kind = TAreaKind::Slack;
        slack.Risk = TAreaRisk::Harmless;
        slack.Start = area.Start + area.DataSize;
        slack.Size = area.Size - area.DataSize;
        slack.DataStart = slack.DataSize = 0;
        area.Size = area.DataSize;
        if (area.Size > 0) add(area);
        add(slack);
        continue;
      }
      add(area);
    }
  };
  if (entry.IsFolder()) {
    const NtfsStreamData index = FindStream(attributes, IndexAllocation, u"$I30");
    addRuns(index, TAreaKind::IndexBlock, index.DataSize);
    return;
  }
  if (info->Stream < 0 || std::size_t(info->Stream) >= Records[info->Record].Streams.size()) return;
  const NtfsStreamData data =
      FindStream(attributes, Data, Records[info->Record].Streams[std::size_t(info->Stream)].Name);
  // Resident data has no clusters of its own: it lies inside its MFT record, which ListAreas
  // reports with the MFT's runs.
  if (!data.Resident) addRuns(data, TAreaKind::File, data.DataSize);
}

std::optional<std::int64_t> velDiskImageNtfs::CountUsedClusters() {
  if (!m_holdsFileSystem || Records.size() <= meta::Bitmap) return std::nullopt;
  const NtfsStreamData bitmap = FindStream(LoadAttributes(meta::Bitmap), Data, u"");
  const std::uint64_t clusters = Geometry.ClusterCount();
  // A damaged or short bitmap yields no answer instead of a count that is too low. One bit stands
  // for a cluster, so 20 clusters need 3 bytes.
  if (!bitmap.Found || !bitmap.Damage.empty() || bitmap.DataSize < (clusters + 7) / 8) return std::nullopt;
  std::vector<std::uint8_t> piece(kPiece);
  std::int64_t used = 0;
  for (std::uint64_t at = 0; at * 8 < clusters; at += piece.size()) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(piece.size(), (clusters + 7) / 8 - at));
    if (bitmap.Resident)
      std::copy_n(bitmap.Value.begin() + std::ptrdiff_t(at), n, piece.begin());
    else if (!ReadRuns(bitmap.Runs, at, piece.data(), n))
      return std::nullopt;
    for (std::size_t i = 0; i < n; ++i) {
      // For 20 clusters the third byte covers bits 16 to 23, and the mask (1 << 4) - 1 keeps the 4
      // bits that stand for clusters. When the count is a multiple of 8 no byte passes the test,
      // so the mask is not applied.
      std::uint8_t byte = piece[i];
      // Bits past the last cluster are not clusters.
      if ((at + i + 1) * 8 > clusters) byte &= std::uint8_t((1u << (clusters % 8)) - 1);
      used += __builtin_popcount(byte);
    }
  }
  return used;
}

bool velDiskImageNtfs::ListAreas(const AreaSink& add) {
  if (!m_holdsFileSystem || Geometry.ClusterSize == 0) return false;
  const std::int64_t volume = std::int64_t(Geometry.VolumeBytes());
  const std::int64_t cluster = ClusterSize();
  auto structure = [&](TAreaKind kind, TAreaRisk risk, std::int64_t start, std::int64_t size, std::string name,
                       int group = 0, int copy = 0) {
    // Positions come from the disk and may be nonsense, so areas that start off the volume are
    // dropped. One sector more than the volume is allowed, for the backup boot sector that starts
    // right at its end. Empty areas are dropped too, which callers below rely on.
    if (start < 0 || start >= volume + std::int64_t(Geometry.SectorSize) || size <= 0) return;
    TImageArea area;
    area.Kind = kind;
    area.Risk = risk;
    area.Start = start;
    area.Size = area.DataSize = size;
    area.Name = std::move(name);
    area.MirrorGroup = group;
    area.MirrorCopy = copy;
    add(area);
  };
  structure(TAreaKind::BootSector, TAreaRisk::Lost, 0, Geometry.SectorSize, {}, kBootMirror, 0);
  structure(TAreaKind::BackupBootSector, TAreaRisk::Lost, volume, Geometry.SectorSize, {}, kBootMirror, 1);
  // The MFT's records: the first ones have a copy in $MFTMirr.
  const std::int64_t recordSize = Geometry.RecordSize;
  const std::int64_t mirrored = std::int64_t(meta::MirroredRecords) * recordSize;
  for (const NtfsRun& r : MftRuns) {
    if (r.Lcn < 0) continue;
    std::int64_t start = r.Lcn * cluster;
    std::int64_t size = r.Length * cluster;
    const std::int64_t dataStart = r.Vcn * cluster;
    // A run that crosses the end of the mirrored records is split there. The front part joins the
    // mirror group as copy 0, with $MFTMirr as copy 1 further down; if the run holds nothing else,
    // the second call has size 0 and adds nothing.
    if (dataStart < mirrored) {
      const std::int64_t head = std::min(size, mirrored - dataStart);
      structure(TAreaKind::MftRecords, TAreaRisk::Lost, start, head, "MFT records (mirrored)", kMftMirror, 0);
      start += head;
      size -= head;
    }
    structure(TAreaKind::MftRecords, TAreaRisk::Lost, start, size, "MFT records");
  }
  structure(TAreaKind::MftRecords, TAreaRisk::Lost, std::int64_t(Geometry.MftMirrCluster) * cluster, mirrored,
            "$MFTMirr", kMftMirror, 1);
  // The data of the other metadata files ($LogFile, $Bitmap, $UpCase...).
  for (const std::uint64_t r : {meta::LogFile, meta::AttrDef, meta::Bitmap, meta::UpCase}) {
    const NtfsFileAttributes attributes = LoadAttributes(r);
    const NtfsStreamData data = FindStream(attributes, Data, u"");
    // Indexed by MFT record number, so a record added to the loop above needs its name at that
    // position.
    const char* names[] = {"$MFT",    "$MFTMirr", "$LogFile", "$Volume", "$AttrDef", ".",
                           "$Bitmap", "$Boot",    "$BadClus", "$Secure", "$UpCase"};
    for (const NtfsRun& run : data.Runs)
      if (run.Lcn >= 0)
        structure(TAreaKind::MetadataFile, r == meta::LogFile ? TAreaRisk::Survivable : TAreaRisk::Lost,
                  run.Lcn * cluster, run.Length * cluster, names[r]);
  }
  // Every file and folder reached from the root.
  std::vector<const velDiskImageFile*> stack{Root.get()};
  while (!stack.empty()) {
    const velDiskImageFile* e = stack.back();
    stack.pop_back();
    ListFileAreas(*e, add);
    if (e->IsFolder())
      for (int i = 0; i < e->Count(); ++i) {
        const velDiskImageFile* child = e->Items(i);
        // Folder links are not followed, which keeps the walk from entering a folder through a
        // link and reporting its areas again.
        if (!child->IsFolderLink()) stack.push_back(child);
      }
  }
  return true;
}

}  // namespace vel
