#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/ImageAccess.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/Views.h"
#include "common/DateTime.h"
#include "common/Text.h"

namespace vel::cli {
namespace {

struct Lister {
  bool json;
  bool recursive;
  bool shortNames;
  JsonWriter* writer;
  std::string& out;
  velDiskImage* image;
  std::int64_t damaged = 0;                               // listed entries marked damaged
  std::string name{}, modified{}, created{}, accessed{};  // reused for every entry

  void Entry(const velDiskImageFile& e, const std::string& path) {
    damaged += e.Damaged ? 1 : 0;
    if (json) {
      for (std::string* s : {&name, &modified, &created, &accessed}) s->clear();
      if (shortNames)
        name = e.ShortName;
      else
        AppendUtf8(e.Name, name);
      // A CD records one date per entry: the three are mostly the same.
      AppendIsoDateTimeText(e.Modified, modified);
      if (e.Created == e.Modified)
        created = modified;
      else
        AppendIsoDateTimeText(e.Created, created);
      if (e.Accessed == e.Modified)
        accessed = modified;
      else
        AppendIsoDateTimeText(e.Accessed, accessed);
      writer->BeginObject()
          .String("path", path)
          .String("name", name)
          .String("short_name", e.ShortName.empty() ? std::string_view(name) : std::string_view(e.ShortName))
          .Bool("is_dir", e.IsFolder())
          .Int("size", e.Size)
          .Int("attributes", e.Attributes)
          .Plain("modified", modified)
          .Plain("created", created)
          .Plain("accessed", accessed)
          .Int("first_block", e.FirstBlock)
          .Int("record_offset", e.RecordOffset)
          .Bool("damaged", e.Damaged)
          .Int("damage_flags", e.DamageFlags);
      if (e.Damaged) writer->String("damage", image->DamageReason(e));
      if (const std::string_view method = image->CompressionOf(e); !method.empty())
        writer->String("compressed", std::string(method));
      if (e.IsLink()) writer->String("link", e.LinkTarget);
      writer->EndObject();
    } else {
      const auto size = std::to_string(e.Size);
      out += e.IsFolder() ? 'd' : '-';
      out.append(size.size() < 13 ? 13 - size.size() : 1, ' ');
      out += size;
      out += ' ';
      AppendIsoDateTimeText(e.Modified, out);
      out += ' ';
      AppendEscaped(path, out);
      if (e.IsFolder()) out += '/';
      if (e.IsLink()) {
        out += " -> ";
        AppendEscaped(e.LinkTarget, out);
      }
      if (e.Damaged) out += "  [damaged]";
      out += '\n';
    }
    if (out.size() > (1 << 20)) Flush();
  }

  // path holds the folder's own path (with a trailing "/") and is restored on return.
  void Folder(const velDiskImageFile& folder, std::string& path) {
    const std::size_t base = path.size();
    for (int i = 0; i < folder.Count(); ++i) {
      const velDiskImageFile& child = *folder.Items(i);
      if (child.IsFolderLink()) continue;  // as extraction passes them over
      if (shortNames)
        path += child.ShortName;
      else
        AppendUtf8(child.Name, path);
      Entry(child, path);
      if (recursive && child.IsFolder()) {
        path += '/';
        Folder(child, path);
      }
      path.resize(base);
    }
  }

  void Flush() {
    WriteOutput(out);
    out.clear();
  }
};

}  // namespace

int RunList(const Args& args) {
  const std::string& imagePath = args.Positional[0];
  int code = ExitOk;
  auto image = OpenForCli(imagePath, args, code);
  if (!image) return code;
  const bool shortNames = UsesShortNames(*image, args);
  const std::string where = args.Positional.size() > 1 ? args.Positional[1] : "";
  velDiskImageFile* start = FindPath(*image, where, shortNames);
  if (!start) {
    PrintError(imagePath + ": no such path '" + where + "'");
    return ExitFailed;
  }
  const velDiskImageFile& root = *image->GetRoot();
  std::string out;
  JsonWriter writer(out);
  Lister lister{args.Has("--json"), args.Has("-R") || args.Has("--recursive"), shortNames, &writer, out, image};
  if (lister.json) {
    writer.BeginObject()
        .String("image", imagePath)
        .String("format", image->FormatName)
        .String("file_system", image->FileSystemName)
        .String("view", ViewName(*image, args))
        .String("volume_label", image->VolumeLabel)
        .Bool("incomplete", root.Incomplete)
        .BeginArray("entries");
  }
  std::string path;
  if (start->IsFolder() || start == image->GetRoot())
    lister.Folder(*start, path);
  else
    lister.Entry(*start, DisplayName(*start, shortNames));
  if (lister.json) {
    writer.EndArray().EndObject();
    out += '\n';
  }
  lister.Flush();
  if (lister.damaged > 0)
    PrintError(imagePath + ": " + std::to_string(lister.damaged) +
               (lister.damaged == 1 ? " listed entry is damaged" : " listed entries are damaged"));
  if (root.Incomplete) PrintError(imagePath + ": the folder tree could not be read completely");
  return lister.damaged > 0 || root.Incomplete || root.Damaged ? ExitFailed : ExitOk;
}

}  // namespace vel::cli
