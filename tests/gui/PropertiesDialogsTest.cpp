// The image properties windows on FAT12, FAT16, FAT32, CD and exFAT fixtures: rows,
// sections and their states, the chart and the damage line, the closing keys,
// and Image Properties from the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "UiSupport.h"
#include "common/Formatting.h"
#include "exfat/vel_DiskImageExfat.h"
#include "ext/vel_DiskImageExt.h"
#include "fat/vel_DiskImageFAT.h"
#include "gui/base/PropertySection.h"
#include "gui/main/InfoWindows.h"
#include "gui/main/fm_Main.h"
#include "gui/properties/SizeChart.h"
#include "gui/properties/fm_CDImageForm.h"
#include "gui/properties/fm_ExfatImageForm.h"
#include "gui/properties/fm_ExtImageForm.h"
#include "gui/properties/fm_FATImageForm.h"
#include "image/FileFormats.h"
#include "iso/vel_DiskImageIso.h"
#include "tests/support/Fixtures.h"

namespace vel::ui::test {
namespace {

using vel::test::Quote;
using vel::test::TempDir;

// Gives null both when the image can't be opened and when it opens as another format, since
// dynamic_cast turns null and a mismatch alike into null. Callers check the result before Fill
// dereferences it.
template <class T>
std::unique_ptr<T> Open(const std::string& path) {
  auto image = OpenDiskImage(path);
  auto* typed = dynamic_cast<T*>(image.get());
  if (!typed) return nullptr;
  // Released only after the cast succeeded: on a mismatch `image` still owns the object and
  // deletes it on return, and on a match the new pointer becomes its single owner.
  image.release();
  return std::unique_ptr<T>(typed);
}

// A missing section yields a readable marker instead of a null dereference, so a comparison fails
// with, say, "<no section ExtPanel>" in its output and the remaining checks still run.
QString Value(TImagePropertiesForm& form, const char* section, const char* caption) {
  PropertySection* s = form.Section(section);
  return s ? s->Value(caption) : QString("<no section %1>").arg(section);
}

TEST(ImagePropertiesTest, Fat12FloppyRowsSectionsAndChart) {
  auto fat = Open<velDiskImageFAT>(TestImages().Fat);
  ASSERT_TRUE(fat);
  TFATImageForm form;
  form.Fill(*fat);
  EXPECT_EQ(form.windowTitle(), "Image Properties");
  EXPECT_EQ(Value(form, "ImagePanel", "File:"), "test.img");
  // 1 474 560 / 1 048 576 = 1.40625, and the row is expected to say 1.40: the second decimal is
  // cut off, not rounded up to 1.41.
  EXPECT_EQ(Value(form, "ImagePanel", "Size:"), "1.40 MB (1 474 560 bytes)");
  EXPECT_EQ(Value(form, "ImagePanel", "Volume Label:"), "TESTVOL");
  EXPECT_EQ(Value(form, "ImagePanel", "FAT Media Descriptor:"), "F0h  - 3.5\" Floppy DS HD (1.44Mb)");
  EXPECT_EQ(Value(form, "ImagePanel", "Data offset:"), "00000000h");
  EXPECT_EQ(form.Section("Fat16Panel")->Header(), "FAT12 (Extended Boot) Information");
  EXPECT_TRUE(form.ExtendedBoot());
  // 2 880 sectors of 512 bytes make the 1 474 560 bytes of the Size row.
  EXPECT_EQ(Value(form, "Fat16Panel", "Total Sectors:"), "2 880");
  EXPECT_EQ(Value(form, "Fat16Panel", "Total Clusters:"), "2 880");
  EXPECT_TRUE(form.Section("Fat32Panel")->isHidden());
  EXPECT_FALSE(form.Section("Fat16Panel")->isHidden());
  EXPECT_EQ(Value(form, "GeneralPanel", "Virtual disk size:"), "1.40 MB");
  EXPECT_EQ(form.ErrorText(), "No errors");
  EXPECT_FALSE(form.WarningShown());
  // An ASSERT, because the next line indexes the third bar and would read past the end of a
  // shorter list.
  ASSERT_EQ(form.Chart()->Bars().size(), 3u);
  // Navy is the colour of the physical size bar on a sound image; the damaged image further down
  // expects red for the same index.
  EXPECT_EQ(form.Chart()->Bars()[2].Colour, QColor(0, 0, 128));
  // Sections by their open heights and starting states; a closed one is its header plus 3.
  for (const auto& [name, height] : {std::pair{"ImagePanel", 169}, {"GeneralPanel", 140}, {"Fat16Panel", 224}}) {
    PropertySection* s = form.Section(name);
    EXPECT_TRUE(s->IsOpen()) << name;
    EXPECT_EQ(s->OpenHeight(), height) << name;
    // The minimum equals the open height, so a layout short of space can't squeeze an open section
    // and push its rows into each other.
    EXPECT_EQ(s->minimumHeight(), height) << name;
    s->Toggle()->click();
    EXPECT_FALSE(s->IsOpen());
    EXPECT_EQ(s->maximumHeight(), s->ClosedHeight());
    EXPECT_EQ(s->Toggle()->text(), "4");
    // Opens the section again, so that the checks after the loop meet the three sections in their
    // starting state.
    s->Toggle()->click();
  }
  // The sections read as text, for screen readers.
  EXPECT_TRUE(form.Text().contains("Sectors Hidden: 0")) << form.Text().toStdString();
  EXPECT_TRUE(form.Section("Fat16Panel")->accessibleDescription().contains("Total Sectors: 2 880"));
}

// One form is filled from two images in turn, which shows that Fill replaces what the previous
// image left: texts, headers and which of the two boot sections is hidden.
TEST(ImagePropertiesTest, Fat16HiddenSectorsAndFat32Section) {
  TempDir dir;
  // The size is in blocks of 1024 bytes, so 20480 makes a 20 MB file. The -h value is only a
  // number in the boot sector: the volume itself still starts at byte 0 of the file.
  vel::test::Run("mkfs.fat -C -F 16 -h 16065 " + Quote(dir / "part.img") + " 20480 >/dev/null");
  // 40960 blocks are 81 920 sectors. FAT32 needs at least 65 525 clusters, which this small file
  // reaches only with one sector per cluster; with two there would be fewer than 40 960.
  vel::test::Run("mkfs.fat -C -F 32 -s 1 " + Quote(dir / "big.img") + " 40960 >/dev/null");
  TFATImageForm form;
  auto fat16 = Open<velDiskImageFAT>(dir / "part.img");
  ASSERT_TRUE(fat16);
  form.Fill(*fat16);
  EXPECT_EQ(Value(form, "Fat16Panel", "Sectors Hidden:"), "16 065");
  EXPECT_EQ(Value(form, "ImagePanel", "FAT Media Descriptor:"), "F8h  - Hard Disk");
  auto fat32 = Open<velDiskImageFAT>(dir / "big.img");
  ASSERT_TRUE(fat32);
  form.Fill(*fat32);  // refilled: the FAT32 section replaces the FAT12/16 one
  EXPECT_TRUE(form.Section("Fat16Panel")->isHidden());
  EXPECT_FALSE(form.Section("Fat32Panel")->isHidden());
  EXPECT_EQ(form.Section("Fat32Panel")->Header(), "FAT32 Information");
  EXPECT_EQ(Value(form, "Fat32Panel", "Root Cluster #:"), "2");
  // The same F8h byte as on the FAT16 volume, but the FAT32 text puts the name in brackets where
  // the FAT12/16 text has a dash. Both spellings are fixed by these checks.
  EXPECT_EQ(Value(form, "ImagePanel", "FAT Media Descriptor:"), "F8h  (Hard Disk)");
  EXPECT_FALSE(form.ExtendedBoot());

  // At the window's 500 x 400, and with a larger font, every section is as high as
  // its rows: no two values of a section overlap and the last one is inside it.
  for (int pointSize : {0, 16}) {
    // 0 stands for the form's own font; 16 is a point size set on top of it. The trace tells which
    // pass failed.
    SCOPED_TRACE(pointSize);
    if (pointSize) {
      QFont large = form.font();
      large.setPointSize(pointSize);
      form.setFont(large);
    }
    form.resize(500, 400);
    form.show();
    // Showing and resizing post layout events; without handling them the positions read below
    // could still be those from before the layout.
    QCoreApplication::processEvents();
    for (PropertySection* section : form.Sections()) {
      // Hidden and closed sections show no rows, so there is nothing to compare in them.
      if (section->isHidden() || !section->IsOpen()) continue;
      SCOPED_TRACE(section->objectName().toStdString());
      QList<QLabel*> values;
      for (QLabel* l : section->findChildren<QLabel*>())
        if (l->objectName().startsWith("lb") && l->isVisible()) values << l;
      // findChildren follows the object tree, not the screen. Sorted by y, each label only has to
      // be compared with the one directly above it.
      std::sort(values.begin(), values.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
      // QRect's bottom is y + height - 1: a row at y 20 with height 16 has bottom 35. The next row
      // normally starts at 36 or later, and 35 still passes, so a shared pixel line is tolerated.
      for (int i = 1; i < values.size(); ++i)
        EXPECT_GE(values[i]->y(), values[i - 1]->geometry().bottom()) << values[i]->objectName().toStdString();
      if (!values.isEmpty()) {
        // The label's lower edge is mapped into the section's coordinates first, because its own y
        // is relative to its direct parent, which need not be the section.
        EXPECT_LE(values.back()->mapTo(section, QPoint(0, values.back()->height())).y(), section->height());
      }
    }
    // Hidden before the next pass changes the font, so the larger font is laid out by a fresh
    // show.
    form.hide();
  }
}

// Rows of every open section lie one below the other and inside their section,
// also after the window was scrolled.
void ExpectRowsApart(TImagePropertiesForm& form) {
  // SCOPED_TRACE names the section in each failure, which matters here because the helper runs
  // more than once per test and its own lines are the same each time.
  for (PropertySection* section : form.Sections()) {
    if (section->isHidden() || !section->IsOpen()) continue;
    SCOPED_TRACE(section->objectName().toStdString());
    QList<QLabel*> values;
    for (QLabel* l : section->findChildren<QLabel*>())
      if (l->objectName().startsWith("lb") && l->isVisible()) values << l;
    std::sort(values.begin(), values.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    for (int i = 1; i < values.size(); ++i)
      EXPECT_GE(values[i]->y(), values[i - 1]->geometry().bottom()) << values[i]->objectName().toStdString();
    if (!values.isEmpty()) {
      EXPECT_LE(values.back()->mapTo(section, QPoint(0, values.back()->height())).y(), section->height());
    }
  }
  // Compares neighbours in the order Sections() gives, so that order has to be the one from top to
  // bottom of the window.
  const std::vector<PropertySection*> sections = form.Sections();
  for (std::size_t i = 1; i < sections.size(); ++i) {
    // Qt layouts skip hidden widgets, so the geometry of a hidden section says nothing about where
    // its neighbours belong.
    if (sections[i]->isHidden() || sections[i - 1]->isHidden()) continue;
    EXPECT_GE(sections[i]->y(), sections[i - 1]->geometry().bottom()) << sections[i]->objectName().toStdString();
  }
}

TEST(ImagePropertiesTest, Fat12SectionsKeepTheirRowsApartWhenScrolled) {
  auto fat = Open<velDiskImageFAT>(TestImages().Fat);
  ASSERT_TRUE(fat);
  TFATImageForm form;
  form.Fill(*fat);
  form.resize(500, 400);
  form.show();
  QCoreApplication::processEvents();
  ExpectRowsApart(form);
  // The scroll area is looked up by type; its viewport is what receives wheel events, so the
  // events are sent there and not to the form.
  auto* area = form.findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  for (int step = 0; step < 2; ++step) {
    // An angle delta of 120 is one notch of a common wheel, and a negative one scrolls down. The
    // pixel delta stays empty, as with a plain mouse.
    QWheelEvent wheel(QPointF(50, 50), area->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &wheel);
    QCoreApplication::processEvents();
  }
  // Proves that the column really moved. Had the events been ignored, the second call of
  // ExpectRowsApart would merely repeat the first one.
  EXPECT_GT(area->verticalScrollBar()->value(), 0);
  ExpectRowsApart(form);
  form.hide();
}

TEST(ImagePropertiesTest, PartitionedDiskListsItsPartitions) {
  TempDir dir;
  const std::string img = dir / "disk.img";
  // 12 MB are 24 576 sectors; the partition below ends at 2048 + 20480 = 22 528, so it lies wholly
  // inside the file.
  vel::test::Run("truncate -s 12M " + Quote(img));
  vel::test::Run("printf 'label: dos\\nstart=2048, size=20480, type=6\\n' | sfdisk -q " + Quote(img));
  // The offset is in sectors and the size in 1024-byte blocks: 10240 blocks are the 20480 sectors
  // of the partition. Without -C the existing file is formatted in place, which keeps the
  // partition table in sector 0.
  vel::test::Run("mkfs.fat -F 16 --offset 2048 " + Quote(img) + " 10240 >/dev/null");
  auto fat = Open<velDiskImageFAT>(img);
  ASSERT_TRUE(fat);
  TFATImageForm form;
  form.Fill(*fat);
  PropertySection* partitions = form.Section("PartitionsPanel");
  EXPECT_FALSE(partitions->isHidden());
  EXPECT_EQ(partitions->Value("Partition shown:"), "1");
  // Bytes, not sectors: 2048 x 512 = 1 048 576 and 20480 x 512 = 10 485 760.
  EXPECT_EQ(partitions->Value("Partition 1:"), "start 1048576, size 10485760, type 0x06 (FAT16), FAT16");
  // 100000h is 1 048 576, the start of the partition, whereas a volume at the front of the file
  // shows 0.
  EXPECT_EQ(Value(form, "ImagePanel", "Data offset:"), "00100000h");
  // The opened image lives until the end of this statement, long enough for Fill; the check after
  // it looks only at the section widget.
  form.Fill(*Open<velDiskImageFAT>(TestImages().Fat));
  EXPECT_TRUE(partitions->isHidden());
}

TEST(ImagePropertiesTest, DamagedFatImageShowsTheWarningAndARedPhysicalBar) {
  TempDir dir;
  const std::string img = dir / "cut.img";
  vel::test::Run("mkfs.fat -C " + Quote(img) + " 1440 >/dev/null");
  // 600 000 bytes of data, twice the length the image is cut to below, so the file's clusters are
  // sure to run past the cut.
  vel::test::WriteText(dir / "big.bin", std::string(600000, 'x'));
  vel::test::Run("MTOOLS_SKIP_CHECK=1 mcopy -i " + Quote(img) + " " + Quote(dir / "big.bin") + " ::/");
  vel::test::Truncate(img, 300000);  // the clusters in use reach further
  // The boot sector, the FAT and the root directory lie at the front of the volume and survive the
  // cut. So the image still opens, and its FAT still tells how far the clusters in use should
  // reach.
  auto fat = Open<velDiskImageFAT>(img);
  ASSERT_TRUE(fat);
  TFATImageForm form;
  form.Fill(*fat);
  EXPECT_EQ(form.ErrorText(), "The image structure is damaged");
  EXPECT_TRUE(form.WarningShown());
  EXPECT_EQ(form.Chart()->Bars()[2].Colour, QColor(Qt::red));
  // In words: how much is missing, of what; and a legend names the bars.
  EXPECT_TRUE(form.DamageReasonText().startsWith("The image file ends ")) << form.DamageReasonText().toStdString();
  // The expected size goes through FormatSize too, so a change of the number format doesn't break
  // this check, only a wrong size does.
  EXPECT_TRUE(form.DamageReasonText().contains("the file holds " + QString::fromStdString(FormatSize(300000))))
      << form.DamageReasonText().toStdString();
  const QString legend = form.findChild<QLabel*>("SizeLegend")->text();
  for (const char* bar : {"Virtual size (used)", "Virtual size (total)", "Physical size"})
    EXPECT_TRUE(legend.contains(bar)) << bar;
}

TEST(ImagePropertiesTest, CdSectionsClosedAtStartAndHiddenWhenAbsent) {
  auto cd = Open<velDiskImageIso>(TestImages().Cd);
  ASSERT_TRUE(cd);
  TCDImageForm form;
  form.Fill(*cd);
  EXPECT_EQ(Value(form, "ImagePanel", "File:"), "test.iso");
  // The CD window has no such row in its image section, and ValueLabel answers null for a caption
  // it doesn't find.
  EXPECT_TRUE(form.Section("ImagePanel")->ValueLabel("Volume Label:") == nullptr);
  // 40 less than the 169 of the FAT window, whose image section has further rows such as the
  // volume label.
  EXPECT_EQ(form.Section("ImagePanel")->OpenHeight(), 129);
  for (const char* name : {"ISOPanel", "JolietPanel", "ElToritoPanel"}) EXPECT_FALSE(form.Section(name)->IsOpen());
  EXPECT_FALSE(form.Section("JolietPanel")->isHidden());
  EXPECT_TRUE(form.Section("ElToritoPanel")->isHidden());  // no boot record
  // ISO 9660 pads the volume identifier with spaces to 32 characters and the row keeps the
  // padding, so the text is compared by its start, with one space included.
  EXPECT_TRUE(Value(form, "ISOPanel", "Volume label:").startsWith("TESTCD "));
  // Trimmed, so the check holds with or without padding in the Joliet label.
  EXPECT_EQ(Value(form, "JolietPanel", "Volume Label:").trimmed(), "TESTCD");
  EXPECT_EQ(form.ErrorText(), "No errors");
  // Double-clicking a header opens the section; opening gives its toggle the focus.
  form.show();
  PropertySection* iso = form.Section("ISOPanel");
  // The header widget is named after its section with "Header" appended; renaming a section
  // therefore breaks this lookup.
  QTest::mouseDClick(iso->findChild<QWidget*>("ISOPanelHeader"), Qt::LeftButton);
  EXPECT_TRUE(iso->IsOpen());
  EXPECT_EQ(iso->minimumHeight(), 300);
}

// Raw 2352-byte sectors in mode 2 form 1: sync, header and an 8-byte subheader
// put each sector's data 24 bytes in.
void WrapMode2(const std::string& plain, const std::string& out) {
  const auto data = vel::test::ReadBytes(plain);
  std::vector<std::uint8_t> raw;
  // A last piece shorter than 2048 bytes still gets a full sector with zeros behind its data, and
  // an empty input gives no sectors. For 5000 bytes the loop runs for s = 0, 1 and 2, and the last
  // round copies 904 bytes.
  for (std::size_t s = 0; s * 2048 < data.size(); ++s) {
    std::vector<std::uint8_t> sector(2352, 0);
    // The sync pattern is 00, ten times FF, 00. Only bytes 1 to 10 are filled here, since the
    // zeros at both ends come from the initial value.
    std::fill(sector.begin() + 1, sector.begin() + 11, 0xFF);
    // Byte 15 is the mode, the last byte of the header; the sector address in bytes 12 to 14 stays
    // zero.
    sector[15] = 2;
    // The data fills bytes 24 to 2071. The last 280 bytes, where a real disc keeps its checksum
    // and error correction, stay zero.
    std::copy_n(data.begin() + std::ptrdiff_t(s * 2048), std::min<std::size_t>(2048, data.size() - s * 2048),
                sector.begin() + 24);
    raw.insert(raw.end(), sector.begin(), sector.end());
  }
  vel::test::WriteBytes(out, raw);
}

TEST(ImagePropertiesTest, RawCdShowsItsDataOffsetAndNoErrors) {
  TempDir dir;
  WrapMode2(TestImages().Cd, dir / "raw.bin");
  auto cd = Open<velDiskImageIso>(dir / "raw.bin");
  ASSERT_TRUE(cd);
  TCDImageForm form;
  form.Fill(*cd);
  // 18h is 24, the place of the data within the first raw sector as WrapMode2 writes it.
  EXPECT_EQ(Value(form, "ImagePanel", "Data offset:"), "00000018h");
  // The file is larger than the volume it holds, which is no damage.
  EXPECT_EQ(form.ErrorText(), "No errors");
  EXPECT_FALSE(form.WarningShown());
}

TEST(ImagePropertiesTest, EnterEscapeAndSpaceClose) {
  auto fat = Open<velDiskImageFAT>(TestImages().Fat);
  TFATImageForm form;
  form.Fill(*fat);
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space}) {
    // Each key closes the window, so every round has to show it again.
    form.show();
    form.activateWindow();
    // Qt gives the keyboard focus only within the active window; without waiting, the setFocus
    // below might not take effect before the key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The hard case for Space: a button with the focus takes that key as a click, so the form has
    // to catch it before the toggle does. The last check of the loop notices when it doesn't.
    form.Section("Fat16Panel")->Toggle()->setFocus();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form, key);
    EXPECT_FALSE(form.isVisible()) << key;
    EXPECT_TRUE(form.Section("Fat16Panel")->IsOpen()) << "Space toggled the section instead of closing";
  }
}

TEST(ImagePropertiesTest, WheelScrollsOneIncrementPerNotch) {
  auto cd = Open<velDiskImageIso>(TestImages().Cd);
  TCDImageForm form;
  form.Fill(*cd);
  // With the sections closed the column might fit the window, and there would be nothing to
  // scroll.
  for (PropertySection* s : form.Sections()) s->SetOpen(true);
  form.resize(500, 300);
  form.show();
  QScrollBar* bar = form.Column()->verticalScrollBar();
  // Waits until the layout has set the range. It must exceed three steps, or the two steps down
  // below could be stopped by the end of the bar instead of by the wheel logic.
  ASSERT_TRUE(WaitFor([&] { return bar->maximum() > 3 * bar->singleStep(); }));
  QWidget* viewport = form.Column()->viewport();
  const auto wheel = [&](int delta) {
    QWheelEvent event(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), {}, {0, delta}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
  };
  wheel(-120);
  // One step per notch, where Qt's own scroll bars by default move three lines.
  EXPECT_EQ(bar->value(), bar->singleStep());
  wheel(-60);  // half a notch waits for the other half
  EXPECT_EQ(bar->value(), bar->singleStep());
  wheel(-60);
  // Twice -60 make up one notch of -120, so exactly one more step follows.
  EXPECT_EQ(bar->value(), 2 * bar->singleStep());
  // 240 is two notches up, which undoes the two steps and lands on 0 exactly.
  wheel(240);
  EXPECT_EQ(bar->value(), 0);
}

TEST(ImagePropertiesTest, ActionOpensTheWindowOfTheImagesFormat) {
  ClearSettings();
  TfmMain w;
  QAction* action = w.findChild<QAction*>("acImageProperties");
  ASSERT_TRUE(action);
  EXPECT_TRUE(action->isVisible());
  // Without an image the action stays visible but disabled; opening one enables it.
  EXPECT_FALSE(action->isEnabled());
  w.OpenImage(QString::fromStdString(TestImages().Cd));
  ASSERT_TRUE(action->isEnabled());
  bool shown = false;
  // Queued before the trigger, because trigger() returns only once the window is closed. The
  // window's event loop runs this callback, which notes that the form is visible and then closes
  // it.
  QTimer::singleShot(0, [&] {
    TCDImageForm& form = w.InfoWindows()->CdForm();
    shown = form.isVisible();
    form.accept();
  });
  action->trigger();
  EXPECT_TRUE(shown);
  // The form outlives its closing and keeps its texts, so it can still be read here.
  EXPECT_EQ(w.InfoWindows()->CdForm().Section("ImagePanel")->Value("File:"), "test.iso");
}

// A click on the image information panel (its icon, label, file system or size)
// shows the image properties; without an image it does nothing.
TEST(ImagePropertiesTest, ClickOnTheInformationPanelOpensThem) {
  ClearSettings();
  TfmMain w;
  w.show();
  int shown = 0;
  auto countShowing = [&] {
    // The callback refers to `w` and `shown`, which outlive it as locals of the test. It counts
    // only a visible form, and accept() ends the event loop the click is waiting in.
    QTimer::singleShot(0, [&] {
      TCDImageForm& form = w.InfoWindows()->CdForm();
      if (form.isVisible()) ++shown;
      form.accept();
    });
  };
  QLabel* label = w.findChild<QLabel*>("DiskLabel");
  ASSERT_TRUE(label);
  // No closing callback is queued for this click, as no window is expected to open.
  QTest::mouseClick(label, Qt::LeftButton);
  EXPECT_EQ(shown, 0);
  w.OpenImage(QString::fromStdString(TestImages().Cd));
  for (const char* name : {"DiskLabel", "TotalSize", "ImageInfoPanel"}) {
    // One callback per click, queued beforehand: each click that opens the window needs its own to
    // close it.
    countShowing();
    QTest::mouseClick(w.findChild<QWidget*>(name), Qt::LeftButton);
  }
  EXPECT_EQ(shown, 3);
}

// An exFAT volume shows its boot facts; the dirty flag and a bad boot checksum (the
// backup region used) show in the exFAT section, the latter as damage.
TEST(ImagePropertiesTest, ExfatVolumeFactsFlagsAndDamage) {
  int code = -1;
  // exfatprogs 1.2 answers -V with exit status 1: the program is looked for instead.
  vel::test::Capture("PATH=$PATH:/usr/sbin:/sbin command -v mkfs.exfat >/dev/null", &code);
  if (code != 0) GTEST_SKIP() << "mkfs.exfat (exfatprogs) is not installed";
  TempDir dir;
  const std::string img = dir / "card.img";
  vel::test::Run("truncate -s 64M " + Quote(img) + " && PATH=$PATH:/usr/sbin:/sbin mkfs.exfat -L CARD " + Quote(img));
  auto exfat = Open<velDiskImageExfat>(img);
  ASSERT_TRUE(exfat);
  TExfatImageForm form;
  form.Fill(*exfat);
  EXPECT_EQ(Value(form, "ExfatPanel", "Volume Label:"), "CARD");
  // The default of the formatting program for a volume this small, as the command above gives no
  // cluster size.
  EXPECT_EQ(Value(form, "ExfatPanel", "Cluster Size:"), "4096 bytes");
  EXPECT_EQ(Value(form, "ExfatPanel", "Volume Flags:"), "none");
  EXPECT_EQ(Value(form, "ExfatPanel", "File System Revision:"), "1.0");
  EXPECT_EQ(form.ErrorText(), "No errors");
  // Volume flags lie outside the checksum: the dirty bit alone is no damage.
  vel::test::Patch(img, exfat::boot::VolumeFlags, {exfat::boot::VolumeDirty | exfat::boot::MediaFailure, 0});
  vel::test::Patch(img, 512 + 7, {0x42});  // an extended boot sector: the checksum breaks
  // The assignment drops the earlier image and reads the patched file anew; the changed bytes are
  // not expected to reach an image that is already open.
  exfat = Open<velDiskImageExfat>(img);
  ASSERT_TRUE(exfat);
  form.Fill(*exfat);
  // The backup region has neither the flags nor the broken byte.
  EXPECT_EQ(Value(form, "ExfatPanel", "Volume Flags:"), "none");
  // The main boot region takes up sectors 0 to 11, so its backup begins at sector 12.
  EXPECT_EQ(Value(form, "ExfatPanel", "Boot Region:"), "backup (sector 12)");
  EXPECT_TRUE(Value(form, "ExfatPanel", "Damage:").contains("checksum"));
  // Puts the byte back, so the checksum matches again and the main region is used. The flags
  // patched in there earlier, which the backup region lacked, now become visible.
  vel::test::Patch(img, 512 + 7, {0x00});
  exfat = Open<velDiskImageExfat>(img);
  form.Fill(*exfat);
  EXPECT_EQ(Value(form, "ExfatPanel", "Volume Flags:"), "dirty, media failure");
}

// An ext4 volume shows its superblock's facts; a journal that needs recovery is
// named in its state and listed among the problems.
TEST(ImagePropertiesTest, ExtVolumeFactsAndRecovery) {
  if (vel::test::SystemTool("mke2fs").empty()) GTEST_SKIP() << "mke2fs (e2fsprogs) is not installed";
  TempDir dir;
  const std::string img = dir / "root.img";
  // A fixed UUID lets the test compare the row word for word; otherwise mke2fs would draw a random
  // one.
  ASSERT_TRUE(vel::test::Run(Quote(vel::test::SystemTool("mke2fs")) +
                             " -q -F -t ext4 -b 4096 -L rootfs -U 0b6d4a3e-5f1c-4e2a-9d7b-3c8e1f2a4b5c " + Quote(img) +
                             " 16M"));
  auto ext = Open<velDiskImageExt>(img);
  ASSERT_TRUE(ext);
  TExtImageForm form;
  form.Fill(*ext);
  EXPECT_EQ(Value(form, "ExtPanel", "Volume name:"), "rootfs");
  EXPECT_EQ(Value(form, "ExtPanel", "UUID:"), "0b6d4a3e-5f1c-4e2a-9d7b-3c8e1f2a4b5c");
  EXPECT_EQ(Value(form, "ExtPanel", "Block size:"), "4096");
  EXPECT_EQ(Value(form, "ExtPanel", "State:"), "clean");
  EXPECT_TRUE(Value(form, "ExtPanel", "Features:").contains("metadata_csum"));
  EXPECT_EQ(form.ErrorText(), "No errors");
  // Sets only the feature flag in the superblock. The state field keeps saying clean, which is why
  // the row below shows both facts side by side.
  ASSERT_TRUE(vel::test::Run(Quote(vel::test::SystemTool("debugfs")) + " -w -R 'feature needs_recovery' " + Quote(img) +
                             " >/dev/null 2>&1"));
  ext = Open<velDiskImageExt>(img);
  ASSERT_TRUE(ext);
  form.Fill(*ext);
  EXPECT_EQ(Value(form, "ExtPanel", "State:"), "clean, needs recovery");
  EXPECT_TRUE(Value(form, "ProblemsPanel", "ext4:").contains("needs recovery"));
}

}  // namespace
}  // namespace vel::ui::test

namespace vel::ui::test {
namespace {

// A cue sheet set lists its sessions and tracks; a plain CD has no such section.
TEST(ImagePropertiesTest, ACdSetListsItsTracks) {
  TempDir dir;
  vel::test::Run("mkdir -p " + vel::test::Quote(dir / "src") + " && echo hi > " + vel::test::Quote(dir / "src/a.txt"));
  vel::test::Run("genisoimage -quiet -o " + vel::test::Quote(dir / "d.iso") + " " + vel::test::Quote(dir / "src"));
  vel::test::Run("python3 " + vel::test::Quote(vel::test::FixturesDir() + "/make-cd-set.py") + " single " +
                 vel::test::Quote(dir / "d.iso") + " " + vel::test::Quote(dir / "set") + " 30");
  // The cue sheet is opened, not the track data: it is what describes the sessions and tracks.
  auto cd = Open<velDiskImageIso>(dir / "set/disc.cue");
  ASSERT_TRUE(cd);
  TCDImageForm form;
  form.Fill(*cd);
  EXPECT_FALSE(form.Section("TracksPanel")->isHidden());
  EXPECT_EQ(Value(form, "TracksPanel", "Sessions:"), "1");
  // The data track comes first, so the audio track is number 02. Only the start is compared, as
  // the rest of the row isn't fixed here.
  EXPECT_TRUE(Value(form, "TracksPanel", "Track 02:").startsWith("AUDIO, session 1"))
      << Value(form, "TracksPanel", "Track 02:").toStdString();
  // The same form is filled again with the ISO file the set was made from, so the section has to
  // be hidden anew and not just start hidden.
  auto plain = Open<velDiskImageIso>(dir / "d.iso");
  form.Fill(*plain);
  EXPECT_TRUE(form.Section("TracksPanel")->isHidden());
}

}  // namespace
}  // namespace vel::ui::test
