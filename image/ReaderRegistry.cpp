#include "image/ReaderRegistry.h"

#include <array>
#include <mutex>

namespace vel {
namespace {

constexpr std::size_t kMaxFileSystems = 8;

struct Registry {
  std::mutex lock;
  std::array<ReaderFactory, kMaxFileSystems> factories{};
};

Registry& TheRegistry() {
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

}  // namespace vel
