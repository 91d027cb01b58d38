#pragma once
// The partitioned disk every container test wraps: an MBR made by sfdisk, one
// FAT32 partition filled by mtools (a small file, a folder, and a 3 MB text file
// whose middle the damage tests aim at), made once per test program.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/Fixtures.h"

namespace vel::test {

struct ContainerDisk {
  std::unique_ptr<TempDir> Dir;
  std::string Disk;            // the raw disk
  std::string Listing;         // `ls -R` of it
  std::int64_t BigMiddle = 0;  // a byte of the disk in the middle of BIG.TXT's data
};

// The disk, made on first use; null (with the reason) when a tool is missing.
const ContainerDisk* SharedContainerDisk(std::string& why);

std::string Cli(const std::string& arguments, int* code = nullptr);
// Runs a command line with redirections and pipes; fails the test when it fails.
bool Shell(const std::string& command);
bool SameBytes(const std::string& a, const std::string& b);
std::uint64_t ReadBe64(const std::string& path, std::int64_t offset);
std::uint32_t ReadBe32(const std::string& path, std::int64_t offset);

}  // namespace vel::test
