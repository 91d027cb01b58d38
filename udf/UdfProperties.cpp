#include "udf/UdfProperties.h"

#include <string>

namespace vel {

InfoRows UdfVolumeRows(const velDiskImageUdf& image) {
  InfoRows rows;
  if (!image.HasUdf) return rows;
  std::string partitions;
  for (const velDiskImageUdf::Partition& p : image.UdfPartitions)
    partitions += (partitions.empty() ? "" : ", ") + std::to_string(p.number) + " " + velDiskImageUdf::KindName(p.kind);
  rows.push_back({"UDF revision", image.UdfRevision});
  rows.push_back({"Volume identifier", image.UdfVolumeId});
  rows.push_back({"Logical volume identifier", image.UdfLogicalVolumeId});
  rows.push_back({"File set identifier", image.UdfFileSetId});
  rows.push_back({"Block size", std::to_string(image.UdfBlockSize)});
  rows.push_back({"Partitions", partitions});
  if (image.UdfRoot->IsFolder()) {
    std::int64_t folders = 0, files = 0;
    image.UdfRoot->CountEntries(folders, files);
    rows.push_back({"Folders", std::to_string(folders)});
    rows.push_back({"Files", std::to_string(files)});
  }
  std::string damage = image.UdfRoot->Damaged && image.UdfRoot->IsFolder() ? "the tree holds damaged entries" : "";
  for (const TVolumeProblem& problem : image.ProblemsOf(kUdfPart))
    damage += (damage.empty() ? "" : "; ") + problem.Text();
  rows.push_back({"Damage", damage.empty() ? "none" : damage});
  return rows;
}

}  // namespace vel
