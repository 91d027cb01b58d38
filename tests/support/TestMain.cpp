// GoogleTest main for the core test programs: the readers registered as in the
// programs themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/Readers.h"
#include "tests/support/Fixtures.h"

int main(int argc, char** argv) {
  // mkfs.fat and sfdisk live in /usr/sbin, which a user's PATH may lack.
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  for (const char* dir : {"/usr/sbin", "/sbin"})
    if ((":" + path + ":").find(std::string(":") + dir + ":") == std::string::npos) path += std::string(":") + dir;
  ::setenv("PATH", path.c_str(), 1);
  vel::RegisterReaders();
  vel::test::AddSystemToolFolders();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
