#pragma once
#include "cli/Args.h"

namespace vel::cli {

int RunInfo(const Args& args);

}  // namespace vel::cli
