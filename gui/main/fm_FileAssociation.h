#pragma once
// TfmFileAssociation: "File Associations", the list of image extensions to give
// to Vellicor. The choose form (first run) returns the ticked extensions; the
// edit form (File menu) registers what was newly ticked and unregisters what was
// newly cleared.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace Ui {
class TfmFileAssociation;
}

namespace vel {
class tqFileAssociations;
}

namespace vel::ui {

class TfmFileAssociation : public QDialog {
  Q_OBJECT
public:
  explicit TfmFileAssociation(tqFileAssociations& associations, QWidget* parent = nullptr);
  ~TfmFileAssociation() override;

  // True on "Assign": extensions is then the ticked ones, in their order.
  bool ChooseForm(std::vector<std::string>& extensions);
  // True on "Assign"; the changes are applied at once.
  bool EditForm(const std::vector<std::string>& extensions);

  QListWidget* List() const { return m_list; }
  QPushButton* AssignButton() const { return m_assign; }
  QPushButton* CancelButton() const { return m_cancel; }

private:
  void FillList(const std::vector<std::string>& extensions, const std::vector<bool>& ticked);
  std::vector<bool> TickedStates() const;

  std::unique_ptr<Ui::TfmFileAssociation> m_ui;
  tqFileAssociations& m_associations;
  QListWidget* m_list = nullptr;
  QPushButton* m_assign = nullptr;
  QPushButton* m_cancel = nullptr;
};

}  // namespace vel::ui
