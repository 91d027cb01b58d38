#pragma once
// The rows the image properties window shows for a UDF volume.
#include "image/ImageProperties.h"
#include "udf/vel_DiskImageUdf.h"

namespace vel {

// "UDF properties": revision, identifiers, block size, partitions, counts (of a
// tree loaded already) and the damage met in the volume; empty without UDF.
InfoRows UdfVolumeRows(const velDiskImageUdf& image);

}  // namespace vel
