// The rules of the desktop program that need no window: recent lists, the
// settings store, placement, type names, and the loading window's texts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include "UiSupport.h"
#include "common/DriveKind.h"
#include "common/Formatting.h"
#include "common/Text.h"
#include "gui/base/FileInfoManager.h"
#include "gui/base/Placement.h"
#include "gui/base/RecentLists.h"
#include "gui/base/Settings.h"
#include "gui/capture/fm_Capture.h"
#include "gui/main/fm_OpenProgress.h"
#include "image/vel_DiskImageFile.h"
#include "tests/support/Fixtures.h"

namespace vel::ui::test {
namespace {

TEST(RecentLists, Rules) {
  // Exactly as many entries as the limit of 9 used below, so one more has to push one out.
  const QStringList nine = {"/i/0", "/i/1", "/i/2", "/i/3", "/i/4", "/i/5", "/i/6", "/i/7", "/i/8"};
  // Already there (ASCII case ignored): moved to the top, not duplicated.
  EXPECT_EQ(AddToRecentList({"/a/x.img", "/a/Y.IMG", "/a/z.img"}, "/a/y.img", 9),
            QStringList({"/a/y.img", "/a/x.img", "/a/z.img"}));
  // A list holding the file twice is mended: every match goes.
  EXPECT_EQ(AddToRecentList({"/a/X.img", "/b/c", "/a/x.IMG"}, "/a/x.img", 9), QStringList({"/a/x.img", "/b/c"}));
  // A tenth file drops the oldest.
  QStringList ten = AddToRecentList(nine, "/new", 9);
  EXPECT_EQ(ten.size(), 9);
  EXPECT_EQ(ten.front(), "/new");
  EXPECT_FALSE(ten.contains("/i/8"));
  // Unlike adding, removing compares the case: "/B" stays when "/b" is removed.
  EXPECT_EQ(RemoveFromRecentList({"/a", "/B", "/b"}, "/b"), QStringList({"/a", "/b"}));
  // The number shown is the index plus one, with an ampersand before it as the menu's shortcut
  // key. The ampersand of the path is doubled, or Qt would take it as another shortcut mark and
  // not show it.
  EXPECT_EQ(RecentFileCaption(0, "/x/R&D.img"), "&1 /x/R&&D.img");
}

TEST(RecentLists, StoredFilesAndFolders) {
  ClearSettings();
  // Ten files for nine places: 9.img was added last and leads the list, 1.img closes it, and 0.img
  // has been dropped.
  for (int i = 0; i < 10; ++i) AddRecentFile(QString("/img/%1.img").arg(i));
  QStringList files = ReadRecentList("File", kRecentFilesLimit);
  ASSERT_EQ(files.size(), 9);
  EXPECT_EQ(files.front(), "/img/9.img");
  EXPECT_EQ(files.back(), "/img/1.img");
  // Matches "/img/5.img" apart from its case, so the count stays at nine. The entry moves to the
  // front and takes the new spelling.
  AddRecentFile("/IMG/5.IMG");
  files = ReadRecentList("File", kRecentFilesLimit);
  EXPECT_EQ(files.size(), 9);
  EXPECT_EQ(files.front(), "/IMG/5.IMG");
  RemoveRecentFile("/img/9.img");
  EXPECT_EQ(ReadRecentList("File", kRecentFilesLimit).size(), 8);
  // Eight files occupy File0 to File7. The key of the ninth has to be deleted as well, or the old
  // last entry would come back on the next read.
  EXPECT_EQ(ReadSettingString("Last", "File8", "gone"), "gone");
  // A gap in the stored list keeps its number in the menu and is closed by the next change.
  ClearSettings();
  WriteSettingString("Last", "File0", "/a.img");
  WriteSettingString("Last", "File3", "/d.img");
  const auto entries = RecentFileEntries();
  ASSERT_EQ(entries.size(), 2u);
  // The first member of each pair is the number of the stored key, 3 for File3, not the position 1
  // in the list.
  EXPECT_EQ(entries[1].first, 3);
  AddRecentFile("/n.img");
  EXPECT_EQ(ReadRecentList("File", kRecentFilesLimit), QStringList({"/n.img", "/a.img", "/d.img"}));
  // The change wrote the three files to File0, File1 and File2 and removed the old File3;
  // otherwise "/d.img" would be listed twice.
  EXPECT_EQ(ReadSettingString("Last", "File3", "none"), "none");

  // Folders have a limit of 20, so the 21st pushes out "/out/0".
  for (int i = 0; i < 21; ++i) AddRecentFolder(QString("/out/%1").arg(i));
  const QStringList folders = LoadRecentFolders();
  EXPECT_EQ(folders.size(), 20);
  EXPECT_EQ(folders.front(), "/out/20");
}

TEST(Settings, DefaultsWrongTypesAndLostWrites) {
  ClearSettings();
  EXPECT_EQ(ReadSettingInteger("Configuration", "TreeWidth", 0), 0);
  EXPECT_TRUE(ReadSettingBool("Configuration", "ShowFolders", true));
  EXPECT_EQ(ReadSettingString("Batch", "BaseName", "Image"), "Image");

  // Text that isn't a number counts as not stored, and the default comes back.
  WriteSettingString("Configuration", "TreeWidth", "wide");
  EXPECT_EQ(ReadSettingInteger("Configuration", "TreeWidth", 0), 0);
  WriteSettingString("Configuration", "Maximize", "maybe");
  EXPECT_TRUE(ReadSettingBool("Configuration", "Maximize", true));
  // The default passed below is true, so a false result can only come from the stored "0".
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
  // Kept for the end of the test: the variable belongs to the whole process, and the tests that
  // follow would otherwise use the blocked folder.
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  QFile blocker(dir.path() + "/Vellicor");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  blocker.close();
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  WriteSettingInteger("Configuration", "TreeWidth", 99);
  // The default 5 shows that 99 was not kept anywhere, neither on disk nor in memory.
  EXPECT_EQ(ReadSettingInteger("Configuration", "TreeWidth", 5), 5);
  qputenv("XDG_CONFIG_HOME", saved);
}

TEST(Placement, DefaultsLegacyFileAndSave) {
  ClearSettings();
  {
    SCOPED_TRACE("nothing stored: 860 x 560, centred, not maximised");
    const WindowPlacement p = ReadPlacement(QSize(1280, 800), QString());
    EXPECT_EQ(p.Width, 860);
    EXPECT_EQ(p.Height, 560);
    // Centred on the screen: (1280 - 860) / 2 = 210, and for the top (800 - 560) / 2 = 120.
    EXPECT_EQ(p.Left, 210);
    EXPECT_EQ(p.Top, 120);
    EXPECT_FALSE(p.Maximize);
    EXPECT_FALSE(p.FromLegacyFile);
  }
  {
    SCOPED_TRACE("the centre follows a stored size");
    WriteSettingInteger("Configuration", "WndWidth", 1000);
    const WindowPlacement p = ReadPlacement(QSize(1280, 800), QString());
    // (1280 - 1000) / 2 = 140. The height is still the default, so the top doesn't change.
    EXPECT_EQ(p.Left, 140);
    EXPECT_EQ(p.Top, 120);
  }
  {
    SCOPED_TRACE("a legacy file is applied once and deleted");
    QTemporaryDir dir;
    const QString legacy = dir.path() + "/vellicor.ini";
    vel::test::WriteText(legacy.toStdString(),
                         "[Vellicor]\r\nWndLeft=10\r\nWndTop=20\r\nWndWidth=700\r\nMaximize=0\r\n");
    const WindowPlacement p = ReadPlacement(QSize(1280, 800), legacy);
    EXPECT_TRUE(p.FromLegacyFile);
    EXPECT_EQ(p.Left, 10);
    EXPECT_EQ(p.Top, 20);
    // The file wins over the width of 1000 that the block above left in the settings.
    EXPECT_EQ(p.Width, 700);
    // The file has no height. The value used in its place is 450, not the 560 that applies when
    // there is no such file.
    EXPECT_EQ(p.Height, 450);
    EXPECT_FALSE(p.Maximize);
    EXPECT_FALSE(QFile::exists(legacy));
  }
  {
    SCOPED_TRACE("saving: a maximised window keeps the normal placement stored");
    // Removes the values of the blocks above, so that the checks below can only see what
    // SavePlacement wrote.
    ClearSettings();
    QWidget window;
    window.move(30, 40);
    window.resize(500, 400);
    // The window was never shown; move and resize are enough to give it a geometry to save.
    SavePlacement(window);
    EXPECT_FALSE(ReadSettingBool("Configuration", "Maximize", true));
    EXPECT_EQ(ReadSettingInteger("Configuration", "WndWidth", 0), 500);
    window.showMaximized();
    SavePlacement(window);
    EXPECT_TRUE(ReadSettingBool("Configuration", "Maximize", false));
    EXPECT_EQ(ReadSettingInteger("Configuration", "WndWidth", 0), 500);
  }
}

// A placement saved at another scale or on a larger screen comes back on screen.
TEST(Placement, FittedToTheAvailableScreen) {
  struct Case {
    const char* name;
    QRect saved, available, expected;
  };
  // The size is limited first, then the position. 1200 x 700 shrinks to 960 x 540 and leaves only
  // 0,0 free; a left edge of 1500 is pulled back to 1280 - 640 = 640; a top of -30 goes down to
  // 32, where the available area begins.
  const Case cases[] = {
      {"fits: unchanged", {100, 80, 640, 450}, {0, 0, 1280, 800}, {100, 80, 640, 450}},
      {"saved at scale 1, shown at scale 2", {1000, 600, 1200, 700}, {0, 0, 960, 540}, {0, 0, 960, 540}},
      {"right of the screen", {1500, 100, 640, 450}, {0, 0, 1280, 800}, {640, 100, 640, 450}},
      {"above a panel", {50, -30, 640, 450}, {0, 32, 1280, 768}, {50, 32, 640, 450}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowPlacement p;
    p.Left = c.saved.left();
    p.Top = c.saved.top();
    p.Width = c.saved.width();
    p.Height = c.saved.height();
    const WindowPlacement fitted = FitPlacement(p, c.available);
    EXPECT_EQ(QRect(fitted.Left, fitted.Top, fitted.Width, fitted.Height), c.expected);
  }
}

// The capture window's percentage follows the bar at every step: between the
// engine's once-a-second labels it never says 0% over a bar at 9%.
TEST(CaptureWindow, PercentageAndBarAgree) {
  TCaptureForm form;
  // Progress is reported through the listener interface, the way an engine that knows nothing of
  // the window would do it.
  tqTransferListener& listener = form;
  auto* completed = form.findChild<QLabel*>("lbCompleted");
  auto* bar = form.findChild<QProgressBar*>("ProgressBar");
  bar->setRange(0, 1000);
  EXPECT_EQ(completed->text(), "0% Completed.");
  bar->setValue(90);
  listener.ProgressChanged(90, 1000);
  EXPECT_EQ(completed->text(), "9% Completed.");
  EXPECT_EQ(bar->text(), "9%");
  listener.LabelsChanged("9% completed, 1 min remaining", "", "");
  // The bar isn't set by hand this time, so the call has to move it too. 126 of 1000 is 12.6%,
  // expected as 13 in both places, whereas QProgressBar's own percentage would be cut to 12.
  listener.ProgressChanged(126, 1000);
  // Only the number at the start of the engine's label is replaced; the remaining time stays until
  // the next label arrives.
  EXPECT_EQ(completed->text(), "13% completed, 1 min remaining");
  EXPECT_EQ(bar->text(), "13%");
}

TEST(FileInfoManager, KeysAndFixedIndices) {
  tqFileInfoManager types;
  // Four fixed entries come first; the types of real files follow from index 4.
  EXPECT_EQ(types.Count(), 4);
  EXPECT_EQ(types.Key(0), "<Folder>");
  EXPECT_EQ(types.Key(1), "<Opened folder>");
  // The numbers in the two internal names run against the indices: index 2 is #2 and index 3 is
  // #1.
  EXPECT_EQ(types.TypeName(2), "<internal #2>");
  EXPECT_EQ(types.TypeName(3), "<internal #1>");
  EXPECT_FALSE(types.TypeName(0).isEmpty());
  struct Case {
    const char* name;
    const char* key;
  };
  // The key is the last extension in capitals, with its dot. A name without a dot gives an empty
  // key, and one ending in a dot gives a dot and a space, which keeps the two cases apart.
  const Case keys[] = {{"readme.txt", ".TXT"}, {"archive.tar.gz", ".GZ"}, {"Makefile", ""}, {"name.", ". "}};
  for (const Case& c : keys) EXPECT_EQ(tqFileInfoManager::KeyOf(c.name), c.key) << c.name;

  const int txt = types.TypeIndex("readme.txt");
  EXPECT_GE(txt, 4);
  EXPECT_EQ(types.TypeIndex("NOTES.TXT"), txt);
  // Both text files share one entry, so only one was added to the fixed four.
  EXPECT_EQ(types.Count(), 5);
  EXPECT_NE(types.TypeIndex("Makefile"), txt);
  EXPECT_EQ(types.Key(types.TypeIndex("Makefile")), "");
  EXPECT_FALSE(types.TypeName(txt).isEmpty());
  EXPECT_FALSE(types.Icon(txt).isNull());
  // An index below zero or past the end gives an empty name.
  EXPECT_EQ(types.TypeName(-1), "");
  EXPECT_EQ(types.TypeName(types.Count()), "");
  // Back to the fixed entries, so an index obtained earlier, such as `txt`, no longer names a
  // type.
  types.Reset();
  EXPECT_EQ(types.Count(), 4);
}

TEST(LoadingWindow, FileNameAndFolderTexts) {
  const QFontMetrics metrics(QApplication::font());
  const QString longName = QString(80, 'W') + ".img";
  // Room for ten letters, far too little for the name of 80, so it has to be cut.
  const int width = metrics.horizontalAdvance("WWWWWWWWWW");
  const QString cut = TfmOpenProgress::ElideFileName(longName, metrics, width);
  EXPECT_TRUE(cut.endsWith("..."));
  // Strictly less: a text exactly as wide as the room counts as too wide, which matches the GE in
  // the check of the longer prefix.
  EXPECT_LT(metrics.horizontalAdvance(cut), width);
  // The longest prefix that fits: one more character would not.
  const QString prefix = cut.left(cut.size() - 3);
  EXPECT_GE(metrics.horizontalAdvance(longName.left(prefix.size() + 1) + "..."), width);
  EXPECT_EQ(TfmOpenProgress::ElideFileName("short.img", metrics, 1000), "short.img");
  EXPECT_EQ(TfmOpenProgress::ElideFileName("W", metrics, 1), "W");  // one character is never cut

  velDiskImageFile folder;
  folder.Name = u"Photos";
  auto add = [&folder](const std::u16string& name) {
    auto e = std::make_unique<velDiskImageFile>();
    e->Name = name;
    e->Size = 1;
    EXPECT_EQ(folder.AddChild(e), EntryAdded);
  };
  // With exactly 500 entries the text is still the plain name; the count appears from the 501st
  // on.
  for (int i = 0; i < 500; ++i) add(u"f" + Utf8ToUtf16(std::to_string(i)));
  EXPECT_EQ(TfmOpenProgress::FolderText(folder), "Photos");
  add(u"last");
  EXPECT_EQ(TfmOpenProgress::FolderText(folder), "Photos (501 files read)");
}

TEST(LoadingWindow, StagesCancelAndFinish) {
  QWidget main;
  TfmOpenProgress w;
  w.SetMainWindow(&main);
  w.Begin("/images/disk.iso", DriveCdRom, false);
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(main.isEnabled());
  EXPECT_EQ(w.findChild<QLabel*>("Stage1Label")->text(), "Reading volumes");
  EXPECT_EQ(w.findChild<QLabel*>("Stage2Label")->text(), "Retrieving file systems");
  // Stage answers whether loading should stop: false lets it go on, true is the reply once the
  // user has cancelled.
  EXPECT_FALSE(w.Stage(StageBootRecord, nullptr));
  EXPECT_TRUE(w.findChild<QLabel*>("Stage1Label")->font().bold());
  EXPECT_FALSE(w.close());  // busy: refuses
  {
    MessageRecorder messages;
    // The recorder supplies the answers to questions and keeps what was asked, so no message box
    // waits for a click.
    messages.Answers = {false};
    w.CancelClick();  // No: loading goes on
    EXPECT_FALSE(w.Stage(StageFolders, nullptr));
    messages.Answers = {true};
    w.CancelClick();
    EXPECT_TRUE(w.Stage(StageFolders, nullptr));
    // Both clicks asked: an earlier No doesn't suppress the next question.
    EXPECT_EQ(messages.Shown.size(), 2u);
  }
  w.Finish(true);
  EXPECT_FALSE(w.isVisible());
  // Begin disabled the main window, so Finish has to enable it again, or the program could no
  // longer be used.
  EXPECT_TRUE(main.isEnabled());

  // A reload greys the first two stages and cancels without a question.
  MessageRecorder messages;
  // The third argument marks a reload. The same window object serves again, so the cancellation of
  // the first run must not carry over into this one.
  w.Begin("/images/disk.img", DriveFloppy35, true);
  // The second stage is worded for the kind of drive: a FAT for the floppy, file systems for the
  // CD above.
  EXPECT_EQ(w.findChild<QLabel*>("Stage2Label")->text(), "Reading FAT");
  EXPECT_FALSE(w.findChild<QLabel*>("Stage1Label")->isEnabled());
  EXPECT_TRUE(w.findChild<QLabel*>("Stage3Label")->isEnabled());
  w.CancelClick();
  EXPECT_TRUE(messages.Shown.empty());
  EXPECT_TRUE(w.Stage(StageAllocationTable, nullptr));
  w.Finish(true);
  EXPECT_FALSE(w.isVisible());
}

}  // namespace
}  // namespace vel::ui::test
