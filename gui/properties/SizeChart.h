#pragma once
// The image properties' bar chart: three horizontal bars (used, total and
// physical size), no axes, no legend, each bar as long as its share of the
// largest value.
#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace vel::ui {

class SizeChart : public QWidget {
  Q_OBJECT
public:
  struct Bar {
    QString Caption;
    std::int64_t Value = 0;
    QColor Colour;
  };
  explicit SizeChart(QWidget* parent = nullptr);
  void SetBars(std::vector<Bar> bars);
  const std::vector<Bar>& Bars() const { return m_bars; }
  QSize sizeHint() const override { return {240, 66}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::vector<Bar> m_bars;
};

}  // namespace vel::ui
