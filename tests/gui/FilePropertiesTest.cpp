// The file properties window: caption, location, counts, sizes, attribute and
// damage texts, the pages shown per selection, and File Properties in the menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QDate>
#include <QLocale>
#include <QTabWidget>
#include <QTimer>

#include "UiSupport.h"
#include "common/DateTime.h"
#include "fat/vel_DiskImageFAT.h"
#include "gui/base/FileInfoManager.h"
#include "gui/main/FileListModel.h"
#include "gui/main/FileListView.h"
#include "gui/main/InfoWindows.h"
#include "gui/main/fm_Main.h"
#include "gui/properties/fm_FileProperties.h"
#include "image/FileFormats.h"
#include "image/ImageProperties.h"
#include "iso/vel_DiskImageIso.h"
#include "tests/support/Fixtures.h"

namespace vel::ui::test {
namespace {

using vel::test::Quote;
using vel::test::TempDir;

// A CD with README.TXT (1536 bytes), two 100-byte files, a folder holding a
// 300-byte file and an empty folder, and LAST.BIN (40 KB) at the end of the image.
class FilePropertiesTest : public ::testing::Test {
protected:
  // Builds the CD once for the whole suite, because it takes an external tool; the tests find it
  // through the static dir. The mkdir -p on DIR/EMPTY also creates src and DIR, which the file
  // writes below need.
  static void SetUpTestSuite() {
    dir = std::make_unique<TempDir>();
    const std::string src = *dir / "src";
    vel::test::Run("mkdir -p " + Quote(src + "/DIR/EMPTY"));
    // 1536 is 1.5 times 1024, so the size text comes out as an exact "1.5 KB".
    vel::test::WriteText(src + "/README.TXT", std::string(1536, 'r'));
    vel::test::WriteText(src + "/A.TXT", std::string(100, 'a'));
    vel::test::WriteText(src + "/B.TXT", std::string(100, 'b'));
    vel::test::WriteText(src + "/DIR/C.TXT", std::string(300, 'c'));
    // 40960 bytes are 20 blocks of 2048.
    vel::test::WriteText(src + "/ZZLAST.BIN", std::string(40960, 'z'));
    vel::test::Run("xorriso -as mkisofs -quiet -o " + Quote(*dir / "cd.iso") + " " + Quote(src) + " 2>/dev/null");
  }
  // Drops the folder when the suite ends rather than during static destruction at program exit.
  static void TearDownTestSuite() { dir.reset(); }

  // The caller owns the image, while the form is given a plain pointer, so a test keeps the image
  // alive for as long as it questions the form. The result is used without a null check: path must
  // name an image that opens.
  static std::unique_ptr<velDiskImage> Open(const std::string& path) {
    auto image = OpenDiskImage(path);
    image->GetRoot();
    return image;
  }

  // Static because SetUpTestSuite runs before a fixture object exists; GoogleTest makes a new
  // fixture for each test.
  static std::unique_ptr<TempDir> dir;
  TfmFileProperties form;
};
std::unique_ptr<TempDir> FilePropertiesTest::dir;

TEST_F(FilePropertiesTest, SingleFileInTheRootOfACd) {
  auto cd = Open(*dir / "cd.iso");
  // Arguments: the image, the folder shown, the short-names switch and the selected names within
  // that folder. ASSERT, since the texts below mean nothing on a form that was not filled.
  ASSERT_TRUE(form.Fill(cd.get(), cd->GetRoot(), false, {u"README.TXT"}));
  EXPECT_EQ(form.windowTitle(), "README.TXT Properties");
  EXPECT_EQ(form.SelectionKind(), TfmFileProperties::KindFile);
  // A value is looked up by its field name plus the suffix of its page, so the same field can
  // exist on several pages.
  EXPECT_EQ(form.Value("FileName", "_File"), "README.TXT");
  EXPECT_EQ(form.Value("Location", "_File"), "/");
  EXPECT_EQ(form.Value("Size", "_File"), "1.5 KB (1 536 bytes)");
  EXPECT_EQ(form.Value("FileSystem", "_File"), QString::fromStdString(cd->GetFileSystemName()));
  EXPECT_TRUE(form.PageShown("tsGeneralFile"));
  EXPECT_FALSE(form.PageShown("tsGeneralFolder"));
  EXPECT_TRUE(form.PageShown("tsTechIso"));
  EXPECT_FALSE(form.PageShown("tsTechFat"));
  EXPECT_FALSE(form.DamageGroupShown("_Iso"));
  EXPECT_EQ(form.Pages()->currentWidget()->objectName(), "tsGeneralFile");
  // Only the kind's pages are tabs, so Ctrl+Tab cannot reach another kind's page.
  ASSERT_EQ(form.Pages()->count(), 2);
  EXPECT_EQ(form.Pages()->widget(1)->objectName(), "tsTechIso");
  const velDiskImageFile* readme = cd->GetRoot()->FindEntry(u"README.TXT");
  EXPECT_EQ(form.Value("FileInfo", "_Iso"), QString::fromStdString(HexOffset(readme->RecordOffset)));
  // FirstBlock counts blocks of 2048 bytes, so the product is the byte offset of the data in the
  // image: block 40 gives 81920.
  EXPECT_EQ(form.Value("FileData", "_Iso"), QString::fromStdString(HexOffset(readme->FirstBlock * 2048)));
  // The block number itself in upper-case hex with a trailing h: block 40 reads "28h".
  EXPECT_EQ(form.Value("FirstCluster", "_Iso"), QString::number(readme->FirstBlock, 16).toUpper() + "h");
  // Dates as the list writes them: the list's date, never a two-digit year.
  const DateTimeParts modified = DecodeDateTime(readme->Modified());
  const QString listDate = QLocale().toString(QDate(modified.year, modified.month, modified.day), QLocale::ShortFormat);
  EXPECT_TRUE(form.Value("Modified", "_File").startsWith(listDate)) << form.Value("Modified", "_File").toStdString();
  // The prefix check alone would pass if the locale's short format wrote two digits for the year,
  // so the full year is looked for separately.
  EXPECT_TRUE(form.Value("Modified", "_File").contains(QString::number(modified.year)));
}

// An ext file shows its inode: number, mode, owners, links, times to the
// nanosecond and how its data is stored.
TEST_F(FilePropertiesTest, ExtFileShowsItsInode) {
  const std::string mke2fs = vel::test::SystemTool("mke2fs"), debugfs = vel::test::SystemTool("debugfs");
  // Skips rather than fails: the image cannot be made without both tools.
  if (mke2fs.empty() || debugfs.empty()) GTEST_SKIP() << "e2fsprogs is not installed";
  const std::string src = *dir / "ext", img = *dir / "ext.img";
  // Each step feeds a check below: mode 0640 gives the mode text, the hard link again.txt raises
  // the link count to 2, and five bytes are few enough to be stored inside the inode.
  vel::test::Run("mkdir -p " + Quote(src) + " && printf 'small' > " + Quote(src + "/small.txt") + " && chmod 0640 " +
                 Quote(src + "/small.txt") + " && ln " + Quote(src + "/small.txt") + " " + Quote(src + "/again.txt"));
  // Far too large for an inode, so this file has to use extents, the other storage text under
  // test.
  vel::test::WriteText(src + "/big.bin", std::string(100000, 'b'));
  ASSERT_TRUE(
      vel::test::Run(Quote(mke2fs) + " -q -F -t ext4 -O inline_data -d " + Quote(src) + " " + Quote(img) + " 8M"));
  // The owner is written into the image afterwards, because the source file belongs to whoever
  // runs the tests and changing that would need root.
  ASSERT_TRUE(vel::test::Run(Quote(debugfs) + " -w -R 'sif /small.txt uid 1000' " + Quote(img) + " >/dev/null 2>&1"));
  // Sets the high-precision part of the time directly. The value is 4 times 123456789, so its two
  // low epoch bits are zero and the seconds keep their meaning.
  ASSERT_TRUE(vel::test::Run(Quote(debugfs) + " -w -R 'sif /small.txt mtime_extra 493827156' " + Quote(img) +
                             " >/dev/null 2>&1"));
  auto ext = Open(img);
  ASSERT_TRUE(form.Fill(ext.get(), ext->GetRoot(), false, {u"small.txt"}));
  EXPECT_TRUE(form.PageShown("tsTechExt"));
  EXPECT_FALSE(form.PageShown("tsTechFat"));
  EXPECT_EQ(form.Value("mode", "_Ext"), "-rw-r----- (0640)");
  EXPECT_EQ(form.Value("uid", "_Ext"), "1000");
  EXPECT_EQ(form.Value("links", "_Ext"), "2");
  EXPECT_EQ(form.Value("storage", "_Ext"), "inline in the inode");
  // 493827156 holds 123456789 nanoseconds above the two epoch bits.
  EXPECT_TRUE(form.Value("modified", "_Ext").endsWith(".123456789")) << form.Value("modified", "_Ext").toStdString();
  EXPECT_FALSE(form.DamageGroupShown("_Ext"));
  // Fills the same form again, so the values of small.txt must give way to those of big.bin.
  ASSERT_TRUE(form.Fill(ext.get(), ext->GetRoot(), false, {u"big.bin"}));
  EXPECT_EQ(form.Value("storage", "_Ext"), "extent tree, 1 run");
  EXPECT_EQ(form.Value("flags", "_Ext"), "extents");
}

TEST_F(FilePropertiesTest, SeveralItemsCountEverythingBelowTheirFolders) {
  auto cd = Open(*dir / "cd.iso");
  ASSERT_TRUE(form.Fill(cd.get(), cd->GetRoot(), false, {u"A.TXT", u"B.TXT", u"DIR"}));
  EXPECT_EQ(form.windowTitle(), "A.TXT, ... Properties");
  EXPECT_EQ(form.SelectionKind(), TfmFileProperties::KindMultiple);
  // Files are A.TXT, B.TXT and DIR/C.TXT; folders are DIR itself and DIR/EMPTY.
  EXPECT_EQ(form.Value("FileName", "_Multy"), "3 Files, 2 Folders");
  // 100 + 100 + 300 bytes, the last from inside DIR.
  EXPECT_EQ(form.Value("Size", "_Multy"), "500 bytes");
  EXPECT_EQ(form.Value("Type", "_Multy"), "Multiple items selected");
  EXPECT_FALSE(form.PageShown("tsTechIso"));
  EXPECT_FALSE(form.PageShown("tsTechFat"));
  EXPECT_TRUE(form.PageShown("tsGeneralMulty"));
  EXPECT_EQ(form.Pages()->count(), 1);

  // One folder: the folder type and everything below it.
  ASSERT_TRUE(form.Fill(cd.get(), cd->GetRoot(), false, {u"DIR"}));
  EXPECT_EQ(form.SelectionKind(), TfmFileProperties::KindFolder);
  // A single folder does not count itself: only C.TXT and EMPTY are left, against two folders in
  // the selection above.
  EXPECT_EQ(form.Value("Contains", "_Folder"), "1 Files, 1 Folders");
  EXPECT_EQ(form.Value("Type", "_Folder"), tqFileInfoManager::Instance().TypeName(0));
  EXPECT_EQ(form.Value("Attr", "_Folder"), "Directory");
  ASSERT_TRUE(form.Fill(cd.get(), cd->GetRoot()->FindEntry(u"DIR"), false, {u"C.TXT"}));
  EXPECT_EQ(form.Value("Location", "_File"), "DIR");  // the folder's own name, not its path
}

// A CD file whose extent starts past the end of the cut image: the reader's
// reason, then a line per damage kind.
TEST_F(FilePropertiesTest, DamagedCdFileShowsItsReasonAndBothOffsetLines) {
  const std::string cut = *dir / "cut.iso";
  // Works on a copy, since cd.iso is shared by the suite and must stay whole.
  vel::test::WriteBytes(cut, vel::test::ReadBytes(*dir / "cd.iso"));
  std::int64_t lastBlock = 0;
  {
    // The inner scope closes this image before the file is truncated and opened anew.
    auto whole = Open(cut);
    lastBlock = whole->GetRoot()->FindEntry(u"ZZLAST.BIN")->FirstBlock;
  }
  // Ends the image one block before the file starts. With lastBlock 200 the file would start at
  // 409600, but the image is cut to 407552, so both its start and its end lie outside.
  vel::test::Truncate(cut, lastBlock * 2048 - 2048);
  auto cd = Open(cut);
  ASSERT_TRUE(form.Fill(cd.get(), cd->GetRoot(), false, {u"ZZLAST.BIN"}));
  EXPECT_TRUE(form.DamageGroupShown("_Iso"));
  EXPECT_EQ(form.Value("Errors", "_Iso"),
            "Starts beyond the end of the image.\nThe file start offset exceeds the image size\n"
            "The file end offset exceeds the image size");
}

TEST_F(FilePropertiesTest, FatAttributesNamesAndClusters) {
  TempDir fatDir;
  const std::string img = fatDir / "a.img";
  // 1440 blocks of 1 KB make a 1.44 MB floppy with clusters of one 512-byte sector.
  vel::test::Run("mkfs.fat -C " + Quote(img) + " 1440 >/dev/null");
  vel::test::WriteText(fatDir / "ARCH.TXT", std::string(3000, 'a'));
  vel::test::WriteText(fatDir / "Read only file.txt", "r");
  const std::string m = "MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 ";
  vel::test::Run(m + "mcopy -i " + Quote(img) + " " + Quote(fatDir / "ARCH.TXT") + " " +
                 Quote(fatDir / "Read only file.txt") + " ::/");
  // mcopy leaves the archive attribute set; -a clears it and +r sets read-only.
  vel::test::Run(m + "mattrib -i " + Quote(img) + " -a +r '::/Read only file.txt'");
  auto fat = Open(img);
  ASSERT_TRUE(form.Fill(fat.get(), fat->GetRoot(), false, {u"ARCH.TXT"}));
  EXPECT_EQ(form.Value("Attr", "_File"), "Archive");
  EXPECT_TRUE(form.PageShown("tsTechFat"));
  // 3000 / 512 is 5.86, rounded up to 6 whole clusters.
  EXPECT_EQ(form.Value("LogicalSize", "_Fat"), "6 cluster(s)");
  EXPECT_EQ(form.Value("ShortName", "_Fat"), "ARCH.TXT");
  EXPECT_FALSE(form.DamageGroupShown("_Fat"));
  const velDiskImageFile* arch = fat->GetRoot()->FindEntry(u"ARCH.TXT");
  EXPECT_EQ(form.Value("FirstCluster", "_Fat"), QString::number(arch->FirstBlock, 16).toUpper() + "h");
  EXPECT_EQ(form.Value("FileInfo", "_Fat"), QString::fromStdString(HexOffset(arch->RecordOffset)));
  // The root directory of this floppy begins at sector 19, byte 2600h, so an offset there needs
  // four hex digits and the leading zeros are padding.
  EXPECT_TRUE(form.Value("FileInfo", "_Fat").startsWith("0000"));

  // The entry is still named by its long name; the switch changes what the caption shows.
  ASSERT_TRUE(form.Fill(fat.get(), fat->GetRoot(), true, {u"Read only file.txt"}));
  EXPECT_EQ(form.Value("Attr", "_File"), "Normal");
  EXPECT_EQ(form.windowTitle(), "READON~1.TXT Properties");  // short-name mode
  EXPECT_EQ(form.Value("LongName", "_Fat"), "Read only file.txt");
  // An empty selection is refused with false.
  EXPECT_FALSE(form.Fill(fat.get(), fat->GetRoot(), false, {}));
}

TEST_F(FilePropertiesTest, MenuCommandShowsTheSelection) {
  ClearSettings();
  TfmMain w;
  w.OpenImage(QString::fromStdString(*dir / "cd.iso"));
  QAction* action = w.findChild<QAction*>("mmFileProperties");
  ASSERT_TRUE(action->isVisible());
  // The second argument also selects the row, which the command needs to be enabled.
  w.List()->SetCurrentRow(w.ListModel()->RowOfCaption("README.TXT"), true);
  ASSERT_TRUE(action->isEnabled());
  QString caption;
  // Must be queued before the trigger, which does not return while the properties window is open.
  // The timer fires in that window's event loop, reads the caption and closes it; without it the
  // test would hang.
  QTimer::singleShot(0, [&] {
    caption = w.InfoWindows()->FileProperties().windowTitle();
    w.InfoWindows()->FileProperties().accept();
  });
  action->trigger();
  // The caption would still be empty had the window never opened.
  EXPECT_EQ(caption, "README.TXT Properties");
}

}  // namespace
}  // namespace vel::ui::test
