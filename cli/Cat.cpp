/*
 * Copies one file from an image to standard output. The path is resolved to an entry first, and
 * folders are refused before the output stream is set up.
 */
#include <unistd.h>

#include "cli/Commands.h"
#include "cli/ImageAccess.h"
#include "cli/Output.h"
#include "cli/Views.h"

namespace vel::cli {

int RunCat(const Args& args) {
  const std::string& imagePath = args.Positional[0];
  const std::string& path = args.Positional[1];
  int code = ExitOk;
  auto image = OpenForCli(imagePath, args, code);
  if (!image) return code;
  velDiskImageFile* entry = FindPath(*image, path, UsesShortNames(*image, args));
  if (!entry) {
    PrintError(imagePath + ": no such path '" + path + "'");
    return ExitFailed;
  }
  if (entry->IsFolder()) {
    PrintError(imagePath + ": '" + path + "' is a folder");
    return ExitFailed;
  }
  velFdStream out(STDOUT_FILENO);
  if (!image->ExtractToStream(*entry, out)) {
    // The output's errno is looked at first, so that a failed write is not reported as unreadable
    // image data.
    if (out.Errno()) {
      NoteOutputError(out.Errno());
      return ExitFailed;
    }
    PrintError(imagePath + ": cannot read all data of '" + path + "'");
    return ExitFailed;
  }
  // Even after a full copy, an entry marked damaged gives exit code 1.
  return entry->Damaged ? ExitFailed : ExitOk;
}

}  // namespace vel::cli
