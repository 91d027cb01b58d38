// The rules of the desktop program that need no window: list order, header
// clicks, selection summaries, recent lists, the settings store, placement, type
// names, and the loading window's texts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QTemporaryDir>

#include "UiSupport.h"
#include "common/DriveKind.h"
#include "common/Formatting.h"
#include "common/Text.h"
#include "tests/support/Fixtures.h"
#include "ui/FileInfoManager.h"
#include "ui/FileListRules.h"
#include "ui/Placement.h"
#include "ui/RecentLists.h"
#include "ui/Settings.h"
#include "ui/fm_OpenProgress.h"

namespace vel::ui::test {
namespace {

// A folder of hand-made entries for the sort and summary rules.
struct Entries {
  // Parent of the entries Add makes. Tests keep using the raw pointers Add returns, so the Entries
  // object has to stay in scope for as long as they do.
  velDiskImageFile folder;
  velDiskImageFile* Add(const std::u16string& name, bool isFolder, std::int64_t size, double modified) {
    auto e = std::make_unique<velDiskImageFile>();
    e->Name = name;
    e->Attributes = isFolder ? AttrFolder : 0;
    e->Size = size;
    e->Modified = modified;
    // The address is read before AddChild because that call gets the unique_ptr itself, and e need
    // not hold the entry afterwards.
    velDiskImageFile* raw = e.get();
    // An entry the folder turns down is reported here by itself, instead of showing up later as a
    // puzzling order or total.
    EXPECT_EQ(folder.AddChild(e), EntryAdded);
    return raw;
  }
};

// Builds a list row the way the comparison needs it: the caption's collation key is computed up
// front, and Icon doubles as the index into the type keys. A folder gets icon 0 whatever typeIndex
// says.
ListItem Item(const velDiskImageFile* e, int typeIndex) {
  ListItem item;
  item.Entry = e;
  item.Caption = e->Name;
  item.CaptionKey = CollationKey(e->Name);
  item.Icon = e->IsFolder() ? 0 : typeIndex;
  item.EmptySize = e->IsFolder();
  return item;
}

// Covers the layers of the order: ".." first, then folders, then files, and only inside a group
// the chosen column. A negative column number means descending, but it turns round neither the
// position of ".." nor folders ahead of files.
TEST(FileListRules, CompareListItems) {
  Entries t;
  const auto* up = t.Add(u"..", true, 0, 10);
  const auto* apples = t.Add(u"apples", true, 0, 50);
  const auto* zoo = t.Add(u"zoo", true, 0, 20);
  const auto* big = t.Add(u"big.txt", false, 900, 30);
  const auto* small = t.Add(u"small.dat", false, 10, 40);
  const ListItem iUp = Item(up, 0), iApples = Item(apples, 0), iZoo = Item(zoo, 0);
  const ListItem iBig = Item(big, 4), iSmall = Item(small, 5);
  // Type texts: index 4 "Text", index 5 "Data".
  const std::vector<std::string> typeKeys = {"", "", "", "", CollationKey(u"Text"), CollationKey(u"Data")};

  // The items are held by reference, so they must be declared before the table and outlive it.
  struct Case {
    const char* name;
    const ListItem& a;
    const ListItem& b;
    int sortColumn;
    int sign;
  };
  // Sizes, dates and type indices are picked so that a wrong key gives a wrong sign. By type,
  // small.dat (index 5, "Data") precedes big.txt (index 4, "Text"), which comparing the indices
  // would reverse. Among folders, zoo (date 20) precedes apples (date 50) by date, while by size
  // or name apples stays first even when descending.
  const Case cases[] = {
      {".. before a folder, any column", iUp, iApples, -4, -1},
      {".. before a file", iSmall, iUp, 2, 1},
      {".. equals itself", iUp, iUp, 1, 0},
      {"folders before files even descending", iBig, iZoo, -1, 1},
      {"folders by name when sorting by size descending", iApples, iZoo, -2, -1},
      {"folders by name when sorting by name descending", iApples, iZoo, -1, -1},
      {"folders by date ascending", iZoo, iApples, 4, -1},
      {"folders by date descending", iZoo, iApples, -4, 1},
      {"files by size", iSmall, iBig, 2, -1},
      {"files by size descending", iSmall, iBig, -2, 1},
      {"files by type text", iSmall, iBig, 3, -1},
      {"files by date", iBig, iSmall, 4, -1},
      {"files by name descending", iBig, iSmall, -1, 1},
      {"no sort column: files equal", iBig, iSmall, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int r = CompareListItems(c.a, c.b, c.sortColumn, typeKeys);
    // Only the sign counts: the expression folds a result of any magnitude to -1, 0 or 1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
}

// Clicking the column already sorted by flips its sign; clicking another starts it ascending, so
// -1 followed by column 2 gives 2 and not -2. A current value of 0 means no sort yet.
TEST(FileListRules, HeaderClicksAndLargeFolderText) {
  EXPECT_EQ(NextSortColumn(1, 1), -1);
  EXPECT_EQ(NextSortColumn(-1, 1), 1);
  EXPECT_EQ(NextSortColumn(-1, 2), 2);
  EXPECT_EQ(NextSortColumn(3, 2), 2);
  EXPECT_EQ(NextSortColumn(0, 4), 4);
  EXPECT_EQ(LargeFolderProgressText(0, 501), "Reading folder contents (0% done)");
  // The percentage is cut off, not rounded: 500 of 501 is 99.8 and shows as 99, so 100 appears
  // only once everything is read.
  EXPECT_EQ(LargeFolderProgressText(500, 501), "Reading folder contents (99% done)");
  EXPECT_EQ(LargeFolderProgressText(501, 501), "Reading folder contents (100% done)");
}

// A single item is described by the caption passed in, several by counts. Folders count with the
// size of their contents, so Docs brings the 3000 bytes of inner.bin although its own Size is 0.
TEST(FileListRules, SelectionSummary) {
  Entries t;
  const auto* a = t.Add(u"A.TXT", false, 1024, 0);
  const auto* b = t.Add(u"B.TXT", false, 2048, 0);
  const auto* c = t.Add(u"C.TXT", false, 1, 0);
  velDiskImageFile* docs = t.Add(u"Docs", true, 0, 0);
  auto inner = std::make_unique<velDiskImageFile>();
  inner->Name = u"inner.bin";
  inner->Size = 3000;
  ASSERT_EQ(docs->AddChild(inner), EntryAdded);
  const auto* more = t.Add(u"More", true, 0, 0);
  // Expected texts go through the same FormatSize, so the test checks the sums and the wording but
  // not how sizes are written.
  const auto s = [](double bytes) { return FormatSize(bytes); };

  EXPECT_EQ(SelectionSummary({a}, "A.TXT"), "A.TXT (" + s(1024) + ")");
  EXPECT_EQ(SelectionSummary({docs}, "Docs"), "Docs folder (" + s(3000) + ")");
  // 1024 + 2048 + 1 = 3073.
  EXPECT_EQ(SelectionSummary({a, b, c}, "A.TXT"), "Selected 3 files (" + s(3073) + ")");
  // More is empty and adds 0 bytes, yet it still counts as a folder.
  EXPECT_EQ(SelectionSummary({docs, more}, "Docs"), "Selected 2 folders (" + s(3000) + ")");
  // 1024 + 2048 + 3000 = 6072; a mixed selection has its own wording with both counts.
  EXPECT_EQ(SelectionSummary({a, b, docs}, "A.TXT"), "Selected 2 file(s) and 1 folder(s) (" + s(6072) + ")");
  EXPECT_EQ(SelectionSummary({}, ""), "");
  // An item without an entry adds nothing.
  EXPECT_EQ(SelectionSummary({a, nullptr}, "A.TXT"), "A.TXT (" + s(1024) + ")");
}

// Works on plain lists without the settings store. The last argument of AddToRecentList is the
// greatest length the result may have.
TEST(RecentLists, Rules) {
  const QStringList nine = {"/i/0", "/i/1", "/i/2", "/i/3", "/i/4", "/i/5", "/i/6", "/i/7", "/i/8"};
  // Already there (ASCII case ignored): moved to the top, not duplicated.
  EXPECT_EQ(AddToRecentList({"/a/x.img", "/a/Y.IMG", "/a/z.img"}, "/a/y.img", 9),
            QStringList({"/a/y.img", "/a/x.img", "/a/z.img"}));
  // Of several matches the last one goes.
  EXPECT_EQ(AddToRecentList({"/a/X.img", "/b/c", "/a/x.IMG"}, "/a/x.img", 9),
            QStringList({"/a/x.img", "/a/X.img", "/b/c"}));
  // A tenth file drops the oldest.
  QStringList ten = AddToRecentList(nine, "/new", 9);
  EXPECT_EQ(ten.size(), 9);
  EXPECT_EQ(ten.front(), "/new");
  EXPECT_FALSE(ten.contains("/i/8"));
  // Removal takes the first match without regard to case and only that one: "/B" goes and the
  // exact "/b" stays. Adding, in contrast, drops the last match.
  EXPECT_EQ(RemoveFromRecentList({"/a", "/B", "/b"}, "/b"), QStringList({"/a", "/b"}));
  // Index 0 is shown as number 1, with "&" making the digit the menu shortcut. The "&" in the path
  // is doubled so that it appears as a character and does not become a second shortcut.
  EXPECT_EQ(RecentFileCaption(0, "/x/R&D.img"), "&1 /x/R&&D.img");
}

// The same rules through the store, where entry n sits in group "Last" under the key "File" plus
// n.
TEST(RecentLists, StoredFilesAndFolders) {
  ClearSettings();
  // Ten files against a limit of nine: 9.img ends up on top and 0.img falls out, which leaves
  // 1.img last.
  for (int i = 0; i < 10; ++i) AddRecentFile(QString("/img/%1.img").arg(i));
  QStringList files = ReadRecentList("File", kRecentFilesLimit);
  ASSERT_EQ(files.size(), 9);
  EXPECT_EQ(files.front(), "/img/9.img");
  EXPECT_EQ(files.back(), "/img/1.img");
  // Matches /img/5.img apart from case, so the count stays at nine and the newer spelling replaces
  // the old one.
  AddRecentFile("/IMG/5.IMG");
  files = ReadRecentList("File", kRecentFilesLimit);
  EXPECT_EQ(files.size(), 9);
  EXPECT_EQ(files.front(), "/IMG/5.IMG");
  RemoveRecentFile("/img/9.img");
  EXPECT_EQ(ReadRecentList("File", kRecentFilesLimit).size(), 8);
  // Eight files fill File0 to File7. The default coming back shows that the leftover ninth key was
  // deleted, not just skipped on reading.
  EXPECT_EQ(ReadSettingString("Last", "File8", "gone"), "gone");
  // A gap in the stored list keeps its number in the menu and is closed by the next change.
  ClearSettings();
  WriteSettingString("Last", "File0", "/a.img");
  WriteSettingString("Last", "File3", "/d.img");
  const auto entries = RecentFileEntries();
  ASSERT_EQ(entries.size(), 2u);
  // The first member of each pair is the stored number, 3, and not the position in the result, 1.
  EXPECT_EQ(entries[1].first, 3);
  AddRecentFile("/n.img");
  EXPECT_EQ(ReadRecentList("File", kRecentFilesLimit), QStringList({"/n.img", "/a.img", "/d.img"}));
  // After the change the three files occupy File0 to File2, so the old File3 has to be gone or
  // /d.img would be listed twice.
  EXPECT_EQ(ReadSettingString("Last", "File3", "none"), "none");

  // Folders have their own list with a limit of 20, so of 21 additions /out/0 is lost.
  for (int i = 0; i < 21; ++i) AddRecentFolder(QString("/out/%1").arg(i));
  const QStringList folders = LoadRecentFolders();
  EXPECT_EQ(folders.size(), 20);
  EXPECT_EQ(folders.front(), "/out/20");
}

// Each default is chosen to differ from the value that would be read if the rule under test
// failed, so a pass cannot come from the wrong source.
TEST(Settings, DefaultsWrongTypesAndLostWrites) {
  ClearSettings();
  EXPECT_EQ(ReadSettingInteger("Configuration", "TreeWidth", 0), 0);
  EXPECT_TRUE(ReadSettingBool("Configuration", "ShowFolders", true));
  EXPECT_EQ(ReadSettingString("Batch", "BaseName", "Image"), "Image");

  // Text that is no number or no truth value counts as absent, and the caller's default is
  // returned.
  WriteSettingString("Configuration", "TreeWidth", "wide");
  EXPECT_EQ(ReadSettingInteger("Configuration", "TreeWidth", 0), 0);
  WriteSettingString("Configuration", "Maximize", "maybe");
  EXPECT_TRUE(ReadSettingBool("Configuration", "Maximize", true));
  WriteSettingString("Configuration", "Maximize", "0");  // numbers as older stores wrote them
  EXPECT_FALSE(ReadSettingBool("Configuration", "Maximize", true));
  WriteSettingBool("Configuration", "ShowFolders", false);
  EXPECT_FALSE(ReadSettingBool("Configuration", "ShowFolders", true));
  WriteSettingInteger("Configuration", "TreeWidth", 300);
  EXPECT_EQ(ReadSettingInteger("Configuration", "TreeWidth", 0), 300);
  WriteSettingString("Last", "LastFolder", "/home/u/a b, c/");  // a comma is still one string
  EXPECT_EQ(ReadSettingString("Last", "LastFolder", ""), "/home/u/a b, c/");
  DeleteSetting("Configuration", "TreeWidth");
  EXPECT_EQ(ReadSettingInteger("Configuration", "TreeWidth", 7), 7);

  // A store that cannot be written loses the value silently.
  QTemporaryDir dir;
  // Kept so that the redirect below can be undone before other tests use the store.
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  QFile blocker(dir.path() + "/Vellicor");
  // This assertion can leave the test early, so it stands before the environment is changed.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  blocker.close();
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  WriteSettingInteger("Configuration", "TreeWidth", 99);
  // Getting 5 and not 99 shows the write was dropped; the call itself reports nothing.
  EXPECT_EQ(ReadSettingInteger("Configuration", "TreeWidth", 5), 5);
  // Reached even when the check above fails, because EXPECT, unlike ASSERT, lets the test run on.
  qputenv("XDG_CONFIG_HOME", saved);
}

// The blocks run in order and share one store: the width of 1000 stored in the second is still
// there in the third.
TEST(Placement, DefaultsLegacyFileAndSave) {
  ClearSettings();
  {
    SCOPED_TRACE("nothing stored: 640 x 450, centred, maximised");
    const WindowPlacement p = ReadPlacement(QSize(1280, 800), QString());
    EXPECT_EQ(p.Width, 640);
    EXPECT_EQ(p.Height, 450);
    // (1280 - 640) / 2 = 320 across and (800 - 450) / 2 = 175 down.
    EXPECT_EQ(p.Left, 320);
    EXPECT_EQ(p.Top, 175);
    EXPECT_TRUE(p.Maximize);
    EXPECT_FALSE(p.FromLegacyFile);
  }
  {
    SCOPED_TRACE("the centre follows a stored size");
    WriteSettingInteger("Configuration", "WndWidth", 1000);
    const WindowPlacement p = ReadPlacement(QSize(1280, 800), QString());
    // (1280 - 1000) / 2 = 140; the height is still the default, so Top does not move.
    EXPECT_EQ(p.Left, 140);
    EXPECT_EQ(p.Top, 175);
  }
  {
    SCOPED_TRACE("a legacy file is applied once and deleted");
    QTemporaryDir dir;
    const QString legacy = dir.path() + "/vellicor.ini";
    vel::test::WriteText(legacy.toStdString(), "[Vellicor]\r\nWndLeft=10\r\nWndTop=20\r\nWndWidth=700\r\nMaximize=0\r\n");
    const WindowPlacement p = ReadPlacement(QSize(1280, 800), legacy);
    EXPECT_TRUE(p.FromLegacyFile);
    EXPECT_EQ(p.Left, 10);
    EXPECT_EQ(p.Top, 20);
    // The legacy 700 wins over the stored 1000, while the height, which the file does not mention,
    // falls back to 450.
    EXPECT_EQ(p.Width, 700);
    EXPECT_EQ(p.Height, 450);
    EXPECT_FALSE(p.Maximize);
    EXPECT_FALSE(QFile::exists(legacy));
  }
  {
    SCOPED_TRACE("saving: a maximised window keeps the normal placement stored");
    // Drops the placement left by the blocks above, so the values read below come from
    // SavePlacement.
    ClearSettings();
    QWidget window;
    window.move(30, 40);
    window.resize(500, 400);
    SavePlacement(window);
    EXPECT_FALSE(ReadSettingBool("Configuration", "Maximize", true));
    EXPECT_EQ(ReadSettingInteger("Configuration", "WndWidth", 0), 500);
    window.showMaximized();
    SavePlacement(window);
    EXPECT_TRUE(ReadSettingBool("Configuration", "Maximize", false));
    // Still 500 although the window is now maximised; only the Maximize flag was updated by the
    // second save.
    EXPECT_EQ(ReadSettingInteger("Configuration", "WndWidth", 0), 500);
  }
}

// Indices 0 to 3 are fixed entries, and types learned from file names follow from 4 on.
TEST(FileInfoManager, KeysAndFixedIndices) {
  tqFileInfoManager types;
  EXPECT_EQ(types.Count(), 4);
  EXPECT_EQ(types.Key(0), "<Folder>");
  EXPECT_EQ(types.Key(1), "<Opened folder>");
  EXPECT_EQ(types.TypeName(2), "<internal #2>");
  EXPECT_EQ(types.TypeName(3), "<internal #1>");
  EXPECT_FALSE(types.TypeName(0).isEmpty());
  struct Case {
    const char* name;
    const char* key;
  };
  // The key is the last extension in upper case with its dot. A name ending in a dot gets ". ",
  // which keeps it apart from a name without an extension, whose key is empty.
  const Case keys[] = {{"readme.txt", ".TXT"}, {"archive.tar.gz", ".GZ"}, {"Makefile", ""}, {"name.", ". "}};
  for (const Case& c : keys) EXPECT_EQ(tqFileInfoManager::KeyOf(c.name), c.key) << c.name;

  const int txt = types.TypeIndex("readme.txt");
  EXPECT_GE(txt, 4);
  EXPECT_EQ(types.TypeIndex("NOTES.TXT"), txt);
  // Two names with the key .TXT share one entry: 4 fixed + 1 = 5.
  EXPECT_EQ(types.Count(), 5);
  EXPECT_NE(types.TypeIndex("Makefile"), txt);
  EXPECT_EQ(types.Key(types.TypeIndex("Makefile")), "");
  EXPECT_FALSE(types.TypeName(txt).isEmpty());
  EXPECT_FALSE(types.Icon(txt).isNull());
  EXPECT_EQ(types.TypeName(-1), "");
  // Count() is one past the last valid index; like -1 it gives an empty name.
  EXPECT_EQ(types.TypeName(types.Count()), "");
  types.Reset();
  EXPECT_EQ(types.Count(), 4);
}

TEST(LoadingWindow, FileNameAndFolderTexts) {
  const QFontMetrics metrics(QApplication::font());
  const QString longName = QString(80, 'W') + ".img";
  // The limit is measured in the same font as the name, so the 80 letters are too wide for it
  // whatever font the machine has.
  const int width = metrics.horizontalAdvance("WWWWWWWWWW");
  const QString cut = TfmOpenProgress::ElideFileName(longName, metrics, width);
  EXPECT_TRUE(cut.endsWith("..."));
  EXPECT_LT(metrics.horizontalAdvance(cut), width);
  // The longest prefix that fits: one more character would not.
  const QString prefix = cut.left(cut.size() - 3);
  EXPECT_GE(metrics.horizontalAdvance(longName.left(prefix.size() + 1) + "..."), width);
  EXPECT_EQ(TfmOpenProgress::ElideFileName("short.img", metrics, 1000), "short.img");
  EXPECT_EQ(TfmOpenProgress::ElideFileName("W", metrics, 1), "W");  // one character is never cut

  Entries t;
  t.folder.Name = u"Photos";
  // Exactly 500 files still show the bare folder name; the 501st, added below, brings in the
  // count.
  for (int i = 0; i < 500; ++i) t.Add(u"f" + Utf8ToUtf16(std::to_string(i)), false, 1, 0);
  EXPECT_EQ(TfmOpenProgress::FolderText(t.folder), "Photos");
  t.Add(u"last", false, 1, 0);
  EXPECT_EQ(TfmOpenProgress::FolderText(t.folder), "Photos (501 files read)");
}

// Follows one window through two loads. Begin disables the main window, Stage returns true once
// the user has cancelled, and Finish hides the window and enables the main one again.
TEST(LoadingWindow, StagesCancelAndFinish) {
  // Declared before the loading window, which is given its address, so that it is destroyed after
  // it.
  QWidget main;
  TfmOpenProgress w;
  w.SetMainWindow(&main);
  w.Begin("/images/disk.iso", DriveCdRom, false);
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(main.isEnabled());
  EXPECT_EQ(w.findChild<QLabel*>("Stage1Label")->text(), "Reading volumes");
  EXPECT_EQ(w.findChild<QLabel*>("Stage2Label")->text(), "Retrieving file systems");
  EXPECT_FALSE(w.Stage(1, nullptr));
  EXPECT_TRUE(w.findChild<QLabel*>("Stage1Label")->font().bold());
  EXPECT_FALSE(w.close());  // busy: refuses
  {
    // Scoped so that this recorder is gone before the one for the reload is made.
    MessageRecorder messages;
    messages.Answers = {false};
    w.CancelClick();  // No: loading goes on
    EXPECT_FALSE(w.Stage(3, nullptr));
    messages.Answers = {true};
    w.CancelClick();
    EXPECT_TRUE(w.Stage(3, nullptr));
    // One question for each CancelClick, the refused and the accepted.
    EXPECT_EQ(messages.Shown.size(), 2u);
  }
  w.Finish(true);
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(main.isEnabled());

  // A reload greys the first two stages and cancels without a question.
  MessageRecorder messages;
  w.Begin("/images/disk.img", DriveFloppy35, true);
  // The second stage is worded by drive kind: a floppy reads its FAT, where the CD above retrieved
  // file systems.
  EXPECT_EQ(w.findChild<QLabel*>("Stage2Label")->text(), "Reading FAT");
  EXPECT_FALSE(w.findChild<QLabel*>("Stage1Label")->isEnabled());
  EXPECT_TRUE(w.findChild<QLabel*>("Stage3Label")->isEnabled());
  w.CancelClick();
  EXPECT_TRUE(messages.Shown.empty());
  EXPECT_TRUE(w.Stage(2, nullptr));
  w.Finish(true);
  EXPECT_FALSE(w.isVisible());
}

}  // namespace
}  // namespace vel::ui::test
