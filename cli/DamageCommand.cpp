// damage IMAGE MAPFILE: which files and structures the bad and untried sectors of
// a capture's map hit.
#include <string>
#include <vector>

#include "capture/RescueMap.h"
#include "cli/Commands.h"
#include "cli/ImageAccess.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "common/Text.h"
#include "image/DamageReport.h"

namespace vel::cli {
namespace {

// A path given by the user, as valid UTF-8 for JSON.
std::string JsonSafe(const std::string& text) { return IsValidUtf8(text) ? text : Utf16ToUtf8(Utf8OrOemToUtf16(text)); }

// The untried bytes are not counted on their own: they are what is left of the report's damaged
// bytes once the map's bad sectors are taken off.
void PrintJson(const std::string& imagePath, const std::string& mapPath, const tqRescueMap& map,
               const TDamageReport& report) {
  std::string out;
  JsonWriter json(out);
  json.BeginObject()
      .String("image", JsonSafe(imagePath))
      .String("map", JsonSafe(mapPath))
      .Int("map_size", map.Size())
      .Int("bad_bytes", map.BytesWith(TMapStatus::BadSector))
      .Int("untried_bytes", report.DamagedBytes - map.BytesWith(TMapStatus::BadSector))
      .Bool("reader_can_tell", report.ReaderCanTell)
      .Bool("lost", report.AnythingLost());
  json.BeginArray("hits");
  for (const TDamageHit& hit : report.Hits) {
    json.BeginObject()
        .Plain("what", AreaKindText(hit.Kind))
        .String("name", hit.Name)
        .String("path", hit.Path)
        .Plain("risk", AreaRiskText(hit.Risk))
        .Int("size", hit.DataSize)
        .Int("image_offset", hit.ImageOffset)
        .Int("bytes", hit.Bytes)
        .Int("data_bytes", hit.DataBytes);
    // The key is left out when there is no text, so a reader of the JSON must treat it as
    // optional.
    if (!hit.EntryDamage.empty()) json.String("damage", hit.EntryDamage);
    json.BeginArray("ranges");
    for (const TByteRange& r : hit.Ranges) json.BeginObject().Int("offset", r.Start).Int("size", r.Size).EndObject();
    json.EndArray().EndObject();
  }
  json.EndArray().String("summary", DamageSummaryText(report)).EndObject();
  out += '\n';
  WriteOutput(out);
}

}  // namespace

// Turns the unfinished blocks of the map into byte ranges and has ReportDamage match them against
// the opened image; both output forms print that one report.
int RunDamage(const Args& args) {
  const std::string& imagePath = args.Positional[0];
  const std::string& mapPath = args.Positional[1];
  int code = ExitOk;
  velDiskImage* image = OpenForCli(imagePath, args, code);
  if (!image) return code;
  tqRescueMap map;
  std::string error;
  if (!map.Load(mapPath, error)) {
    PrintError(mapPath + ": " + error);
    return ExitCannotOpen;
  }
  // A map of another size is only reported: the run goes on and the exit code does not change.
  if (map.Size() != image->FileSize)
    PrintError(mapPath + ": the map covers " + std::to_string(map.Size()) + " bytes, the image " +
               std::to_string(image->FileSize));
  // Bad and untried blocks are treated alike here: of a finished block at 0 and a bad one of 512
  // bytes at 1024, only {1024, 512} is passed on.
  std::vector<TByteRange> damaged;
  for (const tqRescueMap::Block& b : map.Blocks())
    if (b.Status != TMapStatus::Finished) damaged.push_back({b.Pos, b.Size});
  const TDamageReport report = ReportDamage(*image, std::move(damaged));
  if (args.Has("--json")) {
    PrintJson(imagePath, mapPath, map, report);
  } else {
    std::string out;
    for (const TDamageHit& hit : report.Hits) {
      // Only the hit's text goes through the escaping; the newline is added afterwards so that it
      // stays a real line end.
      AppendEscaped(DamageHitText(hit), out);
      out += '\n';
    }
    out += "summary: " + DamageSummaryText(report) + "\n";
    WriteOutput(out);
  }
  // The exit code follows AnythingLost, not the number of hits, so a report can list hits and
  // still end with ExitOk.
  return report.AnythingLost() ? ExitFailed : ExitOk;
}

}  // namespace vel::cli
