/*
 * Declares the entry points of the command line tool's commands, which take the parsed arguments
 * and return an exit code.
 */
#pragma once
#include "cli/Args.h"

namespace vel::cli {

int RunInfo(const Args& args);
int RunList(const Args& args);
int RunCat(const Args& args);
int RunExtract(const Args& args);
int RunDrives(const Args& args);
int RunCapture(const Args& args);
int RunWrite(const Args& args);
int RunDamage(const Args& args);
int RunExport(const Args& args);

}  // namespace vel::cli
