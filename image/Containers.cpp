/*
 * Peels nested containers off a file until no registered probe takes the bytes, and returns the
 * innermost disk with its layers. Stack does this for one file, while a thread's chain records the
 * files being opened so that a backing file opened from within a probe is checked against those
 * above it. OpenDiskFile makes these checks, and OpenContainers only enters its file in the chain.
 */
#include "image/Containers.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vel {
namespace {

struct Registered {
  std::string Name;
  ContainerProbe Probe;
};

// The list is built at the first call, so registration works at any time, even before main.
std::vector<Registered>& Probes() {
  static std::vector<Registered> probes;
  return probes;
}

// The files being opened by the current chain (the image, its backing file, that
// file's backing file...), by device and inode, so that a chain coming back to
// one of them is refused instead of followed for ever.
struct OpenFile {
  dev_t Device;
  ino_t Inode;
};
thread_local std::vector<OpenFile> t_chain;

class ChainEntry {
public:
  // Entries leave in the reverse order they came, also when a probe throws, so the chain describes
  // only the opens still in progress.
  explicit ChainEntry(const struct stat& st) { t_chain.push_back({st.st_dev, st.st_ino}); }
  ~ChainEntry() { t_chain.pop_back(); }
  ChainEntry(const ChainEntry&) = delete;
  ChainEntry& operator=(const ChainEntry&) = delete;
};

bool InChain(const struct stat& st) {
  for (const OpenFile& f : t_chain)
    if (f.Device == st.st_dev && f.Inode == st.st_ino) return true;
  return false;
}

ContainerStack Stack(std::shared_ptr<velByteSource> file, const std::string& fileName) {
  ContainerStack stack;
  stack.Disk = std::move(file);
  for (int depth = 0; depth < kMaxContainerDepth; ++depth) {
    bool taken = false;
    // After a layer is taken the probes are asked again from the first one, now about the disk
    // inside.
    for (const Registered& r : Probes()) {
      ContainerOpen open = r.Probe(stack.Disk, fileName);
      if (open.Result == ContainerOpen::Outcome::NotMine) continue;
      // An Opened answer without a disk counts as a refusal, so Disk is null only together with an
      // Error.
      if (open.Result == ContainerOpen::Outcome::Refused || !open.Disk) {
        stack.Error = open.Message.empty() ? fileName + ": the container cannot be read" : open.Message;
        stack.Disk = nullptr;
        return stack;
      }
      // Disk is copied before the move below empties open.Disk.
      stack.Disk = open.Disk;
      stack.Layers.push_back(std::move(open.Disk));
      taken = true;
      break;
    }
    if (!taken) return stack;
  }
  // A container still inside the eighth: hostile nesting, read as it stands.
  return stack;
}

}  // namespace

ContainerProgress& ProgressHandler() {
  static ContainerProgress handler;
  return handler;
}

void SetContainerProgress(ContainerProgress progress) { ProgressHandler() = std::move(progress); }

bool ReportContainerProgress(const std::string& what, std::int64_t done, std::int64_t total) {
  // With no handler set the answer is true.
  return !ProgressHandler() || ProgressHandler()(what, done, total);
}

void RegisterContainer(const std::string& name, ContainerProbe probe) {
  for (Registered& r : Probes())
    if (r.Name == name) {
      // The replaced probe keeps its place in the order of asking.
      r.Probe = std::move(probe);
      return;
    }
  Probes().push_back({name, std::move(probe)});
}

std::string ContainerStack::FormatName() const {
  std::string name;
  for (auto it = Layers.rbegin(); it != Layers.rend(); ++it) name += (name.empty() ? "" : ", ") + (*it)->Format();
  return name;
}

ContainerStack OpenContainers(std::shared_ptr<velByteSource> file, const std::string& fileName) {
  struct stat st {};
  // A file that cannot be examined has no device and inode to record, so its containers are opened
  // without a chain entry.
  if (::stat(fileName.c_str(), &st) != 0) return Stack(std::move(file), fileName);
  ChainEntry entry(st);
  return Stack(std::move(file), fileName);
}

ContainerStack OpenDiskFile(const std::string& fileName) {
  ContainerStack failed;
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) {
    failed.Error = fileName + ": " + std::strerror(errno);
    failed.OpenFailed = true;
    return failed;
  }
  if (InChain(st)) {
    failed.Error = fileName + ": the chain of backing files comes back to this file";
    return failed;
  }
  // The current file is not in the chain yet: with 16 files open, the seventeenth is refused.
  if (int(t_chain.size()) >= kMaxBackingDepth) {
    failed.Error = fileName + ": the chain of backing files is longer than " + std::to_string(kMaxBackingDepth);
    return failed;
  }
  int error = 0;
  std::shared_ptr<velByteSource> file = OpenFileSource(fileName, &error);
  if (!file) {
    failed.Error = fileName + ": " + std::strerror(error);
    failed.OpenFailed = true;
    return failed;
  }
  ChainEntry entry(st);
  return Stack(std::move(file), fileName);
}

}  // namespace vel
