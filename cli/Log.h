#pragma once
// What a command does, line by line on standard error, when --verbose is given:
// enough for a bug report to say which file, format, partition, view and device
// were used and how long each step took.
#include <string>

namespace vel::cli {

void EnableLog();
bool LogEnabled();
// "vellicor-cli: [0.012 s] <line>", the time counted from the start of the command.
void Log(const std::string& line);
// The name as a log line may show it: in quotes, control characters escaped.
std::string Quoted(const std::string& name);

}  // namespace vel::cli
