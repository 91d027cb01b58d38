/*
 * Turns an opened UDF image into two reports: label and value rows for a window, and a flat run of
 * facts appended to those of the CD reader. Both read the public fields of the image and its
 * problems filed under kUdfPart, and both add nothing when HasUdf is false. They differ in cost:
 * the rows take a const image and count its tree as it stands, while the facts load the tree
 * first.
 */
#include "udf/UdfProperties.h"

#include <string>

namespace vel {

InfoRows UdfVolumeRows(const velDiskImageUdf& image) {
  InfoRows rows;
  if (!image.HasUdf) return rows;
  std::string partitions;
  // The number is the partition's, not the map's index, so two maps over one partition repeat it:
  // "0 physical, 0 metadata".
  for (const velDiskImageUdf::Partition& p : image.UdfPartitions)
    partitions += (partitions.empty() ? "" : ", ") + std::to_string(p.number) + " " + velDiskImageUdf::KindName(p.kind);
  rows.push_back({"UDF revision", image.UdfRevision});
  rows.push_back({"Volume identifier", image.UdfVolumeId});
  rows.push_back({"Logical volume identifier", image.UdfLogicalVolumeId});
  rows.push_back({"File set identifier", image.UdfFileSetId});
  rows.push_back({"Block size", std::to_string(image.UdfBlockSize)});
  rows.push_back({"Partitions", partitions});
  // A root that is not a folder gets no count rows at all, rather than zeros.
  if (image.UdfRoot->IsFolder()) {
    std::int64_t folders = 0, files = 0;
    image.UdfRoot->CountEntries(folders, files);
    rows.push_back({"Folders", std::to_string(folders)});
    rows.push_back({"Files", std::to_string(files)});
  }
  // Starts with the tree's own damage; the recorded problems follow, parted by "; ", and "none"
  // stands only when both are absent.
  std::string damage = image.UdfRoot->Damaged && image.UdfRoot->IsFolder() ? "the tree holds damaged entries" : "";
  for (const TVolumeProblem& problem : image.ProblemsOf(kUdfPart))
    damage += (damage.empty() ? "" : "; ") + problem.Text();
  rows.push_back({"Damage", damage.empty() ? "none" : damage});
  return rows;
}

}  // namespace vel

namespace vel {

TFacts velDiskImageUdf::Facts() const {
  TFacts facts = velDiskImageIso::Facts();
  if (!HasUdf) return facts;
  std::int64_t folders = 0, files = 0;
  // Counting loads the UDF tree the first time; the view shown stays.
  const_cast<velDiskImageUdf&>(*this).CountUdfEntries(folders, files);
  // Taken after the count, so that problems recorded while the tree loads are in the list too.
  const std::vector<TVolumeProblem> problems = ProblemsOf(kUdfPart);
  std::string kinds;
  // One of the two operands of + must be a std::string, as two char pointers cannot be added.
  for (const Partition& p : UdfPartitions) kinds += (kinds.empty() ? "" : ", ") + std::string(KindName(p.kind));
  // Groups and lists nest by order alone: "udf" and "partitions" stay open here and are closed
  // further down.
  facts.insert(facts.end(), {
                                GroupFact("udf"),
                                TextFact("UDF revision", "revision", UdfRevision),
                                TextFact("UDF volume identifier", "volume_id", UdfVolumeId),
                                TextFact("UDF logical volume identifier", "logical_volume_id", UdfLogicalVolumeId),
                                TextFact({}, "file_set_id", UdfFileSetId),
                                IntegerFact("UDF block size", "block_size", UdfBlockSize),
                                ListFact("partitions"),
                            });
  for (const Partition& p : UdfPartitions) {
    facts.insert(facts.end(), {
                                  GroupFact({}),
                                  IntegerFact({}, "number", p.number),
                                  TextFact({}, "kind", KindName(p.kind)),
                                  IntegerFact({}, "start", p.start),
                                  IntegerFact({}, "length", p.length),
                                  FlagFact({}, "readable", p.found),
                                  GroupEndFact(),
                              });
  }
  // The first end closes "partitions", so the totals belong to "udf" again.
  facts.insert(facts.end(), {
                                ListEndFact(),
                                TextFact("UDF partitions", {}, kinds),
                                IntegerFact("UDF folders", "folders", folders),
                                IntegerFact("UDF files", "files", files),
                                FlagFact("UDF damaged", "damaged", UdfRoot->Damaged || !problems.empty()),
                                ListFact("problems"),
                            });
  for (const TVolumeProblem& p : problems) facts.push_back(TextFact("UDF problem", {}, p.Text()));
  facts.push_back(ListEndFact());
  // Closes "udf", after the end of "problems".
  facts.push_back(GroupEndFact());
  return facts;
}

}  // namespace vel
