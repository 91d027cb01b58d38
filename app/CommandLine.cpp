/*
 * Turns the program's arguments into a mode, an image path and a target. A lone argument is taken
 * as an image to open; with more, the first must be a one-letter command, one dash argument may
 * follow, and the rest are read by position. Bad commands and missing images are reported on the
 * spot through the global error description. An empty line and FirstRun also give false, but show
 * nothing. Paths of existing images are rewritten to their stored spelling folder by folder, by
 * looking into the directories.
 */
#include "app/CommandLine.h"

#include <dirent.h>

#include <cctype>

#include "common/ErrorDesc.h"
#include "common/Paths.h"

namespace vel {
namespace {

// format must contain "%s": the first one is replaced by arg, and replace() throws when find() has
// found none.
void Fail(const std::string& format, const std::string& arg, int number) {
  std::string text = format;
  text.replace(text.find("%s"), 2, arg);
  GlobalErrorDesc().SetError(text, 0, number, false);
  ShowErrorDesc(GlobalErrorDesc());
}

std::string Lower(std::string s) {
  // tolower() takes only unsigned char values and EOF, so bytes from 0x80 up must not arrive as
  // negative chars.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The name a folder stores for segment: the exact name when it exists, else the one
// entry that matches it ignoring case (there may be one on case-folding mounts).
std::string StoredName(const std::string& folder, const std::string& segment) {
  if (PathExists(IncludeTrailingBackslash(folder) + segment)) return segment;
  std::string found;
  // opendir() needs the current directory spelled as ".". A folder that cannot be opened leaves
  // found empty, like one without a match.
  if (DIR* d = ::opendir(folder.empty() ? "." : folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (Lower(e->d_name) == Lower(segment)) {
        found = e->d_name;
        break;
      }
    }
    ::closedir(d);
  }
  return found;
}

}  // namespace

void SplitFirst(std::string& text, char separator, std::string& head) {
  const std::size_t pos = text.find(separator);
  if (pos == std::string::npos) {
    head.clear();
    return;
  }
  // "a/b/c" gives head "a" and leaves "b/c"; a leading separator gives an empty head.
  head = text.substr(0, pos);
  text.erase(0, pos + 1);
}

std::string NormalizePathCase(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folderPart = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  // The leading slash is kept apart because the loop below skips empty segments and would lose it.
  const std::string drive = !path.empty() && path[0] == '/' ? "/" : "";
  std::string name;
  if (IsRegularFile(path) || (PathExists(path) && !IsFolder(path)))
    name = StoredName(folderPart, path.substr(slash == std::string::npos ? 0 : slash + 1));

  std::string rest = folderPart;
  if (!drive.empty()) rest.erase(0, drive.size());
  std::string result, running = drive, segment;
  // A rest that is not empty ends in '/', so SplitFirst finds a separator each round and shortens
  // it; without that slash the loop would not end.
  while (!rest.empty()) {
    SplitFirst(rest, '/', segment);
    if (segment.empty()) continue;
    // For "/mnt/CD/a.iso" with "cd" on the disk, "mnt" is looked up in "/", then "CD" in "/mnt/",
    // and result grows to "mnt/cd/".
    const std::string stored = StoredName(running, segment);
    const std::string candidate = running + stored;
    if (!stored.empty() && IsFolder(candidate)) {
      result += stored + '/';
      running = candidate + '/';
    } else {
      running += segment + '/';
    }
  }
  return drive + result + name;
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& r) {
  r = CommandLine{};
  // Reading past the end gives an empty string, so the positions below need no bounds checks.
  auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
  if (args.empty()) return false;
  if (args.size() == 1) {
    if (args[0] == "FirstRun") return false;
    r.Mode = ModeOpen;
    // A lone path that does not exist is passed on as typed; the command form below reports it
    // instead.
    r.ImagePath = PathExists(args[0]) && !IsFolder(args[0]) ? NormalizePathCase(args[0]) : args[0];
    return true;
  }
  const std::string letter = args[0].size() == 1 ? Lower(args[0]) : "";
  if (letter == "o")
    r.Mode = ModeOpen;
  else if (letter == "e")
    r.Mode = ModeOpen | ModeExtract;
  else if (letter == "c")
    r.Mode = ModeCapture;
  else {
    Fail("Invalid command line parameter: '%s'", args[0], 1);
    return false;
  }
  std::size_t position = 1;
  // A second argument with a dash is used up as the option whatever it says, but only a first
  // letter q or Q sets ModeQuiet.
  if (!arg(1).empty() && arg(1)[0] == '-') {
    position = 2;
    if (Lower(arg(1).substr(1)).starts_with("q")) r.Mode |= ModeQuiet;
  }
  const bool capture = (r.Mode & ModeCapture) != 0;
  // In "c -q /dev/sr0 cd.iso" Target is argument 2 and the path argument 3; in "e cd.iso out" the
  // path is argument 1 and Target argument 2.
  if (capture) r.Target = arg(position++);
  const std::string path = arg(position);
  const bool exists = !path.empty() && PathExists(path) && !IsFolder(path);
  // A capture creates its image, so a path that does not exist yet is accepted as given.
  if (capture || exists) {
    r.ImagePath = exists ? NormalizePathCase(path) : path;
    if (!capture) r.Target = arg(position + 1);
    return true;
  }
  Fail("Unable to find the file '%s'", path, 2);
  return false;
}

std::optional<std::string> StandardOptionText(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  if (args[0] == "--version") return std::string("vellicor " VELLICOR_VERSION "\n");
  if (args[0] != "--help" && args[0] != "-h") return std::nullopt;
  return "Usage: vellicor [image]\n"
         "       vellicor o [-q] image            open an image\n"
         "       vellicor e [-q] image [folder]   extract the whole image (dates kept, nothing replaced)\n"
         "       vellicor c [-q] device image     capture a drive into image, then open it\n"
         "       vellicor FirstRun | LastRun      offer the file associations / give them back\n"
         "       vellicor --help | --version\n"
         "\n"
         "-q closes the program when the command is done. Without a display, use vellicor-cli.\n"
         "The manual: man vellicor.\n";
}

}  // namespace vel
