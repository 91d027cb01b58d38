/*
 * Shows an internal error and, when its link is clicked, turns it into a report mail. SetError
 * stores the message in the label and the number beside it; ReportBody reads both back, so it must
 * run first for the report to describe the error. ReportUrl joins address, subject and body, and
 * SendReport hands the result to the replaceable OpenUrl.
 */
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
#include "ui_fm_InternalError.h"

namespace vel::ui {
namespace {

constexpr SettingKey kSupportAddress{"Configuration", "SupportAddress"};
const QString kDefaultSupportAddress = QStringLiteral("support@vellicor.example");

// Runs when a report body is built, not when the window is made, so the drives listed are those
// present then.
std::string MachineDriveLines() { return DriveReportLines(EnumerateDrives({}), InquireCdRomDescription); }

}  // namespace

TfmInternalError::TfmInternalError(QWidget* parent)
    : QDialog(parent),
      OpenUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      DriveLines(MachineDriveLines),
      m_ui(std::make_unique<Ui::TfmInternalError>()) {
  m_ui->setupUi(this);
  m_ui->imIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
  m_message = m_ui->lbMessage;
  connect(m_ui->lbReportLink, &QLabel::linkActivated, this, [this] { SendReport(); });
  connect(m_ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
  setFixedSize(411, 144);
}

TfmInternalError::~TfmInternalError() = default;

void TfmInternalError::SetError(const TErrorDesc& desc) {
  m_message->setText(QString::fromStdString(desc.Text));
  m_message->setAccessibleDescription(m_message->text());
  // Kept for the report only; the window itself does not show it.
  m_errorNumber = QString::fromStdString(FormatErrorNumber(desc));
}

void TfmInternalError::ShowInternalError(const TErrorDesc& desc) {
  SetError(desc);
  // Centred on the screen, not on the window that failed.
  const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  // Subtracting the window's own centre gives its top left corner: with 1920 by 1080 available
  // from (0, 0), (959, 539) - (205, 71) = (754, 468).
  if (screen) move(screen->availableGeometry().center() - rect().center());
  exec();
}

QString TfmInternalError::ReportBody() const {
  TErrorReport r;
  r.Build = VELLICOR_VERSION;
  r.ErrorNumber = m_errorNumber.toStdString();
  r.Description = m_message->text().toStdString();
  r.SystemVersion = WindowsVersionText();
  // Calling an empty std::function would throw, so an unset hook gives a report without drive
  // lines.
  r.DriveLines = DriveLines ? DriveLines() : std::string();
  return QString::fromStdString(ErrorReportBody(r));
}

QString TfmInternalError::ReportSubject() const { return QString::fromStdString(ErrorReportSubject(VELLICOR_VERSION)); }

QUrl TfmInternalError::ReportUrl() const {
  // A stored address takes precedence over the built-in one.
  const QString address = ReadSettingString(kSupportAddress, kDefaultSupportAddress);
  // StrictMode yields an invalid URL for malformed text instead of repairing it, so MailtoUrl has
  // to deliver the parts already encoded.
  return QUrl(QString::fromStdString(
                  MailtoUrl(address.toStdString(), ReportSubject().toStdString(), ReportBody().toStdString())),
              QUrl::StrictMode);
}

bool TfmInternalError::SendReport() {
  // Building the URL queries the machine's drives, which can take a while; the normal cursor is
  // back before the mail program is called.
  setCursor(Qt::WaitCursor);
  const QUrl url = ReportUrl();
  unsetCursor();
  // No mail program: nothing else happens, the window stays open.
  return OpenUrl && OpenUrl(url);
}

}  // namespace vel::ui
