/*
 * Extracts trees built in memory into a temporary folder and checks the files on disk, the notices
 * sent to the callbacks and the results returned. MemoryImage supplies only the entries and their
 * bytes, so the walk, the naming, the prompts and the replacing of files come from velDiskImage. A
 * test adds entries first, sets its handlers, then extracts and reads the output back. The
 * fixture's image is shared by all extractions within a test, so entries and handlers stay in
 * force for the later ones.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>

#include "common/DateTime.h"
#include "common/Paths.h"
#include "image/vel_DiskImage.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

// An image whose files hold text given by the test; files named "broken*" fail
// halfway, as a reader does when a cluster lies outside the image.
class MemoryImage : public velDiskImage {
public:
  // Open gets a real file with dummy text; the contents of entries come from m_data instead. Root
  // is used only after Open.
  explicit MemoryImage(const std::string& backingFile) {
    test::WriteText(backingFile, "backing");
    Open(backingFile);
    Root->Attributes = AttrFolder;
  }
  // A null folder means the root. The returned pointer is also the key under which ExtractToStream
  // finds the data, so an entry made without Add would extract as empty.
  velDiskImageFile* Add(velDiskImageFile* folder, std::u16string name, std::string data, bool isFolder = false,
                        std::string shortName = "") {
    auto e = std::make_unique<velDiskImageFile>();
    e->Name = std::move(name);
    e->SetShortName(std::move(shortName));
    e->Attributes = isFolder ? AttrFolder : AttrArchive;
    // The size has to be taken before data is moved into the map below.
    e->Size = std::int64_t(data.size());
    e->SetModified(*EncodeDateTime({2024, 5, 1, 13, 45, 10}));
    // Taken before AddChild, which is handed the unique_ptr itself, so e is not relied on
    // afterwards.
    velDiskImageFile* raw = e.get();
    m_data[raw] = std::move(data);
    EXPECT_EQ((folder ? folder : Root.get())->AddChild(e), EntryAdded);
    return raw;
  }
  // Writes the bytes, reports them, then fails if the name starts with "broken" or the handler
  // asked to abort. For "broken.bin" with 10 bytes, 5 reach the stream before the result is false,
  // so the caller has a partial output to deal with.
  bool ExtractToStream(velDiskImageFile& entry, velOutputStream& stream) override {
    const std::string& data = m_data[&entry];
    const bool broken = entry.Name.str().starts_with(u"broken");
    const std::size_t n = broken ? data.size() / 2 : data.size();
    bool abort = false;
    if (!stream.Write(data.data(), n)) return false;
    // The handler is called directly because its abort flag is needed here: setting it makes the
    // entry fail even when all its bytes were written.
    if (OnExtractNotify) OnExtractNotify(*this, ExtractNotifyKind::BytesWritten, "", std::uint32_t(n), abort);
    if (broken || abort) {
      RaiseExtractNotify(ExtractNotifyKind::BytesSkipped, "", std::uint32_t(entry.Size));
      return false;
    }
    return true;
  }

private:
  std::map<const velDiskImageFile*, std::string> m_data;
};

std::string Slurp(const std::string& path) {
  const auto b = test::ReadBytes(path);
  return {b.begin(), b.end()};
}

class ExtractionTest : public ::testing::Test {
protected:
  // The output folder is only named here, not created, so extraction has to make it unless a test
  // does so first.
  ExtractionTest() : image(dir / "backing.img"), out(dir / "out") {}
  // root: a/{x.txt, y.txt}, b/{z.txt}
  void MakeNestedTree() {
    velDiskImageFile* a = image.Add(nullptr, u"a", "", true);
    image.Add(a, u"x.txt", "new x");
    image.Add(a, u"y.txt", "new y");
    velDiskImageFile* b = image.Add(nullptr, u"b", "", true);
    image.Add(b, u"z.txt", "new z");
  }
  void PlaceOldFiles() {
    fs::create_directories(out + "/a");
    fs::create_directories(out + "/b");
    for (const char* f : {"/a/x.txt", "/a/y.txt", "/b/z.txt"}) test::WriteText(out + f, "old");
  }
  // Declared before image and out because both are initialised from it; it also outlives them on
  // destruction.
  test::TempDir dir;
  MemoryImage image;
  std::string out;
};

// Only the first prompt gets the answer under test; any later one gets No. With Yes, x.txt is
// replaced, then y.txt and z.txt each prompt and are refused: 3 prompts, 2 skipped. NoToAll
// prompts once but skips 3, since the file asked about counts too. Skipping still returns true;
// only Cancel returns false.
TEST_F(ExtractionTest, OverwriteAnswersFlowAcrossNestedFolders) {
  const struct {
    const char* name;
    OverwriteAnswer first;
    bool result;
    const char* x;
    const char* y;
    const char* z;
    int prompts;
    int skipped;
  } cases[] = {
      {"yes to all reaches siblings", OverwriteAnswer::YesToAll, true, "new x", "new y", "new z", 1, 0},
      {"no to all skips every later file", OverwriteAnswer::NoToAll, true, "old", "old", "old", 1, 3},
      {"cancel stops at once", OverwriteAnswer::Cancel, false, "old", "old", "old", 1, 0},
      {"yes replaces one file only", OverwriteAnswer::Yes, true, "new x", "old", "old", 3, 2},
  };
  MakeNestedTree();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have replaced some files, so the old text is written again for each
    // case.
    PlaceOldFiles();
    int prompts = 0, skipped = 0;
    image.OnOverwrite = [&](velDiskImage&, const std::string&, const velDiskImageFile&, OverwriteAnswer& a) {
      a = prompts++ == 0 ? c.first : OverwriteAnswer::No;
    };
    image.OnExtractNotify = [&](velDiskImage&, ExtractNotifyKind k, const std::string&, std::uint32_t, bool&) {
      // Adds one for each skip notice, not the number of bytes it carries.
      skipped += k == ExtractNotifyKind::BytesSkipped;
    };
    EXPECT_EQ(image.ExtractAll(out, 0), c.result);
    EXPECT_EQ(Slurp(out + "/a/x.txt"), c.x);
    EXPECT_EQ(Slurp(out + "/a/y.txt"), c.y);
    EXPECT_EQ(Slurp(out + "/b/z.txt"), c.z);
    EXPECT_EQ(prompts, c.prompts);
    EXPECT_EQ(skipped, c.skipped);
  }
}

TEST_F(ExtractionTest, WithoutPromptHandlerExistingFilesStay) {
  MakeNestedTree();
  PlaceOldFiles();
  // Keeping the existing files is a success, just as when the user answers no.
  EXPECT_TRUE(image.ExtractAll(out, 0));
  EXPECT_EQ(Slurp(out + "/a/x.txt"), "old");
  // Without prompting (drag-and-drop), they are replaced.
  EXPECT_TRUE(image.ExtractNames({u"a"}, out, false, nullptr, 0));
  EXPECT_EQ(Slurp(out + "/a/x.txt"), "new x");
}

// Pins the order of the notices and the numeric values of ExtractNotifyKind, so inserting an
// enumerator in the middle breaks this test. The "2  5" entry is the BytesWritten notice from
// ExtractToStream, with two spaces because its path is empty.
TEST_F(ExtractionTest, EventSequenceForOneFile) {
  image.Add(nullptr, u"one.txt", "12345");
  std::vector<std::string> events;
  image.OnExtractBegin = [&](velDiskImage&, std::int32_t files, std::int64_t bytes) {
    events.push_back("begin " + std::to_string(files) + " " + std::to_string(bytes));
  };
  image.OnExtractNotify = [&](velDiskImage&, ExtractNotifyKind k, const std::string& p, std::uint32_t v, bool&) {
    events.push_back(std::to_string(int(k)) + " " + p + " " + std::to_string(v));
  };
  image.OnExtractEnd = [&](velDiskImage&) { events.push_back("end"); };
  EXPECT_TRUE(image.ExtractNames({u"one.txt"}, out, true, nullptr, 0));
  const std::vector<std::string> expected = {
      "begin 1 5", "1 one.txt 0", "0 one.txt 0", "1 " + out + "/one.txt 0", "2  5", "4 " + out + "/one.txt 0", "end"};
  EXPECT_EQ(events, expected);
}

// Flat extraction drops both folders, while short names apply to every part of the path, folders
// included. ExtractBranch is given deep as the base, so the output path starts below it, at
// "inner".
TEST_F(ExtractionTest, FlatAndShortNames) {
  velDiskImageFile* deep = image.Add(nullptr, u"Long Folder Name", "", true, "LONGFO~1");
  velDiskImageFile* inner = image.Add(deep, u"inner", "", true, "INNER");
  image.Add(inner, u"Long File Name.txt", "data", false, "LONGFI~1.TXT");
  EXPECT_TRUE(image.ExtractAll(dir / "flat", FlatNames));
  EXPECT_EQ(Slurp(dir / "flat/Long File Name.txt"), "data");
  EXPECT_TRUE(image.ExtractAll(dir / "short", ShortNames));
  EXPECT_EQ(Slurp(dir / "short/LONGFO~1/INNER/LONGFI~1.TXT"), "data");
  EXPECT_TRUE(image.ExtractBranch(inner, dir / "branch", true, deep, 0));
  EXPECT_EQ(Slurp(dir / "branch/inner/Long File Name.txt"), "data");
}

TEST_F(ExtractionTest, UnreadableFileLeavesNoPartialFileAndKeepsTheOldOne) {
  image.Add(nullptr, u"broken.bin", "0123456789");
  image.Add(nullptr, u"good.bin", "ok");
  std::vector<std::pair<ExtractNotifyKind, std::uint32_t>> errors;
  image.OnExtractNotify = [&](velDiskImage&, ExtractNotifyKind k, const std::string&, std::uint32_t v, bool&) {
    if (k == ExtractNotifyKind::ExtractError) errors.push_back({k, v});
  };
  // One unreadable file makes the whole result false but does not stop the walk: good.bin is still
  // written.
  EXPECT_FALSE(image.ExtractAll(out, 0));
  EXPECT_FALSE(fs::exists(out + "/broken.bin"));
  EXPECT_EQ(Slurp(out + "/good.bin"), "ok");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, std::uint32_t(CannotReadData));
  test::WriteText(out + "/broken.bin", "precious");
  // Without this answer the existing file would be kept unopened, and the test would not show that
  // a failed replacement leaves it intact.
  image.OnOverwrite = [](velDiskImage&, const std::string&, const velDiskImageFile&, OverwriteAnswer& a) {
    a = OverwriteAnswer::YesToAll;
  };
  EXPECT_FALSE(image.ExtractAll(out, 0));
  EXPECT_EQ(Slurp(out + "/broken.bin"), "precious");
  for (const auto& e : fs::directory_iterator(out)) EXPECT_FALSE(e.path().filename().string().ends_with(".part"));
}

TEST_F(ExtractionTest, DestinationThatCannotBeCreated) {
  image.Add(nullptr, u"dir", "", true);
  image.Add(nullptr, u"file.txt", "x");
  test::WriteText(dir / "blocker", "a file where a folder should be");
  std::vector<std::uint32_t> errors;
  image.OnExtractNotify = [&](velDiskImage&, ExtractNotifyKind k, const std::string&, std::uint32_t v, bool&) {
    if (k == ExtractNotifyKind::ExtractError) errors.push_back(v);
  };
  EXPECT_FALSE(image.ExtractAll(dir / "blocker/sub", 0));
  // The code in the low byte, the system's reason above it.
  const std::uint32_t expected = CannotCreateFolder | (ENOTDIR << 8);
  // The root holds two entries and the same error is expected twice, so the first failure does not
  // end the run. ENOTDIR is 20 on Linux, which puts 5120 above the code.
  EXPECT_EQ(errors, (std::vector<std::uint32_t>{expected, expected}));
}

TEST_F(ExtractionTest, PreservedDatesAndOutOfRangeDatesLeftAlone) {
  velDiskImageFile* dated = image.Add(nullptr, u"dated.txt", "x");
  velDiskImageFile* old = image.Add(nullptr, u"old.txt", "x");
  // 1979 lies before 1980, the first year a DOS date can hold.
  old->SetModified(*EncodeDateTime({1979, 6, 1}));
  EXPECT_TRUE(image.ExtractAll(out, PreserveDates));
  struct stat st {};
  ASSERT_EQ(::stat((out + "/dated.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, LocalDateTimeToUnix(dated->Modified()));
  ASSERT_EQ(::stat((out + "/old.txt").c_str(), &st), 0);
  // The file keeps the time it was written, so any current clock passes this check.
  EXPECT_GT(st.st_mtime, LocalDateTimeToUnix(*EncodeDateTime({2020, 1, 1})));
  // Folders get their date after their contents were written.
  velDiskImageFile* folder = image.Add(nullptr, u"folder", "", true);
  image.Add(folder, u"inside.txt", "x");
  EXPECT_TRUE(image.ExtractNames({u"folder"}, out, false, nullptr, PreserveDates));
  ASSERT_EQ(::stat((out + "/folder").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, LocalDateTimeToUnix(folder->Modified()));
}

// Names are outside input: none may place, replace or remove anything outside the
// destination.
TEST_F(ExtractionTest, UnsafeNamesStayInsideTheDestination) {
  velDiskImageFile* dotdot = image.Add(nullptr, u"..", "", true);
  image.Add(dotdot, u"escaped.txt", "bad");  // a ".." folder holding files is not listed
  // The length is given because the constructor would otherwise stop at the NUL and make the name
  // a plain "..".
  velDiskImageFile* up = image.Add(nullptr, std::u16string(u"..\0x", 4), "", true);
  image.Add(up, u"nul.txt", "1");
  image.Add(nullptr, u"../../evil.txt", "2");
  image.Add(nullptr, u".", "3");
  image.Add(nullptr, u"", "4");
  std::vector<std::string> replaced;
  image.OnExtractNotify = [&](velDiskImage&, ExtractNotifyKind k, const std::string& p, std::uint32_t, bool&) {
    // Cuts off the destination and its slash, leaving the path relative to out.
    if (k == ExtractNotifyKind::NameReplaced) replaced.push_back(p.substr(out.size() + 1));
  };
  image.ExtractAll(out, 0);
  EXPECT_FALSE(fs::exists(dir / "evil.txt"));
  // From out, two steps up lead to the parent of the temporary folder, so this is where
  // "../../evil.txt" would land if its slashes were kept.
  EXPECT_FALSE(fs::exists(dir.Path() + "/../evil.txt"));
  EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
  EXPECT_EQ(Slurp(out + "/.._.._evil.txt"), "2");
  EXPECT_EQ(Slurp(out + "/.._x/nul.txt"), "1");
  // "." and "" both become "_": the second gets a numbered form, nothing is lost.
  EXPECT_EQ(Slurp(out + "/_"), "3");
  EXPECT_EQ(Slurp(out + "/_ (2)"), "4");
  // The four are "..\0x", "../../evil.txt", "." and the empty name; nul.txt needs no change.
  EXPECT_EQ(replaced.size(), 4u);
}

// The walk holds the folder it writes into rather than finding it again by its
// path (which made the cost grow with depth): a folder renamed while extraction
// runs keeps receiving its files. Deep trees hold a bounded number of descriptors.
TEST_F(ExtractionTest, DeepTreesKeepFewDescriptors) {
  constexpr int kDepth = 300;
  velDiskImageFile* folder = nullptr;
  std::vector<velDiskImageFile*> chain;
  for (int i = 0; i < kDepth; ++i) {
    folder = image.Add(folder, u"d", "", true);
    chain.push_back(folder);
  }
  image.Add(folder, u"deepest.txt", "bottom");
  // Files at levels 299, 150 and 10 show that the walk can still write into folders far apart in
  // the chain.
  for (int i : {kDepth - 1, 150, 10}) image.Add(chain[std::size_t(i)], u"after.txt", std::to_string(i));
  std::size_t mostOpen = 0;
  image.OnExtractNotify = [&](velDiskImage&, ExtractNotifyKind k, const std::string&, std::uint32_t, bool&) {
    if (k != ExtractNotifyKind::FileDone) return;
    // Renames the top folder once, after the first finished file; everything extracted later has
    // to arrive under the new name.
    if (!fs::exists(out + "/moved")) fs::rename(out + "/d", out + "/moved");
    std::size_t open = 0;
    // Counts this process's open descriptors, including the standard streams and the one this
    // listing uses, so the limit below leaves room for them.
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) open += e.exists() ? 1 : 0;
    mostOpen = std::max(mostOpen, open);
  };
  EXPECT_TRUE(image.ExtractAll(out, 0));
  EXPECT_FALSE(fs::exists(out + "/d"));
  std::string path = out + "/moved";
  // Starts at 1 because "moved" is chain[0]; after step i, path names chain[i], and it ends at the
  // folder holding deepest.txt.
  for (int i = 1; i < kDepth; ++i) {
    path += "/d";
    if (i == 10 || i == 150 || i == kDepth - 1) {
      EXPECT_EQ(Slurp(path + "/after.txt"), std::to_string(i));
    }
  }
  EXPECT_EQ(Slurp(path + "/deepest.txt"), "bottom");
  // One descriptor held for each of the 300 levels would exceed this limit.
  EXPECT_LT(mostOpen, 100u);
}

TEST_F(ExtractionTest, SymbolicLinksInTheDestinationAreNotFollowed) {
  velDiskImageFile* docs = image.Add(nullptr, u"docs", "", true);
  image.Add(docs, u"inside.txt", "x");
  image.Add(nullptr, u"link.txt", "y");
  fs::create_directories(out);
  fs::create_directories(dir / "elsewhere");
  test::WriteText(dir / "elsewhere/target.txt", "keep");
  fs::create_directory_symlink(dir / "elsewhere", out + "/docs");
  fs::create_symlink(dir / "elsewhere/target.txt", out + "/link.txt");
  // Agreeing to every replacement makes sure the link targets are not spared merely because the
  // prompt was refused.
  image.OnOverwrite = [](velDiskImage&, const std::string&, const velDiskImageFile&, OverwriteAnswer& a) {
    a = OverwriteAnswer::YesToAll;
  };
  EXPECT_FALSE(image.ExtractAll(out, 0));
  EXPECT_FALSE(fs::exists(dir / "elsewhere/inside.txt"));
  EXPECT_EQ(Slurp(dir / "elsewhere/target.txt"), "keep");
}

}  // namespace
}  // namespace vel
