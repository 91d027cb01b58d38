#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <algorithm>

#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Quote;

const std::string kCli = VELLICOR_CLI;

using Result = test::CliResult;
Result Cli(const std::string& args, const std::string& env = "") { return test::RunCli(args, env); }

// Standard error (in out) and exit code of a shell line that runs the CLI as "$CLI".
Result Shell(const std::string& line) {
  Result r;
  r.out = test::Capture("CLI=" + Quote(kCli) + "; { " + line + "; } 2>&1 >/dev/null", &r.code);
  return r;
}

// Each field is the Python subscript that reaches a key, so ['iso']['el_torito'] becomes the
// statement d['iso']['el_torito']. A missing key, an empty list or text that is not JSON raises an
// exception, and Python then exits with a code other than 0. Values are not compared.
bool IsJson(const std::string& text, const std::vector<std::string>& fields) {
  std::string check = "import json,sys; d=json.load(sys.stdin); ";
  for (const auto& f : fields) check += "d" + f + "; ";
  int code = -1;
  test::TempDir dir;
  test::WriteText(dir / "out.json", text);
  test::Capture("python3 -c " + Quote(check) + " < " + Quote(dir / "out.json"), &code);
  return code == 0;
}

// Real images shared by the cases: a FAT12 floppy and a Joliet + Rock Ridge CD.
class CliTest : public ::testing::Test {
protected:
  // Runs once before the first case, so the images are shared: a case must not change them and
  // works on a copy instead.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    const std::string tree = *dir_ / "tree";
    // The 70000 bytes fill 137 sectors on the floppy and 35 blocks of 2048 bytes on the CD, and
    // random content reveals a block that is lost or out of order. The empty file has no data at
    // all, and the name with a space does not fit 8.3.
    test::Run("mkdir -p " + Quote(tree + "/Docs/Deep") + " && printf 'hello' > " + Quote(tree + "/hello.txt") +
              " && head -c 70000 /dev/urandom > " + Quote(tree + "/Docs/Deep/Random data.bin") + " && : > " +
              Quote(tree + "/Docs/empty.txt"));
    floppy_ = *dir_ / "floppy.img";
    test::Run("mkfs.fat -C -n FLOPPY " + Quote(floppy_) + " 1440 && MTOOLS_SKIP_CHECK=1 mcopy -s -m -i " +
              Quote(floppy_) + " " + Quote(tree + "/hello.txt") + " " + Quote(tree + "/Docs") + " ::/");
    cd_ = *dir_ / "cd.iso";
    test::Run("xorriso -as mkisofs -quiet -J -R -V CDLABEL -o " + Quote(cd_) + " " + Quote(tree));
  }
  static void TearDownTestSuite() { delete dir_; }
  static test::TempDir* dir_;
  static std::string floppy_, cd_;
};
test::TempDir* CliTest::dir_ = nullptr;
std::string CliTest::floppy_, CliTest::cd_;

TEST_F(CliTest, ExitCodesOfTheContract) {
  test::WriteText(*dir_ / "text.txt", std::string(4096, 'x'));
  // 2 means a command line that cannot be carried out, 3 an image that cannot be opened, and 1 a
  // run that failed on a path inside the image. text.txt can be read but holds no image, so it
  // gives 3 like the missing file. --overwrite and --skip-existing are refused as a pair.
  const struct {
    std::string args;
    int code;
  } cases[] = {
      {"", 2},
      {"frobnicate " + Quote(floppy_), 2},
      {"ls " + Quote(floppy_) + " --bogus", 2},
      {"x " + Quote(floppy_), 2},
      {"cat " + Quote(floppy_), 2},
      {"ls " + Quote(cd_) + " --view", 2},
      {"x " + Quote(floppy_) + " out --overwrite --skip-existing", 2},
      {"info " + Quote(*dir_ / "missing.img"), 3},
      {"info " + Quote(*dir_ / "text.txt"), 3},
      {"info " + Quote(dir_->Path()), 3},
      {"info " + Quote(floppy_), 0},
      {"ls -R " + Quote(cd_), 0},
      {"ls " + Quote(floppy_) + " NOPE", 1},
      {"cat " + Quote(floppy_) + " Docs", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Cli(c.args).code, c.code);
  }
}

// --verbose is taken by every command: standard output and the exit code stay as
// they are, and standard error gains timed lines naming the image, its format and view.
// The listing's order is the collator's of the locale the environment names, as
// ICU reads it; the POSIX locale's (code point order for ASCII) is taken without
// opening the collator, so it must be taken exactly where ICU would take it.
TEST_F(CliTest, ListingOrderFollowsTheEnvironmentsLocale) {
  const std::string image = *dir_ / "order.img";
  const std::vector<std::string> names = {
      "b.txt", "B2.txt", "a.txt", "_x.txt", "1.txt", "\xC3\xA9t\xC3\xA9.txt", "Z\xC3\xBCrich.txt", "e.txt"};
  std::string copy = "mkfs.fat -C " + Quote(image) + " 1440 >/dev/null";
  for (const auto& n : names) {
    test::WriteText(*dir_ / n, "x");
    copy += " && MTOOLS_SKIP_CHECK=1 mcopy -i " + Quote(image) + " " + Quote(*dir_ / n) + " ::/";
  }
  ASSERT_TRUE(test::Run(copy));
  const struct {
    const char* env;
    const char* locale;  // the collator ICU takes for it
  } cases[] = {{"", "en_US_POSIX"},
               {"LANG=C", "en_US_POSIX"},
               {"LANG=C.UTF-8", "en_US_POSIX"},
               {"LANG=POSIX", "en_US_POSIX"},
               {"LANG=en_US.UTF-8", "en_US"},
               {"LANG=C LC_MESSAGES=de_DE.UTF-8", "de_DE"},
               {"LANG=sv_SE.UTF-8 LC_ALL=C.UTF-8", "en_US_POSIX"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    const Result r = Cli("ls " + Quote(image), std::string("env -u LC_ALL -u LC_MESSAGES -u LANG ") + c.env);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> listed;
    for (std::size_t start = 0; start < r.out.size();) {
      const std::size_t end = r.out.find('\n', start);
      const std::string line = r.out.substr(start, end - start);
      listed.push_back(line.substr(line.rfind(' ') + 1));
      start = end == std::string::npos ? r.out.size() : end + 1;
    }
    // The names as the image holds them (mtools may change their case), in the collator's order.
    std::vector<std::string> expected = listed;
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(c.locale, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
      UErrorCode s = U_ZERO_ERROR;
      return ucol_strcollUTF8(collator, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &s) == UCOL_LESS;
    });
    ucol_close(collator);
    EXPECT_EQ(listed.size(), names.size());
    EXPECT_EQ(listed, expected);
  }
}

// --verbose is taken by every command: standard output and the exit code stay as
// they are, and standard error gains timed lines naming the image, its format and view.
TEST_F(CliTest, VerboseLogsWithoutChangingTheResult) {
  // Each logged string has to occur somewhere in the log, in whatever order. "FAT12" is searched
  // with its padding because the field is 8 characters wide. The capture runs three times per case
  // and needs --overwrite once copy.img exists; its 2880 sectors are 1440 KiB divided by 512
  // bytes.
  const struct {
    std::string args;
    std::vector<std::string> logged;
  } cases[] = {
      {"info " + Quote(floppy_), {"opening \"" + floppy_ + "\"", "file system \"FAT12   \"", "ends with exit code 0"}},
      {"ls -R " + Quote(cd_) + " --view joliet", {"view \"joliet\"", "ends with exit code 0"}},
      {"cat " + Quote(floppy_) + " hello.txt", {"view \"fat-long\""}},
      {"ls " + Quote(floppy_) + " NOPE", {"ends with exit code 1"}},
      {"info " + Quote(*dir_ / "missing.img"), {"not opened", "ends with exit code 3"}},
      {"drives", {"ends with exit code 0"}},
      {"capture " + Quote(floppy_) + " " + Quote(*dir_ / "copy.img") + " --file --overwrite --quiet",
       {"capturing 2880 sectors of 512 bytes", "transfer ended at sector 2880 of 2880", "ends with exit code 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result plain = Cli(c.args);
    const Result verbose = Cli(c.args + " --verbose");
    EXPECT_EQ(verbose.code, plain.code);
    EXPECT_EQ(verbose.out, plain.out);
    const std::string log = Shell("\"$CLI\" " + c.args + " --verbose").out;
    for (const std::string& line : c.logged) EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_NE(log.find("vellicor-cli: [0."), std::string::npos) << log;
  }
}

TEST_F(CliTest, JsonCarriesTheContractFields) {
  const std::vector<std::string> entry = {"['entries'][0]['path']",
                                          "['entries'][0]['name']",
                                          "['entries'][0]['short_name']",
                                          "['entries'][0]['is_dir']",
                                          "['entries'][0]['size']",
                                          "['entries'][0]['attributes']",
                                          "['entries'][0]['modified']",
                                          "['entries'][0]['created']",
                                          "['entries'][0]['accessed']",
                                          "['entries'][0]['first_block']",
                                          "['entries'][0]['record_offset']",
                                          "['entries'][0]['damaged']",
                                          "['entries'][0]['damage_flags']",
                                          "['image']",
                                          "['format']",
                                          "['file_system']",
                                          "['view']",
                                          "['volume_label']",
                                          "['incomplete']"};
  for (const std::string& image : {floppy_, cd_}) {
    SCOPED_TRACE(image);
    const Result ls = Cli("ls -R --json " + Quote(image));
    EXPECT_EQ(ls.code, 0);
    EXPECT_TRUE(IsJson(ls.out, entry)) << ls.out;
    const Result info = Cli("info --json " + Quote(image));
    const std::vector<std::string> common = {
        "['image']",       "['format']",        "['file_system']",       "['file_size']",    "['data_offset']",
        "['sector_size']", "['sector_stride']", "['sectors_per_block']", "['sector_count']", "['volume_label']",
        "['media_kind']",  "['damaged']",       "['problems']"};
    EXPECT_TRUE(IsJson(info.out, common)) << info.out;
  }
  EXPECT_TRUE(IsJson(Cli("info --json " + Quote(floppy_)).out, {"['fat']"}));
  EXPECT_TRUE(IsJson(Cli("info --json " + Quote(cd_)).out, {"['iso']", "['iso']['el_torito']"}));
}

TEST_F(CliTest, ExtractionMatchesThePeerTools) {
  // FAT: mcopy's copy; CD: bsdtar's copy (Rock Ridge names).
  const std::string fatPeer = *dir_ / "fat-peer", fatOurs = *dir_ / "fat-ours";
  // Without the peer's copy there is nothing to compare, so this stops the test, while a wrong
  // extraction below still lets the CD part run.
  ASSERT_TRUE(test::Run("mkdir -p " + Quote(fatPeer) + " && MTOOLS_SKIP_CHECK=1 mcopy -s -m -i " + Quote(floppy_) +
                        " ::/ " + Quote(fatPeer)));
  EXPECT_EQ(Cli("x " + Quote(floppy_) + " " + Quote(fatOurs)).code, 0);
  // diff -r also fails on a name that one side alone has, so extra files count as well as missing
  // ones.
  EXPECT_TRUE(test::Run("diff -r " + Quote(fatPeer) + " " + Quote(fatOurs)));

  const std::string cdPeer = *dir_ / "cd-peer", cdOurs = *dir_ / "cd-ours";
  ASSERT_TRUE(test::Run("mkdir -p " + Quote(cdPeer) + " && bsdtar -xf " + Quote(cd_) + " -C " + Quote(cdPeer)));
  EXPECT_EQ(Cli("x " + Quote(cd_) + " " + Quote(cdOurs) + " --view rockridge").code, 0);
  EXPECT_TRUE(test::Run("diff -r " + Quote(cdPeer) + " " + Quote(cdOurs)));

  const Result cat = Cli("cat " + Quote(cd_) + " /Docs/Deep/" + Quote("Random data.bin"));
  EXPECT_EQ(cat.out, [&] {
    const auto b = test::ReadBytes(cdPeer + "/Docs/Deep/Random data.bin");
    return std::string(b.begin(), b.end());
  }());
}

// The order of the three runs counts: --overwrite comes last because it destroys the "old" that
// the first two have to leave alone. Keeping an existing file is no error, so they exit with 0
// too. The last path has a leading slash and must still name the same file.
TEST_F(CliTest, ExistingFilesAreReplacedOnlyWithOverwrite) {
  const std::string out = *dir_ / "overwrite";
  test::Run("mkdir -p " + Quote(out));
  test::WriteText(out + "/hello.txt", "old");
  EXPECT_EQ(Cli("x " + Quote(floppy_) + " " + Quote(out) + " hello.txt").code, 0);
  EXPECT_EQ(test::Capture("cat " + Quote(out + "/hello.txt")), "old");
  EXPECT_EQ(Cli("x " + Quote(floppy_) + " " + Quote(out) + " hello.txt --skip-existing").code, 0);
  EXPECT_EQ(test::Capture("cat " + Quote(out + "/hello.txt")), "old");
  EXPECT_EQ(Cli("x " + Quote(floppy_) + " " + Quote(out) + " /hello.txt --overwrite").code, 0);
  EXPECT_EQ(test::Capture("cat " + Quote(out + "/hello.txt")), "hello");
}

const char* const kCommands[] = {"info", "ls", "x", "cat", "drives", "capture", "write", "damage", "export"};

TEST_F(CliTest, HelpAndVersionOnStandardOutput) {
  std::vector<std::string> helps = {"--help", "-h", "help"};
  for (const char* c : kCommands) {
    helps.push_back(std::string(c) + " --help");
    helps.push_back(std::string(c) + " -h");
    helps.push_back(std::string("help ") + c);
  }
  for (const auto& args : helps) {
    SCOPED_TRACE(args);
    const Result r = Cli(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.starts_with("usage: vellicor-cli ")) << r.out;
  }
  EXPECT_EQ(Cli("--version").out, std::string("vellicor-cli ") + VELLICOR_VERSION + "\n");
}

// The first word of each line of a help section ("Commands:", "Options:").
std::vector<std::string> SectionWords(const std::string& help, const std::string& section) {
  std::vector<std::string> words;
  std::size_t at = help.find("\n" + section + "\n");
  if (at == std::string::npos) return words;
  at += section.size() + 2;
  // The section ends at the first line without two leading blanks. From "  -h, --help" this takes
  // -h, as the comma ends the word. A line indented further would give an empty word, because the
  // search meets a blank at once.
  while (at < help.size() && help.compare(at, 2, "  ") == 0) {
    const std::size_t end = help.find_first_of(" ,\n", at + 2);
    words.push_back(help.substr(at + 2, end - at - 2));
    at = help.find('\n', at) + 1;
  }
  return words;
}

// The man page and the bash completion name every command and option of the usage text.
TEST_F(CliTest, ManPageAndCompletionFollowTheUsage) {
  const std::string fixtures = test::FixturesDir();  // <source>/tests/fixtures
  const std::string docs = fixtures.substr(0, fixtures.rfind("/tests/")) + "/docs/";
  const auto read = [](const std::string& path) {
    const auto b = test::ReadBytes(path);
    return std::string(b.begin(), b.end());
  };
  const std::string man = read(docs + "vellicor-cli.1"), completion = read(docs + "vellicor-cli.bash-completion");
  ASSERT_FALSE(man.empty());
  ASSERT_FALSE(completion.empty());
  const auto roff = [](std::string text) {
    // The man page writes a hyphen with a backslash before it, so both hyphens of --json get one.
    // Adding 2 steps over the backslash and its hyphen; otherwise the same hyphen would be found
    // again without end.
    for (std::size_t at = 0; (at = text.find('-', at)) != std::string::npos; at += 2) text.insert(at, "\\");
    return text;
  };
  // A line of the completion script with its quotes as spaces.
  const auto lineOf = [&](const std::string& start) {
    const std::size_t at = completion.find(start);
    if (at == std::string::npos) return std::string();
    // Blanks at both ends and in place of quotes let the callers search for " ls " as a whole
    // word, even when it is the first or last on the line.
    std::string line = " " + completion.substr(at, completion.find('\n', at) - at) + " ";
    for (char& c : line)
      if (c == '"') c = ' ';
    return line;
  };
  const std::string completedCommands = lineOf("local commands=");
  const std::vector<std::string> commands = SectionWords(Cli("--help").out, "Commands:");
  // Also guards the loop below, which would check nothing and pass if SectionWords returned an
  // empty list.
  EXPECT_EQ(commands, std::vector<std::string>(std::begin(kCommands), std::end(kCommands)));
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    EXPECT_NE(man.find(".B vellicor-cli " + command + "\n"), std::string::npos);
    EXPECT_NE(completedCommands.find(" " + command + " "), std::string::npos);
    const std::string completed = lineOf("    " + command + ") options=");
    ASSERT_FALSE(completed.empty());
    for (const std::string& option : SectionWords(Cli(command + " --help").out, "Options:")) {
      SCOPED_TRACE(option);
      EXPECT_NE(man.find(roff(option)), std::string::npos);
      EXPECT_NE(completed.find(" " + option + " "), std::string::npos) << completed;
    }
  }
}

// Completion split names with spaces and offered file names for --partition's number.
TEST_F(CliTest, CompletionKeepsSpacesAndOffersNoFilesForNumbers) {
  const std::string fixtures = test::FixturesDir();
  const std::string script = fixtures.substr(0, fixtures.rfind("/tests/")) + "/docs/vellicor-cli.bash-completion";
  test::TempDir dir;
  test::Run("touch " + Quote(dir / "my image.iso") + " " + Quote(dir / "my other.img"));
  const auto complete = [&](const std::string& words, int index) {
    return test::Capture("cd " + Quote(dir.Path()) + " && bash -c " +
                         Quote("source " + Quote(script) + "; COMP_WORDS=(" + words + "); COMP_CWORD=" +
                               std::to_string(index) + "; _vellicor_cli; printf '[%s]' \"${COMPREPLY[@]}\""));
  };
  EXPECT_EQ(complete("vellicor-cli ls 'my i'", 2), "[my image.iso]");
  EXPECT_EQ(complete("vellicor-cli x --partition ''", 3), "[]");
  EXPECT_EQ(complete("vellicor-cli ls --view j", 3), "[joliet]");
  EXPECT_EQ(complete("vellicor-cli ls --jso", 2), "[--json][--jsonl]");
  EXPECT_EQ(complete("vellicor-cli x --man", 2), "[--manifest]");
}

TEST_F(CliTest, UsageErrorsNameWhatIsMissing) {
  const struct {
    std::string args, line;
  } cases[] = {
      {"", "vellicor-cli: missing COMMAND"},
      {"x", "vellicor-cli: x: missing IMAGE"},
      {"x " + Quote(floppy_), "vellicor-cli: x: missing DEST"},
      {"cat " + Quote(floppy_), "vellicor-cli: cat: missing PATH"},
      {"ls " + Quote(floppy_) + " --view", "vellicor-cli: ls: option '--view' needs a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Shell("\"$CLI\" " + c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.starts_with(c.line + "\n")) << r.out;
  }
}

// "--" ends the options: a name starting with "-" can be given.
// "--view=rockridge" was refused; the CD's label kept its blank padding, 32
// characters in the ISO 9660 views and 16 in the Joliet view.
TEST_F(CliTest, AttachedValuesAndOneLabelInEveryView) {
  EXPECT_EQ(Cli("ls --view=rockridge " + Quote(cd_)).out, Cli("ls --view rockridge " + Quote(cd_)).out);
  EXPECT_EQ(Cli("ls --view=rockridge " + Quote(cd_)).code, 0);
  EXPECT_EQ(Cli("ls --json=yes " + Quote(cd_)).code, 2);
  EXPECT_EQ(Cli("ls --partition=1 " + Quote(cd_)).code, 3);  // attached, taken: the CD has no partition 1
  for (const char* view : {"iso9660", "joliet", "rockridge"}) {
    SCOPED_TRACE(view);
    EXPECT_NE(
        Cli("ls --json --view " + std::string(view) + " " + Quote(cd_)).out.find("\"volume_label\": \"CDLABEL\","),
        std::string::npos);
  }
}

TEST_F(CliTest, DoubleDashEndsTheOptions) {
  const std::string tree = *dir_ / "dash", img = *dir_ / "dash.img";
  test::Run("mkdir -p " + Quote(tree));
  // -R is also an option of ls, so without "--" it would not be taken as a path.
  test::WriteText(tree + "/-R", "dashed");
  test::Run("mkfs.fat -C " + Quote(img) + " 1440 && MTOOLS_SKIP_CHECK=1 mcopy -i " + Quote(img) + " " +
            Quote(tree + "/-R") + " ::/");
  EXPECT_EQ(Cli("cat " + Quote(img) + " -- -R").out, "dashed");
  EXPECT_EQ(Cli("ls " + Quote(img) + " -- -R").code, 0);
}

TEST_F(CliTest, SlashNamesTheRoot) {
  // The path / selects the whole volume, whose content has to land directly in out and not under a
  // name made from the slash.
  const std::string out = *dir_ / "slash";
  const Result r = Shell("\"$CLI\" x " + Quote(floppy_) + " " + Quote(out) + " /");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(test::Capture("cat " + Quote(out + "/hello.txt")), "hello");
  EXPECT_TRUE(test::Run("test ! -e " + Quote(out + "/_")));
}

// Output that cannot be written fails the run with a line naming the cause.
TEST_F(CliTest, FailedOutputIsAFailure) {
  const std::string img = Quote(floppy_);
  // Writes to /dev/full fail for lack of space. In the last case the reader is true, which exits
  // at once, and the sleep gives it time to do so. The ignored SIGPIPE is inherited by the CLI, so
  // its write returns an error instead of the signal killing it.
  const struct {
    std::string line, cause;
  } cases[] = {
      {"\"$CLI\" ls -R " + img + " >/dev/full", "No space left on device"},
      {"\"$CLI\" info --json " + img + " >/dev/full", "No space left on device"},
      {"\"$CLI\" cat " + img + " hello.txt >/dev/full", "No space left on device"},
      {"trap '' PIPE; sleep 0.2; \"$CLI\" ls -R " + img, "Broken pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A pipe's exit code is its last command's: the CLI's is written as a line of its own.
    const Result r = Shell("(" + c.line + "; echo \"exit $?\" >&2) | true");
    EXPECT_NE(r.out.find("cannot write to standard output: " + c.cause), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("exit 1"), std::string::npos) << r.out;
  }
}

// Exit code 1 of ls and info comes with a line saying what is damaged.
TEST_F(CliTest, DamageIsExplained) {
  // 40000 bytes keep the first 78 sectors. The FATs and the root folder end after 33, so names and
  // sizes can still be read, while the 70000-byte file runs past the end of the image.
  const std::string img = *dir_ / "damaged.img";
  test::Run("cp " + Quote(floppy_) + " " + Quote(img) + " && truncate -s 40000 " + Quote(img));
  const Result ls = Shell("\"$CLI\" ls -R " + Quote(img));
  EXPECT_EQ(ls.code, 1);
  EXPECT_NE(ls.out.find("listed entr"), std::string::npos) << ls.out;
  const Result info = Shell("\"$CLI\" info " + Quote(img));
  EXPECT_EQ(info.code, 1);
  EXPECT_NE(info.out.find("damaged (data beyond the end of the image"), std::string::npos) << info.out;
}

// Text listings escape control characters as `ls -b` does; JSON escapes them its own way.
TEST_F(CliTest, ControlCharactersAreEscaped) {
  const std::string tree = *dir_ / "ctl", img = *dir_ / "ctl.iso";
  test::Run("mkdir -p " + Quote(tree) + " && : > " + Quote(tree) + "/\"$(printf 'a\\nb')\" && : > " + Quote(tree) +
            "/\"$(printf '\\033[31mred\\\\')\"");
  test::Run("xorriso -as mkisofs -quiet -R -o " + Quote(img) + " " + Quote(tree));
  const Result ls = Cli("ls --view rockridge " + Quote(img));
  // Listed under the safe name extraction writes, with the stored one escaped beside it.
  EXPECT_NE(ls.out.find(" a_b  (stored as \"a\\nb\")\n"), std::string::npos) << ls.out;
  EXPECT_NE(ls.out.find(" _[31mred\\\\  (stored as \"\\033[31mred\\\\\")\n"), std::string::npos) << ls.out;
  EXPECT_EQ(ls.out.find('\033'), std::string::npos);
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

// --view takes the names the JSON prints and refuses, naming the image's views,
// a view it lacks (all were ignored, and fat-long/fat-short refused).
TEST_F(CliTest, ViewsByTheirJsonNames) {
  const struct {
    std::string args;
    int code;
    std::string text;  // in standard output (0) or standard error (2)
  } cases[] = {
      {"ls --json --view fat-short " + Quote(floppy_), 0, "\"view\": \"fat-short\""},
      {"ls --view fat-short " + Quote(floppy_), 0, " HELLO.TXT\n"},
      {"ls --json --view=fat-long " + Quote(floppy_), 0, "\"view\": \"fat-long\""},
      {"ls --view joliet " + Quote(floppy_), 2, "has no view 'joliet' (its views: fat-long, fat-short)"},
      {"x --view udf " + Quote(cd_) + " " + Quote(*dir_ / "never"), 2,
       "has no view 'udf' (its views: iso9660, joliet, rockridge)"},
      {"cat --view exfat " + Quote(cd_) + " hello.txt", 2, "has no view 'exfat'"},
      {"ls --view bogus " + Quote(cd_), 2, "has no view 'bogus'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result out = Cli(c.args);
    const Result err = Shell("\"$CLI\" " + c.args);
    EXPECT_EQ(out.code, c.code);
    EXPECT_NE((c.code == 0 ? out.out : err.out).find(c.text), std::string::npos) << out.out << err.out;
  }
}

// Every JSON document starts with its schema version; a file no reader takes gets
// the one message naming it, and the help names the formats read.
TEST_F(CliTest, SchemaFirstAndOneMessageForUnreadFiles) {
  for (const std::string args : {"ls --json ", "info --json "}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Cli(args + Quote(floppy_)).out.rfind("{\n  \"schema\": 1,\n", 0), 0u);
  }
  const std::string junk = *dir_ / "junk.img", noFs = *dir_ / "nofs.img";
  test::WriteText(junk, std::string(70000, 'j'));
  test::Run("cp " + Quote(floppy_) + " " + Quote(noFs));
  test::Patch(noFs, 13, {0});  // zero sectors per cluster
  for (const std::string& image : {junk, noFs}) {
    SCOPED_TRACE(image);
    const Result r = Shell("\"$CLI\" ls " + Quote(image));
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.out.find("no file system found in " + image + "; vellicor-cli reads FAT12"), std::string::npos)
        << r.out;
  }
  std::string help = Cli("--help").out;
  std::replace(help.begin(), help.end(), '\n', ' ');  // the paragraph is wrapped
  for (const char* format : {"FAT32", "exFAT", "ext2/3/4", "NTFS", "ISO 9660", "Joliet", "Rock Ridge", "El Torito",
                             "UDF", "GPT", "qcow2", "VMDK", "VHD", ".cue"})
    EXPECT_NE(help.find(format), std::string::npos) << format;
}

// A bridge disc whose ISO 9660 side lost its entries opens in its UDF view: info
// lists udf among the views and counts zisofs files in bounds (it read the count
// of the UDF view past the per-view array).
TEST_F(CliTest, InfoOfABridgeOpenedInItsUdfView) {
  if (test::Capture("command -v genisoimage").empty()) GTEST_SKIP() << "genisoimage missing";
  const std::string image = *dir_ / "bridge.iso";
  test::Run("genisoimage -quiet -udf -J -R -o " + Quote(image) + " " + Quote(*dir_ / "tree"));
  // Past "." and "..", the root records of the primary and the Joliet trees go.
  const auto bytes = test::ReadBytes(image);
  for (std::int64_t sector = 16; sector < 20; ++sector) {
    const std::size_t at = std::size_t(sector * 2048);
    if (bytes[at] != 1 && bytes[at] != 2) continue;
    const std::int64_t root = std::int64_t(bytes[at + 158]) | std::int64_t(bytes[at + 159]) << 8;
    test::Patch(image, root * 2048 + 68, std::vector<std::uint8_t>(2048 - 68, 0));
  }
  EXPECT_NE(Cli("ls --json " + Quote(image)).out.find("\"view\": \"udf\""), std::string::npos);
  const Result info = Cli("info --json " + Quote(image));
  EXPECT_EQ(info.code, 0);
  EXPECT_NE(info.out.find("\"views\": [\"iso9660\",\"joliet\",\"rockridge\",\"udf\"]"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"zisofs_files\": 0,"), std::string::npos) << info.out;
  EXPECT_NE(Cli("info " + Quote(image)).out.find("Views: iso9660, joliet, rockridge, udf\n"), std::string::npos);
}

// A path that opens but is no drive says what it is, instead of an unknown error.
TEST_F(CliTest, CaptureOfNoDriveNamesTheCause) {
  const Result r = Shell("\"$CLI\" capture /dev/null " + Quote(*dir_ / "null.img"));
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.out.find("/dev/null: it is a character device, not a disk drive"), std::string::npos) << r.out;
}

// On a terminal of 40 columns every redraw fits the line, and the last says 100%:
// the capture's ended at the engine's last label ("65% completed").
TEST_F(CliTest, ProgressFitsTheTerminalAndEndsAtOneHundred) {
  if (test::Capture("command -v script").empty()) GTEST_SKIP() << "script missing (package util-linux)";
  const std::string drive = *dir_ / "drive.bin";
  test::WriteText(drive, std::string(4 << 20, 'd'));
  for (const std::string& command : {"x " + Quote(cd_) + " " + Quote(*dir_ / "progress"),
                                     "capture --file " + Quote(drive) + " " + Quote(*dir_ / "progress.img")}) {
    SCOPED_TRACE(command);
    const std::string screen =
        test::Capture("script -qec " + Quote("stty cols 40; " + Quote(kCli) + " " + command) + " /dev/null");
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < screen.size();) {
      std::size_t end = screen.find_first_of("\r\n", start);
      if (end == std::string::npos) end = screen.size();
      if (end > start && screen[start] != 'v') lines.push_back(screen.substr(start, end - start));  // not messages
      start = end + 1;
    }
    ASSERT_FALSE(lines.empty()) << screen;
    for (const std::string& line : lines) EXPECT_LE(line.size(), 39u) << line;
    EXPECT_NE(lines.back().find("100%"), std::string::npos) << screen;
  }
}

}  // namespace
}  // namespace vel
