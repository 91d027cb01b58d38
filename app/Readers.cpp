#include "app/Readers.h"

#include "exfat/vel_DiskImageExfat.h"
#include "fat/vel_DiskImageFAT.h"
#include "iso/vel_DiskImageIso.h"

namespace vel {

void RegisterReaders() {
  RegisterFatReader();
  RegisterIsoReader();
  RegisterExfatReader();
}

}  // namespace vel
