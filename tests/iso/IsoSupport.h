#pragma once
// CD fixtures made at test time by xorriso and genisoimage, and the listings of
// vellicor-cli and of the peer tools in one comparable form.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "iso/vel_DiskImageIso.h"
#include "tests/support/ImageHelpers.h"

namespace vel::test {

// Fills folder with the test tree: small and empty files, a name without an
// extension, a Rock Ridge name longer than 200 bytes, a tree 12 folders deep
// and a folder of 150 files whose records span several blocks.
void MakeSourceTree(const std::string& folder);

// path -> size of every file (folders: -1), "/"-separated, relative to the root.
using Listing = std::map<std::string, std::int64_t>;

// `vellicor-cli ls -R --json` of a view ("" for the image's first view).
Listing CliListing(const std::string& image, const std::string& view, int* exitCode = nullptr);
// The same as a peer tool sees it: bsdtar for "rockridge" (it follows relocated
// folders), `isoinfo -l` (-J) for "joliet" and "iso9660". ISO 9660 names lose
// their ";1" and the "." of an empty extension. rawPaths gets the peer's own path
// of each file, for PeerCat.
Listing PeerListing(const std::string& image, const std::string& view,
                    std::map<std::string, std::string>* rawPaths = nullptr);
// A file's data as the peer reads it: bsdtar -x for "rockridge", isoinfo -x otherwise.
std::string PeerCat(const std::string& image, const std::string& view, const std::string& rawPath);
// `vellicor-cli cat` of one file.
std::string CliCat(const std::string& image, const std::string& view, const std::string& path, int* exitCode = nullptr);

// Opens the image in this process, selects the view and copies one file out with
// ExtractToStream; *ok is its result.
std::string ExtractInProcess(const std::string& image, const std::string& view, const std::string& path, bool* ok);

std::string ReadText(const std::string& path);

// Opens a CD image the way the program does, with view ("" for its first) loaded
// first; null when it is not a CD image.
std::unique_ptr<velDiskImageIso> OpenIso(const std::string& path, const std::string& view = "");

}  // namespace vel::test
