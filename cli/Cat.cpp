/*
 * Writes one file of an image to standard output. The path is looked up and folders are turned
 * down before any output; messages go through PrintError, so they do not mix with the data.
 */
#include <unistd.h>

#include "cli/Commands.h"
#include "cli/EntryDamage.h"
#include "cli/ImageAccess.h"
#include "cli/Log.h"
#include "cli/Output.h"
#include "cli/Views.h"
#include "extract/SafeNames.h"

namespace vel::cli {

// Needs two positional arguments, which are not checked here.
int RunCat(const Args& args) {
  const std::string& imagePath = args.Positional[0];
  const std::string& path = args.Positional[1];
  int code = ExitOk;
  auto image = OpenForCli(imagePath, args, code);
  if (!image) return code;
  velDiskImageFile* entry = FindPath(*image, path, UsesShortNames(*image, args));
  if (!entry) {
    PrintError(imagePath + ": no such path " + Quoted(path));
    return ExitFailed;
  }
  if (entry->IsFolder()) {
    PrintError(imagePath + ": " + Quoted(path) + " is a folder");
    return ExitFailed;
  }
  velFdStream out(STDOUT_FILENO);
  if (!image->ExtractToStream(*entry, out)) {
    // A failed write is tested first, because then the output is at fault and not the image.
    if (out.Errno()) {
      NoteOutputError(out.Errno());
      return ExitFailed;
    }
    PrintError(imagePath + ": cannot read all data of " + Quoted(path) +
               (entry->Damaged ? ": " + DamageReasonOf(*image, *entry) : std::string()));
    return ExitFailed;
  }
  // Extraction can succeed on an entry marked as damaged; the exit code must still tell scripts.
  if (!entry->Damaged) return ExitOk;
  // The data went out as far as it could be read; the damage is named all the same.
  DamageLines lines(*image, imagePath);
  lines.Note(*entry, SafePathOf(*entry, image->GetRoot(), UsesShortNames(*image, args)));
  return ExitFailed;
}

}  // namespace vel::cli
