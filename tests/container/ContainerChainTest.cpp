// Disks that need another file: a qcow2 overlay on its backing file, a VMDK
// child on its parent, found beside them as the tools that wrote them do; and the
// files Vellicor refuses, each with a message naming the file and the reason.
#include <gtest/gtest.h>

#include <cstring>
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

namespace vel::test {
namespace {

// CRC-32C, which VHDX headers carry.
std::uint32_t Crc32c(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1) ? 0x82F63B78U : 0);
  }
  return crc ^ 0xFFFFFFFFU;
}

// A VHDX whose log is not empty opens as it stands, with the problem noted.
TEST(Vhdx, ALogNotEmptyIsAProblemNotARefusal) {
  std::string why;
  const ContainerDisk* disk = SharedContainerDisk(why);
  if (!disk) GTEST_SKIP() << why;
  TempDir work;
  const std::string image = work / "disk.vhdx";
  ASSERT_TRUE(test::Run("qemu-img convert -O vhdx -o block_size=1M " + Quote(disk->Disk) + " " + Quote(image)));
  // Both headers (64 KiB and 128 KiB) get a log GUID, their checksums made again.
  std::vector<std::uint8_t> bytes = ReadBytes(image);
  for (std::size_t at : {std::size_t(64) << 10, std::size_t(128) << 10}) {
    std::vector<std::uint8_t> header(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + 4096));
    for (int i = 0; i < 16; ++i) header[std::size_t(48 + i)] = std::uint8_t(0x11 * (i + 1));
    std::fill(header.begin() + 4, header.begin() + 8, 0);
    const std::uint32_t crc = Crc32c(header);
    for (int i = 0; i < 4; ++i) header[std::size_t(4 + i)] = std::uint8_t(crc >> (8 * i));
    Patch(image, std::int64_t(at), header);
  }
  int code = -1;
  EXPECT_EQ(Cli("ls -R " + Quote(image), &code), disk->Listing);
  EXPECT_EQ(code, 0);
  const std::string info = Cli("info " + Quote(image), &code);
  EXPECT_NE(info.find("Problem: the log is not empty: the disk is read as it stands, the log not replayed"),
            std::string::npos)
      << info;
  EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace vel::test

namespace vel::test {
namespace {

void PutBe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}
void PutBe64(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
  PutBe32(b, at, std::uint32_t(v >> 32));
  PutBe32(b, at + 4, std::uint32_t(v));
}

// A differencing VHD (no tool here makes one): an empty dynamic disk made a child
// of the parent beside it through a relative locator, with one block of its own
// whose bitmap claims the first 8 sectors. Those read from the child, the rest of
// the disk from the parent.
TEST(VhdDifferencing, ReadsTheSectorsItsBitmapLeavesClearFromItsParent) {
  std::string why;
  const ContainerDisk* disk = SharedContainerDisk(why);
  if (!disk) GTEST_SKIP() << why;
  TempDir work;
  const std::string parent = work / "parent.vhd", child = work / "child.vhd";
  ASSERT_TRUE(test::Run("qemu-img convert -O vpc " + Quote(disk->Disk) + " " + Quote(parent)));
  ASSERT_TRUE(test::Run("qemu-img convert -f vpc -O raw " + Quote(parent) + " " + Quote(work / "parent.raw")));
  const std::int64_t size = std::int64_t(ReadBytes(work / "parent.raw").size());
  ASSERT_TRUE(test::Run("qemu-img create -q -f vpc " + Quote(child) + " " + std::to_string(size)));
  std::vector<std::uint8_t> bytes = ReadBytes(child);
  std::vector<std::uint8_t> footer(bytes.end() - 512, bytes.end());
  bytes.resize(bytes.size() - 512);
  PutBe32(footer, 60, 4);  // differencing
  const std::size_t header = std::size_t(ReadBe64(child, 16));
  const std::size_t table = std::size_t(ReadBe64(child, std::int64_t(header) + 16));
  // The parent's name, UTF-16LE, in a sector of its own.
  const std::size_t nameAt = bytes.size();
  const std::string name = "parent.vhd";
  bytes.resize(bytes.size() + 512, 0);
  for (std::size_t i = 0; i < name.size(); ++i) bytes[nameAt + 2 * i] = std::uint8_t(name[i]);
  const std::size_t locator = header + 576;
  std::memcpy(&bytes[locator], "W2ru", 4);
  PutBe32(bytes, locator + 4, 512);
  PutBe32(bytes, locator + 8, std::uint32_t(name.size() * 2));
  PutBe64(bytes, locator + 16, nameAt);
  // Block 1: its bitmap (sectors 0-7 set, highest bit first), then 2 MiB of 0xAB.
  const std::size_t blockAt = bytes.size();
  bytes.resize(bytes.size() + 512 + (2 << 20), 0xAB);
  std::fill(bytes.begin() + std::ptrdiff_t(blockAt), bytes.begin() + std::ptrdiff_t(blockAt + 512), 0);
  bytes[blockAt] = 0xFF;
  PutBe32(bytes, table + 4, std::uint32_t(blockAt / 512));
  bytes.insert(bytes.end(), footer.begin(), footer.end());
  std::memcpy(&bytes[0], footer.data(), 512);  // the copy at the start
  WriteBytes(child, bytes);

  int code = -1;
  const std::string said = Cli("export --quiet " + Quote(child) + " " + Quote(work / "out.img") + " 2>&1", &code);
  EXPECT_EQ(code, 0) << said;
  std::vector<std::uint8_t> expected = ReadBytes(work / "parent.raw");
  std::fill(expected.begin() + (2 << 20), expected.begin() + (2 << 20) + 4096, 0xAB);
  EXPECT_TRUE(ReadBytes(work / "out.img") == expected);
  EXPECT_NE(Cli("info " + Quote(child), &code).find("Parent: " + parent), std::string::npos);

  // Without the parent: a message naming the file looked for.
  std::filesystem::rename(parent, work / "moved.vhd");
  EXPECT_EQ(Cli("ls " + Quote(child) + " 2>&1", &code),
            "vellicor-cli: " + child + ": its parent disk " + parent + " cannot be found\n");
  EXPECT_EQ(code, 3);
}

}  // namespace
}  // namespace vel::test
