#include "gui/extract/fm_OpenWith.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMimeDatabase>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui_fm_OpenWith.h"

namespace vel::ui {
namespace {

Launcher& CurrentLauncher() {
  // A static inside the function is built on first use, so a launcher can be set at any time
  // without regard to the order in which globals are initialised.
  static Launcher launcher;
  return launcher;
}

bool RealLaunch(const LaunchRequest& request) {
  // An application is given one file, the first argument; value(0) yields an empty string when the
  // list is empty, where at(0) would be out of range.
  if (!request.AppId.isEmpty()) return LaunchApplication(request.AppId, request.Arguments.value(0));
  if (!request.Url.isEmpty()) {
    // A local file goes to its type's default through GIO; without one the
    // caller offers the Open With window instead.
    if (request.Url.isLocalFile()) {
      const QString path = request.Url.toLocalFile();
      return LaunchDefaultApplication(path, QMimeDatabase().mimeTypeForFile(path).name());
    }
    return QDesktopServices::openUrl(request.Url);
  }
  return QProcess::startDetached(request.Program, request.Arguments, request.WorkingFolder);
}

constexpr int kAppRole = Qt::UserRole;          // index into m_apps, or -1
constexpr int kProgramRole = Qt::UserRole + 1;  // a browsed program's path

}  // namespace

void SetLauncher(Launcher launcher) { CurrentLauncher() = std::move(launcher); }

bool Launch(const LaunchRequest& request) {
  return CurrentLauncher() ? CurrentLauncher()(request) : RealLaunch(request);
}

TfmOpenWith::TfmOpenWith(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TfmOpenWith>()) {
  m_ui->setupUi(this);
  m_label = m_ui->FileLabel;
  m_programs = m_ui->Programs;
  m_hint = m_ui->NoProgramHint;
  connect(m_ui->BrowseBtn, &QPushButton::clicked, this, &TfmOpenWith::BrowseClick);
  connect(m_ui->Buttons, &QDialogButtonBox::accepted, this, &TfmOpenWith::accept);
  connect(m_ui->Buttons, &QDialogButtonBox::rejected, this, &TfmOpenWith::reject);
  connect(m_programs, &QListWidget::itemDoubleClicked, this, &TfmOpenWith::accept);
  m_ok = m_ui->Buttons->button(QDialogButtonBox::Ok);
  connect(m_programs, &QListWidget::currentItemChanged, this, &TfmOpenWith::UpdateOk);
  UpdateOk();
}

TfmOpenWith::~TfmOpenWith() = default;

// OK needs a program; an empty list says where to find one.
void TfmOpenWith::UpdateOk() {
  m_ok->setEnabled(m_programs->currentItem() != nullptr);
  m_hint->setVisible(m_programs->count() == 0);
}

void TfmOpenWith::OpenWithDialog(const QString& path) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_path = path;
  m_label->setText(tr("Choose the program to open %1:").arg(QFileInfo(path).fileName()));
  m_programs->clear();
  m_apps = ApplicationsForType(QMimeDatabase().mimeTypeForFile(path).name());
  for (std::size_t i = 0; i < m_apps.size(); ++i) {
    const QString& icon = m_apps[i].Icon;
    auto* item = new QListWidgetItem(QIcon::fromTheme(icon, QIcon(icon)), m_apps[i].Name, m_programs);
    item->setData(kAppRole, int(i));
  }
  if (m_programs->count() > 0) m_programs->setCurrentRow(0);
  UpdateOk();
  QApplication::restoreOverrideCursor();
  show();
  raise();
  activateWindow();
}

void TfmOpenWith::AddProgram(const QString& program) {
  auto* item =
      new QListWidgetItem(QIcon::fromTheme("application-x-executable"), QFileInfo(program).fileName(), m_programs);
  item->setData(kAppRole, -1);
  item->setData(kProgramRole, program);
  item->setToolTip(program);
  // Changing the current item runs UpdateOk, so the first program added to an empty list enables
  // OK and takes the hint away.
  m_programs->setCurrentItem(item);
}

void TfmOpenWith::BrowseClick() {
  const QString program = QFileDialog::getOpenFileName(this, tr("Choose a program"), "/usr/bin");
  if (!program.isEmpty()) AddProgram(program);
}

void TfmOpenWith::accept() {
  const QListWidgetItem* item = m_programs->currentItem();
  if (!item) return;
  LaunchRequest request;
  request.WorkingFolder = QFileInfo(m_path).absolutePath();
  // A browsed row holds -1 and takes the second branch. With three applications, 0 to 2 name an
  // entry of m_apps; the upper bound keeps a stale index from reading past the end.
  const int app = item->data(kAppRole).toInt();
  if (app >= 0 && std::size_t(app) < m_apps.size()) {
    request.AppId = m_apps[std::size_t(app)].Id;
    request.Arguments = {m_path};
  } else {
    request.Program = item->data(kProgramRole).toString();
    request.Arguments = {m_path};
  }
  Launch(request);
  QDialog::accept();
}

}  // namespace vel::ui
