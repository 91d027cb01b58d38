#pragma once
// The overwrite prompt: asks what to do with a target file that already exists.
// Only its five buttons can dismiss it; the title bar and Esc cannot.
#include <QDialog>
#include <memory>
#include <string>

#include "image/vel_DiskImage.h"

class QLabel;

namespace Ui {
class TfmOverwritePrompt;
}

namespace vel::ui {

class TfmOverwritePrompt : public QDialog {
  Q_OBJECT
public:
  explicit TfmOverwritePrompt(QWidget* parent = nullptr);
  ~TfmOverwritePrompt() override;

  // Shows the prompt modally for path and returns the button's answer; entry is
  // the image's file that would replace it, when known.
  OverwriteAnswer AskOverwrite(const std::string& path, const velDiskImageFile* entry = nullptr);

  // The label text: the file's name, its whole folder on the next line, then the
  // size and date of the file there and of the one from the image.
  static QString MessageFor(const QString& path, const velDiskImageFile* entry = nullptr);

protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

private:
  std::unique_ptr<Ui::TfmOverwritePrompt> m_ui;
  QLabel* m_msg = nullptr;
  OverwriteAnswer m_answer = OverwriteAnswer::None;
  bool m_pressed = false;
};

}  // namespace vel::ui
