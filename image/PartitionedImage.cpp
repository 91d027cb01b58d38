/*
 * Ties the partition table to an image. ReadPartitions stores the list and lets the content probes
 * mark what each partition holds, DefaultPartition picks one by those marks, and SelectPartition
 * points the image at a partition and opens it again. PartitionFacts then reports the stored list
 * and the table's problems.
 */
#include "image/PartitionedImage.h"

#include "image/ImageProperties.h"
#include "image/ReaderRegistry.h"

namespace vel {

bool velDiskImage::HoldsFileSystem() const { return false; }

// An empty name means not recognised, so with this answer an image that has a stream refuses to
// switch partitions.
std::string velDiskImage::ProbeFileSystemAt(std::int64_t) { return {}; }

// False has two meanings: the early returns leave the image unchanged, while a false from the last
// line comes after its state was reset and Open was called.
bool velDiskImage::SelectPartition(int number) {
  const DiskPartition* partition = nullptr;
  for (const DiskPartition& p : Partitions)
    if (p.Number == number) partition = &p;
  if (!partition || partition->PastEnd) return false;
  // An open image switches only to a partition its own reader takes up; another
  // reader's partition is opened anew by OpenDiskImage.
  if (HasStream() && ProbeFileSystemAt(partition->Start).empty()) return false;
  // A copy, so that Open may change FileName without changing its own argument. The partition
  // pointer likewise is not used after Open, which could replace the list it points into.
  const std::string fileName = FileName;
  // The reader sets the sector geometry from what it finds there.
  DataOffset = partition->Start;
  SectorSize = 0;
  SectorsPerBlock = 1;
  SectorCount = 0;
  MediaKind = DriveNone;
  FileSystemName.clear();
  VolumeLabel.clear();
  CurrentPartition = number;
  Open(fileName);
  return HoldsFileSystem();
}

bool ReadPartitions(velDiskImage& image, bool hybrid) {
  const ImageBytesReader read = [&image](std::int64_t offset, void* out, std::size_t size) {
    return image.ReadFileAt(offset, out, size);
  };
  PartitionTable table = ReadPartitionTable(read, image.FileSize, hybrid);
  if (table.Scheme == PartitionScheme::None) return false;
  // Type codes name partitions, nothing more: sfdisk and fdisk give a new
  // partition type 0x83 (or "Linux filesystem") whatever is put in it.
  for (DiskPartition& p : table.Partitions)
    if (!p.PastEnd) p.Reader = ProbeContent(read, p.Start, &p.FileSystem);
  image.Partitions = std::move(table.Partitions);
  for (std::string& problem : table.Problems) image.AddProblem({}, kPartitionTablePart, std::move(problem));
  return true;
}

void CopyPartitionProblems(const velDiskImage& from, velDiskImage& to) {
  for (const TVolumeProblem& p : from.ProblemsOf(kPartitionTablePart)) to.AddProblem(p.What, p.Where, p.Why);
}

TFacts PartitionFacts(const velDiskImage& image) {
  if (image.Partitions.empty()) return {};
  TFacts facts = {IntegerFact("Partition", "partition", image.CurrentPartition), ListFact("partitions")};
  for (const DiskPartition& p : image.Partitions) {
    facts.insert(facts.end(), {
                                  GroupFact({}),
                                  IntegerFact({}, "number", p.Number),
                                  IntegerFact({}, "start", p.Start),
                                  IntegerFact({}, "size", p.Size),
                                  TextFact({}, "type", p.Type),
                                  TextFact({}, "type_name", p.TypeName),
                                  TextFact({}, "file_system", p.FileSystem),
                                  FlagFact({}, "holds_fat", p.HoldsFat()),
                                  FlagFact({}, "past_end", p.PastEnd),
                                  GroupEndFact(),
                              });
  }
  facts.push_back(ListEndFact());
  // The partitions are given twice: above as groups of keyed values without captions, here as
  // captioned lines without keys, the kind FactRows picks.
  for (const DiskPartition& p : image.Partitions)
    facts.push_back(TextFact("Partition " + std::to_string(p.Number), {}, PartitionText(p)));
  facts.push_back(ListFact("partition_problems"));
  for (const TVolumeProblem& p : image.ProblemsOf(kPartitionTablePart))
    facts.push_back(TextFact("Partition table", {}, p.Text()));
  facts.push_back(ListEndFact());
  return facts;
}

int DefaultPartition(const std::vector<DiskPartition>& partitions) {
  // The first pass takes only FAT-typed partitions, the second the others. If 1 has type 0x83 and
  // 2 has type 0x0C and both were recognised, 2 is chosen.
  for (const bool typedFat : {true, false})
    for (const DiskPartition& p : partitions)
      if (p.Reader != 0 && p.MayHoldFat == typedFat) return p.Number;
  return 0;
}

}  // namespace vel
