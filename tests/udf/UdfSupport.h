#pragma once
// UDF fixtures made at test time (mkudffs and udfclient through
// tests/fixtures/make-udf.sh, genisoimage -udf), and helpers that find and patch
// descriptors in them.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vel::test {

// Whether mkudffs and udfclient are there (mkudffs is looked for in /usr/sbin too).
bool HaveUdfTools();
// Fills folder with the UDF test tree: small, empty and 3 MiB files, a folder of
// 60 files whose identifiers span several blocks, names with blanks, and fixed
// modification dates.
void MakeUdfSourceTree(const std::string& folder);
// tests/fixtures/make-udf.sh: an image of sizeMiB made by mkudffs with options,
// then filled from source by udfclient (when source is not empty).
bool MakeUdfImage(const std::string& out, const std::string& source, int sizeMiB, const std::string& options);

// path -> size (folders -1) of `vellicor-cli ls -R --json` in a view ("" default).
std::map<std::string, std::int64_t> UdfCliListing(const std::string& image, const std::string& view,
                                                  int* exitCode = nullptr);
// The same of a folder of the real file system.
std::map<std::string, std::int64_t> FolderListing(const std::string& folder);
// Whether two folders hold the same files with the same bytes (diff -r).
bool SameTree(const std::string& a, const std::string& b);

// Descriptors: the blocks (of blockSize) whose tag has id and a good checksum.
std::vector<std::int64_t> FindTags(const std::vector<std::uint8_t>& image, std::uint16_t id, std::uint32_t blockSize);
// Sets the checksum and CRC of the descriptor tag at offset after a patch.
void FixTag(std::vector<std::uint8_t>& image, std::size_t offset);
// The block of the first file entry (FE or EFE) whose information length is size.
std::optional<std::int64_t> FindFileEntry(const std::vector<std::uint8_t>& image, std::uint64_t size,
                                          std::uint32_t blockSize);
void PutLE16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v);
void PutLE32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v);

}  // namespace vel::test
