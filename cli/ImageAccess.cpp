#include "cli/ImageAccess.h"

#include <unistd.h>

#include <charconv>

#include "cli/Log.h"
#include "cli/Progress.h"
#include "cli/Views.h"
#include "common/Paths.h"
#include "common/Text.h"
#include "extract/SafeNames.h"
#include "image/Containers.h"
#include "image/FileFormats.h"
#include "image/PartitionedImage.h"

namespace vel::cli {

namespace {

// The number of --partition, 0 when not given, -1 (after a message) when it is not
// a partition number.
int WantedPartition(const std::string& path, const Args& args) {
  const auto text = args.Value("--partition");
  if (!text) return 0;
  int number = 0;
  // from_chars stops at the first character that is no digit, so the end test rejects "2x". "0"
  // and "-3" parse but fail the range test, and a number too large for int comes back as an error.
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
  if (error != std::errc() || end != text->data() + text->size() || number < 1) {
    PrintError(path + ": '" + *text + "' is not a partition number");
    return -1;
  }
  return number;
}

// The one message for a file no reader takes up, whatever the reason.
std::string NoFileSystemMessage(const std::string& path) {
  return "no file system found in " + path + "; vellicor-cli reads " + kFormatsRead;
}

std::string PartitionList(const velDiskImage& image) {
  std::string list;
  for (const DiskPartition& p : image.Partitions) list += (list.empty() ? "" : ", ") + PartitionCaption(p);
  return list;
}

// Checks the partition opened against --partition; false (with exitCode set and a
// message printed) when the command cannot go on.
bool CheckPartition(velDiskImage& image, const std::string& path, int wanted, int& exitCode) {
  // A partition that is not there cannot be opened: exit 3, like a missing file.
  if (wanted != 0 && image.Partitions.empty()) {
    PrintError(path + ": the image has no partition table, so no partition " + std::to_string(wanted));
    exitCode = ExitCannotOpen;
    return false;
  }
  if (wanted == 0 ? image.Partitions.empty() || image.HoldsFileSystem()
                  : image.CurrentPartition == wanted && image.HoldsFileSystem())
    return true;
  bool known = wanted == 0;
  for (const DiskPartition& p : image.Partitions) known = known || p.Number == wanted;
  if (!known) {
    PrintError(path + ": the image has no partition " + std::to_string(wanted) + " (it has " + PartitionList(image) +
               ")");
    exitCode = ExitCannotOpen;
    return false;
  }
  const std::string where = wanted == 0 ? "" : "partition " + std::to_string(wanted) + " of ";
  PrintError("no file system found in " + where + path + " (partitions: " + PartitionList(image) + ")");
  exitCode = ExitCannotOpen;
  return false;
}

void LogOpened(velDiskImage& image) {
  if (!LogEnabled()) return;
  if (!image.IsOpen) {
    Log(std::string("not opened") + (image.OpenFailed ? ": the file cannot be read" : ": no reader took it"));
    return;
  }
  Log("format " + Quoted(image.FormatName) + ", file system " + Quoted(image.FileSystemName) + ", " +
      std::to_string(image.FileSize) + " bytes, data at " + std::to_string(image.DataOffset) + ", " +
      std::to_string(image.SectorCount) + " sectors of " + std::to_string(image.SectorSize) + " bytes");
  for (const DiskPartition& p : image.Partitions)
    Log(PartitionCaption(p) + (p.Number == image.CurrentPartition ? " (opened)" : ""));
  if (image.RootUnreadable) Log("the root folder is unreadable");
}

}  // namespace

struct ContainerOpening::Bar {
  explicit Bar(bool enabled) : Progress(enabled) {}
  ProgressBar Progress;
  std::int64_t Shown = 0;
};

ContainerOpening::ContainerOpening(const Args& args)
    : m_bar(std::make_unique<Bar>(!args.Has("--quiet") && ::isatty(STDERR_FILENO))) {
  SetContainerProgress([bar = m_bar.get()](const std::string&, std::int64_t done, std::int64_t total) {
    bar->Progress.SetTotal(total > 0 ? total : done);
    bar->Progress.Add(done - bar->Shown);
    bar->Shown = done;
    return true;
  });
}

ContainerOpening::~ContainerOpening() {
  SetContainerProgress(nullptr);
  if (m_bar->Shown > 0) m_bar->Progress.Finish();
}

velDiskImage* OpenForCli(const std::string& path, const Args& args, int& exitCode) {
  static std::unique_ptr<velDiskImage> kept;
  const int wanted = WantedPartition(path, args);
  if (wanted < 0) {
    exitCode = ExitUsage;
    return nullptr;
  }
  if (PathExists(path) && !IsFolder(path) && !IsImageFileKind(path)) {
    PrintError(path + ": not a disk image file");
    exitCode = ExitCannotOpen;
    return nullptr;
  }
  Log("opening " + Quoted(path) + (wanted ? ", partition " + std::to_string(wanted) : std::string()));
  {
    const ContainerOpening opening(args);
    kept = OpenDiskImage(path, wanted, args.Value("--view").value_or(""));
  }
  velDiskImage* image = kept.get();
  LogOpened(*image);
  if (!image->IsOpen) {
    if (!PathExists(path))
      PrintError(path + ": no such file");
    else if (IsFolder(path))
      PrintError(path + ": is a folder, not an image file");
    else if (!image->OpenError.empty())
      PrintError(image->OpenError);
    else if (image->OpenFailed)
      PrintError(path + ": cannot open the file (access denied?)");
    else
      PrintError(NoFileSystemMessage(path));
    exitCode = ExitCannotOpen;
    return nullptr;
  }
  // Damage met in the partition table, whatever was opened: it may explain what
  // is missing, and never changes the exit code of an image that opened soundly.
  for (const TVolumeProblem& problem : image->ProblemsOf(kPartitionTablePart))
    PrintError(path + ": partition table: " + problem.Text());
  if (!CheckPartition(*image, path, wanted, exitCode)) return nullptr;
  if (image->NoFileSystem) {
    PrintError(NoFileSystemMessage(path));
    exitCode = ExitCannotOpen;
    return nullptr;
  }
  if (!ApplyView(*image, args)) {
    exitCode = ExitUsage;
    return nullptr;
  }
  if (image->RootUnreadable) PrintError(path + ": the root folder could not be read");
  Log("view " + Quoted(ViewName(*image, args)));
  exitCode = ExitOk;
  return image;
}

std::string DisplayName(const velDiskImageFile& entry, bool shortNames) { return SafeNameOf(entry, shortNames); }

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
    // The listed (safe) name first; a name as stored is taken where no listed
    // name matches, so that every name that needs no change works either way.
    velDiskImageFile* next = nullptr;
    if (const int i = FolderNames(*current, shortNames).Find(name); i >= 0) {
      next = current->Items(i);
    } else if (shortNames) {
      for (int k = 0; k < current->Count() && !next; ++k)
        if (current->Items(k)->ShortName() == name) next = current->Items(k);
    } else {
      next = current->FindChild(Utf8ToUtf16(name));
    }
    if (next && next->IsFolderLink()) next = nullptr;
    current = next;
  }
  return current;
}

}  // namespace vel::cli
