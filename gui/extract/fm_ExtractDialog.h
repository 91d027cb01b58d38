#pragma once
// The extract dialog: the destination folder with the recent folders, all or the
// selected files, and whether to keep the files' dates.
#include <QDialog>
#include <cstdint>
#include <memory>

namespace Ui {
class TExtractDialog;
}

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace vel::ui {

struct ExtractChoice {
  QString Destination;
  std::uint8_t Flags = 0;
  bool SelectedOnly = false;
};

// Extraction goes ahead only when the total is strictly smaller than the free space.
inline bool FitsInFreeSpace(std::uint64_t total, std::uint64_t free) { return total < free; }

class TExtractDialog : public QDialog {
  Q_OBJECT
public:
  explicit TExtractDialog(QWidget* parent = nullptr);
  ~TExtractDialog() override;

  // Shows the dialog modally with the Files choice preset; true when confirmed.
  bool ExtractOptions(ExtractChoice& choice);

public slots:
  // Makes the destination absolute, offers to create a missing folder and
  // remembers it among the recent folders; closes with OK when it may go ahead.
  void OkBtnClick();

private:
  void FillRecentFolders();

  std::unique_ptr<Ui::TExtractDialog> m_ui;
  QComboBox* m_extractTo = nullptr;
  QRadioButton* m_all = nullptr;
  QRadioButton* m_selected = nullptr;
  QCheckBox* m_preserve = nullptr;
  QString m_lastDestination;
};

}  // namespace vel::ui
