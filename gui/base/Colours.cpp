/*
 * Takes the damage red and the caption strip's colours from a palette, telling light from dark by
 * lightness, and gives them to a widget by changing a copy of its palette and setting it back.
 */
#include "gui/base/Colours.h"

#include <QApplication>
#include <QFont>
#include <QWidget>

namespace vel::ui {

bool IsDarkScheme(const QPalette& palette) { return palette.color(QPalette::Base).lightness() < 128; }

QColor DamageColour(const QPalette& palette) {
  return IsDarkScheme(palette) ? QColor(0xff, 0x7b, 0x72) : QColor(0xc0, 0x00, 0x00);
}

QColor DamageColour() { return DamageColour(QApplication::palette()); }

void SetDamageText(QWidget* widget) {
  QPalette p = widget->palette();
  const QColor red = DamageColour(p);
  // Labels draw with WindowText and edit or item views with Text, so both roles are set.
  p.setColor(QPalette::WindowText, red);
  p.setColor(QPalette::Text, red);
  widget->setPalette(p);
}

void MakeCaptionStrip(QWidget* widget) {
  QPalette p = widget->palette();
  const QColor back = p.color(QPalette::Dark);
  p.setColor(QPalette::Window, back);
  // Light text on a dark strip, dark text on a light one.
  const QColor text = back.lightness() < 140 ? QColor(Qt::white) : QColor(Qt::black);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::ButtonText, text);
  // Qt leaves a child widget's Window colour unpainted unless this is on.
  widget->setAutoFillBackground(true);
  widget->setPalette(p);
  QFont bold = widget->font();
  bold.setBold(true);
  widget->setFont(bold);
}

}  // namespace vel::ui
