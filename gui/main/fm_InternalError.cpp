#include "gui/main/fm_InternalError.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "app/ErrorReport.h"
#include "common/ErrorDesc.h"
#include "drives/linux/LinuxDrives.h"
#include "gui/base/Settings.h"

namespace vel::ui {
namespace {

constexpr SettingKey kSupportAddress{"Configuration", "SupportAddress"};
const QString kDefaultSupportAddress = QStringLiteral("support@vellicor.example");

std::string MachineDriveLines() { return DriveReportLines(EnumerateDrives({}), InquireCdRomDescription); }

}  // namespace

TfmInternalError::TfmInternalError(QWidget* parent)
    : QDialog(parent),
      OpenUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      DriveLines(MachineDriveLines) {
  setObjectName("fmInternalError");
  setWindowTitle("Internal Error");
  auto* grid = new QGridLayout(this);
  auto* icon = new QLabel(this);
  icon->setObjectName("imIcon");
  icon->setFixedSize(41, 41);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
  icon->setAccessibleName("Error");
  m_message = new QLabel(this);
  m_message->setObjectName("lbMessage");
  m_message->setWordWrap(true);
  m_message->setMinimumSize(329, 41);
  m_message->setAccessibleName("Error message");
  auto* report = new QLabel("Please report this problem to the Vellicor support team.", this);
  auto* link = new QLabel("<a href=\"report\">Click here to generate a bug report email</a>", this);
  link->setObjectName("lbReportLink");
  link->setAccessibleName("Click here to generate a bug report email");
  link->setCursor(Qt::PointingHandCursor);
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(link, &QLabel::linkActivated, this, [this] { SendReport(); });
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  auto* ok = new QPushButton("&Ok", this);
  ok->setObjectName("btnOk");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  grid->addWidget(icon, 0, 0, Qt::AlignTop);
  grid->addWidget(m_message, 0, 1);
  grid->addWidget(report, 1, 1);
  grid->addWidget(link, 2, 1);
  grid->addWidget(line, 3, 0, 1, 2);
  grid->addWidget(ok, 4, 1, Qt::AlignRight);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setVerticalSpacing(2);
  setFixedSize(411, 144);
}

void TfmInternalError::SetError(const TErrorDesc& desc) {
  m_message->setText(QString::fromStdString(desc.Text));
  m_message->setAccessibleDescription(m_message->text());
  m_errorNumber = QString::fromStdString(FormatErrorNumber(desc));
}

void TfmInternalError::ShowInternalError(const TErrorDesc& desc) {
  SetError(desc);
  // Centred on the screen, not on the window that failed.
  const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (screen) move(screen->availableGeometry().center() - rect().center());
  exec();
}

QString TfmInternalError::ReportBody() const {
  TErrorReport r;
  r.Build = VELLICOR_VERSION;
  r.ErrorNumber = m_errorNumber.toStdString();
  r.Description = m_message->text().toStdString();
  r.SystemVersion = WindowsVersionText();
  r.DriveLines = DriveLines ? DriveLines() : std::string();
  return QString::fromStdString(ErrorReportBody(r));
}

QString TfmInternalError::ReportSubject() const { return QString::fromStdString(ErrorReportSubject(VELLICOR_VERSION)); }

QUrl TfmInternalError::ReportUrl() const {
  const QString address = ReadSettingString(kSupportAddress, kDefaultSupportAddress);
  return QUrl(QString::fromStdString(
                  MailtoUrl(address.toStdString(), ReportSubject().toStdString(), ReportBody().toStdString())),
              QUrl::StrictMode);
}

bool TfmInternalError::SendReport() {
  setCursor(Qt::WaitCursor);
  const QUrl url = ReportUrl();
  unsetCursor();
  // No mail program: nothing else happens, the window stays open.
  return OpenUrl && OpenUrl(url);
}

}  // namespace vel::ui
