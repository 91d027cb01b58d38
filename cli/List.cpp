#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/Damage.h"
#include "cli/EntryDamage.h"
#include "cli/ImageAccess.h"
#include "cli/Json.h"
#include "cli/Log.h"
#include "cli/Output.h"
#include "cli/Views.h"
#include "common/DateTime.h"
#include "common/Text.h"
#include "extract/SafeNames.h"

namespace vel::cli {
namespace {

struct Lister {
  bool json;
  bool recursive;
  bool shortNames;
  JsonWriter* writer;
  std::string& out;
  velDiskImage* image;
  DamageLines& damageLines;
  std::int64_t damaged = 0;                               // listed entries marked damaged
  std::string name{}, modified{}, created{}, accessed{};  // reused for every entry

  // path: the entry's listed (safe) path; listedName: its last component.
  void Entry(const velDiskImageFile& e, const std::string& path, std::string_view listedName) {
    if (e.Damaged) {
      ++damaged;
      damageLines.Note(e, path);
    }
    name.clear();
    if (shortNames)
      name = e.ShortName;
    else
      AppendUtf8(e.Name, name);
    if (json) {
      for (std::string* s : {&modified, &created, &accessed}) s->clear();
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
      if (e.Damaged) writer->String("damage", DamageReasonOf(*image, e));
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
      // The name as stored, where it is listed under another.
      if (name != listedName) {
        out += "  (stored as \"";
        AppendEscaped(name, out);
        out += "\")";
      }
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
    const FolderNames names(folder, shortNames);
    for (int i = 0; i < folder.Count(); ++i) {
      const velDiskImageFile& child = *folder.Items(i);
      if (child.IsFolderLink()) continue;  // as extraction passes them over
      path += names.Name(i);
      Entry(child, path, names.Name(i));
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
    PrintError(imagePath + ": no such path " + Quoted(where));
    return ExitFailed;
  }
  const velDiskImageFile& root = *image->GetRoot();
  std::string out;
  JsonWriter writer(out);
  DamageLines damageLines(*image, imagePath);
  Lister lister{args.Has("--json"), args.Has("-R") || args.Has("--recursive"), shortNames, &writer, out, image,
                damageLines};
  const bool listsFolder = start->IsFolder() || start == image->GetRoot();
  // The listed folder's own damage is damage like an entry's: the root's too.
  const bool folderDamaged = listsFolder && DamagedItself(*image, *start);
  if (folderDamaged) damageLines.Note(*start, start == &root ? "" : where);
  if (lister.json) {
    writer.BeginObject()
        .String("image", imagePath)
        .String("format", image->FormatName)
        .String("file_system", image->FileSystemName)
        .String("view", ViewName(*image, args))
        .String("volume_label", image->VolumeLabel)
        .Bool("incomplete", root.Incomplete)
        .Bool("damaged", folderDamaged);
    if (folderDamaged) writer.String("damage", DamageReasonOf(*image, *start));
    writer.BeginArray("entries");
  }
  std::string path;
  if (listsFolder) {
    lister.Folder(*start, path);
  } else {
    const std::string name = DisplayName(*start, shortNames);
    lister.Entry(*start, name, name);
  }
  if (lister.json) {
    writer.EndArray().EndObject();
    out += '\n';
  }
  lister.Flush();
  damageLines.Finish();
  if (lister.damaged > 0)
    PrintError(imagePath + ": " + std::to_string(lister.damaged) +
               (lister.damaged == 1 ? " listed entry is damaged" : " listed entries are damaged"));
  if (root.Incomplete) PrintError(imagePath + ": the folder tree could not be read completely");
  const bool failed = lister.damaged > 0 || root.Incomplete || root.Damaged || folderDamaged;
  // Damage outside what was listed still fails the run, and says where it is.
  if (failed && !damageLines.Said() && lister.damaged == 0 && !root.Incomplete)
    PrintError(imagePath + ": " + DamageSummary(root) + " outside the listed folder");
  return failed ? ExitFailed : ExitOk;
}

}  // namespace vel::cli
