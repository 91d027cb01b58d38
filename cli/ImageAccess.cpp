#include "cli/ImageAccess.h"

#include "cli/Views.h"
#include "common/Paths.h"
#include "common/Text.h"
#include "image/FileFormats.h"

namespace vel::cli {

velDiskImage* OpenForCli(const std::string& path, const Args& args, int& exitCode) {
  static std::unique_ptr<velDiskImage> kept;
  if (PathExists(path) && !IsFolder(path) && !IsImageFileKind(path)) {
    PrintError(path + ": not a disk image file");
    exitCode = ExitCannotOpen;
    return nullptr;
  }
  kept = OpenDiskImage(path, args.Value("--view").value_or(""));
  velDiskImage* image = kept.get();
  if (!image->IsOpen) {
    if (!PathExists(path))
      PrintError(path + ": no such file");
    else if (IsFolder(path))
      PrintError(path + ": is a folder, not an image file");
    else if (image->OpenFailed)
      PrintError(path + ": cannot open the file (access denied?)");
    else
      PrintError(path + ": the file format is not supported");
    exitCode = ExitCannotOpen;
    return nullptr;
  }
  if (image->NoFileSystem) {
    PrintError("no file system found in " + path);
    exitCode = ExitCannotOpen;
    return nullptr;
  }
  if (!ApplyView(*image, args)) {
    exitCode = ExitUsage;
    return nullptr;
  }
  if (image->RootUnreadable) PrintError(path + ": the root folder could not be read");
  exitCode = ExitOk;
  return image;
}

std::string DisplayName(const velDiskImageFile& entry, bool shortNames) {
  return shortNames ? entry.ShortName : Utf16ToUtf8(entry.Name);
}

velDiskImageFile* FindPath(velDiskImage& image, const std::string& path, bool shortNames) {
  velDiskImageFile* current = image.GetRoot();
  std::size_t pos = 0;
  while (current && pos < path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(pos, end - pos);
    pos = end + 1;
    if (name.empty()) continue;
    if (!current->IsFolder()) return nullptr;
    velDiskImageFile* next = nullptr;
    if (shortNames) {
      for (int i = 0; i < current->Count() && !next; ++i)
        if (current->Items(i)->ShortName == name) next = current->Items(i);
    } else {
      next = current->FindChild(Utf8ToUtf16(name));
    }
    current = next;
  }
  return current;
}

}  // namespace vel::cli
