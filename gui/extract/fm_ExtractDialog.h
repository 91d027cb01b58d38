#pragma once
// The extract dialog: the destination folder with the recent folders, all or the
// selected files, and whether to keep the files' dates.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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
  // The bytes the chosen files need (given whether "Selected Files" is chosen),
  // checked against the destination's free space before its folder is made;
  // none: no check. Unset: no check at all.
  std::function<std::optional<std::int64_t>(bool selectedOnly)> Needed;
};

// Extraction goes ahead only when the total is strictly smaller than the free space.
inline bool FitsInFreeSpace(std::uint64_t total, std::uint64_t free) { return total < free; }

// Free space of the file system holding a path (of its nearest existing folder,
// for a path still to be made); tests replace the query.
using FreeSpaceQuery = std::function<std::uint64_t(const std::string& path)>;
void SetFreeSpaceQuery(FreeSpaceQuery query);  // empty restores the real one
std::uint64_t QueryFreeSpace(const std::string& path);
// The message for a destination without room: the folder, the sizes needed and free.
QString NoRoomText(const QString& destination, std::int64_t needed, std::uint64_t free);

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
  ExtractChoice* m_choice = nullptr;  // while shown
};

}  // namespace vel::ui
