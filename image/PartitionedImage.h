#pragma once
// The partition tables of disk images, and of CDs that also carry one.
#include <vector>

#include "image/vel_DiskImage.h"

namespace vel {

inline constexpr char kPartitionedFormatName[] = "Partitioned disk image";

// Reads the partition table of the image's file into image.Partitions and
// image.PartitionProblems, and offers every partition to the readers' content
// probes, whatever its type code. False (the image left as it is) when the file
// holds no table. hybrid: the file is a CD, whose table may start a partition at
// sector 0.
bool ReadPartitions(velDiskImage& image, bool hybrid);

// The partition opened when none is asked for: the first whose content a reader
// recognised, partitions whose type code names FAT before the others; 0 for none.
int DefaultPartition(const std::vector<DiskPartition>& partitions);

}  // namespace vel
