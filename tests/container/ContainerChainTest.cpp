// Disks that need another file: a qcow2 overlay on its backing file, a VMDK
// child on its parent, found beside them as the tools that wrote them do; and the
// files Vellicor refuses, each with a message naming the file and the reason.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/container/ContainerSupport.h"

namespace vel::test {
namespace {

std::string Expand(std::string text, const ContainerDisk& disk, const TempDir& work) {
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, std::string>>{{"$D", disk.Disk}, {"$W", work.Path()}})
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), Quote(value));
  return text;
}

struct Chain {
  const char* name;
  const char* make;  // in $W; the disk is $D
  const char* open;  // the file opened, in $W
  const char* oracleFormat;
};

const Chain kChains[] = {
    {"qcow2_overlay",
     "cd $W && qemu-img convert -O qcow2 $D base.qcow2 && qemu-img create -q -f qcow2 -b base.qcow2 -F qcow2 "
     "over.qcow2 && qemu-io -c 'write -P 0xab 2M 64k' over.qcow2",
     "over.qcow2", "qcow2"},
    {"qcow2_on_raw",
     "cd $W && cp $D base.img && qemu-img create -q -f qcow2 -b base.img -F raw over.qcow2 && qemu-io -c 'write -P "
     "0xab 2M 64k' over.qcow2",
     "over.qcow2", "qcow2"},
    {"vmdk_child",
     "cd $W && qemu-img convert -O vmdk $D parent.vmdk && qemu-img create -q -f vmdk -b parent.vmdk -F vmdk "
     "child.vmdk && qemu-io -f vmdk -c 'write -P 0xcd 3M 64k' child.vmdk",
     "child.vmdk", "vmdk"},
};

class BackedDisk : public ::testing::TestWithParam<Chain> {};

TEST_P(BackedDisk, ReadsThroughItsParentAsTheToolDoes) {
  std::string why;
  const ContainerDisk* disk = SharedContainerDisk(why);
  if (!disk) GTEST_SKIP() << why;
  if (SystemTool("qemu-io").empty()) GTEST_SKIP() << "qemu-io is not installed";
  const Chain& c = GetParam();
  TempDir work;
  ASSERT_TRUE(Shell(Expand(c.make, *disk, work) + " >/dev/null"));
  const std::string image = work / c.open;
  int code = -1;
  Cli("export --quiet " + Quote(image) + " " + Quote(work / "out.img"), &code);
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(test::Run("qemu-img convert -f " + std::string(c.oracleFormat) + " -O raw " + Quote(image) + " " +
                        Quote(work / "oracle.img")));
  EXPECT_TRUE(SameBytes(work / "out.img", work / "oracle.img"));
  // The listing is the disk's: the writes above landed in free space.
  EXPECT_EQ(Cli("ls -R " + Quote(image), &code), disk->Listing);
  EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Chains, BackedDisk, ::testing::ValuesIn(kChains),
                         [](const auto& p) { return std::string(p.param.name); });

struct Refusal {
  const char* name;
  const char* make;
  const char* open;
  const char* message;  // the whole message after "vellicor-cli: ", $W for the folder
};

const Refusal kRefusals[] = {
    // The crypt method field set as a LUKS image has it: making one for real times
    // the key derivation against the CPU, which fails on a loaded machine.
    {"qcow2_encrypted",
     "cd $W && qemu-img create -q -f qcow2 enc.qcow2 1M && printf '\\000\\000\\000\\002' | dd of=enc.qcow2 bs=1 "
     "seek=32 conv=notrunc status=none",
     "enc.qcow2", "$W/enc.qcow2: the qcow2 image is encrypted, which Vellicor does not read"},
    {"qcow2_backing_missing",
     "cd $W && qemu-img convert -O qcow2 $D base.qcow2 && qemu-img create -q -f qcow2 -b base.qcow2 -F qcow2 "
     "over.qcow2 && rm base.qcow2",
     "over.qcow2",
     "$W/over.qcow2: its backing file $W/base.qcow2 cannot be opened ($W/base.qcow2: No such file or directory)"},
    {"qcow2_backing_loop",
     "cd $W && qemu-img create -q -f qcow2 base.qcow2 64M && qemu-img create -q -f qcow2 -b base.qcow2 -F qcow2 "
     "a.qcow2 && qemu-img create -q -f qcow2 -b a.qcow2 -F qcow2 b.qcow2 && qemu-img rebase -u -b b.qcow2 -F qcow2 "
     "a.qcow2",
     "a.qcow2",
     "$W/a.qcow2: its backing file $W/b.qcow2 cannot be opened ($W/b.qcow2: its backing file $W/a.qcow2 cannot be "
     "opened ($W/a.qcow2: the chain of backing files comes back to this file))"},
    {"vmdk_parent_missing",
     "cd $W && qemu-img convert -O vmdk $D parent.vmdk && qemu-img create -q -f vmdk -b parent.vmdk -F vmdk "
     "child.vmdk && rm parent.vmdk",
     "child.vmdk", "$W/child.vmdk: its parent disk $W/parent.vmdk cannot be found"},
};

class RefusedContainer : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedContainer, FailsWithAMessageNamingTheFile) {
  std::string why;
  const ContainerDisk* disk = SharedContainerDisk(why);
  if (!disk) GTEST_SKIP() << why;
  const Refusal& r = GetParam();
  TempDir work;
  ASSERT_TRUE(Shell(Expand(r.make, *disk, work) + " >/dev/null"));
  std::string expected = r.message;
  for (std::size_t at; (at = expected.find("$W")) != std::string::npos;) expected.replace(at, 2, work.Path());
  for (const char* command : {"ls", "info", "export"}) {
    SCOPED_TRACE(command);
    int code = -1;
    const std::string extra = std::string(command) == "export" ? " " + Quote(work / "out.img") : "";
    EXPECT_EQ(Cli(std::string(command) + " " + Quote(work / r.open) + extra + " 2>&1", &code),
              "vellicor-cli: " + expected + "\n");
    EXPECT_EQ(code, 3);
  }
  EXPECT_FALSE(std::filesystem::exists(work / "out.img"));
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedContainer, ::testing::ValuesIn(kRefusals),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vel::test
