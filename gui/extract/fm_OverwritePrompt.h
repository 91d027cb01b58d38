#pragma once
// The overwrite prompt: asks what to do with a target file that already exists.
// Only its five buttons can dismiss it; the title bar and Esc cannot.
#include <QDialog>
#include <string>

#include "image/vel_DiskImage.h"

class QLabel;

namespace vel::ui {

class TfmOverwritePrompt : public QDialog {
  Q_OBJECT
public:
  explicit TfmOverwritePrompt(QWidget* parent = nullptr);

  // Shows the prompt modally for path and returns the button's answer.
  OverwriteAnswer AskOverwrite(const std::string& path);

  // The label text for path: the path shortened in the middle to 300 pixels.
  QString MessageFor(const QString& path) const;

protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

private:
  QLabel* m_msg = nullptr;
  OverwriteAnswer m_answer = OverwriteAnswer::None;
  bool m_pressed = false;
};

}  // namespace vel::ui
