#pragma once
// TfmFileProperties: the properties of the items selected in the file list, one
// file, one folder or several items: a General page of the selection's kind and,
// for one item, the Technical Info page of the image's format. Values go into
// labels found by name: "lb" + key + "_File", "_Folder", "_Multy", "_Fat" or "_Iso".
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QTabWidget;

namespace vel {
class velDiskImage;
class velDiskImageFile;
}  // namespace vel

namespace Ui {
class TfmFileProperties;
}

namespace vel::ui {

class TfmFileProperties : public QDialog {
  Q_OBJECT
public:
  enum Kind : int { KindFile = 0, KindFolder = 1, KindMultiple = 2 };

  explicit TfmFileProperties(QWidget* parent = nullptr);
  ~TfmFileProperties() override;

  // Fills the pages for names (children of folder); false when there is nothing
  // to show. Show also runs the window modally.
  bool Fill(velDiskImage* image, velDiskImageFile* folder, bool shortNames, const std::vector<std::u16string>& names);
  void Show(velDiskImage* image, velDiskImageFile* folder, bool shortNames, const std::vector<std::u16string>& names);

  Kind SelectionKind() const { return m_kind; }
  QTabWidget* Pages() const { return m_pages; }
  // The text of "lb" + key + suffix, or a null string when there is no such label.
  QString Value(const QString& key, const QString& suffix) const;
  // Whether the page of that object name is one of the visible tabs.
  bool PageShown(const QString& objectName) const;
  bool DamageGroupShown(const QString& suffix) const;

private:
  void SetValue(const QString& key, const QString& value);
  void ShowPages(const QStringList& objectNames);
  void FillOne(velDiskImage& image, velDiskImageFile& entry, bool shortNames);
  void FillTechnical(velDiskImage& image, velDiskImageFile& entry, const QString& suffix);

  std::unique_ptr<Ui::TfmFileProperties> m_ui;
  QTabWidget* m_pages = nullptr;
  std::vector<std::pair<QWidget*, QString>> m_allPages;  // every page in tab order, with its caption
  Kind m_kind = KindFile;
  QString m_generalSuffix, m_technicalSuffix;
};

}  // namespace vel::ui
