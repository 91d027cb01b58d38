#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <thread>

#include "tests/support/Fixtures.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using test::Quote;

const std::string kCli = VELLICOR_CLI;

struct Result {
  int code;
  std::string out, err;
};

// Runs vellicor-cli with `args` (already quoted), with `env` in front ("TZ=UTC").
Result Cli(const std::string& args, const std::string& env = "") {
  test::TempDir dir;
  Result r{-1, "", ""};
  r.out = test::Capture(env + " " + Quote(kCli) + " " + args + " 2>" + Quote(dir / "err"), &r.code);
  const auto err = test::ReadBytes(dir / "err");
  r.err.assign(err.begin(), err.end());
  return r;
}

std::int64_t MTime(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? std::int64_t(st.st_mtime) : -1;
}

class ExtractCliTest : public ::testing::Test {
protected:
  test::TempDir dir_;
};

// A CD record names an instant (local fields and their offset from GMT); it is
// kept to the second whatever zone the image was made or read in.
TEST_F(ExtractCliTest, CdDatesAreTheInstantTheRecordNames) {
  constexpr std::int64_t kOdd = 1700000001;  // 2023-11-14T22:13:21Z
  const std::string tree = dir_ / "tree";
  fs::create_directories(tree);
  test::WriteText(tree + "/f.txt", "x");
  ASSERT_TRUE(test::Run("touch -d @" + std::to_string(kOdd) + " " + Quote(tree + "/f.txt")));
  const char* zones[] = {"UTC0", "EST5EDT", "IST-5:30"};
  for (int i = 0; i < 3; ++i) {
    for (const std::string maker : {"xorriso -as mkisofs", "genisoimage"}) {
      SCOPED_TRACE(std::string(zones[i]) + " " + maker);
      const std::string img = dir_ / "cd.iso", out = dir_ / "out";
      fs::remove_all(out);
      ASSERT_TRUE(test::Run("TZ=" + std::string(zones[i]) + " " + maker + " -quiet -R -J -o " + Quote(img) + " " +
                            Quote(tree)));
      const std::string readZone = "TZ=" + std::string(zones[(i + 1) % 3]);
      EXPECT_EQ(Cli("x " + Quote(img) + " " + Quote(out), readZone).code, 0);
      EXPECT_EQ(MTime(out + "/f.txt"), kOdd);
      const Result ls = Cli("ls --json " + Quote(img), "TZ=UTC0");
      EXPECT_NE(ls.out.find("\"modified\":\"2023-11-14T22:13:21\""), std::string::npos) << ls.out;
    }
  }
}

// Starts `vellicor-cli x image out`, waits until `watched` has data, sends the
// signal and returns the exit code; standard error goes to errFile.
int ExtractAndSignal(const std::string& image, const std::string& out, const std::string& watched, int signal,
                     const std::string& errFile) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> args = {kCli, "x", image, out};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, kCli.c_str(), &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return -1;
  struct stat st {};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((::stat(watched.c_str(), &st) != 0 || st.st_size == 0) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  ::kill(pid, signal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A signal mid-way through a large file removes it; a second run then writes it.
TEST_F(ExtractCliTest, AnInterruptedRunLeavesNoPartialFile) {
  constexpr std::int64_t kBig = 512ll << 20;
  const std::string tree = dir_ / "tree", img = dir_ / "big.iso";
  fs::create_directories(tree);
  test::WriteText(tree + "/a-small.txt", "small");
  ASSERT_TRUE(test::Run("truncate -s " + std::to_string(kBig) + " " + Quote(tree + "/big.bin")));
  ASSERT_TRUE(test::Run("xorriso -as mkisofs -quiet -R -o " + Quote(img) + " " + Quote(tree)));
  fs::remove_all(tree);
  for (const auto& [signal, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(signal);
    const std::string out = dir_ / "out";
    fs::remove_all(out);
    EXPECT_EQ(ExtractAndSignal(img, out, out + "/big.bin", signal, dir_ / "err"), code);
    const auto err = test::ReadBytes(dir_ / "err");
    EXPECT_NE(std::string(err.begin(), err.end()).find("while writing '" + out + "/big.bin' (removed)"),
              std::string::npos)
        << std::string(err.begin(), err.end());
    for (const auto& e : fs::directory_iterator(out)) EXPECT_EQ(e.path().filename(), "a-small.txt");
    EXPECT_EQ(Cli("x " + Quote(img) + " " + Quote(out)).code, 0);
    EXPECT_EQ(fs::file_size(out + "/big.bin"), std::uintmax_t(kBig));
  }
}

// Files left alone are counted at the end, and listed with --verbose.
TEST_F(ExtractCliTest, FilesLeftAloneAreReported) {
  const std::string tree = dir_ / "tree", img = dir_ / "cd.iso", out = dir_ / "out";
  fs::create_directories(tree);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) test::WriteText(tree + "/" + name, "new");
  ASSERT_TRUE(test::Run("xorriso -as mkisofs -quiet -R -o " + Quote(img) + " " + Quote(tree)));
  fs::create_directories(out);
  test::WriteText(out + "/a.txt", "old");
  Result r = Cli("x " + Quote(img) + " " + Quote(out));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "vellicor-cli: " + img + ": 1 file skipped: it exists (use --overwrite)\n");
  test::WriteText(out + "/b.txt", "old");
  r = Cli("x " + Quote(img) + " " + Quote(out) + " --verbose");
  EXPECT_NE(r.err.find("vellicor-cli: " + img + ": 3 files skipped: they exist (use --overwrite)\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(out + "/c.txt: exists, left alone"), std::string::npos) << r.err;
  EXPECT_EQ(Cli("x " + Quote(img) + " " + Quote(out) + " --overwrite").err, "");
}

std::string Slurp(const std::string& path) {
  const auto b = test::ReadBytes(path);
  return {b.begin(), b.end()};
}

// Replaces the Rock Ridge name `from` by `to` (same length) in the image.
void RenameInImage(const std::string& image, const std::string& from, const std::string& to) {
  auto bytes = test::ReadBytes(image);
  const std::string nm = std::string("NM") + char(5 + from.size()) + '\x01' + '\0';
  const std::string needle = nm + from, replacement = nm + to;
  auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
  ASSERT_NE(at, bytes.end()) << from;
  std::copy(replacement.begin(), replacement.end(), at);
  test::WriteBytes(image, bytes);
}

// Names that come out the same on disk never replace or skip one another: the
// later one gets a numbered form, reported like any replaced name.
TEST_F(ExtractCliTest, NamesMadeEqualOnDiskAreKeptApart) {
  const std::string tree = dir_ / "tree", img = dir_ / "cd.iso";
  fs::create_directories(tree + "/d1");
  fs::create_directories(tree + "/d2");
  test::WriteText(tree + "/d1/same.txt", "one");
  test::WriteText(tree + "/d2/same.txt", "two");
  test::WriteText(tree + "/a_b", "plain");
  test::WriteText(tree + "/aQb", "slash");
  ASSERT_TRUE(test::Run("xorriso -as mkisofs -quiet -R -o " + Quote(img) + " " + Quote(tree)));
  RenameInImage(img, "aQb", "a/b");
  const struct {
    std::string args;
    std::string first, second;  // files below the destination
    std::string firstText, secondText;
  } cases[] = {
      {"--flat", "same.txt", "same (2).txt", "one", "two"},
      {"--flat --overwrite", "same.txt", "same (2).txt", "one", "two"},
      {"d1/same.txt d2/same.txt", "same.txt", "same (2).txt", "one", "two"},
      // A name that needs no change keeps it; the one made equal to it is numbered.
      {"", "a_b", "a_b (2)", "plain", "slash"},
      {"--overwrite", "a_b", "a_b (2)", "plain", "slash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string out = dir_ / "out";
    fs::remove_all(out);
    const Result r = Cli("x " + Quote(img) + " " + Quote(out) + " " + c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Slurp(out + "/" + c.first), c.firstText);
    EXPECT_EQ(Slurp(out + "/" + c.second), c.secondText);
    EXPECT_NE(r.err.find("written as '" + out + "/" + c.second + "'"), std::string::npos) << r.err;
  }
}

// A write that fails names the file and the system's reason; nothing partial stays.
TEST_F(ExtractCliTest, AFailedWriteNamesItsCause) {
  const std::string tree = dir_ / "tree", img = dir_ / "cd.iso", out = dir_ / "out";
  fs::create_directories(tree);
  test::WriteText(tree + "/big.bin", std::string(1 << 20, 'b'));
  ASSERT_TRUE(test::Run("xorriso -as mkisofs -quiet -R -o " + Quote(img) + " " + Quote(tree)));
  // A file size limit stands in for a full disk: the write fails the same way.
  const Result r = Cli("x " + Quote(img) + " " + Quote(out), "trap '' XFSZ; ulimit -f 200;");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Error writing file " + out + "/big.bin: File too large"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out + "/big.bin"));
}

// Links (relative, absolute, dangling, to a folder, climbing out of their folder)
// and modes come out of the Rock Ridge view as a tar-like extractor writes them.
TEST_F(ExtractCliTest, RockRidgeLinksAndModesExtractLikeTar) {
  const std::string tree = dir_ / "tree", img = dir_ / "cd.iso", out = dir_ / "out", tar = dir_ / "tar";
  fs::create_directories(tree + "/sub");
  test::WriteText(tree + "/a.txt", "a");
  test::WriteText(tree + "/run.sh", "#!/bin/sh\n");
  test::WriteText(tree + "/sub/f", "f");
  ASSERT_TRUE(test::Run("chmod 755 " + Quote(tree + "/run.sh") + " && chmod 644 " + Quote(tree + "/a.txt") +
                        " && chmod 750 " + Quote(tree + "/sub")));
  for (const auto& [target, name] : std::vector<std::pair<std::string, std::string>>{
           {"a.txt", "rel"}, {"/etc/passwd", "abs"}, {"missing", "dang"}, {"sub", "dirlink"}, {"../a.txt", "sub/up"}})
    fs::create_symlink(target, tree + "/" + name);
  ASSERT_TRUE(test::Run("xorriso -as mkisofs -quiet -J -R -o " + Quote(img) + " " + Quote(tree)));
  fs::create_directories(tar);
  ASSERT_TRUE(test::Run("bsdtar -x -f " + Quote(img) + " -C " + Quote(tar)));
  ASSERT_EQ(Cli("x --view rockridge " + Quote(img) + " " + Quote(out)).code, 0);
  const auto listing = [](const std::string& root) {
    return test::Capture("cd " + Quote(root) + " && find . -printf '%p %M %l\\n' | sort");
  };
  EXPECT_EQ(listing(out), listing(tar));
  EXPECT_NE(listing(out).find("./sub/up lrwxrwxrwx ../a.txt"), std::string::npos) << listing(out);

  const Result ls = Cli("ls -R --view rockridge " + Quote(img));
  EXPECT_NE(ls.out.find(" abs -> /etc/passwd\n"), std::string::npos) << ls.out;
  EXPECT_NE(Cli("ls --json --view rockridge " + Quote(img)).out.find("\"link\":\"missing\""), std::string::npos);

  const std::string plain = dir_ / "plain";
  ASSERT_EQ(Cli("x --no-links --view rockridge " + Quote(img) + " " + Quote(plain)).code, 0);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(plain + "/rel")));
  EXPECT_EQ(fs::file_size(plain + "/rel"), 0u);
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

// On a terminal the bar ended past 100% ("76.37 KB of 68.37 KB": the bytes of a
// file cut short counted twice) and error lines were printed over it.
TEST(ExtractProgress, NeverPastTheEndAndErrorsOnTheirOwnLines) {
  test::TempDir dir;
  test::Run("mkdir -p " + Quote(dir / "tree") + " && head -c 70000 /dev/urandom > " + Quote(dir / "tree/a.bin") +
            " && head -c 70000 /dev/urandom > " + Quote(dir / "tree/b.bin"));
  const std::string cd = dir / "cd.iso";
  test::Run("xorriso -as mkisofs -quiet -o " + Quote(cd) + " " + Quote(dir / "tree"));
  // b.bin runs past the end of the image: part of it is written, then all of it skipped.
  std::int64_t lastBlock = 0;
  for (auto& e : test::ParseListingEntries(test::Capture(Quote(kCli) + " ls --json " + Quote(cd))))
    lastBlock = std::max<std::int64_t>(lastBlock, std::stoll(e["first_block"]));
  test::Truncate(cd, lastBlock * 2048 + 30000);
  const std::string typescript =
      test::Capture("script -qec " + Quote(Quote(kCli) + " x " + Quote(cd) + " " + Quote(dir / "out")) + " /dev/null");
  const std::regex shown(R"(([0-9.]+) KB of ([0-9.]+) KB)");
  int bars = 0;
  for (std::sregex_iterator it(typescript.begin(), typescript.end(), shown), end; it != end; ++it, ++bars)
    EXPECT_LE(std::stod((*it)[1]), std::stod((*it)[2])) << it->str();
  EXPECT_GT(bars, 0) << typescript;
  const std::size_t error = typescript.find("vellicor-cli: ");
  ASSERT_NE(error, std::string::npos) << typescript;
  // What stands before the message on its line is a blanked bar, nothing else.
  const std::size_t lineStart = typescript.find_last_of("\r\n", error - 1);
  EXPECT_EQ(typescript.substr(lineStart + 1, error - lineStart - 1), "") << typescript;
}

}  // namespace
}  // namespace vel
