// The folder tree of NTFS volumes: attributes gathered across records, $I30
// indexes, names in their namespaces, and the MFT's parent references where an
// index is damaged.
#include <algorithm>
#include <unordered_map>

#include "common/Text.h"
#include "ntfs/vel_DiskImageNtfs.h"

namespace vel {

using namespace ntfs;

namespace {

// A file's attribute list naming more records than this is damaged.
constexpr std::size_t kMaxExtensionRecords = 4096;
// An index of more blocks than this is read only that far.
constexpr std::uint64_t kMaxIndexBytes = std::uint64_t(1) << 32;

// Keeps the four bits that have a DOS counterpart and drops the rest. The folder bit is not among
// them, so callers add AttrFolder themselves.
std::uint8_t DosAttributes(std::uint32_t a) {
  std::uint8_t out = 0;
  if (a & fileattr::ReadOnly) out |= AttrReadOnly;
  if (a & fileattr::Hidden) out |= AttrHidden;
  if (a & fileattr::System) out |= AttrSystem;
  if (a & fileattr::Archive) out |= AttrArchive;
  return out;
}

}  // namespace

// Reads the base record, then each extension record its attribute list names, into one flat list.
// Value and Runlist of the attributes are views into out.Buffers, so the result must outlive their
// use. Damage does not discard what was read: only an unreadable base record gives no attributes
// at all.
NtfsFileAttributes velDiskImageNtfs::LoadAttributes(std::uint64_t number) {
  NtfsFileAttributes out;
  out.Buffers.emplace_back();
  if (std::string why = ReadRecord(number, out.Buffers.back()); !why.empty()) {
    out.Damage = why;
    return out;
  }
  std::vector<std::uint64_t> extensions;
  auto walkRecord = [&](const std::vector<std::uint8_t>& buffer, bool base) {
    NtfsAttributeWalk walk(ByteView(buffer.data(), buffer.size()));
    while (auto a = walk.Next()) {
      // Only the base record's list is followed. One found in an extension record is kept as a
      // plain attribute, so extensions cannot chain.
      if (base && a->Type == AttributeList) {
        std::vector<std::uint8_t> listBytes;
        ByteView list = a->Value;
        if (a->NonResident) {
          std::vector<NtfsRun> runs;
          const std::string why = DecodeRunlist(a->Runlist, 0, Geometry.ClusterCount(), runs);
          // The size comes from the disk, so it is capped at 16 MiB before memory is reserved for
          // it.
          const std::uint64_t size = std::min<std::uint64_t>(a->DataSize, 1u << 24);
          listBytes.resize(std::size_t(size));
          // A list that cannot be read costs the extension records, but the walk goes on and keeps
          // the base record's other attributes.
          if (!why.empty() || !ReadRuns(runs, 0, listBytes.data(), listBytes.size())) {
            out.Damage = "the attribute list cannot be read";
            continue;
          }
          list = ByteView(listBytes.data(), listBytes.size());
        }
        std::vector<NtfsAttrListEntry> entries;
        if (std::string why = ParseAttributeList(list, entries); !why.empty()) out.Damage = why;
        for (const NtfsAttrListEntry& e : entries) {
          // The list also names attributes of the base record itself, and a record once per
          // attribute it holds. Both are filtered out here, so no record is loaded twice.
          const std::uint64_t r = ReferenceRecord(e.Record);
          if (r != number && std::find(extensions.begin(), extensions.end(), r) == extensions.end())
            extensions.push_back(r);
        }
        continue;
      }
      out.Attributes.push_back(*a);
    }
    if (!walk.Error().empty() && out.Damage.empty()) out.Damage = walk.Error();
  };
  // The base record is walked first because that fills extensions. Its views survive the reserve
  // below: moving a vector hands over its heap block and leaves the bytes where they are.
  walkRecord(out.Buffers.back(), true);
  if (extensions.size() > kMaxExtensionRecords) {
    out.Damage = "the attribute list names too many records";
    extensions.resize(kMaxExtensionRecords);
  }
  // Buffers must not move once attributes point into them.
  out.Buffers.reserve(1 + extensions.size());
  for (const std::uint64_t r : extensions) {
    out.Buffers.emplace_back();
    if (std::string why = ReadRecord(r, out.Buffers.back()); !why.empty()) {
      if (out.Damage.empty()) out.Damage = "extension " + why;
      continue;
    }
    // An extension must point back to this base record. A stale list entry could otherwise mix in
    // attributes of a file that has since taken over the record. Only the record number is
    // compared, not the sequence number.
    if (ReferenceRecord(NtfsLE64(out.Buffers.back().data() + record::BaseRecord)) != number) {
      if (out.Damage.empty()) out.Damage = "extension record " + std::to_string(r) + " belongs to another file";
      continue;
    }
    walkRecord(out.Buffers.back(), false);
  }
  return out;
}

// Joins the extents of one attribute, matched by type and exact name, into a single stream. Found
// stays false when there is none. Resident bytes and runs are copied, so the result does not
// depend on the buffers in attributes. When Damage is set, the runs decoded up to that point are
// still there.
NtfsStreamData velDiskImageNtfs::FindStream(const NtfsFileAttributes& attributes, std::uint32_t type,
                                            std::u16string_view name) {
  NtfsStreamData s;
  std::vector<const NtfsAttribute*> extents;
  for (const NtfsAttribute& a : attributes.Attributes)
    if (a.Type == type && a.Name == name) extents.push_back(&a);
  if (extents.empty()) return s;
  s.Found = true;
  // Extents arrive in the order the records were read, which need not be VCN order. Both the
  // choice of the first one and the continuity check below rely on this sort.
  std::sort(extents.begin(), extents.end(),
            [](const NtfsAttribute* a, const NtfsAttribute* b) { return a->FirstVcn < b->FirstVcn; });
  const NtfsAttribute& first = *extents.front();
  s.Flags = first.Flags;
  if (!first.NonResident) {
    s.Resident = true;
    s.Value.assign(first.Value.Data(), first.Value.Data() + first.Value.Size());
    s.DataSize = s.InitializedSize = s.AllocatedSize = first.Value.Size();
    return s;
  }
  // Sizes and compression unit are taken from the extent at VCN 0, so without it nothing about the
  // stream's length is known.
  if (first.FirstVcn != 0) {
    s.Damage = "the first extent of its data is missing";
    return s;
  }
  s.CompressionUnit = first.CompressionUnit;
  s.DataSize = first.DataSize;
  s.InitializedSize = std::min(first.InitializedSize, first.DataSize);
  s.AllocatedSize = first.AllocatedSize;
  for (const NtfsAttribute* a : extents) {
    if (!a->NonResident) continue;
    // Each extent has to start where the runs so far end: after a last run with Vcn 96 and Length
    // 32 the next FirstVcn must be 128. A gap or overlap would shift all data behind it.
    const std::int64_t expected = s.Runs.empty() ? 0 : s.Runs.back().Vcn + s.Runs.back().Length;
    if (a->FirstVcn != expected) {
      s.Damage = "the extents of its data do not follow one another";
      break;
    }
    if (std::string why = DecodeRunlist(a->Runlist, a->FirstVcn, Geometry.ClusterCount(), s.Runs); !why.empty()) {
      s.Damage = why;
      break;
    }
  }
  if (s.Damage.empty()) {
    // The size is rounded up to clusters: 10000 bytes in clusters of 4096 need (10000 + 4095) /
    // 4096 = 3, so runs that map only 2 are reported. An empty stream needs none.
    const std::uint64_t mapped = s.Runs.empty() ? 0 : std::uint64_t(s.Runs.back().Vcn + s.Runs.back().Length);
    if (mapped < (s.DataSize + Geometry.ClusterSize - 1) / Geometry.ClusterSize)
      s.Damage = "its runlist maps less than its size";
  }
  // Damage met while gathering attributes may have cost an extent, so it counts against the stream
  // unless a more specific reason was found. Resident streams returned earlier and do not carry
  // it.
  if (s.Damage.empty() && !attributes.Damage.empty()) s.Damage = attributes.Damage;
  return s;
}

// Rebuilds the whole tree from record 5 down. The root's entry info has to be set before
// LoadFolderAt, which returns at once for a folder without any. When the root record is unusable,
// the tree stays an empty root.
void velDiskImageNtfs::LoadRoot() {
  ClearTree();
  Root->Attributes = AttrFolder;
  Root->Damaged = false;
  m_folderRecords.clear();
  if (RootUnreadable || Records.size() <= meta::Root) return;
  m_info.Set(*Root, {meta::Root, -1, 0});
  const NtfsRecordInfo& root = Records[meta::Root];
  Root->SetDates(NtfsTimeToDateTime(root.Created), NtfsTimeToDateTime(root.Modified),
                 NtfsTimeToDateTime(root.Accessed));
  LoadFolderAt(*Root, 0);
}

void velDiskImageNtfs::LoadFolder(velDiskImageFile& folder) { LoadFolderAt(folder, 0); }

// Collects the index entries of a folder and returns whether all of the index could be read. On
// false, reason holds a cause and entries may still be partly filled. The keys are views into
// keep, so the caller must hold keep as long as it uses entries; keep may grow, since moving its
// inner vectors leaves their bytes in place.
bool velDiskImageNtfs::ReadFolderIndex(std::uint64_t record, std::vector<NtfsIndexEntry>& entries,
                                       std::vector<std::vector<std::uint8_t>>& keep, std::string& reason) {
  const NtfsFileAttributes attributes = LoadAttributes(record);
  // Damage alone is no reason to stop: the index attributes may be among those that were read.
  if (!attributes.Damage.empty() && attributes.Attributes.empty()) {
    reason = attributes.Damage;
    return false;
  }
  const NtfsStreamData root = FindStream(attributes, IndexRoot, u"$I30");
  if (!root.Found || !root.Resident || root.Value.size() < indexroot::Node + node::Size) {
    reason = "the folder has no index root";
    return false;
  }
  // The node is parsed from the copy in keep, because root goes away when this method returns
  // while the keys live on.
  keep.push_back(root.Value);
  const ByteView rootNode(keep.back().data() + indexroot::Node, keep.back().size() - indexroot::Node);
  bool whole = true;
  if (std::string why = ParseIndexNode(rootNode, entries); !why.empty()) {
    reason = "its index root: " + why;
    whole = false;
  }
  // A small folder fits in its root node; only a root with children has INDX blocks to read.
  const bool large = (rootNode.Data()[node::Flags] & node::HasChildren) != 0;
  if (!large) return whole;
  const NtfsStreamData allocation = FindStream(attributes, IndexAllocation, u"$I30");
  const NtfsStreamData bitmap = FindStream(attributes, BitmapAttr, u"$I30");
  if (!allocation.Found || !allocation.Damage.empty()) {
    reason = allocation.Found ? "its index allocation: " + allocation.Damage : "its index allocation is missing";
    return false;
  }
  std::vector<std::uint8_t> bits = bitmap.Value;
  if (bitmap.Found && !bitmap.Resident) {
    // The cap of 1 MiB holds 8388608 bits, which is as many blocks of 512 bytes as kMaxIndexBytes
    // allows.
    bits.resize(std::size_t(std::min<std::uint64_t>(bitmap.DataSize, 1u << 20)));
    ReadRuns(bitmap.Runs, 0, bits.data(), bits.size());
  }
  const std::uint32_t blockSize = Geometry.IndexBlockSize;
  const std::uint64_t blocks = std::min(allocation.DataSize, kMaxIndexBytes) / blockSize;
  std::vector<std::uint8_t> block(blockSize);
  // Blocks are read by position instead of by following subnode links, so one damaged block does
  // not hide those below it. Block 10 is tested as byte 1, mask 0x04 of the bitmap; a block beyond
  // the bitmap's end counts as free, and without a bitmap every block is read.
  for (std::uint64_t b = 0; b < blocks; ++b) {
    // Blocks the bitmap marks free hold stale entries.
    if (bitmap.Found && (b / 8 >= bits.size() || !(bits[std::size_t(b / 8)] & (1u << (b % 8))))) continue;
    ++IndexBlocks;
    std::string why;
    if (!ReadRuns(allocation.Runs, b * blockSize, block.data(), blockSize))
      why = "cannot be read";
    else
      why = ApplyFixups(block.data(), blockSize, indx::kMagic);
    // Parsing waits for the fixups, since until then the last two bytes of each 512-byte stride
    // are not the real contents. The block is copied to keep because the buffer is reused for the
    // next one.
    if (why.empty()) {
      keep.push_back(block);
      const ByteView node(keep.back().data() + indx::Node, blockSize - indx::Node);
      why = ParseIndexNode(node, entries);
    }
    if (!why.empty()) {
      ++DamagedIndexBlocks;
      // Only the first failure is worded, as whole is still true then; later ones just raise the
      // counter.
      if (whole) reason = "index block " + std::to_string(b) + ": " + why;
      whole = false;
    }
  }
  return whole;
}

// Adds one name of a file to the folder, followed by an entry for each named stream. Details come
// from the MFT record when it is in use and is a base record, else from the index entry, and the
// file is then marked damaged. Returns null when the folder does not take the entry.
velDiskImageFile* velDiskImageNtfs::AddFileEntry(velDiskImageFile& folder, std::uint64_t record,
                                                 const NtfsFileName& name, const std::u16string* shortName) {
  auto entry = std::make_unique<velDiskImageFile>();
  entry->Name = name.Name;
  entry->SetShortName(Utf16ToUtf8(shortName ? *shortName : name.Name));
  entry->Damaged = false;
  const bool known = record < Records.size() && Records[record].InUse && !Records[record].Extension;
  const NtfsRecordInfo* info = known ? &Records[record] : nullptr;
  if (info) {
    entry->SetDates(NtfsTimeToDateTime(info->Created), NtfsTimeToDateTime(info->Modified),
                    NtfsTimeToDateTime(info->Accessed));
    entry->Attributes = DosAttributes(info->FileAttributes);
    if (info->Directory) entry->Attributes |= AttrFolder;
    if (!info->LinkTarget.empty()) {
      entry->SetLinkTarget(info->LinkTarget);
      // A link to a folder must not count as a folder itself, or its own index would be loaded as
      // children.
      entry->Attributes &= std::uint8_t(~AttrFolder);
    }
    // The unnamed stream is the file's data and is looked for only at the front of Streams. Sizes
    // are clamped to INT64_MAX so that a huge value does not turn negative in the signed Size.
    if (!info->Streams.empty() && info->Streams.front().Name.empty() && !entry->IsFolder())
      entry->Size = std::int64_t(std::min<std::uint64_t>(info->Streams.front().Size, INT64_MAX));
  } else {
    // What the index entry says of a file whose record is lost.
    entry->SetDates(NtfsTimeToDateTime(name.Created), NtfsTimeToDateTime(name.Modified),
                    NtfsTimeToDateTime(name.Accessed));
    entry->Attributes = DosAttributes(name.Flags);
    if (name.Flags & fileattr::DirectoryIndex) entry->Attributes |= AttrFolder;
    if (!entry->IsFolder()) entry->Size = std::int64_t(std::min<std::uint64_t>(name.DataSize, INT64_MAX));
  }
  // The raw pointer is taken while entry still holds the object, because AddChild is handed the
  // unique_ptr itself and can empty it.
  velDiskImageFile* added = entry.get();
  if (folder.AddChild(entry) != EntryAdded) return nullptr;
  // The stream index 0 stands for the unnamed stream; -1 says there is no data to read, as for
  // folders.
  const std::int32_t stream = info && !info->Streams.empty() && info->Streams.front().Name.empty() ? 0 : -1;
  m_info.Set(*added, {record, added->IsFolder() ? -1 : stream, name.Namespace});
  if (!info) {
    const std::string why = record < Records.size() && !Records[record].Damage.empty()
                                ? Records[record].Damage
                                : "its MFT record " + std::to_string(record) + " is not in use";
    MarkDamaged(*added, DamageStartBeyondImage, why);
    return added;
  }
  if (!info->Damage.empty()) MarkDamaged(*added, DamageBrokenChain, info->Damage);
  // Named streams beside the file, as "name:stream".
  for (std::size_t i = 0; i < info->Streams.size(); ++i) {
    const NtfsRecordInfo::Stream& s = info->Streams[i];
    if (s.Name.empty()) continue;
    auto streamEntry = std::make_unique<velDiskImageFile>();
    streamEntry->Name = name.Name + u":" + s.Name;
    streamEntry->SetShortName(Utf16ToUtf8((shortName ? *shortName : name.Name) + u":" + s.Name));
    streamEntry->Size = std::int64_t(std::min<std::uint64_t>(s.Size, INT64_MAX));
    streamEntry->SetDates(added->Created(), added->Modified(), added->Accessed());
    // Folders can have named streams too. Without clearing the bit, such a stream would be loaded
    // as a folder with the same record and list its files again.
    streamEntry->Attributes = std::uint8_t(added->Attributes & ~AttrFolder);
    streamEntry->Damaged = false;
    velDiskImageFile* s2 = streamEntry.get();
    if (folder.AddChild(streamEntry) == EntryAdded) m_info.Set(*s2, {record, std::int32_t(i), name.Namespace});
  }
  return added;
}

// One entry per name outside the DOS namespace; a DOS name goes with the Win32
// name of the same file in the same folder, and stands alone when it has none.
void velDiskImageNtfs::AddChildren(velDiskImageFile& folder, std::uint64_t folderRecord,
                                   const std::vector<NtfsFileName>& names, const std::vector<std::uint64_t>& refs) {
  // A first pass over all names is needed because a DOS name may come before or after its Win32
  // partner. The map points into names, which must not change meanwhile.
  std::unordered_map<std::uint64_t, const std::u16string*> dosNames;
  std::unordered_map<std::uint64_t, int> win32Names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::uint64_t r = ReferenceRecord(refs[i]);
    if (names[i].Namespace == filename::Dos)
      dosNames[r] = &names[i].Name;
    else if (names[i].Namespace == filename::Win32)
      ++win32Names[r];
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const NtfsFileName& n = names[i];
    const std::uint64_t r = ReferenceRecord(refs[i]);
    // The volume's own files in the root, and the folder's own "." entry.
    if (r == folderRecord || (folderRecord == meta::Root && r < meta::FirstUserRecord)) continue;
    const std::u16string* shortName = nullptr;
    if (n.Namespace == filename::Dos) {
      if (win32Names.contains(r)) continue;
    } else if (n.Namespace == filename::Win32) {
      const auto d = dosNames.find(r);
      // With "Program Files" and "PROGRA~1" for one record, a single entry carries both. If the
      // file has two Win32 names in this folder, the DOS name cannot be tied to either, so both go
      // without it.
      if (d != dosNames.end() && win32Names[r] == 1) shortName = d->second;
    }
    AddFileEntry(folder, r, n, shortName);
  }
}

// Lists one folder and then its subfolders, depth first. The names come from the index, topped up
// from the MFT when the index is damaged. The folder needs its entry info set beforehand.
void velDiskImageNtfs::LoadFolderAt(velDiskImageFile& folder, int depth) {
  if (StageCancelled(StageFolders, &folder)) return;
  const NtfsEntryInfo* self = InfoOf(folder);
  if (!self) return;
  const std::uint64_t record = self->Record;
  // m_folderRecords holds the records on the path down to this folder, so finding this one there
  // means a cycle, which would recurse until the depth limit.
  if (depth >= kMaxFolderDepth ||
      std::find(m_folderRecords.begin(), m_folderRecords.end(), record) != m_folderRecords.end()) {
    MarkDamaged(folder, DamageFolder,
                depth >= kMaxFolderDepth ? "the folder lies too deep" : "the folder contains itself");
    return;
  }
  std::vector<NtfsIndexEntry> entries;
  std::vector<std::vector<std::uint8_t>> keep;
  std::string reason;
  const bool whole = ReadFolderIndex(record, entries, keep, reason);
  std::vector<NtfsFileName> names;
  std::vector<std::uint64_t> refs;
  for (const NtfsIndexEntry& e : entries) {
    if (e.Key.Size() == 0) continue;
    auto n = ParseFileName(e.Key);
    // A key naming another parent does not belong to this folder, whatever index it was found in.
    if (!n || ReferenceRecord(n->Parent) != record) continue;
    // A reference whose sequence number is not the record's names a deleted file.
    const std::uint64_t r = ReferenceRecord(e.FileReference);
    // With sequence 3 in the reference and 4 in the record, the record was reused and the name is
    // dropped. A reference with sequence 0 is not checked, and one to a record not in use is kept,
    // so that the lost file shows up as damaged.
    if (r < Records.size() && Records[r].InUse && ReferenceSequence(e.FileReference) != 0 &&
        ReferenceSequence(e.FileReference) != Records[r].Sequence)
      continue;
    names.push_back(std::move(*n));
    refs.push_back(e.FileReference);
  }
  if (!whole) {
    MarkDamaged(folder, DamageFolder, "its index is damaged (" + reason + "); its files are found from the MFT");
    // Every file whose name names this folder as its parent.
    if (!m_byParentBuilt) {
      // The parent-to-child pairs are built from all records once and serve every damaged folder
      // after that. A file with a Win32 and a DOS name in one folder yields the same pair twice,
      // hence the sort and unique.
      for (std::size_t r = 0; r < Records.size(); ++r)
        if (Records[r].InUse && !Records[r].Extension)
          for (const auto& n : Records[r].Names) m_byParent.emplace_back(ReferenceRecord(n.Parent), r);
      std::sort(m_byParent.begin(), m_byParent.end());
      m_byParent.erase(std::unique(m_byParent.begin(), m_byParent.end()), m_byParent.end());
      m_byParentBuilt = true;
    }
    // Record number 0 sorts before any child: for folder 40 in (5,30), (40,41), (40,77), (52,60)
    // the search lands on (40,41) and the loop ends at (52,60).
    auto it = std::lower_bound(m_byParent.begin(), m_byParent.end(), std::make_pair(record, std::uint64_t(0)));
    for (; it != m_byParent.end() && it->first == record; ++it) {
      const NtfsRecordInfo& child = Records[it->second];
      for (const auto& n : child.Names) {
        if (ReferenceRecord(n.Parent) != record) continue;
        // Names the index still gave are not added again. The namespace is compared too, so a DOS
        // name is recovered even when its text equals another name's.
        const bool known = std::any_of(names.begin(), names.end(), [&](const NtfsFileName& have) {
          return have.Name == n.Text && have.Namespace == n.Namespace;
        });
        if (known) continue;
        // Times, size and flags can stay zero, since the child's record is in use and AddFileEntry
        // takes them from there.
        NtfsFileName fn;
        fn.Name = n.Text;
        fn.Parent = n.Parent;
        fn.Namespace = n.Namespace;
        names.push_back(std::move(fn));
        // Rebuilds a full file reference to match those from the index: record 77 with sequence 3
        // becomes 0x000300000000004D.
        refs.push_back(it->second | (std::uint64_t(child.Sequence) << 48));
      }
    }
  }
  AddChildren(folder, record, names, refs);
  // The record joins the path only while its children are loaded. An abort leaves the loop with
  // break, not return, so that the pop below still happens.
  m_folderRecords.push_back(record);
  for (int i = 0; i < folder.Count(); ++i) {
    velDiskImageFile& child = *folder.Items(i);
    if (child.IsFolder() && !child.IsLink()) LoadFolderAt(child, depth + 1);
    if (Aborted) break;
  }
  m_folderRecords.pop_back();
}

// Reads nothing from the volume: it only carries over the damage flags already on the entry, and
// never clears Damaged.
bool velDiskImageNtfs::CheckEntry(velDiskImageFile& entry) {
  if (entry.DamageFlags != 0) entry.Damaged = true;
  return entry.Damaged;
}

}  // namespace vel
