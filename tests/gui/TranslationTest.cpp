// The main window under a German and a French locale: menus, the window's own
// texts, the list's columns and Qt's standard buttons in the user's language;
// English again afterwards.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "UiSupport.h"
#include "gui/base/Application.h"
#include "gui/base/CoreTexts.h"
#include "gui/base/PropertySection.h"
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
  const char* oemCaption;  // a properties row the core names in English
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
  EXPECT_EQ(QCoreApplication::translate("vel::ui::PropertySection", "OEM Name:"), QString::fromUtf8(e.oemCaption));
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslationTest,
                         ::testing::Values(Expected{"de_DE",
                                                    {"&Datei", "A&bbild", "&Ansicht", "&Hilfe"},
                                                    "Ö&ffnen …",
                                                    "Keine Abbilddatei geöffnet",
                                                    "Größe",
                                                    "Abbrechen",
                                                    "OEM-Name:"},
                                           Expected{"fr_FR",
                                                    {"&Fichier", "&Image", "&Affichage", "Aid&e"},
                                                    "&Ouvrir…",
                                                    "Aucun fichier image ouvert",
                                                    "Taille",
                                                    "Annuler",
                                                    "Nom OEM :"}),
                         [](const ::testing::TestParamInfo<Expected>& p) { return std::string(p.param.locale); });

// The core's English texts in the windows: whole lines, counts and size units;
// a volume label or a name is never translated as a word.
TEST(TranslationCore, MessagesCountsAndUnits) {
  ASSERT_TRUE(InstallTranslations(QLocale("de_DE")));
  EXPECT_EQ(CoreText(std::string("Selected 3 files (1.50 KB)")), "3 Dateien ausgewählt (1.50 KB)");
  EXPECT_EQ(CoreText(std::string("No errors")), "Keine Fehler");
  EXPECT_EQ(CoreText(std::string("Directory, Archive")), "Ordner, Archiv");
  EXPECT_EQ(CoreValue("1.40 MB (1 474 560 bytes)"), "1.40 MB (1 474 560 Bytes)");
  EXPECT_EQ(CoreValue("System"), "System");
  EXPECT_EQ(CoreValue("Hidden"), "Hidden");  // a label stays as the image has it
  ClearSettings();
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  ASSERT_NE(w.Image(), nullptr);
  EXPECT_TRUE(w.findChild<QLabel*>("TotalSize")->text().endsWith(" Bytes)"))
      << w.findChild<QLabel*>("TotalSize")->text().toStdString();
  // Numbered captions go through their form; one without a form stays English.
  PropertySection section("CdPanel", "CdToggle", 100);
  section.SetRows({{"Track 05:", "Audio"}, {"Partition 2:", "FAT32"}, {"Head 3:", "x"}});
  QStringList captions;
  for (const char* value : {"lbTrack05", "lbPartition2", "lbHead3"})
    for (QLabel* label : section.findChildren<QLabel*>())
      if (label->buddy() && label->buddy()->objectName() == value) captions << label->text();
  EXPECT_EQ(captions, QStringList({"Spur 05:", "Partition 2:", "Head 3:"}));
  InstallTranslations(QLocale::c());
  // Without a translation the core's words stand.
  EXPECT_EQ(CoreValue("1 sector"), "1 sector");
  EXPECT_EQ(CoreText(std::string("Selected 3 files (1.50 KB)")), "Selected 3 files (1.50 KB)");
}

// Every German and French message is translated, with the source's
// placeholders and at most one accelerator: a text added to the windows
// without its translation fails here once lupdate has brought it in.
TEST(TranslationFiles, NoMessageLeftUnfinished) {
  static const QRegularExpression placeholder(QStringLiteral("%(\\d+|n)"));
  const auto placeholders = [](const QString& text) {
    QStringList out;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) out << it.next().captured();
    out.sort();
    return out;
  };
  const auto accelerators = [](QString text) { return text.remove(QStringLiteral("&&")).count('&'); };
  for (const char* language : {"de", "fr"}) {
    QFile file(QStringLiteral(VELLICOR_FIXTURES_DIR "/../../translations/vellicor_%1.ts").arg(language));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QXmlStreamReader xml(&file);
    QString context, source;
    int messages = 0;
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      if (xml.name() == QLatin1String("name")) context = xml.readElementText();
      if (xml.name() == QLatin1String("source")) source = xml.readElementText();
      if (xml.name() != QLatin1String("translation")) continue;
      ++messages;
      const QString where = QStringLiteral("%1 %2: \"%3\"").arg(language, context, source);
      const QString type = xml.attributes().value(QStringLiteral("type")).toString();
      const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      EXPECT_TRUE(type.isEmpty() && !text.isEmpty()) << where.toStdString() << " is " << type.toStdString();
      if (text.isEmpty()) continue;
      EXPECT_EQ(placeholders(text), placeholders(source)) << where.toStdString();
      EXPECT_EQ(accelerators(text) == 1, accelerators(source) == 1) << where.toStdString();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(messages, 400) << language;
  }
}

// English stays the program's own texts: no translation is loaded for it.
TEST(TranslationEnglish, SourceTextsStand) {
  EXPECT_FALSE(InstallTranslations(QLocale(QLocale::English, QLocale::UnitedStates)));
  TfmMain w;
  EXPECT_EQ(w.findChild<QMenu*>("mnFile")->title(), "&File");
  EXPECT_EQ(w.findChild<QLabel*>("DiskLabel")->text(), "No image file opened");
  InstallTranslations(QLocale::c());
}

}  // namespace
}  // namespace vel::ui::test
