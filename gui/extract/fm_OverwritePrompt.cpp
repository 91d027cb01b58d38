#include "gui/extract/fm_OverwritePrompt.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "common/Formatting.h"
#include "gui/base/DateText.h"

namespace vel::ui {
namespace {

struct ButtonRow {
  const char* name;
  const char* text;
  OverwriteAnswer answer;
};
constexpr ButtonRow kButtons[] = {
    {"YesBtn", QT_TRANSLATE_NOOP("vel::ui::TfmOverwritePrompt", "Yes"), OverwriteAnswer::Yes},
    {"NoBtn", QT_TRANSLATE_NOOP("vel::ui::TfmOverwritePrompt", "No"), OverwriteAnswer::No},
    {"YesToAllBtn", QT_TRANSLATE_NOOP("vel::ui::TfmOverwritePrompt", "Yes to All"), OverwriteAnswer::YesToAll},
    {"NoToAllBtn", QT_TRANSLATE_NOOP("vel::ui::TfmOverwritePrompt", "No to All"), OverwriteAnswer::NoToAll},
    {"CancelBtn", QT_TRANSLATE_NOOP("vel::ui::TfmOverwritePrompt", "Cancel"), OverwriteAnswer::Cancel}};

}  // namespace

TfmOverwritePrompt::TfmOverwritePrompt(QWidget* parent) : QDialog(parent) {
  setObjectName("TfmOverwritePrompt");
  setWindowTitle(tr("Overwrite Prompt"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);

  auto* icon = new QLabel(this);
  icon->setObjectName("Image1");
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  icon->setAccessibleName(tr("Warning"));
  m_msg = new QLabel(this);
  m_msg->setObjectName("Msg");
  m_msg->setTextFormat(Qt::PlainText);  // names from an image are never markup
  m_msg->setWordWrap(true);
  m_msg->setMinimumWidth(369);
  m_msg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(m_msg, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (const ButtonRow& row : kButtons) {
    auto* button = new QPushButton(tr(row.text), this);
    button->setObjectName(row.name);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, answer = row.answer] {
      m_answer = answer;
      m_pressed = true;
      accept();
    });
    buttons->addWidget(button);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
}

QString TfmOverwritePrompt::MessageFor(const QString& path, const velDiskImageFile* entry) {
  const QFileInfo existing(path);
  // A zero-width space after every "/" lets a long folder wrap in the label.
  QString folder = QDir::toNativeSeparators(existing.absolutePath());
  folder.replace('/', QStringLiteral("/\u200B"));
  QString text = tr("%1 already exists.\n%2\n").arg(existing.fileName(), folder);
  const auto line = [](std::int64_t size, const QString& date) {
    return QString::fromStdString(FormatSize(double(size), true)) + ", " + date;
  };
  if (existing.exists()) {
    const QDateTime when = existing.lastModified();
    const QLocale locale;
    text += tr("\nExisting file: ") + line(existing.size(), locale.toString(when.date(), QLocale::ShortFormat) + ' ' +
                                                                locale.toString(when.time(), QLocale::ShortFormat));
  }
  if (entry) text += tr("\nReplace with: ") + line(entry->Size, ListDateTime(entry->Modified));
  return text + tr("\n\nDo you want to replace it?");
}

OverwriteAnswer TfmOverwritePrompt::AskOverwrite(const std::string& path, const velDiskImageFile* entry) {
  const QString text = MessageFor(QString::fromStdString(path), entry);
  m_msg->setText(text);
  // A screen reader would spell out the break marks: it hears the text without them.
  m_msg->setAccessibleName(QString(text).remove(QChar(0x200B)));
  m_pressed = false;
  m_answer = OverwriteAnswer::Cancel;
  exec();
  return m_answer;
}

void TfmOverwritePrompt::closeEvent(QCloseEvent* event) {
  if (m_pressed)
    event->accept();
  else
    event->ignore();
}

void TfmOverwritePrompt::reject() {
  // Esc and the title bar: only the buttons answer.
  if (m_pressed) QDialog::reject();
}

}  // namespace vel::ui
