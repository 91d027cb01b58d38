#include "gui/properties/fm_FileProperties.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/Formatting.h"
#include "common/Text.h"
#include "ext/vel_DiskImageExt.h"
#include "fat/vel_DiskImageFAT.h"
#include "gui/base/Colours.h"
#include "gui/base/CoreTexts.h"
#include "gui/base/DateText.h"
#include "gui/base/FileInfoManager.h"
#include "gui/properties/ImagePropertiesForm.h"
#include "image/ImageProperties.h"
#include "image/vel_DiskImage.h"
#include "iso/vel_DiskImageIso.h"
#include "ntfs/NtfsProperties.h"
#include "ntfs/vel_DiskImageNtfs.h"

namespace vel::ui {
namespace {

using Rows = std::vector<std::pair<QString, QString>>;  // key, caption ("" for the name line)

const Rows kFileRows = {{"FileName", ""},
                        {"Type", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Type:")},
                        {"FileSystem", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "File System:")},
                        {"Location", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Location:")},
                        {"Size", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Size:")},
                        {"Created", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Created:")},
                        {"Modified", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Modified:")},
                        {"Accessed", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Accessed:")},
                        {"Attr", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Attributes:")}};
const Rows kFolderRows = {{"FileName", ""},
                          {"Type", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Type:")},
                          {"FileSystem", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "File System:")},
                          {"Location", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Location:")},
                          {"Size", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Size:")},
                          {"Contains", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Contains:")},
                          {"Created", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Created:")},
                          {"Attr", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Attributes:")}};
const Rows kMultipleRows = {{"FileName", ""},
                            {"Type", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Type:")},
                            {"FileSystem", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "File System:")},
                            {"Location", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Location:")},
                            {"Size", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Size:")}};
const Rows kIsoRows = {{"FileInfo", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "File Info Offset:")},
                       {"FileData", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "File Data Offset:")},
                       {"FirstCluster", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "First Cluster:")}};
// The ext page's keys are those of velDiskImageExt::EntryFacts.
const Rows kExtRows = {{"inode", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Inode:")},
                       {"inode_offset", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Inode Offset:")},
                       {"mode", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Mode:")},
                       {"uid", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Owner:")},
                       {"gid", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Group:")},
                       {"links", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Links:")},
                       {"modified", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Modified:")},
                       {"changed", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Changed:")},
                       {"accessed", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Accessed:")},
                       {"created", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Created:")},
                       {"flags", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Flags:")},
                       {"storage", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Data:")}};
const Rows kFatRows = {{"LongName", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Long File Name:")},
                       {"ShortName", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Short File Name:")},
                       {"FileInfo", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "File Info Offset:")},
                       {"FileData", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "File Data Offset:")},
                       {"LogicalSize", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "Logical Size:")},
                       {"FirstCluster", QT_TRANSLATE_NOOP("vel::ui::TfmFileProperties", "First Cluster:")}};

QString Q(const std::string& s) { return QString::fromStdString(s); }

QString DisplayName(const velDiskImageFile& entry, bool shortNames) {
  return shortNames ? Q(entry.ShortName.str()) : QString::fromStdU16String(entry.Name);
}

QString SizeText(std::int64_t bytes) { return CoreValue(FormatSize(double(bytes), true)); }

// The folder's full path inside the image, "/" between names; "/" for the root.
// The folder's own name in the name view shown; "/" for the root.
QString FolderName(const velDiskImageFile& folder, bool shortNames) {
  return folder.Parent ? DisplayName(folder, shortNames) : QStringLiteral("/");
}

}  // namespace

TfmFileProperties::TfmFileProperties(QWidget* parent) : QDialog(parent) {
  setObjectName("fmFileProperties");
  resize(360, 420);
  auto* layout = new QVBoxLayout(this);
  m_pages = new QTabWidget(this);
  m_pages->setObjectName("PageControl");
  m_pages->setAccessibleName(tr("Properties pages"));
  m_pages->tabBar()->setAccessibleName(tr("Pages"));
  layout->addWidget(m_pages, 1);
  AddPage("tsGeneralFile", tr("General"), "_File", kFileRows, {}, {});
  AddPage("tsGeneralFolder", tr("General"), "_Folder", kFolderRows, {}, {});
  AddPage("tsGeneralMulty", tr("General"), "_Multy", kMultipleRows, {}, {});
  AddPage("tsTechIso", tr("Technical Info"), "_Iso", kIsoRows, tr(" File is Damaged "),
          tr("File data has following errors:"));
  AddPage("tsTechFat", tr("Technical Info"), "_Fat", kFatRows, tr(" File (Folder) is Damaged "),
          tr("The file (folder) data has following errors:"));
  AddPage("tsTechExt", tr("Technical Info"), "_Ext", kExtRows, tr(" File (Folder) is Damaged "),
          tr("The file (folder) data has following errors:"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(tr("Ok"), this);
  ok->setObjectName("btnOk");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  CloseOnKeys(*this);
}

QWidget* TfmFileProperties::AddPage(const QString& objectName, const QString& tab, const QString& suffix,
                                    const Rows& rows, const QString& damageTitle, const QString& damageLine) {
  auto* page = new QWidget(m_pages);
  page->setObjectName(objectName);
  auto* layout = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignLeft);
  for (const auto& [key, caption] : rows) {
    auto* value = new QLabel(page);
    value->setObjectName("lb" + key + suffix);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(true);
    if (caption.isEmpty()) {
      // The name line, beside the item's picture.
      auto* icon = new QLabel(page);
      icon->setObjectName("imIcon" + suffix);
      icon->setFixedSize(32, 32);
      icon->setAccessibleName(tr("Icon"));
      value->setAccessibleDescription(tr("Name"));
      form->addRow(icon, value);
      continue;
    }
    auto* label = new QLabel(tr(caption.toUtf8().constData()), page);
    label->setBuddy(value);
    // The value reads as its text; its caption describes it.
    value->setAccessibleDescription(caption);
    form->addRow(label, value);
  }
  layout->addLayout(form);
  if (!damageTitle.isEmpty()) {
    auto* group = new QGroupBox(damageTitle, page);
    group->setObjectName("gbDamage" + suffix);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(new QLabel(damageLine, group));
    auto* errors = new QLabel(group);
    errors->setObjectName("lbErrors" + suffix);
    errors->setAccessibleDescription(tr("Errors"));
    SetDamageText(errors);
    groupLayout->addWidget(errors);
    layout->addWidget(group);
  }
  layout->addStretch(1);
  m_allPages.emplace_back(page, tab);
  m_pages->addTab(page, tab);
  return page;
}

QString TfmFileProperties::Value(const QString& key, const QString& suffix) const {
  const auto* label = findChild<QLabel*>("lb" + key + suffix);
  return label ? label->text() : QString();
}

void TfmFileProperties::SetValue(const QString& key, const QString& value) {
  // General keys go to the page of the selection's kind, technical ones to the
  // visible Technical Info page; a key without a label there is skipped.
  for (const QString& suffix : {m_generalSuffix, m_technicalSuffix}) {
    if (auto* label = findChild<QLabel*>("lb" + key + suffix)) {
      label->setText(value);
      return;
    }
  }
}

void TfmFileProperties::ShowPages(const QStringList& objectNames) {
  // Only the pages of the selection's kind are tabs: hidden tabs would still be
  // reached by Ctrl+Tab.
  m_pages->clear();
  for (const auto& [page, tab] : m_allPages)
    if (objectNames.contains(page->objectName())) m_pages->addTab(page, tab);
  m_pages->setCurrentIndex(0);
}

bool TfmFileProperties::PageShown(const QString& objectName) const {
  auto* page = findChild<QWidget*>(objectName);
  return page && m_pages->indexOf(page) >= 0;
}

bool TfmFileProperties::DamageGroupShown(const QString& suffix) const {
  auto* group = findChild<QGroupBox*>("gbDamage" + suffix);
  return group && !group->isHidden();
}

bool TfmFileProperties::Fill(velDiskImage* image, velDiskImageFile* folder, bool shortNames,
                             const std::vector<std::u16string>& names) {
  if (!image || !folder || names.empty()) return false;
  std::vector<const velDiskImageFile*> found;
  for (const std::u16string& name : names)
    if (const velDiskImageFile* entry = folder->FindEntry(name)) found.push_back(entry);
  if (found.empty()) return false;

  const bool cd = dynamic_cast<velDiskImageIso*>(image) != nullptr;
  const bool ext = dynamic_cast<velDiskImageExt*>(image) != nullptr;
  const bool several = names.size() > 1;
  velDiskImageFile* first = folder->FindEntry(names.front());
  m_kind = several ? KindMultiple : first && first->IsFolder() ? KindFolder : KindFile;
  m_generalSuffix = m_kind == KindMultiple ? "_Multy" : m_kind == KindFolder ? "_Folder" : "_File";
  m_technicalSuffix = several ? QString() : cd ? "_Iso" : ext ? "_Ext" : "_Fat";
  const QString general = m_kind == KindMultiple ? "tsGeneralMulty"
                          : m_kind == KindFolder ? "tsGeneralFolder"
                                                 : "tsGeneralFile";
  ShowPages(several ? QStringList{general} : QStringList{general, cd ? "tsTechIso" : ext ? "tsTechExt" : "tsTechFat"});

  const QString firstName = first ? DisplayName(*first, shortNames) : QString::fromStdU16String(names.front());
  setWindowTitle(tr("%1 Properties").arg(firstName + (several ? ", ..." : "")));
  SetValue("FileSystem", Q(image->GetFileSystemName()));
  SetValue("Location", FolderName(*folder, shortNames));

  if (several) {
    const SelectionCounts counts = CountSelection(found);
    SetValue("Type", tr("Multiple items selected"));
    SetValue("FileName", CoreText(CountsText(counts.Files, counts.Folders)));
    SetValue("Size", SizeText(counts.Size));
    auto* picture = findChild<QLabel*>("imIcon_Multy");
    picture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
  } else if (first) {
    FillOne(*image, *first, shortNames);
  }
  m_pages->setCurrentIndex(0);
  return true;
}

void TfmFileProperties::FillOne(velDiskImage& image, velDiskImageFile& entry, bool shortNames) {
  tqFileInfoManager& types = tqFileInfoManager::Instance();
  SetValue("FileName", DisplayName(entry, shortNames));
  SetValue("Size", SizeText(entry.TotalSize()));
  SetValue("Created", PropertiesDateTime(entry.Created));
  int typeIndex = tqFileInfoManager::FolderIndex;
  if (entry.IsFolder()) {
    const SelectionCounts below = CountSelection({&entry});
    SetValue("Contains", CoreText(CountsText(below.Files, below.Folders - 1)));
  } else {
    SetValue("Modified", PropertiesDateTime(entry.Modified));
    SetValue("Accessed", PropertiesDateTime(entry.Accessed));
    typeIndex = types.TypeIndex(QString::fromStdU16String(entry.Name));
  }
  SetValue("Type", types.TypeName(typeIndex));
  if (auto* icon = findChild<QLabel*>("imIcon" + m_generalSuffix))
    icon->setPixmap(types.Icon(typeIndex).pixmap(32, 32));
  const auto* ntfs = dynamic_cast<const velDiskImageNtfs*>(&image);
  SetValue("Attr", CoreText(ntfs ? NtfsAttributeText(*ntfs, entry) : AttributeText(entry.Attributes)));
  FillTechnical(image, entry, m_technicalSuffix);
}

void TfmFileProperties::FillTechnical(velDiskImage& image, velDiskImageFile& entry, const QString& suffix) {
  SetValue("FileInfo", Q(HexOffset(entry.RecordOffset)));
  SetValue("FileData", Q(HexOffset(image.BlockOffset(entry.FirstBlock))));
  if (auto* fat = dynamic_cast<velDiskImageFAT*>(&image)) {
    SetValue("LogicalSize", tr("%1 cluster(s)").arg(fat->CountClusters(entry)));
    SetValue("LongName", QString::fromStdU16String(entry.Name));
    SetValue("ShortName", Q(entry.ShortName.str()));
  } else if (dynamic_cast<velDiskImageNtfs*>(&image)) {
    // The Win32 and the DOS name of the entry.
    SetValue("LongName", QString::fromStdU16String(entry.Name));
    SetValue("ShortName", Q(entry.ShortName.str()));
  }
  SetValue("FirstCluster", Q(HexNumber(entry.FirstBlock)));
  if (auto* ext = dynamic_cast<velDiskImageExt*>(&image))
    for (const TFact& fact : ext->EntryFacts(entry)) SetValue(Q(fact.Key), Q(fact.Value));
  if (auto* group = findChild<QGroupBox*>("gbDamage" + suffix)) group->setVisible(entry.Damaged);
  SetValue("Errors", CoreText(EntryDamageText(image, entry)).replace("\r\n", "\n"));
}

void TfmFileProperties::Show(velDiskImage* image, velDiskImageFile* folder, bool shortNames,
                             const std::vector<std::u16string>& names) {
  if (Fill(image, folder, shortNames, names)) exec();
}

}  // namespace vel::ui
