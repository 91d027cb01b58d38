#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Damage.h"
#include "cli/FileSystemInfo.h"
#include "cli/ImageAccess.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/Views.h"

namespace vel::cli {

void AddFacts(const TFacts& facts, JsonWriter* json, InfoLines* lines) {
  // Per open group or list: whether it is a list, whose members have no keys.
  std::vector<bool> inList;
  for (const TFact& f : facts) {
    if (lines && !f.Label.empty()) lines->emplace_back(f.Label, f.Value);
    const bool scalar = f.Kind == FactKind::Text || f.Kind == FactKind::Integer || f.Kind == FactKind::Flag;
    if (!json || (scalar && f.Key.empty() && (inList.empty() || !inList.back()))) continue;
    if (f.Kind == FactKind::Group || f.Kind == FactKind::List) inList.push_back(f.Kind == FactKind::List);
    if ((f.Kind == FactKind::GroupEnd || f.Kind == FactKind::ListEnd) && !inList.empty()) inList.pop_back();
    switch (f.Kind) {
      case FactKind::Text: json->String(f.Key, f.Value); break;
      case FactKind::Integer: {
        std::int64_t value = 0;
        std::from_chars(f.Value.data(), f.Value.data() + f.Value.size(), value);
        json->Int(f.Key, value);
        break;
      }
      case FactKind::Flag: json->Bool(f.Key, f.Value == "yes"); break;
      case FactKind::Group: json->BeginObject(f.Key); break;
      case FactKind::GroupEnd: json->EndObject(); break;
      case FactKind::List: json->BeginArray(f.Key); break;
      case FactKind::ListEnd: json->EndArray(); break;
    }
  }
}

void AddProblems(const velDiskImage& image, JsonWriter* json, InfoLines* lines) {
  if (json) {
    json->BeginArray("problems");
    for (const TVolumeProblem& p : image.Problems())
      json->BeginObject().String("where", p.Where).String("what", p.What).String("why", p.Why).EndObject();
    json->EndArray();
  }
  if (lines)
    for (const TVolumeProblem& p : image.Problems()) lines->emplace_back(p.Where + " problem", p.Text());
}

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
    AddPartitionInfo(*image, &w, nullptr);
    AddFatInfo(*image, &w, nullptr);
    AddIsoInfo(*image, &w, nullptr);
    AddUdfInfo(*image, &w, nullptr);
    AddExfatInfo(*image, &w, nullptr);
    if (const velByteSource* source = image->Source()) AddFacts(source->Facts(), &w, nullptr);
    AddFacts(image->Facts(), &w, nullptr);
    AddProblems(*image, &w, nullptr);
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
    AddPartitionInfo(*image, nullptr, &lines);
    AddFatInfo(*image, nullptr, &lines);
    AddIsoInfo(*image, nullptr, &lines);
    AddUdfInfo(*image, nullptr, &lines);
    AddExfatInfo(*image, nullptr, &lines);
    if (const velByteSource* source = image->Source()) AddFacts(source->Facts(), nullptr, &lines);
    AddFacts(image->Facts(), nullptr, &lines);
    AddProblems(*image, nullptr, &lines);
    for (const auto& [name, value] : lines) out += name + ": " + value + "\n";
  }
  WriteOutput(out);
  const std::string damage = DamageSummary(root);
  if (!damage.empty()) PrintError(path + ": " + damage);
  return root.Damaged || root.Incomplete ? ExitFailed : ExitOk;
}

}  // namespace vel::cli
