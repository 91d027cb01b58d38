#pragma once
// The desktop program's command line: a lone image path, or
//   o [-q] image | e [-q] image [folder] | c [-q] drive image
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vel {

enum CommandMode : std::uint32_t {
  ModeOpen = 1,
  ModeExtract = 2,
  ModeCapture = 4,
  ModeQuiet = 0x80000000u,
};

struct CommandLine {
  std::uint32_t Mode = 0;
  std::string ImagePath;
  std::string Target;  // extract: the folder; capture: the drive
};

// args are the arguments after the program name. False when there is nothing to do;
// errors go through the global error description and ShowErrorDesc.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& result);

// "--help" or "-h", and "--version", as the first argument (the Linux habit beside
// the command letters): the text for standard output. None for any other line.
std::optional<std::string> StandardOptionText(const std::vector<std::string>& args);

// The path with every folder and the file name as the file system stores them.
std::string NormalizePathCase(const std::string& path);

// head := the text before the first separator; text loses everything up to and
// including it. Without a separator head is empty and text stays.
void SplitFirst(std::string& text, char separator, std::string& head);

}  // namespace vel
