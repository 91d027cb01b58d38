#pragma once
// The probes of this folder's containers, registered by RegisterContainerFormats
// in the order they are declared here.
#include <memory>
#include <string>

#include "image/Containers.h"

namespace vel {

using ProbeArgs = const std::shared_ptr<velByteSource>&;

ContainerOpen ProbeQcow2(ProbeArgs outer, const std::string& fileName);
ContainerOpen ProbeVhd(ProbeArgs outer, const std::string& fileName);
ContainerOpen ProbeVhdx(ProbeArgs outer, const std::string& fileName);
ContainerOpen ProbeVdi(ProbeArgs outer, const std::string& fileName);
ContainerOpen ProbeVmdk(ProbeArgs outer, const std::string& fileName);
ContainerOpen ProbeAndroidSparse(ProbeArgs outer, const std::string& fileName);
ContainerOpen ProbeEwf(ProbeArgs outer, const std::string& fileName);
ContainerOpen ProbeCompressed(ProbeArgs outer, const std::string& fileName);
ContainerOpen ProbeSplit(ProbeArgs outer, const std::string& fileName);

}  // namespace vel
