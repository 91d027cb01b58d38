#include "gui/capture/fm_BatchCapturing.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

#include "capture/DriveEnvironment.h"
#include "capture/DriveGroups.h"
#include "gui/base/MessageBoxes.h"
#include "gui/base/Settings.h"
#include "ui_fm_BatchCapturing.h"

namespace vel::ui {
namespace {

constexpr SettingKey kLastFolder{"Batch", "LastFolder"};
constexpr SettingKey kBaseName{"Batch", "BaseName"};
constexpr SettingKey kDigitsNumber{"Batch", "DigitsNumber"};
constexpr int kMaxFirstIndex = 9999;

}  // namespace

TfmBatchCapturing::TfmBatchCapturing(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfmBatchCapturing>()) {
  m_ui->setupUi(this);
  m_sourceDrive = m_ui->edSourceDrive;
  m_directory = m_ui->DirectoryEd;
  m_browse = m_ui->BrowseDirButt;
  m_fileName = m_ui->FilenameEd;
  m_digits = m_ui->NumDigitsCmb;
  m_firstIndex = m_ui->edFirstIndex;
  m_sample = m_ui->SampleNameEd;
  m_start = m_ui->Button1;
  m_cancel = m_ui->Button2;
  // The pattern also matches an empty text, so the field can be cleared while typing;
  // FirstIndexEdited then puts a 0 in it.
  m_firstIndex->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_firstIndex));
  QToolButton* up = m_ui->udFirstIndexUp;
  QToolButton* down = m_ui->udFirstIndexDown;

  connect(m_browse, &QToolButton::clicked, this, &TfmBatchCapturing::BrowseClick);
  connect(m_fileName, &QLineEdit::textChanged, this, &TfmBatchCapturing::UpdateSampleName);
  connect(m_digits, &QComboBox::currentIndexChanged, this, &TfmBatchCapturing::DigitsChanged);
  // textEdited reports the user's typing but not setText(), so the handlers can rewrite the field
  // without calling themselves again.
  connect(m_firstIndex, &QLineEdit::textEdited, this, &TfmBatchCapturing::FirstIndexEdited);
  connect(up, &QToolButton::clicked, this, [this] { StepFirstIndex(1); });
  connect(down, &QToolButton::clicked, this, [this] { StepFirstIndex(-1); });
  connect(m_start, &QPushButton::clicked, this, &TfmBatchCapturing::StartClick);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

  m_directory->setText(ReadSettingString(kLastFolder, QString()));
  m_fileName->setText(ReadSettingString(kBaseName, "Image"));
  int digits = ReadSettingInteger(kDigitsNumber, 0);
  // A stored index the combo box does not have falls back to the first entry.
  if (digits < 0 || digits >= m_digits->count()) digits = 0;
  m_digits->setCurrentIndex(digits);
}

TfmBatchCapturing::~TfmBatchCapturing() = default;

bool TfmBatchCapturing::Prepare(const QString& driveText, const QString& extension) {
  if (extension != "img" && extension != "iso") return false;
  m_driveText = driveText;
  m_sampleExtension = extension;
  m_sourceDrive->setText(driveText);
  // Called directly because setCurrentIndex() signals nothing when the index stays the same; the
  // length limit and the number's format would otherwise not be set. It also refreshes the sample
  // with the new extension.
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
  // The limit is set before the text is rebuilt, as a longer number would be cut by the old,
  // smaller limit.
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
  // Steps stop at both ends: 0 - 1 stays 0 and 9999 + 1 stays 9999. The explicit type is needed
  // because std::clamp takes its three arguments as one type.
  const long long next = std::clamp<long long>(FirstIndex() + delta, 0, kMaxFirstIndex);
  m_firstIndex->setText(QString::fromStdString(BatchStartingNumber(std::to_string(next), Digits())));
  UpdateSampleName();
}

void TfmBatchCapturing::BrowseClick() {
  // A cancelled dialog returns an empty string, which leaves the field as it was. Trailing slashes
  // are cut, but the size test keeps the root folder "/" whole.
  QString folder =
      QFileDialog::getExistingDirectory(this, "Select a destination folder below and click OK", m_directory->text());
  while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  if (!folder.isEmpty()) m_directory->setText(folder);
}

QString TfmBatchCapturing::Folder() const { return m_directory->text(); }
QString TfmBatchCapturing::BaseName() const { return m_fileName->text(); }
// Entry 0 means 2 digits and entry 2 means 4; no selection (-1) counts as entry 0.
int TfmBatchCapturing::Digits() const { return std::max(m_digits->currentIndex(), 0) + 2; }
long long TfmBatchCapturing::FirstIndex() const { return m_firstIndex->text().toLongLong(); }

void TfmBatchCapturing::StartClick() {
  if (m_directory->text().trimmed().isEmpty()) {
    ShowWarning(this, "Batch Capture", "Please specify a destination folder.");
    return;
  }
  const tqDriveEnvironment& env = DriveEnvironment();
  const std::string folder = m_directory->text().toStdString();
  if (auto where = env.PathOnDevice ? env.PathOnDevice(folder, m_driveText.toStdString()) : std::nullopt) {
    ShowError(this, "Batch Capture",
              tr("Cannot write the image to this drive.\nPlease choose a different target drive\n\n%1 %2")
                  .arg(QString::fromStdString(folder), QString::fromStdString(*where)));
    return;
  }
  WriteSettingString(kLastFolder, m_directory->text());
  WriteSettingString(kBaseName, m_fileName->text());
  WriteSettingInteger(kDigitsNumber, m_digits->currentIndex());
  accept();
}

}  // namespace vel::ui
