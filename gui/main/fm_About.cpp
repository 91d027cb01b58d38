#include "gui/main/fm_About.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vel::ui {

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TAboutForm");
  setWindowTitle(tr("About Vellicor"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(400, 240);
  auto* title = new QLabel("Vellicor", this);
  title->setObjectName("Title");
  title->setStyleSheet("color: white; font-size: 28px; font-weight: bold;");
  auto* line = new QLabel(tr("Disk image browser, extractor and capture tool"), this);
  line->setObjectName("Subtitle");
  line->setStyleSheet("color: #e0e8f0;");
  m_version = new QLabel(tr("Build %1").arg(VELLICOR_VERSION), this);
  m_version->setObjectName("Version");
  m_version->setStyleSheet("color: #e0e8f0;");
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OkBtn");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 16);
  layout->addWidget(title);
  layout->addWidget(line);
  layout->addStretch(1);
  layout->addWidget(m_version);
  layout->addWidget(ok, 0, Qt::AlignRight);
}

QString TAboutForm::VersionText() const { return m_version->text(); }

void TAboutForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient fill(0, 0, width(), height());
  fill.setColorAt(0, QColor(0x1f, 0x3a, 0x5f));
  fill.setColorAt(1, QColor(0x3f, 0x7c, 0xac));
  painter.fillRect(rect(), fill);
  painter.setPen(QColor(255, 255, 255, 60));
  for (int r = 40; r < 400; r += 40) painter.drawEllipse(QPoint(width() - 40, height() - 20), r, r);
}

void TAboutForm::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space: accept(); return;
    default: QDialog::keyPressEvent(event);
  }
}

}  // namespace vel::ui
