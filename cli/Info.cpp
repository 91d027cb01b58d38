// info IMAGE: the image's own lines, then its containers and the facts of its
// partition table and its reader, printed as text or as JSON.
#include <charconv>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/Commands.h"
#include "cli/Damage.h"
#include "cli/FileSystemInfo.h"
#include "cli/ImageAccess.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/Views.h"
#include "image/PartitionedImage.h"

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

namespace {

// Every problem of the image, as a "problems" array of {where, what, why}; the
// text shows each part's problems among that part's facts.
void AddProblems(const velDiskImage& image, JsonWriter& json) {
  json.BeginArray("problems");
  for (const TVolumeProblem& p : image.Problems())
    json.BeginObject().String("where", p.Where).String("what", p.What).String("why", p.Why).EndObject();
  json.EndArray();
}

// The table the volume was found in, and its file system.
TFacts VolumeFacts(const velDiskImage& image) {
  TFacts facts = PartitionFacts(image);
  TFacts reader = image.Facts();
  facts.insert(facts.end(), std::make_move_iterator(reader.begin()), std::make_move_iterator(reader.end()));
  return facts;
}

}  // namespace

int RunInfo(const Args& args) {
  const std::string& path = args.Positional[0];
  int code = ExitOk;
  auto image = OpenForCli(path, args, code);
  if (!image) return code;
  const velDiskImageFile& root = *image->GetRoot();
  const TFacts facts = VolumeFacts(*image);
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
    AddFacts(facts, &w, nullptr);
    AddProblems(*image, w);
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
    AddFacts(facts, nullptr, &lines);
    // Values come from the image (labels, identifiers): control characters escaped.
    for (const auto& [name, value] : lines) {
      out += name + ": ";
      AppendControlsEscaped(value, out);
      out += '\n';
    }
  }
  WriteOutput(out);
  const std::string damage = DamageSummary(root);
  if (!damage.empty()) PrintError(path + ": " + damage);
  return root.Damaged || root.Incomplete || HasContainerProblems(*image) ? ExitFailed : ExitOk;
}

}  // namespace vel::cli
