#pragma once
// One collapsible section of the image properties windows: a centred bold white
// header on grey, a small flat toggle in its top-left corner and a body of
// captioned rows. Closed, the section is as high as its header plus 3 pixels.
#include <QFrame>
#include <QString>
#include <vector>

#include "image/ImageProperties.h"

class QFormLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vel::ui {

class PropertySection : public QFrame {
  Q_OBJECT
public:
  // toggleName: the toggle's object name ("ImageOpen"); openHeight in pixels.
  PropertySection(const QString& objectName, const QString& toggleName, int openHeight, QWidget* parent = nullptr);

  void SetHeader(const QString& header);
  QString Header() const;
  // Replaces the rows; a row's value label is found by its caption's name.
  void SetRows(const InfoRows& rows);
  QLabel* ValueLabel(const QString& caption) const;
  QString Value(const QString& caption) const;
  // Widgets placed above the rows (the chart, the media picture).
  QVBoxLayout* Extras() const { return m_extras; }
  // Widgets placed below the rows (the error line).
  QVBoxLayout* Below() const { return m_below; }
  // A line of the section's text beyond its rows (the error line).
  void SetExtraText(const QString& text);

  bool IsOpen() const { return m_open; }
  void SetOpen(bool open);
  QToolButton* Toggle() const { return m_toggle; }
  int OpenHeight() const { return m_openHeight; }
  void SetOpenHeight(int height) {
    m_openHeight = height;
    SetOpen(m_open);
  }
  int ClosedHeight() const;
  // The header and every row as text, one "Caption value" a line.
  QString Text() const;

signals:
  void Toggled(bool open);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void UpdateDescription();
  // An open section is at least its design height, and as high as its rows need
  // at its width (more rows, a larger font or wrapped values).
  void FitOpenHeight();

  QLabel* m_header = nullptr;
  QToolButton* m_toggle = nullptr;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_extras = nullptr;
  QVBoxLayout* m_below = nullptr;
  QString m_extraText;
  QFormLayout* m_rows = nullptr;
  std::vector<std::pair<QLabel*, QLabel*>> m_rowLabels;
  int m_openHeight;
  bool m_open = true;
};

}  // namespace vel::ui
