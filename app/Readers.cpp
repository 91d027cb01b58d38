#include "app/Readers.h"

#include "container/ContainerFormats.h"
#include "exfat/vel_DiskImageExfat.h"
#include "fat/vel_DiskImageFAT.h"
#include "iso/vel_DiskImageIso.h"
#include "ntfs/vel_DiskImageNtfs.h"
#include "udf/vel_DiskImageUdf.h"

namespace vel {

void RegisterReaders() {
  RegisterFatReader();
  RegisterIsoReader();
  RegisterExfatReader();
  RegisterNtfsReader();
  RegisterUdfReader();  // after the CD reader: it takes CDs too, for their UDF side
  RegisterContainerFormats();
}

}  // namespace vel
