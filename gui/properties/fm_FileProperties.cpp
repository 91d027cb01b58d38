/*
 * Presents one file, one folder or several selected items in a window whose labels are found by
 * composed names. Fill looks the names up in the folder, settles the selection's kind and stores
 * two label suffixes, from which ShowPages picks the tabs and SetValue finds its labels. A single
 * item then goes through FillOne for the general values and FillTechnical for those of the image's
 * format, while several items get only summed counts and sizes. The suffixes must be set before
 * the first SetValue, because they decide where a value lands.
 */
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
#include "gui/base/NameText.h"
#include "gui/properties/ImagePropertiesForm.h"
#include "image/ImageProperties.h"
#include "image/vel_DiskImage.h"
#include "iso/vel_DiskImageIso.h"
#include "ntfs/NtfsProperties.h"
#include "ntfs/vel_DiskImageNtfs.h"
#include "ui_fm_FileProperties.h"

namespace vel::ui {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The short name view takes the entry's ShortName, the other one its full name through NameText.
QString DisplayName(const velDiskImageFile& entry, bool shortNames) {
  return shortNames ? Q(entry.ShortName().str()) : NameText(entry.Name);
}

QString SizeText(std::int64_t bytes) { return CoreValue(FormatSize(double(bytes), true)); }

// The folder's own name in the name view shown; "/" for the root.
QString FolderName(const velDiskImageFile& folder, bool shortNames) {
  return folder.Parent ? DisplayName(folder, shortNames) : QStringLiteral("/");
}

}  // namespace

TfmFileProperties::TfmFileProperties(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfmFileProperties>()) {
  m_ui->setupUi(this);
  m_pages = m_ui->PageControl;
  m_pages->tabBar()->setAccessibleName(tr("Pages"));
  // Every page in tab order with its caption: ShowPages makes tabs of some of them.
  for (int i = 0; i < m_pages->count(); ++i) m_allPages.emplace_back(m_pages->widget(i), m_pages->tabText(i));
  for (QLabel* errors : {m_ui->lbErrors_Iso, m_ui->lbErrors_Fat, m_ui->lbErrors_Ext}) SetDamageText(errors);
  connect(m_ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
  CloseOnKeys(*this);
}

// Defined here, where the generated Ui class is complete: the unique_ptr in the header sees only a
// forward declaration and could not delete it there.
TfmFileProperties::~TfmFileProperties() = default;

QString TfmFileProperties::Value(const QString& key, const QString& suffix) const {
  const auto* label = findChild<QLabel*>("lb" + key + suffix);
  return label ? label->text() : QString();
}

void TfmFileProperties::SetValue(const QString& key, const QString& value) {
  // General keys go to the page of the selection's kind, technical ones to the
  // visible Technical Info page; a key without a label there is skipped.
  for (const QString& suffix : {m_generalSuffix, m_technicalSuffix}) {
    // The general suffix is tried first and the first label found takes the value. For a file on
    // an ISO image, key Size tries lbSize_File and then lbSize_Iso.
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
  // Clearing the tab widget removes the tabs but does not delete their pages, which remain its
  // children, so findChild still reaches labels on pages without a tab. The tabs follow the stored
  // order, whatever the order of objectNames.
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
  // isHidden tells only whether the group itself was hidden. isVisible would also be false while
  // the window is not open or another tab is in front.
  return group && !group->isHidden();
}

bool TfmFileProperties::Fill(velDiskImage* image, velDiskImageFile* folder, bool shortNames,
                             const std::vector<std::u16string>& names) {
  // Both early returns come before any label or tab is touched, so a failed call leaves the window
  // as it was.
  if (!image || !folder || names.empty()) return false;
  std::vector<const velDiskImageFile*> found;
  // Names the folder does not hold are left out of the counts, and only when none is found does
  // the call fail.
  for (const std::u16string& name : names)
    if (const velDiskImageFile* entry = folder->FindEntry(name)) found.push_back(entry);
  if (found.empty()) return false;

  const bool cd = dynamic_cast<velDiskImageIso*>(image) != nullptr;
  const bool ext = dynamic_cast<velDiskImageExt*>(image) != nullptr;
  // The kind follows the number of names asked for, not of entries found: two names of which one
  // is missing still give the page for multiple items.
  const bool several = names.size() > 1;
  velDiskImageFile* first = folder->FindEntry(names.front());
  m_kind = several ? KindMultiple : first && first->IsFolder() ? KindFolder : KindFile;
  m_generalSuffix = m_kind == KindMultiple ? "_Multy" : m_kind == KindFolder ? "_Folder" : "_File";
  // An image that is neither ISO nor ext, NTFS included, uses the FAT page. With several items
  // there is no technical page and the suffix stays empty.
  m_technicalSuffix = several ? QString() : cd ? "_Iso" : ext ? "_Ext" : "_Fat";
  const QString general = m_kind == KindMultiple ? "tsGeneralMulty"
                          : m_kind == KindFolder ? "tsGeneralFolder"
                                                 : "tsGeneralFile";
  ShowPages(several ? QStringList{general} : QStringList{general, cd ? "tsTechIso" : ext ? "tsTechExt" : "tsTechFat"});

  // With several names the first may be missing from the folder. The title then shows the name as
  // it was passed in.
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
  SetValue("Created", PropertiesDateTime(entry.Created()));
  int typeIndex = tqFileInfoManager::FolderIndex;
  if (entry.IsFolder()) {
    const SelectionCounts below = CountSelection({&entry});
    // The count includes the folder itself, so one is taken off: a result of 3 files and 3 folders
    // is shown as 3 files and 2 folders.
    SetValue("Contains", CoreText(CountsText(below.Files, below.Folders - 1)));
  } else {
    // Only files get these two dates and a type looked up by name; a folder keeps the fixed folder
    // type index set above.
    SetValue("Modified", PropertiesDateTime(entry.Modified()));
    SetValue("Accessed", PropertiesDateTime(entry.Accessed()));
    typeIndex = types.TypeIndex(NameText(entry.Name));
  }
  SetValue("Type", types.TypeName(typeIndex));
  if (auto* icon = findChild<QLabel*>("imIcon" + m_generalSuffix))
    icon->setPixmap(types.Icon(typeIndex).pixmap(32, 32));
  // NTFS attributes need the image as well as the entry, so they have a text function of their
  // own.
  const auto* ntfs = dynamic_cast<const velDiskImageNtfs*>(&image);
  SetValue("Attr", CoreText(ntfs ? NtfsAttributeText(*ntfs, entry) : AttributeText(entry.Attributes)));
  FillTechnical(image, entry, m_technicalSuffix);
}

// SetValue works with the stored technical suffix, and the suffix parameter serves only to find
// the damage group. The caller passes the same value for both.
void TfmFileProperties::FillTechnical(velDiskImage& image, velDiskImageFile& entry, const QString& suffix) {
  SetValue("FileInfo", Q(HexOffset(entry.RecordOffset)));
  SetValue("FileData", Q(HexOffset(image.BlockOffset(entry.FirstBlock))));
  if (auto* fat = dynamic_cast<velDiskImageFAT*>(&image)) {
    SetValue("LogicalSize", tr("%1 cluster(s)").arg(fat->CountClusters(entry)));
    SetValue("LongName", NameText(entry.Name));
    SetValue("ShortName", Q(entry.ShortName().str()));
  } else if (dynamic_cast<velDiskImageNtfs*>(&image)) {
    // The Win32 and the DOS name of the entry.
    SetValue("LongName", NameText(entry.Name));
    SetValue("ShortName", Q(entry.ShortName().str()));
  }
  SetValue("FirstCluster", Q(HexNumber(entry.FirstBlock)));
  // The keys of the ext facts serve directly as label keys, so a new fact appears once the page
  // has a label named after it.
  if (auto* ext = dynamic_cast<velDiskImageExt*>(&image))
    for (const TFact& fact : ext->EntryFacts(entry)) SetValue(Q(fact.Key), Q(fact.Value));
  // Set for damaged and undamaged entries alike, so the group does not stay visible from an item
  // shown before.
  if (auto* group = findChild<QGroupBox*>("gbDamage" + suffix)) group->setVisible(entry.Damaged);
  // The core's line ends are CR LF; the label gets plain line feeds.
  SetValue("Errors", CoreText(EntryDamageText(image, entry)).replace("\r\n", "\n"));
}

void TfmFileProperties::Show(velDiskImage* image, velDiskImageFile* folder, bool shortNames,
                             const std::vector<std::u16string>& names) {
  // A selection with nothing to show opens no window.
  if (Fill(image, folder, shortNames, names)) exec();
}

}  // namespace vel::ui
