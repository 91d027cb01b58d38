#pragma once
// UDF volumes: DVD, Blu-ray and packet-written images, hard-disk images made with
// UDF, and bridge images that hold an ISO 9660 volume beside the UDF one. The
// reader is the CD reader with one more name view, "udf"; an image without an
// ISO 9660 volume has that view alone.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/ByteReader.h"
#include "iso/vel_DiskImageIso.h"

namespace vel {

// The part of the image that the problems of the UDF volume belong to.
inline constexpr const char* kUdfPart = "UDF";

class velDiskImageUdf : public velDiskImageIso {
public:
  static constexpr std::int32_t ViewUdf = 4;

  velDiskImageUdf();
  ~velDiskImageUdf() override;

  // A partition map of the logical volume, by its reference number (its index).
  struct Partition {
    enum class Kind : std::uint8_t { Physical, Virtual, Sparable, Metadata };
    Kind kind = Kind::Physical;
    std::uint16_t number = 0;                                 // partition number of the descriptor it lies in
    bool found = false;                                       // a partition descriptor with that number was read
    std::int64_t start = 0;                                   // first block in the volume
    std::int64_t length = 0;                                  // blocks
    std::vector<std::uint32_t> vat;                           // virtual: the table from virtual to physical blocks
    std::uint32_t packetLength = 0;                           // sparable: blocks per packet
    std::unordered_map<std::uint32_t, std::uint32_t> spared;  // sparable: packet -> its copy
    // metadata: the metadata file's extents, in order (blocks of the physical partition).
    struct Run {
      std::uint32_t block;
      std::uint32_t count;
    };
    std::vector<Run> runs;
    std::vector<Run> mirrorRuns;  // the mirror's extents, read where a block of runs is damaged
    bool usedMirror = false;
  };

  // What the volume holds, for info and the properties window.
  bool HasUdf = false;
  std::string UdfRevision;         // "2.01", from the logical volume's domain
  std::string UdfVolumeId;         // primary volume descriptor
  std::string UdfLogicalVolumeId;  // logical volume descriptor
  std::string UdfFileSetId;
  std::uint32_t UdfBlockSize = 0;
  std::vector<Partition> UdfPartitions;
  std::unique_ptr<velDiskImageFile> UdfRoot;

  // "physical", "virtual", "sparable" or "metadata".
  static const char* KindName(Partition::Kind kind);
  // Files and folders of the UDF tree (loading it when it is not yet).
  void CountUdfEntries(std::int64_t& folders, std::int64_t& files);

  velDiskImageFile* GetRoot() override;
  void Clear() override;
  bool CheckEntry(velDiskImageFile& entry) override;
  bool ExtractToStream(velDiskImageFile& entry, velOutputStream& stream) override;
  bool IsBlockReadable(std::int64_t block) override;
  void LoadFolder(velDiskImageFile& folder) override;
  void LoadRoot() override;
  void Open(const std::string& fileName) override;
  std::string GetFileSystemName() override;
  std::int64_t BlockOffset(std::int64_t block) override;
  std::vector<NameView> NameViews() const override;
  std::string CurrentNameView() const override;
  bool SelectNameView(std::string_view id) override;
  // In the UDF view: the recognition sequence, the anchors, both descriptor
  // sequences, the file set descriptor, the metadata mirror, and every file
  // entry, folder and file extent of the tree. Other views are the CD's.
  bool ListAreas(const AreaSink& add) override;
  // The CD's facts, then the "udf" group (UdfProperties.cpp). Counting the entries
  // loads the UDF tree.
  TFacts Facts() const override;

  // A block of a partition: the address every UDF pointer holds.
  struct Address {
    std::uint32_t block = 0;
    std::uint16_t partition = 0;  // reference number
    bool operator==(const Address&) const = default;
  };
  // One extent of a file: kind ad::Type*, length in bytes.
  struct Extent {
    Address at;
    std::uint64_t length = 0;
    std::uint8_t type = 0;
  };

private:
  // What a file entry says about its file.
  struct Icb {
    Address at;
    std::int64_t sector = -1;  // where the entry lies in the volume
    std::uint8_t fileType = 0;
    std::uint64_t size = 0;
    std::optional<TDateTime> modified, accessed, created;
    bool embedded = false;
    std::vector<std::uint8_t> data;  // embedded data
    std::vector<Extent> extents;
    std::uint32_t damage = 0;
    std::string_view why;  // the reason of the first damage found
    void Damage(std::uint32_t bits, std::string_view reason) {
      damage |= bits;
      if (why.empty()) why = reason;
    }
  };
  // Where an entry's data is: a range of m_extents, or of m_embedded; and the
  // sector of its file entry.
  struct DataRef {
    std::uint32_t first = 0, count = 0;
    bool embedded = false;
    std::int64_t icbSector = -1;
  };

  // Volume (vel_DiskImageUdfVolume.cpp).
  bool ReadUdfVolume();
  bool HasRecognitionSequence();
  bool FindAnchor(std::uint32_t blockSize, std::array<std::uint8_t, 512>& anchor, std::int64_t& at);
  bool ReadSequence(std::uint32_t location, std::uint32_t length);
  bool SetUpPartitions(std::uint32_t mapCount, ByteView maps);
  bool LoadVat(Partition& p);
  bool LoadSparingTable(Partition& p, ByteView map);
  bool LoadMetadata(Partition& p, std::uint32_t file, std::uint32_t mirror, std::size_t physicalRef);
  bool ReadFileSet();
  bool SelectUdf();
  void ResetUdf();

  // Blocks: a partition address to a block of the volume, and reading blocks.
  std::optional<std::int64_t> Translate(Address a, std::uint32_t* run = nullptr) const;
  std::int64_t SectorToFile(std::int64_t sector) const;
  bool ReadSector(std::int64_t sector, std::uint8_t* out);
  bool ReadAddress(Address a, std::vector<std::uint8_t>& out);
  // A descriptor's block; one of a metadata partition whose tag is damaged is read
  // from the mirror instead.
  bool ReadDescriptor(Address a, std::vector<std::uint8_t>& out);
  bool HasMirror(std::uint16_t partition) const;
  void NoteMirrorRead();
  std::optional<std::int64_t> PhysicalRef(std::uint16_t number) const;

  // Files (vel_DiskImageUdfTree.cpp).
  bool ReadIcb(Address at, Icb& out);
  bool ParseEntry(const std::vector<std::uint8_t>& block, Address at, Icb& out);
  void ParseAllocation(ByteView area, std::uint16_t kind, std::uint16_t partition, Icb& out);
  bool ReadData(const Icb& icb, std::uint64_t limit, std::vector<std::uint8_t>& out);
  void TakeLinkTarget(velDiskImageFile& entry, const Icb& icb);
  bool CopyData(const std::vector<Extent>& extents, std::uint64_t size, velOutputStream* stream,
                std::vector<std::uint8_t>* out, const std::string& path);
  void ReadDirectory(velDiskImageFile& folder, const Icb& icb);
  void StoreData(velDiskImageFile& entry, Icb& icb);
  Icb DataOf(const velDiskImageFile& entry) const;
  void ClearOtherTrees() override;

  std::uint32_t m_udfBlock = 2048;
  std::int64_t m_udfBlocks = 0;  // blocks of the volume in the file
  std::int64_t m_anchorBlock = -1;
  // The main and reserve volume descriptor sequences: first block and bytes.
  struct SequenceExtent {
    std::uint32_t location = 0, length = 0;
  };
  SequenceExtent m_mainSequence, m_reserveSequence;
  std::array<std::uint8_t, 512> m_primary{};
  std::vector<std::uint8_t> m_logical;  // the logical volume descriptor
  struct PartitionDescriptor {
    std::uint16_t number;
    std::int64_t start, length;
    std::uint32_t access;
  };
  std::vector<PartitionDescriptor> m_partitionDescriptors;
  Address m_fileSet, m_rootIcb;
  bool m_hasLogical = false, m_hasPrimary = false, m_hasFileSet = false;
  bool m_opening = false;
  bool m_volumeRead = false;  // ReadUdfVolume ran for this file
  bool m_udfLoaded = false;

  std::vector<std::uint8_t> m_icbBlock;  // the block ReadIcb reads into, kept between calls
  std::vector<Extent> m_extents;
  std::vector<std::uint8_t> m_embedded;
  EntryData<DataRef> m_data{*this};
  std::unordered_set<std::uint64_t> m_loadedFolders;  // ICB addresses of folders entered
  int m_depth = 0;
  bool m_readMirror = false;  // metadata partitions are read through their mirror
  bool m_mirrorNoted = false;
};

// Makes the UDF reader the one the detection hands UDF and CD images to.
void RegisterUdfReader();

}  // namespace vel
