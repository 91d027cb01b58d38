// Containers made by the real tools from one partitioned disk: each lists as the
// raw disk does and exports byte for byte what the tool itself unpacks.
#include <gtest/gtest.h>

#include "tests/container/ContainerSupport.h"

namespace vel::test {
namespace {

struct Case {
  const char* name;
  const char* make;            // shell command; $D is the raw disk, $O the container to make, $W a work folder
  const char* open;            // the file to open, when not $O (a part of a split image)
  const char* oracle;          // "raw": the disk itself; else the qemu-img format that unpacks it
  const char* format;          // a part of the format the image shows
  const char* fact = nullptr;  // a line info shows of the container: how it is read
};

const Case kCases[] = {
    {"qcow2_v3", "qemu-img convert -O qcow2 $D $O", nullptr, "qcow2", "in qcow2 v3"},
    {"qcow2_v2", "qemu-img convert -O qcow2 -o compat=0.10 $D $O", nullptr, "qcow2", "in qcow2 v2"},
    {"qcow2_deflate", "qemu-img convert -c -O qcow2 $D $O", nullptr, "qcow2", "qcow2"},
    {"qcow2_zstd", "qemu-img convert -c -O qcow2 -o compression_type=zstd $D $O", nullptr, "qcow2", "qcow2"},
    {"qcow2_extended_l2", "qemu-img convert -O qcow2 -o extended_l2=on,cluster_size=128k $D $O", nullptr, "qcow2",
     "qcow2"},
    {"vmdk_sparse", "qemu-img convert -O vmdk $D $O", nullptr, "vmdk", "VMDK monolithicSparse"},
    {"vmdk_stream", "qemu-img convert -O vmdk -o subformat=streamOptimized $D $O", nullptr, "vmdk",
     "VMDK streamOptimized"},
    {"vmdk_split_sparse", "qemu-img convert -O vmdk -o subformat=twoGbMaxExtentSparse $D $O", nullptr, "vmdk",
     "VMDK twoGbMaxExtentSparse"},
    {"vmdk_flat", "qemu-img convert -O vmdk -o subformat=monolithicFlat $D $O", nullptr, "vmdk", "VMDK monolithicFlat"},
    {"vhd_dynamic", "qemu-img convert -O vpc $D $O", nullptr, "vpc", "VHD dynamic"},
    {"vhd_fixed", "qemu-img convert -O vpc -o subformat=fixed $D $O", nullptr, "vpc", "VHD fixed"},
    {"vhdx_dynamic", "qemu-img convert -O vhdx -o block_size=1M $D $O", nullptr, "vhdx", "in VHDX"},
    {"vhdx_fixed", "qemu-img convert -O vhdx -o subformat=fixed $D $O", nullptr, "vhdx", "in VHDX"},
    {"vdi_dynamic", "qemu-img convert -O vdi $D $O", nullptr, "vdi", "VDI dynamic"},
    {"vdi_static", "qemu-img convert -O vdi -o static=on $D $O", nullptr, "vdi", "VDI static"},
    {"android_sparse", "img2simg $D $O", nullptr, "raw", "Android sparse image"},
    {"xz_blocks", "xz -T2 --block-size=1MiB -c $D > $O", nullptr, "raw", "in xz stream", "Blocks: 64"},
    {"xz_one_block", "xz -c $D > $O", nullptr, "raw", "in xz stream", "Blocks: 1"},
    {"zstd_one_frame", "zstd -q -c $D > $O", nullptr, "raw", "in zstd stream",
     "Frames: 1"},
    // Frames one after another, each with its size: the seekable layout.
    {"zstd_frames", "split -b 1M $D $W/f. && for f in $W/f.*; do zstd -q -c $f; done > $O", nullptr, "raw",
     "in zstd stream", "Frames: 64"},
    {"gzip", "gzip -c $D > $O", nullptr, "raw", "in gzip stream", "Access points: 8"},
    // Two members: no access points across them, unpacked to a temporary file.
    {"gzip_members", "head -c 20M $D | gzip -c > $O && tail -c +20971521 $D | gzip -c >> $O", nullptr, "raw",
     "in gzip stream", "Browsed through: a temporary unpacked copy"},
    {"bzip2", "bzip2 -c $D > $O", nullptr, "raw", "in bzip2 stream", "Browsed through: a temporary unpacked copy"},
    {"split_numbered", "split -b 20M -d -a 3 --numeric-suffixes=1 $D $W/disk.img.", "$W/disk.img.002", "raw",
     "in split image"},
    {"split_from_zero", "split -b 20M -d -a 3 $D $W/disk.img.", "$W/disk.img.000", "raw", "in split image"},
    {"split_letters", "split -b 20M $D $W/disk.", "$W/disk.ab", "raw", "in split image"},
    {"ewf_segments", "ewfacquire -u -q -t $W/ev -c fast -S 1MiB $D", "$W/ev.E02", "raw", "in EWF (E01)"},
    {"ewf_uncompressed", "ewfacquire -u -q -t $W/ev -c none $D", "$W/ev.E01", "raw", "in EWF (E01)"},
    {"qcow2_in_xz", "qemu-img convert -O qcow2 $D $W/inner.qcow2 && xz -T2 -c $W/inner.qcow2 > $O", nullptr, "raw",
     "in qcow2 v3, xz stream"},
};

std::string Expand(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values)
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), Quote(value));
  return text;
}

class ContainerTools : public ::testing::TestWithParam<Case> {};

TEST_P(ContainerTools, ListsAsTheRawDiskAndExportsItsBytes) {
  std::string why;
  const ContainerDisk* disk = SharedContainerDisk(why);
  if (!disk) GTEST_SKIP() << why;
  const Case& c = GetParam();
  TempDir work;
  const std::map<std::string, std::string> names = {{"$D", disk->Disk}, {"$O", work / "image"}, {"$W", work.Path()}};
  ASSERT_TRUE(Shell(Expand(c.make, names)));
  std::string image = work / "image";
  if (c.open) image = work.Path() + std::string(c.open).substr(2);

  int code = -1;
  EXPECT_EQ(Cli("ls -R " + Quote(image), &code), disk->Listing);
  EXPECT_EQ(code, 0);
  const std::string info = Cli("info " + Quote(image), &code);
  EXPECT_NE(info.find(c.format), std::string::npos) << info;
  if (c.fact) {
    EXPECT_NE(info.find(c.fact), std::string::npos) << info;
  }
  EXPECT_EQ(code, 0);

  const std::string exported = work / "exported.img";
  Cli("export --quiet " + Quote(image) + " " + Quote(exported), &code);
  EXPECT_EQ(code, 0);
  std::string oracle = disk->Disk;
  if (std::string(c.oracle) != "raw") {
    oracle = work / "oracle.img";
    ASSERT_TRUE(
        test::Run("qemu-img convert -f " + std::string(c.oracle) + " -O raw " + Quote(image) + " " + Quote(oracle)));
  }
  EXPECT_TRUE(SameBytes(exported, oracle));
}

INSTANTIATE_TEST_SUITE_P(Formats, ContainerTools, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vel::test
