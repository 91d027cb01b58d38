#pragma once
// The About box: the program's name and build over a painted background. Enter,
// Esc, Space and its OK button close it.
#include <QDialog>
#include <memory>

class QLabel;

namespace Ui {
class TAboutForm;
}

namespace vel::ui {

class TAboutForm : public QDialog {
  Q_OBJECT
public:
  explicit TAboutForm(QWidget* parent = nullptr);
  ~TAboutForm() override;
  QString VersionText() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  std::unique_ptr<Ui::TAboutForm> m_ui;
  QLabel* m_version = nullptr;
};

}  // namespace vel::ui
