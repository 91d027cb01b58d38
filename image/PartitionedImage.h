#pragma once
// Opening the file system inside a partitioned disk image.
#include "image/vel_DiskImage.h"

namespace vel {

inline constexpr char kPartitionedFormatName[] = "Partitioned disk image";

// Called when the reader did not take up sector 0: reads the partition table, notes
// which partitions hold a file system the reader takes up, and opens partition
// `wanted` (0: the first that holds one). Leaves the image as it is when the file
// holds no partition table.
void OpenPartitionedImage(velDiskImage& image, int wanted);

}  // namespace vel
