/*
 * Packs a sample image with the command line tools gzip, xz, zstd and bzip2, and checks what the
 * decoder makes of the results. Decode() passes the first eight bytes to DetectCompression(),
 * opens a decompressing stream for the format found and gathers data, recorded size and error in a
 * Decoded. The tests compare that with the raw image, or expect a failure after cutting or
 * altering the packed file. The tools must be installed, as a failing command ends the test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "capture/CompressedImage.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Quote;
using test::TempDir;

// An image that compresses but is not all one byte: a repeating text with a
// counter, over 1 MiB, so more than one decoder buffer is needed.
std::vector<std::uint8_t> SampleImage() {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; bytes.size() < 1300 * 1024 + 777; ++i) {
    // The factor spreads the numbers so that neighbouring lines differ: i = 1 gives 7919, and i =
    // 13 gives 102947 % 100003 = 2944.
    const std::string line = "sector " + std::to_string(i * 7919 % 100003) + " of the sample image\n";
    bytes.insert(bytes.end(), line.begin(), line.end());
  }
  return bytes;
}

struct Decoded {
  std::vector<std::uint8_t> bytes;
  // -1 is a stream's answer when its format records no size, so -2 means that no stream was
  // opened.
  std::int64_t recorded = -2;
  bool failed = false;
  std::string error;
};

Decoded Decode(const std::string& path) {
  Decoded d;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return d;
  std::uint8_t head[8] = {};
  // pread leaves the file offset at 0, so the stream still reads the signature. A failed read
  // returns -1, which is passed on as length 0 and not as a huge unsigned number.
  const ssize_t n = ::pread(fd, head, sizeof head, 0);
  std::string error;
  auto stream = tqDecompressingStream::Open(fd, DetectCompression(head, n > 0 ? std::size_t(n) : 0), error);
  if (!stream) {
    d.failed = true;
    d.error = error;
  } else {
    d.recorded = stream->UncompressedSize();
    std::vector<std::uint8_t> chunk(100000);  // not a multiple of any buffer size
    // A return of 0 ends the loop for finished and broken data alike; only Failed(), asked
    // afterwards, tells them apart.
    while (const std::size_t got = stream->Read(chunk.data(), chunk.size()))
      d.bytes.insert(d.bytes.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(got));
    d.failed = stream->Failed();
    d.error = stream->ErrorText();
  }
  ::close(fd);
  return d;
}

struct Case {
  const char* name;
  const char* command;  // %s: the raw image; writes "out"
  bool sizeRecorded;
};

// Every format decodes to the exact image, and the sizes xz and zstd record are found.
TEST(CompressedImage, DecodesEveryFormatByteExact) {
  // The split cases join two packed parts: head takes bytes 1 to 500000 and tail starts at 500001,
  // so none is lost or doubled. A decoder that stopped after the first part would return just
  // 500000 bytes.
  const Case cases[] = {
      {"gzip", "gzip -c %s > out", false},
      {"gzip, two members", "(head -c 500000 %s | gzip -c; tail -c +500001 %s | gzip -c) > out", false},
      {"xz", "xz -T1 -c %s > out", true},
      {"xz, two streams", "(head -c 500000 %s | xz -c; tail -c +500001 %s | xz -c) > out", true},
      {"zstd", "zstd -q -c %s > out", true},
      {"zstd from a pipe (no content size)", "cat %s | zstd -q -c > out", false},
      {"bzip2", "bzip2 -c %s > out", false},
      {"bzip2, two streams", "(head -c 500000 %s | bzip2 -c; tail -c +500001 %s | bzip2 -c) > out", false},
  };
  TempDir dir;
  const auto image = SampleImage();
  test::WriteBytes(dir / "image", image);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string command = c.command;
    // The search restarts at the beginning after each replacement, so the quoted path must not
    // contain %s itself.
    for (std::size_t at; (at = command.find("%s")) != std::string::npos;) command.replace(at, 2, Quote(dir / "image"));
    ASSERT_TRUE(test::Run("cd " + Quote(dir.Path()) + " && (" + command + ")"));
    const Decoded d = Decode(dir / "out");
    EXPECT_FALSE(d.failed) << d.error;
    EXPECT_TRUE(d.bytes == image) << d.bytes.size() << " bytes decoded of " << image.size();
    EXPECT_EQ(d.recorded, c.sizeRecorded ? std::int64_t(image.size()) : -1);
  }
}

// A cut or damaged stream is an error, never a shorter image that looks whole.
TEST(CompressedImage, TruncatedOrDamagedStreamFails) {
  TempDir dir;
  test::WriteBytes(dir / "image", SampleImage());
  for (const char* tool : {"gzip", "xz", "zstd -q", "bzip2"}) {
    SCOPED_TRACE(tool);
    ASSERT_TRUE(
        test::Run("(" + std::string(tool) + " -c " + Quote(dir / "image") + " > " + Quote(dir / "whole") + ")"));
    const auto whole = test::ReadBytes(dir / "whole");

    test::WriteBytes(dir / "cut", {whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2)});
    const Decoded cut = Decode(dir / "cut");
    EXPECT_TRUE(cut.failed);
    EXPECT_NE(cut.error.find("ends before"), std::string::npos) << cut.error;

    auto damaged = whole;
    // The flipped bytes start a third of the way in, so the signature survives and the format is
    // still recognised.
    for (std::size_t i = whole.size() / 3; i < whole.size() / 3 + 64; ++i) damaged[i] ^= 0x5A;
    test::WriteBytes(dir / "damaged", damaged);
    EXPECT_TRUE(Decode(dir / "damaged").failed);
  }
}

TEST(CompressedImage, PlainFilesAreNotTakenForCompressed) {
  const std::uint8_t fatBoot[] = {0xEB, 0x3C, 0x90, 'm', 'k', 'f', 's', '.'};
  // A bzip2 file has a digit from 1 to 9 after "BZh"; the x must rule it out.
  const std::uint8_t bzNoLevel[] = {'B', 'Z', 'h', 'x'};
  EXPECT_EQ(DetectCompression(fatBoot, sizeof fatBoot), TCompression::None);
  EXPECT_EQ(DetectCompression(bzNoLevel, sizeof bzNoLevel), TCompression::None);
  EXPECT_EQ(DetectCompression(fatBoot, 0), TCompression::None);
}

}  // namespace
}  // namespace vel
