/*
 * Keeps the bars given to SetBars and paints them below one another, scaled to the largest value.
 */
#include "gui/properties/SizeChart.h"

#include <QPainter>
#include <algorithm>

namespace vel::ui {

SizeChart::SizeChart(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(54);
  setAccessibleName(tr("Size chart"));
}

void SizeChart::SetBars(std::vector<Bar> bars) {
  m_bars = std::move(bars);
  QString description;
  for (const Bar& b : m_bars) description += b.Caption + "; ";
  setAccessibleDescription(description);
  update();
}

void SizeChart::paintEvent(QPaintEvent*) {
  if (m_bars.empty()) return;
  QPainter p(this);
  // Starting at 1 avoids dividing by zero when every value is 0.
  std::int64_t largest = 1;
  for (const Bar& b : m_bars) largest = std::max(largest, b.Value);
  const int gap = 4;
  // At height 66 with three bars, a slot is (66 - 4) / 3 = 20, giving bars 16 high at 4, 24 and
  // 44.
  const int slot = (height() - gap) / int(m_bars.size());
  for (std::size_t i = 0; i < m_bars.size(); ++i) {
    const Bar& b = m_bars[i];
    const double share = std::clamp(double(b.Value) / double(largest), 0.0, 1.0);
    const QRect bar(0, gap + int(i) * slot, std::max(1, int(share * (width() - 1))), slot - gap);
    p.fillRect(bar, b.Colour);
    p.setPen(b.Colour.darker(150));
    p.drawRect(bar.adjusted(0, 0, -1, -1));
  }
}

}  // namespace vel::ui
