#include "cli/FileSystemInfo.h"

namespace vel::cli {

// TODO: the fields of the Iso reader.
void AddIsoInfo(velDiskImage&, JsonWriter*, InfoLines*) {}

}  // namespace vel::cli
