#pragma once
// The partition tables of disk images, and of CDs that also carry one.
#include <vector>

#include "image/vel_DiskImage.h"

namespace vel {

inline constexpr char kPartitionedFormatName[] = "Partitioned disk image";

// The part of the image that the damage met in a partition table belongs to; its
// problems stay with the disk when a partition is opened.
inline constexpr const char* kPartitionTablePart = "Partition table";

// Reads the partition table of the image's file into image.Partitions and the
// image's problems, and offers every partition to the readers' content
// probes, whatever its type code. False (the image left as it is) when the file
// holds no table. hybrid: the file is a CD, whose table may start a partition at
// sector 0.
bool ReadPartitions(velDiskImage& image, bool hybrid);

// The partition opened when none is asked for: the first whose content a reader
// recognised, partitions whose type code names FAT before the others; 0 for none.
int DefaultPartition(const std::vector<DiskPartition>& partitions);

// The partitions of info: the one shown, each partition, the table's problems.
TFacts PartitionFacts(const velDiskImage& image);
// Copies the problems of the partition table from one image to another.
void CopyPartitionProblems(const velDiskImage& from, velDiskImage& to);

}  // namespace vel
