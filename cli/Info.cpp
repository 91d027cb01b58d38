#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "image/FileFormats.h"

namespace vel::cli {

int RunInfo(const Args& args) {
  const std::string& path = args.Positional[0];
  const auto image = OpenDiskImage(path);
  if (!image->IsOpen) {
    PrintError(path + ": " +
               (image->OpenFailed ? "cannot open the file" : "the file format is not supported"));
    return ExitCannotOpen;
  }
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
        .EndObject();
    out += '\n';
  } else {
    auto line = [&](const char* name, const std::string& value) { out += std::string(name) + ": " + value + "\n"; };
    line("Image", path);
    line("Format", image->FormatName);
    line("File system", image->FileSystemName);
    line("File size", std::to_string(image->FileSize));
    line("Data offset", std::to_string(image->DataOffset));
    line("Sector size", std::to_string(image->SectorSize));
    line("Sector stride", std::to_string(image->SectorStride));
    line("Sectors per block", std::to_string(image->SectorsPerBlock));
    line("Sector count", std::to_string(image->SectorCount));
    line("Volume label", image->VolumeLabel);
    line("Damaged", root.Damaged ? "yes" : "no");
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return root.Damaged ? ExitFailed : ExitOk;
}

}  // namespace vel::cli
