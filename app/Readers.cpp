#include "app/Readers.h"

#include "fat/vel_DiskImageFAT.h"
#include "iso/vel_DiskImageIso.h"

namespace vel {

void RegisterReaders() {
  RegisterFatReader();
  RegisterIsoReader();
}

}  // namespace vel
