/*
 * Adds an image's UDF facts to a JSON writer, a list of text lines or both, and nothing at all if
 * the image has no UDF side. Counts, problems and the damage verdict are worked out once up front,
 * so the two outputs agree. JSON carries more: the file set identifier and each partition's
 * number, extent and readability are left out of the text.
 */
#include <string>

#include "cli/FileSystemInfo.h"
#include "udf/vel_DiskImageUdf.h"

namespace vel::cli {

void AddUdfInfo(velDiskImage& image, JsonWriter* json, InfoLines* lines) {
  auto* udf = dynamic_cast<velDiskImageUdf*>(&image);
  // This test must come before UdfRoot is dereferenced below.
  if (!udf || !udf->HasUdf) return;
  std::int64_t folders = 0, files = 0;
  udf->CountUdfEntries(folders, files);
  const std::vector<TVolumeProblem> problems = udf->ProblemsOf(kUdfPart);
  // One recorded problem is enough to report damage, even where the root itself is not marked.
  const bool damaged = udf->UdfRoot->Damaged || !problems.empty();
  std::string kinds;
  for (const velDiskImageUdf::Partition& p : udf->UdfPartitions)
    kinds += (kinds.empty() ? "" : ", ") + std::string(velDiskImageUdf::KindName(p.kind));
  if (json) {
    // The caller must have an object open: at top level the writer would put a bare key before the
    // brace.
    json->BeginObject("udf")
        .String("revision", udf->UdfRevision)
        .String("volume_id", udf->UdfVolumeId)
        .String("logical_volume_id", udf->UdfLogicalVolumeId)
        .String("file_set_id", udf->UdfFileSetId)
        .Int("block_size", udf->UdfBlockSize)
        .BeginArray("partitions");
    for (const velDiskImageUdf::Partition& p : udf->UdfPartitions) {
      json->BeginObject()
          .Int("number", p.number)
          .String("kind", velDiskImageUdf::KindName(p.kind))
          .Int("start", p.start)
          .Int("length", p.length)
          .Bool("readable", p.found)
          .EndObject();
    }
    json->EndArray().Int("folders", folders).Int("files", files).Bool("damaged", damaged).BeginArray("problems");
    for (const TVolumeProblem& problem : problems) json->String("", problem.Text());
    json->EndArray().EndObject();
  }
  if (lines) {
    lines->emplace_back("UDF revision", udf->UdfRevision);
    lines->emplace_back("UDF volume identifier", udf->UdfVolumeId);
    lines->emplace_back("UDF logical volume identifier", udf->UdfLogicalVolumeId);
    lines->emplace_back("UDF block size", std::to_string(udf->UdfBlockSize));
    lines->emplace_back("UDF partitions", kinds);
    lines->emplace_back("UDF folders", std::to_string(folders));
    lines->emplace_back("UDF files", std::to_string(files));
    lines->emplace_back("UDF damaged", damaged ? "yes" : "no");
    // Each problem gets its own line, so this label can repeat.
    for (const TVolumeProblem& problem : problems) lines->emplace_back("UDF problem", problem.Text());
  }
}

}  // namespace vel::cli
