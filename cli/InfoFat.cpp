#include "cli/FileSystemInfo.h"

namespace vel::cli {

// TODO: the fields of the Fat reader.
void AddFatInfo(velDiskImage&, JsonWriter*, InfoLines*) {}

}  // namespace vel::cli
