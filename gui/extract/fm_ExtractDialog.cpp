#include "gui/extract/fm_ExtractDialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/base/MessageBoxes.h"
#include "gui/base/RecentLists.h"
#include "gui/base/Settings.h"
#include "image/vel_DiskImage.h"

namespace vel::ui {

TExtractDialog::TExtractDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("TExtractDialog");
  setWindowTitle("Extract");

  auto* label = new QLabel("E&xtract To:", this);
  m_extractTo = new QComboBox(this);
  m_extractTo->setObjectName("ExtractTo");
  m_extractTo->setEditable(true);
  m_extractTo->setMinimumWidth(362);
  m_extractTo->setAccessibleName("Extract To");
  m_extractTo->view()->setAccessibleName("Recent Folders");
  label->setBuddy(m_extractTo);
  auto* browse = new QPushButton("Browse...", this);
  browse->setObjectName("Button1");
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString folder = QFileDialog::getExistingDirectory(this, "Select a destination folder below and click OK",
                                                             m_extractTo->currentText());
    if (!folder.isEmpty()) m_extractTo->setEditText(folder + '/');
  });

  auto* files = new QGroupBox(" Files ", this);
  files->setObjectName("FileFilter");
  m_all = new QRadioButton("&All Files (Entire Image)", files);
  m_all->setObjectName("FilterAll");
  m_selected = new QRadioButton("&Selected Files", files);
  m_selected->setObjectName("FilterSelected");
  auto* filesLayout = new QVBoxLayout(files);
  filesLayout->addWidget(m_all);
  filesLayout->addWidget(m_selected);
  (ReadSettingInteger(key::FilterIndex, 0) == 1 ? m_selected : m_all)->setChecked(true);
  connect(m_all, &QRadioButton::clicked, this, [] { WriteSettingInteger(key::FilterIndex, 0); });
  connect(m_selected, &QRadioButton::clicked, this, [] { WriteSettingInteger(key::FilterIndex, 1); });

  m_preserve = new QCheckBox("&Preserve File Dates", this);
  m_preserve->setObjectName("cbPreserveFileDate");
  m_preserve->setChecked(ReadSettingBool(key::PreserveFileDate, true));
  connect(m_preserve, &QCheckBox::clicked, this, [](bool on) { WriteSettingBool(key::PreserveFileDate, on); });

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton("Extract", QDialogButtonBox::AcceptRole);
  ok->setObjectName("OkBtn");
  ok->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
  // OK runs the checks first; only they close the dialog with OK.
  disconnect(buttons, &QDialogButtonBox::accepted, nullptr, nullptr);
  connect(ok, &QPushButton::clicked, this, &TExtractDialog::OkBtnClick);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* grid = new QGridLayout(this);
  grid->addWidget(label, 0, 0);
  grid->addWidget(m_extractTo, 0, 1);
  grid->addWidget(browse, 0, 2);
  grid->addWidget(files, 1, 0, 1, 2);
  grid->addWidget(m_preserve, 2, 0, 1, 2);
  grid->addWidget(buttons, 1, 2, 2, 1, Qt::AlignTop);
  FillRecentFolders();
}

void TExtractDialog::FillRecentFolders() {
  const QString text = m_extractTo->currentText();
  m_extractTo->clear();
  m_extractTo->addItems(LoadRecentFolders());
  m_extractTo->setEditText(text);
}

void TExtractDialog::OkBtnClick() {
  QString destination = m_extractTo->currentText().trimmed();
  if (destination.isEmpty()) destination = QDir::currentPath();
  destination = QFileInfo(destination).absoluteFilePath();
  m_extractTo->setEditText(destination);
  if (!QFileInfo(destination).isDir()) {
    if (!AskYesNo(this, "Vellicor",
                  QStringLiteral("Folder %1 does not exist.\nDo you want to create it?").arg(destination)))
      return;
    QDir().mkpath(destination);  // a failure is reported by the extraction
  }
  bool listed = false;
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
  if (!QFileInfo(shown).isDir()) shown = QDir::rootPath();
  m_extractTo->setEditText(shown);
  (choice.SelectedOnly ? m_selected : m_all)->setChecked(true);
  const bool confirmed = exec() == QDialog::Accepted;
  m_lastDestination = m_extractTo->currentText();
  if (!confirmed) return false;
  choice.Destination = m_extractTo->currentText();
  choice.Flags = m_preserve->isChecked() ? PreserveDates : 0;
  choice.SelectedOnly = m_selected->isChecked();
  return true;
}

}  // namespace vel::ui
