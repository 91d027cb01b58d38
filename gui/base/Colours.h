#pragma once
// Colours taken from the desktop's colour scheme, light or dark, so that nothing
// the program draws is fixed to one scheme.
#include <QColor>
#include <QPalette>

class QWidget;

namespace vel::ui {

// True for a scheme whose text background is dark.
bool IsDarkScheme(const QPalette& palette);
// The red of damaged entries and damage messages, readable on the palette's
// text background: a deep red on light schemes, a light one on dark schemes.
QColor DamageColour(const QPalette& palette);
QColor DamageColour();  // of the application's palette
// Gives a widget the damage colour for its text.
void SetDamageText(QWidget* widget);
// A caption strip ("Folders", "Image Information", a properties section): the
// scheme's shadow colour behind bold text in the colour that reads on it.
void MakeCaptionStrip(QWidget* widget);

}  // namespace vel::ui
