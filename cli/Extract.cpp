#include <unistd.h>

#include <cstdio>

#include "cli/Commands.h"
#include "cli/ImageAccess.h"
#include "cli/Progress.h"
#include "cli/Views.h"

namespace vel::cli {
namespace {

const char* ErrorText(std::uint32_t code) {
  switch (code) {
    case CannotCreateFolder: return "Error creating folder %s";
    case CannotCreateFile: return "Error creating file %s";
    default: return "Error extracting file %s";
  }
}

// The entries named after the destination, or every root entry when none is
// named; a name that is not found is reported and makes code ExitFailed.
std::vector<velDiskImageFile*> ChosenEntries(velDiskImage& image, const Args& args, bool shortNames, int& code) {
  std::vector<velDiskImageFile*> entries;
  velDiskImageFile* root = image.GetRoot();
  if (args.Positional.size() == 2) {
    for (int i = 0; i < root->Count(); ++i)
      if (!root->Items(i)->IsFolderLink()) entries.push_back(root->Items(i));
  }
  for (std::size_t i = 2; i < args.Positional.size(); ++i) {
    velDiskImageFile* e = FindPath(image, args.Positional[i], shortNames);
    if (!e) {
      PrintError(args.Positional[0] + ": no such path '" + args.Positional[i] + "'");
      code = ExitFailed;
      continue;
    }
    entries.push_back(e);
  }
  return entries;
}

std::uint8_t ExtractFlagsOf(const Args& args, bool shortNames) {
  std::uint8_t flags = 0;
  if (!args.Has("--no-dates")) flags |= PreserveDates;
  if (args.Has("--flat")) flags |= FlatNames;
  if (shortNames) flags |= ShortNames;
  return flags;
}

// Progress on the bar, errors and replaced names on stderr, done files with --verbose.
void ReportExtraction(velDiskImage& image, const std::string& imagePath, ProgressBar& progress, bool verbose) {
  image.OnExtractNotify = [&progress, imagePath, verbose](velDiskImage&, ExtractNotifyKind kind,
                                                          const std::string& path, std::uint32_t value, bool&) {
    switch (kind) {
      case ExtractNotifyKind::BytesWritten:
      case ExtractNotifyKind::BytesSkipped: progress.Add(value); break;
      case ExtractNotifyKind::ExtractError: {
        char line[4096];
        std::snprintf(line, sizeof line, ErrorText(value), path.c_str());
        PrintError(imagePath + ": " + line);
        break;
      }
      case ExtractNotifyKind::NameReplaced: PrintError(imagePath + ": unsafe name written as '" + path + "'"); break;
      case ExtractNotifyKind::FileDone:
        if (verbose) std::printf("%s\n", path.c_str());
        break;
      default: break;
    }
  };
}

}  // namespace

int RunExtract(const Args& args) {
  const std::string& imagePath = args.Positional[0];
  const std::string& destination = args.Positional[1];
  if (args.Has("--overwrite") && args.Has("--skip-existing")) {
    PrintError("--overwrite and --skip-existing exclude each other");
    return ExitUsage;
  }
  int code = ExitOk;
  auto image = OpenForCli(imagePath, args, code);
  if (!image) return code;
  const bool shortNames = UsesShortNames(*image, args);
  const std::vector<velDiskImageFile*> entries = ChosenEntries(*image, args, shortNames, code);
  const std::uint8_t flags = ExtractFlagsOf(args, shortNames);

  ProgressBar progress(!args.Has("--quiet") && ::isatty(STDERR_FILENO));
  std::int64_t total = 0;
  bool damagedMet = false;
  for (const velDiskImageFile* e : entries) {
    total += e->TotalSize();
    damagedMet = damagedMet || e->Damaged;
  }
  progress.SetTotal(total);
  ReportExtraction(*image, imagePath, progress, args.Has("--verbose"));

  OverwriteAnswer answer = args.Has("--overwrite") ? OverwriteAnswer::YesToAll : OverwriteAnswer::None;
  bool result = true;
  for (velDiskImageFile* e : entries) {
    result = image->ExtractEntry(e, destination, answer, flags, e->Parent) && result;
    if (answer == OverwriteAnswer::Cancel) break;
  }
  progress.Finish();
  if (!result || damagedMet || image->RootUnreadable) code = ExitFailed;
  return code;
}

}  // namespace vel::cli
