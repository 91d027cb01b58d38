/*
 * Builds the column of collapsible sections shared by the image properties windows and fills the
 * parts common to them. The constructor creates the shared sections and labels once, and derived
 * windows append their own through AddSection. FillCommon then writes one image's values into them
 * and can run again for another image, replacing rows and texts and hiding what does not apply.
 * One ImageSizes value drives the chart, the size rows and the damage warning, so they agree with
 * each other. Sections and Text read the result back from the layout.
 */
#include "gui/properties/ImagePropertiesForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "common/Formatting.h"
#include "gui/base/CoreTexts.h"
#include "gui/base/PropertySection.h"
#include "gui/properties/SizeChart.h"
#include "image/ImageProperties.h"
#include "image/vel_DiskImage.h"
#include "ui_ImagePropertiesForm.h"

namespace vel::ui {

// The shortcuts are children of the dialog and are deleted with it. All four keys call accept, so
// Escape also ends the dialog as accepted, not rejected.
void CloseOnKeys(QDialog& dialog) {
  // Shortcuts come before the focused control's own use of the key.
  for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space})
    QObject::connect(new QShortcut(QKeySequence(key), &dialog), &QShortcut::activated, &dialog, &QDialog::accept);
}

TImagePropertiesForm::TImagePropertiesForm(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TImagePropertiesForm>()) {
  m_ui->setupUi(this);
  m_column = m_ui->ScrollBox;
  m_sections = m_ui->SectionsLayout;
  m_close = m_ui->CloseBtn;
  m_column->verticalScrollBar()->setSingleStep(20);
  // Wheel events over the column arrive at the viewport, so eventFilter has to watch that and not
  // the scroll area itself.
  m_column->viewport()->installEventFilter(this);
  connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

  CloseOnKeys(*this);

  // Sections appear in the order of these calls; those of a derived window follow, as its
  // constructor runs after this one.
  m_imageSection = AddSection("ImagePanel", "ImageOpen", tr("Image file"), 169, true);
  m_mediaPicture = new QLabel(m_imageSection);
  m_mediaPicture->setObjectName("MediaPicture");
  m_mediaPicture->setFixedSize(32, 32);
  m_mediaPicture->setAccessibleName(tr("Media picture"));
  m_imageSection->Extras()->addWidget(m_mediaPicture, 0, Qt::AlignRight);

  m_generalSection = AddSection("GeneralPanel", "GeneralOpen", tr("General"), 140, true);
  m_chart = new SizeChart(m_generalSection);
  m_chart->setObjectName("SizeChart");
  m_generalSection->Extras()->addWidget(m_chart);
  // What the bars stand for: each caption beside a square of its bar's colour.
  m_legend = new QLabel(m_generalSection);
  m_legend->setObjectName("SizeLegend");
  m_legend->setTextFormat(Qt::RichText);
  m_legend->setWordWrap(true);
  m_generalSection->Below()->addWidget(m_legend);
  auto* errorRow = new QHBoxLayout;
  m_warning = new QLabel(m_generalSection);
  m_warning->setObjectName("WarningPicture");
  m_warning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
  m_warning->setAccessibleName(tr("Warning"));
  auto* caption = new QLabel(tr("Error checking:"), m_generalSection);
  m_errorLine = new QLabel(m_generalSection);
  m_errorLine->setObjectName("lbErrorChecking");
  caption->setBuddy(m_errorLine);
  errorRow->addWidget(m_warning);
  errorRow->addWidget(caption);
  errorRow->addWidget(m_errorLine, 1);
  m_generalSection->Below()->addLayout(errorRow);
  // Why the structure is damaged, in words.
  m_damageReason = new QLabel(m_generalSection);
  m_damageReason->setObjectName("lbDamageReason");
  m_damageReason->setWordWrap(true);
  m_damageReason->setTextFormat(Qt::PlainText);
  m_generalSection->Below()->addWidget(m_damageReason);

  m_partitionSection = AddSection("PartitionsPanel", "PartitionsOpen", tr("Partitions"), 72, true);
}

TImagePropertiesForm::~TImagePropertiesForm() = default;

// Collects wheel movement until it makes whole notches, so that devices sending small steps scroll
// at the same rate. Three events of 50 add up to 150: one notch scrolls the column up by one
// single step, and 30 is kept for the next event. Division truncates towards zero, so -150
// likewise gives -1 and leaves -30. Returning true keeps the scroll area from scrolling a second
// time for the same event.
bool TImagePropertiesForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_column->viewport() || event->type() != QEvent::Wheel) return QDialog::eventFilter(watched, event);
  constexpr int kNotch = 120;
  m_wheelRest += static_cast<QWheelEvent*>(event)->angleDelta().y();
  const int notches = m_wheelRest / kNotch;
  m_wheelRest -= notches * kNotch;
  QScrollBar* bar = m_column->verticalScrollBar();
  bar->setValue(bar->value() - notches * bar->singleStep());
  return true;
}

PropertySection* TImagePropertiesForm::AddSection(const QString& objectName, const QString& toggleName,
                                                  const QString& header, int openHeight, bool open) {
  auto* section = new PropertySection(objectName, toggleName, openHeight, m_column->widget());
  section->SetHeader(header);
  section->SetOpen(open);
  // Inserting at count() - 1 puts the section before the layout's last item, which therefore stays
  // at the end, while sections keep the order in which they were added.
  m_sections->insertWidget(m_sections->count() - 1, section);
  return section;
}

// Null when no section has this object name, for example "ProblemsPanel" before an image with
// problems has been filled in.
PropertySection* TImagePropertiesForm::Section(const QString& objectName) const {
  return findChild<PropertySection*>(objectName);
}

// In layout order, hidden sections included. Layout items that hold no widget, or another kind of
// widget, fail the cast and are skipped.
std::vector<PropertySection*> TImagePropertiesForm::Sections() const {
  std::vector<PropertySection*> all;
  for (int i = 0; i < m_sections->count(); ++i)
    if (auto* s = qobject_cast<PropertySection*>(m_sections->itemAt(i)->widget())) all.push_back(s);
  return all;
}

QString TImagePropertiesForm::ErrorText() const { return m_errorLine->text(); }
QString TImagePropertiesForm::DamageReasonText() const { return m_damageReason->text(); }
// isHidden reports the label's own setting. isVisible would be false until the window itself is
// shown, even with the warning switched on; Text tests its sections the same way.
bool TImagePropertiesForm::WarningShown() const { return !m_warning->isHidden(); }

QString TImagePropertiesForm::Text() const {
  QStringList parts;
  for (PropertySection* s : Sections())
    if (!s->isHidden()) parts << s->Text();
  return parts.join("\n\n");
}

void TImagePropertiesForm::FillCommon(const velDiskImage& image, const std::optional<std::string>& mediaRow,
                                      const ImageSizes& sizes) {
  m_imageSection->SetRows(ImageFileRows(image, mediaRow));
  const auto size = [](std::int64_t bytes) { return CoreValue(FormatSize(double(bytes))); };
  // The used bar turns red only when it exceeds the total; equal values stay green. The physical
  // bar turns red for a damaged image.
  const QColor used = sizes.Used > sizes.Total ? Qt::red : Qt::green;
  const QColor physical = sizes.Damaged() ? Qt::red : QColor(0, 0, 128);
  m_chart->SetBars({{tr("Virtual size (used)"), sizes.Used, used},
                    {tr("Virtual size (total)"), sizes.Total, Qt::blue},
                    {tr("Physical size"), sizes.Physical, physical}});
  // QT_TRANSLATE_NOOP only marks the captions for translation in the context of PropertySection;
  // the rows receive the untranslated text.
  m_generalSection->SetRows(
      {{QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Used virtual disk size:"), size(sizes.Used).toStdString()},
       {QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Virtual disk size:"), size(sizes.Total).toStdString()},
       {QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Image physical size:"), size(sizes.Physical).toStdString()}});
  QStringList legend, legendText;
  // Built from the chart's own bars, so the squares cannot differ from the colours drawn. Captions
  // are escaped because the label shows rich text.
  for (const SizeChart::Bar& bar : m_chart->Bars()) {
    legend << QStringLiteral("<span style=\"color:%1\">&#9632;</span>&nbsp;%2")
                  .arg(bar.Colour.name(), bar.Caption.toHtmlEscaped());
    legendText << bar.Caption;
  }
  m_legend->setText(legend.join("&nbsp;&nbsp; "));
  // Heard as it reads; the bars' captions in the description.
  m_legend->setAccessibleName(QTextDocumentFragment::fromHtml(m_legend->text()).toPlainText());
  m_legend->setAccessibleDescription(tr("Bars: %1").arg(legendText.join(", ")));
  const QString error = CoreText(ImageErrorText(sizes));
  m_damageReason->setVisible(sizes.Damaged());
  // For a damaged image with 700 MB used and 650 MB in the file, the text says that it ends 50 MB
  // too early. An undamaged one clears any text left from an earlier fill.
  m_damageReason->setText(
      sizes.Damaged()
          ? tr("The image file ends %1 too early: its file system uses %2, the file holds %3. The files stored in "
               "the missing part are marked damaged.")
                .arg(size(sizes.Used - sizes.Physical), size(sizes.Used), size(sizes.Physical))
          : QString());
  m_errorLine->setText(error);
  m_errorLine->setAccessibleName(tr("Error checking: ") + error);
  m_warning->setVisible(sizes.Damaged());
  // Uses the text of m_damageReason, so it must come after that label has been set.
  m_generalSection->SetExtraText(tr("Error checking: ") + error +
                                 (sizes.Damaged() ? "\n" + m_damageReason->text() : QString()));
  const InfoRows partitions = PartitionRows(image);
  // Rows are set even when there are none, so a hidden section does not keep the partitions of an
  // earlier image.
  m_partitionSection->setVisible(!partitions.empty());
  m_partitionSection->SetRows(partitions);
  // Made on first use, so that it comes after the sections of the file system.
  const InfoRows problems = ProblemRows(image);
  // Once made, the section is kept for later fills and merely hidden when an image has no
  // problems. Until then m_problemSection is null.
  if (!m_problemSection && !problems.empty())
    m_problemSection = AddSection("ProblemsPanel", "ProblemsOpen", tr("Problems"), 72, true);
  if (m_problemSection) {
    m_problemSection->setVisible(!problems.empty());
    m_problemSection->SetRows(problems);
  }
}

void TImagePropertiesForm::ScrollToTop() { m_column->verticalScrollBar()->setValue(0); }

}  // namespace vel::ui
