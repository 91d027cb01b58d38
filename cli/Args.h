#pragma once
// The parsed arguments of one vellicor-cli command.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vel::cli {

struct Args {
  std::string Command;
  std::vector<std::string> Positional;
  std::set<std::string> Flags;                // "--json", "-R" as given
  std::map<std::string, std::string> Values;  // "--view" -> "joliet"
  std::vector<std::string> Raw;               // every argument after the command, as given

  bool Has(const std::string& flag) const { return Flags.count(flag) != 0; }
  std::optional<std::string> Value(const std::string& option) const {
    auto it = Values.find(option);
    if (it == Values.end()) return std::nullopt;
    return it->second;
  }
};

// Exit codes of the contract.
enum ExitCode : int { ExitOk = 0, ExitFailed = 1, ExitUsage = 2, ExitCannotOpen = 3 };

// The file systems the program reads, for the help and the messages.
constexpr const char* kFormatsRead =
    "FAT12, FAT16, FAT32, exFAT, ext2/3/4, NTFS, ISO 9660 (Joliet, Rock Ridge, El Torito) and UDF, plain or in MBR or "
    "GPT partitions";
// The containers and CD image sets it reads them from.
constexpr const char* kContainersRead =
    "raw, split, compressed (.gz, .xz, .zst, .bz2), qcow2, VMDK, VDI, VHD and Android sparse images, and CD image "
    "sets (.cue, .ccd, .chd)";

// Prints "vellicor-cli: <message>" on standard error.
void PrintError(const std::string& message);

}  // namespace vel::cli
