#include "container/ContainerFormats.h"

#include "container/Probes.h"

namespace vel {

void RegisterContainerFormats() {
  // Split parts first: the joined disk may itself be any of the others.
  RegisterContainer("split", ProbeSplit);
  RegisterContainer("compressed", ProbeCompressed);
  RegisterContainer("qcow2", ProbeQcow2);
  RegisterContainer("vmdk", ProbeVmdk);
  RegisterContainer("vhdx", ProbeVhdx);
  RegisterContainer("vdi", ProbeVdi);
  RegisterContainer("android-sparse", ProbeAndroidSparse);
  RegisterContainer("ewf", ProbeEwf);
  // Last: its footer is at the end, where any disk may hold anything.
  RegisterContainer("vhd", ProbeVhd);
}

}  // namespace vel
