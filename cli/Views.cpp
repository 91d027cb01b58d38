#include "cli/Views.h"

#include "fat/vel_DiskImageFAT.h"
#include "iso/vel_DiskImageIso.h"

namespace vel::cli {
namespace {

struct ViewText {
  const char* name;
  std::int32_t view;
};
constexpr ViewText kViews[] = {{"iso9660", velDiskImageIso::ViewIso9660},
                               {"joliet", velDiskImageIso::ViewJoliet},
                               {"rockridge", velDiskImageIso::ViewRockRidge}};

}  // namespace

bool UsesShortNames(velDiskImage& image, const Args& args) {
  return args.Has("--short") && dynamic_cast<velDiskImageFAT*>(&image) != nullptr;
}

bool ApplyView(velDiskImage& image, const Args& args) {
  const auto wanted = args.Value("--view");
  if (!wanted) return true;
  const ViewText* text = nullptr;
  for (const ViewText& v : kViews)
    if (*wanted == v.name) text = &v;
  if (!text) {
    PrintError(image.FileName + ": unknown view '" + *wanted + "' (iso9660, joliet or rockridge)");
    return false;
  }
  auto* iso = dynamic_cast<velDiskImageIso*>(&image);
  if (!iso) return true;  // FAT images have one view
  if (!iso->SelectView(text->view)) {
    PrintError(image.FileName + ": the image has no " + text->name + " view");
    return false;
  }
  return true;
}

std::string ViewName(velDiskImage& image, const Args& args) {
  if (dynamic_cast<velDiskImageFAT*>(&image)) return UsesShortNames(image, args) ? "fat-short" : "fat-long";
  if (auto* iso = dynamic_cast<velDiskImageIso*>(&image))
    for (const ViewText& v : kViews)
      if (iso->View == v.view) return v.name;
  return "iso9660";
}

}  // namespace vel::cli
