// vellicor-cli drives, capture and write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "capture/BufferedFileStream.h"
#include "capture/CaptureEngine.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/TransferProgress.h"
#include "common/Formatting.h"
#include "drives/DriveFactory.h"
#include "drives/linux/LinuxDrives.h"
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

// Devices the user has no rights to are asked of the disk service, which never
// prompts here; --no-udisks leaves it out.
tqDriveSystem CliDriveSystem(const Args& args, const tqLinuxPaths& paths, bool write) {
  std::shared_ptr<tqDeviceBroker> broker;
  if (!args.Has("--no-udisks")) broker = UDisksBroker(SystemBusUDisks(), false);
  return LinuxDriveSystem(paths, args.Has("--file"), broker, write);
}

tqCaptureEngine::DiskFactory Factory(const tqDriveSystem& system) {
  return [system](const std::string& drive, bool ask) { return CreateDirectDisk(drive, ask, system); };
}

// Opens the drive once to learn its size before anything is created.
std::unique_ptr<tqDirectDisk> ProbeDrive(const std::string& device, const tqDriveSystem& system) {
  auto disk = CreateDirectDisk(device, false, system);
  if (disk->Kind == DriveNone || !disk->IsOpen || disk->NotReady) {
    PrintError(disk->ErrorDesc.Text);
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
      .Bool("completed", completed)
      .String("outcome", OneLine(engine.OutcomeText))
      .BeginArray("bad_sectors");
  for (std::int64_t s : engine.BadSectors) json.Int({}, s);
  json.EndArray().EndObject();
  std::printf("%s\n", out.c_str());
}

}  // namespace

int RunDrives(const Args& args) {
  const auto drives = EnumerateDrives(LinuxPathsFromEnvironment());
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

int RunCapture(const Args& args) {
  const std::string& device = args.Positional[0];
  const std::string& imagePath = args.Positional[1];
  const tqLinuxPaths paths = LinuxPathsFromEnvironment();
  tqDriveSystem system = CliDriveSystem(args, paths, false);
  // A CD whose volume header states fewer sectors than the drive holds: capture
  // the whole drive, as the header's size would cut the image short, and say so.
  system.AskYesNo = [](const std::string& caption, const std::string& text) {
    std::string line = text.substr(0, text.rfind("\rContinue?"));
    for (char& c : line)
      if (c == '\r') c = ' ';
    PrintError("warning: " + caption + ". " + line);
    return true;
  };
  if (PathLivesOnDevice(imagePath, device, paths)) {
    PrintError("cannot write the image to the device being captured: " + imagePath + " is on " + device);
    return ExitCannotOpen;
  }
  auto probe = ProbeDrive(device, system);
  if (!probe) return ExitCannotOpen;
  const std::filesystem::path target = std::filesystem::absolute(imagePath);
  const double needed = double(probe->SectorCount) * probe->SectorSize;
  probe.reset();
  // The image keeps a temporary name until the capture has ended, so a failed
  // or stopped capture never leaves a file that looks complete.
  std::string partial = target.string() + ".partial-XXXXXX";
  const int fd = ::mkostemp(partial.data(), O_CLOEXEC);
  if (fd >= 0) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  } else {
    PrintError("cannot create file " + imagePath + ": " + std::strerror(errno));
    return ExitCannotOpen;
  }
  if (double(GetFreeSpace(target.parent_path().string())) < needed) {
    PrintError("not enough free space for " + FormatSize(needed) + " in " + target.parent_path().string());
    ::close(fd);
    ::unlink(partial.c_str());
    return ExitCannotOpen;
  }
  tqBufferedFileStream image(fd);
  TransferProgress progress(ProgressWanted(args));
  progress.ImagePath = imagePath;
  progress.ImageErrno = [&image] { return image.Errno(); };
  tqCaptureEngine engine(progress, Factory(system));
  progress.Attach(engine);
  bool completed = engine.CaptureDrive(device, image, false);
  if (completed && !(image.Flush() && ::fsync(fd) == 0)) {
    progress.ShowImageError("Cannot write disk image to the destination file");
    completed = false;
  }
  ::close(fd);
  if (completed && std::rename(partial.c_str(), target.c_str()) != 0) {
    PrintError("cannot rename " + partial + " to " + imagePath + ": " + std::strerror(errno));
    completed = false;
  }
  if (!completed) ::unlink(partial.c_str());
  if (!engine.OutcomeText.empty() && !args.Has("--quiet")) PrintError(device + ": " + OneLine(engine.OutcomeText));
  ReportBadSectors(engine, device, false);
  if (args.Has("--json")) PrintCaptureJson(args, engine, completed);
  if (engine.Maximum == 0 && !completed) return ExitCannotOpen;
  return completed && engine.BadSectors.empty() ? ExitOk : ExitFailed;
}

int RunWrite(const Args& args) {
  const std::string& imagePath = args.Positional[0];
  const std::string& device = args.Positional[1];
  if (!args.Has("--yes")) {
    PrintError("write erases all data on " + device + "; add --yes to go ahead");
    return ExitUsage;
  }
  const tqLinuxPaths paths = LinuxPathsFromEnvironment();
  const tqDriveSystem system = CliDriveSystem(args, paths, true);
  if (auto mountPoint = FindMountOf(device, paths)) {
    PrintError("refusing to write to " + device + ": it holds the file system mounted on " + *mountPoint);
    return ExitCannotOpen;
  }
  if (PathLivesOnDevice(imagePath, device, paths)) {
    PrintError("cannot write the image to the same device it is read from: " + imagePath + " is on " + device);
    return ExitCannotOpen;
  }
  if (DeviceHeldExclusively(device)) {
    PrintError("refusing to write to " + device + ": it is in use (mounted, swap, or part of a volume)");
    return ExitCannotOpen;
  }
  const int fd = ::open(imagePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    PrintError("cannot open " + imagePath + ": " + std::strerror(errno));
    return ExitCannotOpen;
  }
  auto probe = ProbeDrive(device, system);
  if (!probe) {
    ::close(fd);
    return ExitCannotOpen;
  }
  const std::int64_t driveBytes = probe->SectorCount * probe->SectorSize;
  probe.reset();
  const std::int64_t imageBytes = ::lseek(fd, 0, SEEK_END);
  ::lseek(fd, 0, SEEK_SET);
  if (imageBytes > driveBytes)
    PrintError("warning: " + imagePath + " is larger than " + device + "; its last " +
               std::to_string(imageBytes - driveBytes) + " bytes are not written");
  tqFdInputStream image(fd);
  TransferProgress progress(ProgressWanted(args));
  tqCaptureEngine engine(progress, Factory(system));
  progress.Attach(engine);
  const bool completed = engine.WriteDrive(device, image);
  ::close(fd);
  if (!engine.OutcomeText.empty() && !args.Has("--quiet")) PrintError(device + ": " + OneLine(engine.OutcomeText));
  ReportBadSectors(engine, device, true);
  if (engine.OutcomeText.empty()) return ExitCannotOpen;
  return completed && engine.LogLines.empty() ? ExitOk : ExitFailed;
}

}  // namespace vel::cli
