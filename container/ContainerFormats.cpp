#include "container/ContainerFormats.h"

#include "image/Containers.h"

namespace vel {

void RegisterContainerFormats() {}

}  // namespace vel
