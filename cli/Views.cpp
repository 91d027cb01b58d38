#include "cli/Views.h"

namespace vel::cli {
namespace {

constexpr const char* kViews[] = {"iso9660", "joliet", "rockridge", "udf", "exfat", "ext", "tracks"};

}  // namespace

bool UsesShortNames(velDiskImage& image, const Args& args) {
  return args.Has("--short") && image.HasNameView("fat-short");
}

bool ApplyView(velDiskImage& image, const Args& args) {
  const auto wanted = args.Value("--view");
  if (!wanted) return true;
  const char* known = nullptr;
  for (const char* name : kViews)
    if (*wanted == name) known = name;
  if (!known) {
    PrintError(image.FileName + ": unknown view '" + *wanted +
               "' (iso9660, joliet, rockridge, udf, exfat, ext or tracks)");
    return false;
  }
  // Only a CD image set has its tracks: asked of any other image, say so.
  if (std::string_view(known) == "tracks" && !image.HasNameView(known)) {
    PrintError(image.FileName + ": the image has no tracks view (only a CD image set, such as a cue sheet, has)");
    return false;
  }
  if (!image.HasNameView(known)) return true;  // FAT images have their own views
  if (!image.SelectNameView(known)) {
    PrintError(image.FileName + ": the image has no " + known + " view");
    return false;
  }
  return true;
}

std::string ViewName(velDiskImage& image, const Args& args) {
  if (image.HasNameView("fat-short")) return UsesShortNames(image, args) ? "fat-short" : "fat-long";
  const std::string current = image.CurrentNameView();
  return current.empty() ? "iso9660" : current;
}

}  // namespace vel::cli
