// Geometry, fixups, attributes, runlists, index nodes and LZNT1 of NTFS volumes.
#include "ntfs/NtfsFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/Text.h"

namespace vel {

using namespace ntfs;

namespace {

// v & (v - 1) clears the lowest set bit, so a power of two leaves 0. Zero would pass that test as
// well and is refused first.
bool IsPowerOfTwo(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// A size field of the boot sector: clusters when positive, 2^-n bytes when negative.
std::optional<std::uint32_t> RecordBytes(std::int8_t value, std::uint32_t clusterSize) {
  // The byte -10 gives 2^10 = 1024 bytes whatever the cluster size, while 1 with 4096-byte
  // clusters gives 4096. A value of 0, or a shift of 31 and more, leaves bytes at 0 and is refused
  // by the range check.
  std::uint64_t bytes = 0;
  if (value > 0)
    bytes = std::uint64_t(std::uint8_t(value)) * clusterSize;
  else if (value < 0 && -value < 31)
    bytes = std::uint64_t(1) << -value;
  if (bytes < boot::MinRecordSize || bytes > boot::MaxRecordSize || !IsPowerOfTwo(bytes)) return std::nullopt;
  return std::uint32_t(bytes);
}

// Reads UTF-16LE unit by unit, so p needs no alignment. There is no bounds check here: the caller
// must have verified that 2 * units bytes are readable.
std::u16string ReadName(const std::uint8_t* p, std::size_t units) {
  std::u16string name(units, u'\0');
  for (std::size_t i = 0; i < units; ++i) name[i] = char16_t(LE16(p + 2 * i));
  return name;
}

}  // namespace

// Accepts a sector only if every field used later is plausible, since record sizes, cluster
// offsets and buffer lengths are derived from the result. The order matters: the sector size is
// checked first, then the cluster size built on it, then the record sizes that may be counted in
// clusters.
std::optional<NtfsGeometry> ParseNtfsBootSector(const NtfsBootSector& b) {
  if (ReadChars<boot::OemId, boot::OemIdWidth>(b) != boot::kOemId) return std::nullopt;
  if (ReadU8<boot::Signature>(b) != 0x55 || ReadU8<boot::Signature + 1>(b) != 0xAA) return std::nullopt;
  NtfsGeometry g;
  g.SectorSize = ReadLE16<boot::BytesPerSector>(b);
  if (g.SectorSize < boot::MinSectorSize || g.SectorSize > boot::MaxSectorSize || !IsPowerOfTwo(g.SectorSize))
    return std::nullopt;
  // Sectors per cluster above 128 are a negative shift: 2^(256 - n) sectors.
  const std::uint8_t spc = ReadU8<boot::SectorsPerCluster>(b);
  std::uint64_t clusterSize = 0;
  if (spc == 0) return std::nullopt;
  if (spc <= 0x80) {
    if (!IsPowerOfTwo(spc)) return std::nullopt;
    clusterSize = std::uint64_t(spc) * g.SectorSize;
  } else {
    // A byte of 0xF7 (247) means a shift of 9, so 512-byte sectors give clusters of 262144 bytes.
    // The shift is bounded before it is applied, which keeps the 64-bit result from overflowing.
    const unsigned shift = 256u - spc;
    if (shift > boot::MaxClusterShift) return std::nullopt;
    clusterSize = std::uint64_t(g.SectorSize) << shift;
  }
  if (clusterSize > (std::uint64_t(1) << boot::MaxClusterShift)) return std::nullopt;
  g.ClusterSize = std::uint32_t(clusterSize);
  if (ReadLE16<boot::ReservedSectors>(b) != 0) return std::nullopt;
  g.TotalSectors = NtfsLE64(b.data() + boot::TotalSectors);
  g.MftCluster = NtfsLE64(b.data() + boot::MftCluster);
  g.MftMirrCluster = NtfsLE64(b.data() + boot::MftMirrCluster);
  g.SerialNumber = NtfsLE64(b.data() + boot::SerialNumber);
  // Volumes beyond 2^63 bytes cannot be addressed by any offset.
  if (g.TotalSectors == 0 || g.TotalSectors > (std::uint64_t(INT64_MAX) / g.SectorSize)) return std::nullopt;
  const auto recordSize = RecordBytes(std::int8_t(ReadU8<boot::ClustersPerRecord>(b)), g.ClusterSize);
  const auto indexSize = RecordBytes(std::int8_t(ReadU8<boot::ClustersPerIndex>(b)), g.ClusterSize);
  if (!recordSize || !indexSize) return std::nullopt;
  g.RecordSize = *recordSize;
  g.IndexBlockSize = *indexSize;
  // The cluster count depends on the sizes and the sector total, so it is taken after they are
  // set. An MFT at cluster 0 would collide with the boot sector and is refused; a mirror at 0 is
  // let through, as the volume can be read without it.
  const std::uint64_t clusters = g.ClusterCount();
  if (g.MftCluster == 0 || g.MftCluster >= clusters || g.MftMirrCluster >= clusters) return std::nullopt;
  return g;
}

// Undoes the update sequence of a multi-sector record in place and returns an empty string, or a
// message saying what is wrong. It runs once for each read from disk: afterwards the sector tails
// hold their real data, so a second call would normally report a torn write. magic must have at
// least 4 characters.
std::string ApplyFixups(std::uint8_t* data, std::size_t size, std::string_view magic) {
  if (size < multi::HeaderEnd || std::memcmp(data, magic.data(), 4) != 0)
    return "the record has no " + std::string(magic) + " magic";
  const std::size_t usaOffset = LE16(data + multi::UsaOffset);
  const std::size_t usaCount = LE16(data + multi::UsaCount);
  // One entry for the sequence number, one per stride: 512 bytes, or the sector
  // size where some writers use that.
  const std::size_t stride = usaCount > 1 ? size / (usaCount - 1) : 0;
  if (usaCount < 2 || stride * (usaCount - 1) != size || stride < multi::Stride || (stride & (stride - 1)) != 0)
    return "the record's update sequence has " + std::to_string(usaCount) + " entries for " + std::to_string(size) +
           " bytes";
  // The array has to end before the first sector's last two bytes; otherwise a tail would overlap
  // the array and the repair would overwrite its own source.
  if (usaOffset < multi::HeaderEnd || usaOffset % 2 != 0 || usaOffset + 2 * usaCount > multi::Stride - 2)
    return "the record's update sequence array lies outside its header";
  const std::uint8_t* usa = data + usaOffset;
  // Entry 0 is the sequence number that each sector's last two bytes must repeat. All tails are
  // compared before one is changed, so a torn record is left exactly as it was read.
  for (std::size_t i = 1; i < usaCount; ++i) {
    std::uint8_t* tail = data + i * stride - 2;
    if (tail[0] != usa[0] || tail[1] != usa[1])
      return "sector " + std::to_string(i) + " of the record was not written with the rest (torn write)";
  }
  for (std::size_t i = 1; i < usaCount; ++i) {
    // Entry i holds the real last two bytes of sector i, counted from 1: with a stride of 512,
    // entry 1 goes to offset 510 and entry 2 to 1022.
    std::uint8_t* tail = data + i * stride - 2;
    tail[0] = usa[2 * i];
    tail[1] = usa[2 * i + 1];
  }
  return {};
}

// Offset and end are checked here against the record, so Next can rely on m_end lying within it.
// On failure both become 0 and the error is set, which makes the first call of Next return
// nothing.
NtfsAttributeWalk::NtfsAttributeWalk(ByteView record) : m_record(record) {
  const auto first = record.LE16At(record::FirstAttribute);
  const auto inUse = record.LE32At(record::BytesInUse);
  if (!first || !inUse || *inUse > record.Size() || *first < record::MinHeader - 8 || *first >= *inUse) {
    m_error = "the record's attribute area lies outside it";
    m_offset = m_end = 0;
    return;
  }
  m_offset = *first;
  m_end = *inUse;
}

// Returns the attributes one after another. An empty result means either the end or an error, so
// the caller has to look at m_error to tell them apart; once an error is set, the walk does not
// resume.
std::optional<NtfsAttribute> NtfsAttributeWalk::Next() {
  // A record of at most 64 KiB holds fewer attributes than this.
  constexpr int kMaxAttributes = 65536 / attr::MinLength;
  if (!m_error.empty() || m_offset >= m_end || ++m_count > kMaxAttributes) return std::nullopt;
  const auto type = m_record.LE32At(m_offset);
  if (!type) {
    m_error = "the record ends without an end marker";
    return std::nullopt;
  }
  if (*type == EndOfAttributes) return std::nullopt;
  const auto length = m_record.LE32At(m_offset + attr::Length);
  // The minimum length guarantees that the walk moves forward. The length is compared with the
  // space left instead of being added to the offset, so a huge value cannot overflow.
  if (!length || *length < attr::MinLength || *length % 8 != 0 || *length > m_end - m_offset) {
    m_error = "attribute 0x" + [&] {
      char t[16];
      std::snprintf(t, sizeof t, "%X", unsigned(*type));
      return std::string(t);
    }() + " runs past the record's end";
    return std::nullopt;
  }
  // From here on bounds are checked against this attribute alone, so a name or value cannot reach
  // into its neighbour.
  const ByteView a(m_record.Data() + m_offset, *length);
  NtfsAttribute out;
  out.Type = *type;
  out.RecordOffset = std::uint32_t(m_offset);
  out.NonResident = a.Data()[attr::NonResident] != 0;
  out.Flags = LE16(a.Data() + attr::Flags);
  out.Id = LE16(a.Data() + attr::Id);
  const std::size_t nameLength = a.Data()[attr::NameLength];
  const std::size_t nameOffset = LE16(a.Data() + attr::NameOffset);
  m_offset += *length;
  if (nameLength != 0) {
    if (!a.Has(nameOffset, nameLength * 2)) {
      m_error = "an attribute's name runs past the attribute";
      return std::nullopt;
    }
    out.Name = ReadName(a.Data() + nameOffset, nameLength);
  }
  if (!out.NonResident) {
    const auto valueLength = a.LE32At(attr::ValueLength);
    const auto valueOffset = a.LE16At(attr::ValueOffset);
    // Sub yields nothing if offset and length do not fit the attribute, so a missing field and a
    // bad range end in the same error.
    const auto value = valueLength && valueOffset ? a.Sub(*valueOffset, *valueLength) : std::nullopt;
    if (!value) {
      m_error = "a resident attribute's value runs past the attribute";
      return std::nullopt;
    }
    out.Value = *value;
    return out;
  }
  if (!a.Has(0, attr::NonResidentEnd)) {
    m_error = "a non-resident attribute's header is cut short";
    return std::nullopt;
  }
  out.FirstVcn = std::int64_t(NtfsLE64(a.Data() + attr::FirstVcn));
  out.LastVcn = std::int64_t(NtfsLE64(a.Data() + attr::LastVcn));
  out.CompressionUnit = LE16(a.Data() + attr::CompressionUnit);
  out.AllocatedSize = NtfsLE64(a.Data() + attr::AllocatedSize);
  out.DataSize = NtfsLE64(a.Data() + attr::DataSize);
  out.InitializedSize = NtfsLE64(a.Data() + attr::InitializedSize);
  const std::size_t runlistOffset = LE16(a.Data() + attr::RunlistOffset);
  // LastVcn may be one less than FirstVcn: an empty attribute stores 0 and -1. Sizes above
  // INT64_MAX are refused because offsets are computed in signed 64-bit numbers later.
  if (runlistOffset < attr::NonResidentEnd || runlistOffset > a.Size() || out.FirstVcn < 0 ||
      out.LastVcn < out.FirstVcn - 1 || out.DataSize > std::uint64_t(INT64_MAX) ||
      out.AllocatedSize > std::uint64_t(INT64_MAX)) {
    m_error = "a non-resident attribute's header is impossible";
    return std::nullopt;
  }
  // The view reaches to the attribute's end, padding included; DecodeRunlist finds the real end by
  // its zero byte.
  out.Runlist = ByteView(a.Data() + runlistOffset, a.Size() - runlistOffset);
  return out;
}

// Appends the decoded runs to out and returns an empty string, or a message. On an error the runs
// decoded so far stay in out, so a caller can still use the part before the damage. For example,
// 21 18 34 56 00 is one run: 1 length byte and 2 offset bytes, 0x18 = 24 clusters at LCN 0x5634 =
// 22068.
std::string DecodeRunlist(ByteView runlist, std::int64_t firstVcn, std::uint64_t clusterCount,
                          std::vector<NtfsRun>& out) {
  std::size_t at = 0;
  std::int64_t vcn = firstVcn;
  std::int64_t lcn = 0;
  // Each run takes at least two bytes, which bounds the walk.
  while (true) {
    const auto header = runlist.U8(at);
    if (!header) return "the runlist has no end";
    if (*header == 0) return {};
    const unsigned lengthBytes = *header & 0x0F;
    const unsigned offsetBytes = *header >> 4;
    if (lengthBytes == 0 || lengthBytes > 8 || offsetBytes > 8 || !runlist.Has(at + 1, lengthBytes + offsetBytes))
      return "a run of the runlist is malformed";
    const std::uint8_t* p = runlist.Data() + at + 1;
    std::uint64_t length = 0;
    for (unsigned i = 0; i < lengthBytes; ++i) length |= std::uint64_t(p[i]) << (8 * i);
    // A sparse run may be longer than the volume (a hole in a huge file); a stored one not.
    if (length == 0 || length > std::uint64_t(INT64_MAX) || vcn > INT64_MAX - std::int64_t(length) ||
        (offsetBytes != 0 && length > clusterCount))
      return "a run of the runlist has an impossible length";
    // An LCN of -1 marks a hole, a run with no offset bytes. The hole leaves lcn alone, because
    // the next stored run counts its offset from the last stored one.
    NtfsRun run{vcn, -1, std::int64_t(length)};
    if (offsetBytes != 0) {
      std::uint64_t delta = 0;
      for (unsigned i = 0; i < offsetBytes; ++i) delta |= std::uint64_t(p[lengthBytes + i]) << (8 * i);
      // Offsets are signed, so a set top bit is extended: the single byte F0 becomes -16, and a
      // run after LCN 22068 then starts at 22052. With 8 bytes there is nothing to extend, and a
      // shift by 64 would be undefined.
      if (offsetBytes < 8 && (p[lengthBytes + offsetBytes - 1] & 0x80)) delta |= ~std::uint64_t(0) << (8 * offsetBytes);
      const std::int64_t d = std::int64_t(delta);
      if ((d > 0 && lcn > INT64_MAX - d) || (d < 0 && lcn < -d)) return "a run of the runlist starts before the volume";
      lcn += d;
      // Written as a subtraction so that lcn + length cannot overflow; the first half of the test
      // makes sure that clusterCount - lcn does not wrap.
      if (std::uint64_t(lcn) >= clusterCount || length > clusterCount - std::uint64_t(lcn))
        return "a run of the runlist lies beyond the end of the volume";
      run.Lcn = lcn;
    }
    out.push_back(run);
    vcn += std::int64_t(length);
    at += 1 + lengthBytes + offsetBytes;
  }
}

// Collects the entries that tell which record holds which attribute piece. Entries read before an
// error remain in out. The minimum length check keeps at moving, so a zero length cannot loop
// forever.
std::string ParseAttributeList(ByteView value, std::vector<NtfsAttrListEntry>& out) {
  std::size_t at = 0;
  while (at < value.Size()) {
    const auto length = value.LE16At(at + attrlist::Length);
    if (!length || *length < attrlist::MinLength || !value.Has(at, *length))
      return "an entry of the attribute list runs past its end";
    const std::uint8_t* e = value.Data() + at;
    NtfsAttrListEntry entry;
    entry.Type = LE32(e + attrlist::Type);
    entry.FirstVcn = std::int64_t(NtfsLE64(e + attrlist::FirstVcn));
    entry.Record = NtfsLE64(e + attrlist::Record);
    entry.Id = LE16(e + attrlist::Id);
    const std::size_t nameLength = e[attrlist::NameLength];
    const std::size_t nameOffset = e[attrlist::NameOffset];
    if (nameLength != 0) {
      // The name is checked against its own entry and not just the list, so it cannot take
      // characters from the following entry.
      if (nameOffset + 2 * nameLength > *length) return "a name in the attribute list runs past its entry";
      entry.Name = ReadName(e + nameOffset, nameLength);
    }
    out.push_back(std::move(entry));
    at += *length;
  }
  return {};
}

// Reads one node's entries in stored order, without following subnodes. Success requires meeting
// the entry flagged as last; a node that runs out of bytes first is reported as damaged, with the
// entries found so far left in out.
std::string ParseIndexNode(ByteView node, std::vector<NtfsIndexEntry>& out) {
  const auto first = node.LE32At(node::FirstEntry);
  const auto inUse = node.LE32At(node::BytesInUse);
  if (!first || !inUse || *first < node::Size || *inUse > node.Size() || *first > *inUse)
    return "the index node's header is impossible";
  std::size_t at = *first;
  while (true) {
    if (!node.Has(at, ientry::MinLength) || at + ientry::MinLength > *inUse)
      return "the index node ends without its last entry";
    const std::uint8_t* e = node.Data() + at;
    const std::size_t length = LE16(e + ientry::Length);
    const std::size_t keyLength = LE16(e + ientry::KeyLength);
    const std::uint16_t flags = LE16(e + ientry::Flags);
    if (length < ientry::MinLength || length % 8 != 0 || at + length > *inUse)
      return "an index entry runs past the node's end";
    NtfsIndexEntry entry;
    entry.FileReference = NtfsLE64(e + ientry::FileReference);
    if (flags & ientry::HasSubnode) {
      if (length < ientry::MinLength + 8) return "an index entry's subnode pointer is cut short";
      // The subnode's VCN occupies the entry's final 8 bytes, after the key and its padding, so it
      // is located from the end and not from the key length.
      entry.SubnodeVcn = std::int64_t(NtfsLE64(e + length - 8));
    }
    const std::size_t keyRoom = length - ientry::Key - ((flags & ientry::HasSubnode) ? 8 : 0);
    if (!(flags & ientry::Last)) {
      if (keyLength > keyRoom) return "an index entry's key runs past the entry";
      entry.Key = ByteView(e + ientry::Key, keyLength);
    }
    // The last entry has no key. It is kept just when it leads to a subnode, which holds the names
    // sorting after the node's other keys; dropping it would lose that whole branch of the folder.
    if ((flags & ientry::Last) == 0 || entry.SubnodeVcn >= 0) out.push_back(entry);
    if (flags & ientry::Last) return {};
    at += length;
  }
}

std::optional<NtfsFileName> ParseFileName(ByteView v) {
  // Two checks are needed: the fixed part must be present before the name length in it may be
  // read, and then that length decides how much more must follow.
  if (!v.Has(0, filename::Name)) return std::nullopt;
  const std::uint8_t* p = v.Data();
  const std::size_t units = p[filename::NameLength];
  if (units == 0 || !v.Has(filename::Name, 2 * units)) return std::nullopt;
  NtfsFileName n;
  n.Parent = NtfsLE64(p + filename::Parent);
  n.Created = NtfsLE64(p + filename::Created);
  n.Modified = NtfsLE64(p + filename::Modified);
  n.Accessed = NtfsLE64(p + filename::Accessed);
  n.DataSize = NtfsLE64(p + filename::DataSize);
  n.Flags = LE32(p + filename::Flags);
  n.Namespace = p[filename::Namespace];
  n.Name = ReadName(p + filename::Name, units);
  return n;
}

// Returns the target of a symbolic link or mount point with forward slashes in UTF-8. An empty
// string stands for other reparse tags as well as for malformed data.
std::string ReparseLinkTarget(ByteView v) {
  const auto tag = v.LE32At(reparse::Tag);
  if (!tag || (*tag != reparse::TagSymlink && *tag != reparse::TagMountPoint)) return {};
  // The min turns a value shorter than the header into a length of 0 instead of letting the
  // subtraction wrap.
  const auto data = v.Sub(reparse::Data, v.Size() - std::min(v.Size(), reparse::Data));
  if (!data) return {};
  // Symbolic links have a flags field before their path buffer that mount points lack, so the
  // buffer starts at a different place. The name offsets count from that start, and the lengths
  // are in bytes, hence the division by 2 below.
  const std::size_t paths = *tag == reparse::TagSymlink ? reparse::SymlinkPaths : reparse::MountPointPaths;
  auto pathAt = [&](std::size_t offsetField, std::size_t lengthField) -> std::optional<std::u16string> {
    const auto offset = data->LE16At(offsetField);
    const auto length = data->LE16At(lengthField);
    if (!offset || !length || *length % 2 != 0 || !data->Has(paths + *offset, *length)) return std::nullopt;
    return ReadName(data->Data() + paths + *offset, *length / 2);
  };
  // The print name is the readable form but may be empty, in which case the substitute name is
  // used. That one usually has the NT prefix, which is why the prefix is removed below, before the
  // backslashes it is matched by are replaced.
  auto path = pathAt(reparse::PrintOffset, reparse::PrintLength);
  if (!path || path->empty()) path = pathAt(reparse::SubstituteOffset, reparse::SubstituteLength);
  if (!path || path->empty()) return {};
  // An absolute target in the NT namespace: "\??\C:\dir" is the drive path "C:\dir".
  if (path->starts_with(u"\\??\\")) path->erase(0, 4);
  std::replace(path->begin(), path->end(), u'\\', u'/');
  std::string target = Utf16ToUtf8(*path);
  // A target must never be able to hold NUL: the link is made from it as a C string.
  target.erase(std::remove(target.begin(), target.end(), '\0'), target.end());
  return target;
}

// Recognises links stored as ordinary file data: a magic followed by the target in UTF-16. An
// empty optional means that the file is not such a link; the size limit and the even remainder are
// checked before the text is converted.
std::optional<std::string> InterixLinkTarget(ByteView data) {
  const std::size_t magic = interix::kLinkMagic.size();
  if (data.Size() <= magic || data.Size() > interix::MaxLinkBytes || (data.Size() - magic) % 2 != 0 ||
      data.Chars(0, magic) != interix::kLinkMagic)
    return std::nullopt;
  std::string target = Utf16ToUtf8(ReadName(data.Data() + magic, (data.Size() - magic) / 2));
  target.erase(std::remove(target.begin(), target.end(), '\0'), target.end());
  if (target.empty()) return std::nullopt;
  return target;
}

// Decodes chunk after chunk until the output is full, the input ends or a zero header appears.
// False means malformed input, with part of the output perhaps already written. Bytes past
// produced are not touched, so WriteCompressed clears its buffer beforehand.
bool Lznt1Decompress(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize,
                     std::size_t& produced) {
  std::size_t ip = 0;
  std::size_t op = 0;
  produced = 0;
  while (op < outSize && ip + 2 <= inSize) {
    const std::uint16_t header = LE16(in + ip);
    if (header == 0) break;  // the rest of the unit is zeros
    // The size field holds the length minus one, so a field of 3 means that 4 bytes follow the
    // header.
    const std::size_t chunkBytes = std::size_t(header & lznt1::SizeMask) + 1;
    ip += 2;
    if (chunkBytes > inSize - ip) return false;
    const std::uint8_t* chunk = in + ip;
    const std::size_t chunkStart = op;
    const std::size_t chunkEnd = std::min(outSize, op + lznt1::ChunkSize);
    if (!(header & lznt1::CompressedFlag)) {
      // A stored chunk: its bytes as they are.
      const std::size_t n = std::min(chunkBytes, chunkEnd - op);
      std::memcpy(out + op, chunk, n);
      op += n;
    } else {
      std::size_t cp = 0;
      while (cp < chunkBytes && op < chunkEnd) {
        // One flag byte governs up to 8 items, lowest bit first: a 0 bit is a literal byte, a 1
        // bit a two-byte token. The last group may be cut short by the end of the chunk.
        const std::uint8_t flags = chunk[cp++];
        for (int bit = 0; bit < 8 && cp < chunkBytes && op < chunkEnd; ++bit) {
          if (!(flags & (1u << bit))) {
            out[op++] = chunk[cp++];
            continue;
          }
          if (cp + 2 > chunkBytes) return false;
          const std::uint16_t token = LE16(chunk + cp);
          cp += 2;
          // The split between offset and length bits moves with the position in
          // the chunk: at least 4 offset bits, more as the chunk fills.
          unsigned lengthBits = 12;
          // With 1 byte produced pos is 0 and 12 length bits remain; with 17 bytes pos is 16 and
          // one step leaves 11; near the chunk's end 4 are left. At the chunk's very start pos
          // wraps around, and the second condition stops the loop at once.
          for (std::size_t pos = op - chunkStart - 1; pos >= 0x10 && op > chunkStart; pos >>= 1) --lengthBits;
          // Both parts are stored reduced, the offset by 1 and the length by 3. With 11 length
          // bits, token 0x0802 means 5 bytes copied from 2 bytes back.
          const std::size_t offset = std::size_t(token >> lengthBits) + 1;
          std::size_t length = std::size_t(token & ((1u << lengthBits) - 1)) + 3;
          // References may not reach before the current chunk, as chunks are compressed
          // independently; this also keeps the copy from reading in front of the buffer.
          if (op == chunkStart || offset > op - chunkStart) return false;
          length = std::min(length, chunkEnd - op);
          // Byte by byte: a copy may overlap the bytes it makes.
          for (std::size_t k = 0; k < length; ++k, ++op) out[op] = out[op - offset];
        }
      }
    }
    ip += chunkBytes;
    produced = op;
    // A chunk that decompressed short of 4096 bytes leaves zeros up to the next.
    if (op < chunkEnd && chunkEnd - chunkStart == lznt1::ChunkSize) {
      std::memset(out + op, 0, chunkEnd - op);
      op = chunkEnd;
    }
    produced = op;
  }
  return true;
}

// Converts 100-nanosecond ticks since 1601 to local time, dropping fractions of a second. Zero
// means that no time was recorded and gives the default date, as does a time that cannot be
// converted.
TDateTime NtfsTimeToDateTime(std::uint64_t value) {
  constexpr std::uint64_t kTicksPerSecond = 10000000;
  constexpr std::int64_t kUnixEpoch = 11644473600;  // seconds from 1601 to 1970
  if (value == 0) return DefaultEntryDate();
  const std::int64_t seconds = std::int64_t(value / kTicksPerSecond) - kUnixEpoch;
  // Local time changes its offset on whole hours: the last hour's start is kept,
  // and a file's three times, a folder's many files, mostly share it.
  static thread_local std::int64_t lastHour = INT64_MIN;
  static thread_local TDateTime lastValue = 0;
  // Rounds down before 1970 too: -1 second belongs to hour -1, which leaves 3599 seconds to add
  // back. Plain division would give hour 0 and a negative rest.
  const std::int64_t hour = seconds >= 0 ? seconds / 3600 : -((-seconds + 3599) / 3600);
  // The cache is per thread and so needs no lock. It is updated after a successful conversion, so
  // a failed one leaves the previous pair intact.
  if (hour != lastHour) {
    const auto local = UnixToLocalDateTime(hour * 3600);
    if (!local) return DefaultEntryDate();
    lastValue = *local;
    lastHour = hour;
  }
  // Date values count in days: 1800 seconds into the hour add 1800 / 86400, about 0.0208.
  return lastValue + double(seconds - hour * 3600) / 86400.0;
}

}  // namespace vel
