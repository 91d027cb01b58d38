#include "app/Readers.h"

#include "cdimage/TrackTree.h"
#include "container/ContainerFormats.h"
#include "exfat/vel_DiskImageExfat.h"
#include "ext/vel_DiskImageExt.h"
#include "fat/vel_DiskImageFAT.h"
#include "iso/vel_DiskImageIso.h"
#include "udf/vel_DiskImageUdf.h"

namespace vel {

void RegisterReaders() {
  RegisterFatReader();
  RegisterIsoReader();
  RegisterExfatReader();
  RegisterUdfReader();  // after the CD reader: it takes CDs too, for their UDF side
  RegisterExtReader();
  RegisterContainerFormats();
  RegisterCdImageSets();
}

}  // namespace vel
