#pragma once
// What the FAT and CD image properties windows share: a scrolling column of
// collapsible sections with "Close" below, the "Image file" and "General"
// sections, and Enter, Escape and Space closing the window.
#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

#include "image/ImageProperties.h"

namespace Ui {
class TImagePropertiesForm;
}

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QPushButton;

namespace vel {
class velDiskImage;
}

namespace vel::ui {

class PropertySection;
class SizeChart;

// Enter, Escape and Space close the dialog whichever control has the focus.
void CloseOnKeys(QDialog& dialog);

class TImagePropertiesForm : public QDialog {
  Q_OBJECT
public:
  explicit TImagePropertiesForm(QWidget* parent = nullptr);
  ~TImagePropertiesForm() override;

  PropertySection* Section(const QString& objectName) const;
  std::vector<PropertySection*> Sections() const;
  SizeChart* Chart() const { return m_chart; }
  QScrollArea* Column() const { return m_column; }
  // "The image structure is damaged" or "No errors".
  QString ErrorText() const;
  // Why the structure is damaged (empty when it is not).
  QString DamageReasonText() const;
  bool WarningShown() const;
  // Every visible section as text.
  QString Text() const;

protected:
  // The wheel scrolls the column by one scroll increment per notch.
  bool eventFilter(QObject* watched, QEvent* event) override;
  PropertySection* AddSection(const QString& objectName, const QString& toggleName, const QString& header,
                              int openHeight, bool open);
  // Fills "Image file" and "General"; mediaRow: the FAT media line, none for a CD.
  void FillCommon(const velDiskImage& image, const std::optional<std::string>& mediaRow, const ImageSizes& sizes);
  void ScrollToTop();
  std::unique_ptr<Ui::TImagePropertiesForm> m_ui;
  PropertySection* m_imageSection = nullptr;
  PropertySection* m_generalSection = nullptr;
  // The partition table of a partitioned disk image; hidden for other images.
  PropertySection* m_partitionSection = nullptr;
  PropertySection* m_problemSection = nullptr;  // the volume's problems, last
  QLabel* m_mediaPicture = nullptr;

private:
  QScrollArea* m_column = nullptr;
  QVBoxLayout* m_sections = nullptr;
  SizeChart* m_chart = nullptr;
  QLabel* m_warning = nullptr;
  QLabel* m_legend = nullptr;
  QLabel* m_damageReason = nullptr;
  QLabel* m_errorLine = nullptr;
  QPushButton* m_close = nullptr;
  int m_wheelRest = 0;  // eighths of a degree short of a whole notch
};

}  // namespace vel::ui
