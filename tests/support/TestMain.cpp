// GoogleTest main for the core test programs: the readers registered as in the
// programs themselves.
#include <gtest/gtest.h>

#include "app/Readers.h"
#include "tests/support/Fixtures.h"

int main(int argc, char** argv) {
  vel::RegisterReaders();
  vel::test::AddSystemToolFolders();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
