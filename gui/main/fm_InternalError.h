#pragma once
// The "Internal Error" window: the message of an internal failure and a link that
// prepares an error report mail to the support team in the user's mail program.
#include <QDialog>
#include <QUrl>
#include <functional>
#include <memory>

class QLabel;

namespace Ui {
class TfmInternalError;
}

namespace vel {
class TErrorDesc;
}

namespace vel::ui {

class TfmInternalError : public QDialog {
  Q_OBJECT
public:
  explicit TfmInternalError(QWidget* parent = nullptr);
  ~TfmInternalError() override;

  // Shows the description's text modally; the report uses its number.
  void ShowInternalError(const TErrorDesc& desc);
  // Puts the description in place without showing the window.
  void SetError(const TErrorDesc& desc);
  // The report's body, subject and the mailto: URL handed to the mail program.
  QString ReportBody() const;
  QString ReportSubject() const;
  QUrl ReportUrl() const;
  // Builds the report and hands it over; false when no mail program took it.
  bool SendReport();

  // How the URL reaches the mail program (QDesktopServices; tests record it).
  std::function<bool(const QUrl&)> OpenUrl;
  // The drive lines of the report (the machine's drives; tests put fixed ones).
  std::function<std::string()> DriveLines;

private:
  std::unique_ptr<Ui::TfmInternalError> m_ui;
  QLabel* m_message = nullptr;
  QString m_errorNumber;
};

}  // namespace vel::ui
