#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/Damage.h"
#include "cli/FileSystemInfo.h"
#include "cli/ImageAccess.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/Views.h"

namespace vel::cli {

int RunInfo(const Args& args) {
  const std::string& path = args.Positional[0];
  int code = ExitOk;
  auto image = OpenForCli(path, args, code);
  if (!image) return code;
  const velDiskImageFile& root = *image->GetRoot();
  std::string out;
  if (args.Has("--json")) {
    JsonWriter w(out);
    w.BeginObject()
        .String("image", path)
        .String("format", image->FormatName)
        .String("file_system", image->FileSystemName)
        .Int("file_size", image->FileSize)
        .Int("data_offset", image->DataOffset)
        .Int("sector_size", image->SectorSize)
        .Int("sector_stride", image->SectorStride)
        .Int("sectors_per_block", image->SectorsPerBlock)
        .Int("sector_count", image->SectorCount)
        .String("volume_label", image->VolumeLabel)
        .Int("media_kind", image->MediaKind)
        .Bool("damaged", root.Damaged)
        .Bool("incomplete", root.Incomplete);
    AddContainerInfo(*image, &w, nullptr);
    AddPartitionInfo(*image, &w, nullptr);
    AddFatInfo(*image, &w, nullptr);
    AddIsoInfo(*image, &w, nullptr);
    AddUdfInfo(*image, &w, nullptr);
    AddExfatInfo(*image, &w, nullptr);
    w.EndObject();
    out += '\n';
  } else {
    InfoLines lines = {
        {"Image", path},
        {"Format", image->FormatName},
        {"File system", image->FileSystemName},
        {"File size", std::to_string(image->FileSize)},
        {"Data offset", std::to_string(image->DataOffset)},
        {"Sector size", std::to_string(image->SectorSize)},
        {"Sector stride", std::to_string(image->SectorStride)},
        {"Sectors per block", std::to_string(image->SectorsPerBlock)},
        {"Sector count", std::to_string(image->SectorCount)},
        {"Volume label", image->VolumeLabel},
        {"Damaged", root.Damaged ? "yes" : "no"},
    };
    AddContainerInfo(*image, nullptr, &lines);
    AddPartitionInfo(*image, nullptr, &lines);
    AddFatInfo(*image, nullptr, &lines);
    AddIsoInfo(*image, nullptr, &lines);
    AddUdfInfo(*image, nullptr, &lines);
    AddExfatInfo(*image, nullptr, &lines);
    for (const auto& [name, value] : lines) out += name + ": " + value + "\n";
  }
  WriteOutput(out);
  const std::string damage = DamageSummary(root);
  if (!damage.empty()) PrintError(path + ": " + damage);
  return root.Damaged || root.Incomplete || HasContainerProblems(*image) ? ExitFailed : ExitOk;
}

}  // namespace vel::cli
