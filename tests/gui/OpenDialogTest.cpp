// File > Open: "All disk images" and the seven filters, the stored folder and filter, and the image opened.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

#include "UiSupport.h"
#include "gui/base/Settings.h"
#include "gui/main/fm_Main.h"

namespace vel::ui::test {
namespace {

TEST(OpenDialogTest, FiltersStoredFolderAndFilter) {
  ClearSettings();
  const QString image = QString::fromStdString(TestImages().Fat);
  const QString folder = QFileInfo(image).absolutePath() + '/';
  TfmMain w;
  QStringList filters;
  QString selected;
  QTimer::singleShot(0, &w, [&] {
    auto* dialog = w.findChild<QFileDialog*>("OpenDialog");
    ASSERT_NE(dialog, nullptr);
    filters = dialog->nameFilters();
    selected = dialog->selectedNameFilter();
    emit dialog->filterSelected(filters.value(2));  // the user picks the ISO filter
    dialog->selectFile(image);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  w.findChild<QAction*>("mmOpen")->trigger();
  const QString containers = "*.qcow2 *.qcow *.vmdk *.vhd *.vpc *.vhdx *.vdi *.simg *.E01 *.000 *.001 *.aa *.xz *.zst *.gz *.bz2";
  EXPECT_EQ(filters,
            (QStringList{"All disk images (*.img *.ima *.iso *.bin *.nrg *.ddi *.vfd *.flp *.dsk " + containers + ")",
                         "Generic Disk Image (IMA, IMG) (*.img *.ima)", "ISO CD-ROM Image (ISO) (*.iso)",
                         "BIN CD-ROM Image (BIN) (*.bin)", "CD-ROM Image file (*.iso *.bin)",
                         "All supported formats (*.img *.ima *.iso *.bin)", "All files (*)",
                         "Virtual disks, split and compressed images (" + containers + ")"}));
  // A fresh profile starts on every disk image, .img and .iso alike.
  EXPECT_EQ(selected, filters.value(0));
  EXPECT_EQ(ReadSettingInteger(key::LastFilter, 0), 2);
  EXPECT_EQ(ReadSettingString(key::LastFolder, QString()), folder);
  EXPECT_EQ(w.OpenFileName(), image);

  // The next showing starts in the stored folder with the stored filter.
  QString directory;
  QTimer::singleShot(0, &w, [&] {
    auto* dialog = w.findChild<QFileDialog*>("OpenDialog");
    ASSERT_NE(dialog, nullptr);
    directory = dialog->directory().absolutePath() + '/';
    selected = dialog->selectedNameFilter();
    dialog->reject();
  });
  w.findChild<QAction*>("mmOpen")->trigger();
  EXPECT_EQ(directory, folder);
  EXPECT_EQ(selected, filters.value(2));
}

}  // namespace
}  // namespace vel::ui::test
