#include "app/HugePages.h"

#include <unistd.h>

#include <cstdlib>

namespace vel {

void RestartWithHugePageHeap(char** argv) {
  if (std::getenv("GLIBC_TUNABLES")) return;
  ::setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1);
  ::execv("/proc/self/exe", argv);
  ::unsetenv("GLIBC_TUNABLES");  // the start failed: carry on with the default heap
}

}  // namespace vel
