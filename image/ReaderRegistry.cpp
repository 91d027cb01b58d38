/*
 * Keeps one factory and one content probe per file system number in a process-wide table guarded
 * by a mutex. The lookups copy the function pointers under the lock and call them after releasing
 * it, so a factory or probe may itself use the registry without deadlock.
 */
#include "image/ReaderRegistry.h"

#include <array>
#include <mutex>

namespace vel {
namespace {

// Valid numbers are 0 to 7; registering a higher one is silently ignored, and looking it up gives
// null or 0.
constexpr std::size_t kMaxFileSystems = 8;

struct Registry {
  std::mutex lock;
  std::array<ReaderFactory, kMaxFileSystems> factories{};
  std::array<ContentProbe, kMaxFileSystems> probes{};
};

Registry& TheRegistry() {
  // Built on first use, so registration also works during static initialisation.
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterReader(std::uint8_t fileSystem, ReaderFactory factory) {
  if (fileSystem >= kMaxFileSystems) return;
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  r.factories[fileSystem] = factory;
}

std::unique_ptr<velDiskImage> MakeReader(std::uint8_t fileSystem) {
  if (fileSystem >= kMaxFileSystems) return nullptr;
  Registry& r = TheRegistry();
  ReaderFactory factory = nullptr;
  {
    std::lock_guard guard(r.lock);
    factory = r.factories[fileSystem];
  }
  return factory ? factory() : nullptr;
}

void RegisterContentProbe(std::uint8_t fileSystem, ContentProbe probe) {
  if (fileSystem >= kMaxFileSystems) return;
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  r.probes[fileSystem] = probe;
}

std::uint8_t ProbeContent(const ImageBytesReader& read, std::int64_t offset, std::string* name) {
  std::array<ContentProbe, kMaxFileSystems> probes{};
  {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    probes = r.probes;
  }
  // The lowest number whose probe answers wins, so later probes are not asked. As 0 means none, a
  // probe has to be registered under 1 to 7 for its find to be told apart.
  for (std::size_t kind = 0; kind < probes.size(); ++kind) {
    if (!probes[kind]) continue;
    std::string found = probes[kind](read, offset);
    if (found.empty()) continue;
    if (name) *name = std::move(found);
    return std::uint8_t(kind);
  }
  return 0;
}

std::uint8_t ProbeContentAs(std::uint8_t fileSystem, const ImageBytesReader& read, std::int64_t offset) {
  if (fileSystem >= kMaxFileSystems) return 0;
  ContentProbe probe = nullptr;
  {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    probe = r.probes[fileSystem];
  }
  return probe && !probe(read, offset).empty() ? fileSystem : 0;
}

}  // namespace vel
