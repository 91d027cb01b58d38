/*
 * Builds a collapsible panel: a header strip with an arrow button above a body of caption and
 * value rows, with a further layout above the rows and another below them. SetRows rebuilds the
 * rows from core data, translating captions and units, and keeps the label pairs that the lookups
 * and Text read. SetOpen is the one place that changes the open state; SetHeader and SetRows also
 * call it with the current state to refresh the toggle and the height. FitOpenHeight sets the
 * minimum height while the section is open.
 */
#include "gui/base/PropertySection.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/base/Colours.h"
#include "gui/base/CoreTexts.h"

namespace vel::ui {
namespace {

// "Total Sectors:" names its value label "TotalSectors".
QString NameOfCaption(const QString& caption) {
  QString name;
  for (QChar c : caption)
    if (c.isLetterOrNumber()) name += c;
  return name;
}

// A caption in the user's language. A numbered one ("Partition 2:", "Track 05:")
// is translated through its form with the number as %1 ("Partition %1:").
QString CaptionText(const std::string& caption) {
  constexpr const char* kContext = "vel::ui::PropertySection";
  const QString whole = QCoreApplication::translate(kContext, caption.c_str());
  static const QRegularExpression numbered(QStringLiteral("^(\\D+) (\\d+):$"));
  const QRegularExpressionMatch m = numbered.match(QString::fromStdString(caption));
  // A translation of the whole caption wins over the numbered form, and a caption without a number
  // ends here as well.
  if (whole != QString::fromStdString(caption) || !m.hasMatch()) return whole;
  const QByteArray form = (m.captured(1) + QStringLiteral(" %1:")).toUtf8();
  const QString translated = QCoreApplication::translate(kContext, form.constData());
  // The number is put back as text, so leading zeros stay: "Track 05:" is looked up as "Track %1:"
  // and gets "05" again. If the form has no translation either, the caption stays as it was.
  return translated == QString::fromUtf8(form) ? whole : translated.arg(m.captured(2));
}

}  // namespace

PropertySection::PropertySection(const QString& objectName, const QString& toggleName, int openHeight, QWidget* parent)
    : QFrame(parent), m_openHeight(openHeight) {
  setObjectName(objectName);
  setFrameShape(QFrame::StyledPanel);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 3);
  layout->setSpacing(0);

  auto* headerRow = new QWidget(this);
  headerRow->setObjectName(objectName + "Header");
  MakeCaptionStrip(headerRow);
  auto* headerLayout = new QHBoxLayout(headerRow);
  headerLayout->setContentsMargins(2, 1, 2, 1);
  m_toggle = new QToolButton(headerRow);
  m_toggle->setObjectName(toggleName);
  m_toggle->setAutoRaise(true);
  m_toggle->setArrowType(Qt::DownArrow);
  m_toggle->setFixedSize(16, 16);
  m_toggle->setFocusPolicy(Qt::StrongFocus);
  // Checked while open, so screen readers hear the section's state with its name.
  m_toggle->setCheckable(true);
  m_header = new QLabel(headerRow);
  m_header->setAlignment(Qt::AlignCenter);
  QFont bold = m_header->font();
  bold.setBold(true);
  m_header->setFont(bold);
  headerLayout->addWidget(m_toggle);
  headerLayout->addWidget(m_header, 1);
  // As wide as the toggle on the other side, so the header text is centred in the whole strip.
  headerLayout->addSpacing(16);
  layout->addWidget(headerRow);
  // Double clicks on the header text arrive here too, since a plain QLabel passes mouse events on
  // to its parent.
  headerRow->installEventFilter(this);

  m_body = new QWidget(this);
  auto* bodyLayout = new QVBoxLayout(m_body);
  bodyLayout->setContentsMargins(8, 4, 8, 2);
  m_extras = new QVBoxLayout;
  bodyLayout->addLayout(m_extras);
  m_rows = new QFormLayout;
  m_rows->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_rows->setVerticalSpacing(2);
  bodyLayout->addLayout(m_rows);
  m_below = new QVBoxLayout;
  bodyLayout->addLayout(m_below);
  bodyLayout->addStretch(1);
  layout->addWidget(m_body, 1);

  // Uses clicked rather than toggled: SetOpen calls setChecked, which emits toggled but not
  // clicked, so it cannot set itself off again.
  connect(m_toggle, &QToolButton::clicked, this, [this] { SetOpen(!m_open); });
  SetOpen(true);
}

void PropertySection::SetHeader(const QString& header) {
  m_header->setText(header);
  setAccessibleName(header);
  SetOpen(m_open);  // renames the toggle
}

QString PropertySection::Header() const { return m_header->text(); }

void PropertySection::SetRows(const InfoRows& rows) {
  while (m_rows->rowCount() > 0) m_rows->removeRow(0);
  // removeRow deletes the row's labels, so the pairs kept from the previous rows must go before
  // anything reads them.
  m_rowLabels.clear();
  for (const InfoRow& row : rows) {
    const QString caption = QString::fromStdString(row.Caption);
    // The caption in the user's language; the value label keeps the English name.
    auto* name = new QLabel(CaptionText(row.Caption), m_body);
    auto* value = new QLabel(CoreValue(row.Value), m_body);
    value->setObjectName("lb" + NameOfCaption(caption));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Long identifiers (128 bytes, blank-padded) wrap in the column's width rather
    // than widening it.
    value->setWordWrap(value->text().trimmed().size() > 40);
    // A wrapped value starts level with its caption.
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Ignoring the width hint keeps a long value from widening the section; the minimum of 40
    // still leaves it some room, and the tooltip shows the text in full.
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    value->setMinimumWidth(40);
    value->setToolTip(value->text().trimmed());
    value->setAccessibleName(caption + " " + value->text());
    name->setBuddy(value);
    m_rows->addRow(name, value);
    m_rowLabels.emplace_back(name, value);
  }
  UpdateDescription();
  SetOpen(m_open);
}

// Compares with the caption as shown, so in the user's language and with its colon. The first
// match is returned, and null when there is none.
QLabel* PropertySection::ValueLabel(const QString& caption) const {
  for (const auto& [name, value] : m_rowLabels)
    if (name->text() == caption) return value;
  return nullptr;
}

QString PropertySection::Value(const QString& caption) const {
  QLabel* label = ValueLabel(caption);
  return label ? label->text() : QString();
}

void PropertySection::SetExtraText(const QString& text) {
  m_extraText = text;
  UpdateDescription();
}

// The 3 is the bottom margin the constructor gives the outer layout.
int PropertySection::ClosedHeight() const { return m_header->parentWidget()->sizeHint().height() + 3; }

// Emits Toggled on every call, even when the state stays the same, and gives the toggle the focus
// whenever the section is open.
void PropertySection::SetOpen(bool open) {
  m_open = open;
  m_body->setVisible(open);
  m_toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  m_toggle->setText(open ? "6" : "4");
  m_toggle->setChecked(open);
  m_toggle->setAccessibleName(Header());
  if (open) {
    // Closing fixes both the minimum and the maximum height, so the maximum has to be lifted
    // before FitOpenHeight can raise the minimum.
    setMaximumHeight(QWIDGETSIZE_MAX);
    FitOpenHeight();
  } else {
    setFixedHeight(ClosedHeight());
  }
  if (open) m_toggle->setFocus();
  emit Toggled(open);
}

void PropertySection::FitOpenHeight() {
  // While the section is closed its height is fixed, and a new minimum from a resize would disturb
  // that.
  if (!m_open || !layout()) return;
  // Brings the layout up to date first, so the heights asked for below include rows just added or
  // removed.
  layout()->activate();
  // Before the first layout the width is not known yet: one line a row.
  const int needed = layout()->hasHeightForWidth() && width() > 100 ? layout()->totalHeightForWidth(width())
                                                                    : layout()->totalMinimumSize().height();
  // The height given to the constructor is a floor: with 120 given, rows needing 90 leave it at
  // 120 and rows needing 150 raise it to 150.
  const int height = std::max(m_openHeight, needed);
  if (minimumHeight() != height) setMinimumHeight(height);
}

void PropertySection::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Wrapped values need more lines in a narrower column.
  if (event->oldSize().width() != event->size().width()) FitOpenHeight();
}

// The header, then one line a row as "caption value", then the extra text if there is any.
// UpdateDescription gives the same text to screen readers.
QString PropertySection::Text() const {
  QStringList lines{Header()};
  for (const auto& [name, value] : m_rowLabels) lines << name->text() + " " + value->text();
  if (!m_extraText.isEmpty()) lines << m_extraText;
  return lines.join('\n');
}

void PropertySection::UpdateDescription() { setAccessibleDescription(Text()); }

bool PropertySection::eventFilter(QObject* watched, QEvent* event) {
  // The dynamic property is read at each double click, so it can be set at any time after
  // construction; unset it reads as false and the event takes its normal course.
  if (event->type() == QEvent::MouseButtonDblClick && watched == m_header->parentWidget() &&
      property("toggleOnDoubleClick").toBool()) {
    SetOpen(!m_open);
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace vel::ui
