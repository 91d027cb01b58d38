#include "gui/capture/fm_BatchCapturing.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include "capture/DriveEnvironment.h"
#include "capture/DriveGroups.h"
#include "gui/base/MessageBoxes.h"
#include "gui/base/Settings.h"

namespace vel::ui {
namespace {

constexpr SettingKey kLastFolder{"Batch", "LastFolder"};
constexpr SettingKey kBaseName{"Batch", "BaseName"};
constexpr SettingKey kDigitsNumber{"Batch", "DigitsNumber"};
constexpr int kMaxFirstIndex = 9999;

}  // namespace

TfmBatchCapturing::TfmBatchCapturing(QWidget* parent) : QDialog(parent) {
  setObjectName("TfmBatchCapturing");
  setWindowTitle("Batch Capture");
  m_sourceDrive = new QLineEdit(this);
  m_sourceDrive->setObjectName("edSourceDrive");
  m_sourceDrive->setReadOnly(true);
  m_directory = new QLineEdit(this);
  m_directory->setObjectName("DirectoryEd");
  m_browse = new QToolButton(this);
  m_browse->setObjectName("BrowseDirButt");
  m_browse->setText("...");
  m_browse->setAccessibleName("Browse for the destination folder");
  m_fileName = new QLineEdit("Image", this);
  m_fileName->setObjectName("FilenameEd");
  m_digits = new QComboBox(this);
  m_digits->setObjectName("NumDigitsCmb");
  m_digits->addItems({"2", "3", "4"});
  m_firstIndex = new QLineEdit("1", this);
  m_firstIndex->setObjectName("edFirstIndex");
  m_firstIndex->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_firstIndex));
  auto* up = new QToolButton(this);
  up->setObjectName("udFirstIndexUp");
  up->setArrowType(Qt::UpArrow);
  up->setAccessibleName("Increase Starting Number");
  auto* down = new QToolButton(this);
  down->setObjectName("udFirstIndexDown");
  down->setArrowType(Qt::DownArrow);
  down->setAccessibleName("Decrease Starting Number");
  m_sample = new QLineEdit(this);
  m_sample->setObjectName("SampleNameEd");
  m_sample->setReadOnly(true);
  m_start = new QPushButton("Start", this);
  m_start->setObjectName("Button1");
  m_start->setDefault(true);
  m_cancel = new QPushButton("Cancel", this);
  m_cancel->setObjectName("Button2");

  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(m_directory, 1);
  folderRow->addWidget(m_browse);
  auto* numberRow = new QHBoxLayout;
  numberRow->addWidget(m_firstIndex, 1);
  numberRow->addWidget(up);
  numberRow->addWidget(down);
  auto* form = new QFormLayout;
  form->addRow("Source Drive:", m_sourceDrive);
  form->addRow("Destination Folder:", folderRow);
  form->addRow("Base Filename:", m_fileName);
  form->addRow("Number of Digits:", m_digits);
  form->addRow("Starting Number:", numberRow);
  form->addRow("Sample Filename:", m_sample);
  const std::pair<QWidget*, const char*> names[] = {
      {m_sourceDrive, "Source Drive"}, {m_directory, "Destination Folder"}, {m_fileName, "Base Filename"},
      {m_digits, "Number of Digits"},  {m_firstIndex, "Starting Number"},   {m_sample, "Sample Filename"},
  };
  for (const auto& [widget, name] : names) widget->setAccessibleName(name);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_start);
  buttons->addWidget(m_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  setMinimumWidth(420);

  connect(m_browse, &QToolButton::clicked, this, &TfmBatchCapturing::BrowseClick);
  connect(m_fileName, &QLineEdit::textChanged, this, &TfmBatchCapturing::UpdateSampleName);
  connect(m_digits, &QComboBox::currentIndexChanged, this, &TfmBatchCapturing::DigitsChanged);
  connect(m_firstIndex, &QLineEdit::textEdited, this, &TfmBatchCapturing::FirstIndexEdited);
  connect(up, &QToolButton::clicked, this, [this] { StepFirstIndex(1); });
  connect(down, &QToolButton::clicked, this, [this] { StepFirstIndex(-1); });
  connect(m_start, &QPushButton::clicked, this, &TfmBatchCapturing::StartClick);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

  m_directory->setText(ReadSettingString(kLastFolder, QString()));
  m_fileName->setText(ReadSettingString(kBaseName, "Image"));
  int digits = ReadSettingInteger(kDigitsNumber, 0);
  if (digits < 0 || digits >= m_digits->count()) digits = 0;
  m_digits->setCurrentIndex(digits);
}

bool TfmBatchCapturing::Prepare(const QString& driveText, const QString& extension) {
  if (extension != "img" && extension != "iso") return false;
  m_driveText = driveText;
  m_sampleExtension = extension;
  m_sourceDrive->setText(driveText);
  DigitsChanged();
  return true;
}

bool TfmBatchCapturing::RunBatchSetup(const QString& driveText, const QString& extension) {
  if (!Prepare(driveText, extension)) return false;
  return exec() == QDialog::Accepted;
}

void TfmBatchCapturing::UpdateSampleName() {
  m_sample->setText(QString::fromStdString(
      BatchFileName({}, BaseName().toStdString(), Digits(), FirstIndex(), m_sampleExtension.toStdString())));
}

void TfmBatchCapturing::DigitsChanged() {
  m_firstIndex->setMaxLength(Digits());
  m_firstIndex->setText(QString::fromStdString(BatchStartingNumber(m_firstIndex->text().toStdString(), Digits())));
  UpdateSampleName();
}

void TfmBatchCapturing::FirstIndexEdited() {
  if (m_firstIndex->text().isEmpty()) {
    m_firstIndex->setText("0");
    m_firstIndex->selectAll();  // the next digit typed replaces the 0
  }
  UpdateSampleName();
}

void TfmBatchCapturing::StepFirstIndex(int delta) {
  const long long next = std::clamp<long long>(FirstIndex() + delta, 0, kMaxFirstIndex);
  m_firstIndex->setText(QString::fromStdString(BatchStartingNumber(std::to_string(next), Digits())));
  UpdateSampleName();
}

void TfmBatchCapturing::BrowseClick() {
  QString folder =
      QFileDialog::getExistingDirectory(this, "Select a destination folder below and click OK", m_directory->text());
  while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  if (!folder.isEmpty()) m_directory->setText(folder);
}

QString TfmBatchCapturing::Folder() const { return m_directory->text(); }
QString TfmBatchCapturing::BaseName() const { return m_fileName->text(); }
int TfmBatchCapturing::Digits() const { return std::max(m_digits->currentIndex(), 0) + 2; }
long long TfmBatchCapturing::FirstIndex() const { return m_firstIndex->text().toLongLong(); }

void TfmBatchCapturing::StartClick() {
  if (m_directory->text().trimmed().isEmpty()) {
    ShowWarning(this, "Batch Capture", "Please specify a destination folder.");
    return;
  }
  const tqDriveEnvironment& env = DriveEnvironment();
  if (env.PathOnDevice && env.PathOnDevice(m_directory->text().toStdString(), m_driveText.toStdString())) {
    ShowError(this, "Batch Capture", "Cannot write the image to this drive.\nPlease choose a different target drive");
    return;
  }
  WriteSettingString(kLastFolder, m_directory->text());
  WriteSettingString(kBaseName, m_fileName->text());
  WriteSettingInteger(kDigitsNumber, m_digits->currentIndex());
  accept();
}

}  // namespace vel::ui
