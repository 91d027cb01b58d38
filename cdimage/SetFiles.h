#pragma once
// The files a sheet names, found beside the sheet. Names come from the sheet and
// are not trusted: a name is looked up below the sheet's folder only (an absolute
// name or one climbing out with ".." is taken by its last part), and a name whose
// exact spelling is missing matches a file that differs only in case, as sheets
// written on systems that ignore case need.
#include <functional>
#include <memory>
#include <string>

#include "image/ByteSource.h"

namespace vel {

// Opens a named file of a set; null with error set ("\"a.bin\" is missing").
using CdFileOpener = std::function<std::shared_ptr<velByteSource>(const std::string& name, std::string& error)>;

// The opener for the files beside sheetPath.
CdFileOpener SetFolderOpener(const std::string& sheetPath);
// The path of a file named relative to the sheet's folder, case matched; "" when
// there is none.
std::string FindSetFile(const std::string& folder, const std::string& name);
// A name from a set's sheet, fit for a message: control characters as "?".
std::string PrintableName(const std::string& name);
// The sheet's path with another extension (".img" for "disc.ccd"), matched by case.
std::string SiblingFile(const std::string& path, const std::string& extension);
// The lower-case extension of a path, with its dot (".cue"), or "".
std::string LowerExtension(const std::string& path);

}  // namespace vel
