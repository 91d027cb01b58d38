/*
 * Lets the user choose where and what to extract, and refuses a destination without enough room.
 * ExtractOptions presets the controls, runs the dialog and copies the result into the caller's
 * ExtractChoice. While it is shown, m_choice points at that structure so that OkBtnClick can ask
 * for the bytes needed. The free space comes from a replaceable query shared by the whole program.
 */
#include "gui/extract/fm_ExtractDialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "common/Formatting.h"
#include "gui/base/MessageBoxes.h"
#include "gui/base/RecentLists.h"
#include "gui/base/Settings.h"
#include "image/vel_DiskImage.h"
#include "ui_fm_ExtractDialog.h"

namespace vel::ui {
namespace {

FreeSpaceQuery& CurrentQuery() {
  // Empty at first, which makes QueryFreeSpace use GetFreeSpace.
  static FreeSpaceQuery query;
  return query;
}

// The folder itself when it exists, else its nearest existing parent.
QString ExistingFolder(QString path) {
  // With only "/data" present, "/data/new/sub" goes to "/data/new" and then to "/data". An empty
  // path is returned as it is.
  while (!path.isEmpty() && !QFileInfo(path).isDir()) {
    const QString parent = QFileInfo(path).path();
    // A root is its own parent, so a root that does not exist would otherwise keep the loop
    // running forever.
    if (parent == path) break;
    path = parent;
  }
  return path;
}

}  // namespace

void SetFreeSpaceQuery(FreeSpaceQuery query) { CurrentQuery() = std::move(query); }

std::uint64_t QueryFreeSpace(const std::string& path) {
  const std::string existing = ExistingFolder(QString::fromStdString(path)).toStdString();
  return CurrentQuery() ? CurrentQuery()(existing) : GetFreeSpace(existing);
}

QString NoRoomText(const QString& destination, std::int64_t needed, std::uint64_t free) {
  // A free function has no tr() of its own, so the dialog's translation context is named. A
  // negative size is shown as 0.
  return QCoreApplication::translate("vel::ui::TExtractDialog",
                                     "Not enough free disk space on drive %1 to extract the files.")
             .arg(destination) +
         "\n\n" +
         QCoreApplication::translate("vel::ui::TExtractDialog", "Needed: %1. Free: %2.")
             .arg(QString::fromStdString(FormatSize(double(std::max<std::int64_t>(needed, 0)))),
                  QString::fromStdString(FormatSize(double(free))));
}

TExtractDialog::TExtractDialog(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TExtractDialog>()) {
  m_ui->setupUi(this);
  m_extractTo = m_ui->ExtractTo;
  m_all = m_ui->FilterAll;
  m_selected = m_ui->FilterSelected;
  m_preserve = m_ui->cbPreserveFileDate;
  m_extractTo->view()->setAccessibleName(tr("Recent Folders"));
  // lineEdit() is null for a combo box that is not editable, so the form must keep this one
  // editable.
  m_extractTo->lineEdit()->setAccessibleName(tr("Extract To"));
  connect(m_ui->Button1, &QPushButton::clicked, this, [this] {
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Select a destination folder below and click OK"),
                                                             m_extractTo->currentText());
    if (!folder.isEmpty()) m_extractTo->setEditText(folder + '/');
  });

  (ReadSettingInteger(key::FilterIndex, 0) == 1 ? m_selected : m_all)->setChecked(true);
  // clicked, unlike toggled, is not sent for setChecked, so the choice preset by ExtractOptions
  // does not overwrite the saved setting.
  connect(m_all, &QRadioButton::clicked, this, [] { WriteSettingInteger(key::FilterIndex, 0); });
  connect(m_selected, &QRadioButton::clicked, this, [] { WriteSettingInteger(key::FilterIndex, 1); });
  m_preserve->setChecked(ReadSettingBool(key::PreserveFileDate, true));
  connect(m_preserve, &QCheckBox::clicked, this, [](bool on) { WriteSettingBool(key::PreserveFileDate, on); });

  // OK runs the checks first; only they close the dialog with OK.
  connect(m_ui->OkBtn, &QPushButton::clicked, this, &TExtractDialog::OkBtnClick);
  connect(m_ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  FillRecentFolders();
}

TExtractDialog::~TExtractDialog() = default;

void TExtractDialog::FillRecentFolders() {
  // Clearing and refilling the list changes the edit text, so what the user typed is saved here
  // and put back at the end.
  const QString text = m_extractTo->currentText();
  m_extractTo->clear();
  m_extractTo->addItems(LoadRecentFolders());
  m_extractTo->setEditText(text);
}

void TExtractDialog::OkBtnClick() {
  QString destination = m_extractTo->currentText().trimmed();
  if (destination.isEmpty()) destination = QDir::currentPath();
  destination = QFileInfo(destination).absoluteFilePath();
  // Written back because ExtractOptions takes the destination from this field after the dialog
  // closes.
  m_extractTo->setEditText(destination);
  // The room is checked first, so a refused extraction leaves no new folder behind.
  if (m_choice && m_choice->Needed) {
    if (const std::optional<std::int64_t> needed = m_choice->Needed(m_selected->isChecked())) {
      const std::uint64_t free = QueryFreeSpace(destination.toStdString());
      // A negative need counts as 0; cast directly to unsigned it would become a huge number.
      // Needing 1000 bytes with 1000 free is refused, as the test is strict.
      if (!FitsInFreeSpace(std::uint64_t(std::max<std::int64_t>(*needed, 0)), free)) {
        ShowWarning(this, "Vellicor", NoRoomText(destination, *needed, free));
        return;
      }
    }
  }
  if (!QFileInfo(destination).isDir()) {
    if (!AskYesNo(this, "Vellicor", tr("Folder %1 does not exist.\nDo you want to create it?").arg(destination)))
      return;
    QDir().mkpath(destination);  // a failure is reported by the extraction
  }
  bool listed = false;
  // Compared without regard to case, so "C:/Out" is not added when "c:/out" is in the list.
  for (int i = 0; i < m_extractTo->count(); ++i)
    if (m_extractTo->itemText(i).compare(destination, Qt::CaseInsensitive) == 0) listed = true;
  if (!listed) {
    AddRecentFolder(destination);
    FillRecentFolders();
  }
  accept();
}

bool TExtractDialog::ExtractOptions(ExtractChoice& choice) {
  QString shown = m_lastDestination.isEmpty() ? QDir::currentPath() : m_lastDestination;
  // The last destination may have been removed since, in which case the root is offered.
  if (!QFileInfo(shown).isDir()) shown = QDir::rootPath();
  m_extractTo->setEditText(shown);
  (choice.SelectedOnly ? m_selected : m_all)->setChecked(true);
  // Valid only while exec() runs; OkBtnClick skips the room check when it is null.
  m_choice = &choice;
  const bool confirmed = exec() == QDialog::Accepted;
  m_choice = nullptr;
  // Remembered even after Cancel, so the next call starts with the text left here. The caller's
  // choice is changed only after OK.
  m_lastDestination = m_extractTo->currentText();
  if (!confirmed) return false;
  choice.Destination = m_extractTo->currentText();
  choice.Flags = m_preserve->isChecked() ? PreserveDates : 0;
  choice.SelectedOnly = m_selected->isChecked();
  return true;
}

}  // namespace vel::ui
