/*
 * Reports the partition table of an image as JSON, text lines or both, depending on which pointers
 * are set. The JSON spells out each partition's fields, while the text gives one summary line per
 * partition through PartitionText.
 */
#include <string>

#include "cli/FileSystemInfo.h"
#include "image/ImageProperties.h"

namespace vel::cli {

void AddPartitionInfo(velDiskImage& image, JsonWriter* json, InfoLines* lines) {
  // An image without partitions adds neither keys nor lines, so JSON readers must accept that
  // "partition" and "partitions" are missing.
  if (image.Partitions.empty()) return;
  if (json) {
    json->Int("partition", image.CurrentPartition).BeginArray("partitions");
    for (const DiskPartition& p : image.Partitions) {
      json->BeginObject()
          .Int("number", p.Number)
          .Int("start", p.Start)
          .Int("size", p.Size)
          .String("type", p.Type)
          .String("type_name", p.TypeName)
          .String("file_system", p.FileSystem)
          .Bool("holds_fat", p.HoldsFat())
          .Bool("past_end", p.PastEnd)
          .EndObject();
    }
    json->EndArray().BeginArray("partition_problems");
    // The empty key makes each problem a bare array element.
    for (const std::string& problem : image.PartitionProblems) json->String({}, problem);
    json->EndArray();
  }
  if (lines) {
    lines->emplace_back("Partition", std::to_string(image.CurrentPartition));
    for (const DiskPartition& p : image.Partitions)
      lines->emplace_back("Partition " + std::to_string(p.Number), PartitionText(p));
    for (const std::string& problem : image.PartitionProblems) lines->emplace_back("Partition table", problem);
  }
}

}  // namespace vel::cli
