// The main window under a German and a French locale: menus, the window's own
// texts, the list's columns and Qt's standard buttons in the user's language;
// English again afterwards.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>

#include "UiSupport.h"
#include "gui/base/Application.h"
#include "gui/main/FileListModel.h"
#include "gui/main/fm_Main.h"

namespace vel::ui::test {
namespace {

struct Expected {
  const char* locale;
  QStringList menus;  // File, Image, View, Help
  const char* open;
  const char* noImage;
  const char* sizeColumn;
  const char* qtCancel;
};

class TranslationTest : public ::testing::TestWithParam<Expected> {
protected:
  void TearDown() override { InstallTranslations(QLocale::c()); }
};

TEST_P(TranslationTest, MainWindowInTheUsersLanguage) {
  const Expected& e = GetParam();
  ClearSettings();
  ASSERT_TRUE(InstallTranslations(QLocale(e.locale)));
  TfmMain w;
  QStringList menus;
  for (const char* name : {"mnFile", "mnImage", "mnView", "mnHelp"}) menus << w.findChild<QMenu*>(name)->title();
  EXPECT_EQ(menus, e.menus);
  EXPECT_EQ(w.findChild<QAction*>("mmOpen")->text(), QString::fromUtf8(e.open));
  EXPECT_EQ(w.findChild<QLabel*>("DiskLabel")->text(), QString::fromUtf8(e.noImage));
  EXPECT_EQ(w.ListModel()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf8(e.sizeColumn));
  // Qt's own translation: the buttons of standard dialogs.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(e.qtCancel));
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslationTest,
                         ::testing::Values(Expected{"de_DE",
                                                    {"&Datei", "A&bbild", "&Ansicht", "&Hilfe"},
                                                    "Ö&ffnen …",
                                                    "Keine Abbilddatei geöffnet",
                                                    "Größe",
                                                    "Abbrechen"},
                                           Expected{"fr_FR",
                                                    {"&Fichier", "&Image", "&Affichage", "Aid&e"},
                                                    "&Ouvrir…",
                                                    "Aucun fichier image ouvert",
                                                    "Taille",
                                                    "Annuler"}),
                         [](const ::testing::TestParamInfo<Expected>& p) { return std::string(p.param.locale); });

// English stays the design's own texts: no translation is loaded for it.
TEST(TranslationEnglish, SourceTextsStand) {
  EXPECT_FALSE(InstallTranslations(QLocale(QLocale::English, QLocale::UnitedStates)));
  TfmMain w;
  EXPECT_EQ(w.findChild<QMenu*>("mnFile")->title(), "&File");
  EXPECT_EQ(w.findChild<QLabel*>("DiskLabel")->text(), "No image file opened");
  InstallTranslations(QLocale::c());
}

}  // namespace
}  // namespace vel::ui::test
