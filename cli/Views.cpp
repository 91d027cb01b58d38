/*
 * Checks the view asked for against those the image offers, makes it current where needed, and
 * gives the name of the view in use. FAT names are the exception: they follow the arguments and
 * not the image's current view.
 */
#include "cli/Views.h"

#include <vector>

#include "cli/Output.h"

namespace vel::cli {
namespace {

// The views the image has, as --view and the JSON name them.
std::vector<std::string> AvailableViews(const velDiskImage& image) {
  std::vector<std::string> ids;
  for (const NameView& v : image.NameViews())
    if (v.Available) ids.emplace_back(v.Id);
  return ids;
}

}  // namespace

// Asking for short names on an image without them gives false, not an error.
bool UsesShortNames(velDiskImage& image, const Args& args) {
  return (args.Has("--short") || args.Value("--view") == "fat-short") && image.HasNameView("fat-short");
}

bool ApplyView(velDiskImage& image, const Args& args) {
  const auto wanted = args.Value("--view");
  if (!wanted) return true;
  const std::vector<std::string> views = AvailableViews(image);
  bool has = false;
  for (const std::string& id : views) has = has || id == *wanted;
  // FAT names are chosen per command (--short); every other view is made current.
  if (has && (wanted->starts_with("fat-") || image.CurrentNameView() == *wanted || image.SelectNameView(*wanted)))
    return true;
  std::string list;
  for (const std::string& id : views) list += (list.empty() ? "" : ", ") + id;
  std::string text = image.FileName + ": the image has no view '";
  // The name comes from the command line, so its control characters are escaped before it enters
  // the message.
  AppendEscaped(*wanted, text);
  PrintError(text + "'" + (list.empty() ? std::string(" (it has no name views)") : " (its views: " + list + ")"));
  return false;
}

std::string ViewName(velDiskImage& image, const Args& args) {
  // Having "fat-short" marks a FAT image, whose view the arguments decide.
  if (image.HasNameView("fat-short")) return UsesShortNames(image, args) ? "fat-short" : "fat-long";
  const std::string current = image.CurrentNameView();
  return current.empty() ? "iso9660" : current;
}

}  // namespace vel::cli
