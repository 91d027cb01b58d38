#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "cli/Commands.h"
#include "cli/EntryDamage.h"
#include "cli/ImageAccess.h"
#include "cli/Log.h"
#include "cli/Manifest.h"
#include "cli/Output.h"
#include "cli/Progress.h"
#include "cli/StopSignals.h"
#include "cli/Views.h"
#include "extract/SafeNames.h"
#include "image/PartitionedImage.h"

namespace vel::cli {
namespace {

const char* ErrorText(std::uint32_t code) {
  switch (code) {
    case CannotCreateFolder: return "Error creating folder %s";
    case CannotCreateFile: return "Error creating file %s";
    case CannotWriteData: return "Error writing file %s";
    default: return "Error extracting file %s";
  }
}

// The entries named after the destination, or every root entry when none is
// named; a name that is not found is reported and makes code ExitFailed.
std::vector<velDiskImageFile*> ChosenEntries(velDiskImage& image, const Args& args, bool shortNames, int& code) {
  std::vector<velDiskImageFile*> entries;
  velDiskImageFile* root = image.GetRoot();
  auto addRoot = [&] {
    for (int i = 0; i < root->Count(); ++i)
      if (!root->Items(i)->IsFolderLink()) entries.push_back(root->Items(i));
  };
  if (args.Positional.size() == 2) addRoot();
  for (std::size_t i = 2; i < args.Positional.size(); ++i) {
    velDiskImageFile* e = FindPath(image, args.Positional[i], shortNames);
    if (!e) {
      PrintError(args.Positional[0] + ": no such path " + Quoted(args.Positional[i]));
      code = ExitFailed;
    } else if (e == root) {
      addRoot();  // "/" names the root, whose own name is empty
    } else {
      entries.push_back(e);
    }
  }
  return entries;
}

std::uint8_t ExtractFlagsOf(const Args& args, bool shortNames) {
  std::uint8_t flags = 0;
  if (!args.Has("--no-dates")) flags |= PreserveDates;
  if (args.Has("--flat")) flags |= FlatNames;
  if (args.Has("--no-links")) flags |= NoLinks;
  if (shortNames) flags |= ShortNames;
  return flags;
}

// What the run met, for the lines printed at its end.
struct ExtractionLog {
  std::string current;  // the file being written, empty between files
  std::string last;     // the last file written
  std::int64_t leftAlone = 0;
  std::int64_t errors = 0;  // lines printed for files or folders not written
};

// Entries below (and with) the chosen ones that are marked damaged; each damaged
// in itself is named, by the path it is listed and written under.
std::int64_t CountDamaged(const velDiskImageFile& entry, std::string& path, bool shortNames, DamageLines& lines) {
  if (entry.IsFolderLink() || !entry.Damaged) return 0;
  lines.Note(entry, path);
  std::int64_t n = 1;
  const std::size_t base = path.size();
  const FolderNames names(entry, shortNames);
  for (int i = 0; i < entry.Count(); ++i) {
    if (!entry.Items(i)->Damaged) continue;
    if (!path.empty()) path += '/';
    path += names.Name(i);
    n += CountDamaged(*entry.Items(i), path, shortNames, lines);
    path.resize(base);
  }
  return n;
}

// The destination folder, made when missing; false (after one line saying why)
// when it cannot be, so that no entry reports the same failure again.
bool PrepareDestination(const std::string& imagePath, const std::string& destination) {
  std::error_code error;
  if (std::filesystem::is_directory(destination, error)) return true;
  if (std::filesystem::exists(destination, error)) {
    PrintError(imagePath + ": cannot extract into '" + destination + "': not a folder");
    return false;
  }
  if (!std::filesystem::create_directories(destination, error) && error) {
    PrintError(imagePath + ": cannot create folder '" + destination + "': " + error.message());
    return false;
  }
  return true;
}

// Progress on the bar, errors and replaced names on stderr, done files with --verbose.
void ReportExtraction(velDiskImage& image, const std::string& imagePath, const std::string& destination,
                      ProgressBar& progress, bool verbose, ExtractionLog& log) {
  // FileBegins comes first with the entry's name, then with the target below the destination.
  std::string below = destination;
  while (below.size() > 1 && below.back() == '/') below.pop_back();
  if (below != "/") below += '/';
  image.OnExtractNotify = [&progress, &log, imagePath, verbose, below](velDiskImage&, ExtractNotifyKind kind,
                                                                       const std::string& path, std::uint32_t value,
                                                                       bool& cancel) {
    if (g_stopSignal) {
      cancel = true;
      return;
    }
    switch (kind) {
      case ExtractNotifyKind::BytesWritten:
      case ExtractNotifyKind::BytesSkipped: progress.Add(value); break;
      case ExtractNotifyKind::ExtractError: {
        std::string escaped;
        AppendEscaped(path, escaped);
        char line[4096];
        std::snprintf(line, sizeof line, ErrorText(value & 0xFF), escaped.c_str());
        std::string text = imagePath + ": " + line;
        if (value >> 8) text += std::string(": ") + std::strerror(int(value >> 8));
        PrintError(text);
        ++log.errors;
        log.current.clear();
        break;
      }
      case ExtractNotifyKind::NameReplaced: {
        std::string text = imagePath + (value == NameTaken ? ": name taken by another entry, written as '"
                                                           : ": unsafe name written as '");
        AppendEscaped(path, text);
        PrintError(text + "'");
        break;
      }
      case ExtractNotifyKind::FileLeftAlone:
        ++log.leftAlone;
        if (verbose) {
          std::string text;
          AppendEscaped(path, text);
          PrintError(text + ": exists, left alone");
        }
        break;
      case ExtractNotifyKind::FileBegins:
        if (path.starts_with(below)) log.current = path;
        break;
      case ExtractNotifyKind::FileDone:
        log.last = path;
        log.current.clear();
        if (verbose) {
          std::string text;
          AppendEscaped(path, text);
          std::printf("%s\n", text.c_str());
        }
        break;
      default: break;
    }
  };
}

// The closing lines: files left alone, and where a signal stopped the run.
void ReportEnd(const std::string& imagePath, const ExtractionLog& log) {
  if (log.leftAlone == 1) PrintError(imagePath + ": 1 file skipped: it exists (use --overwrite)");
  if (log.leftAlone > 1)
    PrintError(imagePath + ": " + std::to_string(log.leftAlone) + " files skipped: they exist (use --overwrite)");
  if (!g_stopSignal) return;
  const std::string signal = g_stopSignal == SIGINT ? "SIGINT" : g_stopSignal == SIGTERM ? "SIGTERM" : "SIGHUP";
  if (!log.current.empty())
    PrintError(imagePath + ": stopped by " + signal + " while writing '" + log.current + "' (removed)");
  else if (!log.last.empty())
    PrintError(imagePath + ": stopped by " + signal + " after '" + log.last + "'");
  else
    PrintError(imagePath + ": stopped by " + signal + " before any file was written");
}

}  // namespace

int RunExtract(const Args& args) {
  const std::string& imagePath = args.Positional[0];
  const std::string& destination = args.Positional[1];
  if (args.Has("--overwrite") && args.Has("--skip-existing")) {
    PrintError("--overwrite and --skip-existing exclude each other");
    return ExitUsage;
  }
  int code = ExitOk;
  auto image = OpenForCli(imagePath, args, code);
  if (!image) return code;
  if (!PrepareDestination(imagePath, destination)) return ExitFailed;
  const bool shortNames = UsesShortNames(*image, args);
  const std::vector<velDiskImageFile*> entries = ChosenEntries(*image, args, shortNames, code);
  const std::uint8_t flags = ExtractFlagsOf(args, shortNames);

  ProgressBar progress(!args.Has("--quiet") && ::isatty(STDERR_FILENO));
  std::int64_t total = 0, damaged = 0;
  DamageLines damageLines(*image, imagePath);
  // The root's own damage (its records could not all be read) is damage of
  // everything extracted from it.
  velDiskImageFile* root = image->GetRoot();
  const bool wholeImage = args.Positional.size() == 2 ||
                          std::any_of(args.Positional.begin() + 2, args.Positional.end(),
                                      [&](const std::string& p) { return FindPath(*image, p, shortNames) == root; });
  if (wholeImage && DamagedItself(*image, *root)) {
    damageLines.Note(*root, "");
    ++damaged;
  }
  for (const velDiskImageFile* e : entries) {
    total = AddSizes(total, e->TotalSize());
    std::string path = SafePathOf(*e, root, shortNames);
    damaged += CountDamaged(*e, path, shortNames, damageLines);
  }
  damageLines.Finish();
  progress.SetTotal(total);
  ExtractionLog log;
  ReportExtraction(*image, imagePath, destination, progress, args.Has("--verbose"), log);
  // --manifest and --hash: a record of what was written, taken from the same events.
  std::vector<DigestKind> kinds;
  if (const auto list = args.Value("--hash")) kinds = *ParseDigestList(*list);  // checked by the parser
  const auto manifestFile = args.Value("--manifest");
  std::unique_ptr<ExtractionManifest> manifest;
  if (manifestFile || !kinds.empty()) {
    manifest = std::make_unique<ExtractionManifest>(destination, kinds, (flags & PreserveDates) != 0);
    std::string error;
    if (manifestFile && !manifest->Open(*manifestFile, error)) {
      PrintError(imagePath + ": cannot write the manifest " + Quoted(*manifestFile) + ": " + error);
      return ExitFailed;
    }
    image->OnExtractNotify = [report = image->OnExtractNotify, &manifest](velDiskImage& i, ExtractNotifyKind kind,
                                                                          const std::string& path, std::uint32_t value,
                                                                          bool& cancel) {
      report(i, kind, path, value, cancel);
      manifest->Note(kind, path, value);
    };
  }
  CatchStopSignals();

  OverwriteAnswer answer = args.Has("--overwrite") ? OverwriteAnswer::YesToAll : OverwriteAnswer::None;
  const bool result = image->ExtractEntries(entries, destination, answer, flags);
  progress.Finish();
  ReportEnd(imagePath, log);
  if (manifest) {
    manifest->Finish(g_stopSignal != 0);
    if (manifest->WriteFailed()) {
      PrintError(imagePath + ": the manifest " + Quoted(*manifestFile) + " could not be written completely");
      code = ExitFailed;
    }
  }
  if (g_stopSignal) return 128 + g_stopSignal;
  // Every exit code 1 comes with a line that says why.
  if (damaged > 0 && !damageLines.Said())
    PrintError(imagePath + ": " + std::to_string(damaged) +
               (damaged == 1 ? " entry is damaged" : " entries are damaged") + "; what could be read was extracted");
  else if (!result && log.errors == 0)
    PrintError(imagePath + ": not everything could be extracted");
  // The whole volume was extracted: damage of its own structures (a superblock read
  // from its backup, say) was met as well. Damage of the partition table outside
  // the partition opened is not the volume's.
  const TVolumeProblem* volumeProblem = nullptr;
  for (const TVolumeProblem& p : image->Problems())
    if (!volumeProblem && p.Where != kPartitionTablePart) volumeProblem = &p;
  const bool volumeDamaged = args.Positional.size() == 2 && volumeProblem;
  if (volumeDamaged && damaged == 0)
    PrintError(imagePath + ": the volume is damaged (" + volumeProblem->Text() + "); what could be read was extracted");
  if (!result || damaged > 0 || volumeDamaged || image->RootUnreadable) code = ExitFailed;
  return code;
}

}  // namespace vel::cli
