#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "cli/Commands.h"
#include "cli/Damage.h"
#include "cli/EntryDamage.h"
#include "cli/ImageAccess.h"
#include "cli/Json.h"
#include "cli/Log.h"
#include "cli/Output.h"
#include "cli/Progress.h"
#include "cli/StopSignals.h"
#include "cli/Views.h"
#include "common/DateTime.h"
#include "common/Text.h"
#include "extract/SafeNames.h"
#include "records/ByteRuns.h"
#include "records/Dfxml.h"
#include "records/EntryHashing.h"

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
  std::int64_t damaged = 0;                   // listed entries marked damaged
  std::string name{}, modified{}, created{};  // reused for every entry
  // The JSON entry's strings that need escaping here, reused for every entry.
  std::string pathText{}, nameText{}, shortText{}, tail{};
  // --jsonl: one object a line, written as the tree is walked.
  bool jsonLines = false;
  // --hash: the digests of every listed file, in the order of kinds.
  const std::vector<DigestKind>* kinds = nullptr;
  const std::unordered_map<const velDiskImageFile*, TEntryDigests>* digests = nullptr;
  // --dfxml: the document, and where each file's bytes lie.
  velDfxmlWriter* dfxml = nullptr;
  const TByteRunMap* runs = nullptr;
  std::int64_t files = 0, folders = 0, bytes = 0;  // for the summary line
  int pathsNotUtf8 = 0;                            // components of the path being listed that are not UTF-8
  // The last date written as text: the entries of a folder mostly share one.
  TDateTime lastDate = 0;
  std::string lastDateText = FormatIsoDateTimeText(0);
  // --jsonl: what every entry's line starts with.
  const std::string lineHead = "{\"schema\":" + std::to_string(kJsonSchema) + ",\"type\":\"entry\",\"path\":\"";

  std::string_view DateText(TDateTime value) {
    if (value != lastDate) {
      lastDateText.clear();
      AppendIsoDateTimeText(value, lastDateText);
      lastDate = value;
    }
    return lastDateText;
  }

  const TEntryDigests* DigestsOf(const velDiskImageFile& e) const {
    if (!digests) return nullptr;
    auto it = digests->find(&e);
    return it == digests->end() ? nullptr : &it->second;
  }

  // path: the entry's listed (safe) path, escaped: the same escaped for the
  // listing (text or JSON), escapedName: its last component so; listedName: that
  // component; asStored: listedName is the stored name unchanged.
  void Entry(const velDiskImageFile& e, const std::string& path, std::string_view escaped, std::string_view escapedName,
             std::string_view listedName, bool asStored) {
    if (e.Damaged) {
      ++damaged;
      damageLines.Note(e, path);
    }
    // The name as stored: most are listed unchanged.
    std::string_view stored = listedName;
    if (!asStored) {
      name.clear();
      if (shortNames)
        name = e.ShortName();
      else
        e.Name.AppendUtf8(name);
      stored = name;
    }
    ++(e.IsFolder() ? folders : files);
    bytes = AddSizes(bytes, e.IsFolder() ? 0 : e.Size);  // sizes from the image can be anything
    const TEntryDigests* hashed = DigestsOf(e);
    static const std::vector<std::string> kNoDigests;
    if (dfxml) {
      auto found = runs ? runs->find(&e) : TByteRunMap::const_iterator{};
      dfxml->FileObject(e, path, runs && found != runs->end() ? &found->second : nullptr,
                        kinds ? *kinds : std::vector<DigestKind>{}, hashed ? hashed->Hex : kNoDigests);
      return;
    }
    if (json) {
      JsonEntry(e, path, escaped, escapedName, stored, asStored, hashed);
    } else {
      // The kind, the size right-aligned in 13 columns (at least one space), the
      // date: one append.
      char head[64];
      char size[24];
      const std::size_t digits = std::size_t(std::to_chars(size, size + sizeof size, e.Size).ptr - size);
      const std::size_t pad = digits < 13 ? 13 - digits : 1;
      const std::string_view date = DateText(e.Modified());
      std::size_t n = 0;
      head[n++] = e.IsFolder() ? 'd' : '-';
      std::memset(head + n, ' ', pad);
      n += pad;
      std::memcpy(head + n, size, digits);
      n += digits;
      head[n++] = ' ';
      if (date.size() + 2 <= sizeof head - n) {
        std::memcpy(head + n, date.data(), date.size());
        n += date.size();
        head[n++] = ' ';
        out.append(head, n);
      } else {
        out.append(head, n);
        out += date;
        out += ' ';
      }
      out += escaped;
      if (e.IsFolder()) out += '/';
      // The name as stored, where it is listed under another.
      if (stored != listedName) {
        out += "  (stored as \"";
        AppendEscaped(stored, out);
        out += "\")";
      }
      if (e.IsLink()) {
        out += " -> ";
        AppendEscaped(e.LinkTarget(), out);
      }
      if (e.Damaged) out += "  [damaged]";
      if (hashed && kinds)
        for (std::size_t k = 0; k < kinds->size() && k < hashed->Hex.size(); ++k)
          out += std::string("  ") + DigestName((*kinds)[k]) + "=" + hashed->Hex[k];
      out += '\n';
    }
    if (out.size() > kFlushAt) Flush();
  }

  template <std::size_t N>
  static void Put(char*& to, const char (&text)[N]) {
    std::memcpy(to, text, N - 1);
    to += N - 1;
  }
  static void Put(char*& to, std::string_view text) {
    std::memcpy(to, text.data(), text.size());
    to += text.size();
  }
  static void PutInt(char*& to, std::int64_t value) { to = std::to_chars(to, to + 20, value).ptr; }
  static void PutBool(char*& to, bool value) {
    if (value)
      Put(to, "true");
    else
      Put(to, "false");
  }

  // One entry's JSON object, its keys always the same and in the same order: the
  // strings gathered first, the object then written in one piece.
  void JsonEntry(const velDiskImageFile& e, const std::string& path, std::string_view escaped,
                 std::string_view escapedName, std::string_view stored, bool asStored, const TEntryDigests* hashed) {
    // A path of UTF-8 names escapes a name at a time; one that is not is read
    // whole as the OEM code page.
    const bool utf8Path = pathsNotUtf8 == 0;
    std::string_view pathPart = escaped, namePart = escapedName;
    if (!utf8Path) {
      pathText.clear();
      JsonWriter::AppendEscaped(path, pathText);
      pathPart = pathText;
    }
    if (!asStored || !utf8Path) {
      nameText.clear();
      JsonWriter::AppendEscaped(stored, nameText);
      namePart = nameText;
    }
    std::string_view shortPart = namePart;
    if (!e.ShortName().empty()) {
      shortText.clear();
      JsonWriter::AppendEscaped(e.ShortName(), shortText);
      shortPart = shortText;
    }
    // A CD records one date per entry: the three are mostly the same.
    modified = DateText(e.Modified());
    std::string_view createdPart = modified, accessedPart = modified;
    if (e.Created() != e.Modified()) createdPart = created = DateText(e.Created());
    if (e.Accessed() != e.Modified()) accessedPart = DateText(e.Accessed());
    // What few entries have, after the keys every entry has.
    tail.clear();
    const auto tailString = [&](std::string_view key, std::string_view value) {
      tail += ",\"";
      tail += key;
      tail += "\":\"";
      JsonWriter::AppendEscaped(value, tail);
      tail += '"';
    };
    if (e.Damaged) tailString("damage", DamageReasonOf(*image, e));
    if (const std::string_view method = image->CompressionOf(e); !method.empty()) tailString("compressed", method);
    if (e.IsLink()) tailString("link", e.LinkTarget());
    if (hashed && kinds) {
      for (std::size_t k = 0; k < kinds->size() && k < hashed->Hex.size(); ++k) {
        tail += ",\"";
        tail += DigestName((*kinds)[k]);
        tail += "\":\"";
        tail += hashed->Hex[k];
        tail += '"';
      }
      // Damaged data is hashed as far as it could be read.
      if (!hashed->Complete) tail += ",\"hash_complete\":false";
    }
    tail += jsonLines ? "}\n" : "}";

    std::string& to = jsonLines ? out : writer->Element();
    const std::string_view head = jsonLines ? std::string_view(lineHead) : std::string_view("{\"path\":\"");
    static constexpr std::string_view kKeys[] = {
        "\",\"name\":\"",      "\",\"short_name\":\"", "\",\"is_dir\":",    ",\"size\":",
        ",\"attributes\":",    ",\"modified\":\"",     "\",\"created\":\"", "\",\"accessed\":\"",
        "\",\"first_block\":", ",\"record_offset\":",  ",\"damaged\":",     ",\"damage_flags\":"};
    constexpr std::size_t kKeyText = [] {
      std::size_t n = 0;
      for (const std::string_view key : kKeys) n += key.size();
      return n;
    }();
    constexpr std::size_t kNumbers = 5 * 20, kBools = 2 * 5;  // the most they take
    const std::size_t at = to.size();
    to.resize(at + head.size() + pathPart.size() + namePart.size() + shortPart.size() + modified.size() +
              createdPart.size() + accessedPart.size() + tail.size() + kKeyText + kNumbers + kBools);
    char* const begin = to.data() + at;
    char* p = begin;
    Put(p, head);
    Put(p, pathPart);
    Put(p, kKeys[0]);
    Put(p, namePart);
    Put(p, kKeys[1]);
    Put(p, shortPart);
    Put(p, kKeys[2]);
    PutBool(p, e.IsFolder());
    Put(p, kKeys[3]);
    PutInt(p, e.Size);
    Put(p, kKeys[4]);
    PutInt(p, e.Attributes);
    Put(p, kKeys[5]);
    Put(p, modified);
    Put(p, kKeys[6]);
    Put(p, createdPart);
    Put(p, kKeys[7]);
    Put(p, accessedPart);
    Put(p, kKeys[8]);
    PutInt(p, e.FirstBlock);
    Put(p, kKeys[9]);
    PutInt(p, e.RecordOffset);
    Put(p, kKeys[10]);
    PutBool(p, e.Damaged);
    Put(p, kKeys[11]);
    PutInt(p, e.DamageFlags);
    Put(p, tail);
    to.resize(at + std::size_t(p - begin));
  }

  // Appends a path component to escaped as the listing writes it, and counts it
  // where it is not UTF-8; returns whether it was counted.
  bool AppendListed(std::string_view component, std::string& escaped) {
    if (dfxml) return false;
    if (!json) {
      AppendEscaped(component, escaped);
      return false;
    }
    JsonWriter::AppendEscaped(component, escaped);
    for (const char c : component)
      if (static_cast<unsigned char>(c) >= 0x80) {
        if (IsValidUtf8(component)) break;
        ++pathsNotUtf8;
        return true;
      }
    return false;
  }

  // path holds the folder's own path (with a trailing "/"), escaped the same
  // escaped for the listing (a name at a time: "/" ends every escape); both are
  // restored on return.
  void Folder(const velDiskImageFile& folder, std::string& path, std::string& escaped) {
    const std::size_t base = path.size(), escapedBase = escaped.size();
    const FolderNames names(folder, shortNames);
    for (int i = 0; i < folder.Count(); ++i) {
      const velDiskImageFile& child = *folder.Items(i);
      if (child.IsFolderLink()) continue;  // as extraction passes them over
      path += names.Name(i);
      const bool notUtf8 = AppendListed(names.Name(i), escaped);
      Entry(child, path, escaped, std::string_view(escaped).substr(escapedBase), names.Name(i),
            !names.Unsafe(i) && !names.Numbered(i));
      if (recursive && child.IsFolder()) {
        path += '/';
        escaped += '/';
        Folder(child, path, escaped);
      }
      if (notUtf8) --pathsNotUtf8;
      path.resize(base);
      escaped.resize(escapedBase);
    }
  }

  void Flush() {
    WriteOutput(out);
    out.clear();
  }

  // A pipe's worth of lines at a time: a larger buffer writes no faster and is
  // held beside the whole tree at the listing's peak.
  static constexpr std::size_t kFlushAt = 1 << 16;
};

}  // namespace

namespace {

// Every entry the listing shows, parents first (the order of the walk).
void CollectListed(velDiskImageFile& folder, bool recursive, std::vector<velDiskImageFile*>& out) {
  for (int i = 0; i < folder.Count(); ++i) {
    velDiskImageFile* child = folder.Items(i);
    if (child->IsFolderLink()) continue;
    out.push_back(child);
    if (recursive && child->IsFolder()) CollectListed(*child, recursive, out);
  }
}

// --hash: the digests of every file listed, read in image order, with a bar on a terminal.
std::unordered_map<const velDiskImageFile*, TEntryDigests> HashListed(velDiskImage& image, velDiskImageFile& start,
                                                                      bool listsFolder, bool recursive,
                                                                      const std::vector<DigestKind>& kinds,
                                                                      bool quiet) {
  std::vector<velDiskImageFile*> entries;
  if (listsFolder)
    CollectListed(start, recursive, entries);
  else
    entries.push_back(&start);
  std::int64_t total = 0;
  for (const velDiskImageFile* e : entries) total = AddSizes(total, e->IsFolder() ? 0 : e->Size);
  ProgressBar progress(!quiet && ::isatty(STDERR_FILENO));
  progress.SetTotal(total);
  std::int64_t shown = 0;
  const auto digests = HashEntries(image, entries, kinds, [&](std::int64_t bytes) {
    progress.Add(bytes - shown);
    shown = bytes;
    return g_stopSignal != 0;
  });
  progress.Finish();
  std::unordered_map<const velDiskImageFile*, TEntryDigests> byEntry;
  byEntry.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!digests[i].Hex.empty() || !digests[i].Complete) byEntry.emplace(entries[i], digests[i]);
  return byEntry;
}

std::string CommandLineText(const Args& args) {
  std::string text = "vellicor-cli " + args.Command;
  for (const std::string& a : args.Raw) text += " " + a;
  return text;
}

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
  const bool jsonLines = args.Has("--jsonl"), dfxml = args.Has("--dfxml");
  const bool recursive = args.Has("-R") || args.Has("--recursive");
  Lister lister{args.Has("--json") || jsonLines, recursive, shortNames, &writer, out, image, damageLines};
  lister.jsonLines = jsonLines;
  const bool listsFolder = start->IsFolder() || start == image->GetRoot();
  // The listed folder's own damage is damage like an entry's: the root's too.
  const bool folderDamaged = listsFolder && DamagedItself(*image, *start);
  if (folderDamaged) damageLines.Note(*start, start == &root ? "" : where);

  std::vector<DigestKind> kinds;
  if (const auto list = args.Value("--hash")) kinds = *ParseDigestList(*list);  // checked by the parser
  std::unordered_map<const velDiskImageFile*, TEntryDigests> digests;
  if (!kinds.empty()) {
    CatchStopSignals();
    digests = HashListed(*image, *start, listsFolder, recursive, kinds, args.Has("--quiet"));
    if (g_stopSignal) return 128 + g_stopSignal;
    lister.kinds = &kinds;
    lister.digests = &digests;
  }
  TByteRunMap runs;
  velDfxmlWriter dfxmlWriter([](std::string_view text) { WriteOutput(text); });
  if (dfxml) {
    if (CollectByteRuns(*image, runs)) lister.runs = &runs;
    lister.dfxml = &dfxmlWriter;
    dfxmlWriter.Begin(*image, imagePath, CommandLineText(args));
  }
  if (jsonLines) {
    JsonWriter line(out, false);
    line.BeginObject()
        .String("type", "image")
        .String("image", imagePath)
        .String("format", image->FormatName)
        .String("file_system", image->FileSystemName)
        .String("view", ViewName(*image, args))
        .String("volume_label", image->VolumeLabel)
        .Bool("damaged", folderDamaged);
    if (folderDamaged) line.String("damage", DamageReasonOf(*image, *start));
    line.EndObject();
    out += '\n';
  } else if (lister.json) {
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
  std::string path, escaped;
  if (listsFolder) {
    lister.Folder(*start, path, escaped);
  } else {
    const std::string name = DisplayName(*start, shortNames);
    lister.AppendListed(name, escaped);
    lister.Entry(*start, name, escaped, escaped, name, false);
  }
  if (jsonLines) {
    JsonWriter line(out, false);
    line.BeginObject()
        .String("type", "summary")
        .Int("entries", lister.files + lister.folders)
        .Int("files", lister.files)
        .Int("folders", lister.folders)
        .Int("bytes", lister.bytes)
        .Int("damaged", lister.damaged + (folderDamaged ? 1 : 0))
        .Bool("incomplete", root.Incomplete)
        .EndObject();
    out += '\n';
  } else if (lister.json && !dfxml) {
    writer.EndArray().EndObject();
    out += '\n';
  }
  lister.Flush();
  if (dfxml) dfxmlWriter.End();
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
