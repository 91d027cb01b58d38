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

namespace vel::ui {
namespace {

Launcher& CurrentLauncher() {
  static Launcher launcher;
  return launcher;
}

bool RealLaunch(const LaunchRequest& request) {
  if (!request.Url.isEmpty()) {
    // No handler for the type: the caller offers the Open With window instead.
    if (request.Url.isLocalFile() && DesktopAppsFor(MimeTypesOf(request.Url.toLocalFile())).empty()) return false;
    return QDesktopServices::openUrl(request.Url);
  }
  return QProcess::startDetached(request.Program, request.Arguments, request.WorkingFolder);
}

QStringList ToQt(const std::vector<std::string>& strings) {
  QStringList out;
  for (const std::string& s : strings) out << QString::fromStdString(s);
  return out;
}

constexpr int kAppRole = Qt::UserRole;          // index into m_apps, or -1
constexpr int kProgramRole = Qt::UserRole + 1;  // a browsed program's path

}  // namespace

void SetLauncher(Launcher launcher) { CurrentLauncher() = std::move(launcher); }

bool Launch(const LaunchRequest& request) {
  return CurrentLauncher() ? CurrentLauncher()(request) : RealLaunch(request);
}

std::vector<std::string> MimeTypesOf(const QString& path) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
  std::vector<std::string> out{type.name().toStdString()};
  for (const QString& parent : type.allAncestors()) out.push_back(parent.toStdString());
  return out;
}

TfmOpenWith::TfmOpenWith(QWidget* parent) : QDialog(parent) {
  setObjectName("TfmOpenWith");
  setWindowTitle("Open With");
  resize(380, 320);
  m_label = new QLabel(this);
  m_label->setObjectName("FileLabel");
  m_label->setTextFormat(Qt::PlainText);
  m_label->setWordWrap(true);
  m_programs = new QListWidget(this);
  m_programs->setObjectName("Programs");
  m_programs->setAccessibleName("Programs");
  m_programs->setIconSize(QSize(24, 24));
  auto* browse = new QPushButton("&Other Program...", this);
  browse->setObjectName("BrowseBtn");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName("Buttons");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_label);
  layout->addWidget(m_programs, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(browse);
  row->addStretch(1);
  row->addWidget(buttons);
  layout->addLayout(row);
  connect(browse, &QPushButton::clicked, this, &TfmOpenWith::BrowseClick);
  connect(buttons, &QDialogButtonBox::accepted, this, &TfmOpenWith::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TfmOpenWith::reject);
  connect(m_programs, &QListWidget::itemDoubleClicked, this, &TfmOpenWith::accept);
}

void TfmOpenWith::OpenWithDialog(const QString& path) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_path = path;
  m_label->setText(QStringLiteral("Choose the program to open %1:").arg(QFileInfo(path).fileName()));
  m_programs->clear();
  m_apps = DesktopAppsFor(MimeTypesOf(path));
  for (std::size_t i = 0; i < m_apps.size(); ++i) {
    const QString icon = QString::fromStdString(m_apps[i].Icon);
    auto* item =
        new QListWidgetItem(QIcon::fromTheme(icon, QIcon(icon)), QString::fromStdString(m_apps[i].Name), m_programs);
    item->setData(kAppRole, int(i));
  }
  if (m_programs->count() > 0) m_programs->setCurrentRow(0);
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
  m_programs->setCurrentItem(item);
}

void TfmOpenWith::BrowseClick() {
  const QString program = QFileDialog::getOpenFileName(this, "Choose a program", "/usr/bin");
  if (!program.isEmpty()) AddProgram(program);
}

void TfmOpenWith::accept() {
  const QListWidgetItem* item = m_programs->currentItem();
  if (!item) return;
  LaunchRequest request;
  request.WorkingFolder = QFileInfo(m_path).absolutePath();
  const int app = item->data(kAppRole).toInt();
  if (app >= 0 && std::size_t(app) < m_apps.size()) {
    const QStringList args = ToQt(ExecArguments(m_apps[std::size_t(app)], m_path.toStdString()));
    if (args.isEmpty()) return;
    request.Program = args.front();
    request.Arguments = args.mid(1);
  } else {
    request.Program = item->data(kProgramRole).toString();
    request.Arguments = {m_path};
  }
  Launch(request);
  QDialog::accept();
}

}  // namespace vel::ui
