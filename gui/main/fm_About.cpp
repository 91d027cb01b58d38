/*
 * Shows a fixed-size, frameless window that paints its own background and fills the version into
 * the designed label text once, at construction. As there is no title bar, closing rests on the
 * button and the keys handled here.
 */
#include "gui/main/fm_About.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include "ui_fm_About.h"

namespace vel::ui {

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TAboutForm>()) {
  m_ui->setupUi(this);
  // The picture behind the texts is painted; their colours go with it.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(400, 240);
  m_version = m_ui->Version;
  // arg() replaces the lowest-numbered place marker in the label's designed text.
  m_version->setText(m_version->text().arg(VELLICOR_VERSION));
  connect(m_ui->OkBtn, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutForm::~TAboutForm() = default;

QString TAboutForm::VersionText() const { return m_version->text(); }

void TAboutForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient fill(0, 0, width(), height());
  fill.setColorAt(0, QColor(0x1f, 0x3a, 0x5f));
  fill.setColorAt(1, QColor(0x3f, 0x7c, 0xac));
  painter.fillRect(rect(), fill);
  painter.setPen(QColor(255, 255, 255, 60));
  // Nine circles with radii 40 to 360, centred at (360, 220) in the 400 by 240 window; the edges
  // clip them.
  for (int r = 40; r < 400; r += 40) painter.drawEllipse(QPoint(width() - 40, height() - 20), r, r);
}

void TAboutForm::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // QDialog would reject on Escape; here it accepts like the other keys.
    case Qt::Key_Escape:
    case Qt::Key_Space: accept(); return;
    default: QDialog::keyPressEvent(event);
  }
}

}  // namespace vel::ui
