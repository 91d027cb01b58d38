// Screen readers and desktop test tools find the main window's controls by their
// accessible names: every control reachable in the window must have one.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>

#include "UiSupport.h"
#include "gui/base/PropertySection.h"
#include "gui/capture/fm_BatchCapturing.h"
#include "gui/capture/fm_BatchProgress.h"
#include "gui/capture/fm_Capture.h"
#include "gui/capture/fm_ScaryMessageBox.h"
#include "gui/main/InfoWindows.h"
#include "gui/main/fm_FileAssociation.h"
#include "gui/main/fm_InternalError.h"
#include "gui/main/fm_Main.h"
#include "gui/properties/fm_CDImageForm.h"
#include "gui/properties/fm_FATImageForm.h"
#include "gui/properties/fm_FileProperties.h"
#include "iso/vel_DiskImageIso.h"

namespace vel::ui::test {
namespace {

QString AccessibleName(QObject* object) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
  return face ? face->text(QAccessible::Name) : QString();
}

bool IsControl(QWidget* w, const QStatusBar* bar) {
  if (qobject_cast<QHeaderView*>(w)) return false;  // part of the list, named by its sections
  if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w))
    return true;
  // The status bar's panels, when they show something (they read as their text).
  auto* label = qobject_cast<QLabel*>(w);
  return label && !label->text().isEmpty() && bar->isAncestorOf(w) && w->objectName().startsWith("StatusPanel") &&
         !w->objectName().endsWith("Icon");
}

TEST(AccessibilityTest, EveryControlMenuAndPanelHasAName) {
  ClearSettings();
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  ASSERT_NE(w.Image(), nullptr);
  w.show();
  QCoreApplication::processEvents();
  QStringList unnamed;
  for (QWidget* widget : w.findChildren<QWidget*>())
    if (IsControl(widget, w.statusBar()) && AccessibleName(widget).isEmpty())
      unnamed << widget->metaObject()->className() + QStringLiteral(" ") + widget->objectName();
  // Menu items: the menu bar's, the pop-ups' and the drop-down's.
  for (QMenu* menu : w.findChildren<QMenu*>()) {
    if (menu->title().isEmpty() && AccessibleName(menu).isEmpty())
      unnamed << "menu " + menu->objectName() + " of " + menu->parent()->objectName();
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && a->text().remove('&').trimmed().isEmpty()) unnamed << "item " + a->objectName();
  }
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
}

// The capture and write window, the warning and both batch dialogs.
TEST(AccessibilityTest, EveryControlOfTheCaptureWindowsHasAName) {
  TCaptureForm capture;
  TfmScaryMessageBox warning;
  TfmBatchCapturing setup;
  TfmBatchProgress prompt;
  for (QDialog* dialog : std::initializer_list<QDialog*>{&capture, &warning, &setup, &prompt}) {
    SCOPED_TRACE(dialog->objectName().toStdString());
    QStringList unnamed;
    for (QWidget* w : dialog->findChildren<QWidget*>())
      if ((qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
           qobject_cast<QProgressBar*>(w) || qobject_cast<QAbstractItemView*>(w)) &&
          !qobject_cast<QComboBox*>(w->parentWidget()) && AccessibleName(w).isEmpty())
        unnamed << w->metaObject()->className() + QStringLiteral(" ") + w->objectName();
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
  }
}

// The information windows: every control and value label is named, and each
// properties section reads as text.
TEST(AccessibilityTest, InformationWindowsNameEveryControl) {
  ClearSettings();
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Cd));
  ASSERT_NE(w.Image(), nullptr);
  TInfoWindows& info = *w.InfoWindows();
  info.CdForm().Fill(*dynamic_cast<velDiskImageIso*>(w.Image()));
  const QList<QWidget*> windows = {&info.FatForm(), &info.CdForm(), &info.FileProperties(), &info.AssociationForm(),
                                   &info.InternalError()};
  QStringList unnamed;
  for (QWidget* window : windows)
    for (QWidget* widget : window->findChildren<QWidget*>()) {
      // A value label reads as its text: an empty one has nothing to read.
      auto* label = qobject_cast<QLabel*>(widget);
      const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractItemView*>(widget) ||
                           (label && widget->objectName().startsWith("lb") && !label->text().isEmpty());
      if (control && AccessibleName(widget).isEmpty())
        unnamed << window->objectName() + "/" + widget->metaObject()->className() + " " + widget->objectName();
    }
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
  PropertySection* general = info.CdForm().Section("GeneralPanel");
  EXPECT_EQ(AccessibleName(general), "General");
  EXPECT_TRUE(general->accessibleDescription().contains("Error checking: No errors"));
}

}  // namespace
}  // namespace vel::ui::test
