// vellicor-cli drives, capture and write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "capture/BlockMap.h"
#include "capture/BufferedFileStream.h"
#include "capture/CaptureEngine.h"
#include "capture/DriveJobs.h"
#include "capture/RescueCapture.h"
#include "capture/WriteImage.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/Log.h"
#include "cli/TransferProgress.h"
#include "common/Formatting.h"
#include "drives/DriveFactory.h"
#include "drives/linux/LinuxDrives.h"
#include "drives/linux/TextAgent.h"
#include "drives/linux/UDisksBroker.h"

namespace vel::cli {
namespace {

int KindOf(const tqDriveInfo& d) {
  if (d.Type == TDriveType::CdRom) return DriveCdRom;
  if (d.Type == TDriveType::Fixed) return DriveHardDisk;
  return d.Group == "Floppy" ? DriveFloppy : DriveRemovable;
}

bool ProgressWanted(const Args& args) { return !args.Has("--quiet") && ::isatty(STDERR_FILENO); }

std::string OneLine(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " ");
  return text;
}

// Lists the failed sectors at the end of a transfer.
void ReportBadSectors(const tqCaptureEngine& engine, const std::string& device, bool writing) {
  if (engine.BadSectors.empty()) return;
  std::string list;
  for (std::int64_t s : engine.BadSectors) list += (list.empty() ? "" : " ") + std::to_string(s);
  PrintError(device + ": " + std::to_string(engine.BadSectors.size()) +
             (writing ? " sectors could not be written: " : " sectors could not be read (stored as zeros): ") + list);
}

tqCaptureEngine::DiskFactory Factory(const tqDriveSystem& system) {
  return [system](const std::string& drive, bool ask) { return CreateDirectDisk(drive, ask, system); };
}

// Why the device cannot be captured: the system's reason when it will not let it
// be opened ("No such file or directory"), what it is when it opens but is no
// drive, or "" for a block device that opens.
std::string DeviceReason(const std::string& device) {
  struct stat st {};
  if (::stat(device.c_str(), &st) != 0) return std::strerror(errno);
  const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  // It opens, but is no drive: say what it is instead.
  if (S_ISCHR(st.st_mode)) return "it is a character device, not a disk drive";
  if (S_ISDIR(st.st_mode)) return "it is a folder, not a disk drive";
  if (!S_ISBLK(st.st_mode)) return "it is not a disk drive";
  return {};
}

// Opens the drive once to learn its size before anything is created.
std::unique_ptr<tqDirectDisk> ProbeDrive(const std::string& device, const tqDriveSystem& system) {
  auto disk = CreateDirectDisk(device, false, system);
  if (disk->Kind == DriveNone || !disk->IsOpen || disk->NotReady) {
    // A message ending in a colon leaves the system's reason to be added; one
    // that says what is needed (the rights message) is whole already.
    const std::string& text = disk->ErrorDesc.Text;
    const std::string reason = !text.empty() && text.back() == ':' ? DeviceReason(device) : "";
    PrintError(text + (reason.empty() ? "" : " " + reason));
    std::error_code ec;
    if (std::filesystem::is_regular_file(device, ec))
      PrintError(device + " is a regular file: add --file to treat it as a drive");
    return nullptr;
  }
  return disk;
}

void PrintCaptureJson(const Args& args, const tqCaptureEngine& engine, bool completed) {
  std::string out;
  JsonWriter json(out);
  json.BeginObject()
      .String("device", args.Positional[0])
      .String("image", args.Positional[1])
      .Int("sector_count", engine.Maximum)
      .Int("sector_size", engine.SectorSize)
      .Int("bytes", engine.TotalBytes)
      .Bool("completed", completed);
  if (const auto map = args.Value("--map")) json.String("map", *map);
  json.String("outcome", OneLine(engine.OutcomeText)).BeginArray("bad_sectors");
  for (std::int64_t s : engine.BadSectors) json.Int({}, s);
  json.EndArray().EndObject();
  std::printf("%s\n", out.c_str());
}

}  // namespace

int RunDrives(const Args& args) {
  const auto drives = EnumerateDrives(MachinePaths());
  for (const auto& d : drives)
    Log(d.Device + ": group " + Quoted(d.Group) + ", " + std::to_string(d.SectorCount) + " sectors of " +
        std::to_string(d.SectorSize) + " bytes" + (d.Ready ? "" : ", not ready"));
  if (args.Has("--json")) {
    std::string out;
    JsonWriter json(out);
    json.BeginArray();
    for (const auto& d : drives)
      json.BeginObject()
          .String("device", d.Device)
          .Int("kind", KindOf(d))
          .String("group", d.Group)
          .Bool("removable", d.Removable)
          .Int("sector_count", d.SectorCount)
          .Int("sector_size", d.SectorSize)
          .Bool("ready", d.Ready)
          .String("vendor", d.Vendor)
          .String("model", d.Model)
          .Int("size", d.Size)
          .String("bus", d.Bus)
          .EndObject();
    json.EndArray();
    std::printf("%s\n", out.c_str());
    return ExitOk;
  }
  for (const auto& d : drives) {
    std::string description = DriveDescription(d);
    if (description.empty()) description = d.Ready ? FormatSize(double(d.SectorCount) * d.SectorSize) : "no medium";
    std::printf("%-14s %-10s %s\n", d.Device.c_str(), d.Group.c_str(), description.c_str());
  }
  return ExitOk;
}

namespace {

// This machine's drive services, with regular files allowed as drives under --file.
tqDriveEnvironment CliEnvironment(const Args& args, TDeviceAccess access) {
  tqDriveEnvironment env = LinuxDriveEnvironment();
  // Devices the user has no rights to are asked of the disk service. On a
  // terminal polkit may ask for a password there, through its text agent; with
  // standard input not a terminal it never prompts; --no-udisks leaves it out.
  std::shared_ptr<tqDeviceBroker> broker;
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  if (!args.Has("--no-udisks")) broker = UDisksBroker(SystemBusUDisks(), terminal);
  if (broker && terminal) broker = WithTextAgent(std::move(broker));
  env.System = LinuxDriveSystem(MachinePaths(), args.Has("--file"), broker);
  env.System.Access = access;
  return env;
}

// A refusal: its line on standard error and the exit code.
int Refused(const tqJobCheck& check, int code, const std::string& hint = {}) {
  PrintError(check.Text + hint);
  return code;
}

// A signal came while the checks ran: nothing was read or written.
int StoppedBeforeStart(const std::string& device, const std::string& command, int signal) {
  PrintError(device + ": " + command + " stopped by " + TransferProgress::SignalName(signal) +
             " before it began; nothing was read or written");
  return 128 + signal;
}

std::string SectorsText(const tqCaptureEngine& engine) {
  return std::to_string(engine.Position) + " of " + std::to_string(engine.Maximum) + " sectors";
}

// The capture proper: the drive into file; true when it ran to its end (failed
// sectors included) and the image was stored in full.
bool CaptureInto(const Args& args, const std::string& device, tqCaptureFile& file, TransferProgress& progress,
                 tqCaptureEngine& engine) {
  tqBufferedFileStream image(file.Fd());
  progress.ImagePath = args.Positional[1];
  progress.ImageErrno = [&image] { return image.Errno(); };
  bool completed = engine.CaptureDrive(device, image, false);
  if (completed && !image.Flush()) {
    progress.ShowImageError("Cannot write disk image to the destination file");
    completed = false;
  }
  return completed;
}

// --retries N: how many passes read the bad sectors again.
bool ParseRetries(const std::string& text, int& retries) {
  constexpr int kMostRetries = 1000;
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  retries = std::stoi(text);
  return retries <= kMostRetries;
}

// A capture with a map: the image stands under its own name from the start and
// is written in place, so a stopped capture leaves it with the map saying what
// is missing, and the same command resumes it.
int CaptureWithMap(const Args& args, const std::string& device, tqRescueCapture& rescue, TransferProgress& progress,
                   const tqDriveEnvironment& env) {
  const std::string& imagePath = args.Positional[1];
  // The map comes first, then the image: whenever the capture is stopped, even
  // killed, the image never stands without the map that the same command resumes from.
  if (!rescue.Save()) {
    PrintError(rescue.SaveError);
    return ExitCannotOpen;
  }
  std::string error;
  if (!rescue.OpenImage(imagePath, error)) {
    PrintError(error);
    return ExitCannotOpen;
  }
  tqCaptureEngine engine(progress, Factory(env.System));
  progress.Attach(engine);
  rescue.Attach(engine, progress);
  progress.ImagePath = imagePath;
  progress.ImageErrno = [&rescue] { return rescue.ImageErrno(); };
  bool completed = engine.CaptureDrive(device, rescue.Image(), false);
  if (!rescue.SaveError.empty()) {
    PrintError(rescue.SaveError);
    completed = false;
  }
  if (const int signal = progress.StopSignal()) {
    PrintError(device + ": capture stopped by " + TransferProgress::SignalName(signal) + " after " +
               SectorsText(engine) + "; the partial image " + imagePath + " and its map " + rescue.MapPath +
               " were kept: run the same command again to resume");
    return 128 + signal;
  }
  if (!engine.OutcomeText.empty() && !args.Has("--quiet")) PrintError(device + ": " + OneLine(engine.OutcomeText));
  ReportBadSectors(engine, device, false);
  if (args.Has("--json")) PrintCaptureJson(args, engine, completed);
  if (engine.Maximum == 0 && !completed) return ExitCannotOpen;
  return completed && engine.BadSectors.empty() ? ExitOk : ExitFailed;
}

}  // namespace

int RunCapture(const Args& args) {
  const std::string& device = args.Positional[0];
  const std::string& imagePath = args.Positional[1];
  const bool overwrite = args.Has("--overwrite");
  // Caught from here on: a signal before the transfer stops it before its first read.
  TransferProgress progress(ProgressWanted(args));
  tqDriveEnvironment env = CliEnvironment(args, TDeviceAccess::ReadOnly);
  // A CD whose volume header states fewer sectors than the drive holds: capture
  // the whole drive, as the header's size would cut the image short, and say so.
  env.System.AskYesNo = [](const std::string& caption, const std::string& text) {
    std::string line = text.substr(0, text.rfind("\rContinue?"));
    for (char& c : line)
      if (c == '\r') c = ' ';
    PrintError("warning: " + caption + ". " + line);
    return true;
  };
  // A map names what an earlier capture into the same image already read.
  const auto mapPath = args.Value("--map");
  int retries = 0;
  if (const auto text = args.Value("--retries"); text && !ParseRetries(*text, retries)) {
    PrintError("--retries takes a number of passes from 0 to 1000, not \"" + *text + "\"");
    return ExitUsage;
  }
  tqRescueCapture rescue(-1, mapPath.value_or(""), retries);
  const bool withRescue = mapPath || retries > 0;
  // Everything about the files is settled before the drive is touched: the
  // drive, the image and the map are three different files, neither of them on
  // the drive. The image of a capture being resumed (its map exists) is the one
  // file it may write into without --overwrite.
  struct stat mapStat {};
  const bool mapExists = mapPath && ::lstat(mapPath->c_str(), &mapStat) == 0;
  if (auto check = CheckCaptureFiles(device, imagePath, mapPath.value_or(""), overwrite || mapExists, env); !check.Ok())
    return Refused(check, ExitCannotOpen,
                   check.Refusal == TJobRefusal::TargetExists ? "; add --overwrite to replace it" : "");
  if (mapPath) {
    std::string error;
    if (!rescue.Load(error)) {
      PrintError(error);
      return ExitCannotOpen;
    }
    std::error_code ec;
    if (rescue.Resumed && rescue.Map.BytesWith(TMapStatus::Finished) > 0 && !std::filesystem::exists(imagePath, ec)) {
      PrintError(imagePath + " is missing, but its map " + *mapPath +
                 " says part of it was read; move the map away to start again");
      return ExitCannotOpen;
    }
  }
  if (auto check = CheckStandInFile(device); !check.Ok()) return Refused(check, ExitCannotOpen);
  auto probe = ProbeDrive(device, env.System);
  if (!probe) return ExitCannotOpen;
  const std::uint64_t needed = std::uint64_t(probe->SectorCount) * std::uint64_t(probe->SectorSize);
  probe.reset();
  if (withRescue) {
    std::string error;
    if (!rescue.Fits(std::int64_t(needed), error)) {
      PrintError(error);
      return ExitCannotOpen;
    }
  }
  if (!rescue.Resumed)
    if (auto check = CheckFreeSpace(imagePath, needed, env); !check.Ok()) return Refused(check, ExitCannotOpen);
  if (const int signal = progress.StopSignal()) return StoppedBeforeStart(device, "capture", signal);
  if (mapPath) return CaptureWithMap(args, device, rescue, progress, env);
  // The image keeps a temporary name until the capture has ended, so a failed
  // or stopped capture never leaves a file that looks complete.
  tqCaptureFile file;
  if (!file.Create(imagePath, overwrite)) {
    PrintError(file.Error);
    return ExitCannotOpen;
  }
  tqCaptureEngine engine(progress, Factory(env.System));
  progress.Attach(engine);
  bool completed = false;
  if (withRescue) {  // retries without a map: the same passes, the map kept in memory
    rescue.SetImage(file.Fd());
    rescue.Attach(engine, progress);
    progress.ImagePath = imagePath;
    progress.ImageErrno = [&rescue] { return rescue.ImageErrno(); };
    completed = engine.CaptureDrive(device, rescue.Image(), false);
  } else {
    completed = CaptureInto(args, device, file, progress, engine);
  }
  if (const int signal = progress.StopSignal()) {
    const std::string partial = file.PartialPath();
    file.Remove();
    PrintError(device + ": capture stopped by " + TransferProgress::SignalName(signal) + " after " +
               SectorsText(engine) + "; the partial image " + partial + " was removed");
    return 128 + signal;
  }
  if (completed && !file.Commit()) {
    PrintError(file.Error);
    completed = false;
  }
  if (!completed) file.Remove();
  if (!engine.OutcomeText.empty() && !args.Has("--quiet")) PrintError(device + ": " + OneLine(engine.OutcomeText));
  ReportBadSectors(engine, device, false);
  if (args.Has("--json")) PrintCaptureJson(args, engine, completed);
  if (engine.Maximum == 0 && !completed) return ExitCannotOpen;
  return completed && engine.BadSectors.empty() ? ExitOk : ExitFailed;
}

namespace {

// The sectors the read-back after a write found different or unreadable.
void ReportReadBack(const tqCaptureEngine& engine, const std::string& device) {
  const auto report = [&](const std::vector<tqSectorRun>& runs, const char* what) {
    if (runs.empty()) return;
    std::int64_t count = 0;
    std::string list;
    for (const tqSectorRun& run : runs) {
      count += run.Count;
      list += (list.empty() ? "" : " ") + std::to_string(run.First) +
              (run.Count > 1 ? "-" + std::to_string(run.First + run.Count - 1) : "");
    }
    PrintError(device + ": " + std::to_string(count) + what + list);
  };
  report(engine.WriteResult.Mismatches, " sectors read back differ from the image: ");
  report(engine.WriteResult.UnreadableBack, " sectors cannot be read back: ");
}

int WriteStopped(const tqCaptureEngine& engine, const std::string& device, int signal) {
  if (engine.WriteResult.Stage == TWriteStage::Verifying)
    PrintError(device + ": verifying stopped by " + TransferProgress::SignalName(signal) + " after " +
               SectorsText(engine) + "; the image was written in full but not verified");
  else
    PrintError(device + ": write stopped by " + TransferProgress::SignalName(signal) + " after " + SectorsText(engine) +
               " (" + FormatSize(double(engine.TotalBytes)) +
               "); the first MiB was zeroed, the rest of the drive keeps its old data");
  return 128 + signal;
}

}  // namespace

int RunWrite(const Args& args) {
  const std::string& imagePath = args.Positional[0];
  const std::string& device = args.Positional[1];
  if (!args.Has("--yes")) {
    PrintError("write erases all data on " + device + "; add --yes to go ahead");
    return ExitUsage;
  }
  TransferProgress progress(ProgressWanted(args));
  const tqDriveEnvironment env = CliEnvironment(args, TDeviceAccess::ReadWrite);
  if (auto check = CheckWriteTarget(imagePath, device, env); !check.Ok()) return Refused(check, ExitCannotOpen);
  if (auto check = CheckStandInFile(device); !check.Ok()) return Refused(check, ExitCannotOpen);
  tqJobCheck readable;
  const tqWriteSource source = WriteSourceOf(imagePath, readable);
  if (!readable.Ok()) return Refused(readable, ExitCannotOpen);
  // Only its size is needed yet: the drive is looked at without being opened for writing.
  tqDriveSystem probeSystem = env.System;
  probeSystem.Access = TDeviceAccess::ReadOnly;
  auto probe = ProbeDrive(device, probeSystem);
  if (!probe) return ExitCannotOpen;
  const std::int64_t driveBytes = probe->SectorCount * probe->SectorSize;
  probe.reset();
  if (auto check = CheckWriteFits(imagePath, source, device, driveBytes, args.Has("--truncate")); !check.Ok())
    return Refused(check, ExitFailed, "; add --truncate to write only what fits");
  // A block map beside the image (or named): only its ranges are written.
  tqBlockMap map;
  std::string mapPath =
      args.Has("--no-bmap") ? std::string() : args.Value("--bmap").value_or(BlockMapBeside(imagePath));
  if (!mapPath.empty()) {
    std::string error;
    if (!LoadBlockMap(mapPath, map, error)) {
      PrintError(error + "; add --no-bmap to write every byte of " + imagePath);
      return ExitCannotOpen;
    }
    if (source.Bytes >= 0 && map.ImageSize != source.Bytes) {
      PrintError(mapPath + " is the block map of an image of " + std::to_string(map.ImageSize) + " bytes, " +
                 imagePath + " holds " + std::to_string(source.Bytes) + "; add --no-bmap to write every byte");
      return ExitCannotOpen;
    }
    if (!args.Has("--quiet"))
      PrintError(imagePath + ": writing the " + FormatSize(double(map.MappedBlocks) * double(map.BlockSize)) +
                 " its block map " + mapPath + " names, of " + FormatSize(double(map.ImageSize)));
  }
  tqWriteImage image;
  std::string openError;
  if (!image.Open(imagePath, source, openError)) {
    PrintError(openError);
    return ExitCannotOpen;
  }
  if (source.Offset > 0 && !args.Has("--quiet"))
    PrintError(imagePath + ": " + source.Container + ", its " + std::to_string(source.Offset) +
               "-byte header is not written");
  if (const int signal = progress.StopSignal()) return StoppedBeforeStart(device, "write", signal);
  tqCaptureEngine engine(progress, Factory(env.System));
  engine.WriteOptions.Verify = !args.Has("--no-verify");
  engine.WriteOptions.TruncateAgreed = args.Has("--truncate");
  engine.WriteOptions.ImageError = [&image] { return image.Error(); };
  if (!mapPath.empty()) engine.WriteOptions.Map = &map;
  progress.Attach(engine);
  const bool completed = engine.WriteDrive(device, image.Stream());
  if (const int signal = progress.StopSignal()) return WriteStopped(engine, device, signal);
  if (!engine.OutcomeText.empty() && !args.Has("--quiet")) PrintError(device + ": " + OneLine(engine.OutcomeText));
  if (engine.WriteResult.ImageFailed) PrintError(engine.WriteResult.ImageError);
  if (engine.WriteResult.ImageTooLarge)
    PrintError(imagePath + " is larger than " + device + ": its end was not written; add --truncate to allow that");
  ReportBadSectors(engine, device, true);
  ReportReadBack(engine, device);
  if (engine.OutcomeText.empty()) return ExitCannotOpen;
  return completed && engine.LogLines.empty() ? ExitOk : ExitFailed;
}

}  // namespace vel::cli
